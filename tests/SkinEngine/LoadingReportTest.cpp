// The loading report: which box shows what the log holds. The toolkit's test responder stands in for
// the user, so no box is shown for real.

#include <gtest/gtest.h>

#include "gui/GUIUtils.h"
#include "gui/GUITestResponder.h"
#include "tests/SkinEngine/ParserTestSupport.h"

using Tarsk::AppEngine::CSkinParser;
using Tarsk::CoreUtilities::CMemMessageLog;
using Tarsk::GUI::CGUITestResponder;
using Tarsk::GUI::CMessageBoxSettings;

namespace
{

// The log is filled by hand, the report is asked for, and the responder's records tell which box
// would have appeared. Message kinds are 0 for errors, 1 for warnings and 2 for information.
class LoadingReportTest : public ::testing::Test
{
protected:
    // Messages are added in the order given, which matters because the report keeps the log's
    // order and does not group by kind.
    void Fill(std::initializer_list<std::pair<int32_t, const char*>> messages)
    {
        for (const auto& [kind, text] : messages)
            log.AddMessage(kind, text, 0);
    }

    CMemMessageLog log;
    CGUITestResponder responder;
};

TEST_F(LoadingReportTest, ErrorsShowEverythingAskedForInLogOrder)
{
    Fill({{2, "first info"}, {0, "broken"}, {1, "odd"}, {0, "also broken"}});
    // The flags decide which kinds are listed beside the errors; errors are shown even with both
    // flags off. Title and style stay those of an error in all three cases.
    struct Case
    {
        bool warnings;
        bool info;
        const char* text;
    } cases[] = {
        {false, false, "There were errors while loading skin.xml:\n- error: broken\n- error: also broken"},
        {true, false, "There were errors while loading skin.xml:\n- error: broken\n- warning: odd\n- error: also broken"},
        {true, true,
         "There were errors while loading skin.xml:\n- info: first info\n- error: broken\n- warning: odd\n- error: also "
         "broken"},
    };
    for (const Case& c : cases)
    {
        // Without this the records of earlier cases would pile up and the check for a single box
        // would fail.
        responder.ClearRecords();
        // Only the last part of the path appears in the text: "/skins/main/skin.xml" is shown as
        // "skin.xml".
        CSkinParser::ShowLoadingReport(log, nullptr, c.warnings, c.info, "/skins/main/skin.xml");
        ASSERT_EQ(1u, responder.GetRecords().size());
        const auto& shown = responder.GetRecords()[0];
        EXPECT_STREQ("ORVEL Loading Error", shown.title.GetCString());
        EXPECT_STREQ(c.text, shown.text.GetCString());
        EXPECT_EQ(CMessageBoxSettings::kTypeError, shown.style);
    }
    EXPECT_EQ(4, log.GetCount());  // nothing added
}

TEST_F(LoadingReportTest, WarningsWithoutTheFlagShowNothingAndLogSuccess)
{
    Fill({{1, "odd"}});
    CSkinParser::ShowLoadingReport(log, nullptr, false, false, "skin.xml");
    EXPECT_TRUE(responder.GetRecords().empty());
    // With no errors, and warnings not asked for, the report adds a success message of kind 2 to
    // the log, so one message becomes two.
    ASSERT_EQ(2, log.GetCount());
    EXPECT_STREQ("Skin loading successful", log.GetRecords()[1].text.GetCString());
    EXPECT_EQ(2, log.GetRecords()[1].kind);
}

TEST_F(LoadingReportTest, InformationBoxWithTheInfoFlag)
{
    Fill({{2, "Skipping 'FOO': unknown tag"}, {1, "odd"}});
    CSkinParser::ShowLoadingReport(log, nullptr, false, true, "");
    ASSERT_EQ(1u, responder.GetRecords().size());
    EXPECT_STREQ("ORVEL Info", responder.GetRecords()[0].title.GetCString());
    // The success message is added before the text is put together, so it appears in the box as
    // well. The warning is left out because its flag is off.
    EXPECT_STREQ("Information logged while loading the skin:\n- Skipping 'FOO': unknown tag\n- Skin loading successful",
                 responder.GetRecords()[0].text.GetCString());
    EXPECT_EQ(CMessageBoxSettings::kTypeInformation, responder.GetRecords()[0].style);
}

TEST_F(LoadingReportTest, WarningBoxWithTheWarningsFlag)
{
    Fill({{1, "odd"}, {2, "note"}, {1, "odder"}});
    // With no path given, the text says "the skin" where a file name would stand.
    CSkinParser::ShowLoadingReport(log, nullptr, true, true, nullptr);
    ASSERT_EQ(1u, responder.GetRecords().size());
    EXPECT_STREQ("ORVEL Warning", responder.GetRecords()[0].title.GetCString());
    // One warning is enough to make this a warning box. The information message is listed too, in
    // its place in the log, because both flags are on.
    EXPECT_STREQ("There were warnings while loading the skin:\n- warning: odd\n- info: note\n- warning: odder",
                 responder.GetRecords()[0].text.GetCString());
    EXPECT_EQ(CMessageBoxSettings::kTypeWarning, responder.GetRecords()[0].style);
    // A report that shows warnings does not claim success, so the log keeps its three messages.
    EXPECT_EQ(3, log.GetCount());
}

TEST_F(LoadingReportTest, AfterARealParse)
{
    CSkinParser parser(&log);
    parser.SetRootElementName("SKIN");
    // SKIN is named as the root element, so a second SKIN inside it is an error. This runs the
    // report on messages from the parser itself and not on ones made up by the test.
    EXPECT_FALSE(parser.ParseString("<SKIN><SKIN/></SKIN>"));
    CSkinParser::ShowLoadingReport(log, nullptr, true, false, "/a/skin.xml");
    ASSERT_EQ(1u, responder.GetRecords().size());
    EXPECT_STREQ("There were errors while loading skin.xml:\n- error: Invalid file: 'SKIN' is reserved for root element",
                 responder.GetRecords()[0].text.GetCString());
}

}  // namespace
