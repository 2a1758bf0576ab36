#pragma once
// The presets of a plug-in instance: factory and user presets in one index space (factory 0 to F-1, user
// F to F+U-1), their menu trees, the current preset, next and previous with wrap-around, preset files,
// the user default preset "Default.preset", and the choice of a preset by MIDI bank and program.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/CharString.h"
#include "core/CriticalSection.h"
#include "core/EventProvider.h"
#include "core/MTEventProvider.h"
#include "plugin/Folder.h"
#include "plugin/PresetEntry.h"
#include "plugin/PresetsHost.h"

namespace Tarsk::Audio::Plugin
{

using IPresetsFolder = Containers::IFolder<int>;
using CPresetsFolder = Containers::Folder<int, int>;

class IPresetsManager
{
public:
    // Owned by the manager, valid as long as it lives.
    virtual IPresets& GetFactoryPresets() = 0;
    virtual const IPresetsFolder& GetFactoryPresetsFolder() const = 0;
    // The user side is replaced by every refresh: use it while holding the presets lock, or take a
    // snapshot (CPresetsManager::GetUserPresetsSnapshot).
    virtual IPresets& GetUserPresets() = 0;
    virtual const IPresetsFolder& GetUserPresetsFolder() const = 0;
    // Rescans the user presets folder; the current scan stays while none of the folders it went through
    // has changed since.
    virtual void RefreshPresetsList() = 0;
    // New[] copies that the caller frees.
    virtual char* GetCurrentPresetName() const = 0;
    virtual char* GetCurrentPresetPath() const = 0;
    virtual void PreviousPreset() = 0;
    virtual void NextPreset() = 0;
    // Notified after every change of the current preset.
    virtual Core::IEventProvider* GetPresetChangedEvent() = 0;
    // True when the file was written.
    virtual bool SavePresetFile(const char* path) = 0;
    // True when the file was read and its state applied.
    virtual bool LoadPresetFile(const char* path) = 0;
    // The same; a file refused as such (missing, not a regular file, larger than a preset may be) also
    // gives the reason, in words for the user. A file that was read but holds no preset leaves it empty.
    virtual bool LoadPresetFile(const char* path, std::string& refusal) = 0;
    virtual bool SaveAsUserDefault() = 0;
    // Always true.
    virtual bool LoadDefaultPreset() = 0;
    virtual void ClearUserDefault() = 0;
    // Why the last LoadDefaultPreset left the default preset's file unread (its size, its kind), in words for
    // the user; empty when it was read or there was none.
    virtual std::string GetDefaultPresetRefusal() const = 0;
    virtual ~IPresetsManager() = default;
};

// One scan of the user presets folder. Never changed once published, so a holder of the snapshot may
// read it on any thread while later refreshes publish new ones.
class CUserPresets
{
public:
    CUserPresets() : m_folder("User Presets") {}
    CUserPresets(const CUserPresets&) = delete;
    CUserPresets& operator=(const CUserPresets&) = delete;

    CXMLPresetFiles& GetPresets() { return m_presets; }
    const CXMLPresetFiles& GetPresets() const { return m_presets; }
    const CPresetsFolder& GetFolder() const { return m_folder; }
    // Entry b - 1 is the preset index of the first preset of MIDI bank b.
    const std::vector<int32_t>& GetBankStarts() const { return m_bankStarts; }

private:
    friend class CPresetsManager;

    // What a folder's listing was when it was scanned: adding, removing or renaming an entry changes the
    // modification time of the folder that holds it.
    struct SFolderStamp
    {
        std::string path;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
    };

