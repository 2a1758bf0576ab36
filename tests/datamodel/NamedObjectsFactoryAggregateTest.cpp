/*
 * Checks two ways of presenting several named stores as one: iterators that chain name lists, and
 * an aggregate factory that asks its stores in the order they were added. The helpers build small
 * stores and drain name iterators into vectors for comparison. Names are listed store by store
 * with duplicates kept, while creating an object stops at the first store that answers.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datamodel/NamedObjectsFactoryAggregate.h"
#include "datamodel/ValueIteratorMux.h"
#include "tests/datamodel/TestMetadata.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CTestMetadata;

namespace
{

// Takes over the iterator and deletes it after the walk, so callers must pass a heap object and
// not use it again. Null gives an empty list, the same as an iterator without names.
std::vector<std::string> Names(Containers::IConstValueIterator<const char*>* names)
{
    std::vector<std::string> result;
    if (!names)
        return result;
    for (names->First(); !names->IsDone(); names->Next())
        result.push_back(names->GetCurrent());
    delete names;
    return result;
}

// Gives every name the same value, which lets a test tell from an object's value which store made
// it. The caller owns the result.
CTestMetadata* StoreWith(std::initializer_list<const char*> names, double value)
{
    auto* store = new CTestMetadata;
    for (const char* name : names)
        store->AddParam(name, value);
    return store;
}

}  // namespace

TEST(ValueIteratorMuxTest, WalksThePartsInOrderSkippingEmptyOnes)
{
    CTestMetadata empty;
    std::unique_ptr<CTestMetadata> first(StoreWith({"a", "b"}, 0));
    std::unique_ptr<CTestMetadata> second(StoreWith({"c"}, 0));

    auto* mux = new Containers::TConstValueIteratorStdMux<const char*>;
    mux->AddIterator(empty.CreateNamesIterator());
    mux->AddIterator(first->CreateNamesIterator());
    // A null part is accepted and skipped like an empty one.
    mux->AddIterator(nullptr);
    mux->AddIterator(empty.CreateNamesIterator());
    mux->AddIterator(second->CreateNamesIterator());
    EXPECT_TRUE(mux->IsDone());  // nothing current before First
    EXPECT_EQ(Names(mux), (std::vector<std::string>{"a", "b", "c"}));

    EXPECT_TRUE(Names(new Containers::TConstValueIteratorMux<const char*>(empty.CreateNamesIterator(), nullptr)).empty());

    Containers::TConstValueIteratorMux<const char*> pair(first->CreateNamesIterator(), second->CreateNamesIterator());
    EXPECT_TRUE(pair.First());
    // Closing ends the walk early: nothing is current and Next fails, although "b" and "c" were
    // still to come.
    pair.Close();
    EXPECT_TRUE(pair.IsDone());
    EXPECT_FALSE(pair.Next());
}

TEST(NamedObjectsFactoryAggregateTest, AsksItsStoresInOrder)
{
    CNamedObjectsFactoryAggregate aggregate;
    // Without stores there is no iterator at all, so callers must be ready for null.
    EXPECT_EQ(aggregate.CreateNamesIterator(), nullptr);
    aggregate.AddFactory(StoreWith({"a", "shared"}, 1));
    aggregate.AddFactory(StoreWith({"shared", "b"}, 2));

    struct SCase
    {
        const char* name;
        const char* id;
        bool found;
        double value;
    };
    const SCase cases[] = {
        {"a", IConstCaptureParam::kTypeId, true, 1},
        {"b", IConstCaptureParam::kTypeId, true, 2},
        {"shared", IConstCaptureParam::kTypeId, true, 1},  // the first store answers
        {"missing", IConstCaptureParam::kTypeId, false, 0},
        {"a", ICaptureCurve::kTypeId, false, 0},
        {nullptr, IConstCaptureParam::kTypeId, false, 0},
        {"a", nullptr, false, 0},
    };
    for (const SCase& c : cases)
    {
        void* object = aggregate.CreateObject(c.name, c.id, nullptr);
        EXPECT_EQ(object != nullptr, c.found) << (c.name ? c.name : "null");
        if (!object)
            continue;
        // CreateObject returns an untyped pointer, so the cast must name the interface whose id
        // was requested. The cases that find an object all use this one.
        auto* param = static_cast<IConstCaptureParam*>(object);
        EXPECT_EQ(param->GetValue(), c.value);
        EXPECT_FALSE(aggregate.ReleaseObject(object, c.id));  // these stores leave deletion to the user
        delete param;
    }
    EXPECT_FALSE(aggregate.ReleaseObject(nullptr, nullptr));
    EXPECT_EQ(Names(aggregate.CreateNamesIterator()), (std::vector<std::string>{"a", "shared", "shared", "b"}));

    // A clone holds copies of every store, in order.
    std::unique_ptr<Runtime::IClonableNamedObjectsFactory> clone(aggregate.Clone());
    EXPECT_EQ(Names(clone->CreateNamesIterator()), (std::vector<std::string>{"a", "shared", "shared", "b"}));
    // "b" exists just in the second store, so the value 2 shows that the clone copied more than
    // the first.
    void* object = clone->CreateObject("b", IConstCaptureParam::kTypeId, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<IConstCaptureParam*>(object)->GetValue(), 2);
    delete static_cast<IConstCaptureParam*>(object);
}
