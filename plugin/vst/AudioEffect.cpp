/*
 * Turns the C function pointers a VST 2.4 host calls into virtual calls on a C++ effect, and the
 * effect's requests into calls of the host's callback. The constructor fills the AEffect record
 * with the entry functions; each finds the effect through the record's object field, forwards to
 * it and stops exceptions. For an AudioEffectX its own dispatcher sees an opcode first and passes
 * what it does not know to AudioEffect::dispatcher. The way back to the host runs through
 * CallHost. effClose destroys the object, so it has to be the host's last call.
 */
#include "plugin/vst/AudioEffect.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "plugin/vst/AEffEditor.h"

namespace
{

// The constructor stores an AudioEffect pointer in object, so the cast back from void* must name
// that same type. A null record and a null field both give null, on which the entries do nothing
// or answer zero.
AudioEffect* EffectOf(AEffect* effect)
{
    return effect ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

// The host calls these; nothing thrown below (by a plug-in we host, or an allocation that failed) may leave
// the module, whose host would end with it. A call that throws answers as one that did nothing.
extern "C" VstIntPtr DispatchEntry(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                   void* ptr, float opt)
{
    try
    {
        AudioEffect* object = EffectOf(effect);
        return object ? object->dispatcher(opcode, index, value, ptr, opt) : 0;
    }
    catch (...)
    {
        return 0;
    }
}

// The outputs a failed block leaves are silent.
template <class TSample>
void SilenceOutputs(AEffect* effect, TSample** outputs, VstInt32 sampleFrames)
{
    // effect is used untested: an exception can only come from a call on the object found through
    // it, so the record exists. Zero frames, a null array or a null channel leave nothing to fill.
    for (VstInt32 i = 0; sampleFrames > 0 && outputs && i < effect->numOutputs; ++i)
        if (outputs[i])
            std::fill(outputs[i], outputs[i] + sampleFrames, TSample(0));
}

// Leaves the outputs alone on failure, unlike the two replacing entries: process adds to what the
// buffers already hold, and clearing them would wipe that out too.
extern "C" void ProcessEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    try
    {
        if (AudioEffect* object = EffectOf(effect); object && sampleFrames >= 0)
            object->process(inputs, outputs, sampleFrames);
    }
    catch (...)
    {
    }
}

extern "C" void ProcessReplacingEntry(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames)
{
    try
    {
        // A negative frame count stops here, zero goes on: an override called by the host can use
        // sampleFrames as a length but must cope with an empty block.
        if (AudioEffect* object = EffectOf(effect); object && sampleFrames >= 0)
            object->processReplacing(inputs, outputs, sampleFrames);
    }
    catch (...)
    {
        SilenceOutputs(effect, outputs, sampleFrames);
    }
}

// The record carries this entry for every effect; effFlagsCanDoubleReplacing, set by
// canDoubleReplacing, is what tells the host that it may be used.
extern "C" void ProcessDoubleReplacingEntry(AEffect* effect, double** inputs, double** outputs,
                                            VstInt32 sampleFrames)
{
    try
    {
        if (AudioEffect* object = EffectOf(effect); object && sampleFrames >= 0)
            object->processDoubleReplacing(inputs, outputs, sampleFrames);
    }
    catch (...)
    {
        SilenceOutputs(effect, outputs, sampleFrames);
    }
}

// index and value go on exactly as the host sent them, so an override has to check the index
// against its own parameters.
extern "C" void SetParameterEntry(AEffect* effect, VstInt32 index, float value)
{
    try
    {
        if (AudioEffect* object = EffectOf(effect))
            object->setParameter(index, value);
    }
    catch (...)
    {
    }
}

extern "C" float GetParameterEntry(AEffect* effect, VstInt32 index)
{
    try
    {
        AudioEffect* object = EffectOf(effect);
        return object ? object->getParameter(index) : 0.0f;
    }
    catch (...)
    {
        return 0.0f;
    }
}

}  // namespace

