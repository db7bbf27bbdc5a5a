#pragma once

// The request transport of one Microsoft Graph mailbox: one HTTPS client, a
// fresh access token from the token source for every attempt, the whole
// answer read and handed back with its status, unjudged. Absolute links
// (next and delta links) are followed only below the service root, so the
// token never travels anywhere else.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "platform/netz/http_client.hpp"

namespace kelvo::graph {

// Yields a current access token or the sign-in's German failure text.
using Tokenquelle = std::function<std::expected<std::string, std::string>()>;

enum class GraphMethod : std::uint8_t { get, post, patch, del };

using Kopfpaare = std::vector<std::pair<std::string, std::string>>;

struct GraphResponse {
    std::uint16_t status = 0;
    nlohmann::json body;  // null for an empty or blank body
    platform::Kopfzeilen kopfzeilen;
};

struct GraphBytes {
    std::uint16_t status = 0;
    std::string body;
};

struct GraphTransportError {
    enum class Kind : std::uint8_t { Network, Auth, Protocol, Timeout };
    Kind kind = Kind::Network;
    std::string text;
    std::uint64_t ms = 0;         // Timeout: the limit that ran out
    bool nicht_gesendet = false;  // the request provably never reached the server

    // The provider error of the same kind and text.
    [[nodiscard]] core::BackendError backend_error() const;
};

template <class T>
using GraphErgebnis = std::expected<T, GraphTransportError>;

// JSON values one answer may hold: a page has at most 1,000 entries of a
// few hundred values each.
inline constexpr std::size_t kGraphWerte = 2'000'000;
// The values a JSON text holds (object keys not counted; a key given twice
// counts twice), counted without parsing it.
[[nodiscard]] std::size_t graph_json_werte(std::string_view text);

// Limits of one transport.
struct GraphGrenzen {
    std::chrono::milliseconds verbindung{std::chrono::seconds(10)};
    std::chrono::milliseconds anfrage{std::chrono::seconds(120)};
    std::chrono::milliseconds mime_post{std::chrono::seconds(600)};
    std::size_t antwort_bytes = 256u * 1024 * 1024;
};

class GraphTransport {
  public:
    // `konto`: whose back-off the requests keep (none: no back-off is kept).
    GraphTransport(platform::HttpKlient http, Tokenquelle token, core::Url wurzel,
                   GraphGrenzen grenzen, std::string konto = {});

    // The service root without a trailing slash.
    [[nodiscard]] std::string wurzel() const;

    GraphErgebnis<GraphBytes> get_bytes(std::string_view pfad) const;
    GraphErgebnis<GraphResponse> send_json(GraphMethod methode, std::string_view pfad,
                                           const std::optional<nlohmann::ordered_json>& body) const;
    GraphErgebnis<GraphResponse> get_url(std::string_view url) const;
    GraphErgebnis<GraphResponse> send_json_with_headers(
        GraphMethod methode, std::string_view pfad,
        const std::optional<nlohmann::ordered_json>& body, const Kopfpaare& kopf) const;
    GraphErgebnis<GraphResponse> get_url_with_headers(std::string_view url,
                                                      const Kopfpaare& kopf) const;
    // A raw body with the given content type; the MIME post's longer limit.
    GraphErgebnis<GraphResponse> send_bytes(GraphMethod methode, std::string_view pfad,
                                            std::string_view content_type, std::string body) const;

    // One chunk PUT to an upload session's address, which carries its own
    // authorisation: the access token never goes with it.
    GraphErgebnis<GraphResponse> hochladen(std::string_view url, std::string_view content_range,
                                           std::string body) const;

    // The link as it may be requested: same origin as the root and a path
    // below the root's; otherwise `Protocol` naming the foreign origin.
    [[nodiscard]] GraphErgebnis<std::string> link_pruefen(std::string_view url) const;

  private:
    GraphErgebnis<platform::HttpAntwort> ausfuehren(platform::HttpAnfrage anfrage) const;
    // A 429 standing in for a request inside the account's back-off; none when it may go.
    [[nodiscard]] std::optional<platform::HttpAntwort> zurueckgehalten() const;
    void zurueckhaltung_merken(const platform::HttpAntwort& a) const;

    platform::HttpKlient http_;
    Tokenquelle token_;
    core::Url wurzel_;
    GraphGrenzen grenzen_;
    std::string konto_;
};

using GraphTransportHandle = std::shared_ptr<const GraphTransport>;

// A transport for the service root (https only; tests pass a loopback root).
// With `konto`, the requests keep that account's back-off (core/zurueckhaltung.hpp): none goes
// out before the time a 429 named, whichever transport of the account asks.
[[nodiscard]] std::expected<GraphTransportHandle, core::BackendError> graph_transport_neu(
    Tokenquelle token, std::string_view wurzel, GraphGrenzen grenzen = {}, std::string konto = {});

// At most 200 characters of the body, else its first 200 and " …".
[[nodiscard]] std::string graph_body_excerpt(std::string_view text);

// "Microsoft 365 verweist auf eine fremde Adresse ({}); Zugangsdaten wurden nicht dorthin
// gesendet."
[[nodiscard]] std::string fremde_adresse_text(std::string_view ursprung);

}  // namespace kelvo::graph
