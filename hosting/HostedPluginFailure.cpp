#include "hosting/HostedPluginFailure.h"

#include <exception>
#include <new>

#include "core/CStringFunctions.h"

namespace Tarsk::Audio::PluginHost
{

namespace
{
// A plug-in's text goes into a message box line.
constexpr size_t kMaxFailureTextBytes = 255;
}  // namespace

std::string HostedExceptionText() noexcept
{
    try
    {
        std::string text;
        try
        {
            throw;
        }
        catch (const std::bad_alloc&)
        {
            text = "not enough memory";
        }
        catch (const std::exception& e)
        {
            const char* what = e.what();
            text = what ? what : "";
        }
        catch (...)
        {
        }
        Core::ShortenUtf8(text, kMaxFailureTextBytes);
        return text;
    }
    catch (...)
    {
        return std::string();
    }
}

std::string DescribeHostedFailure() noexcept
{
    try
    {
        const std::string text = HostedExceptionText();
        return text.empty() ? std::string("The plug-in failed.") : "The plug-in failed: " + text + ".";
    }
    catch (...)
    {
        // Not even the words could be made: the caller shows its own.
        return std::string();
    }
}

}  // namespace Tarsk::Audio::PluginHost
