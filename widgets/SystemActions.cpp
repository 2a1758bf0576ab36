/*
 * Turns the texts a skin gives, or the live strings and parameters they name, into something to
 * open or a question to ask. A factory builds each action from its attributes, Connect looks up
 * the objects named by id, and Execute works from what was found. Both opening actions let a
 * connected string overwrite the stored text, complete paths through their root folders and leave
 * the final decision to OpenForSkin. The message box works in two steps: Execute shows it and
 * returns, and OnAnswer later writes the result and runs the chosen action.
 */
#include "widgets/SystemActions.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "core/FilePath.h"
#include "core/SystemUtilities.h"
#include "SkinEngine/SkinOpener.h"
#include "gui/GUIUtils.h"

namespace Tarsk::AppEngine::GUIActions
{

namespace
{

constexpr const char* kRevealApplication = "Finder";

}  // namespace

// ---- open URL

COpenURLAction::COpenURLAction(const char* url, const char* application, const char* urlStringId,
                               const char* applicationStringId, const char* rootPathText, const char* rootIndexParamId)
    : m_url(url ? url : ""),
      m_application(application ? application : ""),
      m_urlStringId(urlStringId ? urlStringId : ""),
      m_applicationStringId(applicationStringId ? applicationStringId : ""),
      m_rootIndexParamId(rootIndexParamId ? rootIndexParamId : "")
{
    ParseRootPathList(m_rootFolders, rootPathText);
}

// The return value is true whatever the lookups give. An id left empty is not looked up, so its
// pointer stays null, and Execute takes a null pointer to mean that the text already held in the
// action is to be used.
bool COpenURLAction::Connect(IAppModelConnect& model)
{
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    if (!m_urlStringId.IsEmpty())
        m_urlString = FindTypedObject<DataModel::IConstCaptureString>(model, log, m_urlStringId.GetCString(), kStringWord);
    if (!m_applicationStringId.IsEmpty())
        m_applicationString = FindTypedObject<DataModel::IConstCaptureString>(
            model, log, m_applicationStringId.GetCString(), kStringWord);
    if (!m_rootIndexParamId.IsEmpty())
        m_rootIndexParam =
            FindTypedObject<DataModel::IConstCaptureParam>(model, log, m_rootIndexParamId.GetCString(), kParamWord);
    return true;
}

void COpenURLAction::Disconnect()
{
    m_urlString = nullptr;
    m_applicationString = nullptr;
    m_rootIndexParam = nullptr;
}

void COpenURLAction::Execute()
{
    // The string is read at each run, so a change made after Connect is picked up. The value
    // overwrites m_url, which means that after a Disconnect the action goes on with the last text
    // read, not with the one from its attributes. A null value counts as empty text.
    if (m_urlString)
    {
        const char* value = m_urlString->GetValue();
        m_url = value ? value : "";
    }
    if (m_applicationString)
    {
        const char* value = m_applicationString->GetValue();
        m_application = value ? value : "";
    }
    // Both texts must be empty to stop here: an application without an address still goes on.
    if (m_url.IsEmpty() && m_application.IsEmpty())
        return;
    System::CFilePath application(m_application.GetCString());
    application.Normalize();

    Core::CCharString target(m_url);
    // Text with a URL scheme must not be normalized or searched for as a path, so it passes
    // through unchanged. Without root folders a plain path also goes on as it was written.
    if (!m_rootFolders.empty() && !System::HasURLScheme(target.GetCString()))
    {
        System::CFilePath normalized(target.GetCString());
        normalized.Normalize();
        target = normalized.GetPath();
        // The parameter's value is cut towards zero to give the root's index: 2.9 gives 2 and -0.5
        // gives 0. Without a connected parameter the index is -1. The result of ResolveRootPath is
        // not tested here, so OpenForSkin is asked in either case.
        const int32_t index = m_rootIndexParam ? int32_t(std::trunc(m_rootIndexParam->GetValue())) : -1;
        ResolveRootPath(m_rootFolders, target, true, index);
    }
    // Only the reveal request is passed on: a program named by the skin is never started. The skin opens
    // only for the user's gesture, only plain web and mail addresses and only files it may show.
    const bool reveal = std::strcmp(application.GetPath(), kRevealApplication) == 0;
    // A refused opening puts its reason in this text, and the reason becomes the warning.
    std::string refusal;
    if (!OpenForSkin(target.GetCString(), reveal, GetSkinFolders(), GetGestureOwner(), refusal))
        ReportOnce(Core::IMessageLog::kWarning, "OpenUrl: " + refusal);
}

ICustomAction* COpenURLActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return new COpenURLAction(GetAttributeText(attributes, "url"), GetAttributeText(attributes, "application"),
                              GetAttributeText(attributes, "url_string_id"),
                              GetAttributeText(attributes, "application_string_id"),
                              GetAttributeText(attributes, "root_path"),
                              GetAttributeText(attributes, "root_path_index_param_id"));
}

