// The compact XML streams against the document-model ones: the same writes print the same bytes, and a
// text the compact reader takes reads exactly as the document model reads it.

#include "core/CompactXml.h"

#include "core/NamedAttributes.h"
#include "core/XmlDataObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Tarsk::Serialization;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

class CLambdaWriter : public ISerialize {
public:
    explicit CLambdaWriter(std::function<void(IWriteDataStream&)> write) : m_write(std::move(write)) {}
    bool Serialize(IWriteDataStream& stream) const override {
        m_write(stream);
        return true;
    }

private:
    std::function<void(IWriteDataStream&)> m_write;
};

std::string TakeText(char* text) {
    std::string result = text ? text : "<null>";
    delete[] text;
    return result;
}

std::string Hex(const void* data, uint64_t size) {
    std::string out;
    char byte[4];
    for (uint64_t i = 0; i < size; ++i) {
        snprintf(byte, sizeof(byte), "%02x", static_cast<const uint8_t*>(data)[i]);
        out += byte;
    }
    return out;
}

// Everything a stream answers for the probed names, through every typed read, nested objects included.
std::string Transcript(const IReadDataStream& stream, const std::vector<std::string>& names, int depth) {
    std::string out = stream.IsIncremental() ? "incremental\n" : "complete\n";
    char buffer[64];
    for (const std::string& name : names) {
        const char* n = name.c_str();
        out += "[" + name + "]";
        bool flag = false;
        out += stream.ReadBool(n, flag) ? (flag ? " b1" : " b0") : " b-";
        int32_t number = 0;
        out += stream.ReadInt(n, number) ? " i" + std::to_string(number) : " i-";
        int64_t wide = 0;
        out += stream.ReadInt64(n, wide) ? " l" + std::to_string(wide) : " l-";
        float single = 0;
        if (stream.ReadFloat(n, single)) {
            snprintf(buffer, sizeof(buffer), " f%a", static_cast<double>(single));
            out += buffer;
        } else {
            out += " f-";
        }
        double value = 0;
        if (stream.ReadDouble(n, value)) {
            snprintf(buffer, sizeof(buffer), " d%a", value);
            out += buffer;
        } else {
            out += " d-";
        }
        char* text = nullptr;
        out += stream.ReadString(n, text) ? " s'" + TakeText(text) + "'" : " s-";
        void* data = nullptr;
        int32_t size = -1;
        if (stream.ReadData(n, data, size)) {
            out += " x" + Hex(data, static_cast<uint64_t>(size));
            delete[] static_cast<uint8_t*>(data);
        } else {
            out += " x-";
        }
        uint64_t wideSize = 0;
        data = nullptr;
        if (stream.ReadAllocatedData(n, data, wideSize)) {
            out += " X" + Hex(data, wideSize);
            delete[] static_cast<uint8_t*>(data);
        } else {
            out += " X-";
        }
        uint64_t length = 0;
        out += stream.ReadDataIntoBuffer(n, nullptr, length) ? " n" + std::to_string(length) : " n-";
        if (depth > 0) {
            struct CNested : IDeSerialize {
                const std::vector<std::string>& names;
                int depth;
                std::string text;
                CNested(const std::vector<std::string>& n, int d) : names(n), depth(d) {}
                bool DeSerialize(const IReadDataStream& s) override {
                    text = Transcript(s, names, depth);
                    return true;
                }
            } nested(names, depth - 1);
            out += stream.ReadObject(n, nested) ? " o{" + nested.text + "}" : " o-";
        }
        out += "\n";
    }
    return out;
}

// Probed forwards and backwards, so that both the in-order look-up and the search are used.
std::string FullTranscript(const IReadDataStream& stream, std::vector<std::string> names) {
    std::string out = Transcript(stream, names, 3);
    std::reverse(names.begin(), names.end());
    return out + Transcript(stream, names, 3);
}

using CWrite = std::function<void(IWriteDataStream&)>;

void WriteObject(IWriteDataStream& stream, const char* name, CWrite write) {
    stream.WriteObject(name, CLambdaWriter(std::move(write)));
}

struct CWriteCase {
    const char* label;
    CWrite write;
    // Control bytes other than tab and line feed are printed as they are and left to the document model.
    bool compactReads = true;
};

