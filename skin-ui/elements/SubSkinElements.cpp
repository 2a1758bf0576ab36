/*
 * Builds the ORVEL_WIDGET element of a skin, both in the pre-parse and in the build itself.
 * Opening the element creates a sub-skin widget through the object factory, places it in the
 * layout, binds it to the parent skin data, gives it its source and queues the load until the
 * parent skin has been built. The pre-parse instead runs a temporary widget over the same source
 * and drops it. Both paths share one static chain of the sources in progress, pushed and popped
 * around the nested work. With an id, the element also exposes the widget's source and load state
 * on the parent's model, which detaches the registered helpers.
 */
#include "skin-ui/elements/SubSkinElements.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"
#include "SkinEngine/SkinParser.h"
#include "skin-ui/elements/ElementCommands.h"
#include "skin-ui/elements/SkinUIElementsHandler.h"
#include "skin-ui/elements/SubSkinPersistentData.h"
#include "skin-ui/elements/SkinWidgetClasses.h"
#include "core/Command.h"
#include "datamodel/Disconnect.h"
#include "gui/LightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/layout/GroupLayoutCell.h"
#include "core/MessageLog.h"
#include "core/ObjectsFactory.h"
#include "datamodel/EnumToText.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamValueHelpers.h"
#include "datamodel/StringInfo.h"
#include "widgets/SkinWidget.h"

