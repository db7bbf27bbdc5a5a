/*
 * Runs the Microsoft browser sign-in and the administrator's consent, both as OAuth in the system
 * browser with a loopback callback. A preparation binds the listener first, because its port is
 * part of the redirect address, and returns the listener with the state and the address to open.
 * The matching wait function takes the callback, and for a sign-in the code is then exchanged for
 * tokens, which become an `Anmeldung` with an absolute expiry. Refusals keep the service's code
 * and description, from which a missing consent is recognised and a consent link built.
 */
#include "auth/ms_flow.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

#include "auth/rueckruf.hpp"
#include "core/base64url.hpp"
#include "core/docs.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/text.hpp"

namespace kelvo::auth {
namespace {

std::string basis(const MsEinstellungen& e) {
    return e.anmelde_basis + "/" + mandant_segment(e.mandant);
}

// The token request must repeat the redirect address of the authorization request exactly, and
// both get it from here. The listener must therefore stay open until the code is redeemed: once it
// is closed, `port()` gives 0 and the addresses differ.
std::string redirect_fuer(const Lauscher& l) {
    return "http://localhost:" + std::to_string(l.port());
}

Anmeldefehler zufall_fehlt() { return Anmeldefehler::ein_ausgabe_text(std::string(kZufallFehlt)); }

struct TokenAntwort {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::uint64_t expires_in = 0;
    std::optional<std::string> id_token;
    static constexpr auto json_fields() {
        return core::json::record("TokenAntwort",
                                  core::json::field("access_token", &TokenAntwort::access_token),
                                  core::json::field("refresh_token", &TokenAntwort::refresh_token),
                                  core::json::field("expires_in", &TokenAntwort::expires_in),
                                  core::json::field("id_token", &TokenAntwort::id_token));
    }
};

// Reads the middle of the three dot-separated parts of a JWT; if the second dot is missing,
// everything after the first counts. The first claim that is a non-empty string wins, in the order
// of the list. Any failure gives none, which does not fail the sign-in: the caller then falls back
// to the earlier name, if there is one.
std::optional<std::string> name_aus_id_token(std::string_view id_token) {
    const auto punkt = id_token.find('.');
    if (punkt == std::string_view::npos) return std::nullopt;
    auto rest = id_token.substr(punkt + 1);
    const auto nutzlast = rest.substr(0, rest.find('.'));
    const auto bytes = core::base64url_dekodieren(nutzlast);
    if (!bytes) return std::nullopt;
    const auto wert = core::json::parse(*bytes);
    if (!wert || !wert->is_object()) return std::nullopt;
    for (const char* name : {"preferred_username", "upn", "email"}) {
        const auto it = wert->find(name);
        if (it != wert->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    }
    return std::nullopt;
}

// The first line of a text, without a carriage return before its line feed.
std::string erste_zeile(std::string_view text) {
    auto zeile = text.substr(0, text.find('\n'));
    if (text.find('\n') != std::string_view::npos && zeile.ends_with('\r')) zeile.remove_suffix(1);
    return std::string(zeile);
}

// Three levels of detail: a body that is not JSON is reported under its status number, JSON
// without an `error` string as "unbekannt", and otherwise under the service's own code. The
// description is the shortened body until `error_description` replaces it with its first line.
// `microsoft_zustimmung_fehlt` searches that text, so the AADSTS number at its start has to
// survive.
Anmeldefehler abgelehnt_aus(long status, const std::string& body) {
    const auto wert = core::json::parse(body);
    if (!wert)
        return Anmeldefehler::abgelehnt(std::to_string(status), core::text_kuerzen(body, 200));
    std::string code = "unbekannt";
    std::string beschreibung = core::text_kuerzen(body, 200);
    if (wert->is_object()) {
        if (const auto it = wert->find("error"); it != wert->end() && it->is_string())
            code = it->get<std::string>();
        if (const auto it = wert->find("error_description"); it != wert->end() && it->is_string())
            beschreibung = erste_zeile(it->get_ref<const std::string&>());
    }
    return Anmeldefehler::abgelehnt(std::move(code), std::move(beschreibung));
}

}  // namespace

std::string microsoft_autorisierungs_url(const MsEinstellungen& e, const PkcePaar& pkce,
                                         std::string_view redirect_uri, std::string_view state,
                                         std::optional<std::string_view> hinweis) {
    // Only the challenge goes into the address. The verifier stays in the preparation and is first
    // sent by `microsoft_code_einloesen`, which ties the code to this sign-in.
    Formularpaare q{{"client_id", e.client_id},
                    {"response_type", "code"},
                    {"redirect_uri", std::string(redirect_uri)},
                    {"response_mode", "query"},
                    {"scope", ms_scopes_text(e)},
                    {"state", std::string(state)},
                    {"code_challenge", pkce.challenge},
                    {"code_challenge_method", "S256"}};
    // An unusable hint is not an error: the user gets the account picker instead, just as without
    // a hint.
    const auto hint = hinweis ? login_hint_pruefen(*hinweis) : std::nullopt;
    if (hint)
        q.emplace_back("login_hint", *hint);
    else
        q.emplace_back("prompt", "select_account");
    return basis(e) + "/oauth2/v2.0/authorize?" + formular_kodieren(q);
}

std::string microsoft_token_url(const MsEinstellungen& e) {
    return basis(e) + "/oauth2/v2.0/token";
}

std::string microsoft_freigabe_url(const MsEinstellungen& e, std::string_view mandant,
                                   std::string_view redirect_uri, std::string_view state) {
    // The tenant here comes from the administrator's address, not from `e.mandant`. It is put into
    // the path without encoding, so callers pass only what `mandant_aus_adresse` has accepted.
    return e.anmelde_basis + "/" + std::string(mandant) + "/v2.0/adminconsent?" +
           formular_kodieren({{"client_id", e.client_id},
                              {"scope", ms_scopes_text(e)},
                              {"redirect_uri", std::string(redirect_uri)},
                              {"state", std::string(state)}});
}

std::optional<std::string> mandant_aus_adresse(std::string_view adresse) {
    adresse = core::utf8::trimmen(adresse);
    const auto at = adresse.rfind('@');
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    auto domain = core::utf8::trimmen(adresse.substr(at + 1));
    while (domain.ends_with('.')) domain.remove_suffix(1);
    if (domain.empty()) return std::nullopt;
    std::string klein = platform::klein_ascii(domain);
    if (klein.find('.') == std::string::npos) return std::nullopt;
    // Because the result becomes a path segment, only characters that mean nothing special in a
    // URL pass. A domain with non-ASCII letters is refused unless it is written in its ASCII form.
    const bool gut = std::all_of(klein.begin(), klein.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
    if (!gut) return std::nullopt;
    return klein;
}

std::optional<std::string> login_hint_pruefen(std::string_view adresse) {
    adresse = core::utf8::trimmen(adresse);
    if (!mandant_aus_adresse(adresse)) return std::nullopt;
    const auto at = adresse.rfind('@');
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    const auto lokal = adresse.substr(0, at);
    // Goes by code points, not bytes, since the control characters from 0x80 to 0x9F and the wider
    // Unicode spaces take several bytes in UTF-8. `naechstes` moves `pos` forward.
    for (std::size_t pos = 0; pos < lokal.size();) {
        const char32_t c = core::utf8::naechstes(lokal, pos);
        if (platform::ist_leerraum(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == U'<' ||
            c == U'>' || c == U'"' || c == U'\\')
            return std::nullopt;
    }
    // The trimmed address keeps its upper and lower case; only the tenant is lowered.
    return std::string(adresse);
}

// The result is the complaint: none means the ID is well formed.
std::optional<std::string> ms_client_id_pruefen(const MsEinstellungen& e) {
    if (guid_pruefen(e.client_id)) return std::nullopt;
    const auto wert = core::utf8::trimmen(e.client_id);
    return "TARVEX_MS_CLIENT_ID ist keine Anwendungs-ID. Erwartet wird eine Kennung der Form "
           "11112222-bbbb-3333-cccc-4444dddd5555, gefunden wurde " +
           (wert.empty() ? std::string("nichts") : "'" + std::string(wert) + "'") + ".";
}

std::expected<MsAnmeldeVorbereitung, Anmeldefehler> microsoft_anmeldung_vorbereiten(
    const MsEinstellungen& e, std::optional<std::string_view> hinweis) {
    auto listener = rueckruf_listener_binden();
    if (!listener) return std::unexpected(listener.error());
    auto pkce = pkce_paar_erzeugen();
    auto state = zufaelliger_state();
    if (!pkce || !state) return std::unexpected(zufall_fehlt());
    // Must be built before the moves below, which empty `pkce` and `state`. On the error returns
    // above, the listener's destructor gives the port back.
    auto adresse =
        microsoft_autorisierungs_url(e, *pkce, redirect_fuer(*listener), *state, hinweis);
    return MsAnmeldeVorbereitung{std::move(*pkce), std::move(*state), std::move(adresse),
                                 std::move(*listener)};
}

std::expected<std::string, Anmeldefehler> microsoft_code_abwarten(
    MsAnmeldeVorbereitung& v, std::chrono::nanoseconds zeitlimit) {
    return auf_code_warten(v.listener, v.state, zeitlimit);
}

// `vorher` is null for a first sign-in and the earlier sign-in for a renewal. An answer may leave
// out the refresh token or the name on renewal, and the earlier values then stay. Without
// `vorher`, a missing refresh token is an error, since the sign-in could not be renewed later.
std::expected<Anmeldung, Anmeldefehler> anmeldung_aus_token_antwort(std::string_view body,
                                                                    std::int64_t jetzt,
                                                                    const Anmeldung* vorher) {
    const auto antwort = core::json::from_json<TokenAntwort>(body);
    // The reader's message alone: the body of a 2xx answer holds the tokens.
    if (!antwort)
        return std::unexpected(
            Anmeldefehler::unlesbar(lesefehler_ohne_werte(antwort.error().text())));
    Anmeldung a;
    if (antwort->refresh_token) {
        a.refresh_token = *antwort->refresh_token;
    } else if (vorher) {
        a.refresh_token = vorher->refresh_token;
    } else {
        return std::unexpected(Anmeldefehler::unlesbar(
            "Kein Aktualisierungs-Token in der Antwort. Fehlt `offline_access` in den Rechten?"));
    }
    if (auto name = antwort->id_token ? name_aus_id_token(*antwort->id_token) : std::nullopt)
        a.name = std::move(*name);
    else if (vorher)
        a.name = vorher->name;
    // Saturates instead of overflowing: a lifetime too large for milliseconds, or one whose sum
    // with `jetzt` would pass the limit, becomes the largest 64-bit value. Normally, with `jetzt`
    // at 1,000,000, a lifetime of 3,600 seconds gives 3,600,000 ms and an expiry of 4,600,000.
    // `jetzt` must not be negative, as it is compared as unsigned.
    constexpr auto grenze = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t dauer_ms =
        antwort->expires_in > grenze / 1000 ? grenze : antwort->expires_in * 1000;
    a.ablauf_ms = dauer_ms > grenze - static_cast<std::uint64_t>(jetzt)
                      ? std::numeric_limits<std::int64_t>::max()
                      : jetzt + static_cast<std::int64_t>(dauer_ms);
    a.access_token = antwort->access_token;
    return a;
}

std::expected<Anmeldung, Anmeldefehler> microsoft_token_anfrage(const MsAnmeldung& ms,
                                                                const Formularpaare& paare,
                                                                const Anmeldung* vorher) {
    // Taken before the request, so the time spent waiting for the answer shortens the computed
    // lifetime and never lengthens it.
    const auto jetzt = core::jetzt_ms();
    platform::HttpAnfrage anfrage;
    anfrage.methode = "POST";
    anfrage.url = microsoft_token_url(ms.einstellungen);
    anfrage.kopfzeilen = {{"Content-Type", "application/x-www-form-urlencoded"}};
    anfrage.body = formular_kodieren(paare);
    const auto antwort = ms.http.senden(anfrage);
    if (!antwort) {
        // A timeout gets its own text with the client's configured limit, cut to whole seconds.
        if (antwort.error().kind == platform::HttpFehler::Kind::Zeitlimit) {
            const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                               ms.http.optionen().gesamt_zeitlimit)
                               .count();
            return std::unexpected(Anmeldefehler::nicht_erreichbar(
                "Der Anmeldedienst hat innerhalb von " + std::to_string(s) +
                " Sekunden nicht geantwortet."));
        }
        return std::unexpected(Anmeldefehler::nicht_erreichbar(antwort.error().text()));
    }
    // Repaired before any use, because the body is parsed as JSON and parts of a refusal end up in
    // the error text.
    const auto body = core::utf8::reparieren(antwort->body);
    if (antwort->status < 200 || antwort->status > 299)
        return std::unexpected(abgelehnt_aus(antwort->status, body));
    return anmeldung_aus_token_antwort(body, jetzt, vorher);
}

std::expected<Anmeldung, Anmeldefehler> microsoft_code_einloesen(const MsAnmeldung& ms,
                                                                 const MsAnmeldeVorbereitung& v,
                                                                 std::string_view code) {
    const auto& e = ms.einstellungen;
    // The null `vorher` at the end makes a refresh token mandatory in this answer.
    return microsoft_token_anfrage(ms,
                                   {{"client_id", e.client_id},
                                    {"grant_type", "authorization_code"},
                                    {"code", std::string(code)},
                                    {"redirect_uri", redirect_fuer(v.listener)},
                                    {"code_verifier", v.pkce.verifier},
                                    {"scope", ms_scopes_text(e)}},
                                   nullptr);
}

std::expected<MsFreigabeVorbereitung, Anmeldefehler> microsoft_freigabe_vorbereiten(
    const MsEinstellungen& e, std::string_view admin_adresse) {
    auto listener = rueckruf_listener_binden();
    if (!listener) return std::unexpected(listener.error());
    auto state = zufaelliger_state();
    if (!state) return std::unexpected(zufall_fehlt());
    // The tenant is needed for the address, so an entry without a usable domain ends here, before
    // any browser is opened. The error carries the entry as it was typed.
    const auto mandant = mandant_aus_adresse(admin_adresse);
    if (!mandant) return std::unexpected(Anmeldefehler::kein_mandant(std::string(admin_adresse)));
    auto adresse = microsoft_freigabe_url(e, *mandant, redirect_fuer(*listener), *state);
    return MsFreigabeVorbereitung{std::move(*state), std::move(adresse), std::move(*listener)};
}

std::expected<void, Anmeldefehler> microsoft_freigabe_abwarten(MsFreigabeVorbereitung& v,
                                                               std::chrono::nanoseconds zeitlimit) {
    auto r = oauth_rueckruf_empfangen(v.listener, v.state, zeitlimit, seite_freigabe_fertig());
    if (!r) return std::unexpected(r.error());
    // The state can match and the callback still be of another kind, such as a sign-in code; that
    // does not count as consent.
    if (r->art != Rueckruf::Art::Freigabe)
        return std::unexpected(Anmeldefehler::fremder_rueckruf());
    return {};
}

// Both the kind and the text must fit, so a network error that happens to quote one of the numbers
// does not lead to a consent link.
bool microsoft_zustimmung_fehlt(const Anmeldefehler& f) {
    return f.art == Anmeldefehler::Art::Abgelehnt &&
           (f.beschreibung.find("AADSTS65001") != std::string::npos ||
            f.beschreibung.find("AADSTS90094") != std::string::npos);
}

std::optional<std::string> microsoft_freigabe_link(const MsEinstellungen& e, const Anmeldefehler& f,
                                                   std::optional<std::string_view> adresse) {
    if (!microsoft_zustimmung_fehlt(f) || !adresse) return std::nullopt;
    const auto mandant = mandant_aus_adresse(*adresse);
    if (!mandant) return std::nullopt;
    // This link leads to the configured `freigabe_ziel`, with a fixed state. No listener is bound
    // for it, so it can be opened on another machine and at a later time, unlike the address from
    // `microsoft_freigabe_vorbereiten`.
    return microsoft_freigabe_url(e, *mandant, e.freigabe_ziel, "tarvex-freigabe");
}

std::pair<std::string, std::optional<std::string>> anmeldefehler_mit_freigabelink(
    const Anmeldefehler& f, const MsEinstellungen& e, std::optional<std::string_view> adresse) {
    // The link is an extra: the error text is returned in every case, also when no tenant can be
    // derived.
    return {f.text(), microsoft_freigabe_link(e, f, adresse)};
}

}  // namespace kelvo::auth
