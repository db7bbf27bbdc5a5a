/*
 * Carries a browser sign-in from the server's metadata to an authorization code.
 * kel_oauth_metadaten_abrufen fetches and checks the metadata, kel_server_anmeldung_vorbereiten
 * binds a local port and makes the PKCE pair and the state, kel_server_autorisierungs_url builds
 * the address for the browser, and kel_oauth_rueckruf_abwarten takes the redirect on that port.
 * KelBrowserAnmeldung links the last three steps; the URL has to be built before the wait, which
 * consumes the object.
 */
#include "auth/kel_oauth.hpp"

#include <nlohmann/json.hpp>

#include <thread>

#include "auth/formular.hpp"
#include "auth/kel_adresse.hpp"
#include "core/json.hpp"
#include "core/url.hpp"
#include "platform/utf8.hpp"

namespace kelvo::auth {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUnvollstaendig =
    "Die Anmeldeauskunft des Kel-Servers ist unvollständig oder verweist auf eine fremde "
    "Adresse. Die Anmeldung im Browser ist damit nicht möglich.";
constexpr std::string_view kRueckwegAusgefallen =
    "Der Rückweg der Anmeldung auf diesem Rechner ist ausgefallen. Bitte erneut anmelden.";
// Limit of the request line in bytes; a target of 9 KiB exceeds it and makes the request foreign.
constexpr std::size_t kZeilenGrenze = 8192;
constexpr std::size_t kVerbindungsGrenze = 32768;

KelServerFehler unvollstaendig() { return KelServerFehler::antwortfehler(kUnvollstaendig); }

// Null means a non-object or a missing name; a member whose value is JSON null still yields a
// pointer. The pointer refers into `o`, which has to outlive it.
const nlohmann::json* mitglied(const nlohmann::json& o, std::string_view name) {
    if (!o.is_object()) return nullptr;
    const auto it = o.find(name);
    return it == o.end() ? nullptr : &*it;
}

// get_ref throws on another type, so is_string has to come first.
bool ist_text(const nlohmann::json* w, std::string_view text) {
    return w && w->is_string() && w->get_ref<const std::string&>() == text;
}

// Content-Length counts bytes, not letters: an "ö" in the UTF-8 body counts as two.
std::string antwort(std::string_view status, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: default-src 'none'; frame-ancestors 'none'\r\n"
           "Connection: close\r\n\r\n" +
           std::string(body);
}

// Fremd leaves the wait running; Abgelehnt and Code end it.
enum class Ausgang { Fremd, Abgelehnt, Code };

struct Gelesen {
    Ausgang ausgang = Ausgang::Fremd;
    std::string code;
};

// Steps of one request: the request line decides, the rest of the head is read
// and dropped.
Gelesen anfrage_lesen(Verbindung& v, const KelBrowserAnmeldung& a) {
    const auto zeile = v.zeile_lesen(kZeilenGrenze);
    if (!zeile || !platform::utf8_gueltig(*zeile)) return {};
    std::vector<std::string_view> teile;
    std::string_view rest = *zeile;
    // Splits at white space, which also drops the line end: "GET /oauth/callback?code=c
    // HTTP/1.1\r\n" gives three pieces. They are views into `zeile`, which lives until the return.
    while (!rest.empty()) {
        std::size_t pos = 0;
        while (pos < rest.size() && std::isspace(static_cast<unsigned char>(rest[pos]))) ++pos;
        rest.remove_prefix(pos);
        if (rest.empty()) break;
        pos = 0;
        while (pos < rest.size() && !std::isspace(static_cast<unsigned char>(rest[pos]))) ++pos;
        teile.push_back(rest.substr(0, pos));
        rest.remove_prefix(pos);
    }
    if (teile.size() != 3 || teile[0] != "GET" || !teile[2].starts_with("HTTP/1.")) return {};
    // The request target starts at the path, so a fixed origin goes in front to make it a full
    // URL. The path has to match exactly; "/oauth/callback/" is foreign.
    const auto url = core::Url::lesen("http://127.0.0.1" + std::string(teile[1]));
    if (!url || url->pfad() != "/oauth/callback") return {};

    std::optional<std::string> code, state, error, iss;
    for (auto& [name, wert] : formular_dekodieren(url->query().value_or(""))) {
        // Names outside these four are skipped, even when repeated. A second code, state, error or
        // iss makes the whole request foreign, as it would be open which value counts.
        std::optional<std::string>* ziel = name == "code"    ? &code
                                           : name == "state" ? &state
                                           : name == "error" ? &error
                                           : name == "iss"   ? &iss
                                                             : nullptr;
        if (!ziel) continue;
        if (*ziel) return {};  // a collected name twice
        *ziel = std::move(wert);
    }
    // The state is compared before error or code is looked at, so a stray
    // "?error=access_denied&state=x" cannot end the sign-in.
    if (!state || *state != a.state) return {};
    // A given iss has to equal the issuer byte for byte, trailing slashes included. A missing one
    // is foreign just when the metadata announced the parameter.
    if (iss ? *iss != a.auskunft.issuer : a.auskunft.authorization_response_iss_parameter_supported)
        return {};
    if (error) return {Ausgang::Abgelehnt, {}};
    // Form decoding turns "a+b" into "a b", which the visible-ASCII check refuses. A code of 2048
    // bytes passes, one of 2049 does not.
    if (!code || !sichtbares_token_pruefen(*code, 2048)) return {};
    return {Ausgang::Code, std::move(*code)};
}

}  // namespace

