#pragma once
// Stand-ins for the system's file panel programs: writes a "zenity" and/or "kdialog" script into a folder
// of its own and makes that folder PATH for the lifetime of the object (with the system folders behind
// it, or alone for "no panel program at all"). Each run records its argument vector, waits for a gate
// file when one is set, prints the queued answer and exits with the queued status.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace TarskTest
{

class CFilePanelStandIn
{
public:
    // programs: the names to provide ("zenity", "kdialog"); none for a PATH without either.
    explicit CFilePanelStandIn(const std::vector<std::string>& programs)
    {
        char pattern[] = "/tmp/panel_standin_XXXXXX";
        m_Folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        m_Log = m_Folder + "/log";
        for (const std::string& program : programs)
        {
            const std::string script = m_Folder + "/" + program;
            std::ofstream(script) << "#!/bin/sh\n"
                                     "log=\"${TARSK_PANEL_LOG:?}\"\n"
                                     "printf '%s\\n' \"$#\" >> \"$log\"\n"
                                     "for argument in \"$0\" \"$@\"; do printf '%s\\0' \"$argument\" >> \"$log\"; done\n"
                                     "if [ -n \"$TARSK_PANEL_GATE\" ]; then\n"
                                     "  tries=0\n"
                                     "  while [ ! -e \"$TARSK_PANEL_GATE\" ] && [ $tries -lt 400 ]; do\n"
                                     "    sleep 0.05; tries=$((tries + 1))\n"
                                     "  done\n"
                                     "fi\n"
                                     "if [ -n \"$TARSK_PANEL_ANSWER\" ]; then printf '%s\\n' \"$TARSK_PANEL_ANSWER\"; fi\n"
                                     "exit \"${TARSK_PANEL_STATUS:-0}\"\n";
            chmod(script.c_str(), 0700);
        }
        const char* path = std::getenv("PATH");
        m_bHadPath = path != nullptr;
        m_OldPath = path != nullptr ? path : "";
        // The system folders stay reachable for the script's own tools, never for a real panel program:
        // the stand-ins come first, and without stand-ins PATH holds only the empty folder.
        setenv("PATH", programs.empty() ? m_Folder.c_str() : (m_Folder + ":/usr/bin:/bin").c_str(), 1);
        setenv("TARSK_PANEL_LOG", m_Log.c_str(), 1);
        unsetenv("TARSK_PANEL_ANSWER");
        unsetenv("TARSK_PANEL_STATUS");
        unsetenv("TARSK_PANEL_GATE");
    }
    ~CFilePanelStandIn()
    {
        if (m_bHadPath)
            setenv("PATH", m_OldPath.c_str(), 1);
        else
            unsetenv("PATH");
        unsetenv("TARSK_PANEL_LOG");
        unsetenv("TARSK_PANEL_ANSWER");
        unsetenv("TARSK_PANEL_STATUS");
        unsetenv("TARSK_PANEL_GATE");
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    CFilePanelStandIn(const CFilePanelStandIn&) = delete;
    CFilePanelStandIn& operator=(const CFilePanelStandIn&) = delete;

    // What the following runs print (none: nothing) and their exit status.
    void Answer(const char* path, int status = 0)
    {
        if (path != nullptr)
            setenv("TARSK_PANEL_ANSWER", path, 1);
        else
            unsetenv("TARSK_PANEL_ANSWER");
        setenv("TARSK_PANEL_STATUS", std::to_string(status).c_str(), 1);
    }
    // The following runs wait until this file exists.
    std::string SetGate()
    {
        const std::string gate = m_Folder + "/gate";
        setenv("TARSK_PANEL_GATE", gate.c_str(), 1);
        return gate;
    }
    const std::string& GetFolder() const { return m_Folder; }

    // The argument vectors of every run so far, oldest first; the first entry is the program's path.
    std::vector<std::vector<std::string>> GetCalls() const
    {
        std::ifstream file(m_Log, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::vector<std::string>> calls;
        size_t pos = 0;
        while (pos < text.size())
        {
            const size_t newline = text.find('\n', pos);
            if (newline == std::string::npos)
                break;
            const int count = std::atoi(text.substr(pos, newline - pos).c_str()) + 1;
            pos = newline + 1;
            std::vector<std::string> arguments;
            for (int i = 0; i < count && pos <= text.size(); ++i)
            {
                size_t zero = text.find('\0', pos);
                if (zero == std::string::npos)
                    zero = text.size();
                arguments.push_back(text.substr(pos, zero - pos));
                pos = zero + 1;
            }
            calls.push_back(arguments);
        }
        return calls;
    }
    // The arguments of the last run without the program's path.
    std::vector<std::string> GetLastArguments() const
    {
        const auto calls = GetCalls();
        if (calls.empty())
            return {};
        return std::vector<std::string>(calls.back().begin() + 1, calls.back().end());
    }

private:
    std::string m_Folder;
    std::string m_Log;
    std::string m_OldPath;
    bool m_bHadPath = false;
};

}  // namespace TarskTest
