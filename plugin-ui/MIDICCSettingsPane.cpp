/*
 * Builds a scrollable table with one row of MIDI controller settings per parameter, plus a row on
 * top that sets a column for all of them. Each cell edits a wrapper parameter that reads and
 * writes one property of a setting, so an edit reaches the setting at once. Links between these
 * parameters carry the rest: from the top row to the rows below, from one learn button to the
 * others, and from the use-default flag to the enabled state of the controls. The page is built on
 * opening and torn down by ReleaseContent, whose order matters because wrappers, links and
 * controls refer to one another. While the page is open, incoming controller messages go to
 * OnMessage, which fills the row that is learning.
 */
#include "plugin-ui/MIDICCSettingsPane.h"

#include "SkinEngine/CaptureValueWrapper.h"
#include "datamodel/Disconnect.h"
#include "datamodel/CaptureObjects.h"
#include "gui/GUIUtils.h"
#include "gui/TextLightWidget.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Font.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "gui/layout/TableLayoutCell.h"
#include "plugin-ui/ControlPlacement.h"
#include "plugin-ui/ControlSetupDialog.h"
#include "plugin-ui/publication/PluginValueWrappers.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/GUIParamTextControl.h"
#include "widgets/SysParamControls.h"

namespace Tarsk::Audio::Plugin
{

using DataModel::ICaptureParam;
using DataModel::IConstCaptureParam;
using DataModel::GUIWidgets::CGUIParamTextControl;
using DataModel::GUIWidgets::CGUISysParamCheckBox;
using DataModel::GUIWidgets::CGUISysParamDropDownList;
using DataModel::GUIWidgets::CGUISysParamTextEditBox;
using DataModel::Objects::CCaptureParam;
using DataModel::Objects::CCaptureParamLink;
using DataModel::Objects::CMultipleCaptureParamLink;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;
using DataModel::Objects::kParamTypeBoolean;
using DataModel::Objects::kParamTypeInteger;

namespace
{

constexpr int32_t kContentColor = 3;
constexpr int32_t kHeaderWeight = 700;

using CEnableWrapper = DataModel::TCaptureValueWrapper<Core::IEnable, IConstParamInfo, CParamInfo, bool, bool>;
using CUseDefaultWrapper =
    DataModel::TCaptureValueWrapper<Core::TIValue<bool>, IConstParamInfo, CParamInfo, bool, bool>;

void SetParamRange(CParamInfo& info, uint32_t type, double min, double max, double defaultValue)
{
    info.SetName("");
    info.SetUnit("");
    info.SetComment("");
    info.SetType(type);
    info.SetMin(min);
    info.SetMax(max);
    info.SetDefault(defaultValue);
}

// Makes a parameter that belongs to no setting and just holds its own value, as the all-parameters
// row and the learn buttons need. The caller owns the result and hands it to Keep.
CCaptureParam* NewFreeParam(uint32_t type, double min, double max, double defaultValue)
{
    auto* param = new CCaptureParam();
    SetParamRange(param->GetInfo(), type, min, max, defaultValue);
    param->SetValue(defaultValue);
    return param;
}

Layout::CLayoutOptions Aligned(Core::Align::EHAlign hAlign, Core::Align::EVAlign vAlign)
{
    Layout::CLayoutOptions options;
    options.SetHAlign(hAlign);
    options.SetVAlign(vAlign);
    return options;
}

}  // namespace

// Gives 0 whatever the sources hold, so what the learn link passes on can switch a learn button
// off but not on.
double CMIDICCSettingsPane::MuxZero(DataModel::Objects::TMuxValuesIterator&) { return 0.0; }

CMIDICCSettingsPane::CMIDICCSettingsPane(const IConstMIDICCMessage& messageSource,
                                         const std::vector<const IConstCaptureParam*>& params,
                                         IMIDICCSettings& settings, Core::TIValue<bool>* useDefault)
    : CWidgetEventsTarget(&m_EventsHandler),
      m_Params(params),
      m_Settings(settings),
      m_MessageSource(messageSource),
      m_pUseDefault(useDefault),
      m_MessageListener(this, &CMIDICCSettingsPane::OnMessage)
{
    SetHorizontalLineScroll(5);
    SetVerticalLineScroll(20);
}

CMIDICCSettingsPane::~CMIDICCSettingsPane()
{
    // Covers a pane that goes without OnClose: the message source outlives the page and must not
    // keep a listener into it.
    ReleaseContent();
}

// The link belongs to m_MultipleLinks; the returned pointer is borrowed and ends with
// ReleaseContent.
CMultipleCaptureParamLink* CMIDICCSettingsPane::NewLink(bool connected, bool refresh)
{
    auto* link = new CMultipleCaptureParamLink();
    link->m_modifyOnly = !refresh;
    link->Enable(connected);
    m_MultipleLinks.emplace_back(link);
    return link;
}

// Takes ownership and returns the same pointer, so that a new parameter can be stored and used in
// one expression. Controls and links borrow it until ReleaseContent.
ICaptureParam* CMIDICCSettingsPane::Keep(ICaptureParam* param)
{
    m_ModelObjects.emplace_back(param);
    return param;
}

// Wraps the control's enabled state as a 0 to 1 parameter and makes it a target of the global
// link. That link is reversed: flag 1 gives enabled 0, flag 0 gives enabled 1. BuildPage has to
// make the link before the first control, or the control is left untied here.
void CMIDICCSettingsPane::TieEnabled(Core::IEnable& control)
{
    if (!m_pUseDefault || !m_pGlobalLink)
        return;
    auto* wrapper = new CEnableWrapper(&control, &Core::IEnable::IsEnabled, &Core::IEnable::Enable, nullptr, nullptr,
                                       control.GetEnableEventProvider());
    SetParamRange(wrapper->GetInfo(), kParamTypeBoolean, 0, 1, 0);
    Keep(wrapper);
    m_pGlobalLink->AddTarget(wrapper);
}

// The label is owned by m_LightWidgets and merely shown by the content root, so ReleaseContent
// takes it out of the root before deleting it.
GUI::ILightWidget& CMIDICCSettingsPane::AddLabel(const char* text, const Graphics::IFont& font)
{
    auto* label = new GUI::LightWidgets::CTextLightWidget(true);
    label->m_Drawer.SetFont(&font);
    label->m_Drawer.SetAutoSize(true);
    label->m_Text.SetValue(text);
    m_LightWidgets.emplace_back(label);
    m_pContentRoot->AddChild(label, false);
    return *label;
}

// Takes ownership of the control, creates it inside the content view, places it in the next table
// cell and ties it to the use-default flag. The content view must exist by then, and the order of
// calls decides the column.
template <class TControl>
TControl* CMIDICCSettingsPane::AddNative(TControl* control, Layout::CTableLayoutCell& table)
{
    m_NativeControls.emplace_back(control);
    control->Create(m_pContent.get());
    PlaceControl(table, *control);
    TieEnabled(*control);
    return control;
}

GUI::IWidget* CMIDICCSettingsPane::AddCheckBox(ICaptureParam* param, Layout::CTableLayoutCell& table, bool learn)
{
    auto* box = new CGUISysParamCheckBox(param);
    if (learn)
    {
        // A learn button is a check box that stays pressed while its row waits for a controller.
        // Text and size are set before AddNative creates and places it.
        box->SetPushLike(true);
        box->SetText("Learn");
        box->SetSize(Core::C2DSize(60, 25));
    }
    AddNative(box, table);
    box->Redraw();
    return box;
}

GUI::IWidget* CMIDICCSettingsPane::AddEditBox(ICaptureParam* param, Layout::CTableLayoutCell& table)
{
    auto* edit = new CGUISysParamTextEditBox(param);
    edit->GetTextControl().GetConverter().SetTemplate("{value}");
    edit->GetTextControl().UpdateText();
    edit->SetSize(Core::C2DSize(30, 20));
    return AddNative(edit, table);
}

GUI::IWidget* CMIDICCSettingsPane::AddCurveList(ICaptureParam* param, Layout::CTableLayoutCell& table,
                                                const Graphics::IFont& font)
{
    auto* list = new CGUISysParamDropDownList(param, false);
    list->SetFont(&font);
    list->SetSize(Core::C2DSize(72, 22));
    AddNative(list, table);
    // The entries go in once AddNative has created the native list, and depend on whether the page
    // is for outputs; the redraw then shows the current curve.
    FillCurveList(*list, m_bIsOutput);
    list->Redraw();
    return list;
}

// Fills columns that have no control in this row. Cells follow one another from left to right, so
// a missing filler would shift the rest of the row under the wrong headers.
void CMIDICCSettingsPane::AddEmpty(Layout::CTableLayoutCell& table, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        table.AddChild(new Layout::CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kVertical), Layout::CLayoutOptions(),
                       true);
}

