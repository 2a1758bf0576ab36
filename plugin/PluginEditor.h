#pragma once
// The editor of a plug-in as its host sees it: a view of some size that opens inside a native parent view.
// Hosted plug-ins offer one (when they have an editor of their own), and so does the plug-in's own user
// interface.

#include "core/EventProvider.h"
#include "datamodel/2DGraphics.h"

namespace Tarsk::Audio::Plugin
{

class IPluginGUI;

class IPluginEditor : public virtual Graphics::IConst2DSize
{
public:
    ~IPluginEditor() override = default;
    // Creates the editor inside the native parent view (an X11 window id on this platform), then reads its
    // size again and notifies a change. False when the editor could not be created.
    virtual bool Open(void* parentView) = 0;
    // Destroys the editor view.
    virtual void Close() = 0;
    // Periodic service from the user-interface thread; an editor that resizes itself reports the new size
    // through the size event.
    virtual void Idle() = 0;
};

// The editor handle of a plug-in user interface, for hosts that treat every editor alike. It only
// forwards: the interface is borrowed, must outlive the handle, and is left alone when the handle goes.
class CPluginEditor : public virtual IPluginEditor
{
public:
    explicit CPluginEditor(IPluginGUI* userInterface) : m_userInterface(userInterface) {}
    ~CPluginEditor() override = default;

    CPluginEditor(const CPluginEditor&) = delete;
    CPluginEditor& operator=(const CPluginEditor&) = delete;

    // The interface's size in pixels.
    Core::C2DSize GetSize() const override;
    Core::IEventProvider& GetSizeChangedEvent() const override;
    // Opens the interface inside the parent and shows it; false (and nothing opened) without a parent.
    bool Open(void* parentView) override;
    void Close() override;
    // The interface needs no periodic service.
    void Idle() override {}

private:
    IPluginGUI* m_userInterface;
    // Answers for an interface that offers no size event.
    mutable Core::CEventProvider m_noSizeEvent;
};

}  // namespace Tarsk::Audio::Plugin
