/*
 * Each registration puts a focus command on the button, so a focus change there lands in
 * SetDefaultButton, which moves the role. The commands hold plain button pointers. A button must
 * therefore be removed here before it is destroyed.
 */
#include "gui/DefaultButtonManager.h"

#include <cstddef>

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
    // The old holder gives the role up before the new one takes it; m_pDefaultButton still names
    // the old one during both calls.
    if (m_pDefaultButton)
        m_pDefaultButton->SetDefault(false);
    pButton->SetDefault(true);
    m_pDefaultButton = pButton;
}

void CDefaultButtonManager::RemoveButton(IButton* pButton)
{
    if (m_pDefaultButton == pButton)
        m_pDefaultButton = nullptr;
    // Walking backwards, an erase does not shift the entries still to be visited.
    for (std::size_t i = m_Commands.size(); i-- > 0;)
        if (m_Commands[i]->GetButton() == pButton)
        {
            Tarsk::Core::ICommand* pListener = m_Commands[i];
            m_Commands.erase(m_Commands.begin() + long(i));
            pButton->GetFocusChangedEvent().RemoveListener(pListener, true);
        }
}

void CDefaultButtonManager::RemoveAllButtons()
{
    // The member list is empty before the first listener goes, so IsRegistered no longer finds
    // these commands.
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
