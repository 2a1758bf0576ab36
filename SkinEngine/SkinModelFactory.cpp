#include "SkinEngine/SkinModelFactory.h"

#include <sys/stat.h>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale>
#include <set>
#include <sstream>
#include <type_traits>
#include "SkinEngine/ActionTrigger.h"
#include "SkinEngine/AppEngineTimer.h"
#include "SkinEngine/AppObjectsDictionary.h"
#include "SkinEngine/CaptureValueWrapper.h"
#include "SkinEngine/ConnectCommand.h"
#include "SkinEngine/SkinCollection.h"
#include "SkinEngine/TemplateParser.h"
#include "SkinEngine/CustomActionFactory.h"
#include "SkinEngine/DestroyAdapter.h"
#include "SkinEngine/OpenUrlCommand.h"
#include "SkinEngine/ParametrizedCaptureObject.h"
#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinParser.h"
#include "SkinEngine/SkinUI.h"
#include "core/Enable.h"
#include "core/Iterator.h"
#include "core/MessageLog.h"
#include "core/RefreshTime.h"
#include "datamodel/Action.h"
#include "datamodel/CaptureObjectLinks.h"
#include "datamodel/CaptureObjects.h"
#include "datamodel/CaptureParamConnection.h"
#include "datamodel/CaptureParamAnimation.h"
#include "datamodel/CaptureParamLink.h"
#include "datamodel/CaptureParamTimeLink.h"
#include "datamodel/CaptureParamToStringLink.h"
#include "datamodel/CaptureValueParams.h"
#include "datamodel/EnumToText.h"
#include "datamodel/MTSharedMetadata.h"
#include "datamodel/MultipleCaptureObjectLinks.h"
#include "datamodel/MultipleCaptureParamLink.h"
#include "datamodel/MuxFunctions.h"
#include "datamodel/ObjectsGroup.h"
#include "datamodel/ObjectsOverTime.h"
#include "datamodel/ObjectInfo.h"
#include "datamodel/ParamInfo.h"
#include "datamodel/ParamTextEnumValueBuilderString.h"
#include "datamodel/ParamValueToText.h"
#include "datamodel/Reverse.h"
#include "math/Constant.h"
#include "math/formula/FormulaCompiler.h"
#include "scripting/ASAppScriptEngine.h"
#include "scripting/AppScriptEngine.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

