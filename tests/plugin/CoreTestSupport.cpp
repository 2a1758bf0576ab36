/*
 * Drives a plug-in core from the host's side and records what comes out at the effect's end. The
 * harness builds a config over a temporary folder, initializes the effect, creates the core around
 * it, connects parameter objects, then runs the core's set-up, in that order. Each block passes
 * through the core to the effect, which stores the inputs and parameter steps it receives under
 * one mutex so that another thread can read copies. State travels separately, as XML text written
 * from or read into a core.
 */
#include "tests/plugin/CoreTestSupport.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/CStringFunctions.h"
#include "core/NamedAttributes.h"
#include "core/XmlDataObject.h"
#include "datamodel/EnumToText.h"
#include "dsp/FilterPropertiesVariations.h"
#include "math/MathObjectTypes.h"
#include "tests/plugin/PluginTestSupport.h"

namespace CoreTest
{

using DataModel::Objects::CCurveInfo;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::CStringInfo;

namespace
{

// Function objects are created again from their class ids when states are read.
const bool s_mathTypesRegistered = Math::RegisterMathObjectTypes();

// Does nothing when run: a synchronous call to the message loop needs some command, and only its
// completion matters.
class CNoOp : public virtual Core::ICommand
{
public:
    void Execute() override {}
};

}  // namespace

// --- Custom-property value ---

void* CAudioSetupValue::GetInterface(const char* id)
{
    // The caller gets a void pointer and has to cast it back to the interface it asked for. The
    // casts here select that exact base subobject first, because the bases are virtual and sit at
    // different addresses within the object.
    if (Core::StringsEqual(id, DSP::ISampleRate::kTypeId))
        return static_cast<DSP::ISampleRate*>(this);
    // A value made without the interface answers null here even though the class implements it, so
    // "Rated" is seen as taking a sample rate only while "Hosted" offers both.
    if (m_offersAudioInit && Core::StringsEqual(id, DSP::IAudioInit::kTypeId))
        return static_cast<DSP::IAudioInit*>(this);
    return nullptr;
}

const void* CAudioSetupValue::GetConstInterface(const char* id) const
{
    // Dropping const is harmless because the lookup changes no member; it keeps one list of
    // interfaces for both forms.
    return const_cast<CAudioSetupValue*>(this)->GetInterface(id);
}

bool CAudioSetupValue::IsEqual(const IDynamicPropertyValue& other) const
{
    // The cast must be dynamic: the interface is a virtual base, which static_cast cannot go down
    // from. A value of another class gives null and so compares unequal.
    const auto* value = dynamic_cast<const CAudioSetupValue*>(&other);
    return value && value->m_offersAudioInit == m_offersAudioInit && value->m_sampleRate == m_sampleRate &&
           value->m_settings == m_settings;
}

namespace
{

class CAudioSetupPropertyInfo : public DataModel::CObjectInfo, public virtual DataModel::Objects::IConstCustomPropertyInfo
{
public:
    CAudioSetupPropertyInfo(const char* name, bool offersAudioInit) : CObjectInfo(name, ""), m_default(offersAudioInit) {}
    const DataModel::Objects::IDynamicPropertyValue& GetDefaultValue() const override { return m_default; }

private:
    CAudioSetupValue m_default;
};

}  // namespace

// --- Test effect ---

CCoreTestFilter::CCoreTestFilter(const SOptions& options)
    : m_options(options), m_product("Tests", "Core test effect", "1.0", nullptr, nullptr, 5, nullptr), m_processInfo(2, 2)
{
    m_inputParams.SetCount(3, true);
    m_inputParams.GetItem(0) = CParamInfo(DataModel::Objects::kParamTypeReal, "Drive", "", "", nullptr, 0, 1, 0);
    m_inputParams.GetItem(1) = CParamInfo(DataModel::Objects::kParamTypeReal, "Tone", "", "", nullptr, 0, 10, 5);
    // The five texts are numbered from 0, matching the range 0 to 4, so value 2 reads as "C".
    m_inputParams.GetItem(2) = CParamInfo(DataModel::Objects::kParamTypeInteger, "Mode", "", "",
                                          new DataModel::Objects::CEnumToText("A;B;C;D;E", 0), 0, 4, 0);
    m_privateOutputParams.SetCount(1, true);
    m_privateOutputParams.GetItem(0) = CParamInfo(DataModel::Objects::kParamTypeReal, "Meter", "dB", "", nullptr, -60, 0, -60);
    // Starts the meter at its declared default, so that the value and the descriptor agree before
    // SetMeter is first called.
    m_privateValues.SetValue(0, -60);
    m_outputParams.SetCount(1, true);
    m_outputParams.GetItem(0) = CParamInfo(DataModel::Objects::kParamTypeReal, "Level", "", "", nullptr, 0, 1, 0);
    if (m_options.objects)
    {
        m_inputStrings.SetCount(1, true);
        m_inputStrings.GetItem(0) = CStringInfo("Label", "", "abc");
        m_inputCurves.SetCount(1, true);
        m_inputCurves.GetItem(0) = CCurveInfo("Shape", "");
        m_outputStrings.SetCount(1, true);
        m_outputStrings.GetItem(0) = CStringInfo("Status", "", "");
        m_outputStringValues.SetCount(1);
        m_outputStringValues.SetItem(0, "ok");
        m_outputStringFlags.SetSize(1);
        m_outputCurves.SetCount(1, true);
        m_outputCurves.GetItem(0) = CCurveInfo("Response", "");
        m_outputCurve = std::make_unique<Math::CConstantFunction>(1.0);
        m_outputCurveValues.SetCount(1);
        // The vector holds a plain pointer while m_outputCurve owns the object, so the two have to
        // be changed together, as ReplaceOutputCurve does.
        m_outputCurveValues.Set(0, m_outputCurve.get());
        m_outputCurveFlags.SetSize(1);
    }
    if (m_options.customProperties)
    {
        m_inputCustomProperties.SetCount(2, true);
        m_inputCustomProperties.GetItem(0) =
            DataModel::Objects::CCustomPropertyInfo(CAudioSetupPropertyInfo("Hosted", true));
        m_inputCustomProperties.GetItem(1) =
            DataModel::Objects::CCustomPropertyInfo(CAudioSetupPropertyInfo("Rated", false));
    }
}

CCoreTestFilter::~CCoreTestFilter() = default;

void CCoreTestFilter::ReplaceOutputCurve(double value)
{
    auto replacement = std::make_unique<Math::CConstantFunction>(value);
    // The published pointer moves to the new curve before the assignment below destroys the old
    // one; the other way round, the vector would briefly point at a deleted object.
    m_outputCurveValues.Set(0, replacement.get());
    m_outputCurve = std::move(replacement);
    m_outputCurveFlags.Get(0).SetDirty();
}

void CCoreTestFilter::SetInputs(const DSP::IConstFilterProperties& properties)
{
    // The record is filled in a local before the lock is taken, so readers are held up only for
    // the append.
    SRecord record;
    const DSP::IConstParamsValues& values = properties.GetParamsValues();
    const auto& flags = properties.GetChangeFlags(DSP::kInputParams);
    for (int32_t i = 0; i < values.GetCount(); ++i)
    {
        record.values.push_back(values.GetValue(i));
        // The flag list may be shorter than the value list; a parameter beyond its end is recorded
        // as unchanged.
        record.changed.push_back(i < flags.GetCount() && flags.Get(i).IsDirty());
    }
    if (properties.GetStrings().GetCount() > 0 && properties.GetStrings().Get(0))
        record.label = properties.GetStrings().Get(0)->Get();
    // The curve is reduced to its value at 0, which is enough to tell constant curves apart.
    if (properties.GetCurves().GetCount() > 0 && properties.GetCurves().Get(0))
        record.shape = properties.GetCurves().Get(0)->Get().Evaluate(0);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_applied.push_back(record);
    m_lastApplyThread = std::this_thread::get_id();
}

void CCoreTestFilter::DoProcess(const DSP::CProcessBlock& block)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_processed;
    // Sized once, so that a steady-state block allocates nothing here.
    m_lastSteps.reserve(8);
    m_lastSteps.clear();
    // Only the first input parameter, "Drive", has its steps kept. The list was cleared above, so
    // a block without variations leaves it empty instead of showing the previous block's steps.
    if (block.variations && block.variations->GetVariations(DSP::kInputParams).GetCount() > 0)
    {
        const DSP::IConstParamsValues& steps = block.variations->GetVariations(DSP::kInputParams).Get(0);
        for (int32_t i = 0; i < steps.GetCount(); ++i)
            m_lastSteps.push_back(steps.GetValue(i));
    }
    // Fills the outputs with 0.5, which differs from the 0.25 the harness puts in new buffers, so
    // processed samples can be told from untouched ones. Null outputs skip the loop.
    for (int32_t c = 0; block.outputs && c < block.outputs->GetCount(); ++c)
        for (int32_t i = 0; i < block.framesCount; ++i)
            block.outputs->Get(c).GetData()[i] = 0.5f;
}

