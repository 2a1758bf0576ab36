// The effect base classes driven only through the C record, as a host drives them.

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "plugin/vst/AEffEditor.h"
#include "plugin/vst/AudioEffect.h"
#include "tests/plugin/vst/FakeHost.h"

using namespace TarskTest;

namespace
{

// What the effect and its editor did, in order, as one string that a test compares as a whole.
// They keep a reference to it and still write while being destroyed, so the log must be declared
// before the effect is closed and outlive it.
struct CLog
{
    std::string events;
    // Optional: when set, the effect's destructor raises this flag, which tells a test that the
    // object is gone without touching it.
    bool* deleted = nullptr;
};

class CTestEditor : public AEffEditor
{
public:
    CTestEditor(AudioEffect* effect, CLog& log) : AEffEditor(effect), m_log(log) {}
    ~CTestEditor() override { m_log.events += "~editor;"; }
    bool getRect(ERect** rect) override
    {
        // The caller receives a pointer into the editor, not a copy, so the rectangle is a member
        // and stays readable after the call. The third and fourth values are bottom and right,
        // here 200 and 300.
        m_rect = ERect{0, 0, 200, 300};
        *rect = &m_rect;
        return true;
    }
    bool open(void* ptr) override
    {
        // The base class is given the window pointer as well; the editor test later asks isOpen(),
        // which this class does not override.
        AEffEditor::open(ptr);
        m_log.events += "open;";
        return true;
    }
    void idle() override { m_log.events += "idle;"; }
    bool onKeyDown(VstKeyCode& key) override
    {
        // The character is logged as a number, so 'a' with virtual key 7 appears as "key 97/7;".
        m_log.events += "key " + std::to_string(key.character) + "/" + std::to_string(key.virt) + ";";
        return true;
    }
    bool setKnobMode(VstInt32 mode) override
    {
        m_log.events += "knob " + std::to_string(mode) + ";";
        return true;
    }

private:
    CLog& m_log;
    ERect m_rect{};
};

// Two parameters, texts and a chunk; every call leaves a trace in the log.
class CTestEffect : public AudioEffectX
{
public:
    // One program and two parameters. The calls below set the fields of the C record that the
    // first test reads back, among them exactly two flags.
    CTestEffect(audioMasterCallback host, CLog& log) : AudioEffectX(host, 1, 2), m_log(log)
    {
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        programsAreChunks();
        setUniqueID(VstFourCC('T', 's', 't', '1'));
    }
    ~CTestEffect() override
    {
        if (m_log.deleted)
            *m_log.deleted = true;
    }
    void open() override { m_log.events += "open;"; }
    void close() override { m_log.events += "close;"; }
    void suspend() override { m_log.events += "suspend;"; }
    void resume() override
    {
        // Logged before the base class runs, which is then expected to ask the host for MIDI
        // events.
        m_log.events += "resume;";
        AudioEffectX::resume();
    }
    void setParameter(VstInt32 index, float value) override
    {
        // An index outside the two parameters is ignored here and reads as 0 in getParameter, so a
        // host's bad index never reaches the array.
        if (index >= 0 && index < 2)
            m_params[index] = value;
    }
    float getParameter(VstInt32 index) override { return index >= 0 && index < 2 ? m_params[index] : 0.0f; }
    void getParameterName(VstInt32, char* text) override
    {
        // The name is longer than the 23 characters allowed, so it arrives cut to "A very long
        // parameter n".
        CopyVSTText(text, "A very long parameter name", 23);
    }
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        // The host gets a pointer to the effect's own member and must not free it; it is good as
        // long as the effect lives. The size of 4 counts the closing zero, so the bytes also read
        // as the string "abc".
        m_log.events += isPreset ? "getChunk program;" : "getChunk bank;";
        *data = m_chunk;
        return sizeof(m_chunk);
    }
    VstInt32 setChunk(void*, VstInt32 size, bool) override
    {
        // Only the size is recorded and the data is not looked at. A refused chunk is therefore
        // recognised by the absence of this entry.
        m_log.events += "setChunk " + std::to_string(size) + ";";
        return 1;
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        // Parameter 0 is the gain for both channels: an input of 6 with the parameter at 2 gives
        // 12. Parameter 1 has no effect on the sound.
        for (int c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] = inputs[c][i] * m_params[0];
    }
    // The one capability answered with yes is receiving MIDI events, which is why resume leads to
    // a request to the host.
    VstInt32 canDo(char* text) override { return std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0; }
    VstInt32 processEvents(VstEvents* events) override
    {
        m_log.events += "events " + std::to_string(events->numEvents) + ";";
        return 1;
    }

private:
    CLog& m_log;
    float m_params[2] = {0.5f, 0.25f};
    char m_chunk[4] = {'a', 'b', 'c', 0};
};

