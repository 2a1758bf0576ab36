#pragma once
// A persistent sub-skin's stored value: which skin it shows (a file or inline markup) and the persistent
// values of its own model, stored in the enclosing skin's state and restored with it.

#include <cstdint>
#include <string>
#include <vector>

#include "SkinEngine/ModelState.h"
#include "core/CharString.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CustomPropertyInfo.h"
#include "datamodel/Disconnect.h"
#include "datamodel/DynamicPropertyValue.h"

namespace Tarsk::Core
{
class IMessageLog;
}

namespace Tarsk::AppEngine
{
class ISubSkinWidget;
}

class CSubSkinPersistentData : public virtual Tarsk::DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr const char* kTypeId = "{C01F507E-1AD7-494C-819F-CD269B04257B}";
    static constexpr const char* kTypeName = "CSubSkinPersistentData";

    CSubSkinPersistentData() = default;
    ~CSubSkinPersistentData() override;

    // The value itself for its class id, null for any other id.
    void* GetInterface(const char* interfaceId) override;
    const void* GetConstInterface(const char* interfaceId) const override;
    Tarsk::DataModel::Objects::IDynamicPropertyValue* Clone() const override;
    // Never equal: every restore counts as a change.
    bool IsEqual(const Tarsk::DataModel::Objects::IDynamicPropertyValue&) const override { return false; }
    const char* GetTypeId() const override { return kTypeId; }
    // "srcType" ("file" or "string"), "src" and the nested "state".
    bool Serialize(Tarsk::Serialization::IWriteDataStream& stream) const override;
    bool DeSerialize(const Tarsk::Serialization::IReadDataStream& stream) override;

    int32_t sourceType = 0;  // 0 file, 1 inline markup
    Tarsk::Core::CCharString source;
    Tarsk::AppEngine::CModelState state;
};

// The custom property ".persistent_data" of a persistent ORVEL_WIDGET or ORVEL_WINDOW.
class CSubSkinPersistentWrapper : public virtual Tarsk::DataModel::ICaptureCustomProperty,
                                  public virtual Tarsk::Core::IDisconnect
{
public:
    // What a restored value may name: files inside the roots (relative ones read against the base
    // folder) and no inline markup but the element's own. Anything else restores the element's source.
    struct SRestorePolicy
    {
        std::string elementSource;  // the element's "src"
        std::string elementMarkup;  // the element's "innerORVEL"
        std::vector<std::string> roots;
        std::string baseFolder;
        Tarsk::Core::IMessageLog* log = nullptr;
    };

    CSubSkinPersistentWrapper(Tarsk::AppEngine::ISubSkinWidget& subSkin, SRestorePolicy policy);
    ~CSubSkinPersistentWrapper() override;
    CSubSkinPersistentWrapper(const CSubSkinPersistentWrapper&) = delete;
    CSubSkinPersistentWrapper& operator=(const CSubSkinPersistentWrapper&) = delete;

    Tarsk::Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    const Tarsk::DataModel::Objects::IDynamicPropertyValue& GetValue() const override;
    void SetValue(const Tarsk::DataModel::Objects::IDynamicPropertyValue& value) override;
    const Tarsk::DataModel::IConstObjectInfo& GetObjectInfo() const override { return m_info; }
    const Tarsk::DataModel::Objects::IConstCustomPropertyInfo& GetInfo() const override { return m_info; }
    Tarsk::DataModel::Objects::CCustomPropertyInfo& GetInfo() { return m_info; }

    void BeginCapture() override;
    void EndCapture() override;
    Tarsk::Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Tarsk::Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captured; }

    // The sub-skin whose skin is stored; none after Disconnect.
    Tarsk::AppEngine::ISubSkinWidget* GetSubSkin() const { return m_subSkin; }
    // Removes the listeners; the sub-skin is not reached again.
    void Disconnect() override;

private:
    void OnSourceChanged();
    void OnSubSkinStateChanged();
    // Whether a restored value may be loaded; logs why not.
    bool MayRestore(const CSubSkinPersistentData& data) const;
    Tarsk::Core::IEventProvider* InnerStateEvent() const;

    Tarsk::DataModel::Objects::CCustomPropertyInfo m_info;
    mutable Tarsk::Core::CEventProvider m_valueChangedEvent;
    mutable Tarsk::Core::CEventProvider m_beginCaptureEvent;
    mutable Tarsk::Core::CEventProvider m_endCaptureEvent;
    Tarsk::AppEngine::ISubSkinWidget* m_subSkin;  // not owned; null after Disconnect
    Tarsk::Core::TCommand<CSubSkinPersistentWrapper> m_sourceListener;
    Tarsk::Core::TCommand<CSubSkinPersistentWrapper> m_markupListener;
    Tarsk::Core::TCommand<CSubSkinPersistentWrapper> m_stateListener;
    // A load (or reload) replaces the sub-skin's whole model: what was saved before is stale.
    Tarsk::Core::TCommand<CSubSkinPersistentWrapper> m_loadedListener;
    Tarsk::Core::IEventProvider* m_stateEvent = nullptr;  // where the state listener is registered
    mutable CSubSkinPersistentData m_value;
    mutable bool m_stateStale = true;
    bool m_writing = false;
    bool m_captured = false;
    SRestorePolicy m_policy;
};
