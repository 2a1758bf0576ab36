#pragma once

namespace Tarsk::System {

// Where a loaded code module lies on disk and where it is mapped.
class CModuleLocation {
public:
    // The module that holds the address; null stands for the framework's own
    // module, whose path is absolute and free of links, resolved when the
    // module was loaded. When the system cannot tell, the base address is the
    // given address and the path is the process's executable.
    explicit CModuleLocation(const void* address = nullptr);
    CModuleLocation(const CModuleLocation& other);
    CModuleLocation& operator=(const CModuleLocation& other);
    ~CModuleLocation();

    static CModuleLocation FromFunction(const void* function = nullptr);

    // The full path; "" when there is none.
    const char* GetPath() const;
    // The text after the last "/" of the path (the whole path when it has none).
    const char* GetFileName() const;
    const void* GetBaseAddress() const { return m_baseAddress; }

private:
    const void* m_baseAddress = nullptr;
    char* m_path = nullptr;
};

// The path of the running executable as a new[] text, or null.
char* CreateExecutablePath();

} // namespace Tarsk::System
