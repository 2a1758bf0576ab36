#pragma once
// Links with many sources and many targets: the sources' values are merged into one value that is written
// to every target. Edit gestures of the sources are opened and closed on the targets.
//
// Sources and targets are not owned; they must outlive the link or be removed by Disconnect first. A source
// may also be a target. The link runs on the thread of its objects and takes no lock: the updating and
// guard flags only keep it from re-entering itself.

#include <cstddef>
#include <memory>
#include <vector>

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/DisconnectAndPause.h"

namespace Tarsk::DataModel
{

template <class TSource, class TTarget>
class TMultipleCaptureObjectLink : public virtual Core::IEnable, public virtual IDisconnectAndPause
{
public:
    // Disabled, without sources or targets.
    TMultipleCaptureObjectLink() = default;

    // Closes the gestures it opened, then lets go of every object.
    ~TMultipleCaptureObjectLink() override
    {
        m_enabled = false;
        EndOpenedGestures(nullptr);
        m_targets.clear();
        RemoveAllSources();
    }

    TMultipleCaptureObjectLink(const TMultipleCaptureObjectLink&) = delete;
    TMultipleCaptureObjectLink& operator=(const TMultipleCaptureObjectLink&) = delete;

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enableChangedEvent; }
    Core::IEventProvider* GetEnableChangedEventProvider() { return &m_enableChangedEvent; }

    // Enabling opens the sources' gesture on the targets and updates them (unless modify-only); disabling
    // closes the gestures the link opened.
    void Enable(bool enable) override
    {
        const bool changed = enable != m_enabled;
        if (enable && !m_enabled)
        {
            m_enabled = true;
            if (!m_paused && AnySourceCaptured() && !m_beginGuard)
                BeginOnTargets(nullptr);
            if (!m_modifyOnly && !m_paused && !m_updating)
                GuardedUpdate(nullptr);
        }
        else if (!enable)
        {
            m_enabled = false;
            EndOpenedGestures(nullptr);
        }
        if (changed)
            m_enableChangedEvent.Notify();
    }

    void Pause(bool paused) override
    {
        if (paused == m_paused)
            return;
        m_paused = paused;
        if (!paused && m_enabled)
        {
            Enable(false);
            Enable(true);
        }
    }

    // Removes every target (closing the gestures opened on them) and every source; the enabled state is
    // kept.
    void Disconnect() override
    {
        EndOpenedGestures(nullptr);
        m_targets.clear();
        RemoveAllSources();
        OnSourcesCleared();
    }

    // Null is ignored. Duplicates are not checked.
    void AddSource(const TSource* source)
    {
        if (!source)
            return;
        auto item = std::make_unique<CItem>(this, source);
        source->GetBeginCaptureEventProvider()->AddListener(item->beginCapture);
        source->GetEndCaptureEventProvider()->AddListener(item->endCapture);
        source->GetValueChangedEventProvider()->AddListener(item->valueChanged);
        m_sources.push_back(std::move(item));
        OnSourceAdded();
        if (m_enabled && !m_modifyOnly && !m_paused && !m_updating)
            GuardedUpdate(source);
    }

    // Null is ignored.
    void AddTarget(TTarget* target)
    {
        if (!target)
            return;
        m_targets.push_back(STarget{target, false});
        if (m_enabled && !m_modifyOnly && !m_paused && !m_updating)
            GuardedUpdate(nullptr);
    }

    size_t GetSourcesCount() const { return m_sources.size(); }
    const TSource* GetSource(size_t index) const { return index < m_sources.size() ? m_sources[index]->source : nullptr; }
    size_t GetTargetsCount() const { return m_targets.size(); }
    TTarget* GetTarget(size_t index) const { return index < m_targets.size() ? m_targets[index].target : nullptr; }
    bool IsPaused() const { return m_paused; }
    // A source is in a gesture that the link relays.
    bool IsCaptured() const { return m_captured; }

    // Written directly by the creator: when set, the targets are written only in answer to a change of a
    // source.
    bool m_modifyOnly = false;

protected:
    // Writes the targets; changed is the source that changed, or null for a full update.
    virtual void Update(const TSource* changed) = 0;
    virtual void OnSourceAdded() {}
    virtual void OnSourcesCleared() {}

