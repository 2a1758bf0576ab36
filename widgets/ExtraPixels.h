#pragma once
// Zoomed axes of display widgets: where an absolute position shows in a zoomed view, how many pixels a
// zoomed axis reaches beyond the widget, and the event that tells whoever publishes those pixels that they
// changed. Also the bound on the work that markup can ask of a drawer along one axis.

#include <cstdint>
#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"

namespace Tarsk::DataModel::GUIWidgets
{

// p × zoom − (zoom − 1) × offset.
double ZoomedViewPosition(double absolutePosition, double zoom, double offset);
// The inverse of ZoomedViewPosition; zoom below 1 counts as 1.
double AbsolutePosition(double viewPosition, double zoom, double offset);
// size × (zoom − 1): how far a zoomed axis extends beyond the visible size.
double GetExtraPixels(int32_t size, double zoom);

// The most samples, positions or lines a drawer takes along an axis of that many pixels, whatever the
// markup asks: max(1024, 4 × length). Keeps a skin from exhausting memory or hanging the editor.
int32_t GetAxisWorkLimit(int32_t lengthPixels);
// A count from markup (possibly huge, negative or not a number) limited to [0, limit] as an integer.
int32_t LimitAxisCount(double count, int32_t limit);

// The integer part of a pixel coordinate, held within ±10^9 so that far-away zoomed positions and huge
// values convert safely.
int32_t TruncateToPixel(double value);

// What a widget that draws beyond its size when zoomed offers its publisher.
class IExtraPixels
{
public:
    virtual double GetXExtraPixels() const = 0;
    virtual double GetYExtraPixels() const = 0;
    // Notified when either value may have changed (size or zoom).
    virtual Core::IEventProvider& GetChangedEvent() const = 0;
    virtual ~IExtraPixels() {}
};

// Notifies its own event whenever one of the events it follows fires. The followed providers must
// outlive it or be released with StopFollowing first.
class CExtraPixelsNotifier
{
public:
    CExtraPixelsNotifier();
    ~CExtraPixelsNotifier();

    CExtraPixelsNotifier(const CExtraPixelsNotifier&) = delete;
    CExtraPixelsNotifier& operator=(const CExtraPixelsNotifier&) = delete;

    // Null is ignored.
    void Follow(Core::IEventProvider* event);
    void StopFollowing();

    Core::CEventProvider& GetEvent() const { return m_event; }
    void Notify() const { m_event.Notify(); }

private:
    void OnFollowedEvent() { m_event.Notify(); }

    std::vector<Core::IEventProvider*> m_followed;  // not owned
    mutable Core::CEventProvider m_event;
    Core::TCommand<CExtraPixelsNotifier> m_listener;
};

}  // namespace Tarsk::DataModel::GUIWidgets
