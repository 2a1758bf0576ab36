// Whole documents from the fixtures: a small skin whose parts use every preprocessor element, and a
// malformed one.

#include <gtest/gtest.h>

#include "tests/SkinEngine/ParserTestSupport.h"

using namespace TarskTest;
using Strings = std::vector<std::string>;

namespace
{

const std::string kData = std::string(TARSK_TEST_DATA_DIR) + "/SkinEngine/";

class SampleSkinTest : public ParserTest
{
};

// The expected events show the include, the definition and the repeat already resolved: the
// handlers see three finished knobs and none of the preprocessor elements.
TEST_F(SampleSkinTest, SkinWithIncludesDefinitionsTemplatesAndRepeats)
{
    Watch({"SKIN", "LAYER", "IMAGE_PARAM_KNOB", "TEXT"});
    parser.SetRootElementName("SKIN");
    parser.SetDefine("TITLE", "Fulminor");
    const std::string path = kData + "skin/skin.xml";
    ASSERT_TRUE(parser.ParseFile(path.c_str()));
    // The common start of the three knob lines. Attributes are sorted, so the varying end of
    // param_id comes just before width, and adding "1.gain width=48" yields
    // param_id=eq.band1.gain.
    const std::string knob = "+IMAGE_PARAM_KNOB base_type=IMAGE_PARAM_KNOB image=knob.png param_id=eq.band";
    EXPECT_EQ((Strings{"+SKIN title=Fulminor", "+LAYER name=Equalizer", knob + "1.gain width=48", "-IMAGE_PARAM_KNOB",
                       knob + "2.gain width=48", "-IMAGE_PARAM_KNOB", knob + "3.gain width=48", "-IMAGE_PARAM_KNOB",
                       "-LAYER", "+TEXT value=from " + kData + "skin/parts/footer.xml", "-TEXT", "-SKIN"}),
              events);
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Warnings().empty());
    // COMMON is not a watched name. Its notice has kind 2, which neither Errors (kind 0) nor
    // Warnings (kind 1) returns.
    EXPECT_EQ((Strings{"Skipping 'COMMON': unknown tag"}), Messages(2));
}

TEST_F(SampleSkinTest, MalformedSkinStopsAtItsLine)
{
    Watch({"SKIN", "TEXT"});
    const std::string path = kData + "malformed.xml";
    EXPECT_FALSE(parser.ParseFile(path.c_str()));
    ASSERT_EQ(1u, Errors().size());
    // Position 0 means the message starts with this text, while the next check accepts the file
    // name at any position.
    EXPECT_EQ(0u, Errors()[0].find("Fatal error line 3: ")) << Errors()[0];
    EXPECT_NE(std::string::npos, Errors()[0].find(" (malformed.xml)")) << Errors()[0];
    // What came before the fault was dispatched.
    EXPECT_EQ((Strings{"+SKIN", "+TEXT value=one", "-TEXT", "+TEXT value=two"}), events);
}

}  // namespace
