/*
 * Shows one parameter's MIDI settings as a table of two rows, headers above controls. The
 * constructor fills the model once with wrappers around the setting's fields; an opening then
 * looks them up by identifier and binds new controls to them. Listen connects those controls to
 * the outside capture, so an edit begun or ended here begins or ends a capture there.
 * ReleaseControls undoes an opening and runs on opening, closing and destruction, so it has to
 * work when nothing is built. AddModelObjects, BuildHeader and BuildControls share the identifiers
 * and the column order and must be changed together.
 */
#include "plugin-ui/ControlSetupDialog.h"

#include <string>

#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/ObjectKindTexts.h"
#include "gui/GUIUtils.h"
#include "gui/Cursor.h"
#include "gui/TextLightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Font.h"
#include "gui/graphics/TextDrawer.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"
#include "gui/layout/WidgetLayoutCell.h"
#include "plugin-ui/ControlPlacement.h"
#include "plugin-ui/publication/PluginValueWrappers.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/GUIParamTextControl.h"
#include "widgets/SysParamControls.h"

namespace Tarsk::Audio::Plugin
{

using DataModel::ICaptureParam;
using DataModel::GUIWidgets::CGUIParamTextControl;
using DataModel::GUIWidgets::CGUISysParamCheckBox;
using DataModel::GUIWidgets::CGUISysParamDropDownList;
using DataModel::GUIWidgets::CGUISysParamTextEditBox;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

namespace
{

// In the order of a received curve's index. "Linear" is at index 6 of 0 to 12, the exact middle,
// so it keeps its place when the list is reversed for an output.
const char* const kCurveTitles[kMIDICurveCount] = {"Fast 5", "Fast 4", "Fast 3", "Fast 2", "Fast 1",
                                                   "Fast",   "Linear", "Slow",   "Slow 1", "Slow 2",
                                                   "Slow 3", "Slow 4", "Slow 5"};

constexpr int32_t kContainerColor = 3;
constexpr int32_t kBoldWeight = 700;

using CLearnWrapper = DataModel::TCaptureValueWrapper<CMIDILearner, IConstParamInfo, CParamInfo, bool, bool>;

// Blanks the texts and sets the type, range and default of a wrapper's descriptor. The callers run
// it before they expose the wrapper, so the model gets a parameter whose range is already
// complete.
void SetRange(CParamInfo& info, uint32_t type, double min, double max, double defaultValue)
{
    info.SetName("");
    info.SetUnit("");
    info.SetComment("");
    info.SetType(type);
    info.SetMin(min);
    info.SetMax(max);
    info.SetDefault(defaultValue);
}

Layout::CLayoutOptions TopAligned()
{
    Layout::CLayoutOptions options;
    options.SetVAlign(Core::Align::kTop);
    return options;
}

}  // namespace

// The range test comes before the lookup, so -1 or 13 gives null and not a read outside the table.
// The index is taken in the received order: 0 is "Fast 5" here, although an output's list shows
// "Slow 5" at that position.
const char* GetControlCurveTitle(int32_t curve)
{
    return curve >= 0 && curve < kMIDICurveCount ? kCurveTitles[curve] : nullptr;
}

// Only the names are reversed for an output; the item positions still run from 0 to 12 like the
// curve parameter. With 13 curves, item 0 of an output shows title 12, "Slow 5", and item 12 shows
// title 0, "Fast 5".
void FillCurveList(CGUISysParamDropDownList& list, bool isOutput)
{
    for (int32_t i = 0; i < kMIDICurveCount; ++i)
        list.AddItem(kCurveTitles[isOutput ? kMIDICurveCount - 1 - i : i]);
}

void SetUpRangeText(CGUIParamTextControl& text, const IConstParamInfo& paramInfo, const Graphics::IFont& font)
{
    const char* unit = paramInfo.GetUnit();
    auto& converter = text.GetTextViewer().GetConverter();
    // A null unit and an empty one are treated alike: the shorter template leaves no stray space
    // after the number.
    converter.SetTemplate(unit && *unit ? "{text_value} {unit}" : "{text_value}");
    converter.SetUseSIPrefixes(true);
    Graphics::CTextDrawer& drawer = text.GetTextGraphics().GetDrawer();
    drawer.SetFont(&font);
    Graphics::CTextFormat format;
    format.flags = Graphics::CTextFormat::kSingleLine;
    format.vAlign = Graphics::CTextFormat::kVCenter;
    format.hAlign = Graphics::CTextFormat::kRight;
    drawer.SetTextFormat(format);
    // Comes after the template, font and format are set, so that the text is made again with them
    // and does not keep the form it had when the control was constructed.
    text.GetTextViewer().UpdateText();
    text.SetTextSize(70, -1);
    text.SetPixelRange(100);
    GUI::CCursor cursor(GUI::GUIUtils::CreateStandardCursor(GUI::kCursorSizeV));
    text.SetCursor(&cursor);
}

// The model is filled in the body, when all members exist, because the "learn" wrapper takes the
// address of m_Learner and its event provider.
CGUIControlSetupDialog::CGUIControlSetupDialog(IMIDICCSetting& setting, const IConstMIDICCMessage& messageSource,
                                               const IConstParamInfo& paramInfo, Core::ICapture& capture,
                                               bool isOutput)
    : CWidgetEventsTarget(&m_EventsHandler),
      m_MessageSource(messageSource),
      m_Setting(setting),
      m_ParamInfo(paramInfo),
      m_Capture(capture),
      m_bIsOutput(isOutput),
      m_Model(nullptr, nullptr, nullptr, nullptr),
      m_Learner(m_MessageSource, m_Setting, false),
      m_BeginCommand(this, &CGUIControlSetupDialog::OnBeginEdit),
      m_EndCommand(this, &CGUIControlSetupDialog::OnEndEdit),
      m_NotifyChangeCommand(this, &CGUIControlSetupDialog::NotifyChange)
{
    AddModelObjects();
}

// The window is destroyed here, while the members that OnClose works on still exist; in a base
// class destructor they would be gone. ReleaseControls may then run a second time, which finds
// empty lists and a null container.
CGUIControlSetupDialog::~CGUIControlSetupDialog()
{
    if (IsCreated())
        Destroy();
    // The controls and the listeners go before the wrappers they are bound to.
    ReleaseControls();
    // Must not be left to the member destructors: m_Learner is declared after m_Model and so dies
    // before it, while the "learn" wrapper in the model still points at the learner.
    m_Model.Clear();
}

// Gives every field that the dialog edits a parameter with an identifier, by which BuildControls
// finds it again. The wrappers of the setting share its one changed event, so a value written from
// elsewhere can reach an open control too.
void CGUIControlSetupDialog::AddModelObjects()
{
    using namespace DataModel::Objects;
    Core::IEventProvider* changed = m_Setting.GetChangedEventProvider();
    auto addBool = [&](const char* id, bool (IMIDICCSetting::*getter)() const, void (IMIDICCSetting::*setter)(bool)) {
        auto* wrapper = new CMIDICCSettingBoolWrapper(&m_Setting, getter, setter, nullptr, nullptr, changed);
        SetRange(wrapper->GetInfo(), kParamTypeBoolean, 0, 1, 0);
        m_Model.ExposeDisconnectableParam(id, wrapper, nullptr, 1);
    };
    auto addInt = [&](const char* id, int32_t (IMIDICCSetting::*getter)() const,
                      void (IMIDICCSetting::*setter)(int32_t), double min, double max, double defaultValue) {
        auto* wrapper = new CMIDICCSettingIntWrapper(&m_Setting, getter, setter, nullptr, nullptr, changed);
        SetRange(wrapper->GetInfo(), kParamTypeInteger, min, max, defaultValue);
        m_Model.ExposeDisconnectableParam(id, wrapper, nullptr, 1);
    };
    // A bound lives on the parameter's own scale, so its descriptor is a copy of the parameter's
    // with another default. For a parameter from -24 to 24 both bounds run from -24 to 24, with
    // -24 as the default of "min" and 24 as that of "max".
    auto addBound = [&](const char* id, double (IMIDICCSetting::*getter)() const,
                        void (IMIDICCSetting::*setter)(double), double defaultValue) {
        auto* wrapper = new CMIDICCSettingDoubleWrapper(&m_Setting, getter, setter, nullptr, nullptr, changed);
        wrapper->GetInfo().CopyFrom(m_ParamInfo);
        wrapper->GetInfo().SetDefault(defaultValue);
        m_Model.ExposeDisconnectableParam(id, wrapper, nullptr, 1);
    };

    // BuildControls asks for this identifier under the same test, so a dialog for an input has
    // neither the parameter nor its column.
    if (m_bIsOutput)
        addBool("automationEnabled", &IMIDICCSetting::IsAutomationEnabled, &IMIDICCSetting::SetAutomationEnabled);
    addBool("midiEnabled", &IMIDICCSetting::IsMIDIEnabled, &IMIDICCSetting::SetMIDIEnabled);
    // Channel 0 (any channel) only makes sense for what is received.
    addInt("channel", &IMIDICCSetting::GetChannel, &IMIDICCSetting::SetChannel, m_bIsOutput ? 1 : 0, 16,
           m_bIsOutput ? 1 : 0);
    addInt("number", &IMIDICCSetting::GetNumber, &IMIDICCSetting::SetNumber, 0, 127, 65);
    addInt("curve", &IMIDICCSetting::GetCurve, &IMIDICCSetting::SetCurve, 0, kMIDICurveCount - 1, kMIDICurveLinear);
    addBound("min", &IMIDICCSetting::GetMin, &IMIDICCSetting::SetMin, m_ParamInfo.GetMin());
    addBound("max", &IMIDICCSetting::GetMax, &IMIDICCSetting::SetMax, m_ParamInfo.GetMax());

    // Unlike the others, this wrapper works on the learner and not on the setting, so it needs the
    // learner's own event to follow learning that is switched off by ReleaseControls.
    auto* learn = new CLearnWrapper(&m_Learner, &CMIDILearner::IsEnabled, &CMIDILearner::SetEnabled, nullptr, nullptr,
                                    m_Learner.GetEnableEventProvider());
    SetRange(learn->GetInfo(), kParamTypeBoolean, 0, 1, 0);
    m_Model.ExposeDisconnectableParam("learn", learn, nullptr, 1);
}

// The buttons can be removed only once there is a window, hence after the creation and not when it
// fails.
bool CGUIControlSetupDialog::CreateInNativeWindow(void* pOwnerWindow)
{
    if (!CreateAsUtilityWindow(pOwnerWindow))
        return false;
    RemoveWindowButton(kButtonMiniaturize);
    RemoveWindowButton(kButtonZoom);
    return true;
}

// The label is owned by m_Labels; the root is told not to own it. Needs m_pContainerRoot, which
// OnOpen sets before it builds the header.
GUI::ILightWidget& CGUIControlSetupDialog::AddLabel(const char* text, const Graphics::IFont& font)
{
    auto* label = new GUI::LightWidgets::CTextLightWidget(true);
    label->m_Drawer.SetFont(&font);
    label->m_Drawer.SetAutoSize(true);
    label->m_Text.SetValue(text);
    m_Labels.emplace_back(label);
    m_pContainerRoot->AddChild(label, false);
    return *label;
}

// Makes one cell for each column, with up to two labels stacked in it. An output has 10 columns
// and an input 9, the same numbers and order as the cells that BuildControls adds.
void CGUIControlSetupDialog::BuildHeader(Layout::CTableLayoutCell& table, const Graphics::IFont& bold,
                                         const Graphics::IFont& normal)
{
    struct SHeader
    {
        const char* top;
        const char* bottom;
        bool bottomBold;
    };
    std::vector<SHeader> headers;
    if (m_bIsOutput)
        headers.push_back({"Enable", "Autom.", true});
    headers.push_back({"Enable", "MIDI", true});
    headers.push_back({"Channel", m_bIsOutput ? "(1-16)" : "(0-16)", false});
    headers.push_back({"CC", "(0-127)", false});
    // These three blank headers stand above the "Learn" button and the two empty cells of the
    // control row. They still get a cell, as without it "Response", "Min" and "Max" would move
    // away from their controls.
    headers.push_back({nullptr, nullptr, false});
    headers.push_back({nullptr, nullptr, false});
    headers.push_back({nullptr, nullptr, false});
    headers.push_back({"Control", "Response", true});
    headers.push_back({"Control", "Min", true});
    headers.push_back({"Control", "Max", true});

    table.AddRow(Layout::CTableLayoutCell::SRowDescriptor());
    for (const SHeader& header : headers)
    {
        auto* cell = new Layout::CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kVertical);
        for (const char* text : {header.top, header.bottom})
        {
            if (!text)
                continue;
            // Compares pointers, not text: the upper line is bold in every header, the lower one
            // only where bottomBold says so.
            const Graphics::IFont& font = text == header.top || header.bottomBold ? bold : normal;
            cell->AddChild(new GUI::CLightWidgetLayoutCell(&AddLabel(text, font), 0, 0, 0, Layout::kVertical),
                           Layout::CLayoutOptions(), true);
        }
        table.AddChild(cell, TopAligned(), true);
    }
}

