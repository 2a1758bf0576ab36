#include "plugin/AudioPluginDefaultSettings.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/FilePath.h"
#include "core/Lock.h"
#include "core/MalformedDataReport.h"
#include "core/RegularFile.h"
#include "core/TextCopy.h"
#include "core/XmlDataObject.h"
#include "plugin/IntToString.h"

namespace Tarsk::Audio::Plugin
{

using Core::CAutoLock;

namespace
{

constexpr const char* kItemName = "item";
// A global settings document is a few kilobytes; anything far larger is not one.
constexpr int64_t kMaxSettingsFileSize = int64_t(16) << 20;

Core::CCharString ItemKey(int32_t index)
{
    Core::CCharString number;
    Core::IntToString(index, number, true);
    Core::CCharString key(kItemName);
    key.Append(number);
    return key;
}

// Writes a list as "itemCount" and one object "item<i>" per entry.
class CListWriter : public virtual Serialization::ISerialize
{
public:
    explicit CListWriter(const CMIDICCSettings& list) : m_list(list) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        const int32_t count = m_list.GetCount();
        Core::CCharString countKey(kItemName);
        countKey += "Count";
        bool result = stream.WriteInt(countKey.GetCString(), count);
        for (int32_t i = 0; i < count; ++i)
            result = stream.WriteObject(ItemKey(i).GetCString(), m_list.GetItem(i)) && result;
        return result;
    }

private:
    const CMIDICCSettings& m_list;
};

// Reads "item<i>" into every entry the list already has; the stored count is not trusted, missing items
// keep their entries and surplus items are ignored.
class CListReader : public virtual Serialization::IDeSerialize
{
public:
    explicit CListReader(CMIDICCSettings& list) : m_list(list) {}

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        bool result = true;
        for (int32_t i = 0; i < m_list.GetCount(); ++i)
            result = stream.ReadObject(ItemKey(i).GetCString(), m_list.GetItem(i)) && result;
        return result;
    }

private:
    CMIDICCSettings& m_list;
};

// The trusted skin folders as "count" and "folder<i>".
class CFoldersWriter : public virtual Serialization::ISerialize
{
public:
    explicit CFoldersWriter(const std::vector<std::string>& folders) : m_folders(folders) {}

    bool Serialize(Serialization::IWriteDataStream& stream) const override
    {
        bool result = stream.WriteInt("count", int32_t(m_folders.size()));
        for (size_t i = 0; i < m_folders.size(); ++i)
            result = stream.WriteString(("folder" + std::to_string(i)).c_str(), m_folders[i].c_str()) && result;
        return result;
    }

private:
    const std::vector<std::string>& m_folders;
};

// Reads the folders the document holds, "folder0" on, at most the bound: the list ends at the first entry
// that is missing or not an absolute folder, so that the work follows what is there, never the stored count.
// A count larger than the folders there is a malformed list: the folders before the gap are taken, and it is
// reported.
class CFoldersReader : public virtual Serialization::IDeSerialize
{
public:
    explicit CFoldersReader(std::vector<std::string>& folders) : m_folders(folders) {}

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        int32_t count = 0;
        if (!stream.ReadInt("count", count) || count < 0)
            return false;
        m_folders.clear();
        const int32_t wanted = std::min(count, int32_t(CAudioPluginDefaultSettings::kMaxTrustedSkinFolders));
        for (int32_t i = 0; i < wanted; ++i)
        {
            char* text = nullptr;
            const bool read = stream.ReadString(("folder" + std::to_string(i)).c_str(), text);
            const bool absolute = read && text && text[0] == '/';
            if (absolute)
                m_folders.emplace_back(text);
            delete[] text;
            if (!absolute)
            {
                Serialization::ReportMalformedData(
                    Serialization::DeclaredCountText("The list of trusted skin folders", count, i));
                break;
            }
        }
        return true;
    }

private:
    std::vector<std::string>& m_folders;
};

// 0 is the output sync's "always due": every block publishes.
bool IsValidRefreshRate(double rate) { return std::isfinite(rate) && rate >= 0.0; }

bool IsValidProgramChangeChannel(int32_t channel) { return channel >= -1 && channel <= 16; }

int32_t SmallerCount(int32_t a, int32_t b) { return a < b ? a : b; }

// True when the text is an XML document whose root element is the global settings root.
bool IsGlobalSettingsDocument(const std::string& content)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = document.RootElement();
    return root && std::strcmp(root->Name(), CAudioPluginDefaultSettings::kRootElement) == 0;
}

}  // namespace

