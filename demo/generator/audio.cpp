/*
 * Synthesises notes and drum hits into a stereo float buffer, adds reverb and levelling to the
 * whole mix, and encodes the result as WAV, Ogg Vorbis or MP3. Each instrument turns its start
 * time into a first frame, computes one mono sample per frame and passes it to Buffer::add, which
 * pans it and sums it with what is already there. Oscillator, filter and noise state is local to
 * the call, so overlapping notes do not disturb each other. Sums may pass 1.0 while mixing, so
 * levelling belongs after the last instrument and the reverb, and before encoding.
 */
#include "audio.hpp"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>

#include "core/error.hpp"
#include "core/utf8_path.hpp"

namespace pelmarino::demo {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

// Fractions of a frame are cut off, so 0.25 s gives 11025. Negative times become 0, since
// converting a negative double to an unsigned type is undefined; a note with a negative start
// therefore begins at frame 0.
std::size_t frame_at(double seconds) {
    return static_cast<std::size_t>(std::max(0.0, seconds) * kSampleRate);
}

// Attack, then hold to the note's end, then a release; with an optional decay
// towards `sustain` over `decay` seconds.
double envelope(double t, double dur, double attack, double decay, double sustain, double release) {
    if (t < 0) {
        return 0;
    }
    // Both branches give 1 at t == attack, so the curve has no step there. With sustain 0.45, one
    // decay time later the level is 0.45 + 0.55 * 0.37, about 0.65.
    double level =
        t < attack ? t / attack : sustain + (1 - sustain) * std::exp(-(t - attack) / decay);
    // The release scales the running level instead of replacing it, so nothing jumps at the note's
    // end. The max keeps the level at 0 once the release is over.
    if (t > dur) {
        level *= std::max(0.0, 1.0 - (t - dur) / release);
    }
    return level;
}

// Band-limited saw and pulse through polyBLEP.
double blep(double phase, double inc) {
    // phase runs from 0 to 1 and inc is its step per sample. The correction is nonzero only within
    // one step of the wrap: it is -1 just after it and rises to +1 just before it.
    if (phase < inc) {
        const double t = phase / inc;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - inc) {
        const double t = (phase - 1.0) / inc;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// The bare ramp would jump from 1 to -1 at the wrap. Subtracting the correction brings both sides
// to 0 there, which softens the step that causes aliasing.
double saw(double phase, double inc) {
    return 2.0 * phase - 1.0 - blep(phase, inc);
}

// Subtracting a shifted saw cancels the ramps and leaves two flat levels. With width 0.25 the
// output is -1.5 for the first quarter of the cycle and 0.5 for the rest, so it averages to zero.
double pulse(double phase, double inc, double width) {
    double p2 = phase + (1.0 - width);
    p2 -= std::floor(p2);
    return saw(phase, inc) - saw(p2, inc);
}

// A second-order filter whose coefficients are already divided by a0. z1 and z2 carry its memory
// between samples, so one instance can serve only one signal. The default values pass the input
// through unchanged.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;

    // The gain is 1 at freq and falls off on both sides, faster for a higher q.
    static Biquad bandpass(double freq, double q) {
        const double w = kTau * freq / kSampleRate;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        Biquad f;
        f.b0 = alpha / a0;
        f.b1 = 0;
        f.b2 = -alpha / a0;
        f.a1 = -2 * std::cos(w) / a0;
        f.a2 = (1 - alpha) / a0;
        return f;
    }
    // The three b coefficients add up to zero, so a constant input is removed completely.
    static Biquad highpass(double freq, double q) {
        const double w = kTau * freq / kSampleRate;
        const double alpha = std::sin(w) / (2 * q);
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        Biquad f;
        f.b0 = (1 + c) / 2 / a0;
        f.b1 = -(1 + c) / a0;
        f.b2 = (1 + c) / 2 / a0;
        f.a1 = -2 * c / a0;
        f.a2 = (1 - alpha) / a0;
        return f;
    }
    // z1 has to be updated before z2, because it needs the value z2 had after the previous sample.
    double run(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Formants of the four sung vowels (Hz, relative gain).
struct Formants {
    std::array<double, 3> freq;
    std::array<double, 3> gain;
};
Formants formants(Vowel v) {
    switch (v) {
        case Vowel::a:
            return {{800, 1150, 2900}, {1.0, 0.5, 0.12}};
        case Vowel::e:
            return {{400, 2000, 2700}, {1.0, 0.35, 0.15}};
        case Vowel::o:
            return {{450, 800, 2830}, {1.0, 0.45, 0.08}};
        case Vowel::u:
            return {{325, 700, 2530}, {1.0, 0.25, 0.05}};
    }
    // Reached only when v holds a value that is none of the four enumerators.
    return {{500, 1000, 2500}, {1, 0.5, 0.1}};
}

// The multiplication spreads neighbouring seeds far apart. The xor with a nonzero constant keeps
// seed 0 from giving state 0, which the shifts in noise could never leave.
std::uint32_t noise_state(unsigned seed) {
    return 0x9e3779b9u ^ (seed * 2654435761u);
}
// An xorshift step that advances the caller's state, so the same seed repeats the same noise.
// Dividing by 2^31 and subtracting 1 maps the 32-bit value to the range -1 to 1.
double noise(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<double>(s) / 2147483648.0 - 1.0;
}

}  // namespace

// Both channels start silent and equally long. frames() looks at the left one only, so any code
// that resizes them must keep the lengths equal.
Buffer::Buffer(double seconds) : left(frame_at(seconds)), right(frame_at(seconds)) {}

void Buffer::add(std::size_t i, float value, double pan) {
    // Frames past the end are dropped, so a release tail is cut at the end of the buffer and
    // instruments need no length check of their own.
    if (i >= left.size()) {
        return;
    }
    // Equal-power panning: pan -1 to 1 becomes an angle from 0 to 90 degrees. At the centre cos
    // and sin are both 0.707, and the factor sqrt2 brings each side back to 1; hard left gives
    // 1.414 and 0.
    const double angle = (pan + 1) * std::numbers::pi / 4;
    left[i] += static_cast<float>(value * std::cos(angle) * std::numbers::sqrt2);
    right[i] += static_cast<float>(value * std::sin(angle) * std::numbers::sqrt2);
}

// Both buffers are lined up at frame 0, and the longer one's extra frames are ignored.
void Buffer::mix_in(const Buffer& other, double gain) {
    const std::size_t n = std::min(frames(), other.frames());
    for (std::size_t i = 0; i < n; ++i) {
        left[i] += static_cast<float>(other.left[i] * gain);
        right[i] += static_cast<float>(other.right[i] * gain);
    }
}

double midi_hz(int midi) {
    // Note 69 is 440 Hz and every 12 notes double the frequency; note 60 gives 440 * 2^-0.75,
    // about 261.6 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Phase modulation by a sine of the same frequency. The modulation index falls from 2.15 towards
// 0.25, so the note starts bright and turns mellow, while a short partial two octaves up marks the
// strike.
void add_epiano(Buffer& b, double start, double dur, double freq, double gain, double pan) {
    const double release = 0.25;
    const std::size_t first = frame_at(start);
    const std::size_t count = frame_at(dur + release);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double env = envelope(t, dur, 0.004, 0.9, 0.25, release);
        const double index = 0.25 + 1.9 * std::exp(-t / 0.25);
        const double mod = std::sin(kTau * freq * t) * index;
        const double tine = std::sin(kTau * freq * 4.0 * t) * 0.12 * std::exp(-t / 0.05);
        const double v = (std::sin(kTau * freq * t + mod) + tine) * env * gain;
        b.add(first + i, static_cast<float>(v), pan);
    }
}

// A quarter-width pulse through a one-pole low-pass whose cutoff drops from 5900 towards 900 Hz,
// so the brightness fades faster than the volume.
void add_pluck(Buffer& b, double start, double dur, double freq, double gain, double pan) {
    const double release = 0.08;
    const std::size_t first = frame_at(start);
    const std::size_t count = frame_at(dur + release);
    const double inc = freq / kSampleRate;
    double phase = 0;
    double lp = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double env = envelope(t, dur, 0.003, 0.35, 0.45, release);
        const double cutoff = 900 + 5000 * std::exp(-t / 0.12);
        // Converts the cutoff into the share of the distance to the input that lp covers per
        // sample: about 0.57 at 5900 Hz and 0.12 at 900 Hz.
        const double k = 1 - std::exp(-kTau * cutoff / kSampleRate);
        const double vib = 1 + 0.004 * std::sin(kTau * 5.5 * t) * std::min(1.0, t / 0.3);
        // The phase is summed step by step because the vibrato changes the pitch; multiplying the
        // current frequency by t would shift the phase of everything already played. The wrap
        // below keeps it in the 0 to 1 range that blep expects.
        phase += inc * vib;
        phase -= std::floor(phase);
        lp += k * (pulse(phase, inc, 0.25) - lp);
        b.add(first + i, static_cast<float>(lp * env * gain), pan);
    }
}

// A sine carries the fundamental and a quieter saw adds overtones, which the falling low-pass soon
// dulls. It is placed in the centre.
void add_bass(Buffer& b, double start, double dur, double freq, double gain) {
    const double release = 0.06;
    const std::size_t first = frame_at(start);
    const std::size_t count = frame_at(dur + release);
    const double inc = freq / kSampleRate;
    double phase = 0;
    double lp = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double env = envelope(t, dur, 0.005, 0.4, 0.6, release);
        phase += inc;
        phase -= std::floor(phase);
        const double body = std::sin(kTau * phase) + 0.35 * saw(phase, inc);
        const double k = 1 - std::exp(-kTau * (300 + 900 * std::exp(-t / 0.08)) / kSampleRate);
        lp += k * (body - lp);
        // The envelope is applied after tanh, so the amount of saturation does not change as the
        // note fades.
        b.add(first + i, static_cast<float>(std::tanh(lp * 1.4) * env * gain), 0.0);
    }
}

// Partials at 2.76 and 5.4 times the pitch are not harmonics, which gives the metallic sound, and
// the higher ones die sooner. dur only decides how many frames are rendered; the fade runs from
// the strike at a fixed rate.
void add_bell(Buffer& b, double start, double dur, double freq, double gain, double pan) {
    const std::size_t first = frame_at(start);
    const std::size_t count = frame_at(dur + 1.2);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // A 2 ms ramp, without which the third partial and its neighbours would start at full
        // level.
        const double a = std::min(1.0, t / 0.002);
        const double v = std::sin(kTau * freq * t) * std::exp(-t / 0.6) +
                         0.4 * std::sin(kTau * freq * 2.76 * t) * std::exp(-t / 0.25) +
                         0.2 * std::sin(kTau * freq * 5.4 * t) * std::exp(-t / 0.08);
        b.add(first + i, static_cast<float>(v * a * gain), pan);
    }
}

