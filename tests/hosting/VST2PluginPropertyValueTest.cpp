// The VST 2.4 plug-in property value: stored paths and the plug-ins folder preference, loading only from
// the plug-in folders, the state of a missing plug-in, relocation, and our own plug-in hosted through it.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VST2TestSupport.h"
#include "tests/support/ScopedEnvironment.h"
#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "datamodel/CaptureObjects.h"
#include "hosting/HostingObjectTypes.h"
#include "hosting/vst/VSTPluginPropertyValue.h"
#include "hosting/vst/VSTPresetFile.h"
#include "hosting/vst/VSTStateData.h"

namespace
{

using namespace Tarsk;
using Audio::VSTHost::CVSTPluginAdapter;
using Audio::VSTHost::CVSTPluginPropertyValue;
using Audio::VSTHost::CVSTPresetFile;
using Audio::VSTHost::CVSTStateData;
using Serialization::CMemDataObject;

class CVST2IncrementalObject : public CMemDataObject
{
public:
    bool IsIncremental() const override { return true; }
};

// Preferences holding named texts; each object handed out is the caller's own.
class CTestPreferences : public virtual Runtime::INamedObjectsFactory
{
public:
    std::map<std::string, std::string> texts;
    mutable DataModel::Objects::CCaptureString* last = nullptr;
    mutable int32_t created = 0;

