#pragma once
// The default button of a window: one registered push button holds the role (the one Return presses),
// and the role follows the keyboard focus among the registered buttons. User-interface thread only.

#include <vector>

#include "core/Command.h"
#include "gui/WidgetInterfaces.h"

namespace Tarsk::GUI
{

class IButton : public virtual IWidget
{
public:
    // Takes or gives up the role of the window's default button.
    virtual void SetDefault(bool bDefault) = 0;
    // Runs the button's click sequence.
    virtual void Click() = 0;
};

class CDefaultButtonManager
{
public:
    // Makes its button the default whenever the button's focus changes (gained or lost).
    class CButtonFocusCommand : public virtual Tarsk::Core::ICommand
    {
    public:
        CButtonFocusCommand(CDefaultButtonManager* pManager, IButton* pButton) : m_pManager(pManager), m_pButton(pButton)
        {
        }
        void Execute() override { m_pManager->SetDefaultButton(m_pButton); }
        IButton* GetButton() const { return m_pButton; }

    private:
        CDefaultButtonManager* m_pManager;
        IButton* m_pButton;
    };

    CDefaultButtonManager() = default;
    // Takes every focus command off its button; the buttons themselves are not touched.
    ~CDefaultButtonManager();

    CDefaultButtonManager(const CDefaultButtonManager&) = delete;
    CDefaultButtonManager& operator=(const CDefaultButtonManager&) = delete;

    // Registers the button (no check for an earlier registration).
    void AddButton(IButton* pButton);
    // None only forgets the current default button. An unregistered button is registered first.
    void SetDefaultButton(IButton* pButton);
    IButton* GetDefaultButton() const { return m_pDefaultButton; }
    void RemoveAllButtons();
    // Unregisters the button (every registration of it) and forgets it as default button.
    void RemoveButton(IButton* pButton);
    bool IsRegistered(const IButton* pButton) const;

private:
    IButton* m_pDefaultButton = nullptr;
    std::vector<CButtonFocusCommand*> m_Commands;  // owned, registration order
};

}  // namespace Tarsk::GUI
