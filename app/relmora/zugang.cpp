/*
 * Signs the mailbox in to the relay by OAuth, keeps the refresh token in the keyring and hands out
 * access tokens. relmora_anmelden runs the browser exchange, relmora_zugriffstoken serves the
 * cached token or trades the stored refresh token for a new pair; both pass the answer through
 * relmora_anmeldeantwort_ablegen, which checks and stores it before it is used. Requests go out
 * through relmora_senden with one set of limits. relmora_zugriffstoken fills the cache itself,
 * whereas after a sign-in or a revocation the caller has to update it. relmora_einrichten takes
 * effect only before the first relmora_betrieb.
 */
#include "app/relmora/zugang.hpp"

#include <climits>
#include <condition_variable>
#include <mutex>

#include "auth/formular.hpp"
#include "auth/pkce.hpp"
#include "auth/rueckruf.hpp"
#include "auth/speicher.hpp"
#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/oeffnen.hpp"

#ifndef KELVO_RELMORA_ZUGRIFFSPRAEFIX
// Both prefixes can be set by the build. The token check derives the expected length from them, so
// a prefix may be longer or shorter.
#define KELVO_RELMORA_ZUGRIFFSPRAEFIX "rma"
#endif
#ifndef KELVO_RELMORA_ERNEUERUNGSPRAEFIX
#define KELVO_RELMORA_ERNEUERUNGSPRAEFIX "rmrt"
#endif

