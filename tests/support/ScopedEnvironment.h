#pragma once

// Environment variables set for one test. The earlier values come back (or the variables are unset again)
// when the test ends, so that the tests after it, in whatever order a program or one of its shards runs
// them, see the program's own home folders and not a folder that was removed with its test.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TarskTest
{

class CScopedEnvironment
{
public:
    CScopedEnvironment() = default;
    ~CScopedEnvironment() { Restore(); }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

    void Set(const char* name, const std::string& value)
    {
        bool saved = false;
        for (const auto& entry : m_saved)
            saved = saved || entry.first == name;
        if (!saved)
        {
            const char* earlier = std::getenv(name);
            m_saved.emplace_back(name, earlier ? std::optional<std::string>(earlier) : std::nullopt);
        }
        ::setenv(name, value.c_str(), 1);
    }

    // Puts back what was there before the first Set of each variable, last set first.
    void Restore()
    {
        for (auto entry = m_saved.rbegin(); entry != m_saved.rend(); ++entry)
        {
            if (entry->second)
                ::setenv(entry->first.c_str(), entry->second->c_str(), 1);
            else
                ::unsetenv(entry->first.c_str());
        }
        m_saved.clear();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace TarskTest
