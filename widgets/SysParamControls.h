#pragma once
// The toolkit's check box and drop-down list bound to a model parameter: each user action writes the
// parameter inside one edit gesture (begin, write, end), and the controls follow the parameter's position.

#include <cstdint>

#include "core/Command.h"
#include "datamodel/ParamControl.h"
#include "datamodel/ParamTextViewer.h"
#include "gui/Buttons.h"

namespace Tarsk::DataModel::GUIWidgets
{

// Checked while the parameter sits strictly in the upper half of its positions.
class CGUISysParamCheckBox : public GUI::Widgets::CCheckBoxBase
{
public:
    explicit CGUISysParamCheckBox(ICaptureParam* param);
    ~CGUISysParamCheckBox() override;

    bool Create(GUI::IWidget* pParent) override;
    GUI::IButtonEventsHandler* GetEventsHandler() override { return &m_Handler; }
    // Brings the box's state to the parameter's position, then repaints.
    void Redraw();

    Controls::CParamControl& GetControl() { return m_Control; }

private:
    class CGUISysParamCheckBoxEventsHandler : public GUI::IButtonEventsHandler
    {
    public:
        explicit CGUISysParamCheckBoxEventsHandler(CGUISysParamCheckBox* pBox) : m_pBox(pBox) {}
        void OnClick() override;

    private:
        CGUISysParamCheckBox* m_pBox;
    };

    Controls::CParamControl m_Control;
    Core::TCommand<CGUISysParamCheckBox> m_UpdateCommand;
    CGUISysParamCheckBoxEventsHandler m_Handler;
};

// Item i of n stands for position i / (n - 1); a single item stands for position 0. In follow mode the
// items are the texts of the parameter's effective positions and are rebuilt whenever the positions or the
// text format change; otherwise the owner fills the list.
class CGUISysParamDropDownList : public GUI::Widgets::CDropDownListWidgetBase
{
public:
    CGUISysParamDropDownList(ICaptureParam* param, bool bFollow);
    ~CGUISysParamDropDownList() override;

    bool Create(GUI::IWidget* pParent) override;
    GUI::IDropDownListEventsHandler* GetEventsHandler() override { return &m_Handler; }
    // Selects the item nearest to the parameter's position, then repaints.
    void Redraw();
    // Rebuilds the items from the parameter (follow mode, control created); writes nothing.
    void UpdateItems();

    bool IsFollowing() const { return m_bFollow; }
    Controls::CParamControl& GetControl() { return m_Control; }
    Controls::CBaseParamTextViewer& GetTextViewer() { return m_TextViewer; }

    // The position of item index among count items.
    static double ItemPosition(int32_t index, int32_t count);
    // The item nearest to position among count items.
    static int32_t NearestItem(double position, int32_t count);

private:
    class CGUISysParamDropDownListEventsHandler : public GUI::IDropDownListEventsHandler
    {
    public:
        explicit CGUISysParamDropDownListEventsHandler(CGUISysParamDropDownList* pList) : m_pList(pList) {}
        void OnBeginChange() override;
        void OnSelectionChanged(int32_t index) override;
        void OnEndChange() override;

        bool m_bEnabled = true;

    private:
        CGUISysParamDropDownList* m_pList;
    };

    Controls::CParamControl m_Control;
    Controls::CBaseParamTextViewer m_TextViewer;
    Core::TCommand<CGUISysParamDropDownList> m_UpdateItemsCommand;
    CGUISysParamDropDownListEventsHandler m_Handler;
    const bool m_bFollow;
    Core::TCommand<CGUISysParamDropDownList> m_UpdateCommand;
};

}  // namespace Tarsk::DataModel::GUIWidgets