CAudioPluginDefaultSettings::CAudioPluginDefaultSettings(const IAudioPluginDataPath& dataPaths)
    : m_skinFile(dataPaths.GetDefaultSkinFilePath()), m_dataPaths(dataPaths)
{
    if (const auto* paths = dynamic_cast<const CAudioPluginFilePathsBase*>(&dataPaths))
        m_factoryDataFolder = paths->GetFactoryDataFolder();
    else
    {
        // Other records: the folder that holds "Skins/default.xml".
        static const char kSuffix[] = "/Skins/default.xml";
        const std::string skin = dataPaths.GetDefaultSkinFilePath();
        const size_t suffixLength = sizeof(kSuffix) - 1;
        if (skin.size() >= suffixLength && skin.compare(skin.size() - suffixLength, suffixLength, kSuffix) == 0)
            m_factoryDataFolder = skin.substr(0, skin.size() - suffixLength).c_str();
    }
}

CAudioPluginDefaultSettings::~CAudioPluginDefaultSettings() = default;

void CAudioPluginDefaultSettings::SetSkinFile(const char* skinFile)
{
    CAutoLock lock(m_skinLock);
    m_skinFile = skinFile;
}

void CAudioPluginDefaultSettings::AddTrustedSkinFolder(const char* folder)
{
    if (!folder || folder[0] != '/')
        return;
    System::CFilePath path(folder);
    path.Normalize();
    std::string text = path.GetPath();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    CAutoLock lock(m_skinLock);
    m_trustedSkinFolders.erase(std::remove(m_trustedSkinFolders.begin(), m_trustedSkinFolders.end(), text),
                               m_trustedSkinFolders.end());
    m_trustedSkinFolders.insert(m_trustedSkinFolders.begin(), text);
    if (m_trustedSkinFolders.size() > kMaxTrustedSkinFolders)
        m_trustedSkinFolders.resize(kMaxTrustedSkinFolders);
}

std::vector<std::string> CAudioPluginDefaultSettings::GetTrustedSkinFolders() const
{
    CAutoLock lock(m_skinLock);
    return m_trustedSkinFolders;
}

void CAudioPluginDefaultSettings::GetSkinFile(char*& skinFile) const
{
    CAutoLock lock(m_skinLock);
    skinFile = m_skinFile.CreateCopy();
}

void CAudioPluginDefaultSettings::GetDefaultSkinFile(char*& skinFile) const
{
    skinFile = CoreUtilities::CopyTextOrEmpty(m_dataPaths.GetDefaultSkinFilePath());
}

void CAudioPluginDefaultSettings::SetInputCCSettings(const IConstMIDICCSettings& settings)
{
    CAutoLock lock(m_inputCCLock);
    CopyMIDICCSettings(settings, m_inputCCSettings);
    m_inputCCEvent.Notify();
}

void CAudioPluginDefaultSettings::SetOutputCCSettings(const IConstMIDICCSettings& settings)
{
    CAutoLock lock(m_outputCCLock);
    CopyMIDICCSettings(settings, m_outputCCSettings);
    m_outputCCEvent.Notify();
}

void CAudioPluginDefaultSettings::GetInputCCSettings(IMIDICCSettings& settings) const
{
    CAutoLock lock(m_inputCCLock);
    CopyMIDICCSettings(m_inputCCSettings, settings);
}

void CAudioPluginDefaultSettings::GetOutputCCSettings(IMIDICCSettings& settings) const
{
    CAutoLock lock(m_outputCCLock);
    CopyMIDICCSettings(m_outputCCSettings, settings);
}

int32_t CAudioPluginDefaultSettings::GetInputCCSettingsCount() const
{
    CAutoLock lock(m_inputCCLock);
    return m_inputCCSettings.GetCount();
}

int32_t CAudioPluginDefaultSettings::GetOutputCCSettingsCount() const
{
    CAutoLock lock(m_outputCCLock);
    return m_outputCCSettings.GetCount();
}

void CAudioPluginDefaultSettings::SetOutputRefreshRate(double rate)
{
    // The refresh divides by the rate: only positive rates are taken. A NaN compares as equal.
    if (!IsValidRefreshRate(rate) || rate == m_outputRefreshRate.load())
        return;
    m_outputRefreshRate.store(rate);
    m_outputRefreshRateEvent.Notify();
}