// Calls through the function pointer in the record as a host would, not through the C++ object.
// The defaults let a test name just the arguments its opcode uses.
VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

}  // namespace

// Follows one effect from creation to close. The effect is made with new and never deleted by the
// test, because effClose does that.
TEST(VSTEffectBase, RecordCarriesMagicFlagsAndEntriesAndCloseDeletesTheEffect)
{
    CFakeHost host;
    CLog log;
    bool deleted = false;
    log.deleted = &deleted;
    auto* object = new CTestEffect(&CFakeHost::Callback, log);
    AEffect* effect = object->getAeffect();

    EXPECT_EQ(effect->magic, VstFourCC('V', 's', 't', 'P'));
    EXPECT_EQ(effect->object, object);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numParams, 2);
    // Compared for equality, not bit by bit, so an unexpected flag is noticed too, such as the
    // editor flag on an effect that has no editor.
    EXPECT_EQ(effect->flags, effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(effect->uniqueID, VstFourCC('T', 's', 't', '1'));
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(Dispatch(effect, effGetVstVersion), 2400);

    Dispatch(effect, effOpen);
    // The value decides the direction: 1 resumes and 0 suspends, which the event string at the end
    // confirms.
    Dispatch(effect, effMainsChanged, 0, 1);
    Dispatch(effect, effMainsChanged, 0, 0);

    effect->setParameter(effect, 0, 2.0f);
    EXPECT_EQ(effect->getParameter(effect, 0), 2.0f);
    float left[3] = {1, 2, 3}, right[3] = {4, 5, 6}, outL[3], outR[3];
    float* in[2] = {left, right};
    float* out[2] = {outL, outR};
    effect->processReplacing(effect, in, out, 3);
    // The last frame of the second channel is checked, 6 times the gain of 2, so both the channel
    // order and the frame count have to be right.
    EXPECT_EQ(outR[2], 12.0f);

    // From here on the record and the object are gone, so the remaining checks use only the test's
    // own variables.
    EXPECT_EQ(Dispatch(effect, effClose), 1);
    EXPECT_TRUE(deleted);
    // resume asked the host for MIDI because the effect receives it
    EXPECT_EQ(log.events, "open;resume;suspend;close;");
    EXPECT_EQ(host.Count(audioMasterWantMidi), 1);
}

TEST(VSTEffectBase, OpcodesReachTheirOperations)
{
    CFakeHost host;
    CLog log;
    auto* object = new CTestEffect(&CFakeHost::Callback, log);
    AEffect* effect = object->getAeffect();

    char name[64];
    // Filling the buffer first means the string comparison can only succeed if the copy wrote its
    // own closing zero.
    std::memset(name, 'x', sizeof(name));
    Dispatch(effect, effGetParamName, 0, 0, name);
    EXPECT_STREQ(name, "A very long parameter n");

    void* data = nullptr;
    // The index chooses the kind of chunk: 0 asks for the bank and 1, further down, for the single
    // program. The answer is the size in bytes.
    EXPECT_EQ(Dispatch(effect, effGetChunk, 0, 0, &data), 4);
    EXPECT_STREQ(static_cast<char*>(data), "abc");
    Dispatch(effect, effGetChunk, 1, 0, &data);
    char chunk[] = "xyz";
    EXPECT_EQ(Dispatch(effect, effSetChunk, 1, 4, chunk), 1);

    Dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(effect, effSetBlockSize, 0, 256);
    EXPECT_EQ(object->getSampleRate(), 48000.0f);
    EXPECT_EQ(object->getBlockSize(), 256);

    // Zero-initialised, so it holds no events. The call must still reach the effect, which logs
    // "events 0;".
    VstEvents events{};
    EXPECT_EQ(Dispatch(effect, effProcessEvents, 0, 0, &events), 1);
    EXPECT_EQ(Dispatch(effect, effCanBeAutomated, 5), 1);

    // Called on the object, as an editor would do it. It has to change the effect's own value and
    // also report index and value to the host, once.
    object->setParameterAutomated(1, 0.75f);
    ASSERT_EQ(host.Count(audioMasterAutomate), 1);
    EXPECT_EQ(host.Calls(audioMasterAutomate)[0].index, 1);
    EXPECT_EQ(host.Calls(audioMasterAutomate)[0].opt, 0.75f);
    EXPECT_EQ(effect->getParameter(effect, 1), 0.75f);

    // Checked before effClose, which would add "close;" to the log.
    EXPECT_EQ(log.events, "getChunk bank;getChunk program;setChunk 4;events 0;");
    Dispatch(effect, effClose);
}