namespace Tarsk::AppEngine
{

namespace
{

using Containers::IConstNamedAttributes;
using CSourceWrapper = DataModel::TCaptureValueWrapper<ISubSkinWidget, DataModel::Objects::IConstStringInfo,
                                                       DataModel::Objects::CStringInfo, const char*, const char*>;
using CSubSkinLoadedWrapper = DataModel::TConstCaptureValueWrapper<ISubSkinWidget, DataModel::Objects::IConstParamInfo,
                                                            DataModel::Objects::CParamInfo, bool>;

// The match is exact: a missing attribute, "0" or "False" does not count as false, so an option
// tested through this stays on until it is switched off with that very word.
bool IsFalse(const IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value && std::string(value) == "false";
}

// Each import is on unless its attribute says "false". Without the attributes the result is 2 | 4
// | 8 = 14; with import_templates="false" alone it is 2 | 8 = 10.
int32_t ImportFlags(const IConstNamedAttributes& attributes)
{
    int32_t flags = 0;
    if (!IsFalse(attributes, "import_variables"))
        flags |= ISubSkinWidget::kImportVariables;
    if (!IsFalse(attributes, "import_templates"))
        flags |= ISubSkinWidget::kImportTemplates;
    if (!IsFalse(attributes, "import_defines"))
        flags |= ISubSkinWidget::kImportDefines;
    return flags;
}

// Folds a missing and an empty attribute into null, so that callers need one test. The result is
// the pointer the attributes returned, not a copy.
const char* NonEmpty(const IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value && *value ? value : nullptr;
}

// ".src" and ".innerORVEL": writing one switches the sub-skin to that source and loads it.
bool ExposeSource(CSkinUIElementsHandler& handler, ISubSkinWidget& sub, const std::string& name,
                  const char* defaultText, bool markup)
{
    CSkinModelFactory& builder = handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    ISkinModel::ISkinModelExposurePtr referenced = builder.GetReferencedIds();
    // A name the skin does not refer to is no failure: true here keeps the element's overall
    // result intact, and no wrapper is made.
    if (!model || !referenced || !referenced->Contains(name.c_str()))
        return true;
    // Getter, setter and change event must belong to the same source kind, or readers of one name
    // would be told of changes to the other.
    CSourceWrapper* wrapper =
        markup ? new CSourceWrapper(&sub, &ISubSkinWidget::GetInnerMarkup, &ISubSkinWidget::SetInnerMarkup, nullptr,
                                    nullptr, &sub.GetMarkupChangedEvent())
               : new CSourceWrapper(&sub, &ISubSkinWidget::GetSourcePath, &ISubSkinWidget::SetSourcePath, nullptr,
                                    nullptr, &sub.GetSourceChangedEvent());
    wrapper->GetInfo().SetName(name.c_str());
    // The default is the text written in the element and does not follow later switches of the
    // source.
    wrapper->GetInfo().SetDefaultValue(defaultText);
    return model->ExposeString(name.c_str(), wrapper, referenced, 1);
}

// Follows the pattern of ExposeSource, but without a setter: the skin can read the flag and hear
// of its changes, not write it.
bool ExposeLoaded(CSkinUIElementsHandler& handler, ISubSkinWidget& sub, const std::string& name)
{
    CSkinModelFactory& builder = handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    ISkinModel::ISkinModelExposurePtr referenced = builder.GetReferencedIds();
    if (!model || !referenced || !referenced->Contains(name.c_str()))
        return true;
    auto* wrapper = new CSubSkinLoadedWrapper(&sub, &ISubSkinWidget::IsLoaded, &sub.GetLoadedChangedEvent());
    DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
    info.SetType(DataModel::Objects::kParamTypeBoolean);
    info.SetName("Loaded");
    info.SetMin(0);
    info.SetMax(1);
    info.SetDefault(0);
    return model->ExposeConstParam(name.c_str(), wrapper, referenced, 1);
}

// ".persistent_data": which skin the sub-skin shows and its model's values, stored with this skin's state.
bool ExposePersistentData(CSkinUIElementsHandler& handler, ISubSkinWidget& sub, const std::string& name,
                          const IConstNamedAttributes& attributes)
{
    CSkinModelFactory& builder = handler.GetModelBuilder();
    ISkinModel* model = builder.GetTargetModel();
    // There is no test of the referenced ids here, unlike in the two functions above: the value
    // has to be stored with the state even when no part of the skin names it.
    if (!model)
        return true;
    CSubSkinPersistentWrapper::SRestorePolicy policy;
    // Taken from the attributes and not from the widget, whose source can change later through
    // ".src" and ".innerORVEL". A restore compares with these texts and falls back to the file
    // text.
    policy.elementSource = NonEmpty(attributes, "src") ? attributes.GetValue("src") : "";
    policy.elementMarkup = NonEmpty(attributes, "innerORVEL") ? attributes.GetValue("innerORVEL") : "";
    policy.log = handler.GetMessageLog();
    // The folders the sub-skin itself may load from.
    if (CSkinParser* parser = handler.GetParser())
    {
        policy.roots = parser->GetAllowedFolders();
        policy.baseFolder = parser->GetCurrentDirectory() ? parser->GetCurrentDirectory() : "";
        // The skin's own folder joins the allowed ones, so that a stored file beside the skin is
        // accepted even when the parser's list does not hold that folder.
        if (!policy.baseFolder.empty())
            policy.roots.push_back(policy.baseFolder);
    }
    // The constructor already subscribes the wrapper to the sub-skin's events, which is why a
    // refused wrapper has to be disconnected below and not merely forgotten.
    auto* wrapper = new CSubSkinPersistentWrapper(sub, std::move(policy));
    builder.ReadObjectInfoAttributes(wrapper->GetInfo(), attributes);
    if (!model->ExposeProperty(name.c_str(), wrapper, nullptr, 1))
    {
        // The model keeps what it refused: it must no longer reach the sub-skin.
        wrapper->Disconnect();
        return false;
    }
    // Reached after a successful registration, so a refused name does not enter the list of
    // persistent ids.
    model->AddDisconnectable(wrapper, 0);
    builder.AddPersistentObjectId(name.c_str());
    return true;
}

// Sub-skins nest by loading inside the post-open step of their enclosing skin, so the files being built
// form a chain on the user-interface thread. A file already in the chain, or a chain deeper than
// kMaxSubSkinDepth, is refused: a skin naming itself would otherwise recurse without end.
constexpr size_t kMaxSubSkinDepth = 8;

// One chain for the whole process, without a lock, which relies on builds staying on the
// user-interface thread. An entry lives as long as its load or pre-parse runs. Inline markup adds
// an empty string, which counts towards the depth but matches no file.
std::vector<std::string>& SubSkinChain()
{
    static std::vector<std::string> chain;
    return chain;
}

// The absolute file of "src" (relative to the skin being built); empty without one.
std::string ChainKey(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const char* src = NonEmpty(attributes, "src");
    if (!src)
        return std::string();
    std::filesystem::path path(src);
    const char* folder = handler.GetParser() ? handler.GetParser()->GetCurrentDirectory() : nullptr;
    // With the folder "/skins/main", the source "../b/x.skin" becomes "/skins/main/../b/x.skin"
    // here and "/skins/b/x.skin" below, if no links are involved.
    if (path.is_relative() && folder)
        path = std::filesystem::path(folder) / path;
    // The overload with an error code reports failure by an empty path instead of throwing; the
    // purely textual form is used in that case.
    std::error_code ignored;
    // Links and ".." are resolved so that two spellings of one file give the same key. Without
    // this the search in the chain would miss a skin that names itself by another path.
    std::string file = std::filesystem::weakly_canonical(path, ignored).string();
    return file.empty() ? path.lexically_normal().string() : file;
}

// False, with the error logged, when the file may not be built now.
bool MayBuild(const std::string& file, Core::IMessageLog* log)
{
    const std::vector<std::string>& chain = SubSkinChain();
    // The outermost skin has no entry of its own. If A contains A, the first inner A is still
    // built, and the one inside that is refused.
    const bool inChain = !file.empty() && std::find(chain.begin(), chain.end(), file) != chain.end();
    // The size is taken before the new entry is pushed: with 7 entries an eighth is allowed, with
    // 8 the next is refused.
    if (!inChain && chain.size() < kMaxSubSkinDepth)
        return true;
    if (log)
    {
        const std::string text = std::string("Sub-skin not built, ") +
                                 (inChain ? "it is already being built by an enclosing skin: "
                                          : "sub-skins nest too deep: ") +
                                 (file.empty() ? std::string("(inline markup)") : file);
        log->AddMessage(Core::IMessageLog::kError, text.c_str());
    }
    return false;
}

// The post-open command that loads a sub-skin. The test is made when it runs and not when it is
// queued, because the chain must describe the builds enclosing the load at that moment. It holds
// the widget by reference, so the widget must outlive it.
class CGuardedSubSkinLoad : public Core::TIReturnCommand<bool>
{
public:
    CGuardedSubSkinLoad(ISubSkinWidget& sub, Core::IMessageLog* log, std::string file)
        : m_sub(sub), m_log(log), m_file(std::move(file))
    {
    }
    bool Execute() override
    {
        if (!MayBuild(m_file, m_log))
            return false;
        std::vector<std::string>& chain = SubSkinChain();
        // Pushed before loading, because the sub-skins inside this one load within EnsureLoaded
        // and must find it. The pop afterwards lets the same file appear again beside this one,
        // just not inside it.
        chain.push_back(m_file);
        const bool ok = m_sub.EnsureLoaded();
        chain.pop_back();
        return ok;
    }

private:
    ISubSkinWidget& m_sub;
    Core::IMessageLog* m_log;
    std::string m_file;  // absolute; empty for inline markup
};

// Gives the widget's cell the size of each inner skin that loads, in the dimensions the element left open.
class CSubSkinCellSizer : public virtual Core::IDisconnect
{
public:
    CSubSkinCellSizer(ISubSkinWidget& sub, Layout::CGroupLayoutCell& cell, int32_t width, int32_t height)
        : m_sub(&sub), m_cell(&cell), m_width(width), m_height(height),
          m_relay(this, &CSubSkinCellSizer::OnLoadedChanged)
    {
        m_sub->GetLoadedChangedEvent().AddListener(m_relay);
    }
    ~CSubSkinCellSizer() override { Disconnect(); }
    // A null m_sub marks the sizer as detached, so the call from the destructor does nothing after
    // the model has already disconnected it.
    void Disconnect() override
    {
        if (!m_sub)
            return;
        Core::ICommand* relay = &m_relay;
        m_sub->GetLoadedChangedEvent().RemoveListener(relay, false);
        m_sub = nullptr;
        m_cell = nullptr;
    }

private:
    void OnLoadedChanged()
    {
        const GUI::ILightWidget* widget = m_sub ? m_sub->GetLightWidget() : nullptr;
        const Graphics::I2DGraphics* graphics = widget ? widget->GetGraphics() : nullptr;
        // The event reports any change of the loaded state. When there are no graphics to measure,
        // the cell keeps the size it has.
        if (!graphics || !m_cell)
            return;
        const Core::C2DSize natural = graphics->GetSize();
        // An element with width 200 and no height, around an inner skin of 320 by 90, gives a cell
        // of 200 by 90. A given 0 counts as a size; negative values stand for an open dimension.
        m_cell->SetPresetSize(Core::C2DSize(m_width < 0 ? natural.width : m_width,
                                            m_height < 0 ? natural.height : m_height));
        m_cell->RequestRelayout();
    }

