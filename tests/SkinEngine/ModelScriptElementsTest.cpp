#include <gtest/gtest.h>

#include <unistd.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "SkinEngine/ModelState.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"
#include "SkinModelTestSupport.h"
#include "scripting/AppScriptEngine.h"

namespace
{

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ModelScriptElementsJournal = std::vector<std::string>;

// Writes what the builder hands to the engine into a journal.
class CRecordingEngine : public virtual IAppScriptEngine
{
public:
    // Only a reference is kept, so the journal must outlive every engine that writes to it.
    explicit CRecordingEngine(ModelScriptElementsJournal& journal) : m_journal(journal) {}
    void Disconnect() override {}
    // Receives a script by its path, which is how files without preprocess arrive.
    bool AddScriptFile(const char* path, Core::IMessageLog*) override
    {
        m_journal.push_back(std::string("file ") + path);
        return true;
    }
    // Receives the script text itself. Preprocessed files come this way, since the text with its
    // variables replaced exists only in memory.
    bool AddScriptSection(const char* name, const char* code, Core::IMessageLog*) override
    {
        m_journal.push_back(std::string("section ") + name + ": " + code);
        return true;
    }
    bool ImportLibrary(const char*) override { return true; }
    Core::ICommand* CreateCommand(const char*, const char*, const char*, int32_t) override { return nullptr; }
    bool Compile(Core::IMessageLog*) override { return true; }
    bool PreCompileScriptModel(const Runtime::IConstDynamicObjectsDictionary&) override { return true; }
    bool BuildScriptModel(const Runtime::IConstDynamicObjectsDictionary&) override { return true; }

private:
    ModelScriptElementsJournal& m_journal;
};

class CRecordingEngineFactory : public virtual IAppScriptEngineFactory
{
public:
    explicit CRecordingEngineFactory(ModelScriptElementsJournal& journal) : m_journal(journal) {}
    // Every call makes a new engine, but all of them write to the same journal, so a test sees the
    // calls in order whichever engine got them.
    IAppScriptEngine* CreateAppScriptEngine() override { return new CRecordingEngine(m_journal); }

private:
    ModelScriptElementsJournal& m_journal;
};

class ModelScriptElements : public TarskTest::ParserTest
{
protected:
    // Members are built before this body runs, so both factories exist by now. Tests that need no
    // engine set the factory back to null.
    ModelScriptElements() { factory.SetScriptEngineFactory(&engines); }

    void AddParam(const char* id)
    {
        auto* param = new DataModel::Objects::CCaptureParam;
        param->GetInfo().SetMax(1);
        EXPECT_TRUE(model.ExposeParam(id, param, nullptr, 1));
    }

