/*
 * Sends the requests of one Graph mailbox and turns the answers into JSON or raw bytes. Requests
 * below the root and followed links go through ausfuehren, which checks the account's back-off,
 * fetches a token, sends, and notes a 429. Uploads repeat those steps without the token. An HTTP
 * error status is no transport error: it comes back in the response, and callers must look at it.
 * JSON answers pass a size estimate before they are parsed.
 */
#include "graph/transport.hpp"

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "core/zurueckhaltung.hpp"
#include "platform/text.hpp"

namespace kelvo::graph {

namespace {

std::string_view methodenname(GraphMethod m) {
    switch (m) {
        case GraphMethod::get:
            return "GET";
        case GraphMethod::post:
            return "POST";
        case GraphMethod::patch:
            return "PATCH";
        case GraphMethod::del:
            return "DELETE";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about a newly added one.
    return "GET";
}

// Leaves out user info, path and query, so an error text built from it shows none of them. The
// port appears only if the URL object reports one.
std::string ursprung_von(const core::Url& url) {
    std::string aus = url.schema() + "://" + url.host();
    if (url.port()) aus += ":" + std::to_string(*url.port());
    return aus;
}

// A stalled transfer counts as a timeout like an expired limit. The reported ms is the limit that
// applied to the request, not the time that passed.
GraphTransportError http_fehler(const platform::HttpFehler& f, std::chrono::milliseconds grenze) {
    using K = platform::HttpFehler::Kind;
    GraphTransportError e;
    if (f.kind == K::Zeitlimit || f.kind == K::Stillstand) {
        e.kind = GraphTransportError::Kind::Timeout;
        e.ms = static_cast<std::uint64_t>(grenze.count());
    } else {
        e.kind = GraphTransportError::Kind::Network;
        e.text = f.detail.empty() ? f.text() : f.detail;
    }
    e.nicht_gesendet = f.nicht_gesendet;
    return e;
}

}  // namespace

// For {"a":[1,2]} the count is 4: the root, the array, 1 and 2. The key adds nothing itself; it
// triggers the plus one for the non-empty object. Malformed text gets a count too, since the
// syntax is not checked here.
std::size_t graph_json_werte(std::string_view text) {
    // The root, then per container its commas plus one when it is not
    // empty; inside strings quotes and escapes are skipped.
    std::size_t werte = 1;
    bool in_text = false;
    bool geoeffnet = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_text) {
            if (c == '\\') {
                // Steps over the escaped character, so that \" does not end the string.
                ++i;
            } else if (c == '"') {
                in_text = false;
            }
            continue;
        }
        // Skipping blanks before the next test leaves geoeffnet untouched, so "[ ]" still counts
        // as empty.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        // Must run before geoeffnet is set anew: in "[[" the second bracket is the first element
        // of the outer array and also opens its own.
        if (geoeffnet && c != ']' && c != '}') ++werte;
        geoeffnet = c == '[' || c == '{';
        if (c == '"') in_text = true;
        if (c == ',') ++werte;
    }
    return werte;
}

namespace {

GraphErgebnis<GraphResponse> als_json(platform::HttpAntwort a) {
    GraphResponse r;
    r.status = static_cast<std::uint16_t>(a.status);
    r.kopfzeilen = std::move(a.kopfzeilen);
    const std::string text = core::utf8::reparieren(a.body);
    // A blank body is a valid answer and leaves body null, which also covers the 429 made up
    // during a back-off.
    if (core::utf8::ist_leer(text)) return r;
    // Each value costs some 64 bytes once parsed: an answer of tiny values
    // ("[[],[],…]") would cost twenty times its length.
    const std::size_t werte = graph_json_werte(text);
    // The estimate may reach four times the text length plus 1 MiB, so up to 16,384 values pass at
    // any length. A text of 1,000,000 bytes may hold 78,884 values; filled with "[]," it would
    // hold about 333,000 and is refused. The fixed cap takes over for texts of roughly 32 MB and
    // more.
    if (werte > kGraphWerte || werte * 64 > 4 * text.size() + (1u << 20)) {
        return std::unexpected(GraphTransportError{GraphTransportError::Kind::Protocol,
                                                   "Antwort baut zu viel auf (" +
                                                       std::to_string(werte) + " Werte in " +
                                                       std::to_string(text.size()) + " Bytes)"});
    }
    auto wert = core::json::parse(text);
    // Text that is not JSON becomes a Protocol error whatever the status was, and the excerpt is
    // then all the caller sees of the answer.
    if (!wert) {
        return std::unexpected(
            GraphTransportError{GraphTransportError::Kind::Protocol,
                                wert.error().text() + ": " + graph_body_excerpt(text)});
    }
    r.body = std::move(*wert);
    return r;
}

}  // namespace