std::vector<CCoreTestFilter::SRecord> CCoreTestFilter::GetApplied() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_applied;
}

CCoreTestFilter::SRecord CCoreTestFilter::GetLastApplied() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Before the first SetInputs call this gives a default record with no values, not an error.
    return m_applied.empty() ? SRecord() : m_applied.back();
}

std::vector<double> CCoreTestFilter::GetLastSteps() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastSteps;
}

int CCoreTestFilter::GetProcessedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_processed;
}

std::thread::id CCoreTestFilter::GetLastApplyThread() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastApplyThread;
}

bool CCoreTestFilter::CState::Serialize(Serialization::IWriteDataStream& stream) const
{
    // The name "x" must match the one used in DeSerialize, or a saved state would not be found
    // again.
    return stream.WriteDouble("x", x);
}

bool CCoreTestFilter::CState::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return stream.ReadDouble("x", x);
}

// --- Parameter objects ---

CTestParams::CTestParams(const DSP::IConstParamInfos& infos)
{
    for (int32_t i = 0; i < infos.GetCount(); ++i)
    {
        // Each parameter is allocated on its own, so references handed out by Get and At stay
        // valid while the vector grows. Index i here is the core's index i.
        auto param = std::make_unique<DataModel::Objects::CMTCaptureParam>(nullptr);
        param->GetInfo().CopyFrom(infos.Get(i));
        param->SetValue(infos.Get(i).GetDefault());
        m_params.push_back(std::move(param));
    }
}

