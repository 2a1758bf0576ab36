/*
 * Opens a real editor on an off-screen window, copies the places of its widgets and the items of
 * its menu into plain maps, and closes it again, so no widget outlives the build. Get starts the
 * build on the first request for a variant; Build sets up the core, walks the widget tree, lends
 * the open editor to BuildSettings for the dialog and reads the menu last. Widgets carry parameter
 * descriptors, not host indices, so the two are matched by name. A failure leaves its text in
 * m_error, and lookups that find nothing return an empty rectangle or string.
 */
#include "tests/e2e/E2ELayout.h"

#include "tests/e2e/E2EDisplay.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "SkinEngine/AppObjectsDictionary.h"
#include "datamodel/CaptureText.h"
#include "datamodel/DataModelObjectTypes.h"
#include "datamodel/MTCaptureObjects.h"
#include "dsp/DspObjectTypes.h"
#include "effect/EffectObjectTypes.h"
#include "effect/Fulminor.h"
#include "gui/GUITestResponder.h"
#include "gui/LightWidgetAdapter.h"
#include "math/MathObjectTypes.h"
#include "plugin-ui/AudioPluginModel.h"
#include "plugin-ui/AudioPluginSkinGUI.h"
#include "plugin-ui/PluginSettingsDialog.h"
#include "plugin-ui/PluginUIObjectTypes.h"
#include "plugin/AudioPluginConfig.h"
#include "plugin/AudioPluginDataPath.h"
#include "plugin/AudioPluginInternals.h"
#include "plugin/MIDICCMessageTimerProxy.h"
#include "plugin/MIDICCSetting.h"
#include "plugin/PluginProductInfo.h"
#include "skin-ui/GUISkinWidget.h"
#include "widgets/ActionControl.h"
#include "widgets/GUIImageParamKnob.h"
#include "widgets/GUIParamTextControl.h"
#include "widgets/ImageButtons.h"
#include "widgets/ParamDropDownList.h"
#include "widgets/ParamMeters.h"

namespace E2E
{

namespace
{

using namespace Tarsk;
using namespace Tarsk::Audio::Plugin;
using Tarsk::DataModel::GUIWidgets::CGUIImageActionButton;
using Tarsk::DataModel::GUIWidgets::CGUIImageParamButton;
using Tarsk::DataModel::GUIWidgets::CGUIImageParamDropDownList;
using Tarsk::DataModel::GUIWidgets::CGUIImageParamKnob;
using Tarsk::DataModel::GUIWidgets::CGUIParamTextControl;
using Tarsk::DataModel::GUIWidgets::CGUIParamTextWidget;

// Host parameter objects as the wrapper hands them to the core, owned here.
template <class I>
class TParams : public virtual Containers::IVector<I>
{
public:
    int32_t GetCount() const override { return int32_t(items.size()); }
    // The index is not checked: it must lie in 0..GetCount()-1, as a negative one turns into a
    // huge size_t.
    const I& Get(int32_t index) const override { return *items[size_t(index)]; }
    I& Get(int32_t index) override { return *items[size_t(index)]; }

    // Appends in the order of the descriptors, so item i belongs to descriptor i as long as the
    // list was empty before. Each item gets its own copy of the descriptor and starts at the
    // default value.
    void Fill(const Audio::DSP::IConstParamInfos& infos)
    {
        for (int32_t i = 0; i < infos.GetCount(); ++i)
        {
            auto param = std::make_unique<DataModel::Objects::CMTCaptureParam>(nullptr);
            param->GetInfo().CopyFrom(infos.Get(i));
            param->SetValue(infos.Get(i).GetDefault());
            items.push_back(std::move(param));
        }
    }

