// The plug-in state shared by host chunks, preset files and undo steps, and the undo history over it.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/EmptyDataObject.h"
#include "core/NamedAttributes.h"
#include "math/Constant.h"
#include "tests/plugin/CoreTestSupport.h"
#include "tests/plugin/PluginTestSupport.h"

namespace CoreTest
{
namespace
{

// Position of a text in the document, npos when absent.
size_t Find(const std::string& text, const std::string& what) { return text.find(what); }

// The manager hands over an array that the caller must release with delete[]. It is copied into a
// string first, and a null name becomes an empty string.
std::string CurrentPresetName(CAudioPluginInternals& core)
{
    char* name = core.GetPresetsManager().GetCurrentPresetName();
    std::string result = name ? name : "";
    delete[] name;
    return result;
}

// Ownership is the same as for the name. A null path also becomes an empty string, which is how
// the tests recognise a preset that has no file.
std::string CurrentPresetPath(CAudioPluginInternals& core)
{
    char* path = core.GetPresetsManager().GetCurrentPresetPath();
    std::string result = path ? path : "";
    delete[] path;
    return result;
}

}  // namespace

TEST(CoreState, AChunkHoldsTheKeysInOrderAndNoPresetPath)
{
    CCoreHarness harness;
    const std::string chunk = WriteChunk(*harness.core);
    ASSERT_FALSE(chunk.empty());
    EXPECT_EQ(std::string::npos, chunk.find('\n'));  // compact
    const size_t version = Find(chunk, "version=\"4\"");
    const size_t name = Find(chunk, "progName=\"Default Settings\"");
    const size_t midiIn = Find(chunk, "MIDIInputDefault=\"");
    const size_t midiOut = Find(chunk, "MIDIOutputDefault=\"");
    const size_t params = Find(chunk, "<inputParams");
    const size_t model = Find(chunk, "<model");
    ASSERT_NE(std::string::npos, version);
    // Each comparison ties a key to the next one. A missing key has position npos, the largest
    // size_t, so one missing from the middle of the chain fails against its successor.
    EXPECT_LT(version, name);
    EXPECT_LT(name, midiIn);
    EXPECT_LT(midiIn, midiOut);
    EXPECT_LT(midiOut, params);
    EXPECT_LT(params, model);
    EXPECT_EQ(std::string::npos, Find(chunk, "currentPresetFilePath"));
    EXPECT_EQ(std::string::npos, Find(chunk, "MIDIInputSettings"));
    // Input strings and the internal DSP state are written only for a filter that has them. The
    // default harness has neither; the tests further down switch them on through the options.
    EXPECT_EQ(std::string::npos, Find(chunk, "inputStrings"));
    EXPECT_EQ(std::string::npos, Find(chunk, "internalDSPState"));
    EXPECT_EQ(std::string::npos, Find(chunk, "GUI"));
    // Every host parameter, "Bypass" with its metadata first.
    EXPECT_NE(std::string::npos, Find(chunk, "count=\"4\""));
    EXPECT_NE(std::string::npos, Find(chunk, "p0.meta"));
    // These are the default values of the four parameters; the third starts at 5, not at 0.
    for (const char* key : {"p0=\"0\"", "p1=\"0\"", "p2=\"5\"", "p3=\"0\""})
        EXPECT_NE(std::string::npos, Find(chunk, key)) << key;

    // An undo step also carries the path, right after the name.
    const std::string undo = WriteChunk(*harness.core, "Undo");
    const size_t path = Find(undo, "currentPresetFilePath");
    ASSERT_NE(std::string::npos, path);
    EXPECT_LT(Find(undo, "progName"), path);
    EXPECT_LT(path, Find(undo, "MIDIInputDefault"));
}

TEST(CoreState, APresetLeavesBypassAloneWhileChunksAndUndoStepsSetIt)
{
    struct SCase
    {
        const char* context;
        double expectedBypass;
    };
    // A null context stands for a plain host chunk. The same context is used for writing and for
    // reading back.
    const SCase cases[] = {{"Preset", 0.0}, {nullptr, 1.0}, {"Undo", 1.0}};
    for (const SCase& c : cases)
    {
        CCoreHarness harness;
        // Bypass is saved as 1 and then set to 0, so the final value tells whether the state
        // touched it: 0 means it was left alone, 1 that it was restored. The second parameter is
        // the control, which has to return to 0.5 in all three contexts.
        harness.params->At(0).SetValue(1.0);
        harness.params->At(1).SetValue(0.5);
        const std::string state = WriteChunk(*harness.core, c.context);
        harness.params->At(0).SetValue(0.0);
        harness.params->At(1).SetValue(0.0);

        ASSERT_TRUE(ReadChunk(*harness.core, state, c.context));
        // The context may be null, which must not be streamed as text, so a word replaces it in
        // the message.
        EXPECT_EQ(c.expectedBypass, harness.params->At(0).GetValue()) << (c.context ? c.context : "chunk");
        EXPECT_EQ(0.5, harness.params->At(1).GetValue());
    }
}

TEST(CoreState, MissingPartsGiveDefaultsOnACompleteStreamAndStayOnAPartialOne)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    // Saving gives the preset both a name and a path, so that keeping them and later losing them
    // can each be observed.
    ASSERT_TRUE(core.GetPresetsManager().SavePresetFile((harness.root + "/My Sound.preset").c_str()));
    harness.params->At(1).SetValue(0.4);
    harness.params->At(2).SetValue(9.0);