// Three slightly detuned saws drift against each other and make the tone waver. Their start phases
// differ so that they do not all wrap on the first frames together.
void add_pad(Buffer& b, double start, double dur, double freq, double gain, double pan) {
    const double release = 0.5;
    const std::size_t first = frame_at(start);
    const std::size_t count = frame_at(dur + release);
    const double detune[3] = {0.996, 1.0, 1.0045};
    double phases[3] = {0.0, 0.33, 0.66};
    double lp = 0;
    const double k = 1 - std::exp(-kTau * 1400 / kSampleRate);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // With sustain at 1 the decay has no effect: the pad swells for 0.25 s, holds, and fades
        // over half a second.
        const double env = envelope(t, dur, 0.25, 1.0, 1.0, release);
        double v = 0;
        for (int o = 0; o < 3; ++o) {
            const double inc = freq * detune[o] / kSampleRate;
            phases[o] += inc;
            phases[o] -= std::floor(phases[o]);
            v += saw(phases[o], inc);
        }
        // Dividing by 3 brings the sum of the three saws back to the range of one.
        lp += k * (v / 3 - lp);
        b.add(first + i, static_cast<float>(lp * env * gain), pan);
    }
}

// Models singing as a source and a filter: a saw with a little breath noise runs through three
// parallel band-passes at the vowel's formants. The pitch moves the saw only, so the vowel stays
// the same on high and low notes.
void add_voice(Buffer& b, double start, double dur, double freq, double gain, double pan,
               Vowel vowel, Vowel vowel_end) {
    const double release = 0.09;
    const std::size_t first = frame_at(start);
    const std::size_t count = frame_at(dur + release);
    const Formants f0 = formants(vowel);
    const Formants f1 = formants(vowel_end);
    std::array<Biquad, 3> filters;
    double phase = 0;
    // Seeding from pitch and start time gives different notes different breath noise, yet
    // rendering the same note again gives the same samples.
    std::uint32_t breath = noise_state(static_cast<unsigned>(freq * 100 + start * 1000));
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // New coefficients need sin and cos, so they are computed only every 64 frames, about 1.5
        // ms. Frame 0 is included, so the pass-through defaults never reach the output.
        if (i % 64 == 0) {
            // glide between the two vowels over the note
            const double m = std::clamp(t / std::max(0.05, dur), 0.0, 1.0);
            for (std::size_t k = 0; k < 3; ++k) {
                const double fr = f0.freq[k] + (f1.freq[k] - f0.freq[k]) * m;
                Biquad nf = Biquad::bandpass(fr, 6.0 + 3.0 * static_cast<double>(k));
                // The new filter inherits the old one's memory; starting from zero would break the
                // waveform at every update and be heard as a buzz.
                nf.z1 = filters[k].z1;
                nf.z2 = filters[k].z2;
                filters[k] = nf;
            }
        }
        // Vibrato sets in after 0.18 s and reaches its full 1.2 percent at 0.43 s, so short notes
        // stay straight.
        const double vib_depth = 0.012 * std::clamp((t - 0.18) / 0.25, 0.0, 1.0);
        // The note starts 3 percent flat, about half a semitone, and slides up to pitch within a
        // few hundredths of a second.
        const double scoop = 1 - 0.03 * std::exp(-t / 0.04);
        const double inc = freq * scoop * (1 + vib_depth * std::sin(kTau * 5.6 * t)) / kSampleRate;
        phase += inc;
        phase -= std::floor(phase);
        const double src = saw(phase, inc) + 0.08 * noise(breath);
        // The formant gains glide on every frame, unlike the frequencies. m stays at 1 after dur,
        // so the release keeps the end vowel.
        const double m = std::clamp(t / std::max(0.05, dur), 0.0, 1.0);
        double v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const double g = f0.gain[k] + (f1.gain[k] - f0.gain[k]) * m;
            v += filters[k].run(src) * g;
        }
        const double env = envelope(t, dur, 0.035, 0.6, 0.8, release);
        b.add(first + i, static_cast<float>(v * env * gain * 2.2), pan);
    }
}

