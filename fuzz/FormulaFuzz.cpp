// The formula compiler: any text either compiles or is refused; a compiled function and constant evaluate
// to the same values as their clones and as the objects read back from their stored form.

#include <cstdint>
#include <memory>
#include <string>

#include "core/TypeSerializer.h"
#include "core/XmlDataObject.h"
#include "fuzz/FuzzSupport.h"
#include "math/MathObjectTypes.h"
#include "math/formula/FormulaCompiler.h"

using namespace Tarsk::Math;
using namespace Tarsk::Serialization;

namespace
{

// Arguments of both signs, zero, fractions and one large value. A formula may have no numeric
// value at some of them, which SameValue accepts as long as both sides give NaN.
const double kPoints[] = {-3.0, -1.0, -0.25, 0.0, 0.5, 1.0, 2.0, 1e6};

// Stored in a document, printed, parsed and read back as a new object (null when it is refused).
template <class TInterface>
std::unique_ptr<TInterface> StoreAndReadBack(const TInterface& object)
{
    CXmlDataObject document("Formula");
    CTypeSerializer writer(&object);
    TARSK_FUZZ_CHECK(document.WriteObject("f", writer), "a compiled formula is stored");
    char* text = nullptr;
    TARSK_FUZZ_CHECK(document.PrintToString(text), "the stored formula prints");
    CXmlDataObject parsed("Formula");
    const bool parses = parsed.Parse(text, std::string(text).size());
    // The text goes before ReadObject runs, so the parsed document must hold its own copy of
    // whatever the reader needs.
    delete[] text;
    TARSK_FUZZ_CHECK(parses, "the printed formula parses");
    TInterface* read = nullptr;
    TRuntimeDeSerializer<TInterface> reader(&read);
    const bool readBack = parsed.ReadObject("f", reader);
    std::unique_ptr<TInterface> result(read);
    // A failed or null read stops the run here, so callers dereference the result without testing
    // it.
    TARSK_FUZZ_CHECK(readBack && result, "the stored formula reads back");
    return result;
}

}  // namespace

// libFuzzer calls this once before the first input, so the classes are registered before
// StoreAndReadBack reads any object.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TARSK_FUZZ_CHECK(RegisterMathObjectTypes(), "function classes registered");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input has no terminating zero; the copy adds one for the compilers, which get only a
    // pointer.
    const std::string formula(reinterpret_cast<const char*>(data), size);

    // Null means the text was refused, which is a valid outcome and just skips the block.
    if (std::unique_ptr<IFunction> function{CFormulaCompiler::CompileFunction(formula.c_str(), "x")})
    {
        std::unique_ptr<IFunction> clone(function->Clone());
        TARSK_FUZZ_CHECK(clone != nullptr, "a function clones");
        std::unique_ptr<IFunction> stored = StoreAndReadBack<IFunction>(*function);
        for (double x : kPoints)
        {
            const double y = function->Evaluate(x);
            TARSK_FUZZ_CHECK(TarskFuzz::SameValue(clone->Evaluate(x), y), "a clone evaluates the same");
            // The comparison is exact, without tolerance: a constant 0.1234567 stored as 0.123457
            // would fail here.
            TARSK_FUZZ_CHECK(TarskFuzz::SameValue(stored->Evaluate(x), y), "a stored function evaluates the same");
        }
    }

    // Tried whatever the function compiler answered, so one input can exercise both.
    if (std::unique_ptr<IConstant> constant{CFormulaCompiler::CompileConstant(formula.c_str())})
    {
        const double value = constant->Evaluate();
        std::unique_ptr<IConstant> clone(constant->Clone());
        TARSK_FUZZ_CHECK(clone && TarskFuzz::SameValue(clone->Evaluate(), value), "a clone evaluates the same");
        std::unique_ptr<IConstant> stored = StoreAndReadBack<IConstant>(*constant);
        TARSK_FUZZ_CHECK(TarskFuzz::SameValue(stored->Evaluate(), value), "a stored constant evaluates the same");
    }
    return 0;
}
