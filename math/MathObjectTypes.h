#pragma once
// Registration of the math library's function classes in the object factory, each under its class id and
// the id of the interface it is created as (IFunction, IBinaryFunction or IConstant). Saved data names
// function objects by class id, so the classes must be registered before any is read.
//
// The registration also runs while the program or module is loaded, whenever it uses any function object.
// The module's entry unit and test programs still call RegisterMathObjectTypes once at start, which is
// harmless when the pairs are registered already.

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::Math
{

// Registers every pair in the given registry; a pair already present keeps its first factory. True when
// every pair is registered afterwards.
bool RegisterMathObjectTypes(Runtime::CObjectsFactory& registry);
// The same on the process-wide registry.
bool RegisterMathObjectTypes();

}  // namespace Tarsk::Math