namespace kelvo::app {

namespace {

using nlohmann::json;

constexpr std::string_view kTokenPfad = "api/mailbox/oauth/token";
constexpr std::string_view kWiderrufPfad = "api/mailbox/oauth/revoke";
constexpr std::string_view kPortalPfad = "portal/oauth/authorize";
constexpr std::size_t kOauthHoechstens = 32'000;
// 366 days and 60 s: the longest consent a token answer may name.
constexpr std::int64_t kLaengsteZustimmung = 31'622'460;
// Seconds before its end at which an access token already counts as used up, so that it does not
// run out during a request.
constexpr std::int64_t kRand = 60;

constexpr std::string_view kUngueltigeDauer = "Ungültige Gültigkeitsdauer.";
constexpr std::string_view kUngueltigeAntwort = "Ungültige Anmeldeantwort.";
constexpr std::string_view kUngueltigerPfad = "Ungültiger API-Pfad.";
constexpr std::string_view kGespeichertUngueltig = "Gespeicherte Anmeldung ungültig.";
constexpr std::string_view kGespeichertNeuVerbinden =
    "Gespeicherte Anmeldung ungültig. Bitte neu verbinden.";
constexpr std::string_view kRueckrufFremd =
    "Der Rückruf gehört nicht zu dieser Anmeldung und wurde verworfen.";

std::string text(std::string_view t) { return std::string(t); }

using core::json::text_oder_leer;

// What is kept between program starts: the server address, the refresh token and the end of the
// consent as the relay wrote it. The access token is not part of it.
struct Zugang {
    std::string server;
    std::string refresh;
    std::string until;
};

// The stored text: exactly three strings, written in this order.
std::string zugang_schreiben(const Zugang& z) {
    nlohmann::ordered_json o;
    o["server"] = z.server;
    o["refresh"] = z.refresh;
    o["until"] = z.until;
    return o.dump();
}

// Reads what zugang_schreiben wrote. A missing member or one that is not a string makes the whole
// entry invalid; further members are ignored.
std::optional<Zugang> zugang_parsen(std::string_view text) {
    auto wert = core::json::parse_ohne_doppelte(text);
    if (!wert || !wert->is_object()) return std::nullopt;
    Zugang z;
    // The pairs point into `z`, so the loop fills it in place; a half-filled `z` is never
    // returned.
    for (auto [schluessel, ziel] :
         {std::pair{"server", &z.server}, std::pair{"refresh", &z.refresh},
          std::pair{"until", &z.until}}) {
        auto it = wert->find(schluessel);
        if (it == wert->end() || !it->is_string()) return std::nullopt;
        *ziel = it->get<std::string>();
    }
    return z;
}

// Unix seconds. A clock set in `uhr` replaces the system time and has to return seconds too.
std::int64_t jetzt(const Relmorabetrieb& r) { return r.uhr ? r.uhr() : core::jetzt_ms() / 1000; }

// A Unix second of an RFC 3339 text (floor of its millisecond).
std::optional<std::int64_t> rfc3339_sekunden(std::string_view text) {
    auto ms = core::iso_zeit_zu_ms(text);
    if (!ms) return std::nullopt;
    // Integer division rounds towards zero, which would be too late before 1970. -1500 ms gives
    // -((1500 + 999) / 1000) = -2, where plain division gives -1; 1500 ms gives 1.
    return *ms >= 0 ? *ms / 1000 : -((-*ms + 999) / 1000);
}

std::expected<void, std::string> speicher_schreiben(Relmorabetrieb& r, std::string_view dienst,
                                                    std::string_view geheimnis) {
    auto s =
        auth::anmeldespeicher_schreiben(*r.schluesselbund, dienst, kRelmoraBenutzer, geheimnis);
    if (!s) return std::unexpected(auth::anmeldefehler_text(s.error()));
    return {};
}

// Both names are tried; the former name's failure is the one reported.
std::expected<void, std::string> speicher_mit_altname_entfernen(Relmorabetrieb& r) {
    auto alt =
        auth::anmeldespeicher_entfernen(*r.schluesselbund, kRelmoraAlterDienst, kRelmoraBenutzer);
    auto neu = auth::anmeldespeicher_entfernen(*r.schluesselbund, kRelmoraDienst, kRelmoraBenutzer);
    if (!alt) return std::unexpected(auth::anmeldefehler_text(alt.error()));
    if (!neu) return std::unexpected(auth::anmeldefehler_text(neu.error()));
    return {};
}

std::expected<std::string, std::string> pfad_aufloesen(const core::Url& basis,
                                                       std::string_view pfad) {
    auto url = core::Url::lesen(pfad, basis);
    if (!url) return std::unexpected(text(kUngueltigerPfad));
    return url->text();
}

json widerrufkoerper(std::string_view token) {
    return json{{"client_id", kRelmoraClient}, {"token", token}};
}

constexpr std::string_view kHex = "0123456789abcdefABCDEF";

// A JSON integer member within the signed 64-bit range; none for anything else.
std::optional<std::int64_t> ganzzahl(const json& objekt, std::string_view schluessel) {
    if (!objekt.is_object()) return std::nullopt;
    auto it = objekt.find(schluessel);
    if (it == objekt.end() || !it->is_number_integer()) return std::nullopt;
    // Such a value does not fit the signed type: 9223372036854775808 would come out negative.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
    return it->get<std::int64_t>();
}

}  // namespace

Relmoratokenform relmora_tokenform_dieser_fassung() {
    return {KELVO_RELMORA_ZUGRIFFSPRAEFIX, KELVO_RELMORA_ERNEUERUNGSPRAEFIX};
}

// Rests for `dauer` and returns true, or returns false once a stop is requested. The predicate is
// always false, so a spurious wake-up does not shorten the rest; the stop token itself wakes the
// wait.
bool relmora_rasten(std::stop_token stopp, std::chrono::seconds dauer) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    (void)cv.wait_for(lock, stopp, dauer, [] { return false; });
    return !stopp.stop_requested();
}

Relmorabetrieb::Relmorabetrieb(std::shared_ptr<platform::Schluesselbund> speicher)
    : schluesselbund(std::move(speicher)), browser([](const std::string& adresse) {
          auto o = platform::url_im_standardprogramm_oeffnen(adresse);
          if (!o) return std::expected<void, std::string>(std::unexpected(o.error().text()));
          return std::expected<void, std::string>();
      }) {}

namespace {

// A static inside a function exists from its first use, whatever the order in which other statics
// are built. It stays empty until relmora_einrichten fills it.
std::shared_ptr<platform::Schluesselbund>& start_schluesselbund() {
    static std::shared_ptr<platform::Schluesselbund> speicher;
    return speicher;
}

}  // namespace

void relmora_einrichten(std::shared_ptr<platform::Schluesselbund> speicher) {
    start_schluesselbund() = std::move(speicher);
}