    void* CreateObject(const char* name, const char* interfaceId, System::IThreadInvoker*) const override
    {
        auto found = texts.find(name);
        if (found == texts.end() || std::string(interfaceId) != DataModel::IConstCaptureString::kTypeId)
            return nullptr;
        ++created;
        last = new DataModel::Objects::CCaptureString(found->second.c_str());
        return static_cast<DataModel::IConstCaptureString*>(last);
    }
    bool ReleaseObject(void*, const char*) const override { return false; }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
};

std::string VST2PluginPropertyValueReadText(const CMemDataObject& data, const char* name)
{
    char* text = nullptr;
    if (!data.ReadString(name, text))
        return "<missing>";
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

bool IsMapped(const std::string& library)
{
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Writes the values as the nested object's own, one by one.
class CVST2PluginPropertyValueFlatState : public virtual Serialization::ISerialize
{
public:
    explicit CVST2PluginPropertyValueFlatState(CMemDataObject values) : m_values(std::move(values)) {}
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return m_values.WriteAllTo(stream); }

private:
    CMemDataObject m_values;
};

// A stored plug-in state as the adapter writes it: three parameter values.
CMemDataObject PluginState(int32_t uniqueID, float first)
{
    CMemDataObject state;
    state.WriteInt("version", 2);
    state.WriteBool("bypassed", false);
    state.WriteInt("uniqueID", uniqueID);
    for (int i = 0; i < 3; ++i)
        state.WriteDouble(("p" + std::to_string(i)).c_str(), double(first) + 0.125 * i);
    state.WriteInt("programNumber", 0);
    state.WriteString("programName", "Kept");
    return state;
}

// The values of the plug-in state stored under the key (none when it is missing).
CMemDataObject VST2PluginPropertyValueStoredState(const CMemDataObject& document, const std::string& key)
{
    CVSTStateData state;
    document.ReadObject(key.c_str(), state);
    return state.GetValues();
}

double StoredParam(const CMemDataObject& document, const std::string& key, int index)
{
    double value = -1.0;
    VST2PluginPropertyValueStoredState(document, key).ReadDouble(("p" + std::to_string(index)).c_str(), value);
    return value;
}

TEST(VSTPluginPropertyValuePaths, StoredPathsAreRelativeToThePluginsFolder)
{
    CVSTPluginPropertyValue value;
    EXPECT_EQ(value.GetPluginsFolder(), "/usr/lib/vst");
    struct PathCase
    {
        const char* path;
        const char* stored;
    };
    const PathCase stored[] = {
        {"/usr/lib/vst/Sub/Foo.so", "Sub/Foo"},
        {"/home/x/Foo.so", "/home/x/Foo"},
        {"/usr/lib//vst\\Foo.so", "Foo"},
        {"/USR/LIB/VST/Foo.so", "/USR/LIB/VST/Foo"},  // another folder to the file system
        {"/usr/lib/vstx/Foo.so", "/usr/lib/vstx/Foo"},
        {"/home/x.y/Foo", "/home/x.y/Foo"},
        {"/usr/lib/vst/Foo Bar.vst.so", "Foo Bar.vst"},
        // A file whose name starts with its only dot keeps it: stored as "", it would read back as no plug-in.
        {"/usr/lib/vst/.so", ".so"},
        {"/usr/lib/vst/Sub/.so", "Sub/.so"},
    };
    for (const PathCase& c : stored)
        EXPECT_EQ(value.MakeStoredPath(c.path), c.stored) << c.path;
    const PathCase resolved[] = {
        {"Foo", "/usr/lib/vst/Foo.so"},
        {"Sub/Foo", "/usr/lib/vst/Sub/Foo.so"},
        {"Sub\\\\Foo", "/usr/lib/vst/Sub/Foo.so"},
        {"/home/x/Foo", "/home/x/Foo.so"},
    };
    for (const PathCase& c : resolved)
        EXPECT_EQ(value.ResolveStoredPath(c.path), c.stored) << c.path;
    EXPECT_EQ(value.ResolveStoredPath(value.MakeStoredPath("/usr/lib/vst/Sub/Foo.so").c_str()),
              "/usr/lib/vst/Sub/Foo.so");
}

TEST(VSTPluginPropertyValuePaths, ThePreferenceReplacesThePluginsFolder)
{
    struct PreferenceCase
    {
        std::map<std::string, std::string> texts;
        const char* folder;
    };
    const PreferenceCase cases[] = {
        {{{"vst_plugins_path", "/opt/plug-ins"}}, "/opt/plug-ins"},
        {{{"vst_plugins_path_x64", "/opt/x64"}}, "/opt/x64"},
        {{{"vst_plugins_path", "/opt/plain"}, {"vst_plugins_path_x64", "/opt/x64"}}, "/opt/plain"},
        {{{"vst_plugins_path", "/opt//double\\slash/"}}, "/opt/double/slash/"},
        {{{"vst_plugins_path", ""}}, "/usr/lib/vst"},
        {{{"other", "/opt/other"}}, "/usr/lib/vst"},
    };
    for (const PreferenceCase& c : cases)
    {
        CTestPreferences preferences;
        preferences.texts = c.texts;
        CVSTPluginPropertyValue value;
        value.Connect(preferences);
        EXPECT_EQ(value.GetPluginsFolder(), c.folder) << c.folder;
    }

    CTestPreferences preferences;
    preferences.texts = {{"vst_plugins_path", "/opt/plug-ins"}};
    CVSTPluginPropertyValue value;
    value.Connect(preferences);
    value.Connect(preferences);  // already connected: kept
    EXPECT_EQ(preferences.created, 1);
    EXPECT_EQ(value.ResolveStoredPath("Foo"), "/opt/plug-ins/Foo.so");
    EXPECT_EQ(value.MakeStoredPath("/opt/plug-ins/Sub/Foo.so"), "Sub/Foo");
    EXPECT_EQ(value.MakeStoredPath("/usr/lib/vst/Foo.so"), "/usr/lib/vst/Foo");

    // The preference is read live and shared by copies.
    preferences.last->SetValue("/srv/vst");
    std::unique_ptr<CVSTPluginPropertyValue> copy(dynamic_cast<CVSTPluginPropertyValue*>(value.Clone()));
    EXPECT_EQ(copy->GetPluginsFolder(), "/srv/vst");
    value.Disconnect();
    EXPECT_FALSE(value.IsConnectedToPreferences());
    EXPECT_EQ(value.GetPluginsFolder(), "/usr/lib/vst");
    EXPECT_EQ(copy->GetPluginsFolder(), "/srv/vst");
}

// The folders a stored plug-in may be loaded from: the Linux conventions for VST 2.4 plug-ins, the user's
// own folders and both search-path variables.
TEST(VSTPluginPropertyValuePaths, SearchFoldersFollowTheLinuxConventions)
{
    TarskTest::CScopedEnvironment environment;
    environment.Set("HOME", "/home/u");
    environment.Set("VST_PATH", "/opt/a:relative:/opt/b");
    environment.Set("LXVST_PATH", "/opt/c");
    CVSTPluginPropertyValue value;
    const std::vector<std::string> folders = value.GetPluginFolders();
    for (const char* folder : {"/usr/lib/vst", "/usr/lib/lxvst", "/usr/local/lib/vst", "/usr/local/lib/lxvst",
                               "/home/u/.vst", "/home/u/.lxvst", "/opt/a", "/opt/b", "/opt/c"})
        EXPECT_NE(std::find(folders.begin(), folders.end(), folder), folders.end()) << folder;
    EXPECT_EQ(std::find(folders.begin(), folders.end(), "relative"), folders.end());
}

TEST(VSTPluginPropertyValuePaths, IsRegisteredForThePropertyValueInterfaces)
{
    ASSERT_TRUE(Audio::PluginHost::RegisterHostingObjectTypes());
    for (const char* interfaceId :
         {Audio::PluginHost::IAudioPluginPropertyValue::kTypeId, DataModel::Objects::IDynamicPropertyValue::kTypeId})
    {
        void* object = Runtime::CreateObjectOfType(CVSTPluginPropertyValue::kTypeId, interfaceId);
        ASSERT_NE(object, nullptr) << interfaceId;
        if (std::string(interfaceId) == Audio::PluginHost::IAudioPluginPropertyValue::kTypeId)
        {
            auto* value = static_cast<Audio::PluginHost::IAudioPluginPropertyValue*>(object);
            EXPECT_EQ(value->GetPlugin(), nullptr);
            EXPECT_NE(value->GetInterface(CVSTPluginPropertyValue::kTypeId), nullptr);
            EXPECT_STREQ(value->GetTypeId(), CVSTPluginPropertyValue::kTypeId);
            delete value;
        }
        else
            delete static_cast<DataModel::Objects::IDynamicPropertyValue*>(object);
    }
}

// A temporary home and a plug-ins folder in it that holds the fixture plug-in (a link, so that the loaded
// module is the one whose records the tests read).
class VSTPluginPropertyValueTest : public HostingTest::CVST2FixtureTest
{
protected:
    void SetUp() override
    {
        CVST2FixtureTest::SetUp();
        char pattern[] = "/tmp/tarsk-vstvalue-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        if (const char* home = getenv("HOME"))
            m_savedHome = home;
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
        unsetenv("VST_PATH");
        std::filesystem::create_directories(Folder() + "/Sub");
        std::filesystem::create_symlink(TARSK_VST2_FIXTURE, Folder() + "/Sub/Fixture.so");
        m_preferences.texts = {{"vst_plugins_path", Folder()}};
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
        if (!m_savedHome.empty())
            setenv("HOME", m_savedHome.c_str(), 1);
        unsetenv("VST_PATH");
    }
    std::string Folder() const { return m_home + "/plug-ins"; }
    std::string FixturePath() const { return Folder() + "/Sub/Fixture.so"; }
    std::string Key() { return "plugin" + std::to_string(uint32_t(Config().uniqueID)); }
    // A document naming a plug-in, with a state under the given key.
    static void Document(CMemDataObject& document, const char* path, int32_t id, const std::string& key,
                         float first, const char* name = "Stored Name")
    {
        if (path)
            document.WriteString("path", path);
        document.WriteInt("pluginID", id);
        document.WriteBool("savedState", true);
        document.WriteObject(key.c_str(), CVST2PluginPropertyValueFlatState(PluginState(id, first)));
        document.WriteString("pluginName", name);
    }

    std::string m_home;
    std::string m_savedHome;
    CTestPreferences m_preferences;
};

TEST_F(VSTPluginPropertyValueTest, ALoadedPluginIsStoredWithItsStateAndReadBack)
{
    Config().uniqueID = -2;  // the key holds the id as an unsigned number
    CVSTPluginPropertyValue value;
    value.Connect(m_preferences);
    ASSERT_TRUE(value.LoadPlugin(FixturePath().c_str(), 0));
    EXPECT_EQ(value.GetPluginID(), -2);
    EXPECT_STREQ(value.GetPluginName(), "Fixture Effect");
    AEffect* effect = value.GetAdapter()->GetEffect();
    for (int i = 0; i < 3; ++i)
        effect->setParameter(effect, i, 0.2f * float(i + 1));

    CMemDataObject written;
    ASSERT_TRUE(value.Serialize(written));
    EXPECT_TRUE(written.HasValue("ioMap"));
    EXPECT_EQ(VST2PluginPropertyValueReadText(written, "type"), "vst");
    EXPECT_EQ(VST2PluginPropertyValueReadText(written, "path"), "Sub/Fixture");
    int32_t id = 0;
    EXPECT_TRUE(written.ReadInt("pluginID", id));
    EXPECT_EQ(id, -2);
    bool saved = false;
    EXPECT_TRUE(written.ReadBool("savedState", saved));
    EXPECT_TRUE(saved);
    EXPECT_TRUE(written.HasValue("plugin4294967294"));
    EXPECT_FLOAT_EQ(float(StoredParam(written, "plugin4294967294", 2)), 0.6f);
    EXPECT_EQ(VST2PluginPropertyValueReadText(written, "pluginName"), "Fixture Effect");

    // Read into a new value: the plug-in is loaded from the preference's folder and gets its state.
    for (int i = 0; i < 3; ++i)
        effect->setParameter(effect, i, 0.0f);
    CVSTPluginPropertyValue reloaded;
    reloaded.Connect(m_preferences);
    const int32_t opens = State().Count(effOpen);
    ASSERT_TRUE(reloaded.DeSerialize(written));
    ASSERT_NE(reloaded.GetAdapter(), nullptr);
    EXPECT_EQ(State().Count(effOpen), opens + 1);
    EXPECT_EQ(reloaded.GetPath(), FixturePath());
    AEffect* reloadedEffect = reloaded.GetAdapter()->GetEffect();
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(reloadedEffect->getParameter(reloadedEffect, i), 0.2f * float(i + 1)) << i;

    // The same path and id again only apply the state.
    reloadedEffect->setParameter(reloadedEffect, 0, 0.9f);
    ASSERT_TRUE(reloaded.DeSerialize(written));
    EXPECT_EQ(State().Count(effOpen), opens + 1);
    EXPECT_FLOAT_EQ(reloadedEffect->getParameter(reloadedEffect, 0), 0.2f);

    // A state under the older plain key is read.
    CMemDataObject older;
    Document(older, "Sub/Fixture", -2, "plugin", 0.5f);
    ASSERT_TRUE(reloaded.DeSerialize(older));
    EXPECT_EQ(State().Count(effOpen), opens + 1);
    EXPECT_FLOAT_EQ(reloadedEffect->getParameter(reloadedEffect, 1), 0.625f);

    // A state of another plug-in under the key applies nothing but the bypass, and the read fails.
    CMemDataObject foreign;
    Document(foreign, "Sub/Fixture", -2, "plugin4294967294", 0.75f);
    CMemDataObject foreignState = PluginState(7, 0.75f);
    foreignState.WriteBool("bypassed", true);
    foreign.WriteObject("plugin4294967294", CVST2PluginPropertyValueFlatState(foreignState));
    EXPECT_FALSE(reloaded.DeSerialize(foreign));
    EXPECT_FLOAT_EQ(reloadedEffect->getParameter(reloadedEffect, 1), 0.625f);
    EXPECT_TRUE(reloaded.GetAdapter()->GetProcessor()->IsBypassed());
}

// An empty slot (nothing ever loaded, or a state without a plug-in read over one) is written as such and
// reads back empty: no missing plug-in named after the folder, no kept state.
TEST_F(VSTPluginPropertyValueTest, AnEmptySlotReadsBackEmpty)
{
    CVSTPluginPropertyValue empty;
    empty.Connect(m_preferences);
    EXPECT_EQ(empty.ResolveStoredPath(""), "");
    EXPECT_EQ(empty.ResolveStoredPath(nullptr), "");
    CMemDataObject written;
    ASSERT_TRUE(empty.Serialize(written));
    EXPECT_EQ(VST2PluginPropertyValueReadText(written, "path"), "");

    CVSTPluginPropertyValue fresh;
    fresh.Connect(m_preferences);
    CVSTPluginPropertyValue holding;
    holding.Connect(m_preferences);
    ASSERT_TRUE(holding.LoadPlugin(FixturePath().c_str(), 0));
    for (CVSTPluginPropertyValue* value : {&fresh, &holding})
    {
        SCOPED_TRACE(value == &fresh ? "a new slot" : "a slot holding a plug-in");
        EXPECT_TRUE(value->DeSerialize(written));
        EXPECT_EQ(value->GetPlugin(), nullptr);
        EXPECT_STREQ(value->GetPath(), "");
        EXPECT_STREQ(value->GetPluginName(), "");
        EXPECT_FALSE(value->HasPendingState());
        CMemDataObject again;
        ASSERT_TRUE(value->Serialize(again));
        EXPECT_EQ(VST2PluginPropertyValueReadText(again, "path"), "");
        bool saved = true;
        EXPECT_TRUE(again.ReadBool("savedState", saved));
        EXPECT_FALSE(saved);
    }
}

TEST_F(VSTPluginPropertyValueTest, APluginOutsideThePluginFoldersIsNeverLoaded)
{
    const std::string elsewhere = m_home + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    // A copy, so that mapping it would show as a module of its own.
    const std::string copy = elsewhere + "/Fixture.so";
    std::filesystem::copy_file(TARSK_VST2_FIXTURE, copy);
    const int32_t id = Config().uniqueID;
    for (const std::string& path : {elsewhere + "/Fixture", std::string("../elsewhere/Fixture"),
                                    std::string("Sub/../../elsewhere/Fixture")})
    {
        CMemDataObject document;
        Document(document, path.c_str(), id, Key(), 0.25f);
        CVSTPluginPropertyValue value;
        value.Connect(m_preferences);
        EXPECT_TRUE(value.DeSerialize(document)) << path;
        EXPECT_EQ(value.GetPlugin(), nullptr) << path;
        EXPECT_FALSE(IsMapped(copy)) << path;
        EXPECT_STREQ(value.GetPluginName(), "Stored Name");

        CMemDataObject written;
        ASSERT_TRUE(value.Serialize(written));
        EXPECT_EQ(VST2PluginPropertyValueReadText(written, "path"), path);
        bool saved = false;
        EXPECT_TRUE(written.ReadBool("savedState", saved) && saved);
        EXPECT_DOUBLE_EQ(StoredParam(written, Key(), 2), 0.5);
    }

    // Listed in VST_PATH, the folder is allowed.
    setenv("VST_PATH", ("relative:" + elsewhere).c_str(), 1);
    CMemDataObject document;
    Document(document, (elsewhere + "/Fixture").c_str(), id, Key(), 0.25f);
    CVSTPluginPropertyValue value;
    EXPECT_TRUE(value.DeSerialize(document));
    EXPECT_NE(value.GetPlugin(), nullptr);
    EXPECT_TRUE(IsMapped(copy));
}

// A path stored relative to the plug-ins folder is looked for in the other search folders when that folder
// lacks it (a document saved on a machine that keeps its plug-ins elsewhere), and in the user's
// ".lxvst" folder too.
TEST_F(VSTPluginPropertyValueTest, ARelativePathIsFoundInTheOtherSearchFolders)
{
    for (const char* folder : {"/.vst", "/.lxvst"})
    {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(m_home + folder + "/Moved");
        std::filesystem::create_symlink(TARSK_VST2_FIXTURE, m_home + folder + "/Moved/Fixture.so");
        CMemDataObject document;
        Document(document, "Moved/Fixture", Config().uniqueID, Key(), 0.25f);
        CVSTPluginPropertyValue value;
        value.Connect(m_preferences);
        EXPECT_TRUE(value.DeSerialize(document));
        ASSERT_NE(value.GetPlugin(), nullptr);
        EXPECT_EQ(value.GetPath(), m_home + folder + "/Moved/Fixture.so");
        std::filesystem::remove_all(m_home + folder);
    }
    // Found nowhere: the path in the plug-ins folder is kept, as before.
    CMemDataObject document;
    Document(document, "Moved/Fixture", Config().uniqueID, Key(), 0.25f);
    CVSTPluginPropertyValue value;
    value.Connect(m_preferences);
    EXPECT_TRUE(value.DeSerialize(document));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_EQ(value.GetPath(), Folder() + "/Moved/Fixture.so");
}

// A value that knows its audio settings creates its plug-in for them.
TEST_F(VSTPluginPropertyValueTest, APluginIsCreatedForTheValuesAudioSettings)
{
    Audio::DSP::AudioInitSettings settings;
    settings.sampleRate = 96000.0;
    settings.maxBlockSize = 128;
    CVSTPluginPropertyValue value;
    value.SetAudioInit(settings);
    ASSERT_TRUE(value.LoadPlugin(FixturePath().c_str(), 0));
    EXPECT_EQ(State().sampleRateBeforeReady, 96000);
    EXPECT_EQ(State().blockSizeBeforeReady, 128);
}

TEST_F(VSTPluginPropertyValueTest, AMissingPluginKeepsItsStateUntilItIsRelocated)
{
    const int32_t id = Config().uniqueID;
    CMemDataObject document;
    Document(document, "Missing/Fixture", id, Key(), 0.25f);
    CVSTPluginPropertyValue value;
    value.Connect(m_preferences);
    ASSERT_TRUE(value.DeSerialize(document));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_EQ(value.GetPath(), Folder() + "/Missing/Fixture.so");
    EXPECT_STREQ(value.GetPluginName(), "Stored Name");
    ASSERT_TRUE(value.HasPendingState());

    // Written back unchanged, also by a copy.
    std::unique_ptr<CVSTPluginPropertyValue> copy(dynamic_cast<CVSTPluginPropertyValue*>(value.Clone()));
    for (const CVSTPluginPropertyValue* v : {&value, copy.get()})
    {
        CMemDataObject written;
        ASSERT_TRUE(v->Serialize(written));
        EXPECT_EQ(VST2PluginPropertyValueReadText(written, "path"), "Missing/Fixture");
        int32_t writtenId = 0;
        EXPECT_TRUE(written.ReadInt("pluginID", writtenId));
        EXPECT_EQ(writtenId, id);
        bool saved = false;
        EXPECT_TRUE(written.ReadBool("savedState", saved) && saved);
        const CMemDataObject state = VST2PluginPropertyValueStoredState(written, Key());
        EXPECT_EQ(state.GetCount(), PluginState(id, 0.25f).GetCount());
        EXPECT_DOUBLE_EQ(StoredParam(written, Key(), 1), 0.375);
        EXPECT_EQ(VST2PluginPropertyValueReadText(state, "programName"), "Kept");
        EXPECT_EQ(VST2PluginPropertyValueReadText(written, "pluginName"), "Stored Name");
    }

    // Another plug-in's file changes nothing; the plug-in's own file gets the kept state.
    const int32_t realID = Config().uniqueID;
    Config().uniqueID = realID + 1;
    EXPECT_FALSE(value.RelocatePlugin(TARSK_VST2_FIXTURE));
    EXPECT_TRUE(value.HasPendingState());
    EXPECT_EQ(value.GetPath(), Folder() + "/Missing/Fixture.so");
    Config().uniqueID = realID;
    ASSERT_TRUE(value.RelocatePlugin(TARSK_VST2_FIXTURE));
    EXPECT_FALSE(value.HasPendingState());
    EXPECT_STREQ(value.GetPath(), TARSK_VST2_FIXTURE);
    EXPECT_STREQ(value.GetPluginName(), "Fixture Effect");
    AEffect* effect = value.GetAdapter()->GetEffect();
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 2), 0.5f);