TEST(VSTEffectBase, EditorOpcodesAreForwardedAndTheEditorDiesWithTheEffect)
{
    CFakeHost host;
    CLog log;
    auto* object = new CTestEffect(&CFakeHost::Callback, log);
    AEffect* effect = object->getAeffect();

    ERect* rect = nullptr;
    // Without an editor the call answers 0, and the same opcode answers 1 once one is set.
    EXPECT_EQ(Dispatch(effect, effEditGetRect, 0, 0, &rect), 0);  // no editor yet
    EXPECT_EQ(Dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 0);

    // The effect takes over the editor, so the test does not delete it. Setting it also raises the
    // editor flag in the record.
    object->setEditor(new CTestEditor(object, log));
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);
    EXPECT_EQ(Dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->bottom, 200);
    EXPECT_EQ(rect->right, 300);
    // The window pointer is a made-up number that stands for a handle; the check is that it is
    // passed along and the editor counts as open.
    EXPECT_EQ(Dispatch(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 1);
    EXPECT_TRUE(object->getEditor()->isOpen());
    Dispatch(effect, effEditIdle);
    // The character travels in the index and the virtual key in the value, and the two are put
    // together into the key code the editor receives.
    EXPECT_EQ(Dispatch(effect, effEditKeyDown, 'a', 7), 1);
    EXPECT_EQ(Dispatch(effect, effSetEditKnobMode, 0, 2), 1);
    Dispatch(effect, effEditClose);
    EXPECT_FALSE(object->getEditor()->isOpen());
    Dispatch(effect, effClose);
    // The effect's close() comes before the editor's destruction, so an effect can still use its
    // editor while closing. Closing the editor window leaves no entry, because the test editor
    // does not override that call.
    EXPECT_EQ(log.events, "open;idle;key 97/7;knob 2;close;~editor;");
}

TEST(VSTEffectBase, NullPointersAndBadSizesAreRefused)
{
    CFakeHost host;
    CLog log;
    auto* object = new CTestEffect(&CFakeHost::Callback, log);
    object->setEditor(new CTestEditor(object, log));
    AEffect* effect = object->getAeffect();

    // Every opcode that writes through its pointer answers 0 without one.
    const VstInt32 writers[] = {effGetProgramName,
                                effSetProgramName,
                                effGetParamLabel,
                                effGetParamDisplay,
                                effGetParamName,
                                effEditGetRect,
                                effGetChunk,
                                effProcessEvents,
                                effGetProgramNameIndexed,
                                effGetInputProperties,
                                effGetOutputProperties,
                                effSetSpeakerArrangement,
                                effGetSpeakerArrangement,
                                effGetEffectName,
                                effGetVendorString,
                                effGetProductString,
                                effCanDo,
                                effString2Parameter,
                                effGetParameterProperties};
    for (VstInt32 opcode : writers)
        EXPECT_EQ(Dispatch(effect, opcode, 0, 0, nullptr), 0) << opcode;
    // A chunk needs both a pointer and a usable size, so a valid size does not help when the
    // pointer is null.
    EXPECT_EQ(Dispatch(effect, effSetChunk, 0, 16, nullptr), 0);
    char chunk[4] = {};
    EXPECT_EQ(Dispatch(effect, effSetChunk, 0, -1, chunk), 0);
    // The low 32 bits of this size are all zero, so cutting it to a 32-bit integer would turn it
    // into an innocent looking 0. It has to be refused before any such conversion.
    EXPECT_EQ(Dispatch(effect, effSetChunk, 0, VstIntPtr(1) << 40, chunk), 0);
    Dispatch(effect, effSetBlockSize, 0, -5);
    // The negative size is dropped and the earlier one stays. Nothing in this test set one, so
    // 1024 is what the effect started with.
    EXPECT_EQ(object->getBlockSize(), 1024);
    // Unknown opcodes answer 0.
    EXPECT_EQ(Dispatch(effect, 9999), 0);
    EXPECT_EQ(log.events.find("setChunk"), std::string::npos);

    // A record without object (a host calling after close) is ignored by every entry.
    AEffect orphan = *effect;
    // Only the copy loses its object. The original record keeps its own, so the effect can still
    // be closed at the end.
    orphan.object = nullptr;
    EXPECT_EQ(orphan.dispatcher(&orphan, effGetVstVersion, 0, 0, nullptr, 0), 0);
    orphan.setParameter(&orphan, 0, 1.0f);
    EXPECT_EQ(orphan.getParameter(&orphan, 0), 0.0f);
    // Null buffers with 16 frames would crash if the call were passed on to the effect, so
    // returning at all is the check.
    orphan.processReplacing(&orphan, nullptr, nullptr, 16);
    Dispatch(effect, effClose);
}

