#pragma once
// Objects that load a file into something or save something to a file, as preset dialogs use them: a
// filter of file patterns (";"-separated), the folder a dialog starts in, and the load or save itself.

#include <string>

namespace Tarsk::System
{

class IFileLoader
{
public:
    virtual const char* GetFileFilter() const = 0;
    virtual const char* GetDefaultFolder() const = 0;
    // False when nothing could be loaded.
    virtual bool LoadFile(const char* path) = 0;
    // Why the last LoadFile answered false, in words for the user; empty when it gives no reason.
    virtual std::string GetLoadError() const { return std::string(); }
    virtual ~IFileLoader() = default;
};

class IFileSaver
{
public:
    virtual const char* GetFileFilter() const = 0;
    virtual const char* GetDefaultFolder() const = 0;
    // False when the file was not written; an old file stays then.
    virtual bool SaveFile(const char* path) = 0;
    // Why the last SaveFile answered false, in words for the user; empty when it gives no reason.
    virtual std::string GetSaveError() const { return std::string(); }
    virtual ~IFileSaver() = default;
};

}  // namespace Tarsk::System