    // Unloaded by a failed load of the same plug-in, the running state is kept for it.
    effect->setParameter(effect, 0, 0.875f);
    EXPECT_FALSE(value.LoadPlugin((Folder() + "/Nothing.so").c_str(), id));
    ASSERT_TRUE(value.HasPendingState());
    CMemDataObject written;
    ASSERT_TRUE(value.Serialize(written));
    EXPECT_DOUBLE_EQ(StoredParam(written, Key(), 0), 0.875);
}

// A kept state belongs to its plug-in: loading another one drops it, and the stored name with it.
TEST_F(VSTPluginPropertyValueTest, AnotherPluginDoesNotGetTheKeptState)
{
    const int32_t other = Config().uniqueID + 1;
    CMemDataObject document;
    Document(document, "Missing/Other", other, "plugin" + std::to_string(uint32_t(other)), 0.25f, "Other Name");
    CVSTPluginPropertyValue value;
    value.Connect(m_preferences);
    ASSERT_TRUE(value.DeSerialize(document));
    ASSERT_TRUE(value.HasPendingState());

    ASSERT_TRUE(value.LoadPlugin(FixturePath().c_str(), 0));
    EXPECT_FALSE(value.HasPendingState());
    EXPECT_EQ(value.GetPluginID(), Config().uniqueID);
    EXPECT_STREQ(value.GetPluginName(), "Fixture Effect");
    AEffect* effect = value.GetAdapter()->GetEffect();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(effect->getParameter(effect, i), 0.0f) << i;
}

