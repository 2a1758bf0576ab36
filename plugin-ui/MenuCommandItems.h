#pragma once
// Menu entries of the editor's pop-up menus: an owned action over a function, labelled and enabled as given.

#include <cstdint>
#include <functional>
#include <utility>

#include "core/Command.h"
#include "datamodel/Action.h"
#include "gui/Menu.h"

namespace Tarsk::Audio::Plugin
{

class CFunctionMenuCommand : public Core::ICommand
{
public:
    explicit CFunctionMenuCommand(std::function<void()> function) : m_function(std::move(function)) {}
    void Execute() override
    {
        if (m_function)
            m_function();
    }

private:
    std::function<void()> m_function;
};

// Answers the entry's index in the menu (-1 when it could not be added).
inline int32_t AddFunctionMenuItem(GUI::IMenu& menu, const char* label, bool enabled, std::function<void()> function)
{
    auto* action = new DataModel::Objects::CAction(new CFunctionMenuCommand(std::move(function)), true);
    action->GetInfo().SetName(label);
    action->SetEnabled(enabled);
    return menu.AddActionItem(action, true, nullptr);
}

}  // namespace Tarsk::Audio::Plugin