// Built once, on the first call, with the keyring set by then. The Secret Service is asked for
// only if none was set; a later relmora_einrichten no longer changes this object.
Relmorabetrieb& relmora_betrieb() {
    static Relmorabetrieb betrieb(start_schluesselbund()
                                      ? start_schluesselbund()
                                      : platform::schluesselbund_secret_service());
    return betrieb;
}

// Sends one request and sorts failures into Relmorafehlschlag. An HTTP status such as 404 is no
// failure here: it comes back as an answer for the caller to judge.
std::expected<platform::HttpAntwort, Relmorafehler> relmora_senden(const core::Url& basis,
                                                                   const Relmoraanfrage& anfrage) {
    platform::HttpOptionen o;
    o.verbindungs_zeitlimit = std::chrono::seconds(8);
    o.gesamt_zeitlimit = std::chrono::seconds(20);
    // A redirect is handed back as an answer. Following it could carry a token to an address the
    // user never entered.
    o.weiterleitungen_folgen = false;
    o.nur_https = true;
    o.komprimierung_anbieten = false;
    o.max_antwort_bytes = anfrage.hoechstens;
    auto klient = platform::HttpKlient::neu(std::move(o));
    using F = Relmorafehlschlag;
    if (!klient) return std::unexpected(Relmorafehler{F::Klient});
    // Paths are given relative to the server. By the rules of URL resolution an absolute address
    // in `pfad` would replace `basis`.
    auto url = core::Url::lesen(anfrage.pfad, basis);
    if (!url) return std::unexpected(Relmorafehler{F::Pfad});
    platform::HttpAnfrage a;
    a.methode = anfrage.post ? "POST" : "GET";
    a.url = url->text();
    a.kopfzeilen = anfrage.kopfzeilen;
    // The content type is added together with the body, so callers leave it out of their own
    // headers.
    if (anfrage.body) {
        a.kopfzeilen.emplace_back("Content-Type", "application/json");
        a.body = anfrage.body->dump();
    }
    auto antwort = klient->senden(a);
    if (!antwort) {
        using K = platform::HttpFehler::Kind;
        const auto& f = antwort.error();
        // A status exists only once the answer has begun; otherwise 0 stands for none.
        const long status = f.antwort_begonnen ? f.status : 0;
        // Has to be tested before the begun answer below, since an answer that grows too large has
        // begun as well and would be reported as unreadable.
        if (f.kind == K::ZuGross) return std::unexpected(Relmorafehler{F::ZuGross, status});
        if (f.kind == K::UngueltigeAdresse) return std::unexpected(Relmorafehler{F::Pfad});
        // An answer that broke off differs from an unreachable relay: the request may already have
        // taken effect there.
        if (f.antwort_begonnen || f.kind == K::Empfang)
            return std::unexpected(Relmorafehler{F::Lesen, status});
        return std::unexpected(Relmorafehler{F::Unerreichbar});
    }
    return std::move(*antwort);
}

std::string relmora_api_fehlertext(Relmorafehlschlag f) {
    switch (f) {
        case Relmorafehlschlag::Klient:
            return "Verbindung konnte nicht vorbereitet werden.";
        case Relmorafehlschlag::Pfad:
            return text(kUngueltigerPfad);
        case Relmorafehlschlag::Unerreichbar:
            return "Relmora ist nicht erreichbar. Serveradresse und Verbindung prüfen.";
        case Relmorafehlschlag::Lesen:
            return "Antwort konnte nicht gelesen werden.";
        case Relmorafehlschlag::ZuGross:
            return "Die Antwort von Relmora ist zu groß.";
    }
    // For a value outside the enum. The switch has no default, so the compiler can warn when a new
    // failure kind gets no text.
    return "Antwort konnte nicht gelesen werden.";
}

// Takes the request by value because it adds headers to it. The token goes to the server stored
// beside it, so the two cannot be mixed up by a caller.
std::expected<platform::HttpAntwort, Relmorafehler> relmora_api_senden(
    const RelmoraZugriff& zugriff, Relmoraanfrage anfrage) {
    anfrage.kopfzeilen.emplace_back("Authorization", "Bearer " + zugriff.access_token);
    anfrage.kopfzeilen.emplace_back("Accept", "application/json");
    return relmora_senden(zugriff.server, anfrage);
}

