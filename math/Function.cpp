#include "math/Function.h"

#include "math/MathObjectTypes.h"

namespace Tarsk::Math
{

// The interfaces' destructors live here so that every program that destroys a function object links this
// unit, and with it the load-time registration below: a static library's units that nothing references
// never reach the program, and their initializers never run.
IFunction::~IFunction() = default;
IBinaryFunction::~IBinaryFunction() = default;
IConstant::~IConstant() = default;

namespace
{

[[maybe_unused]] const bool mathTypesRegistered = RegisterMathObjectTypes();

}  // namespace

}  // namespace Tarsk::Math
