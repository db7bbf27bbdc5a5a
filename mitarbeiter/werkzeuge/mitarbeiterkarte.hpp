#pragma once

// One card per tool of the co-worker's own families: everything the co-worker asks of such a tool
// by its name. A family's cards stand in one file (eigene_karten.hpp, ablauf_karten.hpp, …); the
// registry, the classes, the router, the journal, the stages and the step checks read them. The
// core tools have their cards in app/werkzeuge/. A card of a family whose module is not built yet
// holds what the co-worker already knows of the tool; its texts come with the module. The
// description and the schema are part of the interface.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bearbeitung/buero.hpp"
#include "app/werkzeuge/werkzeugkarte.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

// Who carries a call in this build: nobody yet, the router or job processing's own body.
enum class Traeger : std::uint8_t {
    Keiner,
    Verteiler,
    Selbst,
};

// The handler of a call: the router's own ones and the delegates of later modules, then the
// bodies of job processing (eigene_werkzeuge.cpp).
enum class Weg : std::uint8_t {
    Keiner,
    Computerstatus,
    Tokenverbrauch,
    Arbeitsbereich,
    Office,  // the documents open in editor windows
    Bueodokumente,
    Thema,
    Skillliste,
    Journal,
    Skill,
    Internetsuche,
    Webseite,
    Anbindungsliste,
    AnhangLesen,
    AnhangSpeichern,
    Dokumentliste,
    Dokumentlesen,
    Dokumentauswertung,
    Dokumentanhang,
    Dokumenterstellung,
    Dateien,  // the file tools of the working folders
    Desktop,  // requests to the main window
    Stand,
    Einstellen,
    Merken,
    RegelMerken,
    Aendern,
    Vergessen,
    GedaechtnisAkte,
    GedaechtnisSuchen,
    GedaechtnisLesen,
    Aufbewahrung,
    GedaechtnisPruefen,
    Verdichten,
    Ablaufliste,
    Ablaufplan,
    Ablaufschritt,
    // The work plan.
    Briefing,
    BriefingEinstellen,
    WiedervorlagenListe,
    WiedervorlagenSpeichern,
    // The wishes about settings questions.
    RueckfragenListe,
    RueckfragenEinstellen,
    // Records and context of tools whose module comes later.
    Protokollexport,
    Speicherauswahl,
};

// What a background job's call needs, the job having no direct request: nothing more, a mailbox
// `konto` with full AI access, such an `account`, or it is never made in the background.
enum class Hintergrundzugriff : std::uint8_t {
    Frei,
    Postfach,
    Konto,
    Nie,
};

enum class Dateiplanschritt : std::uint8_t {
    Keiner,
    Bearbeitung,
    Ruecknahme,
};

enum class Diagrammkopie : std::uint8_t {
    Keine,
    Kopieren,
    Einfuegen,
};

// What a request to the main window takes along before it is queued, or that it reads the state
// of a queued one instead.
enum class Fensterauftrag : std::uint8_t {
    Wie,              // queued as it stands
    Stand,            // reads a queued request's state
    Datensatz,        // the mail or entry it shows
    Drucken,          // a work document's text, or the mail or entry of any other kind
    Arbeitsdokument,  // the work document's title
    Bearbeiten,       // a working copy of the work document, opened for the editor
};

// The note the chat shows once the user has finished a request's dialog.
enum class Fensterhinweis : std::uint8_t {
    Keiner,
    Dateiauswahl,
    Speichern,
    Bearbeiten,
};

// What an office tool asks of the office administration: a request to an editor window, the list
// of open sessions, or the confirmed outcome of a request.
enum class Officeweg : std::uint8_t {
    Auftrag,
    Sitzungen,
    Stand,
};

