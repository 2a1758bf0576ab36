#pragma once
// Shared helpers of the plug-in tests: the temporary home folder that every test runs in (HOME and
// XDG_CONFIG_HOME point into it before any test starts), file helpers, and small test doubles.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "core/Vector.h"
#include "datamodel/ParamInfo.h"

namespace Tarsk::PluginTests
{

// The temporary home of the test process: HOME is this folder, XDG_CONFIG_HOME is <home>/.config.
const std::string& GetTestHome();
std::string GetTestConfigHome();

std::string ReadTextFile(const std::string& path);
void WriteTextFile(const std::string& path, const std::string& content);
// The permission bits of a path, or -1 when it does not exist.
int GetMode(const std::string& path);
bool IsFolder(const std::string& path);
// A fresh, empty folder inside the test home.
std::string MakeTempFolder(const char* prefix);
void RemoveTree(const std::string& path);

// Points XDG_CONFIG_HOME at a fresh folder for one test (HOME stays the test home).
class CConfigHome
{
public:
    CConfigHome();
    ~CConfigHome();
    CConfigHome(const CConfigHome&) = delete;
    CConfigHome& operator=(const CConfigHome&) = delete;

    const std::string& GetFolder() const { return m_folder; }

private:
    std::string m_folder;
};

// Counts the notifications of one provider while it lives.
class CEventCounter
{
public:
    explicit CEventCounter(Core::IEventProvider* provider) : m_provider(provider), m_command(this, &CEventCounter::Hit)
    {
        m_provider->AddListener(m_command);
    }
    ~CEventCounter() { m_provider->RemoveAllListeners(&m_command); }
    CEventCounter(const CEventCounter&) = delete;
    CEventCounter& operator=(const CEventCounter&) = delete;

    int count = 0;

private:
    void Hit() { ++count; }

    Core::IEventProvider* m_provider;
    Core::TCommand<CEventCounter> m_command;
};

// A vector of descriptors built from (min, max) pairs.
class CParamInfoList : public virtual Containers::IConstVector<DataModel::Objects::IConstParamInfo>
{
public:
    CParamInfoList() = default;
    // count descriptors, descriptor i with the range [i, i + 10].
    explicit CParamInfoList(int32_t count);
    void Add(double min, double max);

    int32_t GetCount() const override { return static_cast<int32_t>(m_infos.size()); }
    const DataModel::Objects::IConstParamInfo& Get(int32_t index) const override { return *m_infos[index]; }

private:
    std::vector<std::unique_ptr<DataModel::Objects::CParamInfo>> m_infos;
};

}  // namespace Tarsk::PluginTests

#include "tests/support/ManualTimerProvider.h"

namespace Tarsk::PluginTests
{

using CManualTimerProvider = TarskTest::CManualTimerProvider;

}  // namespace Tarsk::PluginTests