void CopyVSTText(char* dest, const char* src, size_t maxChars)
{
    if (!dest)
        return;
    // The limit is tested before the character is read, so src needs no terminator within its
    // first maxChars characters. With maxChars 8, "Frequency" stops at length 8: "Frequenc" is
    // copied and the zero goes to dest[8], the ninth byte.
    size_t length = 0;
    if (src)
        while (length < maxChars && src[length])
            ++length;
    // With length 0 src may be null, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (length)
        std::memcpy(dest, src, length);
    dest[length] = 0;
}

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : m_audioMaster(audioMaster), m_numPrograms(numPrograms), m_numParams(numParams)
{
    // Must come before the assignments, which it would otherwise erase. It is also what gives
    // flags, initialDelay, the reserved fields and future their zeros, as m_effect has no
    // initializer.
    std::memset(&m_effect, 0, sizeof(m_effect));
    m_effect.magic = kEffectMagic;
    m_effect.dispatcher = DispatchEntry;
    m_effect.process = ProcessEntry;
    m_effect.setParameter = SetParameterEntry;
    m_effect.getParameter = GetParameterEntry;
    m_effect.numPrograms = numPrograms;
    m_effect.numParams = numParams;
    // Two inputs and two outputs until the effect calls setNumInputs or setNumOutputs;
    // SilenceOutputs relies on numOutputs matching the channels the host passes.
    m_effect.numInputs = 2;
    m_effect.numOutputs = 2;
    m_effect.ioRatio = 1.0f;
    m_effect.object = this;
    // A default shared by all effects that do not call setUniqueID, so it cannot tell them apart.
    m_effect.uniqueID = VstFourCC('N', 'o', 'E', 'f');
    m_effect.version = 1;
    m_effect.processReplacing = ProcessReplacingEntry;
    m_effect.processDoubleReplacing = ProcessDoubleReplacingEntry;
}

AudioEffect::~AudioEffect()
{
    // Runs after the destructors of derived effects, so an editor's destructor must not reach for
    // members of the derived class through its effect pointer.
    delete m_editor;
    m_editor = nullptr;
    // A host that still holds the record finds no object behind it.
    m_effect.object = nullptr;
}

// Arguments are checked here, before the virtual operation: a 64-bit value is compared with its
// range while still 64 bits wide and only then narrowed to 32.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
        case effOpen:
            open();
            return 0;
        case effClose:
            // close() runs while the derived object is still whole; after the delete only a
            // constant is returned, since any member access would touch freed memory.
            close();
            delete this;
            return 1;
        case effSetProgram:
            // Narrowing first would let 4294967296 through as program 0. With 16 programs 0 to 15
            // are accepted; with none, every request is ignored and the current program stays.
            if (value >= 0 && value < m_numPrograms)
                setProgram(VstInt32(value));
            return 0;
        case effGetProgram:
            return getProgram();
        case effSetProgramName:
            if (ptr)
                setProgramName(static_cast<char*>(ptr));
            return 0;
        case effGetProgramName:
            if (ptr)
                getProgramName(static_cast<char*>(ptr));
            return 0;
        case effGetParamLabel:
            if (ptr)
                getParameterLabel(index, static_cast<char*>(ptr));
            return 0;
        case effGetParamDisplay:
            if (ptr)
                getParameterDisplay(index, static_cast<char*>(ptr));
            return 0;
        case effGetParamName:
            if (ptr)
                getParameterName(index, static_cast<char*>(ptr));
            return 0;
        case effSetSampleRate:
            // The rate travels in opt, the one floating-point argument; index, value and ptr are
            // ignored.
            setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            // A size of zero, below zero or beyond 32 bits is dropped, and the effect keeps its
            // previous block size.
            if (value > 0 && value <= INT_MAX)
                setBlockSize(VstInt32(value));
            return 0;
        case effMainsChanged:
            // Any nonzero value switches the effect on, zero switches it off.
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effEditGetRect:
            return m_editor && ptr ? (m_editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0) : 0;
        case effEditOpen:
            // ptr goes on unchecked, so the editor's open has to deal with a null parent window.
            return m_editor ? (m_editor->open(ptr) ? 1 : 0) : 0;
        case effEditClose:
            if (m_editor)
                m_editor->close();
            return 0;
        case effEditIdle:
            if (m_editor)
                m_editor->idle();
            return 0;
        case effGetChunk:
            // index selects what is saved: 0 the whole bank, anything else the current program
            // (isPreset).
            return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
        case effSetChunk:
            // A size of 0 may come with a null ptr and still reaches setChunk, so an override must
            // accept an empty chunk without reading data.
            if (value < 0 || value > INT_MAX || (value > 0 && !ptr))
                return 0;
            return setChunk(ptr, VstInt32(value), index != 0);
        default:
            return 0;
    }
}

void AudioEffect::process(float**, float**, VstInt32) {}

// Writes nothing: an effect that calls canProcessReplacing must override this, or the outputs keep
// whatever the host left in them.
void AudioEffect::processReplacing(float**, float**, VstInt32) {}

