/*
 * Builds a VST3 plug-in module for X11 whose behaviour follows one shared Config and whose calls
 * are written to one shared CallLog. The exported functions at the end hand both objects to a
 * test, next to the entry points that a host looks up. The factory creates a processor and, unless
 * the two are combined, a separate controller; the controller in turn creates the editor view.
 * Much of the Config is read at the moment of a call, but bus layouts, parameters and the first
 * view size are taken when an object is constructed, so a test sets those beforehand. Configured
 * failures leave as C++ exceptions or as failing result codes.
 */
#include "tests/hosting/vst3module/VST3TestModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// After our own declarations: Xlib's macros would clash with names there.
#include <X11/Xlib.h>

#define TARSK_TEST_MODULE_EXPORT __attribute__((visibility("default")))

namespace VST3TestModule
{
using namespace Steinberg;
using namespace Steinberg::Vst;

// Byte 15 of this id is replaced by the processor's index in Factory::ProcessorCid, so one
// constant covers several processor classes. The controller id differs in its first word and can't
// coincide with any of them.
const IID16 kProcessorCid{0x5A1C0001, 0x7E574D0D, 0x9A4B1C2E, 0x3F6A8B00};
const IID16 kControllerCid{0x5A1C0002, 0x7E574D0D, 0x9A4B1C2E, 0x3F6A8B00};

namespace
{

// Runs at static initialisation and again in ResetConfig, so a reset returns to the settings of
// this build variant and not to a bare Config.
Config MakeDefaultConfig()
{
    Config config;
#if defined(TARSK_VST3_TEST_MULTI)
    config.processorCount = 3;
#endif
#if defined(TARSK_VST3_TEST_SINGLE)
    config.singleComponent = true;
#endif
#if defined(TARSK_VST3_TEST_FROM_ENVIRONMENT)
    // Runs last, so it works on a configuration that already holds the build variant's settings.
    ReadEnvironmentConfig(config);
#endif
    return config;
}

// Fails the way a plug-in written in C++ fails: its exception leaves through the interface.
void ThrowIfConfigured(const char* call)
{
    // Compares the whole name, so one setting makes one kind of call fail. The names are not
    // uniform: "setState" belongs to the processor and "controller.setState" to the controller. A
    // call that logs before this check still appears in the log when it throws; one that logs
    // afterwards does not.
    if (GetConfig().throwFrom == call)
        throw std::runtime_error(std::string("the test module fails in ") + call);
}

// The one log of the module. Processors, controllers and views all write here, so entries from
// several instances are interleaved in call order.
CallLog g_log;

// UTF-8 (up to three-byte sequences, which is all the tests use) into a terminated String128; a long text
// past it when the configuration says so.
void CopyText(const std::string& text, String128 out)
{
    if (GetConfig().longTexts)
    {
        // The given text is ignored here. The caller's buffer must have room for kLongTextLength
        // units and the terminator, well beyond what String128 itself offers.
        for (int32_t i = 0; i < kLongTextLength; ++i)
            out[i] = u'L';
        out[kLongTextLength] = 0;
        return;
    }
    // n counts UTF-16 units written and i counts bytes read; they advance separately because one
    // unit can take up to three bytes. Stopping at n = 127 leaves the last element of String128
    // for the terminator.
    size_t n = 0;
    for (size_t i = 0; i < text.size() && n < 127; ++n)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xE0 && i + 2 < text.size())
        {
            // Joins 4 + 6 + 6 payload bits. The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC,
            // the euro sign.
            out[n] = static_cast<char16_t>(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
            i += 3;
        }
        else if (c >= 0xC0 && i + 1 < text.size())
        {
            // Joins 5 + 6 payload bits: C3 A9 gives 0xC0 | 0x29 = 0xE9.
            out[n] = static_cast<char16_t>(((c & 0x1F) << 6) | (text[i + 1] & 0x3F));
            i += 2;
        }
        else
        {
            // Takes ASCII, and also a lead byte whose sequence is cut off by the end of the text,
            // which is copied as a single unit so that the loop still advances and no byte past
            // the end is read.
            out[n] = c;
            i += 1;
        }
    }
    out[n] = 0;
}

// Makes up an arrangement with the right number of speaker bits for a configured channel count.
// Mono and stereo use the named constants, since hosts compare against those; other counts set the
// lowest bits, so 6 channels give (1 << 6) - 1 = 0x3F.
SpeakerArrangement DefaultArrangement(int32_t channels)
{
    if (channels == 1)
        return SpeakerArr::kMono;
    if (channels == 2)
        return SpeakerArr::kStereo;
    // Shifting a 64-bit value by 64 is undefined, so this case is taken out first. Larger counts
    // end up as the same full mask, which is why Processor keeps the declared counts separately.
    if (channels >= 64)
        return ~SpeakerArrangement(0);
    return channels <= 0 ? 0 : ((SpeakerArrangement(1) << channels) - 1);
}

int32_t ChannelsOf(SpeakerArrangement arrangement)
{
    // One bit stands for one speaker, so 0x3F gives 6. The result can't exceed 64.
    return __builtin_popcountll(arrangement);
}

// A text of a description field (8-bit), long past it when the configuration says so.
void CopyField(char* field, size_t size, const char* text)
{
    if (GetConfig().longTexts)
    {
        // Writes past size on purpose, so the memory behind the field must belong to the caller,
        // and fields that follow have to be filled afterwards if they are to keep their content.
        std::memset(field, 'L', size_t(kLongTextLength));
        field[kLongTextLength] = '\0';
        return;
    }
    std::snprintf(field, size, "%s", text);
}

// Reference counting of the module's objects: 1 at creation.
class RefCounted
{
public:
    // Virtual because Drop deletes through this base, and the derived destructor has to run.
    virtual ~RefCounted() = default;
    uint32 Add() { return ++m_count; }
    uint32 Drop()
    {
        // The result is kept in a local because m_count no longer exists after the delete.
        const uint32 count = --m_count;
        if (count == 0)
            delete this;
        return count;
    }

private:
    // Starts at 1: whoever creates the object owns that reference and gives it up with release().
    std::atomic<uint32> m_count{1};
};

template <class T>
bool Is(const TUID iid)
{
    return IsSameTUID(iid, T::iid.bytes);
}

// The editor: a child window of the host's X11 window, on a display connection of its own.
class TestView : public IPlugView, public Linux::ITimerHandler, public RefCounted
{
public:
    // Covers a host that drops the view without calling removed(). After a regular removed() the
    // display is null and the call returns at once.
    ~TestView() override { removed(); }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        // FUnknown is reached through both interface bases, so it has to be answered with the same
        // one each time: COM-style identity compares these pointers.
        if (Is<FUnknown>(iid) || Is<IPlugView>(iid))
        {
            *obj = static_cast<IPlugView*>(this);
            Add();
            return kResultOk;
        }
        if (Is<Linux::ITimerHandler>(iid))
        {
            *obj = static_cast<Linux::ITimerHandler*>(this);
            Add();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return Add(); }
    uint32 release() override { return Drop(); }
    tresult isPlatformTypeSupported(FIDString type) override
    {
        return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultOk : kResultFalse;
    }
    tresult attached(void* parent, FIDString type) override
    {
        g_log.Add("view.attached");
        // Throws before anything is opened, so a failed attach leaves no connection or window
        // behind.
        ThrowIfConfigured("attached");
        // An open display marks the view as attached, so a second attached() without removed() in
        // between is refused.
        if (!parent || isPlatformTypeSupported(type) != kResultOk || m_display)
            return kResultFalse;
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return kResultFalse;
        // Replaces the size without telling the frame, so the host learns of it by calling
        // getSize() after attached().
        if (GetConfig().attachedWidth > 0)
            m_rect = ViewRect{0, 0, GetConfig().attachedWidth, GetConfig().attachedHeight};
        const unsigned long black = BlackPixel(m_display, DefaultScreen(m_display));
        // The parent pointer is not an address but the X11 window id itself, carried in a
        // pointer-sized value.
        m_window = XCreateSimpleWindow(m_display, reinterpret_cast<Window>(parent), 0, 0,
                                       static_cast<unsigned>(m_rect.getWidth()),
                                       static_cast<unsigned>(m_rect.getHeight()), 0, black, black);
        XMapWindow(m_display, m_window);
        // The host looks at this window over another connection. XSync waits until the server has
        // handled the requests, so the window is there when attached() returns.
        XSync(m_display, False);
        // The timer needs the frame, so setFrame() has to come before attached(). A successful
        // query yields a reference to the run loop, which removed() releases.
        if (GetConfig().viewTimerMs > 0 && m_frame &&
            m_frame->queryInterface(Linux::IRunLoop::iid.bytes, reinterpret_cast<void**>(&m_runLoop)) == kResultOk)
            m_runLoop->registerTimer(this, GetConfig().viewTimerMs);
        return kResultOk;
    }
    void onTimer() override { g_log.Add("view.timer"); }
    tresult removed() override
    {
        // Makes a repeated call harmless and gives kResultFalse when the view was never attached.
        if (!m_display)
            return kResultFalse;
        // Its window goes whatever it throws: the host's test looks for nothing left behind.
        struct CThrowAfter
        {
            ~CThrowAfter() noexcept(false)
            {
                // The local object is destroyed as removed() returns, after the window and
                // connection are gone, so the configured exception comes last. The count check
                // keeps it from throwing while another exception is unwinding the stack, which
                // would end the process.
                if (std::uncaught_exceptions() == 0)
                    ThrowIfConfigured("removed");
            }
        } throwAfter;
        if (m_runLoop)
        {
            // The timer is unregistered while the run loop reference is still held, and before the
            // window goes, so no timer call arrives for a view that has been taken down.
            m_runLoop->unregisterTimer(this);
            m_runLoop->release();
            m_runLoop = nullptr;
        }
        g_log.Add("view.removed");
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        XCloseDisplay(m_display);
        // The null display is what tells removed(), onSize() and attached() that the view is
        // detached.
        m_display = nullptr;
        m_window = 0;
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override
    {
        if (!size)
            return kInvalidArgument;
        ThrowIfConfigured("getSize");
        *size = m_rect;
        return kResultOk;
    }
    tresult onSize(ViewRect* newSize) override
    {
        // Empty or negative sizes are refused, because XResizeWindow takes unsigned dimensions and
        // X11 does not allow a zero width or height.
        if (!newSize || newSize->getWidth() <= 0 || newSize->getHeight() <= 0)
            return kInvalidArgument;
        ThrowIfConfigured("onSize");
        // Stored even while detached. attached() then creates the window with this size, unless
        // the configuration gives an attached size of its own.
        m_rect = *newSize;
        g_log.Add("view.onSize");
        if (m_display)
        {
            XResizeWindow(m_display, m_window, static_cast<unsigned>(m_rect.getWidth()),
                          static_cast<unsigned>(m_rect.getHeight()));
            XSync(m_display, False);
        }
        return kResultOk;
    }
    tresult onFocus(TBool) override { return kResultOk; }
    tresult setFrame(IPlugFrame* frame) override
    {
        // Kept without taking a reference, so the host must keep the frame alive until it sets
        // another one or null.
        m_frame = frame;
        return kResultOk;
    }
    tresult canResize() override { return kResultOk; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }

private:
    // Read from the configuration once, when the view is constructed; later changes to viewWidth
    // or viewHeight affect new views.
    ViewRect m_rect{0, 0, GetConfig().viewWidth, GetConfig().viewHeight};
    IPlugFrame* m_frame = nullptr;
    // Owned reference, held from the timer's registration until removed().
    Linux::IRunLoop* m_runLoop = nullptr;
    Display* m_display = nullptr;
    Window m_window = 0;
};

// The edit controller with its parameters, units and programs. All its interfaces share the single
// count in RefCounted, so a reference taken through one of them keeps the whole object alive.
class Controller : public IEditController,
                   public IEditController2,
                   public IMidiMapping,
                   public IUnitInfo,
                   public IEditDriver,
                   public RefCounted
{
public:
    // Copies the parameter list, so changing the configuration later does not alter an existing
    // controller. One value is added per parameter, in the same order, which makes an index valid
    // for both vectors.
    Controller() : m_params(GetConfig().params)
    {
        for (const ParamSpec& p : m_params)
            m_values.push_back(p.defaultNormalized);
        // Counts live controllers and processors together; a processor with a built-in controller
        // therefore adds two. Views are not counted.
        g_log.instances++;
    }
    ~Controller() override
    {
        if (m_handler)
            m_handler->release();
        g_log.instances--;
    }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        // The bases shared by several interfaces are answered through IEditController, which gives
        // one stable identity. IMidiMapping falls through to kNoInterface when it is switched off
        // in the configuration.
        if (Is<FUnknown>(iid) || Is<IPluginBase>(iid) || Is<IEditController>(iid))
            *obj = static_cast<IEditController*>(this);
        else if (Is<IEditController2>(iid))
            *obj = static_cast<IEditController2*>(this);
        else if (Is<IMidiMapping>(iid) && GetConfig().midiMapping)
            *obj = static_cast<IMidiMapping*>(this);
        else if (Is<IUnitInfo>(iid))
            *obj = static_cast<IUnitInfo*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        Add();
        return kResultOk;
    }
    uint32 addRef() override { return Add(); }
    uint32 release() override { return Drop(); }

