/*
 * Tests the XML-backed data object: the text a document prints, the values read back from text,
 * and what a refused document or file leaves behind. A typical test writes values, prints or saves
 * them, loads the result into a second object and compares. Modes 0, 1 and 2 store a value as an
 * attribute, as an element with the value's name, or as a typed element with a name attribute, and
 * many tests loop over all three. Strings and data blocks returned by reads are freed by the test
 * with delete[].
 */
#include "core/XmlDataObject.h"

#include "core/EmptyDataObject.h"
#include "core/NamedAttributes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Tarsk::Serialization;

namespace {

// PrintToString hands over an array that the caller must free. The call has to succeed even when
// no root is bound, as after a failed load; a text left null is then turned into an empty string.
std::string Print(CXmlDataObject& xml) {
    char* text = nullptr;
    EXPECT_TRUE(xml.PrintToString(text));
    std::string result = text ? text : "";
    delete[] text;
    return result;
}

const std::string kXmlDataObjectDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A file that cannot be opened also gives an empty string, so a missing file shows only through
// comparison with a known text.
std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The names come in whatever order the file system gives, so a test that expects several must sort
// them first. A folder that cannot be opened gives an empty list.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

// Owns a new folder and removes it with all its content at the end of the test, also after a
// failed ASSERT, which only returns from the function. Do not copy it: the destructor of the copy
// would remove the folder while the first object still uses it.
class XmlTempFolder {
public:
    XmlTempFolder() {
        std::string pattern = ::testing::TempDir() + "xmldata_XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer that ends
        // in a zero.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        m_path = mkdtemp(buffer.data());
    }
    ~XmlTempFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A writer or reader given as a function, to build nested objects in tests.
class CLambdaSerializer : public ISerializable {
public:
    // A function that is not set counts as success, so an empty CLambdaSerializer writes an object
    // without values. Many lambdas capture locals by reference, and those locals must live until
    // the WriteObject or ReadObject call is over.
    std::function<bool(IWriteDataStream&)> write;
    std::function<bool(const IReadDataStream&)> read;
    bool Serialize(IWriteDataStream& stream) const override { return write ? write(stream) : true; }
    bool DeSerialize(const IReadDataStream& stream) override { return read ? read(stream) : true; }
};

} // namespace

TEST(XmlDataObject, NewDocumentPrintsCompactly) {
    CXmlDataObject xml("Preset");
    EXPECT_EQ(kXmlDataObjectDecl + "<Preset/>", Print(xml));
    EXPECT_FALSE(xml.IsIncremental());
    EXPECT_EQ(nullptr, xml.GetContext());
}

TEST(XmlDataObject, BoolAndDoubleAsAttributes) {
    CXmlDataObject xml("Root");
    ASSERT_TRUE(xml.WriteBool("a", true));
    ASSERT_TRUE(xml.WriteDouble("b", 0.1));
    const std::string printed = Print(xml);
    EXPECT_EQ(kXmlDataObjectDecl + "<Root a=\"1\" b=\"0.10000000000000000555\"/>", printed);

    CXmlDataObject reread("Root");
    ASSERT_TRUE(reread.Parse(printed.c_str(), printed.size()));
    bool a = false;
    double b = 0;
    EXPECT_TRUE(reread.ReadBool("a", a));
    EXPECT_TRUE(reread.ReadDouble("b", b));
    EXPECT_TRUE(a);
    EXPECT_EQ(0.1, b);
}

namespace {

// One number written as "v" and the exact attribute text it must give; name only labels a failure.
struct NumberCase {
    const char* name;
    std::function<bool(CXmlDataObject&)> write;
    const char* text;
};

// Doubles print with up to 20 significant digits and floats with up to 11, without trailing zeros.
// So 0.1 gives 0.10000000000000000555 as a double and 0.10000000149 as a float, while 0.5 is exact
// in binary and stays 0.5. Since 17 digits identify a double and 9 a float, the texts read back to
// the same values.
std::vector<NumberCase> NumberCases() {
    return {
        {"f1", [](CXmlDataObject& x) { return x.WriteFloat("v", 0.1f); }, "0.10000000149"},
        {"f2", [](CXmlDataObject& x) { return x.WriteFloat("v", 0.5f); }, "0.5"},
        {"f3", [](CXmlDataObject& x) { return x.WriteFloat("v", 1e-7f); }, "1.0000000117e-07"},
        {"d1", [](CXmlDataObject& x) { return x.WriteDouble("v", 0.1); }, "0.10000000000000000555"},
        {"d2", [](CXmlDataObject& x) { return x.WriteDouble("v", 0.5); }, "0.5"},
        {"d3", [](CXmlDataObject& x) { return x.WriteDouble("v", 1e300); }, "1.0000000000000000525e+300"},
        {"d4", [](CXmlDataObject& x) { return x.WriteDouble("v", -2.5); }, "-2.5"},
        {"d5", [](CXmlDataObject& x) { return x.WriteDouble("v", 1234567.25); }, "1234567.25"},
        {"d6", [](CXmlDataObject& x) { return x.WriteDouble("v", std::numeric_limits<double>::infinity()); }, "inf"},
        {"i1", [](CXmlDataObject& x) { return x.WriteInt("v", -123456); }, "-123456"},
        {"i2", [](CXmlDataObject& x) { return x.WriteInt("v", 1234567); }, "1234567"},
        {"l1", [](CXmlDataObject& x) { return x.WriteInt64("v", INT64_MIN); }, "-9223372036854775808"},
        {"b0", [](CXmlDataObject& x) { return x.WriteBool("v", false); }, "0"},
    };
}

// Runs once in the default locale and once under a comma-decimal one, with the same expected texts
// both times. The second half parses a fixed text instead of a printed one, so a mistake made
// alike by writing and reading cannot cancel out.
void CheckNumberTexts() {
    for (const NumberCase& c : NumberCases()) {
        CXmlDataObject xml("R");
        ASSERT_TRUE(c.write(xml)) << c.name;
        EXPECT_EQ(kXmlDataObjectDecl + "<R v=\"" + c.text + "\"/>", Print(xml)) << c.name;
    }
    // Reading back under the same locale.
    CXmlDataObject xml("R");
    const std::string text = "<R d=\"0.10000000000000000555\" f=\"0.10000000149\" i=\"1234567\"/>";
    ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
    double d = 0;
    float f = 0;
    int32_t i = 0;
    EXPECT_TRUE(xml.ReadDouble("d", d));
    EXPECT_TRUE(xml.ReadFloat("f", f));
    EXPECT_TRUE(xml.ReadInt("i", i));
    EXPECT_EQ(0.1, d);
    EXPECT_EQ(0.1f, f);
    EXPECT_EQ(1234567, i);
}

} // namespace

TEST(XmlDataObject, NumberTexts) { CheckNumberTexts(); }

// A host may switch the whole process to a comma-decimal, dot-grouping locale.
TEST(XmlDataObject, NumberTextsIgnoreTheProcessLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE"};
    const char* chosen = nullptr;
    // Systems spell the same locale differently. setlocale gives null for a name it does not know,
    // and the first call that succeeds has already switched the C locale.
    for (const char* name : names) {
        if (setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr)
        GTEST_SKIP() << "no comma-decimal locale installed";
    // New streams take the C++ global locale, while snprintf follows the C locale. With both
    // switched, number code built on either would show here, for example as 0,5 for 0.5 or
    // 1.234.567 for 1234567.
    const std::locale previous = std::locale::global(std::locale(chosen));
    char probe[32];
    snprintf(probe, sizeof(probe), "%.1f", 0.5);
    EXPECT_STREQ("0,5", probe); // the locale is really in force

    CheckNumberTexts();

    // Both settings hold for the whole process and would reach later tests. A failed ASSERT in
    // CheckNumberTexts leaves only that function, so the locale is still put back.
    std::locale::global(previous);
    setlocale(LC_ALL, "C");
}

TEST(XmlDataObject, ReadsParseLikeAStreamExtraction) {
    const std::string text =
        "<R num=\"12abc\" letters=\"abc\" spaced=\"  42\" hex=\"0x10\" inf=\"inf\" empty=\"\" big=\"99999999999\""
        " one=\"1\" zero=\"0\" neg=\"-7\"/>";
    CXmlDataObject xml("R");
    ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
    // Reading stops at the first character that cannot continue the number, so 12abc gives 12 and
    // 0x10 gives 0. Leading blanks are skipped. 99999999999 does not fit an int32_t and is held at
    // 2147483647 with the read still a success, while ReadInt64 below gets the whole number.
    struct IntCase {
        const char* name;
        int32_t expected;
    } ints[] = {{"num", 12}, {"spaced", 42}, {"hex", 0}, {"neg", -7}, {"big", std::numeric_limits<int32_t>::max()}};
    for (const IntCase& c : ints) {
        // None of the expected values is -1, so a read that returned true without storing anything
        // would be noticed.
        int32_t value = -1;
        EXPECT_TRUE(xml.ReadInt(c.name, value)) << c.name;
        EXPECT_EQ(c.expected, value) << c.name;
    }
    double d = 5;
    EXPECT_TRUE(xml.ReadDouble("inf", d));
    EXPECT_EQ(std::numeric_limits<double>::infinity(), d);
    int64_t big = 0;
    EXPECT_TRUE(xml.ReadInt64("big", big));
    EXPECT_EQ(99999999999LL, big);
    bool flag = false;
    EXPECT_TRUE(xml.ReadBool("one", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(xml.ReadBool("zero", flag));
    EXPECT_FALSE(flag);
    // Texts that hold no number are failed reads that leave the output alone.
    flag = true;
    EXPECT_FALSE(xml.ReadBool("letters", flag));
    EXPECT_TRUE(flag);
    for (const char* name : {"letters", "empty"}) {
        int32_t value = -1;
        EXPECT_FALSE(xml.ReadInt(name, value)) << name;
        EXPECT_EQ(-1, value) << name;
    }

    // Absent values leave the outputs alone.
    int32_t untouched = 77;
    bool untouchedFlag = true;
    char* untouchedText = nullptr;
    EXPECT_FALSE(xml.ReadInt("missing", untouched));
    EXPECT_FALSE(xml.ReadBool("missing", untouchedFlag));
    EXPECT_FALSE(xml.ReadString("missing", untouchedText));
    EXPECT_EQ(77, untouched);
    EXPECT_TRUE(untouchedFlag);
    EXPECT_EQ(nullptr, untouchedText);
}

TEST(XmlDataObject, WritingANameAgainReplacesItsValue) {
    CXmlDataObject xml("R");
    EXPECT_TRUE(xml.WriteInt("x", 1));
    EXPECT_TRUE(xml.WriteInt("y", 2));
    // The old x is removed and the new one is added at the end, which is why y comes first in the
    // printed text.
    EXPECT_TRUE(xml.WriteInt("x", 3));
    EXPECT_EQ(kXmlDataObjectDecl + "<R y=\"2\" x=\"3\"/>", Print(xml));

    // An integer then a string under one name leaves only the string.
    EXPECT_TRUE(xml.WriteString("y", "text"));
    char* text = nullptr;
    ASSERT_TRUE(xml.ReadString("y", text));
    EXPECT_STREQ("text", text);
    delete[] text;

    // A nested object then an integer under one name leaves only the attribute.
    CLambdaSerializer inner;
    inner.write = [](IWriteDataStream& s) { return s.WriteInt("k", 1); };
    // Attributes and child elements share one set of names: a write removes whatever the name held
    // before, in either form, so "o" never exists twice.
    EXPECT_TRUE(xml.WriteObject("o", inner));
    EXPECT_TRUE(xml.WriteInt("o", 9));
    EXPECT_EQ(kXmlDataObjectDecl + "<R x=\"3\" y=\"text\" o=\"9\"/>", Print(xml));

    // And the other way round.
    EXPECT_TRUE(xml.WriteObject("x", inner));
    EXPECT_EQ(kXmlDataObjectDecl + "<R y=\"text\" o=\"9\"><x k=\"1\"/></R>", Print(xml));
}

// Nested objects with many values find them without a search through all of them; what is stored and what
// is read must be what a plain search gives, with names written again, objects and values of one name,
// several children of one name and writes through a stream handed to a reader.
TEST(XmlDataObject, NestedObjectsWithManyValuesReplaceAndFindEachName) {
    CXmlDataObject xml("R");
    CLambdaSerializer inner;
    inner.write = [](IWriteDataStream& s) { return s.WriteInt("k", 1); };
    CLambdaSerializer outer;
    outer.write = [&inner](IWriteDataStream& s) {
        bool ok = true;
        for (int i = 0; i < 40; ++i)
            ok = s.WriteInt(("v" + std::to_string(i)).c_str(), i) && ok;
        for (int i = 0; i < 20; ++i)
            ok = s.WriteObject(("o" + std::to_string(i)).c_str(), inner) && ok;
        ok = s.WriteInt("v3", 33) && ok;        // moves to the end
        ok = s.WriteInt("o5", 55) && ok;        // replaces the object
        ok = s.WriteObject("v7", inner) && ok;  // replaces the value
        ok = s.WriteObject("o9", inner) && ok;  // replaces the object, stored last
        return ok;
    };
    ASSERT_TRUE(xml.WriteObject("n", outer));
    // Follows the rules for replaced names: v3 and v7 leave their places, v3 comes back after v39,
    // and o5 follows it as a value. Among the children o5 and o9 drop out, and v7 and o9 are added
    // last. Attributes are printed in the start tag, so o5 stands before children that were
    // written earlier.
    std::string expected = kXmlDataObjectDecl + "<R><n";
    for (int i = 0; i < 40; ++i) {
        if (i != 3 && i != 7)
            expected += " v" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    expected += " v3=\"33\" o5=\"55\">";
    for (int i = 0; i < 20; ++i) {
        if (i != 5 && i != 9)
            expected += "<o" + std::to_string(i) + " k=\"1\"/>";
    }
    expected += "<v7 k=\"1\"/><o9 k=\"1\"/></n></R>";
    const std::string printed = Print(xml);
    EXPECT_EQ(expected, printed);

    // Reading back: every value and object; of two children of one name the first.
    std::string text = printed;
    // Puts another o1 in front of o0, so the element now has two children of that name, the first
    // with k 7 and the second with k 1.
    text.insert(text.find("<o0 "), "<o1 k=\"7\"/>");
    CXmlDataObject reread("R");
    ASSERT_TRUE(reread.Parse(text.c_str(), text.size()));
    CLambdaSerializer reader;
    reader.read = [](const IReadDataStream& s) {
        for (int i = 0; i < 40; ++i) {
            int32_t value = -1;
            const std::string name = "v" + std::to_string(i);
            // v7 was replaced by an object while writing, so it is the only one of the 40 names
            // that ReadInt must not find.
            EXPECT_EQ(i != 7, s.ReadInt(name.c_str(), value)) << name;
            if (i != 7) {
                EXPECT_EQ(i == 3 ? 33 : i, value) << name;
            }
        }
        int32_t k = 0;
        CLambdaSerializer child;
        child.read = [&k](const IReadDataStream& c) { return c.ReadInt("k", k); };
        EXPECT_TRUE(s.ReadObject("o1", child));
        EXPECT_EQ(7, k);
        EXPECT_TRUE(s.ReadObject("v7", child));
        EXPECT_FALSE(s.ReadObject("o5", child));
        EXPECT_FALSE(s.ReadObject("missing", child));
        int32_t missing = -1;
        EXPECT_FALSE(s.ReadInt("missing", missing));
        // o2 exists, but as a child object; in this layout that is no value for ReadInt.
        EXPECT_FALSE(s.ReadInt("o2", missing));

        // A reader that writes through its stream sees its own writes.
        auto& writable = const_cast<IReadWriteDataStream&>(dynamic_cast<const IReadWriteDataStream&>(s));
        // These writes follow many reads of the same element, so nothing remembered from those
        // reads may be given back: v1 must now read 100 and no longer 1.
        EXPECT_TRUE(writable.WriteInt("v1", 100));
        EXPECT_TRUE(writable.WriteInt("added", 5));
        CLambdaSerializer replacement;
        replacement.write = [](IWriteDataStream& c) { return c.WriteInt("k", 8); };
        // Removes only the first o1, the one with k 7, and adds the new one with k 8 at the end.
        // The o1 with k 1 then comes first, so the read below gives 1 and not 8.
        EXPECT_TRUE(writable.WriteObject("o1", replacement));
        int32_t value = 0;
        EXPECT_TRUE(s.ReadInt("v1", value));
        EXPECT_EQ(100, value);
        EXPECT_TRUE(s.ReadInt("added", value));
        EXPECT_EQ(5, value);
        EXPECT_TRUE(s.ReadObject("o1", child));
        EXPECT_EQ(1, k); // the second child of that name is the first now
        return true;
    };
    EXPECT_TRUE(reread.ReadObject("n", reader));
}

TEST(XmlDataObject, StringsRoundTripSpecialCharacters) {
    // Each text would change if it were written as it stands: markup characters and quotes need
    // escaping, a parser may trim blanks or turn a carriage return into a newline, and 0x01 and
    // 0x1F are control characters. The empty text must come back as a successful read, not as a
    // missing value.
    const char* texts[] = {"<a href=\"x\">&amp; 'q'</a>", "  padded  ", "tab\tand\nnewline", "cr\rlf\r\n", "ctl\x01\x1f", "caf\xC3\xA9", ""};
    // Mode 0 keeps the texts in attributes and the other two in elements, where different escaping
    // rules apply. The reader must be created with the mode the text was written in.
    for (int mode = 0; mode < 3; ++mode) {
        CXmlDataObject xml("R", mode);
        for (size_t i = 0; i < std::size(texts); ++i)
            ASSERT_TRUE(xml.WriteString(("s" + std::to_string(i)).c_str(), texts[i]));
        const std::string printed = Print(xml);
        CXmlDataObject reread("R", mode);
        ASSERT_TRUE(reread.Parse(printed.c_str(), printed.size()));
        for (size_t i = 0; i < std::size(texts); ++i) {
            char* text = nullptr;
            ASSERT_TRUE(reread.ReadString(("s" + std::to_string(i)).c_str(), text)) << mode << " " << i;
            EXPECT_STREQ(texts[i], text) << mode << " " << i;
            delete[] text;
        }
    }
}

TEST(XmlDataObject, ReadStringOfAChildElementGivesTheEmptyText) {
    const std::string text = "<R><child a=\"1\"/></R>";
    CXmlDataObject xml("R");
    ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
    char* value = nullptr;
    // A child element is found by ReadString although it is no text. The result is an allocated
    // empty string that has to be freed like any other. Names inside the child stay out of reach:
    // "a" belongs to it and not to the root.
    ASSERT_TRUE(xml.ReadString("child", value));
    EXPECT_STREQ("", value);
    delete[] value;
    EXPECT_TRUE(xml.HasValue("child"));
    EXPECT_FALSE(xml.HasValue("a"));
}

TEST(XmlDataObject, TheThreeLayouts) {
    // Indexed by mode. In mode 2 the tag gives only the type, and the name attribute is what
    // identifies a value or object.
    const std::string expected[] = {
        kXmlDataObjectDecl + "<Root type=\"Int32\" value=\"5\"><obj b=\"1\"/></Root>",
        kXmlDataObjectDecl + "<Root><type>Int32</type><value>5</value><obj><b>1</b></obj></Root>",
        kXmlDataObjectDecl + "<Root><STRING name=\"type\">Int32</STRING><INTEGER name=\"value\">5</INTEGER>"
                "<OBJECT name=\"obj\"><BOOL name=\"b\">1</BOOL></OBJECT></Root>",
    };
    for (int mode = 0; mode < 3; ++mode) {
        CXmlDataObject xml("Root", mode);
        ASSERT_TRUE(xml.WriteString("type", "Int32"));
        ASSERT_TRUE(xml.WriteInt("value", 5));
        CLambdaSerializer inner;
        inner.write = [](IWriteDataStream& s) { return s.WriteBool("b", true); };
        ASSERT_TRUE(xml.WriteObject("obj", inner));
        const std::string printed = Print(xml);
        EXPECT_EQ(expected[mode], printed) << mode;

        // The text has the root Root, not Other: the name given here is not compared with the one
        // that is parsed.
        CXmlDataObject reread("Other", mode);
        ASSERT_TRUE(reread.Parse(printed.c_str(), printed.size()));
        int32_t value = 0;
        EXPECT_TRUE(reread.ReadInt("value", value));
        EXPECT_EQ(5, value);
        bool b = false;
        inner.read = [&b](const IReadDataStream& s) { return s.ReadBool("b", b); };
        EXPECT_TRUE(reread.ReadObject("obj", inner));
        EXPECT_TRUE(b);
    }
}

TEST(XmlDataObject, TypedLayoutFindsValuesByNameWhateverTheTag) {
    // The tags do not fit the reads below: an integer comes from DOUBLE and a string from FLOAT.
    // Lookup goes by the name attribute alone, so a value is still found when it was stored as
    // another type.
    const std::string text = "<R><DOUBLE name=\"n\">7</DOUBLE><FLOAT name=\"s\">hello</FLOAT></R>";
    CXmlDataObject xml("R", 2);
    ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
    int32_t n = 0;
    EXPECT_TRUE(xml.ReadInt("n", n));
    EXPECT_EQ(7, n);
    char* s = nullptr;
    ASSERT_TRUE(xml.ReadString("s", s));
    EXPECT_STREQ("hello", s);
    delete[] s;
}

TEST(XmlDataObject, DataBlocks) {
    const unsigned char bytes[] = {0, 1, 2, 254, 255};
    for (int mode = 0; mode < 3; ++mode) {
        CXmlDataObject xml("R", mode);
        ASSERT_TRUE(xml.WriteData("d", bytes, sizeof(bytes)));
        ASSERT_TRUE(xml.WriteData("e", nullptr, 0));
        // A null pointer is accepted for an empty block but refused when the size claims there are
        // bytes behind it.
        EXPECT_FALSE(xml.WriteData("bad", nullptr, 4));
        const std::string printed = Print(xml);
        // Base64 turns 0, 1, 2 into AAEC and the remaining 254, 255 into /v8=, where the = stands
        // for the missing third byte. The text is the same in every layout.
        EXPECT_NE(std::string::npos, printed.find("AAEC/v8=")) << printed;
        CXmlDataObject reread("R", mode);
        ASSERT_TRUE(reread.Parse(printed.c_str(), printed.size()));

        void* data = nullptr;
        int32_t size = -1;
        ASSERT_TRUE(reread.ReadData("d", data, size));
        ASSERT_EQ(5, size);
        EXPECT_EQ(0, memcmp(bytes, data, 5));
        delete[] static_cast<unsigned char*>(data);

        // The buffer form: size query, too small, exact.
        uint64_t length = 0;
        // A null buffer asks for the size only: length goes in as 0 and comes out as 5.
        EXPECT_TRUE(reread.ReadDataIntoBuffer("d", nullptr, length));
        EXPECT_EQ(5u, length);
        unsigned char buffer[5] = {};
        length = 4;
        // length goes in as the room in the buffer and comes out as the size needed, also on
        // failure, so a caller can allocate and try again. A buffer that is too small is not
        // partly filled: buffer[3] is still 0, where a partial copy would have put 254.
        EXPECT_FALSE(reread.ReadDataIntoBuffer("d", buffer, length));
        EXPECT_EQ(5u, length);
        EXPECT_EQ(0, buffer[3]);
        length = 5;
        EXPECT_TRUE(reread.ReadDataIntoBuffer("d", buffer, length));
        EXPECT_EQ(5u, length);
        EXPECT_EQ(0, memcmp(bytes, buffer, 5));

        // An empty block: an empty attribute in mode 0 gives a zero-length
        // block; an element without text in the other modes gives no block.
        // The sizes always say 0 bytes.
        void* empty = nullptr;
        uint64_t wide = 99;
        ASSERT_TRUE(reread.ReadAllocatedData("e", empty, wide));
        EXPECT_EQ(0u, wide);
        if (mode == 0)
            EXPECT_NE(nullptr, empty);
        else
            EXPECT_EQ(nullptr, empty);
        // delete[] accepts null, so the modes that give no block need no case of their own.
        delete[] static_cast<unsigned char*>(empty);
        length = 99;
        EXPECT_TRUE(reread.ReadDataIntoBuffer("e", nullptr, length));
        EXPECT_EQ(0u, length);

        // Missing values leave the outputs alone.
        size = 33;
        EXPECT_FALSE(reread.ReadData("missing", data, size));
        EXPECT_EQ(33, size);
    }
}

// A stored block whose text is no Base64 is reported, not handed out as null.
TEST(XmlDataObject, MalformedDataTextFailsTheRead) {
    // Padded Base64 comes in groups of four characters, and this text has three, so it cannot be
    // decoded.
    const std::string text = "<R d=\"YWJ\"/>";
    CXmlDataObject xml("R");
    ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
    // This address is only compared, never followed or freed. With null at the start, an untouched
    // pointer could not be told from one that the failed read had cleared.
    void* data = reinterpret_cast<void*>(0x1);
    uint64_t size = 7;
    EXPECT_FALSE(xml.ReadAllocatedData("d", data, size));
    EXPECT_EQ(reinterpret_cast<void*>(0x1), data);
    EXPECT_EQ(7u, size);
    uint64_t length = 7;
    EXPECT_FALSE(xml.ReadDataIntoBuffer("d", nullptr, length));
}

TEST(XmlDataObject, RemoveValueAndClear) {
    CXmlDataObject xml("R");
    CLambdaSerializer inner;
    xml.WriteInt("a", 1);
    xml.WriteObject("b", inner);
    xml.WriteInt("c", 3);
    EXPECT_TRUE(xml.RemoveValue("a"));
    EXPECT_TRUE(xml.RemoveValue("b"));
    // A name that is not there counts as removed, so callers need not ask for it first.
    EXPECT_TRUE(xml.RemoveValue("missing"));
    EXPECT_EQ(kXmlDataObjectDecl + "<R c=\"3\"/>", Print(xml));
    xml.WriteObject("b", inner);
    // Removes the values and objects but keeps the root bound, so the document can be written
    // again at once.
    xml.Clear();
    EXPECT_EQ(kXmlDataObjectDecl + "<R/>", Print(xml));
    EXPECT_TRUE(xml.WriteInt("again", 1));
}

namespace {

// Value names that the system builds from user text (model names, object
// identifiers, numbered items) are not always valid XML names.
const char* kAwkwardNames[] = {"Input Gain", "x[0]", "0abc", "", "a/b", "a=b", "1.5", "a_x0020_b", "_x0020_",
                               "tab\there", "<&>", "-lead", ".lead"};

} // namespace

TEST(XmlDataObject, NamesThatAreNoXmlNamesRoundTrip) {
    for (int mode = 0; mode < 3; ++mode) {
        CXmlDataObject xml("R", mode);
        int index = 0;
        for (const char* name : kAwkwardNames) {
            // Each name gets its own number. If two names were encoded to the same XML name, the
            // later write would replace the earlier one and the read below would find the wrong
            // number.
            ASSERT_TRUE(xml.WriteInt(name, index++)) << name;
            CLambdaSerializer inner;
            // The name is used again inside the object, both as a name and as the text stored
            // under it, so the encoding of names and the escaping of texts are tried on the same
            // characters.
            inner.write = [name](IWriteDataStream& s) { return s.WriteString(name, name); };
            ASSERT_TRUE(xml.WriteObject((std::string(name) + ".meta").c_str(), inner)) << name;
        }
        const std::string printed = Print(xml);
        CXmlDataObject reread("R", mode);
        ASSERT_TRUE(reread.Parse(printed.c_str(), printed.size())) << printed;
        index = 0;
        for (const char* name : kAwkwardNames) {
            int32_t value = -1;
            EXPECT_TRUE(reread.ReadInt(name, value)) << mode << " [" << name << "]";
            EXPECT_EQ(index++, value) << name;
            std::string inside;
            CLambdaSerializer inner;
            inner.read = [&inside, name](const IReadDataStream& s) {
                char* text = nullptr;
                if (!s.ReadString(name, text))
                    return false;
                inside = text;
                delete[] text;
                return true;
            };
            EXPECT_TRUE(reread.ReadObject((std::string(name) + ".meta").c_str(), inner)) << name;
            EXPECT_EQ(name, inside);
        }
    }
}

TEST(XmlDataObject, ValidNamesAreStoredUnchanged) {
    const char* names[] = {"p0", "p0.meta", "setting12", "ns:value", "_private", "a-b", "Y29udGVudHsxMjM0fQ"};
    for (const char* name : names) {
        EXPECT_TRUE(IsValidXmlName(name)) << name;
        EXPECT_EQ(name, EncodeXmlName(name));
    }
    // A character that may not stand at its place becomes _xHHHH_ with its code in hex: a blank is
    // 0x20 and gives _x0020_, and a digit 0 at the start is 0x30 and gives _x0030_.
    EXPECT_EQ("Input_x0020_Gain", EncodeXmlName("Input Gain"));
    EXPECT_EQ("_x0030_abc", EncodeXmlName("0abc"));
    // An empty name has no character to encode, but an XML name may not be empty, so it gets a
    // code of its own that stands for no character.
    EXPECT_EQ("_x0000_", EncodeXmlName(""));
    // Text that already looks like an encoded character has its underscore encoded as 0x5F.
    // Otherwise a_x0020_b would be read back as "a b", the same as a name with a blank.
    EXPECT_EQ("a_x005F_x0020_b", EncodeXmlName("a_x0020_b"));
    EXPECT_FALSE(IsValidXmlName("Input Gain"));
}

TEST(XmlDataObject, NestedObjectsSeeTheParentsFlagAndContext) {
    Tarsk::Containers::CNamedAttributes attributes;
    attributes.SetValue(kApplicativeContext, "Preset");
    const Tarsk::Containers::IConstNamedAttributes* context = &attributes;
    CXmlDataObject xml("R");
    // The checks below compare addresses, so nested streams must hand on this same pointer. The
    // attributes therefore have to outlive every use of the context.
    xml.SetContext(context);

    CLambdaSerializer inner;
    const Tarsk::Containers::IConstNamedAttributes* seen = nullptr;
    inner.write = [&seen](IWriteDataStream& s) {
        seen = s.GetContext();
        return false; // the writer's result is the write's result
    };
    EXPECT_FALSE(xml.WriteObject("o", inner));
    EXPECT_EQ(context, seen);
    EXPECT_TRUE(xml.HasValue("o")); // the element stays

    // Starts as the opposite of the expected value, and seen is cleared next, so nothing left over
    // from the write can pass for a result of the read.
    bool incremental = true;
    seen = nullptr;
    inner.read = [&](const IReadDataStream& s) {
        seen = s.GetContext();
        incremental = s.IsIncremental();
        return true;
    };
    EXPECT_TRUE(xml.ReadObject("o", inner));
    EXPECT_EQ(context, seen);
    EXPECT_FALSE(incremental);

    // Not called when there is no such object.
    bool called = false;
    inner.read = [&called](const IReadDataStream&) { return called = true; };
    EXPECT_FALSE(xml.ReadObject("missing", inner));
    EXPECT_FALSE(called);
}

TEST(XmlDataObject, SavedFileIsIndentedByFourSpaces) {
    XmlTempFolder folder;
    CXmlDataObject xml("Preset");
    xml.WriteInt("version", 4);
    CLambdaSerializer leaf;
    leaf.write = [](IWriteDataStream& s) { return s.WriteInt("x", 1); };
    CLambdaSerializer model;
    model.write = [&leaf](IWriteDataStream& s) { return s.WriteDouble("gain", 0.5) && s.WriteObject("inner", leaf); };
    xml.WriteObject("model", model);
    const std::string path = folder.File("state.preset");
    ASSERT_TRUE(xml.SaveFile(path.c_str()));
    EXPECT_EQ(kXmlDataObjectDecl + "\n"
                      "<Preset version=\"4\">\n"
                      "    <model gain=\"0.5\">\n"
                      "        <inner x=\"1\"/>\n"
                      "    </model>\n"
                      "</Preset>\n",
              ReadFileText(path));
    // No second file is left beside the target after a successful save.
    EXPECT_EQ(std::vector<std::string>{"state.preset"}, ListFolder(folder.Path()));

    // Loading binds to the stored root whatever the object was created with.
    CXmlDataObject loaded("Root");
    ASSERT_TRUE(loaded.LoadFile(path.c_str()));
    int32_t version = 0;
    EXPECT_TRUE(loaded.ReadInt("version", version));
    EXPECT_EQ(4, version);
    // The indentation of the file does not become part of the document: printed after loading, it
    // is compact again.
    EXPECT_EQ(kXmlDataObjectDecl + "<Preset version=\"4\"><model gain=\"0.5\"><inner x=\"1\"/></model></Preset>", Print(loaded));
}

TEST(XmlDataObject, BadInputFailsAndUnbinds) {
    XmlTempFolder folder;
    WriteFileText(folder.File("malformed.xml"), "<Preset a=\"1\"><b></Preset>");
    WriteFileText(folder.File("truncated.xml"), kXmlDataObjectDecl + "<Preset a=\"1\"><model x=\"");
    WriteFileText(folder.File("empty.xml"), "");
    WriteFileText(folder.File("noelement.xml"), kXmlDataObjectDecl + "<!-- nothing -->");
    // The length is given because the text begins with a zero byte; without it the string would
    // end there and be empty.
    WriteFileText(folder.File("binary.xml"), std::string("\0\x01\x02<", 4));
    // On POSIX systems a folder can often be opened for reading and only the read fails, so a
    // successful open does not prove that there is a file to load.
    mkdir(folder.File("folder.xml").c_str(), 0700);
    const char* files[] = {"malformed.xml", "truncated.xml", "empty.xml", "noelement.xml",
                           "binary.xml",    "folder.xml",    "missing.xml"};
    for (const char* name : files) {
        // The object starts with a usable document and one value. The checks after the load show
        // that a failure drops this old document too, so nobody goes on working with it by
        // mistake.
        CXmlDataObject xml("Root");
        xml.WriteInt("before", 1);
        EXPECT_FALSE(xml.LoadFile(folder.File(name).c_str())) << name;
        int32_t value = 5;
        EXPECT_FALSE(xml.ReadInt("before", value)) << name;
        EXPECT_EQ(5, value);
        EXPECT_FALSE(xml.HasValue("before"));
        EXPECT_FALSE(xml.WriteInt("after", 2)) << name;
        CLambdaSerializer inner;
        EXPECT_FALSE(xml.WriteObject("after", inner));
        // Without a bound root even the removal of a value fails, while in a bound document a
        // missing name counts as success.
        EXPECT_FALSE(xml.RemoveValue("before"));
        xml.Clear();
        EXPECT_EQ("", Print(xml));
    }
    CXmlDataObject xml("Root");
    EXPECT_FALSE(xml.LoadFile(nullptr));
    EXPECT_FALSE(xml.LoadFile(""));
    // A null text is refused although a length is given, and a length of 0 is refused although the
    // pointer leads to a whole document.
    EXPECT_FALSE(xml.Parse(nullptr, 4));
    EXPECT_FALSE(xml.Parse("<a/>", 0));
    EXPECT_FALSE(xml.Parse("<a>", 3));

    // A later successful load binds again.
    ASSERT_TRUE(xml.Parse("<a v=\"3\"/>trailing", 10));
    int32_t v = 0;
    EXPECT_TRUE(xml.ReadInt("v", v));
    EXPECT_EQ(3, v);
}

TEST(XmlDataObject, ParseUsesOnlyTheGivenLength) {
    // The host chunk carries its terminating zero; parsing stops before it.
    const char chunk[] = "<Preset v=\"1\"/>";
    CXmlDataObject xml("Root");
    ASSERT_TRUE(xml.Parse(chunk, sizeof(chunk) - 1));
    EXPECT_FALSE(xml.Parse(chunk, 8)); // cut inside the element
}

TEST(XmlDataObject, FailedSaveLeavesThePreviousFile) {
    XmlTempFolder folder;
    // A name so long that no temporary name fits beside it.
    const std::string longName(250, 'n');
    // Many file systems limit a name to 255 bytes. With 250 the target itself can still be
    // created, but a temporary name more than five characters longer cannot.
    const std::string path = folder.File(longName);
    WriteFileText(path, "previous");
    CXmlDataObject xml("Preset");
    xml.WriteInt("v", 1);
    // The document goes to a temporary file that is renamed over the target at the end, so a
    // failure before the rename cannot damage the old content.
    EXPECT_FALSE(xml.SaveFile(path.c_str()));
    EXPECT_EQ("previous", ReadFileText(path));

    // Missing folders are not created on the way.
    EXPECT_FALSE(xml.SaveFile(folder.File("no/such/folder.xml").c_str()));
    EXPECT_FALSE(xml.SaveFile(nullptr));
    EXPECT_FALSE(xml.SaveFile(""));

    // A folder in the way: the rename fails and the temporary file goes.
    mkdir(folder.File("taken").c_str(), 0700);
    EXPECT_FALSE(xml.SaveFile(folder.File("taken").c_str()));
    std::vector<std::string> names = ListFolder(folder.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{longName, "taken"}), names);

    // A successful save replaces the content.
    const std::string good = folder.File("good.xml");
    WriteFileText(good, "old");
    ASSERT_TRUE(xml.SaveFile(good.c_str()));
    EXPECT_EQ(kXmlDataObjectDecl + "\n<Preset v=\"1\"/>\n", ReadFileText(good));
}

// Files of any size cost at most the bound: a larger one is refused from its
// size alone, before a byte is read (the sparse gigabyte would otherwise take
// a gigabyte of memory), with a sentence that names the file and the bound.
TEST(XmlDataObject, LoadingRefusesFilesBeyondTheBoundBeforeReadingThem) {
    XmlTempFolder folder;
    const std::string small = folder.File("small.xml");
    const std::string document = "<a v=\"1\"/>";
    WriteFileText(small, document);
    const std::string huge = folder.File("huge.xml");
    WriteFileText(huge, document);
    // Extends the small document to 1 GiB, sixteen times the default bound, without writing the
    // added bytes.
    ASSERT_EQ(0, truncate(huge.c_str(), int64_t(1) << 30));
    // Opening a pipe for reading normally blocks until something opens it for writing. A load that
    // did not refuse it by its file type could hang here instead of failing.
    mkfifo(folder.File("pipe.xml").c_str(), 0600);

    struct Case {
        std::string path;
        int64_t bound;
        bool loads;
        std::string reason; // in the refusal; empty: none
    };
    // The bound is inclusive. The document has 10 bytes, so a bound of 10 loads it and a bound of
    // 9 refuses it with "larger than 9 bytes".
    const int64_t size = int64_t(document.size());
    const Case cases[] = {
        {small, size, true, ""},
        {small, size - 1, false, "small.xml: file is larger than " + std::to_string(size - 1) + " bytes"},
        {huge, CXmlDataObject::kMaxFileSize, false, "huge.xml: file is larger than 64 MiB"},
        {folder.File("pipe.xml"), CXmlDataObject::kMaxFileSize, false, "pipe.xml: not a regular file"},
        {folder.File("missing.xml"), CXmlDataObject::kMaxFileSize, false, "missing.xml: file cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " within " + std::to_string(c.bound));
        CXmlDataObject xml("Root");
        // The old text must be gone after a success as well, so a caller can use one string for
        // several loads without clearing it.
        std::string error = "stale";
        EXPECT_EQ(c.loads, xml.LoadFile(c.path.c_str(), c.bound, &error));
        if (!c.reason.empty())
            EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        else
            EXPECT_EQ("", error);
    }
    // The plain form takes the default bound.
    CXmlDataObject xml("Root");
    EXPECT_FALSE(xml.LoadFile(huge.c_str()));
    EXPECT_TRUE(xml.LoadFile(small.c_str()));

    // A file that is read but holds no document gives no reason of its own.
    WriteFileText(folder.File("text.xml"), "not xml");
    std::string error = "stale";
    EXPECT_FALSE(xml.LoadFile(folder.File("text.xml").c_str(), CXmlDataObject::kMaxFileSize, &error));
    EXPECT_EQ("", error);
}

// A bounded save never writes what a bounded load would refuse: the old file
// stays, and the reason says so.
TEST(XmlDataObject, SavingWithABoundKeepsTheOldFileWhenTheDocumentIsLarger) {
    XmlTempFolder folder;
    const std::string path = folder.File("bounded.xml");
    WriteFileText(path, "previous");
    CXmlDataObject xml("Preset");
    xml.WriteString("name", std::string(100, 'n').c_str());
    std::string error;
    // The name alone has 100 characters, so with the tags around it the document is certain to
    // exceed a bound of 100 bytes.
    EXPECT_FALSE(xml.SaveFile(path.c_str(), 100, &error));
    EXPECT_NE(std::string::npos, error.find("larger than 100 bytes")) << error;
    EXPECT_EQ("previous", ReadFileText(path));
    // A refused save must also leave no temporary file behind.
    EXPECT_EQ((std::vector<std::string>{"bounded.xml"}), ListFolder(folder.Path()));

    ASSERT_TRUE(xml.SaveFile(path.c_str(), 1000, &error));
    EXPECT_EQ("", error);
    // Save and load count alike: a bound equal to the bytes on disk passes for both, and one byte
    // less fails the save. That failed save has to leave the file alone, or the last load would
    // not succeed. The pointer for the reason may be null.
    const int64_t written = int64_t(ReadFileText(path).size());
    EXPECT_TRUE(xml.SaveFile(path.c_str(), written, nullptr));
    EXPECT_FALSE(xml.SaveFile(path.c_str(), written - 1, nullptr));
    CXmlDataObject loaded("Root");
    EXPECT_TRUE(loaded.LoadFile(path.c_str(), written, nullptr));
}

// A preset written by hand: comments, CRLF line ends, entity references,
// a nested object and a data block.
TEST(XmlDataObject, LoadsAHandWrittenPreset) {
    CXmlDataObject xml("Root");
    // The folder is joined to the name as neighbouring string literals, so the build must define
    // TARSK_TEST_DATA_DIR as a quoted string.
    ASSERT_TRUE(xml.LoadFile(TARSK_TEST_DATA_DIR "/core/handwritten.preset"));
    char* name = nullptr;
    ASSERT_TRUE(xml.ReadString("progName", name));
    EXPECT_STREQ("Crunch & \"Fuzz\" <A>", name);
    delete[] name;
    int32_t version = 0;
    EXPECT_TRUE(xml.ReadInt("version", version));
    EXPECT_EQ(4, version);

    double p1 = 0;
    CLambdaSerializer params;
    params.read = [&p1](const IReadDataStream& s) { return s.ReadDouble("p1", p1); };
    EXPECT_TRUE(xml.ReadObject("inputParams", params));
    EXPECT_EQ(0.75, p1);

    void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(xml.ReadData("blob", data, size));
    ASSERT_EQ(3, size);
    EXPECT_EQ(0, memcmp("abc", data, 3));
    delete[] static_cast<unsigned char*>(data);
}

namespace {

// Writes one value through a fresh document in the given layout, prints or saves it, reads it back.
struct NonFiniteCase {
    // Used only to label a failure; it is not compared with the text that is stored.
    const char* name;
    double value;
};

// Negating a NaN flips its sign bit on IEEE 754 platforms, so NaN is tried with both signs just as
// infinity is.
const NonFiniteCase kNonFinite[] = {{"inf", std::numeric_limits<double>::infinity()},
                                    {"-inf", -std::numeric_limits<double>::infinity()},
                                    {"nan", std::numeric_limits<double>::quiet_NaN()},
                                    {"-nan", -std::numeric_limits<double>::quiet_NaN()}};

// NaN is unequal even to itself, so a plain comparison would fail for it. The sign of a NaN is
// ignored here, which is why the test compares signbit as well for the double read from the root.
bool SameNumber(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

TEST(XmlDataObject, NonFiniteNumbersRoundTripInEveryLayout) {
    XmlTempFolder folder;
    for (int32_t mode : {0, 1, 2}) {
        for (const NonFiniteCase& c : kNonFinite) {
            SCOPED_TRACE(std::to_string(mode) + " " + c.name);
            CXmlDataObject xml("R", mode);
            ASSERT_TRUE(xml.WriteDouble("d", c.value));
            // The cast to float keeps infinity and NaN, so the same expected value serves for both
            // widths once f is widened again for the comparison.
            ASSERT_TRUE(xml.WriteFloat("f", static_cast<float>(c.value)));
            CLambdaSerializer inner;
            inner.write = [&](IWriteDataStream& s) { return s.WriteDouble("d", c.value); };
            ASSERT_TRUE(xml.WriteObject("o", inner));
            // The same file is used in each round, so every save but the first also replaces an
            // existing document.
            const std::string file = folder.File("n.xml");
            ASSERT_TRUE(xml.SaveFile(file.c_str()));

            CXmlDataObject back("R", mode);
            ASSERT_TRUE(back.LoadFile(file.c_str()));
            double d = 0;
            float f = 0;
            double nested = 0;
            EXPECT_TRUE(back.ReadDouble("d", d));
            EXPECT_TRUE(back.ReadFloat("f", f));
            inner.read = [&](const IReadDataStream& s) { return s.ReadDouble("d", nested); };
            EXPECT_TRUE(back.ReadObject("o", inner));
            EXPECT_TRUE(SameNumber(c.value, d)) << d;
            EXPECT_TRUE(SameNumber(c.value, f)) << f;
            EXPECT_TRUE(SameNumber(c.value, nested)) << nested;
            EXPECT_EQ(std::signbit(c.value), std::signbit(d));
        }
    }
}

TEST(XmlDataObject, TextsThatHoldNoNumberAreFailedReads) {
    const char* texts[] = {"abc", "", "   ", "-", "+.", ".", "x1", "infinite?", "nan?"};
    for (const char* text : texts) {
        CXmlDataObject xml("R");
        ASSERT_TRUE(xml.WriteString("v", text));
        bool b = true;
        int32_t i = 7;
        int64_t l = 7;
        float f = 7;
        double d = 7;
        // rfind from position 0 tests for a prefix. "infinite?" and "nan?" begin with a word that
        // the floating-point reads accept, and the rest is ignored, just as 12abc reads as 12.
        // Bool and integer reads know no such words and fail for every text in the list.
        const bool real = std::string(text).rfind("inf", 0) == 0 || std::string(text).rfind("nan", 0) == 0;
        SCOPED_TRACE(text);
        EXPECT_FALSE(xml.ReadBool("v", b));
        EXPECT_FALSE(xml.ReadInt("v", i));
        EXPECT_FALSE(xml.ReadInt64("v", l));
        EXPECT_EQ(real, xml.ReadFloat("v", f));
        EXPECT_EQ(real, xml.ReadDouble("v", d));
        EXPECT_TRUE(b);
        EXPECT_EQ(7, i);
        EXPECT_EQ(7, l);
        // For the two texts taken as infinity or NaN the outputs were stored; only for the others
        // must they still hold 7.
        if (!real) {
            EXPECT_EQ(7.0f, f);
            EXPECT_EQ(7.0, d);
        }
    }
    // Signs, blanks and a leading point are numbers.
    CXmlDataObject xml("R");
    // Blanks and a tab before the sign are skipped, a digit before the point is not needed, and
    // the letter case of INF and NaN does not matter. -.5e1 is -0.5 times 10, so -5.
    const std::string text = "<R a=\" +5\" b=\"-.5e1\" c=\".25\" d=\"\t-INF\" e=\"NaN\"/>";
    ASSERT_TRUE(xml.Parse(text.c_str(), text.size()));
    int32_t a = 0;
    double b = 0, c = 0, d = 0, e = 0;
    EXPECT_TRUE(xml.ReadInt("a", a));
    EXPECT_TRUE(xml.ReadDouble("b", b));
    EXPECT_TRUE(xml.ReadDouble("c", c));
    EXPECT_TRUE(xml.ReadDouble("d", d));
    EXPECT_TRUE(xml.ReadDouble("e", e));
    EXPECT_EQ(5, a);
    EXPECT_EQ(-5.0, b);
    EXPECT_EQ(0.25, c);
    EXPECT_EQ(-std::numeric_limits<double>::infinity(), d);
    EXPECT_TRUE(std::isnan(e));
}

TEST(XmlDataObject, ParseRefusesContentOutsideTheRootElement) {
    // Blanks, comments and the XML declaration may stand outside the root element. Other text
    // before or after it, a stray end tag or a second element makes the whole text refused, even
    // though the root itself could be read.
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"<Root/>x</X>", false},
        {"<Root/>x", false},
        {"x<Root/>", false},
        {"<Root/><Second/>", false},
        {"<Root v=\"1\"/>\n  \n", true},
        {"<?xml version=\"1.0\"?>\n<!-- before --><Root v=\"1\"/><!-- after -->\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CXmlDataObject xml("Root");
        EXPECT_EQ(c.accepted, xml.Parse(c.text, strlen(c.text)));
        int32_t v = 0;
        // Only the accepted texts hold a v, so the same flag gives the expected result of the
        // read.
        EXPECT_EQ(c.accepted, xml.ReadInt("v", v));
        if (c.accepted) {
            // What is accepted prints to a text that is accepted again.
            const std::string printed = Print(xml);
            CXmlDataObject again("Root");
            EXPECT_TRUE(again.Parse(printed.c_str(), printed.size())) << printed;
        }
    }
}

// A character reference that names no character a document may hold (none at all, NUL, beyond the last one)
// is refused: the parser would cut the value at a NUL, or drop the reference, so the value read would not be
// the one written. References to characters, and text that only looks like one, read as always.
TEST(XmlDataObject, ParseRefusesReferencesToNoCharacter) {
    // Refused are references without digits, NUL, numbers above 0x10FFFF, a number too large for
    // 64 bits, which must not wrap round to a valid one, and 0xD800, which is only half of a
    // surrogate pair. In the accepted texts, &amp;#0; is an escaped ampersand followed by plain
    // characters and so reads as &#0;. Inside a comment or a CDATA section the same characters are
    // no reference at all.
    struct Case {
        const char* text;
        const char* value;  // the value of "v", nullptr when refused
    } cases[] = {
        {"<Root v=\"a&#x;b\"/>", nullptr},
        {"<Root><v>a&#;b</v></Root>", nullptr},
        {"<Root v=\"&#0;\"/>", nullptr},
        {"<Root v=\"&#x0000;\"/>", nullptr},
        {"<Root v=\"&#x110000;\"/>", nullptr},
        {"<Root v=\"&#99999999999999999999;\"/>", nullptr},
        {"<Root v=\"&#xD800;\"/>", nullptr},
        {"<Root v=\"&#x41;&#66;&#x1F600;\"/>", "AB\xF0\x9F\x98\x80"},
        {"<Root v=\"&#xD;\"/>", "\r"},
        {"<Root v=\"&amp;#0;\"/>", "&#0;"},
        {"<?xml version=\"1.0\"?><!-- &#0; --><Root v=\"x\"><![CDATA[&#x;]]></Root>", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CXmlDataObject xml("Root");
        EXPECT_EQ(c.value != nullptr, xml.Parse(c.text, strlen(c.text)));
        if (c.value == nullptr)
            continue;
        char* value = nullptr;
        ASSERT_TRUE(xml.ReadString("v", value));
        // The comparison is by bytes: 0x41 and 66 give A and B, and 0x1F600 takes the four UTF-8
        // bytes F0 9F 98 80.
        EXPECT_STREQ(value, c.value);
        delete[] value;
    }
}

TEST(XmlDataObject, BlankTextsSurviveTheElementLayouts) {
    XmlTempFolder folder;
    // Parsers often drop text between tags when it holds only blanks, which in modes 1 and 2 would
    // lose the stored value. A carriage return is at risk as well, since XML turns a plain one
    // into a newline when reading.
    const char* texts[] = {" ", "   ", "\t", " \n\t ", "\r", " \r\n ", " a ", "\n"};
    for (int32_t mode : {0, 1, 2}) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::to_string(mode) + " [" + text + "]");
            CXmlDataObject xml("R", mode);
            ASSERT_TRUE(xml.WriteString("s", text));
            const std::string printed = Print(xml);
            const std::string file = folder.File("blank.xml");
            ASSERT_TRUE(xml.SaveFile(file.c_str()));
            // Both outputs are tried because the file is indented and the printed text is not:
            // blanks added for the layout must not get mixed with the blanks of a value.
            for (bool fromFile : {false, true}) {
                CXmlDataObject back("R", mode);
                ASSERT_TRUE(fromFile ? back.LoadFile(file.c_str()) : back.Parse(printed.c_str(), printed.size()));
                char* read = nullptr;
                ASSERT_TRUE(back.ReadString("s", read));
                EXPECT_STREQ(text, read) << (fromFile ? "file" : "print");
                delete[] read;
            }
        }
    }
}

// A text made blank only by its references ("&#10;", "&#32;") keeps its value through print and parse: printed
// as plain blanks it would be dropped when read again.
TEST(XmlDataObject, TextsOfBlankReferencesSurvivePrinting) {
    // The first text mixes plain blanks with one reference, so the whole of it is blank once
    // decoded. The last has no element s but an attribute of that name, with blank references on
    // both sides of a child.
    const char* documents[] = {"<R><s>\n  &#10;  </s></R>", "<R><s>&#32;&#9;</s></R>",
                               "<R s=\"a\">&#10;<t/>&#10;</R>"};
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        CXmlDataObject first("R");
        ASSERT_TRUE(first.Parse(document, strlen(document)));
        const std::string printed = Print(first);
        CXmlDataObject second("R");
        ASSERT_TRUE(second.Parse(printed.c_str(), printed.size())) << printed;
        // Printing what was just parsed must give the same text again, so repeated loading and
        // saving cannot change a document step by step.
        EXPECT_EQ(Print(second), printed);
        char* a = nullptr;
        char* b = nullptr;
        // Both reads must agree, whatever their result. If both failed, a and b would stay null,
        // which EXPECT_STREQ takes as equal and delete[] accepts.
        EXPECT_EQ(first.ReadString("s", a), second.ReadString("s", b));
        EXPECT_STREQ(a, b);
        delete[] a;
        delete[] b;
    }
}

// Nested objects one inside the other until the writer refuses: the document written is read back whole.
TEST(XmlDataObject, TheWriterNestsNoDeeperThanTheReaderAccepts) {
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        CXmlDataObject xml("R", mode);
        // The depth of the last object that could still store its value, with the root counted as
        // 1.
        int32_t deepest = 1;
        // Each level stores its depth and then writes one more object inside itself, until a write
        // is refused. That false travels back through every WriteObject, since the result of the
        // writer is the result of the write, so the outermost call fails although the document
        // above the refused level is complete. The lambda calls itself through the std::function,
        // which is captured by reference and must outlive the calls.
        std::function<bool(IWriteDataStream&, int32_t)> nest = [&](IWriteDataStream& s, int32_t depth) {
            if (!s.WriteInt("depth", depth))
                return false;
            deepest = depth;
            CLambdaSerializer inner;
            inner.write = [&, depth](IWriteDataStream& n) { return nest(n, depth + 1); };
            return s.WriteObject("n", inner);
        };
        EXPECT_FALSE(nest(xml, 1));
        // Mode 0 keeps values as attributes; the others need one more level for a value's element.
        EXPECT_EQ(mode == 0 ? kMaxXmlElementDepth : kMaxXmlElementDepth - 1, deepest);

        const std::string printed = Print(xml);
        CXmlDataObject back("R", mode);
        // What the refused write left behind must still be within the depth the parser accepts, or
        // this parse would fail.
        ASSERT_TRUE(back.Parse(printed.c_str(), printed.size()));
        int32_t reached = 0;
        // Goes down through the nested objects and stops at the first one without a depth, such as
        // an element left by a refused write. The result of ReadObject is ignored because the
        // innermost object need not hold another. reached then keeps the depth of the last value
        // found, which must be the last one written.
        std::function<bool(const IReadDataStream&)> read = [&](const IReadDataStream& s) {
            int32_t depth = 0;
            if (!s.ReadInt("depth", depth))
                return true;
            reached = depth;
            CLambdaSerializer inner;
            inner.read = read;
            s.ReadObject("n", inner);
            return true;
        };
        read(back);
        EXPECT_EQ(deepest, reached);
    }
}
