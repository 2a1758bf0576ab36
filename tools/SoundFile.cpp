/*
 * Moves audio between files and interleaved float buffers, and generates sines into the same kind
 * of buffer. Reading and generating both size the buffer through Resize, which keeps samples at
 * channels times frames values, as At's indexing needs. Failures return false and set the error
 * text only when the caller passed a string for it.
 */
#include "tools/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace Tarsk::Tools
{

void CAudioBuffer::Resize(int32_t channelCount, int32_t frameCount)
{
    channels = channelCount < 0 ? 0 : channelCount;
    frames = frameCount < 0 ? 0 : frameCount;
    // Overwrites old contents too, so a reused buffer starts silent.
    samples.assign(size_t(channels) * size_t(frames), 0.0f);
}

bool ReadSoundFile(const std::string& path, CAudioBuffer& buffer, std::string* error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
        if (error)
            *error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    // Offline rendering keeps the whole file in memory; refuse what would not fit sensibly.
    const sf_count_t kMaxSamples = sf_count_t(1) << 31;
    // The limit counts samples over all channels: 2147483648, or 8 GiB as floats, which leaves a
    // stereo file 1073741824 frames.
    if (info.channels <= 0 || info.frames < 0 || info.frames * info.channels > kMaxSamples)
    {
        sf_close(file);
        if (error)
            *error = path + ": unsupported channel count or length";
        return false;
    }
    buffer.Resize(info.channels, int32_t(info.frames));
    buffer.sampleRate = info.samplerate;
    const sf_count_t read = sf_readf_float(file, buffer.samples.data(), info.frames);
    sf_close(file);
    // The buffer is already resized and partly filled here, so its contents mean nothing after a
    // false return.
    if (read != info.frames)
    {
        if (error)
            *error = path + ": short read";
        return false;
    }
    return true;
}

bool WriteSoundFile(const std::string& path, const CAudioBuffer& buffer, bool pcm16, std::string* error)
{
    SF_INFO info{};
    info.channels = buffer.channels;
    info.samplerate = int(std::lround(buffer.sampleRate));
    info.format = SF_FORMAT_WAV | (pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    if (!sf_format_check(&info))
    {
        if (error)
            *error = path + ": unsupported format";
        return false;
    }
    // Written beside the target and renamed over it once complete, so a failed write leaves an
    // existing file as it was.
    const std::string temporary = path + ".tmp";
    SNDFILE* file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (!file)
    {
        if (error)
            *error = path + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t written = sf_writef_float(file, buffer.samples.data(), buffer.frames);
    sf_close(file);
    if (written != buffer.frames || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        if (error)
            *error = path + ": write failed";
        return false;
    }
    return true;
}

CAudioBuffer MakeSine(double frequency, double amplitude, double seconds, double sampleRate, int32_t channels)
{
    CAudioBuffer buffer;
    buffer.sampleRate = sampleRate;
    const double length = std::max(0.0, std::round(seconds * sampleRate));
    // Half a second at 44100 Hz gives 22050 frames; the cap keeps the cast within int32_t.
    buffer.Resize(channels, int32_t(std::min(length, 2.0e9)));
    const double omega = 2.0 * std::numbers::pi * frequency / sampleRate;
    for (int32_t i = 0; i < buffer.frames; ++i)
    {
        // The phase comes from the frame index, not a running sum, so rounding errors do not build
        // up.
        const float value = float(amplitude * std::sin(omega * i));
        for (int32_t c = 0; c < buffer.channels; ++c)
            buffer.At(c, i) = value;
    }
    return buffer;
}

}  // namespace Tarsk::Tools
