#pragma once
// The "OpenUrl" function of FUNCTION_INVOKE_ACTION: opens the text of a string object with the system's
// default handler (a web browser for a web address).
#include "core/Command.h"
#include "core/Connect.h"
#include "core/MessageLog.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/Disconnect.h"
#include "SkinEngine/SkinFolders.h"

class COpenUrlFunctionWrapperCommand : public virtual Tarsk::Core::ICommand,
                                       public virtual Tarsk::Core::IDisconnect,
                                       public virtual Tarsk::Core::TIConnect<Tarsk::DataModel::IConstCaptureString>
{
public:
    // folders: the skin's own (a local path is opened only inside them); log: where a refusal goes, once;
    // owner: the skin whose gestures may open (see SkinGesture.h).
    explicit COpenUrlFunctionWrapperCommand(const Tarsk::AppEngine::CSkinFolders& folders = {},
                                            Tarsk::Core::IMessageLog* log = nullptr, const void* owner = nullptr)
        : m_folders(folders), m_log(log), m_owner(owner)
    {
    }

    // Opens only for a click or key press of the user, once each time (see OpenForSkin).
    void Execute() override { Open(); }
    // True when the opener was started; false without a string object or when refused.
    bool Open();
    void Connect(Tarsk::DataModel::IConstCaptureString& text) override { m_text = &text; }
    void Disconnect() override { m_text = nullptr; }
    const Tarsk::DataModel::IConstCaptureString* GetText() const { return m_text; }

private:
    const Tarsk::DataModel::IConstCaptureString* m_text = nullptr;  // not owned
    Tarsk::AppEngine::CSkinFolders m_folders;
    Tarsk::Core::IMessageLog* m_log;  // not owned
    const void* m_owner;
    Tarsk::AppEngine::CReportOnce m_reports;
};
