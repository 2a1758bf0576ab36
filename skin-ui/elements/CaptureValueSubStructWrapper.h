#pragma once
// One integer component of a structured property (a size's width, a point's y, an offset's dx) presented
// as a model parameter. A read copies the structure from the target and reads the component; a write
// copies it, changes the component and hands the whole structure back, so the other component is written
// back as it was just read.
//
// The target and the sources are borrowed, as with TConstCaptureValueWrapper: they must outlive the
// wrapper, or the wrapper must be disconnected first. After Disconnect reads give the descriptor's
// default and writes change nothing but still announce themselves.

#include <cstdint>
#include <functional>
#include <type_traits>

#include "SkinEngine/CaptureValueWrapper.h"
#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectWrapper.h"

namespace Tarsk::DataModel
{

template <class TObject, class TIInfo, class TInfo, class TStruct, class TComponent,
          class TEventProvider = Core::CEventProvider>
class TConstCaptureValueSubStructWrapper
    : public virtual TIConstCaptureObjectWrapper<typename TCaptureKind<TIInfo>::TValueType, TIInfo>
{
public:
    using T = typename TCaptureKind<TIInfo>::TValueType;
    using TStructGetter = std::function<TStruct(TObject&)>;
    using TComponentGetter = std::function<TComponent(const TStruct&)>;

    // The structure getter may be a member of TObject or of one of its bases; the component getter a
    // member of TStruct or any callable taking the structure. Either may be null; so may every source.
    template <class TStructGetterArg, class TComponentGetterArg>
    TConstCaptureValueSubStructWrapper(TObject* object, TStructGetterArg structGetter,
                                       TComponentGetterArg componentGetter,
                                       Core::IEventProvider* valueChangedSource,
                                       Core::IEventProvider* beginCaptureSource = nullptr,
                                       Core::IEventProvider* endCaptureSource = nullptr)
        : m_object(object),
          m_structGetter(MakeStructGetter(structGetter)),
          m_componentGetter(MakeCallable<TComponentGetter>(componentGetter)),
          m_beginSource(beginCaptureSource),
          m_endSource(endCaptureSource),
          m_valueSource(valueChangedSource),
          m_valueRelay(this, &TConstCaptureValueSubStructWrapper::OnValueChanged),
          m_beginRelay(this, &TConstCaptureValueSubStructWrapper::OnBeginCapture),
          m_endRelay(this, &TConstCaptureValueSubStructWrapper::OnEndCapture)
    {
        if (m_beginSource)
            m_beginSource->AddListener(&m_beginRelay);
        if (m_endSource)
            m_endSource->AddListener(&m_endRelay);
        if (m_valueSource)
            m_valueSource->AddListener(&m_valueRelay);
    }

    ~TConstCaptureValueSubStructWrapper() override { RemoveRelays(); }

    TConstCaptureValueSubStructWrapper(const TConstCaptureValueSubStructWrapper&) = delete;
    TConstCaptureValueSubStructWrapper& operator=(const TConstCaptureValueSubStructWrapper&) = delete;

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
        if (!m_object || !m_structGetter || !m_componentGetter)
            return TCaptureKind<TIInfo>::GetDefault(m_info);
        const TStruct copy = m_structGetter(*m_object);
        return Detail::ToWrapperValue<T>(m_componentGetter(copy));
    }

    Core::IEventProvider* GetValueChangedEventProvider() const override { return &m_valueChangedEvent; }
    Core::IEventProvider* GetBeginCaptureEventProvider() const override { return &m_beginCaptureEvent; }
    Core::IEventProvider* GetEndCaptureEventProvider() const override { return &m_endCaptureEvent; }
    bool IsCaptured() const override { return m_captured; }

    TObject* GetObject() const { return m_object; }

protected:
    // Member pointers, callables and null all become a std::function that is empty for null.
    template <class TFunction, class TArg>
    static TFunction MakeCallable(TArg callable)
    {
        if constexpr (std::is_same_v<TArg, std::nullptr_t>)
            return TFunction();
        else if constexpr (std::is_member_function_pointer_v<TArg> || std::is_pointer_v<TArg>)
        {
            if (!callable)
                return TFunction();
            return TFunction(callable);
        }
        else
            return TFunction(callable);
    }

