#pragma once

// The one trust rule for every TLS connection the program opens (IMAP, SMTP
// and HTTPS): TLS 1.2 or newer, the peer's certificate checked against the
// system's store, and the name checked against the host we meant to reach: an
// IP literal must appear as an IP address entry of the certificate, a name as
// a DNS entry. SSL_CERT_FILE and SSL_CERT_DIR replace the system's bundle for
// OpenSSL and libcurl alike, so a test or a managed machine can name its own.
//
// OpenSSL and libcurl types are declared here only by name; callers that own
// such objects include the library's headers themselves.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct ssl_ctx_st;
struct ssl_st;

namespace kelvo::platform {

// Prepares a client context: minimum version, peer verification, the store.
// Answers OpenSSL's reason in English on failure.
[[nodiscard]] std::expected<void, std::string> tls_kontext_einrichten(ssl_ctx_st* kontext);

// Prepares one connection to `host` (a name, an IPv4 literal, or an IPv6
// literal with or without brackets): the expected name or address, and SNI
// for names only (RFC 6066 forbids literals there).
[[nodiscard]] std::expected<void, std::string> tls_verbindung_einrichten(ssl_st* verbindung,
                                                                         std::string_view host);

// Why a handshake on `verbindung` failed: the certificate check's reason when
// it failed, else the last OpenSSL error, else `ersatz`.
[[nodiscard]] std::string tls_fehlergrund(ssl_st* verbindung, std::string_view ersatz);

// The same rule for a libcurl easy handle (`CURL*`).
void tls_curl_einrichten(void* curl);

// SSL_CERT_FILE when set and not empty: the bundle that replaces the system's.
[[nodiscard]] std::optional<std::string> tls_zertifikatsdatei();

}  // namespace kelvo::platform
