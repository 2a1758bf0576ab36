#pragma once
// A value that lives in another object (a descriptor's default, an action's running state, an element's
// flag), reached through a getter and for writable wrappers a setter, presented as a complete model
// parameter or string: own descriptor, value-changed and gesture events, captured flag. Sources of the
// other object (its value-changed and gesture events) are relayed to the wrapper's own events.
//
// The object and the sources are borrowed: they must outlive the wrapper, or the wrapper must be
// disconnected first. After Disconnect the wrapper reads the descriptor's default and ignores writes.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectWrapper.h"

namespace Tarsk::DataModel
{

namespace Detail
{

// The wrapper's value from a getter's result: bool as 0 or 1, integers and enumerations as their number.
template <class T, class TValue>
T ToWrapperValue(TValue value)
{
    if constexpr (std::is_same_v<T, double>)
    {
        if constexpr (std::is_same_v<TValue, bool>)
            return value ? 1.0 : 0.0;
        else if constexpr (std::is_enum_v<TValue>)
            return static_cast<double>(static_cast<std::underlying_type_t<TValue>>(value));
        else
            return static_cast<double>(value);
    }
    else
        return value;
}

// A setter's argument from the wrapper's value. bool: true unless 0 or NaN; integers and enumerations:
// truncated toward zero and kept within the type's range (NaN gives 0); float: rounded.
template <class TSetValue, class T>
TSetValue FromWrapperValue(T value)
{
    if constexpr (std::is_same_v<T, double>)
    {
        if constexpr (std::is_same_v<TSetValue, bool>)
            return !std::isnan(value) && value != 0.0;
        else if constexpr (std::is_integral_v<TSetValue> || std::is_enum_v<TSetValue>)
        {
            using TInt = typename std::conditional_t<std::is_enum_v<TSetValue>, std::underlying_type<TSetValue>,
                                                     std::type_identity<TSetValue>>::type;
            double truncated = std::trunc(value);
            if (std::isnan(truncated))
                truncated = 0.0;
            constexpr double low = static_cast<double>(std::numeric_limits<TInt>::min());
            constexpr double high = static_cast<double>(std::numeric_limits<TInt>::max());
            const TInt number = truncated <= low    ? std::numeric_limits<TInt>::min()
                                : truncated >= high ? std::numeric_limits<TInt>::max()
                                                    : static_cast<TInt>(truncated);
            return static_cast<TSetValue>(number);
        }
        else
            return static_cast<TSetValue>(value);
    }
    else
        return value;
}

}  // namespace Detail

template <class TObject, class TIInfo, class TInfo, class TValue, class TEventProvider = Core::CEventProvider>
class TConstCaptureValueWrapper
    : public virtual TIConstCaptureObjectWrapper<typename TCaptureKind<TIInfo>::TValueType, TIInfo>
{
public:
    using T = typename TCaptureKind<TIInfo>::TValueType;
    using TGetter = std::function<TValue(const TObject&)>;

    // The getter may be a member of TObject or of any of its bases, const or not; any source may be null.
    template <class TGetterMember>
    TConstCaptureValueWrapper(TObject* object, TGetterMember getter, Core::IEventProvider* valueChangedSource,
                              Core::IEventProvider* beginCaptureSource = nullptr,
                              Core::IEventProvider* endCaptureSource = nullptr)
        : m_object(object),
          m_getter(MakeGetter(getter)),
          m_beginSource(beginCaptureSource),
          m_endSource(endCaptureSource),
          m_valueSource(valueChangedSource),
          m_valueRelay(this, &TConstCaptureValueWrapper::OnValueChanged),
          m_beginRelay(this, &TConstCaptureValueWrapper::OnBeginCapture),
          m_endRelay(this, &TConstCaptureValueWrapper::OnEndCapture)
    {
        if (m_beginSource)
            m_beginSource->AddListener(&m_beginRelay);
        if (m_endSource)
            m_endSource->AddListener(&m_endRelay);
        if (m_valueSource)
            m_valueSource->AddListener(&m_valueRelay);
    }

    ~TConstCaptureValueWrapper() override { RemoveRelays(); }

    TConstCaptureValueWrapper(const TConstCaptureValueWrapper&) = delete;
    TConstCaptureValueWrapper& operator=(const TConstCaptureValueWrapper&) = delete;

    void Disconnect() override
    {
        RemoveRelays();
        m_object = nullptr;
        m_captured = false;
        m_beginSource = nullptr;
        m_endSource = nullptr;
        m_valueSource = nullptr;
    }

    const IConstObjectInfo& GetObjectInfo() const override { return m_info; }
    const TIInfo& GetInfo() const override { return m_info; }
    // The creator copies its prepared descriptor here (CopyFrom) right after construction.
    TInfo& GetInfo() { return m_info; }

    T GetValue() const override
    {
        if (!m_object)
            return TCaptureKind<TIInfo>::GetDefault(m_info);
        return Detail::ToWrapperValue<T>(m_getter(*m_object));
    }

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captured; }