    tresult initialize(FUnknown*) override
    {
        g_log.Add("controller.initialize");
        return kResultOk;
    }
    tresult terminate() override
    {
        g_log.Add("controller.terminate");
        return kResultOk;
    }
    tresult setComponentState(IBStream*) override
    {
        g_log.Add("controller.setComponentState");
        ThrowIfConfigured("setComponentState");
        return kResultOk;
    }
    tresult setState(IBStream* state) override
    {
        if (!state)
            return kInvalidArgument;
        ThrowIfConfigured("controller.setState");
        // The state is a bare run of doubles in parameter order with no header: three parameters
        // take 24 bytes. It is only valid for a controller with the same parameter list. A short
        // stream gives kResultFalse, with the values read up to then already in place.
        for (double& v : m_values)
        {
            double read = 0;
            int32 count = 0;
            if (state->read(&read, sizeof(read), &count) != kResultOk || count != sizeof(read))
                return kResultFalse;
            // Keeps a stored value in the normalized range, so 1.5 becomes 1.0.
            v = std::clamp(read, 0.0, 1.0);
        }
        return kResultOk;
    }
    tresult getState(IBStream* state) override
    {
        if (!state)
            return kInvalidArgument;
        if (GetConfig().controllerGetStateFails)
            return kResultFalse;
        ThrowIfConfigured("controller.getState");
        // Must write in the order and size that setState() reads.
        for (double v : m_values)
            state->write(&v, sizeof(v), nullptr);
        return kResultOk;
    }
    int32 getParameterCount() override { return static_cast<int32>(m_params.size()); }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override
    {
        // infoFails lets one parameter refuse its information while it still counts in
        // getParameterCount(), so a host meets a gap in the middle of the list.
        if (index < 0 || index >= getParameterCount() || m_params[index].infoFails)
            return kResultFalse;
        ThrowIfConfigured("getParameterInfo");
        const ParamSpec& p = m_params[index];
        info.id = p.id;
        CopyText(p.title, info.title);
        CopyText(p.title, info.shortTitle);
        CopyText(p.units, info.units);
        info.stepCount = p.stepCount;
        info.defaultNormalizedValue = p.defaultNormalized;
        info.unitId = kRootUnitId;
        info.flags = p.flags;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value, String128 string) override
    {
        const ParamSpec* p = Find(id);
        if (!p || p->stringFails)
            return kResultFalse;
        ThrowIfConfigured("getParamStringByValue");
        char text[64];
        // With a plain range of -60 to 0 and the unit "dB", the value 0.5 becomes "-30.0 dB".
        // getParamValueByString() can read this form back.
        std::snprintf(text, sizeof(text), "%.1f %s", ToPlain(*p, value), p->units.c_str());
        CopyText(text, string);
        return kResultOk;
    }
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& value) override
    {
        const ParamSpec* p = Find(id);
        if (!p || !string)
            return kResultFalse;
        ThrowIfConfigured("getParamValueByString");
        char text[128];
        int n = 0;
        // Narrows to ASCII for strtod. Other characters become '?', which ends the number at that
        // place; stopping at 127 leaves room for the terminator.
        for (; n < 127 && string[n]; ++n)
            text[n] = static_cast<char>(string[n] < 128 ? string[n] : '?');
        text[n] = 0;
        char* end = nullptr;
        const double plain = std::strtod(text, &end);
        // strtod stops at the first character that is not part of a number, so "-30.0 dB" is
        // accepted and its unit ignored. If it consumed nothing, there was no number at all.
        if (end == text)
            return kResultFalse;
        value = ToNormalized(*p, plain);
        return kResultOk;
    }
    ParamValue normalizedParamToPlain(ParamID id, ParamValue value) override
    {
        ThrowIfConfigured("normalizedParamToPlain");
        const ParamSpec* p = Find(id);
        // An unknown id gives the input back unchanged, as this call has no result code to report
        // it with.
        return p ? ToPlain(*p, value) : value;
    }
    ParamValue plainParamToNormalized(ParamID id, ParamValue plain) override
    {
        ThrowIfConfigured("plainParamToNormalized");
        const ParamSpec* p = Find(id);
        return p ? ToNormalized(*p, plain) : plain;
    }
    ParamValue getParamNormalized(ParamID id) override
    {
        ThrowIfConfigured("getParamNormalized");
        std::lock_guard<std::mutex> guard(m_valueLock);
        const int32 index = IndexOf(id);
        // An unknown id reads as 0.0, which a caller can't tell from a real zero.
        return index < 0 ? 0.0 : m_values[index];
    }
    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        ThrowIfConfigured("setParamNormalized");
        {
            // The inner scope releases the value lock before the log takes its own, so the two are
            // never held together here.
            std::lock_guard<std::mutex> guard(m_valueLock);
            const int32 index = IndexOf(id);
            if (index < 0)
                return kResultFalse;
            // Stored as given, without clamping, so a test can see exactly what the host sent.
            m_values[index] = value;
        }
        g_log.Add("controller.setParamNormalized");
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler* handler) override
    {
        // The new handler is referenced before the old one is released. If the host passes the
        // same handler again, its count goes up by one and back down and can't reach zero in
        // between.
        if (handler)
            handler->addRef();
        if (m_handler)
            m_handler->release();
        m_handler = handler;
        return kResultOk;
    }
    IPlugView* createView(FIDString name) override
    {
        // Each call makes a new view whose first reference belongs to the caller.
        return name && std::strcmp(name, "editor") == 0 ? new TestView() : nullptr;
    }

    tresult setKnobMode(KnobMode) override { return kResultOk; }
    tresult openHelp(TBool) override { return kResultFalse; }
    tresult openAboutBox(TBool) override { return kResultFalse; }

    tresult getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber number, ParamID& id) override
    {
        // Besides the ordinary controllers, the range includes the special numbers up to
        // kPitchBend.
        if (busIndex != 0 || channel < 0 || channel > 15 || number < 0 || number > kPitchBend)
            return kResultFalse;
        // Controller 7 maps to parameter id 1007 on all 16 channels, since the channel is checked
        // but not used. The id is given whether or not the configuration has such a parameter.
        id = 1000 + number;
        return kResultOk;
    }

    int32 getUnitCount() override { return 1; }
    tresult getUnitInfo(int32 index, UnitInfo& info) override
    {
        if (index != 0)
            return kResultFalse;
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        CopyText("Root", info.name);
        // List id 1 is the single program list, and it exists when some parameter is flagged as a
        // program change. getProgramListInfo() and getProgramName() expect the same id.
        info.programListId = HasPrograms() ? 1 : kNoProgramListId;
        return kResultOk;
    }
    int32 getProgramListCount() override { return HasPrograms() ? 1 : 0; }
    tresult getProgramListInfo(int32 index, ProgramListInfo& info) override
    {
        if (index != 0 || !HasPrograms())
            return kResultFalse;
        info.id = 1;
        CopyText("Programs", info.name);
        // stepCount is the number of steps between values, so 3 steps mean 4 programs, numbered 0
        // to 3. HasPrograms() was checked above, so ProgramParam() is not null here.
        info.programCount = ProgramParam()->stepCount + 1;
        return kResultOk;
    }
    tresult getProgramName(ProgramListID listId, int32 program, String128 name) override
    {
        if (listId != 1 || !HasPrograms() || program < 0 || program > ProgramParam()->stepCount)
            return kResultFalse;
        ThrowIfConfigured("getProgramName");
        // Indices start at 0 and the names at 1: program 0 is "Program 1".
        CopyText("Program " + std::to_string(program + 1), name);
        return kResultOk;
    }
    tresult getProgramInfo(ProgramListID, int32, CString, String128) override { return kResultFalse; }
    tresult hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult getProgramPitchName(ProgramListID, int32, int16, String128) override { return kResultFalse; }
    UnitID getSelectedUnit() override { return kRootUnitId; }
    tresult selectUnit(UnitID) override { return kResultOk; }
    tresult getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unit) override
    {
        unit = kRootUnitId;
        return kResultOk;
    }
    tresult setUnitProgramData(int32, int32, IBStream*) override { return kNotImplemented; }

    // Plays a user's edit in the way an editor would: one beginEdit, a performEdit for each value,
    // one endEdit. An empty list gives just the begin and end pair, and without a handler nothing
    // happens.
    void Edit(ParamID id, const std::vector<double>& values) override
    {
        if (!m_handler)
            return;
        m_handler->beginEdit(id);
        for (double v : values)
        {
            // The controller's own value changes first, so a host that reads it back from inside
            // performEdit() gets the new one.
            setParamNormalized(id, v);
            m_handler->performEdit(id, v);
        }
        m_handler->endEdit(id);
    }
    IComponentHandler* GetHandler() override { return m_handler; }