    // A partial stream without any value changes nothing.
    Serialization::CEmptyDataObject partial(true);
    // Reading succeeds although the object holds nothing: on a partial stream an absent value is
    // no error.
    EXPECT_TRUE(core.Deserialize(partial));
    EXPECT_EQ("My Sound", CurrentPresetName(core));
    EXPECT_EQ(0.4, harness.params->At(1).GetValue());

    // A complete one without "progName" names the preset "Default", forgets the path and resets inputs.
    ASSERT_TRUE(ReadChunk(core, "<?xml version=\"1.0\"?><Preset version=\"4\"/>"));
    EXPECT_EQ("Default", CurrentPresetName(core));
    EXPECT_EQ("", CurrentPresetPath(core));
    EXPECT_EQ(0.0, harness.params->At(1).GetValue());
    // Inputs return to their own defaults rather than to zero; for this parameter that is 5.
    EXPECT_EQ(5.0, harness.params->At(2).GetValue());
}

TEST(CoreState, ChunksThatAreNotPresetDocumentsAreRefusedAndChangeNothing)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    harness.params->At(1).SetValue(0.4);
    // The texts cover input that is no XML, a wrong root element, a tag cut short, empty input, a
    // repeated attribute and a root left open. The last one holds a usable p1 of 0.5 before the
    // point where it breaks off, so the parameter stays at 0.4 only if no value is applied before
    // the whole document has proved readable.
    const char* cases[] = {
        "not xml at all",
        "<?xml version=\"1.0\"?><GlobalSettings version=\"4\" progName=\"x\"/>",
        "<?xml version=\"1.0\"?><Preset version=\"4\"",
        "",
        // In the compact form of the chunks the plug-in gives, too.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><GlobalSettings version=\"4\" progName=\"x\"/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Preset version=\"4\" version=\"4\"/>",
        "<Preset version=\"4\"><inputParams p1=\"0.5\"/>",
    };
    // One core takes all the texts in turn, so a change left behind by any of them would be
    // noticed at once.
    for (const char* text : cases)
    {
        EXPECT_FALSE(core.ReadStateChunk(text, std::strlen(text))) << text;
        EXPECT_EQ(0.4, harness.params->At(1).GetValue()) << text;
        EXPECT_EQ("Default Settings", CurrentPresetName(core)) << text;
    }

    // After all the refusals a proper chunk must still be accepted. It is taken while the
    // parameter is 0.4, which the read then restores over 0.9. The caller owns the array and frees
    // it with delete[].
    char* chunk = core.CreateStateChunk();
    ASSERT_NE(nullptr, chunk);
    harness.params->At(1).SetValue(0.9);
    EXPECT_TRUE(core.ReadStateChunk(chunk, std::strlen(chunk)));
    EXPECT_EQ(0.4, harness.params->At(1).GetValue());
    delete[] chunk;
}