namespace
{

constexpr const char* kRefreshTimeInterfaceId = "{27D125AE-F5BF-49a3-BFC1-50C5E94910B9}";
constexpr uint32_t kBooleanType = 0;
constexpr uint32_t kIntegerType = 1;

using CEnableWrapper = DataModel::TCaptureValueWrapper<Core::IEnable, IConstParamInfo, CParamInfo, bool, bool>;
using CReverseWrapper = DataModel::TCaptureValueWrapper<DataModel::IReverse, IConstParamInfo, CParamInfo, bool, bool>;
using CRefreshTimeWrapper =
    DataModel::TCaptureValueWrapper<Core::IRefreshTime, IConstParamInfo, CParamInfo, int32_t, int32_t>;

// The enumeration names of a descriptor as a model string that the model can own and disconnect.
class CEnumValuesString : public DataModel::Objects::CParamTextEnumValueBuilderString,
                          public virtual SkinModelTypes::IStringWrapperObject
{
public:
    using CParamTextEnumValueBuilderString::CParamTextEnumValueBuilderString;
    void Disconnect() override { CParamTextEnumValueBuilderString::Disconnect(); }
};

bool IsTrue(const IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value && std::strcmp(value, "true") == 0;
}

std::string Text(const char* text)
{
    return text ? text : "";
}

// "modify": the link writes its target only in answer to a change of a source.
bool IsModifyOnly(const IConstNamedAttributes& attributes)
{
    const char* value = attributes.GetValue("trigger_condition");
    return value && std::strcmp(value, "modify") == 0;
}

// The pieces of a ';'-separated identifier list; an empty piece stays a piece, so that it is looked up
// and reported like any identifier.
std::vector<std::string> SplitIdList(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find(';', start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

std::string Prefixed(const char* prefix, const char* name)
{
    return Text(prefix) + name;
}

// The largest finite double written out in full, whatever locale the host process runs in. Written once:
// the 300-digit conversion is dearer than everything else a collection item's builder sets up.
const std::string& LargestDoubleText()
{
    static const std::string text = [] {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream.setf(std::ios::fixed);
        stream.precision(6);
        stream << DBL_MAX;
        return stream.str();
    }();
    return text;
}

// The descriptor of a wrapped flag or period.
void SetWrapperInfo(CParamInfo& info, uint32_t type, double max, double defaultValue, const char* valueTexts,
                    const char* unit)
{
    info.SetType(type);
    info.SetMin(0);
    info.SetMax(max);
    info.SetDefault(defaultValue);
    info.SetUnit(unit);
    if (valueTexts)
        info.SetValueToText(new DataModel::Objects::CEnumToText(valueTexts), 1);
}

// Every named parameter of a compiled formula, numbers first, then curves, then surfaces.
template <class T>
std::vector<std::string> FormulaNames(const Math::TIParametrizedFunction<T>& formula)
{
    std::vector<std::string> names;
    Containers::IConstValueIterator<const char*>* lists[] = {formula.CreateParametersIterator(),
                                                             formula.CreateFunctionParametersIterator(),
                                                             formula.CreateBinaryFunctionParametersIterator()};
    for (Containers::IConstValueIterator<const char*>* list : lists)
    {
        std::unique_ptr<Containers::IConstValueIterator<const char*>> iterator(list);
        if (iterator)
            for (bool more = iterator->First(); more; more = iterator->Next())
                names.emplace_back(iterator->GetCurrent());
    }
    return names;
}

}  // namespace

// Formulas the pre-parse compiled, by kind, variable names and text: the full pass takes them instead of
// compiling the same text again. Each is taken once; what the full pass did not take goes with Clear.
class CCompiledFormulas
{
public:
    template <class T>
    using TCompiled = std::unique_ptr<Math::TIParametrizedFunction<T>>;

    // A kept compile of the same text and names, or a new one; null when the text does not compile.
    template <class T>
    TCompiled<T> Take(const char* text, const char* x = nullptr, const char* y = nullptr)
    {
        if (text == nullptr)
            return nullptr;
        auto& kept = Kept<T>();
        auto found = kept.find(Key(text, x, y));
        if (found == kept.end())
            return TCompiled<T>(Compile<T>(text, x, y));
        TCompiled<T> formula = std::move(found->second);
        kept.erase(found);
        return formula;
    }
    // Always a new compile: two elements of the same text keep one each.
    template <class T>
    TCompiled<T> New(const char* text, const char* x = nullptr, const char* y = nullptr)
    {
        return TCompiled<T>(text != nullptr ? Compile<T>(text, x, y) : nullptr);
    }
    template <class T>
    void Keep(const char* text, const char* x, const char* y, TCompiled<T> formula)
    {
        if (text != nullptr && formula)
            Kept<T>().emplace(Key(text, x, y), std::move(formula));
    }
    void Clear()
    {
        m_constants.clear();
        m_functions.clear();
        m_binaryFunctions.clear();
    }

private:
    template <class T>
    using TKept = std::multimap<std::string, TCompiled<T>>;

    static std::string Key(const char* text, const char* x, const char* y)
    {
        // Names never hold a zero character: it separates them from the text.
        std::string key(x ? x : "");
        key += '\0';
        key += y ? y : "";
        key += '\0';
        key += text;
        return key;
    }
    template <class T>
    static Math::TIParametrizedFunction<T>* Compile(const char* text, const char* x, const char* y)
    {
        if constexpr (std::is_same_v<T, Math::IConstant>)
            return Math::CFormulaCompiler::CompileParametrizedConstant(text);
        else if constexpr (std::is_same_v<T, Math::IFunction>)
            return Math::CFormulaCompiler::CompileParametrizedFunction(text, x);
        else
            return Math::CFormulaCompiler::CompileParametrizedBinaryFunction(text, x, y);
    }
    template <class T>
    TKept<T>& Kept()
    {
        if constexpr (std::is_same_v<T, Math::IConstant>)
            return m_constants;
        else if constexpr (std::is_same_v<T, Math::IFunction>)
            return m_functions;
        else
            return m_binaryFunctions;
    }

    TKept<Math::IConstant> m_constants;
    TKept<Math::IFunction> m_functions;
    TKept<Math::IBinaryFunction> m_binaryFunctions;
};

namespace
{

// Adds one member to a group. A group never holds itself, directly or through other groups: every walk
// over it would go on without end.
class CGroupMemberCommand
    : public TConnectByRefWithIdCommand<DataModel::CObjectsGroup, Runtime::IDynamicObject, bool>
{
public:
    CGroupMemberCommand(const IConstAppObjectsDictionary& dictionary, DataModel::CObjectsGroup* group,
                        const char* groupId, const char* identifier, const char* alias, Core::IMessageLog* log)
        : TConnectByRefWithIdCommand(dictionary, group, &DataModel::CObjectsGroup::AddObject, identifier, alias),
          m_groupId(groupId), m_log(log)
    {
    }

protected:
    bool Accept(Runtime::IDynamicObject* found) override
    {
        auto* member = Runtime::QueryInterface<DataModel::IConstObjectsGroup>(found);
        std::set<const DataModel::IConstObjectsGroup*> visited;
        if (!member || !Holds(member, visited))
            return true;
        if (m_log)
            m_log->AddMessage(Core::IMessageLog::kError, (m_groupId + ": a group cannot contain itself").c_str(), 0);
        return false;
    }

private:
    // Whether group is the receiving group or holds it through its members.
    bool Holds(const DataModel::IConstObjectsGroup* group, std::set<const DataModel::IConstObjectsGroup*>& visited)
    {
        if (group == static_cast<const DataModel::IConstObjectsGroup*>(m_receiver))
            return true;
        if (!visited.insert(group).second)
            return false;
        std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> members(group->GetObjects().CreateIterator());
        if (members)
            for (bool more = members->First(); more; more = members->Next())
                if (auto* inner = Runtime::QueryInterface<DataModel::IConstObjectsGroup>(members->GetCurrent()))
                    if (Holds(inner, visited))
                        return true;
        return false;
    }

    std::string m_groupId;
    Core::IMessageLog* m_log;
};

}  // namespace

CSkinModelFactory::CSkinModelFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinModel* target,
                                     ISkinModel* parent)
    : m_log(log), m_parser(parser), m_target(target), m_parent(parent)
{
    CacheScope();
    if (!m_parent && m_target)
        m_target->SetScriptEngineFactory(&AppEngineAngelScript::CASAppScriptEngineFactory::GetInstance());
    if (m_parser)
    {
        const Containers::CNamedAttributes& variables = m_parser->GetVariables();
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(variables.CreateNamesIterator());
        if (names)
            for (bool more = names->First(); more; more = names->Next())
                m_defines.SetValue(names->GetCurrent(), variables.GetValue(names->GetCurrent()));
    }
    m_defines.SetValue("_PARAM_MAX_", LargestDoubleText().c_str());
    m_customActionFactories.max_load_factor(1.0f);
    m_compiledFormulas = std::make_unique<CCompiledFormulas>();
    RegisterElementHandlers();
}

CSkinModelFactory::~CSkinModelFactory()
{
    Reset();
}

bool CSkinModelFactory::AddCustomActionFactory(const char* typeName, ICustomActionFactory* factory, bool owned)
{
    Core::TOwnership<ICustomActionFactory> holder(factory, owned);
    if (!typeName || !factory)
        return false;
    factory->SetMessageLog(m_log);
    return m_customActionFactories.emplace(Core::CCharString(typeName), std::move(holder)).second;
}

bool CSkinModelFactory::RemoveCustomActionFactory(const char* typeName)
{
    return typeName && m_customActionFactories.erase(Core::CCharString(typeName)) > 0;
}

ICustomActionFactory* CSkinModelFactory::FindCustomActionFactory(const char* typeName) const
{
    if (!typeName)
        return nullptr;
    auto found = m_customActionFactories.find(Core::CCharString(typeName));
    return found == m_customActionFactories.end() ? nullptr : found->second.m_object;
}

void CSkinModelFactory::CacheScope()
{
    ISkinModel* scope = m_parent ? m_parent : m_target;
    if (!scope)
        return;
    m_objects = &scope->GetObjects();
    m_referencedIds = &scope->GetReferencedIds();
    m_exposedIds = &scope->GetExposedIds();
}

void CSkinModelFactory::SetLocalModel(ISkinModel* parent)
{
    m_parent = parent;
    CacheScope();
}

IAppScriptEngineFactory* CSkinModelFactory::SetScriptEngineFactory(IAppScriptEngineFactory* factory)
{
    return Scope().SetScriptEngineFactory(factory);
}

IAppScriptEngine* CSkinModelFactory::GetScriptEngine() const
{
    return Scope().GetScriptEngine();
}

IAppScriptEngine* CSkinModelFactory::GetOrCreateScriptEngine() const
{
    return Scope().GetOrCreateScriptEngine();
}

void CSkinModelFactory::Log(int32_t kind, const std::string& text) const
{
    if (m_log)
        m_log->AddMessage(kind, text.c_str(), 0);
}

void CSkinModelFactory::RegisterElementHandlers()
{
    if (!m_parser)
        return;
    using COpen = Core::TArgReturnCommand<CSkinModelFactory, bool, const IConstNamedAttributes&>;
    using CClose = Core::TReturnCommand<CSkinModelFactory, bool>;
    m_parser->RegisterOpenElementHandler("MODEL", new COpen(this, &CSkinModelFactory::OnModelOpen));
    m_parser->RegisterCloseElementHandler("MODEL", new CClose(this, &CSkinModelFactory::CloseModelElement));
    m_parser->RegisterOpenElementHandler("PARAM_LINK", new COpen(this, &CSkinModelFactory::OnParamLink));
    m_parser->RegisterOpenElementHandler("PARAM_TO_STRING_LINK",
                                         new COpen(this, &CSkinModelFactory::OnParamToStringLink));
    m_parser->RegisterOpenElementHandler("PARAM_MULTI_LINK", new COpen(this, &CSkinModelFactory::OnParamMultiLink));
    m_parser->RegisterOpenElementHandler("PARAM_CONNECTION", new COpen(this, &CSkinModelFactory::OnParamConnection));
    using namespace DataModel::Objects;
    m_parser->RegisterOpenElementHandler("CURVE_LINK",
                                         new COpen(this, &CSkinModelFactory::OnPlainLink<CCaptureCurveLink>));
    m_parser->RegisterOpenElementHandler("SURFACE_LINK",
                                         new COpen(this, &CSkinModelFactory::OnPlainLink<CCaptureSurfaceLink>));
    m_parser->RegisterOpenElementHandler("CURVE_MULTI_LINK", new COpen(this, &CSkinModelFactory::OnCurveMultiLink));
    m_parser->RegisterOpenElementHandler("STRING_LINK",
                                         new COpen(this, &CSkinModelFactory::OnPlainLink<CCaptureStringLink>));
    m_parser->RegisterOpenElementHandler("STRING_MULTI_LINK",
                                         new COpen(this, &CSkinModelFactory::OnStringMultiLink));
    m_parser->RegisterOpenElementHandler("PARAM_ANIMATED_LINK",
                                         new COpen(this, &CSkinModelFactory::OnParamAnimatedLink));
    m_parser->RegisterOpenElementHandler(
        "PROPERTY_LINK", new COpen(this, &CSkinModelFactory::OnPlainLink<CCaptureCustomPropertyLink>));
    m_parser->RegisterOpenElementHandler("FUNCTION_INVOKE_ACTION",
                                         new COpen(this, &CSkinModelFactory::OnFunctionInvokeAction));
    m_parser->RegisterOpenElementHandler("COLLECTION", new COpen(this, &CSkinModelFactory::OnCollectionOpen));
    m_parser->RegisterCloseElementHandler("COLLECTION", new CClose(this, &CSkinModelFactory::OnCollectionClose));
    m_parser->RegisterOpenElementHandler("FOREACH", new COpen(this, &CSkinModelFactory::OnForEachOpen));
    m_parser->RegisterCloseElementHandler("FOREACH", new CClose(this, &CSkinModelFactory::OnForEachClose));
    m_parser->RegisterOpenElementHandler("GROUP", new COpen(this, &CSkinModelFactory::OnGroup));
    m_parser->RegisterOpenElementHandler("TIMER", new COpen(this, &CSkinModelFactory::OnTimer));
    m_parser->RegisterOpenElementHandler("PARAM", new COpen(this, &CSkinModelFactory::OnParam));
    m_parser->RegisterOpenElementHandler("CURVE", new COpen(this, &CSkinModelFactory::OnCurve));
    m_parser->RegisterOpenElementHandler("SURFACE", new COpen(this, &CSkinModelFactory::OnSurface));
    m_parser->RegisterOpenElementHandler("STRING", new COpen(this, &CSkinModelFactory::OnString));
    m_parser->RegisterOpenElementHandler("PROPERTY", new COpen(this, &CSkinModelFactory::OnProperty));
    m_parser->RegisterOpenElementHandler("CURVE_VALUE_PARAM", new COpen(this, &CSkinModelFactory::OnCurveValueParam));
    m_parser->RegisterOpenElementHandler("SURFACE_VALUE_PARAM",
                                         new COpen(this, &CSkinModelFactory::OnSurfaceValueParam));
    m_parser->RegisterOpenElementHandler("PARAM_ANIMATOR", new COpen(this, &CSkinModelFactory::OnParamAnimator));
    m_parser->RegisterOpenElementHandler("CURVE_FROM_PARAM_OVER_TIME",
                                         new COpen(this, &CSkinModelFactory::OnCurveFromParamOverTime));
    m_parser->RegisterOpenElementHandler("SURFACE_FROM_CURVE_OVER_TIME",
                                         new COpen(this, &CSkinModelFactory::OnSurfaceFromCurveOverTime));
    m_parser->RegisterOpenElementHandler("FORMULA_PARAM", new COpen(this, &CSkinModelFactory::OnFormulaParam));
    m_parser->RegisterOpenElementHandler("FORMULA_CURVE", new COpen(this, &CSkinModelFactory::OnFormulaCurve));
    m_parser->RegisterOpenElementHandler("FORMULA_SURFACE", new COpen(this, &CSkinModelFactory::OnFormulaSurface));
    m_parser->RegisterOpenElementHandler("ACTION_TRIGGER", new COpen(this, &CSkinModelFactory::OnActionTrigger));
    RegisterActionElementHandlers();
}

void CSkinModelFactory::RegisterPreParseHandlers()
{
    if (!m_parser)
        return;
    using COpen = Core::TArgReturnCommand<CSkinModelFactory, bool, const IConstNamedAttributes&>;
    auto add = [this](const char* name, bool (CSkinModelFactory::*handler)(const IConstNamedAttributes&)) {
        m_parser->RegisterOpenElementHandler(name, new COpen(this, handler));
    };
    add("MODEL", &CSkinModelFactory::OnModelPreParse);
    for (const char* name : {"PARAM_LINK", "PARAM_TO_STRING_LINK", "CURVE_LINK", "SURFACE_LINK", "STRING_LINK",
                             "PARAM_ANIMATED_LINK", "PROPERTY_LINK"})
        add(name, &CSkinModelFactory::OnLinkPreParse);
    for (const char* name : {"PARAM_MULTI_LINK", "CURVE_MULTI_LINK", "STRING_MULTI_LINK"})
        add(name, &CSkinModelFactory::OnMultiLinkPreParse);
    add("PARAM_CONNECTION", &CSkinModelFactory::OnConnectionPreParse);
    for (const char* name : {"PARAM", "CURVE", "SURFACE", "STRING", "PROPERTY"})
        add(name, &CSkinModelFactory::OnPersistentOrExposedPreParse);
    for (const char* name : {"PERSISTENT_PARAMS", "PERSISTENT_OBJECTS", "EXPOSED_OBJECTS"})
        add(name, &CSkinModelFactory::OnIdListsPreParse);
    add("SCRIPT", &CSkinModelFactory::OnScriptPreParse);
    for (const char* name : {"PARAM_ANIMATOR", "CURVE_FROM_PARAM_OVER_TIME", "CURVE_VALUE_PARAM",
                             "SURFACE_FROM_CURVE_OVER_TIME", "SURFACE_VALUE_PARAM", "GROUP"})
        add(name, &CSkinModelFactory::OnSourcesPreParse);
    add("FUNCTION_INVOKE_ACTION", &CSkinModelFactory::OnFunctionInvokePreParse);
    add("ACTION_TRIGGER", &CSkinModelFactory::OnActionTriggerPreParse);
    for (const char* name : {"FORMULA_PARAM", "FORMULA_CURVE", "FORMULA_SURFACE"})
        add(name, &CSkinModelFactory::OnFormulaPreParse);
    using CClose = Core::TReturnCommand<CSkinModelFactory, bool>;
    add("COLLECTION", &CSkinModelFactory::OnCollectionPreParse);
    add("FOREACH", &CSkinModelFactory::OnCollectionPreParse);
    m_parser->RegisterCloseElementHandler("COLLECTION",
                                          new CClose(this, &CSkinModelFactory::OnCollectionPreParseClose));
    m_parser->RegisterCloseElementHandler("FOREACH", new CClose(this, &CSkinModelFactory::OnForEachPreParseClose));
    RegisterActionPreParseHandlers();
}

void CSkinModelFactory::ExportDefinesToParser()
{
    if (!m_parser)
        return;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(m_defines.CreateNamesIterator());
    if (names)
        for (bool more = names->First(); more; more = names->Next())
            m_parser->SetDefine(names->GetCurrent(), m_defines.GetValue(names->GetCurrent()));
}

bool CSkinModelFactory::PreParse(const char* path)
{
    if (!m_parser)
        return false;
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName("MODEL");
    Log(Core::IMessageLog::kInformation, "Pre-Parsing the model...");
    RegisterPreParseHandlers();
    ExportDefinesToParser();
    m_preParsed = m_parser->ParseFile(path);
    return m_preParsed;
}

bool CSkinModelFactory::Parse(const char* path, bool preParseFirst)
{
    if (!m_parser)
        return false;
    if (m_preParsed || !preParseFirst)
        m_referencedIds->Add("*");
    else if (!PreParse(path))
    {
        Log(Core::IMessageLog::kError, "Fatal error: model parsing failed");
        return false;
    }
    Log(Core::IMessageLog::kInformation, "Parsing the model...");
    m_parser->ResetElementHandlers();
    m_parser->SetRootElementName("MODEL");
    RegisterElementHandlers();
    ExportDefinesToParser();
    if (!m_parser->ParseFile(path))
    {
        Log(Core::IMessageLog::kError, "Fatal error: model parsing failed");
        return false;
    }
    return true;
}

void CSkinModelFactory::Reset()
{
    m_persistentIds.Clear();
    m_preParsed = false;
    m_scriptSectionCounts.clear();
    m_preLinkCommands.clear();
    m_countCommands.clear();
    m_linkCommands.clear();
    m_compiledFormulas->Clear();
}

bool CSkinModelFactory::OnModelOpen(const IConstNamedAttributes& attributes)
{
    ReadModelRootAttributes(attributes, false);
    return true;
}

bool CSkinModelFactory::ReadModelRootAttributes(const IConstNamedAttributes& attributes, bool templateBuild)
{
    m_templateBuild = templateBuild;
    m_target->Enable(false);
    const int32_t refreshTime = Containers::GetIntAttribute(attributes, "refresh_time_ms", -1);

    const IAppObjectsDictionary& objects = m_target->GetObjects();
    std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> iterator(objects.CreateIterator());
    std::unique_ptr<Containers::IConstValueIterator<const char*>> names(objects.CreateNamesIterator());
    if (iterator && names)
    {
        for (bool more = iterator->First() && names->First(); more; more = iterator->Next() && names->Next())
        {
            Runtime::IDynamicObject* object = iterator->GetCurrent();
            auto* refresh = object ? static_cast<Core::IRefreshTime*>(object->GetInterface(kRefreshTimeInterfaceId))
                                   : nullptr;
            if (!refresh)
                continue;
            const std::string name = Text(names->GetCurrent()) + "_refresh_time";
            const int32_t own = Containers::GetIntAttribute(attributes, name.c_str(), -1);
            if (own != -1)
                refresh->SetRefreshTime(own);
            else if (refreshTime != -1)
                refresh->SetRefreshTime(refreshTime);
        }
    }
    m_target->SetName(attributes.GetValue("id"));
    if (!m_parent && m_referencedIds->Contains("alive"))
        ExposeAlive();
    return true;
}

bool CSkinModelFactory::ExposeAlive()
{
    // A model built again already holds "alive" and its sub-objects: they make way for the new ones
    // instead of clashing with them.
    std::vector<std::string> previous{"alive"};
    {
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(
            m_target->GetObjects().CreateNamesIterator());
        if (names)
            for (bool more = names->First(); more; more = names->Next())
                if (std::strncmp(names->GetCurrent(), "alive.", 6) == 0)
                    previous.emplace_back(names->GetCurrent());
    }
    for (const std::string& id : previous)
        m_target->RemoveObject(id.c_str());
    Core::IEnable* enable = m_target;
    auto* wrapper = new CEnableWrapper(enable, &Core::IConstEnable::IsEnabled, &Core::IEnable::Enable, nullptr,
                                       nullptr, enable->GetEnableEventProvider());
    SetWrapperInfo(wrapper->GetInfo(), kBooleanType, 1, 1, "asleep;alive", nullptr);
    return m_target->ExposeDisconnectableParam("alive", wrapper, m_referencedIds, 1);
}

bool CSkinModelFactory::RunCommands(CCommands& commands)
{
    bool ok = true;
    for (auto& command : commands)
        ok = command->Execute() && ok;
    commands.clear();
    return ok;
}

bool CSkinModelFactory::CloseModelElement()
{
    bool ok = true;
    IAppObjectsDictionary& objects = m_target->GetObjects();
    auto forEachObject = [&objects](auto&& visit) {
        std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> iterator(objects.CreateIterator());
        std::unique_ptr<Containers::IConstValueIterator<const char*>> names(objects.CreateNamesIterator());
        if (!iterator || !names)
            return;
        for (bool more = iterator->First() && names->First(); more; more = iterator->Next() && names->Next())
            visit(names->GetCurrent(), iterator->GetCurrent());
    };

    // 1. The item's objects become reachable from the rest of the skin.
    if (m_parent)
        forEachObject([&](const char* id, Runtime::IDynamicObject* object) {
            ok = m_parent->GetObjects().Add(id, object, false) && ok;
        });

    // 2.
    Log(Core::IMessageLog::kInformation, "Pre-Linking objects (managing dynamic collections)...");
    ok = RunCommands(m_preLinkCommands) && ok;

    // 3. Collections and the script model's pre-compilation.
    if (!m_parent || m_templateBuild)
    {
        Log(Core::IMessageLog::kInformation, "Pre-Compiling Collections...");
        for (CSkinCollectionBase* collection : m_collections)
            ok = collection->PreCompile() && ok;
        IAppScriptEngine* engine = m_target->GetScriptEngine();
        if (!m_parent && engine)
        {
            Log(Core::IMessageLog::kInformation, "Pre-Compiling Script Model...");
            CAppObjectsDictionary visible(nullptr);
            forEachObject([&](const char* id, Runtime::IDynamicObject* object) {
                if (m_exposedIds->Contains(id))
                    visible.Add(id, object, false);
            });
            const IAppObjectsDictionary& exposed = m_target->GetExposedObjects();
            std::unique_ptr<Containers::IIterator<Runtime::IDynamicObject>> iterator(exposed.CreateIterator());
            std::unique_ptr<Containers::IConstValueIterator<const char*>> names(exposed.CreateNamesIterator());
            if (iterator && names)
                for (bool more = iterator->First() && names->First(); more;
                     more = iterator->Next() && names->Next())
                    visible.Add(names->GetCurrent(), iterator->GetCurrent(), false);
            ok = engine->PreCompileScriptModel(visible) && ok;
        }
        // The template items were there for the script model only.
        if (!m_templateBuild)
        {
            for (CSkinCollectionBase* collection : m_collections)
                collection->DisconnectTemplateItem();
            for (CSkinCollectionBase* collection : m_collections)
                collection->RemoveTemplateItem();
        }
        m_collections.clear();
    }

    // 4. What is stored with the state and what scripts see.
    if (!m_templateBuild)
    {
        Log(Core::IMessageLog::kInformation, "Storing objects information...");
        ISkinModel& scope = Scope();
        forEachObject([&](const char* id, Runtime::IDynamicObject* object) {
            if (m_persistentIds.Contains(id))
                scope.AddPersistentObject(id, object, true);
            if (m_exposedIds->Contains(id))
                scope.AddExposedObject(id, object);
        });
        if (IAppScriptEngine* engine = scope.GetScriptEngine())
        {
            if (!m_parent)
            {
                Log(Core::IMessageLog::kInformation, "Building Script Model...");
                ok = engine->BuildScriptModel(m_target->GetExposedObjects()) && ok;
            }
            Log(Core::IMessageLog::kInformation, "Compiling Scripts...");
            ok = engine->Compile(m_log) && ok;
        }
    }

    // 5. Collection counts are set only when everything before went well.
    Log(Core::IMessageLog::kInformation, "Setting up collections count...");
    if (ok && !m_templateBuild)
        for (auto& command : m_countCommands)
            command->Execute();
    m_countCommands.clear();

    // 6.-8.
    Log(Core::IMessageLog::kInformation, "Linking objects...");
    ok = RunCommands(m_linkCommands) && ok;
    Log(Core::IMessageLog::kInformation, "Executing Post Build Commands");
    ok = RunCommands(m_postBuildCommands) && ok;
    Log(Core::IMessageLog::kInformation, "Cleaning...");
    Reset();

    // 9.
    if (!m_templateBuild)
    {
        if (m_stateToRestore)
            m_target->LoadState(*m_stateToRestore, nullptr, false);
        if (m_wakeModelAfterBuild)
            m_target->Enable(true);
    }
    return ok;
}

bool CSkinModelFactory::CloseUICollection(ISkinCollectionItemFactory* itemFactory)
{
    CSkinCollection* collection = m_currentCollection;
    m_currentCollection = nullptr;
    if (collection && itemFactory)
        collection->SetItemFactory(itemFactory);
    else if (!collection)
        delete itemFactory;
    return true;
}

bool CSkinModelFactory::CloseUIForEach(ISkinCollectionItemFactory* itemFactory)
{
    CForEachSkinCollection* collection = m_currentForEach;
    m_currentForEach = nullptr;
    if (collection && itemFactory)
        collection->SetItemFactory(itemFactory);
    else if (!collection)
        delete itemFactory;
    return true;
}

// id + ".count" of a collection, when the skin refers to it.
bool CSkinModelFactory::ExposeCount(CSkinCollectionBase* collection, bool writable, int32_t min, int32_t max)
{
    const std::string countId = Text(collection->GetId()) + ".count";
    if (!m_referencedIds->Contains(countId.c_str()))
        return true;
    if (writable)
    {
        auto* counted = static_cast<CSkinCollection*>(collection);
        using CWrapper = DataModel::TCaptureValueWrapper<DataModel::ICollection, IConstParamInfo, CParamInfo, int32_t,
                                                         int32_t>;
        auto* wrapper = new CWrapper(counted, &Containers::IConstCount::GetCount, &Containers::ICount::SetCount,
                                     nullptr, nullptr, counted->GetCountChangedEvent());
        SetWrapperInfo(wrapper->GetInfo(), kIntegerType, max, counted->GetCount(), nullptr, nullptr);
        wrapper->GetInfo().SetMin(min);
        return m_target->ExposeDisconnectableParam(countId.c_str(), wrapper, m_referencedIds, 1);
    }
    using CWrapper = DataModel::TConstCaptureValueWrapper<DataModel::IConstCollection, IConstParamInfo, CParamInfo,
                                                          int32_t>;
    DataModel::IConstCollection* counted = collection;
    auto* wrapper = new CWrapper(counted, &Containers::IConstCount::GetCount, counted->GetCountChangedEvent());
    SetWrapperInfo(wrapper->GetInfo(), kIntegerType, max, counted->GetCount(), nullptr, nullptr);
    wrapper->GetInfo().SetMin(min);
    return m_target->ExposeDisconnectableConstParam(countId.c_str(), wrapper, m_referencedIds, 1);
}

bool CSkinModelFactory::OnGroup(const IConstNamedAttributes& attributes)
{
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create group, id field is empty.");
        return false;
    }
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    auto* group = new DataModel::CObjectsGroup;
    ReadObjectInfoAttributes(group->GetInfo(), attributes);
    bool ok = true;
    const char* ids = attributes.GetValue("object_ids");
    const char* aliasList = attributes.GetValue("object_aliases");
    const std::vector<std::string> aliases = aliasList ? SplitIdList(aliasList) : std::vector<std::string>();
    if (ids)
    {
        size_t index = 0;
        for (const std::string& member : SplitIdList(ids))
        {
            const char* alias = nullptr;
            if (index < aliases.size())
            {
                alias = aliases[index].c_str();
                if (aliases[index].empty())
                {
                    Log(Core::IMessageLog::kError, "Cannot create group with empty alias.");
                    ok = false;
                    alias = nullptr;
                }
            }
            ++index;
            AddLinkCommand(new CGroupMemberCommand(*m_objects, group, id.c_str(), member.c_str(), alias, m_log));
        }
    }
    m_target->ExposeObjectsGroup(id.c_str(), group, m_referencedIds, 1);
    if (IsTrue(attributes, "persistent"))
        m_persistentIds.Add(id.c_str());
    if (IsTrue(attributes, "exposed"))
        m_exposedIds->Add(id.c_str());
    return ok;
}

