/*
 * Checks how CIniDataObject turns named values and nested objects into INI text and reads them
 * back. The name given to the constructor becomes the section of the object's own values, and a
 * nested object gets a section whose name is the parent's, a slash and its own. A test writes
 * values, then compares the resulting text exactly or loads the saved file into a second object of
 * the same name and reads from that. CIniWriter and CReader wrap lambdas, so nested levels can be
 * written and read inline. The fixture gives each test a temporary folder of its own, so file
 * names may repeat between tests.
 */
#include "core/IniDataObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/MemDataObject.h"
#include "tests/core/SerializationTestSupport.h"

using namespace Tarsk::Serialization;
using SerializationTest::TakeText;

namespace
{

// Turns a lambda into the ISerialize that WriteObject takes. The lambda's result becomes the
// result of Serialize, so a refused write inside a nested level is reported to the caller instead
// of being lost.
struct CIniWriter : public virtual ISerialize
{
    std::function<bool(IWriteDataStream&)> write;
    explicit CIniWriter(std::function<bool(IWriteDataStream&)> w) : write(std::move(w)) {}
    bool Serialize(IWriteDataStream& s) const override { return write(s); }
};

// The reading side of the same idea. The lambda hands its findings out through captured
// references, since the interface returns only success or failure.
struct CReader : public virtual IDeSerialize
{
    std::function<bool(const IReadDataStream&)> read;
    explicit CReader(std::function<bool(const IReadDataStream&)> r) : read(std::move(r)) {}
    bool DeSerialize(const IReadDataStream& s) override { return read(s); }
};

// Reads one nested level through a CReader that lives just for this call, so the lambda must store
// what it needs elsewhere before returning. When the level does not exist the lambda is not run,
// which ValuesAndLevelsReplaceEachOther checks.
bool ReadNested(const IReadDataStream& stream, const char* name, std::function<bool(const IReadDataStream&)> read)
{
    CReader reader(std::move(read));
    return stream.ReadObject(name, reader);
}

class IniDataObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ini_test_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
    }
    void TearDown() override
    {
        // The quotes keep the path a single shell word. The folder has to go with its content
        // because tests leave their files in it.
        const std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
    }

    std::string Path(const char* name) const { return folder + "/" + name; }

    // Binary mode keeps line ends as they are on disk, so the exact comparisons see every byte. A
    // file that cannot be opened gives an empty string, not an error, so a test should first
    // assert that the save worked.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    static void WriteFile(const std::string& path, const std::string& text)
    {
        // An existing file is truncated. The stream closes at the end of the function, which
        // flushes the text before a following LoadFile opens the file.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    std::string folder;
};

CIniWriter WindowWriter(bool visible)
{
    // visible is captured by value because the writer is returned and run after this function's
    // parameter is gone.
    return CIniWriter([=](IWriteDataStream& s) { return s.WriteBool("Visible", visible); });
}

TEST_F(IniDataObjectTest, SettingsExampleGivesTheExpectedFile)
{
    CIniDataObject ini("Settings");
    EXPECT_TRUE(ini.WriteInt("Size", 3));
    EXPECT_TRUE(ini.WriteObject("Window", WindowWriter(true)));
    ASSERT_TRUE(ini.SaveFile(Path("settings.ini").c_str()));
    // Pins the layout: own section first, one blank line between sections, the nested name joined
    // with a slash, and true stored as 1.
    EXPECT_EQ("[Settings]\nSize=3\n\n[Settings/Window]\nVisible=1\n", ReadFile(Path("settings.ini")));

    CIniDataObject loaded("Settings");
    ASSERT_TRUE(loaded.LoadFile(Path("settings.ini").c_str()));
    int32_t size = 0;
    EXPECT_TRUE(loaded.ReadInt("Size", size));
    EXPECT_EQ(3, size);
    bool visible = false;
    EXPECT_TRUE(ReadNested(loaded, "Window", ([&](const IReadDataStream& s) { return s.ReadBool("Visible", visible); })));
    EXPECT_TRUE(visible);
    // No context was passed to the constructor. A loaded file counts as a complete stream, so
    // readers may treat a missing name as really absent.
    EXPECT_EQ(nullptr, loaded.GetContext());
    EXPECT_FALSE(loaded.IsIncremental());
}

