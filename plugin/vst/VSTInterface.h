/*
 * Fixes the bytes and numbers that separately built hosts and effects agree on. A host passes its
 * callback to a function of type VSTPluginMainProc and gets an AEffect back, then works through
 * the function pointers in it. Control calls go through one dispatcher, where the opcode decides
 * what index, value, ptr and opt mean; the effect calls back with the same six arguments. Field
 * order, sizes and enum values are therefore not free to change. The asserts catch shifted offsets
 * and sizes, but not two fields of equal size that were swapped.
 */
#pragma once
// The VST 2.4 binary interface between a host and an effect: the effect record, the two callback
// signatures, the opcodes in both directions, and the records passed through them. Written for
// x86-64 Linux: natural alignment, 64-bit pointer-sized integers, default C calling convention.
// Layouts are checked at compile time at the end of this file.

#include <cstddef>
#include <cstdint>

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

// Declared ahead because the function types take a pointer to it, while the record itself holds
// pointers of those types.
struct AEffect;

// Gives the function types C linkage, matching the extern "C" entry functions whose addresses are
// stored in them.
extern "C"
{
    using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr value, void* ptr, float opt);
    using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                VstIntPtr value, void* ptr, float opt);
    using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs,
                                        VstInt32 sampleFrames);
    using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                              VstInt32 sampleFrames);
    using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
    using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);
    using VSTPluginMainProc = AEffect* (*)(audioMasterCallback host);
}

// Four characters packed with the first one in the highest byte.
constexpr VstInt32 VstFourCC(char a, char b, char c, char d)
{
    // Each character goes through uint8_t first: a char above 127 is negative on this platform and
    // would spread its sign over the higher bytes. 'V', 's', 't', 'P' are 0x56, 0x73, 0x74 and
    // 0x50, giving 0x56737450.
    return VstInt32((uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
                    (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d)));
}

// Sits in the first field of the record, where a host checks it before trusting the rest.
constexpr VstInt32 kEffectMagic = VstFourCC('V', 's', 't', 'P');
constexpr VstInt32 kVstVersion = 2400;

// Program and bank files.
constexpr VstInt32 cMagic = VstFourCC('C', 'c', 'n', 'K');
// Program files carry FxCk when they list parameter values and FPCh when they hold the effect's
// own chunk; FxBk and FBCh are the same pair for banks. The files are big-endian, so on x86-64
// these numbers need their bytes swapped when written or compared raw.
constexpr VstInt32 fMagic = VstFourCC('F', 'x', 'C', 'k');
constexpr VstInt32 bankMagic = VstFourCC('F', 'x', 'B', 'k');
constexpr VstInt32 chunkPresetMagic = VstFourCC('F', 'P', 'C', 'h');
constexpr VstInt32 chunkBankMagic = VstFourCC('F', 'B', 'C', 'h');

// Text limits, terminating zero excluded.
constexpr int kVstMaxProgNameLen = 24;
// CopyVSTText takes this as maxChars, so a buffer for a parameter text needs 9 bytes, the ninth
// for the zero.
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;

// Owned by the effect, which embeds it in its object; the host keeps just the pointer, so it is
// valid until effClose.
struct AEffect
{
    VstInt32 magic;
    // Pointers align to 8, so 4 bytes of padding follow magic.
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // deprecated accumulating entry
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    // The effect's latency in samples, for the host to compensate.
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // Belongs to the effect: AudioEffect keeps its own address here and the entry functions read
    // it back on each call.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    // Overwrites the outputs, where process adds to them.
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    // Room that keeps the record at 192 bytes; a field added before it has to be taken out of its
    // length.
    char future[56];
};

