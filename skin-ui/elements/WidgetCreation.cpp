// Widget creation shared by the widget elements: a light widget in its host or in a native adapter, the
// attributes every native or light widget reads, their exposures, the layout steps, the cursor and the
// image with its masks.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "gui/graphics/ImageFile.h"
#include "skin-ui/elements/SubObjectExposure.h"
#include "core/FilePath.h"
#include "core/MessageLog.h"
#include "gui/Cursor.h"
#include "gui/LightWidget.h"
#include "gui/LightWidgetAdapter.h"
#include "gui/ResourcesManager.h"
#include "gui/WidgetInterfaces.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/GraphicResourcesManager.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{

bool WidgetAttributeIs(const IConstNamedAttributes& attributes, const char* name, const char* text)
{
    return Containers::AttributeEquals(attributes, name, text);
}

using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

using CMouseOverWrapper = DataModel::TConstCaptureValueWrapper<GUI::IWidgetBase, IConstParamInfo, CParamInfo, bool>;
using CFocusWrapper = DataModel::TCaptureValueWrapper<GUI::IObject, IConstParamInfo, CParamInfo, bool, bool>;
using CObjectOpacityWrapper =
    DataModel::TCaptureValueWrapper<GUI::IObject, IConstParamInfo, CParamInfo, float, float>;

struct SSystemCursor
{
    const char* name;
    int32_t kind;
};

constexpr SSystemCursor kSystemCursors[] = {
    {"normal", 0}, {"hand", 1},          {"cross", 2},          {"wait", 3},  {"up", 4},
    {"size", 5},   {"size_h", 6},        {"size_v", 7},         {"size_up_left", 8},
    {"size_up_right", 9},                {"no", 10},            {"working", 11},
    {"Ibeam", 12}, {"open_hand", 13},
};

constexpr const char* kSystemCursorPrefix = "system::";

}  // namespace

double CSkinUIElementsHandler::ReadOpacityText(const char* text)
{
    if (!text || !*text)
        return -1.0;
    const bool percent = std::strchr(text, '%') != nullptr;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text)
        value = percent ? 100.0 : 1.0;
    if (std::isnan(value))
        return -1.0;
    if (percent)
        value *= 0.01;
    return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
}

// ---------------------------------------------------------------------------------------------------
// Common creation step

bool CSkinUIElementsHandler::CreateLightWidget(GUI::ILightWidget* widget, const IConstNamedAttributes& attributes,
                                               bool mouseSensitiveByDefault, const Core::C2DSize& size,
                                               bool autoWidth, bool autoHeight, bool applySize, bool owned)
{
    // A copy: pushing below moves the stack.
    const CWidgetItem top = GetCurrentWidgetItem();
    // Past the skin's budget of widgets the whole skin is refused; the widget is still taken in below, so
    // that it goes with the skin and its element stays balanced.
    std::string budgetError;
    const bool withinBudget = !widget || !m_skinData ||
                              m_skinData->GetModel()->GetBudgetAccount().Charge(CSkinBudget::kWidgets, 1, budgetError);
    if (!withinBudget && m_parser)
        m_parser->Abort(std::string(m_parser->GetCurrentElementName()) + ": " + budgetError);
    if (!widget)
    {
        // Keeps the close balanced.
        PushWidgetItem(top);
        PushLayoutParent(GetCurrentLayoutParent());
        return false;
    }
    const bool openGLParent = top.openGL || m_state.baseWidgetItem.openGL;
    const bool needsNative = WidgetAttributeIs(attributes, "system_widget", "true") ||
                             (WidgetAttributeIs(attributes, "opengl", "true") && !openGLParent);
    bool ok = true;
    if (top.lightHost && !needsNative && m_state.lightWidgets)
    {
        ok = ReadLightWidgetAttributes(widget, attributes);
        ok = CreateLightWidgetLayoutCell(widget, attributes, size, autoWidth, autoHeight, applySize) != nullptr && ok;
        // A widget already in its host (a skin's own light widget) is not added again.
        if (widget != top.lightHost && widget->GetParent() != top.lightHost)
            top.lightHost->AddChild(widget, owned);
        if (owned && m_skinData)
            m_skinData->AddLightWidget(widget);
        PushWidgetItem(CWidgetItem{top.window, top.widget, widget, false});
    }
    else
    {
        auto* adapter = new GUI::CLightWidgetAdapter(widget, owned);
        if (m_skinData)
            m_skinData->AddWidget(adapter);
        else
            m_orphanWidgets.emplace_back(adapter);
        ok = ReadWidgetAttributes(adapter, attributes);
        ok = PlaceLightWidgetAdapter(adapter, widget, attributes, size, autoWidth, autoHeight, applySize) && ok;
    }
    widget->SetAcceptsMouse(mouseSensitiveByDefault ? !WidgetAttributeIs(attributes, "mouse_sensitive", "false")
                                                    : WidgetAttributeIs(attributes, "mouse_sensitive", "true"));
    return ok && withinBudget;
}