std::string MakeTestFolder() { return Tarsk::PluginTests::MakeTempFolder("core"); }

// --- Harness ---

CCoreHarness::CCoreHarness(const SOptions& options)
    : root(MakeTestFolder()), m_outputsUpdatedCommand(this, &CCoreHarness::OnOutputsUpdated)
{
    // The config comes first because the core is built on a reference to it.
    config = std::make_unique<CTestConfig>(root);
    AudioPluginDescription description;
    if (options.processor)
        description.processor = options.processor;
    else
    {
        // This raw pointer stays null when the caller supplies its own processor, so tests that do
        // so must not use filter.
        filter = new CCoreTestFilter(options.filter);
        description.processor = filter;
    }
    description.options = options.plugin;
    // The wrapper's factory prepares the effect before the core counts its parameters and channels.
    DSP::CFilterInitConfig init;
    init.variationFrames = 2;
    description.processor->Initialize(init, 44100.0);
    if (options.makeCore)
        core.reset(options.makeCore(description, *config, options.clock));
    else
        core = std::make_unique<CAudioPluginInternals>(description, *config, options.clock);
    if (options.connect)
    {
        params = std::make_unique<CTestParams>(core->GetInputParamsInfo());
        // The core is given plain pointers to the parameters and the command, both members of this
        // harness, which therefore have to outlive it.
        core->Connect(params.get(), nullptr, nullptr, &m_outputsUpdatedCommand);
    }
    if (options.setup)
        Setup();
}

CCoreHarness::~CCoreHarness()
{
    // The core goes first, explicitly. Members are destroyed in reverse order of declaration, so
    // without this the command and the parameters would be gone while the core still held pointers
    // to them, and the folder would be removed under a live core.
    core.reset();
    Tarsk::PluginTests::RemoveTree(root);
}

void CCoreHarness::Setup(bool loadDefaults, int32_t maxBlockSize, double sampleRate)
{
    DSP::CFilterInitConfig init;
    init.applyDefaults = loadDefaults;
    init.maxBlockSize = maxBlockSize;
    init.variationFrames = 1;
    core->Setup(init, sampleRate);
}

