/*
 * Checks how a dynamic object registers interfaces under text ids, finds them again and destroys
 * the ones it owns. The test interfaces carry their ids as constants, and their implementations
 * count live instances or record their deaths, which shows what was destroyed and when. Lookups
 * are compared by pointer, so the tests see that the registered interface itself comes back.
 * Refused registrations are checked as closely as accepted ones, since ownership passes to the
 * object in both cases.
 */
#include "core/DynamicObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Tarsk::Runtime;
using Tarsk::Core::TOwnership;

namespace
{

class IGain
{
public:
    // The hex digits mix upper and lower case; the first test swaps their case to show that ids
    // are matched exactly.
    static constexpr const char* kTypeId = "{6A1F0C22-3B4D-4e5f-9A0B-1C2D3E4F5A6B}";
    [[maybe_unused]] static constexpr const char* kTypeName = "IGain";
    virtual double GetGain() const = 0;
    virtual ~IGain() {}
};

class IName
{
public:
    static constexpr const char* kTypeId = "{7B2A1D33-4C5E-4f60-8B1C-2D3E4F5A6B7C}";
    [[maybe_unused]] static constexpr const char* kTypeName = "IName";
    virtual const char* GetName() const = 0;
    virtual ~IName() {}
};

// Counts the live instances so tests see exactly which objects were destroyed.
class CGain : public virtual IGain
{
public:
    // The counter is kept by pointer and lowered in the destructor, so it must outlive the
    // instance.
    explicit CGain(double gain, int* alive) : m_gain(gain), m_pAlive(alive) { ++*m_pAlive; }
    ~CGain() override { --*m_pAlive; }
    double GetGain() const override { return m_gain; }

private:
    double m_gain;
    int* m_pAlive;
};

class CName : public virtual IName
{
public:
    const char* GetName() const override { return "gain"; }
};

// Implements both interfaces, so that a pointer of the wrong one would show.
class CGainLike : public virtual IName, public virtual IGain
{
public:
    const char* GetName() const override { return "like"; }
    double GetGain() const override { return 2.0; }
};

}  // namespace

TEST(DynamicObject, InterfacesAreRegisteredAndQueriedById)
{
    int alive = 0;
    // Declared outside the block so that the borrowed interface outlives the object that refers to
    // it.
    CName name;
    {
        CDynamicObject object(2);
        EXPECT_TRUE(object.AddInterface(new TOwnership<IGain>(new CGain(0.5, &alive), true), IGain::kTypeId));
        // No id is given here, yet QueryInterface finds the entry below from the interface type
        // alone.
        EXPECT_TRUE(object.AddInterface<IName>(&name, false));
        EXPECT_EQ(object.GetInterfacesCount(), 2);

        // The cast is right because an IGain pointer was registered under this id; it must name
        // the same interface type.
        IGain* gain = static_cast<IGain*>(object.GetInterface(IGain::kTypeId));
        ASSERT_NE(gain, nullptr);
        EXPECT_EQ(gain->GetGain(), 0.5);
        EXPECT_EQ(QueryInterface<IName>(&object), &name);
        EXPECT_EQ(QueryConstInterface<IGain>(&object), gain);
        EXPECT_EQ(object.GetConstInterface(IGain::kTypeId), gain);

        // The same id with the case of its letters swapped is a different text and is not found.
        EXPECT_EQ(object.GetInterface("{6a1f0c22-3b4d-4E5F-9a0b-1c2d3e4f5a6b}"), nullptr);
        EXPECT_EQ(object.GetInterface(nullptr), nullptr);
        EXPECT_EQ(object.GetConstInterface("{unknown}"), nullptr);
        EXPECT_EQ(QueryInterface<IName>(nullptr), nullptr);
        EXPECT_EQ(alive, 1);
    }
    // The owned interface died with the object; the borrowed one is the caller's.
    EXPECT_EQ(alive, 0);
    EXPECT_STREQ(name.GetName(), "gain");
}

TEST(DynamicObject, RefusedHoldersAreDestroyedAndTheFirstEntryStays)
{
    int alive = 0;
    CDynamicObject object;
    CGain* first = new CGain(1.0, &alive);
    ASSERT_TRUE(object.AddInterface<IGain>(first, true));

    // The count goes from 1 to 2 with the new instance and back to 1 when the refused holder is
    // destroyed together with what it owns.
    EXPECT_FALSE(object.AddInterface<IGain>(new CGain(2.0, &alive), true));
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(QueryInterface<IGain>(&object), first);

    // Raises the count to 2. Refusing a borrowed interface must leave it there.
    CGain borrowed(3.0, &alive);
    EXPECT_FALSE(object.AddInterface<IGain>(&borrowed, false));
    // A null or empty id is refused, and the owned instances 4.0 and 5.0 die inside their calls.
    EXPECT_FALSE(object.AddInterface(new TOwnership<IGain>(new CGain(4.0, &alive), true), nullptr));
    EXPECT_FALSE(object.AddInterface(new TOwnership<IGain>(new CGain(5.0, &alive), true), ""));
    EXPECT_FALSE(object.AddInterface<IGain>(nullptr, ""));
    EXPECT_EQ(alive, 2);  // first and borrowed
    EXPECT_EQ(object.GetInterfacesCount(), 1);
}