// Accepts the prefix followed by exactly 64 hex digits in either case; with "rma" that is 67
// characters. The length test comes first and keeps the later substr in range.
bool relmora_tokenform_pruefen(std::string_view token, std::string_view praefix) {
    if (token.size() != praefix.size() + 64 || !token.starts_with(praefix)) return false;
    return token.substr(praefix.size()).find_first_not_of(kHex) == std::string_view::npos;
}

bool relmora_refresh_token_pruefen(const Relmoratokenform& form, std::string_view token) {
    return relmora_tokenform_pruefen(token, form.erneuerung);
}

// Accepts an HTTPS origin, with or without a port, and nothing beyond it. The API paths are
// resolved against this address, so a path, query or login in it would not belong to them. Stored
// addresses pass through the same check when they are read back.
std::expected<core::Url, std::string> relmora_serveradresse_pruefen(std::string_view adresse) {
    auto url = core::Url::pruefen(adresse);
    constexpr std::string_view kNurUrsprung =
        "Bitte die HTTPS-Serveradresse ohne Pfad, Zugangsdaten oder Parameter eingeben.";
    if (!url) {
        // A different scheme gets the hint about the expected form, because the address as such
        // can be well-formed.
        if (url.error() == core::UrlFehler::AnderesSchema)
            return std::unexpected(text(kNurUrsprung));
        return std::unexpected(text("Ungültige Serveradresse."));
    }
    if (url->schema() != "https" || url->host().empty() || !url->benutzer().empty() ||
        !url->passwort().empty() || url->query() || url->fragment() || url->pfad() != "/")
        return std::unexpected(text(kNurUrsprung));
    return std::move(*url);
}

Relmoraergebnis relmora_oauth_anfrage(const core::Url& basis, std::string_view pfad,
                                      const json& body) {
    auto antwort = relmora_senden(basis, {.post = true,
                                          .pfad = std::string(pfad),
                                          .kopfzeilen = {{"Accept", "application/json"}},
                                          .body = body,
                                          .hoechstens = kOauthHoechstens});
    if (!antwort) {
        switch (antwort.error().art) {
            case Relmorafehlschlag::Klient:
                return std::unexpected(text("Verbindung nicht verfügbar."));
            case Relmorafehlschlag::Pfad:
                return std::unexpected(text(kUngueltigerPfad));
            case Relmorafehlschlag::Unerreichbar:
                return std::unexpected(
                    text("Relmora ist nicht erreichbar. Bitte erneut versuchen."));
            case Relmorafehlschlag::Lesen:
                return std::unexpected(text("Antwort nicht lesbar."));
            case Relmorafehlschlag::ZuGross:
                return std::unexpected(text(kUngueltigeAntwort));
        }
    }
    // Parsed before the status is looked at: an HTML error page from a server without these paths
    // is reported as missing OAuth, not as a refused sign-in. An empty body fails here too, so a
    // revocation also has to be answered with JSON.
    auto wert = core::json::parse_ohne_doppelte(antwort->body);
    if (!wert) return std::unexpected(text("OAuth ist auf diesem Relmora noch nicht verfügbar."));
    if (antwort->status >= 200 && antwort->status <= 299) return std::move(*wert);
    // The OAuth error code for a grant that no longer holds. Signing in anew is the remedy, so it
    // gets its own text; other refusals show just their status.
    if (text_oder_leer(*wert, "error") == "invalid_grant")
        return std::unexpected(text(
            "Die Bestätigung ist abgelaufen oder wurde widerrufen. Bitte unter Einstellungen → "
            "Spamfilter erneut anmelden."));
    return std::unexpected("Anmeldung abgelehnt (HTTP " + std::to_string(antwort->status) + ").");
}

