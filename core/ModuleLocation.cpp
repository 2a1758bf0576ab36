#include "core/ModuleLocation.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "core/ModuleUse.h"
#include "core/TextCopy.h"

namespace Tarsk::System {

namespace {

// An address inside this module.
void AnchorFunction() {}

// Where the module that holds the address lies, as the loader names it; the executable for the main
// program (the loader would answer with argv[0], which may be relative or a bare name) and when the
// system cannot tell. Empty only when even the executable is unknown.
std::string LoaderPathOf(const void* address, const void** base) {
    Dl_info info;
    link_map* module = nullptr;
    *base = address;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) != 0) {
        *base = info.dli_fbase;
        const char* name = module ? module->l_name : info.dli_fname;
        if (name != nullptr && name[0] != '\0')
            return name;
    }
    const std::unique_ptr<char[]> executable(CreateExecutablePath());
    return executable ? executable.get() : "";
}

// The loader keeps the name a module was opened with, which may be relative to the working folder of
// that moment or lead through links: the framework's own module is found by its absolute, link-free path,
// resolved while the module loads, before a host can change its working folder.
struct COwnModule {
    std::string path;
    const void* base = nullptr;

    COwnModule() {
        path = LoaderPathOf(reinterpret_cast<const void*>(&AnchorFunction), &base);
        if (path.empty())
            return;
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            free(real);
        } else if (path[0] != '/') {
            std::vector<char> folder(4096);
            if (getcwd(folder.data(), folder.size()) != nullptr)
                path = std::string(folder.data()) + "/" + path;
        }
    }
};

const COwnModule& OwnModule() {
    static const TModuleStatic<COwnModule> own;
    return own.Get();
}

// Resolved at load.
[[maybe_unused]] const bool g_ownModuleResolvedAtLoad = (OwnModule(), true);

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
    if (address == nullptr) {
        m_baseAddress = OwnModule().base;
        m_path = CoreUtilities::CopyText(OwnModule().path.c_str());
        return;
    }
    const std::string path = LoaderPathOf(address, &m_baseAddress);
    m_path = CoreUtilities::CopyText(path.c_str());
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
