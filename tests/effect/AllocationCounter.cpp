// The counting allocator of the math tests, compiled into this test program as its only replacement of the
// global operator new.
#include "tests/math/AllocationCounter.cpp"