void CAudioPluginDefaultSettings::SetDefaultOutputRefreshRate(double rate) { m_defaultOutputRefreshRate.store(rate); }

void CAudioPluginDefaultSettings::SetProgramChangeChannel(int32_t channel) { m_programChangeChannel.store(channel); }

// Up to 128 inputs each get a controller of their own on any channel; more inputs are spread over the
// channels, 128 controllers per channel.
void CAudioPluginDefaultSettings::GetDefaultInputCCSettings(IMIDICCSettings& settings) const
{
    CAutoLock lock(m_inputCCLock);
    const int32_t count = SmallerCount(settings.GetCount(), m_inputInfos.GetSize());
    for (int32_t i = 0; i < count; ++i)
    {
        IMIDICCSetting& setting = settings.Get(i);
        const DataModel::Objects::CParamInfo& info = m_inputInfos[i];
        setting.SetChannel(count <= 128 ? 0 : 1 + (i / 128) % 16);
        setting.SetMIDIEnabled(false);
        setting.SetAutomationEnabled(true);
        setting.SetNumber(i % 128);
        setting.SetMin(info.GetMin());
        setting.SetMax(info.GetMax());
    }
}

// Outputs start at controller 1 of channel 1 and then fill the channels one after the other.
void CAudioPluginDefaultSettings::GetDefaultOutputCCSettings(IMIDICCSettings& settings) const
{
    CAutoLock lock(m_outputCCLock);
    const int32_t count = SmallerCount(settings.GetCount(), m_outputInfos.GetSize());
    for (int32_t i = 0; i < count; ++i)
    {
        IMIDICCSetting& setting = settings.Get(i);
        const DataModel::Objects::CParamInfo& info = m_outputInfos[i];
        const int32_t slot = i + 1;
        setting.SetChannel(1 + (slot / 128) % 16);
        setting.SetMIDIEnabled(false);
        setting.SetAutomationEnabled(false);
        setting.SetNumber(slot % 128);
        setting.SetMin(info.GetMin());
        setting.SetMax(info.GetMax());
    }
}

void CAudioPluginDefaultSettings::BuildDefaultCCSettings(const IConstParamInfoList& inputs,
                                                         const IConstParamInfoList& outputs)
{
    {
        CAutoLock lock(m_inputCCLock);
        m_inputInfos.SetSize(inputs.GetCount(), true);
        for (int32_t i = 0; i < inputs.GetCount(); ++i)
            m_inputInfos[i] = inputs.Get(i);
        m_inputCCSettings.SetCount(inputs.GetCount(), true);
        GetDefaultInputCCSettings(m_inputCCSettings);
    }
    {
        CAutoLock lock(m_outputCCLock);
        m_outputInfos.SetSize(outputs.GetCount(), true);
        for (int32_t i = 0; i < outputs.GetCount(); ++i)
            m_outputInfos[i] = outputs.Get(i);
        m_outputCCSettings.SetCount(outputs.GetCount(), true);
        GetDefaultOutputCCSettings(m_outputCCSettings);
    }
}

bool CAudioPluginDefaultSettings::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool result = stream.WriteInt("version", kVersion);
    {
        CAutoLock lock(m_skinLock);
        System::CFilePath skin(m_skinFile.GetCString());
        skin.Normalize();
        // A skin inside the factory data folder is stored relative to it, so that the file stays valid
        // when the plug-in is installed elsewhere.
        if (!m_factoryDataFolder.IsEmpty())
            skin.MakeRelativeTo(m_factoryDataFolder.GetCString());
        result = stream.WriteString("skinFile", skin.GetPath()) && result;
        if (!m_trustedSkinFolders.empty())
            result = stream.WriteObject("trustedSkinFolders", CFoldersWriter(m_trustedSkinFolders)) && result;
    }
    {
        CAutoLock lock(m_inputCCLock);
        result = stream.WriteObject("inputCCSettings", CListWriter(m_inputCCSettings)) && result;
    }
    {
        CAutoLock lock(m_outputCCLock);
        result = stream.WriteObject("outputCCSettings", CListWriter(m_outputCCSettings)) && result;
    }
    result = stream.WriteDouble("outputRefreshRate", GetOutputRefreshRate()) && result;
    result = stream.WriteInt("programChangeChannel", GetProgramChangeChannel()) && result;
    return result;
}

