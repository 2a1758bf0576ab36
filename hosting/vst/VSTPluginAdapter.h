#pragma once
// A VST 2.4 plug-in loaded from its shared object and hosted as an audio plug-in: loading (also of one
// plug-in of a shell), listing the plug-ins of a file, and the host callback that answers the plug-in.
// Hosted plug-ins are untrusted: an effect record that is not one, or that declares absurd counts, is
// refused, every text the plug-in writes is read from an oversized zeroed buffer (hosting/HostedText.h) and
// cut, and every call into it goes through the adapter's guard (a plug-in that throws is refused, and called
// no more but to let it go).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Bundle.h"
#include "core/CharString.h"
#include "hosting/AudioPlugin.h"
#include "hosting/HostedPluginGuard.h"
#include "hosting/HostedPluginLimits.h"
#include "hosting/vst/VSTAudioProcessor.h"
#include "hosting/vst/VSTEditorAdapter.h"
#include "hosting/vst/VSTPresetFile.h"
#include "plugin/vst/VSTInterface.h"

namespace Tarsk::Audio::VSTHost
{

// One plug-in of a file: its unique id (0 for a plug-in that is not part of a shell) and name.
struct ShellPluginEntry
{
    int32_t uniqueID = 0;
    Core::CCharString name;
};

// One program of the hosted plug-in.
class CVSTPreset : public virtual Plugin::IPreset
{
public:
    CVSTPreset(int32_t index, const CVSTEffectCalls& calls) : m_index(index), m_calls(calls) {}
    // The program's name as the plug-in gives it now.
    const char* GetName() const override;
    void Load() override;

private:
    int32_t m_index;
    CVSTEffectCalls m_calls;
    mutable Core::CCharString m_name;
};

class CVSTPluginAdapter : public virtual Plugin::IAudioPlugin
{
public:
    // Largest counts and latency an effect may declare; beyond them the effect is refused.
    static constexpr int32_t kMaxParamsCount = 65536;
    static constexpr int32_t kMaxProgramsCount = 65536;
    static constexpr int32_t kMaxChannelsCount = PluginHost::kMaxHostedChannels;
    static constexpr int32_t kMaxLatency = PluginHost::kMaxHostedLatency;
    // A shell listing stops after this many entries.
    static constexpr int32_t kMaxShellEntries = 10000;
    // Largest plug-in chunk stored or restored with the state.
    static constexpr VstIntPtr kMaxStateChunkSize = VstIntPtr(1) << 30;

    // Walks the plug-ins of one file.
    class CVSTShellIterator
    {
    public:
        explicit CVSTShellIterator(const char* path);
        CVSTShellIterator(const CVSTShellIterator&) = delete;
        CVSTShellIterator& operator=(const CVSTShellIterator&) = delete;
        virtual ~CVSTShellIterator();

        virtual bool IsDone() const { return m_currentID == -1; }
        virtual void Reset();
        virtual void First();
        virtual void Next();

        int32_t GetCurrentID() const { return m_currentID; }
        const char* GetCurrentName() const { return m_currentName.GetCString(); }
        bool IsShell() const { return m_shell; }

    private:
        int32_t m_currentID = -1;
        Core::CCharString m_currentName;
        System::BundleRef m_bundle = nullptr;
        AEffect* m_effect = nullptr;
        // The calls of the effect listed: one that throws ends the listing.
        std::unique_ptr<PluginHost::CHostedPluginGuard> m_guard;
        Core::CCharString m_path;
        bool m_shell = false;
    };