core::BackendError GraphTransportError::backend_error() const {
    core::BackendError e;
    switch (kind) {
        case Kind::Network:
            e = core::BackendError::network(text);
            break;
        case Kind::Auth:
            e = core::BackendError::auth(text);
            break;
        case Kind::Protocol:
            e = core::BackendError::protocol(text);
            break;
        case Kind::Timeout:
            e = core::BackendError::timeout(ms);
            break;
    }
    // Set after the switch, because each case replaces e as a whole.
    e.nicht_angekommen = nicht_gesendet;
    return e;
}

std::string graph_body_excerpt(std::string_view text) {
    // Counts characters, not bytes, so the cut never falls inside a multi-byte character. With 201
    // characters the result is the first 200 plus the ellipsis.
    if (core::utf8::zeichen_zahl(text) <= 200) return std::string(text);
    return std::string(core::utf8::zeichen_anfang(text, 200)) + " \u2026";
}

std::string fremde_adresse_text(std::string_view ursprung) {
    return "Microsoft 365 verweist auf eine fremde Adresse (" + std::string(ursprung) +
           "); Zugangsdaten wurden nicht dorthin gesendet.";
}

GraphTransport::GraphTransport(platform::HttpKlient http, Tokenquelle token, core::Url wurzel,
                               GraphGrenzen grenzen, std::string konto)
    : http_(std::move(http)),
      token_(std::move(token)),
      wurzel_(std::move(wurzel)),
      grenzen_(grenzen),
      konto_(std::move(konto)) {}

std::optional<platform::HttpAntwort> GraphTransport::zurueckgehalten() const {
    if (konto_.empty()) return std::nullopt;
    // One clock reading serves both the lookup and the remaining seconds, so the two agree.
    const auto jetzt = core::jetzt_ms();
    const auto bis = core::zurueckhaltung_bis(konto_, jetzt);
    if (!bis) return std::nullopt;
    // The answer the service gave, once more, without asking it: the callers judge it as theirs.
    platform::HttpAntwort a;
    a.status = 429;
    a.kopfzeilen.emplace_back("retry-after",
                              std::to_string(core::zurueckhaltung_sekunden(*bis, jetzt)));
    return a;
}

// Other statuses leave the stored back-off alone. The entry is kept under the account, not in this
// object, so other transports of the same account find it.
void GraphTransport::zurueckhaltung_merken(const platform::HttpAntwort& a) const {
    if (konto_.empty() || a.status != 429) return;
    const auto jetzt = core::jetzt_ms();
    const auto wert = a.kopfzeile("retry-after");
    // A missing or unreadable Retry-After counts as 30 seconds. The current time is passed along
    // because the header may also hold a date.
    const auto sekunden =
        (wert ? core::retry_after_sekunden(*wert, jetzt) : std::nullopt).value_or(30);
    core::zurueckhalten(konto_, core::zurueckhaltung_ende(jetzt, sekunden));
}

std::string GraphTransport::wurzel() const {
    // Paths are appended directly and must start with "/"; a slash kept here would be doubled.
    std::string t = wurzel_.text();
    while (!t.empty() && t.back() == '/') t.pop_back();
    return t;
}

