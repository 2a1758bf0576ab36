/*
 * Tests the default settings a plug-in process keeps in one XML file and the configuration object
 * that owns them. The fixture builds paths from a made-up library location and a settings object
 * over those paths; Build must run before Save or Load wherever a test looks at the controller
 * lists, because loading fills entries that exist and does not create them. Most tests write a
 * file by hand, set differing values in memory, load, and check which values came from the file,
 * which fell back to a default and which were left alone. The last two tests cover one-time
 * initialisation from several threads and the single configuration per process.
 */
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "core/XmlDataObject.h"
#include "plugin/AudioPluginConfig.h"
#include "plugin/AudioPluginDefaultSettings.h"
#include "plugin/MIDIController.h"
#include "plugin/PluginProductInfo.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/CountingReadStream.h"

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
using namespace Tarsk::PluginTests;

namespace
{

const std::string kLibrary = "/t/VH Fulminor VST.so";
// The data folder expected for kLibrary: the same folder and base name, with " data" in place of
// ".so". Expected skin paths are built from it, so both constants have to change together.
const std::string kData = "/t/VH Fulminor VST data";

// Takes ownership of a string returned through a char* out-parameter and frees it with delete[].
// Null becomes the visible text "<null>", since building a std::string from a null pointer is
// undefined; a comparison then fails with a readable message.
std::string TakeText(char* text)
{
    std::string result = text ? text : "<null>";
    delete[] text;
    return result;
}

// Members are constructed in declaration order: m_config first, then m_paths, then m_settings,
// which is built from m_paths. Moving m_settings above m_paths would hand it an object that does
// not exist yet.
class AudioPluginDefaultSettingsTest : public ::testing::Test
{
protected:
    AudioPluginDefaultSettingsTest() : m_paths(&GetPluginPackageInfo(), kLibrary.c_str()), m_settings(m_paths) {}

    std::string GetFile() const { return m_paths.GetGlobalSettingsFilePath(); }

    // Two inputs ("Bypass" first) and one output, as a tiny plug-in would have.
    void Build()
    {
        m_inputs.Add(0.0, 1.0);
        m_inputs.Add(-60.0, 6.0);
        m_outputs.Add(-90.0, 0.0);
        m_settings.BuildDefaultCCSettings(m_inputs, m_outputs);
    }

    // Copies the current lists into a fresh controller sized from the settings' own counts, so
    // every entry has a place. The result is a copy: after another Load a test has to take a new
    // snapshot to see the change.
    std::unique_ptr<CMIDIController> Snapshot() const
    {
        auto controller = std::make_unique<CMIDIController>(m_settings.GetInputCCSettingsCount(),
                                                            m_settings.GetOutputCCSettingsCount());
        m_settings.GetInputCCSettings(controller->GetInputSettings());
        m_settings.GetOutputCCSettings(controller->GetOutputSettings());
        return controller;
    }

    CConfigHome m_config;
    CAudioPluginDllFilePaths m_paths;
    CAudioPluginDefaultSettings m_settings;
    CParamInfoList m_inputs;
    CParamInfoList m_outputs;
};

}  // namespace

// Pins the exact text of the document, attribute order and indentation included, so any change of
// format shows up here. The defaults appear in it too: refresh rate 50, program change channel -1,
// inputs numbered from 0 on channel 0, outputs from 1 on channel 1.
TEST_F(AudioPluginDefaultSettingsTest, SavesTheGlobalSettingsDocument)
{
    Build();
    EXPECT_TRUE(m_settings.Save());
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<GlobalSettings version=\"4\" skinFile=\"Skins/default.xml\" outputRefreshRate=\"50\" "
        "programChangeChannel=\"-1\">\n"
        "    <inputCCSettings itemCount=\"2\">\n"
        "        <item0 channel=\"0\" version=\"3\" number=\"0\" midiEnabled=\"0\" automationEnabled=\"1\" "
        "curve=\"Linear\" min=\"0\" max=\"1\" type=\"CC\"/>\n"
        "        <item1 channel=\"0\" version=\"3\" number=\"1\" midiEnabled=\"0\" automationEnabled=\"1\" "
        "curve=\"Linear\" min=\"-60\" max=\"6\" type=\"CC\"/>\n"
        "    </inputCCSettings>\n"
        "    <outputCCSettings itemCount=\"1\">\n"
        "        <item0 channel=\"1\" version=\"3\" number=\"1\" midiEnabled=\"0\" automationEnabled=\"0\" "
        "curve=\"Linear\" min=\"-90\" max=\"0\" type=\"CC\"/>\n"
        "    </outputCCSettings>\n"
        "</GlobalSettings>\n";
    EXPECT_EQ(expected, ReadTextFile(GetFile()));
    // Octal 0700: the preferences folder that Save leaves behind can be entered, read and written
    // by its owner alone.
    EXPECT_EQ(0700, GetMode(m_paths.GetPreferencesFolder()));
}