bool CAudioPluginDefaultSettings::DeSerializeList(const Serialization::IReadDataStream& stream, const char* name,
                                                  CMIDICCSettings& list, System::CCriticalSection& lock)
{
    CAutoLock guard(lock);
    CListReader reader(list);
    return stream.ReadObject(name, reader);
}

// Version 3 added the refresh rate, version 4 the program-change channel; older files get the defaults.
bool CAudioPluginDefaultSettings::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsIncremental();
    bool result = true;

    int32_t version = 0;
    result = stream.ReadInt("version", version) && result;

    char* skin = nullptr;
    if (stream.ReadString("skinFile", skin))
    {
        System::CFilePath path(skin ? skin : "");
        if (!path.IsAbsolute())
        {
            System::CFilePath base(m_factoryDataFolder.GetCString());
            base.Normalize();
            base.AppendCString("/", true);
            base.Append(path);
            path = base;
        }
        SetSkinFile(path.GetPath());
        delete[] skin;
    }
    else
        result = false;
    {
        // Optional: absent in files written before it existed.
        std::vector<std::string> folders;
        CFoldersReader reader(folders);
        if (stream.ReadObject("trustedSkinFolders", reader))
        {
            CAutoLock lock(m_skinLock);
            m_trustedSkinFolders = std::move(folders);
        }
        else if (!partial)
        {
            CAutoLock lock(m_skinLock);
            m_trustedSkinFolders.clear();
        }
    }

    result = DeSerializeList(stream, "inputCCSettings", m_inputCCSettings, m_inputCCLock) && result;
    result = DeSerializeList(stream, "outputCCSettings", m_outputCCSettings, m_outputCCLock) && result;

    if (version > 2 || partial)
    {
        // A rate of 0 or less would make the output refresh divide by it: keep the current one.
        double rate = 0.0;
        if (stream.ReadDouble("outputRefreshRate", rate) && IsValidRefreshRate(rate))
            m_outputRefreshRate.store(rate);
        else
            result = false;
    }
    else
        m_outputRefreshRate.store(GetDefaultOutputRefreshRate());

    if (version > 3 || partial)
    {
        int32_t channel = -1;
        if (stream.ReadInt("programChangeChannel", channel) && IsValidProgramChangeChannel(channel))
            m_programChangeChannel.store(channel);
        else
            result = false;
    }
    else
        m_programChangeChannel.store(-1);

    return result;
}

bool CAudioPluginDefaultSettings::Load()
{
    const char* path = m_dataPaths.GetGlobalSettingsFilePath();
    if (!path || !*path)
        return false;

    char* defaultSkin = nullptr;
    GetDefaultSkinFile(defaultSkin);
    SetSkinFile(defaultSkin);
    delete[] defaultSkin;
    {
        CAutoLock lock(m_skinLock);
        m_trustedSkinFolders.clear();
        m_loadProblem.clear();
    }
    {
        CAutoLock lock(m_inputCCLock);
        GetDefaultInputCCSettings(m_inputCCSettings);
    }
    {
        CAutoLock lock(m_outputCCLock);
        GetDefaultOutputCCSettings(m_outputCCSettings);
    }
    m_outputRefreshRate.store(GetDefaultOutputRefreshRate());

    // A missing, corrupt or foreign file leaves the defaults, and stays as it is on disk until the user
    // changes a global setting.
    std::string content;
    std::string error;
    if (!System::ReadRegularFile(path, kMaxSettingsFileSize, content, error) || !IsGlobalSettingsDocument(content))
        return false;
    Serialization::CXmlDataObject document(kRootElement);
    if (!document.Parse(content.data(), content.size()))
        return false;
    Serialization::CMalformedDataReport report;
    DeSerialize(document);
    {
        CAutoLock lock(m_skinLock);
        m_loadProblem = report.GetText();
    }
    return true;
}

std::string CAudioPluginDefaultSettings::GetLoadProblem() const
{
    CAutoLock lock(m_skinLock);
    return m_loadProblem;
}

bool CAudioPluginDefaultSettings::Save()
{
    const char* path = m_dataPaths.GetGlobalSettingsFilePath();
    if (!path || !*path)
        return false;
    // An entry that cannot be written in full does not hold back the others.
    Serialization::CXmlDataObject document(kRootElement);
    const bool complete = Serialize(document);
    return document.SaveFile(path) && complete;
}

}  // namespace Tarsk::Audio::Plugin
