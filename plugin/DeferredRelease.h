#pragma once
// What a closing plug-in instance leaves behind that takes long to take apart, released on a thread of the
// module's own so that the host's close does not wait for it: the effect (thousands of descriptors, each
// freed on its own) and the instance's message loop (whose thread has to be woken and joined). Hosts close
// instances on their user-interface thread, often many at once when a session closes.
//
// Instances are counted: only a close with other instances still open hands its objects over; the last one
// (and a lone one) releases its own on the spot, as before. The release thread ends by itself once its
// queue is empty and no instance is open, and whatever it still holds when the module is unloaded (or the
// process ends) is released and the thread joined then, before the module's other static objects go.

#include <cstdint>

namespace Tarsk::Audio::Plugin::DeferredRelease
{

// An instance begins; every call is matched by one to InstanceClosing.
void InstanceOpened();

// An instance closes. True when others remain open: its objects may be handed to Release. False for the
// last one, which releases its own objects itself.
bool InstanceClosing();

// Deletes the object on the release thread (at once, on this thread, when the thread cannot be started).
// The object must not need anything that goes with its instance.
template <class T>
void Release(T* object);

// The type-erased form: destroy(object) runs once, on the release thread or here.
void ReleaseWith(void (*destroy)(void*), void* object);

template <class T>
void Release(T* object)
{
    if (object)
        ReleaseWith([](void* p) { delete static_cast<T*>(p); }, object);
}

// Instances open in this module (for tests).
int32_t GetOpenInstances();

}  // namespace Tarsk::Audio::Plugin::DeferredRelease