// ---- open directory

COpenDirectoryAction::COpenDirectoryAction(const char* url, const char* urlStringId, const char* rootPathText)
    : m_url(url ? url : ""), m_urlStringId(urlStringId ? urlStringId : "")
{
    ParseRootPathList(m_rootFolders, rootPathText);
}

bool COpenDirectoryAction::Connect(IAppModelConnect& model)
{
    m_urlString = nullptr;
    if (!m_urlStringId.IsEmpty())
        m_urlString = FindTypedObject<DataModel::IConstCaptureString>(model, GetMessageLog(),
                                                                      m_urlStringId.GetCString(), kStringWord);
    return true;
}

void COpenDirectoryAction::Execute()
{
    if (m_urlString)
    {
        const char* value = m_urlString->GetValue();
        m_url = value ? value : "";
    }
    System::CFilePath path(m_url.GetCString());
    path.Normalize();
    // An empty path has to end the run here, because the relative branch below would otherwise
    // search the roots for it.
    if (path.IsEmpty())
        return;
    if (!path.IsAbsolute())
    {
        // Only a folder found under a root is shown: a bare relative text would be read against whatever
        // the current folder happens to be.
        Core::CCharString candidate(path.GetPath());
        // A negative result means that no root gave a match, and the run ends without a message.
        // Otherwise candidate holds the resolved path, which replaces the relative one.
        if (ResolveRootPath(m_rootFolders, candidate, true, -1) < 0)
            return;
        path = candidate.GetCString();
    }
    // A path to a file stands for the folder around it: /a/b/c.txt becomes /a/b. One component is
    // removed at most, so if /a/b is no directory either, the test below ends the run.
    if (!System::IsDirectory(path.GetPath()))
        path.RemoveLastComponent();
    // The file browser is only handed an existing folder, of the skin's own.
    if (!System::IsDirectory(path.GetPath()))
        return;
    std::string refusal;
    if (!OpenForSkin(path.GetPath(), false, GetSkinFolders(), GetGestureOwner(), refusal))
        ReportOnce(Core::IMessageLog::kWarning, "OpenDirectory: " + refusal);
}

ICustomAction* COpenDirectoryActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return new COpenDirectoryAction(GetAttributeText(attributes, "url"), GetAttributeText(attributes, "url_string_id"),
                                    GetAttributeText(attributes, "root_path"));
}

// ---- message box