TEST_F(VSTPluginPropertyValueTest, DocumentsWithoutStateOrWithPartsMissing)
{
    // Without "savedState" no state is read and the read counts as incomplete; the file name stands in
    // for a missing name.
    CMemDataObject unnamed;
    unnamed.WriteString("path", "/opt/x/Bar");
    unnamed.WriteInt("pluginID", 5);
    CVSTPluginPropertyValue value;
    EXPECT_FALSE(value.DeSerialize(unnamed));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_STREQ(value.GetPluginName(), "Bar");

    // An empty value writes no state.
    CVSTPluginPropertyValue empty;
    CMemDataObject written;
    ASSERT_TRUE(empty.Serialize(written));
    bool saved = true;
    EXPECT_TRUE(written.ReadBool("savedState", saved));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(written.HasValue("plugin0"));

    // An incremental reader without the path keeps the current one.
    CVST2IncrementalObject incremental;
    incremental.WriteBool("bypassed", true);
    EXPECT_TRUE(value.DeSerialize(incremental));
    EXPECT_STREQ(value.GetPluginName(), "Bar");
    EXPECT_EQ(value.GetPluginID(), 5);

    // Equality: never by the base, whatever the plug-in.
    std::unique_ptr<CVSTPluginPropertyValue> copy(dynamic_cast<CVSTPluginPropertyValue*>(value.Clone()));
    EXPECT_FALSE(value.IsEqual(*copy));
}

