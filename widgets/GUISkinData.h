#pragma once
// The run-time data of one loaded skin or sub-skin: its model and everything the element handlers create
// for it, released in a fixed order, and one nested edit gesture over all its capture sources.

#include <cstdint>
#include <vector>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinUI.h"
#include "widgets/SkinWidget.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"

namespace Tarsk::AppEngine
{

class CGUISkinData : public virtual ISkinUI
{
public:
    // Any of the four may be null (collection items pass no log).
    CGUISkinData(System::ITimerProvider* timerProvider, System::IThreadInvoker* threadInvoker,
                 ICustomPropertyInitFactory* objectsFactory, Core::IMessageLog* messageLog);
    ~CGUISkinData() override;

    CGUISkinData(const CGUISkinData&) = delete;
    CGUISkinData& operator=(const CGUISkinData&) = delete;

    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captureCount > 0; }
    // The first begin notifies; the last end notifies; an end without a begin is ignored.
    void BeginCapture() override;
    void EndCapture() override;

    void AddFontFile(const char* path) override;
    void AddWindow(GUI::IChildCreate* window) override;
    void AddWidget(GUI::IWidget* widget) override;
    void AddLightWidget(GUI::ILightWidget* widget) override;
    void AddLayoutCell(Layout::ILayoutCell* cell) override;
    void AddSharedObject(ISharedObjectReference* reference) override;
    void AddUnloadCommand(Core::ICommand* command) override;
    void AddTableRow(Layout::ITableLayoutRow* row) override;
    void AddCaptureSource(Core::ICapture* source) override;
    void RemoveCaptureSource(Core::ICapture* source) override;
    // A sub-skin inside a gesture when it comes or goes opens or closes that gesture here too, so that a
    // removed item never leaves this skin captured.
    void AddSubSkin(ISkinUI* subSkin) override;
    void RemoveSubSkin(ISkinUI* subSkin) override;
    int32_t GetRefreshPriority() const override { return m_refreshPriority; }
    void SetRefreshPriority(int32_t priority) override { m_refreshPriority = priority; }
    ISkinModel* GetModel() override { return &m_model; }
    const ISkinModel* GetModel() const override { return &m_model; }
    CSkinModel& GetSkinModel() { return m_model; }

    void Unload() override;
    // Forgets the capture sources without an end notification, unloads, destroys the model's objects and
    // releases everything the skin data keeps. The skin data can then take the next skin.
    void Clear();

    // Hands the native widgets, in order, to an element handler's list of open widgets (and takes them
    // out of it).
    void AddWidgetsTo(ISkinWidgetOpenList& openList);
    void RemoveFromOpenList(ISkinWidgetOpenList& openList);

    int32_t GetCaptureSourceCount() const { return int32_t(m_captureSources.size()); }
    int32_t GetSubSkinCount() const { return int32_t(m_subSkins.size()); }
    bool HasSubSkin(const ISkinUI* subSkin) const;
    int32_t GetFontFileCount() const { return int32_t(m_fontFiles.size()); }
    int32_t GetLayoutCellCount() const { return int32_t(m_layoutCells.size()); }
    Layout::ILayoutCell* GetLayoutCell(int32_t index) const
    {
        return index >= 0 && index < GetLayoutCellCount() ? m_layoutCells[size_t(index)] : nullptr;
    }
    int32_t GetObjectCount() const;
    int32_t GetWindowCount() const { return int32_t(m_windows.size()); }
    GUI::IChildCreate* GetWindow(int32_t index) const
    {
        return index >= 0 && index < GetWindowCount() ? m_windows[size_t(index)] : nullptr;
    }

private:
    void OnSourceBegin() { BeginCapture(); }
    void OnSourceEnd() { EndCapture(); }
    void StopListening(Core::ICapture* source);
    // Unload; when tearing down, the unload commands that have a teardown form run that instead.
    void UnloadForTeardown(bool teardown);

    CSkinModel m_model;
    int32_t m_refreshPriority = 0;
    std::vector<GUI::IChildCreate*> m_windows;
    std::vector<GUI::IWidget*> m_widgets;
    std::vector<GUI::ILightWidget*> m_lightWidgets;
    std::vector<Layout::ILayoutCell*> m_layoutCells;
    std::vector<ISharedObjectReference*> m_sharedObjects;
    std::vector<Layout::ITableLayoutRow*> m_tableRows;
    std::vector<Core::CCharString> m_fontFiles;
    std::vector<Core::ICapture*> m_captureSources;  // not owned
    std::vector<ISkinUI*> m_subSkins;               // not owned
    std::vector<Core::ICommand*> m_unloadCommands;
    int32_t m_captureCount = 0;
    mutable Core::CEventProvider m_beginCaptureEvent;
    mutable Core::CEventProvider m_endCaptureEvent;
    Core::TCommand<CGUISkinData> m_sourceBeginListener;
    Core::TCommand<CGUISkinData> m_sourceEndListener;
};

}  // namespace Tarsk::AppEngine