void CSkinModelFactory::ApplyPersistentAndExposed(const IConstNamedAttributes& attributes, const char* id)
{
    if (IsTrue(attributes, "persistent"))
        AddPersistentObjectId(id);
    if (IsTrue(attributes, "exposed"))
        m_exposedIds->Add(id);
}

bool CSkinModelFactory::CheckObjectId(const IConstNamedAttributes& attributes, const char* message, std::string& id,
                                      bool& skip)
{
    id = Text(attributes.GetValue("id"));
    skip = false;
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, message);
        return false;
    }
    skip = !m_referencedIds->Contains(id.c_str());
    return true;
}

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
    curve->SetValue(Math::CConstantFunction(curve->GetInfo().GetYInfo().GetDefault()));
    if (!m_target->ExposeCurve(id.c_str(), curve, m_referencedIds, 1))
        return false;
    ApplyPersistentAndExposed(attributes, id.c_str());
    return ok;
}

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
    m_target->AddActiveObject(animator, 0);
    AddLinkCommand(new TConnectByRefCommand<CCaptureParamAnimation, DataModel::ICaptureParam>(
        *m_objects, animator, &CCaptureParamAnimation::Connect, target));
    bool ok = ReadRefreshTimeAttribute(*animator, attributes);
    ok = ReadEnabledAttribute(*animator, attributes) && ok;
    const int32_t duration = Containers::GetIntAttribute(attributes, "duration_ms", -1);
    if (duration != -1)
        animator->SetDuration(duration);
    return ok;
}