    // Held by pointer so that references given out by Get stay valid when the vector grows.
    std::vector<std::unique_ptr<DataModel::Objects::CMTCaptureParam>> items;
};

// Copies the whole submenu tree by recursion, so the result holds nothing of the responder's
// record.
SMenuItem FromTestItem(const GUI::CGUITestItem& item)
{
    SMenuItem result;
    // A std::string must not be built from a null pointer, so an item without a title gets an
    // empty one.
    result.title = item.title.GetCString() ? item.title.GetCString() : "";
    result.enabled = item.enabled;
    result.separator = item.separator;
    for (const GUI::CGUITestItem& child : item.children)
        result.children.push_back(FromTestItem(child));
    return result;
}

// The parameter whose descriptor a control shows: the host index of the core input of that name.
int32_t IndexOf(const std::map<int32_t, std::string>& names, const DataModel::Objects::IConstParamInfo* info)
{
    // -1 stands for "no input of the core"; Build collects such controls under that key and drops
    // them after the walk.
    if (!info || !info->GetName())
        return -1;
    // The text is compared, not the address. The map runs in index order, so if two inputs shared
    // a name the lower index would win.
    for (const auto& [index, name] : names)
        if (name == info->GetName())
            return index;
    return -1;
}

}  // namespace

const CEditorLayout& CEditorLayout::Get(EVariant variant)
{
    // Held during the whole build, so a second caller waits for a finished layout instead of
    // seeing half of one. The returned reference stays good after the lock is released, since
    // entries are never removed.
    static std::mutex lock;
    static std::map<EVariant, std::unique_ptr<CEditorLayout>> layouts;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CEditorLayout>& layout = layouts[variant];
    // Only a layout never tried is null. One that failed is kept with its error and is not built
    // again.
    if (!layout)
    {
        layout = std::make_unique<CEditorLayout>();
        layout->Build(variant);
    }
    return *layout;
}

SRect CEditorLayout::Control(int32_t parameter, EControl kind) const
{
    // Any kind other than kEdit reads the value texts.
    const auto& map = kind == EControl::kEdit ? m_edit : m_valueText;
    const auto found = map.find(parameter);
    // An unknown parameter gives a rectangle of zero size, for which IsEmpty() is true.
    return found != map.end() ? found->second : SRect();
}

SRect CEditorLayout::ActionButton(const std::string& action) const
{
    // The keys are the ids listed in Build's actionOf; any other id finds nothing.
    const auto found = m_actions.find(action);
    return found != m_actions.end() ? found->second : SRect();
}

SRect CEditorLayout::Indicator(const std::string& parameterName) const
{
    // Keyed by name, not index, because a meter may show a value that is no input of the core.
    const auto found = m_indicators.find(parameterName);
    return found != m_indicators.end() ? found->second : SRect();
}

std::string CEditorLayout::ParameterName(int32_t parameter) const
{
    const auto found = m_names.find(parameter);
    return found != m_names.end() ? found->second : std::string();
}

// The global settings dialog as the editor builds it, created hidden over the skin on its "Control
// Input" page.
void CEditorLayout::BuildSettings(CAudioPluginSkinGUI& gui, const IPluginGUIConnections& connections)
{
    // The editor must be open by now: its skin widget is the dialog's parent and the source of the
    // timers.
    AppEngine::CGUISkinWidget* skin = gui.GetSkinWidget();
    IMIDIController* midi = connections.GetMIDIController();
    System::ITimerProvider* timers = skin->GetTimerProvider();
    if (!midi || !timers)
    {
        // m_settings stays empty here, while what Build has already found is kept.
        m_error = "no MIDI settings to lay out";
        return;
    }
    const IInputParams* inputs = connections.GetInputParams();
    const IConstOutputParams* outputs = connections.GetOutputParams();
    // Borrowed pointers: the parameters belong to the connections. A missing list simply gives an
    // empty view.
    std::vector<const DataModel::IConstCaptureParam*> inputView, outputView;
    for (int32_t i = 0; inputs && i < inputs->GetCount(); ++i)
        inputView.push_back(&inputs->Get(i));
    for (int32_t i = 0; outputs && i < outputs->GetCount(); ++i)
        outputView.push_back(&outputs->Get(i));
    // Sized to the views, one setting per parameter; without global settings they stay as
    // constructed.
    CMIDICCSettings inputSettings(int32_t(inputView.size()));
    CMIDICCSettings outputSettings(int32_t(outputView.size()));
    if (IAudioPluginDefaultSettings* global = connections.GetGlobalSettings())
    {
        global->GetInputCCSettings(inputSettings);
        global->GetOutputCCSettings(outputSettings);
    }
    // This and the other locals passed to the dialog are declared before it, so they are destroyed
    // after it.
    Core::TValue<double, Core::CEventProvider> refreshRate;
    refreshRate.SetValue(50);
    DataModel::CCaptureText skinPath("");
    CConstMIDICCMessageTimerProxy lastMessage(midi->GetLastMessage(), *timers);
    CPluginSettingsDialog dialog(lastMessage, skinPath, inputView, inputSettings, outputView, outputSettings,
                                 &refreshRate, nullptr, nullptr, nullptr);
    // Hidden before it is created, so that it does not appear on the screen.
    dialog.SetVisible(false);
    if (!dialog.Create(skin))
    {
        m_error = "the settings dialog did not open";
        return;
    }
    // The page is selected before anything is measured, so its rows are read with their page in
    // front.
    dialog.SelectTab(1);
    GUI::IWidget* content = dialog.GetContentWidget();
    const Core::C2DPoint origin = content ? content->GetScreenPosition() : Core::C2DPoint();
    // Turns screen positions into positions in the dialog's content: with the content at (100,
    // 60), a widget at (130, 95) gets x 30 and y 35. Fractions are cut off by the conversion to
    // int.
    auto rectOf = [&](GUI::IWidget* widget)
    {
        if (!widget)
            return SRect();
        const Core::C2DPoint corner = widget->GetScreenPosition();
        const Core::C2DSize size = widget->GetSize();
        return SRect{int(corner.x - origin.x), int(corner.y - origin.y), int(size.width), int(size.height)};
    };
    const SRect tabs = rectOf(&dialog.GetTabWidget());
    // The tab's rectangle is relative to the tab widget, so that widget's own offset is added: a
    // widget at (10, 5) with the tab at (80, 0) puts the tab at (90, 5).
    const Core::C2DRectangle tab = dialog.GetTabWidget().GetTabRect(1);
    m_settings.controlInputTab = SRect{tabs.x + int(tab.origin.x), tabs.y + int(tab.origin.y),
                                       int(tab.size.width), int(tab.size.height)};
    const auto& rows = dialog.GetInputPane().GetRows();
    // The row's position serves as the parameter index, which relies on the pane keeping the order
    // of inputView.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        m_settings.learn[int32_t(i)] = rectOf(rows[i].learn);
        m_settings.midi[int32_t(i)] = rectOf(rows[i].midi);
    }
    m_settings.ok = rectOf(&dialog.GetOkButton());
    m_settings.cancel = rectOf(&dialog.GetCancelButton());
    dialog.Destroy();
}

