// Sound played faster or slower with its pitch kept, for practice at another
// rate: SoundTouch's time-stretcher over 16-bit interleaved samples, the
// mixer's own format. Sound goes in as it is decoded and comes out
// stretched, for the audio callback to mix.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace pelmarino {

class TimeStretch {
  public:
    // `rate`: how many seconds of the sound go by in one second played (0.5
    // plays it at half speed, over twice the time).
    TimeStretch(int sample_rate, int channels, double rate);
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    double rate() const { return rate_; }
    // Takes `frames` frames of sound in.
    void put(const std::int16_t* samples, int frames);
    // The sound has ended: what the stretcher still holds comes out.
    void finish();
    // Stretched frames ready to be taken.
    int available() const;
    // Moves up to `frames` stretched frames into `out`; returns how many.
    int take(std::int16_t* out, int frames);

  private:
    std::unique_ptr<soundtouch::SoundTouch> stretcher_;
    int channels_;
    double rate_;
    std::vector<float> scratch_;
};

}  // namespace pelmarino
