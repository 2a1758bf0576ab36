#include "gui/DefaultButtonManager.h"

namespace Tarsk::GUI
{

CDefaultButtonManager::~CDefaultButtonManager()
{
    RemoveAllButtons();
}

void CDefaultButtonManager::AddButton(IButton* pButton)
{
    if (!pButton)
        return;
    auto* pCommand = new CButtonFocusCommand(this, pButton);
    pButton->GetFocusChangedEvent().AddListener(pCommand);
    m_Commands.push_back(pCommand);
}

bool CDefaultButtonManager::IsRegistered(const IButton* pButton) const
{
    for (const CButtonFocusCommand* pCommand : m_Commands)
        if (pCommand->GetButton() == pButton)
            return true;
    return false;
}

void CDefaultButtonManager::SetDefaultButton(IButton* pButton)
{
    if (!pButton)
    {
        m_pDefaultButton = nullptr;
        return;
    }
    if (!IsRegistered(pButton))
        AddButton(pButton);
    if (m_pDefaultButton)
        m_pDefaultButton->SetDefault(false);
    pButton->SetDefault(true);
    m_pDefaultButton = pButton;
}

void CDefaultButtonManager::RemoveAllButtons()
{
    std::vector<CButtonFocusCommand*> commands;
    commands.swap(m_Commands);
    for (CButtonFocusCommand* pCommand : commands)
    {
        Tarsk::Core::ICommand* pListener = pCommand;
        pCommand->GetButton()->GetFocusChangedEvent().RemoveListener(pListener, true);
    }
    m_pDefaultButton = nullptr;
}

}  // namespace Tarsk::GUI
