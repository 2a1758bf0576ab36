// The reader and the dispatch of elements to their handlers.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <locale.h>
#include <thread>

#include "tests/SkinEngine/ParserTestSupport.h"

using namespace TarskTest;
using Strings = std::vector<std::string>;

namespace
{

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SkinParserTest : public ParserTest
{
};

TEST_F(SkinParserTest, DispatchesStartsAndEndsInDocumentOrder)
{
    // Watched tags get handlers that log "+NAME" with the attributes on the start and "-NAME" on
    // the end, so one list shows both the nesting and the order of calls.
    Watch({"SKIN", "ROW", "KNOB"});
    ASSERT_TRUE(parser.ParseString("<SKIN a=\"1\"><ROW><KNOB image=\"k.png\" x=\"2\"/></ROW><KNOB/></SKIN>"));
    EXPECT_EQ((Strings{"+SKIN a=1", "+ROW", "+KNOB image=k.png x=2", "-KNOB", "-ROW", "+KNOB", "-KNOB", "-SKIN"}),
              events);
    // The name outlives the parse and is that of the element closed last, here the root.
    EXPECT_STREQ("SKIN", parser.GetCurrentElementName());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SkinParserTest, RootCheckFailsTheParseButKeepsDispatching)
{
    Watch({"SKIN", "MODEL", "A"});
    parser.SetRootElementName("MODEL");
    EXPECT_FALSE(parser.ParseString("<SKIN><A/></SKIN>"));
    EXPECT_EQ((Strings{"Invalid file: root element must be 'MODEL'"}), Errors());
    // The refused root reaches neither handler; its children still do.
    EXPECT_EQ((Strings{"+A", "-A"}), events);
}

TEST_F(SkinParserTest, RootNameIsReservedBelowTheRoot)
{
    Watch({"SKIN", "A"});
    parser.SetRootElementName("SKIN");
    // The inner SKIN is refused but its child is still dispatched, so the events show two A pairs
    // inside a single SKIN pair, and the parse as a whole fails.
    EXPECT_FALSE(parser.ParseString("<SKIN><SKIN><A/></SKIN><A/></SKIN>"));
    EXPECT_EQ((Strings{"Invalid file: 'SKIN' is reserved for root element"}), Errors());
    EXPECT_EQ((Strings{"+SKIN", "+A", "-A", "+A", "-A", "-SKIN"}), events);
}

TEST_F(SkinParserTest, UnknownTagIsInformationOnly)
{
    Watch("SKIN");
    EXPECT_TRUE(parser.ParseString("<SKIN><FOO><BAR/></FOO></SKIN>"));
    // BAR is reported too: the children of an unknown element are still visited.
    EXPECT_EQ((Strings{"Skipping 'FOO': unknown tag", "Skipping 'BAR': unknown tag"}), Messages(2));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ((Strings{"+SKIN", "-SKIN"}), events);
}

TEST_F(SkinParserTest, FailingHandlerFailsTheParseAndLaterElementsStillRun)
{
    // The second argument makes this handler return false. Its end handler is called all the same,
    // as "-BAD" shows.
    Watch("BAD", false);
    Watch({"SKIN", "GOOD"});
    EXPECT_FALSE(parser.ParseString("<SKIN><BAD/><GOOD/></SKIN>"));
    EXPECT_EQ((Strings{"+SKIN", "+BAD", "-BAD", "+GOOD", "-GOOD", "-SKIN"}), events);
}

TEST_F(SkinParserTest, NullTextFails)
{
    EXPECT_FALSE(parser.ParseString(nullptr));
    // And the parser is still usable.
    Watch("SKIN");
    EXPECT_TRUE(parser.ParseString("<SKIN/>"));
}

TEST_F(SkinParserTest, MalformedFileNamesLineAndFile)
{
    CTempFolder folder;
    // The closing B on the third line does not match the open A, which fixes the line number
    // expected in the message.
    const std::string path = folder.Write("skin.xml", "<SKIN>\n<A>\n</B>\n</SKIN>\n");
    EXPECT_FALSE(parser.ParseFile(path.c_str()));
    ASSERT_EQ(1u, Errors().size());
    const std::string error = Errors()[0];
    EXPECT_EQ(0u, error.find("Fatal error line 3: ")) << error;
    // Compares with a message whose middle part is empty: the reader's own text must be there, but
    // its wording is left open.
    EXPECT_GT(error.size(), std::string("Fatal error line 3:  (skin.xml)").size()) << error;
    // " (skin.xml)" is 11 characters long, so it must be the very end of the message. The bare
    // file name is expected, not the full path.
    EXPECT_EQ(error.size() - 11, error.rfind(" (skin.xml)")) << error;
}

TEST_F(SkinParserTest, MissingDocumentIsReported)
{
    CTempFolder folder;
    const std::string path = folder.GetPath() + "none.xml";
    EXPECT_FALSE(parser.ParseFile(path.c_str()));
    EXPECT_EQ((Strings{path + ": file does not exist"}), Errors());
}

TEST_F(SkinParserTest, FileIsReadFromItsFolder)
{
    CTempFolder folder;
    const std::string path = folder.Write("skins/main.xml", "<SKIN><A file=\"$_FILE_$\" dir=\"$_DIR_$\"/></SKIN>");
    Watch({"SKIN", "A"});
    EXPECT_TRUE(parser.ParseFile(path.c_str()));
    // The folder keeps its trailing slash, and the attributes are logged in sorted order, not in
    // the order of the document.
    EXPECT_EQ("+A dir=" + folder.GetPath() + "skins/ file=" + path, events[1]);
    // The base folder and variables end with the parse.
    EXPECT_STREQ("", parser.GetCurrentDirectory());
    EXPECT_EQ(0, parser.GetVariables().GetCount());
}

TEST_F(SkinParserTest, DirectoriesAndOtherNonFilesAreRefused)
{
    CTempFolder folder;
    // Writing a file below "sub" creates the folder, so the path given to the parser exists and is
    // refused for its type.
    folder.Write("sub/x.xml", "<A/>");
    const std::string directory = folder.GetPath() + "sub";
    EXPECT_FALSE(parser.ParseFile(directory.c_str()));
    EXPECT_EQ((Strings{directory + ": not a regular file"}), Errors());
}

TEST_F(SkinParserTest, RegisteredHandlerReplacesBuiltInUntilReset)
{
    Watch({"SKIN", "A", "VARIABLE"});
    EXPECT_TRUE(parser.ParseString("<SKIN><VARIABLE id=\"X\" value=\"1\"/><A v=\"$X$\"/></SKIN>"));
    // The watching handler took the place of the built-in one, so X was never defined and the text
    // stays as written. Index 3 follows the root's start and the two VARIABLE events.
    EXPECT_EQ("+A v=$X$", events[3]);

    parser.ResetElementHandlers();
    // The reset dropped the watched tags as well, so SKIN and A are registered again. VARIABLE is
    // left to its built-in handler, which defines X.
    Watch({"SKIN", "A"});
    events.clear();
    EXPECT_TRUE(parser.ParseString("<SKIN><VARIABLE id=\"X\" value=\"1\"/><A v=\"$X$\"/></SKIN>"));
    EXPECT_EQ((Strings{"+SKIN", "+A v=1", "-A", "-SKIN"}), events);
}

TEST_F(SkinParserTest, RegistryRefusesNullNamesAndUnregisters)
{
    EXPECT_FALSE(parser.RegisterOpenElementHandler(nullptr, nullptr));
    Watch({"SKIN", "A"});
    parser.UnregisterOpenElementHandler("A");
    parser.UnregisterCloseElementHandler("A");
    parser.UnregisterOpenElementHandler(nullptr);
    EXPECT_TRUE(parser.ParseString("<SKIN><A/></SKIN>"));
    EXPECT_EQ((Strings{"+SKIN", "-SKIN"}), events);
    parser.RemoveAllElementHandlers();
    events.clear();
    log.Clear();
    // With all handlers removed even the built-in VARIABLE is unknown, so both elements are
    // skipped with a message and the parse still succeeds.
    EXPECT_TRUE(parser.ParseString("<SKIN><VARIABLE id=\"x\"/></SKIN>"));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(2u, Messages(2).size());
}

TEST_F(SkinParserTest, SetDefineReachesOneParseOnly)
{
    Watch({"SKIN", "A"});
    parser.SetDefine("PLUGIN", "Fulminor");
    EXPECT_TRUE(parser.ParseString("<SKIN><A name=\"$PLUGIN$\"/></SKIN>"));
    EXPECT_TRUE(parser.ParseString("<SKIN><A name=\"$PLUGIN$\"/></SKIN>"));
    // A parse of this text logs four events, so A is at index 1 in the first and at 5 in the
    // second, where the define is gone and the reference stays literal.
    EXPECT_EQ("+A name=Fulminor", events[1]);
    EXPECT_EQ("+A name=$PLUGIN$", events[5]);
}

TEST_F(SkinParserTest, BuiltInVariables)
{
    Watch({"SKIN", "A"});
    EXPECT_TRUE(parser.ParseString("<SKIN><A s=\"$_SYSTEM_TYPE_$\" p=\"$_PROCESSOR_ARCHITECTURE_$\" "
                                   "d=\"$_USER_DOCUMENTS_PATH_$\" f=\"$_PROGRAM_FILES_PATH_$\" "
                                   "f86=\"$_PROGRAM_FILES_PATH_X86_$\" f64=\"$_PROGRAM_FILES_PATH_X64_$\"/></SKIN>"));
    // The tests' home folder stands in for the user's; no user-dirs file names another documents folder.
    const std::string documents = std::string(getenv("HOME")) + "/Documents";
    // Sorting covers the whole "name=value" text. The digits 6 and 8 come before "=" in ASCII,
    // which puts f64 and f86 ahead of f.
    EXPECT_EQ("+A d=" + documents + " f64=/usr/lib f86=/usr/lib f=/usr/lib p=x64 s=Mac", events[1]);
}

TEST_F(SkinParserTest, LocaleIsSwitchedForThisThreadOnlyAndRestored)
{
    // A separate locale object for this thread lets the test tell by its handle whether the parser
    // put back exactly what it found.
    const locale_t own = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    ASSERT_NE(static_cast<locale_t>(0), own);
    const locale_t before = uselocale(own);
    const char* processLocale = setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string processBefore = processLocale ? processLocale : "";
    Watch("SKIN");
    EXPECT_TRUE(parser.ParseString("<SKIN/>"));
    EXPECT_EQ(own, uselocale(static_cast<locale_t>(0)));
    EXPECT_EQ(processBefore, setlocale(LC_ALL, nullptr));
    // The thread has to leave the locale before it is freed; freeing one still in use is undefined
    // behaviour.
    uselocale(before);
    freelocale(own);
}

TEST_F(SkinParserTest, FileExistsIsCached)
{
    CTempFolder folder;
    const std::string path = folder.Write("a.png", "x");
    EXPECT_FALSE(parser.FileExists(nullptr));
    EXPECT_FALSE(parser.FileExists(""));
    EXPECT_TRUE(parser.FileExists(path.c_str()));
    std::remove(path.c_str());
    // The file is gone, but the earlier answer is still served. It takes a cleared cache to look
    // at the disk again.
    EXPECT_TRUE(parser.FileExists(path.c_str()));
    parser.ClearFileExistsCache();
    EXPECT_FALSE(parser.FileExists(path.c_str()));
}

TEST_F(SkinParserTest, NonAsciiNamesAndValuesArriveAsUtf8)
{
    Watch({"SKIN", "TEXT"});
    // The "e" is written as \x65 because a hex escape takes in all hex digits that follow, and a
    // plain "e" would become part of \x9F. The two references at the end must arrive as "A&".
    EXPECT_TRUE(parser.ParseString("<SKIN><TEXT value=\"Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x8E\xB8 &#x41;&amp;\"/></SKIN>"));
    EXPECT_EQ("+TEXT value=Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x8E\xB8 A&", events[1]);
}

TEST(SkinParserThreads, ParsersOnSeveralThreadsAtOnce)
{
    // Model documents are read on another thread than skins: parsers are made, used and destroyed on
    // both at the same time, each thread with its own locale.
    std::atomic<int> failures{0};
    // Twenty rounds on each of three threads, the calling one included. Failures go into an atomic
    // counter that is read after both joins, which also keep it alive for as long as the threads
    // use it.
    auto work = [&failures] {
        for (int i = 0; i < 20; ++i)
        {
            Tarsk::CoreUtilities::CMemMessageLog threadLog;
            Tarsk::AppEngine::CSkinParser threadParser(&threadLog);
            // The formula and the repeat take the parser through number handling, where a locale
            // changed by another thread could show. SKIN and A have no handlers here; skipping
            // them logs information, which does not count as a failure.
            if (!threadParser.ParseString("<SKIN><VARIABLE id=\"V\" formula=\"1/4\"/><REPEAT count=\"3\"><A v=\"$V$\"/>"
                                          "</REPEAT></SKIN>") ||
                threadLog.GetCountOfKind(0) != 0)
                ++failures;
        }
    };
    std::thread first(work);
    std::thread second(work);
    work();
    first.join();
    second.join();
    EXPECT_EQ(0, failures.load());
}

}  // namespace
