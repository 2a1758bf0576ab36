// Variables and their substitution, VARIABLE and LOCAL_VARIABLE, includes and file attributes.

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

#include "tests/SkinEngine/ParserTestSupport.h"

using namespace TarskTest;
using Strings = std::vector<std::string>;

namespace
{

// Events and log entries pile up over the successive parses of one test, so an exact comparison
// after a second parse covers the earlier ones too unless they were cleared.
class VariablesTest : public ParserTest
{
protected:
    VariablesTest() { Watch({"SKIN", "A"}); }

    // The attributes that A received, one description per A element.
    Strings Starts() const
    {
        Strings starts;
        for (const std::string& event : events)
        {
            // With a start position of zero, rfind can match just at the front, which makes this a
            // prefix test.
            if (event.rfind("+A", 0) == 0)
                starts.push_back(event);
        }
        return starts;
    }
};

TEST_F(VariablesTest, SubstitutionIntoAttributeValues)
{
    // One document holds one A element per case, in table order, so starts[i] belongs to cases[i].
    // In "$Y$X$" the name Y is unknown, so "$Y" stays and the middle sign opens "$X$", giving
    // "$Y1". In "$A$B$" the middle sign is used up by A, which leaves "B$" with a lone sign.
    struct Case
    {
        const char* value;
        const char* expected;
    } cases[] = {
        {"a$X$b", "a1b"},
        {"a$Y$b", "a$Y$b"},           // unknown: as written
        {"$A$$B$", "firstsecond"},    // both signs of each known name go
        {"$Y$X$", "$Y1"},             // an unknown name's closing sign opens the next candidate
        {"$A$B$", "firstB$"},         // a known name's closing sign does not
        {"$", "$"},
        {"$$", "$$"},
        {"$SELF$", "$SELF$"},         // inserted values are not scanned again
    };
    parser.SetDefine("X", "1");
    parser.SetDefine("A", "first");
    parser.SetDefine("B", "second");
    parser.SetDefine("SELF", "$SELF$");
    std::string document = "<SKIN>";
    for (const Case& c : cases)
        document += std::string("<A v=\"") + c.value + "\"/>";
    document += "</SKIN>";
    ASSERT_TRUE(parser.ParseString(document.c_str()));
    const Strings starts = Starts();
    ASSERT_EQ(std::size(cases), starts.size());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::string("+A v=") + cases[i].expected, starts[i]) << cases[i].value;
}

