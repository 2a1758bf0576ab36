#pragma once
// Formula objects: a read-only parameter, curve or surface of the model whose value a compiled formula
// computes. Every name of the formula besides its own variables is bound to a model object of that name:
// a change of such a source sets the name in the formula and is notified as a change of the formula
// object, and the sources' edit gestures are relayed as gestures of the formula object.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <boost/unordered_map.hpp>
#include "core/CharString.h"
#include "core/Command.h"
#include "core/StringHash.h"
#include "datamodel/CaptureInterfaces.h"
#include "datamodel/CaptureObjectWrapper.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/ConstantToCaptureParamAdapter.h"
#include "math/formula/ParametrizedFunction.h"

namespace Tarsk::DataModel::Objects
{

template <class T, class Base, class Wrapper>
class TParametrizedCaptureObject : public Base, public virtual Wrapper
{
public:
    using IFormula = Math::TIParametrizedFunction<T>;

    // Takes the compiled formula (never null); its root object is the value, held without ownership.
    explicit TParametrizedCaptureObject(IFormula* formula) : Base(formula->GetFunction(), 0), m_formula(formula) {}
    ~TParametrizedCaptureObject() override { TParametrizedCaptureObject::Disconnect(); }
    TParametrizedCaptureObject(const TParametrizedCaptureObject&) = delete;
    TParametrizedCaptureObject& operator=(const TParametrizedCaptureObject&) = delete;

    // Binding a name again replaces its binding: a source is never followed twice under one name.
    void ConnectParameter(const char* name, IConstCaptureParam* source) { Connect(m_parameters, name, source); }
    void ConnectCurve(const char* name, IConstCaptureCurve* source) { Connect(m_curves, name, source); }
    void ConnectSurface(const char* name, IConstCaptureSurface* source) { Connect(m_surfaces, name, source); }

    // Drops every binding; the formula keeps the last values it received and nothing is notified.
    void Disconnect() override
    {
        m_gestures = 0;
        m_parameters.clear();
        m_curves.clear();
        m_surfaces.clear();
    }

    const IFormula& GetFormula() const { return *m_formula; }
    size_t GetBindingsCount() const { return m_parameters.size() + m_curves.size() + m_surfaces.size(); }
    int32_t GetGestureCount() const { return m_gestures; }

private:
    template <class Source>
    class THandler
    {
    public:
        THandler(TParametrizedCaptureObject* owner, const char* name, Source* source)
            : m_owner(owner), m_name(name), m_source(source), m_beginListener(this, &THandler::OnBegin),
              m_endListener(this, &THandler::OnEnd), m_valueListener(this, &THandler::OnValueChanged)
        {
            m_source->GetBeginCaptureEventProvider()->AddListener(m_beginListener);
            m_source->GetEndCaptureEventProvider()->AddListener(m_endListener);
            m_source->GetValueChangedEventProvider()->AddListener(m_valueListener);
            OnValueChanged();
        }
        ~THandler()
        {
            m_source->GetBeginCaptureEventProvider()->RemoveAllListeners(&m_beginListener);
            m_source->GetEndCaptureEventProvider()->RemoveAllListeners(&m_endListener);
            m_source->GetValueChangedEventProvider()->RemoveAllListeners(&m_valueListener);
        }
        THandler(const THandler&) = delete;
        THandler& operator=(const THandler&) = delete;

    private:
        void OnValueChanged()
        {
            bool used = false;
            if constexpr (std::is_same_v<Source, IConstCaptureParam>)
                used = m_owner->m_formula->SetParameter(m_name.GetCString(), m_source->GetValue());
            else if constexpr (std::is_same_v<Source, IConstCaptureCurve>)
                used = m_owner->m_formula->SetFunctionParameter(m_name.GetCString(), m_source->GetValue());
            else
                used = m_owner->m_formula->SetBinaryFunctionParameter(m_name.GetCString(), m_source->GetValue());
            if (used)
                m_owner->NotifyValueChanged();
        }
        void OnBegin() { m_owner->OnSourceBegin(); }
        void OnEnd() { m_owner->OnSourceEnd(); }

        TParametrizedCaptureObject* m_owner;
        Core::CCharString m_name;
        Source* m_source;  // not owned
        Core::TCommand<THandler> m_beginListener;
        Core::TCommand<THandler> m_endListener;
        Core::TCommand<THandler> m_valueListener;
    };

    template <class Source>
    using CBindings = boost::unordered_map<Core::CCharString, std::unique_ptr<THandler<Source>>,
                                           CoreUtilities::CCharStringHash, CoreUtilities::CCharStringEquals>;

    template <class Source>
    void Connect(CBindings<Source>& bindings, const char* name, Source* source)
    {
        if (!name || !source)
            return;
        const Core::CCharString key(name);
        bindings.erase(key);
        bindings.emplace(key, std::make_unique<THandler<Source>>(this, name, source));
    }

    void OnSourceBegin()
    {
        if (m_gestures++ == 0)
            NotifyBeginCapture();
    }

    // An end without a begin (a source already in a gesture when bound) is ignored, so that the next
    // gestures are still relayed.
    void OnSourceEnd()
    {
        if (m_gestures <= 0)
            return;
        if (--m_gestures == 0)
            NotifyEndCapture();
    }

    void NotifyValueChanged()
    {
        if constexpr (std::is_base_of_v<CConstantToCaptureParamAdapter, Base>)
            Base::NotifyValueChanged();
        else
            this->m_value.GetEvent().Notify();
    }
    void NotifyBeginCapture()
    {
        if constexpr (std::is_base_of_v<CConstantToCaptureParamAdapter, Base>)
            Base::NotifyBeginCapture();
        else
            this->m_beginCaptureEvent.Notify();
    }
    void NotifyEndCapture()
    {
        if constexpr (std::is_base_of_v<CConstantToCaptureParamAdapter, Base>)
            Base::NotifyEndCapture();
        else
            this->m_endCaptureEvent.Notify();
    }

    std::unique_ptr<IFormula> m_formula;
    CBindings<IConstCaptureParam> m_parameters;
    CBindings<IConstCaptureCurve> m_curves;
    CBindings<IConstCaptureSurface> m_surfaces;
    int32_t m_gestures = 0;
};

using CFormulaParam = TParametrizedCaptureObject<Math::IConstant, CConstantToCaptureParamAdapter,
                                                 TIConstCaptureObjectWrapper<double, IConstParamInfo>>;
using CFormulaCurve = TParametrizedCaptureObject<Math::IFunction, CCaptureCurve,
                                                 TIConstCaptureObjectWrapper<const Math::IFunction&, IConstCurveInfo>>;
using CFormulaSurface =
    TParametrizedCaptureObject<Math::IBinaryFunction, CCaptureSurface,
                               TIConstCaptureObjectWrapper<const Math::IBinaryFunction&, IConstSurfaceInfo>>;

}  // namespace Tarsk::DataModel::Objects
