/*
 * Passes the connected string's current text to OpenForSkin and logs a refusal as a warning.
 */
#include "SkinEngine/OpenUrlCommand.h"

#include <string>

#include "SkinEngine/SkinOpener.h"

bool COpenUrlFunctionWrapperCommand::Open()
{
    // Nothing connected: fails without a report.
    if (!m_text)
        return false;
    std::string refusal;
    if (Tarsk::AppEngine::OpenForSkin(m_text->GetValue(), false, m_folders, m_owner, refusal))
        return true;
    m_reports.Report(m_log, Tarsk::Core::IMessageLog::kWarning, "OpenUrl: " + refusal);
    return false;
}
