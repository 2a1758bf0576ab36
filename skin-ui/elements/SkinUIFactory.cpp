#include "skin-ui/elements/SkinUIFactory.h"

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "SkinEngine/SkinModelExposure.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "gui/LightWidget.h"
#include "gui/WidgetInterfaces.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Bitmap.h"
#include "gui/graphics/ImageGraphics.h"
#include "gui/layout/GroupLayoutCell.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamValueToText.h"
#include "widgets/SkinWidget.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;

namespace
{
using CFactoryOpen = Core::TArgReturnCommand<CSkinUIFactory, bool, const IConstNamedAttributes&>;
using CFactoryClose = Core::TReturnCommand<CSkinUIFactory, bool>;
constexpr const char* kRootName = "SKIN";
constexpr const char* kSupportedLanguageVersion = "2.3";
constexpr const char* kOpacityId = "window.opacity";
constexpr const char* kLoadedId = "window.loaded";

using COpacityWrapper = DataModel::TCaptureValueWrapper<ISkinWidget, DataModel::Objects::IConstParamInfo,
                                                        DataModel::Objects::CParamInfo, float, float>;
using CLoadedWrapper = DataModel::TConstCaptureValueWrapper<ISkinWidget, DataModel::Objects::IConstParamInfo,
                                                            DataModel::Objects::CParamInfo, bool>;

// Once the model is linked: the action of that identifier becomes the skin widget's right-click action.
class CRightClickActionCommand : public virtual Core::TIReturnCommand<bool>
{
public:
    CRightClickActionCommand(const IAppObjectsDictionary& objects, ISkinWidget* skinWidget, const char* id)
        : m_objects(objects), m_skinWidget(skinWidget), m_id(id)
    {
    }
    bool Execute() override
    {
        auto* action = FindObjectById<DataModel::Objects::IConstAction>(m_objects, m_id.c_str(), true);
        if (!action)
            return false;
        m_skinWidget->SetRightClickAction(action);
        return true;
    }

private:
    const IAppObjectsDictionary& m_objects;
    ISkinWidget* m_skinWidget;  // not owned
    std::string m_id;
};

// Run when the skin is unloaded: the widget no longer points into the skin's model.
class CClearRightClickActionCommand : public virtual Core::ICommand
{
public:
    explicit CClearRightClickActionCommand(ISkinWidget* skinWidget) : m_skinWidget(skinWidget) {}
    void Execute() override { m_skinWidget->SetRightClickAction(nullptr); }

private:
    ISkinWidget* m_skinWidget;  // not owned
};

bool IsText(const char* value, const char* text)
{
    return value && std::strcmp(value, text) == 0;
}

}  // namespace

CSkinUIFactory::CSkinUIFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinWidget* skinWidget,
                               ISkinResources* resources, ISkinUI* enclosingSkinData)
    : m_log(log), m_parser(parser), m_skinWidget(skinWidget),
      m_handler(log, parser, skinWidget ? skinWidget->GetSkinData() : nullptr, resources, enclosingSkinData)
{
    ResetHandlerState();
    RegisterSkinHandlers();
    m_handler.RegisterElementHandlers();
}

CSkinUIFactory::~CSkinUIFactory()
{
    ResetHandlerState();
}

void CSkinUIFactory::Log(int32_t kind, const char* text) const
{
    if (m_log)
        m_log->AddMessage(kind, text, 0);
}

void CSkinUIFactory::ResetHandlerState()
{
    m_handler.SetHandlerState(CSkinUIElementsHandler::CHandlerState());
    m_handler.ResetState();
}

void CSkinUIFactory::RegisterSkinHandlers()
{
    if (!m_parser)
        return;
    m_parser->RegisterOpenElementHandler(kRootName, new CFactoryOpen(this, &CSkinUIFactory::OnSkinOpen));
    m_parser->RegisterCloseElementHandler(kRootName, new CFactoryClose(this, &CSkinUIFactory::OnSkinClose));
}

void CSkinUIFactory::SetFileRoots(const std::vector<std::string>& readRoots,
                                  const std::vector<std::string>& writeRoots,
                                  const std::vector<std::string>& productFolders,
                                  const std::vector<std::string>& hiddenFolders)
{
    m_readRoots = readRoots;
    m_fileRules = System::CFileAccessRules();
    m_fileRules.SetWriteFolders(writeRoots);
    m_fileRules.SetReadFolders(productFolders);
    // The application's other folders (presets among them) may lie inside a data folder: never written.
    std::vector<std::string> neverWritten = productFolders;
    neverWritten.insert(neverWritten.end(), hiddenFolders.begin(), hiddenFolders.end());
    m_fileRules.SetProtectedFolders(neverWritten);
    m_fileRules.SetUserPicks(std::make_shared<System::CUserPicks>());
}