bool CMIDICCSettingsPane::OnOpen(const GUI::IWindowCreateEvent& event)
{
    CWidgetEventsTarget::OnOpen(event);
    // Clears what an earlier opening may have left, so that rows and links are not built twice.
    ReleaseContent();
    BuildPage();
    return true;
}

void CMIDICCSettingsPane::OnClose(const GUI::IEvent& event)
{
    CWidgetEventsTarget::OnClose(event);
    ReleaseContent();
}

void CMIDICCSettingsPane::BuildPage()
{
    const bool out = m_bIsOutput;
    // Inputs accept channel 0, which stands for any channel, while outputs have to name one: the
    // range is 0 to 16 or 1 to 16. The same minimum is the default.
    const double channelMin = out ? 1 : 0;

    // Each learn parameter is added to this link as both source and target, so that pressing one
    // button releases the others and a single row learns at a time.
    CMultipleCaptureParamLink* learnLink = NewLink(true, false);
    learnLink->SetMuxFunction(&MuxZero);

    const Graphics::CRGBColor background =
        Graphics::CRGBColor::FromPacked(GUI::GUIUtils::GetSystemColor(kContentColor));
    // The root goes to the adapter, which deletes it; m_pContentRoot is a borrowed pointer and is
    // reset together with the adapter.
    auto* root = new GUI::LightWidgets::CGraphicsLightWidget(new Graphics::CColorDrawer(background, true), true);
    m_pContentRoot = root;
    m_pContent = std::make_unique<GUI::CLightWidgetAdapter>(root, true);
    m_pContent->Create(this);
    SetContent(m_pContent.get(), false);

    // The layout cells live only during this method: they work out the positions once, and the
    // widgets stay where they were put.
    Layout::CGroupLayoutCell page(0, 0, 15, 5, 15, Layout::kVertical);
    page.SetAutoWidth(true);
    page.SetAutoHeight(true);

    // Made before any control, because TieEnabled needs it. Without a use-default flag it gets
    // neither source nor targets.
    m_pGlobalLink = NewLink(true, true);
    m_pGlobalLink->SetReverse(true);

    Graphics::CFont normal(Graphics::GetDefaultFontDescription());
    Graphics::CFont bold(Graphics::GetDefaultFontDescription());
    bold.GetDescription().SetWeight(kHeaderWeight);
    Graphics::CFont boldItalic(Graphics::GetDefaultFontDescription());
    boldItalic.GetDescription().SetWeight(kHeaderWeight);
    boldItalic.GetDescription().SetItalic(true);

    if (m_pUseDefault)
    {
        auto* useGlobal = new CUseDefaultWrapper(m_pUseDefault, &Core::TIConstValue<bool>::GetValue,
                                                 &Core::TIValue<bool>::SetValue, nullptr, nullptr,
                                                 m_pUseDefault->GetValueChangedEventProvider());
        SetParamRange(useGlobal->GetInfo(), kParamTypeBoolean, 0, 1, 0);
        Keep(useGlobal);
        m_pGlobalLink->AddSource(useGlobal);
        auto* group = new Layout::CGroupLayoutCell(0, 0, 0, 0, 5, Layout::kHorizontal);
        auto* box = new CGUISysParamCheckBox(useGlobal);
        // Created by hand rather than through AddNative, which would tie it to its own value: once
        // checked, the box would be disabled and could not be unchecked.
        m_NativeControls.emplace_back(box);
        box->Create(m_pContent.get());
        box->Redraw();
        m_pUseGlobalBox = box;
        PlaceControl(*group, *box);
        group->AddChild(new GUI::CLightWidgetLayoutCell(&AddLabel("Use global setting", normal), 0, 0, 0,
                                                        Layout::kVertical),
                        Layout::CLayoutOptions(), true);
        page.AddChild(group, Aligned(Core::Align::kLeft, Core::Align::kVCenter), true);
    }

    auto* table = new Layout::CTableLayoutCell(0, 0, 0, 0, 10, 5);
    page.AddChild(table, Layout::CLayoutOptions(), true);

    // Header.
    struct SHeader
    {
        const char* top;
        const char* bottom;
        bool bottomBold;
    };
    // One entry per column, with null texts for columns that have no heading. Outputs have 12
    // columns, inputs 11 because they lack the automation one; the rows below must add their cells
    // in the same order.
    std::vector<SHeader> headers = {{"Parameter Name", nullptr, true}, {nullptr, nullptr, false}};
    if (out)
        headers.push_back({"Enable", "Autom.", true});
    headers.push_back({"Enable", "MIDI", true});
    headers.push_back({"Channel", out ? "(1-16)" : "(0-16)", false});
    headers.push_back({"CC", "(0-127)", false});
    for (int32_t i = 0; i < 3; ++i)
        headers.push_back({nullptr, nullptr, false});
    headers.push_back({"Control", "Response", true});
    headers.push_back({"Control", "Min", true});
    headers.push_back({"Control", "Max", true});
    table->AddRow(Layout::CTableLayoutCell::SRowDescriptor());
    for (const SHeader& header : headers)
    {
        auto* cell = new Layout::CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kVertical);
        // The comparison is of pointers and tells the first line from the second. The first is
        // bold, the second only on request: "Channel" is bold, "(0-16)" below it is not.
        for (const char* text : {header.top, header.bottom})
            if (text)
                cell->AddChild(new GUI::CLightWidgetLayoutCell(
                                   &AddLabel(text, text == header.top || header.bottomBold ? bold : normal), 0, 0,
                                   0, Layout::kVertical),
                               Layout::CLayoutOptions(), true);
        table->AddChild(cell, Aligned(Core::Align::kCenter, Core::Align::kTop), true);
    }

    // The all-parameters row.
    table->AddRow(Layout::CTableLayoutCell::SRowDescriptor());
    // The row added just before stays empty; the cells that follow go into this one.
    table->AddRow(Layout::CTableLayoutCell::SRowDescriptor());
    table->AddChild(
        new GUI::CLightWidgetLayoutCell(&AddLabel("All Parameters ", boldItalic), 0, 0, 0, Layout::kVertical),
        Aligned(Core::Align::kLeft, Core::Align::kVCenter), true);
    AddEmpty(*table, 1);
    CMultipleCaptureParamLink* allAutomation = nullptr;
    if (out)
    {
        // The pattern of this row: a free parameter is the source of a link, and the wrapper of
        // each parameter row is added later as a target. One edit up here is thus written to all
        // the settings shown.
        ICaptureParam* all = Keep(NewFreeParam(kParamTypeBoolean, 0, 1, 0));
        m_AllRow.automation = AddCheckBox(all, *table, false);
        allAutomation = NewLink(true, false);
        allAutomation->AddSource(all);
    }
    ICaptureParam* allMIDI = Keep(NewFreeParam(kParamTypeBoolean, 0, 1, 0));
    m_AllRow.midi = AddCheckBox(allMIDI, *table, false);
    CMultipleCaptureParamLink* allMIDILink = NewLink(true, false);
    allMIDILink->AddSource(allMIDI);
    ICaptureParam* allChannel = Keep(NewFreeParam(kParamTypeInteger, channelMin, 16, channelMin));
    m_AllRow.channel = AddEditBox(allChannel, *table);
    CMultipleCaptureParamLink* allChannelLink = NewLink(true, false);
    allChannelLink->AddSource(allChannel);
    // Skips the CC column and the three without a heading, so that the curve list lands under
    // "Control Response". Controller numbers and learning have no all-parameters control.
    AddEmpty(*table, 4);
    ICaptureParam* allCurve = Keep(NewFreeParam(kParamTypeInteger, 0, kMIDICurveCount - 1, kMIDICurveLinear));
    m_AllRow.curve = AddCurveList(allCurve, *table, normal);
    CMultipleCaptureParamLink* allCurveLink = NewLink(true, false);
    allCurveLink->AddSource(allCurve);

    Layout::CTableLayoutCell::SRowDescriptor spacer;
    spacer.height = 5;
    table->AddRow(spacer);

    // One row per parameter.
    const int32_t count = std::min<int32_t>(m_Settings.GetCount(), int32_t(m_Params.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        IMIDICCSetting& setting = m_Settings.Get(i);
        const IConstCaptureParam* param = m_Params[size_t(i)];
        const IConstParamInfo& info = param->GetInfo();
        Core::IEventProvider* changed = setting.GetChangedEventProvider();
        SRow row;
        table->AddRow(Layout::CTableLayoutCell::SRowDescriptor());

        SLearning learning;

        table->AddChild(new GUI::CLightWidgetLayoutCell(&AddLabel(info.GetName() ? info.GetName() : "", normal), 0,
                                                        0, 0, Layout::kVertical),
                        Aligned(Core::Align::kLeft, Core::Align::kVCenter), true);
        AddEmpty(*table, 1);

        // These helpers wrap one property of the setting as a parameter, through its getter and
        // setter. The setting's change event is passed along so that changes made elsewhere, or by
        // the top row, show in the control too.
        auto addBool = [&](bool (IMIDICCSetting::*getter)() const, void (IMIDICCSetting::*setter)(bool)) {
            auto* wrapper = new CMIDICCSettingBoolWrapper(&setting, getter, setter, nullptr, nullptr, changed);
            SetParamRange(wrapper->GetInfo(), kParamTypeBoolean, 0, 1, 0);
            return Keep(wrapper);
        };
        auto addInt = [&](int32_t (IMIDICCSetting::*getter)() const, void (IMIDICCSetting::*setter)(int32_t),
                          double min, double max, double defaultValue) {
            auto* wrapper = new CMIDICCSettingIntWrapper(&setting, getter, setter, nullptr, nullptr, changed);
            SetParamRange(wrapper->GetInfo(), kParamTypeInteger, min, max, defaultValue);
            return Keep(wrapper);
        };
        auto addBound = [&](double (IMIDICCSetting::*getter)() const, void (IMIDICCSetting::*setter)(double),
                            double defaultValue) {
            auto* wrapper = new CMIDICCSettingDoubleWrapper(&setting, getter, setter, nullptr, nullptr, changed);
            // A bound is a value of the parameter itself, so it takes over the parameter's
            // description and range. Only the default differs: for a range of -12 to 12, Min
            // defaults to -12 and Max to 12.
            wrapper->GetInfo().CopyFrom(info);
            wrapper->GetInfo().SetDefault(defaultValue);
            return Keep(wrapper);
        };

        if (out)
        {
            ICaptureParam* automation =
                addBool(&IMIDICCSetting::IsAutomationEnabled, &IMIDICCSetting::SetAutomationEnabled);
            allAutomation->AddTarget(automation);
            row.automation = AddCheckBox(automation, *table, false);
        }
        ICaptureParam* midi = addBool(&IMIDICCSetting::IsMIDIEnabled, &IMIDICCSetting::SetMIDIEnabled);
        learning.midi = midi;
        allMIDILink->AddTarget(midi);
        row.midi = AddCheckBox(midi, *table, false);

        ICaptureParam* channel =
            addInt(&IMIDICCSetting::GetChannel, &IMIDICCSetting::SetChannel, channelMin, 16, channelMin);
        learning.channel = channel;
        allChannelLink->AddTarget(channel);
        row.channel = AddEditBox(channel, *table);

        ICaptureParam* number = addInt(&IMIDICCSetting::GetNumber, &IMIDICCSetting::SetNumber, 0, 127, 65);
        learning.number = number;
        row.number = AddEditBox(number, *table);

        ICaptureParam* learn = Keep(NewFreeParam(kParamTypeBoolean, 0, 1, 0));
        learnLink->AddSource(learn);
        learnLink->AddTarget(learn);
        learning.learn = learn;
        // Holds borrowed pointers to the row's parameters, through which OnMessage writes what was
        // learnt.
        m_Learning.push_back(learning);
        row.learn = AddCheckBox(learn, *table, true);

        AddEmpty(*table, 2);

        ICaptureParam* curve =
            addInt(&IMIDICCSetting::GetCurve, &IMIDICCSetting::SetCurve, 0, kMIDICurveCount - 1, kMIDICurveLinear);
        allCurveLink->AddTarget(curve);
        row.curve = AddCurveList(curve, *table, normal);

        // Min comes before Max, as in the header.
        for (const bool isMin : {true, false})
        {
            ICaptureParam* bound = isMin ? addBound(&IMIDICCSetting::GetMin, &IMIDICCSetting::SetMin, info.GetMin())
                                         : addBound(&IMIDICCSetting::GetMax, &IMIDICCSetting::SetMax, info.GetMax());
            auto* text = new CGUIParamTextControl(bound, false);
            SetUpRangeText(*text, info, normal);
            // A range text is a light widget, not a native control, so AddNative does not apply:
            // ownership, parent, cell and enable tie are set here one by one.
            m_LightWidgets.emplace_back(text);
            m_pContentRoot->AddChild(text, false);
            table->AddChild(new GUI::CLightWidgetLayoutCell(text, 0, 0, 0, Layout::kVertical),
                            Layout::CLayoutOptions(), true);
            TieEnabled(*text);
            (isMin ? row.min : row.max) = text;
        }
        m_Rows.push_back(row);
    }

    // The layout runs after the last row, when the column widths are known; its size becomes the
    // content size that the scrollers work with.
    page.UpdateLayoutAt(Core::C2DPoint(0, 0));
    m_pContent->SetSize(page.GetSize());
    SetVerticalScroller(true);
    SetHorizontalScroller(true);

    // A row that learns takes the next controller that arrives.
    m_MessageSource.GetChangedEventProvider()->AddListener(m_MessageListener);
    m_bListeningToMessages = true;
}

