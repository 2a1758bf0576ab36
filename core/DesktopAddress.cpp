#include "core/DesktopAddress.h"

#include <glib.h>

#include <cctype>
#include <cstring>
#include <memory>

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
struct STableFree
{
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SFree
{
    void operator()(char* text) const { g_free(text); }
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

// An IPv6 literal as the parser gives it, without its brackets.
bool IsAddressLiteral(const std::string& host)
{
    if (host.find(':') == std::string::npos)
        return false;
    for (const char c : host)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
            return false;
    return true;
}

// local@domain, decoded, without quoting, comments or display names.
bool IsMailAddress(const std::string& address)
{
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos)
        return false;
    for (size_t i = 0; i < at; ++i)
    {
        const char c = address[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("!#$%&'*+-/=?^_`{|}~.", c) == nullptr)
            return false;
    }
    return IsHostName(address.substr(at + 1));
}

// A ","-separated list of mail addresses, each decoded first when encoded is set.
bool IsMailAddressList(const std::string& list, bool encoded)
{
    size_t start = 0;
    while (start <= list.size())
    {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string address = list.substr(start, end - start);
        if (encoded)
        {
            std::unique_ptr<char, SFree> decoded(g_uri_unescape_string(address.c_str(), nullptr));
            if (!decoded)
                return false;
            address = decoded.get();
        }
        if (!IsMailAddress(address))
            return false;
        start = end + 1;
    }
    return true;
}

EDesktopAddress Refuse(const std::string& text, const char* why, std::string& refusal)
{
    refusal = text + ": " + why;
    return EDesktopAddress::kRefused;
}

EDesktopAddress CheckWeb(const std::string& text, GUri* uri, std::string& refusal)
{
    // The parser decodes the host: an encoded one is no plain name to begin with.
    const size_t start = text.find("//");
    const size_t end = start == std::string::npos ? start : text.find_first_of("/?#", start + 2);
    if (start != std::string::npos && text.substr(start + 2, end == std::string::npos ? end : end - start - 2)
                                              .find('%') != std::string::npos)
        return Refuse(text, "a web address whose host is no name", refusal);
    const char* host = g_uri_get_host(uri);
    if (!host || !*host)
        return Refuse(text, "a web address without a host", refusal);
    if (g_uri_get_userinfo(uri))
        return Refuse(text, "a web address with a user name before its host", refusal);
    if (!IsHostName(host) && !IsAddressLiteral(host))
        return Refuse(text, "a web address whose host is no name", refusal);
    return EDesktopAddress::kWeb;
}

EDesktopAddress CheckMail(const std::string& text, GUri* uri, std::string& refusal)
{
    if (g_uri_get_host(uri) || g_uri_get_userinfo(uri) || g_uri_get_fragment(uri))
        return Refuse(text, "not a plain mail address", refusal);
    const char* path = g_uri_get_path(uri);
    bool recipients = path && *path;
    if (recipients && !IsMailAddressList(path, true))
        return Refuse(text, "not a plain mail address", refusal);
    if (const char* query = g_uri_get_query(uri); query && *query)
    {
        std::unique_ptr<GHashTable, STableFree> fields(
            g_uri_parse_params(query, -1, "&", G_URI_PARAMS_CASE_INSENSITIVE, nullptr));
        if (!fields)
            return Refuse(text, "a mail address with malformed fields", refusal);
        GHashTableIter each;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&each, fields.get());
        while (g_hash_table_iter_next(&each, &key, &value))
        {
            // Mail programs honour fields that attach files or set other headers: only these are passed on.
            const std::string name = Lower(static_cast<const char*>(key));
            const std::string content = value ? static_cast<const char*>(value) : "";
            if (name == "to" || name == "cc" || name == "bcc")
            {
                if (!IsMailAddressList(content, false))
                    return Refuse(text, "a mail field that is no plain address", refusal);
                recipients = recipients || name == "to";
            }
            else if (name != "subject" && name != "body")
                return Refuse(text, "a mail field other than to, cc, bcc, subject and body", refusal);
        }
    }
    if (!recipients)
        return Refuse(text, "a mail address without a recipient", refusal);
    return EDesktopAddress::kMail;
}

}  // namespace

EDesktopAddress CheckDesktopAddress(const char* text, std::string& refusal)
{
    refusal.clear();
    if (!text || !HasURLScheme(text))
        return EDesktopAddress::kLocalPath;
    const std::string shown = text;
    if (shown.size() > kMaxAddressLength)
        return Refuse(shown.substr(0, 64) + "...", "an address longer than 8192 characters", refusal);
    if (!HasOnlyAddressCharacters(shown))
        return Refuse(shown, "characters that no address has as they are", refusal);
    std::unique_ptr<GUri, SUriFree> uri(g_uri_parse(text, G_URI_FLAGS_ENCODED, nullptr));
    if (!uri)
        return Refuse(shown, "not a well-formed address", refusal);
    const std::string scheme = Lower(g_uri_get_scheme(uri.get()) ? g_uri_get_scheme(uri.get()) : "");
    if (scheme == "http" || scheme == "https")
        return CheckWeb(shown, uri.get(), refusal);
    if (scheme == "mailto")
        return CheckMail(shown, uri.get(), refusal);
    return Refuse(shown, "only web pages (http, https) and mail (mailto) are opened", refusal);
}

}  // namespace Tarsk::System