void CSkinUIFactory::SetFileRules(const std::vector<std::string>& readRoots, const System::CFileAccessRules& rules)
{
    m_readRoots = readRoots;
    m_fileRules = rules;
}

void CSkinUIFactory::ApplyFileRoots()
{
    if (!m_fileRules.GetUserPicks())
        m_fileRules.SetUserPicks(std::make_shared<System::CUserPicks>());
    for (const std::string& root : m_readRoots)
        m_parser->AddAllowedFolder(root.c_str());
    m_parser->SetFileRules(m_fileRules);
}

bool CSkinUIFactory::PreParsePass(ESource source, const char* fileOrText, const char* message)
{
    if (!m_parser || !fileOrText)
        return false;
    ApplyFileRoots();
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName(kRootName);
    m_handler.GetModelBuilder().UseBudgetForParses();
    Log(Core::IMessageLog::kInformation, message);
    m_parser->RegisterOpenElementHandler(kRootName, new CFactoryOpen(this, &CSkinUIFactory::OnSkinPreParse));
    m_handler.RegisterPreParseHandlers();
    m_handler.GetModelBuilder().ExportDefinesToParser();
    m_handler.SetPreParsing(true);
    const bool ok = source == ESource::kFile ? m_parser->ParseFile(fileOrText) : m_parser->ParseString(fileOrText);
    m_handler.SetPreParsing(false);
    return ok;
}

bool CSkinUIFactory::FullPass(ESource source, const char* fileOrText, CModelState* state)
{
    if (!m_parser || !fileOrText)
        return false;
    ApplyFileRoots();
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName(kRootName);
    m_handler.GetModelBuilder().UseBudgetForParses();
    RegisterSkinHandlers();
    m_handler.RegisterElementHandlers();
    CSkinModelFactory& builder = m_handler.GetModelBuilder();
    builder.ExportDefinesToParser();
    builder.SetStateToRestore(state);
    const bool ok = source == ESource::kFile ? m_parser->ParseFile(fileOrText) : m_parser->ParseString(fileOrText);
    builder.SetStateToRestore(nullptr);
    return ok;
}

bool CSkinUIFactory::PreParseModel(const char* path)
{
    m_preParsed = true;
    m_preParsed = PreParsePass(ESource::kFile, path, "Pre-Parsing the model...");
    return m_preParsed;
}

bool CSkinUIFactory::LoadFile(const char* path, CModelState* state)
{
    if (!m_preParsed)
    {
        m_preParsed = true;
        m_preParsed = PreParsePass(ESource::kFile, path, "Pre-Parsing the model...");
    }
    if (m_preParsed)
    {
        Log(Core::IMessageLog::kInformation, "Parsing the skin...");
        if (FullPass(ESource::kFile, path, state))
        {
            m_preParsed = false;
            return true;
        }
    }
    Log(Core::IMessageLog::kError, "Fatal error: skin loading failed");
    m_preParsed = false;
    return false;
}

bool CSkinUIFactory::PreParseString(const char* text)
{
    m_preParsed = PreParsePass(ESource::kText, text, "Pre-Parsing the skin...");
    return m_preParsed;
}

bool CSkinUIFactory::LoadString(const char* text, CModelState* state)
{
    if (!m_preParsed)
        m_preParsed = PreParsePass(ESource::kText, text, "Pre-Parsing the skin...");
    Log(Core::IMessageLog::kInformation, "Parsing the string...");
    if (FullPass(ESource::kText, text, state))
        return true;
    Log(Core::IMessageLog::kError, "Fatal error: skin loading failed");
    return false;
}

bool CSkinUIFactory::OnSkinPreParse(const IConstNamedAttributes& attributes)
{
    if (ISkinModel* model = m_handler.GetModelBuilder().GetTargetModel())
        model->SetName(attributes.GetValue("id"));
    // The right-click action is looked up once the model is built: the model must create it.
    const char* rightClick = attributes.GetValue("right_click_action");
    ISkinModelExposure* referenced = m_handler.GetModelBuilder().GetReferencedIds();
    if (rightClick && *rightClick && referenced)
        referenced->Add(rightClick);
    return true;
}

