#include "lib.as"