    ISubSkinWidget* m_sub;
    Layout::CGroupLayoutCell* m_cell;
    int32_t m_width;   // -1: the inner skin's
    int32_t m_height;  // -1: the inner skin's
    Core::TCommand<CSubSkinCellSizer> m_relay;
};

}  // namespace

bool OpenSubSkinWidgetElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // The enclosing skin data takes precedence over the handler's own; the pre-parse chooses the
    // parent in the same way.
    ISkinUI* parent = handler.GetEnclosingSkinData() ? handler.GetEnclosingSkinData() : handler.GetSkinData();
    std::unique_ptr<ISubSkinWidget> sub(
        parent ? Runtime::CreateObjectAs<ISubSkinWidget>(ISubSkinWidget::kLightWidgetClassId) : nullptr);
    if (!sub)
    {
        if (Core::IMessageLog* log = handler.GetMessageLog())
            log->AddMessage(Core::IMessageLog::kError, "Cannot create sub-skin widget.");
        // Keeps the close balanced.
        handler.CreateLightWidget(nullptr, attributes, false, Core::C2DSize(0, 0), false, false, false, false);
        return false;
    }
    // Taken before release() gives up ownership below, since the rest of the function still works
    // with the widget.
    ISubSkinWidget& widget = *sub;
    const int32_t width = Containers::GetIntAttribute(attributes, "width", -1);
    const int32_t height = Containers::GetIntAttribute(attributes, "height", -1);
    // The host (or the adapter) and the skin data release the widget from here on. The cell is as large
    // as the element says, and takes the inner skin's size in the dimensions it leaves open.
    bool ok = handler.CreateLightWidget(sub.release()->GetLightWidget(), attributes, true,
                                        Core::C2DSize(width < 0 ? 0 : width, height < 0 ? 0 : height), false,
                                        false, true, true);
    ISkinModel* model = handler.GetModelBuilder().GetTargetModel();
    // The inner skin may hold objects of this skin's model: the model detaches it before it lets them go.
    if (model)
        model->AddDisconnectable(dynamic_cast<Core::IDisconnect*>(&widget), 0);
    // Must follow CreateLightWidget, which makes the widget's cell the current layout parent. If
    // the parent is of another type the cast gives null and no sizer is made; none is needed
    // either when both dimensions are given.
    auto* cell = dynamic_cast<Layout::CGroupLayoutCell*>(handler.GetCurrentLayoutParent());
    if (model && cell && (width < 0 || height < 0))
        model->AddDisconnectable(new CSubSkinCellSizer(widget, *cell, width, height), 1);
    // Bound once placed, so that the inner skin takes the widget itself as its host.
    if (!widget.Initialize(*parent, handler, ImportFlags(attributes)))
    {
        // The widget is already placed and owned elsewhere, so this path reports the failure
        // without deleting it.
        if (Core::IMessageLog* log = handler.GetMessageLog())
            log->AddMessage(Core::IMessageLog::kError, "Cannot create sub-skin widget.");
        return false;
    }
    // A file wins when both attributes are given, which matches the choice in ChainKey and in the
    // pre-parse.
    if (const char* src = NonEmpty(attributes, "src"))
        widget.SetFileSource(src);
    else if (const char* markup = NonEmpty(attributes, "innerORVEL"))
        widget.SetMarkupSource(markup);
    // An element without a source queues nothing and stays empty until one is set through the
    // model. The chain key is worked out now, while the parser's current directory is still the
    // one that "src" is relative to.
    if (NonEmpty(attributes, "src") || NonEmpty(attributes, "innerORVEL"))
        handler.AddPostOpenCommand(
            new CGuardedSubSkinLoad(widget, handler.GetMessageLog(), ChainKey(handler, attributes)));
    if (const char* id = NonEmpty(attributes, "id"))
    {
        const std::string base(id);
        // The call stands to the left of "&& ok" so that it runs even after an earlier failure;
        // one refused name does not keep the others from being exposed.
        ok = ExposeSource(handler, widget, base + ".src", attributes.GetValue("src"), false) && ok;
        ok = ExposeSource(handler, widget, base + ".innerORVEL", attributes.GetValue("innerORVEL"), true) && ok;
        ok = ExposeLoaded(handler, widget, base + ".loaded") && ok;
        if (Containers::AttributeEquals(attributes, "persistent", "true"))
            ok = ExposePersistentData(handler, widget, base + ".persistent_data", attributes) && ok;
    }
    return ok;
}

