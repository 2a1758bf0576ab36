// The VST3 plug-in property value: stored paths and class ids, loading from the plug-in folders only, and the
// state of a plug-in whose module is missing.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "hosting/HostingObjectTypes.h"
#include "hosting/vst3/VST3PluginPropertyValue.h"
#include "tests/hosting/VST3PluginSupport.h"

namespace
{
using namespace Steinberg;
using Tarsk::Audio::VST3Host::ClassIdFromText;
using Tarsk::Audio::VST3Host::ClassIdToText;
using Tarsk::Audio::VST3Host::CVST3PluginPropertyValue;
using Tarsk::Audio::VST3Host::CVST3StateData;
using Tarsk::Serialization::CMemDataObject;

class CVST3IncrementalObject : public CMemDataObject
{
public:
    // Used for a document without "pluginID": a plain object makes DeSerialize answer false there,
    // and this one true, with the same values in both.
    bool IsIncremental() const override { return true; }
};

FUID ProcessorId()
{
    return FUID(VST3TestModule::kProcessorCid.bytes);
}

// Tells a value that is absent, "<missing>", from one stored as an empty text, "". The empty slot
// test depends on that, as its path has to be written and be empty. ReadString allocates the text
// and leaves it to the caller, so it is copied and freed here.
std::string VST3PluginPropertyValueReadText(const CMemDataObject& data, const char* name)
{
    char* text = nullptr;
    if (!data.ReadString(name, text))
        return "<missing>";
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

using VST3PluginSupport::MakeState;
using VST3PluginSupport::StoredValue;

class VST3PluginPropertyValue : public VST3PluginSupport::CInstalledModules
{
protected:
    // A document naming a module and class, with a state under the given key.
    static void Document(CMemDataObject& document, const char* path, const std::string& idText, const char* stateKey,
                         int32_t stateValue, const char* name = "Stored Name")
    {
        // A null path or an empty id leaves the value out altogether and does not write an empty
        // one, which is how the tests get a document without "pluginID".
        if (path)
            document.WriteString("path", path);
        if (!idText.empty())
            document.WriteString("pluginID", idText.c_str());
        document.WriteBool("savedState", true);
        document.WriteObject(stateKey, MakeState(stateValue));
        document.WriteString("pluginName", name);
    }
    static bool IsMapped(const std::string& library)
    {
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does
        // not load it. A handle that is given adds a reference, and without the dlclose the
        // question itself would keep the library mapped.
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }
};

TEST(VST3PluginPropertyValuePaths, StoredPathsAndClassIdTexts)
{
    // The two tables fill this in opposite directions: in the first, path is a full path and
    // stored its short form; in the second, path is the short form and stored the full path
    // expected from it.
    struct PathCase
    {
        const char* path;
        const char* stored;
    };
    // Storing drops the system folder and the extension, so "/usr/lib/vst3/Sub/Foo.vst3" becomes
    // "Sub/Foo". The folder has to match as whole names: "/usr/lib/vst3x" is a different one and
    // stays. Doubled and backward slashes count as one separator. Only a dot in the file name
    // starts an extension, so "/home/x.y/Foo" is not cut at "x".
    const PathCase stored[] = {
        {"/usr/lib/vst3/Sub/Foo.vst3", "Sub/Foo"},
        {"/home/x/Foo.vst3", "/home/x/Foo"},
        {"/usr/lib//vst3\\Foo.vst3", "Foo"},
        {"/USR/LIB/VST3/Foo.vst3", "/USR/LIB/VST3/Foo"},  // the file system tells letter case apart
        {"/usr/lib/vst3x/Foo.vst3", "/usr/lib/vst3x/Foo"},
        {"/home/x.y/Foo", "/home/x.y/Foo"},
        // A file whose name starts with its only dot keeps it: stored as "", it would read back as no plug-in.
        {"/usr/lib/vst3/.vst3", ".vst3"},
    };
    for (const PathCase& c : stored)
        EXPECT_EQ(CVST3PluginPropertyValue::MakeStoredPath(c.path), c.stored) << c.path;
    // A relative text is taken from the system folder and an absolute one as it is; both get the
    // extension back.
    const PathCase resolved[] = {
        {"Foo", "/usr/lib/vst3/Foo.vst3"},
        {"Sub/Foo", "/usr/lib/vst3/Sub/Foo.vst3"},
        {"/home/x/Foo", "/home/x/Foo.vst3"},
    };
    for (const PathCase& c : resolved)
        EXPECT_EQ(CVST3PluginPropertyValue::ResolveStoredPath(c.path), c.stored) << c.path;
    EXPECT_STREQ(Tarsk::Audio::VST3Host::GetSystemPluginsFolder(), "/usr/lib/vst3");
    EXPECT_STREQ(Tarsk::Audio::VST3Host::GetPluginFileExtension(), "vst3");

    // The text is the four words one after the other as 32 upper-case hex digits. Reading accepts
    // lower case too, so a text may come back in another case than it was given.
    const FUID id(0x0123ABCD, 0x4567EF01, 0x89ABCDEF, 0xFEDCBA98);
    EXPECT_EQ(ClassIdToText(id), "0123ABCD4567EF0189ABCDEFFEDCBA98");
    FUID read;
    EXPECT_TRUE(ClassIdFromText("0123abcd4567ef0189abcdeffedcba98", read));
    EXPECT_EQ(read, id);
    // Starts with a known id, so that the check after the two refused texts, one of 31 digits and
    // one of 33, shows that a failed read does not touch its output.
    FUID unchanged = id;
    EXPECT_FALSE(ClassIdFromText("0123ABCD4567EF0189ABCDEFFEDCBA9", unchanged));
    EXPECT_FALSE(ClassIdFromText("0123ABCD4567EF0189ABCDEFFEDCBA981", unchanged));
    EXPECT_EQ(unchanged, id);
    // Only the length can make a read fail. Characters that are no hex digits count as zero, so
    // "zz" at the start becomes 00 and the remaining digits are read as usual.
    EXPECT_TRUE(ClassIdFromText("zz23ABCD4567EF0189ABCDEFFEDCBA98", read));
    EXPECT_EQ(ClassIdToText(read), "0023ABCD4567EF0189ABCDEFFEDCBA98");
}

TEST(VST3PluginPropertyValuePaths, IsRegisteredForThePropertyValueInterfaces)
{
    ASSERT_TRUE(Tarsk::Audio::PluginHost::RegisterHostingObjectTypes());
    // The result is an untyped pointer to the interface named by the second argument, so the cast
    // below has to be to that same interface. The object belongs to the caller, who deletes it.
    void* object = Tarsk::Runtime::CreateObjectOfType(CVST3PluginPropertyValue::kTypeId,
                                                      Tarsk::Audio::PluginHost::IAudioPluginPropertyValue::kTypeId);
    ASSERT_NE(object, nullptr);
    auto* value = static_cast<Tarsk::Audio::PluginHost::IAudioPluginPropertyValue*>(object);
    EXPECT_EQ(value->GetPlugin(), nullptr);
    EXPECT_NE(value->GetInterface(CVST3PluginPropertyValue::kTypeId), nullptr);
    delete value;
}

TEST_F(VST3PluginPropertyValue, AMissingModuleKeepsItsStateAndName)
{
    const std::string idText = ClassIdToText(ProcessorId());
    // The state is kept under "plugin" followed by the 32 digits of the class id, so it is tied to
    // the class it came from. The reload test covers the key without the digits.
    const std::string key = "plugin" + idText;
    CMemDataObject document;
    Document(document, "Sub/Foo", idText, key.c_str(), 42);
    CVST3PluginPropertyValue value;
    // True although no plug-in could be loaded: the document was complete, and a missing module
    // does not count as a failed read. Whether there is a plug-in has to be asked separately.
    EXPECT_TRUE(value.DeSerialize(document));
    EXPECT_EQ(value.GetPlugin(), nullptr);
    EXPECT_STREQ(value.GetPath(), "/usr/lib/vst3/Sub/Foo.vst3");
    EXPECT_STREQ(value.GetPluginName(), "Stored Name");
    EXPECT_TRUE(value.HasPendingState());

    // Written back unchanged, also by a copy.
    std::unique_ptr<CVST3PluginPropertyValue> copy(dynamic_cast<CVST3PluginPropertyValue*>(value.Clone()));
    for (const CVST3PluginPropertyValue* v : {&value, copy.get()})
    {
        CMemDataObject written;
        ASSERT_TRUE(v->Serialize(written));
        EXPECT_EQ(VST3PluginPropertyValueReadText(written, "type"), "vst3");
        EXPECT_EQ(VST3PluginPropertyValueReadText(written, "path"), "Sub/Foo");
        EXPECT_EQ(VST3PluginPropertyValueReadText(written, "pluginID"), idText);
        // Starts as the opposite of the expected value, so a read that left it alone would be
        // noticed.
        bool saved = false;
        EXPECT_TRUE(written.ReadBool("savedState", saved));
        EXPECT_TRUE(saved);
        EXPECT_EQ(StoredValue(written, key.c_str()), 42);
        EXPECT_EQ(VST3PluginPropertyValueReadText(written, "pluginName"), "Stored Name");
    }

    // Without a stored name the file name stands in.
    CMemDataObject unnamed;
    // The name is the last part of the path, "Bar". It is set even though the read answers false,
    // so a slot can still show what it was meant to hold.
    unnamed.WriteString("path", "/opt/x/Bar");
    unnamed.WriteString("pluginID", idText.c_str());
    CVST3PluginPropertyValue other;
    EXPECT_FALSE(other.DeSerialize(unnamed));  // no "savedState"
    EXPECT_STREQ(other.GetPluginName(), "Bar");
}

TEST_F(VST3PluginPropertyValue, LoadsFromTheUserFolderAndReloadsWithItsState)
{
    auto& config = Config("TestEcho");
    config.stateValue = 5;
    CVST3PluginPropertyValue value;
    ASSERT_TRUE(value.LoadPlugin(Bundle("TestEcho").c_str(), ProcessorId()));
    EXPECT_STREQ(value.GetPluginName(), "Test Echo");
    CMemDataObject written;
    ASSERT_TRUE(value.Serialize(written));
    // Only the system folder is shortened away. A plug-in in the user's folder is stored with its
    // full path, less the extension, and that is enough to find it again below.
    EXPECT_EQ(VST3PluginPropertyValueReadText(written, "path"), Folder() + "/TestEcho");

    config.stateValue = 0;
    CVST3PluginPropertyValue reloaded;
    ASSERT_TRUE(reloaded.DeSerialize(written));
    ASSERT_NE(reloaded.GetPlugin(), nullptr);
    EXPECT_EQ(config.stateValue, 5);
    EXPECT_STREQ(reloaded.GetPath(), Bundle("TestEcho").c_str());

    // The same path and class only apply the state.
    const int32_t entries = Log("TestEcho").Count("module.entry");
    const int32_t states = Log("TestEcho").Count("processor.setState");
    config.stateValue = 1;
    ASSERT_TRUE(reloaded.DeSerialize(written));
    EXPECT_EQ(Log("TestEcho").Count("module.entry"), entries);
    EXPECT_EQ(Log("TestEcho").Count("processor.setState"), states + 1);
    EXPECT_EQ(config.stateValue, 5);

    // A state under the older plain key is read.
    const std::string idText = ClassIdToText(ProcessorId());
    CMemDataObject older;
    // The same path and class as already loaded, so once more only the state is applied; 9 differs
    // from the 5 before it, which shows that the plain key was really read.
    Document(older, (Folder() + "/TestEcho").c_str(), idText, "plugin", 9);
    ASSERT_TRUE(reloaded.DeSerialize(older));
    EXPECT_EQ(config.stateValue, 9);

    // Without "pluginID": false unless the reader is incremental.
    CMemDataObject withoutId;
    Document(withoutId, (Folder() + "/TestEcho").c_str(), "", "plugin", 3);
    EXPECT_FALSE(reloaded.DeSerialize(withoutId));
    CVST3IncrementalObject incremental;
    // The same values as in the document above, so the kind of reader is all that separates false
    // from true.
    Document(incremental, (Folder() + "/TestEcho").c_str(), "", "plugin", 3);
    EXPECT_TRUE(reloaded.DeSerialize(incremental));
}

// A module chosen by its library inside the bundle is kept as the bundle, so that it is stored and restored
// like one chosen as the bundle.
TEST_F(VST3PluginPropertyValue, ALibraryInsideABundleIsKeptAsTheBundle)
{
    Config("TestEcho").stateValue = 4;
    CVST3PluginPropertyValue value;
    // Given the shared library, the slot keeps the bundle. Otherwise the stored path would name
    // the file inside it, and the extension added on reading would not lead back to it.
    ASSERT_TRUE(value.LoadPlugin(Library("TestEcho").c_str(), ProcessorId()));
    EXPECT_STREQ(value.GetPath(), Bundle("TestEcho").c_str());
    CMemDataObject written;
    ASSERT_TRUE(value.Serialize(written));
    EXPECT_EQ(VST3PluginPropertyValueReadText(written, "path"), Folder() + "/TestEcho");
    CVST3PluginPropertyValue restored;
    ASSERT_TRUE(restored.DeSerialize(written));
    EXPECT_NE(restored.GetPlugin(), nullptr);
    EXPECT_STREQ(restored.GetPath(), Bundle("TestEcho").c_str());

    struct Case
    {
        const char* path;
        const char* kept;
    };
    // A library is replaced by its bundle only if it lies in Contents/x86_64-linux of a ".vst3"
    // folder and has that folder's name. "Other.so" in A.vst3 fails on the name,
    // Contents/Resources on the folder, and "/opt/Contents/x86_64-linux/A.so" has no bundle around
    // it; these stay as they are.
    const Case cases[] = {
        {"/usr/lib/vst3/A.vst3/Contents/x86_64-linux/A.so", "/usr/lib/vst3/A.vst3"},
        {"/usr/lib/vst3/Sub/A.vst3/Contents/x86_64-linux/A.so", "/usr/lib/vst3/Sub/A.vst3"},
        // Not the library the bundle would load: kept as chosen.
        {"/usr/lib/vst3/A.vst3/Contents/x86_64-linux/Other.so", "/usr/lib/vst3/A.vst3/Contents/x86_64-linux/Other.so"},
        {"/usr/lib/vst3/A.vst3", "/usr/lib/vst3/A.vst3"},
        {"/usr/lib/vst3/A.vst3/Contents/Resources/A.so", "/usr/lib/vst3/A.vst3/Contents/Resources/A.so"},
        {"/opt/A.so", "/opt/A.so"},
        {"/opt/Contents/x86_64-linux/A.so", "/opt/Contents/x86_64-linux/A.so"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tarsk::Audio::VST3Host::GetVST3BundleOfLibrary(c.path), c.kept) << c.path;
}

// An empty slot (nothing ever loaded, or a state without a plug-in read over one) is written as such and
// reads back empty: no missing module named after the folder, no kept state.
TEST_F(VST3PluginPropertyValue, AnEmptySlotReadsBackEmpty)
{
    // An empty text must not be completed like other relative ones: that would give a path in the
    // system folder and so a plug-in that seems to be missing.
    EXPECT_EQ(CVST3PluginPropertyValue::ResolveStoredPath(""), "");
    EXPECT_EQ(CVST3PluginPropertyValue::ResolveStoredPath(nullptr), "");
    CVST3PluginPropertyValue empty;
    CMemDataObject written;
    ASSERT_TRUE(empty.Serialize(written));
    EXPECT_EQ(VST3PluginPropertyValueReadText(written, "path"), "");

    CVST3PluginPropertyValue fresh;
    CVST3PluginPropertyValue holding;
    // The second slot really holds a plug-in, so reading the empty state over it has to let go of
    // the plug-in and clear its path and name too, not merely find nothing to load.
    ASSERT_TRUE(holding.LoadPlugin(Bundle("TestEcho").c_str(), ProcessorId()));
    for (CVST3PluginPropertyValue* value : {&fresh, &holding})
    {
        SCOPED_TRACE(value == &fresh ? "a new slot" : "a slot holding a plug-in");
        EXPECT_TRUE(value->DeSerialize(written));
        EXPECT_EQ(value->GetPlugin(), nullptr);
        EXPECT_STREQ(value->GetPath(), "");
        EXPECT_STREQ(value->GetPluginName(), "");
        EXPECT_FALSE(value->HasPendingState());
        CMemDataObject again;
        ASSERT_TRUE(value->Serialize(again));
        EXPECT_EQ(VST3PluginPropertyValueReadText(again, "path"), "");
        // Starts as true, so the false below has to come from the stored value.
        bool saved = true;
        EXPECT_TRUE(again.ReadBool("savedState", saved));
        EXPECT_FALSE(saved);
    }
}

TEST_F(VST3PluginPropertyValue, AModuleOutsideThePluginFoldersIsNeverLoaded)
{
    const std::string elsewhere = m_home + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    // A bundle is a folder, so the copy has to be recursive to bring the library along. The copy
    // is a working module, and its place is the only reason left for not loading it.
    std::filesystem::copy(Bundle("TestEchoMulti"), elsewhere + "/TestEchoMulti.vst3",
                          std::filesystem::copy_options::recursive);
    const std::string library = elsewhere + "/TestEchoMulti.vst3/Contents/x86_64-linux/TestEchoMulti.so";
    const std::string idText = ClassIdToText(ProcessorId());
    const std::string key = "plugin" + idText;
    // The second path begins with an allowed folder and leaves it again through "..", so comparing
    // the start of the text would let it pass. The place has to be judged after such parts are
    // resolved.
    for (const std::string& path : {elsewhere + "/TestEchoMulti", Folder() + "/../elsewhere/TestEchoMulti"})
    {
        CMemDataObject document;
        Document(document, path.c_str(), idText, key.c_str(), 17);
        CVST3PluginPropertyValue value;
        EXPECT_TRUE(value.DeSerialize(document));
        EXPECT_EQ(value.GetPlugin(), nullptr) << path;
        // Having no plug-in is not enough: opening the library would already run code from it, so
        // it must not have been mapped even for a moment that left it resident.
        EXPECT_FALSE(IsMapped(library)) << path;

        CMemDataObject written;
        ASSERT_TRUE(value.Serialize(written));
        // The path is written back exactly as it was read, ".." included, and the state with it,
        // so saving a project does not lose a plug-in that was refused for its place.
        EXPECT_EQ(VST3PluginPropertyValueReadText(written, "path"), path);
        EXPECT_EQ(StoredValue(written, key.c_str()), 17);
    }

    // Listed in VST3_PATH, the folder is allowed.
    setenv("VST3_PATH", elsewhere.c_str(), 1);
    CMemDataObject document;
    Document(document, (elsewhere + "/TestEchoMulti").c_str(), idText, key.c_str(), 17);
    CVST3PluginPropertyValue value;
    EXPECT_TRUE(value.DeSerialize(document));
    // Removed right after the read and before the check, so that the folder is not allowed in the
    // tests that follow in the same process. The plug-in stays loaded, as the place matters only
    // when loading.
    unsetenv("VST3_PATH");
    EXPECT_NE(value.GetPlugin(), nullptr);
}

TEST_F(VST3PluginPropertyValue, ARelocatedPluginGetsTheKeptState)
{
    const std::string idText = ClassIdToText(ProcessorId());
    CMemDataObject document;
    // The stored path leads to the system folder, where there is no such module. The state 23
    // therefore waits in the slot together with the class id, and relocating needs only a new
    // path.
    Document(document, "Missing/TestEcho", idText, ("plugin" + idText).c_str(), 23);
    CVST3PluginPropertyValue value;
    ASSERT_TRUE(value.DeSerialize(document));
    ASSERT_EQ(value.GetPlugin(), nullptr);
    // A failed attempt must not use up the kept state, or a second try with the right path would
    // load the plug-in without it.
    EXPECT_FALSE(value.RelocatePlugin((Folder() + "/Nothing.vst3").c_str()));
    EXPECT_TRUE(value.HasPendingState());
    ASSERT_TRUE(value.RelocatePlugin(Bundle("TestEcho").c_str()));
    EXPECT_FALSE(value.HasPendingState());
    EXPECT_EQ(Config("TestEcho").stateValue, 23);
    // The name now comes from the loaded plug-in and replaces the "Stored Name" of the document.
    EXPECT_STREQ(value.GetPluginName(), "Test Echo");
}

}  // namespace
