#include "core/ModuleLocation.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>
#include "core/TextCopy.h"

namespace Tarsk::System {

namespace {

// An address inside this module.
void AnchorFunction() {}

} // namespace

char* CreateExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return nullptr;
        if (static_cast<size_t>(length) < buffer.size()) {
            char* path = new char[length + 1];
            memcpy(path, buffer.data(), static_cast<size_t>(length));
            path[length] = '\0';
            return path;
        }
        buffer.resize(buffer.size() * 2); // the link may have been cut
    }
}

CModuleLocation::CModuleLocation(const void* address) {
    if (address == nullptr)
        address = reinterpret_cast<const void*>(&AnchorFunction);
    Dl_info info;
    link_map* module = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0) {
        m_baseAddress = address;
        m_path = CreateExecutablePath();
        return;
    }
    m_baseAddress = info.dli_fbase;
    // The main program has no name of its own in the loader's list (the
    // loader would answer with argv[0], which may be relative or a bare
    // name): ask for the executable instead.
    const char* name = module ? module->l_name : info.dli_fname;
    if (name != nullptr && name[0] != '\0')
        m_path = CoreUtilities::CopyText(name);
    else
        m_path = CreateExecutablePath();
}

CModuleLocation::CModuleLocation(const CModuleLocation& other)
    : m_baseAddress(other.m_baseAddress), m_path(CoreUtilities::CopyText(other.m_path)) {}

CModuleLocation& CModuleLocation::operator=(const CModuleLocation& other) {
    if (this != &other) {
        char* path = CoreUtilities::CopyText(other.m_path);
        delete[] m_path;
        m_path = path;
        m_baseAddress = other.m_baseAddress;
    }
    return *this;
}

CModuleLocation::~CModuleLocation() { delete[] m_path; }

CModuleLocation CModuleLocation::FromFunction(const void* function) { return CModuleLocation(function); }

const char* CModuleLocation::GetPath() const { return m_path ? m_path : ""; }

const char* CModuleLocation::GetFileName() const {
    const char* path = GetPath();
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace Tarsk::System
