/*
 * Embeds a plug-in's view in an X11 window, follows the sizes it reports and lends it descriptor
 * watches and timers from the run loop service. The constructor sets the frame, Open attaches the
 * view, Close removes it, and Detach, which the destructor also runs, closes first and then gives
 * up the view and its registrations. Sizes from getSize, resizeView and Close all pass through
 * SetSize, which raises the event. Descriptors and timers share one list, told apart by a flag.
 */
#include "hosting/vst3/VST3EditorAdapter.h"

namespace Tarsk::Audio::VST3Host
{
using namespace Steinberg;

CVST3EditorAdapter::CVST3EditorAdapter(IPlugView* view, IVST3RunLoopService* runLoop,
                                       PluginHost::CHostedPluginGuard* guard)
    : m_ownGuard(guard ? nullptr : std::make_unique<PluginHost::CHostedPluginGuard>()),
      m_guard(guard ? guard : m_ownGuard.get()),
      m_view(view),
      m_runLoop(runLoop)
{
    if (m_view)
    {
        m_view->addRef();
        // The view may call back into the frame from here on, which works because the members are
        // initialised before the constructor's body runs.
        m_guard->Run("IPlugView::setFrame", [this] { m_view->setFrame(this); });
    }
}

CVST3EditorAdapter::~CVST3EditorAdapter() { Detach(); }

bool CVST3EditorAdapter::Open(void* parentView)
{
    PluginHost::CHostedPluginGuard& guard = *m_guard;
    if (!m_view || guard.Ask("IPlugView::isPlatformTypeSupported", kResultFalse,
                             [this] {
                                 return m_view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID);
                             }) != kResultOk)
        return false;
    // Set before the view is attached, so that a resizeView call made from inside attached is
    // already answered with onSize, and Close knows there is something to remove.
    m_parent = parentView;
    auto readSize = [&]
    {
        ViewRect rect;
        if (guard.Ask("IPlugView::getSize", kResultFalse, [&] { return m_view->getSize(&rect); }) ==
            kResultOk)
            SetSize(Core::C2DSize(rect.getWidth(), rect.getHeight()));
    };
    readSize();
    const bool attached =
        guard.Ask("IPlugView::attached", kResultFalse,
                  [&] { return m_view->attached(parentView, kPlatformTypeX11EmbedWindowID); }) == kResultOk;
    // Read a second time because a view may settle its size only while attaching; an unchanged
    // size raises no second event.
    readSize();
    // A view that threw is taken out of the window again: it shows nothing.
    if (guard.IsRefused())
    {
        Close();
        return false;
    }
    return attached;
}

void CVST3EditorAdapter::Close()
{
    // The parent doubles as the mark of an open view: a second Close, such as the one in Detach,
    // finds it null and does not call removed again.
    if (m_parent && m_view)
        m_guard->RunToRelease("IPlugView::removed", [this] { m_view->removed(); });
    m_parent = nullptr;
    SetSize(Core::C2DSize(0, 0));
}

void CVST3EditorAdapter::Detach()
{
    Close();
    // Clearing the view at the end of this block makes a repeated Detach harmless, as when the
    // destructor follows an explicit call.
    if (m_view)
    {
        m_guard->RunToRelease("IPlugView::setFrame", [this] { m_view->setFrame(nullptr); });
        m_guard->RunToRelease("IPlugView::release", [this] { m_view->release(); });
        m_view = nullptr;
    }
    // Nothing of the plug-in's may run once its view is gone.
    UnregisterAll();
}

tresult CVST3EditorAdapter::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (IsSameTUID(iid, IPlugFrame::iid.bytes) || IsSameTUID(iid, FUnknown::iid.bytes))
    {
        *obj = static_cast<IPlugFrame*>(this);
        addRef();
        return kResultOk;
    }
    // Without a service the interface is denied, in step with the register methods, which would
    // refuse every handler.
    if (m_runLoop && IsSameTUID(iid, Linux::IRunLoop::iid.bytes))
    {
        *obj = static_cast<Linux::IRunLoop*>(this);
        addRef();
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult CVST3EditorAdapter::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!newSize || !view || view != m_view)
        return kInvalidArgument;
    // The window follows first; then the view is told its new size, as the protocol has it (a view that
    // asks again from inside onSize is only followed).
    const ViewRect rect = *newSize;
    SetSize(Core::C2DSize(rect.getWidth(), rect.getHeight()));
    // The flag ends the recursion: if a view asks for 800x600 and, from inside onSize, for
    // 800x620, the second call updates the size to 800x620 and returns without another onSize.
    if (m_parent && !m_inResize)
    {
        m_inResize = true;
        ViewRect told = rect;
        m_guard->Run("IPlugView::onSize", [&] { m_view->onSize(&told); });
        m_inResize = false;
    }
    return kResultOk;
}