TEST_F(VariablesTest, VariableValuesAndFormulas)
{
    struct Case
    {
        // What stands inside the VARIABLE tag. With neither value nor formula V still exists and
        // is empty, so $V$ vanishes instead of staying as written.
        const char* attributes;
        // A formula result is printed with up to twenty significant digits and no trailing zeros:
        // the double nearest to 0.1 shows its rounding error, 5/2 gives 2.5. 3000*1000000 is above
        // 2147483647 and still comes out without an exponent. Dividing by zero is no error and
        // gives inf.
        const char* expected;
    } cases[] = {
        {"value=\"plain\"", "plain"},
        {"", ""},
        {"formula=\"2*3\"", "6"},
        {"formula=\"0.1\"", "0.10000000000000000555"},
        {"formula=\"5/2\"", "2.5"},
        {"formula=\"-7\"", "-7"},
        {"formula=\"3000*1000000\"", "3000000000"},  // whole, but no 32-bit integer: general notation
        {"formula=\"1/0\"", "inf"},
    };
    for (const Case& c : cases)
    {
        events.clear();
        const std::string document =
            std::string("<SKIN><VARIABLE id=\"V\" ") + c.attributes + "/><A v=\"$V$\"/></SKIN>";
        EXPECT_TRUE(parser.ParseString(document.c_str())) << c.attributes;
        ASSERT_EQ(1u, Starts().size());
        EXPECT_EQ(std::string("+A v=") + c.expected, Starts()[0]) << c.attributes;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(VariablesTest, VariableErrorsAndOverrides)
{
    // A missing id and an empty one give the same error, and the two messages show that reading
    // goes on after the first.
    EXPECT_FALSE(parser.ParseString("<SKIN><VARIABLE value=\"1\"/><VARIABLE id=\"\"/></SKIN>"));
    EXPECT_EQ((Strings{"mandatory id for VARIABLE attribute empty or missing",
                       "mandatory id for VARIABLE attribute empty or missing"}),
              Errors());
    log.Clear();

    // The broken formula makes the parse report failure but neither touches the earlier value of V
    // nor stops the document, so the A element still sees "keep".
    EXPECT_FALSE(parser.ParseString(
        "<SKIN><VARIABLE id=\"V\" value=\"keep\"/><VARIABLE id=\"V\" formula=\"2+\"/><A v=\"$V$\"/></SKIN>"));
    EXPECT_EQ((Strings{"V:'2+' is an invalid formula."}), Errors());
    EXPECT_EQ("+A v=keep", Starts().back());
    log.Clear();

    // Three definitions give one warning: the second replaces V with a warning, the third does so
    // silently because of override="true".
    EXPECT_TRUE(parser.ParseString("<SKIN><VARIABLE id=\"V\" value=\"1\"/><VARIABLE id=\"V\" value=\"2\"/>"
                                   "<VARIABLE id=\"V\" value=\"3\" override=\"true\"/><A v=\"$V$\"/></SKIN>"));
    EXPECT_EQ((Strings{"V variable already in use. New definition will overwrite previous one."}), Warnings());
    EXPECT_EQ("+A v=3", Starts().back());
}

TEST_F(VariablesTest, LocalVariableEndsWithItsParent)
{
    Watch("B");
    // Inside B the values are l and h. After B, $L$ is unknown, so its closing sign just opens the
    // next candidate, and $G$ is still found further on. That turns "$L$$G$" into "$L$h".
    EXPECT_TRUE(parser.ParseString("<SKIN><VARIABLE id=\"G\" value=\"g\"/>"
                                   "<B><LOCAL_VARIABLE id=\"L\" value=\"l\"/><LOCAL_VARIABLE id=\"G\" value=\"h\"/>"
                                   "<A v=\"$L$$G$\"/></B>"
                                   "<A v=\"$L$$G$\"/></SKIN>"));
    // L is gone with B; G existed before, so its assignment stays.
    EXPECT_EQ((Strings{"+A v=lh", "+A v=$L$h"}), Starts());
}

TEST_F(VariablesTest, LocalVariableInsideRepeatLivesOneIteration)
{
    // Each pass starts without L: "before $L$" stays as written in the second pass too, although
    // the first pass had set L to x0. The second definition is therefore no redefinition and gives
    // no warning.
    EXPECT_TRUE(parser.ParseString("<SKIN><REPEAT count=\"2\">"
                                   "<A v=\"before $L$\"/><LOCAL_VARIABLE id=\"L\" value=\"x$index$\"/>"
                                   "<A v=\"after $L$\"/></REPEAT><A v=\"end $L$\"/></SKIN>"));
    EXPECT_EQ((Strings{"+A v=before $L$", "+A v=after x0", "+A v=before $L$", "+A v=after x1", "+A v=end $L$"}),
              Starts());
    EXPECT_TRUE(Warnings().empty());
}

// Adds a folder that serves as the skin folder. Write returns the path that ParseFile takes and
// that error messages repeat.
class IncludeTest : public VariablesTest
{
protected:
    CTempFolder folder;
};

TEST_F(IncludeTest, IncludeOnceReadsOnceAndIncludeReadsAgain)
{
    folder.Write("part.xml", "<A v=\"part\"/>");
    // The first INCLUDE_ONCE reads part.xml, the second skips it, and the plain INCLUDE reads it
    // again regardless: two A elements from three includes.
    const std::string root = folder.Write("skin.xml", "<SKIN><INCLUDE_ONCE file=\"part.xml\"/>"
                                                      "<INCLUDE_ONCE file=\"part.xml\"/>"
                                                      "<INCLUDE file=\"part.xml\"/></SKIN>");
    EXPECT_TRUE(parser.ParseFile(root.c_str()));
    EXPECT_EQ((Strings{"+A v=part", "+A v=part"}), Starts());
}

TEST_F(IncludeTest, FileVariablesFollowTheDocumentBeingRead)
{
    folder.Write("parts/inner.xml", "<A at=\"inner $_DIR_$\"/>");
    // _DIR_ names the folder of the file being read, with a slash at the end, and goes back to the
    // outer folder once the include is done. The last include shows that variables are replaced in
    // the file attribute as well and that a full path inside the skin folder is accepted.
    const std::string root =
        folder.Write("skin.xml", "<SKIN><INCLUDE file=\"parts/inner.xml\"/><A at=\"outer $_DIR_$\"/>"
                                 "<INCLUDE file=\"$_DIR_$parts/inner.xml\"/></SKIN>");
    EXPECT_TRUE(parser.ParseFile(root.c_str()));
    EXPECT_EQ((Strings{"+A at=inner " + folder.GetPath() + "parts/", "+A at=outer " + folder.GetPath(),
                       "+A at=inner " + folder.GetPath() + "parts/"}),
              Starts());
}

TEST_F(IncludeTest, IncludedRootIsDispatchedLikeAnyElement)
{
    parser.SetRootElementName("SKIN");
    folder.Write("part.xml", "<PART><A/></PART>");
    folder.Write("bad.xml", "<SKIN/>");
    const std::string root = folder.Write("skin.xml", "<SKIN><INCLUDE file=\"part.xml\"/></SKIN>");
    EXPECT_TRUE(parser.ParseFile(root.c_str()));
    EXPECT_TRUE(Logged(2, "Skipping 'PART': unknown tag"));

    const std::string second = folder.Write("skin2.xml", "<SKIN><INCLUDE file=\"bad.xml\"/></SKIN>");
    EXPECT_FALSE(parser.ParseFile(second.c_str()));
    EXPECT_EQ((Strings{"Invalid file: 'SKIN' is reserved for root element"}), Errors());
}

TEST_F(IncludeTest, IncludeErrors)
{
    folder.Write("self.xml", "<A><INCLUDE file=\"self.xml\"/></A>");
    folder.Write("ping.xml", "<A><INCLUDE file=\"pong.xml\"/></A>");
    folder.Write("pong.xml", "<A><INCLUDE file=\"ping.xml\"/></A>");
    folder.Write("bad.xml", "<A>\n<B></A>");
    CTempFolder outside;
    const std::string secret = outside.Write("secret.xml", "<A v=\"secret\"/>");
    struct Case
    {
        // The case with ".." cuts five characters off the outside path, so it leads to secret.xml
        // just when both temporary folders lie directly under a parent whose path has that length,
        // such as /tmp/. The error repeats the path as built, dots included.
        std::string file;
        std::string error;
        bool stops;  // nothing after the include is dispatched
    } cases[] = {
        {"missing.xml", folder.GetPath() + "missing.xml: file does not exist", false},
        {"", ": file does not exist", false},
        {secret, secret + ": file is outside the skin folders", false},
        {"../" + outside.GetPath().substr(5) + "secret.xml",
         folder.GetPath() + "../" + outside.GetPath().substr(5) + "secret.xml: file is outside the skin folders",
         false},
        {"self.xml", folder.GetPath() + "self.xml: the file includes itself", true},
        {"ping.xml", folder.GetPath() + "ping.xml: the file includes itself", true},
        {"bad.xml", "Fatal error line 2: ", false},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        events.clear();
        const std::string root =
            folder.Write("skin.xml", "<SKIN><INCLUDE file=\"" + c.file + "\"/><A v=\"after\"/></SKIN>");
        EXPECT_FALSE(parser.ParseFile(root.c_str())) << c.file;
        ASSERT_EQ(1u, Errors().size()) << c.file;
        EXPECT_EQ(0u, Errors()[0].find(c.error)) << Errors()[0];
        // For self.xml and ping.xml the last A to start comes from the included files; in the
        // other cases it is the one marked "after".
        EXPECT_EQ(c.stops, Starts().empty() || Starts().back() != "+A v=after") << c.file;
        EXPECT_FALSE(Logged(2, "secret"));
    }
}

TEST_F(IncludeTest, BrokenIncludeLeavesNothingOpen)
{
    // Cut short inside a REPEAT, a TEMPLATE and a DEFINE: the including document goes on as before.
    for (const char* opened : {"<REPEAT count=\"2\"><A v=\"x\"/>", "<TEMPLATE id=\"T\"><A/>", "<DEFINE><K base_type=\"A\"/>"})
    {
        log.Clear();
        events.clear();
        // The wrong end tag breaks off the file while REPEAT, TEMPLATE or DEFINE is still open.
        // Were that state kept, the "after" element would be collected into it instead of being
        // dispatched.
        folder.Write("broken.xml", std::string("<PART>") + opened + "</WRONG>");
        const std::string root =
            folder.Write("skin.xml", "<SKIN><INCLUDE file=\"broken.xml\"/><A v=\"after\"/></SKIN>");
        EXPECT_FALSE(parser.ParseFile(root.c_str())) << opened;
        EXPECT_EQ("+A v=after", Starts().back()) << opened;
        EXPECT_EQ("-SKIN", events.back()) << opened;
    }
}

TEST_F(IncludeTest, RelativeRootDocumentIncludesFromItsFolder)
{
    folder.Write("skin/part.xml", "<A v=\"part\"/>");
    folder.Write("skin/main.xml", "<SKIN><INCLUDE file=\"part.xml\"/></SKIN>");
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    // The working directory belongs to the whole process, so the result is stored and the
    // directory put back before the result is checked. part.xml exists just in skin/, so the
    // include has to be resolved against the folder of main.xml.
    ASSERT_EQ(0, chdir(folder.GetPath().c_str()));
    const bool parsed = parser.ParseFile("skin/main.xml");
    ASSERT_EQ(0, chdir(previous));
    EXPECT_TRUE(parsed);
    EXPECT_EQ((Strings{"+A v=part"}), Starts());
}

TEST_F(IncludeTest, AllowedFoldersOpenFurtherRoots)
{
    CTempFolder shared;
    const std::string common = shared.Write("common.xml", "<A v=\"shared\"/>");
    const std::string root = folder.Write("skin.xml", "<SKIN><INCLUDE file=\"" + common + "\"/></SKIN>");
    EXPECT_FALSE(parser.ParseFile(root.c_str()));
    // The same document fails before this call and succeeds after it. The events are not cleared,
    // so a single start also shows that the first attempt dispatched nothing from common.xml.
    parser.AddAllowedFolder(shared.GetPath().c_str());
    log.Clear();
    EXPECT_TRUE(parser.ParseFile(root.c_str()));
    EXPECT_EQ((Strings{"+A v=shared"}), Starts());
}

// Run writes a one-element document and parses it; during the parse the IMAGE handler calls
// Capture, which stores three lookup results for the test to compare. The unique_ptr members own
// these arrays until the next Run replaces them.
class FileAttributeTest : public ParserTest
{
protected:
    // Runs the lookup inside a handler, where the base folder is the document's.
    bool Capture(const Tarsk::Containers::IConstNamedAttributes& attributes)
    {
        found.reset(parser.FindFileAttribute(attributes, {"image", "_top_left"}));
        withSuffix.reset(parser.FindFileAttributeWithSuffix(attributes, {"image", "_top_left"}, {"_mouse", "_mask"}));
        derived.reset(parser.GetFilePathAttribute(attributes, "image", "_pressed", "_down"));
        return true;
    }
    void Run(const std::string& attributes)
    {
        parser.RegisterOpenElementHandler(
            "IMAGE", new Tarsk::Core::TArgReturnCommand<FileAttributeTest, bool,
                                                        const Tarsk::Containers::IConstNamedAttributes&>(
                         this, &FileAttributeTest::Capture));
        const std::string root = folder.Write("skin.xml", "<IMAGE " + attributes + "/>");
        ASSERT_TRUE(parser.ParseFile(root.c_str()));
        // The tests add files between runs. A remembered "does not exist" would hide them from the
        // next lookup.
        parser.ClearFileExistsCache();
    }
    // A null result becomes the text "(null)", because a std::string must not be built from a null
    // pointer.
    std::string Found() const { return found ? found.get() : "(null)"; }
    std::string WithSuffix() const { return withSuffix ? withSuffix.get() : "(null)"; }

    CTempFolder folder;
    std::unique_ptr<char[]> found;
    std::unique_ptr<char[]> withSuffix;
    std::unique_ptr<char[]> derived;
};

TEST_F(FileAttributeTest, FindsTheMostSpecificExistingFile)
{
    Run("image=\"knob.png\"");
    EXPECT_EQ("(null)", Found());  // nothing exists yet
    folder.Write("knob.png", "x");
    Run("image=\"knob.png\"");
    EXPECT_EQ(folder.GetPath() + "knob.png", Found());
    folder.Write("knob_top_left.png", "x");
    Run("image=\"knob.png\"");
    EXPECT_EQ(folder.GetPath() + "knob_top_left.png", Found());
    // A named attribute wins without any existence test.
    Run("image=\"knob.png\" image_top_left=\"other/tl.png\"");
    EXPECT_EQ(folder.GetPath() + "other/tl.png", Found());
    // The derived file: the attribute of the suffixed name, else the suffix inserted before the extension.
    EXPECT_EQ(folder.GetPath() + "knob_down.png", std::string(derived.get()));
}

TEST_F(FileAttributeTest, SuffixPartsAreNeverDropped)
{
    folder.Write("knob.png", "x");
    // The last suffix, _mask, has to be in the file name, so knob.png alone finds nothing.
    // _top_left and _mouse may be missing; each file added below carries more of the parts and
    // wins over the previous one.
    Run("image=\"knob.png\"");
    EXPECT_EQ("(null)", WithSuffix());
    folder.Write("knob_mask.png", "x");
    Run("image=\"knob.png\"");
    EXPECT_EQ(folder.GetPath() + "knob_mask.png", WithSuffix());
    folder.Write("knob_top_left_mask.png", "x");
    Run("image=\"knob.png\"");
    EXPECT_EQ(folder.GetPath() + "knob_top_left_mask.png", WithSuffix());
    folder.Write("knob_top_left_mouse_mask.png", "x");
    Run("image=\"knob.png\"");
    EXPECT_EQ(folder.GetPath() + "knob_top_left_mouse_mask.png", WithSuffix());
    // An attribute with the full suffixed name is enough without image, and its absolute path is
    // returned without the skin folder in front.
    Run("image_top_left_mouse_mask=\"/abs/m.png\"");
    EXPECT_EQ("/abs/m.png", WithSuffix());
}

}  // namespace
