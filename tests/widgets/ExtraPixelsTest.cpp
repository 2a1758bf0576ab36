/*
 * Checks the arithmetic that places a zoomed axis, the limits on the work done along an axis, and
 * a notifier that relays the events of several providers as its own. The first two are plain
 * functions tried on tables of values, and the notifier is followed through its whole life,
 * including its destruction.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "widgets/ExtraPixels.h"

using namespace Tarsk::DataModel::GUIWidgets;

TEST(ExtraPixels, ZoomedPositionsAndTheirInverse)
{
    struct SCase
    {
        double position, zoom, offset, view;
    };
    // The view position is position * zoom - offset * (zoom - 1). The last row gives 1.0 * 4 - 0.5
    // * 3 = 2.5, and the inverse must lead back to 1.0.
    const SCase cases[] = {
        {0.5, 1, 0.3, 0.5},   // not zoomed: unchanged whatever the offset
        {0.5, 2, 0, 1.0},     // offset 0 keeps the minimum at the left edge
        {0.5, 2, 1, 0.0},     // offset 1 keeps the maximum at the right edge
        {1.0, 4, 0.5, 2.5},
    };
    for (const SCase& c : cases)
    {
        EXPECT_DOUBLE_EQ(c.view, ZoomedViewPosition(c.position, c.zoom, c.offset)) << c.position << " " << c.zoom;
        EXPECT_DOUBLE_EQ(c.position, AbsolutePosition(c.view, c.zoom, c.offset)) << c.position << " " << c.zoom;
    }
    // The extra pixels are size * (zoom - 1), so 60 at zoom 3.5 gives 60 * 2.5 = 150.
    EXPECT_DOUBLE_EQ(0.0, GetExtraPixels(100, 1));
    EXPECT_DOUBLE_EQ(100.0, GetExtraPixels(100, 2));
    EXPECT_DOUBLE_EQ(150.0, GetExtraPixels(60, 3.5));
}

TEST(ExtraPixels, WorkAlongAnAxisIsBounded)
{
    // The limit is four steps per pixel but at least 1024: 256 pixels just reach the floor and 400
    // give 1600. The largest size saturates instead of overflowing.
    EXPECT_EQ(1024, GetAxisWorkLimit(0));
    EXPECT_EQ(1024, GetAxisWorkLimit(100));
    EXPECT_EQ(1024, GetAxisWorkLimit(256));
    EXPECT_EQ(1600, GetAxisWorkLimit(400));
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), GetAxisWorkLimit(std::numeric_limits<int32_t>::max()));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct SCase
    {
        double count;
        int32_t expected;
    };
    // NaN and negative counts become 0, fractions are cut off, and infinity is held at the limit
    // like any other count that is too large.
    const SCase cases[] = {{2e9, 1024}, {inf, 1024}, {nan, 0}, {-5, 0}, {-inf, 0}, {11.7, 11}, {1024, 1024}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, LimitAxisCount(c.count, 1024)) << c.count;
}

TEST(ExtraPixels, NotifierRelaysEveryFollowedEventUntilReleased)
{
    Tarsk::Core::CEventProvider size;
    Tarsk::Core::CEventProvider zoom;
    int32_t count = 0;
    struct CCounter : public Tarsk::Core::ICommand
    {
        explicit CCounter(int32_t& n) : counter(n) {}
        void Execute() override { ++counter; }
        int32_t& counter;
    } counter(count);
    {
        CExtraPixelsNotifier notifier;
        notifier.GetEvent().AddListener(counter);
        notifier.Follow(&size);
        notifier.Follow(&zoom);
        notifier.Follow(&zoom);  // once only
        notifier.Follow(nullptr);
        size.Notify();
        zoom.Notify();
        // A second registration with zoom would have made this 3.
        EXPECT_EQ(2, count);
        notifier.StopFollowing();
        zoom.Notify();
        EXPECT_EQ(2, count);
        // Following again leaves the detaching to the destructor. A registration left behind would
        // make the last Notify call a destroyed object.
        notifier.Follow(&size);
        notifier.GetEvent().RemoveAllListeners(&counter);
    }
    // The notifier is gone and left nothing behind in the providers.
    size.Notify();
    EXPECT_EQ(2, count);
}
