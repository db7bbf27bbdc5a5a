/*
 * Connects a mailbox over IMAP as the main account and rebuilds its provider later from the stored
 * secrets. A connect normalises and checks the address, tries the servers without holding the
 * core, and only then goes through einsetzen, which stores the secrets, exchanges the main core
 * and restarts the account tasks. The helpers in verbinden take the protocol name and the build
 * and save steps as arguments, so they are not tied to IMAP. Failures travel up as German
 * sentences for the user.
 */
#include "app/konten/standardkonto.hpp"

#include <algorithm>
#include <array>
#include <future>
#include <mutex>

#include "app/konten/imap_einstellungen.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/kontenstart.hpp"
#include "app/konten/postwache.hpp"
#include "auth/speicher.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "standards/dav/pruefen.hpp"
#include "standards/mail/adapter.hpp"
#include "store/konten.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAdresseUnvollstaendig =
    "Bitte eine vollständige E-Mail-Adresse eintragen.";
constexpr std::string_view kAnderesZugang =
    "Diese Adresse ist bereits mit einem anderen Zugang verbunden. Bitte zuerst dessen lokale "
    "Verbindung entfernen.";
constexpr std::string_view kSmtpFehlgeschlagen =
    "SMTP: Verbindung oder Anmeldung fehlgeschlagen. Server, Verschlüsselung und Zugang prüfen.";

// Begins with a space because it is appended directly to a finished sentence.
constexpr std::string_view kSmtpPorts = " Üblich sind 465 für SSL/TLS und 587 für STARTTLS.";

// The check's sentence: the case by name where libcurl's code tells it,
// the combined text where it does not. libcurl's own text is never shown.
std::string smtp_pruefungstext(const platform::SmtpFehler& f, platform::SmtpSicherheit sicherheit) {
    using G = platform::SmtpFehler::Grund;
    using K = platform::SmtpFehler::Kind;
    // The kind is asked before the reason, so a refused reply or a missing sign-in decides the
    // text whatever reason is set. KeineAnmeldung is the one case that passes on the error's own
    // text.
    if (f.kind == K::Abgelehnt) return "SMTP antwortet nicht.";
    if (f.kind == K::KeineAnmeldung) return f.text();
    if (f.kind == K::Anmeldung || f.grund == G::anmeldung)
        return "SMTP: Der Server hat die Anmeldung abgelehnt. Benutzername und Kennwort prüfen.";
    if (f.grund == G::kein_smtp)
        return "Auf diesem Port meldet sich kein SMTP-Server." + std::string(kSmtpPorts);
    if (f.grund == G::klartext_statt_tls)
        return "Dieser SMTP-Port erwartet STARTTLS statt SSL/TLS." + std::string(kSmtpPorts);
    // A port with SSL/TLS waits silently for our handshake.
    if (f.grund == G::stumm && sicherheit == platform::SmtpSicherheit::starttls)
        return "Vom Server kam kein SMTP-Gruß: dieser Port erwartet wohl SSL/TLS statt STARTTLS." +
               std::string(kSmtpPorts);
    if (f.grund == G::verweigert)
        return "SMTP: Auf diesem Port nimmt der Server keine Verbindung an. Server und Port "
               "prüfen.";
    if (f.grund == G::name_unbekannt)
        return "SMTP: Den Server gibt es unter diesem Namen nicht. Den Servernamen prüfen.";
    // Reached by every remaining reason, also by a silent server when SSL/TLS was set, since the
    // STARTTLS hint above would be wrong there.
    return std::string(kSmtpFehlgeschlagen);
}

// Builds the transport from the adapter and tests it. The settings only choose the wording of a
// failure: tls maps to SSL/TLS, every other value is worded as STARTTLS.
std::expected<void, std::string> smtp_pruefen(const mail::ImapAdapter& anbieter,
                                              const mail::Einstellungen& einstellungen) {
    auto smtp = mail::smtp_transport_bauen(anbieter);
    if (!smtp) return std::unexpected(smtp.error().text());
    if (auto r = smtp->testen(); !r)
        return std::unexpected(
            smtp_pruefungstext(r.error(), einstellungen.smtp.sicherheit == mail::Sicherheit::tls
                                              ? platform::SmtpSicherheit::tls
                                              : platform::SmtpSicherheit::starttls));
    return {};
}