// The steps the two recorders share once made: duration, period, names, paused state, registration and
// the ".paused" sub-object.
template <class TRecorder>
bool CSkinModelFactory::SetUpRecorder(TRecorder* recorder, const IConstNamedAttributes& attributes)
{
    recorder->SetDuration(Containers::GetIntAttribute(attributes, "duration_ms", 5000));
    const bool refreshOk = ReadRefreshTimeAttribute(*recorder, attributes);
    recorder->GetEditableInfo().SetComment(attributes.GetValue("comment"));
    recorder->GetEditableInfo().SetName(attributes.GetValue("name"));
    recorder->SetPaused(IsTrue(attributes, "paused"));
    return refreshOk;
}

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

template <class TObject>
void CSkinModelFactory::QueueFormulaBindings(TObject* object)
{
    using namespace DataModel;
    const auto& formula = object->GetFormula();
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
        if ((compiled = formula != nullptr))
        {
            names = FormulaNames(*formula);
            m_compiledFormulas->Keep(text, x, y, std::move(formula));
        }
    };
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

bool CSkinModelFactory::OnTimer(const IConstNamedAttributes& attributes)
{
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create timer, id field is empty.");
        return false;
    }
    auto* timer = new CAppEngineTimer(m_target->GetTimerProvider());
    ReadEnabledAttribute(*timer, attributes);
    ReadRefreshTimeAttribute(*timer, attributes);
    m_target->ExposeEventProvider((id + ".elapsed").c_str(), timer->GetElapsedEvent(), m_referencedIds, 0);
    m_target->AddOwnedObject(CoreUtilities::MakeDestroyAdapter<CAppEngineTimer>(timer));
    return true;
}