// Checks a token answer without touching cache or keyring; the time comes in as a parameter, so
// the result depends on the arguments alone.
std::expected<Tokenantwort, std::string> relmora_tokenantwort_pruefen(const Relmoratokenform& form,
                                                                      const core::Url& basis,
                                                                      const json& antwort,
                                                                      std::uint64_t verbindung,
                                                                      std::int64_t jetzt_s) {
    const std::string access = text_oder_leer(antwort, "access_token");
    const std::string refresh = text_oder_leer(antwort, "refresh_token");
    const std::string ende_text = text_oder_leer(antwort, "confirmation_expires_at");
    auto ende = rfc3339_sekunden(ende_text);
    if (!ende) return std::unexpected(text(kUngueltigeDauer));
    auto dauer = ganzzahl(antwort, "expires_in");
    // The range is checked before the value is added to the current time below, so that sum cannot
    // be pushed far off by the relay.
    if (!dauer || *dauer < 1 || *dauer > 3600) return std::unexpected(text(kUngueltigeDauer));
    if (!relmora_tokenform_pruefen(access, form.zugriff) ||
        !relmora_refresh_token_pruefen(form, refresh))
        return std::unexpected(text(kUngueltigeAntwort));
    // The consent must lie ahead and within the longest allowed span. The difference is formed
    // only after the first test, so it is positive.
    if (*ende <= jetzt_s || *ende - jetzt_s > kLaengsteZustimmung)
        return std::unexpected(text(kUngueltigeAntwort));
    // The token never outlasts the consent: at 1000 with a lifetime of 3600, a consent until 2500
    // gives 2500, one until 10000 gives 4600.
    return Tokenantwort{.zugang = zugang_schreiben({basis.text(), refresh, ende_text}),
                        .zugriff = {.gueltig_bis = std::min(*ende, jetzt_s + *dauer),
                                    .server = basis,
                                    .access_token = access,
                                    .confirmation_expires_at = ende_text,
                                    .verbindung = verbindung}};
}

// Stores the new refresh token before the access is handed over. If the keyring refuses, the
// caller gets an error and no access that would be lost with the next start. Putting it into the
// cache is left to the caller.
std::expected<RelmoraZugriff, std::string> relmora_anmeldeantwort_ablegen(
    Relmorabetrieb& r, const core::Url& basis, const json& antwort, std::uint64_t verbindung) {
    auto t = relmora_tokenantwort_pruefen(r.tokenform, basis, antwort, verbindung, jetzt(r));
    if (!t) return std::unexpected(std::move(t.error()));
    if (auto s = speicher_schreiben(r, kRelmoraDienst, t->zugang); !s)
        return std::unexpected(std::move(s.error()));
    return std::move(t->zugriff);
}

std::expected<std::optional<std::string>, std::string> relmora_zugang_lesen(Relmorabetrieb& r) {
    auto neu = auth::anmeldespeicher_lesen(*r.schluesselbund, kRelmoraDienst, kRelmoraBenutzer);
    if (!neu) return std::unexpected(auth::anmeldefehler_text(neu.error()));
    // The current name wins; the former one is then not even looked up.
    if (*neu) return std::move(*neu);
    auto alt =
        auth::anmeldespeicher_lesen(*r.schluesselbund, kRelmoraAlterDienst, kRelmoraBenutzer);
    if (!alt) return std::unexpected(auth::anmeldefehler_text(alt.error()));
    // Neither name has an entry: an empty optional, which means not signed in and is no error.
    if (!*alt) return std::optional<std::string>();
    // Moves an entry from the former name. Writing comes before removing, so a failure in between
    // leaves two copies instead of none, and the next read finds the new one.
    if (auto s = speicher_schreiben(r, kRelmoraDienst, **alt); !s)
        return std::unexpected(std::move(s.error()));
    auto weg =
        auth::anmeldespeicher_entfernen(*r.schluesselbund, kRelmoraAlterDienst, kRelmoraBenutzer);
    if (!weg) return std::unexpected(auth::anmeldefehler_text(weg.error()));
    return std::move(*alt);
}

