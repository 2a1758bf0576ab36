#pragma once
// One-way links: a target model object follows a source model object. The link listens to the source's
// value and gesture events; on a change it computes and writes the target's value, and it opens and closes
// on the target the edit gestures of the source, so that a host automation gesture or an undo step opened
// on the source covers the target too.
//
// Links keep plain pointers to their objects, which must outlive the link or be detached first. They run
// on the thread that owns their objects and take no lock.

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/DisconnectAndPause.h"

namespace Tarsk::DataModel
{

// TSource is a read-only model object interface, TTarget a writable one.
template <class TSource, class TTarget>
class TBaseCaptureObjectLink : public virtual Core::IEnable, public virtual IDisconnectAndPause
{
public:
    // Either may be null. A new link is disabled.
    TBaseCaptureObjectLink(const TSource* source, TTarget* target)
        : m_valueChangedListener(this, &TBaseCaptureObjectLink::OnSourceValueChanged),
          m_beginCaptureListener(this, &TBaseCaptureObjectLink::OnSourceBeginCapture),
          m_endCaptureListener(this, &TBaseCaptureObjectLink::OnSourceEndCapture)
    {
        m_target = target;
        if (source)
            AddSourceListeners(source);
        m_source = source;
    }

    // A gesture the link opened on its target is closed before the target is let go of.
    ~TBaseCaptureObjectLink() override
    {
        EndForwardedGesture();
        m_target = nullptr;
        if (m_source)
            RemoveSourceListeners(m_source);
        m_source = nullptr;
        m_enabled = false;
    }

    TBaseCaptureObjectLink(const TBaseCaptureObjectLink&) = delete;
    TBaseCaptureObjectLink& operator=(const TBaseCaptureObjectLink&) = delete;

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enableChangedEvent; }
    Core::IEventProvider* GetEnableChangedEventProvider() { return &m_enableChangedEvent; }

    void Enable(bool enable) override
    {
        if (enable == m_enabled)
            return;
        if (m_source)
        {
            if (enable)
                Start();
            else
                Stop();
        }
        m_enabled = enable;
        m_enableChangedEvent.Notify();
    }

    // Resuming an enabled link re-synchronises the target (and re-opens the source's gesture on it).
    void Pause(bool paused) override
    {
        if (paused == m_paused)
            return;
        m_paused = paused;
        if (!paused && m_enabled)
        {
            Stop();
            if (m_source)
                Start();
            m_enabled = true;
        }
    }

    void Disconnect() override
    {
        SetTarget(nullptr);
        SetLinkedObject(nullptr);
    }

    // Sets, replaces or (null) detaches the source; the enabled state is kept.
    void SetLinkedObject(const TSource* source)
    {
        const bool wasEnabled = m_enabled;
        Enable(false);
        if (m_source)
            RemoveSourceListeners(m_source);
        OnSourceDetaching();
        m_source = source;
        if (source)
            AddSourceListeners(source);
        OnSourceAttached();
        Enable(wasEnabled);
    }

    // Sets, replaces or (null) detaches the target, then writes it unless modify-only. A gesture opened
    // on the previous target is closed there and, while the source is in a gesture, opened on the new one.
    void SetTarget(TTarget* target)
    {
        OnTargetDetaching();
        const bool changed = target != m_target;
        if (changed)
            EndForwardedGesture();
        m_target = target;
        OnTargetAttached();
        if (changed && m_source && m_source->IsCaptured())
            OnSourceBeginCapture();
        if (!m_modifyOnly && target)
            OnSourceValueChanged();
    }

    const TSource* GetLinkedObject() const { return m_source; }
    TTarget* GetTargetObject() const { return m_target; }
    bool IsPaused() const { return m_paused; }
    bool IsGestureForwarded() const { return m_gestureForwarded; }

    // When set, the target is written only in answer to a change of the source: not when the link is
    // enabled, resumed or attached, nor when its settings change. Written directly by the creator.
    bool m_modifyOnly = false;

protected:
    // Computes the target's value from the source's and writes it.
    virtual void Transfer() = 0;
    virtual void OnEnabled() {}
    virtual void OnDisabled() {}
    // Before the source's listeners are removed / after they are added.
    virtual void OnSourceDetaching() {}
    virtual void OnSourceAttached() {}
    // Before the target pointer changes / after it changed.
    virtual void OnTargetDetaching() {}
    virtual void OnTargetAttached() {}

    virtual void OnSourceBeginCapture()
    {
        if (m_enabled && !m_paused && m_target)
        {
            m_gestureForwarded = true;
            m_target->BeginCapture();
        }
    }

    virtual void OnSourceValueChanged()
    {
        if (m_enabled && !m_paused)
            Transfer();
    }

    // Closes only a gesture the link opened, and does so also while paused, so that no gesture opened on
    // the target stays open.
    virtual void OnSourceEndCapture()
    {
        if (m_gestureForwarded && m_target)
        {
            m_gestureForwarded = false;
            m_target->EndCapture();
        }
    }

    void EndForwardedGesture()
    {
        if (!m_gestureForwarded)
            return;
        m_gestureForwarded = false;
        if (m_target)
            m_target->EndCapture();
    }

    const TSource* m_source = nullptr;  // not owned
    TTarget* m_target = nullptr;        // not owned
    bool m_gestureForwarded = false;    // a gesture the link began on the target is open

private:
    // The enabled flag is set first so that the hooks see an enabled link.
    void Start()
    {
        m_enabled = true;
        if (m_source->IsCaptured())
            OnSourceBeginCapture();
        OnEnabled();
        if (!m_modifyOnly)
            OnSourceValueChanged();
    }

    void Stop()
    {
        m_enabled = false;
        EndForwardedGesture();
        OnDisabled();
    }

    void AddSourceListeners(const TSource* source)
    {
        source->GetValueChangedEventProvider()->AddListener(m_valueChangedListener);
        source->GetBeginCaptureEventProvider()->AddListener(m_beginCaptureListener);
        source->GetEndCaptureEventProvider()->AddListener(m_endCaptureListener);
    }

    void RemoveSourceListeners(const TSource* source)
    {
        source->GetValueChangedEventProvider()->RemoveAllListeners(&m_valueChangedListener);
        source->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_beginCaptureListener);
        source->GetEndCaptureEventProvider()->RemoveAllListeners(&m_endCaptureListener);
    }

    Core::TCommand<TBaseCaptureObjectLink> m_valueChangedListener;
    Core::TCommand<TBaseCaptureObjectLink> m_beginCaptureListener;
    Core::TCommand<TBaseCaptureObjectLink> m_endCaptureListener;
    bool m_enabled = false;
    bool m_paused = false;
    Core::CEventProvider m_enableChangedEvent;
};

// A link between two objects of the same kind whose target takes a copy of the source's value (a curve,
// surface or custom property target keeps its own clone).
template <class TSource, class TTarget>
class TCaptureObjectLink : public TBaseCaptureObjectLink<TSource, TTarget>
{
public:
    TCaptureObjectLink(const TSource* source, TTarget* target) : TBaseCaptureObjectLink<TSource, TTarget>(source, target)
    {
    }

protected:
    void Transfer() override
    {
        if (this->m_source && this->m_target)
            this->m_target->SetValue(this->m_source->GetValue());
    }
};

}  // namespace Tarsk::DataModel
