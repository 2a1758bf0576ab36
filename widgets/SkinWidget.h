#pragma once
// What hosts a skin (the skin-hosting widget, the sub-skin widget): the SKIN root element writes the
// skin's information and settings into it. And the list of native widgets an element handler has open,
// into which a collection item puts its widgets.

#include <cstdint>

#include "core/EventProvider.h"

namespace Tarsk::Graphics
{
class I2DGraphics;
}

namespace Tarsk::GUI
{
class ILightWidget;
class IWidget;
}  // namespace Tarsk::GUI

namespace Tarsk::DataModel::Objects
{
class IConstAction;
}

namespace Tarsk::AppEngine
{

class ISkinUI;

class ISkinWidgetOpenList
{
public:
    virtual void AddWidget(GUI::IWidget* widget) = 0;
    virtual void RemoveWidget(GUI::IWidget* widget) = 0;
    virtual ~ISkinWidgetOpenList() {}
};

class ISkinWidget
{
public:
    // The native widget, or the light widget, that shows the skin; either may be none.
    virtual GUI::IWidget* GetNativeWidget() = 0;
    virtual GUI::ILightWidget* GetLightWidget() = 0;
    virtual void SetAuthor(const char* author) = 0;
    virtual void SetComment(const char* comment) = 0;
    virtual void SetName(const char* name) = 0;
    virtual void SetLanguageVersion(const char* version) = 0;
    virtual void SetSupportedLanguageVersion(const char* version) = 0;
    // Whether the loading report shows information messages and warnings.
    virtual void ShowInfo(bool show) = 0;
    virtual void ShowWarnings(bool show) = 0;
    virtual ISkinUI* GetSkinData() = 0;
    virtual const ISkinUI* GetSkinData() const = 0;
    // 0: the run-loop timer; 1 ("normal") or 2 ("high"): a clock thread.
    virtual void SetRefreshPriority(int32_t priority) = 0;
    virtual bool IsLoaded() const = 0;
    virtual Core::IEventProvider& GetLoadedChangedEvent() = 0;
    // owned: the widget deletes the graphics.
    virtual void SetBackgroundGraphics(const Graphics::I2DGraphics* graphics, bool owned) = 0;
    virtual void SetOpacity(float opacity) = 0;
    virtual float GetOpacity() const = 0;
    // The action run by a right click on the skin; none for the host's default.
    virtual void SetRightClickAction(DataModel::Objects::IConstAction* action) = 0;
    virtual DataModel::Objects::IConstAction* GetRightClickAction() const = 0;
    virtual ~ISkinWidget() {}
};

}  // namespace Tarsk::AppEngine