std::expected<RelmoraZugriff, std::string> relmora_zugriffstoken(Relmorabetrieb& r) {
    // The cache stays locked through the keyring access and the request. Two callers therefore
    // cannot spend the same refresh token; the second waits and finds the fresh access. Nothing
    // called from here may take this lock again.
    auto cache = r.zugriff_cache.sperren();
    if (!cache) return std::unexpected(text(kRelmoraCacheVergiftet));
    auto& zugriff = **cache;
    const std::int64_t nun = jetzt(r);
    // An access valid until 1000 is served at 939 (1000 > 999) and renewed at 940 (1000 > 1000 is
    // false). One without an end is always served.
    if (zugriff && (!zugriff->gueltig_bis || *zugriff->gueltig_bis > nun + kRand)) return *zugriff;
    auto gespeichert = relmora_zugang_lesen(r);
    if (!gespeichert) return std::unexpected(std::move(gespeichert.error()));
    if (!*gespeichert) return std::unexpected(text(kRelmoraNichtVerbunden));
    auto zugang = zugang_parsen(**gespeichert);
    if (!zugang) return std::unexpected(text(kGespeichertNeuVerbinden));
    auto bis = rfc3339_sekunden(zugang->until);
    if (!bis) return std::unexpected(text(kGespeichertUngueltig));
    // An expired consent is refused here, without a request to the relay.
    if (*bis <= nun)
        return std::unexpected(
            text("Die Bestätigung für Relmora ist abgelaufen. Bitte unter Einstellungen → "
                 "Spamfilter erneut im Browser bestätigen."));
    auto basis = relmora_serveradresse_pruefen(zugang->server);
    if (!basis) return std::unexpected(std::move(basis.error()));
    auto antwort = relmora_oauth_anfrage(*basis, kTokenPfad,
                                         json{{"client_id", kRelmoraClient},
                                              {"grant_type", "refresh_token"},
                                              {"refresh_token", zugang->refresh}});
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    // A refresh continues the same connection and keeps its number, so actions from a list already
    // shown still match. With an empty cache there is no number to keep and a new one is drawn.
    const std::uint64_t nummer = zugriff ? zugriff->verbindung : r.neue_verbindung();
    auto neu = relmora_anmeldeantwort_ablegen(r, *basis, *antwort, nummer);
    if (!neu) return std::unexpected(std::move(neu.error()));
    // Changed only after the new refresh token is stored; on an earlier failure the old entry and
    // its number remain.
    zugriff = *neu;
    return std::move(*neu);
}

// Runs the whole browser sign-in and blocks until the callback arrives or its time limit ends. The
// former sign-in stays untouched until the relay has answered the code exchange, so a cancelled
// attempt costs nothing.
std::expected<RelmoraZugriff, std::string> relmora_anmelden(Relmorabetrieb& r,
                                                            std::string_view server) {
    auto basis = relmora_serveradresse_pruefen(server);
    if (!basis) return std::unexpected(std::move(basis.error()));
    auto pkce = auth::pkce_paar_erzeugen();
    // The second pair serves as a source of randomness: its verifier becomes the `state`, its
    // challenge is not used.
    auto state = auth::pkce_paar_erzeugen();
    if (!pkce || !state) return std::unexpected(text(auth::kZufallFehlt));
    // Bound before the browser opens, because the address needs the port and the callback may come
    // at once.
    auto lauscher = auth::rueckruf_listener_binden();
    if (!lauscher) return std::unexpected(text("Anmelderückruf konnte nicht gestartet werden."));
    const std::string rueckruf =
        "http://127.0.0.1:" + std::to_string(auth::rueckruf_port(*lauscher)) + "/";
    auto portal = pfad_aufloesen(*basis, kPortalPfad);
    if (!portal) return std::unexpected(std::move(portal.error()));
    const std::string adresse = *portal + "?" +
                                auth::formular_kodieren({{"client_id", std::string(kRelmoraClient)},
                                                         {"response_type", "code"},
                                                         {"scope", "mailbox"},
                                                         {"redirect_uri", rueckruf},
                                                         {"state", state->verifier},
                                                         {"code_challenge", pkce->challenge},
                                                         {"code_challenge_method", "S256"}});
    if (!r.browser || !r.browser(adresse))
        return std::unexpected(text("Browser konnte nicht geöffnet werden."));
    auto ruf = auth::oauth_rueckruf_empfangen(*lauscher, state->verifier, r.rueckruf_zeitlimit,
                                              relmora_seite_fertig());
    if (!ruf) return std::unexpected(auth::anmeldefehler_text(ruf.error()));
    if (ruf->art != auth::Rueckruf::Art::Code) return std::unexpected(text(kRueckrufFremd));
    // The verifier matches the challenge sent to the portal, and `redirect_uri` has to be the same
    // text as there, as OAuth demands.
    auto antwort = relmora_oauth_anfrage(*basis, kTokenPfad,
                                         json{{"client_id", kRelmoraClient},
                                              {"grant_type", "authorization_code"},
                                              {"code", ruf->code},
                                              {"code_verifier", pkce->verifier},
                                              {"redirect_uri", rueckruf}});
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    // Taken from the raw answer before it is checked, so the grant can still be revoked when
    // another part of the answer is refused.
    const std::string neues_refresh = text_oder_leer(*antwort, "refresh_token");
    // Just an initial value; both branches below overwrite it.
    std::expected<RelmoraZugriff, std::string> ergebnis = std::unexpected(std::string());
    // The former grant must go before the new one is stored. relmora_widerrufen works on whatever
    // the keyring holds, so in the opposite order it would revoke and delete the new sign-in.
    if (auto alt = relmora_widerrufen(r); !alt)
        ergebnis = std::unexpected(std::move(alt.error()));
    else
        ergebnis = relmora_anmeldeantwort_ablegen(r, *basis, *antwort, r.neue_verbindung());
    // A new grant that cannot be kept must not stay open on the relay.
    if (!ergebnis && relmora_refresh_token_pruefen(r.tokenform, neues_refresh))
        (void)relmora_oauth_anfrage(*basis, kWiderrufPfad, widerrufkoerper(neues_refresh));
    return ergebnis;
}

