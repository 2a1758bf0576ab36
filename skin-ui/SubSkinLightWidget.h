#pragma once
// A complete sub-skin inside another skin, shown by a light widget: its own model, parser pass, message
// log and skin data, the parent's clocks, thread invoker and objects factory, and the parent's model
// objects that it refers to. The source is a skin file or markup, switchable at run time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skin-ui/BoundedMessageLog.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "skin-ui/elements/SkinWidgetClasses.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/Connect.h"
#include "core/FileAccessRules.h"
#include "core/EventProvider.h"
#include "core/MemDataObject.h"
#include "core/MemMessageLog.h"
#include "gui/LightWidget.h"
#include "widgets/GUISkinData.h"
#include "widgets/SkinWidget.h"
#include "skin-ui/GUISkinWidget.h"

namespace Tarsk::GUI
{
class CLightWidgetLayoutCell;
}

namespace Tarsk::AppEngine
{

// A stable graphics object standing for the sub-skin's current background, which every load replaces.
class GraphicsWrapper : public virtual Graphics::I2DGraphics
{
public:
    GraphicsWrapper();
    ~GraphicsWrapper() override;

    GraphicsWrapper(const GraphicsWrapper&) = delete;
    GraphicsWrapper& operator=(const GraphicsWrapper&) = delete;

    // Answers the previous graphics (not owned here).
    Graphics::I2DGraphics* SetGraphics(Graphics::I2DGraphics* graphics);
    Graphics::I2DGraphics* GetWrapped() const { return m_graphics; }

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;
    void SetSize(const Core::C2DSize& size) override;
    Core::C2DSize GetSize() const override;
    Graphics::TRedrawEventProvider& GetRedrawEvent() const override { return m_redrawEvent; }
    Core::IEventProvider& GetSizeChangedEvent() const override { return m_sizeChangedEvent; }

private:
    void OnRedraw(const Core::C2DRectangle& rect) { m_redrawEvent.Notify(rect); }
    void OnSizeChanged() { m_sizeChangedEvent.Notify(); }