    static bool IsSameObject(const TTarget* target, const TSource* source)
    {
        return source && static_cast<const TSource*>(target) == source;
    }

    // Notifications of targets that are also sources are ignored while it runs.
    void GuardedUpdate(const TSource* changed)
    {
        const bool wasUpdating = m_updating;
        m_updating = true;
        Update(changed);
        m_updating = wasUpdating;
    }

    bool IsEnabledAndRunning() const { return m_enabled && !m_paused; }

    struct STarget
    {
        TTarget* target;
        bool gestureOpened;  // the link began the gesture that is open on this target
    };

    // Each listener passes its source to the link.
    struct CItem
    {
        using CCommand = Core::TArgCommand<TMultipleCaptureObjectLink, const TSource*>;
        using CWrapper = Core::TArgCommandWrapper<CCommand>;

        CItem(TMultipleCaptureObjectLink* link, const TSource* s)
            : source(s),
              beginCapture(CCommand(link, &TMultipleCaptureObjectLink::OnSourceBeginCapture), s),
              endCapture(CCommand(link, &TMultipleCaptureObjectLink::OnSourceEndCapture), s),
              valueChanged(CCommand(link, &TMultipleCaptureObjectLink::OnSourceValueChanged), s)
        {
        }

        const TSource* source;  // not owned
        CWrapper beginCapture;
        CWrapper endCapture;
        CWrapper valueChanged;
    };

    std::vector<std::unique_ptr<CItem>> m_sources;
    std::vector<STarget> m_targets;

private:
    void OnSourceValueChanged(const TSource* source)
    {
        if (!IsEnabledAndRunning() || m_updating)
            return;
        GuardedUpdate(source);
    }

    void OnSourceBeginCapture(const TSource* source)
    {
        if (!IsEnabledAndRunning())
            return;
        m_captured = true;
        if (!m_beginGuard)
            BeginOnTargets(source);
    }

    // Gestures are not counted per source: the first source that ends its gesture ends it on the targets.
    // This runs also while paused, so that a gesture the link opened never stays open.
    void OnSourceEndCapture(const TSource* source)
    {
        m_captured = false;
        if (m_endGuard)
            return;
        EndOpenedGestures(source);
    }

    void BeginOnTargets(const TSource* except)
    {
        m_beginGuard = true;
        for (size_t i = 0; i < m_targets.size(); ++i)
        {
            TTarget* target = m_targets[i].target;
            if (IsSameObject(target, except) || target->IsCaptured())
                continue;
            m_targets[i].gestureOpened = true;
            target->BeginCapture();
        }
        m_beginGuard = false;
    }

    // Only the gestures the link itself began are closed.
    void EndOpenedGestures(const TSource* except)
    {
        m_endGuard = true;
        for (size_t i = 0; i < m_targets.size(); ++i)
        {
            if (!m_targets[i].gestureOpened)
                continue;
            m_targets[i].gestureOpened = false;
            // The source that ends its gesture has already closed it.
            if (IsSameObject(m_targets[i].target, except))
                continue;
            m_targets[i].target->EndCapture();
        }
        m_endGuard = false;
    }

    bool AnySourceCaptured() const
    {
        for (const auto& item : m_sources)
            if (item->source->IsCaptured())
                return true;
        return false;
    }

    void RemoveAllSources()
    {
        for (const auto& item : m_sources)
        {
            item->source->GetBeginCaptureEventProvider()->RemoveAllListeners(&item->beginCapture);
            item->source->GetEndCaptureEventProvider()->RemoveAllListeners(&item->endCapture);
            item->source->GetValueChangedEventProvider()->RemoveAllListeners(&item->valueChanged);
        }
        m_sources.clear();
    }

    bool m_enabled = false;
    bool m_paused = false;
    bool m_updating = false;
    bool m_beginGuard = false;
    bool m_endGuard = false;
    bool m_captured = false;
    Core::CEventProvider m_enableChangedEvent;
};

}  // namespace Tarsk::DataModel
