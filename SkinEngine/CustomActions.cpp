/*
 * Turns ACTION elements into model actions in two passes that share the factory's set of
 * referenced identifiers. The pre-parse connects a short-lived action to a model that finds
 * nothing but records each identifier asked for. The full pass makes the action again, drops it
 * when its own id is not in that set, and otherwise registers it inside a wrapper and queues a
 * link command. That command later connects the action through the real lookup and then gives it
 * the target model's log. The pre-parse therefore has to come first.
 */
#include "SkinEngine/CustomActions.h"
#include "SkinEngine/SkinGesture.h"

#include "gui/UserGesture.h"

#include <string>
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelFactory.h"

namespace Tarsk::AppEngine
{

// --- lookups ---

Runtime::IDynamicObject* CLinkAppModel::GetObject(const char* identifier)
{
    IAppObjectsDictionary* objects = m_factory.GetObjects();
    return objects && identifier ? objects->Find(identifier) : nullptr;
}

System::IThreadInvoker* CLinkAppModel::GetThreadInvoker()
{
    return m_factory.GetTargetModel() ? m_factory.GetTargetModel()->GetThreadInvoker() : nullptr;
}

System::ITimerProvider* CLinkAppModel::GetTimerProvider()
{
    return m_factory.GetTargetModel() ? m_factory.GetTargetModel()->GetTimerProvider() : nullptr;
}

Runtime::IDynamicObject* CPreProAppModel::GetObject(const char* identifier)
{
    if (identifier && m_factory.GetReferencedIds())
        m_factory.GetReferencedIds()->Add(identifier);
    // Null is the regular answer in this pass, so an action's Connect has to cope with every
    // lookup failing.
    return nullptr;
}

System::IThreadInvoker* CPreProAppModel::GetThreadInvoker()
{
    return m_factory.GetTargetModel() ? m_factory.GetTargetModel()->GetThreadInvoker() : nullptr;
}

System::ITimerProvider* CPreProAppModel::GetTimerProvider()
{
    return m_factory.GetTargetModel() ? m_factory.GetTargetModel()->GetTimerProvider() : nullptr;
}

// --- connection ---

bool CCustomActionConnect::Execute()
{
    if (!m_action)
        return false;
    // The factory's log is in place before Connect, so that failed lookups are reported with the
    // other messages of the build.
    m_action->SetMessageLog(m_factory.GetMessageLog());
    CLinkAppModel model(m_factory);
    const bool ok = m_action->Connect(model);
    // Running, the action reports to its model's log, which lives as long as the model (the factory's may
    // not: a collection item is built with a log of its own).
    ISkinModel* target = m_factory.GetTargetModel();
    m_action->SetMessageLog(target ? target->GetObjects().GetMessageLog() : nullptr);
    return ok;
}

// --- wrapper ---

CCustomActionWrapper::CCustomActionWrapper(ICustomAction* action) : m_action(action)
{
    // The command calls back into this object instead of holding the custom action, so each run
    // tests m_action anew and does nothing once the action is released.
    SetCommand(new Core::TCommand<CCustomActionWrapper>(this, &CCustomActionWrapper::RunCustomAction), true);
}

CCustomActionWrapper::~CCustomActionWrapper()
{
    ReleaseCustomAction();
}

void CCustomActionWrapper::ReleaseCustomAction()
{
    // The member is cleared before the delete, so a call that reaches the wrapper while the action
    // is being destroyed finds null.
    ICustomAction* action = m_action;
    m_action = nullptr;
    delete action;
}

void CCustomActionWrapper::Disconnect()
{
    if (m_action)
        m_action->Disconnect();
}

void CCustomActionWrapper::RunCustomAction()
{
    if (m_action)
        m_action->Execute();
}

// --- element work ---

bool CreateActionOfType(CSkinModelFactory& factory, const char* typeName, ICustomActionFactory& actionFactory,
                        const Containers::IConstNamedAttributes& attributes)
{
    ICustomAction* action = actionFactory.CreateAction(attributes);
    if (!action)
        return false;
    // Folders and gesture owner are optional: an action that does not implement the type asked for
    // is used as it is. Both are set here, before the action can connect or run.
    if (auto* user = dynamic_cast<ISkinFoldersUser*>(action))
        user->SetSkinFolders(factory.GetSkinFolders());
    if (auto* base = dynamic_cast<CBaseCustomAction*>(action))
        base->SetGestureOwner(GestureOwnerOf(factory.GetTargetModel()));
    // From here on the wrapper owns the action, so the early returns below delete both.
    std::unique_ptr<CCustomActionWrapper> wrapper(new CCustomActionWrapper(action));
    const char* idValue = attributes.GetValue("id");
    const std::string id = idValue ? idValue : "";
    if (id.empty())
    {
        if (Core::IMessageLog* log = factory.GetMessageLog())
            log->AddMessage(Core::IMessageLog::kError,
                            ("Cannot create action of type " + std::string(typeName ? typeName : "") +
                             ": id field is empty.")
                                .c_str(),
                            0);
        return false;
    }
    ISkinModelExposure* referenced = factory.GetReferencedIds();
    // An action whose id nobody refers to is dropped, and the element still counts as handled.
    if (!referenced || !referenced->Contains(id.c_str()))
        return true;
    // The link command keeps a bare pointer to the action. It is queued after the last early
    // return, since an earlier one would leave it pointing at a deleted action.
    factory.AddLinkCommand(new CCustomActionConnect(factory, action));
    factory.ReadEnabledAttribute(*wrapper, attributes);
    factory.ReadObjectInfoAttributes(wrapper->GetInfo(), attributes);
    factory.GetTargetModel()->ExposeDisconnectableAction(id.c_str(), wrapper.release(), referenced, 1);
    return true;
}

bool PreParseActionOfType(CSkinModelFactory& factory, ICustomActionFactory& actionFactory,
                          const Containers::IConstNamedAttributes& attributes)
{
    std::unique_ptr<ICustomAction> action(actionFactory.CreateAction(attributes));
    if (!action)
        return false;
    // Lookups are bound to fail in this pass, so the action gets no log; otherwise each one could
    // be reported as an error.
    Core::IMessageLog* previous = action->SetMessageLog(nullptr);
    CPreProAppModel model(factory);
    action->Connect(model);
    action->Disconnect();
    action->SetMessageLog(previous);
    return true;
}

bool CBaseCustomAction::TakeUserGesture(const std::string& what)
{
    if (GUI::CUserGesture::Consume(m_gestureOwner))
        return true;
    ReportOnce(Core::IMessageLog::kWarning, what + ": shown only when the user clicks or types, once each time");
    return false;
}

}  // namespace Tarsk::AppEngine
