/*
 * Runs the settings page for the skin file, the use of the global skin and the output refresh
 * rate. The constructor makes what lasts as long as the pane: labels, value wrappers, controls and
 * the link that switches the path controls. OnOpen creates the controls in the window, ties them
 * to that link and lays them out in rows; ReleaseContent undoes the ties and takes the labels off,
 * and runs before an opening, on closing and on destruction. The global skin and refresh rate
 * values are optional, and a null one leaves its row out.
 */
#include "plugin-ui/GeneralSettingsPane.h"

#include "SkinEngine/CaptureValueWrapper.h"
#include "core/FilePath.h"
#include "datamodel/Disconnect.h"
#include "gui/FileDialogs.h"
#include "gui/GUIUtils.h"
#include "gui/graphics/2DGraphics.h"
#include "gui/graphics/Font.h"
#include "gui/layout/GroupLayoutCell.h"
#include "gui/layout/LightWidgetLayoutCell.h"
#include "plugin-ui/ControlPlacement.h"
#include "widgets/FineEditDialogs.h"
#include "widgets/SysParamControls.h"

namespace Tarsk::Audio::Plugin
{

using DataModel::GUIWidgets::CGUISysParamCheckBox;
using DataModel::GUIWidgets::CGUISysParamTextEditBox;
using DataModel::Objects::CMultipleCaptureParamLink;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

namespace
{

constexpr int32_t kGeneralPaneColor = 3;

using CGeneralPaneEnableWrapper =
    DataModel::TCaptureValueWrapper<Core::IEnable, IConstParamInfo, CParamInfo, bool, bool>;
using CGeneralPaneBoolWrapper =
    DataModel::TCaptureValueWrapper<Core::TIValue<bool>, IConstParamInfo, CParamInfo, bool, bool>;
using CGeneralPaneRealWrapper =
    DataModel::TCaptureValueWrapper<Core::TIValue<double>, IConstParamInfo, CParamInfo, double, double>;

// Blanks the texts and sets type, range and default, so a new wrapper has a complete descriptor
// before a control or the link uses it.
void SetGeneralPaneRange(CParamInfo& info, uint32_t type, double min, double max, double defaultValue)
{
    info.SetName("");
    info.SetUnit("");
    info.SetComment("");
    info.SetType(type);
    info.SetMin(min);
    info.SetMax(max);
    info.SetDefault(defaultValue);
}

GUI::ILightWidget* NewGeneralPaneBackground()
{
    const Graphics::CRGBColor color =
        Graphics::CRGBColor::FromPacked(GUI::GUIUtils::GetSystemColor(kGeneralPaneColor));
    return new GUI::LightWidgets::CGraphicsLightWidget(new Graphics::CColorDrawer(color, true), true);
}

void SetUpGeneralPaneLabel(GUI::LightWidgets::CTextLightWidget& label, const char* text)
{
    Graphics::CFont font(Graphics::GetDefaultFontDescription());
    label.m_Drawer.SetFont(&font);
    label.m_Drawer.SetAutoSize(true);
    label.m_Text.SetValue(text);
}

Layout::CLayoutOptions LeftAlignedRow()
{
    Layout::CLayoutOptions options;
    options.SetHAlign(Core::Align::kLeft);
    return options;
}

}  // namespace

// The skin path is required, the two pointers may be null. Values that are given must outlive the
// pane, as the wrappers keep working on them until the destructor disconnects them.
CGeneralSettingsPane::CGeneralSettingsPane(DataModel::CCaptureText& skinPath, Core::TIValue<bool>* useGlobalSkin,
                                           Core::TIValue<double>* refreshRate)
    : CWidgetEventsTarget(&m_EventsHandler),
      m_BrowseCommand(this, &CGeneralSettingsPane::Browse),
      m_Content(NewGeneralPaneBackground(), true),
      m_SkinPath(skinPath),
      m_PathField(&skinPath),
      m_PathLabel(true),
      m_UseGlobalLabel(true),
      m_RefreshLabel(true),
      m_HzLabel(true)
{
    using namespace DataModel::Objects;
    m_BrowseButton.GetClickEvent().AddListener(m_BrowseCommand);
    SetUpGeneralPaneLabel(m_PathLabel, "Skin file path:");
    SetUpGeneralPaneLabel(m_UseGlobalLabel, "Use global skin");
    SetUpGeneralPaneLabel(m_RefreshLabel, "Output data refresh rate:");
    SetUpGeneralPaneLabel(m_HzLabel, "Hz");

    // Without this value there is no check box and no link, and TieEnabled then leaves the path
    // controls as they are.
    if (useGlobalSkin)
    {
        auto* param = new CGeneralPaneBoolWrapper(useGlobalSkin, &Core::TIConstValue<bool>::GetValue,
                                                  &Core::TIValue<bool>::SetValue, nullptr, nullptr,
                                                  useGlobalSkin->GetValueChangedEventProvider());
        SetGeneralPaneRange(param->GetInfo(), kParamTypeBoolean, 0, 1, 0);
        m_pUseGlobalParam.reset(param);
        m_pUseGlobalBox = std::make_unique<CGUISysParamCheckBox>(param);
        // The path controls are on exactly while the global skin is not used.
        m_pGlobalSkinLink = std::make_unique<CMultipleCaptureParamLink>();
        m_pGlobalSkinLink->m_modifyOnly = false;
        m_pGlobalSkinLink->Enable(true);
        m_pGlobalSkinLink->SetReverse(true);
        m_pGlobalSkinLink->AddSource(param);
    }
    // The rate is limited to 1 to 500 with 20 as the default; the "Hz" beside the field is a
    // separate label, so the descriptor has no unit.
    if (refreshRate)
    {
        auto* param = new CGeneralPaneRealWrapper(refreshRate, &Core::TIConstValue<double>::GetValue,
                                                  &Core::TIValue<double>::SetValue, nullptr, nullptr,
                                                  refreshRate->GetValueChangedEventProvider());
        SetGeneralPaneRange(param->GetInfo(), kParamTypeReal, 1, 500, 20);
        m_pRefreshParam.reset(param);
        m_pRefreshField = std::make_unique<CGUISysParamTextEditBox>(param);
    }
}

// The order runs from user to used: first the ties of the last opening, then the controls and the
// link, then the wrappers they point to.
CGeneralSettingsPane::~CGeneralSettingsPane()
{
    ReleaseContent();
    m_BrowseButton.GetClickEvent().RemoveAllListeners(&m_BrowseCommand);
    // The controls and the link let go of the wrappers before these go.
    m_pRefreshField.reset();
    m_pUseGlobalBox.reset();
    m_pGlobalSkinLink.reset();
    // The cast of a null pointer gives null, so a wrapper that was not made is passed over without
    // a test of its own.
    for (auto* param : {m_pUseGlobalParam.get(), m_pRefreshParam.get()})
        if (auto* disconnectable = dynamic_cast<Core::IDisconnect*>(param))
            disconnectable->Disconnect();
    m_pUseGlobalParam.reset();
    m_pRefreshParam.reset();
}

// Presents the control's enabled state as a 0 or 1 parameter, so that the link can drive it. The
// link is reversed: with the global skin on, the source is 1 and the control is switched off. The
// wrapper is kept in m_EnableWrappers, and a new one is made at every opening because
// ReleaseContent drops the old ones.
void CGeneralSettingsPane::TieEnabled(Core::IEnable& control)
{
    if (!m_pGlobalSkinLink)
        return;
    auto* wrapper = new CGeneralPaneEnableWrapper(&control, &Core::IEnable::IsEnabled, &Core::IEnable::Enable, nullptr,
                                                  nullptr, control.GetEnableEventProvider());
    SetGeneralPaneRange(wrapper->GetInfo(), DataModel::Objects::kParamTypeBoolean, 0, 1, 0);
    m_EnableWrappers.emplace_back(wrapper);
    m_pGlobalSkinLink->AddTarget(wrapper);
}

// The labels belong to the pane, so the root is told not to own them. The list records the order
// in which they are shown and lets ReleaseContent remove exactly these.
GUI::LightWidgets::CTextLightWidget& CGeneralSettingsPane::ShowLabel(GUI::LightWidgets::CTextLightWidget& label)
{
    if (GUI::ILightWidget* root = m_Content.GetRootLightWidget())
        root->AddChild(&label, false);
    m_ShownLabels.push_back(&label);
    return label;
}

// Creates the control inside the content widget and returns it, so that the caller can chain its
// first redraw.
template <class TControl>
TControl& CGeneralSettingsPane::CreateControl(TControl& control)
{
    control.Create(&m_Content);
    return control;
}

// Starts with ReleaseContent, so a second opening does not add the labels or the enable wrappers
// twice. The rows are then built from top to bottom in a local cell tree that serves only to work
// out the positions.
bool CGeneralSettingsPane::OnOpen(const GUI::IWindowCreateEvent& event)
{
    CWidgetEventsTarget::OnOpen(event);
    ReleaseContent();
    m_Content.Create(this);
    SetContent(&m_Content, false);
    // ReleaseContent has just disconnected the link, which can leave it without its source. The
    // count is tested so that the same source is not added twice.
    if (m_pGlobalSkinLink && m_pGlobalSkinLink->GetSourcesCount() == 0)
        m_pGlobalSkinLink->AddSource(m_pUseGlobalParam.get());

    Layout::CGroupLayoutCell page(0, 0, 15, 5, 5, Layout::kVertical);
    page.SetAutoWidth(true);
    page.SetAutoHeight(true);
    auto addLabel = [this](Layout::CGroupLayoutCell& group, GUI::LightWidgets::CTextLightWidget& label) {
        group.AddChild(new GUI::CLightWidgetLayoutCell(&ShowLabel(label), 0, 0, 0, Layout::kVertical),
                       Layout::CLayoutOptions(), true);
    };

    if (m_pUseGlobalBox)
    {
        auto* row = new Layout::CGroupLayoutCell(0, 0, 0, 0, 5, Layout::kHorizontal);
        CreateControl(*m_pUseGlobalBox).Redraw();
        PlaceControl(*row, *m_pUseGlobalBox);
        addLabel(*row, m_UseGlobalLabel);
        page.AddChild(row, LeftAlignedRow(), true);
    }
    // An empty cell that sets the path block apart from what is above; it is added even when there
    // is no check box row.
    page.AddChild(new Layout::CGroupLayoutCell(0, 0, 0, 0, 0, Layout::kVertical), Layout::CLayoutOptions(), true);
    page.AddChild(new GUI::CLightWidgetLayoutCell(&ShowLabel(m_PathLabel), 0, 0, 0, Layout::kVertical),
                  LeftAlignedRow(), true);

    auto* pathRow = new Layout::CGroupLayoutCell(0, 0, 0, 0, 10, Layout::kHorizontal);
    // The size is set before PlaceControl, which takes over the size that the control has at that
    // moment.
    m_PathField.SetSize(Core::C2DSize(500, 20));
    CreateControl(m_PathField).InvalidateAll();
    TieEnabled(m_PathField);
    PlaceControl(*pathRow, m_PathField);
    CreateControl(m_BrowseButton);
    m_BrowseButton.SetText("Browse...");
    m_BrowseButton.InvalidateAll();
    TieEnabled(m_BrowseButton);
    PlaceControl(*pathRow, m_BrowseButton);
    page.AddChild(pathRow, LeftAlignedRow(), true);

    if (m_pRefreshField)
    {
        auto* row = new Layout::CGroupLayoutCell(0, 0, 0, 0, 5, Layout::kHorizontal);
        addLabel(*row, m_RefreshLabel);
        CreateControl(*m_pRefreshField).InvalidateAll();
        // Only the width is fixed. The height is read back from the created control, so this has
        // to come after CreateControl and before PlaceControl.
        m_pRefreshField->SetSize(Core::C2DSize(35, m_pRefreshField->GetSize().height));
        auto& converter = m_pRefreshField->GetTextControl().GetConverter();
        // Shows the rate without decimals: 20.0 reads "20" and 59.94 reads "60". The text is
        // updated below because it was made with the earlier format.
        converter.SetFormat("%.0f");
        converter.SetTemplate("{value}");
        m_pRefreshField->GetTextControl().UpdateText();
        PlaceControl(*row, *m_pRefreshField);
        addLabel(*row, m_HzLabel);
        page.AddChild(row, LeftAlignedRow(), true);
    }

    // The page gets its size from the layout, so the content widget can be sized only after it.
    page.UpdateLayoutAt(Core::C2DPoint(0, 0));
    m_Content.SetSize(page.GetSize());
    return true;
}

void CGeneralSettingsPane::OnClose(const GUI::IEvent& event)
{
    CWidgetEventsTarget::OnClose(event);
    ReleaseContent();
}

// The link is disconnected first, while the enable wrappers it drives still exist; they are then
// disconnected from the controls and deleted. The labels are only taken off the root, since they
// are shown again at the next opening. With nothing open the lists are empty and the loops do
// nothing.
void CGeneralSettingsPane::ReleaseContent()
{
    if (m_pGlobalSkinLink)
        m_pGlobalSkinLink->Disconnect();
    for (auto& wrapper : m_EnableWrappers)
        if (auto* disconnectable = dynamic_cast<Core::IDisconnect*>(wrapper.get()))
            disconnectable->Disconnect();
    m_EnableWrappers.clear();
    if (GUI::ILightWidget* root = m_Content.GetRootLightWidget())
        for (GUI::LightWidgets::CTextLightWidget* label : m_ShownLabels)
            root->RemoveChild(label);
    m_ShownLabels.clear();
}

// Copies the texts in the order of showing: with both optional values "Use global skin", "Skin
// file path:", "Output data refresh rate:", "Hz"; with neither only "Skin file path:". Empty while
// the pane is closed.
std::vector<std::string> CGeneralSettingsPane::GetShownLabels() const
{
    std::vector<std::string> texts;
    for (const GUI::LightWidgets::CTextLightWidget* label : m_ShownLabels)
        texts.emplace_back(label->m_Text.GetValue());
    return texts;
}

// Offers the current skin file as the starting point and writes the chosen path to the same value
// that the path field is bound to. A null answer leaves the path unchanged. The completion
// captures this, so the pane must still exist when the answer comes.
void CGeneralSettingsPane::Browse()
{
    GUI::Dialogs::CFileOpenDialog dialog;
    dialog.SetFileTypes("Skin Files (*.xml)", "*.xml");
    const char* current = m_SkinPath.GetValue();
    // A path that names nothing would send the dialog to a folder that does not exist.
    if (current && *current && System::PathExists(current) && !System::IsDirectory(current))
        dialog.SetDefaultFilePath(current);
    // The settings window waits for the answer (it takes no input meanwhile).
    dialog.Show(GetNativeWindow(), GUI::TCompletion<const char*>(m_Dialogs, [this](const char* chosen) {
                    if (chosen)
                        m_SkinPath.SetValue(chosen);
                }));
}

}  // namespace Tarsk::Audio::Plugin
