/*
 * Checks how a CModelState record is written to a stream and read back. Most tests fill a record,
 * pass it through an XML document or an in-memory stream, and compare list sizes, names and
 * values. The version attribute decides which lists a read looks at, and the kind of stream
 * decides what an absent list means: empty in a complete read, unchanged in an incremental one.
 * Further tests cover counts and nesting that are refused before the record changes, values shared
 * between copies, and the initialisers that a factory gives to property entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "ModelStateTestSupport.h"
#include "core/MemDataObject.h"
#include "math/Constant.h"
#include "datamodel/DataModelObjectTypes.h"
#include "math/MathObjectTypes.h"

namespace
{

using namespace Tarsk;
using namespace SkinStateTest;
using AppEngine::CModelState;
using AppEngine::CNamedState;

// A record with one entry in every list.
void Fill(CModelState& state)
{
    state.GetParams().emplace_back("gain", 0.5);
    state.GetCurves().emplace_back("shape", new Math::CConstantFunction(2.0));
    state.GetSurfaces().emplace_back("field", new Math::CConstantBinaryFunction(3.0));
    state.GetStrings().emplace_back("label", Core::CCharString("hot"));
    state.GetProperties().emplace_back("setup", new DataModel::Objects::CEmptyDynamicPropertyValue);
    state.GetCollectionCounts().emplace_back("steps.count", 4);
    state.GetGroups().emplace_back("panel", CModelState());
    // The nested record gets a parameter of its own, so that a round trip can show that a group
    // carries its content and not just its name.
    state.GetGroups().back().GetValue().GetParams().emplace_back("inner", 1.0);
    state.GetMeta().emplace_back("gain.meta", CModelState());
}

// The expected vectors in the tests depend on position, so a change in the order here changes the
// meaning of each of them. For example, {1, 1, 1, 1, 0, 1, 0, 0} is a record with a collection
// count but without properties, groups or metadata.
std::vector<size_t> Sizes(const CModelState& state)
{
    return {state.GetParams().size(),     state.GetCurves().size(),           state.GetSurfaces().size(),
            state.GetStrings().size(),    state.GetProperties().size(),       state.GetCollectionCounts().size(),
            state.GetGroups().size(),     state.GetMeta().size()};
}

class ModelStateRecord : public testing::Test
{
protected:
    // Runs once per suite and is inherited by the parameterised fixtures below, so the
    // registration functions are called several times in a process that runs all the tests.
    static void SetUpTestSuite()
    {
        Math::RegisterMathObjectTypes();
        DataModel::RegisterDataModelObjectTypes();
    }
};

// An empty list leaves no trace in the output, and a complete read takes an absent list as empty.
// That is why the bare element removes all the entries that Fill has added.
TEST_F(ModelStateRecord, EmptyRecordWritesOnlyTheVersionAndReadingItBackEmpties)
{
    CModelState empty;
    EXPECT_EQ(Written(empty), "<State version=\"5\"/>");

    CXmlState document(Written(empty));
    CModelState filled;
    Fill(filled);
    EXPECT_TRUE(filled.DeSerialize(document));
    EXPECT_TRUE(filled.IsEmpty());
}

TEST_F(ModelStateRecord, RoundTripKeepsEveryList)
{
    CModelState state;
    Fill(state);
    Serialization::CMemDataObject stream;
    ASSERT_TRUE(state.Serialize(stream));

    CModelState read;
    ASSERT_TRUE(read.DeSerialize(stream));
    EXPECT_EQ(Sizes(read), Sizes(state));
    EXPECT_EQ(read.GetParams()[0].GetValue(), 0.5);
    // Reading has to create a new function object for the entry; the assertion ends the test
    // before a null pointer could be used on the next line.
    ASSERT_NE(read.GetCurves()[0].GetValue(), nullptr);
    EXPECT_EQ(read.GetCurves()[0].GetValue()->Evaluate(0.0), 2.0);
    ASSERT_NE(read.GetSurfaces()[0].GetValue(), nullptr);
    EXPECT_EQ(read.GetSurfaces()[0].GetValue()->Evaluate(0.0, 0.0), 3.0);
    EXPECT_STREQ(read.GetStrings()[0].GetValue().GetCString(), "hot");
    EXPECT_NE(read.GetProperties()[0].GetValue(), nullptr);
    EXPECT_EQ(read.GetCollectionCounts()[0].GetValue(), 4);
    EXPECT_STREQ(read.GetGroups()[0].GetValue().GetParams()[0].GetName().GetCString(), "inner");
    EXPECT_STREQ(read.GetMeta()[0].GetName().GetCString(), "gain.meta");
}

// One row: the version to put on the outer element, and the list sizes, in the order of Sizes,
// that the read must give.
struct SVersionCase
{
    const char* version;  // attribute text, or empty for none
    std::vector<size_t> sizes;
};

class ModelStateVersions : public ModelStateRecord, public testing::WithParamInterface<SVersionCase>
{
};

// The document keeps all eight lists and only its version changes, so a list that is empty
// afterwards was passed over because of the version and not for want of data.
TEST_P(ModelStateVersions, OlderLayoutsReadOnlyTheirLists)
{
    CModelState full;
    Fill(full);
    CXmlState written(Written(full));
    std::string text = written.Print();
    const std::string versionAttribute = " version=\"5\"";
    // The first match is the attribute of the outer element, so nested records keep the version
    // they were written with. The search has to succeed, since replace throws when it is given
    // npos as a position.
    text.replace(text.find(versionAttribute), versionAttribute.size(),
                 *GetParam().version ? std::string(" version=\"") + GetParam().version + "\"" : std::string());
    CXmlState document(text);
    CModelState read;
    EXPECT_TRUE(read.DeSerialize(document));
    EXPECT_EQ(Sizes(read), GetParam().sizes) << "version '" << GetParam().version << "'";
}

// Version 2 adds the collection counts, 3 the properties, 4 the groups and 5 the metadata; a
// document without the attribute reads like version 1. A new list needs a new row here and a
// further number in every vector.
INSTANTIATE_TEST_SUITE_P(Cases, ModelStateVersions,
                         testing::Values(SVersionCase{"", {1, 1, 1, 1, 0, 0, 0, 0}},
                                         SVersionCase{"1", {1, 1, 1, 1, 0, 0, 0, 0}},
                                         SVersionCase{"2", {1, 1, 1, 1, 0, 1, 0, 0}},
                                         SVersionCase{"3", {1, 1, 1, 1, 1, 1, 0, 0}},
                                         SVersionCase{"4", {1, 1, 1, 1, 1, 1, 1, 0}},
                                         SVersionCase{"5", {1, 1, 1, 1, 1, 1, 1, 1}}));

// A list that the version does not know is left alone, even in a complete read. Without a version
// only the first four lists are read: the parameters go by their count of 0, the next three
// because they are absent, and the last four keep their entry.
TEST_F(ModelStateRecord, AListSkippedByTheVersionKeepsItsEntries)
{
    CModelState state;
    Fill(state);
    CXmlState document("<State><params pCount=\"0\"/></State>");
    EXPECT_TRUE(state.DeSerialize(document));
    EXPECT_EQ(Sizes(state), (std::vector<size_t>{0, 0, 0, 0, 1, 1, 1, 1}));
}

struct SParamsCase
{
    const char* label;
    const char* document;
    bool incremental;
    // The value DeSerialize must return; the names are compared whether it is true or false.
    bool result;
    std::vector<std::string> names;  // the parameter entries afterwards
};

class ModelStateParams : public ModelStateRecord, public testing::WithParamInterface<SParamsCase>
{
};

// The record starts with a and b, so the names left at the end tell a list that was emptied, kept
// or overwritten apart.
TEST_P(ModelStateParams, ReadsTheListInPlace)
{
    const SParamsCase& c = GetParam();
    CModelState state;
    state.GetParams().emplace_back("a", 1.0);
    state.GetParams().emplace_back("b", 2.0);
    CXmlState document(std::string("<State version=\"5\">") + c.document + "</State>");
    // Malformed XML in a row stops the test here, so a false result further down comes from
    // DeSerialize and not from the parser.
    ASSERT_TRUE(document.ok);
    // The temporary incremental stream lives until the end of this statement, which covers the
    // read. It is built on the root element of the document, so the document has to outlive it.
    const bool result = c.incremental ? state.DeSerialize(*document.Incremental()) : state.DeSerialize(document);
    EXPECT_EQ(result, c.result) << c.label;
    std::vector<std::string> names;
    for (const auto& entry : state.GetParams())
        names.emplace_back(entry.GetName().GetCString());
    EXPECT_EQ(names, c.names) << c.label;
}

// A count that is missing, negative or above the bound fails before the list is touched, so those
// rows still end with a and b. This holds for incremental streams as well: they excuse an absent
// list, but not a bad count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelStateParams,
    testing::Values(
        SParamsCase{"count 0 erases", "<params pCount=\"0\"/>", false, true, {}},
        SParamsCase{"absent list empties", "", false, true, {}},
        SParamsCase{"absent list kept when incremental", "", true, true, {"a", "b"}},
        SParamsCase{"absent count fails", "<params/>", false, false, {"a", "b"}},
        SParamsCase{"surplus erased", "<params pCount=\"1\"><p0 name=\"z\" value=\"3\"/></params>", false, true,
                    {"z"}},
        SParamsCase{"read in place and appended",
                    "<params pCount=\"3\"><p0 name=\"a\" value=\"5\"/><p1 name=\"b\" value=\"6\"/>"
                    "<p2 name=\"c\" value=\"7\"/></params>",
                    false, true, {"a", "b", "c"}},
        SParamsCase{"hostile count", "<params pCount=\"2147483647\"/>", false, false, {"a", "b"}},
        SParamsCase{"hostile count, incremental", "<params pCount=\"2147483647\"/>", true, false, {"a", "b"}},
        SParamsCase{"negative count", "<params pCount=\"-1\"/>", false, false, {"a", "b"}},
        SParamsCase{"just above the bound", "<params pCount=\"1048577\"/>", false, false, {"a", "b"}}));

// With p1 missing, the read takes p0, fails at the second entry and never gets to p2. Unlike a bad
// count, a gap shows up only after the list has begun to change, so a failed read can leave a
// partly read record.
TEST_F(ModelStateRecord, AGapInTheEntriesKeepsWhatWasReadAndFails)
{
    CModelState state;
    CXmlState document(
        "<State version=\"5\"><params pCount=\"3\"><p0 name=\"x\" value=\"1\"/><p2 name=\"z\" value=\"3\"/>"
        "</params></State>");
    EXPECT_FALSE(state.DeSerialize(document));
    ASSERT_EQ(state.GetParams().size(), 1u);
    EXPECT_STREQ(state.GetParams()[0].GetName().GetCString(), "x");
}

// The one list in the stream is applied, taking gain from 0.5 to 0.75, and the seven absent ones
// keep their entry. A complete read of the same text would empty those seven.
TEST_F(ModelStateRecord, IncrementalStreamWithoutCurvesKeepsThem)
{
    CModelState state;
    Fill(state);
    CXmlState document("<State version=\"5\"><params pCount=\"1\"><p0 name=\"gain\" value=\"0.75\"/></params></State>");
    EXPECT_TRUE(state.DeSerialize(*document.Incremental()));
    EXPECT_EQ(Sizes(state), (std::vector<size_t>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(state.GetParams()[0].GetValue(), 0.75);
}

// The stored order b, a, C becomes C, a, b: names are compared by character code, where capitals
// come before small letters.
TEST_F(ModelStateRecord, EntriesComeOutSortedByName)
{
    CModelState state;
    CXmlState document(
        "<State version=\"5\"><params pCount=\"3\"><p0 name=\"b\" value=\"1\"/><p1 name=\"a\" value=\"2\"/>"
        "<p2 name=\"C\" value=\"3\"/></params></State>");
    ASSERT_TRUE(state.DeSerialize(document));
    std::vector<std::string> names;
    for (const auto& entry : state.GetParams())
        names.emplace_back(entry.GetName().GetCString());
    EXPECT_EQ(names, (std::vector<std::string>{"C", "a", "b"}));

    // Equal names keep their order.
    CModelState same;
    same.GetParams().emplace_back("n", 1.0);
    same.GetParams().emplace_back("m", 0.0);
    same.GetParams().emplace_back("n", 2.0);
    // The order n=1, m=0, n=2 turns into m=0, n=1, n=2, so the two equal names are at indexes 1
    // and 2.
    same.SortByName();
    EXPECT_EQ(same.GetParams()[1].GetValue(), 1.0);
    EXPECT_EQ(same.GetParams()[2].GetValue(), 2.0);
}

TEST_F(ModelStateRecord, TypedEntries)
{
    CModelState state;
    state.GetCurves().emplace_back("shape", new Math::CConstantFunction(1.0));
    CModelState copy(state);
    EXPECT_EQ(copy.GetCurves()[0].GetValue(), state.GetCurves()[0].GetValue()) << "copies share the object";
    EXPECT_EQ(state.GetCurves()[0].GetValueShareCount(), 2);

    // Same type: read in place, so the copy sees the new content.
    CModelState source;
    source.GetCurves().emplace_back("shape", new Math::CConstantFunction(7.0));
    Serialization::CMemDataObject stream;
    ASSERT_TRUE(source.Serialize(stream));
    // The address is kept to tell a change of content from a change of object: the function goes
    // from 1.0 to 7.0 at the same address.
    Math::IFunction* before = state.GetCurves()[0].GetValue();
    ASSERT_TRUE(state.DeSerialize(stream));
    EXPECT_EQ(state.GetCurves()[0].GetValue(), before);
    EXPECT_EQ(copy.GetCurves()[0].GetValue()->Evaluate(0.0), 7.0);

    // "isNull" true: the entry keeps its name and holds nothing; the copy keeps its object.
    CModelState nulls;
    nulls.GetCurves().emplace_back("shape", nullptr);
    Serialization::CMemDataObject nullStream;
    ASSERT_TRUE(nulls.Serialize(nullStream));
    // Null is a valid stored value, so this read succeeds, unlike the one with the unknown type
    // below.
    ASSERT_TRUE(state.DeSerialize(nullStream));
    EXPECT_STREQ(state.GetCurves()[0].GetName().GetCString(), "shape");
    EXPECT_EQ(state.GetCurves()[0].GetValue(), nullptr);
    EXPECT_EQ(copy.GetCurves()[0].GetValue()->Evaluate(0.0), 7.0);

    // A type that nothing can create: null, and the read fails.
    CXmlState unknown(
        "<State version=\"5\"><curves cCount=\"1\"><c0 name=\"shape\"><value isNull=\"false\" "
        "type=\"{00000000-0000-0000-0000-000000000000}\"/></c0></curves></State>");
    // The entry survives the failed read, but its former function is gone, so a failure does not
    // mean that the record is unchanged.
    EXPECT_FALSE(copy.DeSerialize(unknown));
    ASSERT_EQ(copy.GetCurves().size(), 1u);
    EXPECT_EQ(copy.GetCurves()[0].GetValue(), nullptr);
}

TEST_F(ModelStateRecord, FactoryHandsInitialisersToPropertyEntries)
{
    // Declared before the records and so destroyed after them: they keep its address, and the
    // initialisers hold a reference to its journal.
    CTestInitFactory factory;
    CModelState state;
    Fill(state);
    state.GetGroups()[0].GetValue().GetProperties().emplace_back("deep", nullptr);
    // The call returns the previous factory, here none, and creates one initialiser for each
    // property entry, going down into groups. The entries are "setup" and "deep", which gives two
    // "create" events; a null value like that of "deep" makes no difference.
    EXPECT_EQ(state.SetPropertyValueFactory(&factory), nullptr);
    EXPECT_NE(state.GetProperties()[0].GetInit(), nullptr);
    EXPECT_NE(state.GetGroups()[0].GetValue().GetProperties()[0].GetInit(), nullptr);
    EXPECT_EQ(state.GetGroups()[0].GetValue().GetPropertyValueFactory(), &factory);
    EXPECT_EQ(factory.journal.events, (std::vector<std::string>{"create", "create"}));

    EXPECT_EQ(state.SetPropertyValueFactory(&factory), &factory);
    EXPECT_EQ(factory.journal.events.size(), 2u) << "the same factory again changes nothing";

    // Entries that reading creates get one too, in nested records as well.
    Serialization::CMemDataObject stream;
    ASSERT_TRUE(state.Serialize(stream));
    CModelState read(&factory);
    factory.journal.events.clear();
    ASSERT_TRUE(read.DeSerialize(stream));
    EXPECT_NE(read.GetProperties()[0].GetInit(), nullptr);
    EXPECT_NE(read.GetGroups()[0].GetValue().GetProperties()[0].GetInit(), nullptr);
    // Having initialisers does not make a record bound, and neither does rebinding. No initialiser
    // has met a live property yet.
    EXPECT_FALSE(read.IsBound());

    read.RebindPropertyValues();
    EXPECT_FALSE(read.IsBound());
    EXPECT_EQ(state.SetPropertyValueFactory(nullptr), &factory);
    EXPECT_EQ(state.GetProperties()[0].GetInit(), nullptr);
}

// A stored state whose groups nest the given number of levels.
void WriteNestedGroups(int levels, Serialization::CMemDataObject& stream)
{
    CModelState state;
    // Marks the outermost record, so that a caller can see whether the read was applied or the old
    // content kept.
    state.GetParams().emplace_back("fresh", 1.0);
    CModelState* level = &state;
    for (int i = 0; i < levels; ++i)
    {
        level->GetGroups().emplace_back(("g" + std::to_string(i)).c_str(), CModelState());
        // The pointer stays valid because each vector gets a single entry and is not touched again
        // after the step down.
        level = &level->GetGroups().back().GetValue();
    }
    ASSERT_TRUE(state.Serialize(stream));
}

// Only reading is limited: the helper expects even 40 levels to be written. A refused stream
// leaves the target whole, so "gain" is still there and "fresh" has not taken its place.
TEST_F(ModelStateRecord, DeepNestingIsRefusedBeforeAnythingChanges)
{
    CModelState state;
    Fill(state);
    Serialization::CMemDataObject deep;
    WriteNestedGroups(40, deep);
    EXPECT_FALSE(state.DeSerialize(deep));
    EXPECT_EQ(Sizes(state), (std::vector<size_t>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_STREQ(state.GetParams()[0].GetName().GetCString(), "gain");

    Serialization::CMemDataObject limit;
    // The limit counts the groups below the outermost record: exactly kMaxDepth levels are
    // accepted and one more is refused.
    WriteNestedGroups(CModelState::kMaxDepth, limit);
    CModelState read;
    EXPECT_TRUE(read.DeSerialize(limit));
    int depth = 0;
    for (const CModelState* level = &read; !level->GetGroups().empty(); level = &level->GetGroups()[0].GetValue())
        ++depth;
    EXPECT_EQ(depth, CModelState::kMaxDepth);

    Serialization::CMemDataObject tooDeep;
    WriteNestedGroups(CModelState::kMaxDepth + 1, tooDeep);
    EXPECT_FALSE(read.DeSerialize(tooDeep));
    EXPECT_STREQ(read.GetParams()[0].GetName().GetCString(), "fresh");
}

// The count of 0 for the parameters stands before the bad nested count, yet "gain" is kept. Counts
// in nested records are therefore checked before the outer lists are changed.
TEST_F(ModelStateRecord, HostileCountInANestedRecordFailsTheWholeRead)
{
    CModelState state;
    Fill(state);
    CXmlState document(
        "<State version=\"5\"><params pCount=\"0\"/><groups gCount=\"1\"><g0 name=\"g\"><value version=\"5\">"
        "<strings sCount=\"-5\"/></value></g0></groups></State>");
    EXPECT_FALSE(state.DeSerialize(document));
    EXPECT_EQ(Sizes(state), (std::vector<size_t>{1, 1, 1, 1, 1, 1, 1, 1}));
}

// The factory belongs to the record and not to its content, so it stays in place when the entries
// go.
TEST_F(ModelStateRecord, ClearKeepsTheFactory)
{
    CTestInitFactory factory;
    CModelState state(&factory);
    Fill(state);
    state.Clear();
    EXPECT_TRUE(state.IsEmpty());
    EXPECT_EQ(state.GetPropertyValueFactory(), &factory);
    EXPECT_FALSE(state.IsBound());
}

}  // namespace
