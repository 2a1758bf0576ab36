#include "core/DesktopAddress.h"

#include <glib.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/CStringFunctions.h"
#include "core/SystemUtilities.h"

namespace Tarsk::System
{

namespace
{

// Longer addresses are no page or mail a person would be sent to; the bound keeps the opener's argument small.
constexpr size_t kMaxAddressLength = 8192;

struct SUriFree
{
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// Printable ASCII without the characters that no address carries as they are (space, quotes, angle
// brackets, backslash, braces, bar, caret, backquote): whatever else an address means is written with "%".
bool HasOnlyAddressCharacters(const std::string& text)
{
    for (const unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr)
            return false;
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "%" and two hex digits give a byte; false for any other "%".
bool PercentDecode(const std::string& text, std::string& decoded)
{
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            decoded += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? Core::HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? Core::HexDigitValue(text[i + 2]) : -1;
        if (low < 0)
            return false;
        decoded += char(high * 16 + low);
        i += 2;
    }
    return true;
}

// Unreserved characters and those of keep stay as they are; every other byte is written "%XX".
std::string PercentEncode(const std::string& text, const char* keep)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : text)
    {
        if (std::isalnum(c) || std::strchr("-._~", c) != nullptr || (c != 0 && std::strchr(keep, c) != nullptr))
            encoded += char(c);
        else
        {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// Bytes below 0x20 and DEL; lineBreaks lets a line break and a tab through.
bool HasControlByte(const std::string& text, bool lineBreaks)
{
    for (const unsigned char c : text)
        if ((c < 0x20 || c == 0x7F) && !(lineBreaks && (c == '\r' || c == '\n' || c == '\t')))
            return true;
    return false;
}

// What a part of an address or a mail field must not hold once decoded, or null when it holds none of it:
// bytes that are not UTF-8, controls (C0, DEL, C1), line and paragraph separators, format characters (the
// bidirectional marks, embeddings, overrides and isolates, zero-width characters, the byte order mark, tags:
// text that shows otherwise than it reads) and noncharacters. lineBreaks lets a line break and a tab through (a
// body's lines).
const char* WhyNotCleanText(const std::string& text, bool lineBreaks)
{
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return "bytes that are not UTF-8 text";
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
    {
        const gunichar c = g_utf8_get_char(p);
        if (lineBreaks && (c == '\r' || c == '\n' || c == '\t'))
            continue;
        switch (g_unichar_type(c))
        {
        case G_UNICODE_CONTROL:
            return "control characters";
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
            return "line or paragraph separators";
        case G_UNICODE_FORMAT:
            return "format characters";
        default:
            if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
                return "noncharacters";
        }
    }
    return nullptr;
}

// Labels of letters, digits and inner hyphens (at most 63 each) between dots; a final dot is allowed.
bool IsHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    const std::string name = host.back() == '.' ? host.substr(0, host.size() - 1) : host;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('.', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string label = name.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (const char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
                return false;
        start = end + 1;
    }
    return true;
}

// Top-level names no public host has: reserved for tests, examples and documentation, names of the machine
// itself or of its local network (multicast DNS, home and company networks), and the reverse lookup tree.
constexpr const char* kReservedTopLevelNames[] = {
    "localhost", "localdomain", "local",  "lan",  "home",    "corp", "internal", "intranet",
    "private",   "invalid",     "test",   "example", "onion", "arpa", "alt",
};

// Why host (as the parser gives it: an address literal without its brackets) is no named public host, or
// null when it is one. Address literals in any notation (IPv6, and IPv4 however written: dotted, hexadecimal,
// octal, one integer, fewer parts) never pass, since a public name's last label holds letters.
const char* WhyNotPublicHost(const std::string& host)
{
    if (host.find(':') != std::string::npos)
        return "a web address to an IP address; only named public hosts are opened";
    if (!IsHostName(host))
        return "a web address whose host is no name";
    const std::string name = Lower(host.back() == '.' ? host.substr(0, host.size() - 1) : host);
    const size_t dot = name.rfind('.');
    const std::string top = dot == std::string::npos ? name : name.substr(dot + 1);
    // A last label of letters (two or more) or an internationalised one ("xn--..."): digits there are
    // what makes a browser read the host as an IPv4 address.
    bool letters = top.size() >= 2;
    for (const char c : top)
        letters = letters && c >= 'a' && c <= 'z';
    const bool international = top.size() > 4 && top.compare(0, 4, "xn--") == 0;
    if (!letters && !international)
        return dot == std::string::npos || std::isdigit(static_cast<unsigned char>(top[0])) ||
                       top.compare(0, 2, "0x") == 0
                   ? "a web address to an IP address; only named public hosts are opened"
                   : "a web address whose host ends in no top-level name; only named public hosts are opened";
    for (const char* reserved : kReservedTopLevelNames)
        if (top == reserved)
            return "a web address to a local or reserved name; only named public hosts are opened";
    if (dot == std::string::npos)
        return "a web address to a host of a single name; only named public hosts are opened";
    return nullptr;
}

// local@domain, decoded: a local part of letters, digits, ".", "_", "+" and "-" (no dot first, last or twice)
// and a host name. What else a local part may hold ("/", "?", "=", "%", quotes, comments, display names) only
// ever serves to make a mail program read the address as something else.
bool IsPlainMailAddress(const std::string& address)
{
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos)
        return false;
    const std::string local = address.substr(0, at);
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos)
        return false;
    for (const char c : local)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("._+-", c) == nullptr)
            return false;
    return IsHostName(address.substr(at + 1));
}

// A ","-separated list of plain addresses, decoded.
bool SplitMailAddresses(const std::string& list, std::vector<std::string>& addresses)
{
    size_t start = 0;
    while (start <= list.size())
    {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string address = list.substr(start, end - start);
        if (!IsPlainMailAddress(address))
            return false;
        addresses.push_back(address);
        start = end + 1;
    }
    return true;
}

std::string JoinAddresses(const std::vector<std::string>& addresses, const char* keep)
{
    std::string joined;
    for (const std::string& address : addresses)
    {
        if (!joined.empty())
            joined += ',';
        joined += PercentEncode(address, keep);
    }
    return joined;
}

EDesktopAddress Refuse(const std::string& text, const char* why, std::string& refusal)
{
    refusal = text + ": " + why;
    return EDesktopAddress::kRefused;
}

EDesktopAddress CheckWeb(const std::string& text, const std::string& scheme, GUri* uri, std::string& handed,
                         std::string& refusal)
{
    // The parser decodes the host: an encoded one is no plain name to begin with.
    const size_t start = text.find("//");
    const size_t end = start == std::string::npos ? start : text.find_first_of("/?#", start + 2);
    if (start != std::string::npos && text.substr(start + 2, end == std::string::npos ? end : end - start - 2)
                                              .find('%') != std::string::npos)
        return Refuse(text, "a web address whose host is no name", refusal);
    const char* hostText = g_uri_get_host(uri);
    if (!hostText || !*hostText)
        return Refuse(text, "a web address without a host", refusal);
    if (g_uri_get_userinfo(uri))
        return Refuse(text, "a web address with a user name before its host", refusal);
    const std::string host = hostText;
    if (const char* why = WhyNotPublicHost(host))
        return Refuse(text, why, refusal);
    const char* path = g_uri_get_path(uri);
    const char* query = g_uri_get_query(uri);
    const char* fragment = g_uri_get_fragment(uri);
    for (const char* part : {path, query, fragment})
    {
        std::string decoded;
        if (part && !PercentDecode(part, decoded))
            return Refuse(text, "a malformed escape in a web address", refusal);
        if (const char* why = part ? WhyNotCleanText(decoded, false) : nullptr)
            return Refuse(text, (std::string(why) + " in a web address").c_str(), refusal);
    }
    handed = scheme;
    handed.append("://").append(host);
    if (const int port = g_uri_get_port(uri); port >= 0)
        handed.append(":").append(std::to_string(port));
    handed.append(path ? path : "");
    if (query)
        handed.append("?").append(query);
    if (fragment)
        handed.append("#").append(fragment);
    return EDesktopAddress::kWeb;
}

// Told by hand rather than by a general parser, which resolves dot segments and keeps one value of a field
// given twice: what it would check is not what a mail program reads.
EDesktopAddress CheckMail(const std::string& text, std::string& handed, std::string& refusal)
{
    const std::string rest = text.substr(text.find(':') + 1);
    if (rest.find('#') != std::string::npos)
        return Refuse(text, "not a plain mail address", refusal);
    const size_t question = rest.find('?');
    const std::string to = rest.substr(0, question);
    std::string decoded;
    if (!PercentDecode(to, decoded))
        return Refuse(text, "a malformed mail address", refusal);
    if (HasControlByte(decoded, false))
        return Refuse(text, "control characters in a mail address", refusal);
    std::vector<std::string> recipients;
    if (!decoded.empty() && !SplitMailAddresses(decoded, recipients))
        return Refuse(text, "not a plain mail address", refusal);
    handed = "mailto:" + JoinAddresses(recipients, "@+");

    const std::string query = question == std::string::npos ? std::string() : rest.substr(question + 1);
    std::vector<std::string> seen;
    size_t start = 0;
    while (!query.empty() && start <= query.size())
    {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string field = query.substr(start, end - start);
        start = end + 1;
        const size_t equals = field.find('=');
        std::string name;
        std::string value;
        if (equals == std::string::npos || !PercentDecode(field.substr(0, equals), name) ||
            !PercentDecode(field.substr(equals + 1), value))
            return Refuse(text, "a mail address with malformed fields", refusal);
        name = Lower(name);
        // Mail programs honour fields that attach files or set other headers: only these are passed on.
        const bool addresses = name == "to" || name == "cc" || name == "bcc";
        if (!addresses && name != "subject" && name != "body")
            return Refuse(text, "a mail field other than to, cc, bcc, subject and body", refusal);
        for (const std::string& earlier : seen)
            if (earlier == name)
                return Refuse(text, "a mail field given twice", refusal);
        seen.push_back(name);
        // Line breaks belong in a body; anywhere else they start another header.
        if (HasControlByte(value, name == "body"))
            return Refuse(text, "control characters in a mail field", refusal);
        if (const char* why = addresses ? nullptr : WhyNotCleanText(value, name == "body"))
            return Refuse(text, (std::string(why) + " in a mail field").c_str(), refusal);
        std::string encoded;
        if (addresses)
        {
            std::vector<std::string> list;
            if (!SplitMailAddresses(value, list))
                return Refuse(text, "a mail field that is no plain address", refusal);
            if (name == "to")
                recipients.insert(recipients.end(), list.begin(), list.end());
            encoded = JoinAddresses(list, "@");
        }
        else
            encoded = PercentEncode(value, "");
        handed += (seen.size() == 1 ? "?" : "&") + name + "=" + encoded;
    }
    if (recipients.empty())
    {
        handed.clear();
        return Refuse(text, "a mail address without a recipient", refusal);
    }
    return EDesktopAddress::kMail;
}

}  // namespace

