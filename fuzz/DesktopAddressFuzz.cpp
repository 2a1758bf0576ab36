// Addresses handed to the desktop's opener: what the opener would get is exactly an address built again from
// checked parts, or nothing. An accepted address goes on as a fixed point of the check (checked again, it
// passes as itself), in printable characters only, and carries what the text said: a web page's host without
// a user name that is a named public host (no IP address in any notation, no name of the machine or its
// network), a mail's recipients and fields, each field once and from the allowed ones, once decoded well-formed
// UTF-8 without control, separator or format characters (line breaks only in a mail's body), and the same values
// as the text it came from, read by a plain reader of its own. The opener's argument for the text is that
// address, whatever application is asked.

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

// The code points of well-formed UTF-8 (shortest forms, no surrogates); false for anything else.
bool ReadUtf8(const std::string& text, std::vector<uint32_t>& points)
{
    points.clear();
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        uint32_t point = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        points.push_back(point);
        i += length;
    }
    return true;
}

// Text no address may carry once decoded: bytes that are not UTF-8, controls (C0, DEL, C1), line and paragraph
// separators, and the format characters that make text show otherwise than it reads (soft hyphen, the Arabic
// letter mark, zero-width characters and joiners, bidirectional marks, embeddings, overrides and isolates,
// invisible operators, the byte order mark, interlinear annotations, tags), and noncharacters.
bool HasUnsafeText(const std::string& text, bool lineBreaks)
{
    std::vector<uint32_t> points;
    if (!ReadUtf8(text, points))
        return true;
    for (const uint32_t c : points)
    {
        if (lineBreaks && (c == '\r' || c == '\n' || c == '\t'))
            continue;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x61C || c == 0x180E ||
            (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
            c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F) ||
            (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
            return true;
    }
    return false;
}

// A host a browser could read as an address (IPv6 in brackets, IPv4 however written: its last label is a
// number), or the machine itself or its network (one label, a local or reserved top-level name).
bool IsLocalOrLiteralHost(std::string host)
{
    host = Lower(host);
    if (host.empty() || host.find_first_of("[]:") != std::string::npos)
        return true;
    if (host.back() == '.')
        host.pop_back();
    const size_t dot = host.rfind('.');
    if (dot == std::string::npos)
        return true;
    const std::string top = host.substr(dot + 1);
    if (top.empty() || std::isdigit(static_cast<unsigned char>(top[0])))
        return true;
    for (const char* local : {"localhost", "local", "localdomain", "lan", "home", "internal", "intranet", "test",
                              "invalid", "example", "onion", "arpa"})
        if (top == local)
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
        TARSK_FUZZ_CHECK(!HasUnsafeText(value, name == "body"),
                         "a field is UTF-8 text without control, separator or format characters");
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
    const size_t colon = authority.rfind(':');
    const std::string host = colon == std::string::npos || authority.find(']') != std::string::npos
                                 ? authority
                                 : authority.substr(0, colon);
    TARSK_FUZZ_CHECK(!IsLocalOrLiteralHost(host), "a web address goes to a named public host");
    // Every part after the host, decoded on its own: UTF-8 text without unsafe characters.
    const std::string rest = end == std::string::npos ? std::string() : handed.substr(end);
    for (const std::string& part : Split(rest, '#'))
        for (const std::string& piece : Split(part, '?'))
        {
            std::string text;
            TARSK_FUZZ_CHECK(Decode(piece, text), "well-formed escapes");
            TARSK_FUZZ_CHECK(!HasUnsafeText(text, false),
                             "a web address is UTF-8 text without control, separator or format characters");
        }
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
