#pragma once
// What the skin's GUI actions share: their type names, the typed lookups of the objects they work on
// (with the skin's messages for identifiers that name nothing or the wrong kind) and the two ways they write
// results. Where they may read, write and show files is the skin's (CSkinFolders::GetRules).

#include <cstdint>
#include <string>
#include <vector>

#include "SkinEngine/CustomActionFactory.h"
#include "core/CharString.h"
#include "core/DynamicObject.h"
#include "core/MessageLog.h"
#include "core/NamedAttributes.h"
#include "core/Sequel.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureInterfaces.h"
#include "gui/Completion.h"
#include "gui/RootPathList.h"

namespace Tarsk::AppEngine::GUIActions
{

// The type names under which a skin's ACTION elements name these actions.
inline constexpr const char* kFileOpenDialogType = "DisplayFileOpenDialog";
inline constexpr const char* kFileSaveDialogType = "DisplayFileSaveDialog";
inline constexpr const char* kFolderSelectDialogType = "DisplayFolderSelectDialog";
inline constexpr const char* kMessageBoxType = "DisplayMessageBox";
inline constexpr const char* kOpenUrlType = "OpenUrl";
inline constexpr const char* kOpenDirectoryType = "OpenDirectory";
inline constexpr const char* kObjectLoadDialogType = "DisplayObjectLoadDialog";
inline constexpr const char* kObjectSaveDialogType = "DisplayObjectSaveDialog";
inline constexpr const char* kCopyObjectType = "CopyObject";
inline constexpr const char* kPasteObjectType = "PasteObject";
inline constexpr const char* kLoadObjectType = "LoadObject";
inline constexpr const char* kSaveObjectType = "SaveObject";

// The words of the wrong-type messages.
inline constexpr const char* kWritableParamWord = "writable parameter";
inline constexpr const char* kWritableStringWord = "writable string";
inline constexpr const char* kParamWord = "parameter";
inline constexpr const char* kStringWord = "string";
inline constexpr const char* kActionWord = "action";

// An attribute's text; "" when absent.
const char* GetAttributeText(const Containers::IConstNamedAttributes& attributes, const char* name);
// An attribute read as a path: normalized, never made absolute.
Core::CCharString GetPathAttribute(const Containers::IConstNamedAttributes& attributes, const char* name);

// Reports a failed lookup as an error into the log when there is one: "<id>: Unknown identifier (object
// does not exist)." without a kind word, "<id>: Unknown <word> identifier (wrong object type)." with one.
void ReportLookupFailure(Core::IMessageLog* log, const char* identifier, const char* word);

// The object registered under the identifier, as the interface; null (reported) when there is none or
// it lacks the interface.
template <class TInterface>
TInterface* FindTypedObject(IAppModelConnect& model, Core::IMessageLog* log, const char* identifier,
                            const char* word)
{
    Runtime::IDynamicObject* object = model.GetObject(identifier);
    if (!object)
    {
        ReportLookupFailure(log, identifier, nullptr);
        return nullptr;
    }
    TInterface* found = Runtime::QueryInterface<TInterface>(object);
    if (!found)
        ReportLookupFailure(log, identifier, word);
    return found;
}

DataModel::ICaptureString* FindWritableString(IAppModelConnect& model, Core::IMessageLog* log,
                                              const char* identifier);
DataModel::ICaptureParam* FindWritableParam(IAppModelConnect& model, Core::IMessageLog* log,
                                            const char* identifier);

// The first ";"-separated piece of the file types as an extension: "*.xml" gives "xml"; a piece that
// still holds a "*" afterwards ("*", "*.*") or nothing gives none.
std::string DefaultExtensionOf(const char* fileTypes);

// A write inside an edit gesture, so that the skin sees one user edit.
void WriteInGesture(DataModel::ICaptureParam& param, double value);

// The completion of a box or a dialog that an action shows, made just before it shows: the answer's own
// work, then what the event that ran the action has left to run after it (the triggers after this one),
// which waits for the answer (core/Sequel.h) and goes with the piece when it closes unanswered.
template <class TAnswer, class F>
GUI::TCompletion<TAnswer> AnswerThenRest(GUI::CCompletionGuard& guard, F work)
{
    return GUI::TCompletion<TAnswer>(guard, [work = std::move(work), rest = Core::CSequel::Hold()](TAnswer answer) {
        rest([&] { work(answer); });
    });
}

}  // namespace Tarsk::AppEngine::GUIActions
