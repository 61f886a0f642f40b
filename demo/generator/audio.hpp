// A small synthesiser and the three encoders of the demo's music: 16-bit WAV,
// Ogg Vorbis and MP3. Everything renders into a float stereo buffer first.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace pelmarino::demo {

constexpr int kSampleRate = 44100;

struct Buffer {
    std::vector<float> left;
    std::vector<float> right;

    explicit Buffer(double seconds);
    std::size_t frames() const { return left.size(); }
    void add(std::size_t i, float value, double pan);  // pan -1 left .. 1 right
    void mix_in(const Buffer& other, double gain);
};

// Instruments. Times are seconds, frequencies Hz, pan -1 .. 1.
void add_epiano(Buffer& b, double start, double dur, double freq, double gain, double pan);
void add_pluck(Buffer& b, double start, double dur, double freq, double gain, double pan);
void add_bass(Buffer& b, double start, double dur, double freq, double gain);
void add_bell(Buffer& b, double start, double dur, double freq, double gain, double pan);
void add_pad(Buffer& b, double start, double dur, double freq, double gain, double pan);
enum class Vowel { a, e, o, u };
void add_voice(Buffer& b, double start, double dur, double freq, double gain, double pan,
               Vowel vowel, Vowel vowel_end);
void add_kick(Buffer& b, double start, double gain);
void add_snare(Buffer& b, double start, double gain, unsigned seed);
void add_hat(Buffer& b, double start, double gain, bool open, unsigned seed);
void add_clap(Buffer& b, double start, double gain, unsigned seed);

// A light room reverb, mixed in at `wet`.
void reverb(Buffer& b, double wet, double room = 0.78);
// Scales to the given peak and rounds off anything above it gently.
void master(Buffer& b, double peak = 0.89);

double midi_hz(int midi);

void write_wav(const std::filesystem::path& path, const Buffer& b);
void write_ogg(const std::filesystem::path& path, const Buffer& b, bool mono, float quality);
void write_mp3(const std::filesystem::path& path, const Buffer& b);

}  // namespace pelmarino::demo
