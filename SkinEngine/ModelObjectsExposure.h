#pragma once
// Making the objects of one skin model (the source) visible in another (the target), and taking them away
// again. Identifiers in the target are the source's name, "." and the source identifier, or the source
// identifier alone when the source has no name; with an exposure set only the identifiers it contains are
// placed. The operations write no message of their own: a clash is reported by the target's dictionary.
// All of them run on the target's thread.

#include "SkinEngine/SkinModel.h"
#include "SkinEngine/SkinModelExposure.h"

namespace Tarsk::AppEngine
{

// Each exposed object of the source gets a cross-thread proxy owned by the target: the first of the
// writable and read-only surface, curve, custom-property, parameter and string interfaces (in that order)
// that the object offers picks the kind; other objects are skipped. The proxies read and write the source
// through the source's thread invoker and notify on the target's, so the source's thread must still serve
// commands when the target is destroyed. True when every placement that was tried succeeded.
bool ExposeModelObjectsThroughProxies(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* exposure);

// The source's exposed objects themselves, not owned by the target: both models must live on one thread and
// the source must outlive the target (or be taken out first with RemoveModelObjects).
bool ExposeModelObjects(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* exposure);

// The same over every object of the source.
bool ExposeAllModelObjects(ISkinModel& target, ISkinModel& source, const ISkinModelExposure* exposure);

// Removes from the target every identifier that the source's dictionary of all objects holds, unchanged
// (without the source's name): it undoes additions made under the plain identifiers.
void RemoveModelObjects(ISkinModel& target, ISkinModel& source);

}  // namespace Tarsk::AppEngine
