#pragma once
// The models a plug-in instance carries beside its effect, filled from the MODEL documents of its factory
// data folder: the plug-in model (one per instance; its persistent values travel with the plug-in state),
// the shared model (one per process and document, shared by every instance) and the global model (shared
// the same way; its persistent values are kept in a file of the preferences folder). Every operation on
// the models runs on one message-loop thread that all instances of the process share, while the caller
// waits.

#include <string>

#include "SkinEngine/DestroyAdapter.h"
#include "SkinEngine/SkinModel.h"
#include "core/Command.h"
#include "core/Enable.h"
#include "core/MTEventProvider.h"
#include "core/MessageLoop.h"
#include "plugin/GUIConnections.h"
#include "plugin/PluginStateModel.h"

namespace Tarsk::Audio::Plugin
{

class IAudioPluginModel : public virtual Core::IEnable
{
public:
    ~IAudioPluginModel() override = default;
    virtual const AppEngine::ISkinModel* GetPluginModel() const = 0;
    virtual AppEngine::ISkinModel* GetPluginModel() = 0;
    virtual const AppEngine::ISkinModel* GetSharedModel() const = 0;
    virtual AppEngine::ISkinModel* GetSharedModel() = 0;
    virtual const AppEngine::ISkinModel* GetGlobalModel() const = 0;
    virtual AppEngine::ISkinModel* GetGlobalModel() = 0;
    // Raised when a persistent value of the plug-in or shared model changed.
    virtual Core::IEventProvider* GetPersistentValueChangedEvent() = 0;
    // Raised when any value or watched metadata item of the plug-in or shared model changed.
    virtual Core::IEventProvider* GetMetadataChangedEvent() = 0;
};

class CAudioPluginModel : public virtual IAudioPluginModel, public virtual IPluginStateModel
{
public:
    CAudioPluginModel();
    // Releases what is still held, then the shared thread. Must not run on that thread.
    ~CAudioPluginModel() override;

    CAudioPluginModel(const CAudioPluginModel&) = delete;
    CAudioPluginModel& operator=(const CAudioPluginModel&) = delete;

    // With a record: loads the global and shared models when not held yet and their documents exist, and
    // replaces the plug-in model by a new one from its document. Without: releases all three.
    void Connect(const IPluginGUIConnections* connections) override;

    // True without a plug-in model.
    bool IsEnabled() const override;
    Core::IEventProvider* GetEnableEventProvider() override { return &m_enabledChangedEvent; }
    Core::IEventProvider* GetEnabledChangedEvent() { return &m_enabledChangedEvent; }
    // Puts the plug-in model to sleep or wakes it; nothing without one.
    void Enable(bool enabled) override;

    const AppEngine::ISkinModel* GetPluginModel() const override { return m_pluginModel; }
    AppEngine::ISkinModel* GetPluginModel() override { return m_pluginModel; }
    const AppEngine::ISkinModel* GetSharedModel() const override { return m_sharedModel; }
    AppEngine::ISkinModel* GetSharedModel() override { return m_sharedModel; }
    const AppEngine::ISkinModel* GetGlobalModel() const override { return m_globalModel; }
    AppEngine::ISkinModel* GetGlobalModel() override { return m_globalModel; }
    Core::IEventProvider* GetPersistentValueChangedEvent() override { return &m_persistentValueChangedEvent; }
    Core::IEventProvider* GetMetadataChangedEvent() override { return &m_metadataChangedEvent; }

    // The plug-in model's state as an object named after the model ("model" for an unnamed one); nothing
    // without a plug-in model.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Reads that object; a complete stream without it resets the model's state.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // The documents' paths from the record's data paths, "" without them.
    void GetModelFilePath(std::string& path) const;
    void GetSharedModelFilePath(std::string& path) const;
    void GetGlobalModelFilePath(std::string& path) const;

    // The thread the models live on; null until an operation needed it.
    System::CMessageLoopThread* GetModelThread() const { return m_thread.Get(); }
    // How many shared and global models the process holds; asked while no instance works on them.
    static int32_t GetSharedModelsCount();

private:
    template <class F>
    void RunOnModelThread(F&& work) const;
    void LoadPluginModel(const std::string& path);
    AppEngine::CSkinModel* LoadSharedModel(const std::string& path, bool global);
    void ReleasePluginModel();
    void ReleaseSharedModel(AppEngine::CSkinModel*& model, std::string& path);
    void ForwardPersistentValueChanged() { m_persistentValueChangedEvent.Notify(); }
    void ForwardMetadataChanged() { m_metadataChangedEvent.Notify(); }
    void ForwardEnabledChanged() { m_enabledChangedEvent.Notify(); }

    AppEngine::CSkinModel* m_pluginModel = nullptr;  // owned
    AppEngine::CSkinModel* m_sharedModel = nullptr;  // held through the process-wide record
    AppEngine::CSkinModel* m_globalModel = nullptr;  // held through the process-wide record
    CGUIConnections m_connections;
    mutable System::TSharedMessageLoopHolder m_thread;
    std::string m_pluginModelPath;
    std::string m_sharedModelPath;
    std::string m_globalModelPath;
    System::CMTEventProvider m_persistentValueChangedEvent;
    System::CMTEventProvider m_metadataChangedEvent;
    System::CMTEventProvider m_enabledChangedEvent;
    Core::TCommand<CAudioPluginModel> m_persistentValueForwarder;
    Core::TCommand<CAudioPluginModel> m_metadataForwarder;
    Core::TCommand<CAudioPluginModel> m_enabledForwarder;
};

// Keeps the persistent values of a global model in a state file: read once when created, written after
// every persistent change (on the thread that raised it). Owned by the model it serves.
class CGlobalModelAutoLoadSaveUtility : public virtual Core::IDestroy
{
public:
    // The value name is the model's name or, for an unnamed model, the file's name without extension.
    CGlobalModelAutoLoadSaveUtility(AppEngine::ISkinModel& model, const char* stateFilePath);
    // Saves nothing.
    ~CGlobalModelAutoLoadSaveUtility() override;

    CGlobalModelAutoLoadSaveUtility(const CGlobalModelAutoLoadSaveUtility&) = delete;
    CGlobalModelAutoLoadSaveUtility& operator=(const CGlobalModelAutoLoadSaveUtility&) = delete;

    void OnModelChanged();
    // Writes the file when something changed since the last save; a failed save keeps the previous file.
    void Save();

    const char* GetValueName() const { return m_valueName.c_str(); }
    const char* GetStateFilePath() const { return m_stateFilePath.c_str(); }

private:
    AppEngine::ISkinModel& m_model;
    bool m_dirty = false;
    std::string m_stateFilePath;
    std::string m_valueName;
    Core::TCommand<CGlobalModelAutoLoadSaveUtility> m_listener;
};

// The state file of a global model in the preferences folder: the model's name + ".xml" when the name is
// a plain file name that stays inside the folder, otherwise the document's file name + ".xml". "" without
// a preferences folder.
std::string GlobalModelStateFilePath(const char* preferencesFolder, const char* modelName, const char* documentPath);

// The plug-in model a new plug-in core owns (the caller owns the result).
IPluginStateModel* CreateAudioPluginModel();

}  // namespace Tarsk::Audio::Plugin
