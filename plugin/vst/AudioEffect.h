#pragma once
// The effect side of the VST 2.4 interface as a C++ object: AudioEffect owns the AEffect record handed to
// the host, routes the C entry points and the dispatcher's opcodes to virtual operations, and wraps the
// host callback; AudioEffectX adds the 2.x opcodes (events, pins, speaker arrangements, capabilities,
// product texts) and the host calls that go with them. Every operation has a harmless default, so that
// an effect overrides only what it supports.
//
// Outside input: the dispatcher refuses null pointers for every opcode that writes through one and never
// hands a negative size on; text limits are the business of the overriding operations (CopyVSTText).

#include <cstddef>

#include "core/ModuleUse.h"
#include "plugin/vst/VSTInterface.h"

class AEffEditor;

// Copies at most maxChars characters of src and always terminates dest: dest must hold maxChars + 1
// bytes. A null src gives an empty text; a null dest is left alone.
void CopyVSTText(char* dest, const char* src, size_t maxChars);

class AudioEffect
{
public:
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;
    // Deletes the editor.
    virtual ~AudioEffect();

    // The record the host talks to; its object field points back at this effect.
    AEffect* getAeffect() { return &m_effect; }

    // effClose deletes the effect: nothing may touch it afterwards.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    // Both are only stored; effects apply them at their next resume.
    virtual void setSampleRate(float sampleRate) { m_sampleRate = sampleRate; }
    virtual void setBlockSize(VstInt32 blockSize) { m_blockSize = blockSize; }

    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // setParameter, then the host hears of the change as automation.
    virtual void setParameterAutomated(VstInt32 index, float value);

    virtual VstInt32 getProgram() { return m_curProgram; }
    virtual void setProgram(VstInt32 program);
    virtual void setProgramName(char* name);
    // name holds kVstMaxProgNameLen + 1 bytes.
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);
    // Answers the chunk's size; *data stays valid until the next call.
    virtual VstInt32 getChunk(void** data, bool isPreset = false);
    // Answers 1 when the chunk was taken.
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false);

    virtual void setUniqueID(VstInt32 id) { m_effect.uniqueID = id; }
    virtual void setNumInputs(VstInt32 inputs) { m_effect.numInputs = inputs; }
    virtual void setNumOutputs(VstInt32 outputs) { m_effect.numOutputs = outputs; }
    virtual void setInitialDelay(VstInt32 delay) { m_effect.initialDelay = delay; }
    virtual void programsAreChunks(bool state = true);
    virtual void canProcessReplacing(bool state = true);
    virtual void canDoubleReplacing(bool state = true);
    virtual void isSynth(bool state = true);
    virtual void noTail(bool state = true);
    // Takes the editor over (the previous one is not deleted) and sets or clears effFlagsHasEditor.
    virtual void setEditor(AEffEditor* editor);
    AEffEditor* getEditor() const { return m_editor; }

    float getSampleRate() const { return m_sampleRate; }
    VstInt32 getBlockSize() const { return m_blockSize; }
    VstInt32 getNumPrograms() const { return m_numPrograms; }
    VstInt32 getNumParams() const { return m_numParams; }
    audioMasterCallback getAudioMaster() const { return m_audioMaster; }

    // Host calls. Every one answers 0 or false when there is no host callback.
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();
    virtual bool beginEdit(VstInt32 index);
    virtual bool endEdit(VstInt32 index);

protected:
    // A host may call an effect until it closes it: until then the module is in use (first member, so that
    // it is the last to go).
    Tarsk::System::CModuleUse m_moduleUse;

    VstIntPtr CallHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);
    void SetFlag(VstInt32 flag, bool state);

    audioMasterCallback m_audioMaster;
    AEffEditor* m_editor = nullptr;
    float m_sampleRate = 44100.0f;
    VstInt32 m_blockSize = 1024;
    VstInt32 m_numPrograms;
    VstInt32 m_numParams;
    VstInt32 m_curProgram = 0;
    AEffect m_effect;
};

class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    // Asks the host for MIDI when the effect says it receives it.
    void resume() override;

    virtual VstInt32 processEvents(VstEvents* events);
    virtual bool canParameterBeAutomated(VstInt32 index);
    virtual bool string2parameter(VstInt32 index, char* text);
    virtual bool getParameterProperties(VstInt32 index, void* properties);
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }

    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput,
                                       VstSpeakerArrangement* pluginOutput);
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** pluginInput,
                                       VstSpeakerArrangement** pluginOutput);
    virtual bool setBypass(bool onOff);
    virtual bool setProcessPrecision(VstInt32 precision);
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }

    // effect name: kVstMaxEffectNameLen bytes; vendor and product: 64 bytes (terminating zero included).
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);
    virtual VstPlugCategory getPlugCategory();
    // 1 yes, -1 no, 0 don't know.
    // A 32-bit answer, widened with its sign by the dispatcher as hosts have always received it.
    virtual VstInt32 canDo(char* text);
    // 0 host default, 1 no tail, else samples.
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }

    // Host calls of the 2.x interface.
    virtual bool canHostDo(char* text);
    // Null when the host gives no time information.
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual bool sendVstEventsToHost(VstEvents* events);
    virtual bool ioChanged();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual void wantEvents(VstInt32 filter = 1);
    virtual bool updateDisplay();
};
