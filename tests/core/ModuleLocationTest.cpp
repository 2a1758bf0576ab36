#include "core/ModuleLocation.h"

#include "core/Bundle.h"
#include "core/FilePath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Tarsk::System;

namespace {

std::string ExecutablePath() {
    std::unique_ptr<char[]> path(CreateExecutablePath());
    return path ? path.get() : "";
}

std::string LibraryOf(const void* function) {
    Dl_info info;
    return dladdr(function, &info) && info.dli_fname ? info.dli_fname : "";
}

} // namespace

TEST(ModuleLocation, FindsTheFrameworksOwnFile) {
    const std::string executable = ExecutablePath();
    ASSERT_FALSE(executable.empty());
    EXPECT_EQ('/', executable[0]);

    // The framework is linked into the test program: its module is the
    // program's file, found by its full path.
    const CModuleLocation own;
    EXPECT_EQ(executable, own.GetPath());
    EXPECT_STREQ(strrchr(executable.c_str(), '/') + 1, own.GetFileName());
    EXPECT_NE(nullptr, own.GetBaseAddress());
    EXPECT_TRUE(PathExists(own.GetPath()));

    const CModuleLocation copy(own);
    EXPECT_STREQ(own.GetPath(), copy.GetPath());
    EXPECT_EQ(own.GetBaseAddress(), copy.GetBaseAddress());
}

TEST(ModuleLocation, FindsASharedLibrary) {
    // A function of a system library that no sanitizer runtime intercepts (an intercepted one, such as
    // dlopen, resolves to the runtime linked into the program).
    const void* function = reinterpret_cast<const void*>(&cos);
    const CModuleLocation location = CModuleLocation::FromFunction(function);
    EXPECT_EQ(LibraryOf(function), location.GetPath());
    EXPECT_NE(std::string(location.GetPath()), ExecutablePath());
    EXPECT_EQ(nullptr, strchr(location.GetFileName(), '/'));

    // An address in no module: the executable stands in.
    static const char* nowhere = reinterpret_cast<const char*>(0x10);
    const CModuleLocation none(nowhere);
    EXPECT_EQ(ExecutablePath(), none.GetPath());
    EXPECT_EQ(nowhere, none.GetBaseAddress());
}

TEST(Bundle, LoadsAndLooksUpFunctions) {
    const std::string library = LibraryOf(reinterpret_cast<const void*>(&cos));
    ASSERT_FALSE(library.empty());
    BundleRef bundle = LoadBundle(library.c_str());
    ASSERT_NE(nullptr, bundle);
    using Cosine = double (*)(double);
    auto cosine = reinterpret_cast<Cosine>(GetBundleFunction(bundle, "cos"));
    ASSERT_NE(nullptr, cosine);
    EXPECT_EQ(1.0, cosine(0.0));
    EXPECT_EQ(nullptr, GetBundleFunction(bundle, "NoSuchFunctionAnywhere"));
    EXPECT_EQ(nullptr, GetBundleFunction(bundle, nullptr));
    EXPECT_EQ(nullptr, GetBundleFunction(nullptr, "cos"));
    ReleaseCFObject(bundle);
    ReleaseCFObject(nullptr);
}

TEST(Bundle, RefusesWhatIsNoLoadableFile) {
    EXPECT_EQ(nullptr, LoadBundle(nullptr));
    EXPECT_EQ(nullptr, LoadBundle(""));
    EXPECT_EQ(nullptr, LoadBundle("/no/such/plugin.so"));

    std::string pattern = ::testing::TempDir() + "bundle_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const std::string folder = mkdtemp(buffer.data());
    const std::string fake = folder + "/fake.so";
    std::ofstream(fake) << "not a library";
    EXPECT_EQ(nullptr, LoadBundle(fake.c_str()));

    // A bare name means a file in the current folder, never a library found
    // on the loader's search path.
    const std::string systemLibrary = LibraryOf(reinterpret_cast<const void*>(&cos));
    const std::string bareName = strrchr(systemLibrary.c_str(), '/') + 1;
    EXPECT_EQ(nullptr, LoadBundle(bareName.c_str()));
    std::system(("rm -rf '" + folder + "'").c_str());
}
