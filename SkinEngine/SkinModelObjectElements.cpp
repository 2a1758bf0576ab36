// The MODEL elements that declare objects: parameters, curves, surfaces, strings, properties, animators, recorders and formulas.
#include "SkinEngine/SkinModelFactory.h"

#include "SkinEngine/SkinModelFactoryDetail.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

using namespace FactoryDetail;

// The descriptor is read before the value is set, because the initial value is the default it
// holds. A descriptor failure is returned only after the parameter is exposed and its flags are
// applied, so the object stays in the model, without its script. When skip is set, the element
// succeeds with nothing created.
bool CSkinModelFactory::OnParam(const IConstNamedAttributes& attributes)
{
    std::string id;
    bool skip = false;
    if (!CheckObjectId(attributes, "Cannot create parameter, id field is empty.", id, skip))
        return false;
    if (skip)
        return true;
    auto* param = new DataModel::Objects::CCaptureParam;
    const bool descriptorOk = ReadParamDescriptor(param->GetInfo(), attributes);
    param->SetValue(param->GetInfo().GetDefault());
    if (!m_target->ExposeParam(id.c_str(), param, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    if (!descriptorOk)
        return false;
    if (const char* script = attributes.GetValue("on_value_changed_script"))
    {
        IAppScriptEngine* engine = Scope().GetOrCreateScriptEngine();
        // No command is made without an engine or during a template build; either way the
        // parameter itself is complete and the element succeeds, as it also does when
        // CreateCommand returns null.
        if (engine && !m_templateBuild)
        {
            if (Core::ICommand* command = engine->CreateCommand(script, id.c_str(), m_parser->GetCurrentFilePath(),
                                                               m_parser->GetCurrentLineNumber() - 1))
            {
                m_target->AddOwnedObject(CoreUtilities::MakeDestroyAdapter<Core::ICommand>(command));
                param->GetValueChangedEventProvider()->AddListener(command);
                m_target->AddDisconnectable(new CEventConnector(param->GetValueChangedEventProvider(), command), 1);
            }
        }
    }
    return true;
}

// The info of the curve and of both axes is filled before the value is made from it. An axis
// failure does not stop the curve from being exposed; it only becomes the result.
bool CSkinModelFactory::OnCurve(const IConstNamedAttributes& attributes)
{
    std::string id;
    bool skip = false;
    if (!CheckObjectId(attributes, "Cannot create curve, id field is empty.", id, skip))
        return false;
    if (skip)
        return true;
    auto* curve = new DataModel::Objects::CCaptureCurve;
    bool ok = ReadObjectInfoAttributes(curve->GetInfo(), attributes);
    ok = ReadParamDescriptor(curve->GetInfo().GetXInfo(), attributes, "x_") && ok;
    ok = ReadParamDescriptor(curve->GetInfo().GetYInfo(), attributes, "y_") && ok;
    // A new curve is flat at the y default: with y_default 0.5 it gives 0.5 for every x. The
    // function is a temporary, so SetValue must not keep a reference to it.
    curve->SetValue(Math::CConstantFunction(curve->GetInfo().GetYInfo().GetDefault()));
    if (!m_target->ExposeCurve(id.c_str(), curve, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    return ok;
}

// Works as OnCurve does, with a third axis: z describes the surface's values, so its default is
// the constant the surface starts with at every x and y.
bool CSkinModelFactory::OnSurface(const IConstNamedAttributes& attributes)
{
    std::string id;
    bool skip = false;
    if (!CheckObjectId(attributes, "Cannot create surface, id field is empty.", id, skip))
        return false;
    if (skip)
        return true;
    auto* surface = new DataModel::Objects::CCaptureSurface;
    bool ok = ReadObjectInfoAttributes(surface->GetInfo(), attributes);
    ok = ReadParamDescriptor(surface->GetInfo().GetXInfo(), attributes, "x_") && ok;
    ok = ReadParamDescriptor(surface->GetInfo().GetYInfo(), attributes, "y_") && ok;
    ok = ReadParamDescriptor(surface->GetInfo().GetZInfo(), attributes, "z_") && ok;
    surface->SetValue(Math::CConstantBinaryFunction(surface->GetInfo().GetZInfo().GetDefault()));
    if (!m_target->ExposeSurface(id.c_str(), surface, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    return ok;
}

// The default goes into the info first and the value is then taken from the info, so the string
// starts at its default. ReadObjectInfoAttributes returns true in every case, so its result is not
// needed.
bool CSkinModelFactory::OnString(const IConstNamedAttributes& attributes)
{
    std::string id;
    bool skip = false;
    if (!CheckObjectId(attributes, "Cannot create string, id field is empty.", id, skip))
        return false;
    if (skip)
        return true;
    auto* text = new DataModel::Objects::CCaptureString;
    text->GetInfo().SetDefaultValue(attributes.GetValue("default"));
    ReadObjectInfoAttributes(text->GetInfo(), attributes);
    text->SetValue(text->GetInfo().GetDefaultValue());
    // A taken id is reported by the dictionary; the element still succeeds.
    if (m_target->ExposeString(id.c_str(), text, m_referencedIds, 1))
        ApplyPersistentAndExposed(attributes, id.c_str());
    return true;
}

// Succeeds whether or not the id could be exposed, as OnString does; persistent and exposed are
// applied only if it was.
bool CSkinModelFactory::OnProperty(const IConstNamedAttributes& attributes)
{
    std::string id;
    bool skip = false;
    if (!CheckObjectId(attributes, "Cannot create property, id field is empty.", id, skip))
        return false;
    if (skip)
        return true;
    auto* property = new DataModel::Objects::CCaptureCustomProperty;
    ReadObjectInfoAttributes(property->GetInfo(), attributes);
    if (m_target->ExposeProperty(id.c_str(), property, m_referencedIds, 1))
        ApplyPersistentAndExposed(attributes, id.c_str());
    return true;
}

// The object starts on the model's missing curve and missing parameter and is exposed at once; the
// connect commands are there to give it the real ones. A missing curve_id or x_param_id fails the
// element but leaves the object exposed under its id.
bool CSkinModelFactory::OnCurveValueParam(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CCaptureCurveValueParam;
    std::string id;
    bool skip = false;
    if (!CheckObjectId(attributes, "Cannot create curve, id field is empty.", id, skip))
        return false;
    if (skip)
        return true;
    auto* object = new CCaptureCurveValueParam(m_target->GetMissingCurve(), m_target->GetMissingParam());
    if (!m_target->ExposeDisconnectableConstParam(id.c_str(), object, m_referencedIds, 1))
        return false;
    if (const char* curve = attributes.GetValue("curve_id"))
        AddLinkCommand(NewConnectCommand(*m_objects, object, &CCaptureCurveValueParam::SetCurve, curve));
    else
    {
        Log(Core::IMessageLog::kError, "Cannot create curve, an id field is missing.");
        return false;
    }
    if (const char* x = attributes.GetValue("x_param_id"))
        AddLinkCommand(NewConnectCommand(*m_objects, object, &CCaptureCurveValueParam::SetXParam, x));
    else
    {
        Log(Core::IMessageLog::kError, "Cannot create curve, an id field is missing.");
        return false;
    }
    return true;
}

bool CSkinModelFactory::OnSurfaceValueParam(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CCaptureSurfaceValueParam;
    std::string id;
    bool skip = false;
    if (!CheckObjectId(attributes, "Cannot create surface, id field is empty.", id, skip))
        return false;
    if (skip)
        return true;
    auto* object = new CCaptureSurfaceValueParam(m_target->GetMissingSurface(), m_target->GetMissingParam(),
                                                 m_target->GetMissingParam());
    if (!m_target->ExposeDisconnectableConstParam(id.c_str(), object, m_referencedIds, 1))
        return false;
    const char* surface = attributes.GetValue("surface_id");
    const char* x = attributes.GetValue("x_param_id");
    const char* y = attributes.GetValue("y_param_id");
    // Each command needs the attributes before it as well: with surface_id and y_param_id but no
    // x_param_id, only the SetSurface command is added, and the element then fails with the error
    // below. All three have to be present for success.
    if (surface)
        AddLinkCommand(NewConnectCommand(*m_objects, object, &CCaptureSurfaceValueParam::SetSurface, surface));
    if (surface && x)
        AddLinkCommand(NewConnectCommand(*m_objects, object, &CCaptureSurfaceValueParam::SetXParam, x));
    if (surface && x && y)
        AddLinkCommand(NewConnectCommand(*m_objects, object, &CCaptureSurfaceValueParam::SetYParam, y));
    if (surface && x && y)
        return true;
    Log(Core::IMessageLog::kError, "Cannot create surface, an id field is missing.");
    return false;
}

// The required attributes are checked before the reference test, so an animator without param_id
// is an error even if nothing uses it. One that is complete but unreferenced succeeds with nothing
// created.
bool CSkinModelFactory::OnParamAnimator(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CCaptureParamAnimation;
    const std::string id = Text(attributes.GetValue("id"));
    const char* target = attributes.GetValue("param_id");
    if (id.empty() || Text(target).empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create parameter animator, id or param_id field is empty.");
        return false;
    }
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    auto* animator = new CCaptureParamAnimation(m_target->GetTimerProvider());
    ReadObjectInfoAttributes(animator->GetEditableInfo(), attributes);
    if (!m_target->ExposeDisconnectableParam(id.c_str(), animator, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    // ExposeDisconnectableParam has already been given the animator, with 1 as its last argument.
    // This second registration passes 0, where the links, which are handed to m_target only once,
    // pass 1.
    m_target->AddActiveObject(animator, 0);
    AddLinkCommand(new TConnectByRefCommand<CCaptureParamAnimation, DataModel::ICaptureParam>(
        *m_objects, animator, &CCaptureParamAnimation::Connect, target));
    bool ok = ReadRefreshTimeAttribute(*animator, attributes);
    ok = ReadEnabledAttribute(*animator, attributes) && ok;
    // -1 marks an absent duration_ms, and the animator then keeps its own duration.
    const int32_t duration = Containers::GetIntAttribute(attributes, "duration_ms", -1);
    if (duration != -1)
        animator->SetDuration(duration);
    return ok;
}

// id + ".paused" of a recorder, when the skin refers to it.
template <class TRecorder>
bool CSkinModelFactory::ExposePaused(TRecorder* recorder, const std::string& id)
{
    // The sub-object is optional, so an unreferenced id is a success. The wrapper's info gets the
    // recorder's current state, which SetUpRecorder must have set before: a paused recorder passes
    // 1, the position of paused in the list of names counted from 0.
    const std::string pausedId = id + ".paused";
    if (!m_referencedIds->Contains(pausedId.c_str()))
        return true;
    using CWrapper = DataModel::TCaptureValueWrapper<TRecorder, IConstParamInfo, CParamInfo, bool, bool>;
    auto* wrapper = new CWrapper(recorder, &TRecorder::IsPaused, &TRecorder::SetPaused, nullptr, nullptr, nullptr);
    SetWrapperInfo(wrapper->GetInfo(), kBooleanType, 1, recorder->IsPaused() ? 1 : 0, "running;paused", nullptr);
    return m_target->ExposeDisconnectableParam(pausedId.c_str(), wrapper, m_referencedIds, 1);
}

// The steps the two recorders share once made: duration, period, names, paused state, registration and
// the ".paused" sub-object.
template <class TRecorder>
bool CSkinModelFactory::SetUpRecorder(TRecorder* recorder, const IConstNamedAttributes& attributes)
{
    // Unlike the animator, a recorder without duration_ms does not keep its own duration but gets
    // 5000.
    recorder->SetDuration(Containers::GetIntAttribute(attributes, "duration_ms", 5000));
    // This may expose the refresh time's sub-object before the recorder itself is exposed. A
    // failure is kept for the end, so the attributes below are still applied.
    const bool refreshOk = ReadRefreshTimeAttribute(*recorder, attributes);
    recorder->GetEditableInfo().SetComment(attributes.GetValue("comment"));
    recorder->GetEditableInfo().SetName(attributes.GetValue("name"));
    recorder->SetPaused(IsTrue(attributes, "paused"));
    return refreshOk;
}

// The recorder is set up, exposed and then given a connect command for its source; it is
// constructed on the model's missing parameter. A refresh time failure is returned only after
// these steps, so the recorder stays in the model but gets no paused sub-object.
bool CSkinModelFactory::OnCurveFromParamOverTime(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CCurveFromParamOverTime;
    std::string id;
    bool skip = false;
    if (!CheckObjectId(attributes, "Cannot create curve, id field is empty.", id, skip))
        return false;
    if (skip)
        return true;
    auto* recorder = new CCurveFromParamOverTime(m_target->GetMissingParam(), m_target->GetTimerProvider());
    const bool refreshOk = SetUpRecorder(recorder, attributes);
    if (!m_target->ExposeDisconnectableConstCurve(id.c_str(), recorder, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    AddLinkCommand(new TConnectByRefCommand<CCurveFromParamOverTime, const DataModel::IConstCaptureParam>(
        *m_objects, recorder, &CCurveFromParamOverTime::Connect, attributes.GetValue("param_id")));
    if (!refreshOk)
        return false;
    return ExposePaused(recorder, id);
}

// Takes the same steps as OnCurveFromParamOverTime with a curve as the source, but tests the id
// itself instead of calling CheckObjectId: an empty id fails, an unreferenced one succeeds without
// a recorder.
bool CSkinModelFactory::OnSurfaceFromCurveOverTime(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CCaptureSurfaceFromCurveOverTime;
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
        return false;
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    auto* recorder = new CCaptureSurfaceFromCurveOverTime(m_target->GetMissingCurve(), m_target->GetTimerProvider());
    const bool refreshOk = SetUpRecorder(recorder, attributes);
    if (!m_target->ExposeDisconnectableConstSurface(id.c_str(), recorder, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    AddLinkCommand(new TConnectByRefCommand<CCaptureSurfaceFromCurveOverTime, const DataModel::IConstCaptureCurve>(
        *m_objects, recorder, &CCaptureSurfaceFromCurveOverTime::Connect, attributes.GetValue("curve_id")));
    if (!refreshOk)
        return false;
    return ExposePaused(recorder, id);
}

// Walks the formula's names by kind and adds one connect command per name: plain parameters go to
// ConnectParameter, functions of one variable to ConnectCurve and functions of two to
// ConnectSurface. OnFormulaPreParse marks the names it finds as referenced, so that the objects
// behind them are not skipped.
template <class TObject>
void CSkinModelFactory::QueueFormulaBindings(TObject* object)
{
    using namespace DataModel;
    const auto& formula = object->GetFormula();
    // The lambda owns the iterator passed in and deletes it on return; a null iterator counts as
    // no names. connect is generic because the three member functions can differ in type.
    auto queue = [&](auto connect, auto* iterator) {
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(iterator);
        if (names)
            for (bool more = names->First(); more; more = names->Next())
                AddLinkCommand(NewConnectByRefWithIdCommand(*m_objects, object, connect, names->GetCurrent()));
    };
    queue(&TObject::ConnectParameter, formula.CreateParametersIterator());
    queue(&TObject::ConnectCurve, formula.CreateFunctionParametersIterator());
    queue(&TObject::ConnectSurface, formula.CreateBinaryFunctionParametersIterator());
}

// The formula is taken before the reference test, so an invalid one fails the element even when
// nothing refers to its id. Bindings are queued only once the object is exposed; a descriptor
// failure does not prevent them and is returned at the end.
bool CSkinModelFactory::OnFormulaParam(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CFormulaParam;
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create param, id field is empty.");
        return false;
    }
    auto formula = m_compiledFormulas->Take<Math::IConstant>(attributes.GetValue("formula"));
    if (!formula)
    {
        Log(Core::IMessageLog::kError, "Cannot create param, invalid formula.");
        return false;
    }
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    auto* object = new CFormulaParam(formula.release());
    bool ok = ReadParamDescriptor(object->GetInfo(), attributes);
    if (!m_target->ExposeDisconnectableConstParam(id.c_str(), object, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    QueueFormulaBindings(object);
    return ok;
}

bool CSkinModelFactory::OnFormulaCurve(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CFormulaCurve;
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create curve, id field is empty.");
        return false;
    }
    const char* variable = attributes.GetValue("variable");
    // The pre-parse keeps curve formulas under the variable x, so an element that uses x, by name
    // or by default, matches the kept result; one with the variable t does not.
    auto formula = m_compiledFormulas->Take<Math::IFunction>(attributes.GetValue("formula"), variable ? variable : "x");
    if (!formula)
    {
        Log(Core::IMessageLog::kError, "Cannot create curve, invalid formula.");
        return false;
    }
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    auto* object = new CFormulaCurve(formula.release());
    bool ok = ReadParamDescriptor(object->GetInfo().GetXInfo(), attributes, "x_");
    ok = ReadParamDescriptor(object->GetInfo().GetYInfo(), attributes, "y_") && ok;
    if (!m_target->ExposeDisconnectableConstCurve(id.c_str(), object, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    QueueFormulaBindings(object);
    return ok;
}

// Follows OnFormulaCurve with three axes. Each variable name has its own fallback, so an element
// that gives only y_variable, as v, has its formula compiled in x and v.
bool CSkinModelFactory::OnFormulaSurface(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CFormulaSurface;
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create surface, id field is empty.");
        return false;
    }
    const char* xName = attributes.GetValue("x_variable");
    const char* yName = attributes.GetValue("y_variable");
    auto formula = m_compiledFormulas->Take<Math::IBinaryFunction>(attributes.GetValue("formula"), xName ? xName : "x",
                                                                   yName ? yName : "y");
    if (!formula)
    {
        Log(Core::IMessageLog::kError, "Cannot create surface, invalid formula.");
        return false;
    }
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    auto* object = new CFormulaSurface(formula.release());
    bool ok = ReadParamDescriptor(object->GetInfo().GetXInfo(), attributes, "x_");
    ok = ReadParamDescriptor(object->GetInfo().GetYInfo(), attributes, "y_") && ok;
    ok = ReadParamDescriptor(object->GetInfo().GetZInfo(), attributes, "z_") && ok;
    if (!m_target->ExposeDisconnectableConstSurface(id.c_str(), object, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    QueueFormulaBindings(object);
    return ok;
}

// Compiles the formula early to learn which ids it uses. Those ids become referenced whether or
// not the formula's own object is. An element without an id is not compiled here, and its
// full-pass handler reports the error. One with an invalid formula fails before any id is added.
bool CSkinModelFactory::OnFormulaPreParse(const IConstNamedAttributes& attributes)
{
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
        return OnPersistentOrExposedPreParse(attributes);
    const std::string element = Text(m_parser->GetCurrentElementName());
    const char* text = attributes.GetValue("formula");
    std::vector<std::string> names;
    bool compiled = false;
    // The pre-parse compiles with the default variables, whatever the element names; the full pass takes
    // the result when its element names the same.
    auto collect = [&](auto formula, const char* x, const char* y) {
        // The order matters: compiled is set and the names are read while the formula is still
        // held here, because the last step moves it into m_compiledFormulas.
        if ((compiled = formula != nullptr))
        {
            names = FormulaNames(*formula);
            m_compiledFormulas->Keep(text, x, y, std::move(formula));
        }
    };
    // The element name picks the kind of formula to compile; a name other than the first two is
    // treated as a surface in x and y. Variable names the kind does not have are kept as null.
    if (element == "FORMULA_PARAM")
        collect(m_compiledFormulas->New<Math::IConstant>(text), nullptr, nullptr);
    else if (element == "FORMULA_CURVE")
        collect(m_compiledFormulas->New<Math::IFunction>(text, "x"), "x", nullptr);
    else
        collect(m_compiledFormulas->New<Math::IBinaryFunction>(text, "x", "y"), "x", "y");
    if (!compiled)
    {
        Log(Core::IMessageLog::kError, id + ": cannot create object (invalid formula)");
        return false;
    }
    for (const std::string& name : names)
        m_referencedIds->Add(name.c_str());
    return OnPersistentOrExposedPreParse(attributes);
}

}  // namespace Tarsk::AppEngine