GraphErgebnis<std::string> GraphTransport::link_pruefen(std::string_view url) const {
    const auto link = core::Url::lesen(url);
    std::string basis = wurzel_.pfad();
    while (!basis.empty() && basis.back() == '/') basis.pop_back();
    // The closing slash makes the prefix end at a segment boundary: with the root path /v1.0,
    // /v1.0/me passes and /v1.0x/me does not.
    basis += "/";
    // A link with a user name or password is refused even on the right host.
    if (link && link->gleicher_ursprung(wurzel_) && link->benutzer().empty() &&
        link->passwort().empty() && link->pfad().starts_with(basis)) {
        // Returns the parsed URL's text rather than the input, so the address requested is the one
        // that was checked.
        return link->text();
    }
    // An unreadable link has no origin to name, so its first 80 characters stand in.
    const std::string ursprung =
        link ? ursprung_von(*link) : std::string(core::utf8::zeichen_anfang(url, 80));
    return std::unexpected(
        GraphTransportError{GraphTransportError::Kind::Protocol, fremde_adresse_text(ursprung)});
}

GraphErgebnis<platform::HttpAntwort> GraphTransport::ausfuehren(
    platform::HttpAnfrage anfrage) const {
    // Comes before the token call, so a held-back request costs no sign-in work. The caller gets a
    // normal result with status 429, not an error.
    if (auto warten = zurueckgehalten()) return std::move(*warten);
    auto token = token_();
    if (!token) {
        // The final true marks the request as not sent: without a token nothing went out.
        return std::unexpected(
            GraphTransportError{GraphTransportError::Kind::Auth, token.error(), 0, true});
    }
    anfrage.kopfzeilen.emplace_back("Authorization", "Bearer " + *token);
    // Senders with a longer limit set it beforehand; otherwise the general one applies. It is kept
    // in a variable so that a timeout reports the limit actually used.
    const auto grenze = anfrage.zeitlimit.value_or(grenzen_.anfrage);
    anfrage.zeitlimit = grenze;
    auto antwort = http_.senden(anfrage);
    if (!antwort) return std::unexpected(http_fehler(antwort.error(), grenze));
    zurueckhaltung_merken(*antwort);
    return std::move(*antwort);
}

GraphErgebnis<GraphBytes> GraphTransport::get_bytes(std::string_view pfad) const {
    platform::HttpAnfrage a;
    a.url = wurzel() + std::string(pfad);
    auto antwort = ausfuehren(std::move(a));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    // The body stays unparsed for every status, so an error answer arrives here as bytes too.
    return GraphBytes{static_cast<std::uint16_t>(antwort->status), std::move(antwort->body)};
}

GraphErgebnis<GraphResponse> GraphTransport::send_json(
    GraphMethod methode, std::string_view pfad,
    const std::optional<nlohmann::ordered_json>& body) const {
    return send_json_with_headers(methode, pfad, body, {});
}

GraphErgebnis<GraphResponse> GraphTransport::get_url(std::string_view url) const {
    return get_url_with_headers(url, {});
}

GraphErgebnis<GraphResponse> GraphTransport::send_json_with_headers(
    GraphMethod methode, std::string_view pfad, const std::optional<nlohmann::ordered_json>& body,
    const Kopfpaare& kopf) const {
    platform::HttpAnfrage a;
    a.methode = methodenname(methode);
    a.url = wurzel() + std::string(pfad);
    bool mit_typ = false;
    for (const auto& [name, wert] : kopf) {
        a.kopfzeilen.emplace_back(name, wert);
        // Header names ignore case, so a caller's "content-type" also suppresses the default added
        // below.
        mit_typ = mit_typ || platform::gleich_ohne_ascii_gross(name, "Content-Type");
    }
    // Tests whether a body was given, not its content: a JSON null is sent as the text null. The
    // replace handler substitutes invalid UTF-8, where dump would otherwise throw.
    if (body) {
        // Written in member order: some Graph bodies are read that way.
        a.body = body->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        if (!mit_typ) a.kopfzeilen.emplace_back("Content-Type", "application/json");
    }
    auto antwort = ausfuehren(std::move(a));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return als_json(std::move(*antwort));
}