std::vector<CWriteCase> WriteCases() {
    return {
        {"nothing", [](IWriteDataStream&) {}},
        {"typed values",
         [](IWriteDataStream& s) {
             s.WriteBool("on", true);
             s.WriteBool("off", false);
             s.WriteInt("count", -2147483647 - 1);
             s.WriteInt64("wide", std::numeric_limits<int64_t>::max());
             s.WriteFloat("gain", -10.4f);
             s.WriteDouble("freq", 354.11501649740705489);
             s.WriteDouble("tiny", 1e-310);
             s.WriteDouble("inf", std::numeric_limits<double>::infinity());
             s.WriteDouble("nan", std::numeric_limits<double>::quiet_NaN());
             s.WriteFloat("negzero", -0.0f);
         }},
        {"texts that need escapes",
         [](IWriteDataStream& s) {
             s.WriteString("markup", "<a href=\"x\">Tom & Jerry's</a>");
             s.WriteString("controls", "line\r\nnext\rlast\ttab");
             s.WriteString("blank", "   ");
             s.WriteString("empty", "");
             s.WriteString("null", nullptr);
             s.WriteString("utf8", "caf\xC3\xA9 \xE2\x82\xAC");
             s.WriteString("entities", "&amp; &#xD; &lt;");
         }},
        {"control bytes", [](IWriteDataStream& s) { s.WriteString("controls", "\x01\x1f\x7f"); }, false},
        // Names outside ASCII are left to the document model as well.
        {"a name outside ASCII", [](IWriteDataStream& s) { s.WriteInt("caf\xC3\xA9", 6); }, false},
        {"names that are not XML names",
         [](IWriteDataStream& s) {
             s.WriteInt("", 1);
             s.WriteInt("two words", 2);
             s.WriteInt("1st", 3);
             s.WriteInt("_x0041_", 4);
             s.WriteInt("a_xb", 5);
             s.WriteInt("p0.meta", 7);
             s.WriteInt("-dash", 8);
             WriteObject(s, "obj ect", [](IWriteDataStream& n) { n.WriteInt("x", 1); });
         }},
        {"data blocks",
         [](IWriteDataStream& s) {
             const uint8_t bytes[] = {0, 1, 2, 0xfe, 0xff};
             s.WriteData("five", bytes, 5);
             s.WriteData("one", bytes + 3, 1);
             s.WriteData("none", nullptr, 0);
             s.WriteData("refused", nullptr, 3);
         }},
        {"values and objects replace each other",
         [](IWriteDataStream& s) {
             s.WriteInt("a", 1);
             s.WriteInt("b", 2);
             s.WriteInt("a", 3);
             WriteObject(s, "b", [](IWriteDataStream& n) { n.WriteInt("inner", 1); });
             WriteObject(s, "c", [](IWriteDataStream& n) { n.WriteInt("inner", 2); });
             WriteObject(s, "d", [](IWriteDataStream&) {});
             s.WriteString("c", "now a value");
             WriteObject(s, "d", [](IWriteDataStream& n) {
                 n.WriteInt("x", 1);
                 n.WriteInt("x", 2);
                 WriteObject(n, "y", [](IWriteDataStream&) {});
                 WriteObject(n, "y", [](IWriteDataStream& m) { m.WriteBool("again", true); });
             });
         }},
        {"many values and objects",
         [](IWriteDataStream& s) {
             WriteObject(s, "inputParams", [](IWriteDataStream& n) {
                 n.WriteInt("count", 40);
                 for (int i = 0; i < 40; ++i)
                     n.WriteDouble(("p" + std::to_string(i)).c_str(), i * 0.37);
                 for (int i = 0; i < 40; ++i)
                     WriteObject(n, ("p" + std::to_string(i) + ".meta").c_str(),
                                 [i](IWriteDataStream& m) { m.WriteBool("locked", i % 3 == 0); });
                 // Rewritten after many others: the old one goes, the new one comes last.
                 n.WriteDouble("p7", -1.5);
                 WriteObject(n, "p3.meta", [](IWriteDataStream& m) { m.WriteInt("moved", 1); });
             });
             WriteObject(s, "model", [](IWriteDataStream&) {});
         }},
        {"objects nested to the deepest level and beyond",
         [](IWriteDataStream& s) {
             std::function<void(IWriteDataStream&, int)> nest = [&nest](IWriteDataStream& n, int level) {
                 n.WriteInt("level", level);
                 const bool written = n.WriteObject("deeper", CLambdaWriter([&nest, level](IWriteDataStream& m) {
                     nest(m, level + 1);
                 }));
                 n.WriteBool("deeperWritten", written);
             };
             nest(s, 1);
         },
         // Deep documents too.
         false},
    };
}