bool CSkinModelFactory::OnActionTrigger(const IConstNamedAttributes& attributes)
{
    const std::string actionId = Text(attributes.GetValue("action_id"));
    const char* script = attributes.GetValue("script");
    if (actionId.empty() && Text(script).empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create action trigger: empty 'action_id' and 'script' attributes.");
        return false;
    }
    const std::string eventIds = Text(attributes.GetValue("event_ids"));
    const std::string eventId = Text(attributes.GetValue("event_id"));
    if (eventIds.empty() && eventId.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create action trigger: 'event_id' field is empty.");
        return false;
    }
    bool ok = true;
    DataModel::Objects::IConstAction* scriptAction = nullptr;
    if (script)
    {
        IAppScriptEngine* engine = Scope().GetOrCreateScriptEngine();
        if (!engine)
            Log(Core::IMessageLog::kError, "no script engine available, cannot use script actions.");
        else
        {
            AddIdList(attributes.GetValue("requires"), m_exposedIds);
            Core::ICommand* command = nullptr;
            if (!m_templateBuild)
                command = engine->CreateCommand(script, nullptr, m_parser->GetCurrentFilePath(),
                                                m_parser->GetCurrentLineNumber() - 1);
            auto* action = new DataModel::Objects::CAction(command, true);
            m_target->AddDisconnectable(action, 1);
            scriptAction = action;
        }
    }
    CActionTrigger::ICondition* condition = nullptr;
    if (const char* conditionText = attributes.GetValue("condition_formula"))
    {
        Math::TIParametrizedFunction<Math::IConstant>* formula =
            m_compiledFormulas->Take<Math::IConstant>(conditionText).release();
        if (!formula)
        {
            Log(Core::IMessageLog::kError, "Cannot create action trigger, invalid condition formula.");
            ok = false;
        }
        else
        {
            // Handed to the model before its triggers: the model destroys it after them, once.
            auto* object = new DataModel::Objects::CFormulaParam(formula);
            m_target->AddDisconnectable(object, 1);
            condition = object;
            QueueFormulaBindings(object);
        }
    }
    const bool async = IsTrue(attributes, "async");
    for (const std::string& event : SplitIdList(eventIds.empty() ? eventId : eventIds))
    {
        auto* trigger = new CActionTrigger(m_target->GetThreadInvoker(), m_skinUI, async);
        m_target->AddActiveObject(trigger, 1);
        trigger->SetCondition(condition);
        if (scriptAction)
            trigger->SetAction(scriptAction);
        else
            AddLinkCommand(NewConnectCommand(*m_objects, trigger, &CActionTrigger::SetAction, actionId.c_str()));
        AddLinkCommand(NewConnectCommand(*m_objects, trigger, &CActionTrigger::SetEventProvider, event.c_str()));
    }
    return ok;
}

bool CSkinModelFactory::OnActionTriggerPreParse(const IConstNamedAttributes& attributes)
{
    bool ok = true;
    if (const char* conditionText = attributes.GetValue("condition_formula"))
    {
        auto formula = m_compiledFormulas->New<Math::IConstant>(conditionText);
        if (!formula)
        {
            Log(Core::IMessageLog::kError, "ACTION_TRIGGER: cannot create object (invalid formula)");
            ok = false;
        }
        else
        {
            for (const std::string& name : FormulaNames(*formula))
                m_referencedIds->Add(name.c_str());
            m_compiledFormulas->Keep(conditionText, nullptr, nullptr, std::move(formula));
        }
    }
    AddReferencedObjectId(attributes, "action_id");
    AddIdList(attributes.GetValue("event_id"));
    AddIdList(attributes.GetValue("event_ids"));
    AddIdList(attributes.GetValue("requires"));
    return ok;
}

bool CSkinModelFactory::OnFunctionInvokeAction(const IConstNamedAttributes& attributes)
{
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create action, id field is empty.");
        return false;
    }
    if (!m_referencedIds->Contains(id.c_str()))
        return true;
    const std::string function = Text(attributes.GetValue("function"));
    if (function.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create action, 'function' field is empty.");
        return false;
    }
    if (function != "OpenUrl")
    {
        Log(Core::IMessageLog::kError, function + ": unkown function");
        return false;
    }
    const char* url = attributes.GetValue("arg_url");
    if (!url)
    {
        Log(Core::IMessageLog::kError, "Cannot create action, 'arg_url' field is empty.");
        return false;
    }
    auto* command = new COpenUrlFunctionWrapperCommand;
    m_target->AddDisconnectable(command, 0);
    const size_t length = std::strlen(url);
    if (length > 1 && url[0] == '\'' && url[length - 1] == '\'')
    {
        // A literal address: a string of the model's own holds it.
        auto* text = new DataModel::Objects::CCaptureString;
        text->SetValue(std::string(url + 1, length - 2).c_str());
        m_target->AddOwnedObject(CoreUtilities::MakeDestroyAdapter<DataModel::Objects::CCaptureString>(text));
        command->Connect(*text);
    }
    else
        AddLinkCommand(new TConnectByRefCommand<COpenUrlFunctionWrapperCommand, DataModel::IConstCaptureString>(
            *m_objects, command, &COpenUrlFunctionWrapperCommand::Connect, url));
    auto* action = new DataModel::Objects::CAction(command, true);
    m_target->ExposeAction(id.c_str(), action, m_referencedIds, 1);
    return true;
}

bool CSkinModelFactory::OnCollectionOpen(const IConstNamedAttributes& attributes)
{
    m_parser->StartRecordingContent(&attributes);
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
    {
        Log(Core::IMessageLog::kError, "Cannot create collection, id field is empty.");
        return false;
    }
    auto* collection = new CSkinCollection(id.c_str());
    collection->SetMessageLog(m_objects->GetMessageLog());
    m_currentCollection = collection;
    if (const char* itemName = attributes.GetValue("item_name"))
        collection->SetItemName(itemName);
    m_target->ExposeCollection(id.c_str(), collection, nullptr, 1);
    if (IsTrue(attributes, "persistent"))
        m_persistentIds.Add(id.c_str());
    if (IsTrue(attributes, "exposed"))
    {
        m_exposedIds->Add(id.c_str());
        m_exposedIds->Add((id + ".count").c_str());
    }
    const int32_t min = Containers::GetIntAttribute(attributes, "min_count", 0);
    const int32_t max = Containers::GetIntAttribute(attributes, "max_count", INT32_MAX);
    const int32_t count = std::min(std::max(Containers::GetIntAttribute(attributes, "count", 0), min), max);
    const bool ok = ExposeCount(collection, true, min, max);
    // The count is applied once the whole build has gone well.
    using CSetCount = Core::TArgCommand<CSkinCollection, int32_t>;
    AddCollection(collection);
    AddCountCommand(new Core::TArgCommandWrapper<CSetCount>(CSetCount(collection, &CSkinCollection::SetCount),
                                                            count));
    return ok;
}

bool CSkinModelFactory::OnForEachOpen(const IConstNamedAttributes& attributes)
{
    m_parser->StartRecordingContent(&attributes);
    const char* sources = attributes.GetValue("collection_id");
    if (!sources)
    {
        Log(Core::IMessageLog::kError, "Cannot create \"foreach\" collection, collection_id field is empty.");
        return false;
    }
    const std::string id = Text(attributes.GetValue("id"));
    auto* collection = new CForEachSkinCollection(id.c_str());
    m_currentForEach = collection;
    if (const char* itemName = attributes.GetValue("item_name"))
        collection->SetItemName(itemName);
    if (!id.empty())
        m_target->ExposeConstCollection(id.c_str(), collection, nullptr, 1);
    else
        m_target->AddDisconnectable(collection, 1);
    if (IsTrue(attributes, "exposed"))
        m_exposedIds->Add((id + ".count").c_str());
    const bool ok = id.empty() || ExposeCount(collection, false, 0, INT32_MAX);
    for (const std::string& source : SplitIdList(sources))
        AddPreLinkCommand(new TConnectByRefWithIdCommand<CForEachSkinCollection, DataModel::IConstCollection>(
            *m_objects, collection, &CForEachSkinCollection::AddSourceCollection, source.c_str(), nullptr));
    AddCollection(collection);
    return ok;
}