// A state whose preset name is far longer than any preset file's name (two megabytes here) is still read
// whole; the name is cut to the longest a file may have, between two characters, in both chunk forms.
TEST(CoreState, AnOverlongPresetNameIsCutBetweenCharactersAndTheRestOfTheStateApplies)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    std::string name = "a";
    while (name.size() < (size_t(2) << 20))
        name += "€";  // three bytes: 255 falls inside one after the leading "a"
    for (const char* declaration : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\"?>\n"})
    {
        SCOPED_TRACE(declaration);
        // Moves the parameter away from the stored 0.5 before each pass. Its value comes after the
        // long name in the document, so finding 0.5 proves that reading went on past the name.
        harness.params->At(1).SetValue(0.1);
        const std::string chunk = std::string(declaration) + "<Preset version=\"4\" progName=\"" + name +
                                  "\"><inputParams count=\"3\" p1=\"0.5\"/></Preset>";
        EXPECT_TRUE(core.ReadStateChunk(chunk.data(), chunk.size()));
        EXPECT_EQ(0.5, harness.params->At(1).GetValue());
        const std::string kept = CurrentPresetName(core);
        // The name is one byte followed by three-byte characters, so it can only be cut at 1 + 3n
        // bytes. With a limit of 255, n = 84 gives 253, and one more character would make 256.
        EXPECT_EQ(kept.size(), size_t(253));
        EXPECT_EQ(kept, name.substr(0, 253));
    }
    // A name of the longest length a file may have stays whole.
    core.GetPresetsManager().SetCurrentPresetName(std::string(255, 'x').c_str());
    EXPECT_EQ(CurrentPresetName(core), std::string(255, 'x'));
    // A short name set after the longest one must leave no trace of it.
    core.GetPresetsManager().SetCurrentPresetName("Short");
    EXPECT_EQ(CurrentPresetName(core), "Short");
}