    Graphics::I2DGraphics* m_graphics = nullptr;  // not owned
    mutable Core::TArgEventProvider<const Core::C2DRectangle&> m_redrawEvent;
    mutable Core::CEventProvider m_sizeChangedEvent;
    Core::TArgCommand<GraphicsWrapper, const Core::C2DRectangle&> m_redrawForward;
    Core::TCommand<GraphicsWrapper> m_sizeForward;
};

class CGUISubSkinLightWidget : public GUI::CLightWidget,
                               public virtual ISkinWidget,
                               public virtual ISubSkinWidget,
                               public virtual Core::IDisconnect
{
public:
    static constexpr const char* kTypeId = ISubSkinWidget::kLightWidgetClassId;
    // The name shown in the loading report of inline markup.
    static constexpr const char* kMarkupReportName = "innerORVEL";

    CGUISubSkinLightWidget();
    ~CGUISubSkinLightWidget() override;

    CGUISubSkinLightWidget(const CGUISubSkinLightWidget&) = delete;
    CGUISubSkinLightWidget& operator=(const CGUISubSkinLightWidget&) = delete;

    // ISubSkinWidget
    bool Initialize(ISkinUI& parentSkinData, CSkinUIElementsHandler& handler, int32_t importFlags) override;
    GUI::ILightWidget* GetLightWidget() override { return this; }
    ISkinWidget* GetSkinWidget() override { return this; }
    void SetFileSource(const char* path) override;
    void SetMarkupSource(const char* markup) override;
    bool EnsureLoaded() override;
    void LoadSkin(const char* text, uint32_t kind, CModelState* state) override;
    bool ReloadSkin(CModelState* state) override;
    void UnloadSkin() override;
    bool PreParseFile(const char* path, Core::IMessageLog* log) override;
    bool PreParseMarkup(const char* markup, Core::IMessageLog* log) override;
    void SaveState(CModelState& state) override;
    const char* GetSourcePath() const override { return m_sourcePath.GetCString(); }
    void SetSourcePath(const char* path) override { LoadSkin(path, kFile, nullptr); }
    const char* GetInnerMarkup() const override { return m_innerMarkup.GetCString(); }
    void SetInnerMarkup(const char* markup) override { LoadSkin(markup, kMarkup, nullptr); }
    uint32_t GetSourceKind() const override { return m_kind; }
    bool IsLoaded() const override { return m_loaded; }
    Core::IEventProvider& GetLoadedChangedEvent() override { return m_loadedChangedEvent; }
    Core::IEventProvider& GetSourceChangedEvent() override { return m_sourceChangedEvent; }
    Core::IEventProvider& GetMarkupChangedEvent() override { return m_markupChangedEvent; }
    void Detach() override;
    // The enclosing skin is letting its objects and layout go: its cells are no longer ours to touch.
    void Disconnect() override
    {
        m_layoutCell = nullptr;
        Detach();
    }

    // ISkinWidget
    GUI::IWidget* GetNativeWidget() override { return nullptr; }
    void SetAuthor(const char* text) override { m_info.author = text ? text : ""; }
    void SetComment(const char* text) override { m_info.comment = text ? text : ""; }
    void SetName(const char* text) override { m_info.name = text ? text : ""; }
    void SetLanguageVersion(const char* text) override { m_info.languageVersion = text ? text : ""; }
    void SetSupportedLanguageVersion(const char* text) override { m_info.engineLanguageVersion = text ? text : ""; }
    void ShowInfo(bool show) override { m_info.showInfo = show; }
    void ShowWarnings(bool show) override { m_info.showWarnings = show; }
    ISkinUI* GetSkinData() override { return m_skinData.get(); }
    const ISkinUI* GetSkinData() const override { return m_skinData.get(); }
    // The parent's clocks run the sub-skin.
    void SetRefreshPriority(int32_t) override {}
    void SetBackgroundGraphics(const Graphics::I2DGraphics* graphics, bool owned) override;
    // A sub-skin has no window of its own.
    void SetOpacity(float) override {}
    float GetOpacity() const override { return 1.0f; }
    void SetRightClickAction(DataModel::Objects::IConstAction* action) override;
    DataModel::Objects::IConstAction* GetRightClickAction() const override;

    // CLightWidget
    Graphics::I2DGraphics* GetGraphics() override { return &m_graphics; }
    const Graphics::I2DGraphics* GetGraphics() const override { return &m_graphics; }
    GUI::IMouseTarget* GetMouseHandler() override { return &m_mouseTarget; }

    void SetShowLoadingReport(bool show) { m_info.showLoadingReport = show; }
    const SkinInfo& GetSkinInfo() const { return m_info; }
    bool IsLoadPending() const { return m_loadPending; }
    CGUISkinData* GetSubSkinData() { return m_skinData.get(); }
    // The cell that places this widget in the enclosing skin's layout; null when there is none.
    GUI::CLightWidgetLayoutCell* GetLayoutCell() const { return m_layoutCell; }
    // Folders inside which a sub-skin file is accepted.
    const std::vector<std::string>& GetSkinRoots() const { return m_skinRoots; }

private:
    class CReloadCommand;

    // The file's absolute, normalized path when it lies inside the skin roots, else empty.
    std::string InsideRoots(const char* path) const;
    std::string Absolute(const char* path) const;
    bool LoadOne(const std::string& text, uint32_t kind, CModelState* state, bool& report);
    bool PreParse(const char* text, uint32_t kind, Core::IMessageLog* log);
    void ApplyStyle(CSkinUIFactory& factory) const;
    void OnParentAlive();
    ISkinModel* ParentModel() const;
    void Report(const char* name);

    Core::CCharString m_markupSource;  // the element's "src", the fallback
    Core::CCharString m_sourcePath;
    Core::CCharString m_innerMarkup;
    uint32_t m_kind = kFile;
    GraphicsWrapper m_graphics;
    std::unique_ptr<Graphics::I2DGraphics> m_background;
    CSkinWidgetMouseTarget m_mouseTarget;
    ISkinUI* m_parentSkinData = nullptr;  // not owned
    CSkinUIElementsHandler::CHandlerState m_style;
    GUI::CLightWidgetLayoutCell* m_layoutCell = nullptr;  // owned by the enclosing skin's layout
    Serialization::CMemDataObject m_parserState;
    int32_t m_importFlags = 0;
    std::string m_baseFolder;
    std::vector<std::string> m_skinRoots;
    System::CFileAccessRules m_fileRules;
    CBoundedMessageLog m_log;
    std::unique_ptr<CGUISkinData> m_skinData;
    SkinInfo m_info;
    Core::TCommand<CGUISubSkinLightWidget> m_parentAliveListener;
    Core::CEventProvider m_loadedChangedEvent;
    Core::CEventProvider m_sourceChangedEvent;
    Core::CEventProvider m_markupChangedEvent;
    bool m_loaded = false;
    bool m_loadPending = false;
    bool m_loadDone = false;
    std::shared_ptr<CGUISubSkinLightWidget*> m_aliveToken;
};

}  // namespace Tarsk::AppEngine