// Fills the second row from left to right, so the order of the calls at the end is the order of
// the columns. A control whose identifier is not in the model is left out together with its cell.
void CGUIControlSetupDialog::BuildControls(Layout::CTableLayoutCell& table, const Graphics::IFont& normal)
{
    GUI::IWidget* pContainer = m_pContainer.get();
    auto find = [this](const char* id) {
        return AppEngine::FindObjectById<ICaptureParam>(m_Model.GetObjects(), id, true, "parameter");
    };
    // PlaceControl reads the size of the control at this moment, so a control has to be sized and
    // created before it comes here.
    auto placeNative = [&](GUI::IWidget* control, const Core::IConstCapture* capture) {
        PlaceControl(table, *control);
        Listen(capture);
    };
    // The title is used only for a push-like box, so the plain boxes, named by their column
    // header, pass null.
    auto addCheckBox = [&](const char* id, const char* title, bool pushLike) {
        ICaptureParam* param = find(id);
        if (!param)
            return;
        auto* box = new CGUISysParamCheckBox(param);
        m_NativeControls.emplace_back(box);
        if (pushLike)
        {
            box->SetPushLike(true);
            box->SetText(title);
            box->SetSize(Core::C2DSize(60, 25));
        }
        box->Create(pContainer);
        box->Redraw();
        placeNative(box, param);
    };
    auto addEditBox = [&](const char* id) {
        ICaptureParam* param = find(id);
        if (!param)
            return;
        auto* edit = new CGUISysParamTextEditBox(param);
        m_NativeControls.emplace_back(edit);
        // Shows the bare number. The text was made before the template changed, hence the update
        // that follows.
        edit->GetTextControl().GetConverter().SetTemplate("{value}");
        edit->GetTextControl().UpdateText();
        edit->SetSize(Core::C2DSize(30, 20));
        edit->Create(pContainer);
        placeNative(edit, param);
    };
    auto addEmpty = [&]() {
        table.AddChild(new Layout::CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kVertical), Layout::CLayoutOptions(),
                       true);
    };
    auto addTextControl = [&](const char* id) {
        ICaptureParam* param = find(id);
        if (!param)
            return;
        auto* text = new CGUIParamTextControl(param, false);
        m_LightControls.emplace_back(text);
        SetUpRangeText(*text, m_ParamInfo, normal);
        m_pContainerRoot->AddChild(text, false);
        table.AddChild(new GUI::CLightWidgetLayoutCell(text, 0, 0, 0, Layout::kVertical), Layout::CLayoutOptions(),
                       true);
        Listen(param);
    };

    table.AddRow(Layout::CTableLayoutCell::SRowDescriptor());
    if (m_bIsOutput)
        addCheckBox("automationEnabled", nullptr, false);
    addCheckBox("midiEnabled", nullptr, false);
    addEditBox("channel");
    addEditBox("number");
    addCheckBox("learn", "Learn", true);
    addEmpty();
    addEmpty();
    if (ICaptureParam* curve = find("curve"))
    {
        auto* list = new CGUISysParamDropDownList(curve, false);
        m_NativeControls.emplace_back(list);
        list->SetFont(&normal);
        list->SetSize(Core::C2DSize(72, 22));
        list->Create(pContainer);
        // The list is filled after Create, as FillCurveList expects a created list, and redrawn
        // once the items are there to show.
        FillCurveList(*list, m_bIsOutput);
        list->Redraw();
        placeNative(list, curve);
    }
    addTextControl("min");
    addTextControl("max");
}

