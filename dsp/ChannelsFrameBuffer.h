#pragma once
// The per-block table through which a leaf block walks its streams one frame at a time: every input
// channel's sample is widened into a frame of doubles, the block processes the frame in place, and the
// frame is narrowed back into the output streams with denormals written as +0.

#include <cstdint>

#include "dsp/Array.h"
#include "dsp/AudioStream.h"
#include "dsp/Denormals.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

class CChannelsFrameBuffer
{
public:
    // recomputeExponent k: coefficients are recomputed every 2^k frames of a ramp.
    CChannelsFrameBuffer(int32_t inputs, int32_t outputs, int32_t recomputeExponent);

    // The prepare step of a leaf block: stores the channel counts in use and sizes the tables for them.
    // Storage is never given back, so later calls within the largest counts do not allocate.
    void SetChannelsCount(int32_t inputs, int32_t outputs);

    // Points every channel at its stream for a block of `frames` frames (writable data for outputs, which
    // clears their silent marks). Answers false, touching nothing, when the vectors hold fewer streams than
    // the counts in use or a stream has no data or is too short for the block.
    bool BeginBlock(const IConstAudioStreams& inputs, IAudioStreams& outputs, int32_t frames);

    // Reads one frame from the inputs; frame values from the inputs count up to the outputs count are 0.
    void GatherFrame()
    {
        double* frame = m_frame.GetData();
        for (int32_t c = 0; c < m_inputs; ++c)
        {
            frame[c] = m_inputData[c][m_inputPositions[c]];
            m_inputPositions[c] += m_inputStrides[c];
        }
        for (int32_t c = m_inputs; c < m_outputs; ++c)
            frame[c] = 0;
    }

    // Writes the frame to the outputs.
    void ScatterFrame()
    {
        const double* frame = m_frame.GetData();
        for (int32_t c = 0; c < m_outputs; ++c)
        {
            m_outputData[c][m_outputPositions[c]] = ToOutputSample(frame[c]);
            m_outputPositions[c] += m_outputStrides[c];
        }
    }

    // True on the frames after which ramped coefficients are recomputed.
    bool IsRecomputeFrame(int32_t frame) const { return (frame & m_recomputeMask) == 0; }

    double* GetFrame() { return m_frame.GetData(); }
    const double* GetFrame() const { return m_frame.GetData(); }
    int32_t GetInputsCount() const { return m_inputs; }
    int32_t GetOutputsCount() const { return m_outputs; }
    int32_t GetRecomputeMask() const { return m_recomputeMask; }

private:
    Core::Array<double> m_frame;
    Core::Array<const float*> m_inputData;
    Core::Array<int32_t> m_inputStrides;
    Core::Array<int32_t> m_inputPositions;
    Core::Array<float*> m_outputData;
    Core::Array<int32_t> m_outputStrides;
    Core::Array<int32_t> m_outputPositions;
    int32_t m_recomputeMask;
    int32_t m_inputs;
    int32_t m_outputs;
};

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
