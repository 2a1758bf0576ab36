/*
 * Provides a plug-in that makes no sound and a host value to load it into. CTestPlugin holds its
 * processor and its empty preset list as members and hands out their addresses, so those pointers
 * end with the plug-in. The processor logs initializations and keeps the bypass flag, which tests
 * read from its public fields. CTestPluginValue passes a plug-in on to the base class through Load
 * and adds its own type id to the interface lookup.
 */
#pragma once
// A hosted plug-in, its processor and a plug-in property value for the hosting tests: they record the calls
// they receive and count their deletions.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/CStringFunctions.h"
#include "hosting/AudioPluginPropertyValue.h"

namespace HostingTest
{

using namespace Tarsk;

// Empty lists: nothing may ask them for an element.
class CNoParams : public virtual Audio::Plugin::IAudioProcessorParams
{
public:
    int32_t GetCount() const override { return 0; }
    // A reference has to be returned and there is no element to bind it to, so a stray call ends
    // the test program at once.
    const DataModel::ICaptureParam& Get(int32_t) const override { std::abort(); }
    DataModel::ICaptureParam& Get(int32_t) override { std::abort(); }
};

class CNoPresets : public virtual Audio::Plugin::IPresets
{
public:
    int32_t GetCount() const override { return 0; }
    const Audio::Plugin::IPreset& Get(int32_t) const override { std::abort(); }
    Audio::Plugin::IPreset& Get(int32_t) override { std::abort(); }
};

// The arguments of one Initialize call, kept by value so that a test can compare them later.
struct CInitCall
{
    Audio::DSP::CFilterInitConfig config;
    double sampleRate = 0;
};

class CTestProcessor : public virtual Audio::Plugin::IAudioProcessor
{
public:
    // Both descriptions are built from the same counts, so they agree at the start; as public
    // fields, a test can make them differ.
    CTestProcessor(int32_t inputs, int32_t outputs) : info(inputs, outputs), current(inputs, outputs, "Main") {}

    const Audio::DSP::CProcessInfo& GetProcessInfo() const override { return info; }
    const Audio::DSP::CIOConfiguration& GetCurrentIOConfiguration() const override { return current; }
    int32_t GetTailSize() const override { return -1; }
    int32_t GetLatency() const override { return 0; }
    void Initialize(const Audio::DSP::CFilterInitConfig& config, double sampleRate) override
    {
        // Appended, not overwritten: initializing at 44100 and then at 48000 leaves two entries in
        // that order, so repeated calls show up.
        inits.push_back({config, sampleRate});
    }
    void Start() override {}
    // Writes nothing, so the output buffers keep whatever they held before the call.
    void Process(const Audio::DSP::CProcessBlock&) override {}
    void Reset() override {}
    void Stop() override {}
    void SetBypass(bool value) override { bypassed = value; }
    bool IsBypassed() const override { return bypassed; }
    Audio::Plugin::IAudioProcessorParams& GetParams() override { return params; }
    const Audio::Plugin::IAudioProcessorParams& GetParams() const override { return params; }
    void SetParamValue(int32_t, double) override {}

    Audio::DSP::CProcessInfo info;
    Audio::DSP::CIOConfiguration current;
    std::vector<CInitCall> inits;
    bool bypassed = false;
    CNoParams params;
};

class CTestPlugin : public virtual Audio::Plugin::IAudioPlugin
{
public:
    // The counter is borrowed and may be null; when given, it must outlive the plug-in, whose
    // destructor writes to it.
    CTestPlugin(int32_t inputs, int32_t outputs, std::atomic<int>* deletions = nullptr, const char* name = "Echo Box")
        : processor(inputs, outputs), productInfo("Maker", name), m_deletions(deletions)
    {
    }
    ~CTestPlugin() override
    {
        // Atomic, so plug-ins deleted on different threads can share one counter; two deletions
        // raise it by exactly 2.
        if (m_deletions)
            m_deletions->fetch_add(1);
    }

    // Reports success without writing a byte, and DeSerialize likewise without reading one, so no
    // state survives a round trip.
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    const Audio::DSP::CFilterProductInfo& GetProductInfo() const override { return productInfo; }
    Audio::Plugin::IAudioProcessor* GetProcessor() override { return &processor; }
    Audio::Plugin::IPluginEditor* GetEditor() override { return nullptr; }
    Audio::Plugin::IPresets& GetPresets() override { return presets; }
    System::IFileLoader* GetFileLoader() override { return nullptr; }
    System::IFileSaver* GetFileSaver() override { return nullptr; }

    CTestProcessor processor;
    Audio::DSP::CFilterProductInfo productInfo;
    CNoPresets presets;

private:
    std::atomic<int>* m_deletions;
};

// The smallest host value: it loads what it is given and remembers the preference connections.
class CTestPluginValue : public Audio::PluginHost::CAudioPluginPropertyValue
{
public:
    static constexpr const char* kTypeId = "{6B0F3C52-93D4-4E7A-8C1B-2F4D5E6A7B80}";

    CTestPluginValue() = default;
    // Copies the connection count too: a clone of a value connected twice starts at 2, not 0.
    CTestPluginValue(const CTestPluginValue& other) = default;

    void Load(Audio::Plugin::IAudioPlugin* plugin) { InstallPlugin(plugin); }

    void* GetInterface(const char* id) override
    {
        // The pointer returned is that of CTestPluginValue itself, so the caller must cast the
        // void pointer back to exactly this type.
        if (Core::StringsEqual(id, kTypeId))
            return this;
        return CAudioPluginPropertyValue::GetInterface(id);
    }
    const void* GetConstInterface(const char* id) const override
    {
        return const_cast<CTestPluginValue*>(this)->GetInterface(id);
    }
    DataModel::Objects::IDynamicPropertyValue* Clone() const override { return new CTestPluginValue(*this); }
    const char* GetPluginName() const override
    {
        // With no name to report the result is an empty string, never null, so callers can build a
        // std::string from it.
        const char* name = GetLoadedPluginName();
        return name ? name : "";
    }
    const char* GetTypeId() const override { return kTypeId; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }
    // Declaring this overload would hide the base class's other Connect functions; the using
    // declaration below keeps them callable.
    void Connect(const Runtime::INamedObjectsFactory&) override { ++preferenceConnections; }
    using CAudioPluginPropertyValue::Connect;

    int preferenceConnections = 0;
};

}  // namespace HostingTest
