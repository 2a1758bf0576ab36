/*
 * Checks the descriptors of curves, surfaces, strings, custom properties, actions, products and
 * packages: their defaults, how they copy, who owns what they hold and when they notify. Most
 * tests change a descriptor and read a counter attached to its change event, so the expected
 * counts are running totals that depend on the order of the calls. Curve and surface descriptors
 * also listen to their own axis descriptors, from which they derive a constant default until they
 * are given a function of their own. The helper classes stand in for a foreign property value and
 * for an icon whose lifetime can be counted.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "core/MemDataObject.h"
#include "core/ObjectsFactory.h"
#include "core/TypeSerializer.h"
#include "datamodel/ActionInfo.h"
#include "datamodel/CurveInfo.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/DataModelObjectTypes.h"
#include "datamodel/PackageInfo.h"
#include "datamodel/ProductInfo.h"
#include "datamodel/StringInfo.h"
#include "datamodel/SurfaceInfo.h"
#include "math/TFunction.h"

using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;

namespace
{

// Counts the notifications of a descriptor's change event.
class CCounter
{
public:
    // Registers the member command with the descriptor and takes it off again in the destructor.
    // The descriptor has to outlive the counter, which the tests get by declaring the counter
    // after it.
    explicit CCounter(const IConstObjectInfo& info) : m_info(info), m_command(this, &CCounter::Hit)
    {
        m_info.GetEventProvider()->AddListener(&m_command);
    }
    ~CCounter() { m_info.GetEventProvider()->RemoveAllListeners(&m_command); }

    int count = 0;

private:
    void Hit() { ++count; }

    const IConstObjectInfo& m_info;
    Tarsk::Core::TCommand<CCounter> m_command;
};

// The range is 0 to 1, but the default is not held inside it: the surface test passes 2, 7 and 8
// and reads them back unchanged.
CParamInfo AxisWithDefault(double value)
{
    return CParamInfo(kParamTypeReal, "Axis", "", "", nullptr, 0, 1, value);
}

// A property value of another kind.
class COtherPropertyValue : public virtual IDynamicPropertyValue
{
public:
    static constexpr const char* kTypeId = "{00000000-0000-0000-0000-0000000000AA}";
    // Answers for its own id alone and returns null for others, including the empty value's id.
    // That is what makes a comparison with another kind of value come out false.
    void* GetInterface(const char* id) override { return Tarsk::Core::StringsEqual(id, kTypeId) ? this : nullptr; }
    const void* GetConstInterface(const char* id) const override
    {
        return Tarsk::Core::StringsEqual(id, kTypeId) ? this : nullptr;
    }
    // Gives a new object that the caller has to delete.
    IDynamicPropertyValue* Clone() const override { return new COtherPropertyValue; }
    // There is no state to compare, so equality means being of the same kind: a value that answers
    // this id yields a non-null pointer, which converts to true.
    bool IsEqual(const IDynamicPropertyValue& other) const override { return other.GetConstInterface(kTypeId); }
    const char* GetTypeId() const override { return kTypeId; }
    bool Serialize(Tarsk::Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream&) override { return true; }
};

// An icon that counts its living instances in an int supplied by the test, which must outlive the
// icons because their destructor writes to it. The drawing methods are fixed stubs, since only
// ownership is tested.
class CCountingIcon : public Tarsk::Graphics::I2DGraphics
{
public:
    explicit CCountingIcon(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CCountingIcon() override { --*m_alive; }

    void Draw(Tarsk::Graphics::IDrawSurface&) override {}
    bool HitTest(const Tarsk::Core::C2DPoint&) override { return false; }
    bool SetOpacity(double) override { return false; }
    Tarsk::Graphics::TRedrawEventProvider& GetRedrawEvent() const override { return m_redraw; }
    bool IsTransparent() const override { return true; }
    Tarsk::Core::C2DSize GetSize() const override { return {}; }
    Tarsk::Core::IEventProvider& GetSizeChangedEvent() const override { return m_sizeChanged; }
    void SetSize(const Tarsk::Core::C2DSize&) override {}

private:
    int* m_alive;
    // Mutable because the const getters hand out non-const references to the two event providers.
    mutable Tarsk::Core::TArgEventProvider<const Tarsk::Core::C2DRectangle&> m_redraw;
    mutable Tarsk::Core::CEventProvider m_sizeChanged;
};

}  // namespace

TEST(CurveInfoTest, DefaultFollowsTheYAxisUntilOneIsSet)
{
    CCurveInfo curve("Curve", "Comment");
    CCounter counter(curve);
    EXPECT_FALSE(curve.HasOwnDefaultFunction());
    // Without a function of its own, the curve returns a constant at the Y axis default, which is
    // 0 for a new curve. The argument has no influence.
    EXPECT_STREQ(curve.GetDefaultFunction().GetTypeId(), Tarsk::Math::CConstantFunction::kTypeId);
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(0.3), 0);

    curve.SetYInfo(AxisWithDefault(0.5));
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(123), 0.5);

    // A change made through the axis itself is heard too.
    curve.GetYInfo().SetDefault(0.75);
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(0), 0.75);
    // A change of the X axis counts as a change of the curve too, although the default function
    // depends on Y alone.
    curve.GetXInfo().SetName("Time");
    EXPECT_EQ(counter.count, 3);

    // The library function is shared, so the curve keeps a clone that it can free without touching
    // the original.
    curve.SetDefaultFunction(*Tarsk::Math::GetSquare());
    EXPECT_EQ(counter.count, 4);
    EXPECT_TRUE(curve.HasOwnDefaultFunction());
    EXPECT_NE(&curve.GetDefaultFunction(), Tarsk::Math::GetSquare());  // a clone
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(3), 9);
    // Once the curve has its own function, a new Y default no longer shows: the result stays 3 * 3
    // = 9 and not 0.1.
    curve.SetYInfo(AxisWithDefault(0.1));
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(3), 9);

    // Setting the function it already holds keeps a valid clone.
    curve.SetDefaultFunction(curve.GetDefaultFunction());
    EXPECT_EQ(curve.GetDefaultFunction().Evaluate(2), 4);
}

TEST(CurveInfoTest, CopiesAndTheirListeners)
{
    CCurveInfo source("Source", "");
    source.SetYInfo(AxisWithDefault(0.5));

    // CopyFrom takes the source's current constant as a default of its own and notifies once.
    CCurveInfo copy;
    CCounter copyCounter(copy);
    copy.CopyFrom(source);
    EXPECT_EQ(copyCounter.count, 1);
    EXPECT_STREQ(copy.GetName(), "Source");
    EXPECT_TRUE(copy.HasOwnDefaultFunction());
    EXPECT_EQ(copy.GetDefaultFunction().Evaluate(0), 0.5);
    // The copied 0.5 is now the copy's own default, so the new axis default of 0.9 notifies but
    // does not change the result.
    copy.SetYInfo(AxisWithDefault(0.9));
    EXPECT_EQ(copy.GetDefaultFunction().Evaluate(0), 0.5);
    EXPECT_EQ(copyCounter.count, 2);

    // The copy constructor takes only a default of the source's own.
    CCurveInfo constructed(source);
    EXPECT_FALSE(constructed.HasOwnDefaultFunction());
    // The 0.5 comes from the copied Y axis here and not from a stored function, so it still
    // follows that axis: 0.3 is read back further down.
    EXPECT_EQ(constructed.GetDefaultFunction().Evaluate(0), 0.5);

    // Each curve listens to its own axes only.
    CCounter sourceCounter(source);
    CCounter constructedCounter(constructed);
    // The axes were copied, not shared. A constructor that left the copy listening to the source's
    // axis would raise both counters.
    source.GetYInfo().SetDefault(0.2);
    EXPECT_EQ(sourceCounter.count, 1);
    EXPECT_EQ(constructedCounter.count, 0);
    constructed.GetYInfo().SetDefault(0.3);
    EXPECT_EQ(constructedCounter.count, 1);
    EXPECT_EQ(constructed.GetDefaultFunction().Evaluate(0), 0.3);

    // Here the source has a function of its own, so the copy constructor does take it over, and
    // the square root of 16 gives 4.
    CCurveInfo withFunction("F", "", AxisWithDefault(0), AxisWithDefault(0), Tarsk::Math::GetSquareRoot());
    CCurveInfo withFunctionCopy(withFunction);
    EXPECT_TRUE(withFunctionCopy.HasOwnDefaultFunction());
    EXPECT_EQ(withFunctionCopy.GetDefaultFunction().Evaluate(16), 4);
}

TEST(SurfaceInfoTest, DefaultIsTheConstantOfTheValueAxis)
{
    CSurfaceInfo surface("Surface", "");
    CCounter counter(surface);
    EXPECT_STREQ(surface.GetDefaultFunction().GetTypeId(), Tarsk::Math::CConstantBinaryFunction::kTypeId);
    EXPECT_EQ(surface.GetDefaultFunction().Evaluate(1, 2), 0);

    // For a surface Z is the value axis, so its default of 2 becomes the constant, whatever the
    // two arguments are.
    surface.SetZInfo(AxisWithDefault(2));
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(surface.GetDefaultFunction().Evaluate(1, 2), 2);
    // Both argument axes notify, bringing the count to 3, but their defaults of 7 and 8 do not
    // enter the function.
    surface.SetYInfo(AxisWithDefault(7));
    surface.SetXInfo(AxisWithDefault(8));
    EXPECT_EQ(counter.count, 3);
    EXPECT_EQ(surface.GetDefaultFunction().Evaluate(1, 2), 2);

    // Copies from the interface take the derived constant as their own default.
    CSurfaceInfo copy(static_cast<const IConstSurfaceInfo&>(surface));
    EXPECT_TRUE(copy.HasOwnDefaultFunction());
    EXPECT_EQ(copy.GetDefaultFunction().Evaluate(0, 0), 2);
    EXPECT_EQ(copy.GetXInfo().GetDefault(), 8);

    CSurfaceInfo assigned;
    CCounter assignedCounter(assigned);
    assigned = copy;
    EXPECT_EQ(assignedCounter.count, 1);
    EXPECT_EQ(assigned.GetYInfo().GetDefault(), 7);
    // After the assignment the surface must still be listening to its own axes; a subscription
    // lost while they were replaced would leave the count at 1.
    assigned.GetZInfo().SetMax(10);
    EXPECT_EQ(assignedCounter.count, 2);
}

TEST(StringInfoTest, TextsAndCopies)
{
    CStringInfo info("Label", "Comment", "hello");
    CCounter counter(info);
    // Setting an equal text still notifies, so listeners cannot take a notification as proof of a
    // difference.
    info.SetDefaultValue("hello");
    EXPECT_EQ(counter.count, 1);
    // Null is stored as an empty text. This is the second notification, so the count of 3 after
    // CopyFrom means that the copy of name and default together added one.
    info.SetDefaultValue(nullptr);
    EXPECT_STREQ(info.GetDefaultValue(), "");

    CStringInfo other("Other", "", "world");
    info.CopyFrom(other);
    EXPECT_EQ(counter.count, 3);
    EXPECT_STREQ(info.GetName(), "Other");
    EXPECT_STREQ(info.GetDefaultValue(), "world");
    CStringInfo copy(info);
    EXPECT_STREQ(copy.GetDefaultValue(), "world");
}

TEST(CustomPropertyInfoTest, EmptyValueByDefault)
{
    CCustomPropertyInfo info("Property", "");
    EXPECT_STREQ(info.GetDefaultValue().GetTypeId(), "{161949FE-1A10-44e5-80F6-0B946CA65F5B}");

    CEmptyDynamicPropertyValue a;
    CEmptyDynamicPropertyValue b;
    COtherPropertyValue other;
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_TRUE(info.GetDefaultValue().IsEqual(a));
    // Both directions are checked because each class compares in its own way, and a value must not
    // accept a foreign kind from either side.
    EXPECT_FALSE(a.IsEqual(other));
    EXPECT_FALSE(other.IsEqual(a));
    EXPECT_EQ(a.GetInterface("{161949FE-1A10-44e5-80F6-0B946CA65F5B}"), &a);
    EXPECT_EQ(a.GetInterface("{161949FE-1A10-44E5-80F6-0B946CA65F5B}"), nullptr);  // ids are exact
    EXPECT_EQ(a.GetInterface(nullptr), nullptr);

    CCounter counter(info);
    CCustomPropertyInfo source("Source", "Comment");
    info.CopyFrom(source);
    EXPECT_EQ(counter.count, 1);
    EXPECT_STREQ(info.GetName(), "Source");
    // The copy holds a value object of its own, so neither descriptor depends on the other's
    // lifetime.
    EXPECT_NE(&info.GetDefaultValue(), &source.GetDefaultValue());
    CCustomPropertyInfo copy(info);
    EXPECT_TRUE(copy.GetDefaultValue().IsEqual(a));
}

TEST(CustomPropertyInfoTest, EmptyValueIsCreatedAgainFromItsClassId)
{
    // The types are registered before anything is created by id, and the test stops here if that
    // fails.
    ASSERT_TRUE(RegisterDataModelObjectTypes());
    const char* classId = CEmptyDynamicPropertyValue::kTypeId;
    const char* interfaceId = IDynamicPropertyValue::kTypeId;
    EXPECT_STREQ(interfaceId, "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}");

    // The factory hands over ownership of the new object, which the smart pointer takes.
    std::unique_ptr<IDynamicPropertyValue> created(
        static_cast<IDynamicPropertyValue*>(Tarsk::Runtime::CreateObjectOfType(classId, interfaceId)));
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->GetTypeId(), classId);
    // Creation needs a class id first and an interface id second. A class id is not accepted as
    // the interface, and an interface id names nothing that can be created.
    EXPECT_EQ(Tarsk::Runtime::CreateObjectOfType(classId, classId), nullptr);
    EXPECT_EQ(Tarsk::Runtime::CreateObjectOfType(interfaceId, interfaceId), nullptr);

    // Saved with its type id and read back through the object factory.
    CEmptyDynamicPropertyValue value;
    Tarsk::Serialization::CMemDataObject stream;
    ASSERT_TRUE(stream.WriteObject("property", Tarsk::Serialization::CTypeSerializer(&value)));
    // The reader gets the address of this pointer and fills it with a newly created object, which
    // then belongs to the test and is deleted at the end.
    IDynamicPropertyValue* read = nullptr;
    Tarsk::Serialization::TRuntimeDeSerializer<IDynamicPropertyValue> reader(&read);
    ASSERT_TRUE(stream.ReadObject("property", reader));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsEqual(value));
    delete read;
}

TEST(ActionInfoTest, IconOwnershipWithoutNotification)
{
    // Declared outside the block so that it still exists when the action frees its last icon.
    int alive = 0;
    {
        // The last argument says who owns the icon: with 1 the action deletes it when it is
        // replaced or when the action goes, with 0 it stays the caller's.
        CActionInfo action("Open", "Opens a file", new CCountingIcon(&alive), 1);
        CCounter counter(action);
        EXPECT_EQ(alive, 1);
        const auto* icon = action.GetIcon();
        // Replacing an owned icon by itself must not delete it, or the action would be left with a
        // dangling pointer.
        action.SetIcon(icon, 1);  // the same object stays alive
        EXPECT_EQ(alive, 1);
        action.SetIcon(new CCountingIcon(&alive), 1);
        EXPECT_EQ(alive, 1);
        // The count rises to 2 here and falls back to 1 on the next line, where the owned icon is
        // deleted in favour of the borrowed one.
        CCountingIcon borrowed(&alive);
        action.SetIcon(&borrowed, 0);
        EXPECT_EQ(alive, 1);
        // The borrowed icon is let go without being deleted, so it and the new one are both alive.
        // It is a local declared after the action and is destroyed first, by which time the action
        // no longer points to it.
        action.SetIcon(new CCountingIcon(&alive), 1);
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(counter.count, 0);
    }
    EXPECT_EQ(alive, 0);
}

TEST(ProductInfoTest, ShortNameAndCopy)
{
    CProductInfo product("Vendor", "Product", "1.2", "(c) Someone", "About");
    // Until a short name is set, the full name stands in for it.
    EXPECT_STREQ(product.GetShortName(), "Product");
    product.SetShortName("Prod");
    EXPECT_STREQ(product.GetShortName(), "Prod");

    CProductInfo empty;
    EXPECT_STREQ(empty.GetVendor(), "");
    EXPECT_EQ(empty.GetVersion(), nullptr);
    EXPECT_EQ(empty.GetCopyright(), nullptr);

    CCounter counter(empty);
    empty.CopyFrom(product);
    // Only a lower bound: the copy may notify more than once.
    EXPECT_GE(counter.count, 1);
    EXPECT_STREQ(empty.GetVendor(), "Vendor");
    EXPECT_STREQ(empty.GetName(), "Product");
    EXPECT_STREQ(empty.GetShortName(), "Prod");
    EXPECT_STREQ(empty.GetVersion(), "1.2");
    EXPECT_STREQ(empty.GetCopyright(), "(c) Someone");
    EXPECT_STREQ(empty.GetComment(), "About");

    // Copying from a product without version or short name clears the old ones: the version
    // becomes null and the short name falls back to "Other" instead of keeping "Prod".
    CProductInfo blank(nullptr, "Other");
    empty.CopyFrom(blank);
    EXPECT_EQ(empty.GetVersion(), nullptr);
    EXPECT_STREQ(empty.GetShortName(), "Other");
    CProductInfo copy(product);
    EXPECT_STREQ(copy.GetShortName(), "Prod");
}

TEST(PackageInfoTest, Assign)
{
    Tarsk::Audio::Plugin::CPackageInfo package("Company", "Package", "");
    // Null texts are accepted and read back as empty ones, unlike the version of a product.
    Tarsk::Audio::Plugin::CPackageInfo other(nullptr, nullptr, nullptr);
    EXPECT_STREQ(other.GetCompanyName(), "");
    other.Assign(package);
    EXPECT_STREQ(other.GetCompanyName(), "Company");
    EXPECT_STREQ(other.GetPackageName(), "Package");
    EXPECT_STREQ(other.GetPackageSubFolder(), "");
}