// The item factory over what the parser recorded since the element opened; null when nothing was.
ISkinCollectionItemFactory* CSkinModelFactory::TakeRecordedItemFactory()
{
    IParsedTemplate* content = m_parser->StopRecordingContent();
    if (!content)
        return nullptr;
    return new CSkinModelCollectionItemFactory(m_parent ? m_parent : m_target, content, *m_parser);
}

bool CSkinModelFactory::OnCollectionClose()
{
    if (ISkinCollectionItemFactory* itemFactory = TakeRecordedItemFactory())
        return CloseUICollection(itemFactory);
    m_currentCollection = nullptr;
    return true;
}

bool CSkinModelFactory::OnForEachClose()
{
    if (ISkinCollectionItemFactory* itemFactory = TakeRecordedItemFactory())
        return CloseUIForEach(itemFactory);
    m_currentForEach = nullptr;
    return true;
}

void CSkinModelFactory::AddReferencedObjectId(const IConstNamedAttributes& attributes, const char* name)
{
    if (const char* value = attributes.GetValue(name))
        m_referencedIds->Add(value);
}

void CSkinModelFactory::AddIdList(const char* text, ISkinModelExposure* target)
{
    if (!text)
        return;
    ISkinModelExposure* set = target ? target : m_referencedIds;
    std::string item;
    std::istringstream stream{std::string(text)};
    while (std::getline(stream, item, ';'))
        set->Add(item.c_str());
}

bool CSkinModelFactory::OnCollectionPreParse(const IConstNamedAttributes& attributes)
{
    m_parser->StartRecordingContent(&attributes);
    const std::string id = Text(attributes.GetValue("id"));
    if (!id.empty() && (IsTrue(attributes, "persistent") || IsTrue(attributes, "exposed")))
        m_referencedIds->Add((id + ".count").c_str());
    return true;
}

// The content is replayed once with every item identifier made a pattern, so that one pass marks what
// all items refer to.
bool CSkinModelFactory::ReplayForPreParse(const Containers::CNamedAttributes& replacements, IParsedTemplate* content)
{
    std::unique_ptr<IParsedTemplate> owned(content);
    if (!owned)
        return true;
    std::unique_ptr<IParsedTemplateInstance> instance(owned->CreateRootInstance(replacements, m_parser));
    if (instance)
        instance->Continue();
    return true;
}

bool CSkinModelFactory::OnCollectionPreParseClose()
{
    const IConstNamedAttributes* attributes = nullptr;
    IParsedTemplate* content = m_parser->StopRecordingContent(&attributes);
    if (!content || !attributes)
        return ReplayForPreParse(Containers::CNamedAttributes(), content);
    const char* itemName = attributes->GetValue("item_name");
    if (!itemName)
        itemName = "item_id";
    Containers::CNamedAttributes replacements;
    replacements.SetValue(itemName, (Text(attributes->GetValue("id")) + "[*]").c_str());
    return ReplayForPreParse(replacements, content);
}

bool CSkinModelFactory::OnForEachPreParseClose()
{
    const IConstNamedAttributes* attributes = nullptr;
    IParsedTemplate* content = m_parser->StopRecordingContent(&attributes);
    if (!content || !attributes)
        return ReplayForPreParse(Containers::CNamedAttributes(), content);
    const char* itemName = attributes->GetValue("item_name");
    if (!itemName)
        itemName = "item_id";
    Containers::CNamedAttributes replacements;
    replacements.SetValue(itemName, (Text(attributes->GetValue("id")) + "[*]").c_str());
    if (const char* sources = attributes->GetValue("collection_id"))
        for (const std::string& source : SplitIdList(sources))
            replacements.SetValue((source + "_" + itemName).c_str(), (source + "[*]").c_str());
    return ReplayForPreParse(replacements, content);
}

bool CSkinModelFactory::OnModelPreParse(const IConstNamedAttributes& attributes)
{
    m_target->SetName(attributes.GetValue("id"));
    return true;
}

bool CSkinModelFactory::OnLinkPreParse(const IConstNamedAttributes& attributes)
{
    std::string from;
    std::string to;
    if (!ReadLinkEnds(attributes, from, to))
        return true;
    m_referencedIds->Add(from.c_str());
    m_referencedIds->Add(to.c_str());
    return true;
}

bool CSkinModelFactory::OnMultiLinkPreParse(const IConstNamedAttributes& attributes)
{
    std::string from;
    std::string to;
    if (!ReadLinkEnds(attributes, from, to))
        return true;
    AddIdList(from.c_str());
    AddIdList(to.c_str());
    return true;
}

bool CSkinModelFactory::OnConnectionPreParse(const IConstNamedAttributes& attributes)
{
    std::string id1;
    std::string id2;
    if (!ReadConnectionEnds(attributes, id1, id2))
        return true;
    m_referencedIds->Add(id1.c_str());
    m_referencedIds->Add(id2.c_str());
    return true;
}

bool CSkinModelFactory::OnIdListsPreParse(const IConstNamedAttributes& attributes)
{
    AddIdList(attributes.GetValue("object_ids"));
    AddIdList(attributes.GetValue("param_ids"));
    return true;
}

bool CSkinModelFactory::OnPersistentOrExposedPreParse(const IConstNamedAttributes& attributes)
{
    if (IsTrue(attributes, "persistent") || IsTrue(attributes, "exposed"))
        AddReferencedObjectId(attributes, "id");
    return true;
}

bool CSkinModelFactory::OnSourcesPreParse(const IConstNamedAttributes& attributes)
{
    for (const char* name : {"param_id", "curve_id", "surface_id", "x_param_id", "y_param_id"})
        AddReferencedObjectId(attributes, name);
    AddIdList(attributes.GetValue("object_ids"));
    return OnPersistentOrExposedPreParse(attributes);
}

bool CSkinModelFactory::OnFunctionInvokePreParse(const IConstNamedAttributes& attributes)
{
    const char* function = attributes.GetValue("function");
    const char* url = attributes.GetValue("arg_url");
    if (!function || std::strcmp(function, "OpenUrl") != 0 || !url)
        return true;
    // A text between single quotes is the address itself, not an identifier.
    const size_t length = std::strlen(url);
    const bool literal = length > 1 && url[0] == '\'' && url[length - 1] == '\'';
    if (!literal)
        m_referencedIds->Add(url);
    return true;
}

bool CSkinModelFactory::OnScriptPreParse(const IConstNamedAttributes& attributes)
{
    AddIdList(attributes.GetValue("requires"));
    return true;
}

bool CSkinModelFactory::OnParamLink(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CCaptureParamLink;
    std::string from;
    std::string to;
    if (!ReadLinkEnds(attributes, from, to))
        return false;
    auto* link = new CCaptureParamLink;
    m_target->AddActiveObject(link, 1);
    AddLinkCommand(NewConnectCommand(*m_objects, link, &CCaptureParamLink::SetLinkedObject, from.c_str()));
    AddLinkCommand(NewConnectCommand(*m_objects, link, &CCaptureParamLink::SetTarget, to.c_str()));
    link->m_modifyOnly = IsModifyOnly(attributes);

    const char* mode = attributes.GetValue("mode");
    link->SetDiffMode(mode && std::strcmp(mode, "diff") == 0);
    const bool formulaOk = ReadTransferFunction(*link, attributes);
    bool ok = ReadReverseAttribute(*link, attributes);
    ok = ReadEnabledAttribute(*link, attributes) && ok;
    link->SetNormalized(IsTrue(attributes, "normalized"));
    return ExposeMode(link, attributes, ok && formulaOk) && ok && formulaOk;
}

template <class TLink>
bool CSkinModelFactory::ReadTransferFunction(TLink& link, const IConstNamedAttributes& attributes)
{
    const char* formula = attributes.GetValue("formula");
    if (!formula)
    {
        link.SetResponseCurve(static_cast<int32_t>(ParseResponseCurveKind(attributes, "response_curve")));
        return true;
    }
    const char* variable = attributes.GetValue("variable");
    Math::IFunction* function = Math::CFormulaCompiler::CompileFunction(formula, variable ? variable : "x");
    if (!function)
    {
        Log(Core::IMessageLog::kError, "Cannot create curve for link, invalid formula.");
        return false;
    }
    link.SetTransferFunction(function, 1);
    return true;
}