void CCoreHarness::RunBlock(int32_t frames)
{
    const DSP::IIOConfiguration& configuration = core->GetProcessor()->GetCurrentIOConfiguration();
    int32_t inputsCount = configuration.GetInputsInfo().GetCount();
    int32_t outputsCount = configuration.GetOutputsInfo().GetCount();
    // Channels beyond the harness's eight are left out of the block.
    inputsCount = inputsCount < kMaxChannels ? inputsCount : kMaxChannels;
    outputsCount = outputsCount < kMaxChannels ? outputsCount : kMaxChannels;
    for (int32_t c = 0; c < kMaxChannels; ++c)
    {
        // Input channel c uses buffer c and output channel c uses buffer 8 + c, so output 2 is
        // buffer 10. A buffer is refilled with 0.25 only when it grows; otherwise it keeps the
        // samples of earlier blocks.
        for (std::vector<float>* buffer : {&m_buffers[c], &m_buffers[kMaxChannels + c]})
            if (static_cast<int32_t>(buffer->size()) < frames)
                buffer->assign(frames, 0.25f);
        // The data pointers are set again for each block, after any growth, because growing a
        // vector can move its storage.
        m_inputs[c].SetBuffer(m_buffers[c].data(), frames, 0, 1, false);
        m_outputs[c].SetBuffer(m_buffers[kMaxChannels + c].data(), frames, 0, 1, false);
    }
    DSP::CAudioStreams inputStreams(m_inputs, inputsCount, false);
    DSP::CAudioStreams outputStreams(m_outputs, outputsCount, false);

    core->BeginProcessing();
    DSP::CProcessBlock block;
    block.inputs = &inputStreams;
    block.outputs = &outputStreams;
    block.framesCount = frames;
    block.variations = core->GetInputVariations(frames);
    core->LockProcessing();
    core->GetBypassManager().Process(block);
    core->UnlockProcessing();
    core->EndOfBlock(frames);
    core->ApplyPendingInputChanges();
    if (core->GetOutputDataSync().IsDue())
    {
        // The effect refreshes its outputs before the core publishes them, so what is published
        // belongs to this block.
        core->GetOutputDataSync().Reset();
        core->GetProcessor()->UpdateOutputs();
        core->PublishOutputs(false);
    }
    core->EndProcessing();
}

void CCoreHarness::FlushLoop()
{
    // Queued calls and due timers take turns on the loop: a few synchronous calls let every due timer run.
    System::CMessageLoop& loop = core->GetMessageLoop();
    for (int i = 0; i < 4; ++i)
    {
        // The synchronous call returns only after the loop has run the no-op, which shows that the
        // woken loop has taken a turn.
        loop.Wake();
        CNoOp noOp;
        loop.InvokeSync(&noOp, 0);
    }
}

// --- Documents ---

std::string WriteChunk(const CAudioPluginInternalsBase& core, const char* context)
{
    Serialization::CXmlDataObject document("Preset");
    Containers::CNamedAttributes attributes;
    if (context)
    {
        // The attributes are declared outside this branch because the document is handed their
        // address, which must stay valid through the Serialize call.
        attributes.SetValue(Serialization::kApplicativeContext, context);
        document.SetContext(&attributes);
    }
    core.Serialize(document);
    char* text = nullptr;
    if (!document.PrintToString(text))
        return std::string();
    // The printed text is an array this function has to free, so it is copied into the string
    // before the delete. A failed print gives an empty string.
    std::string result(text);
    delete[] text;
    return result;
}

bool ReadChunk(CAudioPluginInternalsBase& core, const std::string& text, const char* context)
{
    Serialization::CXmlDataObject document("Preset");
    Containers::CNamedAttributes attributes;
    if (context)
    {
        attributes.SetValue(Serialization::kApplicativeContext, context);
        document.SetContext(&attributes);
    }
    if (!document.Parse(text.c_str(), text.size()))
        return false;
    // False therefore also means that the core rejected a document that parsed well, not only that
    // the text was malformed.
    return core.Deserialize(document);
}

}  // namespace CoreTest
