/*
 * Runs one skin inside a native widget, from loading its file to storing its state. Opening the
 * window builds the model and layout from the skin file and the stored state, reports the log, and
 * starts the timers only when no error was logged; closing saves the state first and then takes
 * everything down through StopRefresh. In between, model changes come in through listeners: value
 * changes are posted on to the host, and edits made during a mouse capture become one edit event
 * and one undo step. Work that can outlive the widget reaches it only through m_aliveToken, which
 * the destructor drops first.
 */
#include "skin-ui/GUISkinWidget.h"
#include "SkinEngine/SkinGesture.h"
#include "gui/UserGesture.h"

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/DynamicObject.h"
#include "core/HistoryManager.h"
#include "core/MessageLog.h"
#include "core/Ownership.h"
#include "core/PathInsideRoots.h"
#include "core/WriteQuota.h"
#include "core/RefreshTime.h"
#include "datamodel/Action.h"
#include "datamodel/2DGraphics.h"
#include "gui/GUIUtils.h"
#include "gui/ResourcesManager.h"

namespace Tarsk::AppEngine
{

namespace
{
// How often the model-thread queue runs what other threads posted to the skin model.
constexpr int32_t kModelQueuePeriodMs = 50;
// A skin that gives its host no size still leaves something to see and click.
constexpr int32_t kMinimumSide = 20;

}  // namespace

// Notifies the widget's state-changed event later on the user-interface thread, unless the widget is
// gone by then.
class CGUISkinWidget::CPostedStateChanged : public Core::ICommand
{
public:
    explicit CPostedStateChanged(std::weak_ptr<CGUISkinWidget*> widget) : m_widget(std::move(widget)) {}
    void Execute() override
    {
        // The token carries the widget's address and is released at the start of its destructor,
        // so a failed lock means the widget is gone or going.
        if (std::shared_ptr<CGUISkinWidget*> alive = m_widget.lock())
            (*alive)->m_stateChangedEvent.Notify();
    }

private:
    std::weak_ptr<CGUISkinWidget*> m_widget;
};

void CSkinWidgetMouseTarget::OnLeftClick(const GUI::IMouseEvent& event)
{
    // Control with a left click counts as a right click, as is usual on the Mac.
    if (event.IsModifierKeyDown(GUI::ModifierControl))
        OnRightClick(event);
}

void CSkinWidgetMouseTarget::OnRightClick(const GUI::IMouseEvent&)
{
    // The skin's own right-click action runs as the skin's chain for the click.
    const GUI::CUserGesture::CControl chain(m_gestureOwner);
    // The skin's own action hides the host's default one. With neither set, the click does
    // nothing.
    if (m_rightClickAction)
        m_rightClickAction->Execute();
    else if (m_defaultAction)
        m_defaultAction->Execute();
}

CGUISkinWidget::CGUISkinWidget(ICustomPropertyInitFactory* objectsFactory)
    : GUI::CWidgetEventsTarget(&m_EventsHandler),
      m_stateChangeListener(this, &CGUISkinWidget::OnStateChange),
      m_editChangeListener(this, &CGUISkinWidget::OnEditChange),
      m_captureBeginListener(this, &CGUISkinWidget::OnCaptureBegin),
      m_captureEndListener(this, &CGUISkinWidget::OnCaptureEnd),
      m_windowChangedListener(this, &CGUISkinWidget::OnWindowChanged),
      m_threadedClock(CWidgetBase::GetThreadInvoker(), false),
      m_timerSerializer(CWidgetBase::GetTimerProvider()),
      m_modelQueue(CWidgetBase::GetThreadInvoker(), &m_timerSerializer, kModelQueuePeriodMs),
      m_mouseTarget(&m_MouseTarget),
      m_skinData(&m_timerSerializer, &m_modelQueue, objectsFactory, &m_log),
      m_parser(&m_log),
      m_uiFactory(&m_log, &m_parser, this, nullptr, nullptr),
      m_storedState(objectsFactory),
      m_aliveToken(std::make_shared<CGUISkinWidget*>(this))
{
    GetModel().GetBudgetAccount().SetBudget(m_budget);
    // The same owner is compared in MakeWriteQuota, which is how a write can be traced to a click
    // on this skin.
    m_mouseTarget.SetGestureOwner(GestureOwnerOf(&GetModel()));
    // The capture listeners stay for the widget's whole life. Those for model changes come and go
    // with each load, through ListenToModel.
    m_skinData.GetBeginCaptureEventProvider()->AddListener(m_captureBeginListener);
    m_skinData.GetEndCaptureEventProvider()->AddListener(m_captureEndListener);
    GetWindowChangedEvent().AddListener(m_windowChangedListener);
}

CGUISkinWidget::~CGUISkinWidget()
{
    // Must come first: commands already posted and the write quota's callbacks then find no widget
    // while the rest is being torn down.
    m_aliveToken.reset();
    // Closing the view here, while this class still answers the close event, stores the state and
    // unloads the skin.
    if (IsCreated())
        DestroyNative();
    Core::ICommand* listener = &m_captureBeginListener;
    m_skinData.GetBeginCaptureEventProvider()->RemoveListener(listener, false);
    listener = &m_captureEndListener;
    m_skinData.GetEndCaptureEventProvider()->RemoveListener(listener, false);
    listener = &m_windowChangedListener;
    GetWindowChangedEvent().RemoveListener(listener, false);
    // Also needed when no window was open, since the skin data may hold something all the same.
    // After a close it runs a second time, and m_loaded keeps it from notifying twice.
    StopRefresh();
    if (m_backgroundOwned)
        delete m_background;
    m_background = nullptr;
    GUI::CResourcesManager::GetInstance().Purge(false);
}

bool CGUISkinWidget::Open(GUI::IWidget* parent, const char* path, bool visible)
{
    // The path has to be in place before Create, because OnOpen loads the skin from it.
    m_path = path ? path : "";
    SetVisible(visible);
    return Create(parent);
}

void CGUISkinWidget::SetFileRoots(const std::vector<std::string>& readRoots,
                                  const std::vector<std::string>& writeRoots,
                                  const std::vector<std::string>& productFolders,
                                  const std::vector<std::string>& hiddenFolders)
{
    m_readRoots = readRoots;
    m_writeRoots = writeRoots;
    m_uiFactory.SetFileRoots(readRoots, writeRoots, productFolders, hiddenFolders);
}

void CGUISkinWidget::SetPropertyValueFactory(ICustomPropertyInitFactory* factory)
{
    // State moves between the live model and the stored state in both directions, so both must
    // make custom values with the same factory.
    GetModel().SetPropertyValueFactory(factory);
    m_storedState.SetPropertyValueFactory(factory);
}

void CGUISkinWidget::SetSkinDefine(const char* name, const char* value)
{
    // A missing name is ignored, while a missing value defines the name as empty text.
    if (name && *name)
        m_uiFactory.GetHandler().GetModelBuilder().SetDefine(name, value ? value : "");
}

void CGUISkinWidget::SetDefaultRightClickAction(DataModel::Objects::IConstAction* action)
{
    m_mouseTarget.SetDefaultRightClickAction(action);
}

void CGUISkinWidget::SetRightClickAction(DataModel::Objects::IConstAction* action)
{
    m_mouseTarget.SetRightClickAction(action);
}

DataModel::Objects::IConstAction* CGUISkinWidget::GetRightClickAction() const
{
    return m_mouseTarget.GetRightClickAction();
}

void CGUISkinWidget::ShowReport()
{
    // The copy receives every record whatever the display settings are; the warning and info
    // switches concern only the report shown. Callers clear the log afterwards, so this has to run
    // before that.
    if (m_reportCopy)
    {
        const CoreUtilities::CMemMessageLog::CRecords& records = m_log.GetRecords();
        for (int32_t i = 0; i < records.GetSize(); ++i)
            m_reportCopy->AddMessage(records[i].kind, records[i].text.GetCString(), records[i].level);
    }
    if (m_info.showLoadingReport)
        CSkinParser::ShowLoadingReport(m_log, GetNativeWindow(), m_info.showWarnings, m_info.showInfo,
                                       m_path.GetCString() ? m_path.GetCString() : "");
}

ISkinModelExposure* CGUISkinWidget::PreParseSkin(const char* path)
{
    // The verdict is taken before the log is cleared, since the error count would be 0 afterwards.
    // A single logged error is enough to withhold the identifiers, even when the pre-parse itself
    // succeeded.
    const bool ok = m_uiFactory.PreParseModel(path) && m_log.GetCountOfKind(Core::IMessageLog::kError) == 0;
    ShowReport();
    m_log.Clear();
    return ok ? m_uiFactory.GetHandler().GetModelBuilder().GetReferencedIds() : nullptr;
}

bool CGUISkinWidget::RegisterServices()
{
    IAppObjectsDictionary& objects = GetModel().GetObjects();
    auto* queue = new Runtime::CDynamicObject(1);
    // Registered as not owned: the queue is a member and the widget below is this object, so the
    // dictionary must not delete either of them.
    queue->AddInterface(new Core::TOwnership<Core::IRefreshTime>(&m_modelQueue, false), kRefreshTimeInterfaceId);
    bool ok = objects.Add(kModelThreadServiceId, queue, true);
    auto* widget = new Runtime::CDynamicObject(1);
    widget->AddInterface(new Core::TOwnership<GUI::IWidget>(this, false), kWidgetInterfaceId);
    // Add stands before ok so that the second service is registered even if the first one failed.
    ok = objects.Add(kWidgetServiceId, widget, true) && ok;
    return ok;
}

void CGUISkinWidget::ListenToModel(bool listen)
{
    // Keeps adding and removing strictly paired: a repeated call would otherwise register the
    // listeners twice, and one change would be reported twice.
    if (listen == m_listening)
        return;
    m_listening = listen;
    CSkinModel& model = GetModel();
    if (listen)
    {
        // Value changes lead to OnStateChange and from there to the host; state changes lead to
        // OnEditChange.
        model.GetValueChangedEvent()->AddListener(m_stateChangeListener);
        model.GetStateChangedEvent()->AddListener(m_editChangeListener);
        return;
    }
    Core::ICommand* listener = &m_stateChangeListener;
    model.GetValueChangedEvent()->RemoveListener(listener, false);
    listener = &m_editChangeListener;
    model.GetStateChangedEvent()->RemoveListener(listener, false);
}

bool CGUISkinWidget::OnOpen(const GUI::IWindowCreateEvent& event)
{
    // Each opening starts fully opaque, whatever was set while there was no window.
    m_opacity = 1.0;
    if (!GUI::CWidgetEventsTarget::OnOpen(event))
        return false;

    // The services, and the write quota below, have to be in place before LoadFile, so that the
    // skin finds them while it is being built.
    RegisterServices();
    if (m_writeQuota)
        m_writeQuota->Close();
    m_writeQuota = MakeWriteQuota();
    m_uiFactory.SetWriteQuota(m_writeQuota);
    const bool built = m_uiFactory.LoadFile(m_path.GetCString() ? m_path.GetCString() : "", &m_storedState);
    // What the layout made of the skin counts too: content can grow a skin beyond what it declared.
    std::string sizeError;
    if (built && !CSkinBudget::CheckSkinSize(GetSize().width, GetSize().height, sizeError))
        m_log.AddMessage(Core::IMessageLog::kError, ("SKIN: " + sizeError).c_str(), 0);
    // Errors logged during the load, the size check's included, make it fail even when the build
    // succeeded. Like the report, this must be settled before the log is cleared.
    const bool ok = built && m_log.GetCountOfKind(Core::IMessageLog::kError) == 0;
    ShowReport();

    const Core::C2DSize size = GetSize();
    // One empty side is enough to replace both: 0 by 300 becomes 20 by 20. This also applies after
    // a failed load.
    if (size.width == 0 || size.height == 0)
        SetSize(Core::C2DSize(kMinimumSide, kMinimumSide));

    if (ok)
    {
        GUI::CResourcesManager::GetInstance().Purge(false);
        // Listening starts only now, so that what the load did to the model is not taken for a
        // change or an edit.
        ListenToModel(true);
    }
    m_log.Clear();
    if (ok)
    {
        // Timers run only for a skin that loaded without errors. The threaded clock is left off at
        // priority 0, where SetRefreshPriority uses the widget's own timers.
        m_modelQueue.StartTimer();
        if (m_skinData.GetRefreshPriority() != 0)
            m_threadedClock.Enable(true);
        m_loaded = true;
        m_loadedChangedEvent.Notify();
    }
    // The element handlers serve the parse alone and are dropped whether or not the load
    // succeeded.
    m_parser.ResetElementHandlers();
    m_uiFactory.ResetHandlerState();
    return ok;
}

std::shared_ptr<System::CWriteQuota> CGUISkinWidget::MakeWriteQuota()
{
    std::string key;
    // The account is keyed by the resolved path, so a skin reached through a symbolic link shares
    // the account of its real file. If the path cannot be resolved the key is emptied, so that no
    // partial result is used.
    if (!m_path.IsEmpty() && !System::RealPath(m_path.GetCString(), key))
        key.clear();
    auto quota = std::make_shared<System::CWriteQuota>(System::CWriteAccount::ForSkin(key));
    // The rules' copies may outlive this widget in what its model leaves behind: they ask through the token.
    std::weak_ptr<CGUISkinWidget*> alive = m_aliveToken;
    // True only while a user gesture is being handled and its owner is this widget's model; a
    // click on another skin does not count. GetChainOwner fills owner, so it must be called before
    // the comparison.
    quota->SetAsked([alive] {
        const std::shared_ptr<CGUISkinWidget*> token = alive.lock();
        GUI::CUserGesture::TOwner owner = nullptr;
        return token && GUI::CUserGesture::GetChainOwner(owner) && owner == GestureOwnerOf(&(*token)->GetModel());
    });
    quota->SetReport([alive](const std::string& text) {
        if (const std::shared_ptr<CGUISkinWidget*> token = alive.lock())
            (*token)->m_log.AddMessage(Core::IMessageLog::kWarning, text.c_str(), 0);
    });
    return quota;
}

void CGUISkinWidget::OnClose(const GUI::IEvent& event)
{
    // The files the skin's scripts still have open are unfinished: their temporary files go, before the
    // scripts let go of them (which would replace the old files with them).
    if (m_writeQuota)
        m_writeQuota->Close();
    if (IsCreated())
    {
        // The model still has its values here; StopRefresh below clears them, so a later save
        // would store an emptied skin.
        GetModel().SaveState(m_storedState, nullptr);
        m_storedState.RebindPropertyValues();
        GUI::CResourcesManager::GetInstance().Purge(false);
    }
    GUI::CWidgetEventsTarget::OnClose(event);
    StopRefresh();
    // The next load of the skin starts afresh: its parses, its scripts' time and compile input.
    m_budget = std::make_shared<CSkinBudget>();
    // The model's account has to be given the new budget as well, or it would go on charging the
    // one just replaced.
    GetModel().GetBudgetAccount().SetBudget(m_budget);
}

void CGUISkinWidget::OnNativeEvent(const GUI::IEvent& event)
{
    GUI::CWidgetEventsTarget::OnNativeEvent(event);
    // Applies the remembered opacity to the native window again. The value is unchanged, so
    // SetOpacity sends no event.
    SetOpacity(float(m_opacity));
}

void CGUISkinWidget::StopRefresh()
{
    // The order matters: the clocks stop first so that nothing new is triggered, then waiting work
    // is dropped and the listeners are removed before the model is cleared, so that clearing is
    // not reported as a change. The second discard removes what Clear itself may have queued.
    m_threadedClock.Enable(false);
    m_modelQueue.StopTimer();
    m_modelQueue.DiscardQueued();
    ListenToModel(false);
    m_skinData.Clear();
    m_modelQueue.DiscardQueued();
    if (m_loaded)
    {
        m_loaded = false;
        m_loadedChangedEvent.Notify();
    }
}

void CGUISkinWidget::SetRefreshPriority(int32_t priority)
{
    if (priority == m_skinData.GetRefreshPriority())
        return;
    m_skinData.SetRefreshPriority(priority);
    // Priorities 1 and 2 take their ticks from the threaded clock, all others from the widget's
    // own timer provider. The serializer stays in between, so timers already made from it need no
    // change.
    if (priority == 1 || priority == 2)
        m_timerSerializer.SetTarget(&m_threadedClock);
    else
        m_timerSerializer.SetTarget(CWidgetBase::GetTimerProvider());
}

void CGUISkinWidget::SetBackgroundGraphics(const Graphics::I2DGraphics* graphics, bool owned)
{
    if (m_backgroundOwned)
        delete m_background;
    // The widget draws and sizes what it is given.
    m_background = const_cast<Graphics::I2DGraphics*>(graphics);
    // A null graphics removes the background and is never marked as owned.
    m_backgroundOwned = owned && graphics;
    if (m_background)
        m_background->SetSize(GetSize());
    InvalidateAll();
}

void CGUISkinWidget::SetSize(const Core::C2DSize& size)
{
    GUI::CCustomWidget::SetSize(size);
    // The size is read back instead of using the argument, so the background follows what the base
    // class really set.
    if (m_background)
        m_background->SetSize(GetSize());
}

void CGUISkinWidget::SetOpacity(float opacity)
{
    // Above 1 the window would be asked for more than opaque.
    double value = double(opacity);
    if (value > 1.0)
        value = 1.0;
    const double previous = m_opacity;
    // The value is kept even without a window, but then nobody is notified.
    m_opacity = value;
    void* window = GetNativeWindow();
    if (!window)
        return;
    // The scale starts at 35.5 of 255, so a window at opacity 0 stays faintly visible: 0 gives an
    // alpha of about 0.14, and 0.5 gives 145.5 / 255, about 0.57.
    const float alpha = float(value * 220.0 + 35.5) * (1.0f / 255.0f);
    GUI::GUIUtils::SetWindowOpacity(window, alpha);
    if (value != previous)
        m_opacityChangedEvent.Notify();
}

float CGUISkinWidget::GetOpacity() const
{
    void* window = const_cast<CGUISkinWidget*>(this)->GetNativeWindow();
    // What the system says of the window wins over the remembered value.
    if (window && GUI::GUIUtils::IsWindowOpaque(window))
        return 1.0f;
    return float(m_opacity);
}

void CGUISkinWidget::OnStateChange()
{
    if (!IsCreated())
        return;
    // Posted instead of notified directly, so the host's listeners do not run in the middle of the
    // model's change. The command gets the token and not a plain pointer, because the widget may
    // be closed and deleted before it runs.
    CWidgetBase::GetThreadInvoker()->InvokeAsync(new CPostedStateChanged(m_aliveToken), 1);
}

void CGUISkinWidget::OnCaptureBegin()
{
    m_changedDuringGesture = false;
    // The user's edit starts from the state as it is now, whatever brought it there (a fresh instance, a
    // state the host restored, values the host or a controller set): that is where undo must return, so
    // the history's present step takes it before the edit changes anything.
    if (m_history && !m_history->IsRestoring())
        m_history->UpdateCurrentState();
}

void CGUISkinWidget::OnCaptureEnd()
{
    // A capture that changed nothing, such as a plain click, makes neither an edit event nor an
    // undo step.
    if (!m_changedDuringGesture)
        return;
    m_changedDuringGesture = false;
    m_stateEditedEvent.Notify();
    // While the history restores a state it must not record that as a new step.
    if (m_history && !m_history->IsRestoring())
        m_history->SaveState();
}

bool CGUISkinWidget::Serialize(Serialization::IWriteDataStream& stream) const
{
    // With an open window the stored state is first refreshed from the model. Otherwise the state
    // kept from the last close or restore is written as it is.
    if (IsCreated())
        m_skinData.GetModel()->SaveState(m_storedState, stream.GetContext());
    stream.WriteInt("version", 2);
    stream.WriteObject("state", m_storedState);
    return true;
}

bool CGUISkinWidget::DeSerialize(const Serialization::IReadDataStream& stream)
{
    return DeSerializeState(stream, m_storedState);
}

bool CGUISkinWidget::DeSerializeState(const Serialization::IReadDataStream& stream, CModelState& state)
{
    const bool partial = stream.IsIncremental();
    // An incremental stream may hold only some of the values. Saving the live state first lets the
    // stream overwrite just those, and the others keep what they have now.
    if (partial && IsCreated())
        GetModel().SaveState(state, stream.GetContext());
    // A full stream without a state means starting from nothing, so older values are cleared; an
    // incremental one without it leaves them alone.
    if (!stream.ReadObject("state", state) && !partial)
        state.Clear();
    LoadState(state, stream.GetContext(), partial);
    return true;
}

void CGUISkinWidget::LoadState(CModelState& state, const Containers::IConstNamedAttributes* context, bool incremental)
{
    Core::ICommand* listener = &m_editChangeListener;
    CSkinModel& model = GetModel();
    // Restoring is not an edit by the user, so the edit listener is taken off meanwhile. The value
    // listener stays, and the host still hears of the new values. Checking m_listening both times
    // avoids adding a listener to a model that is not being listened to.
    if (m_listening)
        model.GetStateChangedEvent()->RemoveListener(listener, false);
    model.LoadState(state, context, incremental);
    if (m_listening)
        model.GetStateChangedEvent()->AddListener(m_editChangeListener);
}

}  // namespace Tarsk::AppEngine