// Checks the rule that spreads inputs over MIDI channels. A list that fits into 128 controllers
// uses channel 0; a longer one uses channel index / 128 + 1 and number index % 128, with the
// channel wrapping after 16. Entry 2047 gives 2047 / 128 = 15, so channel 16, number 127; entry
// 2048 gives 16, which wraps to channel 1, number 0.
TEST_F(AudioPluginDefaultSettingsTest, DefaultInputAssignments)
{
    const struct
    {
        int32_t count;
        int32_t index;
        int32_t channel;
        int32_t number;
    } cases[] = {
        {128, 0, 0, 0},   {128, 127, 0, 127},                    // up to 128 inputs: any channel
        {129, 0, 1, 0},   {129, 127, 1, 127}, {129, 128, 2, 0},  // more: 128 per channel
        {2049, 2047, 16, 127}, {2049, 2048, 1, 0},               // after channel 16 comes channel 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " inputs, entry " + std::to_string(c.index));
        // A list of this many descriptors. It is rebuilt per case because the total count, not
        // just the index, decides the channel: entry 127 is on channel 0 among 128 inputs and on
        // channel 1 among 129.
        CParamInfoList inputs(c.count);
        CParamInfoList outputs;
        m_settings.BuildDefaultCCSettings(inputs, outputs);
        CMIDIController controller(c.count, 0);
        m_settings.GetInputCCSettings(controller.GetInputSettings());
        const IMIDICCSetting& setting = controller.GetConstInputSettings().Get(c.index);
        EXPECT_EQ(c.channel, setting.GetChannel());
        EXPECT_EQ(c.number, setting.GetNumber());
        EXPECT_FALSE(setting.IsMIDIEnabled());
        EXPECT_TRUE(setting.IsAutomationEnabled());
        // The range of a default assignment is that of the parameter itself, so the controller's
        // full travel covers the full parameter.
        EXPECT_EQ(inputs.Get(c.index).GetMin(), setting.GetMin());
        EXPECT_EQ(inputs.Get(c.index).GetMax(), setting.GetMax());
    }
}

// Outputs follow the same 128-per-channel layout shifted by one: position index + 1 is split into
// channel and number. Entry 126 has position 127 and stays on channel 1; entry 127 has position
// 128 and opens channel 2 at number 0. Unlike inputs, even a short list gets numbered channels,
// and automation is off.
TEST_F(AudioPluginDefaultSettingsTest, DefaultOutputAssignmentsStartAtControllerOne)
{
    CParamInfoList inputs;
    // Long enough to pass the wrap: entry 2047 has position 2048 = 16 * 128, which leads back to
    // channel 1, number 0.
    CParamInfoList outputs(2050);
    m_settings.BuildDefaultCCSettings(inputs, outputs);
    CMIDIController controller(0, 2050);
    m_settings.GetOutputCCSettings(controller.GetOutputSettings());
    const struct
    {
        int32_t index;
        int32_t channel;
        int32_t number;
    } cases[] = {{0, 1, 1}, {126, 1, 127}, {127, 2, 0}, {2046, 16, 127}, {2047, 1, 0}};
    for (const auto& c : cases)
    {
        const IMIDICCSetting& setting = controller.GetConstOutputSettings().Get(c.index);
        EXPECT_EQ(c.channel, setting.GetChannel()) << c.index;
        EXPECT_EQ(c.number, setting.GetNumber()) << c.index;
        EXPECT_FALSE(setting.IsAutomationEnabled());
        EXPECT_EQ(outputs.Get(c.index).GetMax(), setting.GetMax());
    }
}

