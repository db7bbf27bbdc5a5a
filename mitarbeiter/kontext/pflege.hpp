#pragma once

// The care of memory entries: the setting the user saves for an entry (pinned,
// valid until, the interval of source checks, the reference to a field of an
// external system) and the care state computed from it at every read. The
// care state never fails because of the connections: a missing, unreadable or
// changed configuration only leaves a reference unconfirmed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/anbindungen/datensaetze.hpp"
#include "app/anbindungen/katalog.hpp"
#include "core/json.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/tabellen/pflege.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kPflegeBereichUngueltig =
    "Prüfabstand: 1–3650 Tage; Gültigkeitsdatum ist ungültig.";
inline constexpr std::string_view kReferenzInhalt =
    "Fachreferenz braucht System, Objektart, Kennung, Argumente und einen einzelnen erwarteten "
    "Wert.";
inline constexpr std::string_view kReferenzPfade =
    "Feldpfade müssen JSON-Pointer sein (z. B. /kunde/id).";
inline constexpr std::string_view kReferenzKennungen =
    "Objektkennung, Mandant und Konto müssen zu den gespeicherten Abrufargumenten passen und in "
    "der Antwort prüfbar sein.";
inline constexpr std::string_view kAnbindungFehlt =
    "Bitte die Anbindung zuerst unter Anbindungen anlegen.";
inline constexpr std::string_view kLesewerkzeugFehlt = "Lesewerkzeug fehlt in dieser Anbindung.";
inline constexpr std::string_view kNurLesend =
    "Quellenprüfung erlaubt ausschließlich als lesend eingerichtete Werkzeuge.";
inline constexpr std::string_view kAnbindungGeaendert =
    "Anbindung wurde geändert, deaktiviert oder ist nicht verfügbar. Fachreferenz vor einer neuen "
    "Bestätigung prüfen.";
inline constexpr std::string_view kErneutPruefen =
    "Diese Erinnerung ist abgelaufen, ungeprüft oder ihre Quelle weicht ab. Nicht als aktuellen "
    "Fachsystemstand verwenden. Mit gedaechtnis.pruefen nachprüfen; bei weiter bestehender "
    "Abweichung klären.";
inline constexpr std::string_view kErinnerungOhneKennung = "Erinnerung ohne Kennung.";
inline constexpr std::string_view kErinnerungBereinigt = "Diese Erinnerung wurde bereinigt.";
inline constexpr std::string_view kErinnerungFremd =
    "Erinnerung gehört nicht zu diesem Gesprächsbereich.";

// The last millisecond of the year 9999.
inline constexpr std::int64_t kGueltigBisGrenze = 253'402'300'799'999;

// What the user saves for an entry. Read strictly; the ranges are checked on saving.
struct PflegeEinstellung {
    bool wichtig = false;
    std::optional<std::int64_t> gueltigBis{};  // none: no limit
    std::uint32_t intervallTage = 30;
    std::optional<app::Fachreferenz> referenz{};

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("PflegeEinstellung", j::field("wichtig", &PflegeEinstellung::wichtig),
                         j::field("gueltigBis", &PflegeEinstellung::gueltigBis),
                         j::field("intervallTage", &PflegeEinstellung::intervallTage),
                         j::field("referenz", &PflegeEinstellung::referenz))
            .objects_only()
            .deny_unknown_keys();
    }
};

// A value matches an identifier when it is a string of the same bytes or a number whose JSON
// text is the identifier; nothing else matches.
[[nodiscard]] bool wert_passt_zu_kennung(const nlohmann::json* wert, std::string_view kennung);
// The three groups of completeness: content, paths, identifiers.
[[nodiscard]] Ergebnis<void> fachreferenz_pruefen(const app::Fachreferenz& r);

// The entry's current version when it belongs to the topic of `gespraech`.
[[nodiscard]] Ergebnis<std::int64_t> erinnerung_im_gespraechsbereich(store::Verbindung& v,
                                                                     std::int64_t gespraech,
                                                                     std::int64_t erinnerung);
// Saves the setting; a reference must name a reading tool of a configured connection of
// `datenordner`, whose fingerprint is kept. Every save starts the entry unchecked again.
[[nodiscard]] Ergebnis<void> pflege_einstellen(store::Verbindung& v, std::int64_t gespraech,
                                               std::int64_t erinnerung,
                                               const PflegeEinstellung& einstellung,
                                               const std::filesystem::path& datenordner);

// The connections beside the database file; none without one or when it does not read.
[[nodiscard]] std::optional<app::Konfiguration> anbindungen_des_speichers(store::Verbindung& v);

// The care state before its JSON form: readers that only sort or filter skip building it.
struct Pflegebewertung {
    Pflegezeile zeile;
    std::shared_ptr<const app::Fachreferenz> referenz;  // kept apart: statements are many
    std::string_view zustand;
    bool erneut_pruefen = true;
};
[[nodiscard]] Pflegebewertung pflege_bewerten(Pflegezeile p, std::int64_t aktuell,
                                              bool gegenbehauptung, std::int64_t jetzt,
                                              const std::optional<app::Konfiguration>& anbindungen);
// Whether a memory's current statement needs a new check of its source, as its care state
// says; what the review of the items that used it looks at.
struct Pruefvermerk {
    std::int64_t erinnerung = 0;
    bool erneut_pruefen = true;
};
// The ten members of the care state.
[[nodiscard]] nlohmann::json pflege_als_json(const Pflegebewertung& b);
// The same members into either builder, in key order.
template <class B>
void pflege_schreiben(B& b, const Pflegebewertung& x) {
    // Numbers and null written as they are: a value built for each of thousands of entries
    // cost more than the rest of its members.
    const auto zahl_oder_null = [&](std::string_view name, const std::optional<std::int64_t>& z) {
        if (z)
            b.mit(name, *z);
        else
            b.mit(name, nullptr);
    };
    const auto& p = x.zeile;
    b.mit("erneutPruefen", x.erneut_pruefen);
    zahl_oder_null("geprueftAm", p.geprueft);
    b.mit("gepruefteVersion", p.version);
    zahl_oder_null("gueltigBis", p.gueltig_bis);
    b.mit("hinweis", p.hinweis).mit("intervallTage", p.intervall).mit("pruefstatus", p.status);
    if (x.referenz)
        b.mit("referenz", app::fachreferenz_als_json(*x.referenz));
    else
        b.mit("referenz", nullptr);
    b.mit("wichtig", p.wichtig).mit("zustand", x.zustand);
}

// An entry's care state and whether the warning goes with it.
struct Pflegestand {
    nlohmann::json json;
    bool erneut_pruefen = false;
};
// The ten members of an entry's care state at `jetzt`.
[[nodiscard]] Ergebnis<nlohmann::json> pflegestand_ermitteln(
    store::Verbindung& v, std::int64_t erinnerung, std::int64_t aktuell, std::int64_t jetzt,
    const std::optional<app::Konfiguration>& anbindungen);
// Sets `pflege` on every memory record; a counter-claim and every entry that needs a new check
// get the warning as `hinweis`.
[[nodiscard]] Ergebnis<void> erinnerung_pflegestand(store::Verbindung& v,
                                                    nlohmann::json& eintraege);

}  // namespace kelvo::kontext