// CURVE_LINK, SURFACE_LINK, STRING_LINK, PROPERTY_LINK: one source, one target, the enabled flag.
template <class TLink>
bool CSkinModelFactory::OnPlainLink(const IConstNamedAttributes& attributes)
{
    std::string from;
    std::string to;
    if (!ReadLinkEnds(attributes, from, to))
        return false;
    auto* link = new TLink;
    m_target->AddActiveObject(link, 1);
    AddLinkCommand(NewConnectCommand(*m_objects, link, &TLink::SetLinkedObject, from.c_str()));
    AddLinkCommand(NewConnectCommand(*m_objects, link, &TLink::SetTarget, to.c_str()));
    link->m_modifyOnly = IsModifyOnly(attributes);
    return ReadEnabledAttribute(*link, attributes);
}

bool CSkinModelFactory::OnParamToStringLink(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CCaptureParamToStringLink;
    std::string from;
    std::string to;
    if (!ReadLinkEnds(attributes, from, to))
        return false;
    auto* link = new CCaptureParamToStringLink;
    m_target->AddActiveObject(link, 1);
    AddLinkCommand(NewConnectCommand(*m_objects, link, &CCaptureParamToStringLink::SetLinkedObject, from.c_str()));
    AddLinkCommand(NewConnectCommand(*m_objects, link, &CCaptureParamToStringLink::SetTarget, to.c_str()));
    link->m_modifyOnly = IsModifyOnly(attributes);
    const bool ok = ReadEnabledAttribute(*link, attributes);
    ReadValueFormatAttributes(link->GetConverter(), attributes);
    return ok;
}

bool CSkinModelFactory::OnParamAnimatedLink(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CCaptureParamTimeLink;
    std::string from;
    std::string to;
    if (!ReadLinkEnds(attributes, from, to))
        return false;
    auto* link = new CCaptureParamTimeLink(m_target->GetTimerProvider());
    m_target->AddActiveObject(link, 1);
    AddLinkCommand(NewConnectCommand(*m_objects, link, &CCaptureParamTimeLink::SetLinkedObject, from.c_str()));
    AddLinkCommand(NewConnectCommand(*m_objects, link, &CCaptureParamTimeLink::SetTarget, to.c_str()));
    link->m_modifyOnly = IsModifyOnly(attributes);
    bool ok = ReadRefreshTimeAttribute(*link, attributes);
    const int32_t duration = Containers::GetIntAttribute(attributes, "duration_ms", -1);
    if (duration != -1)
        link->SetDuration(duration);
    ok = ReadEnabledAttribute(*link, attributes) && ok;
    return ok;
}

// The shared part of the multi links: the trigger condition, one command per listed source and target,
// the enabled flag. A link whose ends are missing stays registered, inert.
template <class TLink>
bool CSkinModelFactory::SetUpMultiLink(TLink* link, const IConstNamedAttributes& attributes)
{
    link->m_modifyOnly = IsModifyOnly(attributes);
    std::string from;
    std::string to;
    if (!ReadLinkEnds(attributes, from, to))
        return false;
    for (const std::string& id : SplitIdList(from))
        AddLinkCommand(NewConnectCommand(*m_objects, link, &TLink::AddSource, id.c_str()));
    for (const std::string& id : SplitIdList(to))
        AddLinkCommand(NewConnectCommand(*m_objects, link, &TLink::AddTarget, id.c_str()));
    return ReadEnabledAttribute(*link, attributes);
}

bool CSkinModelFactory::OnParamMultiLink(const IConstNamedAttributes& attributes)
{
    using namespace DataModel::Objects;
    auto* link = new CMultipleCaptureParamLink;
    m_target->AddActiveObject(link, 1);
    const bool ok = SetUpMultiLink(link, attributes);
    const bool formulaOk = ReadTransferFunction(*link, attributes);
    link->SetMuxFunction(MuxFunctionFromName(attributes.GetValue("mux_function")));
    link->SetNormalized(IsTrue(attributes, "normalized"));
    const bool reverseOk = ReadReverseAttribute(*link, attributes);
    if (attributes.GetValue("trigger_min"))
    {
        link->EnableTriggerMin(true);
        link->SetTriggerMin(Containers::GetDoubleAttribute(attributes, "trigger_min", 0));
    }
    if (attributes.GetValue("trigger_max"))
    {
        link->EnableTriggerMax(true);
        link->SetTriggerMax(Containers::GetDoubleAttribute(attributes, "trigger_max", 0));
    }
    return ok && formulaOk && reverseOk;
}

bool CSkinModelFactory::OnCurveMultiLink(const IConstNamedAttributes& attributes)
{
    using namespace DataModel::Objects;
    auto* link = new CMultipleCaptureCurveLink;
    m_target->AddActiveObject(link, 1);
    const bool ok = SetUpMultiLink(link, attributes);
    // An unknown operation keeps the link's own.
    std::unique_ptr<TCurveMuxOperation> operation(CreateCurveMuxOperation(attributes.GetValue("mux_function")));
    if (operation)
        link->SetMuxOperation(*operation);
    return ok;
}

bool CSkinModelFactory::OnStringMultiLink(const IConstNamedAttributes& attributes)
{
    using namespace DataModel::Objects;
    auto* link = new CMultipleCaptureStringLink;
    m_target->AddActiveObject(link, 1);
    const bool ok = SetUpMultiLink(link, attributes);
    link->SetSeparator(attributes.GetValue("separator"));
    return ok;
}

bool CSkinModelFactory::OnParamConnection(const IConstNamedAttributes& attributes)
{
    using DataModel::Objects::CCaptureParamConnection;
    std::string id1;
    std::string id2;
    if (!ReadConnectionEnds(attributes, id1, id2))
        return false;
    auto* connection = new CCaptureParamConnection;
    m_target->AddActiveObject(connection, 1);
    AddLinkCommand(NewConnectCommand(*m_objects, connection, &CCaptureParamConnection::SetFirstParam, id1.c_str()));
    AddLinkCommand(NewConnectCommand(*m_objects, connection, &CCaptureParamConnection::SetSecondParam, id2.c_str()));

    connection->SetResponseCurve(static_cast<int32_t>(ParseResponseCurveKind(attributes, "response_curve")));
    const char* mode = attributes.GetValue("mode");
    connection->SetDiffMode(mode && std::strcmp(mode, "diff") == 0);
    const char* constraint = attributes.GetValue("constraint");
    connection->SetConstrained(!(constraint && std::strcmp(constraint, "false") == 0));
    bool ok = ReadReverseAttribute(*connection, attributes);
    ok = ReadEnabledAttribute(*connection, attributes) && ok;
    connection->SetNormalized(IsTrue(attributes, "normalized"));
    return ExposeMode(connection, attributes, ok);
}

// id + ".paused" of a recorder, when the skin refers to it.
template <class TRecorder>
bool CSkinModelFactory::ExposePaused(TRecorder* recorder, const std::string& id)
{
    const std::string pausedId = id + ".paused";
    if (!m_referencedIds->Contains(pausedId.c_str()))
        return true;
    using CWrapper = DataModel::TCaptureValueWrapper<TRecorder, IConstParamInfo, CParamInfo, bool, bool>;
    auto* wrapper = new CWrapper(recorder, &TRecorder::IsPaused, &TRecorder::SetPaused, nullptr, nullptr, nullptr);
    SetWrapperInfo(wrapper->GetInfo(), kBooleanType, 1, recorder->IsPaused() ? 1 : 0, "running;paused", nullptr);
    return m_target->ExposeDisconnectableParam(pausedId.c_str(), wrapper, m_referencedIds, 1);
}

// id + ".mode", the diff mode of a parameter link or connection, when the skin refers to it and the
// element went well so far.
template <class TLink>
bool CSkinModelFactory::ExposeMode(TLink* link, const IConstNamedAttributes& attributes, bool ok)
{
    const std::string id = Text(attributes.GetValue("id"));
    const std::string modeId = id + ".mode";
    if (!ok || id.empty() || !m_referencedIds->Contains(modeId.c_str()))
        return ok;
    using CWrapper = DataModel::TCaptureValueWrapper<TLink, IConstParamInfo, CParamInfo, bool, bool>;
    auto* wrapper = new CWrapper(link, &TLink::IsDiffMode, &TLink::SetDiffMode, nullptr, nullptr, nullptr);
    SetWrapperInfo(wrapper->GetInfo(), kBooleanType, 1, link->IsDiffMode() ? 1 : 0, "normal;diff", nullptr);
    return m_target->ExposeDisconnectableParam(modeId.c_str(), wrapper, m_referencedIds, 1);
}

// --- attribute readers ---

bool CSkinModelFactory::ReadLinkEnds(const IConstNamedAttributes& attributes, std::string& from, std::string& to)
{
    from = Text(attributes.GetValue("from"));
    to = Text(attributes.GetValue("to"));
    if (!from.empty() && !to.empty())
        return true;
    const std::string element = m_parser ? Text(m_parser->GetCurrentElementName()) : std::string();
    Log(Core::IMessageLog::kError,
        element + ": invalid link, missing " + (to.empty() ? "to" : "from") + " attribute.");
    return false;
}

