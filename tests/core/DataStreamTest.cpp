/*
 * Runs one sample class through two kinds of stream: an empty object that refuses reads and
 * writes, and an XML document that is written, printed and parsed again. The sample reader resets
 * absent values on a complete stream and keeps them on an incremental one, so its fields show
 * which rule was applied. A context attached to a stream must be visible to the code that reads
 * from it.
 */
#include "core/DataStream.h"

#include "core/EmptyDataObject.h"
#include "core/NamedAttributes.h"
#include "core/XmlDataObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tarsk::Serialization;

namespace {

// A reader that follows the framework's rule for absent values.
class CSettings : public ISerializable {
public:
    // These defaults differ from the reset values false, 0, 0.0 and empty text, so a kept field
    // can be told from a reset one.
    bool flag = true;
    int32_t count = 7;
    double gain = 0.5;
    std::string name = "keep";

    bool Serialize(IWriteDataStream& stream) const override {
        // The chain stops at the first failed write, and later fields are then not written.
        return stream.WriteBool("flag", flag) && stream.WriteInt("count", count) &&
               stream.WriteDouble("gain", gain) && stream.WriteString("name", name.c_str());
    }

    bool DeSerialize(const IReadDataStream& stream) override {
        bool result = true;
        const bool incremental = stream.IsIncremental();
        // Generic so that one rule serves all four field types. result can only go from true to
        // false: one absent value on a complete stream fails the whole read, yet the remaining
        // fields are still read or reset.
        auto absent = [&](auto& target, auto defaultValue) {
            if (!incremental)
                target = defaultValue;
            result = result && incremental;
        };
        if (!stream.ReadBool("flag", flag))
            absent(flag, false);
        if (!stream.ReadInt("count", count))
            absent(count, 0);
        if (!stream.ReadDouble("gain", gain))
            absent(gain, 0.0);
        char* text = nullptr;
        if (stream.ReadString("name", text)) {
            // A successful read may still deliver null text, which becomes an empty string. The
            // block belongs to the caller, and delete[] accepts null.
            name = text ? text : "";
            delete[] text;
        } else {
            absent(name, std::string());
        }
        return result;
    }
};

} // namespace

TEST(EmptyDataObject, ReaderResetsOrKeepsItsValues) {
    CSettings complete;
    EXPECT_FALSE(complete.DeSerialize(CEmptyDataObject(false, nullptr)));
    EXPECT_FALSE(complete.flag);
    EXPECT_EQ(0, complete.count);
    EXPECT_EQ(0.0, complete.gain);
    EXPECT_EQ("", complete.name);

    CSettings incremental;
    // All four values are absent, which an incremental stream allows, so the read succeeds and
    // changes nothing.
    EXPECT_TRUE(incremental.DeSerialize(CEmptyDataObject(true, nullptr)));
    EXPECT_TRUE(incremental.flag);
    EXPECT_EQ(7, incremental.count);
    EXPECT_EQ(0.5, incremental.gain);
    EXPECT_EQ("keep", incremental.name);
}