struct Mitarbeiterkarte {
    Werkzeugabschnitt abschnitt;
    std::string_view name;
    // Its name as the user reads it, e.g. where a source names its result (empty: the journal's
    // label).
    std::string_view titel{};
    std::string_view beschreibung{};  // what the language model reads
    std::string_view schema{};        // JSON Schema of the argument object, compact
    Traeger traeger = Traeger::Keiner;
    Weg weg = Weg::Keiner;
    bool lesend = false;    // only reads
    bool freigabe = false;  // a call needs the user's approval
    // It changes the co-worker's own standing orders, rules, memory or settings: outside input
    // must not steer them, so a call waits for approval once the job saw outside text.
    bool eigene_vorgaben = false;
    // Its answer carries what an outside party wrote (a connection's reply): outside text,
    // although the call is an own-orders one.
    bool ergebnis_von_aussen = false;
    bool nur_im_chat = false;       // a background job may not call it: it needs a direct request
    bool interne_suche = false;     // searches the user's own data before the internet may be asked
    bool wiederholbar = false;      // a writing call that is not held against an earlier equal one
    bool lesewiederholung = false;  // a read whose repeat of the same item within a job is caught
    Hintergrundzugriff hintergrund = Hintergrundzugriff::Frei;
    bool im_katalog = true;  // false: only older action records name it
    // The action journal's label, the stage's line once a call went through, the co-worker's
    // thanks once the user approved a call (empty: the general ones).
    std::string_view journal{};
    std::string_view erledigt{};
    std::string_view zusage{};
    // The sentence of the co-worker's final answer once the call went through (empty: the
    // general one); `abschluss_im_plan`: the file plan's sentence states it instead.
    std::string_view abschluss{};
    bool abschluss_im_plan = false;
    // The words by which a final answer names a call of it as done (none: the general ones).
    const app::werkzeugruf::Erledigtworte* worte = nullptr;
    // A file plan's step whose counts the final answer reports: its processing or its undo.
    Dateiplanschritt dateiplan = Dateiplanschritt::Keiner;
    // Done only when its result says `gespeichert`; otherwise the outcome is unknown.
    bool gespeichert_bestaetigt = false;
    // A read the editor window carries out and confirms: it changes nothing, and the final
    // answer states nothing of it.
    bool fensterlesend = false;
    // What the editor window's request takes along or its report brings back: a chart copy, or
    // the saved file that becomes a work document.
    Diagrammkopie diagramm = Diagrammkopie::Keine;
    bool ablage = false;
    // What the editor window's upload for the request is: the saved document or an export.
    app::Bueroupload upload = app::Bueroupload::Keiner;
    // A request to the main window: what it takes along, whether its dialog needs the window in
    // front once the window fetches it, and the chat's note once the user has finished it.
    Fensterauftrag fensterauftrag = Fensterauftrag::Wie;
    bool fensterdialog = false;
    Fensterhinweis fensterhinweis = Fensterhinweis::Keiner;
    Officeweg officeweg = Officeweg::Auftrag;
};

// What a core card of that name asks of the co-worker: its preview (`Keine` for every other
// name) and the form of its thanks (`Fest` for every other name).
[[nodiscard]] app::werkzeugruf::Vorschau kernvorschau(std::string_view name);
[[nodiscard]] app::werkzeugruf::Zusageform kernzusageform(std::string_view name);
// The entry a core card writes or removes (`Keiner` for every other name).
[[nodiscard]] app::werkzeugruf::Pimeintrag kernpimeintrag(std::string_view name);

// The card's name as the user reads it.
[[nodiscard]] constexpr std::string_view kartentitel(const Mitarbeiterkarte& karte) {
    return karte.titel.empty() ? karte.journal : karte.titel;
}

// Every card of every family, in catalogue order within a section.
[[nodiscard]] std::span<const Mitarbeiterkarte> mitarbeiterkarten();
// The card of exactly this name (byte for byte).
[[nodiscard]] const Mitarbeiterkarte* mitarbeiterkarte_finden(std::string_view name);
// The name of the one card with that handler.
[[nodiscard]] std::string_view kartenname(Weg weg);
// Whether the card of this name has that handler.
[[nodiscard]] bool hat_weg(std::string_view name, Weg weg);
// A card's catalogue entry: a schema text that does not parse as a JSON object becomes the empty
// schema.
[[nodiscard]] Werkzeugdefinition kartendefinition(const Mitarbeiterkarte& karte);
// The catalogue entry as {"beschreibung","name","schema"} of the one card with that handler.
[[nodiscard]] nlohmann::json kartendefinition_json(Weg weg);
// The cards this carrier carries, one family per section in catalogue order, without a body.
[[nodiscard]] std::vector<Werkzeugfamilie> kartenfamilien(Traeger traeger);

}  // namespace kelvo::mitarbeiter