// Wraps a text as the error of imap_verbinden; the second field stays empty on all its paths.
std::unexpected<VerbindungsfehlerDto> fehler(std::string text) {
    return std::unexpected(VerbindungsfehlerDto{std::move(text), std::nullopt});
}

// The place of the secrets in the sign-in store. einsetzen writes and gespeicherte_geheimnisse
// reads through it, so both use the same service name and store; a change here makes secrets
// already stored unfindable.
auth::Anmeldeablage ablage(const auth::MsAnmeldung& ms) {
    return {std::string(auth::kAnmeldeDienst), ms.anmeldespeicher};
}

}  // namespace

// Gives the form in which adresse_pruefen hands the address on as the account id; access check,
// secrets and settings are all keyed by that result.
std::string adresse_normalisieren(std::string_view adresse) {
    return core::klein(core::utf8::trimmen(adresse));
}

namespace verbinden {

// Answers the normalised address, which callers must use from then on instead of their input. The
// last "@" counts: "a@b@c" passes with its split at index 3, while "@b" (index 0) and "a@"
// (nothing behind it) are refused. The set of forbidden characters carries its length 4 because it
// starts with a NUL, which would otherwise end the literal at once and leave the set empty.
std::expected<std::string, std::string> adresse_pruefen(std::string_view adresse) {
    std::string konto = adresse_normalisieren(adresse);
    const auto at = konto.rfind('@');
    // Nothing before or after the last "@" can never receive or send.
    if (at == std::string::npos || at == 0 || at + 1 == konto.size() ||
        konto.find_first_of(std::string_view("\0 \n\r", 4)) != std::string::npos)
        return std::unexpected(std::string(kAdresseUnvollstaendig));
    return konto;
}

// No value is valid and means that the connect leaves the retention alone. A given value must be
// one of kAufbewahrungen; nothing is rounded to a neighbour.
std::expected<void, std::string> aufbewahrung_pruefen(std::optional<std::uint32_t> tage) {
    if (tage && std::ranges::find(kAufbewahrungen, *tage) == kAufbewahrungen.end())
        return std::unexpected(std::string("Ungültiger Aufbewahrungszeitraum."));
    return {};
}

// Someone else's access under the same address is refused; the same kind may connect again.
std::expected<void, std::string> zugang_frei(store::Store& db, std::string_view konto,
                                             std::string_view protokoll) {
    // A list that cannot be read is an error, not a free address; otherwise a failing store would
    // let a connect take over another access.
    auto ids = store::store_list_account_ids(db);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())).text());
    if (std::ranges::none_of(
            *ids, [&](const auto& id) { return platform::gleich_ohne_ascii_gross(id, konto); }))
        return {};
    // The address is known, so its stored protocol decides: "imap" over "imap" may connect again.
    // An account without a stored protocol counts as a different access and is refused.
    auto gespeichert = store::store_get_account_setting(db, konto, "protokoll");
    if (!gespeichert)
        return std::unexpected(AppError::store(std::move(gespeichert.error())).text());
    if (*gespeichert && **gespeichert == protokoll) return {};
    return std::unexpected(std::string(kAnderesZugang));
}

// Separates two failures: a store that cannot be read gives its own error text, an account without
// an entry gives the caller's sentence in `fehlt`. The refresh_token field carries the secrets as
// one text, for IMAP the JSON that imap_adapter_aus_text parses.
std::expected<std::string, std::string> gespeicherte_geheimnisse(const auth::MsAnmeldung& ms,
                                                                 const std::string& konto,
                                                                 std::string_view fehlt) {
    auto gespeichert = auth::abgelegte_anmeldung_laden(ablage(ms), konto);
    if (!gespeichert) return std::unexpected(auth::anmeldefehler_text(gespeichert.error()));
    if (!*gespeichert) return std::unexpected(std::string(fehlt));
    return std::move((*gespeichert)->refresh_token);
}

