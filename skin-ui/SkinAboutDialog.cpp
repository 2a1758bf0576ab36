/*
 * Shows the about box by loading a skin into the window's content. Opening the window hands the
 * product's strings and a close action to the hosted skin and then loads it, in that order,
 * because the load is what picks them up. A listener makes the content follow the skin's size.
 * Closing goes the other way: the skin's action posts a command to the window's thread, and a weak
 * token tells that command whether the dialog still exists.
 */
#include "skin-ui/SkinAboutDialog.h"

#include <string>

#include "core/ThreadInvoker.h"
#include "datamodel/Action.h"

namespace Tarsk::AppEngine
{

// Closes the window later on its own thread, so that the skin is not destroyed from inside its action.
class CGUISkinAboutDialog::CCloseLater : public Core::ICommand
{
public:
    explicit CCloseLater(std::weak_ptr<CGUISkinAboutDialog*> dialog) : m_dialog(std::move(dialog)) {}
    // Runs inside the skin's action, so it posts a second command and returns; without a thread
    // invoker the window stays open.
    void Execute() override
    {
        std::shared_ptr<CGUISkinAboutDialog*> alive = m_dialog.lock();
        if (!alive)
            return;
        CGUISkinAboutDialog* dialog = *alive;
        if (System::IThreadInvoker* invoker = dialog->GetThreadInvoker())
            invoker->InvokeAsync(new CClose(m_dialog), 1);
    }

private:
    class CClose : public Core::ICommand
    {
    public:
        explicit CClose(std::weak_ptr<CGUISkinAboutDialog*> dialog) : m_dialog(std::move(dialog)) {}
        void Execute() override
        {
            // The token is checked again, since the dialog may have gone between the post and this
            // call.
            if (std::shared_ptr<CGUISkinAboutDialog*> alive = m_dialog.lock())
                (*alive)->Destroy();
        }

    private:
        std::weak_ptr<CGUISkinAboutDialog*> m_dialog;
    };

    std::weak_ptr<CGUISkinAboutDialog*> m_dialog;
};

CGUISkinAboutDialog::CGUISkinAboutDialog(const char* aboutSkinPath)
    : GUI::CWidgetEventsTarget(&m_EventsHandler),
      m_path(aboutSkinPath ? aboutSkinPath : ""),
      m_sizeListener(this, &CGUISkinAboutDialog::OnSkinSizeChanged),
      m_aliveToken(std::make_shared<CGUISkinAboutDialog*>(this))
{
    m_skinWidget.GetSizeChangedEvent().AddListener(m_sizeListener);
}

CGUISkinAboutDialog::~CGUISkinAboutDialog()
{
    // Goes first, so that a close still waiting in the queue finds no dialog.
    m_aliveToken.reset();
    Core::ICommand* listener = &m_sizeListener;
    m_skinWidget.GetSizeChangedEvent().RemoveListener(listener, false);
    // The skin goes before the window that holds it.
    if (m_skinWidget.IsCreated())
        m_skinWidget.DestroyNative();
}

bool CGUISkinAboutDialog::OnOpen(const GUI::IWindowCreateEvent& event)
{
    SetCloseOnEscape(true);
    SetCloseOnReturn(true);
    GUI::CWidgetEventsTarget::OnOpen(event);
    const char* name = m_productInfo.GetName();
    SetTitle((std::string("About ") + (name ? name : "")).c_str());
    GUI::IWidget* content = GetContentWidget();
    if (!content)
        return false;

    auto text = [](const char* value) { return value ? value : ""; };
    m_skinWidget.SetSkinDefine("SOFTWARE_NAME", text(m_productInfo.GetName()));
    m_skinWidget.SetSkinDefine("SOFTWARE_VERSION", text(m_productInfo.GetVersion()));
    m_skinWidget.SetSkinDefine("SOFTWARE_COPYRIGHT", text(m_productInfo.GetCopyright()));
    m_skinWidget.SetSkinDefine("SOFTWARE_COMMENT", text(m_productInfo.GetComment()));

    auto* close = new DataModel::Objects::CAction(new CCloseLater(m_aliveToken), true);
    // Exposed before Open, so that the skin can find the action while it loads.
    m_skinWidget.GetModel().ExposeAction(kCloseWindowActionId, close, nullptr, 1);
    // A view without a loaded skin counts as a failed open.
    return m_skinWidget.Open(content, m_path.GetCString(), true) && m_skinWidget.IsLoaded();
}

void CGUISkinAboutDialog::OnSkinSizeChanged()
{
    if (GUI::IWidget* content = GetContentWidget())
        content->SetSize(m_skinWidget.GetSize());
}

}  // namespace Tarsk::AppEngine