// Our own plug-in hosted like any other: its state is a chunk, stored and restored through the value and
// through program and bank files.
TEST_F(VSTPluginPropertyValueTest, OurOwnPluginKeepsEveryValue)
{
    const std::string module = TARSK_VST_STEREO_MODULE;
    const std::string folder = std::filesystem::path(module).parent_path().string();
    setenv("VST_PATH", folder.c_str(), 1);
    CVSTPluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(module.c_str(), 0));
    AEffect* effect = value.GetAdapter()->GetEffect();
    ASSERT_TRUE(effect->flags & effFlagsProgramChunks);
    ASSERT_GT(effect->numParams, 1);
    auto setAll = [&](AEffect* e, int salt) {
        for (int32_t i = 1; i < e->numParams; ++i)
            e->setParameter(e, i, float((i * 37 + salt) % 100) / 100.0f);
    };
    auto readAll = [](AEffect* e) {
        std::vector<float> values;
        for (int32_t i = 0; i < e->numParams; ++i)
            values.push_back(e->getParameter(e, i));
        return values;
    };
    setAll(effect, 0);
    const std::vector<float> expected = readAll(effect);

    CMemDataObject written;
    ASSERT_TRUE(value.Serialize(written));
    EXPECT_EQ(VST2PluginPropertyValueReadText(written, "path"), module.substr(0, module.size() - 3));
    const CMemDataObject state = VST2PluginPropertyValueStoredState(written, "plugin" + std::to_string(uint32_t(effect->uniqueID)));
    EXPECT_TRUE(state.HasValue("chunk"));
    EXPECT_FALSE(state.HasValue("p0"));

    CVSTPluginPropertyValue reloaded;
    ASSERT_TRUE(reloaded.DeSerialize(written));
    ASSERT_NE(reloaded.GetAdapter(), nullptr);
    EXPECT_EQ(readAll(reloaded.GetAdapter()->GetEffect()), expected);

    for (const char* name : {"own.fxp", "own.fxb"})
    {
        CVSTPresetFile file(effect);
        const std::string path = m_home + "/" + name;
        ASSERT_TRUE(file.SaveFile(path.c_str())) << name;
        setAll(effect, 50);
        ASSERT_NE(readAll(effect), expected);
        ASSERT_TRUE(file.LoadFile(path.c_str())) << name;
        EXPECT_EQ(readAll(effect), expected) << name;
    }
}

}  // namespace
