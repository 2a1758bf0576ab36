#pragma once
// The model object of anything a user or a skin can run: a menu entry, a button, a skin's ACTION, a
// plug-in command. Users see it through the action interfaces; CAction is the one implementation.

#include <cstdint>
#include <vector>

#include "core/Command.h"
#include "core/Enable.h"
#include "core/EventProvider.h"
#include "core/Ownership.h"
#include "datamodel/ActionInfo.h"
#include "datamodel/Disconnect.h"

namespace Tarsk::DataModel::Objects
{

class IConstAction : public virtual Core::IConstEnable, public virtual Core::ICommand
{
public:
    static constexpr const char* kTypeId = "{4C631B07-8FDD-4987-9124-736B79C0F3E0}";
    static constexpr const char* kTypeName = "IConstAction";

    // True while at least one execution runs (nested ones included).
    virtual bool IsExecuting() const = 0;
    // Notified when the outermost execution starts and when it ends; never null.
    virtual Core::IEventProvider* GetExecutionEvent() = 0;
    virtual const IConstActionInfo& GetInfo() const = 0;
};

class IAction : public virtual IConstAction, public virtual Core::IEnable
{
public:
    // Notifies the enable-changed event only when the state changes.
    virtual void SetEnabled(bool enabled) = 0;
};

class IConstActionWrapper : public virtual IAction, public virtual Core::IDisconnect
{
};

// An action over an owned or borrowed command. Executing runs the command synchronously while the action
// is enabled; re-entrant executions on the same thread are counted, so the execution event brackets the
// outermost run only. Used on the user-interface thread only.
class CAction : public virtual IConstActionWrapper
{
public:
    explicit CAction(Core::ICommand* command = nullptr, bool owned = false);
    ~CAction() override;

    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;

    bool IsEnabled() const override { return m_enabled; }
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enableChangedEvent; }
    Core::IEventProvider* GetEnableChangedEvent() { return &m_enableChangedEvent; }
    bool IsExecuting() const override { return m_executionDepth != 0; }
    Core::IEventProvider* GetExecutionEvent() override { return &m_executionEvent; }
    const IConstActionInfo& GetInfo() const override { return m_info; }
    // The descriptor, for the creator to name the action.
    CActionInfo& GetInfo() { return m_info; }

    void SetEnabled(bool enabled) override;
    void Enable(bool enabled) override { SetEnabled(enabled); }
    void Execute() override;
    // Lets go of the command (deleting it when owned); later executions do nothing.
    void Disconnect() override;

    // Replaces the command; an owned previous command is deleted unless it is the new one. No event fires.
    void SetCommand(Core::ICommand* command, bool owned);
    Core::ICommand* GetCommand() const { return m_command.m_object; }

private:
    void Replace(Core::ICommand* command, bool owned);
    void DeleteRetired();

    CActionInfo m_info;
    Core::TOwnership<Core::ICommand> m_command;
    Core::CEventProvider m_enableChangedEvent;
    Core::CEventProvider m_executionEvent;
    bool m_enabled = true;
    int32_t m_executionDepth = 0;
    std::vector<Core::ICommand*> m_retired;  // owned commands let go of while running
};

}  // namespace Tarsk::DataModel::Objects
