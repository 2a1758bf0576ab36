#pragma once
// Addresses that content from outside may hand to the desktop's opener, told by their parts rather than their
// text: a web page ("http", "https") at a named public host, or a mail to plain addresses with a subject, a body
// and further recipients. Every other scheme ("file", "javascript", "data", a desktop's own) is refused, and so
// are addresses whose parts could make the opener do more than show a page or start a mail: a user name before
// the host, a host that is the machine itself or its network (an IP address in any notation, "localhost", a
// name of one label, reserved and local top-level names), characters no address has, control and format
// characters or bytes that are not UTF-8 however they are written, mail fields that attach files, set other
// headers or come twice, recipients that are more than a plain local@domain.
//
// What is checked is what goes on: the opener gets the address built again from its checked parts, never the
// text it came as, so that no parser between here and the mail program can read it otherwise.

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

// The kind of text. For kWeb and kMail, handed receives the address to give the opener, built again from the
// checked parts: the scheme in small letters; a web page's host, port, path
// (dot segments resolved), query and fragment as they were written; a mail's recipients and its fields in the
// order given, each once, their names in small letters and their values percent-encoded. Checking handed again
// gives handed. For kLocalPath handed is text; for kRefused it is empty and refusal says why (text first).
EDesktopAddress CheckDesktopAddress(const char* text, std::string& handed, std::string& refusal);

}  // namespace Tarsk::System
