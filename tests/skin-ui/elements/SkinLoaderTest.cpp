/*
 * Checks how the skin factory turns markup into a model, from a file or from a string, and what
 * its pre-parse gathers beforehand. The tests feed it small skins and judge the outcome by the
 * return value, the model's name and the progress messages in an in-memory log, whose order shows
 * which passes ran. Parser, skin widget and factory all write to that one log, so it is cleared or
 * replaced between loads whose messages must not mix. A parameterized part runs only the pre-parse
 * and looks at the identifiers it recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ElementsTestSupport.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"

using namespace Tarsk;
using namespace Tarsk::AppEngine;
using ElementsTest::CTestSkinWidget;
using ElementsTest::Texts;

namespace
{

// Serves both as the filter for the log and as the expected result, so the entries must stay in
// the order in which a file load logs them.
const std::vector<std::string> kLoadSteps = {"Pre-Parsing the model...", "Parsing the skin...", "Linking objects...",
                                             "Building widgets...", "Executing Post Open Commands"};

// The listed texts in the order they appear in the log (others dropped).
std::vector<std::string> Only(const std::vector<std::string>& texts, const std::vector<std::string>& wanted)
{
    // Repeats are kept, so a step logged twice makes the comparison with the expected list fail.
    std::vector<std::string> kept;
    for (const std::string& text : texts)
        if (std::find(wanted.begin(), wanted.end(), text) != wanted.end())
            kept.push_back(text);
    return kept;
}

// Fixture that owns the log, parser and skin shared by the factories of a test, plus a folder for
// its files.
class SkinLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run at the same time in separate
        // processes out of each other's files.
        m_folder = std::filesystem::temp_directory_path() /
                   ("tarsk-elements-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Makes all missing levels: the name of a parameterized test contains a slash, as in
        // "RecordsTheReferencedIdentifiers/0", and so gives a nested folder.
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Write(const char* name, const std::string& text)
    {
        // The name may include a subfolder, which has to exist already because opening a stream
        // creates no directories.
        const std::string path = (m_folder / name).string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a caller loads the path.
        std::ofstream(path) << text;
        return path;
    }

    // Must stay declared before the parser and the skin: both receive its address when
    // constructed, and members are destroyed in reverse order.
    CoreUtilities::CMemMessageLog m_log;
    CSkinParser m_parser{&m_log};
    CTestSkinWidget m_skin{nullptr, &m_log};
    std::filesystem::path m_folder;
};

TEST_F(SkinLoader, LoadFileRunsItsStepsInOrderAndPreParsesOnce)
{
    const std::string path = Write("skin.xml", R"(<SKIN id="main"><STRING id="s1"/></SKIN>)");
    {
        CSkinUIFactory factory(&m_log, &m_parser, &m_skin, nullptr, nullptr);
        EXPECT_TRUE(factory.LoadFile(path.c_str(), nullptr));
        EXPECT_EQ(Only(Texts(m_log, Core::IMessageLog::kInformation), kLoadSteps), kLoadSteps);
        // A completed load leaves the factory no longer pre-parsed, although it went through that
        // step itself.
        EXPECT_FALSE(factory.IsPreParsed());
        EXPECT_EQ(m_log.GetCountOfKind(Core::IMessageLog::kError), 0);
        EXPECT_STREQ(m_skin.skinData.GetModel()->GetName(), "main");
    }
    m_log.Clear();
    {
        // A new factory, so the pre-parsed state seen below can come only from the explicit call.
        CSkinUIFactory factory(&m_log, &m_parser, &m_skin, nullptr, nullptr);
        EXPECT_TRUE(factory.PreParseModel(path.c_str()));
        EXPECT_TRUE(factory.IsPreParsed());
        EXPECT_TRUE(factory.LoadFile(path.c_str(), nullptr));
        const std::vector<std::string> texts = Texts(m_log);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Pre-Parsing the model..."), 1);
        // The first step was logged by PreParseModel and the others by LoadFile, yet together they
        // still form one complete sequence.
        EXPECT_EQ(Only(texts, kLoadSteps), kLoadSteps);
    }
}

TEST_F(SkinLoader, AnotherRootFailsTheLoad)
{
    // Well-formed markup whose only flaw is the root element.
    const std::string path = Write("model.xml", R"(<MODEL><STRING id="s1"/></MODEL>)");
    CSkinUIFactory factory(&m_log, &m_parser, &m_skin, nullptr, nullptr);
    EXPECT_FALSE(factory.LoadFile(path.c_str(), nullptr));
    std::vector<std::string> texts = Texts(m_log);
    // A file load stops once its pre-parse fails, so the full pass never starts.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Parsing the skin..."), 0);
    std::vector<std::string> errors = Texts(m_log, Core::IMessageLog::kError);
    ASSERT_FALSE(errors.empty());
    // Only the last error is fixed; more specific ones may come before it.
    EXPECT_EQ(errors.back(), "Fatal error: skin loading failed");
    EXPECT_FALSE(factory.IsPreParsed());

    // From memory the full pass runs whatever the pre-parse gave.
    m_log.Clear();
    EXPECT_FALSE(factory.LoadString(R"(<MODEL><STRING id="s1"/></MODEL>)", nullptr));
    texts = Texts(m_log);
    // Loads from memory announce their passes with other texts than file loads, so the step list
    // above does not apply to them.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Pre-Parsing the skin..."), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Parsing the string..."), 1);
    errors = Texts(m_log, Core::IMessageLog::kError);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Fatal error: skin loading failed");
}

TEST_F(SkinLoader, LoadStringBuildsTheModel)
{
    CSkinUIFactory factory(&m_log, &m_parser, &m_skin, nullptr, nullptr);
    EXPECT_TRUE(factory.LoadString(R"(<SKIN id="memory"><STRING id="s1"/></SKIN>)", nullptr));
    const std::vector<std::string> texts = Texts(m_log);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Parsing the string..."), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Linking objects..."), 1);
    EXPECT_STREQ(m_skin.skinData.GetModel()->GetName(), "memory");
}

TEST_F(SkinLoader, IncludesReadOnlyInsideTheSkinFolderAndTheGivenRoots)
{
    // "lib" lies beside "skin", not under it, so reaching it from a skin file means leaving that
    // file's folder.
    std::filesystem::create_directories(m_folder / "skin");
    std::filesystem::create_directories(m_folder / "lib");
    Write("lib/part.xml", R"(<STRING id="s2"/>)");
    Write("skin/own.xml", R"(<STRING id="s3"/>)");
    // This file sits in the skin folder itself; its name refers to the include, which points
    // outside.
    const std::string outside = Write("skin/outside.xml", R"(<SKIN><INCLUDE file="../lib/part.xml"/></SKIN>)");
    const std::string inside = Write("skin/inside.xml", R"(<SKIN><INCLUDE file="own.xml"/></SKIN>)");
    // The outside include fails without a root and loads once "lib" is given as one. The include
    // beside the skin needs no root.
    const struct
    {
        std::string path;
        bool withRoot;
        bool loads;
    } cases[] = {{outside, false, false}, {outside, true, true}, {inside, false, true}};
    for (const auto& test : cases)
    {
        // Everything is built anew for each case, so the roots given in one cannot let the next
        // one through.
        CoreUtilities::CMemMessageLog log;
        CSkinParser parser(&log);
        CTestSkinWidget skin(nullptr, &log);
        CSkinUIFactory factory(&log, &parser, &skin, nullptr, nullptr);
        // The roots have to be set before the load, since the includes are resolved during it.
        if (test.withRoot)
            factory.SetFileRoots({(m_folder / "lib").string()}, {});
        EXPECT_EQ(factory.LoadFile(test.path.c_str(), nullptr), test.loads) << test.path << " " << test.withRoot;
    }
}

// The identifiers that the pre-parse finds referenced in the markup, and those it must not record.
struct SPreParseCase
{
    // One markup element without its enclosing skin; the test adds that.
    const char* element;
    std::vector<std::string> recorded;
    std::vector<std::string> notRecorded;
};

// Names the case by its element.
void PrintTo(const SPreParseCase& test, std::ostream* os)
{
    // Skips the opening bracket and stops at the first space or slash. For a TEXT element with
    // attributes the space is at index 5, so four characters from index 1 give "TEXT"; without
    // attributes the slash ends the name.
    const std::string element(test.element);
    *os << element.substr(1, element.find_first_of(" /") - 1);
}

// Takes the log, parser and skin from the loader fixture and adds the parameter.
class PreParse : public SkinLoader, public ::testing::WithParamInterface<SPreParseCase>
{
};

TEST_P(PreParse, RecordsTheReferencedIdentifiers)
{
    const SPreParseCase& test = GetParam();
    CSkinUIFactory factory(&m_log, &m_parser, &m_skin, nullptr, nullptr);
    // Only the pre-parse runs here, so whatever is recorded comes from reading the attributes, not
    // from building widgets.
    EXPECT_TRUE(factory.PreParseString((std::string("<SKIN>") + test.element + "</SKIN>").c_str()));
    ISkinModelExposure* referenced = factory.GetHandler().GetModelBuilder().GetReferencedIds();
    ASSERT_NE(referenced, nullptr);
    for (const std::string& id : test.recorded)
        EXPECT_TRUE(referenced->Contains(id.c_str())) << id;
    for (const std::string& id : test.notRecorded)
        EXPECT_FALSE(referenced->Contains(id.c_str())) << id;
    // A pre-parse must leave no open commands waiting.
    EXPECT_EQ(factory.GetHandler().GetOpenCommandCount(), 0);
}

// The second list holds near misses: attributes that the element does not contribute, or names
// that a careless rule would produce. The same attribute can differ by element: z_param_id counts
// for XY_PARAM_PAD but not for XY_ZOOM_SELECT_PAD. A VIEW_3D with id "v" and a persistent
// viewpoint yields six names, from "v.transform.tx" to "v.transform.rz", with no scale entries;
// without an id it yields none, not even ".transform.tx". The requires value "x;y" is split at the
// semicolon into "x" and "y".
INSTANTIATE_TEST_SUITE_P(
    Elements, PreParse,
    ::testing::Values(
        // The model's exposure keeps no empty identifier: no object can be registered under one.
        SPreParseCase{R"(<IMAGE_PARAM_KNOB param_id=""/>)", {}, {""}},
        SPreParseCase{R"(<IMAGE_PARAM_KNOB/>)", {}, {""}},
        SPreParseCase{R"(<PARAM_TEXT param_id="gain" string_id="s"/>)", {"gain"}, {"s"}},
        SPreParseCase{R"(<TEXT string_id="title"/>)", {"title"}, {}},
        SPreParseCase{R"(<GRID x_param_info_id="gx" z_param_info_id="gz"/>)", {"gx", "gz"}, {"gy", ""}},
        SPreParseCase{R"(<XY_ZOOM_SELECT_PAD x_param_id="a" y_param_id="b" x_zoom_param_id="c" y_zoom_param_id="d"
                          x_offset_param_id="e" y_offset_param_id="f" z_param_id="g"/>)",
                      {"a", "b", "c", "d", "e", "f"},
                      {"g"}},
        SPreParseCase{R"(<XY_PARAM_PAD x_param_id="a" z_param_id="c"/>)", {"a", "c"}, {""}},
        SPreParseCase{R"(<VIEW_3D id="v" persistent_viewpoint="true"/>)",
                      {"v.transform.tx", "v.transform.ty", "v.transform.tz", "v.transform.rx", "v.transform.ry",
                       "v.transform.rz"},
                      {"v.transform.sx", "w.transform.tx"}},
        SPreParseCase{R"(<VIEW_3D persistent_viewpoint="true"/>)", {}, {".transform.tx", ""}},
        SPreParseCase{R"(<VIEW_3D id="v"/>)", {}, {"v.transform.tx"}},
        SPreParseCase{R"(<FILE_SELECT_MENU file_path_string_id="p" file_name_string_id="n" action="a"
                          root_path_index_param_id="r"/>)",
                      {"p", "n"},
                      {"a", "r"}},
        SPreParseCase{R"(<MENU_ITEM action="a" action_id="b" checked_param_id="c"/>)", {"a", "b", "c"}, {}},
        SPreParseCase{R"(<CANVAS requires="x;y"/>)", {"x", "y"}, {"x;y"}},
        SPreParseCase{R"(<XY_CURVES_GRAPH x_curve_id="cx" y_curve_id="cy" curve_id="c"/>)", {"cx", "cy"}, {"c"}},
        SPreParseCase{R"(<SURFACE_COLORMAP_2DPLOT surface_id="sf"/>)", {"sf"}, {}}));

}  // namespace
