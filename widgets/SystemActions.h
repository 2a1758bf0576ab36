#pragma once
// The skin actions that open a web page, document or folder with the desktop's open command, show a folder
// in the desktop's file browser and ask the user a question in a message box (the answer goes to a parameter
// and runs the chosen button's action).

#include <cstdint>

#include "core/CharString.h"
#include "gui/Completion.h"
#include "widgets/GUIActions.h"

namespace Tarsk::AppEngine::GUIActions
{

// Opens an address, document or folder. The program is never one that the skin names: the application
// "Finder" shows the folder that holds the target, any other application is kept but not used, and the
// desktop's open command decides what the target opens with.
class COpenURLAction : public CBaseCustomAction
{
public:
    COpenURLAction(const char* url, const char* application, const char* urlStringId, const char* applicationStringId,
                   const char* rootPathText, const char* rootIndexParamId);

    // Never fails: a missing object only leaves the stored text in use.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

    const char* GetUrl() const { return m_url.GetCString(); }
    const char* GetApplication() const { return m_application.GetCString(); }

private:
    Core::CCharString m_url;
    Core::CCharString m_application;
    Core::CCharString m_urlStringId;
    Core::CCharString m_applicationStringId;
    Core::CCharString m_rootIndexParamId;
    TStringList m_rootFolders;
    DataModel::IConstCaptureString* m_urlString = nullptr;  // not owned, nor the two below
    DataModel::IConstCaptureString* m_applicationString = nullptr;
    DataModel::IConstCaptureParam* m_rootIndexParam = nullptr;
};

class COpenURLActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

class COpenDirectoryAction : public CBaseCustomAction
{
public:
    COpenDirectoryAction(const char* url, const char* urlStringId, const char* rootPathText);

    // Never fails: a missing string only leaves the "url" text in use.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override { m_urlString = nullptr; }
    void Execute() override;

private:
    Core::CCharString m_url;
    Core::CCharString m_urlStringId;
    TStringList m_rootFolders;
    DataModel::IConstCaptureString* m_urlString = nullptr;  // not owned
};

class COpenDirectoryActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

class CShowMessageBoxAction : public CBaseCustomAction
{
public:
    static constexpr int32_t kMaxButtons = 4;

    // Reads the box's texts, style, time-out, buttons, close button and result parameter.
    explicit CShowMessageBoxAction(const Containers::IConstNamedAttributes& attributes);

    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override;
    void Execute() override;

    int32_t GetButtonCount() const { return m_buttonCount; }
    int32_t GetCloseButton() const { return m_closeButton; }
    int32_t GetStyle() const { return m_style; }
    int32_t GetTimeout() const { return m_timeout; }

private:
    Core::CCharString m_labels[kMaxButtons];
    Core::CCharString m_actionIds[kMaxButtons];
    int32_t m_buttonCount = 0;
    int32_t m_closeButton = -1;
    int32_t m_style = 1;
    int32_t m_timeout = -1;
    Core::CCharString m_resultParamId;
    DataModel::Objects::IConstAction* m_actions[kMaxButtons] = {nullptr, nullptr, nullptr, nullptr};
    DataModel::ICaptureParam* m_resultParam = nullptr;  // not owned
    Core::CCharString m_title;
    Core::CCharString m_message;
    // The box shown last goes with the action, unanswered.
    GUI::CCompletionGuard m_boxes;

    // The answer, once the box closed: the result parameter, then the button's action.
    void OnAnswer(int32_t answer);
};

class CShowMessageBoxActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
};

}  // namespace Tarsk::AppEngine::GUIActions
