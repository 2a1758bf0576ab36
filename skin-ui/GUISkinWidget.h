#pragma once
// The native widget that loads, runs and shows one whole skin: it owns the skin's message log, parser,
// user-interface builder, skin data, clocks and model-thread queue, and keeps the skin's persistent
// values between closing and reopening its view. The skin is loaded when the view is created and
// unloaded when it is closed; everything runs on the user-interface thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/ModelState.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/SkinUIFactory.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/DataStream.h"
#include "core/EventProvider.h"
#include "core/MemMessageLog.h"
#include "skin-ui/BoundedMessageLog.h"
#include "core/TimerSerializer.h"
#include "gui/InputTargets.h"
#include "gui/IsolationWidget.h"
#include "gui/WidgetInterfaces.h"
#include "widgets/GUISkinData.h"
#include "widgets/SkinWidget.h"

namespace Tarsk::Graphics
{
class I2DGraphics;
}

namespace Tarsk::Serialization
{
class IHistoryManager;
}

namespace Tarsk::AppEngine
{

// The identifiers under which a loaded skin finds its host's services.
inline constexpr const char* kModelThreadServiceId = "tarskUI.model_thread";
inline constexpr const char* kWidgetServiceId = "tarskUI.widget";
// The interface ids the two services answer.
inline constexpr const char* kRefreshTimeInterfaceId = "{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}";
inline constexpr const char* kWidgetInterfaceId = "{38101C8C-BF9A-4DC9-A467-2ED34D14D7CB}";

// What the SKIN element and the host tell a skin host about the skin.
struct SkinInfo
{
    Core::CCharString author;
    Core::CCharString name;
    Core::CCharString comment;
    Core::CCharString languageVersion;
    Core::CCharString engineLanguageVersion;
    bool showWarnings = true;
    bool showInfo = false;
    bool showLoadingReport = true;
};

// The mouse target of a skin host: a right click (or a control-click) runs the skin's right-click
// action, else the host's default one. Other events go to the parent target.
class CSkinWidgetMouseTarget : public GUI::CMouseTarget
{
public:
    explicit CSkinWidgetMouseTarget(GUI::IMouseTarget* parent) : GUI::CMouseTarget(parent) {}

    // A click with the control key held is a right click; a plain one is dropped.
    void OnLeftClick(const GUI::IMouseEvent& event) override;
    void OnRightClick(const GUI::IMouseEvent& event) override;