private:
    // The pointer refers into m_params, which keeps its size after construction, so it stays valid
    // as long as the controller does.
    const ParamSpec* Find(ParamID id) const
    {
        const int32 index = IndexOf(id);
        return index < 0 ? nullptr : &m_params[index];
    }
    int32 IndexOf(ParamID id) const
    {
        // With duplicate ids the first parameter wins, for lookups and for stored values alike.
        for (size_t i = 0; i < m_params.size(); ++i)
            if (m_params[i].id == id)
                return static_cast<int32>(i);
        return -1;
    }
    static double ToPlain(const ParamSpec& p, double v) { return p.plainMin + v * (p.plainMax - p.plainMin); }
    static double ToNormalized(const ParamSpec& p, double plain)
    {
        const double range = p.plainMax - p.plainMin;
        // A parameter with equal limits would divide by zero, so it maps to 0. Reversed limits
        // work: with 10 to 0, plain 5 gives -5 / -10 = 0.5.
        return range == 0 ? 0.0 : std::clamp((plain - p.plainMin) / range, 0.0, 1.0);
    }
    const ParamSpec* ProgramParam() const
    {
        // The first parameter flagged as a program change defines the program list.
        for (const ParamSpec& p : m_params)
            if (p.flags & ParameterInfo::kIsProgramChange)
                return &p;
        return nullptr;
    }
    bool HasPrograms() const { return ProgramParam() != nullptr; }

    std::vector<ParamSpec> m_params;
    std::mutex m_valueLock;
    std::vector<double> m_values;
    IComponentHandler* m_handler = nullptr;
};

