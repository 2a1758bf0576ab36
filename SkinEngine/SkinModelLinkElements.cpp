// The MODEL elements that connect objects (links, multi-links, connections), what the pre-parse reads of them, and the attribute readers they share.
#include "SkinEngine/SkinModelFactory.h"

#include "SkinEngine/SkinModelFactoryDetail.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/ConfinedFile.h"
#include "core/RegularFile.h"

namespace Tarsk::AppEngine
{

using Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;

using namespace FactoryDetail;

bool CSkinModelFactory::OnModelPreParse(const IConstNamedAttributes& attributes)
{
    m_target->SetName(attributes.GetValue("id"));
    return true;
}

// Records both ends of a link as referenced ids. Handlers such as OnFormulaParam create nothing
// for an id that m_referencedIds does not contain, so an end left out here could leave the link
// with no object to connect to.
bool CSkinModelFactory::OnLinkPreParse(const IConstNamedAttributes& attributes)
{
    std::string from;
    std::string to;
    // ReadLinkEnds has already logged the missing end, so the pre-parse still reports success; the
    // full-pass handlers repeat the check and return false.
    if (!ReadLinkEnds(attributes, from, to))
        return true;
    m_referencedIds->Add(from.c_str());
    m_referencedIds->Add(to.c_str());
    return true;
}

// Here from and to can each name several objects, so they go through AddIdList, where
// OnLinkPreParse adds each text as one id.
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

// An element marked persistent or exposed makes its own id count as referenced, so it is built
// even when no other element names it. Without this, handlers that test m_referencedIds, such as
// OnParamAnimator, would return true with no object made.
bool CSkinModelFactory::OnPersistentOrExposedPreParse(const IConstNamedAttributes& attributes)
{
    if (IsTrue(attributes, "persistent") || IsTrue(attributes, "exposed"))
        AddReferencedObjectId(attributes, "id");
    return true;
}

// One list of names serves several kinds of element: curve_id with x_param_id is what
// OnCurveValueParam reads, surface_id with both axis ids what OnSurfaceValueParam reads. A new
// source attribute on such an element has to be added here too, or the object it names may not be
// built.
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
    // The length test comes first: it keeps url[length - 1] from being read for an empty text, and
    // it stops a lone quote from serving as both the opening and the closing one. A text of one
    // quote is added as an id, while two quotes in a row are a literal with nothing inside.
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

// Both ends are checked first, so nothing is created for a link with a missing end. The link then
// goes to m_target, its ends become connect commands made from the ids and m_objects, and the
// attributes are read into it. A reader that fails leaves the link registered while the method
// returns false.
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
    // The reader stands left of && so that it runs even when ok is already false; the other way
    // round, a failed reverse attribute would leave enabled unread.
    ok = ReadEnabledAttribute(*link, attributes) && ok;
    link->SetNormalized(IsTrue(attributes, "normalized"));
    return ExposeMode(link, attributes, ok && formulaOk) && ok && formulaOk;
}

// A formula takes precedence over response_curve, which is read only when formula is absent. If
// the formula does not compile, the error is logged and neither setter is called, so the link
// keeps the transfer behaviour it was made with.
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
    // Returning before new means that a plain link with a missing end is never registered, unlike
    // the multi links, which stay in m_target without ends.
    if (!ReadLinkEnds(attributes, from, to))
        return false;
    auto* link = new TLink;
    m_target->AddActiveObject(link, 1);
    AddLinkCommand(NewConnectCommand(*m_objects, link, &TLink::SetLinkedObject, from.c_str()));
    AddLinkCommand(NewConnectCommand(*m_objects, link, &TLink::SetTarget, to.c_str()));
    link->m_modifyOnly = IsModifyOnly(attributes);
    return ReadEnabledAttribute(*link, attributes);
}

// The element handlers, registered with the factory's other handlers, name these.
template bool CSkinModelFactory::OnPlainLink<DataModel::Objects::CCaptureCurveLink>(const IConstNamedAttributes&);
// The template's body is in this source file, so other source files can use only the types
// instantiated here. A further link type needs its own line, or the program does not link.
template bool CSkinModelFactory::OnPlainLink<DataModel::Objects::CCaptureSurfaceLink>(const IConstNamedAttributes&);
template bool CSkinModelFactory::OnPlainLink<DataModel::Objects::CCaptureStringLink>(const IConstNamedAttributes&);
template bool CSkinModelFactory::OnPlainLink<DataModel::Objects::CCaptureCustomPropertyLink>(
    const IConstNamedAttributes&);

