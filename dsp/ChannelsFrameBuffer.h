#pragma once
// The per-block table through which a leaf block walks its streams one frame at a time: every input
// channel's sample is widened into a frame of doubles, the block processes the frame in place, and the
// frame is narrowed back into the output streams with denormals written as +0.

#include <cstddef>
#include <cstdint>

#include "dsp/Array.h"
#include "dsp/AudioStream.h"
#include "dsp/Denormals.h"
#include "dsp/Filter.h"
#include "dsp/FilterPropertiesVariations.h"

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

    // The frame loop of a leaf block's DoProcess. TProcessor provides:
    //   void SetRampRecord(int32_t record, const IConstParamsValues& steps): stores the increments of one
    //     parameter variation record (record 0: per-sample steps of the values; record r: steps of the
    //     increments of record r - 1);
    //   void ProcessFrame(double* frame): processes one frame in place;
    //   void AdvanceRamps(): applies every record's increments to the level below, last record first;
    //   void UpdateCoefficients(): recomputes the coefficients from the ramped values.
    // The filter starts the block on the current input values and ends it on the exact next ones. A block
    // whose streams cannot be served writes nothing, but the filter still ends on the next values, so that
    // no input change is lost.
    template <class TProcessor>
    void ProcessFrames(const CProcessBlock& block, IFilter& filter, TProcessor& processor)
    {
        const IConstFilterPropertiesVariations* variations = block.variations;
        if (!block.inputs || !block.outputs || !BeginBlock(*block.inputs, *block.outputs, block.framesCount))
        {
            if (variations)
                filter.SetInputs(variations->GetNextProperties());
            return;
        }
        int32_t records = 0;
        if (variations)
        {
            filter.SetInputs(variations->GetCurrentProperties());
            const IConstVariations& steps = variations->GetVariations(kInputParams);
            records = steps.GetCount();
            for (int32_t r = 0; r < records; ++r)
                processor.SetRampRecord(r, steps.Get(r));
        }
        // Without ramps a processor that can take the whole block at once does so (reading and writing the
        // streams through the accessors below); it must give the results of the frame loop.
        if constexpr (requires(TProcessor& p) { p.ProcessBlock(int32_t()); })
        {
            if (records == 0)
            {
                processor.ProcessBlock(block.framesCount);
                if (variations)
                    filter.SetInputs(variations->GetNextProperties());
                return;
            }
        }
        for (int32_t i = 0; i < block.framesCount; ++i)
        {
            GatherFrame();
            processor.ProcessFrame(m_frame.GetData());
            ScatterFrame();
            if (records > 0)
            {
                processor.AdvanceRamps();
                if (IsRecomputeFrame(i))
                    processor.UpdateCoefficients();
            }
        }
        if (variations)
            filter.SetInputs(variations->GetNextProperties());
    }

    // True on the frames after which ramped coefficients are recomputed.
    bool IsRecomputeFrame(int32_t frame) const { return (frame & m_recomputeMask) == 0; }

    // The streams of the current block, valid after BeginBlock; a stride of 0 repeats the first sample.
    const float* GetInputData(int32_t channel) const { return m_inputData[channel]; }
    int32_t GetInputStride(int32_t channel) const { return m_inputStrides[channel]; }
    float* GetOutputData(int32_t channel) const { return m_outputData[channel]; }
    int32_t GetOutputStride(int32_t channel) const { return m_outputStrides[channel]; }

    // The first two channels' streams of the current block, for stereo loops that read and write them in
    // place, frame by frame.
    struct SStereoStreams
    {
        float InputA(size_t frame) const { return inA[frame * inStrideA]; }
        float InputB(size_t frame) const { return inB[frame * inStrideB]; }
        void Write(size_t frame, float a, float b) const
        {
            outA[frame * outStrideA] = a;
            outB[frame * outStrideB] = b;
        }

        const float* inA;
        const float* inB;
        size_t inStrideA, inStrideB;
        float* outA;
        float* outB;
        size_t outStrideA, outStrideB;
    };
    SStereoStreams GetStereoStreams() const
    {
        return {m_inputData[0],  m_inputData[1],  size_t(m_inputStrides[0]),  size_t(m_inputStrides[1]),
                m_outputData[0], m_outputData[1], size_t(m_outputStrides[0]), size_t(m_outputStrides[1])};
    }

    double* GetFrame() { return m_frame.GetData(); }
    const double* GetFrame() const { return m_frame.GetData(); }

    // The frame loop over the current block's first `frames` frames: each gathered, handed to
    // processFrame(double* frame) and scattered back. For block paths that fall back to it.
    template <class TProcessFrame>
    void ProcessEachFrame(int32_t frames, TProcessFrame processFrame)
    {
        for (int32_t i = 0; i < frames; ++i)
        {
            GatherFrame();
            processFrame(m_frame.GetData());
            ScatterFrame();
        }
    }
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