EDesktopAddress CheckDesktopAddress(const char* text, std::string& handed, std::string& refusal)
{
    handed.clear();
    refusal.clear();
    if (!text || !HasURLScheme(text))
    {
        handed = text ? text : "";
        return EDesktopAddress::kLocalPath;
    }
    const std::string shown = text;
    if (shown.size() > kMaxAddressLength)
        return Refuse(shown.substr(0, 64) + "...", "an address longer than 8192 characters", refusal);
    if (!HasOnlyAddressCharacters(shown))
        return Refuse(shown, "characters that no address has as they are", refusal);
    const std::string scheme = Lower(shown.substr(0, shown.find(':')));
    EDesktopAddress kind = EDesktopAddress::kRefused;
    if (scheme == "mailto")
        kind = CheckMail(shown, handed, refusal);
    else if (scheme == "http" || scheme == "https")
    {
        std::unique_ptr<GUri, SUriFree> uri(g_uri_parse(text, G_URI_FLAGS_ENCODED, nullptr));
        kind = uri ? CheckWeb(shown, scheme, uri.get(), handed, refusal)
                   : Refuse(shown, "not a well-formed address", refusal);
    }
    else
        kind = Refuse(shown, "only web pages (http, https) and mail (mailto) are opened", refusal);
    if (kind == EDesktopAddress::kRefused)
        handed.clear();
    return kind;
}

}  // namespace Tarsk::System
