#pragma once
// What the fuzz programs share: a property check that stops the run with a message (libFuzzer keeps the
// input that did it), and a private scratch folder for readers that take files.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#define TARSK_FUZZ_CHECK(condition, what)                                                        \
    do                                                                                           \
    {                                                                                            \
        if (!(condition))                                                                        \
        {                                                                                        \
            std::fprintf(stderr, "property violated: %s (%s:%d)\n", what, __FILE__, __LINE__);   \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace TarskFuzz
{

// A folder of this process's own below TMPDIR (or /tmp), made on first use and removed at exit.
inline const std::string& ScratchFolder()
{
    static const std::string folder = []
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarsk-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        static std::string removed;
        removed = pattern;
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(removed, ignored);
            });
        return pattern;
    }();
    return folder;
}

inline bool WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Equal, or both not a number: a round trip keeps NaN as NaN.
inline bool SameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace TarskFuzz