// The version attribute decides which values are read, whatever else the file contains. Each file
// here carries both a rate of 25 and a channel of 7, so a result of 50 or -1 shows that the
// attribute was present and passed over because of the version.
TEST_F(AudioPluginDefaultSettingsTest, OlderFilesGetTheDefaultsOfWhatTheyLack)
{
    Build();
    const struct
    {
        const char* version;
        double rate;
        int32_t channel;
    } cases[] = {
        {"", 50.0, -1},                       // no version: neither value is read
        {"version=\"2\" ", 50.0, -1},
        {"version=\"3\" ", 25.0, -1},         // the rate came with version 3
        {"version=\"4\" ", 25.0, 7},          // the channel with version 4
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        WriteTextFile(GetFile(), std::string("<GlobalSettings ") + c.version +
                                     "outputRefreshRate=\"25\" programChangeChannel=\"7\"/>");
        // A value that is neither the default nor the one in the file. A result of -1 therefore
        // proves that Load put the channel back, not that it was left alone.
        m_settings.SetProgramChangeChannel(3);
        EXPECT_TRUE(m_settings.Load());
        EXPECT_EQ(c.rate, m_settings.GetOutputRefreshRate());
        EXPECT_EQ(c.channel, m_settings.GetProgramChangeChannel());
        // None of these files has a skinFile attribute, so the factory skin is expected for each
        // version.
        EXPECT_EQ(kData + "/Skins/default.xml", TakeText([&] {
                      char* skin = nullptr;
                      m_settings.GetSkinFile(skin);
                      return skin;
                  }()));
    }
}

// Skin paths below the factory data folder are stored relative to it and made absolute again on
// reading, so the file stays valid if the data folder moves. Paths elsewhere are stored unchanged.
TEST_F(AudioPluginDefaultSettingsTest, SkinPathsRelativeToTheFactoryFolder)
{
    Build();
    // The second row also shows the clean-up before the comparison: the doubled slash and the
    // backslash in "//Skins\\dark.xml" still count as inside the folder, and the stored form is
    // "Skins/dark.xml".
    const struct
    {
        std::string skin;
        const char* stored;
        std::string readBack;
    } cases[] = {
        {kData + "/Skins/default.xml", "Skins/default.xml", kData + "/Skins/default.xml"},
        {kData + "//Skins\\dark.xml", "Skins/dark.xml", kData + "/Skins/dark.xml"},
        {"/home/me/skins/mine.xml", "/home/me/skins/mine.xml", "/home/me/skins/mine.xml"},
        // Another folder that only differs in letter case is another folder here.
        {"/t/vh fulminor vst data/Skins/x.xml", "/t/vh fulminor vst data/Skins/x.xml",
         "/t/vh fulminor vst data/Skins/x.xml"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.skin);
        m_settings.SetSkinFile(c.skin.c_str());
        ASSERT_TRUE(m_settings.Save());
        const std::string file = ReadTextFile(GetFile());
        EXPECT_NE(std::string::npos, file.find(std::string("skinFile=\"") + c.stored + "\"")) << file;
        // Overwrites the value in memory between Save and Load; without this the read-back check
        // would pass even if Load ignored the attribute.
        m_settings.SetSkinFile("/changed.xml");
        m_settings.Load();
        char* skin = nullptr;
        m_settings.GetSkinFile(skin);
        EXPECT_EQ(c.readBack, TakeText(skin));
    }

    WriteTextFile(GetFile(), "<GlobalSettings version=\"4\" skinFile=\"\"/>");
    m_settings.Load();
    char* skin = nullptr;
    m_settings.GetSkinFile(skin);
    EXPECT_EQ(kData + "/", TakeText(skin));
}