TEST_F(IniDataObjectTest, SectionsAndKeysAreSortedWithoutRegardToCase)
{
    CIniDataObject ini("root");
    // Both keys and levels are written in the reverse of the expected order. For the levels a
    // plain byte comparison would also fail, as "Z" comes before "a" in ASCII, while ignoring case
    // puts alpha before Zeta.
    ini.WriteInt("b", 2);
    ini.WriteInt("A", 1);
    ini.WriteObject("Zeta", CIniWriter([](IWriteDataStream& s) { return s.WriteInt("k", 1); }));
    ini.WriteObject("alpha", CIniWriter([](IWriteDataStream& s) { return s.WriteInt("k", 2); }));
    EXPECT_EQ("[root]\nA=1\nb=2\n\n[root/alpha]\nk=2\n\n[root/Zeta]\nk=1\n", ini.SaveToString());
}

TEST_F(IniDataObjectTest, NamesDifferingInCaseAreTheSame)
{
    CIniDataObject ini("Root");
    ini.WriteInt("Size", 1);
    // Must replace the value 1 stored under "Size" and not add a second key, so the read under a
    // third spelling gives 2.
    ini.WriteInt("SIZE", 2);
    int32_t size = 0;
    EXPECT_TRUE(ini.ReadInt("size", size));
    EXPECT_EQ(2, size);

    ini.WriteObject("Window", WindowWriter(true));
    EXPECT_TRUE(ini.HasValue("WINDOW"));
    bool visible = false;
    EXPECT_TRUE(ReadNested(ini, "window", ([&](const IReadDataStream& s) { return s.ReadBool("visible", visible); })));
    EXPECT_TRUE(visible);
}