std::expected<JsonAntwort, KelServerFehler> kel_oauth_json_antwort_lesen(
    const platform::HttpKlient& client, platform::HttpAnfrage anfrage, std::size_t grenze) {
    anfrage.max_antwort_bytes = grenze;
    const auto a = client.senden(anfrage);
    if (!a) {
        // A body over the limit whose status is known still counts as an answer, with no value, so
        // the caller can judge by the status.
        if (a.error().kind == platform::HttpFehler::Kind::ZuGross && a.error().status != 0)
            return JsonAntwort{a.error().status, {}};
        return std::unexpected(KelServerFehler::keine_antwort());
    }
    JsonAntwort j{a->status, {}};
    if (auto wert = core::json::parse(a->body)) j.wert = std::move(*wert);
    return j;
}

std::expected<std::optional<std::string>, KelServerFehler> kel_oauth_endpunkt_pruefen(
    const nlohmann::json& metadaten, std::string_view adresse, std::string_view name) {
    const auto* w = mitglied(metadaten, name);
    // A missing endpoint is no error at this point: the caller knows which ones are required.
    if (!w || !w->is_string()) return std::optional<std::string>();
    const auto url = core::Url::lesen(w->get_ref<const std::string&>());
    const auto basis = core::Url::lesen(adresse);
    if (!url || !basis || !url->gleicher_ursprung(*basis) || url->fragment() ||
        !url->benutzer().empty() || !url->passwort().empty())
        return std::unexpected(unvollstaendig());
    return std::optional<std::string>(url->text());
}

