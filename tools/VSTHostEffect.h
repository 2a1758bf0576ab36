#pragma once
// One effect instance seen from the host side: created through a module's entry point, driven only
// through its AEffect record, with a host callback that answers like a small offline host and records
// what the effect asked of it (automation, edit gestures, I/O changes, MIDI, time requests).

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/vst/VSTInterface.h"

namespace Tarsk::Tools
{

struct CHostCall
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

struct CHostSettings
{
    // The answer to audioMasterVersion; 0 plays a host that effects must refuse.
    VstIntPtr version = kVstVersion;
    // Answers audioMasterGetTime (and "sendVstTimeInfo") when set.
    bool giveTimeInfo = true;
    double tempo = 120.0;
};

class CVSTHostEffect
{
public:
    explicit CVSTHostEffect(const CHostSettings& settings = CHostSettings());
    CVSTHostEffect(const CVSTHostEffect&) = delete;
    CVSTHostEffect& operator=(const CVSTHostEffect&) = delete;
    // Closes the effect when still open.
    ~CVSTHostEffect();

    // Calls the entry point, checks the record and opens the effect. False, with the reason, when the entry
    // gives no effect or a record without the VST magic.
    bool Create(VSTPluginMainProc entry, std::string* error);
    // Suspends when resumed, then effClose.
    void Close();
    bool IsOpen() const { return m_effect != nullptr; }
    AEffect* GetEffect() const { return m_effect; }

    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    // Identity and layout.
    int32_t GetNumParams() const { return m_effect ? m_effect->numParams : 0; }
    int32_t GetNumInputs() const { return m_effect ? m_effect->numInputs : 0; }
    int32_t GetNumOutputs() const { return m_effect ? m_effect->numOutputs : 0; }
    int32_t GetNumPrograms() const { return m_effect ? m_effect->numPrograms : 0; }
    int32_t GetFlags() const { return m_effect ? m_effect->flags : 0; }
    int32_t GetUniqueID() const { return m_effect ? m_effect->uniqueID : 0; }
    int32_t GetInitialDelay() const { return m_effect ? m_effect->initialDelay : 0; }
    std::string GetEffectName();
    std::string GetVendorString();
    std::string GetProductString();
    std::string GetProgramName();
    VstInt32 GetVendorVersion();
    VstInt32 GetVstVersion();
    VstInt32 GetPlugCategory();
    VstInt32 GetTailSize();
    VstIntPtr CanDo(const char* text);

    // Parameters. Texts are read into a large zeroed buffer and cut at its end.
    std::string GetParameterName(int32_t index);
    std::string GetParameterDisplay(int32_t index);
    std::string GetParameterLabel(int32_t index);
    float GetParameter(int32_t index);
    void SetParameter(int32_t index, float value);
    // An exact name, else a case-insensitive one; -1 when none matches.
    int32_t FindParameter(const std::string& name);

    // State.
    std::vector<char> GetChunk(bool isPreset = false);
    VstIntPtr SetChunk(const void* data, int32_t size, bool isPreset = false);

    // Processing. Resume applies the sample rate and block size first.
    void SetSampleRate(double sampleRate);
    void SetBlockSize(int32_t blockSize);
    double GetSampleRate() const { return m_sampleRate; }
    int32_t GetBlockSize() const { return m_blockSize; }
    void Resume();
    void Suspend();
    bool IsResumed() const { return m_resumed; }
    // Advances the host's transport by the block.
    void ProcessReplacing(float** inputs, float** outputs, int32_t frames);
    VstIntPtr SendMIDI(const std::vector<VstMidiEvent>& events);

    // What the effect asked of the host.
    std::vector<CHostCall> GetCalls() const;
    int32_t CountCalls(VstInt32 opcode) const;
    void ClearCalls();
    std::vector<VstMidiEvent> TakeReceivedMIDI();
    const CHostSettings& GetSettings() const { return m_settings; }

private:
    static VstIntPtr Callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);
    VstIntPtr Answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    std::string ReadText(VstInt32 opcode, int32_t index);

    CHostSettings m_settings;
    AEffect* m_effect = nullptr;
    double m_sampleRate = 44100.0;
    int32_t m_blockSize = 512;
    bool m_resumed = false;
    VstTimeInfo m_timeInfo{};
    mutable std::mutex m_lock;
    std::vector<CHostCall> m_calls;
    std::vector<VstMidiEvent> m_receivedMIDI;
};

}  // namespace Tarsk::Tools
