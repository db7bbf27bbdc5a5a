#pragma once

// A small blocking HTTP client over libcurl, shared by every module that talks
// to a web service. It sends one request at a time per call (several threads
// may call one client at once), keeps connections alive between calls, bounds
// the time of each request and the size of each answer, and follows no
// redirect unless asked to. Failures are values with a kind; callers word
// them for their users and may append `text()`, a short German description.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::platform {

struct HttpFehler {
    enum class Kind {
        UngueltigeAdresse,  // the URL cannot be parsed or names another scheme
        Verbindung,         // no connection (name, refused, reset before an answer)
        Zeitlimit,          // the connect or the total time limit ran out
        Tls,                // handshake or certificate check failed
        Empfang,            // the answer began but broke off
        ZuGross,            // the answer exceeds the client's body limit
        Weiterleitung,      // too many redirects
        Stillstand,         // a streamed answer fell silent for too long
        Abgebrochen,        // the caller stopped the request
        Sonstiges,
    };

    Kind kind = Kind::Sonstiges;
    // libcurl's own description of the failure (English), or ours.
    std::string detail;
    // The status line of an answer had arrived before the failure.
    bool antwort_begonnen = false;
    // That answer's status (0 when none arrived).
    long status = 0;
    // ZuGross: the answer declared its size beforehand (Content-Length), rather than growing
    // past the limit while it was read.
    bool groesse_angekuendigt = false;
    // No byte of the request can have reached the server: the name was not
    // resolved, the connection was refused, or the TLS handshake failed.
    bool nicht_gesendet = false;

    [[nodiscard]] std::string text() const;
};

using Kopfzeilen = std::vector<std::pair<std::string, std::string>>;

// How a request signs in at the server. Basic goes out with the first
// request; Negotiate answers the server's challenge with the Kerberos ticket
// of the ticket cache (GSS-API, never NTLM, no delegation). libcurl sends
// neither to a host other than the request's own.
struct HttpAnmeldung {
    enum class Art : std::uint8_t { Basic, Negotiate };
    Art art = Art::Basic;
    std::string benutzer;
    std::string kennwort;
};

struct HttpAnfrage {
    std::string methode = "GET";
    std::string url;
    Kopfzeilen kopfzeilen{};
    // Sent as the request body when not empty or when the method is POST/PUT.
    std::string body{};
    // This request's own limits in place of the client's.
    std::optional<std::chrono::milliseconds> zeitlimit{};
    std::optional<std::size_t> max_antwort_bytes{};
    std::optional<HttpAnmeldung> anmeldung{};
};

struct HttpAntwort {
    long status = 0;
    // Names in lower case, in the order received (of the final answer).
    Kopfzeilen kopfzeilen;
    std::string body;

    [[nodiscard]] std::optional<std::string_view> kopfzeile(std::string_view name) const;
};

struct HttpOptionen {
    std::chrono::milliseconds verbindungs_zeitlimit{std::chrono::seconds(10)};
    // Limit for the whole request including the answer; zero means none.
    std::chrono::milliseconds gesamt_zeitlimit{0};
    std::size_t max_antwort_bytes = 16u * 1024 * 1024;
    bool weiterleitungen_folgen = false;
    long max_weiterleitungen = 5;
    std::string user_agent = "Fenra-Kelvo";
    // Refuses every plain-http address, before connecting and on redirects:
    // for clients that carry credentials to an https-only server.
    bool nur_https = false;
    // Sends Accept-Encoding and decodes what comes back. Off: the body arrives as the server
    // keeps it, so the size limit counts the file's own bytes.
    bool komprimierung_anbieten = true;
    // Name resolution fixed in place of the name service, as "host:port:address[,address]"
    // (IPv6 addresses in brackets): the connection goes only to addresses the caller checked.
    std::vector<std::string> aufloesung;
    // No proxy whatever the environment says, no .netrc, no cookies: for a client that must
    // carry nothing of the user's to servers it does not know.
    bool abgeschottet = false;
};

// The head of an answer, handed over before its body.
struct HttpKopf {
    long status = 0;
    Kopfzeilen kopfzeilen;
};

// How a streamed request is read: the head first, then the body part by part.
struct HttpStrom {
    // Longest silence between two received parts, counted from the head on
    // (before the head only the overall limit counts); zero means none.
    std::chrono::milliseconds stillstand{0};
    // This request's overall limit in place of the client's; zero: the client's.
    std::chrono::milliseconds gesamt{0};
    // A stop request ends the transfer at once and closes its connection.
    std::stop_token stopp;
    // Called once when the head of the final answer has arrived.
    std::function<void(const HttpKopf&)> kopf;
    // Called with every body part; false ends the reading without an error.
    std::function<bool(std::string_view)> teil;
};

class HttpKlient {
  public:
    // A client with default options.
    HttpKlient();
    [[nodiscard]] static std::expected<HttpKlient, HttpFehler> neu(HttpOptionen optionen);

    HttpKlient(const HttpKlient&) = default;
    HttpKlient& operator=(const HttpKlient&) = default;
    HttpKlient(HttpKlient&&) noexcept = default;
    HttpKlient& operator=(HttpKlient&&) noexcept = default;
    ~HttpKlient();

    [[nodiscard]] const HttpOptionen& optionen() const;

    // Any status counts as an answer; only transport failures are errors.
    [[nodiscard]] std::expected<HttpAntwort, HttpFehler> senden(const HttpAnfrage& anfrage) const;
    [[nodiscard]] std::expected<HttpAntwort, HttpFehler> get(std::string url,
                                                             Kopfzeilen kopfzeilen = {}) const;
    // Streams the answer body into `strom.teil`. A time-out before the head is
    // Zeitlimit, silence after it Stillstand, a broken body Empfang (each with
    // `antwort_begonnen`), a failed connection set-up Verbindung, a body over
    // the client's limit ZuGross, a stop request Abgebrochen.
    [[nodiscard]] std::expected<HttpKopf, HttpFehler> senden_strom(const HttpAnfrage& anfrage,
                                                                   const HttpStrom& strom) const;
    // POST with "Content-Type: application/json".
    [[nodiscard]] std::expected<HttpAntwort, HttpFehler> post_json(
        std::string url, std::string json, Kopfzeilen kopfzeilen = {}) const;

    struct Innen;

  private:
    explicit HttpKlient(std::shared_ptr<Innen> innen);
    // Copies share the connection pool.
    std::shared_ptr<Innen> innen_;
};

// A header value as text: only when every byte is visible ASCII (32 to 126) or a tab; none for
// a missing header or any other byte.
[[nodiscard]] std::optional<std::string> kopfwert_als_text(std::optional<std::string_view> wert);
// The first header of that name (names as received: lower case) as such a text.
[[nodiscard]] std::optional<std::string> kopfzeile_als_text(const Kopfzeilen& kopf,
                                                            std::string_view name);

// Whether credentials may travel to this URL: https, or plain http to a
// loopback host (localhost, 127.0.0.0/8, ::1). An unparsable URL is not.
[[nodiscard]] bool url_schuetzt_zugangsdaten(std::string_view url);

// Whether a host name or address literal (IPv6 with or without brackets)
// names the local machine's loopback interface.
[[nodiscard]] bool ist_loopback_host(std::string_view host);

}  // namespace kelvo::platform