// ---------------------------------------------------------------------------------------------------
// Attributes

bool CSkinUIElementsHandler::ReadWidgetAttributes(GUI::IWidget* widget, const IConstNamedAttributes& attributes)
{
    if (!widget)
        return false;
    ReadSharedWidgetAttributes(*widget, attributes);
    // 2 keeps an offscreen bitmap; "anti_flicker" or "buffered" other than "true" paints straight.
    int32_t offscreenType = 2;
    if (WidgetAttributeIs(attributes, "offscreen_type", "card"))
        offscreenType = 1;
    else if (WidgetAttributeIs(attributes, "offscreen_type", "none"))
        offscreenType = 0;
    for (const char* name : {"anti_flicker", "buffered"})
        if (attributes.GetValue(name) && !WidgetAttributeIs(attributes, name, "true"))
            offscreenType = 0;
    widget->SetOffscreenMode(offscreenType);
    if (m_skinData && m_skinData->GetRefreshPriority() > 1)
        widget->SetDeferredDisplay(true);
    return ReadWidgetStateAttributes(*widget, attributes);
}

bool CSkinUIElementsHandler::ReadLightWidgetAttributes(GUI::ILightWidget* widget,
                                                       const IConstNamedAttributes& attributes)
{
    if (!widget)
        return false;
    ReadSharedWidgetAttributes(*widget, attributes);
    if (const char* buffered = attributes.GetValue("buffered"))
        widget->SetBuffered(std::strcmp(buffered, "true") == 0);
    else
        widget->SetBuffered(WidgetAttributeIs(attributes, "anti_flicker", "true"));
    return ReadWidgetStateAttributes(*widget, attributes);
}

void CSkinUIElementsHandler::ReadSharedWidgetAttributes(GUI::IWidgetBase& widget,
                                                        const IConstNamedAttributes& attributes)
{
    // The widget keeps a copy of the cursor.
    if (std::unique_ptr<GUI::ICursor> cursor{CreateCursor(attributes)})
        widget.SetCursor(cursor.get());
    widget.SetVisible(!WidgetAttributeIs(attributes, "visible", "false"));
    if (const char* autoFocus = attributes.GetValue("auto_focus"))
        widget.SetFocusOnMouseOver(std::strcmp(autoFocus, "false") != 0);
}

bool CSkinUIElementsHandler::ReadWidgetStateAttributes(GUI::IWidgetBase& widget,
                                                       const IConstNamedAttributes& attributes)
{
    bool ok = m_modelBuilder.ReadEnabledAttribute(widget, attributes);
    const double opacity = ReadOpacityText(attributes.GetValue("opacity"));
    if (opacity >= 0.0)
        widget.SetOpacity(float(opacity));

    CSubObjectExposure exposure(m_modelBuilder, attributes);
    if (!exposure.IsActive())
        return ok;
    using DataModel::Objects::kParamTypeBoolean;
    using DataModel::Objects::kParamTypeReal;
    GUI::IObject* object = &widget;
    exposure.Expose<CMouseOverWrapper>("mouse_over", {nullptr, kParamTypeBoolean, 0, 1, nullptr}, 0.0, &widget,
                                       &GUI::IWidgetBase::IsMouseOver, &widget.GetMouseOverChangedEvent());
    exposure.Expose<CFocusWrapper>("focus", {nullptr, kParamTypeBoolean, 0, 1, nullptr}, 0.0, object,
                                   &GUI::IObject::HasFocus, &GUI::IObject::SetFocus, nullptr, nullptr,
                                   &widget.GetFocusChangedEvent());
    exposure.Expose<CObjectOpacityWrapper>("opacity", {nullptr, kParamTypeReal, 0, 1, nullptr, "%.2f"},
                                           double(widget.GetOpacity()), object, &GUI::IObject::GetOpacity,
                                           &GUI::IObject::SetOpacity, nullptr, nullptr,
                                           &widget.GetOpacityChangedEvent());
    return exposure.IsOk() && ok;
}