bool PreParseSubSkinElement(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const char* src = NonEmpty(attributes, "src");
    const char* markup = NonEmpty(attributes, "innerORVEL");
    // An empty element is valid and refers to nothing, so there is nothing to record.
    if (!src && !markup)
        return true;
    const std::string file = ChainKey(handler, attributes);
    // Pre-parsing follows nested sub-skins too, so it needs the same guard against endless
    // recursion as the load.
    if (!MayBuild(file, handler.GetMessageLog()))
        return false;
    ISkinUI* parent = handler.GetEnclosingSkinData() ? handler.GetEnclosingSkinData() : handler.GetSkinData();
    // A passing widget: it records what the inner skin refers to in the parent's model, then goes.
    std::unique_ptr<ISubSkinWidget> sub(
        parent ? Runtime::CreateObjectAs<ISubSkinWidget>(ISubSkinWidget::kLightWidgetClassId) : nullptr);
    if (!sub || !sub->Initialize(*parent, handler, ImportFlags(attributes)))
        return false;
    std::vector<std::string>& chain = SubSkinChain();
    chain.push_back(file);
    const bool ok = src ? sub->PreParseFile(src, handler.GetMessageLog())
                        : sub->PreParseMarkup(markup, handler.GetMessageLog());
    chain.pop_back();
    // Detached after success and failure alike, before the unique_ptr destroys the widget, so that
    // it has left the parent skin by then. The result was saved beforehand.
    sub->Detach();
    return ok;
}

// Separate from the registration below because the pre-parse uses its own handler function for the
// same element name. Without a parser it does nothing.
void RegisterSubSkinPreParse(CSkinUIElementsHandler& handler)
{
    if (CSkinParser* parser = handler.GetParser())
        parser->RegisterOpenElementHandler("ORVEL_WIDGET", new CElementOpenCommand(handler, &PreParseSubSkinElement));
}

void RegisterSubSkinElements(CSkinUIElementsHandler& handler)
{
    // The element has no close function of its own. The generic close pairs with the single
    // CreateLightWidget call that each path of the open function makes.
    static const SElementEntry kElements[] = {
        {"ORVEL_WIDGET", &OpenSubSkinWidgetElement, SElementEntry::kGenericClose},
    };
    RegisterElementTable(handler, kElements);
}

}  // namespace Tarsk::AppEngine