// Follows OnPlainLink and adds the text format, read into the link's own converter. A bad
// value_format only causes a warning and cannot make the element fail.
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
    // -1 stands for no duration given: SetDuration is not called and the link keeps its own value.
    // A literal -1 has the same effect, while 0 is passed on.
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
    // This return also skips the enabled attribute, so a link with a missing end gets neither the
    // flag nor an enabled sub-object.
    if (!ReadLinkEnds(attributes, from, to))
        return false;
    for (const std::string& id : SplitIdList(from))
        AddLinkCommand(NewConnectCommand(*m_objects, link, &TLink::AddSource, id.c_str()));
    for (const std::string& id : SplitIdList(to))
        AddLinkCommand(NewConnectCommand(*m_objects, link, &TLink::AddTarget, id.c_str()));
    return ReadEnabledAttribute(*link, attributes);
}

// The link is registered before SetUpMultiLink checks the ends, and the three results are combined
// only at the end. A missing end or a bad formula therefore still leaves the mux function, reverse
// flag and triggers set on a link that m_target holds.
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
    // The presence of the attribute enables the trigger, not its value: trigger_min given as 0
    // enables the minimum at 0, while leaving it out does not touch the link's setting. Minimum
    // and maximum are independent, so one may be given alone.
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
    // The operation is passed by reference and deleted when the method returns, so SetMuxOperation
    // must not hold on to the reference itself.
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
    // Constrained is the default and only the exact text false lifts it: an absent constraint, or
    // a text such as FALSE, leaves the connection constrained.
    const char* constraint = attributes.GetValue("constraint");
    connection->SetConstrained(!(constraint && std::strcmp(constraint, "false") == 0));
    bool ok = ReadReverseAttribute(*connection, attributes);
    ok = ReadEnabledAttribute(*connection, attributes) && ok;
    connection->SetNormalized(IsTrue(attributes, "normalized"));
    return ExposeMode(connection, attributes, ok);
}

// id + ".mode", the diff mode of a parameter link or connection, when the skin refers to it and the
// element went well so far.
template <class TLink>
bool CSkinModelFactory::ExposeMode(TLink* link, const IConstNamedAttributes& attributes, bool ok)
{
    const std::string id = Text(attributes.GetValue("id"));
    const std::string modeId = id + ".mode";
    // Only a referenced mode creates something. An earlier failure comes back as false, and an
    // unnamed or unreferenced element comes back as true with no wrapper. For the id gain the
    // sub-object is gain.mode.
    if (!ok || id.empty() || !m_referencedIds->Contains(modeId.c_str()))
        return ok;
    using CWrapper = DataModel::TCaptureValueWrapper<TLink, IConstParamInfo, CParamInfo, bool, bool>;
    auto* wrapper = new CWrapper(link, &TLink::IsDiffMode, &TLink::SetDiffMode, nullptr, nullptr, nullptr);
    // IsDiffMode is read here, so callers have to set the mode first. A link read with mode diff
    // passes 1, the position of diff in the list of names counted from 0.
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
    // Without a parser the message starts with an empty element name. It names one attribute: to
    // if that is empty, otherwise from.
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

// Fills the converter and returns true in every case. The attribute names take no prefix, so the x
// and y descriptors of one curve element read the same value_format.
bool CSkinModelFactory::ReadValueFormatAttributes(DataModel::Objects::CParamValueToText& converter,
                                                  const IConstNamedAttributes& attributes)
{
    // strspn gives the length of the leading run of permitted characters, so the text is accepted
    // only if that run reaches the terminator. ".2" passes and becomes "%.2f"; ".2f" stops at the
    // f and is refused, and so is a star, which would make printf expect a further argument. An
    // empty text passes and gives "%f".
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
            converter.SetFormat(std::string("%").append(format).append("f").c_str());
    }
    if (const char* content = attributes.GetValue("content"))
        converter.SetTemplate(content);
    // These four setters run for every element: an absent flag switches its option off, and an
    // absent significant_digits sets -1, whatever the converter held before.
    converter.SetUseSIPrefixes(IsTrue(attributes, "value_suffix"));
    converter.SetRemoveTrailingZeros(IsTrue(attributes, "drop_trailing_zeros"));
    converter.SetSignificantDigits(Containers::GetIntAttribute(attributes, "significant_digits", -1));
    converter.SetSpaceBeforePrefix(IsTrue(attributes, "add_space_after_value"));
    return true;
}