void AudioEffect::processDoubleReplacing(double**, double**, VstInt32) {}

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32)
{
    return 0.0f;
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // The value is stored before the host hears of it, so a host that answers the callback by
    // calling getParameter already reads the new one.
    setParameter(index, value);
    CallHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setProgram(VstInt32 program)
{
    // No range check here: the dispatcher makes it for the host, other callers must pass a valid
    // program themselves.
    m_curProgram = program;
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name)
{
    // Writes an empty text rather than nothing, so that the host does not read an unset buffer;
    // the three parameter texts below do the same.
    CopyVSTText(name, "", kVstMaxProgNameLen);
}

void AudioEffect::getParameterLabel(VstInt32, char* label)
{
    CopyVSTText(label, "", kVstMaxParamStrLen);
}

void AudioEffect::getParameterDisplay(VstInt32, char* text)
{
    CopyVSTText(text, "", kVstMaxParamStrLen);
}

void AudioEffect::getParameterName(VstInt32, char* text)
{
    CopyVSTText(text, "", kVstMaxParamStrLen);
}

VstInt32 AudioEffect::getChunk(void** data, bool)
{
    // Size 0 and a null pointer go together: a host that looks at either one finds no chunk.
    if (data)
        *data = nullptr;
    return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool)
{
    return 0;
}

void AudioEffect::SetFlag(VstInt32 flag, bool state)
{
    // Touches just the given bits. With editor (1) and replacing (16) set, flags is 17; clearing
    // 16 leaves 1.
    if (state)
        m_effect.flags |= flag;
    else
        m_effect.flags &= ~flag;
}

void AudioEffect::programsAreChunks(bool state)
{
    SetFlag(effFlagsProgramChunks, state);
}

void AudioEffect::canProcessReplacing(bool state)
{
    SetFlag(effFlagsCanReplacing, state);
}

void AudioEffect::canDoubleReplacing(bool state)
{
    SetFlag(effFlagsCanDoubleReplacing, state);
}

void AudioEffect::isSynth(bool state)
{
    SetFlag(effFlagsIsSynth, state);
}

void AudioEffect::noTail(bool state)
{
    SetFlag(effFlagsNoSoundInStop, state);
}

void AudioEffect::setEditor(AEffEditor* editor)
{
    // The destructor deletes the editor stored here last; whoever replaces an earlier one has to
    // delete that one.
    m_editor = editor;
    SetFlag(effFlagsHasEditor, editor != nullptr);
}

VstIntPtr AudioEffect::CallHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Passes this effect's own record, by which a host with several effects knows the caller.
    return m_audioMaster ? m_audioMaster(&m_effect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion()
{
    return VstInt32(CallHost(audioMasterVersion));
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return VstInt32(CallHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    CallHost(audioMasterIdle);
}

// Opens a gesture on one parameter; endEdit with the same index has to follow, with the automated
// values in between.
bool AudioEffect::beginEdit(VstInt32 index)
{
    return CallHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffect::endEdit(VstInt32 index)
{
    return CallHost(audioMasterEndEdit, index) != 0;
}

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

// Turns bool answers into 1 or 0, and answers 0 for a null ptr where an operation would read or
// write through it.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
        case effProcessEvents:
            return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
        case effCanBeAutomated:
            return canParameterBeAutomated(index) ? 1 : 0;
        case effString2Parameter:
            return ptr && string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProgramNameIndexed:
            // The category comes in value and the program's index in index, the reverse of the
            // order in which the operation's first two arguments might be read.
            return ptr && getProgramNameIndexed(VstInt32(value), index, static_cast<char*>(ptr)) ? 1 : 0;
        case effGetInputProperties:
            return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetOutputProperties:
            return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetPlugCategory:
            return getPlugCategory();
        case effSetSpeakerArrangement:
            if (!value || !ptr)
                return 0;
            // Two pointers are needed and ptr holds one, so the input arrangement travels as an
            // integer in value and the output arrangement in ptr.
            return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                         static_cast<VstSpeakerArrangement*>(ptr))
                       ? 1
                       : 0;
        case effGetSpeakerArrangement:
            if (!value || !ptr)
                return 0;
            // One level deeper than the setter: the effect stores addresses of its own
            // arrangements, which must outlive this call because the host reads them afterwards.
            return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                         static_cast<VstSpeakerArrangement**>(ptr))
                       ? 1
                       : 0;
        case effSetBypass:
            return setBypass(value != 0) ? 1 : 0;
        case effGetEffectName:
            return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorString:
            return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProductString:
            return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorVersion:
            return getVendorVersion();
        case effVendorSpecific:
            // ptr is handed on even when null; its meaning depends on index and value, so the
            // override must check it.
            return vendorSpecific(index, value, ptr, opt);
        case effCanDo:
            return ptr ? canDo(static_cast<char*>(ptr)) : 0;
        case effGetTailSize:
            return getGetTailSize();
        case effGetParameterProperties:
            return ptr && getParameterProperties(index, ptr) ? 1 : 0;
        case effGetVstVersion:
            return getVstVersion();
        case effEditKeyDown:
        case effEditKeyUp:
            if (m_editor)
            {
                // The key is spread over three arguments: character in index, virtual key in
                // value, modifier bits in opt as a float, so 2.0 becomes 2.
                VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
                const bool done =
                    opcode == effEditKeyDown ? m_editor->onKeyDown(key) : m_editor->onKeyUp(key);
                return done ? 1 : 0;
            }
            return 0;
        case effSetEditKnobMode:
            return m_editor && m_editor->setKnobMode(VstInt32(value)) ? 1 : 0;
        case effBeginSetProgram:
            return beginSetProgram() ? 1 : 0;
        case effEndSetProgram:
            return endSetProgram() ? 1 : 0;
        case effStartProcess:
            return startProcess();
        case effStopProcess:
            return stopProcess();
        case effSetProcessPrecision:
            return setProcessPrecision(VstInt32(value)) ? 1 : 0;
        case effGetNumMidiInputChannels:
            return getNumMidiInputChannels();
        case effGetNumMidiOutputChannels:
            return getNumMidiOutputChannels();
        default:
            // The qualified name calls the base version directly; an unqualified call would come
            // back here without end.
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::resume()
{
    // A writable copy, as canDo takes a plain char pointer, to which a literal does not convert.
    // Only 1 leads to the request: 0 and -1 do not, so with the default canDo no MIDI is asked
    // for. An override of resume must call this one to keep the request.
    char text[] = "receiveVstMidiEvent";
    if (canDo(text) == 1)
        wantEvents();
}

VstInt32 AudioEffectX::processEvents(VstEvents*)
{
    return 0;
}

bool AudioEffectX::canParameterBeAutomated(VstInt32)
{
    return true;
}

bool AudioEffectX::string2parameter(VstInt32, char*)
{
    return false;
}

bool AudioEffectX::getParameterProperties(VstInt32, void*)
{
    return false;
}

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char*)
{
    return false;
}

bool AudioEffectX::getInputProperties(VstInt32, VstPinProperties*)
{
    return false;
}

bool AudioEffectX::getOutputProperties(VstInt32, VstPinProperties*)
{
    return false;
}

bool AudioEffectX::setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*)
{
    return false;
}

