#pragma once
// A number of elements, read-only or settable: the count interfaces live with the core's vectors, which
// derive from them; collections of the data model include them from here.

#include "core/Vector.h"
