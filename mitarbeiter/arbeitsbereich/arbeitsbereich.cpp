/*
 * Runs the workspace tools, which report on accounts, calendars, meeting times and unread mail. A
 * call enters through the function made by arbeitsbereich_delegat, which builds a Werkzeugumgebung
 * for that call and finds the tool's body by name in the table of arbeitsplatzkoerper(). The
 * definitions shown to callers come from the cards instead, so a new tool needs both a card with
 * Weg::Arbeitsbereich and a row in the table.
 */
#include "mitarbeiter/arbeitsbereich/arbeitsbereich.hpp"

#include <array>
#include <utility>
#include <variant>

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/katalog.hpp"
#include "app/arbeitsplatz/arbeitsplatz.hpp"
#include "mitarbeiter/arbeitsbereich/besprechung.hpp"
#include "mitarbeiter/arbeitsbereich/ungelesen.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

constexpr std::string_view kExterneVerfuegbarkeit =
    "Gemeinsame Prüfung eingerichteter EWS-Planungskalender; sonst unbekannt. Keine allgemeine "
    "Fremdkalenderabfrage.";

// Takes the place of the account report when the core cannot be read at once. It says "busy" so
// that a reader does not take unknown accounts for missing ones.
json besetzt() {
    return json{{"liveErreichbarkeitGeprueft", false},
                {"note",
                 "Kontofähigkeiten sind während des laufenden Abgleichs gerade nicht lesbar; "
                 "vorhandene Verbindungen bleiben unbekannt, nicht fehlend."},
                {"status", "busy"}};
}

// Name and version exist only for a loaded editor. Otherwise the entry carries the reason, and
// "available" tells which form it has.
json editor_json(const Editorstand& e) {
    if (e.geladen)
        return json{{"available", true},
                    {"id", "euro-office"},
                    {"liveSessionRequired", true},
                    {"name", e.geladen->name},
                    {"version", e.geladen->version}};
    return json{{"available", false}, {"id", "euro-office"}, {"reason", e.grund}};
}

}  // namespace

std::vector<json> arbeitsbereich_werkzeugdefinitionen() {
    std::vector<json> liste;
    for (const auto& karte : mitarbeiterkarten())
        if (karte.weg == Weg::Arbeitsbereich)
            liste.push_back(katalogeintrag(kartendefinition(karte)));
    return liste;
}

std::string anbindung_werkzeugname(const app::Verbindung& v, const app::Werkzeug& w) {
    return "anbindung." + v.kennung + "." + w.kennung;
}

// A disabled connection is still listed, but without tools, and a disabled tool is left out of an
// enabled one. The list is taken by value because the names are moved out of it.
json integrationen_auflisten(std::vector<app::Verbindung> verbindungen) {
    json liste = json::array();
    for (auto& v : verbindungen) {
        json werkzeuge = json::array();
        if (v.aktiv)
            for (const auto& w : v.werkzeuge)
                if (w.aktiv) werkzeuge.push_back(anbindung_werkzeugname(v, w));
        liste.push_back(json{{"enabled", v.aktiv},
                             {"kind", app::anbindung_art_text(v.art)},
                             {"name", std::move(v.name)},
                             {"tools", std::move(werkzeuge)}});
    }
    return liste;
}

// Entries that are not objects or have no text as name are skipped, and a catalogue that is not an
// array gives an empty list, so malformed data does not throw.
json registrierte_werkzeugnamen(const json& katalog) {
    json namen = json::array();
    if (!katalog.is_array()) return namen;
    for (const auto& eintrag : katalog)
        if (eintrag.is_object())
            if (auto it = eintrag.find("name"); it != eintrag.end() && it->is_string())
                namen.push_back(*it);
    return namen;
}

