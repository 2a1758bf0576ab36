/*
 * Converts positions between a zoomed axis and its visible part, limits doubles from markup or
 * zooming to integers, and relays change events. The conversions keep no state. The notifier
 * registers one listener with each provider it follows and withdraws it when it stops following or
 * is destroyed.
 */
#include "widgets/ExtraPixels.h"

#include <algorithm>
#include <cmath>

namespace Tarsk::DataModel::GUIWidgets
{

double ZoomedViewPosition(double absolutePosition, double zoom, double offset)
{
    // With zoom 2 and offset 100, position 150 shows at 200; position 100, the offset itself,
    // stays at 100 for any zoom.
    return absolutePosition * zoom - (zoom - 1) * offset;
}

double AbsolutePosition(double viewPosition, double zoom, double offset)
{
    // Written as a negation so that NaN becomes 1 as well; the division below never sees zero.
    if (!(zoom >= 1))
        zoom = 1;
    return (viewPosition + (zoom - 1) * offset) / zoom;
}

double GetExtraPixels(int32_t size, double zoom) { return size * (zoom - 1); }

int32_t GetAxisWorkLimit(int32_t lengthPixels)
{
    constexpr int32_t kMinimum = 1024;
    if (lengthPixels <= kMinimum / 4)
        return kMinimum;
    // Widgets are far below 2^29 pixels; stay within int32_t all the same.
    if (lengthPixels >= (INT32_MAX / 4))
        return INT32_MAX;
    return 4 * lengthPixels;
}

int32_t LimitAxisCount(double count, int32_t limit)
{
    // NaN fails this comparison too and gives 0.
    if (!(count > 0))
        return 0;
    if (count >= double(limit))
        return limit;
    return int32_t(count);
}

int32_t TruncateToPixel(double value)
{
    constexpr double kFar = 1e9;
    if (value > kFar)
        return int32_t(kFar);
    if (value < -kFar)
        return -int32_t(kFar);
    // NaN passes both range tests above, so it is caught before the cast.
    if (value != value)
        return 0;
    return int32_t(value);
}

CExtraPixelsNotifier::CExtraPixelsNotifier() : m_listener(this, &CExtraPixelsNotifier::OnFollowedEvent) {}

CExtraPixelsNotifier::~CExtraPixelsNotifier() { StopFollowing(); }

void CExtraPixelsNotifier::Follow(Core::IEventProvider* event)
{
    // Following a provider twice would register the listener twice.
    if (!event || std::find(m_followed.begin(), m_followed.end(), event) != m_followed.end())
        return;
    event->AddListener(m_listener);
    m_followed.push_back(event);
}

void CExtraPixelsNotifier::StopFollowing()
{
    for (Core::IEventProvider* event : m_followed)
        event->RemoveAllListeners(&m_listener);
    m_followed.clear();
}

}  // namespace Tarsk::DataModel::GUIWidgets
