/*
 * Turns OAuth answers from a Kel server into a cached access token and a stored refresh token. A
 * sign-in starts with kel_server_code_einloesen; later callers ask kel_server_zugriffstoken, which
 * serves the cache or refreshes, and kel_server_oauth_widerrufen ends the sign-in. Code exchange
 * and refresh both send through kel_oauth_formular_senden and end in
 * kel_oauth_tokenantwort_verarbeiten, which updates store and cache. The access token lives only
 * in OAuthZugang::zustand, guarded by its mutex, while the refresh token sits in the
 * Anmeldespeicher under the server's address. Refreshes in separate processes are kept apart by a
 * lock file.
 */
#include "auth/kel_tokens.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <thread>

#include "auth/kel_adresse.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "platform/sperrdatei.hpp"
#include "platform/text.hpp"

namespace kelvo::auth {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUnlesbar =
    "Der Kel-Server hat die Anmeldung mit einer unlesbaren Antwort bestätigt.";
constexpr std::string_view kKurzlebig =
    "Der Kel-Server hat nur eine kurzlebige Anmeldung ausgestellt, die sich nicht erneuern "
    "lässt. Kelvo bräuchte damit alle paar Minuten eine neue Anmeldung.";
// Processes exclude each other only if they arrive at the same path, so this name is used in both
// folders that kel_server_sperrdatei can choose.
constexpr std::string_view kSperrname = "fenra-kelvo-kel-server-sign-in.lock";

// Shape of a successful token answer. Without expires_in, nutzungsdauer assumes a lifetime; a
// missing refresh_token is accepted on a refresh but not on a first sign-in.
struct Tokens {
    std::string access_token;
    std::string token_type;
    std::optional<std::uint64_t> expires_in;
    std::optional<std::string> refresh_token;
    static constexpr auto json_fields() {
        return core::json::record("Tokens",
                                  core::json::field("access_token", &Tokens::access_token),
                                  core::json::field("token_type", &Tokens::token_type),
                                  core::json::field("expires_in", &Tokens::expires_in),
                                  core::json::field("refresh_token", &Tokens::refresh_token));
    }
};

// Statuses that say nothing about the sign-in itself. Callers report them as keine_antwort and
// leave the stored refresh token alone, so a 503 can be retried, while a 400 is treated as the
// server's decision.
bool ist_keine_antwort(long status) { return status == 408 || status == 429 || status >= 500; }

// Seconds an access token is used: its lifetime within 10 s to 31 days (300 s
// when the server names none), less a quarter of it, at most 30 s.
std::chrono::seconds nutzungsdauer(std::optional<std::uint64_t> expires_in) {
    // Clamped first, so the subtraction below can neither underflow nor reach zero: 5 becomes 10,
    // less 10 / 4 = 2, which gives 8 s.
    const std::uint64_t l =
        expires_in ? std::clamp<std::uint64_t>(*expires_in, 10, 2'678'400) : 300;
    // The quarter matters for lifetimes under 120 s: 60 s gives 45 s of use, while 3600 s loses
    // just the 30 s cap and gives 3570 s.
    const std::uint64_t m = std::min<std::uint64_t>(l / 4, 30);
    return std::chrono::seconds(static_cast<std::int64_t>(l - m));
}

bool bearer(std::string_view t) { return platform::gleich_ohne_ascii_gross(t, "bearer"); }

// The server's own error text, if it is fit to show to the user. Anything else gives nullopt, and
// the caller falls back to a message built from the error code.
std::optional<std::string> beschreibung(const nlohmann::json& body) {
    if (!body.is_object()) return std::nullopt;
    const auto it = body.find("error_description");
    if (it == body.end() || !it->is_string()) return std::nullopt;
    const auto text = core::utf8::trimmen(it->get_ref<const std::string&>());
    // The limit counts characters, not bytes, so 300 umlauts (600 bytes in UTF-8) still pass.
    if (text.empty() || core::utf8::zeichen_zahl(text) > 300) return std::nullopt;
    // The loop has no step of its own: naechstes moves pos past the character it returns. One
    // control character (C0, DEL or C1), line breaks included, rejects the whole text.
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = core::utf8::naechstes(text, pos);
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return std::nullopt;
    }
    return std::string(text);
}