// Gives the message to the first row whose learn value is at least 0.5; with none learning,
// nothing changes. Controller 74 on channel 3 sets that row to channel 3, number 74 and MIDI
// enabled, then its learn value to 0. Writing to the parameters, not to the setting, keeps the
// controls in step.
void CMIDICCSettingsPane::OnMessage()
{
    for (SLearning& row : m_Learning)
    {
        if (!row.learn || row.learn->GetValue() < 0.5)
            continue;
        // Channel 0 of an input means any channel; a learned controller keeps the channel it came on.
        auto write = [](ICaptureParam* param, double value)
        {
            if (!param)
                return;
            // Each value is written as a capture of its own, begun and ended around it.
            param->BeginCapture();
            param->SetValue(value);
            param->EndCapture();
        };
        write(row.channel, m_MessageSource.GetChannel());
        write(row.number, m_MessageSource.GetNumber());
        // What was learnt works at once, and learning stops at the first controller.
        write(row.midi, 1);
        write(row.learn, 0);
        break;
    }
}

// Called on opening, on closing and from the destructor, so it has to cope with a page that is
// already gone: the flag and the null checks skip what was not built, and everything is left empty
// for the next BuildPage.
void CMIDICCSettingsPane::ReleaseContent()
{
    if (m_bListeningToMessages)
    {
        // Messages are stopped first, since OnMessage uses parameters that are deleted further
        // down.
        m_MessageSource.GetChangedEventProvider()->RemoveAllListeners(&m_MessageListener);
        m_bListeningToMessages = false;
    }
    m_Learning.clear();
    // The wrappers listen to the links and controls that go below: they let go first.
    for (auto& object : m_ModelObjects)
        if (auto* disconnectable = dynamic_cast<Core::IDisconnect*>(object.get()))
            disconnectable->Disconnect();
    for (auto& object : m_ConstModelObjects)
        if (auto* disconnectable = dynamic_cast<Core::IDisconnect*>(object.get()))
            disconnectable->Disconnect();
    for (auto& link : m_ParamLinks)
    {
        link->SetTarget(nullptr);
        link->Disconnect();
    }
    m_ParamLinks.clear();
    // All links let go before the first is deleted, while the parameters they refer to still
    // exist.
    for (auto& link : m_MultipleLinks)
        link->Disconnect();
    m_MultipleLinks.clear();
    m_pGlobalLink = nullptr;
    // The native controls go before the content view they were created in, and before the
    // parameters they edit.
    m_NativeControls.clear();
    // The root forgets its children before their owner deletes them; otherwise it would hold
    // pointers to dead widgets.
    if (m_pContentRoot)
        m_pContentRoot->RemoveAllChildren();
    m_LightWidgets.clear();
    if (m_pContent)
    {
        // The pane drops its pointer to the content before the content is deleted.
        SetContent(nullptr, false);
        m_pContent.reset();
    }
    m_pContentRoot = nullptr;
    // The parameters go after the links and controls that borrowed them.
    m_ModelObjects.clear();
    m_ConstModelObjects.clear();
    // The row records only borrow their controls, which are already deleted here, so they must not
    // be kept.
    m_Rows.clear();
    m_AllRow = SRow();
    m_pUseGlobalBox = nullptr;
}

}  // namespace Tarsk::Audio::Plugin