std::vector<std::string> ProbedNames() {
    std::vector<std::string> names = {"on", "off", "count", "wide", "gain", "freq", "tiny", "inf", "nan",
                                      "negzero", "markup", "controls", "blank", "empty", "null", "utf8",
                                      "entities", "", "two words", "1st", "_x0041_", "a_xb", "caf\xC3\xA9",
                                      "p0.meta", "-dash", "obj ect", "x", "five", "one", "none", "refused",
                                      "a", "b", "c", "d", "y", "inner", "again", "missing", "inputParams",
                                      "model", "p7", "p3.meta", "p39.meta", "locked", "moved", "level",
                                      "deeper", "deeperWritten", "v", "w", "z"};
    for (int i = 0; i < 12; ++i)
        names.push_back("k" + std::to_string(i));
    return names;
}

TEST(CompactXml, TheWriterPrintsWhatTheDocumentModelPrints) {
    for (const CWriteCase& c : WriteCases()) {
        CXmlDataObject model("Preset");
        c.write(model);
        char* modelText = nullptr;
        ASSERT_TRUE(model.PrintToString(modelText)) << c.label;
        CCompactXmlWriter compact("Preset");
        c.write(compact);
        char* compactText = nullptr;
        ASSERT_TRUE(compact.PrintToString(compactText)) << c.label;
        const std::string expected = TakeText(modelText);
        EXPECT_EQ(expected, TakeText(compactText)) << c.label;

        // What it prints is read by the compact reader, as the document model reads it.
        CCompactXmlReader reader;
        ASSERT_EQ(c.compactReads, reader.Parse(expected.data(), expected.size())) << c.label << "\n" << expected;
        if (!c.compactReads)
            continue;
        EXPECT_STREQ("Preset", reader.GetRootName());
        CXmlDataObject parsed("Preset");
        ASSERT_TRUE(parsed.Parse(expected.data(), expected.size())) << c.label;
        EXPECT_EQ(FullTranscript(parsed, ProbedNames()), FullTranscript(reader, ProbedNames())) << c.label;
    }
}

TEST(CompactXml, TheContextReachesNestedObjects) {
    Tarsk::Containers::CNamedAttributes context;
    const Tarsk::Containers::IConstNamedAttributes* seen[2] = {};
    CCompactXmlWriter writer("R");
    writer.SetContext(&context);
    WriteObject(writer, "child", [&seen](IWriteDataStream& s) { seen[0] = s.GetContext(); });
    EXPECT_EQ(&context, seen[0]);

    const std::string text = kDecl + "<R><child/></R>";
    CCompactXmlReader reader;
    ASSERT_TRUE(reader.Parse(text.data(), text.size()));
    reader.SetContext(&context);
    struct CSeen : IDeSerialize {
        const Tarsk::Containers::IConstNamedAttributes*& seen;
        explicit CSeen(const Tarsk::Containers::IConstNamedAttributes*& s) : seen(s) {}
        bool DeSerialize(const IReadDataStream& s) override {
            seen = s.GetContext();
            return true;
        }
    } probe(seen[1]);
    EXPECT_TRUE(reader.ReadObject("child", probe));
    EXPECT_EQ(&context, seen[1]);
}

std::string Nest(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<v w=\"" + std::to_string(i) + "\">";
        close = "</v>" + close;
    }
    return "<R>" + open + close + "</R>";
}

std::string ManyAttributesAndChildren() {
    std::string text = "<R";
    for (int i = 11; i >= 0; --i)
        text += " k" + std::to_string(i) + "=\"" + std::to_string(i * 7) + "\"";
    text += ">";
    for (int i = 0; i < 12; ++i)
        text += "<k" + std::to_string(i) + " v=\"" + std::to_string(i) + "\"/>";
    return text + "</R>";
}

// Many children, some with children and values of their own: the children of an element are read as its
// own whatever its children hold.
std::string ManyChildrenWithChildren() {
    std::string text = "<R a=\"1\">";
    for (int i = 0; i < 12; ++i) {
        const std::string name = "k" + std::to_string(i);
        if (i % 3 == 0)
            text += "<" + name + " v=\"" + std::to_string(i) + "\"><x y=\"" + std::to_string(i) + "\"><y x=\"1\"/></x><w/></" +
                    name + ">";
        else
            text += "<" + name + " v=\"" + std::to_string(i) + "\"/>";
    }
    return text + "</R>";
}