TEST(CoreState, AChunkReadsAlikeInItsOwnFormAndInOtherFormsOfTheSameDocument)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    harness.params->At(1).SetValue(0.4);
    harness.params->At(2).SetValue(7.0);
    char* given = core.CreateStateChunk();
    ASSERT_NE(nullptr, given);
    // Copied into a string so that the array can be freed at once; this text is the reference for
    // all the forms below.
    const std::string chunk = given;
    delete[] given;

    // The search resumes behind the inserted text, so a replacement that contained the searched
    // text would not be replaced again without end.
    const auto replaceAll = [](std::string text, const std::string& from, const std::string& to)
    {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // Variants that mean the same in XML: without a declaration, without an encoding, indented, in
    // single quotes, and with an empty element written as a pair of tags after a comment.
    const std::string forms[] = {
        chunk,
        replaceAll(chunk, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", ""),
        replaceAll(chunk, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\"?>"),
        replaceAll(chunk, "><", ">\n    <") + "\n",
        replaceAll(chunk, "\"", "'"),
        replaceAll(chunk, "<model/>", "<!-- edited --><model></model>"),
    };
    for (const std::string& form : forms)
    {
        // Both parameters are moved off the stored 0.4 and 7.0 before each form, so a read that
        // did nothing could not pass.
        harness.params->At(1).SetValue(0.9);
        harness.params->At(2).SetValue(1.0);
        ASSERT_TRUE(core.ReadStateChunk(form.data(), form.size())) << form;
        EXPECT_EQ(0.4, harness.params->At(1).GetValue()) << form;
        EXPECT_EQ(7.0, harness.params->At(2).GetValue()) << form;
        char* again = core.CreateStateChunk();
        ASSERT_NE(nullptr, again);
        // Writing the state again must give the original chunk byte for byte, whichever form was
        // read, so nothing of the form's layout is carried over.
        EXPECT_EQ(chunk, std::string(again)) << form;
        delete[] again;
    }
}

TEST(CoreState, WithoutTheSerializeOptionAChunkIsAnEmptyPresetDocument)
{
    CCoreHarness::SOptions options;
    options.plugin.serializeState = false;
    CCoreHarness harness(options);
    char* chunk = harness.core->CreateStateChunk();
    ASSERT_NE(nullptr, chunk);
    const std::string text = chunk;
    delete[] chunk;
    // The result is still a document with the preset root element, not null or an empty text; only
    // the content is left out.
    EXPECT_NE(std::string::npos, text.find("<Preset/>"));
    EXPECT_EQ(std::string::npos, text.find("progName"));
}

TEST(CoreState, MIDISettingsFollowTheGlobalDefaultsUnlessTheStateHoldsItsOwn)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    IMIDICCSetting& drive = core.GetMIDIController().GetInputSettings().Get(1);
    // Noted before any change, while the setting still follows the global defaults, for comparison
    // at the end.
    const int32_t globalNumber = drive.GetNumber();

    // With the default flag off, the state carries its own settings, one for each of the four
    // parameters. With the flag on it would rely on the global ones.
    core.GetDefaultInputMIDISettings().SetValue(false);
    drive.SetMIDIEnabled(true);
    drive.SetNumber(74);
    const std::string own = WriteChunk(core);
    EXPECT_NE(std::string::npos, own.find("MIDIInputDefault=\"0\""));
    EXPECT_NE(std::string::npos, own.find("settingCount=\"4\""));
    EXPECT_NE(std::string::npos, own.find("<setting1"));

    // Moves the live setting away from what was saved, so that 74 and the enabled flag can only
    // come back from the chunk.
    drive.SetNumber(3);
    drive.SetMIDIEnabled(false);
    ASSERT_TRUE(ReadChunk(core, own));
    EXPECT_EQ(74, drive.GetNumber());
    EXPECT_TRUE(drive.IsMIDIEnabled());

    // "MIDIInputDefault" true: the global defaults, whatever the state's settings say.
    std::string followDefaults = own;
    // The 20 is the length of the searched text: 16 letters, the equals sign, two quotes and the
    // digit. The stored settings with number 74 stay in the document, so the test shows that the
    // flag outweighs them.
    followDefaults.replace(followDefaults.find("MIDIInputDefault=\"0\""), 20, "MIDIInputDefault=\"1\"");
    ASSERT_TRUE(ReadChunk(core, followDefaults));
    EXPECT_TRUE(core.GetDefaultInputMIDISettings().GetValue());
    EXPECT_EQ(globalNumber, drive.GetNumber());
    EXPECT_FALSE(drive.IsMIDIEnabled());
}

TEST(CoreState, InputObjectsTravelWithTheStateAndOldVersionsResetThem)
{
    CCoreHarness::SOptions options;
    // Gives the filter input strings and curves, which the default harness does not have.
    options.filter.objects = true;
    CCoreHarness harness(options);
    CAudioPluginInternals& core = *harness.core;
    core.GetInputStrings().GetItem(0).SetValue("saved");
    const Math::CConstantFunction curve(2.5);
    core.GetInputCurves().GetItem(0).SetValue(curve);
    const std::string state = WriteChunk(core);
    EXPECT_NE(std::string::npos, state.find("<inputStrings"));
    EXPECT_NE(std::string::npos, state.find("<inputCurves"));

    auto label = [&] {
        char* text = core.GetInputStrings().GetItem(0).CreateValue();
        std::string result = text;
        delete[] text;
        return result;
    };
    // The curve is created anew for each call and belongs to the caller. A constant function gives
    // 2.5 at any position, so a single sample is enough to tell it from the default curve, which
    // has another value at 0.3.
    auto shape = [&] {
        Math::IFunction* function = core.GetInputCurves().GetItem(0).CreateValue();
        const double value = function->Evaluate(0.3);
        delete function;
        return value;
    };

    // Puts the defaults back first, so that "saved" and 2.5 can only come from the state read
    // next.
    core.ResetInputObjectsToDefaults();
    EXPECT_EQ("abc", label());
    ASSERT_TRUE(ReadChunk(core, state));
    EXPECT_EQ("saved", label());
    EXPECT_EQ(2.5, shape());

    // A version 2 state from a file predates the input objects: they return to their defaults.
    std::string old = state;
    // The searched text is 11 characters long. An XML declaration, whose version is 1.0, does not
    // match it, so only the version of the preset changes. The saved string and curve are still in
    // the document, but the older version number makes the reader ignore them.
    old.replace(old.find("version=\"4\""), 11, "version=\"2\"");
    ASSERT_TRUE(ReadChunk(core, old));
    EXPECT_EQ("abc", label());
    EXPECT_NE(2.5, shape());
}

