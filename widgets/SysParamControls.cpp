/*
 * Binds a native check box and a native drop-down list to a parameter. Changes travel both ways:
 * the control's events run Redraw or UpdateItems to refresh the widget, and the nested handlers
 * write the user's choice back as a position from 0 to 1. The list maps item indexes to evenly
 * spaced positions and back.
 */
#include "widgets/SysParamControls.h"

#include <cmath>


namespace Tarsk::DataModel::GUIWidgets
{

CGUISysParamCheckBox::CGUISysParamCheckBox(ICaptureParam* param)
    : m_Control(param), m_UpdateCommand(this, &CGUISysParamCheckBox::Redraw), m_Handler(this)
{
    m_Control.GetPositionChangedEvent()->AddListener(m_UpdateCommand);
}

// The command is a member, so it must leave the event before it is destroyed.
CGUISysParamCheckBox::~CGUISysParamCheckBox() { m_Control.GetPositionChangedEvent()->RemoveAllListeners(&m_UpdateCommand); }

bool CGUISysParamCheckBox::Create(GUI::IWidget* pParent)
{
    if (!CCheckBoxBase::Create(pParent))
        return false;
    Redraw();
    return true;
}

void CGUISysParamCheckBox::Redraw()
{
    // Exactly 0.5 shows as unchecked. The state is set only when it differs, so a change that came
    // from a click does not set the box again.
    const bool bChecked = m_Control.GetPosition() > 0.5;
    if (bChecked != IsChecked())
        SetChecked(bChecked);
    InvalidateAll();
}

void CGUISysParamCheckBox::CGUISysParamCheckBoxEventsHandler::OnClick()
{
    Controls::CParamControl& control = m_pBox->m_Control;
    control.BeginCapture();
    control.SetPosition(m_pBox->IsChecked() ? 1.0 : 0.0);
    control.EndCapture();
}

CGUISysParamDropDownList::CGUISysParamDropDownList(ICaptureParam* param, bool bFollow)
    : m_Control(param),
      m_TextViewer(param),
      m_UpdateItemsCommand(this, &CGUISysParamDropDownList::UpdateItems),
      m_Handler(this),
      m_bFollow(bFollow),
      m_UpdateCommand(this, &CGUISysParamDropDownList::Redraw)
{
    m_Control.GetPositionChangedEvent()->AddListener(m_UpdateCommand);
    // Only a following list rebuilds its items when the parameter's configuration or text
    // conversion changes; the destructor tests the same flag to undo this.
    if (m_bFollow)
    {
        m_Control.GetConfigChangedEvent()->AddListener(m_UpdateItemsCommand);
        m_TextViewer.GetConverter().GetChangedEvent()->AddListener(m_UpdateItemsCommand);
    }
}

CGUISysParamDropDownList::~CGUISysParamDropDownList()
{
    m_Control.GetPositionChangedEvent()->RemoveAllListeners(&m_UpdateCommand);
    if (m_bFollow)
    {
        m_Control.GetConfigChangedEvent()->RemoveAllListeners(&m_UpdateItemsCommand);
        m_TextViewer.GetConverter().GetChangedEvent()->RemoveAllListeners(&m_UpdateItemsCommand);
    }
}

double CGUISysParamDropDownList::ItemPosition(int32_t index, int32_t count)
{
    // One item alone stands for the start of the range.
    if (count <= 1)
        return 0.0;
    // Five items lie at 0, 0.25, 0.5, 0.75 and 1.
    return static_cast<double>(index) / static_cast<double>(count - 1);
}

int32_t CGUISysParamDropDownList::NearestItem(double position, int32_t count)
{
    if (count <= 1 || !std::isfinite(position))
        return 0;
    // Rounds to the nearest item: with five items, 0.65 gives 4 * 0.65 + 0.5 = 3.1, so item 3. The
    // limits are checked before the cast, since converting a double too large for int32_t is
    // undefined.
    const double item = std::trunc(static_cast<double>(count - 1) * position + 0.5);
    if (item <= 0)
        return 0;
    if (item >= count - 1)
        return count - 1;
    return static_cast<int32_t>(item);
}

bool CGUISysParamDropDownList::Create(GUI::IWidget* pParent)
{
    if (!CDropDownListWidgetBase::Create(pParent))
        return false;
    if (m_bFollow)
        UpdateItems();
    else
        Redraw();
    return true;
}

void CGUISysParamDropDownList::Redraw()
{
    const int32_t count = GetItemsCount();
    if (count > 0)
        SelectItem(NearestItem(m_Control.GetPosition(), count));
    InvalidateAll();
}

void CGUISysParamDropDownList::UpdateItems()
{
    // Events can arrive before Create has made the native menu; Create calls this again once it
    // exists.
    if (!m_bFollow || !GetNativeMenu())
        return;
    // While the items are rebuilt the handler ignores notifications, so the rebuild cannot write
    // to the parameter. The earlier state is restored at the end.
    const bool bWasEnabled = m_Handler.m_bEnabled;
    m_Handler.m_bEnabled = false;
    const int32_t count = m_Control.GetEffectivePositionsCount();
    // Without a positive count the existing items stay.
    if (count > 0)
    {
        RemoveAllItems();
        for (int32_t i = 0; i < count; ++i)
        {
            char* text = nullptr;
            m_TextViewer.GetConverter().ValueToText(&text, m_Control.PositionToValue(ItemPosition(i, count)));
            // A missing text still adds an empty item, because an index must keep matching its
            // position.
            AddItem(text ? text : "");
            delete[] text;
        }
        SelectItem(NearestItem(m_Control.GetPosition(), count));
        InvalidateAll();
    }
    m_Handler.m_bEnabled = bWasEnabled;
}

void CGUISysParamDropDownList::CGUISysParamDropDownListEventsHandler::OnBeginChange()
{
    if (m_bEnabled)
        m_pList->m_Control.BeginCapture();
}

void CGUISysParamDropDownList::CGUISysParamDropDownListEventsHandler::OnSelectionChanged(int32_t index)
{
    if (!m_bEnabled)
        return;
    // The position depends on the number of items shown: index 1 of 3 writes 0.5.
    const int32_t count = m_pList->GetItemsCount();
    if (count > 0)
        m_pList->m_Control.SetPosition(ItemPosition(index, count));
    m_pList->m_Control.EndCapture();
}

void CGUISysParamDropDownList::CGUISysParamDropDownListEventsHandler::OnEndChange()
{
    if (m_bEnabled)
        m_pList->m_Control.EndCapture();
}

}  // namespace Tarsk::DataModel::GUIWidgets