namespace
{

// Records the order in which owned interfaces die.
class COrderedGain : public virtual IGain
{
public:
    COrderedGain(int id, std::vector<int>* deaths) : m_id(id), m_deaths(deaths) {}
    ~COrderedGain() override { m_deaths->push_back(m_id); }
    // The id doubles as the gain, so a lookup by name can be checked to return the right instance.
    double GetGain() const override { return m_id; }

private:
    int m_id;
    std::vector<int>* m_deaths;
};

}  // namespace

TEST(DynamicObject, IdsAreMatchedByTheirTextsWhateverPointerCarriesThem)
{
    // Both implementations are borrowed below and therefore declared before the object, which dies
    // first.
    CName name;
    CGainLike gain;
    CDynamicObject object(3);
    // Given from a buffer that is later overwritten: the object keeps its own copy of the id.
    char buffer[64];
    std::strcpy(buffer, IName::kTypeId);
    ASSERT_TRUE(object.AddBorrowedInterface<IName>(&name, buffer));
    EXPECT_EQ(object.GetInterface(buffer), &name);
    // The buffer now spells another id at the same address. It no longer matches, while the old
    // text still does, so the comparison cannot rest on the pointer.
    std::strcpy(buffer, IGain::kTypeId);
    EXPECT_EQ(object.GetInterface(buffer), nullptr);
    EXPECT_EQ(object.GetInterface(IName::kTypeId), &name);
    // Ids with the same length and the same first and last bytes are still told apart.
    const char* left = "{00000000-1111-2222-3333-444444444444}";
    // Differs from the other id in one middle digit, 2222 against 2223.
    const char* right = "{00000000-1111-2223-3333-444444444444}";
    ASSERT_TRUE(object.AddBorrowedInterface<IGain>(&gain, left));
    EXPECT_EQ(object.GetInterface(right), nullptr);
    std::string copy = right;
    ASSERT_TRUE(object.AddBorrowedInterface<IName>(&name, copy.c_str()));
    // The IGain part of an object with two bases need not start where the object does, so the
    // expected address is converted to the interface first.
    EXPECT_EQ(object.GetInterface(left), static_cast<IGain*>(&gain));
    EXPECT_EQ(object.GetConstInterface(std::string(right).c_str()), static_cast<IName*>(&name));
    // A borrowed interface is refused like a held one when its id is taken, null or empty.
    EXPECT_FALSE(object.AddBorrowedInterface<IName>(&name, std::string(IName::kTypeId).c_str()));
    EXPECT_FALSE(object.AddBorrowedInterface<IName>(&name, nullptr));
    EXPECT_FALSE(object.AddBorrowedInterface<IName>(&name, ""));
    // One entry under the IName id, one under left and one under right. The same name object
    // serves two of them.
    EXPECT_EQ(object.GetInterfacesCount(), 3);
}

TEST(DynamicObject, OwnedInterfacesDieLastAddedFirst)
{
    std::vector<int> deaths;
    {
        CDynamicObject object;
        EXPECT_TRUE(object.AddInterface(new TOwnership<IGain>(new COrderedGain(1, &deaths), true), "first"));
        EXPECT_TRUE(object.AddInterface(new TOwnership<IGain>(new COrderedGain(2, &deaths), true), "second"));
        EXPECT_TRUE(object.AddInterface(new TOwnership<IGain>(new COrderedGain(3, &deaths), true), "third"));
        EXPECT_EQ(static_cast<IGain*>(object.GetInterface("second"))->GetGain(), 2.0);
    }
    // Destruction runs backwards through the registrations, so an interface added later may still
    // use an earlier one while it dies.
    EXPECT_EQ(deaths, (std::vector<int>{3, 2, 1}));
}

TEST(DynamicObject, TypeRecordOfTheInterface)
{
    // Pins the literal name and id. Ids are matched by their exact text, so changing a single
    // character of one would break lookups that spell it out.
    EXPECT_STREQ(TTypeInfo<IDynamicObject>::GetInstance().GetName(), "Runtime::IDynamicObject");
    EXPECT_STREQ(TTypeInfo<IDynamicObject>::GetInstance().GetId(), "{D8677D56-C42F-4831-BB39-F0F1036244A9}");
}