    // The order of these members matters: engines refers to journal, and factory to model. Each is
    // declared after what it uses, so it is built later and destroyed earlier.
    ModelScriptElementsJournal journal;
    CRecordingEngineFactory engines{journal};
    CSkinModel model{nullptr, nullptr, nullptr, &log};
    CSkinModelFactory factory{&log, &parser, &model, nullptr};
    TarskTest::CTempFolder folder;
};

// Each load of a preprocessed file is a section of its own, with the variables substituted.
TEST_F(ModelScriptElements, PreprocessedFilesBecomeNumberedSections)
{
    const std::string script = folder.Write("scripts/a.as", "double level = $level$;");
    const std::string plain = folder.Write("scripts/b.as", "void f() {}");
    const std::string path = folder.Write("m.xml", R"(<MODEL>
        <SCRIPT src="scripts/a.as" preprocess="true"/>
        <SCRIPT src="scripts/b.as" requires="gain"/>
        <SCRIPT src="scripts/a.as" preprocess="true"/></MODEL>)");
    // Supplies the value for $level$ in a.as, so "double level = $level$;" reaches the engine as
    // "double level = 0.5;".
    factory.SetDefine("level", "0.5");
    ASSERT_TRUE(factory.Parse(path.c_str(), false)) << ::testing::PrintToString(Errors());
    // The two loads of a.as differ only in "#1" and "#2", which keeps their section names
    // distinct. b.as is handed over by path, gets no number and keeps its place between them.
    EXPECT_EQ(journal, (ModelScriptElementsJournal{"section " + script + "#1: double level = 0.5;", "file " + plain,
                                "section " + script + "#2: double level = 0.5;"}));
    // The id comes from the requires attribute of the second SCRIPT. No such parameter was added
    // to the model, so the id is noted without one.
    EXPECT_TRUE(model.GetExposedIds().Contains("gain"));
}

// Each row: the element, what it answers, a text that one message of the kind holds.
TEST_F(ModelScriptElements, ScriptFilesAreReadOnlyFromTheSkinFolders)
{
    TarskTest::CTempFolder elsewhere;
    TarskTest::CTempFolder allowed;
    const std::string outside = elsewhere.Write("x.as", "void f() {}");
    const std::string granted = allowed.Write("y.as", "void g() {}");
    folder.Write("folder/keep.txt", "");
    folder.Write("in.as", "void h() {}");
    parser.AddAllowedFolder(allowed.GetPath().c_str());
    // The other folder seen from this one: "../" + its own name.
    const std::string& other = elsewhere.GetPath();
    // The path ends in a slash, so the search starts at size - 2 to skip it. For "/tmp/abc/" it
    // finds the slash before "abc" and yields "../abc/x.as". This relies on both temporary folders
    // having the same parent.
    const std::string climb = "../" + other.substr(other.rfind('/', other.size() - 2) + 1) + "x.as";
    // A kind of -1 means that no error may be logged, and an empty loaded that nothing may reach
    // the engine.
    struct Case
    {
        std::string element;
        bool ok;
        int32_t kind;
        std::string message;
        std::string loaded;
    };
    // A missing file fails the parse when it is loaded plainly, but with preprocess="true" the
    // error is only logged and the parse succeeds. A file in an added folder is accepted, and
    // "./in.as" reaches the engine as a full path without the dot.
    const Case cases[] = {
        {"<SCRIPT/>", false, 0, "SCRIPT: missing mandatory src attribute.", ""},
        {"<SCRIPT src=\"" + outside + "\"/>", false, 0, "file is outside the skin folders", ""},
        {"<SCRIPT src=\"" + climb + "\" preprocess=\"true\"/>", false, 0, "file is outside the skin folders", ""},
        {"<SCRIPT src=\"folder\"/>", false, 0, "Failed to open file", ""},
        {"<SCRIPT src=\"none.as\"/>", false, 0, "Failed to open file", ""},
        {"<SCRIPT src=\"none.as\" preprocess=\"true\"/>", true, 0, "Failed to open file", ""},
        {"<SCRIPT src=\"" + granted + "\"/>", true, -1, "", "file " + granted},
        {"<SCRIPT src=\"./in.as\"/>", true, -1, "", "file " + folder.GetPath() + "in.as"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        log.Clear();
        journal.clear();
        const std::string path = folder.Write("m" + std::to_string(n++) + ".xml", "<MODEL>" + c.element + "</MODEL>");
        // Every row gets its own model and factory, so nothing carries over from the row before.
        // The parser is shared, as it holds the allowed folder.
        CSkinModel local(nullptr, nullptr, nullptr, &log);
        CSkinModelFactory localFactory(&log, &parser, &local, nullptr);
        localFactory.SetScriptEngineFactory(&engines);
        EXPECT_EQ(localFactory.Parse(path.c_str(), false), c.ok);
        if (c.kind >= 0)
            EXPECT_TRUE(Logged(c.kind, c.message)) << ::testing::PrintToString(Messages(c.kind));
        else
            EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
        EXPECT_EQ(journal, c.loaded.empty() ? ModelScriptElementsJournal{} : ModelScriptElementsJournal{c.loaded});
    }
}

TEST_F(ModelScriptElements, NoEngineOrAnEnclosingModelRefusesScripts)
{
    folder.Write("s.as", "void f() {}");
    const std::string path = folder.Write("m.xml", R"(<MODEL><SCRIPT src="s.as"/></MODEL>)");
    // Without an engine factory a SCRIPT is refused with a warning and not an error, yet the parse
    // still returns false.
    factory.SetScriptEngineFactory(nullptr);
    EXPECT_FALSE(factory.Parse(path.c_str(), false));
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"SCRIPT: current engine does not supports scripts."}));

    // The builder of a collection item works in the scope of the enclosing model.
    factory.SetScriptEngineFactory(&engines);
    {
        CSkinParser itemParser(&log);
        CSkinModel item(nullptr, nullptr, nullptr, nullptr);
        // The last argument is the enclosing model. It is what makes this the builder of an item,
        // and it is why SCRIPT is refused although the file itself is fine.
        CSkinModelFactory itemFactory(&log, &itemParser, &item, &model);
        EXPECT_FALSE(itemFactory.Parse(path.c_str(), false));
        EXPECT_TRUE(Logged(0, "cannot use SCRIPT tag inside of a collection - tag is ignored."));
        EXPECT_TRUE(journal.empty());
    }

    // So an item with a SCRIPT fails, and the build with it.
    log.Clear();
    model.GetReferencedIds().Add("*");
    CSkinModel other(nullptr, nullptr, nullptr, &log);
    CSkinModelFactory otherFactory(&log, &parser, &other, nullptr);
    otherFactory.SetScriptEngineFactory(&engines);
    other.GetReferencedIds().Add("*");
    EXPECT_FALSE(parser.ParseString(R"(<MODEL><COLLECTION id="c" count="1"><SCRIPT src="s.as"/></COLLECTION></MODEL>)"));
    // The script must not have reached the engine before the build failed.
    EXPECT_TRUE(journal.empty());
}