// A sine that falls from 158 towards 48 Hz makes the thump, and an 1800 Hz burst lasting a few
// milliseconds makes the click of the beater.
void add_kick(Buffer& b, double start, double gain) {
    const std::size_t first = frame_at(start);
    const std::size_t count = frame_at(0.35);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double f = 48 + 110 * std::exp(-t / 0.03);
        phase += f / kSampleRate;
        const double v = std::sin(kTau * phase) * std::exp(-t / 0.12) +
                         0.3 * std::exp(-t / 0.004) * std::sin(kTau * 1800 * t);
        b.add(first + i, static_cast<float>(std::tanh(v * 1.5) * gain), 0.0);
    }
}

// A short 190 Hz tone stands for the drum skin and high-passed noise for the wires. The noise
// fades a little more slowly, so it forms the tail.
void add_snare(Buffer& b, double start, double gain, unsigned seed) {
    const std::size_t first = frame_at(start);
    const std::size_t count = frame_at(0.25);
    std::uint32_t s = noise_state(seed);
    Biquad hp = Biquad::highpass(1200, 0.7);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double tone = std::sin(kTau * 190 * t) * std::exp(-t / 0.05);
        const double n = hp.run(noise(s)) * std::exp(-t / 0.07);
        b.add(first + i, static_cast<float>((0.6 * tone + 0.8 * n) * gain), 0.05);
    }
}

