/*
 * Holds the hash functors for the different string key types to one folded FNV-1a value, so equal
 * text hashes alike whatever type carries it. The map tests then pair each hash with its equality
 * functor and look keys up by content.
 */
#include "core/StringHash.h"

#include <gtest/gtest.h>

#include <boost/unordered_map.hpp>
#include <string>

using Tarsk::Core::CCharString;
using namespace Tarsk::CoreUtilities;

namespace
{

struct HashCase
{
    const char* text;
    // The upper 32 bits stay and the lower ones are XORed with them. For "a", 0x8601ec8c ^
    // 0xaf63dc4c gives 0x296230c0 below the unchanged 0xaf63dc4c.
    uint64_t folded;
};

// Folded values: the plain FNV-1a of "" is the offset basis, of "a" 0xaf63dc4c8601ec8c.
const HashCase kCases[] = {
    {"", 0xcbf29ce44fd0bfc1ULL},
    {"a", 0xaf63dc4c296230c0ULL},
};

}  // namespace

TEST(StringHashTest, AllKeyKindsHashTheFoldedFNV1a)
{
    for (const HashCase& c : kCases)
    {
        EXPECT_EQ(CCharStringHash()(CCharString(c.text)), c.folded) << c.text;
        EXPECT_EQ(boost::hash<const char*>()(c.text), c.folded) << c.text;
        EXPECT_EQ(boost::hash<char*>()(const_cast<char*>(c.text)), c.folded) << c.text;
        EXPECT_EQ(CCharHash()(c.text), c.folded) << c.text;
        EXPECT_EQ(CStdStringHash()(std::string(c.text)), c.folded) << c.text;
    }
    // The empty string without a buffer hashes like the empty text.
    EXPECT_EQ(CCharStringHash()(CCharString()), 0xcbf29ce44fd0bfc1ULL);
    EXPECT_EQ(Tarsk::Core::FNV1a64("a"), 0xaf63dc4c8601ec8cULL);
}

TEST(StringHashTest, FoldKeepsTheUpperHalf)
{
    // The last text has bytes above 0x7f, which turn negative where char is signed; every key type
    // must still treat them alike.
    for (const char* text : {"", "a", "foobar", "{DC3A7CEB-F679-4717-9E05-43AA308C0208}", "\xff\x80"})
    {
        uint64_t plain = Tarsk::Core::FNV1a64(text);
        uint64_t folded = CCharStringHash()(CCharString(text));
        EXPECT_EQ(folded >> 32, plain >> 32) << text;
        EXPECT_EQ(uint32_t(folded), uint32_t(plain) ^ uint32_t(plain >> 32)) << text;
        EXPECT_EQ(CStdStringHash()(text), folded);
        EXPECT_EQ(boost::hash<const char*>()(text), folded);
        EXPECT_EQ(Tarsk::Core::FNV1a64(text, std::strlen(text)), plain);
    }
    // Well-known FNV-1a 64 value.
    EXPECT_EQ(Tarsk::Core::FNV1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(StringHashTest, MapsFindKeysByText)
{
    boost::unordered_map<const char*, int, boost::hash<const char*>, CCharEquals> byCString;
    char key[] = "alpha";
    byCString[key] = 1;
    // A separate buffer with the same text: the lookup works only if hash and equality go by
    // content, not by address. The map stores just the pointer, so key has to outlive it.
    const std::string other = "alpha";
    ASSERT_NE(byCString.find(other.c_str()), byCString.end());
    EXPECT_EQ(byCString.find(other.c_str())->second, 1);
    EXPECT_EQ(byCString.find("beta"), byCString.end());

    boost::unordered_map<CCharString, int, CCharStringHash, CCharStringEquals> byString;
    byString[CCharString("x")] = 1;
    byString[CCharString()] = 2;
    EXPECT_EQ(byString[CCharString("x")], 1);
    EXPECT_EQ(byString[CCharString("")], 2);  // with and without a buffer: the same key
    // operator[] inserts a missing key, so a size of 2 proves that the lookups found existing
    // entries.
    EXPECT_EQ(byString.size(), 2u);

    boost::unordered_map<std::string, int, CStdStringHash, CStdStringEquals> byStd;
    byStd["name"] = 3;
    EXPECT_EQ(byStd.count("name"), 1u);

    // Null counts as equal to the empty text.
    EXPECT_TRUE(CCharEquals()(nullptr, ""));
    EXPECT_FALSE(CCharEquals()("a", "b"));
}