TEST(CompactXml, TheReaderTakesTheCompactFormAndLeavesEverythingElseToTheDocumentModel) {
    struct CCase {
        std::string text;
        bool compact;
    };
    const CCase cases[] = {
        // The compact form and its harmless variations: read as the document model reads them.
        {kDecl + "<Preset/>", true},
        {"<Preset/>", true},
        {"<Other a=\"1\"/>", true},
        {kDecl + "<R a=\"1\" b=\"x&amp;y&lt;z&gt;&quot;q&quot;&apos;\" c=\"line&#xD;break\" d=\"t\tn\nx\"/>", true},
        {"<R u=\"caf\xC3\xA9\" e=\"\" f=\" 12 \" g=\"1.5e3junk\" h=\"true\"/>", true},
        {"<R x=\"1\"><x y=\"2\"><z w=\"3\"/></x><other/></R>", true},
        {"<R><a></a><b v=\"1\"></b></R>", true},
        {"<R _x0000_=\"empty\" two_x0020_words=\"2\" _x005F_x0041_=\"4\" p0.meta=\"7\"/>", true},
        {"<R five=\"AAEC/v8=\" bad=\"!!!!\" odd=\"AAE\" none=\"\"/>", true},
        {ManyAttributesAndChildren(), true},
        {ManyChildrenWithChildren(), true},
        {Nest(40), true},
        // Anything else goes to the document model, which accepts or refuses it.
        {"<R a='1'/>", false},
        {"<R  a=\"1\"/>", false},
        {"<R a = \"1\"/>", false},
        {"<R a=\"1\"b=\"2\"/>", false},
        {"<R a=\"1\" a=\"2\"/>", false},
        {ManyAttributesAndChildren().insert(2, " k5=\"x\""), false},
        {ManyAttributesAndChildren().insert(ManyAttributesAndChildren().size() - 4, "<k3/>"), false},
        {ManyChildrenWithChildren().insert(ManyChildrenWithChildren().size() - 4, "<k9><x/></k9>"), false},
        {"<R><x/><x a=\"1\"/></R>", false},
        {"<R a=\"&#65;\"/>", false},
        {"<R a=\"x&unknown;\"/>", false},
        {"<R a=\"x&amp\"/>", false},
        {"<R a=\"a<b\"/>", false},
        {"<R a=\"a>b\"/>", false},
        {"<R a=\"it's\"/>", false},
        {"<R a=\"1\r2\"/>", false},
        {"<R a=\"\x01\"/>", false},
        {"<R \xC3\xA9=\"1\"/>", false},
        {"<R a=\"1\"/>\n", false},
        {"\n<R/>", false},
        {"<R a=\"1\"/><S/>", false},
        {"<R a=\"1\">", false},
        {"<R a=\"1", false},
        {"<R></S>", false},
        {"<R></R >", false},
        {"<R>text</R>", false},
        {"<R> </R>", false},
        {"<!-- c --><R/>", false},
        {"<R><![CDATA[x]]></R>", false},
        {"\xEF\xBB\xBF<R/>", false},
        {"<?xml version=\"1.0\"?><R/>", false},
        {kDecl + kDecl + "<R/>", false},
        {std::string("<R a=\"1\"/>\0junk", 15), false},
        {std::string("<R a=\"1\0\"/>", 11), false},
        {"", false},
        {"   ", false},
        {"not xml", false},
        {"<1R/>", false},
        {"</R>", false},
        {Nest(70), false},
        {Nest(120), false},
    };
    for (const CCase& c : cases) {
        CXmlDataObject model("R");
        const bool modelAccepts = model.Parse(c.text.data(), c.text.size());
        CCompactXmlReader reader;
        const bool compactAccepts = reader.Parse(c.text.data(), c.text.size());
        EXPECT_EQ(c.compact, compactAccepts) << c.text;
        if (!compactAccepts) {
            EXPECT_EQ(nullptr, reader.GetRootName());
            bool flag;
            EXPECT_FALSE(reader.ReadBool("a", flag));
            continue;
        }
        ASSERT_TRUE(modelAccepts) << c.text;
        EXPECT_EQ(FullTranscript(model, ProbedNames()), FullTranscript(reader, ProbedNames())) << c.text;
    }
}

TEST(CompactXml, AReaderCanBeParsedAgainAndForgetsTheEarlierText) {
    CCompactXmlReader reader;
    const std::string first = "<R a=\"1\"/>", second = "<S b=\"2\"/>", bad = "<R a=1/>";
    ASSERT_TRUE(reader.Parse(first.data(), first.size()));
    int32_t value = 0;
    EXPECT_TRUE(reader.ReadInt("a", value));
    ASSERT_TRUE(reader.Parse(second.data(), second.size()));
    EXPECT_STREQ("S", reader.GetRootName());
    EXPECT_FALSE(reader.ReadInt("a", value));
    EXPECT_TRUE(reader.ReadInt("b", value));
    EXPECT_EQ(2, value);
    EXPECT_FALSE(reader.Parse(bad.data(), bad.size()));
    EXPECT_FALSE(reader.ReadInt("b", value));
    EXPECT_FALSE(reader.Parse(nullptr, 4));
}

} // namespace
