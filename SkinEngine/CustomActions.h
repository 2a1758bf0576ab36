#pragma once
// How the model factory creates, wraps and connects the custom actions that ACTION elements name.
#include <memory>
#include "SkinEngine/CustomActionFactory.h"
#include "core/Command.h"
#include "datamodel/Action.h"

namespace Tarsk::AppEngine
{

class CSkinModelFactory;

// Lookups in the dictionary the factory resolves identifiers in, while the model is linked.
class CLinkAppModel : public virtual IAppModelConnect
{
public:
    explicit CLinkAppModel(CSkinModelFactory& factory) : m_factory(factory) {}
    Runtime::IDynamicObject* GetObject(const char* identifier) override;
    System::IThreadInvoker* GetThreadInvoker() override;
    System::ITimerProvider* GetTimerProvider() override;

private:
    CSkinModelFactory& m_factory;
};

// Lookups during the pre-parse: every identifier asked for is marked as referenced; nothing is found.
class CPreProAppModel : public virtual IAppModelConnect
{
public:
    explicit CPreProAppModel(CSkinModelFactory& factory) : m_factory(factory) {}
    Runtime::IDynamicObject* GetObject(const char* identifier) override;
    System::IThreadInvoker* GetThreadInvoker() override;
    System::ITimerProvider* GetTimerProvider() override;

private:
    CSkinModelFactory& m_factory;
};

// The deferred connection of one action, run with the link commands; the action is not owned.
class CCustomActionConnect : public Core::TIReturnCommand<bool>
{
public:
    CCustomActionConnect(CSkinModelFactory& factory, ICustomAction* action) : m_factory(factory), m_action(action) {}
    bool Execute() override;

private:
    CSkinModelFactory& m_factory;
    ICustomAction* m_action;
};

// A model action around one custom action, which it owns: buttons, menus, triggers and scripts run it as
// any other action.
class CCustomActionWrapper : public DataModel::Objects::CAction
{
public:
    explicit CCustomActionWrapper(ICustomAction* action);
    ~CCustomActionWrapper() override;

    ICustomAction* GetCustomAction() const { return m_action; }
    // Deletes the custom action; executing does nothing from then on.
    void ReleaseCustomAction();
    // Disconnects the custom action from the objects it found; the wrapper stays runnable.
    void Disconnect() override;

private:
    void RunCustomAction();

    ICustomAction* m_action;
};

// The ACTION element of a registered type in the full pass: creates, wraps, registers under "id" and
// queues the connection. False when nothing could be created or "id" is empty.
bool CreateActionOfType(CSkinModelFactory& factory, const char* typeName, ICustomActionFactory& actionFactory,
                        const Containers::IConstNamedAttributes& attributes);
// The same element in the pre-parse: a short-lived action marks the identifiers it would look up.
bool PreParseActionOfType(CSkinModelFactory& factory, ICustomActionFactory& actionFactory,
                          const Containers::IConstNamedAttributes& attributes);

}  // namespace Tarsk::AppEngine
