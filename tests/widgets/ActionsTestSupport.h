#pragma once
// What the skin action tests share: a message log that keeps every message, a skin model seen the way
// actions see it when they connect, and a temporary folder tree.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SkinEngine/CustomActionFactory.h"
#include "SkinEngine/SkinModel.h"
#include "core/Command.h"
#include "core/FileAccessRules.h"
#include "core/EventProvider.h"
#include "core/MessageLog.h"
#include "gui/UserGesture.h"

namespace ActionsTest
{

struct SLogged
{
    int32_t kind;
    std::string text;
    int32_t level;
    bool operator==(const SLogged& other) const
    {
        return kind == other.kind && text == other.text && level == other.level;
    }
};

class CRecordingLog : public Tarsk::Core::IMessageLog
{
public:
    void AddMessage(int32_t kind, const char* text, int32_t level) override
    {
        messages.push_back({kind, text ? text : "", level});
    }
    void Clear() override { messages.clear(); }
    void RemoveKind(int32_t) override {}
    int32_t GetCount() const override { return int32_t(messages.size()); }
    int32_t GetCountOfKind(int32_t kind) const override
    {
        int32_t n = 0;
        for (const SLogged& message : messages)
            n += message.kind == kind;
        return n;
    }
    std::vector<SLogged> messages;
};

// The model's objects by identifier, as the model factory hands them to actions.
class CModelView : public Tarsk::AppEngine::IAppModelConnect
{
public:
    explicit CModelView(Tarsk::AppEngine::CSkinModel& model) : m_model(model) {}
    Tarsk::Runtime::IDynamicObject* GetObject(const char* identifier) override
    {
        return m_model.GetObjects().Find(identifier);
    }
    Tarsk::System::IThreadInvoker* GetThreadInvoker() override { return nullptr; }
    Tarsk::System::ITimerProvider* GetTimerProvider() override { return nullptr; }

private:
    Tarsk::AppEngine::CSkinModel& m_model;
};

// Runs an action as a click of the user on a control of the action's skin runs it: inside a gesture of its
// own.
inline void RunByUser(Tarsk::Core::ICommand& action, const void* owner)
{
    const Tarsk::GUI::CUserGesture::CInput click;
    const Tarsk::GUI::CUserGesture::CControl control(owner);
    action.Execute();
}

inline void RunByUser(Tarsk::Core::ICommand& action)
{
    const void* owner = nullptr;
    if (auto* skinAction = dynamic_cast<Tarsk::AppEngine::CBaseCustomAction*>(&action))
        owner = skinAction->GetGestureOwner();
    RunByUser(action, owner);
}

// The application's folders for a skin: dataFolders written, read and shown; a record of the user's picks that
// every action given these rules shares.
inline Tarsk::System::CFileAccessRules SkinRules(const std::vector<std::string>& dataFolders = {})
{
    Tarsk::System::CFileAccessRules rules;
    rules.SetWriteFolders(dataFolders);
    rules.SetUserPicks(std::make_shared<Tarsk::System::CUserPicks>());
    return rules;
}

// Gives an action the folders a skin whose own folder is base would give it.
inline void GiveSkinFolders(Tarsk::AppEngine::ICustomAction& action, const std::string& base,
                            const std::vector<std::string>& roots = {},
                            const Tarsk::System::CFileAccessRules& rules = SkinRules())
{
    if (auto* user = dynamic_cast<Tarsk::AppEngine::ISkinFoldersUser*>(&action))
        user->SetSkinFolders(Tarsk::AppEngine::CSkinFolders(roots, base, rules));
}

// Appends a name to a journal when run.
class CJournalCommand : public Tarsk::Core::ICommand
{
public:
    CJournalCommand(std::vector<std::string>& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    void Execute() override { m_journal.push_back(m_name); }

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

// A fresh folder under the test's temporary folder, removed with everything in it.
class CScratchFolder
{
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    // Without a trailing "/".
    const std::string& GetPath() const { return m_path; }
    // Writes a file (its folders created); the full path.
    std::string Write(const std::string& relativePath, const std::string& content = "x") const;
    std::string MakeFolder(const std::string& relativePath) const;

private:
    std::string m_path;
};

}  // namespace ActionsTest