// The audio component. It holds the current bus arrangements next to the ones it started with,
// negotiates changes by the configured policy and passes its input to its output.
class Processor : public IComponent, public IAudioProcessor, public RefCounted
{
public:
    Processor()
    {
        const Config& config = GetConfig();
        for (int32_t c : config.inputBuses)
            m_inputs.push_back(DefaultArrangement(c));
        for (int32_t c : config.outputBuses)
            m_outputs.push_back(DefaultArrangement(c));
        m_ownInputs = m_inputs;
        m_ownOutputs = m_outputs;
        m_declaredInputs = config.inputBuses;
        m_declaredOutputs = config.outputBuses;
        // In the combined form the processor owns a controller and exposes its interfaces through
        // queryInterface(). The creation reference is released in the destructor.
        if (config.singleComponent)
            m_controller = new Controller();
        g_log.instances++;
    }
    ~Processor() override
    {
        if (m_controller)
            m_controller->release();
        g_log.instances--;
    }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (Is<FUnknown>(iid) || Is<IPluginBase>(iid) || Is<IComponent>(iid))
            *obj = static_cast<IComponent*>(this);
        else if (Is<IAudioProcessor>(iid))
            *obj = static_cast<IAudioProcessor*>(this);
        else if (m_controller && m_controller->queryInterface(iid, obj) == kResultOk)
            return kResultOk;
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        Add();
        return kResultOk;
    }
    uint32 addRef() override { return Add(); }
    uint32 release() override { return Drop(); }

    tresult initialize(FUnknown*) override
    {
        g_log.Add("processor.initialize");
        ThrowIfConfigured("initialize");
        return GetConfig().initializeFails ? kResultFalse : kResultOk;
    }
    tresult terminate() override
    {
        g_log.Add("processor.terminate");
        return kResultOk;
    }
    tresult getControllerClassId(TUID classId) override
    {
        // A combined component has no separate controller class to name. The other two settings
        // imitate a plug-in without a controller and one whose call fails.
        if (m_controller || !GetConfig().hasController || GetConfig().controllerClassIdFails)
            return kResultFalse;
        std::memcpy(classId, kControllerCid.bytes, 16);
        return kResultOk;
    }
    tresult setIoMode(IoMode) override { return kResultOk; }
    int32 getBusCount(MediaType type, BusDirection dir) override
    {
        const Config& config = GetConfig();
        // Audio counts come from the lists fixed at construction, event counts from the live
        // configuration. Any type other than audio is treated as event.
        if (type == kAudio)
            return static_cast<int32>(dir == kInput ? m_inputs.size() : m_outputs.size());
        return dir == kInput ? config.eventInputBuses : config.eventOutputBuses;
    }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        if (index < 0 || index >= getBusCount(type, dir))
            return kInvalidArgument;
        ThrowIfConfigured("getBusInfo");
        ++g_log.busInfoCalls;
        bus.mediaType = type;
        bus.direction = dir;
        bus.busType = index == 0 ? kMain : kAux;
        bus.flags = BusInfo::kDefaultActive;
        if (type == kAudio)
        {
            // An untouched bus reports its declared count and a renegotiated one the count of its
            // speaker bits. A bus declared with 100 channels has a full 64-bit mask yet reports
            // 100; a stereo bus switched to mono reports 1.
            const bool own = dir == kInput ? m_inputs[index] == m_ownInputs[index]
                                           : m_outputs[index] == m_ownOutputs[index];
            bus.channelCount = own ? (dir == kInput ? m_declaredInputs[index] : m_declaredOutputs[index])
                                   : ChannelsOf(dir == kInput ? m_inputs[index] : m_outputs[index]);
            CopyText(std::string(dir == kInput ? "In " : "Out ") + std::to_string(index + 1), bus.name);
        }
        else
        {
            bus.channelCount = 16;
            CopyText(dir == kInput ? "MIDI In" : "MIDI Out", bus.name);
        }
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override
    {
        if (index < 0 || index >= getBusCount(type, dir))
            return kInvalidArgument;
        ThrowIfConfigured("activateBus");
        // Gives entries such as "activateBus audio in 0 on". The state is logged but not stored,
        // and process() does not depend on it.
        g_log.Add(std::string("activateBus ") + (type == kAudio ? "audio " : "event ") +
                  (dir == kInput ? "in " : "out ") + std::to_string(index) + (state ? " on" : " off"));
        return kResultOk;
    }
    tresult setActive(TBool state) override
    {
        g_log.Add(state ? "setActive on" : "setActive off");
        ThrowIfConfigured("setActive");
        return kResultOk;
    }
    tresult setState(IBStream* state) override
    {
        if (!state)
            return kInvalidArgument;
        ThrowIfConfigured("setState");
        char magic[4];
        int32 count = 0;
        // The state is the four bytes "TSTM" followed by an int32 in the machine's byte order. A
        // wrong or short tag rejects it before anything changes.
        if (state->read(magic, 4, &count) != kResultOk || count != 4 || std::memcmp(magic, "TSTM", 4) != 0)
            return kResultFalse;
        int32 value = 0;
        // A state that ends after the tag is accepted and leaves the value as it was. The value
        // lives in the shared configuration, so instances share it and a test can read it there.
        if (state->read(&value, sizeof(value), &count) == kResultOk && count == sizeof(value))
            GetConfig().stateValue = value;
        g_log.Add("processor.setState");
        return kResultOk;
    }
    tresult getState(IBStream* state) override
    {
        if (!state)
            return kInvalidArgument;
        ThrowIfConfigured("getState");
        char magic[4] = {'T', 'S', 'T', 'M'};
        int32 value = GetConfig().stateValue;
        if (state->write(magic, 4, nullptr) != kResultOk)
            return kResultFalse;
        return state->write(&value, sizeof(value), nullptr);
    }

    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override
    {
        // The bus counts are fixed, so a different count is an error and not a proposal. A null
        // array is accepted for a count of zero. Accepts() relies on this check, as it indexes
        // both lists together.
        if (numIns != static_cast<int32>(m_inputs.size()) || numOuts != static_cast<int32>(m_outputs.size()) ||
            (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
            return kInvalidArgument;
        ThrowIfConfigured("setBusArrangements");
        std::vector<SpeakerArrangement> in(inputs, inputs + numIns);
        std::vector<SpeakerArrangement> out(outputs, outputs + numOuts);
        {
            // Recorded before the decision, so refused proposals show up as well, in the order the
            // host tried them.
            std::lock_guard<std::mutex> guard(g_log.lock);
            g_log.triedInputs.push_back(in);
            g_log.triedOutputs.push_back(out);
        }
        if (!Accepts(in, m_ownInputs) || !Accepts(out, m_ownOutputs))
            return kResultFalse;
        // Says yes but keeps the old arrangement, so a host notices only if it asks
        // getBusArrangement() or getBusInfo() afterwards.
        if (GetConfig().arrangements == ArrangementPolicy::AcceptAllUnchanged)
            return kResultOk;
        // Reached once both directions were accepted, so a refusal leaves inputs and outputs as
        // they were.
        m_inputs = in;
        m_outputs = out;
        // A bus left without speakers keeps its own arrangement for its information.
        for (size_t i = 0; i < m_inputs.size(); ++i)
            if (m_inputs[i] == 0)
                m_inputs[i] = m_ownInputs[i];
        for (size_t i = 0; i < m_outputs.size(); ++i)
            if (m_outputs[i] == 0)
                m_outputs[i] = m_ownOutputs[i];
        return kResultOk;
    }
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override
    {
        const auto& list = dir == kInput ? m_inputs : m_outputs;
        if (index < 0 || index >= static_cast<int32>(list.size()))
            return kInvalidArgument;
        arr = list[index];
        return kResultOk;
    }
    tresult canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    uint32 getLatencySamples() override
    {
        ThrowIfConfigured("getLatencySamples");
        return GetConfig().latency;
    }
    tresult setupProcessing(ProcessSetup& setup) override
    {
        ThrowIfConfigured("setupProcessing");
        std::lock_guard<std::mutex> guard(g_log.lock);
        g_log.setups.push_back(setup);
        g_log.calls.push_back("setupProcessing");
        return kResultOk;
    }
    tresult setProcessing(TBool state) override
    {
        g_log.Add(state ? "setProcessing on" : "setProcessing off");
        ThrowIfConfigured("setProcessing");
        return kResultOk;
    }
    tresult process(ProcessData& data) override
    {
        ThrowIfConfigured("process");
        const Config& config = GetConfig();
        // The lock covers the recording and is released before the audio is copied. With
        // recordProcess off, process() does not touch the log.
        if (config.recordProcess)
        {
            std::lock_guard<std::mutex> guard(g_log.lock);
            g_log.blockSizes.push_back(data.numSamples);
            if (data.processContext)
                g_log.contexts.push_back(*data.processContext);
            if (IParameterChanges* changes = data.inputParameterChanges)
            {
                // Points are flattened queue by queue, so they are ordered by time within a
                // parameter but not across parameters. The check on queue skips an index for which
                // the host returns null.
                for (int32 i = 0; i < changes->getParameterCount(); ++i)
                {
                    IParamValueQueue* queue = changes->getParameterData(i);
                    for (int32 k = 0; queue && k < queue->getPointCount(); ++k)
                    {
                        ReceivedPoint point{queue->getParameterId(), 0, 0};
                        queue->getPoint(k, point.offset, point.value);
                        g_log.points.push_back(point);
                    }
                }
            }
            if (IEventList* events = data.inputEvents)
            {
                for (int32 i = 0; i < events->getEventCount(); ++i)
                {
                    Event e{};
                    events->getEvent(i, e);
                    g_log.events.push_back(e);
                }
            }
        }
        // An empty block, which hosts use to flush parameter changes, has been recorded by now but
        // produces no audio, events or output parameter change.
        if (data.numSamples <= 0)
            return kResultOk;
        // The outputs are the inputs, channel by channel across the buses; missing inputs give silence.
        float* ins[64];
        size_t inCount = 0;
        // Flattens the input channels of all buses into one list, up to 64. Output channels beyond
        // that list get silence.
        for (int32 b = 0; b < data.numInputs; ++b)
            for (int32 c = 0; c < data.inputs[b].numChannels && inCount < 64; ++c)
                ins[inCount++] = data.inputs[b].channelBuffers32[c];
        // k runs across buses. With a stereo and a mono input and four output channels, outputs 0
        // to 2 are copies and output 3 is silent. It also advances past a null output buffer, so
        // the later channels keep their partners.
        size_t k = 0;
        for (int32 b = 0; b < data.numOutputs; ++b)
        {
            for (int32 c = 0; c < data.outputs[b].numChannels; ++c, ++k)
            {
                float* out = data.outputs[b].channelBuffers32[c];
                if (!out)
                    continue;
                // memmove and not memcpy, because a host may process in place and pass the same
                // buffer as input and output.
                if (k < inCount && ins[k])
                    std::memmove(out, ins[k], sizeof(float) * data.numSamples);
                else
                    std::memset(out, 0, sizeof(float) * data.numSamples);
            }
        }
        if (data.outputEvents)
            for (Event e : config.outputEvents)
                data.outputEvents->addEvent(e);
        if (data.outputParameterChanges && config.outputParamChange && !config.params.empty())
        {
            // Reports the first configured parameter at 1.0 at the start of the block. index first
            // receives the queue's place and then the point's; neither is used further.
            int32 index = 0;
            if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(config.params[0].id, index))
                queue->addPoint(0, 1.0, index);
        }
        return kResultOk;
    }
    uint32 getTailSamples() override { return GetConfig().tail; }

private:
    // Decides for one direction; setBusArrangements() calls it once for inputs and once for
    // outputs. Both lists must have the same length, and an empty list passes under each policy.
    bool Accepts(const std::vector<SpeakerArrangement>& tried, const std::vector<SpeakerArrangement>& own) const
    {
        switch (GetConfig().arrangements)
        {
        case ArrangementPolicy::AcceptAll:
        case ArrangementPolicy::AcceptAllUnchanged:
            return true;
        case ArrangementPolicy::AcceptOwnOnly:
            // Buses after the first may be switched off with 0, but the main bus must match. With
            // own {stereo, mono}, {stereo, 0} passes and {0, mono} does not.
            for (size_t i = 0; i < tried.size(); ++i)
                if (tried[i] != own[i] && !(i > 0 && tried[i] == 0))
                    return false;
            return true;
        case ArrangementPolicy::AcceptMonoOrOwn:
        {
            // A direction has to be own or mono as a whole: with own {stereo, stereo}, {mono,
            // stereo} fails both tests. Since each direction is judged alone, mono inputs with the
            // outputs' own layout are accepted.
            bool allOwn = true;
            bool allMono = true;
            for (size_t i = 0; i < tried.size(); ++i)
            {
                allOwn = allOwn && (tried[i] == own[i] || (i > 0 && tried[i] == 0));
                allMono = allMono && (tried[i] == SpeakerArr::kMono || (i > 0 && tried[i] == 0));
            }
            return allOwn || allMono;
        }
        }
        return false;
    }

    std::vector<SpeakerArrangement> m_inputs;
    std::vector<SpeakerArrangement> m_outputs;
    // The arrangements from construction. They never change, and serve as the reference for
    // Accepts() and for restoring a bus that was given no speakers.
    std::vector<SpeakerArrangement> m_ownInputs;
    std::vector<SpeakerArrangement> m_ownOutputs;
    // Channel counts as configured, kept because a mask can't express more than 64 channels.
    std::vector<int32_t> m_declaredInputs;
    std::vector<int32_t> m_declaredOutputs;
    Controller* m_controller = nullptr;
};