Ergebnis<json> arbeitsplatz_faehigkeiten(Werkzeugumgebung& u) {
    json konten;
    {
        // Only tries for the core and does not wait. The inner block ends the hold before the
        // connections are loaded below, so the core is not kept for that work.
        auto versuch = u.betrieb.kern ? u.betrieb.kern->versuchen() : std::nullopt;
        if (!versuch || !*versuch) {
            konten = besetzt();
        } else {
            auto beschrieben = app::arbeitsplatz_beschreiben((**versuch)->api, std::nullopt);
            // Unlike a busy core, a real error while describing the accounts ends the whole
            // report.
            if (!beschrieben) return kontext::ohne_art(app::appfehler_text(beschrieben.error()));
            konten = std::move(*beschrieben);
        }
    }
    // Setting a key on a JSON value such as an array or text would throw, so anything but an
    // object is replaced first.
    if (!konten.is_object()) konten = json::object();
    konten["externeVerfuegbarkeit"] = kExterneVerfuegbarkeit;

    auto anbindungen = app::anbindungen_laden(u.betrieb.datenordner);
    if (!anbindungen) return kontext::ohne_art(std::move(anbindungen.error()));

    return json{
        {"accounts", std::move(konten)},
        {"integrations", integrationen_auflisten(std::move(anbindungen->verbindungen))},
        {"liveConnectivityVerified", false},
        {"note",
         "Registrierte Werkzeuge sind keine pauschale Berechtigung. Kontofähigkeiten, freigegebene "
         "Arbeitsordner, aktuelle Editor-Sitzung und vorhandene Aktionsfreigaben gelten je "
         "Auftrag."},
        {"office", editor_json(u.editor)},
        {"registeredTools", registrierte_werkzeugnamen(werkzeugkatalog(u.werkzeuge))},
        {"runtime",
         json{{"alwaysOnServer", false}, {"mode", "local"}, {"requiresRunningApplication", true}}}};
}

Ergebnis<json> arbeitsplatz_ungelesen(Werkzeugumgebung& u, const json& argumente) {
    return ungelesene_mails_lesen(u.betrieb, argumente);
}

Ergebnis<json> arbeitsplatz_faehigkeiten_lesen(Werkzeugumgebung& u, const json&) {
    return arbeitsplatz_faehigkeiten(u);
}

Ergebnis<json> kalenderquellen_lesen(Werkzeugumgebung& u, const json&) {
    // The calendar access is optional in the environment, so its absence is answered with an error
    // text before the call.
    if (!u.kalender_auflisten) return kontext::ohne_art(std::string(kNochNichtVerfuegbar));
    return u.kalender_auflisten();
}

std::span<const Arbeitsplatzkoerper> arbeitsplatzkoerper() {
    // Static storage is needed here, because the returned span only points to the array and must
    // stay valid after the return.
    static constexpr std::array<Arbeitsplatzkoerper, 4> koerper{{
        {"workspace.capabilities", arbeitsplatz_faehigkeiten_lesen},
        {"workspace.calendar_sources", kalenderquellen_lesen},
        {"workspace.find_meeting_times", besprechungszeiten_finden},
        {"workspace.unread_mail", arbeitsplatz_ungelesen},
    }};
    return koerper;
}

// Compares the full name with each row. An unknown name gives an error result, not an exception.
Ergebnis<json> arbeitsbereich_werkzeug_ausfuehren(Werkzeugumgebung& u, std::string_view name,
                                                  const json& argumente) {
    for (const auto& k : arbeitsplatzkoerper())
        if (k.name == name) return k.koerper(u, argumente);
    return kontext::ohne_art("Unbekanntes Arbeitsplatzwerkzeug.");
}

// Either the installed plugin or a text with the reason. An empty reason is replaced by a general
// sentence, so editor_json always has something to show.
Editorstand editorstand_aus(const app::Editorpaket& paket) {
    if (const auto* p = std::get_if<app::InstalliertesPlugin>(&paket))
        return {.geladen = Editorstand::Geladen{p->manifest.name, p->manifest.fassung}};
    const auto& grund = std::get<std::string>(paket);
    return {.grund = grund.empty() ? std::string("Der Office-Editor ist nicht geladen.") : grund};
}

Werkzeugdelegaten::Aufruf arbeitsbereich_delegat(Editorstand editor,
                                                 const Werkzeugregister& werkzeuge) {
    // The editor state is owned by the function and stays as it was when the function was made.
    // The tool registry is held by reference only, so it must outlive the returned function.
    return [editor = std::move(editor), &werkzeuge](Verteilerkontext& k, std::string_view name,
                                                    const json& argumente) {
        Werkzeugumgebung u{.betrieb = k.betrieb, .werkzeuge = werkzeuge, .editor = editor};
        // Has to come before the tool runs, since the tool bodies read their access from this
        // environment.
        planungszugang_setzen(u);
        return arbeitsbereich_werkzeug_ausfuehren(u, name, argumente);
    };
}

}  // namespace kelvo::mitarbeiter