// ---------------------------------------------------------------------------------------------------
// Layout steps

bool CSkinUIElementsHandler::PlaceWidget(GUI::IWidget* widget, const IConstNamedAttributes& attributes,
                                         const Core::C2DSize& size, bool autoWidth, bool autoHeight, bool applySize,
                                         bool handOver)
{
    const CWidgetItem top = GetCurrentWidgetItem();
    if (!widget)
    {
        PushWidgetItem(top);
        PushLayoutParent(GetCurrentLayoutParent());
        return false;
    }
    GUI::CWidgetLayoutCell* cell = CreateWidgetLayoutCell(widget, attributes, size, autoWidth, autoHeight, applySize);
    if (cell)
        cell->SetParentWidget(top.lightHost);
    if (!widget->GetNativeHandle())
    {
        QueueWidgetOpening(dynamic_cast<GUI::ICreatableWidget*>(widget));
        if (handOver && m_skinData)
            m_skinData->AddWidget(widget);
    }
    PushWidgetItem(CWidgetItem{top.window, widget, nullptr, false});
    return cell != nullptr;
}

bool CSkinUIElementsHandler::PlaceLightWidgetAdapter(GUI::CLightWidgetAdapter* adapter, GUI::ILightWidget* widget,
                                                     const IConstNamedAttributes& attributes,
                                                     const Core::C2DSize& size, bool autoWidth, bool autoHeight,
                                                     bool applySize)
{
    const CWidgetItem top = GetCurrentWidgetItem();
    if (!adapter)
    {
        PushWidgetItem(top);
        PushLayoutParent(GetCurrentLayoutParent());
        return false;
    }
    GUI::CWidgetLayoutCell* cell = CreateWidgetLayoutCell(adapter, attributes, size, autoWidth, autoHeight, applySize);
    if (cell)
        cell->SetParentWidget(top.lightHost);
    QueueWidgetOpening(adapter);
    const bool openGL =
        WidgetAttributeIs(attributes, "opengl", "true") || top.openGL || m_state.baseWidgetItem.openGL;
    PushWidgetItem(CWidgetItem{top.window, adapter, widget, openGL});
    return cell != nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Cursor

int32_t CSkinUIElementsHandler::GetSystemCursorKind(const char* name)
{
    if (!name)
        return -1;
    for (const SSystemCursor& cursor : kSystemCursors)
        if (std::strcmp(cursor.name, name) == 0)
            return cursor.kind;
    return -1;
}

GUI::ICursor* CSkinUIElementsHandler::CreateCursor(const IConstNamedAttributes& attributes)
{
    const char* text = attributes.GetValue("cursor");
    if (!text || !*text)
        return nullptr;
    GUI::CResourcesManager& resources = GUI::CResourcesManager::GetInstance();
    if (const char* system = std::strstr(text, kSystemCursorPrefix))
    {
        const char* name = system + std::strlen(kSystemCursorPrefix);
        const int32_t kind = GetSystemCursorKind(name);
        if (kind < 0)
        {
            Log(Core::IMessageLog::kWarning,
                std::string("'") + name + "': unknown system cursor. Using default cursor instead.");
            return nullptr;
        }
        // A kind the platform lacks: the default cursor, silently.
        return resources.CreateStandardCursor(kind);
    }
    std::unique_ptr<char[]> path(m_parser ? m_parser->GetFilePathAttribute(attributes, "cursor", nullptr, nullptr)
                                          : nullptr);
    // A file refused as outside the skin folders is not read under its written name either.
    const char* shown = path ? path.get() : text;
    if (GUI::ICursor* cursor = path ? resources.CreateCursorFromFile(path.get()) : nullptr)
        return cursor;
    Log(Core::IMessageLog::kWarning,
        std::string("'") + shown + "': could not load cursor. Using default cursor instead.");
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Image and masks

namespace
{

// A skin's images are charged to its budget by the decoder, with the size it is about to allocate (or, for a
// picture the cache kept, its size): what the skin then holds is exactly what was charged, once per file.
class CSkinImageBudgetCheck final : public Graphics::IImageSizeCheck
{
public:
    explicit CSkinImageBudgetCheck(CSkinBudget::CAccount* account) : m_account(account) {}
    bool AllowImage(const char* filePath, int32_t width, int32_t height, std::string& problem) override
    {
        return !m_account || m_account->ChargeImage(filePath, int64_t(width) * height, problem);
    }

private:
    CSkinBudget::CAccount* m_account;
};

}  // namespace

bool CSkinUIElementsHandler::LoadImageFile(std::unique_ptr<char[]>& path, Graphics::IImageSizeCheck& check)
{
    // A file that is not there loads as nothing, as before.
    if (!path || !System::PathExists(path.get()))
        return true;
    Graphics::CGraphicResourcesManager& cache = GUI::CResourcesManager::GetInstance().m_GraphicResources;
    std::string problem;
    bool broken = false;
    std::unique_ptr<Graphics::ISharedBitmap> bitmap(cache.GetBitmap(path.get(), nullptr, &check, &problem, &broken));
    if (bitmap)
        return true;
    if (problem.empty())
        problem = "the image cannot be decoded";
    // A file its decoder cannot read shows nothing, as a missing one; one a bound refuses refuses the skin.
    if (broken)
    {
        Log(Core::IMessageLog::kWarning, std::string(path.get()) + ": " + problem + "; it is left out");
        return true;
    }
    Log(Core::IMessageLog::kError, std::string(path.get()) + ": " + problem);
    path.reset();
    return false;
}

bool CSkinUIElementsHandler::ReadImageAndMasks(const IConstNamedAttributes& attributes,
                                               std::initializer_list<const char*> names,
                                               std::unique_ptr<Graphics::ISharedBitmap>& image,
                                               std::unique_ptr<Graphics::ISharedBitmap>& mouseMask)
{
    image.reset();
    mouseMask.reset();
    if (!m_parser || names.size() == 0)
        return false;
    const bool ignoreAll = WidgetAttributeIs(attributes, "ignore_mask_files", "true");
    const bool ignoreImageMask = ignoreAll || WidgetAttributeIs(attributes, "ignore_mask_file", "true");
    const bool ignoreMouseMask = ignoreAll || WidgetAttributeIs(attributes, "ignore_mouse_mask_file", "true");

    CSkinImageBudgetCheck check(m_skinData ? &m_skinData->GetModel()->GetBudgetAccount() : nullptr);
    std::unique_ptr<char[]> path(m_parser->FindFileAttribute(attributes, names));
    std::unique_ptr<char[]> maskPath(
        ignoreImageMask ? nullptr : m_parser->FindFileAttributeWithSuffix(attributes, names, {"_mask"}));
    if (!LoadImageFile(path, check) || !LoadImageFile(maskPath, check))
        return false;
    Graphics::CGraphicResourcesManager& cache = GUI::CResourcesManager::GetInstance().m_GraphicResources;
    bool transparent = false;
    if (path)
        image.reset(cache.GetMaskedImage(path.get(), maskPath ? maskPath.get() : "", &transparent, &check));
    if (!image)
        transparent = false;

    std::unique_ptr<char[]> mousePath(
        ignoreMouseMask ? nullptr : m_parser->FindFileAttributeWithSuffix(attributes, names, {"_mouse", "_mask"}));
    if (!LoadImageFile(mousePath, check))
        mousePath.reset();
    if (mousePath)
        mouseMask.reset(cache.GetBitmap(mousePath.get(), nullptr, &check));
    else if (image)
        mouseMask.reset(cache.GetAlphaMask(path.get(), &check));
    return transparent;
}

}  // namespace Tarsk::AppEngine
