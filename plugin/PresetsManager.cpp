#include "plugin/PresetsManager.h"

#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <tinyxml2.h>

#include "core/CStringFunctions.h"
#include "core/DirectoryWalker.h"
#include "core/FilePath.h"
#include "core/Lock.h"
#include "core/MalformedDataReport.h"
#include "core/NamedAttributes.h"
#include "core/XmlDataObject.h"

namespace Tarsk::Audio::Plugin
{

namespace
{

constexpr const char* kPresetRootElement = "Preset";
constexpr const char* kContextKey = "ApplicativeContext";
constexpr const char* kPresetContext = "Preset";

// A preset document with its serialization context.
class CPresetDocument : public Serialization::CXmlDataObject
{
public:
    CPresetDocument() : Serialization::CXmlDataObject(kPresetRootElement)
    {
        m_context.SetValue(kContextKey, kPresetContext);
        SetContext(&m_context);
    }

    // A document of any other root (a chunk of something else, an export) is not a preset.
    bool HasPresetRoot() const
    {
        const tinyxml2::XMLElement* root = GetElement();
        return root != nullptr && std::strcmp(root->Name(), kPresetRootElement) == 0;
    }

private:
    Containers::CNamedAttributes m_context;
};

bool HasPresetExtension(const Core::CCharString& fullPath)
{
    const int32_t dot = fullPath.ReverseFindChar('.');
    return dot >= 0 && std::strcmp(fullPath.GetCString() + dot, CPresetsManager::kPresetExtension) == 0;
}

// Names as a file browser shows them: letters without regard to case, then byte order to settle ties.
bool NameComesFirst(const std::string& a, const std::string& b)
{
    const int order = ::strcasecmp(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
}

void JoinPath(const char* folder, const char* name, Core::CCharString& out)
{
    out = folder;
    const int32_t length = out.GetLength();
    if (length > 0 && out.GetCString()[length - 1] != '/')
        out += "/";
    out += name;
}

// The stamp of a folder as it is now; false when it is not a folder (any more).
template <class TStamp>
bool StampFolder(const std::string& path, TStamp& stamp)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    stamp.path = path;
    stamp.modifiedSeconds = int64_t(info.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = int64_t(info.st_mtim.tv_nsec);
    stamp.inode = uint64_t(info.st_ino);
    stamp.device = uint64_t(info.st_dev);
    return true;
}

// The folders a scan went through: the root and, below it, the sub-folders of its tree, by their names.
template <class TStamp>
bool StampScannedFolders(const std::string& path, const CPresetsFolder& folder, std::vector<TStamp>& stamps)
{
    TStamp stamp;
    if (!StampFolder(path, stamp))
        return false;
    stamps.push_back(stamp);
    for (int32_t i = 0; i < folder.GetSubFoldersCount(); ++i)
    {
        const CPresetsFolder& sub = folder.GetSubFolder(i);
        std::string subPath = path;
        if (!subPath.empty() && subPath.back() != '/')
            subPath += '/';
        subPath += sub.GetName();
        if (!StampScannedFolders(subPath, sub, stamps))
            return false;
    }
    return true;
}

void MoveIntoCollection(std::vector<CXMLPresetFile>& list, CXMLPresetFiles& presets)
{
    presets.SetCount(static_cast<int32_t>(list.size()), true);
    for (size_t i = 0; i < list.size(); ++i)
        presets.GetItem(static_cast<int32_t>(i)) = std::move(list[i]);
}

}  // namespace

CPresetsManager::CPresetsManager(IPresetsHost& host)
    : m_host(host),
      m_currentName(kInitialPresetName),
      m_factoryPresets(std::make_unique<CXMLPresetFiles>()),
      m_factoryFolder("Factory Presets"),
      m_userPresets(std::make_shared<CUserPresets>())
{
}

CPresetsManager::~CPresetsManager() = default;

void CPresetsManager::Initialize()
{
    {
        Core::CAutoLock lock(m_lock);
        if (m_initialized)
            return;
        m_initialized = true;
        const DSP::ILegacyPresets* legacy = m_host.GetLegacyPresets();
        if (legacy && legacy->GetCount() > 0)
        {
            auto presets = std::make_unique<CAudioPluginLegacyPresets>(*this);
            m_factoryFolder.Clear();
            for (int32_t i = 0; i < presets->GetCount(); ++i)
                m_factoryFolder.AddItem(i);
            m_factoryPresets = std::move(presets);
        }
        else
        {
            std::vector<CXMLPresetFile> list;
            m_factoryFolder.Clear();
            ScanPresetsFolder(m_host.GetFactoryPresetsFolder(), m_factoryFolder, list, this, 0, nullptr);
            auto presets = std::make_unique<CXMLPresetFiles>();
            MoveIntoCollection(list, *presets);
            m_factoryPresets = std::move(presets);
        }
    }
    RefreshPresetsList();
}

IPresets& CPresetsManager::GetFactoryPresets() { return *m_factoryPresets; }

const IPresetsFolder& CPresetsManager::GetFactoryPresetsFolder() const { return m_factoryFolder; }

IPresets& CPresetsManager::GetUserPresets()
{
    Core::CAutoLock lock(m_lock);
    return m_userPresets->GetPresets();
}

const IPresetsFolder& CPresetsManager::GetUserPresetsFolder() const
{
    Core::CAutoLock lock(m_lock);
    return m_userPresets->GetFolder();
}

std::shared_ptr<CUserPresets> CPresetsManager::GetUserPresetsSnapshot() const
{
    Core::CAutoLock lock(m_lock);
    return m_userPresets;
}

int32_t CPresetsManager::GetFactoryPresetsCount() const
{
    Core::CAutoLock lock(m_lock);
    return m_factoryPresets->GetCount();
}

int32_t CPresetsManager::GetUserPresetsCount() const
{
    Core::CAutoLock lock(m_lock);
    return m_userPresets->GetPresets().GetCount();
}

const IPreset* CPresetsManager::GetDefaultPreset() const
{
    Core::CAutoLock lock(m_lock);
    return m_defaultPreset;
}

std::shared_ptr<CUserPresets> CPresetsManager::ScanUserPresets()
{
    auto fresh = std::make_shared<CUserPresets>();
    const int32_t factoryCount = GetFactoryPresetsCount();
    const char* root = m_host.GetUserPresetsFolder();
    fresh->m_root = root ? root : "";
    fresh->m_firstIndex = factoryCount;
    struct timespec started;
    ::clock_gettime(CLOCK_REALTIME, &started);
    std::vector<CXMLPresetFile> list;
    ScanPresetsFolder(root, fresh->m_folder, list, this, factoryCount, &fresh->m_bankStarts);
    MoveIntoCollection(list, fresh->m_presets);
    // A folder changed within a second of the scan may have changed in the same tick as it: such a scan is
    // not reused.
    if (!fresh->m_root.empty() && StampScannedFolders(fresh->m_root, fresh->m_folder, fresh->m_stamps))
    {
        for (const CUserPresets::SFolderStamp& stamp : fresh->m_stamps)
            if (stamp.modifiedSeconds >= int64_t(started.tv_sec) - 1)
            {
                fresh->m_stamps.clear();
                break;
            }
    }
    else
        fresh->m_stamps.clear();
    return fresh;
}

bool CPresetsManager::IsUserPresetsScanCurrent(const CUserPresets& scan) const
{
    if (scan.m_stamps.empty() || scan.m_firstIndex != GetFactoryPresetsCount())
        return false;
    const char* root = m_host.GetUserPresetsFolder();
    if (scan.m_root != (root ? root : ""))
        return false;
    CUserPresets::SFolderStamp now;
    for (const CUserPresets::SFolderStamp& stamp : scan.m_stamps)
    {
        if (!StampFolder(stamp.path, now) || now.modifiedSeconds != stamp.modifiedSeconds ||
            now.modifiedNanoseconds != stamp.modifiedNanoseconds || now.inode != stamp.inode ||
            now.device != stamp.device)
            return false;
    }
    return true;
}

void CPresetsManager::RefreshPresetsList()
{
    // A listing of many thousands of files is not made again while no folder of it changed: the presets menu
    // asks for one at every opening.
    if (std::shared_ptr<CUserPresets> current = GetUserPresetsSnapshot();
        current && IsUserPresetsScanCurrent(*current))
        return;
    std::shared_ptr<CUserPresets> fresh = ScanUserPresets();
    std::shared_ptr<CUserPresets> previous;
    {
        Core::CAutoLock lock(m_lock);
        previous = std::move(m_userPresets);
        m_userPresets = std::move(fresh);
        FindDefaultPreset();
    }
    // The previous list goes here, outside the lock, unless a reader still holds it.
}

void CPresetsManager::FindDefaultPreset()
{
    m_defaultPreset = nullptr;
    // Only the roots count: a "Default.preset" in a sub-folder is an ordinary preset.
    CXMLPresetFiles& users = m_userPresets->m_presets;
    const Containers::IConstVector<int>& userItems = m_userPresets->m_folder.GetItems();
    for (int32_t i = 0; i < userItems.GetCount(); ++i)
    {
        const int32_t position = userItems.Get(i);
        if (position >= 0 && position < users.GetCount() &&
            std::strcmp(users.Get(position).GetName(), kDefaultPresetName) == 0)
        {
            m_defaultPreset = &users.Get(position);
            return;
        }
    }
    const Containers::IConstVector<int>& factoryItems = m_factoryFolder.GetItems();
    for (int32_t i = 0; i < factoryItems.GetCount(); ++i)
    {
        const int32_t position = factoryItems.Get(i);
        if (position >= 0 && position < m_factoryPresets->GetCount() &&
            std::strcmp(m_factoryPresets->Get(position).GetName(), kDefaultPresetName) == 0)
        {
            m_defaultPreset = &m_factoryPresets->Get(position);
            return;
        }
    }
}

int32_t CPresetsManager::ScanPresetsFolder(const char* path, CPresetsFolder& folder,
                                           std::vector<CXMLPresetFile>& list, CPresetsManager* owner,
                                           int32_t firstIndex, std::vector<int32_t>* bankStarts, int32_t depth)
{
    if (path == nullptr || *path == '\0' || depth > kMaxScanDepth)
        return 0;
    // The system lists a folder in no particular order: sorted names give every user the same menu and
    // the same bank and program numbers.
    std::vector<std::string> folders;
    std::vector<std::string> files;
    System::CDirectoryWalker walker(path);
    for (walker.First(); !walker.IsDone(); walker.Next())
    {
        const char* name = walker.GetName();
        if (walker.IsDirectory())
        {
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                folders.emplace_back(name);
        }
        else
            files.emplace_back(name);
    }
    std::sort(folders.begin(), folders.end(), NameComesFirst);
    std::sort(files.begin(), files.end(), NameComesFirst);

    int32_t count = 0;
    Core::CCharString fullPath;
    // Sub-folders first, so that each folder's presets follow those of its sub-folders.
    for (const std::string& name : folders)
    {
        CPresetsFolder& subFolder = folder.AddSubFolder(name.c_str());
        JoinPath(path, name.c_str(), fullPath);
        if (bankStarts)
            bankStarts->push_back(count + firstIndex);
        count += ScanPresetsFolder(fullPath.GetCString(), subFolder, list, owner, firstIndex, nullptr, depth + 1);
    }

    bool firstFile = true;
    // Room for this folder's files, growing geometrically so that many small folders copy the list seldom.
    if (list.capacity() < list.size() + files.size())
        list.reserve(std::max(list.size() + files.size(), 2 * list.capacity()));
    for (const std::string& name : files)
    {
        JoinPath(path, name.c_str(), fullPath);
        if (!HasPresetExtension(fullPath))
            continue;
        if (bankStarts && firstFile)
            bankStarts->push_back(count + firstIndex);
        firstFile = false;
        const int32_t position = static_cast<int32_t>(list.size());
        // Made in place: a folder of many thousands of presets is listed at every change of it.
        CXMLPresetFile& entry = list.emplace_back();
        entry.SetOwner(owner);
        entry.SetFile(position + firstIndex, fullPath.GetCString());
        folder.AddItem(position);
        ++count;
    }
    return count;
}

char* CPresetsManager::GetCurrentPresetName() const
{
    Core::CAutoLock lock(m_lock);
    return m_currentName.CreateCopy();
}

char* CPresetsManager::GetCurrentPresetPath() const
{
    Core::CAutoLock lock(m_lock);
    return m_currentPath.CreateCopy();
}

int32_t CPresetsManager::GetCurrentPresetIndex() const
{
    Core::CAutoLock lock(m_lock);
    return m_currentIndex;
}

void CPresetsManager::SetCurrentPresetName(const char* name)
{
    // A state may carry a name of any length: no more than a preset file's name is kept (and shown), cut
    // between characters; nothing beyond the bound is even copied.
    std::string kept(name ? name : "", name ? strnlen(name, kMaxPresetNameBytes + 1) : 0);
    Core::ShortenUtf8(kept, kMaxPresetNameBytes);
    Core::CAutoLock lock(m_lock);
    m_currentName = kept.c_str();
}

void CPresetsManager::SetCurrentPresetPath(const char* path)
{
    Core::CAutoLock lock(m_lock);
    m_currentPath = path;
}

CPresetsManager::CChangeScope::CChangeScope(CPresetsManager& manager) : m_manager(manager)
{
    m_manager.m_lock.Lock();
    ++m_manager.m_openChanges;
}

CPresetsManager::CChangeScope::~CChangeScope()
{
    bool notify = false;
    if (--m_manager.m_openChanges == 0)
    {
        notify = m_manager.m_notificationOwed;
        m_manager.m_notificationOwed = false;
    }
    m_manager.m_lock.Unlock();
    if (notify)
        m_manager.m_presetChangedEvent.Notify();
}

void CPresetsManager::NotifyPresetChanged()
{
    {
        // Another thread's change finishes first; this thread's own change notifies at its end.
        Core::CAutoLock lock(m_lock);
        if (m_openChanges > 0)
        {
            m_notificationOwed = true;
            return;
        }
    }
    m_presetChangedEvent.Notify();
}

Core::IEventProvider* CPresetsManager::GetPresetChangedEvent() { return &m_presetChangedEvent; }

void CPresetsManager::SetCurrentPresetIndex(int32_t index)
{
    {
        Core::CAutoLock lock(m_lock);
        m_currentIndex = index;
        const int32_t factoryCount = m_factoryPresets->GetCount();
        if (index < factoryCount)
        {
            SetCurrentMIDIBank(0);
            if (index >= 0)
                m_currentName = m_factoryPresets->Get(index).GetName();
        }
        else
        {
            CXMLPresetFiles& users = m_userPresets->m_presets;
            const int32_t userPosition = index - factoryCount;
            if (userPosition < users.GetCount())
                m_currentName = users.Get(userPosition).GetName();
            // The bank of the preset, so that a program change without a bank select stays in its folder.
            int32_t bank = 0;
            for (int32_t start : m_userPresets->m_bankStarts)
            {
                if (start > index)
                    break;
                ++bank;
            }
            SetCurrentMIDIBank(bank);
        }
    }
    NotifyPresetChanged();
}

void CPresetsManager::LoadCurrentPreset()
{
    CChangeScope change(*this);
    // Keeps the entries alive while one of them loads, even when a listener rescans meanwhile.
    std::shared_ptr<CUserPresets> users = m_userPresets;
    const int32_t factoryCount = m_factoryPresets->GetCount();
    const int32_t userCount = users->m_presets.GetCount();
    const int64_t total = int64_t(factoryCount) + userCount;
    if (m_currentIndex >= total)
        m_currentIndex = 0;
    else if (m_currentIndex < 0)
        m_currentIndex = total > 0 ? static_cast<int32_t>(total - 1) : 0;

    const int32_t index = m_currentIndex;
    if (index < factoryCount)
        m_factoryPresets->Get(index).Load();
    else if (index - factoryCount < userCount)
        users->m_presets.Get(index - factoryCount).Load();
}

void CPresetsManager::NextPreset()
{
    CChangeScope change(*this);
    // Past the end LoadCurrentPreset wraps to the first preset.
    m_currentIndex = m_currentIndex == std::numeric_limits<int32_t>::max() ? 0 : m_currentIndex + 1;
    LoadCurrentPreset();
}

void CPresetsManager::PreviousPreset()
{
    CChangeScope change(*this);
    // Below 0 LoadCurrentPreset wraps to the last preset.
    m_currentIndex = m_currentIndex <= 0 ? -1 : m_currentIndex - 1;
    LoadCurrentPreset();
}

bool CPresetsManager::SavePresetFile(const char* path)
{
    // Only a full path that the user chose: a relative one would land in the host's working folder.
    if (path == nullptr || path[0] != '/')
        return false;
    const System::CFilePath filePath(path);
    bool saved = false;
    {
        Core::CAutoLock lock(m_lock);
        const Core::CCharString previousName(m_currentName);
        const Core::CCharString previousPath(m_currentPath);
        // The state written carries the new name.
        m_currentName.Adopt(filePath.CreateFileNameWithoutExtension());
        m_currentPath = filePath;

        CPresetDocument document;
        saved = !m_host.IsStateSavedInPresets() || m_host.Serialize(document);
        // Never larger than a load would accept: the file would be lost to every later load.
        if (saved)
            saved = document.SaveFile(filePath.GetPath(), kMaxPresetFileSize, nullptr);
        if (!saved)
        {
            m_currentName = previousName;
            m_currentPath = previousPath;
        }
    }
    RefreshPresetsList();
    NotifyPresetChanged();
    return saved;
}

bool CPresetsManager::LoadPresetFile(const char* path)
{
    std::string refusal;
    const bool loaded = LoadPresetFile(path, refusal);
    std::lock_guard<std::mutex> lock(m_refusalLock);
    m_lastRefusal = refusal;
    return loaded;
}

bool CPresetsManager::LoadPresetFile(const char* path, std::string& refusal)
{
    refusal.clear();
    if (path == nullptr || *path == '\0')
        return false;
    const Core::CCharString filePath(path);
    // Only a regular file within the bound is read (a FIFO or a device named like a preset would block or
    // never end, and the user default is read by every new instance): anything else costs nothing.
    CPresetDocument document;
    if (!document.LoadFile(filePath.GetCString(), kMaxPresetFileSize, &refusal) || !document.HasPresetRoot())
        return false;

    // A file of the list, however it was reached, is that preset of the list: the arrows go on from there.
    const int32_t index = FindPresetFileIndex(filePath.GetCString());
    if (index >= 0 && index != GetCurrentPresetIndex())
        SetCurrentPresetIndex(index);
    // A file that is not taken says what it declares but does not hold, if that is why.
    Serialization::CMalformedDataReport report;
    const bool applied = m_host.DeSerialize(document);
    if (!applied)
        refusal = report.GetText();
    SetCurrentPresetPath(filePath.GetCString());
    NotifyPresetChanged();
    return applied;
}

int32_t CPresetsManager::FindPresetFileIndex(const char* path) const
{
    if (path == nullptr)
        return -1;
    // The factory list is made once and never changes; a snapshot keeps the user list for the search.
    const std::shared_ptr<CUserPresets> users = GetUserPresetsSnapshot();
    std::vector<const CXMLPresetFile*> files;
    if (const auto* factory = dynamic_cast<const CXMLPresetFiles*>(m_factoryPresets.get()))
        for (int32_t i = 0; i < factory->GetCount(); ++i)
            files.push_back(&factory->GetItem(i));
    if (users)
        for (int32_t i = 0; i < users->m_presets.GetCount(); ++i)
            files.push_back(&users->m_presets.GetItem(i));

    System::CFilePath wanted(path);
    wanted.Normalize();
    for (const CXMLPresetFile* file : files)
    {
        System::CFilePath listed(file->GetPath());
        listed.Normalize();
        if (std::strcmp(listed.GetPath(), wanted.GetPath()) == 0)
            return file->GetIndex();
    }
    // The same file by another path (a link to the data folder): compared where the paths lead, for the
    // entries of the same name only.
    char* resolved = realpath(wanted.GetPath(), nullptr);
    if (resolved == nullptr)
        return -1;
    const std::string target = resolved;
    free(resolved);
    const std::string name = std::string(Core::CCharString(wanted.CreateFileName(), true).GetCString());
    for (const CXMLPresetFile* file : files)
    {
        System::CFilePath listed(file->GetPath());
        if (name != Core::CCharString(listed.CreateFileName(), true).GetCString())
            continue;
        char* candidate = realpath(listed.GetPath(), nullptr);
        const bool same = candidate != nullptr && target == candidate;
        free(candidate);
        if (same)
            return file->GetIndex();
    }
    return -1;
}

char* CPresetsManager::CreateUserDefaultPath() const
{
    const char* folder = m_host.GetUserPresetsFolder();
    if (folder == nullptr || folder[0] != '/')
        return nullptr;
    System::CFilePath path(folder);
    path.AppendComponent(kUserDefaultFileName);
    return path.CreateCopy();
}

bool CPresetsManager::SaveAsUserDefault()
{
    char* path = CreateUserDefaultPath();
    if (path == nullptr)
        return false;
    const bool saved = SavePresetFile(path);
    delete[] path;
    return saved;
}

void CPresetsManager::ClearUserDefault()
{
    char* path = CreateUserDefaultPath();
    if (path != nullptr)
    {
        // A missing file is fine: there is nothing to clear.
        std::remove(path);
        delete[] path;
    }
    RefreshPresetsList();
}

bool CPresetsManager::LoadDefaultPreset()
{
    CChangeScope change(*this);
    std::shared_ptr<CUserPresets> users = m_userPresets;  // the default may be one of its entries
    {
        std::lock_guard<std::mutex> lock(m_refusalLock);
        m_lastRefusal.clear();
    }
    if (m_defaultPreset)
        m_defaultPreset->Load();
    else
        m_host.ResetToDefaults();
    // A file entry tells its refusal through LoadPresetFile; the editor tells the user.
    std::lock_guard<std::mutex> lock(m_refusalLock);
    m_defaultPresetRefusal = m_lastRefusal;
    return true;
}

std::string CPresetsManager::GetDefaultPresetRefusal() const
{
    std::lock_guard<std::mutex> lock(m_refusalLock);
    return m_defaultPresetRefusal;
}

int32_t CPresetsManager::ApplyProgramChange(int32_t bank, int32_t program)
{
    if (bank < 0 || program < 0)
        return -1;
    // User banks follow the folders as they are now.
    if (bank >= 1)
        RefreshPresetsList();

    int64_t chosen = -1;
    {
        Core::CAutoLock lock(m_lock);
        const int32_t factoryCount = m_factoryPresets->GetCount();
        const std::vector<int32_t>& starts = m_userPresets->m_bankStarts;
        int64_t first = 0;
        int64_t end = factoryCount;
        bool exists = true;
        if (bank >= 1)
        {
            const size_t b = static_cast<size_t>(bank);
            if (b > starts.size())
                exists = false;
            else
            {
                first = starts[b - 1];
                end = b < starts.size() ? starts[b] : int64_t(factoryCount) + m_userPresets->m_presets.GetCount();
            }
        }
        if (exists && first + program < end)
            chosen = first + program;
    }
    if (chosen < 0)
        return -1;

    CChangeScope change(*this);
    SetCurrentPresetIndex(static_cast<int32_t>(chosen));
    LoadCurrentPreset();
    return static_cast<int32_t>(chosen);
}

char* CPresetsManager::CreateUserPresetFilePath(const char* presetName) const
{
    if (presetName == nullptr || *presetName == '\0')
        return nullptr;
    for (const char* p = presetName; *p != '\0'; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Backslashes too: path normalisation turns them into separators.
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return nullptr;
    }
    const char* folder = m_host.GetUserPresetsFolder();
    if (folder == nullptr || folder[0] != '/')
        return nullptr;
    System::CFilePath path(folder);
    Core::CCharString fileName(presetName);
    fileName += kPresetExtension;
    path.AppendComponent(fileName.GetCString());
    return path.CreateCopy();
}

}  // namespace Tarsk::Audio::Plugin
