#pragma once
// Objects that load a file into something or save something to a file, as preset dialogs use them: a
// filter of file patterns (";"-separated), the folder a dialog starts in, and the load or save itself.

namespace Tarsk::System
{

class IFileLoader
{
public:
    virtual const char* GetFileFilter() const = 0;
    virtual const char* GetDefaultFolder() const = 0;
    // False when nothing could be loaded.
    virtual bool LoadFile(const char* path) = 0;
    virtual ~IFileLoader() = default;
};

class IFileSaver
{
public:
    virtual const char* GetFileFilter() const = 0;
    virtual const char* GetDefaultFolder() const = 0;
    // False when the file was not written; an old file stays then.
    virtual bool SaveFile(const char* path) = 0;
    virtual ~IFileSaver() = default;
};

}  // namespace Tarsk::System
