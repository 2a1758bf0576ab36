#pragma once
// The counter moved to the test-support library; this path stays for the programs that include it.
#include "tests/support/AllocationCounter.h"