TEST(VSTEffectBase, TextCopyNeverWritesPastItsLimit)
{
    struct CCase
    {
        const char* source;
        size_t limit;
        const char* expected;
    };
    // The limit counts characters without the closing zero: with limit 4, "0123456789" becomes
    // "0123" and five bytes are written. A null source gives an empty text, and limit 0 still
    // writes the zero.
    const CCase cases[] = {
        {"Bypass", 23, "Bypass"}, {"0123456789", 4, "0123"}, {"", 8, ""}, {nullptr, 8, ""}, {"abc", 0, ""}};
    for (const auto& c : cases)
    {
        char buffer[32];
        std::memset(buffer, '#', sizeof(buffer));
        CopyVSTText(buffer, c.source, c.limit);
        EXPECT_STREQ(buffer, c.expected);
        // The bytes after the text and its zero must keep their '#', which rules out padding up to
        // the limit as well as writing past it.
        const size_t used = std::strlen(c.expected) + 1;
        for (size_t i = used; i < sizeof(buffer); ++i)
            ASSERT_EQ(buffer[i], '#') << "byte " << i << " written for limit " << c.limit;
    }
}

// With no host callback, questions to the host answer 0, null or false. An automated parameter
// change still takes effect in the effect itself, although there is nobody to tell.
TEST(VSTEffectBase, HostCallsWithoutCallbackAnswerNothing)
{
    CLog log;
    auto* object = new CTestEffect(nullptr, log);
    EXPECT_EQ(object->getMasterVersion(), 0);
    EXPECT_EQ(object->getTimeInfo(0xfe00), nullptr);
    EXPECT_FALSE(object->ioChanged());
    object->setParameterAutomated(0, 1.0f);
    EXPECT_EQ(object->getParameter(0), 1.0f);
    Dispatch(object->getAeffect(), effClose);
}

// What the effect throws (a plug-in it hosts, or an allocation that failed) never reaches the host through
// the record: a call that throws answers as one that did nothing, and a block that throws leaves silence.
TEST(VSTEffectBase, NothingThrownLeavesTheRecordsEntries)
{
    // The overrides throw different kinds of things, among them a plain int. A handler for
    // std::exception alone would let that one through, so the record's entries must catch
    // anything.
    class CThrowingEffect : public CTestEffect
    {
    public:
        using CTestEffect::CTestEffect;
        VstInt32 setChunk(void*, VstInt32, bool) override { throw std::runtime_error("a hosted plug-in failed"); }
        void processReplacing(float**, float** outputs, VstInt32) override
        {
            // One sample is written before the throw, so leaving the buffers as they are would not
            // pass as silence.
            outputs[0][0] = 9.0f;
            throw std::bad_alloc();
        }
        void setParameter(VstInt32, float) override { throw 7; }
        float getParameter(VstInt32) override { throw std::runtime_error("no value"); }
    };
    CFakeHost host;
    CLog log;
    AEffect* effect = (new CThrowingEffect(&CFakeHost::Callback, log))->getAeffect();
    char chunk[4] = {1, 2, 3, 4};
    EXPECT_EQ(Dispatch(effect, effSetChunk, 0, sizeof(chunk), chunk), 0);
    // The outputs start at 7, so zeros afterwards can only come from the entry clearing both
    // channels over all three frames.
    float left[3] = {1, 2, 3}, right[3] = {4, 5, 6}, outL[3] = {7, 7, 7}, outR[3] = {7, 7, 7};
    float* in[2] = {left, right};
    float* out[2] = {outL, outR};
    effect->processReplacing(effect, in, out, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(outL[i], 0.0f) << i;
        EXPECT_EQ(outR[i], 0.0f) << i;
    }
    effect->setParameter(effect, 0, 0.5f);
    EXPECT_EQ(effect->getParameter(effect, 0), 0.0f);
    // The effect answers on, and closes.
    EXPECT_EQ(Dispatch(effect, effGetVstVersion), 2400);
    // A failed call must not leave the effect unusable: closing it still works and frees the
    // object, to which the test kept no pointer except through the record.
    EXPECT_EQ(Dispatch(effect, effClose), 1);
}
