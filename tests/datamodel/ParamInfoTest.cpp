/*
 * Checks the parameter descriptor and the helpers around it: snapping and conforming values by
 * type, mapping values to positions and back, and turning values into text. The descriptor tests
 * change or copy a CParamInfo and watch how often it notifies, whether its default mapper follows,
 * and who owns the converters, mappers and metadata handed in. CWatcher records the notifications
 * and CCountingMetadata counts living objects, so a missing or extra clone shows up as a wrong
 * number. Types 0, 1 and 2 in the tables are boolean, integer and real.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/Command.h"
#include "datamodel/EnumToText.h"
#include "datamodel/LinearPositionMapper.h"
#include "datamodel/NamedObjectsFactory.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueToText.h"

using namespace Tarsk::DataModel;
using namespace Tarsk::DataModel::Objects;

namespace
{

// NaN compares unequal even to itself, so a setter that tests for a change with != alone would
// take it for a new value.
const double kParamInfoNaN = std::numeric_limits<double>::quiet_NaN();

// The converter allocates the text with new[] and hands it over, so it is copied into a string and
// freed here. A null result turns into a visible marker that fails the comparison instead of
// crashing.
std::string Text(const IParamValueToText& converter, double value)
{
    char* text = nullptr;
    converter.ValueToText(&text, value);
    std::string result = text ? text : "<null>";
    delete[] text;
    return result;
}

// Counts the notifications of a descriptor and remembers what the descriptor showed during the last one.
class CWatcher
{
public:
    // Registers the address of m_command, so a watcher must not be copied or moved while it
    // listens.
    explicit CWatcher(const IConstParamInfo& info) : m_info(info), m_command(this, &CWatcher::OnChange)
    {
        m_info.GetEventProvider()->AddListener(&m_command);
    }
    // The descriptor outlives the watcher, so the listener has to be taken out before m_command is
    // destroyed.
    ~CWatcher() { m_info.GetEventProvider()->RemoveAllListeners(&m_command); }

    int count = 0;
    double seenMin = 0;
    double seenMax = 0;
    std::string seenName;

private:
    // Reads the descriptor from inside the notification: a copy that notified halfway through
    // would show old values here.
    void OnChange()
    {
        ++count;
        seenMin = m_info.GetMin();
        seenMax = m_info.GetMax();
        seenName = m_info.GetName();
    }

    const IConstParamInfo& m_info;
    Tarsk::Core::TCommand<CWatcher> m_command;
};

// Metadata that counts its clones and deletions.
class CCountingMetadata : public virtual Tarsk::Runtime::IClonableNamedObjectsFactory
{
public:
    explicit CCountingMetadata(int* alive) : m_alive(alive) { ++*m_alive; }
    ~CCountingMetadata() override { --*m_alive; }

    // The factory calls are stubs; the tests use nothing but cloning and deletion.
    void* CreateObject(const char*, const char*, Tarsk::System::IThreadInvoker*) const override { return nullptr; }
    bool ReleaseObject(void*, const char*) const override { return false; }
    Tarsk::Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override { return nullptr; }
    // Goes through the counting constructor. The implicit copy constructor would leave the count
    // alone while the destructor still lowered it.
    IClonableNamedObjectsFactory* Clone() const override { return new CCountingMetadata(m_alive); }

private:
    // Shared by an object and its clones and not owned, so the integer has to outlive them.
    int* m_alive;
};

}  // namespace

TEST(SnapParamValueTest, Table)
{
    // Types 0 and 3 pick a bound: the maximum above the midpoint, otherwise the minimum, so
    // exactly 0.5 and NaN give the minimum. Type 1 rounds halves away from zero, -1.5 to -2 and
    // 2.5 to 3, and does not clamp to the range. Types 2 and 7 pass the value through.
    struct
    {
        uint32_t type;
        double value;
        double min;
        double max;
        double expected;
    } cases[] = {
        {0, 0.5, 0, 1, 0},   {0, 0.5000001, 0, 1, 1}, {3, 0.5, 0, 1, 0},   {3, 0.75, 0, 1, 1},
        {0, 7, 2, 4, 4},     {0, kParamInfoNaN, 0, 1, 0},      {0, 3, 3, 3, 3},     {1, -1.5, 0, 1, -2},
        {1, 2.5, 0, 1, 3},   {1, 1.5, 0, 1, 2},       {1, -2.5, 0, 1, -3}, {1, 2.4999, 0, 1, 2},
        {2, 0.3, 0, 1, 0.3}, {7, 0.3, 0, 1, 0.3},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SnapParamValue(c.type, c.value, c.min, c.max), c.expected) << c.type << " " << c.value;
}

// Stored values are conformed to bounds chosen by the C library's fmin and fmax: the result must be theirs
// to the bit, signs of zeros and bounds that are no numbers included (where the library may choose either
// zero, the value alone).
TEST(ConformParamValueTest, BoundsAreTheLibrarysMinimumAndMaximum)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Besides plain ranges the pairs hold reversed bounds, zeros of either sign and NaN on one or
    // both sides. fmin and fmax skip a single NaN, so NaN and 1 make the empty range 1..1.
    const double bounds[][2] = {{0, 1},     {1, 0},  {0.0, -0.0}, {-0.0, 0.0}, {-0.0, -0.0}, {-5, 5},
                                {nan, 1},   {1, nan}, {nan, nan},  {-0.0, 1},   {1, -0.0},   {3, 3}};
    const double values[] = {-7, -0.0, 0.0, 0.25, 0.5, 0.75, 1, 3, 9};
    for (const auto& bound : bounds)
        for (uint32_t type : {kParamTypeReal, kParamTypeInteger, kParamTypeBoolean})
            for (double value : values)
            {
                // volatile makes the bounds be read at run time, so the compiler cannot work out
                // fmin and fmax beforehand.
                const volatile double min = bound[0], max = bound[1];
                const double low = std::fmin(min, max), high = std::fmax(min, max);
                double expected = value;
                // With two NaN bounds both comparisons are false, and the value passes unclamped.
                if (expected < low)
                    expected = low;
                else if (expected > high)
                    expected = high;
                // Snapping comes after clamping and uses the sorted bounds, so the pair 1, 0
                // behaves like 0, 1.
                expected = SnapParamValue(type, expected, low, high);
                const double conformed = ConformParamValue(type, value, min, max);
                // Between zeros of both signs the C library may answer either zero (and an inlined fmin
                // does not answer as the library's): only the value counts there.
                const bool zerosOfBothSigns = min == 0 && max == 0 && std::signbit(min) != std::signbit(max);
                // memcmp tells -0.0 from 0.0, which == does not. Two NaN results are accepted
                // whatever their bits are.
                EXPECT_TRUE(std::memcmp(&expected, &conformed, sizeof expected) == 0 ||
                            (zerosOfBothSigns && expected == conformed) ||
                            (std::isnan(expected) && std::isnan(conformed)))
                    << type << " " << value << " in " << bound[0] << ", " << bound[1] << ": " << conformed;
            }
}

// Names have to match exactly, case included; what is not recognised, null among it, falls back to
// real.
TEST(ParamTypeFromNameTest, SkinTypeNames)
{
    EXPECT_EQ(ParamTypeFromName("boolean"), 0u);
    EXPECT_EQ(ParamTypeFromName("integer"), 1u);
    EXPECT_EQ(ParamTypeFromName("enumeration"), 1u);
    EXPECT_EQ(ParamTypeFromName("real"), 2u);
    EXPECT_EQ(ParamTypeFromName("Boolean"), 2u);
    EXPECT_EQ(ParamTypeFromName(nullptr), 2u);
}

TEST(LinearPositionMapperTest, MapsAndSnapsWithoutClamping)
{
    // Values are snapped first and then placed: as an integer 2.5 becomes 3 and sits at 0.3 of
    // 0..10. Values outside keep going, 20 at 2 and -5 at -0.5. With min equal to max there is no
    // width to divide by, and the rows give the plain distance from min: 5 - 3 = 2 for a real, and
    // 5.5 rounded to 6 gives 3 for an integer.
    struct
    {
        int type;
        double min;
        double max;
        double value;
        double position;
    } toPosition[] = {
        {2, 0, 10, 5, 0.5},   {2, 0, 10, 20, 2},     {2, 0, 10, -5, -0.5}, {1, 0, 10, 2.5, 0.3},
        {0, 0, 1, 0.5, 0},    {0, 0, 1, 0.6, 1},     {2, 3, 3, 5, 2},      {0, 3, 3, 5, 0},
        {1, 3, 3, 5.5, 3},
    };
    for (const auto& c : toPosition)
    {
        CLinearPositionMapper mapper(c.type, c.min, c.max);
        EXPECT_DOUBLE_EQ(mapper.ValueToPosition(c.value), c.position) << c.type << " " << c.value;
    }

    CLinearPositionMapper integer(1, 0, 10);
    // 0.26 * 10 = 2.6 snaps to 3, while 1.5 gives 15, past the maximum of 10.
    EXPECT_DOUBLE_EQ(integer.PositionToValue(0.26), 3);
    EXPECT_DOUBLE_EQ(integer.PositionToValue(1.5), 15);
    // The caller owns the clone. It has to carry the type along, seen in the snapping to 3, and
    // the range, seen in the 0.5.
    std::unique_ptr<IParamPositionMapper> clone(integer.Clone());
    EXPECT_DOUBLE_EQ(clone->PositionToValue(0.26), 3);
    EXPECT_DOUBLE_EQ(clone->ValueToPosition(5), 0.5);
}

TEST(ParamInfoTest, DefaultConverterFollowsTheType)
{
    // Given no converter, the descriptor chooses one by type: whole numbers for 0, 1 and 3, two
    // decimals for 2 and 7.
    struct
    {
        uint32_t type;
        const char* expected;
    } cases[] = {{0, "1"}, {1, "1"}, {2, "1.00"}, {3, "1"}, {7, "1.00"}};
    for (const auto& c : cases)
    {
        CParamInfo info(c.type, "P", nullptr, nullptr, nullptr, 0, 1000, 0);
        EXPECT_EQ(Text(*info.GetValueToText(), 1), c.expected) << c.type;
        EXPECT_EQ(Text(*info.GetValueToText(), 1500), c.type == 2 || c.type == 7 ? "1500.00" : "1500");  // no prefix
    }
}

TEST(ParamInfoTest, EmptyRealDescriptor)
{
    CParamInfo info;
    EXPECT_EQ(info.GetType(), 2u);
    EXPECT_STREQ(info.GetName(), "");
    EXPECT_STREQ(info.GetComment(), "");
    ASSERT_NE(info.GetUnit(), nullptr);
    EXPECT_STREQ(info.GetUnit(), "");
    EXPECT_EQ(info.GetMin(), 0);
    EXPECT_EQ(info.GetMax(), 0);
    EXPECT_EQ(info.GetMetadata(), nullptr);
    EXPECT_TRUE(info.UsesLinearPositionMapper());

    // A null name turns into an empty text but a null unit stays null, so readers of the unit have
    // to expect both forms.
    CParamInfo nulls(2, nullptr, nullptr, nullptr);
    EXPECT_STREQ(nulls.GetName(), "");
    EXPECT_EQ(nulls.GetUnit(), nullptr);
}

TEST(ParamInfoTest, NumericSettersNotifyOnlyOnRealChanges)
{
    CParamInfo info(2, "Gain", "dB", "", nullptr, -60, 60, 0);
    CWatcher watcher(info);

    // Equal values and NaN are both ignored: no event is raised and the old number stays.
    info.SetMin(-60);
    info.SetMin(kParamInfoNaN);
    info.SetMax(60);
    info.SetDefault(0);
    info.SetDefault(kParamInfoNaN);
    info.SetType(2);
    EXPECT_EQ(watcher.count, 0);
    EXPECT_EQ(info.GetMin(), -60);
    EXPECT_EQ(info.GetDefault(), 0);

    info.SetMin(-40);
    info.SetMax(40);
    info.SetDefault(3);
    info.SetType(1);
    // Four changed fields, four events. The default mapper has followed the new range, with 0 in
    // the middle of -40..40.
    EXPECT_EQ(watcher.count, 4);
    EXPECT_DOUBLE_EQ(info.GetPositionMapper()->ValueToPosition(0), 0.5);
    EXPECT_DOUBLE_EQ(info.GetPositionMapper()->PositionToValue(0.51), 1);  // integer now: 0.8 snaps to 1

    // Texts notify also when unchanged.
    info.SetUnit("dB");
    info.SetName("Gain");
    info.SetComment("");
    EXPECT_EQ(watcher.count, 7);
    info.SetUnit(nullptr);
    EXPECT_EQ(info.GetUnit(), nullptr);
    // The descriptor gets its own pointer back, null at this point, and must keep it null rather
    // than turn it into an empty text.
    info.SetUnit(info.GetUnit());
    EXPECT_EQ(info.GetUnit(), nullptr);
}

TEST(ParamInfoTest, ConverterAndMapperOwnership)
{
    CParamInfo info(2, "P", "", "", nullptr, 0, 1, 0);
    CWatcher watcher(info);

    auto* converter = new CParamValueToText("%.3f", false);
    // The second argument settles who deletes the object: the descriptor with 1, the caller with
    // 0.
    info.SetValueToText(converter, 1);
    info.SetValueToText(converter, 0);  // the very object: kept alive, only the flag changes
    EXPECT_EQ(info.GetValueToText(), converter);
    EXPECT_EQ(Text(*info.GetValueToText(), 1), "1.000");
    info.SetValueToText(nullptr, 0);  // never left without a converter
    ASSERT_NE(info.GetValueToText(), nullptr);
    EXPECT_EQ(Text(*info.GetValueToText(), 1), "1.00");
    delete converter;  // borrowed since the second call

    // This mapper has a range of its own, 0..100, which counts instead of the descriptor's 0..1,
    // so 50 lies at 0.5.
    info.SetPositionMapper(new CLinearPositionMapper(2, 0, 100), 1);
    EXPECT_FALSE(info.UsesLinearPositionMapper());
    EXPECT_DOUBLE_EQ(info.GetPositionMapper()->ValueToPosition(50), 0.5);
    // Null brings back the built-in linear mapper.
    info.SetPositionMapper(nullptr, 0);
    EXPECT_TRUE(info.UsesLinearPositionMapper());
    // Three converter calls and two mapper calls, one event for each.
    EXPECT_EQ(watcher.count, 5);
}

TEST(ParamInfoTest, CopiesNotifyOnceWithTheCompleteState)
{
    // Declared first and so destroyed last, after the objects that count in it.
    int alive = 0;
    CCountingMetadata metadata(&alive);
    CParamInfo source(1, "Mode", "x", "Comment", new CEnumToText("A;B;C", 0), 0, 2, 1);
    // Without the flag the descriptor stores a clone, so two objects are alive: the local one and
    // the clone.
    source.SetMetadata(&metadata);
    EXPECT_EQ(alive, 2);

    CParamInfo target;
    CWatcher watcher(target);
    // One event once the fields are in place; an event per field would let a listener see the new
    // minimum beside the old maximum.
    target.CopyFrom(source);
    EXPECT_EQ(watcher.count, 1);
    EXPECT_EQ(watcher.seenMin, 0);
    EXPECT_EQ(watcher.seenMax, 2);
    EXPECT_EQ(watcher.seenName, "Mode");
    EXPECT_EQ(target.GetType(), 1u);
    EXPECT_STREQ(target.GetUnit(), "x");
    EXPECT_EQ(target.GetDefault(), 1);
    EXPECT_EQ(Text(*target.GetValueToText(), 2), "C");
    // Converter and metadata are cloned. Sharing an owned object would have two descriptors delete
    // it.
    EXPECT_NE(target.GetValueToText(), source.GetValueToText());
    ASSERT_NE(target.GetMetadata(), nullptr);
    EXPECT_NE(target.GetMetadata(), source.GetMetadata());
    EXPECT_EQ(alive, 3);

    // Copying values leaves the metadata alone.
    CParamInfo other(2, "Other", nullptr, "", nullptr, 5, 6, 5);
    target.CopyValuesFrom(other);
    EXPECT_EQ(watcher.count, 2);
    EXPECT_STREQ(target.GetName(), "Other");
    EXPECT_EQ(target.GetUnit(), nullptr);
    EXPECT_NE(target.GetMetadata(), nullptr);

    // Copying from itself changes nothing.
    target.CopyFrom(static_cast<const IConstParamInfo&>(target));
    EXPECT_STREQ(target.GetName(), "Other");

    CParamInfo copy(source);
    EXPECT_EQ(alive, 4);
    EXPECT_TRUE(copy.IsEqual(source));
    // The cast picks the constructor that takes the interface instead of the copy constructor;
    // that one has to clone the metadata too.
    CParamInfo fromInterface(static_cast<const IConstParamInfo&>(source));
    EXPECT_EQ(fromInterface.GetMax(), 2);
    EXPECT_EQ(alive, 5);

    // Stored as given, not cloned.
    auto* own = new CCountingMetadata(&alive);
    copy.SetMetadata(own, 1);
    EXPECT_EQ(copy.GetMetadata(), own);
    // The new object adds one and the clone it replaces is deleted, so the count stays at 5.
    EXPECT_EQ(alive, 5);
}

TEST(ParamInfoTest, CopyOfADescriptorKeepsFollowingItsOwnRange)
{
    CParamInfo source(2, "P", "", "", nullptr, 0, 10, 0);
    CParamInfo copy(source);
    CParamInfo assigned;
    assigned = source;
    // Copy constructor and assignment must both tie the mapper to the copy's own range. One still
    // using the source's 0..10 would put 50 at 5 instead of 0.5.
    for (CParamInfo* info : {&copy, &assigned})
    {
        EXPECT_TRUE(info->UsesLinearPositionMapper());
        info->SetMax(100);
        EXPECT_DOUBLE_EQ(info->GetPositionMapper()->ValueToPosition(50), 0.5);
    }
    EXPECT_DOUBLE_EQ(source.GetPositionMapper()->ValueToPosition(5), 0.5);

    // A mapper of the descriptor's own is cloned.
    CParamInfo custom(2, "P", "", "", nullptr, 0, 10, 0, new CLinearPositionMapper(2, 0, 1000));
    // The clone keeps the mapper's own range 0..1000, so 500 lies at 0.5 although the descriptor
    // ends at 10.
    CParamInfo customCopy(custom);
    EXPECT_FALSE(customCopy.UsesLinearPositionMapper());
    EXPECT_NE(customCopy.GetPositionMapper(), custom.GetPositionMapper());
    EXPECT_DOUBLE_EQ(customCopy.GetPositionMapper()->ValueToPosition(500), 0.5);
}

TEST(ObjectInfoTest, EqualityAndTexts)
{
    CParamInfo a(0, "Name", "u", "Comment", nullptr, 0, 1, 0);
    CParamInfo b(2, "Name", "v", "Comment", nullptr, -5, 5, 1);
    CParamInfo c(2, "name", "v", "Comment", nullptr, -5, 5, 1);
    // a and b differ in type, unit, range and default and still count as equal; a change of case
    // in the name is enough to make a and c unequal.
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.IsEqual(c));

    CObjectInfo info("A", "B");
    int notifications = 0;
    struct CCount
    {
        int* n;
        void Hit() { ++*n; }
    } counter{&notifications};
    Tarsk::Core::TCommand<CCount> command(&counter, &CCount::Hit);
    info.GetEventProvider()->AddListener(&command);
    // Several texts are replaced, but listeners hear of it once.
    info.CopyTextsFrom(a);
    EXPECT_EQ(notifications, 1);
    EXPECT_STREQ(info.GetName(), "Name");
    info.SetName(nullptr);
    EXPECT_STREQ(info.GetName(), "");
    EXPECT_EQ(notifications, 2);
    // The command was declared after info and is destroyed before it, so it has to leave the
    // listener list first.
    info.GetEventProvider()->RemoveAllListeners(&command);
}
