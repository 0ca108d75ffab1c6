/*
 * Splits a broker URL into scheme, user name, host, port and path, and joins host and port again
 * for display. The parser works from the outside in: the scheme first, then the path off the
 * remainder, then the user name off the authority, and last the host and port. The first piece
 * that fails ends the parse with a reason, and the result then holds whatever was filled in before
 * it.
 */
#include "platform/broker_url.h"

#include <cctype>
#include <string_view>

namespace {

constexpr std::size_t kMaxHostLength = 253;  // the longest DNS name

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; false for a broken escape or a control character, which no user name
// or robot name holds and which would garble every line that shows it.
bool PercentDecode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must be there: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41"
            // has size 3 and decodes to 'A'.
            if (i + 2 >= text.size()) return false;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so "%0A" is refused like a raw newline. The cast keeps bytes from
        // 0x80 up, as in UTF-8 names, from comparing as negative.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        out += c;
    }
    return true;
}

bool IsHostNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

bool IsIpv6Char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

bool ParsePort(std::string_view text, int& port) {
    // Five digits at most keep the value below 100000, so it cannot overflow before the range
    // check. `port` is written only on success.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

}  // namespace

bool ParseBrokerUrl(const std::string& text, BrokerUrl& url, std::string& error) {
    url = BrokerUrl{};
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) {
        error = "'" + text + "' is no broker URL (mqtt://host[:port] or mqtts://host[:port])";
        return false;
    }
    std::string scheme = text.substr(0, schemeEnd);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "mqtts") {
        url.tls = true;
        url.port = kMqttTlsPort;
    } else if (scheme != "mqtt") {
        error = "unknown scheme '" + scheme + "' (use mqtt:// or mqtts://)";
        return false;
    }
    std::string_view rest(text);
    rest.remove_prefix(schemeEnd + 3);
    // Covers the whole remainder, so a '?' or '#' inside a user name or path has to be written as
    // %3F or %23.
    if (rest.find_first_of("?#") != std::string_view::npos) {
        error = "a broker URL takes no query or fragment";
        return false;
    }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos && !PercentDecode(rest.substr(slash + 1), url.path)) {
        error = "the URL's path holds a broken %-escape or a control character";
        return false;
    }

    // The last '@' separates the user name, so "a@b@host" gives the user "a@b" and the host
    // "host".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (user.find(':') != std::string_view::npos) {
            error =
                "a password does not go in the URL, where process lists show it; put it in a file "
                "(--password-file) or in ORVANE_MQTT_PASSWORD";
            return false;
        }
        if (user.empty() || !PercentDecode(user, url.user)) {
            error =
                "the URL's user name is empty, or holds a broken %-escape or a control character";
            return false;
        }
        authority.remove_prefix(at + 1);
    }

    // Empty means that no port was given, and the scheme's default stays. A colon with nothing
    // after it sets "x" instead, which ParsePort refuses.
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "the URL's IPv6 address has no closing ']'";
            return false;
        }
        const std::string_view address = authority.substr(1, close - 1);
        for (char c : address) {
            if (!IsIpv6Char(c)) {
                error = "'" + std::string(address) + "' is no IPv6 address";
                return false;
            }
        }
        url.host = address;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "unexpected text after the IPv6 address";
                return false;
            }
            portText = after.substr(1);
            if (portText.empty()) portText = "x";  // "[::1]:" names no port
        }
    } else {
        // An IPv6 address without brackets fails here: "::1" is cut at its first colon, which
        // leaves an empty host for the check below.
        const std::size_t colon = authority.find(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) portText = "x";
        }
        for (char c : url.host) {
            if (!IsHostNameChar(c)) {
                error = "'" + url.host + "' is no host name";
                return false;
            }
        }
    }
    if (url.host.empty() || url.host.size() > kMaxHostLength) {
        error = url.host.empty() ? "the URL names no host" : "the URL's host name is too long";
        return false;
    }
    if (!portText.empty() && !ParsePort(portText, url.port)) {
        error = "the URL's port is not a number from 1 to 65535";
        return false;
    }
    return true;
}

std::string BrokerHostPort(const BrokerUrl& url) {
    // Only a bracketed address can leave a colon in a parsed host, since the other branch cuts at
    // the first one.
    const bool ipv6 = url.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}
