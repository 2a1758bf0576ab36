#pragma once
// The commands that create a widget or a child object (window, tooltip, menu) natively once its parent
// exists: queued while the skin is read, run when the open list that holds them is executed.

#include "core/Command.h"
#include "gui/LightWidget.h"
#include "gui/Window.h"
#include "gui/WidgetInterfaces.h"

namespace Tarsk::AppEngine::Detail
{

inline bool CreateIn(GUI::IChildCreate& child, GUI::ILightWidget* parent)
{
    return child.CreateInLightWidget(parent);
}
inline bool CreateIn(GUI::IChildCreate& child, GUI::IWidget* parent)
{
    return child.Create(parent);
}
inline bool CreateIn(GUI::IChildCreate& child, GUI::IWindow* parent)
{
    return child.CreateInWindow(parent);
}

}  // namespace Tarsk::AppEngine::Detail

// Creates a widget in its parent and stacks it above its previous sibling, so that native widgets end up
// in markup order. Nothing is owned.
template <class TParent>
class TOpenWidgetCommand : public virtual Tarsk::Core::ICommand
{
public:
    TOpenWidgetCommand(Tarsk::GUI::ICreatableWidget* widget, TParent* parent, Tarsk::GUI::IWidget* previousSibling)
        : m_widget(widget), m_parent(parent), m_previousSibling(previousSibling)
    {
    }

    void Execute() override
    {
        if (!m_widget || !m_parent)
            return;
        Tarsk::AppEngine::Detail::CreateIn(*m_widget, m_parent);
        if (m_previousSibling && m_previousSibling != m_widget)
            m_widget->PlaceAbove(m_previousSibling);
    }

    Tarsk::GUI::ICreatableWidget* GetWidget() const { return m_widget; }
    TParent* GetParent() const { return m_parent; }
    Tarsk::GUI::IWidget* GetPreviousSibling() const { return m_previousSibling; }

private:
    Tarsk::GUI::ICreatableWidget* m_widget;
    TParent* m_parent;
    Tarsk::GUI::IWidget* m_previousSibling;
};

// Creates a window, tooltip or menu in its parent. Nothing is owned.
template <class TParent>
class TOpenWindowCommand : public virtual Tarsk::Core::ICommand
{
public:
    TOpenWindowCommand(Tarsk::GUI::IChildCreate* child, TParent* parent) : m_child(child), m_parent(parent) {}

    void Execute() override
    {
        if (m_child && m_parent)
            Tarsk::AppEngine::Detail::CreateIn(*m_child, m_parent);
    }

    Tarsk::GUI::IChildCreate* GetChild() const { return m_child; }
    TParent* GetParent() const { return m_parent; }

private:
    Tarsk::GUI::IChildCreate* m_child;
    TParent* m_parent;
};
