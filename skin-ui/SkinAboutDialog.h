#pragma once
// The about box as a skin: a modal window that hosts one skin-hosting widget, hands it the product's
// strings as defines and lets it close the window through the action "CloseWindow".

#include <memory>

#include "core/CharString.h"
#include "core/Command.h"
#include "datamodel/ProductInfo.h"
#include "gui/Window.h"
#include "skin-ui/GUISkinWidget.h"

namespace Tarsk::AppEngine
{

// The action through which the about skin closes its window.
inline constexpr const char* kCloseWindowActionId = "CloseWindow";

class CGUISkinAboutDialog : public GUI::CWindow, public GUI::CWidgetEventsTarget
{
public:
    explicit CGUISkinAboutDialog(const char* aboutSkinPath);
    ~CGUISkinAboutDialog() override;

    CGUISkinAboutDialog(const CGUISkinAboutDialog&) = delete;
    CGUISkinAboutDialog& operator=(const CGUISkinAboutDialog&) = delete;

    void SetProductInfo(const DataModel::Objects::IConstProductInfo& info) { m_productInfo.CopyFrom(info); }
    // A define of the about skin ("SKIN_NAME", "SKIN_AUTHOR", "SKIN_ENGINE_VERSION" from the host).
    void SetDefine(const char* name, const char* value) { m_skinWidget.SetSkinDefine(name, value); }
    // A titled dialog window.
    bool CreateInNativeWindow(void* ownerWindow) override { return CreateAsDialog(ownerWindow); }

    CGUISkinWidget& GetSkinWidget() { return m_skinWidget; }

    GUI::IWidgetEventsTarget* GetEventsTarget() override { return this; }
    // Loads the about skin into the window's content.
    bool OnOpen(const GUI::IWindowCreateEvent& event) override;

private:
    class CCloseLater;

    void OnSkinSizeChanged();

    Core::CCharString m_path;
    DataModel::Objects::CProductInfo m_productInfo;
    Core::TCommand<CGUISkinAboutDialog> m_sizeListener;
    CGUISkinWidget m_skinWidget;
    // Posted closes check it, so that none runs after the dialog is gone.
    std::shared_ptr<CGUISkinAboutDialog*> m_aliveToken;
};

}  // namespace Tarsk::AppEngine