void add_hat(Buffer& b, double start, double gain, bool open, unsigned seed) {
    const std::size_t first = frame_at(start);
    // Both lengths are about 3.3 times the matching decay below, so either kind of hat has faded
    // to roughly 4 percent when it stops.
    const std::size_t count = frame_at(open ? 0.3 : 0.06);
    std::uint32_t s = noise_state(seed);
    Biquad hp = Biquad::highpass(7000, 0.8);
    const double decay = open ? 0.09 : 0.018;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        b.add(first + i, static_cast<float>(hp.run(noise(s)) * std::exp(-t / decay) * gain), 0.3);
    }
}

void add_clap(Buffer& b, double start, double gain, unsigned seed) {
    const std::size_t first = frame_at(start);
    const std::size_t count = frame_at(0.25);
    std::uint32_t s = noise_state(seed);
    Biquad bp = Biquad::bandpass(1500, 1.2);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        // three quick slaps, then the tail
        const double slap = std::fmod(t, 0.011) < 0.004 && t < 0.033 ? 1.0 : 0.0;
        // The slaps are on at 0 to 4, 11 to 15 and 22 to 26 ms. The exponential is above 1 before
        // 33 ms, so the comparison multiplies it by 0 until then.
        const double env = std::max(slap, std::exp(-(t - 0.033) / 0.06) * (t >= 0.033));
        b.add(first + i, static_cast<float>(bp.run(noise(s)) * env * gain * 2.0), -0.1);
    }
}

