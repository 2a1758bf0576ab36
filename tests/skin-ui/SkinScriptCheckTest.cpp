// A skin-hosting widget that shows its loading report names the script the script checker refused, in the
// report's one box, as it names any other refusal.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/skin-ui/SkinWidgetTestSupport.h"
#include "tests/support/ScriptShapes.h"

namespace SkinWidgetsTest
{
namespace
{

class SkinScriptCheck : public SkinWidgetOnScreen
{
};

TEST_F(SkinScriptCheck, TheLoadingReportNamesTheScriptThatTookTooLong)
{
    // A base class of 500 methods and 1000 classes deriving from it: seconds of compiling.
    const TarskTest::SScriptShape shape = TarskTest::ScriptShapes()[4];
    const std::filesystem::path folder = m_home / "shape";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "shape.as", std::ios::binary) << shape.file;
    std::ofstream(folder / "skin.xml", std::ios::binary) << TarskTest::ScriptShapeSkin(shape);

    Tarsk::AppEngine::CGUISkinWidget* widget = OpenSkin((folder / "skin.xml").string());
    EXPECT_FALSE(widget->IsLoaded());
    ASSERT_EQ(m_responder.GetRecords().size(), 1u);
    const Tarsk::GUI::CGUITestRecord& box = m_responder.GetRecords()[0];
    EXPECT_STREQ(box.title.GetCString(), "ORVEL Loading Error");
    const std::string text = box.text.GetCString();
    EXPECT_NE(text.find("Script refused: compiling " + (folder / "shape.as").string() +
                        " takes longer than the 400 ms the skin's scripts may take to compile"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace SkinWidgetsTest
