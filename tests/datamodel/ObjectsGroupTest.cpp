/*
 * Checks a group that turns value changes of its members into one notification of its own. Members
 * can be added through the group or straight through its dictionary, and tracking must follow the
 * dictionary's contents in both cases. A change counter on the group shows when tracking starts
 * and stops.
 */
#include <memory>

#include <gtest/gtest.h>

#include "datamodel/CaptureObjects.h"
#include "datamodel/ModelDynamicObjectBuilder.h"
#include "datamodel/ObjectsGroup.h"
#include "tests/datamodel/DataModelTestSupport.h"

using namespace Tarsk;
using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;
using Tarsk::DataModelTests::CEventCounter;

TEST(ObjectsGroupTest, ReportsEveryMemberChangeUntilDisconnected)
{
    CModelDynamicObjectBuilder builder;
    CCaptureParam a;
    // Widens the range so that the values set below are stored as distinct changes instead of
    // being limited.
    a.GetInfo().SetMax(10);
    CCaptureParam b;
    b.GetInfo().SetMax(10);
    std::unique_ptr<Runtime::IDynamicObject> aObject(builder.CreateParamDynamicObject(&a, false));
    std::unique_ptr<Runtime::IDynamicObject> bObject(builder.CreateParamDynamicObject(&b, false));
    Runtime::CDynamicObject untracked;  // no value-changed face: a member, but not followed

    // Declared after the dynamic objects, so it is destroyed while they still exist.
    CObjectsGroup group;
    CEventCounter changed(group.GetValueChangedEventProvider());
    EXPECT_TRUE(group.AddObject("a", aObject.get()));
    EXPECT_TRUE(group.GetObjects().Add("b", bObject.get(), false));  // straight through the dictionary
    EXPECT_TRUE(group.AddObject("plain", &untracked));
    EXPECT_FALSE(group.AddObject("a", bObject.get()));  // name taken: the first member stays
    EXPECT_EQ(group.GetObjects().Find("a"), aObject.get());

    a.SetValue(1);
    b.SetValue(2);
    a.SetValue(1);  // no change, no notification
    EXPECT_EQ(changed.count, 2);

    // Removing a member directly from the dictionary must also end its tracking, so the next
    // change of that parameter is not counted.
    group.GetObjects().Remove("b");
    b.SetValue(3);
    EXPECT_EQ(changed.count, 2);

    group.Disconnect();
    EXPECT_EQ(group.GetObjects().Find("a"), nullptr);
    a.SetValue(4);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(a.GetValueChangedEventProvider() != nullptr, true);
}

TEST(ObjectsGroupTest, OneObjectUnderTwoNamesStaysTrackedWhileItKeepsOne)
{
    CModelDynamicObjectBuilder builder;
    CCaptureParam a;
    a.GetInfo().SetMax(10);
    std::unique_ptr<Runtime::IDynamicObject> aObject(builder.CreateParamDynamicObject(&a, false));
    CObjectsGroup group;
    CEventCounter changed(group.GetValueChangedEventProvider());
    group.AddObject("first", aObject.get());
    group.AddObject("second", aObject.get());
    group.GetObjects().Remove("first");
    a.SetValue(1);
    // Asks for at least one notification, since how many a doubly added object causes is left
    // open. The later check therefore compares with a count taken just before the change.
    EXPECT_GE(changed.count, 1);
    group.GetObjects().Remove("second");
    const int before = changed.count;
    a.SetValue(2);
    EXPECT_EQ(changed.count, before);
}