    CXMLPresetFiles m_presets;
    CPresetsFolder m_folder;
    std::vector<int32_t> m_bankStarts;
    // Every folder scanned, when none of them had changed just before or while it was scanned (a change in
    // the same tick of the file system's clock could go unseen); empty when the scan is not to be reused.
    std::vector<SFolderStamp> m_stamps;
    std::string m_root;
    int32_t m_firstIndex = 0;
};

class CPresetsManager : public virtual IPresetsManager
{
public:
    static constexpr const char* kPresetExtension = ".preset";
    static constexpr const char* kUserDefaultFileName = "Default.preset";
    static constexpr const char* kDefaultPresetName = "Default";
    static constexpr const char* kInitialPresetName = "Default Settings";
    // Folders nested deeper than this below a presets folder are not scanned.
    static constexpr int32_t kMaxScanDepth = 64;
    // The largest preset file read or written: far more than any state of the plug-in needs, and little
    // enough that the user default, read by every new instance, costs the host little even at its largest.
    static constexpr int64_t kMaxPresetFileSize = int64_t(64) << 20;
    // The longest preset name kept, in bytes: that of a preset file's name (a state may carry any other).
    static constexpr size_t kMaxPresetNameBytes = 255;

    // The host must outlive the manager. Nothing is scanned before Initialize.
    explicit CPresetsManager(IPresetsHost& host);
    ~CPresetsManager() override;
    CPresetsManager(const CPresetsManager&) = delete;
    CPresetsManager& operator=(const CPresetsManager&) = delete;

    // Makes the factory list once (the effect's legacy presets when it has any, else the factory presets
    // folder), then scans the user presets. The core calls it once its effect and data paths are ready.
    void Initialize();

    // IPresetsManager
    IPresets& GetFactoryPresets() override;
    const IPresetsFolder& GetFactoryPresetsFolder() const override;
    IPresets& GetUserPresets() override;
    const IPresetsFolder& GetUserPresetsFolder() const override;
    void RefreshPresetsList() override;
    char* GetCurrentPresetName() const override;
    char* GetCurrentPresetPath() const override;
    void PreviousPreset() override;
    void NextPreset() override;
    Core::IEventProvider* GetPresetChangedEvent() override;
    // Writes the plug-in state into the file (through a temporary file) and names the current preset after
    // it. A failed save changes neither the current name nor the path. Relative paths are refused, and so is
    // a state larger than kMaxPresetFileSize (any old file stays).
    bool SavePresetFile(const char* path) override;
    // Refuses a file that cannot be read, is not a regular file, is larger than kMaxPresetFileSize, is not
    // XML or whose root element is not "Preset": nothing changes then and nothing is notified. A file of the
    // presets list becomes the current preset of the list, so that the next and previous presets follow it.
    bool LoadPresetFile(const char* path) override;
    bool LoadPresetFile(const char* path, std::string& refusal) override;
    bool SaveAsUserDefault() override;
    bool LoadDefaultPreset() override;
    void ClearUserDefault() override;
    std::string GetDefaultPresetRefusal() const override;

    // Makes an index current with its name and MIDI bank, then notifies.
    void SetCurrentPresetIndex(int32_t index);
    // Brings the current index into range (wrapping) and loads that preset, under the presets lock; the
    // preset-changed event follows once the lock is released.
    void LoadCurrentPreset();
    // Selects and loads the preset addressed by a MIDI bank and program: bank 0 the factory presets,
    // bank b the b-th user bank. Answers the index loaded, or -1 when nothing was addressed.
    int32_t ApplyProgramChange(int32_t bank, int32_t program);

    // Fills a tree and appends to a list from a directory: the presets of each sub-directory (recursively,
    // in listing order) come before the directory's own files. With bank starts, each sub-directory and
    // the directory's own files (when there are any) start a bank. Answers the number of presets found.
    static int32_t ScanPresetsFolder(const char* path, CPresetsFolder& folder, std::vector<CXMLPresetFile>& list,
                                     CPresetsManager* owner, int32_t firstIndex, std::vector<int32_t>* bankStarts,
                                     int32_t depth = 0);

