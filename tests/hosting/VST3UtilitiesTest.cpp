// The host's own VST3 helper objects: text conversions, ids, streams, event and parameter-change lists,
// messages and attribute lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hosting/vst3/VST3Utilities.h"

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;
using Tarsk::Audio::VST3Host::UTF16ToUTF8;
using Tarsk::Audio::VST3Host::UTF8ToUTF16;

TEST(VST3Text, ConvertsBothWays)
{
    struct Case
    {
        const char* utf8;
        std::u16string utf16;
    };
    // The cases cover UTF-8 sequences of one to four bytes. The last, U+1F3B8, lies above U+FFFF
    // and becomes the surrogate pair D83C DFB8, so four bytes turn into two units and back.
    const Case cases[] = {
        {"", u""},
        {"Gain", u"Gain"},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x8E\xB8", u"\U0001F3B8"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UTF8ToUTF16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(UTF16ToUTF8(c.utf16.c_str()), c.utf8) << c.utf8;
    }
}

TEST(VST3Text, BadInputBecomesReplacementCharactersAndBuffersStayTerminated)
{
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(UTF8ToUTF16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(UTF8ToUTF16("\xC3"), u"\uFFFD");                 // cut sequence
    // C0 AF is a two-byte spelling of the slash, 2F. The pair as a whole gives one replacement
    // character and the z after it survives.
    EXPECT_EQ(UTF8ToUTF16("\xC0\xAF" "z"), u"\uFFFDz");      // overlong form
    // D800 is the first half of a pair, but y is no second half. The lone half becomes U+FFFD, EF
    // BF BD in UTF-8, and y is kept.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    EXPECT_EQ(UTF16ToUTF8(lone), "x\xEF\xBF\xBDy");
    // There is no terminating zero, so the length passed below is what ends the reading.
    const char16_t unterminated[4] = {u'a', u'b', u'c', u'd'};
    EXPECT_EQ(UTF16ToUTF8(unterminated, 4), "abcd");

    char16_t buffer[4];
    // The size counts units including the terminator, so a buffer of 4 holds three characters.
    UTF8ToUTF16("abcdef", buffer, 4);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    UTF8ToUTF16("ab\xF0\x9F\x8E\xB8", buffer, 4);  // the pair does not fit: cut before it
    EXPECT_EQ(std::u16string(buffer), u"ab");
    // A null text gives an empty string; the buffer is still written, replacing the earlier "ab".
    UTF8ToUTF16(nullptr, buffer, 4);
    EXPECT_EQ(buffer[0], 0);
}

TEST(VST3FUID, TextFormsAndComparison)
{
    const FUID id(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    // 32 hex digits and the terminator.
    char text[33];
    id.toString(text);
    EXPECT_STREQ(text, "E831FF31F2D54301928EBBEE25697802");
    // The 32 digits gain four dashes and two braces; with the terminator that makes 39.
    char registry[39];
    id.toRegistryString(registry);
    EXPECT_STREQ(registry, "{E831FF31-F2D5-4301-928E-BBEE25697802}");
    // Compares the raw bytes too, since two ids could print alike and still be stored in a
    // different byte order.
    EXPECT_EQ(std::memcmp(id.toTUID(), IComponent::iid.bytes, 16), 0);

    FUID read;
    EXPECT_FALSE(read.isValid());
    // Lower-case digits are accepted and give the same id.
    EXPECT_TRUE(read.fromString("e831ff31f2d54301928ebbee25697802"));
    EXPECT_EQ(read, id);
    // Empty, too short, a G among the 32 digits, and one digit too many. A refused text must leave
    // the id as it was, here still invalid.
    for (const char* bad : {"", "E831FF31", "E831FF31F2D54301928EBBEE2569780G", "E831FF31F2D54301928EBBEE256978021"})
    {
        FUID unchanged;
        EXPECT_FALSE(unchanged.fromString(bad)) << bad;
        EXPECT_FALSE(unchanged.isValid()) << bad;
    }
    FUID a, b;
    ASSERT_TRUE(a.generate());
    ASSERT_TRUE(b.generate());
    EXPECT_TRUE(a.isValid());
    EXPECT_NE(a, b);
}

TEST(VST3MemoryStream, WritesReadsAndSeeksWithinBounds)
{
    // Created on the heap because the object counts its references and the last release() ends it;
    // it starts with one, held by this test.
    auto* stream = new MemoryStream();
    char data[] = "abcdef";
    int32 count = -1;
    ASSERT_EQ(stream->write(data, 6, &count), kResultOk);
    EXPECT_EQ(count, 6);
    int64 pos = -1;
    ASSERT_EQ(stream->seek(2, IBStream::kIBSeekSet, &pos), kResultOk);
    EXPECT_EQ(pos, 2);
    char buffer[16] = {};
    ASSERT_EQ(stream->read(buffer, 16, &count), kResultOk);
    EXPECT_EQ(count, 4);  // only what is left
    EXPECT_STREQ(buffer, "cdef");
    // Reading at the end is no error: the call succeeds with a count of 0, so callers must look at
    // the count.
    EXPECT_EQ(stream->read(buffer, 4, &count), kResultOk);
    EXPECT_EQ(count, 0);

    // Seven back from the end of six bytes would be position -1.
    EXPECT_EQ(stream->seek(-7, IBStream::kIBSeekEnd, &pos), kInvalidArgument);
    EXPECT_EQ(stream->seek(0, 9, &pos), kInvalidArgument);
    EXPECT_EQ(stream->read(buffer, -1, &count), kInvalidArgument);
    ASSERT_EQ(stream->tell(&pos), kResultOk);
    // The refused seeks and the refused read left the position where the last good read ended.
    EXPECT_EQ(pos, 6);

    // Writing past the end fills the gap with zeros.
    ASSERT_EQ(stream->seek(8, IBStream::kIBSeekSet, nullptr), kResultOk);
    // The write at 8 makes the size 9, with bytes 6 and 7 as the gap. The null count, like the
    // null result of the seek above, is accepted.
    ASSERT_EQ(stream->write(data, 1, nullptr), kResultOk);
    ASSERT_EQ(stream->getSize(), 9);
    EXPECT_EQ(stream->getData()[7], 0);
    EXPECT_EQ(stream->getData()[8], 'a');

    void* asStream = nullptr;
    EXPECT_EQ(stream->queryInterface(IBStream::iid.bytes, &asStream), kResultOk);
    EXPECT_EQ(asStream, static_cast<IBStream*>(stream));
    // Gives back the reference that queryInterface added; the test's own remains, so the stream
    // can still be used below.
    stream->release();
    EXPECT_EQ(stream->queryInterface(IEventList::iid.bytes, &asStream), kNoInterface);
    EXPECT_EQ(asStream, nullptr);
    // The failed query added no reference, so this is the last one and the count returned is 0.
    EXPECT_EQ(stream->release(), 0u);
}

TEST(VST3EventList, HoldsItsCapacityAndRefusesMore)
{
    auto* list = new EventList();
    ASSERT_EQ(list->getMaxSize(), 2048);
    Event e{};
    for (int32 i = 0; i < 2048; ++i)
    {
        // Each event carries its index as its offset, so the event read back can be told from its
        // neighbours.
        e.sampleOffset = i;
        ASSERT_EQ(list->addEvent(e), kResultOk);
    }
    // The refused event is not stored and replaces nothing: the count stays at 2048 and the last
    // event is still number 2047.
    EXPECT_NE(list->addEvent(e), kResultOk);
    EXPECT_EQ(list->getEventCount(), 2048);
    Event read{};
    ASSERT_EQ(list->getEvent(2047, read), kResultOk);
    EXPECT_EQ(read.sampleOffset, 2047);
    EXPECT_EQ(list->getEvent(2048, read), kInvalidArgument);
    EXPECT_EQ(list->getEvent(-1, read), kInvalidArgument);
    list->clear();
    EXPECT_EQ(list->getEventCount(), 0);
    list->release();
}

TEST(VST3ParameterChanges, QueuesAreReusedPerIdAndNeverGrow)
{
    // The argument is the number of parameters that can have a queue at the same time, here two.
    auto* changes = new ParameterChanges(2);
    int32 index = -1;
    IParamValueQueue* first = changes->addParameterData(7, index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(first->getParameterId(), 7u);
    // The same id gives the same queue and index again, so asking twice uses up no room.
    EXPECT_EQ(changes->addParameterData(7, index), first);
    EXPECT_EQ(index, 0);
    ASSERT_NE(changes->addParameterData(9, index), nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(changes->addParameterData(11, index), nullptr);  // no room left
    EXPECT_EQ(changes->getParameterCount(), 2);
    EXPECT_EQ(changes->getParameterData(2), nullptr);

    // Beyond its room, the latest point replaces the last one.
    int32 pointIndex = -1;
    // A queue holds 16 points. Points 0 to 15 fill it, then 16 to 19 each overwrite slot 15, which
    // ends up with offset 19 and value 0.19.
    for (int32 i = 0; i < 20; ++i)
        ASSERT_EQ(first->addPoint(i, i / 100.0, pointIndex), kResultOk);
    EXPECT_EQ(first->getPointCount(), 16);
    int32 offset = 0;
    double value = 0;
    ASSERT_EQ(first->getPoint(15, offset, value), kResultOk);
    EXPECT_EQ(offset, 19);
    EXPECT_DOUBLE_EQ(value, 0.19);

    changes->clearQueue();
    EXPECT_EQ(changes->getParameterCount(), 0);
    // Id 11, refused when both queues were taken, now gets one, and no points of an earlier
    // parameter remain in it.
    IParamValueQueue* again = changes->addParameterData(11, index);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPointCount(), 0);
    changes->release();
}

TEST(VST3HostMessage, CarriesAnIdAndTypedAttributes)
{
    auto* message = new HostMessage();
    // A new message has no id, and the getter returns null, not an empty string.
    EXPECT_EQ(message->getMessageID(), nullptr);
    message->setMessageID("Levels");
    EXPECT_STREQ(message->getMessageID(), "Levels");
    IAttributeList* attributes = message->getAttributes();
    ASSERT_NE(attributes, nullptr);

    ASSERT_EQ(attributes->setInt("count", 42), kResultOk);
    ASSERT_EQ(attributes->setFloat("gain", 0.5), kResultOk);
    ASSERT_EQ(attributes->setString("name", u"Drive"), kResultOk);
    const char blob[] = {1, 2, 3};
    ASSERT_EQ(attributes->setBinary("blob", blob, 3), kResultOk);

    int64 i = 0;
    double f = 0;
    EXPECT_EQ(attributes->getInt("count", i), kResultOk);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(attributes->getFloat("gain", f), kResultOk);
    EXPECT_EQ(f, 0.5);
    // An attribute keeps the kind it was set with; an integer is not converted to a float on
    // reading.
    EXPECT_EQ(attributes->getFloat("count", f), kResultFalse);  // wrong kind
    EXPECT_EQ(attributes->getInt("missing", i), kResultFalse);

    TChar small[3];
    // The size is given in bytes: three units are 6 bytes, which leaves room for two characters
    // and the terminator, hence "Dr". Passing the unit count 3 would describe a buffer half as
    // large.
    ASSERT_EQ(attributes->getString("name", small, sizeof(small)), kResultOk);
    EXPECT_EQ(std::u16string(small), u"Dr");
    const void* data = nullptr;
    uint32 size = 0;
    // The list hands out a pointer instead of filling a buffer, so the bytes are compared before
    // the message is released.
    ASSERT_EQ(attributes->getBinary("blob", data, size), kResultOk);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, blob, 3), 0);
    message->release();
}

}  // namespace