TEST(CoreState, TheInternalDSPStateIsSavedAndRestored)
{
    CCoreHarness::SOptions options;
    options.filter.internalState = true;
    CCoreHarness harness(options);
    // The state is reached by reference, so the test writes straight into the filter's own data
    // and later clears it the same way.
    harness.filter->GetState().x = 3.5;
    const std::string state = WriteChunk(*harness.core);
    EXPECT_NE(std::string::npos, state.find("<internalDSPState x=\"3.5\""));
    harness.filter->GetState().x = 0;
    ASSERT_TRUE(ReadChunk(*harness.core, state));
    EXPECT_EQ(3.5, harness.filter->GetState().x);
}

TEST(CoreUndo, TwoChangesUndoneAndRedoneRestoreTheExactValues)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    Serialization::CIncrementalHistoryManager& history = core.GetHistory();
    EXPECT_EQ(128, history.GetMaxDepth());
    EXPECT_TRUE(history.IsIncremental());

    // A step is the difference between two saved states, so the starting point has to be saved
    // before the first change. Three saves therefore give two steps to undo.
    history.SaveState();
    harness.params->At(1).SetValue(0.123456789);
    history.SaveState();
    harness.params->At(1).SetValue(0.987654321);
    // Three parameters change between two saves, so one undo has to take all of them back
    // together.
    harness.params->At(2).SetValue(7.25);
    harness.params->At(0).SetValue(1.0);
    history.SaveState();

    history.Undo();
    // The comparison is exact on purpose: the history must keep every digit of the value, without
    // rounding it.
    EXPECT_EQ(0.123456789, harness.params->At(1).GetValue());
    EXPECT_EQ(5.0, harness.params->At(2).GetValue());
    EXPECT_EQ(0.0, harness.params->At(0).GetValue());  // undo steps are not presets: bypass follows
    history.Undo();
    EXPECT_EQ(0.0, harness.params->At(1).GetValue());
    // The first saved state is the beginning of the history, so nothing remains before it.
    EXPECT_FALSE(history.CanUndo());
    history.Redo();
    EXPECT_EQ(0.123456789, harness.params->At(1).GetValue());
    EXPECT_EQ(5.0, harness.params->At(2).GetValue());
    history.Redo();
    EXPECT_EQ(0.987654321, harness.params->At(1).GetValue());
    EXPECT_EQ(7.25, harness.params->At(2).GetValue());
    EXPECT_EQ(1.0, harness.params->At(0).GetValue());
}

TEST(CoreUndo, AnUndoStepRestoresThePresetPath)
{
    CCoreHarness harness;
    CAudioPluginInternals& core = *harness.core;
    Serialization::CIncrementalHistoryManager& history = core.GetHistory();
    const std::string path = harness.root + "/Warm.preset";
    ASSERT_TRUE(core.GetPresetsManager().SavePresetFile(path.c_str()));
    // Each save of a preset file is followed by a saved state. The undo goes from the second state
    // to this one, and name and path must return together.
    history.SaveState();
    ASSERT_TRUE(core.GetPresetsManager().SavePresetFile((harness.root + "/Cold.preset").c_str()));
    history.SaveState();
    history.Undo();
    EXPECT_EQ("Warm", CurrentPresetName(core));
    EXPECT_EQ(path, CurrentPresetPath(core));
}

}  // namespace CoreTest

