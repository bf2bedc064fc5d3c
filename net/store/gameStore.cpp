/*
 * Chooses a store back end from the address a server is given, and holds small helpers the back
 * ends share: checking game ids, finding the passwords an address holds, masking them in error
 * text, and escaping odd bytes for messages. openGameStore passes PostgreSQL addresses on whole.
 * secretsInAddress feeds withoutSecrets, which replaces each secret found in a message with "***".
 */
#include "net/store/gameStore.h"

#include <cstdio>

#include "net/store/storeInternals.h"

namespace vxm::net {

bool validGameId(const std::string& id)
{
    if (id.empty() || id.size() > 64)
        return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                        || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

std::unique_ptr<GameStore> openGameStore(const std::string& where)
{
    // rfind with position 0 only compares at the start, so this is a prefix test.
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
        return detail::openPostgresStore(where);
    std::string path = where;
    // "sqlite:" is 7 characters, so "sqlite:/tmp/g.db" leaves the path "/tmp/g.db".
    if (where.rfind("sqlite:", 0) == 0)
        path = where.substr(7);
    else if (where.find("://") != std::string::npos)
        // The address may hold a password, so it is not repeated.
        throw StoreError("the database address names a kind of database this server does not know; give a file "
                         "path, sqlite:PATH or postgresql://...");
    if (path.empty())
        throw StoreError("no SQLite file is named after \"sqlite:\"");
    return detail::openSqliteStore(path);
}

namespace detail {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it, so "a%41" gives "aA" while "%zz" or
        // a trailing "%4" is kept as typed.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void addSecret(std::vector<std::string>& secrets, const std::string& secret)
{
    if (secret.empty())
        return;
    secrets.push_back(secret);
    const std::string decoded = percentDecoded(secret);
    // Both the raw and the decoded form are kept, since a message may quote either one.
    if (decoded != secret && !decoded.empty())
        secrets.push_back(decoded);
}

} // namespace

std::vector<std::string> secretsInAddress(const std::string& address)
{
    std::vector<std::string> secrets;
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return secrets;
    const std::size_t start = scheme + 3;
    // The last '@' ends the user part even when a careless password holds
    // an unencoded '@' or '/'; host names never hold one.
    const std::size_t query = address.find('?', start);
    const std::size_t at = address.rfind('@', query == std::string::npos ? std::string::npos : query);
    if (at != std::string::npos && at >= start) {
        const std::string userPart = address.substr(start, at - start);
        const std::size_t colon = userPart.find(':');
        if (colon != std::string::npos)
            addSecret(secrets, userPart.substr(colon + 1));
    }
    // Each password= value runs to the next '&' or to the end of the address.
    for (std::size_t p = address.find("password=", start); p != std::string::npos;
         p = address.find("password=", p + 1)) {
        const std::size_t from = p + 9;
        const std::size_t end = address.find('&', from);
        addSecret(secrets, address.substr(from, end == std::string::npos ? std::string::npos : end - from));
    }
    return secrets;
}

std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets)
{
    // The next search starts just past the "***" just written.
    for (const std::string& secret : secrets)
        for (std::size_t p = text.find(secret); p != std::string::npos; p = text.find(secret, p + 3))
            text.replace(p, secret.size(), "***");
    return text;
}

std::string printable(const std::string& text)
{
    std::string out;
    // At most 64 bytes are shown. A backslash is escaped too, so a literal "\x41" cannot pass for
    // an escaped byte.
    for (std::size_t i = 0; i < text.size() && i < 64; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            // "\xff" and its terminator take 5 of the 8 bytes.
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (text.size() > 64)
        out += "...";
    return out;
}

} // namespace detail

} // namespace vxm::net
