/*
 * Turns the core's account list into JSON for the co-worker. The account list is read from the
 * main store, then each selected account's provider is looked up and its capabilities are
 * translated into flags and German hints. An account whose provider can't be reached stays in the
 * result with a hint of its own, so one bad connection doesn't spoil the whole description. The
 * selection helper at the end is shared with the capability check.
 */
#include "app/arbeitsplatz/arbeitsplatz.hpp"

#include <utility>

#include "app/laufzeit/kontowahl.hpp"

namespace kelvo::app {

namespace {

using Json = nlohmann::json;

constexpr const char* kontoeinstellungen =
    "Einstellungen → Konten → Server, Kontakte und Kalender bearbeiten";

// The keys come out in alphabetical order however they are written here, because nlohmann::json
// keeps objects sorted. `push` is a text, not a flag: `ohne_push` false gives "LongPoll".
Json funktionen_json(const core::Faehigkeiten& f) {
    return {{"ablage_anlegen", f.pim_ordner_anlegen},
            {"abwesenheit", f.abwesenheit},
            {"calendar", f.kalender},
            {"contacts", f.kontakte},
            {"einladungen", f.einladungen_beantworten},
            {"mail", f.mail},
            {"notes", f.notizen},
            {"ordner_anlegen", f.mailordner_anlegen},
            {"push", f.ohne_push ? "Poll" : "LongPoll"},
            {"rules", f.regeln},
            {"tasks", f.aufgaben},
            {"writable", f.aenderungen}};
}

// Builds the hints in a fixed order: contacts, calendar or invitations, tasks, notes. The first
// two concern imap and jmap accounts alone. An imap account with a calendar but no contacts, tasks
// or notes gets kontakte, einladungen, aufgaben, notizen.
Json hinweise_json(std::string_view protokoll, const core::Faehigkeiten& f) {
    Json h = Json::array();
    if (protokoll == "imap" || protokoll == "jmap") {
        if (!f.kontakte) {
            h.push_back({{"art", "kontakte"},
                         {"bedienweg", kontoeinstellungen},
                         {"text", "Kein Kontaktzugang eingerichtet."},
                         {"vorschlag",
                          "Bei Bedarf CardDAV ergänzen oder ein bereits verbundenes Adressbuch "
                          "wählen."}});
        }
        // A present calendar still earns a hint, because invitations don't work through it; it has
        // no `bedienweg`, as no setting would change that.
        if (f.kalender) {
            h.push_back({{"art", "einladungen"},
                         {"text",
                          "Persönliche Termine und Serien sind verfügbar; CalDAV-Einladungen "
                          "werden noch nicht versendet oder beantwortet."}});
        } else {
            h.push_back({{"art", "kalender"},
                         {"bedienweg", kontoeinstellungen},
                         {"text", "Kein Kalenderzugang eingerichtet."},
                         {"vorschlag",
                          "Bei Bedarf CalDAV ergänzen oder einen bereits verbundenen Kalender "
                          "wählen."}});
        }
    }
    if (!f.aufgaben) {
        h.push_back({{"art", "aufgaben"},
                     {"text",
                      "Aufgaben können lokal in Kelvo geführt werden; dieses Konto "
                      "synchronisiert sie nicht mit dem Anbieter."}});
    }
    if (!f.notizen) {
        h.push_back({{"art", "notizen"},
                     {"text",
                      "Notizen können lokal in Kelvo geführt werden; dieses Konto synchronisiert "
                      "sie nicht mit dem Anbieter."}});
    }
    return h;
}

Json konto_eintrag(Kern& kern, const KontoDto& k) {
    Json e{{"hauptpostfach", k.verbunden},
           {"konto", k.adresse},
           {"name", k.name},
           {"protokoll", k.protokoll}};
    auto anbieter = backend_fuer_konto(kern, k.adresse);
    if (!anbieter) {
        e["anbindungBereit"] = false;
        e["fehler"] = appfehler_text(anbieter.error());
        // Null marks the capabilities as unknown; an object full of false values would claim that
        // they are missing.
        e["funktionen"] = nullptr;
        e["hinweise"] = Json::array(
            {Json{{"art", "verbindung"},
                  {"bedienweg", "Einstellungen → Konten"},
                  {"text",
                   "Lokaler Bestand vorhanden; Anbieterzugriff derzeit nicht verfügbar. Nicht als "
                   "leeres Postfach oder fehlende Funktion auslegen."}}});
        return e;
    }
    const core::Faehigkeiten f = (*anbieter)->capabilities();
    e["anbindungBereit"] = true;
    e["funktionen"] = funktionen_json(f);
    // If this second lookup fails, the flag becomes false and the entry stays valid.
    auto zweiter = backend_fuer_konto(kern, k.adresse);
    e["folderManagement"] = zweiter && (*zweiter)->can_rename_note_folders();
    // Fixed values, independent of the provider: tasks and notes can be kept locally for an
    // account that doesn't synchronise them.
    e["lokal"] = {{"aufgaben", true}, {"notizen", true}};
    e["hinweise"] = hinweise_json(k.protokoll, f);
    return e;
}

}  // namespace

AppResult<std::vector<KontoDto>> kern_konten_mit_hauptkonto(Kern& kern) {
    return konten_mit_hauptkonto_auflisten(kern.haupt.speicher);
}

AppResult<std::optional<std::string>> kern_hauptkonto(Kern& kern) {
    return hauptkonto_text(kern.haupt.speicher);
}

AppResult<Json> arbeitsplatz_beschreiben(Kern& kern, const std::optional<std::string>& konto) {
    auto konten = kern_konten_mit_hauptkonto(kern);
    if (!konten) return std::unexpected(std::move(konten.error()));
    // An unknown id is refused before any provider is looked up, so the caller gets an error and
    // not an empty list. An empty text is a given id too and is compared like the others.
    if (konto && kontoeintrag_waehlen(*konten, konto) == nullptr)
        return std::unexpected(
            AppError::ungueltig("Dieses Postfach ist nicht eingerichtet: " + *konto));
    Json postfaecher = Json::array();
    for (const auto& k : *konten) {
        if (konto && k.adresse != *konto) continue;
        postfaecher.push_back(konto_eintrag(kern, k));
    }
    return Json{{"externeVerfuegbarkeit", "nicht unterstützt"},
                {"hinweis",
                 "Vorschläge nur bei Bezug zum Auftrag. Bei mehreren passenden Konten und "
                 "unklarem Ziel normal im Chat nachfragen. Aufgaben/Notizen ohne "
                 "Anbietersynchronisation ausdrücklich als lokal benennen."},
                {"liveErreichbarkeitGeprueft", false},
                {"postfaecher", std::move(postfaecher)},
                {"quelle",
                 "Aktuell geladene Kelvo-Kontenanbindungen; keine Server- oder "
                 "Berechtigungsprobe."}};
}

std::vector<Json> arbeitsplatz_konto_eintraege(const std::vector<KontoDto>& konten,
                                               std::string_view filter) {
    std::vector<Json> out;
    for (const auto& k : konten) {
        // Here an empty filter means all accounts, unlike the empty id in
        // `arbeitsplatz_beschreiben`.
        if (!filter.empty() && k.adresse != filter) continue;
        out.push_back({{"hauptpostfach", k.verbunden}, {"konto", k.adresse}, {"name", k.name}});
    }
    return out;
}

// The result points into `konten`, so it must not be used after the vector has been changed or
// destroyed.
const KontoDto* kontoeintrag_waehlen(const std::vector<KontoDto>& konten,
                                     const std::optional<std::string>& konto) {
    for (const auto& k : konten) {
        // With an id the main mark plays no part, and "A" does not match "a".
        if (konto ? k.adresse == *konto : k.verbunden) return &k;
    }
    return nullptr;
}

}  // namespace kelvo::app
