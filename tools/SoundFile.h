#pragma once
// Sound files for the offline host, read and written through libsndfile, and generated test signals.
// Samples are interleaved 32-bit floats.

#include <cstdint>
#include <string>
#include <vector>

namespace Tarsk::Tools
{

struct CAudioBuffer
{
    int32_t channels = 0;
    int32_t frames = 0;
    double sampleRate = 44100.0;
    std::vector<float> samples;

    float& At(int32_t channel, int32_t frame)
    {
        return samples[size_t(frame) * size_t(channels) + size_t(channel)];
    }
    float At(int32_t channel, int32_t frame) const
    {
        return samples[size_t(frame) * size_t(channels) + size_t(channel)];
    }
    void Resize(int32_t channelCount, int32_t frameCount);
};

// False, with libsndfile's reason, when the file cannot be read.
bool ReadSoundFile(const std::string& path, CAudioBuffer& buffer, std::string* error);
// WAV with 32-bit float samples, or 16-bit PCM when pcm16 is set.
bool WriteSoundFile(const std::string& path, const CAudioBuffer& buffer, bool pcm16, std::string* error);
// A sine of the given frequency and amplitude on every channel.
CAudioBuffer MakeSine(double frequency, double amplitude, double seconds, double sampleRate,
                      int32_t channels);

}  // namespace Tarsk::Tools