// The lists' sizes come from Build, not from the file. Items are matched by the index in their
// element name, so item1 lands in entry 1 although no item0 precedes it.
TEST_F(AudioPluginDefaultSettingsTest, StoredListsFillWhatTheyHold)
{
    Build();
    // One stored input entry (the others keep their defaults); a stored output item past the list is
    // ignored, and so is the stored count.
    WriteTextFile(GetFile(),
                  "<GlobalSettings version=\"4\" outputRefreshRate=\"30\" programChangeChannel=\"0\">"
                  "<inputCCSettings itemCount=\"9\"><item1 channel=\"4\" version=\"3\" number=\"22\" "
                  "midiEnabled=\"1\" automationEnabled=\"0\" curve=\"Exp\" min=\"-6\" max=\"0\" type=\"CC\"/>"
                  "</inputCCSettings>"
                  "<outputCCSettings><item5 channel=\"9\"/></outputCCSettings></GlobalSettings>");
    EXPECT_TRUE(m_settings.Load());
    std::unique_ptr<CMIDIController> controller = Snapshot();
    const IMIDICCSetting& bypass = controller->GetConstInputSettings().Get(0);
    const IMIDICCSetting& gain = controller->GetConstInputSettings().Get(1);
    EXPECT_EQ(0, bypass.GetChannel());
    EXPECT_EQ(0, bypass.GetNumber());
    EXPECT_EQ(4, gain.GetChannel());
    EXPECT_EQ(22, gain.GetNumber());
    EXPECT_TRUE(gain.IsMIDIEnabled());
    // The curve is stored by name and held as an index; "Exp" is read as 7.
    EXPECT_EQ(7, gain.GetCurve());
    EXPECT_EQ(-6.0, gain.GetMin());
    // The stored output item has index 5 and the list has one entry, so nothing is taken and entry
    // 0 keeps its default channel.
    EXPECT_EQ(1, controller->GetConstOutputSettings().Get(0).GetChannel());
    // The file claims nine inputs, yet the count stays at the two that Build made.
    EXPECT_EQ(2, m_settings.GetInputCCSettingsCount());
    EXPECT_EQ(30.0, m_settings.GetOutputRefreshRate());
    EXPECT_EQ(0, m_settings.GetProgramChangeChannel());

    // Loading again starts from the defaults: an entry missing now is back at its default.
    WriteTextFile(GetFile(), "<GlobalSettings version=\"4\"/>");
    m_settings.Load();
    controller = Snapshot();
    EXPECT_EQ(0, controller->GetConstInputSettings().Get(1).GetChannel());
    EXPECT_EQ(1, controller->GetConstInputSettings().Get(1).GetNumber());
    EXPECT_EQ(50.0, m_settings.GetOutputRefreshRate());
}

