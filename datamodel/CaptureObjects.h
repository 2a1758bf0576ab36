#pragma once
// The five model object kinds used on the thread that owns their model: parameter, string, curve, surface
// and custom property. The parameter and string behaviour is also offered as templates over the event
// provider, for the thread-safe kinds.

#include <cstdint>

#include "core/Command.h"
#include "core/EventProvider.h"
#include "datamodel/CaptureObject.h"

namespace Tarsk::DataModel::Objects
{

// A parameter keeps its value within its descriptor's range: values below the minimum become the minimum,
// then values above the maximum the maximum (so the maximum wins when the range is inverted). A NaN passes
// both bounds and, being equal to any value, changes nothing. No rounding or snapping by type.
//
// When the descriptor changes, the current value is constrained to the new range at once (notifying
// value-changed when it moves), so that a parameter never holds a value outside its range.
template <class TEventProvider>
class TCaptureParam : public TCaptureObject<IConstParamInfo, CParamInfo, TEventProvider>
{
    using Base = TCaptureObject<IConstParamInfo, CParamInfo, TEventProvider>;

public:
    explicit TCaptureParam(Core::ILock* lock = nullptr) : Base(lock), m_infoListener(this, &TCaptureParam::OnInfoChanged)
    {
        this->m_info.GetEventProvider()->AddListener(m_infoListener);
    }
    ~TCaptureParam() override { this->m_info.GetEventProvider()->RemoveAllListeners(&m_infoListener); }

    void ApplyValue(double value) override { Base::ApplyValue(Constrain(value)); }

    double Constrain(double value) const
    {
        double result = value;
        if (result < this->m_info.GetMin())
            result = this->m_info.GetMin();
        if (this->m_info.GetMax() < result)
            result = this->m_info.GetMax();
        return result;
    }

private:
    void OnInfoChanged() { this->ApplyValueLocked(Constrain(this->GetValue())); }

    Core::TCommand<TCaptureParam> m_infoListener;
};

// Every text change goes through ApplyText, which derived strings override to follow the text.
template <class TEventProvider>
class TCaptureString : public TCaptureObject<IConstStringInfo, CStringInfo, TEventProvider>
{
    using Base = TCaptureObject<IConstStringInfo, CStringInfo, TEventProvider>;

public:
    explicit TCaptureString(Core::ILock* lock = nullptr) : Base(lock) {}

    void ApplyValue(const char* text) override
    {
        if (!StringEquals()(this->GetValue(), text))
            ApplyText(text);
    }

    // Stores a copy (null stays null) and notifies, unless the text is the held one.
    virtual void ApplyText(const char* text) { this->m_value.SetValue(text); }

    // Under the lock and without the value-set event. True when the held text equals the given one
    // afterwards (at once when it already did).
    bool SetTextIfChanged(const char* text)
    {
        Core::CAutoLock lock(this->m_lock);
        if (StringEquals()(this->GetValue(), text))
            return true;
        ApplyText(text);
        return StringEquals()(this->GetValue(), text);
    }
};

// Real type, empty texts, range 0 to 0, default 0, value 0.
class CCaptureParam : public TCaptureParam<Core::CEventProvider>
{
public:
    CCaptureParam();
    ~CCaptureParam() override;
};

class CCaptureString : public TCaptureString<Core::CEventProvider>
{
public:
    // A copy of the text; null reads as "".
    explicit CCaptureString(const char* text = "");
    ~CCaptureString() override;
};

class CCaptureCurve : public TCaptureObject<IConstCurveInfo, CCurveInfo, Core::CEventProvider>
{
public:
    // Takes the function itself (not a clone) with the given ownership (1: owned); null gives an owned
    // copy of the identity function.
    explicit CCaptureCurve(const Math::IFunction* function = nullptr, int32_t ownership = 1);
    ~CCaptureCurve() override;
};

class CCaptureSurface : public TCaptureObject<IConstSurfaceInfo, CSurfaceInfo, Core::CEventProvider>
{
public:
    // Takes the function itself with the given ownership; null keeps a copy of the descriptor's default.
    // The lock is borrowed (null: nothing is locked) and covers sets, gestures and their notifications.
    explicit CCaptureSurface(const Math::IBinaryFunction* function = nullptr, int32_t ownership = 1,
                             Core::ILock* lock = nullptr);
    ~CCaptureSurface() override;
};

// The value is a copy of the descriptor's default (an empty value).
class CCaptureCustomProperty : public TCaptureObject<IConstCustomPropertyInfo, CCustomPropertyInfo, Core::CEventProvider>
{
public:
    CCaptureCustomProperty();
    ~CCaptureCustomProperty() override;
};

}  // namespace Tarsk::DataModel::Objects