void CEditorLayout::Build(EVariant variant)
{
    // Runs once per process, whichever variant comes first, and the result is remembered for the
    // other.
    static const bool registered = []
    {
        bool ok = Math::RegisterMathObjectTypes();
        // The call stands before "&& ok" so that an earlier failure does not skip the later
        // registrations.
        ok = Audio::DSP::RegisterDspObjectTypes() && ok;
        ok = DataModel::RegisterDataModelObjectTypes() && ok;
        ok = PluginsFilters::RegisterEffectObjectTypes() && ok;
        return RegisterPluginUIObjectTypes() && ok;
    }();
    if (!registered)
    {
        m_error = "the object types could not be registered";
        return;
    }
    const bool mono = variant == EVariant::kMono;
    // The module's own data folder and the user's folders of this process's home, as the module finds them
    // (from its absolute, link-free path, however it was named to the loader).
    const std::string module = std::filesystem::weakly_canonical(ModulePath(variant)).string();
    TAudioPluginConfig<CAudioPluginDllFilePaths> config(&GetPluginPackageInfo(), module.c_str());
    auto* gui = new CAudioPluginSkinGUI();
    AudioPluginDescription description;
    description.createPluginModel = &CreateAudioPluginModel;
    // The cast gives both branches of the conditional a common type; two unrelated derived
    // pointers would not compile.
    description.processor = mono ? static_cast<Audio::DSP::IFilter*>(new PluginsFilters::CFulminor(1))
                                 : new PluginsFilters::CStereoFulminor();
    description.userInterface = gui;
    description.productInfo = &GetPluginProductInfo(mono);
    description.packageInfo = &GetPluginPackageInfo();
    Audio::DSP::CFilterInitConfig init;
    init.applyDefaults = true;
    init.variationFrames = 2;
    description.processor->Initialize(init, 44100.0);
    // Declared outside the core's block: the core is given their addresses in Connect, so they
    // must outlive it.
    TParams<DataModel::ICaptureParam> inputs;
    TParams<DataModel::IConstCaptureParam> outputs;
    {
        CAudioPluginInternals core(description, config);
        inputs.Fill(core.GetInputParamsInfo());
        outputs.Fill(core.GetOutputParamsInfo());
        // The names must be in place before the walk, since IndexOf searches them. An input
        // without a name is left out, and its controls are not found.
        for (int32_t i = 0; i < core.GetInputParamsInfo().GetCount(); ++i)
            if (const char* name = core.GetInputParamsInfo().Get(i).GetName())
                m_names[i] = name;
        core.Connect(&inputs, &outputs, nullptr, nullptr);
        core.Setup(Audio::DSP::CFilterInitConfig(), 44100.0);

        // An unmapped window of a connection of our own stands for the host's.
        int32_t width = 0, height = 0;
        // Asked twice: this size is for the parent window, the one read after opening is the size
        // the layout reports.
        gui->GetSize(width, height);
        const XWindow parent = CreateOffscreenWindow(width, height);
        if (!parent)
            m_error = "no window to open the editor in";
        else if (!gui->Open(reinterpret_cast<void*>(parent)) || !gui->GetSkinWidget())
            m_error = "the editor did not open";
        else
        {
            gui->SetVisible(true);
            gui->GetSize(width, height);
            m_width = width;
            m_height = height;
            AppEngine::CGUISkinWidget* skin = gui->GetSkinWidget();
            const Core::C2DPoint origin = skin->GetScreenPosition();
            auto rectOf = [&](GUI::CLightWidget& widget)
            {
                const Core::C2DPoint corner = widget.ClientToScreen(Core::C2DPoint(0, 0));
                const Core::C2DSize size = widget.GetSize();
                return SRect{int(corner.x - origin.x), int(corner.y - origin.y), int(size.width),
                             int(size.height)};
            };
            // Identifies an action by address: each id is looked up in the skin's model and the
            // object found is compared with the button's. A button with another action gives an
            // empty string and is not recorded.
            auto actionOf = [&](DataModel::Objects::IConstAction& action) -> std::string
            {
                for (const char* id : {"OpenMenu", "OpenPresetsMenu", "PreviousPreset", "NextPreset", "Undo",
                                       "Redo", "DisplayAbout"})
                    if (AppEngine::FindObjectById<DataModel::Objects::IConstAction>(
                            skin->GetModel().GetObjects(), id, false, "") == &action)
                        return id;
                return std::string();
            };
            // A std::function, because a lambda held in auto could not call itself by name.
            std::function<void(GUI::ILightWidget&)> walkLight = [&](GUI::ILightWidget& light)
            {
                auto* widget = dynamic_cast<GUI::CLightWidget*>(&light);
                // A hidden widget is not recorded, but its children are still visited below.
                if (widget && widget->IsShown())
                {
                    // emplace keeps the first entry, so a parameter with several controls gets the
                    // rectangle of the one the walk meets first. The casts are tried in order and
                    // the first that fits decides.
                    if (auto* knob = dynamic_cast<CGUIImageParamKnob*>(widget))
                        m_edit.emplace(IndexOf(m_names, knob->GetControl().GetParamInfo()), rectOf(*widget));
                    else if (auto* button = dynamic_cast<CGUIImageParamButton*>(widget))
                        m_edit.emplace(IndexOf(m_names, button->GetControl().GetParamInfo()),
                                       rectOf(*widget));
                    else if (auto* list = dynamic_cast<CGUIImageParamDropDownList*>(widget))
                        m_edit.emplace(IndexOf(m_names, list->GetAction().GetControl().GetParamInfo()),
                                       rectOf(*widget));
                    else if (auto* action = dynamic_cast<CGUIImageActionButton*>(widget))
                    {
                        const std::string id = actionOf(action->GetControl().GetAction());
                        if (!id.empty())
                            m_actions.emplace(id, rectOf(*widget));
                    }
                    else if (auto* text = dynamic_cast<CGUIParamTextWidget*>(widget))
                    {
                        if (const auto* param = text->GetTextViewer().GetParam())
                            m_valueText.emplace(IndexOf(m_names, &param->GetInfo()), rectOf(*widget));
                    }
                    else if (auto* meter =
                                 dynamic_cast<Tarsk::DataModel::GUIWidgets::CGUIImageParamMeter*>(widget))
                    {
                        const auto* info = meter->GetViewer().GetParamInfo();
                        if (info && info->GetName())
                            m_indicators.emplace(info->GetName(), rectOf(*widget));
                    }
                    else if (auto* textControl = dynamic_cast<CGUIParamTextControl*>(widget))
                        m_edit.emplace(IndexOf(m_names, textControl->GetControl().GetParamInfo()),
                                       rectOf(*widget));
                }
                // The caller owns the iterator; a null one means no children and the loop does not
                // start.
                std::unique_ptr<GUI::ILightWidgetIterator> children(light.CreateChildrenIterator());
                for (bool more = children && children->First(); more; more = children->Next())
                    if (GUI::ILightWidget* child = children->GetCurrent())
                        walkLight(*child);
            };
            // The skin has two kinds of widget: ordinary ones are walked here, and the light ones
            // are reached through the adapter that holds their root.
            std::function<void(GUI::IWidget&)> walk = [&](GUI::IWidget& widget)
            {
                if (auto* adapter = dynamic_cast<GUI::CLightWidgetAdapter*>(&widget))
                    if (GUI::ILightWidget* root = adapter->GetRootLightWidget())
                        walkLight(*root);
                std::unique_ptr<GUI::IWidgetIterator> children(widget.CreateChildrenIterator());
                for (bool more = children && children->First(); more; more = children->Next())
                    if (GUI::IWidget* child = children->GetCurrent())
                        walk(*child);
            };
            walk(*skin);
            // Drops the controls that matched no input of the core, so that a lookup of -1 finds
            // nothing.
            m_edit.erase(-1);
            m_valueText.erase(-1);

            // A failure here only sets m_error: the rectangles found so far stay and the menu is
            // still read.
            BuildSettings(*gui, core.GetGUIConnections());

            // The main menu, as the test responder is shown it instead of the user.
            GUI::CGUITestResponder responder;
            // The responder has to exist before the menu opens, and its record is copied while it
            // is still alive.
            gui->OpenMenu();
            if (const GUI::CGUITestRecord* record = responder.GetLastRecord())
                for (const GUI::CGUITestItem& item : record->items)
                    m_mainMenu.push_back(FromTestItem(item));
        }
        // Reached after a failed opening too. The editor closes before its parent window is
        // destroyed, and the core shuts down last, while the parameter lists still exist.
        gui->Close();
        DestroyOffscreenWindow(parent);
        core.Shutdown();
    }
}

}  // namespace E2E