class Factory : public IPluginFactory2
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // IPluginFactory2 can be hidden to imitate an older plug-in. No reference is added,
        // because the factory is a static object and isn't counted.
        if (Is<FUnknown>(iid) || Is<IPluginFactory>(iid) || (Is<IPluginFactory2>(iid) && GetConfig().factory2))
        {
            *obj = static_cast<IPluginFactory2*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The factory lives as long as the module.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        if (!info)
            return kInvalidArgument;
        std::memset(info, 0, sizeof(*info));
        CopyField(info->vendor, sizeof(info->vendor), "Tarsk Test");
        std::snprintf(info->url, sizeof(info->url), "https://example.invalid");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    // Processors take the first indices and the controller the last one: three processors and a
    // controller give 4 classes, with the controller at index 3.
    int32 countClasses() override { return GetConfig().processorCount + (HasControllerClass() ? 1 : 0); }
    tresult getClassInfo(int32 index, PClassInfo* info) override
    {
        // Its own copy has room for long texts.
        struct
        {
            PClassInfo2 info;
            char room[4 * kLongTextLength];
        } info2{};
        // Builds on getClassInfo2(), so both descriptions agree. The padding behind info2 takes
        // what the long name and vendor write beyond the structure.
        if (!info || getClassInfo2(index, &info2.info) != kResultOk)
            return kInvalidArgument;
        std::memcpy(info->cid, info2.info.cid, 16);
        info->cardinality = info2.info.cardinality;
        std::memcpy(info->category, info2.info.category, sizeof(info->category));
        // Copying just the field's size would cut the long name and lose its terminator, so it is
        // written anew into the caller's structure, which must have room for it.
        if (GetConfig().longTexts)
            CopyField(info->name, sizeof(info->name), "");
        else
            std::memcpy(info->name, info2.info.name, sizeof(info->name));
        return kResultOk;
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (!info || index < 0 || index >= countClasses())
            return kInvalidArgument;
        std::memset(info, 0, sizeof(*info));
        info->cardinality = PClassInfo::kManyInstances;
        const int32 processors = GetConfig().processorCount;
        if (index < processors)
        {
            ProcessorCid(index, info->cid);
            std::snprintf(info->category, sizeof(info->category), "%s", kVstAudioEffectClass);
            // The first format has no placeholder, and C ignores surplus arguments. Index 1 gives
            // "Test Echo 2".
            std::snprintf(info->name, sizeof(info->name), index == 0 ? "Test Echo" : "Test Echo %d", index + 1);
            std::snprintf(info->subCategories, sizeof(info->subCategories), "%s", GetConfig().subCategories.c_str());
            // Its name and vendor run past their fields, over what follows them; the version is written
            // after.
            if (GetConfig().longTexts)
                CopyField(info->name, sizeof(info->name), "");
        }
        else
        {
            std::memcpy(info->cid, kControllerCid.bytes, 16);
            std::snprintf(info->category, sizeof(info->category), "%s", kVstComponentControllerClass);
            std::snprintf(info->name, sizeof(info->name), "Test Echo Controller");
        }
        // Has to stay before the version fields, because a long vendor overwrites what follows it.
        CopyField(info->vendor, sizeof(info->vendor), "Tarsk Test");
        std::snprintf(info->version, sizeof(info->version), "1.0.0");
        std::snprintf(info->sdkVersion, sizeof(info->sdkVersion), "VST 3.7");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        if (!obj)
            return kInvalidArgument;
        *obj = nullptr;
        if (!cid || !iid)
            return kInvalidArgument;
        FUnknown* instance = nullptr;
        // The ids are rebuilt from the index and compared, so a class can be created exactly when
        // it is among the configured processors.
        for (int32 i = 0; i < GetConfig().processorCount && !instance; ++i)
        {
            TUID processorCid;
            ProcessorCid(i, processorCid);
            if (IsSameTUID(cid, processorCid))
                instance = static_cast<IComponent*>(new Processor());
        }
        if (!instance && HasControllerClass() && IsSameTUID(cid, kControllerCid.bytes))
            instance = static_cast<IEditController*>(new Controller());
        if (!instance)
            return kResultFalse;
        // The new object starts with one reference and a successful query adds the caller's. The
        // release then drops the first, leaving one. If the interface is refused, the same release
        // destroys the object.
        const tresult result = instance->queryInterface(iid, obj);
        instance->release();
        return result;
    }

private:
    static bool HasControllerClass() { return GetConfig().hasController && !GetConfig().singleComponent; }
    static void ProcessorCid(int32 index, TUID cid)
    {
        std::memcpy(cid, kProcessorCid.bytes, 16);
        // The index fits in one byte, so up to 256 processor ids are distinct.
        cid[15] = static_cast<char>(index);
    }
};

