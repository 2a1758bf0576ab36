#pragma once
// What the OpenGL tests share.

namespace OpenGLTest
{

// Mesa unloads its driver when the last display that used it closes, and the driver's own bookkeeping
// then looks lost to the leak checker. Pinning the software driver for the whole process keeps that
// memory reachable; nothing happens where the driver is not found.
void KeepGLDriverLoaded();

}  // namespace OpenGLTest
