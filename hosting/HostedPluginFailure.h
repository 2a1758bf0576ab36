#pragma once
// A hosted plug-in is a stranger's code: one written in C++ may throw through its interface, and our own steps
// around it may fail to allocate for what it declares. Such an exception ends at the step of ours that called
// into the plug-in, never in the host that called us: the step gives up, the plug-in is let go where that can
// be done (the slot keeps its stored state) and the user is told what failed.

#include <string>

namespace Tarsk::Audio::PluginHost
{

// What the exception being handled says, in words for the user: "The plug-in failed: <its text>." (cut to a
// line), or without a text of its own when it gives none. Called from a catch block; never throws.
std::string DescribeHostedFailure() noexcept;
// The text of the exception being handled alone: "not enough memory", what it says, or empty. Called from
// a catch block; never throws.
std::string HostedExceptionText() noexcept;

// Runs a step that calls into a hosted plug-in; true when it returned. An exception it throws ends here:
// false, with `failure` (when given) saying what it was.
template <class TStep>
bool RunHostedStep(TStep&& step, std::string* failure = nullptr) noexcept
{
    try
    {
        step();
        return true;
    }
    catch (...)
    {
        if (failure)
            *failure = DescribeHostedFailure();
    }
    return false;
}

}  // namespace Tarsk::Audio::PluginHost
