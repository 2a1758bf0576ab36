#pragma once
// A hosted VST3 plug-in's own editor view as the framework's plug-in editor. The adapter is also the view's
// frame, through which the view asks for a new size; the size is reported through the size-changed event
// and the editor window resizes itself on it. Every call into the view (and into the handlers it registers
// with the run loop) goes through the plug-in's guard: a view that throws is refused, shows nothing and is
// called no more but to let it go.
#include <cstdint>
#include <memory>
#include <vector>
#include "core/EventProvider.h"
#include "core/Geometry.h"

#include "hosting/HostedPluginGuard.h"
#include "hosting/vst3/VST3RunLoop.h"
#include "hosting/vst3/VST3Utilities.h"
#include "plugin/PluginEditor.h"

namespace Tarsk::Audio::VST3Host
{

// The frame also answers the run loop a Linux view registers its descriptors and timers with, served by the
// given service (none: the frame answers no run loop).
class CVST3EditorAdapter : public virtual Plugin::IPluginEditor,
                           public Steinberg::IPlugFrame,
                           public Steinberg::Linux::IRunLoop,
                           public VST3FUnknown
{
public:
    // Takes a reference to the view and becomes its frame; the reference count starts at 1. The guard is the
    // plug-in adapter's (none: one of its own).
    explicit CVST3EditorAdapter(Steinberg::IPlugView* view, IVST3RunLoopService* runLoop = nullptr,
                                PluginHost::CHostedPluginGuard* guard = nullptr);
    ~CVST3EditorAdapter() override;

    Core::C2DSize GetSize() const override { return m_size; }
    Core::IEventProvider& GetSizeChangedEvent() const override { return m_sizeChanged; }
    // The parent is the X11 window id the view embeds itself in; false when the view cannot be embedded, or
    // throws (it is refused then, and removed again).
    bool Open(void* parentView) override;
    void Close() override;
    void Idle() override {}

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    TARSK_VST3_REFCOUNT_METHODS
    Steinberg::tresult resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    // Each registration holds a reference to its handler until it is unregistered or the view goes.
    Steinberg::tresult registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                            Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                     Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    int32_t GetRunLoopRegistrationCount() const { return static_cast<int32_t>(m_registrations.size()); }

    Steinberg::IPlugView* GetView() const { return m_view; }
    PluginHost::CHostedPluginGuard& GetGuard() const { return *m_guard; }
    // The X11 window the view is embedded in while open; none otherwise.
    void* GetParent() const { return m_parent; }
    // Closes, then lets go of the view (before the plug-in is terminated).
    void Detach();

private:
    void SetSize(const Core::C2DSize& size);
    void UnregisterAll();

    struct CRegistration
    {
        Steinberg::FUnknown* handler;
        int32_t id;
        bool timer;
    };

    std::unique_ptr<PluginHost::CHostedPluginGuard> m_ownGuard;
    PluginHost::CHostedPluginGuard* m_guard;
    Steinberg::IPlugView* m_view;
    mutable Core::CEventProvider m_sizeChanged;
    Core::C2DSize m_size;
    void* m_parent = nullptr;
    bool m_inResize = false;
    IVST3RunLoopService* m_runLoop;
    std::vector<CRegistration> m_registrations;
};

}  // namespace Tarsk::Audio::VST3Host
