/*
 * Checks how a custom property value is prepared: metadata connection, preferences connection,
 * sample rate, then the full audio record. A recording value stands in for a real one and logs the
 * calls it gets, so the tests can compare both which steps ran and their order. The first two
 * tests call SetupCustomPropertyValue directly. The last goes through the factory and its
 * observer, which take their numbers and model from an init source. The fake model serves one
 * parameter, which lets a proxy created during set-up be checked against the object behind it.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Dictionary.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/MTSharedMetadata.h"
#include "datamodel/MutexThreadInvoker.h"
#include "plugin/AudioPluginCustomPropertyInit.h"
#include "plugin/CustomPropertySetup.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
using Tarsk::Audio::DSP::AudioInitSettings;
using Tarsk::DataModel::Objects::IDynamicPropertyValue;

namespace
{

// A value that answers the set-up interfaces it is told to and records what it receives, in order.
class CSetupValue : public virtual IDynamicPropertyValue,
                    public virtual IMetadataConnect,
                    public virtual IPreferencesConnect,
                    public virtual Audio::DSP::ISampleRate,
                    public virtual Audio::DSP::IAudioInit
{
public:
    // The default rate of 0.0 differs from the rates the tests send, so a default value also shows
    // the rate step in its log.
    explicit CSetupValue(bool answers = true, double sampleRate = 0.0) : m_answers(answers), m_sampleRate(sampleRate) {}
    // The value owns the proxy it created in Connect. In the tests it is declared after the model,
    // so it is destroyed first and the proxy goes while the model still exists.
    ~CSetupValue() override { delete proxy; }

    // The cast to the exact interface has to come before the conversion to void*: the bases lie at
    // different addresses, and a caller casting back from void* gets no adjustment.
    void* GetInterface(const char* id) override
    {
        if (!m_answers || !id)
            return nullptr;
        if (std::strcmp(id, IMetadataConnect::kTypeId) == 0)
            return static_cast<IMetadataConnect*>(this);
        if (std::strcmp(id, IPreferencesConnect::kTypeId) == 0)
            return static_cast<IPreferencesConnect*>(this);
        if (std::strcmp(id, Audio::DSP::ISampleRate::kTypeId) == 0)
            return static_cast<Audio::DSP::ISampleRate*>(this);
        if (std::strcmp(id, Audio::DSP::IAudioInit::kTypeId) == 0)
            return static_cast<Audio::DSP::IAudioInit*>(this);
        return nullptr;
    }
    const void* GetConstInterface(const char* id) const override
    {
        return const_cast<CSetupValue*>(this)->GetInterface(id);
    }
    // Takes over the two constructor arguments and nothing else. The log, the received record and
    // above all the owned proxy stay behind, so no two values delete the same proxy.
    IDynamicPropertyValue* Clone() const override { return new CSetupValue(m_answers, m_sampleRate); }
    bool IsEqual(const IDynamicPropertyValue&) const override { return false; }
    const char* GetTypeId() const override { return "{8F1E38D4-5D0B-4C3A-A7F4-2B8C61E0D9A3}"; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    void Connect(const Runtime::IClonableNamedObjectsFactory* metadata) override
    {
        log.push_back("metadata");
        this->metadata = metadata;
    }
    void Connect(const Runtime::INamedObjectsFactory& preferences) override
    {
        log.push_back("preferences");
        // The factory ends with the call: the proxies the value needs are made now.
        proxy = static_cast<DataModel::ICaptureParam*>(
            preferences.CreateObject("AudioInitConfig", DataModel::ICaptureParam::kTypeId, nullptr));
    }
    void Disconnect() override {}
    double GetSampleRate() const override { return m_sampleRate; }
    void SetSampleRate(double sampleRate) override
    {
        // Logged apart from the stored rate, so a test can tell "not called" from "called with the
        // same rate".
        log.push_back("rate");
        m_sampleRate = sampleRate;
    }
    void SetAudioInit(const AudioInitSettings& settings) override
    {
        log.push_back("init");
        received = settings;
    }

    std::vector<std::string> log;
    const Runtime::IClonableNamedObjectsFactory* metadata = nullptr;
    DataModel::ICaptureParam* proxy = nullptr;
    AudioInitSettings received;

private:
    bool m_answers;
    double m_sampleRate;
};

// A model with one object, "AudioInitConfig", served on the calling thread.
class CTestModel : public virtual ICustomPropertyModel
{
public:
    CTestModel()
    {
        DataModel::CModelDynamicObjectBuilder builder;
        m_dictionary.Add("AudioInitConfig", builder.CreateParamDynamicObject(&param, false), true);
    }
    const Runtime::IConstDynamicObjectsDictionary* GetObjectsDictionary() const override { return &m_dictionary; }
    System::IThreadInvoker* GetThreadInvoker() const override { return &m_invoker; }

    // Public so that a test can compare it with what a proxy wrote. It is declared before the
    // dictionary, whose object was built on its address, and therefore outlives it.
    DataModel::Objects::CCaptureParam param;

private:
    Runtime::CDynamicObjectsDictionary m_dictionary;
    // Mutable because the const getter hands out a non-const pointer to it.
    mutable System::CMutexThreadInvoker m_invoker;
};

// A descriptor whose metadata pointer may be null, which is how a test leaves out the metadata
// step. Its default value answers no interface.
class CPropertyInfo : public DataModel::CObjectInfo, public virtual DataModel::Objects::IConstCustomPropertyInfo
{
public:
    explicit CPropertyInfo(const Runtime::IClonableNamedObjectsFactory* metadata) : CObjectInfo("plugin", "", metadata) {}
    const IDynamicPropertyValue& GetDefaultValue() const override { return m_default; }

private:
    CSetupValue m_default{false};
};

// Supplies the observer with raw processing values and a model. The model is not owned and must
// outlive the source's use.
class CInitSource : public virtual ICustomPropertyInitSource
{
public:
    SAudioProcessingValues GetAudioProcessingValues() const override { return values; }
    const ICustomPropertyModel* GetCustomPropertyModel() const override { return model; }

    SAudioProcessingValues values;
    const ICustomPropertyModel* model = nullptr;
};

// Fills the other counts as well as the rate, so comparing whole records also covers the block
// size and the channel counts.
AudioInitSettings MakeSettings(double rate)
{
    AudioInitSettings settings;
    settings.sampleRate = rate;
    settings.maxBlockSize = 512;
    settings.inputCount = 2;
    settings.outputCount = 2;
    settings.sideChainInputCount = 1;
    settings.sideChainOutputCount = 1;
    return settings;
}

}  // namespace

TEST(CustomPropertySetupTest, EveryStepInOrder)
{
    DataModel::Objects::CMTSharedMetadata metadata;
    CPropertyInfo info(&metadata);
    CTestModel model;
    // Starts at 44100 while the settings say 48000; with equal rates the "rate" step would be
    // missing from the log.
    CSetupValue value(true, 44100.0);
    const AudioInitSettings settings = MakeSettings(48000.0);

    SetupCustomPropertyValue(&value, &info, &model, &settings);
    // The order is part of the check: the value has its metadata and proxies before any audio
    // settings reach it, and the rate comes before the full record.
    EXPECT_EQ((std::vector<std::string>{"metadata", "preferences", "rate", "init"}), value.log);
    EXPECT_EQ(info.GetMetadata(), value.metadata);
    EXPECT_EQ(48000.0, value.GetSampleRate());
    EXPECT_TRUE(value.received == settings);

    // The proxy made during the call outlives the factory and reaches the model's object.
    ASSERT_NE(nullptr, value.proxy);
    // Writes through the proxy after the set-up call has returned, then compares both ends, so a
    // proxy cut off from the model's parameter would show up.
    value.proxy->SetValue(1.0);
    EXPECT_EQ(model.param.GetValue(), value.proxy->GetValue());
}

TEST(CustomPropertySetupTest, MissingArgumentsSkipTheirSteps)
{
    // Same rate: not told again, but the whole record still arrives.
    CSetupValue sameRate(true, 48000.0);
    const AudioInitSettings settings = MakeSettings(48000.0);
    SetupCustomPropertyValue(&sameRate, nullptr, nullptr, &settings);
    EXPECT_EQ((std::vector<std::string>{"init"}), sameRate.log);

    // No model: nothing through the preferences; no descriptor metadata: no metadata connection.
    CPropertyInfo noMetadata(nullptr);
    // This value answers all four interfaces, so its empty log comes from the absent arguments and
    // not from the value.
    CSetupValue value;
    SetupCustomPropertyValue(&value, &noMetadata, nullptr, nullptr);
    EXPECT_TRUE(value.log.empty());

    // A value that answers nothing is left alone; a null value is no error.
    CTestModel model;
    // The reverse case: model and settings are present, but each interface query returns null.
    CSetupValue mute(false);
    SetupCustomPropertyValue(&mute, &noMetadata, &model, &settings);
    EXPECT_TRUE(mute.log.empty());
    // Has no expectation of its own; returning without a crash is the check.
    SetupCustomPropertyValue(nullptr, &noMetadata, &model, &settings);
}

TEST(AudioPluginCustomPropertyInitTest, PreparesValuesWithThePublishedSetUp)
{
    DataModel::Objects::CMTSharedMetadata metadata;
    CPropertyInfo info(&metadata);
    CTestModel model;
    CInitSource source;
    // Fractional counts show the rounding to the nearest whole number: 511.6 becomes 512, 2.4
    // becomes 2, 1.5 becomes 2 and 0.49 becomes 0.
    source.values = SAudioProcessingValues{96000.0, 511.6, 2.4, 1.5, 2.0, 0.49};
    source.model = &model;

    CAudioCustomPropInitFactory factory(source);
    std::unique_ptr<ICustomPropertyInit> init(factory.CreateValueObserver());
    ASSERT_NE(nullptr, init);
    // The descriptor is handed over before Execute, since the metadata step reads its factory.
    init->SetObjectInfo(info);
    // A null value must be accepted and must not spoil the observer for the real value that
    // follows.
    init->Execute(nullptr);

    CSetupValue value;
    init->Execute(&value);
    EXPECT_EQ((std::vector<std::string>{"metadata", "preferences", "rate", "init"}), value.log);
    EXPECT_EQ(96000.0, value.received.sampleRate);
    EXPECT_EQ(512, value.received.maxBlockSize);
    EXPECT_EQ(2, value.received.inputCount);
    EXPECT_EQ(2, value.received.outputCount);
    EXPECT_EQ(2, value.received.sideChainInputCount);
    EXPECT_EQ(0, value.received.sideChainOutputCount);

    // Counts that are no numbers or out of range never make an undefined conversion.
    const AudioInitSettings odd =
        MakeAudioInitSettings(SAudioProcessingValues{44100.0, std::nan(""), 1e12, -1e12, -0.4, 0.0});
    // NaN becomes 0, 1e12 stops at the largest int32 and -1e12 at the smallest, and -0.4 rounds to
    // 0. A plain cast of the first three would be undefined behaviour.
    EXPECT_EQ(0, odd.maxBlockSize);
    EXPECT_EQ(2147483647, odd.inputCount);
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // spelled as one negated int literal.
    EXPECT_EQ(-2147483647 - 1, odd.outputCount);
    EXPECT_EQ(0, odd.sideChainInputCount);
}