TEST(EmptyDataObject, EveryOperationFailsAndTouchesNothing) {
    Tarsk::Containers::CNamedAttributes context;
    context.SetValue(kApplicativeContext, "Undo");
    CEmptyDataObject empty(true, &context);
    // The object is reader and writer at once. Calling through each interface, and below through
    // the combined one, checks that every route gives the same context.
    IReadDataStream& reader = empty;
    IWriteDataStream& writer = empty;
    EXPECT_TRUE(reader.IsIncremental());
    EXPECT_EQ(&context, reader.GetContext());
    EXPECT_EQ(&context, writer.GetContext());
    EXPECT_EQ(&context, static_cast<IReadWriteDataStream&>(empty).GetContext());

    bool b = true;
    int32_t i = 3;
    int64_t l = 4;
    float f = 5;
    double d = 6;
    // This address and the next are markers that are only compared, never dereferenced.
    char* text = reinterpret_cast<char*>(0x1);
    void* data = reinterpret_cast<void*>(0x2);
    int32_t size32 = 8;
    uint64_t size64 = 9;
    CSettings settings;
    EXPECT_FALSE(reader.ReadBool("x", b));
    EXPECT_FALSE(reader.ReadInt("x", i));
    EXPECT_FALSE(reader.ReadInt64("x", l));
    EXPECT_FALSE(reader.ReadFloat("x", f));
    EXPECT_FALSE(reader.ReadDouble("x", d));
    EXPECT_FALSE(reader.ReadString("x", text));
    EXPECT_FALSE(reader.ReadData("x", data, size32));
    EXPECT_FALSE(reader.ReadAllocatedData("x", data, size64));
    EXPECT_FALSE(reader.ReadDataIntoBuffer("x", nullptr, size64));
    EXPECT_FALSE(reader.ReadObject("x", settings));
    EXPECT_TRUE(b);
    EXPECT_EQ(3, i);
    EXPECT_EQ(4, l);
    EXPECT_EQ(5.0f, f);
    EXPECT_EQ(6.0, d);
    EXPECT_EQ(reinterpret_cast<char*>(0x1), text);
    EXPECT_EQ(reinterpret_cast<void*>(0x2), data);
    EXPECT_EQ(8, size32);
    EXPECT_EQ(9u, size64);
    EXPECT_EQ(7, settings.count); // the reader never ran

    EXPECT_FALSE(writer.WriteBool("x", true));
    EXPECT_FALSE(writer.WriteInt("x", 1));
    EXPECT_FALSE(writer.WriteInt64("x", 1));
    EXPECT_FALSE(writer.WriteFloat("x", 1));
    EXPECT_FALSE(writer.WriteDouble("x", 1));
    EXPECT_FALSE(writer.WriteString("x", "t"));
    EXPECT_FALSE(writer.WriteData("x", "t", 1));
    EXPECT_FALSE(writer.WriteObject("x", settings));
}

// The XML medium under the same reader: a complete document read with a
// value missing resets that value; a nested object sees the context.
TEST(DataStream, XmlRoundTripThroughASerializable) {
    Tarsk::Containers::CNamedAttributes context;
    context.SetValue(kApplicativeContext, "Preset");

    class CHolder : public ISerializable {
    public:
        CSettings inner;
        // Records the context of the stream handed to the outer object. It is not owned, so the
        // context has to outlive its use here.
        const Tarsk::Containers::IConstNamedAttributes* seen = nullptr;
        bool Serialize(IWriteDataStream& stream) const override { return stream.WriteObject("settings", inner); }
        bool DeSerialize(const IReadDataStream& stream) override {
            seen = stream.GetContext();
            return stream.ReadObject("settings", inner);
        }
    } holder;
    holder.inner.count = 42;
    // The characters &, < and > have to be escaped in XML, so this name shows that printing
    // escapes them and parsing restores them.
    holder.inner.name = "Lead & <Rhythm>";

    CXmlDataObject xml("Preset");
    xml.SetContext(&context);
    ASSERT_TRUE(holder.Serialize(xml));
    char* text = nullptr;
    ASSERT_TRUE(xml.PrintToString(text));
    // PrintToString hands over an allocated block; copying it lets the block be freed at once.
    const std::string printed = text;
    delete[] text;
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Preset><settings flag=\"1\" count=\"42\" gain=\"0.5\" "
              "name=\"Lead &amp; &lt;Rhythm&gt;\"/></Preset>",
              printed);

    CXmlDataObject reread("Root");
    // Set before Parse, so the context must survive the loading of a document. The name Root does
    // not have to match the parsed Preset element either.
    reread.SetContext(&context);
    ASSERT_TRUE(reread.Parse(printed.c_str(), printed.size()));
    CHolder restored;
    EXPECT_TRUE(restored.DeSerialize(reread));
    EXPECT_EQ(&context, restored.seen);
    EXPECT_EQ(42, restored.inner.count);
    EXPECT_EQ("Lead & <Rhythm>", restored.inner.name);

    // Documents are complete: a missing value is reset and reported.
    const std::string partial = "<Preset><settings count=\"3\"/></Preset>";
    // Parsing into the same object replaces the earlier document, so the old gain and name must no
    // longer be found.
    ASSERT_TRUE(reread.Parse(partial.c_str(), partial.size()));
    // Only count is stored, so it becomes 3 while flag, gain and name are reset. The inner
    // reader's false must come back through ReadObject to the outer result.
    EXPECT_FALSE(restored.DeSerialize(reread));
    EXPECT_EQ(3, restored.inner.count);
    EXPECT_EQ(0.0, restored.inner.gain);
    EXPECT_EQ("", restored.inner.name);
}