    // The state reader's access to the current preset; each takes the presets lock. A name longer than
    // kMaxPresetNameBytes is cut between two characters.
    void SetCurrentPresetName(const char* name);
    void SetCurrentPresetPath(const char* path);
    int32_t GetCurrentPresetIndex() const;
    // Notifies the preset-changed event, never while the presets lock is held: inside a change that holds
    // the lock (next, previous, default preset, program change) the notification waits for the end of the
    // change, and the change then notifies once, after releasing the lock. Listeners may therefore take
    // the presets lock. Callers must not hold the presets lock themselves when they call it.
    void NotifyPresetChanged();

    // Recursive; guards the current preset, the lists and the default preset. Lock order: the core's
    // process lock, then this, then the core's inner locks. The preset-changed event is never notified
    // under it.
    Core::ILock& GetPresetsLock() const { return m_lock; }

    // The bank used by the next program change. Written by bank selects on the audio thread and by every
    // preset that becomes current.
    int32_t GetCurrentMIDIBank() const { return m_currentMIDIBank.load(std::memory_order_relaxed); }
    void SetCurrentMIDIBank(int32_t bank) { m_currentMIDIBank.store(bank, std::memory_order_relaxed); }

    // The current scan of the user presets, kept alive for as long as the caller holds it.
    std::shared_ptr<CUserPresets> GetUserPresetsSnapshot() const;
    // The default preset that LoadDefaultPreset would load: null when there is none.
    const IPreset* GetDefaultPreset() const;
    int32_t GetFactoryPresetsCount() const;
    int32_t GetUserPresetsCount() const;

    // The path of a preset file of this name in the user presets folder, as a new[] text the caller
    // frees; null when the name could reach outside that folder (a separator, a control character, an
    // empty name) or when there is no user presets folder.
    char* CreateUserPresetFilePath(const char* presetName) const;

    IPresetsHost& GetHost() const { return m_host; }

private:
    // Holds the presets lock for one change of the current preset and notifies once, after releasing it,
    // when anything inside the change asked for a notification.
    class CChangeScope
    {
    public:
        explicit CChangeScope(CPresetsManager& manager);
        ~CChangeScope();
        CChangeScope(const CChangeScope&) = delete;
        CChangeScope& operator=(const CChangeScope&) = delete;

    private:
        CPresetsManager& m_manager;
    };

    // Scans the user folder outside the lock, then swaps the new list in under the lock.
    std::shared_ptr<CUserPresets> ScanUserPresets();
    // The preset index of the file among the factory and the user preset files (the same file by another path
    // too), -1 when it is in neither list.
    int32_t FindPresetFileIndex(const char* path) const;
    // True when the scan still lists what the folders hold: no folder it went through has changed since.
    bool IsUserPresetsScanCurrent(const CUserPresets& scan) const;
    void FindDefaultPreset();
    char* CreateUserDefaultPath() const;

    IPresetsHost& m_host;
    Core::CCharString m_currentName;
    Core::CCharString m_currentPath;
    // Why the last preset file loaded was refused unread, and the default preset's refusal, under a lock of
    // their own, taken last and held over no call (the editor asks with its own lock held).
    mutable std::mutex m_refusalLock;
    std::string m_lastRefusal;
    std::string m_defaultPresetRefusal;
    int32_t m_currentIndex = -1;
    mutable System::CCriticalSection m_lock;
    System::CMTEventProvider m_presetChangedEvent;
    std::unique_ptr<IPresets> m_factoryPresets;
    CPresetsFolder m_factoryFolder;
    std::shared_ptr<CUserPresets> m_userPresets;
    IPreset* m_defaultPreset = nullptr;  // in the factory list or in m_userPresets
    std::atomic<int32_t> m_currentMIDIBank{0};
    bool m_initialized = false;
    // Guarded by the lock: open change scopes, and whether one of them owes a notification.
    int32_t m_openChanges = 0;
    bool m_notificationOwed = false;
};

}  // namespace Tarsk::Audio::Plugin