TEST_F(IniDataObjectTest, EveryKindSurvivesAFileRoundTrip)
{
    // The zero byte shows that the length is kept apart from any terminator, and 0xfe and 0xff
    // cannot occur in valid UTF-8 text, so the block has to be encoded.
    const unsigned char bytes[] = {0, 1, 0xfe, 0xff, 'x'};
    // Holds what a line-based format loses easily: a line break, a tab and a trailing blank. The
    // literal "&#x41;" must come back as those six characters, not as "A", so the writer has to
    // escape the ampersand itself.
    const char* const text = "line one\nline two\t& <tag> \"quoted\" 'single' &#x41; ";
    CIniDataObject ini("All");
    ini.WriteBool("bool", true);
    ini.WriteInt("int", -12);
    // Needs more than 32 bits, so a value cut down to int32_t on the way would show.
    ini.WriteInt64("int64", -(1LL << 50));
    ini.WriteFloat("float", 0.1f);
    ini.WriteDouble("double", 0.1);
    ini.WriteString("text", text);
    ini.WriteString("spaces", "  padded  ");
    ini.WriteData("data", bytes, sizeof(bytes));
    ini.WriteData("empty", nullptr, 0);
    ASSERT_TRUE(ini.SaveFile(Path("all.ini").c_str()));

    const std::string file = ReadFile(Path("all.ini"));
    // A double needs up to 17 significant digits to come back exactly and a float up to 9. The
    // file carries 20 and 11, which is why the reads below can compare with plain equality.
    EXPECT_NE(std::string::npos, file.find("double=0.10000000000000000555\n"));
    EXPECT_NE(std::string::npos, file.find("float=0.10000000149\n"));
    // The line break is stored as a character reference, so the value stays on a single line of
    // the file.
    EXPECT_NE(std::string::npos, file.find("&#x0A;"));

    CIniDataObject loaded("All");
    ASSERT_TRUE(loaded.LoadFile(Path("all.ini").c_str()));
    bool b = false;
    int32_t i = 0;
    int64_t l = 0;
    float f = 0;
    double d = 0;
    EXPECT_TRUE(loaded.ReadBool("bool", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(loaded.ReadInt("int", i));
    EXPECT_EQ(-12, i);
    EXPECT_TRUE(loaded.ReadInt64("int64", l));
    EXPECT_EQ(-(1LL << 50), l);
    EXPECT_TRUE(loaded.ReadFloat("float", f));
    EXPECT_EQ(0.1f, f);
    EXPECT_TRUE(loaded.ReadDouble("double", d));
    EXPECT_EQ(0.1, d);
    char* s = nullptr;
    EXPECT_TRUE(loaded.ReadString("text", s));
    EXPECT_EQ(text, TakeText(s));
    EXPECT_TRUE(loaded.ReadString("spaces", s));
    EXPECT_EQ("  padded  ", TakeText(s));

    void* data = nullptr;
    uint64_t size = 0;
    EXPECT_TRUE(loaded.ReadAllocatedData("data", data, size));
    ASSERT_EQ(sizeof(bytes), size);
    EXPECT_EQ(0, std::memcmp(bytes, data, size));
    // The block belongs to the caller and is released as a char array.
    delete[] static_cast<char*>(data);

    uint64_t length = 0;
    // A null buffer only asks for the size: the call succeeds and sets length to 5.
    EXPECT_TRUE(loaded.ReadDataIntoBuffer("data", nullptr, length));
    EXPECT_EQ(sizeof(bytes), length);
    unsigned char out[5] = {};
    length = 4;
    // A buffer of 4 bytes is too small for the 5 stored ones. The read fails but raises length to
    // 5, so the same variable can be passed straight to the retry.
    EXPECT_FALSE(loaded.ReadDataIntoBuffer("data", out, length));
    EXPECT_EQ(5u, length);
    EXPECT_TRUE(loaded.ReadDataIntoBuffer("data", out, length));
    EXPECT_EQ(0, std::memcmp(bytes, out, 5));

    int32_t emptySize = 9;
    // An empty block is a stored value, unlike an empty text: the read succeeds and changes the
    // size from 9 to 0.
    EXPECT_TRUE(loaded.ReadData("empty", data, emptySize));
    EXPECT_EQ(0, emptySize);
    // data still held the block freed above when the read began, so this delete depends on the
    // read having given it a new value.
    delete[] static_cast<char*>(data);
}

TEST_F(IniDataObjectTest, StoredTextsFollowTheEscapingRules)
{
    CIniDataObject ini("R");
    ini.WriteString("line", "a\nb");
    // Binary data is stored as Base64: the 3 bytes of "abc" form 24 bits, which make the 4
    // characters YWJj.
    ini.WriteData("abc", "abc", 3);
    const std::string text = ini.SaveToString();
    EXPECT_NE(std::string::npos, text.find("line=a&#x0A;b\n"));
    EXPECT_NE(std::string::npos, text.find("abc=YWJj\n"));

    // The empty text stores no value.
    ini.WriteString("line", "");
    // "line" held a text before, so writing the empty one also has to remove the old value.
    EXPECT_FALSE(ini.HasValue("line"));
}

TEST_F(IniDataObjectTest, FailedReadsLeaveOutputsAsTheRulesSay)
{
    CIniDataObject ini("R");
    ini.WriteString("word", "abc");

    // A non-null start value, never dereferenced, so the null seen afterwards must come from the
    // failed read. Numbers behave differently: their outputs keep what they held.
    char* text = reinterpret_cast<char*>(&ini);
    EXPECT_FALSE(ini.ReadString("missing", text));
    EXPECT_EQ(nullptr, text);

    int32_t i = 5;
    EXPECT_FALSE(ini.ReadInt("missing", i));
    EXPECT_EQ(5, i);
    void* data = nullptr;
    int32_t size = 7;
    EXPECT_FALSE(ini.ReadData("missing", data, size));
    // The size is untouched here, whereas CMemDataObject reports 0 for a missing name. Code that
    // works with both must go by the return value.
    EXPECT_EQ(7, size);

    // Texts that are no numbers are failed reads; a number followed by other characters reads the number.
    EXPECT_FALSE(ini.ReadInt("word", i));
    EXPECT_EQ(5, i);
    ini.WriteString("mixed", "12abc");
    EXPECT_TRUE(ini.ReadInt("mixed", i));
    EXPECT_EQ(12, i);

    EXPECT_FALSE(ini.WriteInt(nullptr, 1));
    EXPECT_FALSE(ini.HasValue(nullptr));
    // Removing reports success whenever the name is absent afterwards, and a null name never names
    // a value.
    EXPECT_TRUE(ini.RemoveValue(nullptr));
}

TEST_F(IniDataObjectTest, ClearRemovesOnlyItsOwnSections)
{
    CIniDataObject settings("Settings");
    settings.WriteInt("Size", 3);
    settings.WriteObject("Window", CIniWriter([](IWriteDataStream& s) {
        return s.WriteBool("Visible", true) &&
               s.WriteObject("Pos", CIniWriter([](IWriteDataStream& p) { return p.WriteInt("x", 1); }));
    }));
    ASSERT_TRUE(settings.SaveFile(Path("a.ini").c_str()));
    // "Settings2" begins with the same letters as "Settings". Clear must match the whole name, or
    // the name followed by a slash, since a bare prefix test would delete this section too.
    const std::string others = "[Settings2]\nk=1\n\n[Other]\nk=2\n";
    WriteFile(Path("b.ini"), ReadFile(Path("a.ini")) + "\n" + others);

    CIniDataObject loaded("Settings");
    ASSERT_TRUE(loaded.LoadFile(Path("b.ini").c_str()));
    loaded.Clear();
    // Settings, Settings/Window and Settings/Window/Pos are gone, and the two foreign sections
    // come out in sorted order.
    EXPECT_EQ("[Other]\nk=2\n\n[Settings2]\nk=1\n", loaded.SaveToString());
}

TEST_F(IniDataObjectTest, LevelsHoldingOnlyNestedLevelsAreReadable)
{
    // A memory data object stores only the nested objects "ids" and "data".
    CMemDataObject state;
    state.WriteInt("gain", 4);
    CIniDataObject ini("Root");
    ASSERT_TRUE(ini.WriteObject("state", state));
    // The level "state" has no key of its own, only deeper sections, so looking for its own
    // section alone would miss it.
    EXPECT_TRUE(ini.HasValue("state"));
    ASSERT_TRUE(ini.SaveFile(Path("state.ini").c_str()));

    CIniDataObject loaded("Root");
    ASSERT_TRUE(loaded.LoadFile(Path("state.ini").c_str()));
    CMemDataObject readBack;
    EXPECT_TRUE(loaded.ReadObject("state", readBack));
    int32_t gain = 0;
    EXPECT_TRUE(readBack.ReadInt("gain", gain));
    EXPECT_EQ(4, gain);
}

TEST_F(IniDataObjectTest, RewritingAnObjectDropsItsOldNestedLevels)
{
    CIniDataObject ini("R");
    ini.WriteObject("win", CIniWriter([](IWriteDataStream& s) {
        return s.WriteInt("w", 1) && s.WriteObject("pos", CIniWriter([](IWriteDataStream& p) { return p.WriteInt("x", 1); }));
    }));
    // The second write has no "pos". If the section R/win/pos stayed from the first one, a later
    // read would mix old and new content.
    ini.WriteObject("win", CIniWriter([](IWriteDataStream& s) { return s.WriteInt("w", 2); }));
    EXPECT_EQ("[R/win]\nw=2\n", ini.SaveToString());

    ini.WriteObject("win", CIniWriter([](IWriteDataStream& s) {
        return s.WriteObject("pos", CIniWriter([](IWriteDataStream& p) { return p.WriteInt("x", 1); }));
    }));
    // Here "win" exists only through its nested "pos", so removal has to work on the sections
    // below the name as well.
    EXPECT_TRUE(ini.RemoveValue("win"));
    EXPECT_FALSE(ini.HasValue("win"));
    EXPECT_EQ("", ini.SaveToString());
}

TEST_F(IniDataObjectTest, ValuesAndLevelsReplaceEachOther)
{
    CIniDataObject ini("R");
    ini.WriteInt("n", 1);
    // Reading an object of a plain value's name finds nothing and changes nothing.
    bool called = false;
    EXPECT_FALSE(ReadNested(ini, "n", ([&](const IReadDataStream&) { return called = true; })));
    EXPECT_FALSE(called);
    int32_t n = 0;
    EXPECT_TRUE(ini.ReadInt("n", n));

    ini.WriteObject("n", CIniWriter([](IWriteDataStream& s) { return s.WriteInt("inner", 2); }));
    // Passes if the read fails or if it gives any other number. Only the replaced value 1 must not
    // come back.
    EXPECT_FALSE(ini.ReadInt("n", n) && n == 1);
    // The level's own section stays, empty, once its last key is gone.
    EXPECT_EQ("[R]\n\n[R/n]\ninner=2\n", ini.SaveToString());

    // The other direction: a plain value takes over the name, and the level's section disappears
    // with its "inner".
    ini.WriteInt("n", 5);
    EXPECT_EQ("[R]\nn=5\n", ini.SaveToString());
}

TEST_F(IniDataObjectTest, LoadFailuresAndMerging)
{
    CIniDataObject ini("Settings");
    ini.WriteInt("Size", 1);
    EXPECT_FALSE(ini.LoadFile(Path("missing.ini").c_str()));
    EXPECT_FALSE(ini.HasValue("Size"));  // cleared before the load

    // Loading merges: sections of other names stay.
    WriteFile(Path("other.ini"), "[Other]\nk=1\n");
    CIniDataObject settings("Settings");
    ASSERT_TRUE(settings.LoadFile(Path("other.ini").c_str()));
    settings.WriteInt("Size", 3);
    WriteFile(Path("settings.ini"), "[Settings]\nSize=2\n");
    // The object's own sections are cleared first, so Size is the file's 2 and not the 3 set in
    // memory, while Other stays from the earlier load.
    ASSERT_TRUE(settings.LoadFile(Path("settings.ini").c_str()));
    EXPECT_EQ("[Other]\nk=1\n\n[Settings]\nSize=2\n", settings.SaveToString());

    // Saving into a folder that does not exist fails and leaves nothing behind.
    EXPECT_FALSE(settings.SaveFile(Path("no/such/folder.ini").c_str()));
}

// A section line without its "]" is skipped; the keys after it stay where they were, and what is saved
// from such a file (or one naming the nameless section, or with names the writer would refuse) loads and
// saves unchanged.
TEST_F(IniDataObjectTest, OddFilesSettleAfterOneSave)
{
    // In the first two cases the keys come before any valid section, so they belong to the
    // nameless section and are saved without a header; a byte order mark at the start of the file
    // changes nothing. In the third, the unclosed line leaves Root current, so "b]c" becomes a key
    // there, and the carriage return is not part of its value. An extra "]" is ignored and an
    // empty "[]" adds nothing. In the last, a key and a section with a byte order mark inside
    // their names are dropped.
    const struct
    {
        const char* text;
        // Expected after the first load and again after a save and second load, so each of these
        // texts must be a form that loading and saving leave unchanged.
        const char* saved;
    } cases[] = {
        {"[Sec\na=1\n", "a=1\n"},
        {"\xEF\xBB\xBF[Sec\na=1\n", "a=1\n"},
        {"[Root]\na=1\n  [Root/\nb]c=2\r\n[Other]\nk=3\n", "[Other]\nk=3\n\n[Root]\na=1\nb]c=2\n"},
        {"[Root]\na=1\n[Unclosed", "[Root]\na=1\n"},
        {"[Root]]\na=1\n", "[Root]\na=1\n"},
        {"[]\n[Root]\na=1\n", "[Root]\na=1\n"},
        {" \xEF\xBB\xBFk=1\n[Root]\na=1\n[x\xEF\xBB\xBF]\nb=2\n", "[Root]\na=1\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        WriteFile(Path("in.ini"), c.text);
        // Named "Root" in every case, yet sections outside Root are expected in the output too,
        // because saving writes whatever was loaded.
        CIniDataObject first("Root");
        ASSERT_TRUE(first.LoadFile(Path("in.ini").c_str()));
        EXPECT_EQ(c.saved, first.SaveToString());
        ASSERT_TRUE(first.SaveFile(Path("out.ini").c_str()));
        CIniDataObject second("Root");
        ASSERT_TRUE(second.LoadFile(Path("out.ini").c_str()));
        EXPECT_EQ(c.saved, second.SaveToString());
    }
}

TEST_F(IniDataObjectTest, SaveReplacesTheFileWholeAndKeepsItsMode)
{
    const std::string path = Path("mode.ini");
    WriteFile(path, "[Old]\nstale=1\n");
    // 0640 is neither the 0600 that mkstemp gives nor the 0644 usual for new files, so a
    // replacement that lost the old mode would be noticed.
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    CIniDataObject ini("New");
    ini.WriteInt("k", 1);
    ASSERT_TRUE(ini.SaveFile(path.c_str()));
    // The old section is gone because ini never loaded the file. Saving writes what the object
    // holds and does not merge with the disk.
    EXPECT_EQ("[New]\nk=1\n", ReadFile(path));
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(0640u, info.st_mode & 0777);
}

}  // namespace

TEST_F(IniDataObjectTest, NonFiniteNumbersRoundTripAndTextsWithoutANumberFail)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CIniDataObject ini("N");
    ini.WriteDouble("pinf", inf);
    ini.WriteDouble("minf", -inf);
    ini.WriteDouble("nan", nan);
    ini.WriteFloat("fminf", -std::numeric_limits<float>::infinity());
    ini.WriteFloat("fnan", std::numeric_limits<float>::quiet_NaN());
    ini.WriteString("word", "abc");
    ini.WriteString("blank", "   ");
    // Repeats the check one level down, where the value passes through the stream given to a
    // nested object.
    CIniWriter nested([&](IWriteDataStream& s) { return s.WriteDouble("v", -inf); });
    ASSERT_TRUE(ini.WriteObject("level", nested));
    ASSERT_TRUE(ini.SaveFile(Path("n.ini").c_str()));

    CIniDataObject loaded("N");
    ASSERT_TRUE(loaded.LoadFile(Path("n.ini").c_str()));
    double d = 0;
    float f = 0;
    EXPECT_TRUE(loaded.ReadDouble("pinf", d));
    EXPECT_EQ(inf, d);
    EXPECT_TRUE(loaded.ReadDouble("minf", d));
    EXPECT_EQ(-inf, d);
    EXPECT_TRUE(loaded.ReadDouble("nan", d));
    // NaN is not equal to itself, so an equality check could not succeed here.
    EXPECT_TRUE(std::isnan(d));
    EXPECT_TRUE(loaded.ReadFloat("fminf", f));
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), f);
    EXPECT_TRUE(loaded.ReadFloat("fnan", f));
    EXPECT_TRUE(std::isnan(f));
    double inner = 0;
    EXPECT_TRUE(ReadNested(loaded, "level", [&](const IReadDataStream& s) { return s.ReadDouble("v", inner); }));
    EXPECT_EQ(-inf, inner);

    // One text has letters and the other only blanks, so neither contains a number. Each output is
    // set to a non-zero value first, because a failed parse that stored 0 or false would otherwise
    // go unnoticed.
    for (const char* name : {"word", "blank"})
    {
        SCOPED_TRACE(name);
        bool b = true;
        int32_t i = 3;
        int64_t l = 3;
        f = 3;
        d = 3;
        EXPECT_FALSE(loaded.ReadBool(name, b));
        EXPECT_FALSE(loaded.ReadInt(name, i));
        EXPECT_FALSE(loaded.ReadInt64(name, l));
        EXPECT_FALSE(loaded.ReadFloat(name, f));
        EXPECT_FALSE(loaded.ReadDouble(name, d));
        EXPECT_TRUE(b);
        EXPECT_EQ(3, i);
        EXPECT_EQ(3, l);
        EXPECT_EQ(3.0f, f);
        EXPECT_EQ(3.0, d);
    }
}

