// What the parts of the skin model factory share: attribute helpers, the wrappers of flags and periods
// that the model publishes beside its objects, and the formulas the pre-parse compiled.
#pragma once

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
#include "SkinEngine/SkinModelFactory.h"

namespace Tarsk::AppEngine
{

namespace FactoryDetail
{

using Containers::IConstNamedAttributes;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;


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

inline bool IsTrue(const IConstNamedAttributes& attributes, const char* name)
{
    const char* value = attributes.GetValue(name);
    return value && std::strcmp(value, "true") == 0;
}

inline std::string Text(const char* text)
{
    return text ? text : "";
}

// "modify": the link writes its target only in answer to a change of a source.
inline bool IsModifyOnly(const IConstNamedAttributes& attributes)
{
    const char* value = attributes.GetValue("trigger_condition");
    return value && std::strcmp(value, "modify") == 0;
}

// The pieces of a ';'-separated identifier list; an empty piece stays a piece, so that it is looked up
// and reported like any identifier.
inline std::vector<std::string> SplitIdList(const std::string& text)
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

inline std::string Prefixed(const char* prefix, const char* name)
{
    return Text(prefix) + name;
}

// The largest finite double written out in full, whatever locale the host process runs in. Written once:
// the 300-digit conversion is dearer than everything else a collection item's builder sets up.
inline const std::string& LargestDoubleText()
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
inline void SetWrapperInfo(CParamInfo& info, uint32_t type, double max, double defaultValue, const char* valueTexts,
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
inline std::vector<std::string> FormulaNames(const Math::TIParametrizedFunction<T>& formula)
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


}  // namespace FactoryDetail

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

}  // namespace Tarsk::AppEngine