std::expected<Anmeldeauskunft, KelServerFehler> kel_oauth_metadaten_pruefen(
    std::string_view adresse, const nlohmann::json& m) {
    if (!core::Url::lesen(adresse)) return std::unexpected(unvollstaendig());
    const auto* issuer = mitglied(m, "issuer");
    if (!issuer || !issuer->is_string()) return std::unexpected(unvollstaendig());
    std::string_view ohne = issuer->get_ref<const std::string&>();
    while (ohne.ends_with('/')) ohne.remove_suffix(1);
    if (ohne != adresse) return std::unexpected(unvollstaendig());

    const auto* methoden = mitglied(m, "code_challenge_methods_supported");
    // A missing or non-array list counts as no S256, and case matters: "s256" does not do.
    bool s256 = false;
    if (methoden && methoden->is_array())
        for (const auto& x : *methoden) s256 = s256 || ist_text(&x, "S256");
    if (!s256)
        return std::unexpected(KelServerFehler::antwortfehler(
            "Der Kel-Server sichert die Anmeldung im Browser nicht mit PKCE (S256) ab. Kelvo "
            "meldet sich so nicht an."));

    // Unlike the PKCE list, this one may be missing; an empty array is refused, since it names no
    // "code".
    if (const auto* arten = mitglied(m, "response_types_supported"); arten && arten->is_array()) {
        bool code = false;
        for (const auto& x : *arten) code = code || ist_text(&x, "code");
        if (!code) return std::unexpected(unvollstaendig());
    }

    Anmeldeauskunft a;
    // Kept with its slashes, because the redirect's iss is compared with this exact text.
    a.issuer = issuer->get<std::string>();
    for (auto [name, ziel] : {std::pair{"authorization_endpoint", &a.authorization_endpoint},
                              std::pair{"token_endpoint", &a.token_endpoint}}) {
        auto e = kel_oauth_endpunkt_pruefen(m, adresse, name);
        if (!e) return std::unexpected(e.error());
        if (!*e) return std::unexpected(unvollstaendig());
        *ziel = std::move(**e);
    }
    auto widerruf = kel_oauth_endpunkt_pruefen(m, adresse, "revocation_endpoint");
    if (!widerruf) return std::unexpected(widerruf.error());
    a.revocation_endpoint = std::move(*widerruf);
    const auto* iss = mitglied(m, "authorization_response_iss_parameter_supported");
    // Takes a JSON boolean; the string "true" counts as false.
    a.authorization_response_iss_parameter_supported = iss && iss->is_boolean() && iss->get<bool>();
    return a;
}

std::expected<std::optional<Anmeldeauskunft>, KelServerFehler> kel_oauth_metadaten_abrufen(
    std::string_view eingabe) {
    const auto adresse = kel_server_adresse_pruefen(eingabe);
    if (!adresse) return std::unexpected(adresse.error());
    const auto client = kel_server_http_client_bauen(*adresse);
    if (!client) return std::unexpected(client.error());
    platform::HttpAnfrage anfrage;
    anfrage.url = *adresse + "/.well-known/oauth-authorization-server";
    anfrage.kopfzeilen = {{"Accept", "application/json"}};
    // The client has no overall time-out of its own, so the request sets one.
    anfrage.zeitlimit = 20s;
    const auto a = kel_oauth_json_antwort_lesen(*client, std::move(anfrage), 65536);
    if (!a) return std::unexpected(a.error());
    // These states may pass, so they are errors and a busy server is not taken for one without
    // browser sign-in. A 404, 401 or unfollowed 302 falls to the next check and means none.
    if (a->status >= 500 || a->status == 408 || a->status == 429)
        return std::unexpected(KelServerFehler::keine_antwort());
    if (a->status < 200 || a->status > 299) return std::optional<Anmeldeauskunft>();
    const auto& wert = a->wert;
    if (!wert || !wert->is_object()) return std::optional<Anmeldeauskunft>();
    // Once a JSON object has arrived, a failed check is an error and no longer "none".
    auto geprueft = kel_oauth_metadaten_pruefen(*adresse, *wert);
    if (!geprueft) return std::unexpected(geprueft.error());
    return std::optional<Anmeldeauskunft>(std::move(*geprueft));
}

std::expected<KelBrowserAnmeldung, KelServerFehler> kel_server_anmeldung_vorbereiten(
    Anmeldeauskunft auskunft) {
    const auto nicht_vorbereitet = KelServerFehler::vorbereitung(
        "Die Anmeldung im Browser konnte auf diesem Rechner nicht vorbereitet werden.");
    // Bound first, since the redirect address needs the port. The listener moves into the result,
    // so the port stays bound until the wait uses it.
    auto listener = Lauscher::binden();
    if (!listener) return std::unexpected(nicht_vorbereitet);
    const auto port = listener->port();
    if (port == 0) return std::unexpected(nicht_vorbereitet);
    auto pkce = pkce_paar_erzeugen();
    auto state = zufaelliger_state();
    if (!pkce || !state) return std::unexpected(KelServerFehler::vorbereitung(kZufallFehlt));
    return KelBrowserAnmeldung{std::move(*pkce), std::move(*state),
                               "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback",
                               std::move(auskunft), std::move(*listener)};
}