// An early answer before any server is asked. The core is let go on return, so the result may be
// outdated by the time of storing, and einsetzen asks again under its own lock.
std::expected<void, std::string> zugang_pruefen(Betrieb& s, std::string_view konto,
                                                std::string_view protokoll) {
    auto kern = sperren_gemessen(*s.kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    return zugang_frei((*kern)->api.haupt.speicher, konto, protokoll);
}

std::expected<void, std::string> einsetzen(
    Betrieb& s, const std::string& konto, std::string_view protokoll, std::string geheimnisse,
    const std::function<std::expected<std::unique_ptr<core::Backend>, std::string>()>& bauen,
    const std::function<std::expected<void, AppError>(store::Store&)>& speichern,
    std::optional<std::uint32_t> aufbewahrung_tage) {
    // Connects one after the other up to their watchers' start: the watchers are built from
    // the secrets this connect stored, and no later connect may have stored others meanwhile.
    static std::mutex nacheinander;
    // Taken before the core and held until the function returns, beyond the core's block. Keep
    // this order: a path taking the core first and then this mutex could deadlock.
    std::lock_guard reihe(nacheinander);
    // Built before the secrets are moved into the sign-in record below; after that move the
    // parameter can no longer be relied on.
    const Frischeanmeldung frisch{konto, std::string(protokoll), geheimnisse};
    {
        // The block ends before the account tasks restart, so the core is free by then. A watcher
        // may be waiting for it, and waiting for that watcher's thread with the core held would
        // block both.
        auto kern = sperren_gemessen(*s.kern, kWartenKern);
        if (!kern) return std::unexpected(std::move(kern.error()));
        Kernzustand& k = **kern;
        // Only under the lock does the check also hold for the secrets written next.
        if (auto r = zugang_frei(k.api.haupt.speicher, konto, protokoll); !r) return r;
        auth::Anmeldung anmeldung{konto, "", std::move(geheimnisse), 0};
        if (auto r = auth::anmeldung_ablegen(ablage(*s.microsoft), anmeldung); !r)
            return std::unexpected(auth::anmeldefehler_text(r.error()));
        // The following steps reach the store through k again after the exchange, so settings,
        // main account and retention go to the store that k holds then. Don't keep a reference to
        // it from before.
        if (auto r = hauptkern_tauschen(s, k, bauen, konto); !r) return r;
        if (auto r = speichern(k.api.haupt.speicher); !r) return std::unexpected(r.error().text());
        if (auto r = hauptkonto_merken(k.api.haupt.speicher, konto); !r)
            return std::unexpected(r.error().text());
        if (aufbewahrung_tage)
            if (auto r = hauptkonto_aufbewahrung_setzen(k.api, *aufbewahrung_tage); !r)
                return std::unexpected(r.error().text());
    }
    // Emptied before the restart, because an account that cannot be built puts its text into this
    // slot when its watcher is started; emptying it later would wipe that text. A slot that cannot
    // be locked is skipped, as the account is already stored.
    if (auto fach = s.hinweis->sperren()) (**fach).reset();
    kontenaufgaben_neu_starten(s, &frisch);
    stand_erhoehen(s);
    return {};
}

}  // namespace verbinden

namespace {

// Builds twice: the first adapter comes from the checking factory and serves only for its error
// and its DAV part, the second is the one handed out. The secrets are therefore moved only into
// the second.
std::expected<std::unique_ptr<mail::ImapAdapter>, std::string> imap_adapter_aus(
    const fs::path& datenordner, const GemerktImap& konto, mail::Geheimnisse geheim) {
    auto adapter = mail::imap_adapter_neu(konto.konto, konto.einstellungen, geheim,
                                          versandjournal_pfad(datenordner));
    if (!adapter) return std::unexpected(adapter.error().text());
    // With the DAV part the checks built: contacts and calendars come along.
    return std::make_unique<mail::ImapAdapter>(konto.konto, konto.einstellungen, std::move(geheim),
                                               versandjournal_pfad(datenordner), mail::Grenzen{},
                                               (*adapter)->dav());
}

std::expected<std::unique_ptr<mail::ImapAdapter>, std::string> imap_adapter_aus_text(
    const fs::path& datenordner, const GemerktImap& konto, std::string_view text) {
    auto geheim = core::json::from_json<mail::Geheimnisse>(text);
    if (!geheim)
        return std::unexpected(
            std::string("Der IMAP-Zugang im Anmeldespeicher ist unlesbar. Bitte neu verbinden."));
    return imap_adapter_aus(datenordner, konto, std::move(*geheim));
}

// Reads the secrets from the sign-in store first; imap_adapter_aus_text does the same from a text
// already at hand.
std::expected<std::unique_ptr<mail::ImapAdapter>, std::string> imap_adapter_bauen(
    const auth::MsAnmeldung& ms, const fs::path& datenordner, const GemerktImap& konto) {
    auto text = verbinden::gespeicherte_geheimnisse(
        ms, konto.konto, "Der IMAP-Zugang fehlt im Anmeldespeicher. Bitte neu verbinden.");
    if (!text) return std::unexpected(std::move(text.error()));
    return imap_adapter_aus_text(datenordner, konto, *text);
}

}  // namespace

