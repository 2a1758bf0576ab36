/*
 * Turns a parsed formula tree into a tree of function objects by recursion. Build picks a case by
 * token type: leaves become constants or variables, while operators and calls clone a shared
 * library object, build their operands and join everything in a composite. TFormulaObjects
 * supplies the concrete classes for the three result interfaces, and the derived builders decide
 * which parameter names are accepted. A null from any operand makes the whole result null, and the
 * unique_ptr holders free what was already built. A successful result belongs to the caller.
 */
#include "math/formula/FormulaBuilder.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <memory>

#include "math/BinaryFunctionComposition.h"
#include "math/BinaryFunctionsCombination.h"
#include "math/Constant.h"
#include "math/ConstantComposition.h"
#include "math/FunctionsAggregate.h"
#include "math/FunctionsCombination.h"
#include "math/TBinaryFunction.h"
#include "math/TFunction.h"
#include "math/formula/FormulaToken.h"

namespace Tarsk::Math
{

namespace
{

// Number tokens are converted under the classic conventions whatever the process locale is.
locale_t ClassicLocale()
{
    // Created once, on first use, and kept for the whole process. newlocale returns 0 on failure,
    // which ParseNumber checks for.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Returns false and leaves value unchanged when text is null or does not start with a number. Text
// after the number is not examined.
bool ParseNumber(const char* text, double& value)
{
    if (text == nullptr)
        return false;
    // Receives the position where conversion stopped, which is the only way to tell a parsed 0
    // from no number at all.
    char* end = nullptr;
    // With a process locale that uses a decimal comma, plain strtod would read "1.5" as 1 and stop
    // at the point. It serves only as the fallback when the classic locale could not be created.
    double parsed = ClassicLocale() != static_cast<locale_t>(0) ? strtod_l(text, &end, ClassicLocale())
                                                                 : std::strtod(text, &end);
    // Nothing was converted, as for an empty string.
    if (end == text)
        return false;
    value = parsed;
    return true;
}

// Pairs a formula name with the getter of its shared object.
struct UnaryBuiltIn
{
    const char* name;
    // Holding the getter instead of the object lets the table be constant data and delays building
    // each shared object until its name is looked up.
    const IFunction* (*shared)();
};

// In the order in which names are compared.
const UnaryBuiltIn kUnaryBuiltIns[] = {
    {"exp", &GetExp},   {"log", &GetLog},     {"cosh", &GetCosh}, {"sinh", &GetSinh},   {"tanh", &GetTanh},
    {"sqrt", &GetSquareRoot}, {"cos", &GetCos}, {"sin", &GetSin}, {"tan", &GetTan},     {"floor", &GetFloor},
    {"ceil", &GetCeil}, {"round", &GetRound}, {"abs", &GetAbs},
};

// The comparison is exact, so "Exp" does not match "exp". The result is borrowed; null means an
// unknown or null name.
const IFunction* FindUnaryBuiltIn(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const UnaryBuiltIn& builtIn : kUnaryBuiltIns)
        if (std::strcmp(name, builtIn.name) == 0)
            return builtIn.shared();
    return nullptr;
}

// Only two names are callable with two arguments; the other functions of two variables are reached
// through operators.
const IBinaryFunction* FindBinaryBuiltIn(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (std::strcmp(name, "min") == 0)
        return GetMin();
    if (std::strcmp(name, "max") == 0)
        return GetMax();
    return nullptr;
}

// The library function of a binary operator token.
const IBinaryFunction* OperatorFunction(int type)
{
    switch (type)
    {
    case FormulaToken::Or: return GetOr();
    case FormulaToken::And: return GetAnd();
    case FormulaToken::Equals: return GetEquality();
    case FormulaToken::NotEquals: return GetNotEqual();
    case FormulaToken::Lth: return GetLowerThan();
    case FormulaToken::LtEq: return GetLowerThanEqual();
    case FormulaToken::Gt: return GetGreaterThan();
    case FormulaToken::GtEq: return GetGreaterThanEqual();
    case FormulaToken::Plus: return GetSum();
    // The minus between two operands; the one with a single operand is the Negate token, which
    // Build handles before it gets here.
    case FormulaToken::Minus: return GetDifference();
    case FormulaToken::Mult: return GetProduct();
    case FormulaToken::Div: return GetDivision();
    // Takes Modulo, not the library's separate Module function.
    case FormulaToken::Mod: return GetModulo();
    case FormulaToken::Pow: return GetPower();
    // Null tells Build that the token is not a binary operator, and the formula is refused.
    default: return nullptr;
    }
}

// The text of a PARAM node's name, or null when the node is not shaped like one.
const char* ParameterName(const CFormulaNode& node)
{
    // The name is the text of the node's only child, not of the node itself, so the count is
    // checked before that child is read.
    if (node.GetChildCount() != 1)
        return nullptr;
    return node.GetChild(0).GetText();
}

// The object kinds of each result interface. Operands stay owned by their unique_ptr until the new
// composite holds them, so that an allocation failure part-way leaks nothing.
template <class T>
struct TFormulaObjects;

// Results without a variable. The three specializations offer the same static methods, which lets
// the templates below work on any of the interfaces.
template <>
struct TFormulaObjects<IConstant>
{
    static IConstant* MakeConstant(double value) { return new CConstant(value); }
    static IConstant* Compose(std::unique_ptr<IConstant>& operand, std::unique_ptr<IFunction>& function)
    {
        // The constructor takes the function first and the operand second. Both are released only
        // after it has returned; releasing them earlier would leak them if the allocation threw.
        IConstant* result = new CConstantComposition(function.get(), operand.get(), true);
        function.release();
        operand.release();
        return result;
    }
    static IConstant* Combine(std::unique_ptr<IConstant>& first, std::unique_ptr<IConstant>& second,
                              std::unique_ptr<IBinaryFunction>& function)
    {
        // The final true makes the composite the owner, which is why all three holders give up
        // their pointers afterwards.
        IConstant* result = new CConstantsCombination(first.get(), second.get(), function.get(), true);
        first.release();
        second.release();
        function.release();
        return result;
    }
};

template <>
struct TFormulaObjects<IFunction>
{
    static IFunction* MakeConstant(double value) { return new CConstantFunction(value); }
    // The operand is applied first: function(operand(x)).
    static IFunction* Compose(std::unique_ptr<IFunction>& operand, std::unique_ptr<IFunction>& function)
    {
        // The composition is allocated before anything is released, so a throw here still leaves
        // both operands with their holders.
        auto composition = std::make_unique<CFunctionsComposition>(2, true);
        // Slot 0 is applied first. For exp(x) it holds the clone of Identity and slot 1 the clone
        // of Exp; swapping the slots would reverse the nesting of the formula.
        composition->SetFunction(0, operand.release());
        composition->SetFunction(1, function.release());
        return composition.release();
    }
    static IFunction* Combine(std::unique_ptr<IFunction>& first, std::unique_ptr<IFunction>& second,
                              std::unique_ptr<IBinaryFunction>& function)
    {
        IFunction* result = new CFunctionsCombination(first.get(), second.get(), function.get(), true);
        first.release();
        second.release();
        function.release();
        return result;
    }
};

template <>
struct TFormulaObjects<IBinaryFunction>
{
    static IBinaryFunction* MakeConstant(double value) { return new CConstantBinaryFunction(value); }
    static IBinaryFunction* Compose(std::unique_ptr<IBinaryFunction>& operand, std::unique_ptr<IFunction>& function)
    {
        // The function comes first here too, although it is the outer one: the operand turns the
        // two variables into one value, which the function then receives.
        IBinaryFunction* result = new CBinaryFunctionComposition(function.get(), operand.get(), true);
        function.release();
        operand.release();
        return result;
    }
    static IBinaryFunction* Combine(std::unique_ptr<IBinaryFunction>& first, std::unique_ptr<IBinaryFunction>& second,
                                    std::unique_ptr<IBinaryFunction>& function)
    {
        // Operands and function all have the same type in this specialization, so the compiler
        // would not notice if they were passed in the wrong order.
        IBinaryFunction* result = new CBinaryFunctionsCombination(first.get(), second.get(), function.get(), true);
        first.release();
        second.release();
        function.release();
        return result;
    }
};

// Shared by the BuildComposition of all three builders. It takes ownership of function even when
// it fails, so callers must not delete it.
template <class T>
T* Compose(TLocalFormulaBuilder<T>& builder, const CFormulaNode& node, IFunction* function)
{
    // Wrapped before any check, so each early return below frees it.
    std::unique_ptr<IFunction> ownedFunction(function);
    if (ownedFunction == nullptr || node.GetChildCount() != 1)
        return nullptr;
    // Goes back through the caller's own builder, so that parameters inside the operand follow
    // that builder's rules.
    std::unique_ptr<T> operand(builder.Build(node.GetChild(0)));
    if (operand == nullptr)
        return nullptr;
    return TFormulaObjects<T>::Compose(operand, ownedFunction);
}

}  // namespace

// The result is a clone that the caller must delete, or null for an unknown name.
IFunction* CreateBuiltInUnaryFunction(const char* name)
{
    const IFunction* shared = FindUnaryBuiltIn(name);
    return shared != nullptr ? shared->Clone() : nullptr;
}

IBinaryFunction* CreateBuiltInBinaryFunction(const char* name)
{
    const IBinaryFunction* shared = FindBinaryBuiltIn(name);
    return shared != nullptr ? shared->Clone() : nullptr;
}

// Answers without cloning, though a match still builds the shared object if this is its first use.
bool IsBuiltInUnaryFunction(const char* name)
{
    return FindUnaryBuiltIn(name) != nullptr;
}

bool IsBuiltInBinaryFunction(const char* name)
{
    return FindBinaryBuiltIn(name) != nullptr;
}

// For max(x, 2) with x as the variable, the Ident node has two children and goes to
// BuildBinaryCall. That clones Max, builds x through BuildParameter and 2 through ParseNumber, and
// joins the three in one composite.
template <class T>
T* TLocalFormulaBuilder<T>::Build(const CFormulaNode& node)
{
    const int type = node.GetType();
    switch (type)
    {
    case FormulaToken::Param:
        return BuildParameter(node);
    case FormulaToken::Negate:
        // A clone is needed because the composite will own and delete its function; the shared
        // object must never be deleted.
        return BuildComposition(node, GetNegate()->Clone());
    case FormulaToken::Not:
        return BuildComposition(node, GetNot()->Clone());
    // Both kinds become a double, so an integer literal above 2^53 may be rounded.
    case FormulaToken::Integer:
    case FormulaToken::Float:
    {
        double value = 0.0;
        return ParseNumber(node.GetText(), value) ? MakeConstant(value) : nullptr;
    }
    // Truth values are numbers in the result, 1 and 0, and only the exact lower-case words are
    // accepted.
    case FormulaToken::Boolean:
    {
        const char* text = node.GetText();
        if (text != nullptr && std::strcmp(text, "true") == 0)
            return MakeConstant(1.0);
        if (text != nullptr && std::strcmp(text, "false") == 0)
            return MakeConstant(0.0);
        return nullptr;
    }
    // A function call whose children are its arguments; a variable arrives as Param instead. No
    // arguments, or more than three, gives null.
    case FormulaToken::Ident:
        switch (node.GetChildCount())
        {
        case 1: return BuildUnaryCall(node);
        case 2: return BuildBinaryCall(node);
        case 3: return BuildTernaryCall(node);
        default: return nullptr;
        }
    default:
    {
        // Any token type not handled above is tried as a binary operator.
        const IBinaryFunction* function = OperatorFunction(type);
        return function != nullptr ? BuildCombination(node, function->Clone()) : nullptr;
    }
    }
}

template <class T>
T* TLocalFormulaBuilder<T>::BuildCombination(const CFormulaNode& node, IBinaryFunction* function)
{
    // Owns the function from the start, so a wrong child count or a failed operand does not leak
    // it.
    std::unique_ptr<IBinaryFunction> ownedFunction(function);
    if (ownedFunction == nullptr || node.GetChildCount() != 2)
        return nullptr;
    std::unique_ptr<T> first(Build(node.GetChild(0)));
    if (first == nullptr)
        return nullptr;
    // Built only when the first operand succeeded; if this one fails, first is freed on return.
    std::unique_ptr<T> second(Build(node.GetChild(1)));
    if (second == nullptr)
        return nullptr;
    return TFormulaObjects<T>::Combine(first, second, ownedFunction);
}

template <class T>
T* TLocalFormulaBuilder<T>::ComposeBuiltIn(const CFormulaNode& node)
{
    if (node.GetChildCount() != 1)
        return nullptr;
    // Looked up after the count check, so a call with the wrong number of arguments clones
    // nothing.
    IFunction* function = CreateBuiltInUnaryFunction(node.GetText());
    return function != nullptr ? BuildComposition(node, function) : nullptr;
}

template <class T>
T* TLocalFormulaBuilder<T>::CombineBuiltIn(const CFormulaNode& node)
{
    if (node.GetChildCount() != 2)
        return nullptr;
    // The clone passes to BuildCombination, which frees it when an operand cannot be built.
    IBinaryFunction* function = CreateBuiltInBinaryFunction(node.GetText());
    return function != nullptr ? BuildCombination(node, function) : nullptr;
}

template <class T>
T* TLocalFormulaBuilder<T>::MakeConstant(double value)
{
    return TFormulaObjects<T>::MakeConstant(value);
}

// The member templates are defined in this source file, so other files can link only to the types
// instantiated here. A further result type needs a line here and its own TFormulaObjects
// specialization.
template class TLocalFormulaBuilder<IConstant>;
template class TLocalFormulaBuilder<IFunction>;
template class TLocalFormulaBuilder<IBinaryFunction>;

// Constants.

IConstant* CConstantFormulaBuilder::BuildParameter(const CFormulaNode& node)
{
    // Only "pi" is known, so a formula that mentions a variable yields no constant.
    const char* name = ParameterName(node);
    if (name != nullptr && std::strcmp(name, "pi") == 0)
        return MakeConstant(kFormulaPi);
    return nullptr;
}

IConstant* CConstantFormulaBuilder::BuildComposition(const CFormulaNode& node, IFunction* function)
{
    return Compose<IConstant>(*this, node, function);
}

IConstant* CConstantFormulaBuilder::BuildUnaryCall(const CFormulaNode& node)
{
    // sqrt(4) is accepted here and becomes a constant composed with the square root function; it
    // is not reduced to a number while building.
    return ComposeBuiltIn(node);
}

IConstant* CConstantFormulaBuilder::BuildBinaryCall(const CFormulaNode& node)
{
    return CombineBuiltIn(node);
}

IConstant* CConstantFormulaBuilder::BuildTernaryCall(const CFormulaNode& /*node*/)
{
    // Three arguments ("if" among them) have no function object to be built from.
    return nullptr;
}

// Functions of one variable.

CFunctionFormulaBuilder::CFunctionFormulaBuilder(const char* variableName) : m_variableName(variableName) {}

IFunction* CFunctionFormulaBuilder::BuildParameter(const CFormulaNode& node)
{
    const char* name = ParameterName(node);
    if (name == nullptr)
        return nullptr;
    // Tested before the variable, so a variable named "pi" would always mean the constant.
    if (std::strcmp(name, "pi") == 0)
        return MakeConstant(kFormulaPi);
    // An empty variable name matches nothing, which leaves only formulas without a variable. The
    // variable itself is the identity function, so it can be an operand like any other.
    if (!m_variableName.IsEmpty() && m_variableName == name)
        return GetIdentity()->Clone();
    return nullptr;
}

IFunction* CFunctionFormulaBuilder::BuildComposition(const CFormulaNode& node, IFunction* function)
{
    return Compose<IFunction>(*this, node, function);
}

IFunction* CFunctionFormulaBuilder::BuildUnaryCall(const CFormulaNode& node)
{
    return ComposeBuiltIn(node);
}

IFunction* CFunctionFormulaBuilder::BuildBinaryCall(const CFormulaNode& node)
{
    // min(x, 2) becomes a combination of the identity, a constant function and a clone of Min.
    return CombineBuiltIn(node);
}

IFunction* CFunctionFormulaBuilder::BuildTernaryCall(const CFormulaNode& /*node*/)
{
    // Three arguments ("if" among them) have no function object to be built from.
    return nullptr;
}

// Functions of two variables.

CBinaryFunctionFormulaBuilder::CBinaryFunctionFormulaBuilder() : m_xName("x"), m_yName("y") {}

IBinaryFunction* CBinaryFunctionFormulaBuilder::BuildParameter(const CFormulaNode& node)
{
    const char* name = ParameterName(node);
    if (name == nullptr)
        return nullptr;
    // Takes precedence over both variable names.
    if (std::strcmp(name, "pi") == 0)
        return MakeConstant(kFormulaPi);
    // x is tested first, so equal names mean x.
    if (!m_xName.IsEmpty() && m_xName == name)
        return GetX()->Clone();
    // Reached only when the first name did not match; a name that is neither variable gives null
    // and fails the whole formula.
    if (!m_yName.IsEmpty() && m_yName == name)
        return GetY()->Clone();
    return nullptr;
}

IBinaryFunction* CBinaryFunctionFormulaBuilder::BuildComposition(const CFormulaNode& node, IFunction* function)
{
    // One-variable functions apply here as well: in sin(x + y) the sum is built first as a
    // function of two variables and becomes the operand.
    return Compose<IBinaryFunction>(*this, node, function);
}

IBinaryFunction* CBinaryFunctionFormulaBuilder::BuildUnaryCall(const CFormulaNode& node)
{
    return ComposeBuiltIn(node);
}

IBinaryFunction* CBinaryFunctionFormulaBuilder::BuildBinaryCall(const CFormulaNode& node)
{
    return CombineBuiltIn(node);
}

IBinaryFunction* CBinaryFunctionFormulaBuilder::BuildTernaryCall(const CFormulaNode& /*node*/)
{
    // Three arguments ("if" among them) have no function object to be built from.
    return nullptr;
}

}  // namespace Tarsk::Math