std::string kel_server_autorisierungs_url(const KelBrowserAnmeldung& a) {
    const auto url = core::Url::lesen(a.auskunft.authorization_endpoint);
    std::string text = url ? url->text() : a.auskunft.authorization_endpoint;
    const auto q = formular_kodieren({{"response_type", "code"},
                                      {"client_id", std::string(kKelClientId)},
                                      {"redirect_uri", a.redirect_uri},
                                      {"code_challenge", a.pkce.challenge},
                                      {"code_challenge_method", "S256"},
                                      {"state", a.state}});
    // Three cases: no query gets "?", a filled one such as "?tenant=a" gets "&", and an empty one
    // gets nothing, as its "?" is already there.
    if (!url || !url->query())
        text += "?";
    else if (!url->query()->empty())
        text += "&";
    return text + q;
}

std::expected<KelAutorisierung, KelServerFehler> kel_oauth_rueckruf_abwarten(
    KelBrowserAnmeldung a, const std::atomic<bool>& abbrechen, std::chrono::nanoseconds zeitlimit) {
    // Accepting must not block, or the deadline and the cancel flag would go unread while no
    // browser connects.
    if (!a.listener.nicht_blockierend())
        return std::unexpected(KelServerFehler::vorbereitung(kRueckwegAusgefallen));
    // Set once before the loop, so foreign requests do not extend the wait.
    const auto frist = Uhr::now() + zeitlimit;
    for (;;) {
        if (Uhr::now() >= frist)
            return std::unexpected(KelServerFehler::vorbereitung(
                "Die Anmeldung im Browser wurde nicht innerhalb von fünf Minuten abgeschlossen. "
                "Bitte erneut anmelden."));
        if (abbrechen.load())
            return std::unexpected(
                KelServerFehler::vorbereitung("Die Anmeldung wurde abgebrochen."));
        auto angenommen = a.listener.annehmen();
        if (!angenommen)
            return std::unexpected(KelServerFehler::vorbereitung(kRueckwegAusgefallen));
        if (!*angenommen) {
            // Nobody has connected yet; the pause keeps the loop from spinning and delays the next
            // look at the flag by about 30 ms.
            std::this_thread::sleep_for(30ms);
            continue;
        }
        auto& v = **angenommen;
        v.grenzen_setzen(2s, Uhr::time_point::max(), kVerbindungsGrenze);
        // The outcome is known after the request line, but the head is drained before the answer:
        // closing a TCP socket with unread input can reset the connection and lose the answer. A
        // line of at most two bytes is the bare line break that ends the head.
        auto gelesen = anfrage_lesen(v, a);
        // The rest of the head, up to its empty line.
        while (const auto zeile = v.zeile_lesen(kVerbindungsGrenze))
            if (zeile->size() <= 2) break;
        switch (gelesen.ausgang) {
            case Ausgang::Fremd:
                v.alles_schreiben(antwort("400 Bad Request",
                                          "Dieser Aufruf gehört zu keiner laufenden Anmeldung von "
                                          "Fenra Kelvo."));
                // Goes on with the outer loop, where deadline and flag are checked again before
                // the next connection.
                continue;
            case Ausgang::Abgelehnt:
                v.alles_schreiben(
                    antwort("200 OK",
                            "Die Anmeldung wurde nicht abgeschlossen. Du kannst dieses "
                            "Fenster schließen und es in Fenra Kelvo erneut versuchen."));
                return std::unexpected(KelServerFehler::antwortfehler(
                    "Die Anmeldung wurde im Browser nicht abgeschlossen oder vom Kel-Server "
                    "abgelehnt."));
            case Ausgang::Code:
                v.alles_schreiben(antwort("200 OK",
                                          "Anmeldung bestätigt. Du kannst dieses Fenster schließen "
                                          "und zu Fenra Kelvo zurückkehren."));
                // `a` and its listener end with this call, so the verifier and the redirect
                // address are handed out along with the code.
                return KelAutorisierung{std::move(gelesen.code), a.pkce.verifier, a.redirect_uri};
        }
    }
}

}  // namespace kelvo::auth