bool CSkinUIFactory::OnSkinOpen(const IConstNamedAttributes& attributes)
{
    m_lightRoot = false;
    // The model root attributes, and the enclosing skin's setting.
    bool ok = m_handler.ReadRootAttributes(attributes, false);
    ok = m_handler.PushTextStyle(attributes) && ok;
    if (!m_skinWidget)
        return ok;

    // Information messages only on request; warnings unless turned off.
    m_skinWidget->ShowInfo(IsText(attributes.GetValue("show_info"), "true"));
    m_skinWidget->ShowWarnings(!IsText(attributes.GetValue("show_warnings"), "false"));
    m_skinWidget->SetName(attributes.GetValue("name"));
    m_skinWidget->SetAuthor(attributes.GetValue("author"));
    m_skinWidget->SetComment(attributes.GetValue("comment"));
    m_skinWidget->SetSupportedLanguageVersion(kSupportedLanguageVersion);
    m_skinWidget->SetLanguageVersion(attributes.GetValue("language_version"));

    if (const char* priority = attributes.GetValue("refresh_priority"))
        m_skinWidget->SetRefreshPriority(IsText(priority, "normal") ? 1 : IsText(priority, "high") ? 2 : 0);

    ReadRightClickAction(attributes.GetValue("right_click_action"));
    ok = CreateRoot(attributes) && ok;

    double opacity = 1.0;
    const char* opacityText = attributes.GetValue(kOpacityId);
    if (opacityText && *opacityText)
    {
        const double read = CSkinUIElementsHandler::ReadOpacityText(opacityText);
        if (read >= 0.0)
        {
            opacity = read;
            m_skinWidget->SetOpacity(float(opacity));
        }
    }

    if (!m_handler.GetEnclosingSkinData())
        ok = ExposeWindowObjects(opacity) && ok;
    return ok;
}

bool CSkinUIFactory::CreateRoot(const IConstNamedAttributes& attributes)
{
    Core::C2DSize naturalSize;
    bool followsContent = true;
    std::unique_ptr<Graphics::I2DGraphics> background(CreateBackground(attributes, naturalSize, followsContent));

    GUI::IWidget* nativeHost = m_skinWidget->GetNativeWidget();
    GUI::ILightWidget* lightHost = nativeHost ? nullptr : m_skinWidget->GetLightWidget();
    // A given dimension overrides the host's own; without either the background's size holds.
    const int32_t width = Containers::GetIntAttribute(attributes, "width", -1);
    const int32_t height = Containers::GetIntAttribute(attributes, "height", -1);
    std::string sizeError;
    if (!CSkinBudget::CheckSkinSize(std::max({width, naturalSize.width, 0}), std::max({height, naturalSize.height, 0}),
                                    sizeError))
    {
        if (m_parser)
            m_parser->Abort("SKIN: " + sizeError);
        return false;
    }
    Core::C2DSize size = naturalSize;
    if ((width != -1 || height != -1) && (nativeHost || lightHost))
    {
        const Core::C2DSize current = nativeHost ? nativeHost->GetSize() : lightHost->GetSize();
        size = Core::C2DSize(width != -1 ? width : current.width, height != -1 ? height : current.height);
    }
    const bool autoWidth = width == -1 && followsContent;
    const bool autoHeight = height == -1 && followsContent;

    bool ok = true;
    Layout::IGroupLayoutCell* parent = nullptr;
    if (nativeHost && !IsText(attributes.GetValue("light_mode"), "false") &&
        !IsText(attributes.GetValue("system_widget"), "true"))
    {
        // The skin's widgets live in one light root drawing the background, in an adapter over the host.
        m_lightRoot = true;
        Containers::CNamedAttributes none;
        ok = m_handler.PlaceWidget(nativeHost, none, size, true, true, false, false);
        parent = m_handler.GetCurrentLayoutParent();
        auto* root = new GUI::LightWidgets::CGraphicsLightWidget(background.release(), true);
        ok = m_handler.CreateLightWidget(root, attributes, false, size, autoWidth, autoHeight, true, true) && ok;
    }
    else
    {
        m_skinWidget->SetBackgroundGraphics(background.release(), true);
        if (nativeHost)
        {
            ok = m_handler.ReadWidgetAttributes(nativeHost, attributes);
            ok = m_handler.PlaceWidget(nativeHost, attributes, size, autoWidth, autoHeight, true, false) && ok;
        }
        else if (lightHost)
            ok = m_handler.CreateLightWidget(lightHost, attributes, true, size, autoWidth, autoHeight, true, false);
        else
            return true;
        parent = m_handler.GetCurrentLayoutParent();
    }

    // The root cell holds the skin's content; it comes alive when the skin is closed.
    if (Layout::IGroupLayoutCell* existing = m_handler.GetHandlerState().rootLayoutParent)
        existing->SetActive(false);
    else
    {
        if (parent)
            parent->SetActive(false);
        CSkinUIElementsHandler::CHandlerState state;
        state.rootLayoutParent = parent;
        state.lightWidgets = !IsText(attributes.GetValue("light_mode"), "false");
        m_handler.SetHandlerState(state);
    }
    return ok;
}

