#pragma once
// Skin actions whose behaviour is code rather than script: dialogs, message boxes, opening addresses,
// copying and loading objects. The model factory keeps their makers by type name; an ACTION element naming
// the type creates one, which finds the model objects it needs when the model is linked.
#include "core/Command.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "SkinEngine/SkinFolders.h"

namespace Tarsk::Runtime
{
class IDynamicObject;
}

namespace Tarsk::System
{
class IThreadInvoker;
class ITimerProvider;
}  // namespace Tarsk::System

namespace Tarsk::AppEngine
{

// What an action may ask of the model it is connected to.
class IAppModelConnect
{
public:
    // The object registered under the identifier, or null.
    virtual Runtime::IDynamicObject* GetObject(const char* identifier) = 0;
    virtual System::IThreadInvoker* GetThreadInvoker() = 0;
    virtual System::ITimerProvider* GetTimerProvider() = 0;
    virtual ~IAppModelConnect() {}
};

class ICustomAction : public virtual Core::ICommand
{
public:
    ~ICustomAction() override {}
    // Returns the log held before; lookups that fail in Connect are reported to the log held then.
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    // Finds and keeps the objects the action needs; true when it can work.
    virtual bool Connect(IAppModelConnect& model) = 0;
    // Forgets what Connect found.
    virtual void Disconnect() = 0;
};

class ICustomActionFactory
{
public:
    // Returns the log held before.
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    // A new action from an ACTION element's attributes, owned by the caller; null when none can be made.
    virtual ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) = 0;
    virtual ~ICustomActionFactory() {}
};

// Actions that read files the skin names or hand things to the desktop learn where the skin's files may be
// when they are made.
class ISkinFoldersUser
{
public:
    virtual void SetSkinFolders(const CSkinFolders& folders) = 0;
    virtual ~ISkinFoldersUser() {}
};

class CBaseCustomAction : public virtual ICustomAction, public virtual ISkinFoldersUser
{
public:
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override
    {
        Core::IMessageLog* previous = m_log;
        m_log = log;
        return previous;
    }
    void SetSkinFolders(const CSkinFolders& folders) override { m_skinFolders = folders; }
    // The skin whose gestures the action may use (see SkinGesture.h); set when the action is made.
    void SetGestureOwner(const void* owner) { m_gestureOwner = owner; }
    const void* GetGestureOwner() const { return m_gestureOwner; }

protected:
    Core::IMessageLog* GetMessageLog() const { return m_log; }
    // No folders (an action made outside a skin) allow no file.
    const CSkinFolders& GetSkinFolders() const { return m_skinFolders; }
    // The path the user chose in a dialog the action showed: the skin may read, write and show it from now on.
    void GrantUserChoice(const char* path) const { m_skinFolders.GetRules().Pick(path); }
    // A missing folder the skin names for a dialog is created where the skin may write; true when it exists.
    bool CreateSkinFolder(const char* folder) const
    {
        std::string error;
        return m_skinFolders.GetRules().CreateFolder(folder, error);
    }
    // What a timer may cause at every tick goes to the log once.
    void ReportOnce(int32_t kind, const std::string& text) { m_reports.Report(m_log, kind, text); }
    // Dialogs and boxes a skin shows appear only for a click or key press of the user on a control of the
    // skin, one per gesture: true when one allows what (a short description) now; otherwise the refusal
    // goes to the log once.
    bool TakeUserGesture(const std::string& what);

private:
    Core::IMessageLog* m_log = nullptr;  // not owned
    CSkinFolders m_skinFolders;
    const void* m_gestureOwner = nullptr;
    CReportOnce m_reports;
};

class CBaseCustomActionFactory : public virtual ICustomActionFactory
{
public:
    Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) override
    {
        Core::IMessageLog* previous = m_log;
        m_log = log;
        return previous;
    }

protected:
    Core::IMessageLog* GetMessageLog() const { return m_log; }

private:
    Core::IMessageLog* m_log = nullptr;  // not owned
};

}  // namespace Tarsk::AppEngine