// Ends the stored sign-in at the relay and then in the keyring. If the request fails the entry
// stays, since without its refresh token the grant could no longer be revoked. The access cache is
// not touched.
std::expected<void, std::string> relmora_widerrufen(Relmorabetrieb& r) {
    auto gespeichert = relmora_zugang_lesen(r);
    if (!gespeichert) return std::unexpected(std::move(gespeichert.error()));
    // Nothing stored counts as success, so callers need not ask first whether there is a sign-in.
    if (!*gespeichert) return {};
    auto zugang = zugang_parsen(**gespeichert);
    if (!zugang) return std::unexpected(text(kGespeichertUngueltig));
    auto basis = relmora_serveradresse_pruefen(zugang->server);
    if (!basis) return std::unexpected(std::move(basis.error()));
    if (auto w = relmora_oauth_anfrage(*basis, kWiderrufPfad, widerrufkoerper(zugang->refresh)); !w)
        return std::unexpected(std::move(w.error()));
    return speicher_mit_altname_entfernen(r);
}

// Describes the sign-in from the keyring and the clock alone. No request is sent, so a grant
// revoked at the relay still shows as "verbunden" here.
Relmoraergebnis relmora_zustand(Relmorabetrieb& r) {
    auto gespeichert = relmora_zugang_lesen(r);
    if (!gespeichert) return std::unexpected(std::move(gespeichert.error()));
    if (!*gespeichert) return json{{"zustand", "getrennt"}};
    auto zugang = zugang_parsen(**gespeichert);
    if (!zugang) return std::unexpected(text(kGespeichertNeuVerbinden));
    auto bis = rfc3339_sekunden(zugang->until);
    if (!bis) return std::unexpected(text(kGespeichertUngueltig));
    const std::int64_t nun = jetzt(r);
    // Cut off at 0 once the consent is over. The days below are rounded up: 1 s left gives 1,
    // 86400 s gives 1, 86401 s gives 2, and 0 stays 0.
    const std::int64_t rest = *bis > nun ? *bis - nun : 0;
    return json{{"zustand", *bis > nun ? "verbunden" : "abgelaufen"},
                {"server", zugang->server},
                {"confirmation_expires_at", zugang->until},
                {"verbleibende_tage", static_cast<std::uint64_t>((rest + 86'399) / 86'400)}};
}

// The page the browser shows after the callback. Its styles are inline, so it loads nothing
// further from the listener.
std::string relmora_seite_fertig() {
    return "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Fenra Kelvo"
           "</title></head><body style=\"margin:0;min-height:100vh;display:flex;flex-direction:"
           "column;align-items:center;justify-content:center;font-family:system-ui,sans-serif\">"
           "<h1 style=\"font-size:1.25rem\">Anmeldung abgeschlossen</h1><p style=\"color:#666\">"
           "Sie können dieses Fenster schliessen und zu Fenra Kelvo zurückkehren.</p></body>"
           "</html>";
}

}  // namespace kelvo::app