    TObject* GetObject() const { return m_object; }

protected:
    void OnValueChanged() { m_valueChangedEvent.Notify(); }
    void OnBeginCapture()
    {
        m_captured = true;
        m_beginCaptureEvent.Notify();
    }
    void OnEndCapture()
    {
        m_captured = false;
        m_endCaptureEvent.Notify();
    }

    TInfo m_info;
    TObject* m_object;  // not owned; null once disconnected
    TGetter m_getter;
    Core::IEventProvider* m_beginSource;  // not owned, may be null
    Core::IEventProvider* m_endSource;    // not owned, may be null
    Core::IEventProvider* m_valueSource;  // not owned, may be null
    mutable TEventProvider m_valueChangedEvent;
    mutable TEventProvider m_beginCaptureEvent;
    mutable TEventProvider m_endCaptureEvent;
    Core::TCommand<TConstCaptureValueWrapper> m_valueRelay;
    Core::TCommand<TConstCaptureValueWrapper> m_beginRelay;
    Core::TCommand<TConstCaptureValueWrapper> m_endRelay;
    bool m_captured = false;

private:
    template <class TGetterMember>
    static TGetter MakeGetter(TGetterMember getter)
    {
        return [getter](const TObject& object) -> TValue {
            // A non-const getter is called on the object as the wrapper holds it (writable).
            return (const_cast<TObject&>(object).*getter)();
        };
    }

    void RemoveRelays()
    {
        if (m_beginSource)
            m_beginSource->RemoveAllListeners(&m_beginRelay);
        if (m_endSource)
            m_endSource->RemoveAllListeners(&m_endRelay);
        if (m_valueSource)
            m_valueSource->RemoveAllListeners(&m_valueRelay);
    }
};

template <class TObject, class TIInfo, class TInfo, class TGetValue, class TSetValue,
          class TEventProvider = Core::CEventProvider>
class TCaptureValueWrapper : public TConstCaptureValueWrapper<TObject, TIInfo, TInfo, TGetValue, TEventProvider>,
                             public virtual TICaptureObjectWrapper<typename TCaptureKind<TIInfo>::TValueType, TIInfo>
{
public:
    using Base = TConstCaptureValueWrapper<TObject, TIInfo, TInfo, TGetValue, TEventProvider>;
    using T = typename Base::T;
    using TSetter = std::function<void(TObject&, TSetValue)>;
    using TOperation = std::function<void(TObject&)>;
    using Base::GetInfo;

    // The setter and the gesture operations may be members of TObject or of its bases; the operations
    // may be null (pass nullptr) and so may every source.
    template <class TGetterMember, class TSetterMember, class TBeginMember = std::nullptr_t,
              class TEndMember = std::nullptr_t>
    TCaptureValueWrapper(TObject* object, TGetterMember getter, TSetterMember setter, TBeginMember beginOperation,
                         TEndMember endOperation, Core::IEventProvider* valueChangedSource,
                         Core::IEventProvider* beginCaptureSource = nullptr,
                         Core::IEventProvider* endCaptureSource = nullptr)
        : Base(object, getter, valueChangedSource, beginCaptureSource, endCaptureSource),
          m_setter([setter](TObject& target, TSetValue value) { (target.*setter)(value); }),
          m_beginOperation(MakeOperation(beginOperation)),
          m_endOperation(MakeOperation(endOperation))
    {
    }

    void SetValue(T value) override
    {
        if (this->m_object)
            m_setter(*this->m_object, Detail::FromWrapperValue<TSetValue>(value));
        // Without a source nobody else will announce the change.
        if (!this->m_valueSource)
            this->m_valueChangedEvent.Notify();
    }

    void BeginCapture() override
    {
        if (m_beginOperation && this->m_object)
            m_beginOperation(*this->m_object);
        if ((!this->m_beginSource || !m_beginOperation) && !this->m_captured)
        {
            this->m_captured = true;
            this->m_beginCaptureEvent.Notify();
        }
    }

    void EndCapture() override
    {
        if (m_endOperation && this->m_object)
            m_endOperation(*this->m_object);
        if ((!this->m_endSource || !m_endOperation) && this->m_captured)
        {
            this->m_captured = false;
            this->m_endCaptureEvent.Notify();
        }
    }

private:
    template <class TMember>
    static TOperation MakeOperation(TMember operation)
    {
        if constexpr (std::is_same_v<TMember, std::nullptr_t>)
            return TOperation();
        else
        {
            if (!operation)
                return TOperation();
            return [operation](TObject& target) { (target.*operation)(); };
        }
    }

    TSetter m_setter;
    TOperation m_beginOperation;  // empty when there is none
    TOperation m_endOperation;
};

}  // namespace Tarsk::DataModel
