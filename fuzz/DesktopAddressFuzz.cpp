// Addresses handed to the desktop's opener: what the opener would get is exactly an address built again from
// checked parts, or nothing. An accepted address goes on as a fixed point of the check (checked again, it
// passes as itself), in printable characters only, and carries what the text said: a web page's host without
// a user name, a mail's recipients and fields, each field once and from the allowed ones, no control character
// once decoded (line breaks only in a mail's body), and the same values as the text it came from, read by a
// plain reader of its own. The opener's argument for the text is that address, whatever application is asked.

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/DesktopAddress.h"
#include "core/SystemUtilities.h"
#include "fuzz/FuzzSupport.h"

using namespace Tarsk::System;

namespace
{

bool Decode(const std::string& text, std::string& decoded)
{
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        decoded += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool HasControl(const std::string& text, bool lineBreaks)
{
    for (const unsigned char c : text)
        if ((c < 0x20 || c == 0x7F) && !(lineBreaks && (c == '\r' || c == '\n' || c == '\t')))
            return true;
    return false;
}

// A mail address as a plain reader sees it: the recipients (decoded) and each field (name in small letters,
// decoded value, addresses of a field split at ","), in order. False when the text is not that shape.
struct SMail
{
    std::vector<std::string> recipients;
    std::vector<std::pair<std::string, std::string>> fields;
    bool operator==(const SMail& other) const { return recipients == other.recipients && fields == other.fields; }
};

bool ReadMail(const std::string& text, SMail& mail)
{
    const size_t colon = text.find(':');
    const std::string rest = text.substr(colon + 1);
    const size_t question = rest.find('?');
    std::string to;
    if (!Decode(rest.substr(0, question), to))
        return false;
    if (!to.empty())
        mail.recipients = Split(to, ',');
    if (question == std::string::npos || question + 1 == rest.size())
        return true;
    for (const std::string& field : Split(rest.substr(question + 1), '&'))
    {
        const size_t equals = field.find('=');
        std::string name;
        std::string value;
        if (equals == std::string::npos || !Decode(field.substr(0, equals), name) ||
            !Decode(field.substr(equals + 1), value))
            return false;
        mail.fields.emplace_back(Lower(name), value);
    }
    return true;
}

void CheckMail(const std::string& text, const std::string& handed)
{
    TARSK_FUZZ_CHECK(handed.compare(0, 7, "mailto:") == 0, "a mail goes on as mailto:");
    TARSK_FUZZ_CHECK(handed.find('#') == std::string::npos && handed.find('/') == std::string::npos,
                     "no fragment and no path segments in a mail");
    SMail given;
    SMail sent;
    TARSK_FUZZ_CHECK(ReadMail(text, given), "an accepted mail reads plainly");
    TARSK_FUZZ_CHECK(ReadMail(handed, sent), "what goes on reads plainly");
    TARSK_FUZZ_CHECK(given == sent, "what goes on says what the text said");
    bool recipient = !sent.recipients.empty();
    std::vector<std::string> names;
    for (const auto& [name, value] : sent.fields)
    {
        TARSK_FUZZ_CHECK(name == "to" || name == "cc" || name == "bcc" || name == "subject" || name == "body",
                         "only the allowed fields");
        for (const std::string& earlier : names)
            TARSK_FUZZ_CHECK(earlier != name, "each field once");
        names.push_back(name);
        TARSK_FUZZ_CHECK(!HasControl(value, name == "body"), "no control character in a field");
        recipient = recipient || name == "to";
        if (name == "to" || name == "cc" || name == "bcc")
            for (const std::string& address : Split(value, ','))
                TARSK_FUZZ_CHECK(address.find('@') != std::string::npos && address.find('?') == std::string::npos,
                                 "a field's address is plain");
    }
    for (const std::string& address : sent.recipients)
        TARSK_FUZZ_CHECK(!HasControl(address, false) && address.find_first_of("?&=%;/") == std::string::npos &&
                             address.find('@') != std::string::npos,
                         "a recipient is plain");
    TARSK_FUZZ_CHECK(recipient, "a mail has a recipient");
}

void CheckWeb(const std::string& handed)
{
    const bool http = handed.compare(0, 7, "http://") == 0;
    TARSK_FUZZ_CHECK(http || handed.compare(0, 8, "https://") == 0, "a web page goes on as http or https");
    const size_t start = http ? 7 : 8;
    const size_t end = handed.find_first_of("/?#", start);
    const std::string authority = handed.substr(start, end == std::string::npos ? end : end - start);
    TARSK_FUZZ_CHECK(!authority.empty() && authority.find('@') == std::string::npos &&
                         authority.find('%') == std::string::npos,
                     "a named host, without a user name");
    std::string decoded;
    TARSK_FUZZ_CHECK(Decode(handed, decoded), "well-formed escapes");
    TARSK_FUZZ_CHECK(!HasControl(decoded, false), "no control character in a web address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input as text, up to its first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::string handed;
    std::string refusal;
    const EDesktopAddress kind = CheckDesktopAddress(text.c_str(), handed, refusal);
    TARSK_FUZZ_CHECK((kind == EDesktopAddress::kLocalPath) == !HasURLScheme(text.c_str()),
                     "only text without a scheme is a local path");
    TARSK_FUZZ_CHECK((kind == EDesktopAddress::kRefused) == !refusal.empty(), "a refusal says why");
    const bool address = kind == EDesktopAddress::kWeb || kind == EDesktopAddress::kMail;
    if (address)
    {
        for (const unsigned char c : handed)
            TARSK_FUZZ_CHECK(c > 0x20 && c < 0x7F && std::strchr("\"<>\\^`{|}", c) == nullptr,
                             "what goes on is printable address characters");
        std::string again;
        std::string ignored;
        TARSK_FUZZ_CHECK(CheckDesktopAddress(handed.c_str(), again, ignored) == kind && again == handed,
                         "what goes on passes as itself");
        if (kind == EDesktopAddress::kMail)
            CheckMail(text, handed);
        else
            CheckWeb(handed);
    }
    else if (kind == EDesktopAddress::kRefused)
        TARSK_FUZZ_CHECK(handed.empty(), "nothing goes on for a refused address");

    // The opener's argument: the address built again, or nothing; a local path only as an existing absolute
    // path without control characters.
    for (const char* application : {static_cast<const char*>(nullptr), "Finder", "/bin/sh"})
    {
        std::string argument;
        const bool opened = GetOpenArgument(text.c_str(), application, argument);
        TARSK_FUZZ_CHECK(opened == !argument.empty(), "an argument when opened, none otherwise");
        if (kind == EDesktopAddress::kLocalPath)
        {
            if (opened)
                TARSK_FUZZ_CHECK(argument[0] == '/' && !HasControl(argument, false), "a local path goes on absolute");
            continue;
        }
        const bool reveal = application && std::strcmp(application, "Finder") == 0;
        TARSK_FUZZ_CHECK(opened == (address && !reveal && !text.empty()), "an address opens only when accepted");
        if (opened)
            TARSK_FUZZ_CHECK(argument == handed, "the opener gets the address built again, never the text");
    }
    return 0;
}