std::expected<std::unique_ptr<core::Backend>, std::string> imap_anbieter_bauen(
    const auth::MsAnmeldung& ms, const fs::path& datenordner, const GemerktImap& konto) {
    return imap_adapter_bauen(ms, datenordner, konto);
}

// For a caller that still holds the secrets as text, so the sign-in store is not read.
std::expected<std::unique_ptr<core::Backend>, std::string> imap_anbieter_aus(
    const fs::path& datenordner, const GemerktImap& konto, std::string_view geheimnisse) {
    return imap_adapter_aus_text(datenordner, konto, geheimnisse);
}

// Runs from the cheapest check to the lasting change: address, retention and access first, then
// the servers, then einsetzen. A failure before einsetzen leaves nothing stored.
std::expected<std::string, VerbindungsfehlerDto> imap_verbinden(
    Betrieb& s, std::string adresse, mail::Einstellungen einstellungen,
    mail::Geheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage) {
    auto geprueft = verbinden::adresse_pruefen(adresse);
    if (!geprueft) return fehler(std::move(geprueft.error()));
    const std::string konto = std::move(*geprueft);
    if (auto r = verbinden::aufbewahrung_pruefen(aufbewahrung_tage); !r)
        return fehler(std::move(r.error()));
    if (auto r = verbinden::zugang_pruefen(s, konto, "imap"); !r)
        return fehler(std::move(r.error()));

    // Every server is tried before anything is stored.
    auto anbieter = mail::imap_adapter_neu(konto, einstellungen, geheimnisse,
                                           versandjournal_pfad(s.datenordner));
    if (!anbieter) return fehler(anbieter.error().text());
    // The IMAP sign-in first: a wrong password asks no other server. Then the listing, the
    // SMTP test and the DAV check at once; their errors in that order.
    if (auto r = (*anbieter)->anmelden(); !r) return fehler(r.error().text());
    // Both tasks use locals by reference. That holds on the early returns below too: the future of
    // std::async waits for its task when destroyed, and both futures are destroyed before
    // `anbieter`. An error can therefore appear only after the slower task has ended.
    auto liste = std::async(std::launch::async, [&] { return (*anbieter)->list_folders(); });
    auto dav =
        std::async(std::launch::async, [&] { return dav::dav_zugang_pruefen((*anbieter)->dav()); });
    // Runs on the calling thread while the other two are under way. Its error is held back until
    // the listing has answered, so if both fail, the listing's error is reported.
    auto smtp = smtp_pruefen(**anbieter, einstellungen);
    if (auto r = liste.get(); !r) return fehler(r.error().text());
    if (!smtp) return fehler(std::move(smtp.error()));
    if (auto r = dav.get(); !r) return fehler(r.error().text());

    // The two functions capture locals by reference and are valid only during this call, so
    // einsetzen must not let them outlive it.
    auto r = verbinden::einsetzen(
        s, konto, "imap", core::json::to_json(geheimnisse),
        [&]() -> std::expected<std::unique_ptr<core::Backend>, std::string> {
            // From the secrets just written, not read back from the keyring.
            auto neu =
                imap_adapter_aus(s.datenordner, GemerktImap{konto, einstellungen}, geheimnisse);
            if (!neu) return std::unexpected(std::move(neu.error()));
            // The session the check signed in serves the first sync: one login less.
            (*neu)->sitzung_uebernehmen(**anbieter);
            return std::move(*neu);
        },
        [&](store::Store& db) { return imap_einstellungen_speichern(db, konto, einstellungen); },
        aufbewahrung_tage);
    if (!r) return fehler(std::move(r.error()));
    return konto;
}

}  // namespace kelvo::app