tresult CVST3EditorAdapter::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (!handler || fd < 0 || !m_runLoop)
        return kInvalidArgument;
    PluginHost::CHostedPluginGuard* guard = m_guard;
    // Called from our run loop: what the handler throws stops at the guard.
    const int32_t id = m_runLoop->WatchDescriptor(
        fd,
        [handler, fd, guard]()
        {
            // The handler may unregister itself from inside its own callback, which drops the
            // registration's reference; this extra one keeps the object alive until the call
            // returns. If addRef throws, there is nothing to release.
            if (!guard->Run("addRef", [&] { handler->addRef(); }))
                return;
            guard->Run("IEventHandler::onFDIsSet", [&] { handler->onFDIsSet(fd); });
            guard->RunToRelease("release", [&] { handler->release(); });
        });
    if (id < 0)
        return kResultFalse;
    // The reference is taken once the watch exists, so a failed registration has none to give
    // back.
    handler->addRef();
    m_registrations.push_back({handler, id, false});
    return kResultOk;
}

tresult CVST3EditorAdapter::unregisterEventHandler(Linux::IEventHandler* handler)
{
    bool found = false;
    for (size_t i = 0; i < m_registrations.size();)
    {
        // Copied because the erase below invalidates the element. The index stays put after an
        // erase, as the next entry moves into its place, so a handler watching several descriptors
        // loses all of them in one call.
        CRegistration entry = m_registrations[i];
        if (entry.timer || entry.handler != handler)
        {
            ++i;
            continue;
        }
        m_registrations.erase(m_registrations.begin() + std::ptrdiff_t(i));
        m_runLoop->UnwatchDescriptor(entry.id);
        entry.handler->release();
        found = true;
    }
    return found ? kResultOk : kInvalidArgument;
}

tresult CVST3EditorAdapter::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (!handler || !m_runLoop)
        return kInvalidArgument;
    // The interval is 64 bits wide and is capped rather than cut: 5000000000 ms becomes
    // 4294967295, where a plain cast would give 705032704.
    const uint32_t interval = milliseconds > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(milliseconds);
    PluginHost::CHostedPluginGuard* guard = m_guard;
    const int32_t id =
        m_runLoop->AddTimer(interval,
                            [handler, guard]()
                            {
                                if (!guard->Run("addRef", [&] { handler->addRef(); }))
                                    return;
                                guard->Run("ITimerHandler::onTimer", [&] { handler->onTimer(); });
                                guard->RunToRelease("release", [&] { handler->release(); });
                            });
    if (id < 0)
        return kResultFalse;
    handler->addRef();
    m_registrations.push_back({handler, id, true});
    return kResultOk;
}

tresult CVST3EditorAdapter::unregisterTimer(Linux::ITimerHandler* handler)
{
    bool found = false;
    for (size_t i = 0; i < m_registrations.size();)
    {
        CRegistration entry = m_registrations[i];
        if (!entry.timer || entry.handler != handler)
        {
            ++i;
            continue;
        }
        // The entry leaves the list before the handler is released, so a release that calls back
        // into the adapter no longer finds it.
        m_registrations.erase(m_registrations.begin() + std::ptrdiff_t(i));
        m_runLoop->RemoveTimer(entry.id);
        entry.handler->release();
        found = true;
    }
    return found ? kResultOk : kInvalidArgument;
}

void CVST3EditorAdapter::UnregisterAll()
{
    // Takes entries off the end and checks the list afresh each time, so it stays valid if a
    // release unregisters others. An entry exists only if a run loop service was given, hence no
    // null check.
    while (!m_registrations.empty())
    {
        const CRegistration entry = m_registrations.back();
        m_registrations.pop_back();
        if (entry.timer)
            m_runLoop->RemoveTimer(entry.id);
        else
            m_runLoop->UnwatchDescriptor(entry.id);
        m_guard->RunToRelease("release", [&] { entry.handler->release(); });
    }
}

void CVST3EditorAdapter::SetSize(const Core::C2DSize& size)
{
    if (size == m_size)
        return;
    // Stored before the event is raised, so a listener that calls GetSize gets the new size.
    m_size = size;
    m_sizeChanged.Notify();
}

}  // namespace Tarsk::Audio::VST3Host
