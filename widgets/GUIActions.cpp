/*
 * Helpers that the skin's actions build on. Attribute texts and paths are read so that an absent
 * one gives an empty text, identifiers are looked up through FindTypedObject, which reports a miss
 * through ReportLookupFailure, and a value is written to a parameter as one gesture.
 */
#include "widgets/GUIActions.h"

#include <string>

#include "core/FilePath.h"

namespace Tarsk::AppEngine::GUIActions
{

const char* GetAttributeText(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value ? value : "";
}

Core::CCharString GetPathAttribute(const Containers::IConstNamedAttributes& attributes, const char* name)
{
    System::CFilePath path(GetAttributeText(attributes, name));
    path.Normalize();
    return Core::CCharString(path.GetPath());
}

void ReportLookupFailure(Core::IMessageLog* log, const char* identifier, const char* word)
{
    if (!log)
        return;
    // A null identifier is reported as an empty text, since a std::string must not be built from
    // null.
    std::string text = identifier ? identifier : "";
    if (word)
        text += std::string(": Unknown ") + word + " identifier (wrong object type).";
    else
        text += ": Unknown identifier (object does not exist).";
    log->AddMessage(Core::IMessageLog::kError, text.c_str(), 0);
}

DataModel::ICaptureString* FindWritableString(IAppModelConnect& model, Core::IMessageLog* log,
                                              const char* identifier)
{
    return FindTypedObject<DataModel::ICaptureString>(model, log, identifier, kWritableStringWord);
}

DataModel::ICaptureParam* FindWritableParam(IAppModelConnect& model, Core::IMessageLog* log,
                                            const char* identifier)
{
    return FindTypedObject<DataModel::ICaptureParam>(model, log, identifier, kWritableParamWord);
}

void WriteInGesture(DataModel::ICaptureParam& param, double value)
{
    param.BeginCapture();
    param.SetValue(value);
    param.EndCapture();
}

std::string DefaultExtensionOf(const char* fileTypes)
{
    std::string piece = fileTypes ? fileTypes : "";
    // Without a ";" find gives npos and substr keeps the whole text. "*.xml;*.txt" is cut to
    // "*.xml", which loses its "*." and gives "xml"; "*.*" leaves "*", which is refused below.
    piece = piece.substr(0, piece.find(';'));
    for (size_t at = piece.find("*."); at != std::string::npos; at = piece.find("*."))
        piece.erase(at, 2);
    if (piece.find('*') != std::string::npos)
        return std::string();
    return piece;
}


}  // namespace Tarsk::AppEngine::GUIActions