void reverb(Buffer& b, double wet, double room) {
    // Schroeder: four combs into two all-passes per channel, detuned between channels.
    const std::array<int, 4> combs = {1116, 1188, 1277, 1356};
    const std::array<int, 2> alls = {556, 441};
    // The channel's own samples stay dry until the last loop, since every comb has to read the
    // unprocessed signal. The buffer is not lengthened, so the tail only sounds as far as the
    // buffer reaches.
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<float>& x = ch == 0 ? b.left : b.right;
        // The right channel's delay lines are 23 samples longer, so the two tails differ and the
        // room sounds wide.
        const int spread = ch * 23;
        std::vector<float> out(x.size(), 0.0f);
        for (int c : combs) {
            std::vector<float> line(static_cast<std::size_t>(c + spread), 0.0f);
            std::size_t pos = 0;
            float damp = 0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                // The line is read before it is written at the same position, so the delay equals
                // its full length: 1116 samples are about 25 ms.
                const float y = line[pos];
                // Averaging with the previous value dulls each echo a little more than the last.
                // room sets how much returns to the line; at 1 or above the echoes would no longer
                // die away.
                damp = y * 0.75f + damp * 0.25f;
                line[pos] = x[i] * 0.25f + damp * static_cast<float>(room);
                out[i] += y;
                pos = (pos + 1) % line.size();
            }
        }
        // Unlike the combs, these run one after the other on the summed signal and break its
        // regular echoes into a denser tail.
        for (int a : alls) {
            std::vector<float> line(static_cast<std::size_t>(a + spread), 0.0f);
            std::size_t pos = 0;
            for (std::size_t i = 0; i < out.size(); ++i) {
                const float buf = line[pos];
                const float y = -out[i] + buf;
                line[pos] = out[i] + buf * 0.5f;
                out[i] = y;
                pos = (pos + 1) % line.size();
            }
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] += out[i] * static_cast<float>(wet);
        }
    }
}

