/*
 * Checks the wrappers that present a getter and setter pair, or one component of a small struct
 * such as a width, as a parameter of type double. A component write reads the whole struct,
 * replaces one part and passes the struct back through a single setter call. Small targets record
 * what reaches them, and a counter listens to the wrappers' events. The tests cover missing
 * accessors, relayed and own change events, repeated gestures, disconnecting, and how doubles
 * convert to integers, enumerations and booleans.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "skin-ui/elements/CaptureValueSubStructWrapper.h"
#include "core/Command.h"
#include "core/Geometry.h"
#include "datamodel/ParamInfo.h"

namespace
{

using namespace Tarsk;
using Core::C2DPoint;
using Core::C2DSize;
using Core::C2DVector;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

// With a fixed underlying type the enumeration can hold any int32_t, which the write cases rely
// on: they store -2 and both extremes, none of which has an enumerator.
enum class EKind : int32_t
{
    kFirst = 0,
    kSecond = 1,
    kThird = 2
};

// Because these accessors live in a base, &CTarget::SetSize is a pointer to a member of CBase, and
// the wrapper has to accept it for a CTarget. The list keeps every size passed to the setter, so a
// test can tell one combined call from two partial ones.
class CBase
{
public:
    C2DSize GetSize() const { return size; }
    void SetSize(const C2DSize& value) { size = value, sizeSets.push_back(value); }

    C2DSize size{10, 20};
    std::vector<C2DSize> sizeSets;
};

// A cell-like target: a size (setter in a base), a read-only position, an offset, plain properties.
class CTarget : public CBase
{
public:
    C2DPoint GetPosition() const { return position; }
    C2DVector GetOffset() const { return offset; }
    void SetOffset(const C2DVector& value) { offset = value; }
    int GetCount() const { return count; }
    void SetCount(int value) { count = value; }
    EKind GetKind() const { return kind; }
    void SetKind(EKind value) { kind = value; }
    bool GetFlag() const { return flag; }
    void SetFlag(bool value) { flag = value; }

    C2DPoint position{3, 4};
    C2DVector offset{-1, 7};
    int count = 0;
    EKind kind = EKind::kFirst;
    bool flag = true;
    // No setter notifies this; tests fire it by hand, which separates relayed events from the
    // wrapper's own.
    Core::CEventProvider changed;
};

using CSizeWrapper =
    DataModel::TCaptureValueSubStructWrapper<CTarget, IConstParamInfo, CParamInfo, C2DSize, int32_t>;
using CPointWrapper =
    DataModel::TConstCaptureValueSubStructWrapper<CTarget, IConstParamInfo, CParamInfo, C2DPoint, int32_t>;
using COffsetWrapper =
    DataModel::TCaptureValueSubStructWrapper<CTarget, IConstParamInfo, CParamInfo, C2DVector, int32_t>;
using CCountWrapper = DataModel::TCaptureValueWrapper<CTarget, IConstParamInfo, CParamInfo, int, int>;
using CKindWrapper = DataModel::TCaptureValueWrapper<CTarget, IConstParamInfo, CParamInfo, EKind, EKind>;
using CFlagWrapper = DataModel::TCaptureValueWrapper<CTarget, IConstParamInfo, CParamInfo, bool, bool>;

// Counts notifications for as long as it lives. It detaches in its destructor, so the provider
// must outlive it; tests declare the counter after the wrapper or target for that reason.
class CCounter
{
public:
    explicit CCounter(Core::IEventProvider* provider) : m_provider(provider) { m_provider->AddListener(&m_command); }
    ~CCounter() { m_provider->RemoveAllListeners(&m_command); }
    int count = 0;

private:
    void OnNotify() { ++count; }
    Core::IEventProvider* m_provider;
    Core::TCommand<CCounter> m_command{this, &CCounter::OnNotify};
};

// The range is set before the default, so that defaults such as 42 or 9 already lie inside it.
void SetDefaultOf(CParamInfo& info, double value)
{
    info.SetMin(-1000.0);
    info.SetMax(1000.0);
    info.SetDefault(value);
}

TEST(SubStructWrapper, WritingOneComponentKeepsTheOther)
{
    CTarget target;
    // After the target come the struct's getter and setter, then the component's, then the event
    // sources. The last of these is the change event; null means that the target has none to
    // offer.
    CSizeWrapper width(&target, &CTarget::GetSize, &CTarget::SetSize, &C2DSize::GetWidth, &C2DSize::SetWidth,
                       nullptr, nullptr, nullptr);
    CSizeWrapper height(&target, &CTarget::GetSize, &CTarget::SetSize, &C2DSize::GetHeight, &C2DSize::SetHeight,
                        nullptr, nullptr, nullptr);
    EXPECT_EQ(width.GetValue(), 10.0);
    EXPECT_EQ(height.GetValue(), 20.0);

    // The size was 10 x 20: 80.7 is cut to 80 and the height of 20 is carried along.
    width.SetValue(80.7);
    ASSERT_EQ(target.sizeSets.size(), 1u);  // one setter call carrying both components
    EXPECT_EQ(target.sizeSets[0], C2DSize(80, 20));
    // Truncation goes towards zero, so -3.9 becomes -3 and not -4.
    height.SetValue(-3.9);
    EXPECT_EQ(target.size, C2DSize(80, -3));

    // An offset has no component setters of its own: any callable does.
    COffsetWrapper dy(
        &target, &CTarget::GetOffset, &CTarget::SetOffset, [](const C2DVector& v) { return v.dy; },
        [](C2DVector& v, int32_t value) { v.dy = value; }, nullptr, nullptr, nullptr);
    EXPECT_EQ(dy.GetValue(), 7.0);
    // 1e12 does not fit in an int32_t and stops at its maximum, 2147483647, while the other
    // component stays -1.
    dy.SetValue(1e12);
    EXPECT_EQ(target.offset, C2DVector(-1, std::numeric_limits<int32_t>::max()));

    CPointWrapper y(&target, &CTarget::GetPosition, &C2DPoint::GetY, nullptr);
    EXPECT_EQ(y.GetValue(), 4.0);
}

TEST(SubStructWrapper, MissingAccessorsReadTheDefaultAndWriteNothing)
{
    CTarget target;
    // Without a component getter the wrapper cannot pick x or y, so it returns the default of 42
    // instead of 3 or 4.
    CPointWrapper noComponent(&target, &CTarget::GetPosition, nullptr, nullptr);
    SetDefaultOf(noComponent.GetInfo(), 42.0);
    EXPECT_EQ(noComponent.GetValue(), 42.0);

    CSizeWrapper noStructSetter(&target, &CTarget::GetSize, nullptr, &C2DSize::GetWidth, &C2DSize::SetWidth,
                                nullptr, nullptr, nullptr);
    CCounter changes(noStructSetter.GetValueChangedEventProvider());
    // Nothing is written without a struct setter, yet listeners are still told once, by the
    // wrapper itself, as it has no change source.
    noStructSetter.SetValue(5.0);
    EXPECT_TRUE(target.sizeSets.empty());
    EXPECT_EQ(changes.count, 1);
}

TEST(SubStructWrapper, RelaysTheTargetsEventAndFallsBackToItsOwn)
{
    CTarget target;
    CSizeWrapper withSource(&target, &CTarget::GetSize, &CTarget::SetSize, &C2DSize::GetWidth,
                            &C2DSize::SetWidth, nullptr, nullptr, &target.changed);
    CCounter relayed(withSource.GetValueChangedEventProvider());
    // With a change source the wrapper leaves the announcement to the target, which avoids
    // notifying twice for one write. Hence the count stays 0 until the target's event fires.
    withSource.SetValue(11.0);  // the target here does not notify on its own
    EXPECT_EQ(relayed.count, 0);
    target.changed.Notify();
    EXPECT_EQ(relayed.count, 1);

    // From here the target is cut off: reads give the default of 9 although the width is 11, and
    // writes do not reach the setter. The counter stays attached throughout, so its 2 is one
    // relayed event plus one of the wrapper's own.
    withSource.Disconnect();
    SetDefaultOf(withSource.GetInfo(), 9.0);
    EXPECT_EQ(withSource.GetValue(), 9.0);
    const size_t setsBefore = target.sizeSets.size();
    withSource.SetValue(30.0);
    EXPECT_EQ(target.sizeSets.size(), setsBefore);
    EXPECT_EQ(relayed.count, 2);  // a disconnected wrapper still announces writes itself
    target.changed.Notify();
    EXPECT_EQ(relayed.count, 2);
    withSource.Disconnect();  // a second call does nothing more
}

TEST(SubStructWrapper, GesturesWithoutSourcesFireOnce)
{
    CTarget target;
    CSizeWrapper width(&target, &CTarget::GetSize, &CTarget::SetSize, &C2DSize::GetWidth, &C2DSize::SetWidth,
                       nullptr, nullptr, nullptr);
    CCounter begins(width.GetBeginCaptureEventProvider());
    CCounter ends(width.GetEndCaptureEventProvider());
    // The calls run end, begin, begin, end, end. An end without a begin and a repeated call of
    // either kind are ignored, which leaves one event each.
    width.EndCapture();
    width.BeginCapture();
    width.BeginCapture();
    EXPECT_TRUE(width.IsCaptured());
    width.EndCapture();
    width.EndCapture();
    EXPECT_FALSE(width.IsCaptured());
    EXPECT_EQ(begins.count, 1);
    EXPECT_EQ(ends.count, 1);
}

// Written doubles reach integer, enumeration and boolean setters truncated, saturated, NaN as 0.
struct SWriteCase
{
    double value;
    int count;
    int kind;
    // Follows the written double, not the truncated integer: -0.5 and 1e-9 give true although the
    // count becomes 0. NaN gives false.
    bool flag;
};

class PlainWrapperWrite : public testing::TestWithParam<SWriteCase>
{
};

TEST_P(PlainWrapperWrite, ConvertsLikeTheSubStructForm)
{
    const SWriteCase& c = GetParam();
    CTarget target;
    CCountWrapper count(&target, &CTarget::GetCount, &CTarget::SetCount, nullptr, nullptr, nullptr);
    CKindWrapper kind(&target, &CTarget::GetKind, &CTarget::SetKind, nullptr, nullptr, nullptr);
    CFlagWrapper flag(&target, &CTarget::GetFlag, &CTarget::SetFlag, nullptr, nullptr, nullptr);
    CSizeWrapper width(&target, &CTarget::GetSize, &CTarget::SetSize, &C2DSize::GetWidth, &C2DSize::SetWidth,
                       nullptr, nullptr, nullptr);
    // One value goes through all four wrappers. The width is compared with the expected count,
    // which ties the struct form to the same conversion as the plain one, and its height must stay
    // 20.
    count.SetValue(c.value);
    kind.SetValue(c.value);
    flag.SetValue(c.value);
    width.SetValue(c.value);
    EXPECT_EQ(target.count, c.count) << c.value;
    EXPECT_EQ(static_cast<int>(target.kind), c.kind) << c.value;
    EXPECT_EQ(target.flag, c.flag) << c.value;
    EXPECT_EQ(target.size, C2DSize(c.count, 20)) << c.value;
    // Reading returns what was stored, so after writing 2.9 the wrapper reports 2.0. The int32_t
    // extremes are exact as doubles, so equality holds for them too.
    EXPECT_EQ(count.GetValue(), static_cast<double>(c.count));
    EXPECT_EQ(flag.GetValue(), c.flag ? 1.0 : 0.0);
}

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// Ordinary values cover truncation on both sides of zero; the large ones and infinity cover
// saturation, where a bare cast from double to int would be undefined behaviour.
INSTANTIATE_TEST_SUITE_P(
    Values, PlainWrapperWrite,
    testing::Values(SWriteCase{2.9, 2, 2, true}, SWriteCase{-2.9, -2, -2, true}, SWriteCase{1.99, 1, 1, true},
                    SWriteCase{0.0, 0, 0, false}, SWriteCase{-0.5, 0, 0, true}, SWriteCase{1e-9, 0, 0, true},
                    SWriteCase{1e12, kIntMax, kIntMax, true}, SWriteCase{-1e12, kIntMin, kIntMin, true},
                    SWriteCase{std::numeric_limits<double>::quiet_NaN(), 0, 0, false},
                    SWriteCase{std::numeric_limits<double>::infinity(), kIntMax, kIntMax, true}));

}  // namespace