// The lock file, taken within 30 s; without a lock file the refresh goes on
// unlocked. False when another holder kept it for the whole time.
bool sperre_nehmen(std::optional<platform::Sperrdatei>& sperre, const std::filesystem::path& pfad) {
    auto datei = platform::Sperrdatei::oeffnen(pfad);
    if (!datei) return true;
    // Moved into the caller's optional so that the lock object outlives this function and stays
    // with the caller for the whole refresh.
    sperre = std::move(*datei);
    const auto frist = Uhr::now() + 30s;
    for (;;) {
        // Tried before the deadline is checked, so there is an attempt even if no time is left.
        if (sperre->versuchen()) return true;
        if (Uhr::now() >= frist) return false;
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace

// Path of the lock file, or nullopt if no suitable folder is found; a refresh then runs without a
// lock between processes.
std::optional<std::filesystem::path> kel_server_sperrdatei() {
    // The test for a leading slash also turns away an empty or relative value.
    if (const char* laufzeit = std::getenv("XDG_RUNTIME_DIR");
        laufzeit && *laufzeit == '/' && std::filesystem::is_directory(laufzeit))
        return std::filesystem::path(laufzeit) / kSperrname;
    std::error_code fehler;
    const auto tmp = std::filesystem::temp_directory_path(fehler);
    if (fehler) return std::nullopt;
    // The user id keeps users apart in a shared temp folder. The result of mkdir is ignored
    // because the folder usually exists from an earlier run; the check after it decides.
    const auto ordner = tmp / ("fenra-kelvo-" + std::to_string(::getuid()));
    ::mkdir(ordner.c_str(), 0700);
    // Ours alone: a folder that someone else made or opened is not used.
    struct stat st {};
    // lstat does not follow a symlink, so a link placed under this name fails the directory test.
    // Any group or other permission bit refuses the folder: 0755 & 077 is 055, 0700 & 077 is 0.
    if (::lstat(ordner.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return std::nullopt;
    return ordner / kSperrname;
}

std::expected<std::shared_ptr<OAuthZugang>, KelServerFehler> kel_oauth_zugang_bauen(
    std::string_view adresse, std::shared_ptr<Anmeldespeicher> speicher,
    std::optional<std::filesystem::path> sperrdatei) {
    auto server = kel_server_adresse_pruefen(adresse);
    if (!server) return std::unexpected(server.error());
    // Built before the server is moved into the result below, since it still reads *server.
    auto client = kel_server_http_client_bauen(*server);
    if (!client) return std::unexpected(client.error());
    auto z = std::make_shared<OAuthZugang>();
    z->server = std::move(*server);
    z->sperrdatei = std::move(sperrdatei);
    z->client = std::move(*client);
    z->speicher = std::move(speicher);
    return z;
}

// Has two layers of result: an error means the store could not be read, an empty optional that no
// refresh token is kept for this server. Callers must test both before using the value.
std::expected<std::optional<std::string>, KelServerFehler> kel_server_oauth_lesen(
    Anmeldespeicher& speicher, std::string_view server) {
    auto r = speicher.lesen(kKelOAuthDienst, server);
    if (!r) return std::unexpected(KelServerFehler::vorbereitung(kAnmeldespeicherNichtVerfuegbar));
    return std::move(*r);
}

std::expected<void, KelServerFehler> kel_server_oauth_ablegen(Anmeldespeicher& speicher,
                                                              std::string_view server,
                                                              std::string_view refresh_token) {
    if (!speicher.schreiben(kKelOAuthDienst, server, refresh_token))
        return std::unexpected(KelServerFehler::vorbereitung(kAnmeldungNichtAbgelegt));
    return {};
}

std::expected<void, KelServerFehler> kel_server_oauth_entfernen(Anmeldespeicher& speicher,
                                                                std::string_view server) {
    if (!speicher.entfernen(kKelOAuthDienst, server))
        return std::unexpected(KelServerFehler::vorbereitung(kAnmeldungNichtEntfernt));
    return {};
}

std::expected<std::pair<long, nlohmann::json>, KelServerFehler> kel_oauth_formular_senden(
    const OAuthZugang& zugang, std::string_view endpunkt, const Formularpaare& paare) {
    platform::HttpAnfrage anfrage;
    anfrage.methode = "POST";
    anfrage.url = std::string(endpunkt);
    anfrage.kopfzeilen = {{"Accept", "application/json"},
                          {"Content-Type", "application/x-www-form-urlencoded"}};
    anfrage.body = formular_kodieren(paare);
    anfrage.zeitlimit = 20s;
    auto a = kel_oauth_json_antwort_lesen(zugang.client, std::move(anfrage), 32768);
    if (!a) return std::unexpected(a.error());
    // The status is passed on for the caller to judge. A missing JSON value becomes null, which
    // fails the is_object tests made later on error bodies.
    return std::pair<long, nlohmann::json>(a->status, a->wert.value_or(nullptr));
}

// Judges a token answer for both grant types; erneuerung is true for a refresh. The cache changes
// only after a new refresh token has been stored, so a failed write leaves zustand as it was.
std::expected<std::string, KelServerFehler> kel_oauth_tokenantwort_verarbeiten(
    const OAuthZugang& zugang, OAuthZustand& zustand, long status, const nlohmann::json& body,
    bool erneuerung) {
    if (status == 200) {
        const auto tokens = core::json::from_value<Tokens>(body);
        if (!tokens || !bearer(tokens->token_type) ||
            !sichtbares_token_pruefen(tokens->access_token, 8192))
            return std::unexpected(KelServerFehler::antwortfehler(kUnlesbar));
        if (tokens->refresh_token) {
            if (!sichtbares_token_pruefen(*tokens->refresh_token, 1024))
                return std::unexpected(KelServerFehler::antwortfehler(kUnlesbar));
            // Stored before anything is cached: a token that cannot be kept is
            // handed back to the server rather than left valid there.
            if (auto r = kel_server_oauth_ablegen(*zugang.speicher, zugang.server,
                                                  *tokens->refresh_token);
                !r) {
                // The outcome of this revocation is dropped on purpose: the caller should learn of
                // the storage error that led here.
                if (zustand.auskunft && zustand.auskunft->revocation_endpoint)
                    (void)kel_oauth_formular_senden(zugang, *zustand.auskunft->revocation_endpoint,
                                                    {{"token", *tokens->refresh_token},
                                                     {"token_type_hint", "refresh_token"},
                                                     {"client_id", std::string(kKelClientId)}});
                return std::unexpected(r.error());
            }
        } else if (!erneuerung) {
            return std::unexpected(KelServerFehler::antwortfehler(kKurzlebig));
        }
        zustand.zugriffstoken = tokens->access_token;
        zustand.gueltig_bis = Uhr::now() + nutzungsdauer(tokens->expires_in);
        return tokens->access_token;
    }
    if (ist_keine_antwort(status)) return std::unexpected(KelServerFehler::keine_antwort());

    // Stays in place when the body names no usable error code, so the final message still reads
    // sensibly.
    std::string code = "ohne Angabe";
    if (body.is_object()) {
        const auto it = body.find("error");
        if (it != body.end() && it->is_string() &&
            sichtbares_token_pruefen(it->get_ref<const std::string&>(), 60))
            code = it->get<std::string>();
    }
    if (code == "invalid_grant") {
        zustand.zugriffstoken.reset();
        // On a refresh the rejected token is deleted, so the next attempt ends at the empty store
        // without asking the server. A rejected authorization code says nothing about a refresh
        // token stored earlier, which is therefore kept.
        if (erneuerung)
            if (auto r = kel_server_oauth_entfernen(*zugang.speicher, zugang.server); !r)
                return std::unexpected(r.error());
        return std::unexpected(KelServerFehler::schluessel_abgelehnt());
    }
    if (auto text = beschreibung(body))
        return std::unexpected(KelServerFehler::antwortfehler(*text));
    return std::unexpected(KelServerFehler::antwortfehler(
        "Der Kel-Server hat die Anmeldung abgelehnt (" + code + ")."));
}

std::expected<std::string, KelServerFehler> kel_server_code_einloesen(
    OAuthZugang& zugang, const KelAutorisierung& a, const Anmeldeauskunft& auskunft) {
    std::lock_guard lock(zugang.mutex);
    const auto antwort = kel_oauth_formular_senden(zugang, auskunft.token_endpoint,
                                                   {{"grant_type", "authorization_code"},
                                                    {"code", a.code},
                                                    {"code_verifier", a.code_verifier},
                                                    {"redirect_uri", a.redirect_uri},
                                                    {"client_id", std::string(kKelClientId)}});
    if (!antwort) return std::unexpected(antwort.error());
    // Set before the answer is processed, because the revocation after a failed write takes its
    // endpoint from here.
    zugang.zustand.auskunft = auskunft;
    return kel_oauth_tokenantwort_verarbeiten(zugang, zugang.zustand, antwort->first,
                                              antwort->second, false);
}

// Does not lock zugang.mutex itself; kel_server_zugriffstoken calls it with the mutex held.
std::expected<std::string, KelServerFehler> kel_server_token_erneuern(OAuthZugang& zugang,
                                                                      OAuthZustand& zustand) {
    if (!zustand.auskunft) {
        auto m = kel_oauth_metadaten_abrufen(zugang.server);
        if (!m) return std::unexpected(m.error());
        if (!*m) return std::unexpected(KelServerFehler::schluessel_abgelehnt());
        zustand.auskunft = std::move(**m);
    }
    // Declared at function scope so that the lock object lives until the answer is processed and a
    // rotated token is stored. In a narrower scope, another process could read the old token in
    // between.
    std::optional<platform::Sperrdatei> sperre;
    if (zugang.sperrdatei && !sperre_nehmen(sperre, *zugang.sperrdatei))
        return std::unexpected(KelServerFehler::keine_antwort());
    // Read only now, under the lock: another process may just have rotated it.
    const auto gespeichert = kel_server_oauth_lesen(*zugang.speicher, zugang.server);
    if (!gespeichert) return std::unexpected(gespeichert.error());
    if (!*gespeichert) return std::unexpected(KelServerFehler::schluessel_abgelehnt());
    const auto antwort = kel_oauth_formular_senden(zugang, zustand.auskunft->token_endpoint,
                                                   {{"grant_type", "refresh_token"},
                                                    {"refresh_token", **gespeichert},
                                                    {"client_id", std::string(kKelClientId)}});
    if (!antwort) return std::unexpected(antwort.error());
    return kel_oauth_tokenantwort_verarbeiten(zugang, zustand, antwort->first, antwort->second,
                                              true);
}

std::expected<std::string, KelServerFehler> kel_server_zugriffstoken(OAuthZugang& zugang) {
    // Held during the refresh too: threads that arrive meanwhile wait, then find the new token in
    // the cache instead of refreshing again.
    std::lock_guard lock(zugang.mutex);
    if (zugang.zustand.zugriffstoken && zugang.zustand.gueltig_bis > Uhr::now())
        return *zugang.zustand.zugriffstoken;
    return kel_server_token_erneuern(zugang, zugang.zustand);
}

// True only if the server confirmed with 200. False means that the sign-in was removed locally at
// most: nothing was stored, no revocation endpoint is known, or the server answered with another
// final status.
std::expected<bool, KelServerFehler> kel_server_oauth_widerrufen(OAuthZugang& zugang) {
    std::lock_guard lock(zugang.mutex);
    auto& zustand = zugang.zustand;
    const auto gespeichert = kel_server_oauth_lesen(*zugang.speicher, zugang.server);
    if (!gespeichert) return std::unexpected(gespeichert.error());
    if (!*gespeichert) {
        zustand.zugriffstoken.reset();
        return false;
    }
    std::optional<std::string> endpunkt;
    if (zustand.auskunft) {
        endpunkt = zustand.auskunft->revocation_endpoint;
    } else {
        auto m = kel_oauth_metadaten_abrufen(zugang.server);
        if (!m) return std::unexpected(m.error());
        if (*m) endpunkt = (*m)->revocation_endpoint;
    }
    if (!endpunkt) {
        zustand.zugriffstoken.reset();
        if (auto r = kel_server_oauth_entfernen(*zugang.speicher, zugang.server); !r)
            return std::unexpected(r.error());
        return false;
    }
    const auto antwort = kel_oauth_formular_senden(zugang, *endpunkt,
                                                   {{"token", **gespeichert},
                                                    {"token_type_hint", "refresh_token"},
                                                    {"client_id", std::string(kKelClientId)}});
    // Without a real answer the stored token is kept, since it is needed to try the revocation
    // again.
    if (!antwort || ist_keine_antwort(antwort->first))
        return std::unexpected(KelServerFehler::keine_antwort());
    // Any other status, such as 400, also ends the sign-in locally. The cached token goes first,
    // so it is gone even if removal from the store fails.
    zustand.zugriffstoken.reset();
    if (auto r = kel_server_oauth_entfernen(*zugang.speicher, zugang.server); !r)
        return std::unexpected(r.error());
    return antwort->first == 200;
}

}  // namespace kelvo::auth