// The pre-parse marks both lists; the build saves only "param_ids".
TEST_F(ModelScriptElements, PersistentParamsPreferParamIds)
{
    // Only some of these ids are named by the document. "other" is named nowhere and shows that
    // unlisted parameters stay out of the saved state.
    for (const char* id : {"p", "o", "meters.a", "meters.b", "other", "shown"})
        AddParam(id);
    const std::string path = folder.Write("m.xml", R"(<MODEL>
        <PERSISTENT_PARAMS param_ids="p" object_ids="o"/>
        <PERSISTENT_OBJECTS object_ids="meters.*"/>
        <EXPOSED_OBJECTS object_ids="shown"/></MODEL>)");
    ASSERT_TRUE(factory.PreParse(path.c_str()));
    // The pattern "meters.*" is kept as written at this stage; it is matched against real ids only
    // during the build.
    for (const char* id : {"p", "o", "meters.*", "shown"})
        EXPECT_TRUE(model.GetReferencedIds().Contains(id)) << id;
    // Follows a PreParse of the same file and passes true; the tests that parse without one pass
    // false.
    ASSERT_TRUE(factory.Parse(path.c_str(), true));
    // A pattern also matches the parameters' own sub-objects (range, default), which the pattern made
    // referenced as well.
    const auto persistent = SkinModelTest::Identifiers(model.GetPersistentObjects());
    for (const char* id : {"p", "meters.a", "meters.b"})
        EXPECT_EQ(persistent.count(id), 1u) << id;
    for (const std::string& id : persistent)
        EXPECT_TRUE(id == "p" || id.rfind("meters.", 0) == 0) << id;
    EXPECT_EQ(SkinModelTest::Identifiers(model.GetExposedObjects()).count("shown"), 1u);
    // The first element gives both lists, so its param_ids wins and "o" is not saved. It was
    // marked as referenced above, but that does not make it exposed.
    EXPECT_EQ(SkinModelTest::Identifiers(model.GetExposedObjects()).count("o"), 0u);

    CModelState state;
    // Saves the state for real, to show that the list of persistent objects decides what is
    // written.
    model.SaveState(state, nullptr);
    std::set<std::string> saved;
    for (const auto& param : state.GetParams())
        saved.insert(param.GetName().GetCString());
    for (const char* id : {"p", "meters.a", "meters.b"})
        EXPECT_EQ(saved.count(id), 1u) << id;
    // "shown" is exposed and still not saved: being exposed does not make a parameter persistent.
    for (const char* id : {"o", "other", "shown"})
        EXPECT_EQ(saved.count(id), 0u) << id;
}

}  // namespace