Factory g_factory;
Config g_config = MakeDefaultConfig();

}  // namespace

Config& GetConfig() { return g_config; }
// Assigns into the same object, so a pointer from TarskVST3TestModuleConfig() stays valid.
// Existing controllers and processors keep what they copied at construction.
void ResetConfig() { g_config = MakeDefaultConfig(); }

void CallLog::Add(const std::string& call)
{
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
}

int32_t CallLog::Count(const std::string& call)
{
    std::lock_guard<std::mutex> guard(lock);
    // Matches whole entries: for a bus activation the text must include type, direction, index and
    // state.
    return static_cast<int32_t>(std::count(calls.begin(), calls.end(), call));
}

void CallLog::Clear()
{
    // Empties the recorded calls but leaves the instance count alone, since it describes objects
    // that are still alive.
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
    blockSizes.clear();
    points.clear();
    events.clear();
    triedInputs.clear();
    triedOutputs.clear();
    busInfoCalls = 0;
    setups.clear();
    contexts.clear();
}

}  // namespace VST3TestModule

// With extern "C" the name is not mangled, so a test can look it up in the loaded library. The
// pointer is valid while the module stays loaded.
extern "C" TARSK_TEST_MODULE_EXPORT VST3TestModule::CallLog* TarskVST3TestModuleLog()
{
    return &VST3TestModule::g_log;
}

extern "C" TARSK_TEST_MODULE_EXPORT Steinberg::IPluginFactory* GetPluginFactory()
{
    return &VST3TestModule::g_factory;
}

extern "C" TARSK_TEST_MODULE_EXPORT VST3TestModule::Config* TarskVST3TestModuleConfig()
{
    return &VST3TestModule::GetConfig();
}

extern "C" TARSK_TEST_MODULE_EXPORT bool ModuleEntry(void*)
{
    // Logged before the result is decided, so a test sees the attempt in the failing variant too.
    VST3TestModule::g_log.Add("module.entry");
#if defined(TARSK_VST3_TEST_FAILING_ENTRY)
    return false;
#else
    return true;
#endif
}

extern "C" TARSK_TEST_MODULE_EXPORT bool ModuleExit()
{
    VST3TestModule::g_log.Add("module.exit");
    return true;
}
