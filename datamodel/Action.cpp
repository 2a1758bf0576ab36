#include "datamodel/Action.h"

namespace Tarsk::DataModel::Objects
{

CAction::CAction(Core::ICommand* command, bool owned) : m_command(command, owned) {}

CAction::~CAction()
{
    DeleteRetired();
}

void CAction::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_enableChangedEvent.Notify();
}

void CAction::Execute()
{
    // The enabled state is tested on entry only: a command that disables its own action still completes.
    if (!m_enabled || !m_command.m_object)
        return;
    if (m_executionDepth++ == 0)
        m_executionEvent.Notify();
    // A start listener may have disconnected the action.
    if (Core::ICommand* command = m_command.m_object)
        command->Execute();
    if (--m_executionDepth == 0)
    {
        DeleteRetired();
        m_executionEvent.Notify();
    }
}

void CAction::Replace(Core::ICommand* command, bool owned)
{
    // A command that replaces or disconnects itself while it runs is deleted once the outermost run ends.
    if (m_executionDepth > 0 && m_command.m_owned && m_command.m_object && m_command.m_object != command)
        m_retired.push_back(m_command.Detach());
    m_command.Set(command, owned);
}

void CAction::DeleteRetired()
{
    std::vector<Core::ICommand*> retired;
    retired.swap(m_retired);
    for (Core::ICommand* command : retired)
        delete command;
}

void CAction::Disconnect()
{
    Replace(nullptr, false);
}

void CAction::SetCommand(Core::ICommand* command, bool owned)
{
    Replace(command, owned);
}

}  // namespace Tarsk::DataModel::Objects
