#pragma once
// Drawing objects as the whole system sees them: a size with its change event, and a graphics object
// that draws itself on a draw surface, answers hit tests and asks its host for repaints. Action
// descriptors own icons through these; the graphics toolkit implements them.

#include "core/EventProvider.h"
#include "core/Geometry.h"

namespace Tarsk::Graphics
{

class IDrawSurface;

// The read-only size of anything that has a size in pixels.
class IConst2DSize
{
public:
    virtual Core::C2DSize GetSize() const = 0;
    // Notified after each change of the size.
    virtual Core::IEventProvider& GetSizeChangedEvent() const = 0;
    virtual ~IConst2DSize() {}
};

class I2DSize : public virtual IConst2DSize
{
public:
    virtual void SetSize(const Core::C2DSize& size) = 0;
};

class I2DDrawer
{
public:
    // Draws inside the rectangle from the origin to the object's size.
    virtual void Draw(IDrawSurface& surface) = 0;
    virtual ~I2DDrawer() {}
};

typedef Core::TIArgEventProvider<const Core::C2DRectangle&> TRedrawEventProvider;

class I2DGraphics : public virtual I2DDrawer, public virtual I2DSize
{
public:
    virtual bool HitTest(const Core::C2DPoint& point) = 0;
    // False: the object ignores opacity.
    virtual bool SetOpacity(double opacity) = 0;
    // Asks the host to repaint a rectangle in the object's own coordinates.
    virtual TRedrawEventProvider& GetRedrawEvent() const = 0;
    // True when the object does not cover every pixel of its rectangle.
    virtual bool IsTransparent() const = 0;
};

}  // namespace Tarsk::Graphics