// A name that the file could not give back unchanged is refused by every write and stores nothing.
TEST_F(IniDataObjectTest, NamesThatWouldNotReadBackAreRefused)
{
    // Each name would change on the way through a file. A line break ends the key line, "a=b"
    // would read back as key "a", outer blanks are trimmed, a leading ";", "#" or "[" turns the
    // line into a comment or section, and an empty name names nothing. A byte order mark is
    // refused anywhere in the name, not only at its start.
    const char* const bad[] = {"a\nb", "a\rb", "line\n", "\xEF\xBB\xBFkey", "in\xEF\xBB\xBFside", "a=b", " lead",
                               "trail\t", ";comment", "#comment", "[section", ""};
    for (const char* name : bad)
    {
        SCOPED_TRACE(name);
        CIniDataObject ini("R");
        EXPECT_FALSE(ini.WriteInt(name, 1));
        EXPECT_FALSE(ini.WriteDouble(name, 1.5));
        EXPECT_FALSE(ini.WriteString(name, "text"));
        EXPECT_FALSE(ini.WriteData(name, "abc", 3));
        // The object is new for each name, so the empty text proves that none of the four writes
        // left anything, not even an empty section.
        EXPECT_EQ("", ini.SaveToString());
    }
    // Object names become section names: a line break or "]" would break the section line.
    CIniWriter writer([](IWriteDataStream& s) { return s.WriteInt("x", 1); });
    for (const char* name : {"a\nb", "a]b", "\xEF\xBB\xBFobj"})
    {
        CIniDataObject ini("R");
        // The refusal must come without a trace: neither a section nor the "x" that the writer
        // would put into it.
        EXPECT_FALSE(ini.WriteObject(name, writer)) << name;
        EXPECT_EQ("", ini.SaveToString()) << name;
    }

    // Names inside the rules survive a file round trip, inner blanks and other punctuation included.
    CIniDataObject ini("R");
    // The counterparts of the refused names: ";", "#" and "[" do no harm after the first
    // character, a blank may stand inside, and a slash in a key does not create a level.
    const char* const good[] = {"Input Gain", "x[0]", "a;b", "a#b", "a/b", "p1.meta", "\xC3\xA9t\xC3\xA9"};
    // Each value is the name's index, so two names that got mixed up would show as a wrong number.
    for (int32_t i = 0; i < int32_t(sizeof(good) / sizeof(good[0])); ++i)
        ASSERT_TRUE(ini.WriteInt(good[i], i)) << good[i];
    ASSERT_TRUE(ini.WriteObject("a=b", writer));  // "=" is fine in a section name
    ASSERT_TRUE(ini.SaveFile(Path("names.ini").c_str()));
    CIniDataObject loaded("R");
    ASSERT_TRUE(loaded.LoadFile(Path("names.ini").c_str()));
    for (int32_t i = 0; i < int32_t(sizeof(good) / sizeof(good[0])); ++i)
    {
        // No valid index, so a read that claims success without storing anything is caught.
        int32_t value = -1;
        EXPECT_TRUE(loaded.ReadInt(good[i], value)) << good[i];
        EXPECT_EQ(i, value) << good[i];
    }
    int32_t x = 0;
    EXPECT_TRUE(ReadNested(loaded, "a=b", [&](const IReadDataStream& s) { return s.ReadInt("x", x); }));
    EXPECT_EQ(1, x);
}
