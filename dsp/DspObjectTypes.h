#pragma once
// Registration of the DSP library's serializable classes in the object factory, each under its class id and
// the id of the interface it is created as. Saved response curves name their class, so the classes must be
// registered before any is read.
//
// The units that define the classes also register them while the program or module is loaded, as soon as
// it uses them. The module's entry unit and test programs still call RegisterDspObjectTypes once at start,
// which is harmless when the pairs are registered already.

namespace Tarsk::Runtime
{
class CObjectsFactory;
}

namespace Tarsk::Audio::DSP
{

// Registers every pair in the given registry; a pair already present keeps its first factory. True when
// every pair is registered afterwards.
bool RegisterDspObjectTypes(Runtime::CObjectsFactory& registry);
// The same on the process-wide registry.
bool RegisterDspObjectTypes();

}  // namespace Tarsk::Audio::DSP