// Both results are set to null before the refusal, so a host that ignores the answer finds no
// stale pointer. The two arguments must not be null themselves; the dispatcher sees to that.
bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** pluginInput,
                                         VstSpeakerArrangement** pluginOutput)
{
    *pluginInput = nullptr;
    *pluginOutput = nullptr;
    return false;
}

bool AudioEffectX::setBypass(bool)
{
    return false;
}

bool AudioEffectX::setProcessPrecision(VstInt32)
{
    return false;
}

// Leaves the buffer untouched, unlike getProgramName: the answer 0 tells the host that there is no
// text to read. The vendor and product texts follow the same rule.
bool AudioEffectX::getEffectName(char*)
{
    return false;
}

bool AudioEffectX::getVendorString(char*)
{
    return false;
}

bool AudioEffectX::getProductString(char*)
{
    return false;
}

VstIntPtr AudioEffectX::vendorSpecific(VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // Follows isSynth: 2 with the flag set, otherwise 0. An effect that wants another category
    // overrides this.
    return (m_effect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstInt32 AudioEffectX::canDo(char*)
{
    return 0;
}

bool AudioEffectX::canHostDo(char* text)
{
    // Only 1 counts as yes, so "no" (-1) and "don't know" (0) look the same to the caller.
    return text && CallHost(audioMasterCanDo, 0, 0, text) == 1;
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The host answers with an address in integer form, 0 becoming null. The record is the host's:
    // read it during the current call and do not free it.
    return reinterpret_cast<VstTimeInfo*>(CallHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events)
{
    return events && CallHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::ioChanged()
{
    return CallHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // Width travels in index and height in value; false means the host did not resize the window.
    return CallHost(audioMasterSizeWindow, width, height) != 0;
}

void AudioEffectX::wantEvents(VstInt32 filter)
{
    CallHost(audioMasterWantMidi, 0, filter);
}

bool AudioEffectX::updateDisplay()
{
    // CVSTHostNotifier calls this once for a batch of restored values, in place of automation for
    // each.
    return CallHost(audioMasterUpdateDisplay) != 0;
}