namespace CoreTest
{
namespace
{

// Replaces only the first occurrence. A missing text is reported as a failure, since a silently
// unchanged state would make the test check something else. EXPECT is used because ASSERT cannot
// return from a function that gives a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Values read from a chunk, a preset file or an undo step go through their descriptors: clamped into the
// range, snapped for integer kinds, and a value that is no number leaves its parameter as it was.
TEST(CoreState, StoredValuesGoThroughTheDescriptors)
{
    // Finite values are clamped and, for the integer kind, rounded: 1000 becomes 1, -1e300 becomes
    // 0, 2.6 becomes 3, 3.4 becomes 3, and 1e9 becomes 4. Infinities count as no number, just like
    // nan, so "-inf" leaves the 0.25 in place instead of being clamped to 0.
    struct SValues
    {
        const char* drive;  // 0..1, real
        const char* tone;   // 0..10, real
        const char* mode;   // 0..4, integer
        double expectedDrive;
        double expectedTone;
        double expectedMode;
    };
    // The parameters hold 0.25, 2.5 and 1 before each read.
    const SValues values[] = {
        {"1000", "nan", "2.6", 1.0, 2.5, 3.0},
        {"-1e300", "inf", "-7", 0.0, 2.5, 0.0},
        {"-inf", "-nan", "1e9", 0.25, 2.5, 4.0},
        {"0.5", "7.5", "3.4", 0.5, 7.5, 3.0},
    };
    enum EPath
    {
        kChunk,
        kPresetChunk,
        kUndoStep,
        kPresetFile
    };
    // Each way of reading is combined with each row, and each combination gets a fresh harness, so
    // no value is left over from the one before.
    for (EPath path : {kChunk, kPresetChunk, kUndoStep, kPresetFile})
        for (const SValues& v : values)
        {
            SCOPED_TRACE(std::to_string(int(path)) + " " + v.drive + " " + v.tone + " " + v.mode);
            CCoreHarness harness;
            CAudioPluginInternals& core = *harness.core;
            // A preset file uses the null context too: its text is written like a host chunk and
            // differs only in being loaded from disk.
            const char* context = path == kPresetChunk ? "Preset" : path == kUndoStep ? "Undo" : nullptr;
            std::string state = WriteChunk(core, context);
            // The replacements look for the default values 0, 5 and 0, so the state has to be
            // written before the parameters are changed.
            state = Replaced(state, "p1=\"0\"", std::string("p1=\"") + v.drive + "\"");
            state = Replaced(state, "p2=\"5\"", std::string("p2=\"") + v.tone + "\"");
            state = Replaced(state, "p3=\"0\"", std::string("p3=\"") + v.mode + "\"");
            // These values differ from the defaults on purpose. A parameter that was left alone
            // shows 0.25 or 2.5, while one reset to its default would show 0 or 5.
            harness.params->At(1).SetValue(0.25);
            harness.params->At(2).SetValue(2.5);
            harness.params->At(3).SetValue(1.0);

            if (path == kPresetFile)
            {
                const std::string file = harness.root + "/Hostile.preset";
                Tarsk::PluginTests::WriteTextFile(file, state);
                EXPECT_TRUE(core.GetPresetsManager().LoadPresetFile(file.c_str()));
                EXPECT_EQ(state, Tarsk::PluginTests::ReadTextFile(file));  // the file is not rewritten
            }
            else
                ASSERT_TRUE(ReadChunk(core, state, context));
            EXPECT_EQ(v.expectedDrive, harness.params->At(1).GetValue());
            EXPECT_EQ(v.expectedTone, harness.params->At(2).GetValue());
            EXPECT_EQ(v.expectedMode, harness.params->At(3).GetValue());
        }
}

}  // namespace CoreTest
