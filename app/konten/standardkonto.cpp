#include "app/konten/standardkonto.hpp"

#include <algorithm>
#include <array>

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
constexpr std::array<std::uint32_t, 7> kAufbewahrungen = {0, 30, 90, 180, 365, 1095, 1825};

std::unexpected<VerbindungsfehlerDto> fehler(std::string text) {
    return std::unexpected(VerbindungsfehlerDto{std::move(text), std::nullopt});
}

auth::Anmeldeablage ablage(const auth::MsAnmeldung& ms) {
    return {std::string(auth::kAnmeldeDienst), ms.anmeldespeicher};
}

// Someone else's access under the same address is refused; a standard account may connect again.
std::expected<void, std::string> zugang_pruefen(Betrieb& s, const std::string& konto) {
    auto kern = sperren_gemessen(*s.kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    auto& db = (*kern)->api.haupt.speicher;
    auto ids = store::store_list_account_ids(db);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())).text());
    if (std::ranges::none_of(
            *ids, [&](const auto& id) { return platform::gleich_ohne_ascii_gross(id, konto); }))
        return {};
    auto protokoll = store::store_get_account_setting(db, konto, "protokoll");
    if (!protokoll) return std::unexpected(AppError::store(std::move(protokoll.error())).text());
    if (*protokoll && **protokoll == "imap") return {};
    return std::unexpected(std::string(kAnderesZugang));
}

}  // namespace

fs::path versandjournal_pfad(const fs::path& datenordner) { return datenordner / "versandjournal"; }

std::string adresse_normalisieren(std::string_view adresse) {
    return core::klein(core::utf8::trimmen(adresse));
}

std::expected<std::unique_ptr<core::Backend>, std::string> imap_anbieter_bauen(
    const auth::MsAnmeldung& ms, const fs::path& datenordner, const GemerktImap& konto) {
    auto gespeichert = auth::abgelegte_anmeldung_laden(ablage(ms), konto.konto);
    if (!gespeichert) return std::unexpected(auth::anmeldefehler_text(gespeichert.error()));
    if (!*gespeichert)
        return std::unexpected(
            std::string("Der IMAP-Zugang fehlt im Anmeldespeicher. Bitte neu verbinden."));
    auto geheim = core::json::from_json<mail::Geheimnisse>((*gespeichert)->refresh_token);
    if (!geheim)
        return std::unexpected(
            std::string("Der IMAP-Zugang im Anmeldespeicher ist unlesbar. Bitte neu verbinden."));
    auto adapter = mail::imap_adapter_neu(konto.konto, konto.einstellungen, *geheim,
                                          versandjournal_pfad(datenordner));
    if (!adapter) return std::unexpected(adapter.error().text());
    // With the DAV part the checks built: contacts and calendars come along.
    return std::make_unique<mail::ImapAdapter>(konto.konto, konto.einstellungen, std::move(*geheim),
                                               versandjournal_pfad(datenordner), mail::Grenzen{},
                                               (*adapter)->dav());
}

std::expected<std::string, VerbindungsfehlerDto> imap_verbinden(
    Betrieb& s, std::string adresse, mail::Einstellungen einstellungen,
    mail::Geheimnisse geheimnisse, std::optional<std::uint32_t> aufbewahrung_tage) {
    const std::string konto = adresse_normalisieren(adresse);
    if (konto.empty() || konto.find('@') == std::string::npos ||
        konto.find_first_of(std::string_view("\0 \n\r", 4)) != std::string::npos)
        return fehler(std::string(kAdresseUnvollstaendig));
    if (aufbewahrung_tage &&
        std::ranges::find(kAufbewahrungen, *aufbewahrung_tage) == kAufbewahrungen.end())
        return fehler("Ungültiger Aufbewahrungszeitraum.");
    if (auto r = zugang_pruefen(s, konto); !r) return fehler(std::move(r.error()));

    // Every server is tried before anything is stored.
    auto anbieter = mail::imap_adapter_neu(konto, einstellungen, geheimnisse,
                                           versandjournal_pfad(s.datenordner));
    if (!anbieter) return fehler(anbieter.error().text());
    if (auto r = (*anbieter)->list_folders(); !r) return fehler(r.error().text());
    auto smtp = mail::smtp_transport_bauen(**anbieter);
    if (!smtp) return fehler(smtp.error().text());
    if (auto r = smtp->testen(); !r) {
        // The client's own text is for diagnostics, never for the user.
        if (r.error().kind == platform::SmtpFehler::Kind::Abgelehnt)
            return fehler("SMTP antwortet nicht.");
        return fehler(std::string(kSmtpFehlgeschlagen));
    }
    if (auto r = dav::dav_zugang_pruefen((*anbieter)->dav()); !r) return fehler(r.error().text());

    auth::Anmeldung anmeldung{konto, "", core::json::to_json(geheimnisse), 0};
    if (auto r = auth::anmeldung_ablegen(ablage(*s.microsoft), anmeldung); !r)
        return fehler(auth::anmeldefehler_text(r.error()));

    {
        auto kern = sperren_gemessen(*s.kern, kWartenKern);
        if (!kern) return fehler(std::move(kern.error()));
        Kernzustand& k = **kern;
        if (auto r = hauptkern_tauschen(
                s, k,
                [&] {
                    return imap_anbieter_bauen(*s.microsoft, s.datenordner,
                                               GemerktImap{konto, einstellungen});
                },
                konto);
            !r)
            return fehler(std::move(r.error()));
        if (auto r = imap_einstellungen_speichern(k.api.haupt.speicher, konto, einstellungen); !r)
            return fehler(r.error().text());
        if (auto r = hauptkonto_merken(k.api.haupt.speicher, konto); !r)
            return fehler(r.error().text());
        if (aufbewahrung_tage)
            if (auto r = hauptkonto_aufbewahrung_setzen(k.api, *aufbewahrung_tage); !r)
                return fehler(r.error().text());
    }
    if (auto fach = s.hinweis->sperren()) (**fach).reset();
    kontenaufgaben_neu_starten(s);
    stand_erhoehen(s);
    return konto;
}

}  // namespace kelvo::app