// Two kinds of bad input. Text that does not parse, or has another root element, makes Load return
// false; a well-formed document with unusable values makes it return true, and just those values
// are refused.
TEST_F(AudioPluginDefaultSettingsTest, BadFilesGiveTheDefaultsAndStayUntouched)
{
    Build();
    const std::string goodFile = "<GlobalSettings version=\"4\" outputRefreshRate=\"30\"/>";
    const struct
    {
        const char* name;
        std::string content;
        bool loaded;
        double rate;
        int32_t channel;
    } cases[] = {
        {"truncated", "<GlobalSettings version=\"4\" outputRefreshRate=\"30\"", false, 50.0, 5},
        {"not XML", "\x01\x02 garbage \xff", false, 50.0, 5},
        {"empty", "", false, 50.0, 5},
        {"foreign root", "<Preset version=\"4\" skinFile=\"/evil.xml\" outputRefreshRate=\"30\"/>", false, 50.0, 5},
        // Values that would break the output refresh or name no channel are not taken; a rate of 0 (every
        // block publishes) is.
        {"zero rate", "<GlobalSettings version=\"4\" outputRefreshRate=\"0\" programChangeChannel=\"99\"/>", true,
         0.0, 5},
        {"negative rate", "<GlobalSettings version=\"4\" outputRefreshRate=\"-1\"/>", true, 50.0, 5},
        {"NaN rate", "<GlobalSettings version=\"4\" outputRefreshRate=\"nan\" programChangeChannel=\"-7\"/>", true,
         50.0, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These three differ from the defaults and from the file contents, so each check below can
        // tell a reset from a leftover.
        m_settings.SetOutputRefreshRate(40.0);
        m_settings.SetSkinFile("/before.xml");
        m_settings.SetProgramChangeChannel(5);
        WriteTextFile(GetFile(), c.content);
        EXPECT_EQ(c.loaded, m_settings.Load());
        EXPECT_EQ(c.rate, m_settings.GetOutputRefreshRate());
        EXPECT_EQ(c.channel, m_settings.GetProgramChangeChannel());
        char* skin = nullptr;
        m_settings.GetSkinFile(skin);
        EXPECT_EQ(kData + "/Skins/default.xml", TakeText(skin));
        EXPECT_EQ(c.content, ReadTextFile(GetFile()));  // reading never rewrites the file
    }

    // A missing file: the defaults, and no file appears.
    std::remove(GetFile().c_str());
    m_settings.SetOutputRefreshRate(40.0);
    EXPECT_FALSE(m_settings.Load());
    EXPECT_EQ(50.0, m_settings.GetOutputRefreshRate());
    // GetMode answers -1 for a path where no file exists.
    EXPECT_EQ(-1, GetMode(GetFile()));
}

// A file that declares more trusted skin folders than it holds: the folders it holds are taken, up to the
// first gap or relative entry, the load says what was malformed, and the work follows what is there (before,
// a huge count made every new instance loop for minutes).
TEST_F(AudioPluginDefaultSettingsTest, DeclaredCountsAboveWhatTheFileHolds)
{
    Build();
    // Places the given folder attributes in an otherwise good document. The input list also
    // declares 2147483647 items and holds none, so the read limit below covers both kinds of
    // declared count. The rate of 30 shows that reading goes on after a malformed folder list.
    auto file = [](const std::string& folders)
    {
        return "<GlobalSettings version=\"4\" outputRefreshRate=\"30\" programChangeChannel=\"0\">"
               "<trustedSkinFolders " +
               folders + "/><inputCCSettings itemCount=\"2147483647\"/></GlobalSettings>";
    };
    std::string many = "count=\"2147483647\"";
    for (int i = 0; i < 20; ++i)
        many += " folder" + std::to_string(i) + "=\"/f" + std::to_string(i) + "\"";
    // Sixteen folders are the most that are kept. Of the twenty in the file, /f0 to /f15 are
    // expected, and no problem is reported: the list stopped at the limit, not at a gap.
    std::vector<std::string> first16;
    for (int i = 0; i < 16; ++i)
        first16.push_back("/f" + std::to_string(i));
    const struct
    {
        const char* name;
        std::string folders;
        std::vector<std::string> taken;
        std::string problem;
    } cases[] = {
        {"huge count, two folders",
         "count=\"2147483647\" folder0=\"/a\" folder1=\"/b\"",
         {"/a", "/b"},
         "The list of trusted skin folders declares 2147483647 entries and holds 2"},
        {"a gap ends the list",
         "count=\"3\" folder0=\"/a\" folder2=\"/c\"",
         {"/a"},
         "The list of trusted skin folders declares 3 entries and holds 1"},
        {"so does a relative folder",
         "count=\"3\" folder0=\"/a\" folder1=\"b\" folder2=\"/c\"",
         {"/a"},
         "The list of trusted skin folders declares 3 entries and holds 1"},
        {"more than are kept", many, first16, ""},
        {"as many as it declares", "count=\"2\" folder0=\"/a\" folder1=\"/b\"", {"/a", "/b"}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteTextFile(GetFile(), file(c.folders));
        EXPECT_TRUE(m_settings.Load());
        EXPECT_EQ(m_settings.GetTrustedSkinFolders(), c.taken);
        // The problem text belongs to the latest load. The last rows expect it empty after rows
        // that set it, so a message must not survive into the next load.
        EXPECT_EQ(m_settings.GetLoadProblem(), c.problem);
        EXPECT_EQ(30.0, m_settings.GetOutputRefreshRate());

        // Counted in reads, the work is that of what the file holds.
        Serialization::CXmlDataObject document("Root");
        const std::string text = file(c.folders);
        // Parsed a second time here because Load opens the file itself; calling DeSerialize on a
        // document of our own lets the reads be counted.
        ASSERT_TRUE(document.Parse(text.c_str(), text.size()));
        const int64_t reads = TarskTest::CountReads(document, 200,
                                                    [&](const Serialization::IReadDataStream& stream)
                                                    { m_settings.DeSerialize(stream); });
        // A bound on work instead of time, so the check does not depend on the machine. A loop
        // that followed the declared count would need about two thousand million reads.
        EXPECT_LE(reads, 200);
    }
}

// Checks which setters raise which event, and that a refused or unchanged value raises none. The
// counters are attached after Build, so events from building the lists are not counted.
TEST_F(AudioPluginDefaultSettingsTest, EventsOfTheSetters)
{
    Build();
    CEventCounter inputs(m_settings.GetInputCCSettingsChangedEvent());
    CEventCounter outputs(m_settings.GetOutputCCSettingsChangedEvent());
    CEventCounter spare(m_settings.GetSpareChangedEvent());
    CEventCounter rate(m_settings.GetOutputRefreshRateChangedEvent());

    // 50 is already the current rate, so setting it again is no change and stays silent.
    m_settings.SetOutputRefreshRate(50.0);
    EXPECT_EQ(0, rate.count);
    m_settings.SetOutputRefreshRate(25.0);
    EXPECT_EQ(1, rate.count);
    // Negative, NaN and infinite rates are dropped without an event, and the 25 set before
    // remains.
    for (double bad : {-5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        m_settings.SetOutputRefreshRate(bad);
    EXPECT_EQ(1, rate.count);
    EXPECT_EQ(25.0, m_settings.GetOutputRefreshRate());
    // 0: the outputs are due after every block.
    m_settings.SetOutputRefreshRate(0.0);
    EXPECT_EQ(2, rate.count);
    EXPECT_EQ(0.0, m_settings.GetOutputRefreshRate());
    m_settings.SetOutputRefreshRate(25.0);
    EXPECT_EQ(3, rate.count);

    m_settings.SetSkinFile("/x.xml");
    m_settings.SetProgramChangeChannel(3);
    EXPECT_EQ(3, m_settings.GetProgramChangeChannel());

    // Setting a list copies the common entries and raises the list's event, under the list's lock:
    // a listener may read the list again.
    CMIDIController controller(3, 1);
    // Entry 1 exists in both lists. The controller has three inputs and the settings two, so its
    // third entry has no counterpart and is left out of the copy.
    controller.GetInputSettings().Get(1).SetNumber(77);
    int32_t seenNumber = -1;
    // A listener that reads the list from inside the notification. It would hang if the lock held
    // during the event could not be taken again by the same thread, and would see the old number
    // if the event came before the copy.
    struct SReader
    {
        CAudioPluginDefaultSettings* settings;
        int32_t* seen;
        void Read()
        {
            CMIDIController copy(2, 0);
            settings->GetInputCCSettings(copy.GetInputSettings());
            *seen = copy.GetConstInputSettings().Get(1).GetNumber();
        }
    } reader{&m_settings, &seenNumber};
    Core::TCommand<SReader> readCommand(&reader, &SReader::Read);
    m_settings.GetInputCCSettingsChangedEvent()->AddListener(readCommand);
    m_settings.SetInputCCSettings(controller.GetConstInputSettings());
    // The command refers to locals of this test, while the settings belong to the fixture and
    // outlive them, so it has to be detached before the function ends.
    m_settings.GetInputCCSettingsChangedEvent()->RemoveAllListeners(&readCommand);
    EXPECT_EQ(77, seenNumber);
    m_settings.SetOutputCCSettings(controller.GetConstOutputSettings());

    EXPECT_EQ(1, inputs.count);
    EXPECT_EQ(1, outputs.count);
    // The setters for the rate, the skin, the program change channel and both lists have run by
    // now; none of them raises the spare event.
    EXPECT_EQ(0, spare.count);
    EXPECT_EQ(3, rate.count);
    EXPECT_EQ(2, m_settings.GetInputCCSettingsCount());  // never resized by a copy
}

// A round trip through the file, with values that all differ from the defaults, so a field lost on
// either side shows up as its default.
TEST_F(AudioPluginDefaultSettingsTest, SavedSettingsReadBack)
{
    Build();
    CMIDIController controller(2, 1);
    m_settings.GetInputCCSettings(controller.GetInputSettings());
    IMIDICCSetting& gain = controller.GetInputSettings().Get(1);
    gain.SetMIDIEnabled(true);
    gain.SetChannel(12);
    gain.SetCurve(0);
    m_settings.SetInputCCSettings(controller.GetConstInputSettings());
    m_settings.SetOutputRefreshRate(33.5);
    m_settings.SetProgramChangeChannel(16);
    m_settings.SetSkinFile("/somewhere/skin.xml");
    ASSERT_TRUE(m_settings.Save());

    // A second object over the same paths shares no memory with the first, so what it returns must
    // have come from the file. Its lists are built before Load because loading fills existing
    // entries.
    CAudioPluginDefaultSettings other(m_paths);
    other.BuildDefaultCCSettings(m_inputs, m_outputs);
    EXPECT_TRUE(other.Load());
    CMIDIController copy(2, 1);
    other.GetInputCCSettings(copy.GetInputSettings());
    EXPECT_TRUE(copy.GetConstInputSettings().Get(1).IsMIDIEnabled());
    EXPECT_EQ(12, copy.GetConstInputSettings().Get(1).GetChannel());
    EXPECT_EQ(0, copy.GetConstInputSettings().Get(1).GetCurve());
    EXPECT_EQ(33.5, other.GetOutputRefreshRate());
    EXPECT_EQ(16, other.GetProgramChangeChannel());
    char* skin = nullptr;
    other.GetSkinFile(skin);
    EXPECT_EQ("/somewhere/skin.xml", TakeText(skin));
}

namespace
{

// Counts how often the descriptors are read: once per build of the default lists.
class CCountingParamInfoList : public CParamInfoList
{
public:
    explicit CCountingParamInfoList(int32_t count) : CParamInfoList(count) {}
    const DataModel::Objects::IConstParamInfo& Get(int32_t index) const override
    {
        ++reads;
        return CParamInfoList::Get(index);
    }
    // Mutable because Get is const, and atomic because the instances run on several threads and
    // more than one could build if the one-time guard failed.
    mutable std::atomic<int> reads{0};
};

}  // namespace

// Four threads race through InitOnce on one configuration. One of them builds the lists and reads
// the file; the others must not return before that is finished, or they would work with empty
// lists and the default rate.
TEST(AudioPluginConfigTest, InitialisesOnceEvenFromConcurrentFirstInstances)
{
    CConfigHome config;
    CAudioPluginConfig pluginConfig(&GetPluginPackageInfo(), kLibrary.c_str());
    EXPECT_FALSE(pluginConfig.IsInitialized());
    EXPECT_STREQ((kData + "/Skins/default.xml").c_str(), pluginConfig.GetDataPaths().GetDefaultSkinFilePath());
    // Written before the first InitOnce, with a rate other than the default 50, so that 20 proves
    // the file was read.
    WriteTextFile(pluginConfig.GetDataPaths().GetGlobalSettingsFilePath(),
                  "<GlobalSettings version=\"4\" outputRefreshRate=\"20\"/>");

    CCountingParamInfoList inputs(40);
    CCountingParamInfoList outputs(3);
    std::vector<std::thread> instances;
    std::atomic<int> complete{0};
    for (int i = 0; i < 4; ++i)
        instances.emplace_back([&] {
            pluginConfig.InitOnce(inputs, outputs);
            // Whoever returns finds the lists built and the file read.
            if (pluginConfig.GetDefaultSettings().GetInputCCSettingsCount() == 40 &&
                pluginConfig.GetDefaultSettings().GetOutputRefreshRate() == 20.0)
                ++complete;
        });
    for (auto& thread : instances)
        thread.join();
    EXPECT_EQ(4, complete.load());
    // One read for each of the 40 descriptors means a single build; a second one would give 80.
    EXPECT_EQ(40, inputs.reads.load());
    EXPECT_EQ(3, outputs.reads.load());
    EXPECT_TRUE(pluginConfig.IsInitialized());

    // The file is read once per process: a later instance does not see it change.
    WriteTextFile(pluginConfig.GetDataPaths().GetGlobalSettingsFilePath(),
                  "<GlobalSettings version=\"4\" outputRefreshRate=\"10\"/>");
    pluginConfig.InitOnce(inputs, outputs);
    EXPECT_EQ(20.0, pluginConfig.GetDefaultSettings().GetOutputRefreshRate());
}

TEST(AudioPluginConfigTest, OneConfigurationPerProcess)
{
    std::vector<std::thread> threads;
    std::vector<CAudioPluginConfig*> seen(4, nullptr);
    // The index is captured by value because the loop goes on changing i while the thread starts.
    // Each thread writes its own slot of a vector that is not resized, so no lock is needed.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &GetAudioPluginConfig(&GetPluginPackageInfo()); });
    for (auto& thread : threads)
        thread.join();
    for (CAudioPluginConfig* config : seen)
        EXPECT_EQ(seen[0], config);
    // Later calls ignore their package information.
    const CPackageInfo other("Someone", "Else", "");
    EXPECT_EQ(seen[0], &GetAudioPluginConfig(&other));
    // Built over the test program's own location, its folders lie in the test home.
    const std::string preferences = seen[0]->GetDataPaths().GetPreferencesFolder();
    // Position 0 means the preferences path begins with the test home.
    EXPECT_EQ(0u, preferences.find(GetTestHome())) << preferences;
}
