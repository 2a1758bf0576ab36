// The event-loop pumping and screen pictures of the plug-in window tests serve the hosted-plug-in windows too.
#include "tests/plugin-ui/OnScreenSupport.cpp"
