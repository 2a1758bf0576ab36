// Not part of the math tests (they link the test-support library): a program that compiles the counter into
// itself includes this file.
#include "tests/support/AllocationCounter.cpp"
