/*
 * Sizes the per-channel tables and, for each block, checks all streams before pointing the tables
 * at them. The frame loops then step through these pointers by stride without range checks, so
 * they rely on BeginBlock having answered true for at least as many frames. One frame serves both
 * directions and is as wide as the larger channel count.
 */
#include "dsp/ChannelsFrameBuffer.h"

namespace Tarsk
{
namespace Audio
{
namespace DSP
{

namespace
{

int32_t NotNegative(int32_t n) { return n > 0 ? n : 0; }

bool Fits(const IAudioStream& stream, int32_t frames)
{
    // A stride of 0 stays on the first sample, so the length is not compared with the block.
    return stream.GetConstData() && (stream.GetStride() == 0 || stream.GetLength() >= frames);
}

}  // namespace

// An exponent of 3 gives the mask 7, which matches frames 0, 8, 16 and so on. Exponents outside 1
// to 30 give 0, which matches every frame; the upper limit keeps the shift within int32_t.
CChannelsFrameBuffer::CChannelsFrameBuffer(int32_t inputs, int32_t outputs, int32_t recomputeExponent)
    : m_frame(NotNegative(inputs > outputs ? inputs : outputs), true),
      m_inputData(NotNegative(inputs), true),
      m_inputStrides(NotNegative(inputs), true),
      m_inputPositions(NotNegative(inputs), true),
      m_outputData(NotNegative(outputs), true),
      m_outputStrides(NotNegative(outputs), true),
      m_outputPositions(NotNegative(outputs), true),
      m_recomputeMask(recomputeExponent > 0 && recomputeExponent < 31 ? (1 << recomputeExponent) - 1 : 0),
      m_inputs(NotNegative(inputs)),
      m_outputs(NotNegative(outputs))
{
}

void CChannelsFrameBuffer::SetChannelsCount(int32_t inputs, int32_t outputs)
{
    m_inputs = NotNegative(inputs);
    m_outputs = NotNegative(outputs);
    m_frame.SetSize(m_inputs > m_outputs ? m_inputs : m_outputs, 0.0);
    m_inputData.SetSize(m_inputs);
    m_inputStrides.SetSize(m_inputs);
    m_inputPositions.SetSize(m_inputs);
    m_outputData.SetSize(m_outputs);
    m_outputStrides.SetSize(m_outputs);
    m_outputPositions.SetSize(m_outputs);
}

bool CChannelsFrameBuffer::BeginBlock(const IConstAudioStreams& inputs, IAudioStreams& outputs, int32_t frames)
{
    if (inputs.GetCount() < m_inputs || outputs.GetCount() < m_outputs)
        return false;
    for (int32_t c = 0; c < m_inputs; ++c)
        if (!Fits(inputs.Get(c), frames))
            return false;
    for (int32_t c = 0; c < m_outputs; ++c)
        if (!Fits(outputs.Get(c), frames))
            return false;
    for (int32_t c = 0; c < m_inputs; ++c)
    {
        const IAudioStream& stream = inputs.Get(c);
        m_inputData[c] = stream.GetConstData();
        m_inputStrides[c] = stream.GetStride();
        m_inputPositions[c] = 0;
    }
    for (int32_t c = 0; c < m_outputs; ++c)
    {
        IAudioStream& stream = outputs.Get(c);
        // Fits looks only through GetConstData, so no output's silent mark is cleared until every
        // stream has passed.
        m_outputData[c] = stream.GetData();
        m_outputStrides[c] = stream.GetStride();
        m_outputPositions[c] = 0;
    }
    return true;
}

}  // namespace DSP
}  // namespace Audio
}  // namespace Tarsk