    void SetRightClickAction(DataModel::Objects::IConstAction* action) { m_rightClickAction = action; }
    DataModel::Objects::IConstAction* GetRightClickAction() const { return m_rightClickAction; }
    void SetDefaultRightClickAction(DataModel::Objects::IConstAction* action) { m_defaultAction = action; }
    DataModel::Objects::IConstAction* GetDefaultRightClickAction() const { return m_defaultAction; }
    // The skin the click's action runs for (see gui/UserGesture.h).
    void SetGestureOwner(const void* owner) { m_gestureOwner = owner; }

private:
    DataModel::Objects::IConstAction* m_rightClickAction = nullptr;  // not owned
    DataModel::Objects::IConstAction* m_defaultAction = nullptr;     // not owned
    const void* m_gestureOwner = nullptr;
};

class CGUISkinWidget : public GUI::CCustomWidget,
                       public virtual ISkinWidget,
                       public virtual Serialization::ISerializable,
                       public GUI::CWidgetEventsTarget
{
public:
    // The objects factory goes to the skin model; it may be null.
    explicit CGUISkinWidget(ICustomPropertyInitFactory* objectsFactory = nullptr);
    ~CGUISkinWidget() override;

    CGUISkinWidget(const CGUISkinWidget&) = delete;
    CGUISkinWidget& operator=(const CGUISkinWidget&) = delete;

    // Stores the path and creates the native view inside the parent, which loads the skin. True when
    // the view exists afterwards (see IsLoaded for the skin).
    bool Open(GUI::IWidget* parent, const char* path, bool visible);
    // The model pre-parse of a skin file alone: the model's referenced identifiers, none on failure.
    ISkinModelExposure* PreParseSkin(const char* path);
    // Creates custom-property values in the model and the stored state.
    void SetPropertyValueFactory(ICustomPropertyInitFactory* factory);
    void SetShowLoadingReport(bool show) { m_info.showLoadingReport = show; }
    // Receives a copy of every message a pre-parse or load reports (not owned; null: none).
    void SetReportCopy(Core::IMessageLog* log) { m_reportCopy = log; }
    // What the loaded skin reported since it loaded (its scripts, timers and actions): at most this many
    // messages, and one that says the rest were dropped.
    static constexpr int32_t kMaxLogMessages = CBoundedMessageLog::kMaxMessages;
    const CoreUtilities::CMemMessageLog& GetMessageLog() const { return m_log; }
    // A define the next load hands to the skin.
    void SetSkinDefine(const char* name, const char* value);
    void SetDefaultRightClickAction(DataModel::Objects::IConstAction* action);
    // Records one undo step after each edit gesture that changed a watched value; none disables it.
    void SetHistoryManager(Serialization::IHistoryManager* history) { m_history = history; }
    // Folders the skin's files may be in (besides its own folder), and the application's folders where the
    // running skin may write (and read and show) and those it may only read and show (CSkinUIFactory).
    // Sub-skin files are accepted only inside the read roots and the skin's own folder.
    void SetFileRoots(const std::vector<std::string>& readRoots, const std::vector<std::string>& writeRoots,
                      const std::vector<std::string>& productFolders = {},
                      const std::vector<std::string>& hiddenFolders = {});
    const std::vector<std::string>& GetReadRoots() const { return m_readRoots; }
    void ApplyOpacity() { SetOpacity(float(m_opacity)); }

    Core::IEventProvider& GetStateChangedEvent() { return m_stateChangedEvent; }
    Core::IEventProvider& GetStateEditedEvent() { return m_stateEditedEvent; }
    Core::IEventProvider& GetOpacityChangedEvent() override { return m_opacityChangedEvent; }
    Core::ICommand& GetStateChangeListener() { return m_stateChangeListener; }
    Core::ICommand& GetEditChangeListener() { return m_editChangeListener; }

    // DeSerialize's body with an explicit stored state.
    bool DeSerializeState(const Serialization::IReadDataStream& stream, CModelState& state);
    // Restores the model without counting it as an edit.
    void LoadState(CModelState& state, const Containers::IConstNamedAttributes* context, bool incremental);
    // Stops the clocks and the queue, and unloads the skin.
    void StopRefresh();

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // ISkinWidget
    GUI::IWidget* GetNativeWidget() override { return this; }
    GUI::ILightWidget* GetLightWidget() override { return nullptr; }
    void SetAuthor(const char* text) override { m_info.author = text ? text : ""; }
    void SetComment(const char* text) override { m_info.comment = text ? text : ""; }
    void SetName(const char* text) override { m_info.name = text ? text : ""; }
    void SetLanguageVersion(const char* text) override { m_info.languageVersion = text ? text : ""; }
    void SetSupportedLanguageVersion(const char* text) override { m_info.engineLanguageVersion = text ? text : ""; }
    void ShowInfo(bool show) override { m_info.showInfo = show; }
    void ShowWarnings(bool show) override { m_info.showWarnings = show; }
    ISkinUI* GetSkinData() override { return &m_skinData; }
    const ISkinUI* GetSkinData() const override { return &m_skinData; }
    void SetRefreshPriority(int32_t priority) override;
    bool IsLoaded() const override { return m_loaded; }
    Core::IEventProvider& GetLoadedChangedEvent() override { return m_loadedChangedEvent; }
    void SetBackgroundGraphics(const Graphics::I2DGraphics* graphics, bool owned) override;
    // The window's opacity is (opacity × 220 + 35.5) / 255, so that a skin never hides its window.
    void SetOpacity(float opacity) override;
    float GetOpacity() const override;
    void SetRightClickAction(DataModel::Objects::IConstAction* action) override;
    DataModel::Objects::IConstAction* GetRightClickAction() const override;

    const SkinInfo& GetSkinInfo() const { return m_info; }
    const char* GetSkinPath() const { return m_path.GetCString(); }
    CGUISkinData& GetSkinUIData() { return m_skinData; }
    CSkinModel& GetModel() { return m_skinData.GetSkinModel(); }
    // What the loaded skin may build and do; a load after an unload starts with a new budget.
    CSkinBudget& GetBudget() { return *m_budget; }
    CSkinUIFactory& GetUIFactory() { return m_uiFactory; }
    CModelState& GetStoredState() { return m_storedState; }
    System::CTimerSerializer& GetTimerSerializer() { return m_timerSerializer; }
    System::CThreadedTimer& GetThreadedClock() { return m_threadedClock; }
    System::CThreadInvokerSerializer& GetModelThreadQueue() { return m_modelQueue; }
    // The run-loop timer provider the skin's timers use unless the skin asks for the clock thread.
    System::ITimerProvider* GetRunLoopTimerProvider() { return CWidgetBase::GetTimerProvider(); }

    // CWidget
    Graphics::I2DGraphics* GetGraphics() override { return m_background; }
    GUI::IWidgetEventsTarget* GetEventsTarget() override { return this; }
    GUI::IMouseTarget* GetMouseTarget() override { return &m_mouseTarget; }
    void SetSize(const Core::C2DSize& size) override;

    // The widget events: the open event loads the skin, the close event stores and unloads it.
    bool OnOpen(const GUI::IWindowCreateEvent& event) override;
    void OnClose(const GUI::IEvent& event) override;
    void OnNativeEvent(const GUI::IEvent& event) override;

private:
    class CPostedStateChanged;

    void OnStateChange();
    void OnEditChange() { m_changedDuringGesture = true; }
    void OnCaptureBegin();
    void OnCaptureEnd();
    // A view moved into another top-level window takes the skin's opacity there.
    void OnWindowChanged() { ApplyOpacity(); }
    void ShowReport();
    void ListenToModel(bool listen);
    bool RegisterServices();
    // What this load may write and how often: the skin's account (kept across its loads in this process),
    // the user's gestures on this skin, its log.
    std::shared_ptr<System::CWriteQuota> MakeWriteQuota();

    CBoundedMessageLog m_log;
    Graphics::I2DGraphics* m_background = nullptr;  // owned when m_backgroundOwned
    bool m_backgroundOwned = false;
    Core::TCommand<CGUISkinWidget> m_stateChangeListener;
    Core::TCommand<CGUISkinWidget> m_editChangeListener;
    Core::TCommand<CGUISkinWidget> m_captureBeginListener;
    Core::TCommand<CGUISkinWidget> m_captureEndListener;
    Core::TCommand<CGUISkinWidget> m_windowChangedListener;
    bool m_changedDuringGesture = false;
    Core::CCharString m_path;
    SkinInfo m_info;
    bool m_loaded = false;
    Core::CEventProvider m_loadedChangedEvent;
    Core::CEventProvider m_stateChangedEvent;
    Core::CEventProvider m_opacityChangedEvent;
    System::CThreadedTimer m_threadedClock;
    System::CTimerSerializer m_timerSerializer;
    System::CThreadInvokerSerializer m_modelQueue;
    CSkinWidgetMouseTarget m_mouseTarget;
    // What the loaded skin may build and do, sub-skins, collection items and script engines included.
    std::shared_ptr<CSkinBudget> m_budget = std::make_shared<CSkinBudget>();
    CGUISkinData m_skinData;
    CSkinParser m_parser;
    CSkinUIFactory m_uiFactory;
    double m_opacity = 1.0;
    Serialization::IHistoryManager* m_history = nullptr;  // not owned
    Core::CEventProvider m_stateEditedEvent;
    mutable CModelState m_storedState;  // Serialize refreshes it from the live model
    bool m_listening = false;
    Core::IMessageLog* m_reportCopy = nullptr;  // not owned
    std::vector<std::string> m_readRoots;
    std::vector<std::string> m_writeRoots;
    // The loaded skin's quota, closed when it is unloaded: what it leaves unwritten is dropped.
    std::shared_ptr<System::CWriteQuota> m_writeQuota;
    // Posted notifications check it, so that none runs after the widget is gone.
    std::shared_ptr<CGUISkinWidget*> m_aliveToken;
};

}  // namespace Tarsk::AppEngine
