#pragma once
// Test doubles of the plug-in core tests: a small effect that records what reaches it, host parameter
// objects built from the core's descriptors, a process configuration over temporary folders, and a
// harness that runs the host's side of the block protocol.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Command.h"
#include "core/HostClock.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/MTCaptureObjects.h"
#include "datamodel/StringInfo.h"
#include "dsp/AudioStream.h"
#include "dsp/BaseCoreDSPFilter.h"
#include "dsp/FilterProductInfo.h"
#include "dsp/ProcessInfo.h"
#include "math/Constant.h"
#include "plugin/AudioPluginConfig.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioInit.h"
#include "plugin/AudioPluginInternals.h"
#include "tests/plugin/ScratchDataPaths.h"

namespace CoreTest
{

using namespace Tarsk;
using namespace Tarsk::Audio;
using namespace Tarsk::Audio::Plugin;

// A custom-property value that takes the audio set-up: its sample rate always, the whole record only when
// made with that interface. Values are equal when their rates and records are.
class CAudioSetupValue : public virtual DataModel::Objects::IDynamicPropertyValue,
                         public virtual DSP::ISampleRate,
                         public virtual DSP::IAudioInit
{
public:
    static constexpr const char* kTypeId = "{0B7D2F41-7C55-4B8E-9A36-52E1C4D7A903}";

    explicit CAudioSetupValue(bool offersAudioInit) : m_offersAudioInit(offersAudioInit) {}
    void* GetInterface(const char* id) override;
    const void* GetConstInterface(const char* id) const override;
    IDynamicPropertyValue* Clone() const override { return new CAudioSetupValue(*this); }
    bool IsEqual(const IDynamicPropertyValue& other) const override;
    const char* GetTypeId() const override { return kTypeId; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    double GetSampleRate() const override { return m_sampleRate; }
    void SetSampleRate(double sampleRate) override { m_sampleRate = sampleRate; }
    void SetAudioInit(const DSP::AudioInitSettings& settings) override { m_settings = settings; }
    const DSP::AudioInitSettings& GetSettings() const { return m_settings; }

private:
    CAudioSetupValue(const CAudioSetupValue&) = default;

    bool m_offersAudioInit;
    double m_sampleRate = 0;
    DSP::AudioInitSettings m_settings;
};

// Inputs "Drive" (0..1, default 0), "Tone" (0..10, default 5), "Mode" (0..4, default 0); a meter (private
// output "Meter", -60..0); a public output "Level" (0..1). With objects: an input string "Label" (default
// "abc"), an input curve "Shape", an output string "Status" and an output curve "Response". With an
// internal state: a value "x" saved by the core under "internalDSPState".
class CCoreTestFilter : public DSP::CBaseCoreDSPFilter
{
public:
    struct SOptions
    {
        bool objects = false;
        bool internalState = false;
        // Two input custom properties: "Hosted" (a CAudioSetupValue with the whole record) and "Rated"
        // (one with the sample rate only).
        bool customProperties = false;
    };

    CCoreTestFilter() : CCoreTestFilter(SOptions()) {}
    explicit CCoreTestFilter(const SOptions& options);
    ~CCoreTestFilter() override;

    DSP::IFilter* Clone() const override { return nullptr; }
    const DSP::IConstFilterProductInfo& GetProductInfo() const override { return m_product; }
    const DSP::IProcessInfo& GetProcessInfo() const override { return m_processInfo; }
    void SetInputs(const DSP::IConstFilterProperties& properties) override;
    void DoProcess(const DSP::CProcessBlock& block) override;
    void Terminate() override { ++terminated; }
    Serialization::ISerializable* GetInternalState() override
    {
        if (!m_options.internalState)
            return nullptr;
        return &m_state;
    }

    const DSP::IConstParamsValues& GetOutputParamsValues() const override { return m_publicValues; }
    const DSP::IConstParamsValues& GetPrivateOutputParamsValues() const override { return m_privateValues; }
    const DSP::IConstStringValues& GetOutputStrings() const override { return m_outputStringValues; }
    DSP::IDirtyFlags& GetOutputStringsDirtyFlags() override { return m_outputStringFlags; }
    const DSP::IConstCurveValues& GetOutputCurves() const override { return m_outputCurveValues; }
    DSP::IDirtyFlags& GetOutputCurvesDirtyFlags() override { return m_outputCurveFlags; }
    void UpdateOutputObjects() override { ++outputObjectUpdates; }

    // The output curve the effect publishes; a new object raises its dirty flag.
    void ReplaceOutputCurve(double value);
    void SetMeter(double value) { m_privateValues.SetValue(0, value); }
    void SetLevel(double value) { m_publicValues.SetValue(0, value); }

    // What reached the effect, guarded by a mutex so that tests may read while the core's thread writes.
    struct SRecord
    {
        std::vector<double> values;
        std::vector<bool> changed;
        std::string label;
        double shape = 0;
    };
    std::vector<SRecord> GetApplied() const;
    SRecord GetLastApplied() const;
    // The parameter steps of the last processed block (empty when it had no variations record).
    std::vector<double> GetLastSteps() const;
    int GetProcessedCount() const;
    std::thread::id GetLastApplyThread() const;

    std::atomic<int> terminated{0};
    std::atomic<int> outputObjectUpdates{0};

    class CState : public virtual Serialization::ISerializable
    {
    public:
        bool Serialize(Serialization::IWriteDataStream& stream) const override;
        bool DeSerialize(const Serialization::IReadDataStream& stream) override;
        double x = 0;
    };
    CState& GetState() { return m_state; }

private:
    SOptions m_options;
    DSP::CFilterProductInfo m_product;
    DSP::CProcessInfo m_processInfo;
    DSP::CParamsValues m_publicValues{1};
    DSP::CParamsValues m_privateValues{1};
    Containers::CTextsValueVector m_outputStringValues;
    Core::CDirtyFlags m_outputStringFlags;
    Containers::TPointersValueVector<Math::IFunction> m_outputCurveValues;
    Core::CDirtyFlags m_outputCurveFlags;
    std::unique_ptr<Math::CConstantFunction> m_outputCurve;
    CState m_state;

    mutable std::mutex m_mutex;
    std::vector<SRecord> m_applied;
    std::vector<double> m_lastSteps;
    int m_processed = 0;
    std::thread::id m_lastApplyThread;
};

// Host parameter objects in host order, each a copy of the core's descriptor at its default.
class CTestParams : public virtual IInputParams
{
public:
    explicit CTestParams(const DSP::IConstParamInfos& infos);
    int32_t GetCount() const override { return static_cast<int32_t>(m_params.size()); }
    const DataModel::ICaptureParam& Get(int32_t index) const override { return *m_params[index]; }
    DataModel::ICaptureParam& Get(int32_t index) override { return *m_params[index]; }
    DataModel::Objects::CMTCaptureParam& At(int32_t index) { return *m_params[index]; }

private:
    std::vector<std::unique_ptr<DataModel::Objects::CMTCaptureParam>> m_params;
};

// Data paths below one temporary folder.
using CTestDataPaths = TarskTest::CScratchDataPaths;

using CTestConfig = TAudioPluginConfig<CTestDataPaths>;

// A core over a fresh test effect, connected to test parameter objects and set up at 48 kHz.
class CCoreHarness
{
public:
    struct SOptions
    {
        CCoreTestFilter::SOptions filter;
        SAudioPluginOptions plugin;
        const System::IHostClock* clock = nullptr;
        // Null: a test effect with the options above.
        DSP::IFilter* processor = nullptr;
        bool connect = true;
        bool setup = true;
        // Null: a plain CAudioPluginInternals.
        std::function<CAudioPluginInternals*(const AudioPluginDescription&, IStaticSettings&,
                                             const System::IHostClock*)>
            makeCore;
    };

    CCoreHarness() : CCoreHarness(SOptions()) {}
    explicit CCoreHarness(const SOptions& options);
    ~CCoreHarness();

    void Setup(bool loadDefaults = true, int32_t maxBlockSize = 512, double sampleRate = 48000.0);
    // One block of audio (every channel of the effect's current configuration) through the host's side of
    // the block protocol. Allocates nothing once its buffers are as long as the block.
    void RunBlock(int32_t frames);
    // Steps the manual clock (when the harness has one) and waits until the core's thread has seen it.
    void FlushLoop();

    std::string root;
    std::unique_ptr<CTestConfig> config;
    CCoreTestFilter* filter = nullptr;  // owned by the core
    std::unique_ptr<CAudioPluginInternals> core;
    std::unique_ptr<CTestParams> params;
    std::atomic<int> outputsUpdated{0};

private:
    void OnOutputsUpdated() { ++outputsUpdated; }

    static constexpr int kMaxChannels = 8;
    Core::TCommand<CCoreHarness> m_outputsUpdatedCommand;
    std::vector<float> m_buffers[2 * kMaxChannels];
    DSP::CAudioStream m_inputs[kMaxChannels];
    DSP::CAudioStream m_outputs[kMaxChannels];
};

// A fresh folder below the test home.
std::string MakeTestFolder();
// The XML text of a document written through the core (compact, as a chunk is).
std::string WriteChunk(const CAudioPluginInternalsBase& core, const char* context = nullptr);
// Reads a document into the core; false when the text does not parse.
bool ReadChunk(CAudioPluginInternalsBase& core, const std::string& text, const char* context = nullptr);

// Waits (real time, generous) until the condition holds; answers whether it did.
template <class TCondition>
bool WaitFor(TCondition condition, int timeoutMs = 10000)
{
    for (int waited = 0; waited < timeoutMs; waited += 2)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

}  // namespace CoreTest
