#pragma once
// A private X server for the tests that need a display. The first call starts one Xvfb for the whole
// test process (the server picks a free display number and reports it through -displayfd), sets DISPLAY
// before anything connects and stops the server when the process exits. Its screen is 1280x1024, or the size
// TARSK_TEST_SCREEN_SIZE gives ("1366x768"). CI has no display of its own and
// tests must never draw on a developer's screen, so every GUI test calls this first.

namespace TarskTest
{

// The display name (":N") of the test server, or nullptr when Xvfb could not be started.
const char* EnsureXvfb();

// The folder to write pictures of what tests drew, for a person to look at: $TARSK_TEST_PNG_DIR when set
// (created on demand), nullptr otherwise.
const char* GetPngOutputFolder();

}  // namespace TarskTest

// Starts the server or fails the current test with a clear message.
#define TARSK_REQUIRE_XVFB() \
    ASSERT_NE(::TarskTest::EnsureXvfb(), nullptr) << "Xvfb could not be started (is the xvfb package installed?)"
