#pragma once
// Addresses that content from outside may hand to the desktop's opener, told by their parts rather than their
// text: a web page ("http", "https") at a named host, or a mail to plain addresses with a subject, a body and
// further recipients. Every other scheme ("file", "javascript", "data", a desktop's own) is refused, and so are
// addresses whose parts could make the opener do more than show a page or start a mail: a user name before the
// host, characters no address has, mail headers that attach files or set other fields.

#include <string>

namespace Tarsk::System
{

enum class EDesktopAddress
{
    kLocalPath,  // no scheme: a path for the caller's own rules
    kWeb,
    kMail,
    kRefused,
};

// The kind of text; for kRefused, refusal says why (text first).
EDesktopAddress CheckDesktopAddress(const char* text, std::string& refusal);

}  // namespace Tarsk::System