CShowMessageBoxAction::CShowMessageBoxAction(const Containers::IConstNamedAttributes& attributes)
    : m_title(GetAttributeText(attributes, "title")), m_message(GetAttributeText(attributes, "message"))
{
    // A box without a known style is an information box.
    const char* style = GetAttributeText(attributes, "style");
    // The comparison is exact and case counts: "warning" gives the warning type, while "Warning"
    // falls through to information.
    if (std::string(style) == "none")
        m_style = GUI::CMessageBoxSettings::kTypeNone;
    else if (std::string(style) == "warning")
        m_style = GUI::CMessageBoxSettings::kTypeWarning;
    else if (std::string(style) == "error")
        m_style = GUI::CMessageBoxSettings::kTypeError;
    else
        m_style = GUI::CMessageBoxSettings::kTypeInformation;
    // A missing time-out is kept as -1. Execute passes on values from 1 upwards and turns the
    // rest, 0 and -1 included, into 0.
    m_timeout = Containers::GetIntAttribute(attributes, "timeout", -1);

    // Buttons count up to the first gap in the numbering. With button0, button1 and button3 given,
    // m_buttonCount ends at 2: the label of button3 is stored, but Execute does not show it and
    // Connect does not look up its action.
    bool contiguous = true;
    for (int32_t i = 0; i < kMaxButtons; ++i)
    {
        const std::string key = "button" + std::to_string(i);
        const char* label = attributes.GetValue(key.c_str());
        if (!label)
            contiguous = false;
        else
        {
            m_labels[i] = label;
            if (contiguous)
                m_buttonCount = i + 1;
        }
        m_actionIds[i] = GetAttributeText(attributes, (key + "_action_id").c_str());
    }
    const std::string closeButton = GetAttributeText(attributes, "close_button");
    // "button2" gives 2. Text that matches none of the names leaves m_closeButton at -1, meaning
    // that no button stands for closing the box.
    for (int32_t i = 0; i < kMaxButtons; ++i)
        if (closeButton == "button" + std::to_string(i))
            m_closeButton = i;
    m_resultParamId = GetAttributeText(attributes, "result_param_id");
}

// Unlike the opening actions, this one reports failure when a named action or parameter is
// missing. The loop does not stop at the first miss, so the remaining ids are still looked up.
bool CShowMessageBoxAction::Connect(IAppModelConnect& model)
{
    Disconnect();
    bool ok = true;
    for (int32_t i = 0; i < m_buttonCount; ++i)
    {
        if (m_actionIds[i].IsEmpty())
            continue;
        m_actions[i] = FindTypedObject<DataModel::Objects::IConstAction>(model, GetMessageLog(),
                                                                         m_actionIds[i].GetCString(), kActionWord);
        ok &= m_actions[i] != nullptr;
    }
    if (!m_resultParamId.IsEmpty())
        ok &= (m_resultParam = FindWritableParam(model, GetMessageLog(), m_resultParamId.GetCString())) != nullptr;
    return ok;
}

void CShowMessageBoxAction::Disconnect()
{
    for (auto& action : m_actions)
        action = nullptr;
    m_resultParam = nullptr;
}

void CShowMessageBoxAction::Execute()
{
    // This comes before the settings are built: when no user gesture can be taken, no box is shown
    // and neither the parameter nor an action is touched.
    if (!TakeUserGesture("Message box \"" + std::string(m_title.GetCString()) + "\""))
        return;
    GUI::CMessageBoxSettings settings;
    settings.text = m_message.GetCString();
    settings.title = m_title.GetCString();
    for (int32_t i = 0; i < m_buttonCount; ++i)
        settings.buttons[i] = m_labels[i].GetCString();
    settings.buttonCount = m_buttonCount;
    settings.autoCloseSeconds = m_timeout >= 1 ? m_timeout : 0;
    settings.type = m_style;

    // The box holds nobody: the answer comes back later, the user's click in it being the gesture that
    // lets the chosen button's action do what needs one (open the page it offers).
    GUI::GUIUtils::ShowMessageBox(settings, AnswerThenRest<int32_t>(m_boxes, [this](int32_t answer) { OnAnswer(answer); }));
}

// Runs after Execute has returned. A negative answer is replaced by the close button: with
// m_closeButton at 1, an answer of -1 writes 1 and runs action 1. If no close button was named, -1
// itself is written and no action runs.
void CShowMessageBoxAction::OnAnswer(int32_t answer)
{
    if (answer < 0)
        answer = m_closeButton;
    // The parameter is written first, so the button's action already finds the new answer in it.
    if (m_resultParam)
        WriteInGesture(*m_resultParam, answer);
    // The range test protects the array of kMaxButtons entries, and the null test covers buttons
    // that have no action id.
    if (answer >= 0 && answer < kMaxButtons && m_actions[answer])
        m_actions[answer]->Execute();
}

ICustomAction* CShowMessageBoxActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return new CShowMessageBoxAction(attributes);
}

}  // namespace Tarsk::AppEngine::GUIActions