Graphics::I2DGraphics* CSkinUIFactory::CreateBackground(const IConstNamedAttributes& attributes,
                                                        Core::C2DSize& naturalSize, bool& followsContent)
{
    naturalSize = Core::C2DSize(0, 0);
    followsContent = true;
    std::unique_ptr<Graphics::ISharedBitmap> image;
    std::unique_ptr<Graphics::ISharedBitmap> mouseMask;
    const bool transparent = m_handler.ReadImageAndMasks(attributes, {"background_image"}, image, mouseMask);
    if (image)
    {
        auto* drawer = new Graphics::CImageGraphics(m_backgroundHitTestable);
        if (transparent)
            drawer->SetAlphaImage(image.get(), mouseMask.get(), 255);
        else
            drawer->SetImage(image.get(), mouseMask.get());
        if (IsText(attributes.GetValue("stretch"), "true"))
            drawer->SetDrawMode(Graphics::CImageGraphics::kStretched);
        else if (IsText(attributes.GetValue("repeat"), "true"))
            drawer->SetDrawMode(Graphics::CImageGraphics::kTiled);
        if (drawer->GetDrawMode() == Graphics::CImageGraphics::kTiled)
            return drawer;
        // Without tiling the skin is as large as its image.
        followsContent = false;
        naturalSize = drawer->GetImageSize();
        drawer->FitSizeToImage();
        return drawer;
    }
    if (attributes.GetValue("background_color"))
        return new Graphics::CColorDrawer(
            Graphics::CRGBColor::FromPacked(Containers::GetColorAttribute(attributes, "background_color", 0)),
            m_backgroundHitTestable);
    // A whole skin starts black; a nested one lets its parent show through.
    if (!m_handler.GetHandlerState().rootLayoutParent)
        return new Graphics::CColorDrawer(Graphics::CRGBColor(0, 0, 0), m_backgroundHitTestable);
    return new Graphics::C2DEmptyGraphics(true, m_backgroundHitTestable);
}

void CSkinUIFactory::ReadRightClickAction(const char* id)
{
    if (!id)
    {
        // The widget's own (default) action still makes the background catch clicks.
        m_backgroundHitTestable = m_skinWidget->GetRightClickAction() != nullptr;
        m_skinWidget->SetRightClickAction(nullptr);
        return;
    }
    m_backgroundHitTestable = *id != 0;
    CSkinModelFactory& builder = m_handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    if (*id)
    {
        if (IAppObjectsDictionary* objects = builder.GetObjects())
            builder.AddLinkCommand(new CRightClickActionCommand(*objects, m_skinWidget, id));
    }
    else if (model)
        m_skinWidget->SetRightClickAction(model->GetMissingAction());
    if (ISkinUI* skinData = m_skinWidget->GetSkinData())
        skinData->AddUnloadCommand(new CClearRightClickActionCommand(m_skinWidget));
}

bool CSkinUIFactory::ExposeWindowObjects(double opacity)
{
    CSkinModelFactory& builder = m_handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    ISkinModelExposure* referenced = builder.GetReferencedIds();
    if (!model || !referenced)
        return true;
    bool ok = true;
    // A model object of that name wins over the window's opacity.
    if (referenced->Contains(kOpacityId) && !model->GetObjects().Find(kOpacityId))
    {
        auto* wrapper = new COpacityWrapper(m_skinWidget, &ISkinWidget::GetOpacity, &ISkinWidget::SetOpacity,
                                            nullptr, nullptr, nullptr);
        DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
        info.SetName("Window Opacity");
        info.SetMin(0.0);
        info.SetMax(1.0);
        info.SetDefault(opacity);
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.2f", false, "{value}"), 1);
        if (!model->ExposeDisconnectableParam(kOpacityId, wrapper, referenced, 1))
        {
            // The model keeps a refused wrapper without disconnecting it: let go of the widget now.
            wrapper->Disconnect();
            ok = false;
        }
    }
    // The loaded flag always belongs to the window.
    if (referenced->Contains(kLoadedId))
    {
        model->RemoveObject(kLoadedId);
        auto* wrapper = new CLoadedWrapper(m_skinWidget, &ISkinWidget::IsLoaded, &m_skinWidget->GetLoadedChangedEvent());
        DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
        info.SetName("Window Loaded");
        info.SetMin(0.0);
        info.SetMax(1.0);
        info.SetDefault(0.0);
        info.SetValueToText(new DataModel::Objects::CEnumToText("Not loaded;Loaded"), 1);
        if (!model->ExposeDisconnectableConstParam(kLoadedId, wrapper, referenced, 1))
        {
            wrapper->Disconnect();
            ok = false;
        }
    }
    return ok;
}

bool CSkinUIFactory::OnSkinClose()
{
    // The light root pushed a widget item and a layout parent of its own over the host's.
    if (m_lightRoot)
        m_handler.CloseElement();
    m_handler.CloseElement();
    return m_handler.CloseSkin();
}

}  // namespace Tarsk::AppEngine
