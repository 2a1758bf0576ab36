// The report that skin loaders show after a parse.

#include <memory>
#include <string>

#include "core/FilePath.h"
#include "core/MemMessageLog.h"
#include "gui/GUIUtils.h"
#include "SkinEngine/SkinParser.h"

namespace Tarsk::AppEngine
{

// Shows at most one box, chosen by the worst kind of record in the log. Errors are shown whatever
// the flags say, warnings only with showWarnings, and plain information only with showInfo. The
// flags also decide which milder records are listed in the box of a worse kind.
void CSkinParser::ShowLoadingReport(CoreUtilities::CMemMessageLog& log, void* ownerWindow, bool showWarnings,
                                    bool showInfo, const char* documentPath)
{
    std::string file;
    if (documentPath != nullptr && *documentPath != '\0')
    {
        std::unique_ptr<char[]> name(System::CFilePath(documentPath).CreateFileName());
        file = name.get();
    }
    // A null or empty path, or one that yields an empty file name, leaves a neutral phrase for the
    // messages.
    if (file.empty())
        file = "the skin";

    const auto& records = log.GetRecords();
    // Adds one line for each record of a wanted kind, in the order of logging. A prefix that stays
    // null marks a record to leave out, even when the prefixes themselves are not printed.
    auto append = [&records](std::string& text, bool errors, bool warnings, bool information, bool kindPrefix) {
        for (int32_t i = 0; i < records.GetSize(); ++i)
        {
            const int32_t kind = records[i].kind;
            const char* prefix = nullptr;
            if (kind == Core::IMessageLog::kError && errors)
                prefix = "error: ";
            else if (kind == Core::IMessageLog::kWarning && warnings)
                prefix = "warning: ";
            else if (kind == Core::IMessageLog::kInformation && information)
                prefix = "info: ";
            if (prefix == nullptr)
                continue;
            text += "\n- ";
            if (kindPrefix)
                text += prefix;
            text += records[i].text.GetCString();
        }
    };

    if (log.GetCountOfKind(Core::IMessageLog::kError) > 0)
    {
        std::string text = "There were errors while loading " + file + ":";
        append(text, true, showWarnings, showInfo, true);
        GUI::GUIUtils::ShowErrorMessage(ownerWindow, text.c_str(), "ORVEL Loading Error");
        return;
    }
    // Warnings the caller does not want to see count as success: two warnings with showWarnings
    // false also end up here.
    if (log.GetCountOfKind(Core::IMessageLog::kWarning) == 0 || !showWarnings)
    {
        // The success record is added even when no box follows, so the log tells the outcome
        // either way.
        log.AddMessage(Core::IMessageLog::kInformation, "Skin loading successful", 0);
        if (!showInfo)
            return;
        std::string text = "Information logged while loading " + file + ":";
        // Every line in this box is information, so the kind prefix is left out.
        append(text, false, false, true, false);
        GUI::GUIUtils::ShowInformationMessage(ownerWindow, text.c_str(), "ORVEL Info");
        return;
    }
    std::string text = "There were warnings while loading " + file + ":";
    append(text, false, true, showInfo, true);
    GUI::GUIUtils::ShowWarningMessage(ownerWindow, text.c_str(), "ORVEL Warning");
}

}  // namespace Tarsk::AppEngine
