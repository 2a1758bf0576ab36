#pragma once
// The editor of a plug-in as its host sees it: a view of some size that opens inside a native parent view.
// Hosted plug-ins offer one (when they have an editor of their own), and so does the plug-in's own user
// interface.

#include "datamodel/2DGraphics.h"

namespace Tarsk::Audio::Plugin
{

class IPluginEditor : public virtual Graphics::IConst2DSize
{
public:
    // Creates the editor inside the native parent view (an X11 window id on this platform), then reads its
    // size again and notifies a change. False when the editor could not be created.
    virtual bool Open(void* parentView) = 0;
    // Destroys the editor view.
    virtual void Close() = 0;
    // Periodic service from the user-interface thread; an editor that resizes itself reports the new size
    // through the size event.
    virtual void Idle() = 0;
};

}  // namespace Tarsk::Audio::Plugin
