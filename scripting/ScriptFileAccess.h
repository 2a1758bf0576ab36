#pragma once
// Where scripts may open files. Scripts come with skins and are untrusted: the script type "file" and the
// image functions open only what the engine owner's rules allow (System::CFileAccessRules): reading inside the
// read and write folders and the files the user picked, writing inside the write folders or to a picked file.
// What is opened is checked as it is opened; a file written goes under a temporary name and replaces the old
// one when the script closes it.

#include <string>
#include <vector>

#include "core/FileAccessRules.h"
#include "core/FilePath.h"

namespace AngelScript
{
class asIScriptEngine;
}

namespace Tarsk::AngelScriptEngine
{

class CScriptFileAccess
{
public:
    // The rules of the engine's scripts; relative paths start at the rules' base folder.
    void SetRules(const System::CFileAccessRules& rules) { m_rules = rules; }
    // Rules with only these folders: reading inside readRoots and writeRoots, writing inside writeRoots.
    void SetRoots(const std::vector<std::string>& readRoots, const std::vector<std::string>& writeRoots,
                  const char* baseFolder);
    const System::CFileAccessRules& GetRules() const { return m_rules; }
    // Whether any folder is allowed at all (an engine outside a skin has none).
    bool HasFolders() const;

    // Resolves path (relative ones against baseFolder, or the rules' base folder when it is null): true only
    // when it may be read (or written, when forWriting is set, its missing folders then created); resolved
    // receives the path with its links resolved, which readers open with System::OpenResolvedFile.
    bool Resolve(const char* path, bool forWriting, System::CFilePath& resolved,
                 const char* baseFolder = nullptr) const;
    // The check and the read in one.
    bool ReadFile(const char* path, int64_t maxSize, std::string& content, std::string& error,
                  const char* baseFolder = nullptr) const;
    // A read-only descriptor of a file scripts may read; -1 otherwise.
    int OpenForReading(const char* path, int64_t maxSize, std::string& error) const;
    // Saves a whole file scripts may write.
    bool SaveFile(const char* path, const std::string& content, std::string& error) const;

    // Makes the access rules of an engine reachable from its registered functions.
    static void Attach(AngelScript::asIScriptEngine* engine, CScriptFileAccess* access);
    static const CScriptFileAccess* FromEngine(AngelScript::asIScriptEngine* engine);
    // The rules of the engine whose script is running on this thread, or null.
    static const CScriptFileAccess* FromActiveScript();

private:
    System::CFileAccessRules RulesFrom(const char* baseFolder) const;

    System::CFileAccessRules m_rules;
};

// Registers the script type "file" with the declarations of the AngelScript file add-on; its open checks the
// path against the engine's access rules ("r" reads, "w" and "a" write).
void RegisterCheckedScriptFile(AngelScript::asIScriptEngine* engine);

}  // namespace Tarsk::AngelScriptEngine