    template <class TArg>
    static TStructGetter MakeStructGetter(TArg getter)
    {
        if constexpr (std::is_member_function_pointer_v<TArg>)
        {
            if (!getter)
                return TStructGetter();
            // A non-const getter is called on the object as the wrapper holds it.
            return [getter](TObject& object) -> TStruct { return (object.*getter)(); };
        }
        else
            return MakeCallable<TStructGetter>(getter);
    }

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
    TStructGetter m_structGetter;
    TComponentGetter m_componentGetter;
    Core::IEventProvider* m_beginSource;  // not owned, may be null
    Core::IEventProvider* m_endSource;    // not owned, may be null
    Core::IEventProvider* m_valueSource;  // not owned, may be null
    mutable TEventProvider m_valueChangedEvent;
    mutable TEventProvider m_beginCaptureEvent;
    mutable TEventProvider m_endCaptureEvent;
    Core::TCommand<TConstCaptureValueSubStructWrapper> m_valueRelay;
    Core::TCommand<TConstCaptureValueSubStructWrapper> m_beginRelay;
    Core::TCommand<TConstCaptureValueSubStructWrapper> m_endRelay;
    bool m_captured = false;

private:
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

template <class TObject, class TIInfo, class TInfo, class TStruct, class TComponent, class TSetValue = TComponent,
          class TEventProvider = Core::CEventProvider>
class TCaptureValueSubStructWrapper
    : public TConstCaptureValueSubStructWrapper<TObject, TIInfo, TInfo, TStruct, TComponent, TEventProvider>,
      public virtual TICaptureObjectWrapper<typename TCaptureKind<TIInfo>::TValueType, TIInfo>
{
public:
    using Base = TConstCaptureValueSubStructWrapper<TObject, TIInfo, TInfo, TStruct, TComponent, TEventProvider>;
    using T = typename Base::T;
    using TStructSetter = std::function<void(TObject&, const TStruct&)>;
    using TComponentSetter = std::function<void(TStruct&, TSetValue)>;
    using TOperation = std::function<void(TObject&)>;
    using Base::GetInfo;

    // Accessors and operations may be members (of TObject or its bases, of TStruct) or callables; any
    // of them may be null, and so may every source.
    template <class TStructGetterArg, class TStructSetterArg, class TComponentGetterArg,
              class TComponentSetterArg, class TBeginArg = std::nullptr_t, class TEndArg = std::nullptr_t>
    TCaptureValueSubStructWrapper(TObject* object, TStructGetterArg structGetter, TStructSetterArg structSetter,
                                  TComponentGetterArg componentGetter, TComponentSetterArg componentSetter,
                                  TBeginArg beginOperation, TEndArg endOperation,
                                  Core::IEventProvider* valueChangedSource,
                                  Core::IEventProvider* beginCaptureSource = nullptr,
                                  Core::IEventProvider* endCaptureSource = nullptr)
        : Base(object, structGetter, componentGetter, valueChangedSource, beginCaptureSource, endCaptureSource),
          m_structSetter(Base::template MakeCallable<TStructSetter>(structSetter)),
          m_componentSetter(Base::template MakeCallable<TComponentSetter>(componentSetter)),
          m_beginOperation(Base::template MakeCallable<TOperation>(beginOperation)),
          m_endOperation(Base::template MakeCallable<TOperation>(endOperation))
    {
    }

    void SetValue(T value) override
    {
        if (this->m_object && this->m_structGetter && m_structSetter && m_componentSetter)
        {
            TStruct copy = this->m_structGetter(*this->m_object);
            m_componentSetter(copy, Detail::FromWrapperValue<TSetValue>(value));
            m_structSetter(*this->m_object, copy);
        }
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
    TStructSetter m_structSetter;
    TComponentSetter m_componentSetter;
    TOperation m_beginOperation;  // empty when there is none
    TOperation m_endOperation;
};

}  // namespace Tarsk::DataModel