// Two commands hang on the begin event: one begins the outside capture, the other raises the
// change event. The end event only ends the capture. The source is remembered in m_Listened,
// without which ReleaseControls could not take the listeners off again.
void CGUIControlSetupDialog::Listen(const Core::IConstCapture* pCapture)
{
    if (!pCapture)
        return;
    pCapture->GetBeginCaptureEventProvider()->AddListener(m_BeginCommand);
    pCapture->GetBeginCaptureEventProvider()->AddListener(m_NotifyChangeCommand);
    pCapture->GetEndCaptureEventProvider()->AddListener(m_EndCommand);
    m_Listened.push_back(pCapture);
}

bool CGUIControlSetupDialog::OnOpen(const GUI::IWindowCreateEvent& event)
{
    SetCloseOnEscape(true);
    // What is set is kept as it is set: Return closes the window as its one answer.
    SetCloseOnReturn(true);
    if (!CWidgetEventsTarget::OnOpen(event))
        return false;
    const std::string title = std::string("\"") + (m_ParamInfo.GetName() ? m_ParamInfo.GetName() : "") +
                              "\" - MIDI & Automation Setttings";
    SetTitle(title.c_str());
    GUI::IWidget* pContent = GetContentWidget();
    if (!pContent)
        return false;
    // Drops what an earlier opening may have left, so that controls and listeners are not doubled.
    ReleaseControls();

    // The cells are needed only to work out positions: the tree hangs on this local object and
    // goes when the method returns, while the controls stay where they were put.
    GUI::CWidgetLayoutCell outer(pContent, 0, 0, 0, Layout::kVertical);
    outer.SetAutoWidth(true);
    outer.SetAutoHeight(true);

    const Graphics::CRGBColor background = Graphics::CRGBColor::FromPacked(GUI::GUIUtils::GetSystemColor(kContainerColor));
    auto* root = new GUI::LightWidgets::CGraphicsLightWidget(new Graphics::CColorDrawer(background, true), true);
    m_pContainerRoot = root;
    m_pContainer = std::make_unique<GUI::CLightWidgetAdapter>(root, true);
    if (!m_pContainer->Create(pContent))
        return false;
    auto* inner = new GUI::CWidgetLayoutCell(m_pContainer.get(), 10, 10, 0, Layout::kVertical);
    inner->SetAutoWidth(true);
    inner->SetAutoHeight(true);
    outer.AddChild(inner, Layout::CLayoutOptions(), true);
    auto* table = new Layout::CTableLayoutCell(0, 0, 0, 0, 10, 5);
    inner->AddChild(table, Layout::CLayoutOptions(), true);

    Graphics::CFont normal(Graphics::GetDefaultFontDescription());
    Graphics::CFont bold(Graphics::GetDefaultFontDescription());
    bold.GetDescription().SetWeight(kBoldWeight);
    BuildHeader(*table, bold, normal);
    BuildControls(*table, normal);

    // Has to be last, when the table holds all its cells.
    outer.UpdateLayoutAt(pContent->GetPosition());
    return true;
}

void CGUIControlSetupDialog::OnClose(const GUI::IEvent& event)
{
    CWidgetEventsTarget::OnClose(event);
    ReleaseControls();
}

// Stops learning and takes the listeners off while the parameters and controls are intact. The
// root then lets go of its children before the lists delete them, and the native controls go
// before the container they were created in. The root pointer is cleared last, since the container
// owned what it points to.
void CGUIControlSetupDialog::ReleaseControls()
{
    m_Learner.SetEnabled(false);
    for (const Core::IConstCapture* capture : m_Listened)
    {
        capture->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_BeginCommand);
        capture->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_NotifyChangeCommand);
        capture->GetEndCaptureEventProvider()->RemoveAllListeners(&m_EndCommand);
    }
    m_Listened.clear();
    if (m_pContainerRoot)
        m_pContainerRoot->RemoveAllChildren();
    m_LightControls.clear();
    m_Labels.clear();
    m_NativeControls.clear();
    m_pContainer.reset();
    m_pContainerRoot = nullptr;
}

}  // namespace Tarsk::Audio::Plugin