GraphErgebnis<GraphResponse> GraphTransport::get_url_with_headers(std::string_view url,
                                                                  const Kopfpaare& kopf) const {
    // Must precede ausfuehren, which attaches the token to whatever address it receives.
    auto geprueft = link_pruefen(url);
    if (!geprueft) return std::unexpected(std::move(geprueft.error()));
    platform::HttpAnfrage a;
    a.url = std::move(*geprueft);
    for (const auto& [name, wert] : kopf) a.kopfzeilen.emplace_back(name, wert);
    auto antwort = ausfuehren(std::move(a));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return als_json(std::move(*antwort));
}

GraphErgebnis<GraphResponse> GraphTransport::send_bytes(GraphMethod methode, std::string_view pfad,
                                                        std::string_view content_type,
                                                        std::string body) const {
    platform::HttpAnfrage a;
    a.methode = methodenname(methode);
    a.url = wurzel() + std::string(pfad);
    a.kopfzeilen.emplace_back("Content-Type", std::string(content_type));
    a.body = std::move(body);
    // Replaces the general request limit, which ausfuehren would otherwise fill in.
    a.zeitlimit = grenzen_.mime_post;
    auto antwort = ausfuehren(std::move(a));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return als_json(std::move(*antwort));
}

GraphErgebnis<GraphResponse> GraphTransport::hochladen(std::string_view url,
                                                       std::string_view content_range,
                                                       std::string body) const {
    platform::HttpAnfrage a;
    a.methode = "PUT";
    // Used as given, neither joined to the root nor passed through link_pruefen, since upload
    // sessions may live on another host.
    a.url = std::string(url);
    a.kopfzeilen.emplace_back("Content-Type", "application/octet-stream");
    a.kopfzeilen.emplace_back("Content-Range", std::string(content_range));
    a.body = std::move(body);
    a.zeitlimit = grenzen_.mime_post;
    // The back-off is checked here by hand, because going through ausfuehren would add the
    // Authorization header.
    if (auto warten = zurueckgehalten()) return als_json(std::move(*warten));
    auto antwort = http_.senden(a);
    if (!antwort) return std::unexpected(http_fehler(antwort.error(), grenzen_.mime_post));
    zurueckhaltung_merken(*antwort);
    return als_json(std::move(*antwort));
}

std::expected<GraphTransportHandle, core::BackendError> graph_transport_neu(Tokenquelle token,
                                                                            std::string_view wurzel,
                                                                            GraphGrenzen grenzen,
                                                                            std::string konto) {
    auto url = core::Url::lesen(wurzel);
    // Only https is accepted, since the bearer token goes out with the requests below this root.
    if (!url || url->schema() != "https") {
        return std::unexpected(core::BackendError::other("Ungültige Adresse für Microsoft 365: " +
                                                         std::string(wurzel)));
    }
    platform::HttpOptionen o;
    o.verbindungs_zeitlimit = grenzen.verbindung;
    // The client's general limit; a request that carries its own zeitlimit, such as a MIME post,
    // states a different one.
    o.gesamt_zeitlimit = grenzen.anfrage;
    o.max_antwort_bytes = grenzen.antwort_bytes;
    o.nur_https = true;
    auto http = platform::HttpKlient::neu(o);
    if (!http) {
        return std::unexpected(core::BackendError::network(
            "HTTP-Verbindung zu Microsoft 365 konnte nicht vorbereitet werden: " +
            http.error().text()));
    }
    return std::make_shared<const GraphTransport>(std::move(*http), std::move(token),
                                                  std::move(*url), grenzen, std::move(konto));
}

}  // namespace kelvo::graph