void master(Buffer& b, double peak) {
    // The small floor avoids a division by zero when the buffer is silent.
    float top = 1e-6f;
    for (std::size_t i = 0; i < b.frames(); ++i) {
        top = std::max({top, std::abs(b.left[i]), std::abs(b.right[i])});
    }
    // One gain serves both channels, so the stereo balance is kept.
    const double g = peak / top * 1.15;
    for (std::size_t i = 0; i < b.frames(); ++i) {
        // tanh is almost straight for small values and bends for large ones, so quiet passages
        // come up relative to the peaks.
        b.left[i] = static_cast<float>(std::tanh(b.left[i] * g) * peak / std::tanh(1.15));
        b.right[i] = static_cast<float>(std::tanh(b.right[i] * g) * peak / std::tanh(1.15));
    }
}

namespace {

std::int16_t to_pcm(float v) {
    // Without the clamp a value such as 1.2 would become 39320, which does not fit in 16 bits.
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

void put_u32(std::ofstream& f, std::uint32_t v) {
    // Shifting picks the lowest byte first whatever the host's byte order; 44100 is written as 44
    // AC 00 00 in hex.
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    f.write(reinterpret_cast<const char*>(b), 4);
}
void put_u16(std::ofstream& f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    f.write(reinterpret_cast<const char*>(b), 2);
}

std::ofstream open_out(const std::filesystem::path& path) {
    // An output stream does not create missing directories, so they are made first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) {
        throw Error(path.string() + ": cannot open for writing");
    }
    return f;
}

void close_out(std::ofstream& f, const std::filesystem::path& path) {
    // Earlier failed writes leave the stream in a failed state and closing flushes the rest, so
    // this one check covers the whole file.
    f.close();
    if (!f) {
        throw Error(path.string() + ": write failed");
    }
}

}  // namespace

void write_wav(const std::filesystem::path& path, const Buffer& b) {
    std::ofstream f = open_out(path);
    // A frame is two channels of two bytes, so one second takes 176400 bytes. The WAV size fields
    // hold 32 bits, which limits the length.
    const auto data_bytes = static_cast<std::uint32_t>(b.frames() * 4);
    f.write("RIFF", 4);
    // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for
    // the data header, then the samples.
    put_u32(f, 36 + data_bytes);
    f.write("WAVEfmt ", 8);
    put_u32(f, 16);
    put_u16(f, 1);  // PCM
    // From here the fields are channels, frames per second, bytes per second, bytes per frame and
    // bits per sample; they must agree with the interleaved 16-bit layout built below.
    put_u16(f, 2);
    put_u32(f, kSampleRate);
    put_u32(f, kSampleRate * 4);
    put_u16(f, 4);
    put_u16(f, 16);
    f.write("data", 4);
    put_u32(f, data_bytes);
    std::vector<std::int16_t> pcm(b.frames() * 2);
    for (std::size_t i = 0; i < b.frames(); ++i) {
        pcm[2 * i] = to_pcm(b.left[i]);
        pcm[2 * i + 1] = to_pcm(b.right[i]);
    }
    // little-endian host: the samples go out as they lie in memory
    f.write(reinterpret_cast<const char*>(pcm.data()),
            static_cast<std::streamsize>(pcm.size() * 2));
    close_out(f, path);
}