// Sets the flag first, so it also works without an id, then exposes it if the skin refers to it.
// With the id gain and the name reverse the sub-object is gain.reverse; a prefix becomes part of
// the name after the dot.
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

// Enabled is the default: only the exact text false disables the object. The wrapper is made after
// Enable has run, so its info carries the state the element asked for.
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
    // The object's present refresh time is the fallback, so an absent attribute writes back the
    // value it already had.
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
    // locked given as false is not the same as locked left out: it adds an explicit entry with the
    // value false. A text other than true counts as false.
    if (locked)
        metadata.AddLockedParam(std::strcmp(locked, "true") == 0);
    if (lockContext)
        metadata.AddLockContext(lockContext);
    // The metadata object is local to this call, so SetMetadata must not keep the pointer beyond
    // it.
    info.SetMetadata(&metadata);
    return true;
}

// Fills the descriptor in dependent steps: type, range, default, then the enumeration list, which
// overrides the maximum. The result is false only when exposing the list of names fails; a bad
// value format is just a warning.
bool CSkinModelFactory::ReadParamDescriptor(DataModel::Objects::IParamInfo& info,
                                            const IConstNamedAttributes& attributes, const char* prefix)
{
    const std::string typeName = Prefixed(prefix, "type");
    info.SetType(ParseParamType(attributes, typeName.c_str()));
    // Types 0 and 3 start from the range 0 to 1. A min or max in the element still replaces it,
    // because the reads below fall back to what the info holds at that moment.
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
        // The separators give the distance between the first and the last value, not the number of
        // values: "low;mid;high" holds two semicolons, so a minimum of 0 gives a maximum of 2. A
        // max attribute that disagrees causes a warning, and the list wins.
        const auto count = static_cast<double>(std::count(list, list + std::strlen(list), ';'));
        if (maxGiven && info.GetMax() - info.GetMin() != count)
            Log(Core::IMessageLog::kWarning,
                "the number of values in the enumeration list is different from specified min/max range");
        info.SetMax(info.GetMin() + count);
        names->GetInfo().SetDefaultValue(list);
        names->SetValue(list);
    }
    names->GetInfo().SetName("Enum Values");

    // The list of names goes to m_target in both cases; it gets an id, such as filter.enum_values,
    // only when the skin refers to that id.
    const std::string id = Text(attributes.GetValue("id"));
    const std::string subId = id + "." + listName;
    if (!id.empty() && m_referencedIds->Contains(subId.c_str()))
        return m_target->ExposeDisconnectableString(subId.c_str(), names, m_referencedIds, 1);
    m_target->AddDisconnectable(names, 1);
    return true;
}

// On success text is either a terminated array, which the caller must release with delete[], or
// null for an empty file; on failure it is null and the result is false. Callers therefore have to
// test the result and the pointer separately. Without a log, failures are not reported.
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
    // Only regular files, opened without waiting: a device or a pipe would never end or block the loader. The
    // path was checked with its links resolved: no link swapped in since is followed.
    std::string content;
    std::string error;
    if (!System::ReadResolvedFile(path, kMaxTextFileSize, content, error))
        return report("Failed to open file");
    if (content.empty())
        return true;
    // One byte more than the content, for the terminator: 5 bytes of text take an array of 6, with
    // the zero at index 5.
    std::unique_ptr<char[]> buffer(new char[content.size() + 1]);
    std::memcpy(buffer.get(), content.data(), content.size());
    buffer[content.size()] = '\0';
    text = buffer.release();
    return true;
}

}  // namespace Tarsk::AppEngine
