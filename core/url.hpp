// http and https URLs as the WHATWG URL Standard parses, resolves and prints them. Hosts are
// lower-cased and turned into ASCII through UTS #46 (IDNA), IPv4 and IPv6 addresses are
// normalised, default ports are dropped, and paths, queries and fragments are percent-encoded
// as a browser does. Other schemes are not accepted.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::core {

// Why a text is no http or https URL.
enum class UrlFehler {
    KeineUrl,       // not a URL at all (no scheme, empty host, bad port, ...)
    AnderesSchema,  // a URL of another scheme (mailto:, ftp://, javascript:, ...)
};

class Url {
  public:
    // An absolute URL. None when the text is no http or https URL the standard accepts.
    [[nodiscard]] static std::optional<Url> lesen(std::string_view text);

    // A reference resolved against a base (redirect targets, hrefs): absolute, "//host/...",
    // "/path", "path", "?query", "#fragment" or empty.
    [[nodiscard]] static std::optional<Url> lesen(std::string_view text, const Url& basis);

    // As `lesen`, telling a text of another scheme from one that is no URL.
    [[nodiscard]] static std::expected<Url, UrlFehler> pruefen(std::string_view text);

    // Drops user name and password.
    void zugang_entfernen();
    // Drops the fragment and its "#".
    void fragment_entfernen();
    // A new host through the host parser (IDNA, IPv4 and IPv6 forms); false, and the URL
    // unchanged, when the parser refuses it or it is empty.
    [[nodiscard]] bool host_setzen(std::string_view host);

    [[nodiscard]] const std::string& schema() const { return schema_; }      // "http" or "https"
    [[nodiscard]] const std::string& benutzer() const { return benutzer_; }  // percent-encoded
    [[nodiscard]] const std::string& passwort() const { return passwort_; }  // percent-encoded
    [[nodiscard]] const std::string& host() const { return host_; }          // "[::1]" for IPv6
    // The port as written when it is not the scheme's default.
    [[nodiscard]] std::optional<std::uint16_t> port() const { return port_; }
    [[nodiscard]] std::uint16_t port_oder_standard() const;
    [[nodiscard]] const std::string& pfad() const { return pfad_; }  // begins with "/"
    // Without the "?"; an empty query (a lone "?") is a value, no "?" at all is none.
    [[nodiscard]] const std::optional<std::string>& query() const { return query_; }
    [[nodiscard]] const std::optional<std::string>& fragment() const { return fragment_; }

    // The printed form (the standard's href).
    [[nodiscard]] std::string text() const;

    // Scheme, host and port (the default port counted).
    [[nodiscard]] bool gleicher_ursprung(const Url& andere) const;

    friend bool operator==(const Url&, const Url&) = default;

  private:
    Url() = default;
    friend struct UrlLeser;

    std::string schema_;
    std::string benutzer_;
    std::string passwort_;
    std::string host_;
    std::optional<std::uint16_t> port_;
    std::string pfad_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace kelvo::core
