#pragma once
// Puts the stand-in "xdg-open" of tests/support/bin first on PATH for the lifetime of the object and reads
// back what it was started with. Header-only: it finds the script through the test's data folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/SystemUtilities.h"

#ifndef TARSK_TEST_DATA_DIR
#error "OpenCommandStandIn.h needs TARSK_TEST_DATA_DIR"
#endif

namespace Tarsk::Tests
{

class COpenCommandStandIn
{
public:
    COpenCommandStandIn()
    {
        std::string pattern = ::testing::TempDir() + "open_log_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const int fd = mkstemp(buffer.data());
        if (fd >= 0)
            close(fd);
        m_log = buffer.data();
        const char* path = std::getenv("PATH");
        m_hadPath = path != nullptr;
        m_oldPath = path ? path : "";
        const std::string bin = std::string(TARSK_TEST_DATA_DIR) + "/../support/bin";
        setenv("PATH", (bin + (m_hadPath ? ":" + m_oldPath : std::string())).c_str(), 1);
        setenv("TARSK_OPEN_LOG", m_log.c_str(), 1);
        unsetenv("TARSK_OPEN_STATUS");
        unsetenv("TARSK_OPEN_HOLD");
        m_startedBefore = Tarsk::System::GetOpenCommandsStarted();
    }
    ~COpenCommandStandIn()
    {
        if (m_hadPath)
            setenv("PATH", m_oldPath.c_str(), 1);
        else
            unsetenv("PATH");
        unsetenv("TARSK_OPEN_LOG");
        unsetenv("TARSK_OPEN_STATUS");
        unsetenv("TARSK_OPEN_HOLD");
        unlink(m_log.c_str());
    }
    COpenCommandStandIn(const COpenCommandStandIn&) = delete;
    COpenCommandStandIn& operator=(const COpenCommandStandIn&) = delete;

    // The exit status of the following runs.
    void SetExitStatus(int status) { setenv("TARSK_OPEN_STATUS", std::to_string(status).c_str(), 1); }
    // The following runs wait, after they logged, until something is written to the named pipe.
    void HoldOn(const std::string& fifo) { setenv("TARSK_OPEN_HOLD", fifo.c_str(), 1); }

    // The argument vectors (without the program name) of every run so far, oldest first (in the order the
    // processes were made, which detached openers need not log in). This waits (a few seconds at most)
    // until every one started since the last clearing logged.
    std::vector<std::vector<std::string>> GetCalls() const
    {
        const uint64_t started = Tarsk::System::GetOpenCommandsStarted() - m_startedBefore;
        std::vector<std::vector<std::string>> calls = ReadCalls();
        for (int i = 0; i < 5000 && calls.size() < started; ++i)
        {
            usleep(1000);
            calls = ReadCalls();
        }
        return calls;
    }
    void ClearCalls() const
    {
        GetCalls();
        std::ofstream(m_log, std::ios::trunc);
        m_startedBefore = Tarsk::System::GetOpenCommandsStarted();
    }

private:
    std::vector<std::vector<std::string>> ReadCalls() const
    {
        std::ifstream file(m_log, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::pair<long, std::vector<std::string>>> records;
        size_t pos = 0;
        while (pos < text.size())
        {
            const size_t newline = text.find('\n', pos);
            if (newline == std::string::npos)
                break;
            // "<count> <process id>"
            const std::string head = text.substr(pos, newline - pos);
            const int count = std::atoi(head.c_str());
            const size_t space = head.find(' ');
            const long process = space == std::string::npos ? 0 : std::atol(head.c_str() + space + 1);
            pos = newline + 1;
            std::vector<std::string> arguments;
            bool complete = true;
            for (int i = 0; i < count; ++i)
            {
                const size_t zero = text.find('\0', pos);
                // A stand-in still writing its arguments: the call is not there yet.
                if (zero == std::string::npos)
                {
                    complete = false;
                    break;
                }
                arguments.push_back(text.substr(pos, zero - pos));
                pos = zero + 1;
            }
            if (!complete)
                break;
            records.emplace_back(process, std::move(arguments));
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::vector<std::string>> calls;
        for (auto& record : records)
            calls.push_back(std::move(record.second));
        return calls;
    }

    std::string m_log;
    std::string m_oldPath;
    bool m_hadPath = false;
    mutable uint64_t m_startedBefore = 0;  // the count of openers started before the last clearing
};

}  // namespace Tarsk::Tests