void write_ogg(const std::filesystem::path& path, const Buffer& b, bool mono, float quality) {
    std::ofstream f = open_out(path);
    const int channels = mono ? 1 : 2;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // These are C structures without destructors, so a failure has to release vi by hand before
    // throwing.
    if (vorbis_encode_init_vbr(&vi, channels, kSampleRate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw Error(path.string() + ": the Vorbis encoder refused its settings");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", utf8_path(path.stem()).c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x5e1a);  // a fixed serial keeps the file reproducible

    auto write_page = [&](const ogg_page& og) {
        f.write(reinterpret_cast<const char*>(og.header), og.header_len);
        f.write(reinterpret_cast<const char*>(og.body), og.body_len);
    };
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&vd, &vc, &header, &header_comment, &header_code);
    // A decoder needs the identification, comment and codebook headers in exactly this order,
    // ahead of any audio.
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &header_comment);
    ogg_stream_packetin(&os, &header_code);
    ogg_page og;
    // Flushing forces out even a part-filled page, so that audio starts on a page of its own as
    // the Vorbis mapping in Ogg requires.
    while (ogg_stream_flush(&os, &og) != 0) {
        write_page(og);
    }
    constexpr std::size_t kChunk = 4096;
    std::size_t pos = 0;
    bool eos = false;
    while (!eos) {
        const std::size_t n = std::min(kChunk, b.frames() - pos);
        // Reporting zero samples tells the encoder that the input has ended, and it then marks the
        // last packet. An empty buffer comes here at once.
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** in = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                if (mono) {
                    in[0][i] = 0.5f * (b.left[pos + i] + b.right[pos + i]);
                } else {
                    in[0][i] = b.left[pos + i];
                    in[1][i] = b.right[pos + i];
                }
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        // Analysis works on overlapping blocks, so one chunk of input may yield no block or
        // several; each level has to be drained before more samples go in.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
                ogg_stream_packetin(&os, &op);
                while (!eos && ogg_stream_pageout(&os, &og) != 0) {
                    write_page(og);
                    // The page that carries the end mark is what stops the outer loop, not the
                    // count of samples read.
                    eos = ogg_page_eos(&og) != 0;
                }
            }
        }
    }
    // Torn down in reverse order of set-up; vi goes last because the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    close_out(f, path);
}

void write_mp3(const std::filesystem::path& path, const Buffer& b) {
    std::ofstream f = open_out(path);
    // Ties lame_close to the pointer, so the encoder is released on every throw below as well.
    struct LameDeleter {
        void operator()(lame_global_flags* g) const { lame_close(g); }
    };
    std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
    if (!lame) {
        throw Error(path.string() + ": cannot start the MP3 encoder");
    }
    lame_set_in_samplerate(lame.get(), kSampleRate);
    lame_set_out_samplerate(lame.get(), kSampleRate);
    lame_set_num_channels(lame.get(), 2);
    lame_set_brate(lame.get(), 128);
    lame_set_quality(lame.get(), 5);
    lame_set_write_id3tag_automatic(lame.get(), 0);
    // Has to follow all the setters, because it works out the encoder's internal settings from
    // them.
    if (lame_init_params(lame.get()) < 0) {
        throw Error(path.string() + ": the MP3 encoder refused its settings");
    }
    constexpr std::size_t kChunk = 8192;
    // LAME's worst case is 1.25 bytes per sample plus 7200, here 17440 bytes; the flush reuses the
    // same space.
    std::vector<unsigned char> mp3(kChunk * 5 / 4 + 7200);
    for (std::size_t pos = 0; pos < b.frames(); pos += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, b.frames() - pos));
        const int bytes =
            lame_encode_buffer_ieee_float(lame.get(), b.left.data() + pos, b.right.data() + pos, n,
                                          mp3.data(), static_cast<int>(mp3.size()));
        if (bytes < 0) {
            throw Error(path.string() + ": MP3 encoding failed");
        }
        // bytes may be 0, since LAME holds samples back until it has a full MP3 frame.
        f.write(reinterpret_cast<const char*>(mp3.data()), bytes);
    }
    // Pads and writes out the samples still held back; without it the end of the music would be
    // missing.
    const int bytes = lame_encode_flush(lame.get(), mp3.data(), static_cast<int>(mp3.size()));
    if (bytes < 0) {
        throw Error(path.string() + ": MP3 encoding failed");
    }
    f.write(reinterpret_cast<const char*>(mp3.data()), bytes);
    close_out(f, path);
}

}  // namespace pelmarino::demo
