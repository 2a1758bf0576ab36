#pragma once
// The host's transport as a block sees it: tempo, meter, play state and positions. Filled by the host
// wrapper for one block; blocks only read it. An answer the host did not give reads 0 or false.

#include <cstdint>

namespace Tarsk::Audio::DSP
{

class ITransportInfo
{
public:
    // Beats per minute.
    virtual double GetTempo() const = 0;
    virtual int32_t GetTimeSigNumerator() const = 0;
    virtual int32_t GetTimeSigDenominator() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsCycleActive() const = 0;
    virtual bool IsRecording() const = 0;
    // Samples since the start of the song.
    virtual int64_t GetSamplePosition() const = 0;
    // Seconds since the start of the song.
    virtual double GetTimePosition() const = 0;
    // Positions in quarter notes.
    virtual double GetPPQPosition() const = 0;
    virtual double GetBarStartPosition() const = 0;
    virtual double GetCycleStartPosition() const = 0;
    virtual double GetCycleEndPosition() const = 0;
    // The framework's frame-rate code (1 = 24 fps, 2 = 25, 3 = 29.97, 4 = 29.97 drop, 5 = 30, 6 = 30 drop,
    // 7 and 8 further rates, 9 = 23.976, 10 = 24.976; 0 = unknown).
    virtual int32_t GetSMPTEFrameRate() const = 0;
    // Frames, possibly fractional.
    virtual double GetSMPTEOffset() const = 0;
    virtual ~ITransportInfo() = default;
};

}  // namespace Tarsk::Audio::DSP
