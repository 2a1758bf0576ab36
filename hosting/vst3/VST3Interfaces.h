/*
 * Forms the binary contract between the host and a loaded VST3 module: calls go through virtual
 * tables and data through records shared in memory, so the order of virtual functions and the
 * order and width of fields must not change. The module's factory creates components and
 * controllers, and queryInterface leads from one interface of an object to another. Audio, events
 * and parameter changes travel in the process record, while the plug-in calls back through the
 * handler, frame and run loop interfaces that the host implements. The size checks at the end
 * guard some of the records.
 */
#pragma once
// The VST3 interfaces, records and constants the host talks to, declared from the published interface
// definitions for Linux x86-64: default calling convention, natural alignment, result codes of the non-COM
// platforms, 16-byte ids made of four 32-bit words stored most significant byte first, UTF-16 strings.
#include <cstdint>
#include <cstring>

namespace Steinberg
{
using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using tresult = int32;
using TSize = int64;
using FIDString = const char8*;
using CString = const char8*;
using TUID = char[16];
using UCoord = int32;

// Success is zero, so a result must be compared with a code and not tested as a bool. kResultTrue
// and kResultOk are the same value, and kResultFalse is a plain "no" as well as a failure.
enum : tresult
{
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6
};

// Builds an id from its four words as published.
struct IID16
{
    TUID bytes;
    // Shifting gives the same bytes whatever the byte order of the machine. The word 0x22888DDB
    // becomes 22 88 8D DB: shifted right by 16 it is 0x2288, and the cast to char keeps the low
    // byte, 88.
    constexpr IID16(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
        : bytes{char(l1 >> 24), char(l1 >> 16), char(l1 >> 8), char(l1), char(l2 >> 24), char(l2 >> 16),
                char(l2 >> 8),  char(l2),       char(l3 >> 24), char(l3 >> 16), char(l3 >> 8), char(l3),
                char(l4 >> 24), char(l4 >> 16), char(l4 >> 8),  char(l4)}
    {
    }
};

// Compares the full 16 bytes, since ids may contain zero bytes at which a string comparison would
// stop. Both pointers must lead to 16 readable bytes.
inline bool IsSameTUID(const void* a, const void* b) { return std::memcmp(a, b, 16) == 0; }

// The name argument is not used in the expansion. A static member adds nothing to the object's
// layout, and each interface's iid hides the one it inherits.
#define TARSK_VST3_IID(name, l1, l2, l3, l4) static constexpr IID16 iid{l1, l2, l3, l4};

// The root of the interfaces, whose three functions fill the first slots of each derived table.
// There is no virtual destructor, because it would add slots and shift those that follow; objects
// end through release instead.
class FUnknown
{
public:
    TARSK_VST3_IID(FUnknown, 0x00000000, 0x00000000, 0xC0000000, 0x00000046)
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    // A pointer obtained from queryInterface already carries a reference, so this is for further
    // copies. Each reference needs one release.
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
};

// The stream through which plug-in state is saved and loaded.
class IBStream : public FUnknown
{
public:
    TARSK_VST3_IID(IBStream, 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B)
    enum IStreamSeekMode
    {
        kIBSeekSet = 0,
        kIBSeekCur = 1,
        kIBSeekEnd = 2
    };
    // The count is a signed 32-bit number, so larger data needs several calls. The last argument
    // may be null when the caller does not need the number of bytes moved.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    // The buffer is not const although it is only a source, so constant data needs a cast.
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    // The mode takes an IStreamSeekMode value: with kIBSeekEnd, a position of 0 means the end of
    // the stream.
    virtual tresult seek(int64 pos, int32 mode, int64* result = nullptr) = 0;
    virtual tresult tell(int64* pos) = 0;
};

// The lifetime shared by components and controllers: initialize comes before other use and
// terminate before the last release.
class IPluginBase : public FUnknown
{
public:
    TARSK_VST3_IID(IPluginBase, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625)
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

// The texts are fixed arrays filled by the plug-in, so a reader should stop at the field's size
// and not rely on a terminator. The record takes 64 + 256 + 128 + 4 = 452 bytes.
struct PFactoryInfo
{
    // Bit 2 has no name here, so kComponentNonDiscardable is 8 and not 4.
    enum FactoryFlags
    {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4
    };
    enum
    {
        kURLSize = 256,
        kEmailSize = 128,
        kNameSize = 64
    };
    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};

// One class offered by the factory. The fields add up to 16 + 4 + 32 + 64 = 116 bytes, without
// padding.
struct PClassInfo
{
    enum ClassCardinality
    {
        kManyInstances = 0x7FFFFFFF
    };
    enum
    {
        kCategorySize = 32,
        kNameSize = 64
    };
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};

// Starts with the same four fields as PClassInfo and reuses its sizes, so the additional fields
// begin at byte 116.
struct PClassInfo2
{
    enum
    {
        kVendorSize = 64,
        kVersionSize = 64,
        kSubCategoriesSize = 128
    };
    TUID cid;
    int32 cardinality;
    char8 category[PClassInfo::kCategorySize];
    char8 name[PClassInfo::kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};

// The host counts the classes, reads the record of each index from 0 to the count less one, and
// passes the id of the chosen one to createInstance.
class IPluginFactory : public FUnknown
{
public:
    TARSK_VST3_IID(IPluginFactory, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F)
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Both ids are typed as strings but are 16 raw bytes, which may include zeros, so they must
    // not be measured or copied as text. The object returned carries a reference for the caller.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Extends the factory's table with one slot at the end. A factory may lack it, so it has to be
// asked for with queryInterface.
class IPluginFactory2 : public IPluginFactory
{
public:
    TARSK_VST3_IID(IPluginFactory2, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

// The right and bottom edges lie just outside the area: left 10 and right 410 give a width of 400.
// Nothing is clamped, so swapped edges give a negative size.
struct ViewRect
{
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;
    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

// The platform type of a view on Linux: its parent is an X11 window id.
constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Declared ahead because the frame and the view refer to each other.
class IPlugView;

// Implemented by the host. The plug-in asks here for a new size, and the host answers by resizing
// the parent window and calling the view's onSize.
class IPlugFrame : public FUnknown
{
public:
    TARSK_VST3_IID(IPlugFrame, 0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3)
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

// The plug-in's editor. The host checks the platform type and sets the frame before attached, and
// calls removed before the parent window goes away.
class IPlugView : public FUnknown
{
public:
    TARSK_VST3_IID(IPlugView, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // On Linux the window id itself is carried in the pointer's value, so the pointer must not be
    // dereferenced.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    // A yes is kResultTrue, which is zero, so using the answer as a bool would reverse it.
    virtual tresult canResize() = 0;
    // The rectangle is both input and output: the view may change it to the nearest size it
    // accepts.
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

// The run loop a Linux view uses for its descriptors and timers, asked for on its frame.
namespace Linux
{
using TimerInterval = uint64;
using FileDescriptor = int;

// Implemented by the plug-in and called by the host when the registered descriptor is ready.
class IEventHandler : public FUnknown
{
public:
    TARSK_VST3_IID(IEventHandler, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983)
    virtual void onFDIsSet(FileDescriptor fd) = 0;
};

class ITimerHandler : public FUnknown
{
public:
    TARSK_VST3_IID(ITimerHandler, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9)
    virtual void onTimer() = 0;
};

// Implemented by the host, so that a view's descriptors and timers are served on the host's own
// loop. Registrations are taken back by handler alone, without the descriptor or the interval.
class IRunLoop : public FUnknown
{
public:
    TARSK_VST3_IID(IRunLoop, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389)
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};
}  // namespace Linux

namespace Vst
{
using TChar = char16;
using String128 = TChar[128];
using CString = const char8*;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using ParamID = uint32;
using ParamValue = double;
using CtrlNumber = int16;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using KnobMode = int32;
using AttrID = const char*;

// Unscoped and with the same underlying type as the parameters, so the values pass to the
// interface functions without a cast.
enum MediaTypes : MediaType
{
    kAudio = 0,
    kEvent = 1
};
enum BusDirections : BusDirection
{
    kInput = 0,
    kOutput = 1
};
enum BusTypes : BusType
{
    kMain = 0,
    kAux = 1
};
enum ProcessModes : int32
{
    kRealtime = 0,
    kPrefetch = 1,
    kOffline = 2
};
// Decides which member of the AudioBusBuffers union is in use: kSample32 goes with
// channelBuffers32, kSample64 with channelBuffers64.
enum SymbolicSampleSizes : int32
{
    kSample32 = 0,
    kSample64 = 1
};
// Numbers 0 to 127 are the MIDI controllers themselves, so the messages that are not controller
// changes continue from 128.
enum ControllerNumbers : CtrlNumber
{
    kAfterTouch = 128,
    kPitchBend = 129
};
// Bits that may be combined in one restart call: kIoChanged with kLatencyChanged is 2 + 8 = 10, so
// each bit has to be tested on its own.
enum RestartFlags : int32
{
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5
};

constexpr UnitID kRootUnitId = 0;
// The root unit is 0, so "none" needs a value of its own. Testing a unit id for zero would find
// the root.
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;
constexpr uint32 kNoTail = 0;
// A marker and not a length: it has to be recognised before a tail is added to a sample count,
// which would wrap around.
constexpr uint32 kInfiniteTail = 0xFFFFFFFF;
// The same all-ones value as kUnreadableID in the host's parameter collection.
constexpr ParamID kNoParamId = 0xFFFFFFFF;

namespace SpeakerArr
{
constexpr SpeakerArrangement kEmpty = 0;
// An arrangement has one bit for each speaker, so its channel count is the number of set bits: one
// here and two for kStereo. Mono has a bit of its own and is not the left half of stereo.
constexpr SpeakerArrangement kMono = 1 << 19;
constexpr SpeakerArrangement kStereo = 0x3;
}  // namespace SpeakerArr

// Three 4-byte fields, 256 bytes of name and two more 4-byte fields make 276 bytes without
// padding.
struct BusInfo
{
    enum BusFlags : uint32
    {
        kDefaultActive = 1 << 0,
        kIsControlVoltage = 1 << 1
    };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// The processing half of a plug-in. Its buses are listed and activated while it is inactive, and
// setActive then allows processing.
class IComponent : public IPluginBase
{
public:
    TARSK_VST3_IID(IComponent, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    // The component's state. The same data is also given to the controller through
    // setComponentState, so that the editor shows what the processor uses.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

// The three integers take 12 bytes, and 4 bytes of padding align the sample rate at 16, which
// gives 24.
struct ProcessSetup
{
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers
{
    int32 numChannels = 0;
    // One bit for each channel, starting with the lowest: 3 marks channels 0 and 1 as silent.
    uint64 silenceFlags = 0;
    union
    {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
    // The union has no initializer of its own. Both members are pointers in the same storage, so
    // clearing one leaves no stray address for the other.
    AudioBusBuffers() : channelBuffers32(nullptr) {}
};

struct Chord
{
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate
{
    uint32 framesPerSecond;
    uint32 flags;
};

struct ProcessContext
{
    // The Valid bits tell which fields below may be read; tempo, for instance, needs kTempoValid.
    // The other bits are transport state, so a playing transport with a tempo is 2 + 1024 = 1026.
    enum StatesAndFlags : uint32
    {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kContTimeValid = 1 << 17,
        kProjectTimeMusicValid = 1 << 9,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTempoValid = 1 << 10,
        kTimeSigValid = 1 << 13,
        kChordValid = 1 << 18,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15
    };
    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};

struct NoteOnEvent
{
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};
struct NoteOffEvent
{
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};
// Holds a pointer and a size, so copying the event does not copy the bytes. They must stay alive
// for as long as the event is read.
struct DataEvent
{
    uint32 size;
    uint32 type;
    const uint8* bytes;
};
struct PolyPressureEvent
{
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};
struct NoteExpressionValueEvent
{
    uint32 typeId;
    int32 noteId;
    double value;
};
// The text is held by pointer too, with its length beside it. At 24 bytes, including 4 of padding
// before the pointer, this is the largest member of the event union.
struct NoteExpressionTextEvent
{
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};
struct ChordEvent
{
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
struct ScaleEvent
{
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};
struct LegacyMIDICCOutEvent
{
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// The fields before the union take 20 bytes, padded to 24 because the union contains pointers and
// doubles. With the union's 24 bytes the event takes 48.
struct Event
{
    enum EventFlags : uint16
    {
        kIsLive = 1 << 0,
        kUserReserved1 = 1 << 14,
        kUserReserved2 = 1 << 15
    };
    // The type selects the union member that may be read. Reading another one would interpret the
    // bytes of a different record.
    enum EventTypes : uint16
    {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535
    };
    int32 busIndex;
    // Counted in samples from the start of the current block, not from the start of the song.
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    union
    {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

// Used in both directions: the host fills the input list, and the plug-in adds its own events to
// the output list.
class IEventList : public FUnknown
{
public:
    TARSK_VST3_IID(IEventList, 0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44)
    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
};

// The changes of one parameter within a block, as normalized values at sample offsets in rising
// order.
class IParamValueQueue : public FUnknown
{
public:
    TARSK_VST3_IID(IParamValueQueue, 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4604B6B3)
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown
{
public:
    TARSK_VST3_IID(IParameterChanges, 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D)
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // Returns the queue for this id, and the index argument receives its position in the list. The
    // id goes by reference, but the plug-in must not keep its address.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

// What one process call receives. Five integers take 20 bytes, 4 of padding align the pointers,
// and seven pointers add 56, which makes 80. The defaults describe an empty realtime block in
// 32-bit samples.
struct ProcessData
{
    int32 processMode = kRealtime;
    int32 symbolicSampleSize = kSample32;
    int32 numSamples = 0;
    int32 numInputs = 0;
    int32 numOutputs = 0;
    AudioBusBuffers* inputs = nullptr;
    AudioBusBuffers* outputs = nullptr;
    IParameterChanges* inputParameterChanges = nullptr;
    IParameterChanges* outputParameterChanges = nullptr;
    IEventList* inputEvents = nullptr;
    IEventList* outputEvents = nullptr;
    ProcessContext* processContext = nullptr;
};

// Reached from the component with queryInterface. The host calls setupProcessing while the
// component is inactive, then setActive, then setProcessing, and only then process.
class IAudioProcessor : public FUnknown
{
public:
    TARSK_VST3_IID(IAudioProcessor, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D)
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    // Called from the audio thread, with no more samples than maxSamplesPerBlock announced in the
    // setup.
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;
};

// The id and three texts of 256 bytes end at 772, and the step count brings the offset to 776, a
// multiple of 8. The double therefore needs no padding, and the record ends at 792.
struct ParameterInfo
{
    enum ParameterFlags : int32
    {
        kNoFlags = 0,
        // In the host's parameter collection, the last index with this bit decides how many
        // parameter objects are created.
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// Implemented by the host and called by the controller when the user works in the editor:
// beginEdit, any number of performEdit calls, then endEdit for the same id.
class IComponentHandler : public FUnknown
{
public:
    TARSK_VST3_IID(IComponentHandler, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6)
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;
};

// Derived from FUnknown and not from IComponentHandler, so a plug-in has to query for it and
// cannot cast.
class IComponentHandler2 : public FUnknown
{
public:
    TARSK_VST3_IID(IComponentHandler2, 0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC)
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name = "editor") = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;
};

class IUnitHandler : public FUnknown
{
public:
    TARSK_VST3_IID(IUnitHandler, 0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56)
    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
};

// The parameter and editor half of a plug-in. Values are normalized unless a name says plain, and
// ids, not indices, are used everywhere but in getParameterInfo.
class IEditController : public IPluginBase
{
public:
    TARSK_VST3_IID(IEditController, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E)
    virtual tresult setComponentState(IBStream* state) = 0;
    // The controller's own state, such as editor settings, kept apart from the component state
    // passed to setComponentState.
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    // An array parameter is really a pointer, so the compiler does not check its size. The caller
    // must provide room for 128 units.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The caller owns the reference of the returned view. A controller without an editor returns
    // null.
    virtual IPlugView* createView(FIDString name) = 0;
};

class IEditController2 : public FUnknown
{
public:
    TARSK_VST3_IID(IEditController2, 0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038)
    virtual tresult setKnobMode(KnobMode mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
};

class IAttributeList : public FUnknown
{
public:
    TARSK_VST3_IID(IAttributeList, 0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4)
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // The size is in bytes, not units: a buffer of 128 units is 256 bytes.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Gives out a pointer to the data and not a copy, so the caller must not free it or use it
    // after the list changes or ends.
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown
{
public:
    TARSK_VST3_IID(IMessage, 0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613)
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;
};

// The private link between a component and its controller. Each side is connected to the other, so
// that messages can pass both ways.
class IConnectionPoint : public FUnknown
{
public:
    TARSK_VST3_IID(IConnectionPoint, 0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1)
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
};

// Lets the host turn a MIDI controller into a parameter change. The id is meaningful only when the
// result is kResultTrue.
class IMidiMapping : public FUnknown
{
public:
    TARSK_VST3_IID(IMidiMapping, 0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5)
    virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                ParamID& id) = 0;
};

// Units form a tree through the parent id: the root has kNoParentUnitId as its parent, and
// kNoProgramListId marks a unit without programs.
struct UnitInfo
{
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo
{
    ProgramListID id;
    String128 name;
    int32 programCount;
};

class IUnitInfo : public FUnknown
{
public:
    TARSK_VST3_IID(IUnitInfo, 0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1)
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

class IHostApplication : public FUnknown
{
public:
    TARSK_VST3_IID(IHostApplication, 0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5)
    virtual tresult getName(String128 name) = 0;
    // Used by plug-ins to obtain host objects such as messages. Both ids arrive as plain pointers
    // to 16 bytes, and the new object's reference belongs to the caller.
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// Compared by content with the category field of a class record. Both names fit its 32 bytes with
// their terminator.
constexpr const char* kVstAudioEffectClass = "Audio Module Class";
constexpr const char* kVstComponentControllerClass = "Component Controller Class";

}  // namespace Vst

// The module's exported entry points on Linux.
extern "C" {
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryFunc = bool (*)(void* sharedLibraryHandle);
using ModuleExitFunc = bool (*)();
}
// Symbol names looked up in the loaded library, so they must match exactly. ModuleEntry receives
// the library handle before the factory is asked for, and ModuleExit comes after the last object
// is released.
constexpr const char* kGetFactoryProcName = "GetPluginFactory";
constexpr const char* kModuleEntryName = "ModuleEntry";
constexpr const char* kModuleExitName = "ModuleExit";

#undef TARSK_VST3_IID
}  // namespace Steinberg

// These checks stop the build when a changed type or alignment alters a record's size. Two swapped
// fields of equal width would still pass, so the order needs care by hand.
static_assert(sizeof(Steinberg::Vst::Event) == 48, "Event layout");
static_assert(sizeof(Steinberg::Vst::ParameterInfo) == 792, "ParameterInfo layout");
static_assert(sizeof(Steinberg::Vst::BusInfo) == 276, "BusInfo layout");
static_assert(sizeof(Steinberg::Vst::ProcessSetup) == 24, "ProcessSetup layout");
static_assert(sizeof(Steinberg::Vst::AudioBusBuffers) == 24, "AudioBusBuffers layout");
static_assert(sizeof(Steinberg::Vst::ProcessData) == 80, "ProcessData layout");
static_assert(sizeof(Steinberg::PClassInfo) == 116, "PClassInfo layout");
