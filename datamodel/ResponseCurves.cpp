/*
 * Supplies the function pair for a response-curve kind and turns curve names into kinds. The pairs
 * are gathered into a table on the first request, and later requests only index it.
 * ResponseCurveFromName yields a kind that can be passed straight to GetResponseCurveFunctions.
 */
#include "datamodel/ResponseCurves.h"

#include "core/CStringFunctions.h"
#include "core/ModuleUse.h"
#include "math/TFunction.h"

namespace Tarsk::DataModel::Objects
{

namespace
{

// Both pointers are borrowed from the math library's shared functions, so copying a pair is cheap
// and nothing here deletes them.
struct SResponseCurvePair
{
    const Math::IFunction* positionToValue;
    const Math::IFunction* valueToPosition;
};

// Kinds run from 0 to 12. A new kind needs this count raised as well as its own case, or the
// lookup treats it as unknown.
constexpr uint32_t kResponseCurveKinds = 13;

// Asked for every normalization of a host or MIDI value: the pairs are looked up once.
SResponseCurvePair MakeResponseCurvePair(uint32_t kind)
{
    // Both start as the identity, so a kind without a case is already a valid linear pair.
    const Math::IFunction* first = Math::GetIdentity();
    const Math::IFunction* second = first;
    // Mirrored cases must be edited together: kind 2 and kind 10 hold the same two functions in
    // opposite order, as do 0 and 12.
    switch (kind)
    {
    case 0:
        first = Math::GetNormLog3();
        second = Math::GetNormExp3();
        break;
    case 1:
        first = Math::GetNormLog2();
        second = Math::GetNormExp2();
        break;
    case 2:
        first = Math::GetNormLog1();
        second = Math::GetNormExp1();
        break;
    case 4:
        first = Math::GetSquareRoot();
        second = Math::GetSquare();
        break;
    case 5:
        first = Math::GetNormLog();
        second = Math::GetNormExp();
        break;
    case 7:
        first = Math::GetNormExp();
        second = Math::GetNormLog();
        break;
    case 8:
        first = Math::GetSquare();
        second = Math::GetSquareRoot();
        break;
    case 10:
        first = Math::GetNormExp1();
        second = Math::GetNormLog1();
        break;
    case 11:
        first = Math::GetNormExp2();
        second = Math::GetNormLog2();
        break;
    case 12:
        first = Math::GetNormExp3();
        second = Math::GetNormLog3();
        break;
    default:  // 3, 6, 9 and unknown kinds: linear
        break;
    }
    return {first, second};
}

struct SResponseCurveTable
{
    SResponseCurvePair pairs[kResponseCurveKinds + 1];  // the last one for unknown kinds
    SResponseCurveTable()
    {
        // The bound is inclusive on purpose: index 13 has no case, so the extra slot receives the
        // identity pair.
        for (uint32_t kind = 0; kind <= kResponseCurveKinds; ++kind)
            pairs[kind] = MakeResponseCurvePair(kind);
    }
};

}  // namespace

void GetResponseCurveFunctions(uint32_t kind, const Math::IFunction** positionToValue,
                               const Math::IFunction** valueToPosition)
{
    // A local static is built on the first call, and the language makes that safe when several
    // threads arrive at once.
    static const System::TModuleStatic<SResponseCurveTable> table;
    // Any kind of 13 or more lands on slot 13. A negative int converted to uint32_t becomes a huge
    // number and ends there too.
    const SResponseCurvePair& pair =
        table.Get().pairs[kind < kResponseCurveKinds ? kind : kResponseCurveKinds];
    if (positionToValue)
        *positionToValue = pair.positionToValue;
    if (valueToPosition)
        *valueToPosition = pair.valueToPosition;
}

uint32_t ResponseCurveFromName(const char* name)
{
    // "linear" needs no entry, as it reaches the fallback at the end like any unlisted name.
    static const struct
    {
        const char* name;
        uint32_t kind;
    } kNames[] = {
        {"log3", kResponseCurveLog3},     {"log2", kResponseCurveLog2},
        {"log1", kResponseCurveLog1},     {"square_root", kResponseCurveSquareRoot},
        {"log", kResponseCurveLog},       {"exp", kResponseCurveExp},
        {"square", kResponseCurveSquare}, {"exp1", kResponseCurveExp1},
        {"exp2", kResponseCurveExp2},     {"exp3", kResponseCurveExp3},
    };
    for (const auto& entry : kNames)
        if (Core::StringsEqual(name, entry.name))
            return entry.kind;
    return kResponseCurveLinear;
}

}  // namespace Tarsk::DataModel::Objects
