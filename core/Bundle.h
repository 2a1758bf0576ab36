#pragma once

namespace Tarsk::System {

// A loaded code module (plug-in), owned by the caller that loaded it.
using BundleRef = void*;

// Loads the module at a file-system path; null for a null or empty path or
// when it does not load. Each load is one reference: the module leaves the
// process when the last one is given up.
BundleRef LoadBundle(const char* path);
// The address of the exported function of that name, or null.
void* GetBundleFunction(BundleRef bundle, const char* name);
// Gives up a reference from LoadBundle; null is ignored.
void ReleaseCFObject(BundleRef bundle);

} // namespace Tarsk::System