bool CSkinModelFactory::ReadConnectionEnds(const IConstNamedAttributes& attributes, std::string& id1,
                                           std::string& id2)
{
    id1 = Text(attributes.GetValue("id1"));
    id2 = Text(attributes.GetValue("id2"));
    if (!id1.empty() && !id2.empty())
        return true;
    const std::string element = m_parser ? Text(m_parser->GetCurrentElementName()) : std::string();
    Log(Core::IMessageLog::kError,
        element + ": invalid connection, missing " + (id2.empty() ? "id2" : "id1") + " attribute.");
    return false;
}

bool CSkinModelFactory::ReadValueFormatAttributes(DataModel::Objects::CParamValueToText& converter,
                                                  const IConstNamedAttributes& attributes)
{
    if (const char* format = attributes.GetValue("value_format"))
    {
        // Only flags, width and precision of one floating-point conversion: the text goes into a
        // printf format.
        if (format[std::strspn(format, ".#+- 0123456789")] != '\0')
        {
            const std::string element = m_parser ? Text(m_parser->GetCurrentElementName()) : std::string();
            Log(Core::IMessageLog::kWarning,
                element + ", '" + format + "' : Invalid value format. Using default.");
        }
        else
            converter.SetFormat(("%" + std::string(format) + "f").c_str());
    }
    if (const char* content = attributes.GetValue("content"))
        converter.SetTemplate(content);
    converter.SetUseSIPrefixes(IsTrue(attributes, "value_suffix"));
    converter.SetRemoveTrailingZeros(IsTrue(attributes, "drop_trailing_zeros"));
    converter.SetSignificantDigits(Containers::GetIntAttribute(attributes, "significant_digits", -1));
    converter.SetSpaceBeforePrefix(IsTrue(attributes, "add_space_after_value"));
    return true;
}

bool CSkinModelFactory::ReadReverseAttribute(DataModel::IReverse& object, const IConstNamedAttributes& attributes,
                                             const char* prefix)
{
    const std::string name = Prefixed(prefix, "reverse");
    object.SetReverse(IsTrue(attributes, name.c_str()));
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
        return true;
    const std::string subId = id + "." + name;
    if (!m_referencedIds->Contains(subId.c_str()))
        return true;
    auto* wrapper = new CReverseWrapper(&object, &DataModel::IReverse::IsReverse, &DataModel::IReverse::SetReverse,
                                        nullptr, nullptr, object.GetReverseChangedEventProvider());
    SetWrapperInfo(wrapper->GetInfo(), kBooleanType, 1, object.IsReverse() ? 1 : 0, "normal;reverse", nullptr);
    return m_target->ExposeDisconnectableParam(subId.c_str(), wrapper, m_referencedIds, 1);
}

bool CSkinModelFactory::ReadEnabledAttribute(Core::IEnable& object, const IConstNamedAttributes& attributes,
                                             const char* prefix)
{
    const std::string name = Prefixed(prefix, "enabled");
    const char* value = attributes.GetValue(name.c_str());
    object.Enable(!(value && std::strcmp(value, "false") == 0));
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
        return true;
    const std::string subId = id + "." + name;
    if (!m_referencedIds->Contains(subId.c_str()))
        return true;
    auto* wrapper = new CEnableWrapper(&object, &Core::IConstEnable::IsEnabled, &Core::IEnable::Enable, nullptr,
                                       nullptr, object.GetEnableEventProvider());
    SetWrapperInfo(wrapper->GetInfo(), kBooleanType, 1, object.IsEnabled() ? 1 : 0, "disabled;enabled", nullptr);
    return m_target->ExposeDisconnectableParam(subId.c_str(), wrapper, m_referencedIds, 1);
}

bool CSkinModelFactory::ReadRefreshTimeAttribute(Core::IRefreshTime& object, const IConstNamedAttributes& attributes,
                                                 const char* name)
{
    const char* attribute = name ? name : "refresh_time_ms";
    const int32_t before = object.GetRefreshTime();
    object.SetRefreshTime(Containers::GetIntAttribute(attributes, attribute, before));
    const std::string id = Text(attributes.GetValue("id"));
    if (id.empty())
        return true;
    const std::string subId = id + "." + attribute;
    if (!m_referencedIds->Contains(subId.c_str()))
        return true;
    auto* wrapper = new CRefreshTimeWrapper(&object, &Core::IRefreshTime::GetRefreshTime,
                                            &Core::IRefreshTime::SetRefreshTime, nullptr, nullptr, nullptr);
    SetWrapperInfo(wrapper->GetInfo(), kIntegerType, 1000000, before, nullptr, "ms");
    return m_target->ExposeDisconnectableParam(subId.c_str(), wrapper, m_referencedIds, 1);
}

bool CSkinModelFactory::ReadObjectInfoAttributes(DataModel::IObjectInfo& info,
                                                 const IConstNamedAttributes& attributes, const char* prefix)
{
    info.SetName(attributes.GetValue(Prefixed(prefix, "name").c_str()));
    info.SetComment(attributes.GetValue(Prefixed(prefix, "comment").c_str()));
    const char* locked = attributes.GetValue(Prefixed(prefix, "locked").c_str());
    const char* lockContext = attributes.GetValue(Prefixed(prefix, "lock_context").c_str());
    if (!locked && !lockContext)
        return true;
    DataModel::Objects::CMTSharedMetadata metadata;
    if (locked)
        metadata.AddLockedParam(std::strcmp(locked, "true") == 0);
    if (lockContext)
        metadata.AddLockContext(lockContext);
    info.SetMetadata(&metadata);
    return true;
}

bool CSkinModelFactory::ReadParamDescriptor(DataModel::Objects::IParamInfo& info,
                                            const IConstNamedAttributes& attributes, const char* prefix)
{
    const std::string typeName = Prefixed(prefix, "type");
    info.SetType(ParseParamType(attributes, typeName.c_str()));
    if (info.GetType() == 0 || info.GetType() == 3)
    {
        info.SetMin(0);
        info.SetMax(1);
    }
    const std::string maxName = Prefixed(prefix, "max");
    const bool maxGiven = attributes.GetValue(maxName.c_str()) != nullptr;
    info.SetMax(Containers::GetDoubleAttribute(attributes, maxName.c_str(), info.GetMax()));
    info.SetMin(Containers::GetDoubleAttribute(attributes, Prefixed(prefix, "min").c_str(), info.GetMin()));
    info.SetDefault(
        Containers::GetDoubleAttribute(attributes, Prefixed(prefix, "default").c_str(), info.GetDefault()));
    info.SetUnit(attributes.GetValue(Prefixed(prefix, "unit").c_str()));
    ReadObjectInfoAttributes(info, attributes, prefix);

    auto* numbers = new DataModel::Objects::CParamValueToText("%.1f", false, "{value}");
    ReadValueFormatAttributes(*numbers, attributes);
    auto* names = new CEnumValuesString(&info, numbers);
    names->SetCaseSensitive(IsTrue(attributes, "case_sensitive"));

    const std::string listName = Prefixed(prefix, "enum_values");
    const char* list = attributes.GetValue(listName.c_str());
    const char* type = attributes.GetValue(typeName.c_str());
    if (list && type && std::strcmp(type, "enumeration") == 0)
    {
        const auto count = static_cast<double>(std::count(list, list + std::strlen(list), ';'));
        if (maxGiven && info.GetMax() - info.GetMin() != count)
            Log(Core::IMessageLog::kWarning,
                "the number of values in the enumeration list is different from specified min/max range");
        info.SetMax(info.GetMin() + count);
        names->GetInfo().SetDefaultValue(list);
        names->SetValue(list);
    }
    names->GetInfo().SetName("Enum Values");

    const std::string id = Text(attributes.GetValue("id"));
    const std::string subId = id + "." + listName;
    if (!id.empty() && m_referencedIds->Contains(subId.c_str()))
        return m_target->ExposeDisconnectableString(subId.c_str(), names, m_referencedIds, 1);
    m_target->AddDisconnectable(names, 1);
    return true;
}

bool CSkinModelFactory::LoadTextFile(const char* path, char*& text, Core::IMessageLog* log)
{
    text = nullptr;
    auto report = [&](const char* what) {
        if (log)
            log->AddMessage(Core::IMessageLog::kError, (std::string(what) + " '" + Text(path) + "'").c_str(), 0);
        return false;
    };
    if (!path)
        return report("Failed to open file");
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return report("Failed to open file");
    struct stat status{};
    // Only regular files: a device or a pipe would never end or block the loader.
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxTextFileSize)
    {
        std::fclose(file);
        return report("Failed to open file");
    }
    if (status.st_size < 1)
    {
        std::fclose(file);
        return true;
    }
    const size_t length = static_cast<size_t>(status.st_size);
    std::unique_ptr<char[]> buffer(new char[length + 1]);
    const size_t read = std::fread(buffer.get(), 1, length, file);
    std::fclose(file);
    if (read == 0)
        return report("Failed to load file");
    buffer[read] = '\0';
    text = buffer.release();
    return true;
}

}  // namespace Tarsk::AppEngine