    // The plug-in at path (for a shell, the one of that unique id; 0 otherwise), or null; an effect refused
    // for what it declares says why in `refusal`, when given (empty for a file that holds no effect at all),
    // and one that throws while it is created (its entry point, effOpen, what it is asked then) says so there
    // too ("<name> failed: <what> (in <call>)."), and in `failure` alone ("<what> (in <call>)"), when given.
    // A sample rate and a maximum block size above 0 are what the plug-in hears from its entry point on
    // (plug-ins may keep the rate they are created at); otherwise it hears the answers of a host that knows
    // nothing yet.
    static CVSTPluginAdapter* LoadFromFile(const char* path, int32_t uniqueID, double sampleRate = 0.0,
                                           int32_t maxBlockSize = 0, std::string* refusal = nullptr,
                                           std::string* failure = nullptr);
    // The plug-ins of the file; empty when nothing can be loaded.
    static std::vector<ShellPluginEntry> ListPlugins(const char* path);
    static const char* GetDefaultPluginsFolder() { return "/usr/lib/vst"; }
    static const char* GetPluginFileExtension() { return "so"; }
    // The id answered to the plug-in's audioMasterCurrentId: non-zero only while LoadFromFile runs an entry.
    static int32_t GetCurrentPluginID();
    // True for a record that is an effect with counts and latency in range; for an effect out of range
    // `refusal`, when given, says what it declares, in words for the user.
    static bool IsValidEffect(const AEffect* effect, std::string* refusal = nullptr);

    static VstIntPtr HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);

    // Takes ownership of the effect (opened here) and of the bundle.
    CVSTPluginAdapter(AEffect* effect, System::BundleRef bundle, const char* fallbackName);
    CVSTPluginAdapter(const CVSTPluginAdapter&) = delete;
    CVSTPluginAdapter& operator=(const CVSTPluginAdapter&) = delete;
    ~CVSTPluginAdapter() override;

    // False, writing no chunk, when the plug-in throws (it is refused) or answers a chunk that is none
    // (GetStateFailure says which).
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    PluginHost::CHostedPluginGuard* GetGuard() override { return &m_guard; }
    std::string GetStateFailure() const override { return m_stateFailure; }
    const DSP::CFilterProductInfo& GetProductInfo() const override { return m_productInfo; }
    Plugin::IAudioProcessor* GetProcessor() override { return m_processor.get(); }
    Plugin::IPluginEditor* GetEditor() override { return m_editor.get(); }
    Plugin::IPresets& GetPresets() override { return m_presetsView; }
    System::IFileLoader* GetFileLoader() override { return m_presetFile.get(); }
    System::IFileSaver* GetFileSaver() override { return m_presetFile.get(); }

    int32_t GetUniqueID() const { return m_effect->uniqueID; }
    AEffect* GetEffect() const { return m_effect; }
    const CVSTEffectCalls& GetCalls() const { return m_calls; }
    CVSTAudioProcessor& GetVSTProcessor() { return *m_processor; }
    CVSTEditorAdapter* GetEditorAdapter() { return m_editor.get(); }
    bool IsReady() const { return m_ready; }

private:
    class CPresetsView : public virtual Plugin::IPresets
    {
    public:
        explicit CPresetsView(std::vector<std::unique_ptr<CVSTPreset>>& presets) : m_presets(presets) {}
        int32_t GetCount() const override { return static_cast<int32_t>(m_presets.size()); }
        const Plugin::IPreset& Get(int32_t index) const override { return *m_presets[size_t(index)]; }
        Plugin::IPreset& Get(int32_t index) override { return *m_presets[size_t(index)]; }

    private:
        std::vector<std::unique_ptr<CVSTPreset>>& m_presets;
    };

    bool m_ready = false;
    DSP::CFilterProductInfo m_productInfo;
    System::BundleRef m_bundle;
    AEffect* m_effect;
    PluginHost::CHostedPluginGuard m_guard;
    CVSTEffectCalls m_calls{m_effect, m_guard};
    // Why the last Serialize gave no whole state; written and read by the thread that saves.
    mutable std::string m_stateFailure;
    std::unique_ptr<CVSTAudioProcessor> m_processor;
    std::unique_ptr<CVSTEditorAdapter> m_editor;
    int32_t m_stateVersion = 2;
    std::vector<std::unique_ptr<CVSTPreset>> m_presets;
    CPresetsView m_presetsView{m_presets};
    std::unique_ptr<CVSTPresetFile> m_presetFile;
};

}  // namespace Tarsk::Audio::VSTHost