// Bits of AEffect::flags, combined with or; the gaps between them are part of the interface and
// must not be closed.
enum VstAEffectFlags : VstInt32
{
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    // Says that the effect is silent once its input is, so a host need not run it on for a tail.
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> effect, through the dispatcher.
enum AEffectOpcodes : VstInt32
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    // The numbering jumps from 15 to 19 here and again further down; each value is written out so
    // that no gap shifts the ones after it.
    effEditIdle = 19,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    // Neither dispatcher has a case for this, so it answers 0 and changes nothing; rate and block
    // size arrive through their separate opcodes. The same goes for other opcodes listed without a
    // case.
    effSetBlockSizeAndSampleRate = 43,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetErrorText = 46,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53,
    effGetParameterProperties = 56,
    effKeysRequired = 57,
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Effect -> host, through the host callback.
enum AudioMasterOpcodes : VstInt32
{
    // Carries the parameter in index and its new value in opt.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    // Begin and end enclose the audioMasterAutomate calls of one gesture on the same parameter.
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
};

// Edges, not sizes, with top before left: {0, 0, 480, 640} is 640 wide and 480 high.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// Key events handed to the editor: the character, a virtual key code and modifier bits.
struct VstKeyCode
{
    // The dispatcher fills this record by position from index, value and opt, so the order of the
    // fields matters there too.
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

enum VstEventTypes : VstInt32
{
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// The general form of an event. All three event records begin with the same four integers, so read
// type through this one first and then cast to the record it names.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    // Position within the current block, in sample frames from its start.
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

// The record for n events takes 16 + 8 * n bytes: 56 for five, while sizeof gives 32 and is enough
// for two. numEvents tells how many pointers are valid.
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    // Declared with two entries; hosts and effects allocate the record longer.
    VstEvent* events[2];
};

// The event pointers of a list. The record is allocated longer than its two declared entries, so they are
// indexed through a pointer, never through the array (whose declared bound is two).
inline VstEvent** VstEventSlots(VstEvents* list)
{
    return list->events;
}
// Keeps the list's pointers from being changed, though not the events they point at.
inline VstEvent* const* VstEventSlots(const VstEvents* list)
{
    return list->events;
}

enum VstMidiEventFlags : VstInt32
{
    kVstMidiEventIsRealtime = 1,
};

// Six integers and eight single bytes make 32 bytes, the size of VstEvent, so a MIDI event can be
// copied as one.
struct VstMidiEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Raw MIDI bytes, the status byte first; a message uses at most three of the four.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// At 48 bytes longer than VstEvent: copying it as one would cut off the data pointer.
struct VstMidiSysexEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    // The length of sysexDump, which may contain zero bytes and so has no terminator to search
    // for.
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

// Several fields have meaning only when their bit in flags is set, so test for example
// kVstTempoValid before using tempo.
struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    // Counted in quarter notes: one second at a tempo of 120 moves it by 2.0.
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

// Bits below 1 << 8 describe the transport and automation, those from there on say which fields of
// VstTimeInfo are filled.
enum VstTimeInfoFlags : VstInt32
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

enum VstSmpteFrameRate : VstInt32
{
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13,
};

enum VstPinPropertiesFlags : VstInt32
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

struct VstSpeakerProperties
{
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxLabelLen];
    VstInt32 type;
    char future[28];
};

// For n channels 8 + 112 * n bytes are needed: 232 for stereo, while sizeof covers eight channels
// with 904. Copying by sizeof is wrong for a record allocated to any other length.
struct VstSpeakerArrangement
{
    VstInt32 type;
    VstInt32 numChannels;
    // Declared with eight entries; allocated longer for more channels.
    VstSpeakerProperties speakers[8];
};

enum VstSpeakerArrangementType : VstInt32
{
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo = 1,
};

enum VstSpeakerType : VstInt32
{
    kSpeakerM = 0,
    kSpeakerL = 1,
    kSpeakerR = 2,
    kSpeakerUndefined = 0x7fffffff,
};

enum VstPlugCategory : VstInt32
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

// Sent as the value of effSetProcessPrecision.
enum VstProcessPrecision : VstInt32
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

// The layouts hosts were compiled against.
static_assert(sizeof(VstIntPtr) == 8, "64-bit hosts only");
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, flags) == 56);
// flags ends at 60, so 4 bytes of padding precede this 8-byte field.
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, future) == 136);
static_assert(sizeof(AEffect) == 192);
static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(sizeof(VstMidiSysexEvent) == 48);
// 4 bytes of count, 4 of padding and 8 reserved come before the first pointer.
static_assert(offsetof(VstEvents, events) == 16);
// Eight doubles and six integers: 64 + 24, with no padding.
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(sizeof(VstSpeakerProperties) == 112);
static_assert(offsetof(VstSpeakerArrangement, speakers) == 8);
static_assert(sizeof(ERect) == 8);
