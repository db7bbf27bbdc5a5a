/*
 * Builds a complete tool registry from test data: core rows derived from the real table, the
 * co-worker's own definitions, and name lists standing in for the other modules' families.
 * vollregister() is where it comes together: it turns each list into a family, adds the own and
 * the core family, and hands them all to the registry's builder in a scrambled order. All families
 * share one kind of body that answers with an empty object, so a test can look at names, order and
 * classes without any tool taking effect.
 */
#pragma once

// A registry with every family of the full catalogue, registered under the
// names their owners use, with bodies that do nothing; for the catalogue's
// and the classes' tests before those families have their real bodies.

#include <string>
#include <vector>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter::test {

// The catalogue's core rows in table order: every card but quarantine sign-in and the file tools.
inline const std::vector<std::string>& kernnamen() {
    // Filled once on the first call; the returned reference stays valid for later callers.
    static const std::vector<std::string> n = [] {
        std::vector<std::string> namen;
        // One row is dropped by name, the file tools by their right. Another row with DateienLesen
        // in the core table would vanish here too, and kernzeilen() would not bring it back, since
        // it adds its file tools by hand.
        for (const auto& k : app::werkzeugruf::KERN_WERKZEUGE)
            if (k.name != "quarantaene.verbinden" &&
                k.recht != app::werkzeugruf::Werkzeugrecht::DateienLesen)
                namen.emplace_back(k.name);
        return namen;
    }();
    return n;
}

// Families of other modules: section and names, in their own order.
struct Testfamilie {
    Werkzeugabschnitt abschnitt;
    std::vector<std::string> namen;
};

inline const std::vector<Testfamilie>& testfamilien() {
    using A = Werkzeugabschnitt;
    // The order matters to vollregister(), which walks this list backwards: Internet is handed
    // over first and Thema last. Its Ablauf names are not used there, because that section brings
    // its real definitions.
    static const std::vector<Testfamilie> f{
        {A::Thema, {"agent.create_topic"}},
        {A::Gedaechtnis,
         {"gedaechtnis.akte", "gedaechtnis.aufbewahrung", "gedaechtnis.pruefen",
          "gedaechtnis.suchen", "gedaechtnis.lesen", "gedaechtnis.verdichten"}},
        {A::Arbeitsplan,
         {"buero.briefing", "briefing.einstellen", "wiedervorlagen.liste",
          "wiedervorlagen.speichern"}},
        {A::Dokumente,
         {"dokumente.liste", "dokumente.lesen", "dokumente.auswerten", "dokumente.anhang",
          "dokumente.erstellen"}},
        {A::Desktop,
         {"desktop.choose_file", "desktop.choose_folder", "desktop.save_document",
          "desktop.open_settings", "desktop.open_item", "desktop.open_plugin",
          "desktop.create_document", "desktop.edit_document", "desktop.print",
          "desktop.action_status", "desktop.list_plugins", "desktop.set_preferences"}},
        {A::Office, {"office.list_sessions",     "office.action_status",  "office.read_document",
                     "office.read_range",        "office.write_range",    "office.format_range",
                     "office.clean_range",       "office.create_pivot",   "office.create_chart",
                     "office.copy_chart",        "office.paste_chart",    "office.format_document",
                     "office.format_paragraphs", "office.apply_template", "office.insert_toc",
                     "office.replace_text",      "office.update_slide",   "office.manage_slides",
                     "office.read_macros",       "office.undo",           "office.redo",
                     "office.save_document",     "office.export_document"}},
        {A::Dateien,
         {"files.roots", "files.search", "files.read", "files.find_duplicates",
          "files.preview_changes", "files.preview_archive", "files.apply_changes", "files.undo",
          "files.status", "files.cancel", "files.revoke_root", "files.history",
          "files.save_version", "files.list_versions", "files.preview_restore",
          "files.import_document", "files.preview_export"}},
        {A::Arbeitsbereich,
         {"workspace.capabilities", "workspace.calendar_sources", "workspace.find_meeting_times",
          "workspace.unread_mail"}},
        {A::Bueodokumente,
         {"documents.create_presentation", "documents.inspect_office", "documents.compare",
          "documents.read_styles"}},
        {A::Computer,
         {"computer.status", "computer.observe", "computer.click", "computer.scroll",
          "computer.type_text", "computer.press_key"}},
        {A::Tokenverbrauch, {"agent.token_usage"}},
        {A::Ablauf, {"ablauf.liste", "ablauf.planen", "ablauf.schritt"}},
        {A::Rueckfragen, {"rueckfragen.liste", "rueckfragen.einstellen"}},
        {A::Internet, {"internet.lesen", "internet.suchen"}},
    };
    return f;
}

// The body ignores the tool's name and arguments and succeeds with {}, so one body can serve a
// whole family.
inline Werkzeugkoerper leerer_koerper() {
    return
        [](Werkzeugkontext&, std::string_view, const nlohmann::json&) -> Ergebnis<nlohmann::json> {
            return nlohmann::json::object();
        };
}

// The 100 catalogue rows of the core table and the three it leaves out.
inline std::vector<Kernzeile> kernzeilen() {
    std::vector<Kernzeile> z;
    for (const auto& n : kernnamen()) {
        // The right is derived from the name, not from the table's own right: anything without one
        // of these endings or the planning.read prefix counts as writing. "mail.senden" matches
        // none and gets mail-schreiben, while a name ending in ".liste" gets mail-lesen. A new
        // reading tool with another ending would need its pattern added here.
        const bool schreibend =
            !(n.ends_with(".lesen") || n.ends_with(".liste") || n.ends_with(".suchen") ||
              n.ends_with(".termine") || n.starts_with("planning.read") || n.ends_with(".ordner"));
        const std::string recht = schreibend ? "mail-schreiben" : "mail-lesen";
        // The schema is given as JSON text, and the last field is true for these two names alone.
        z.push_back({n, "Beschreibung " + n, "{\"type\":\"object\",\"properties\":{}}", recht,
                     n == "mail.senden" || n == "kalender.absagen"});
    }
    // These three follow the loop because kernnamen() filters them out; they carry their own
    // rights instead of one derived from the name.
    z.push_back({"quarantaene.verbinden", "Verbinden", "{\"type\":\"object\"}",
                 "quarantaene-schreiben", false});
    z.push_back({"dateien.ordner", "Ordner", "{\"type\":\"object\"}", "dateien-lesen", false});
    // This schema text does not parse as JSON, so each full registry also takes an unreadable
    // schema through kernfamilie().
    z.push_back({"dateien.lesen", "Lesen", "kein json", "dateien-lesen", false});
    return z;
}

// Here the schema is a JSON value with no properties, unlike the text in kernzeilen(); the names
// keep the order of their list.
inline Werkzeugfamilie testfamilie(const Testfamilie& t) {
    Werkzeugfamilie f{.abschnitt = t.abschnitt, .koerper = leerer_koerper()};
    for (const auto& n : t.namen)
        f.definitionen.push_back({n,
                                  "Beschreibung " + n,
                                  {{"type", "object"}, {"properties", nlohmann::json::object()}}});
    return f;
}

// Every family, the own entries in one family in reverse order and the
// others from the last section to the first: the catalogue must put them
// right itself.
inline Werkzeugregister vollregister() {
    std::vector<Werkzeugfamilie> familien;
    const auto& andere = testfamilien();
    for (auto it = andere.rbegin(); it != andere.rend(); ++it) {
        // The planning section takes its real definitions in place of the generated "Beschreibung
        // ..." ones; only its body stays empty.
        if (it->abschnitt == Werkzeugabschnitt::Ablauf) {
            familien.push_back({.abschnitt = Werkzeugabschnitt::Ablauf,
                                .definitionen = ablauf_werkzeugdefinitionen(),
                                .koerper = leerer_koerper()});
            continue;
        }
        familien.push_back(testfamilie(*it));
    }
    Werkzeugfamilie eigen{.abschnitt = Werkzeugabschnitt::Eigen, .koerper = leerer_koerper()};
    const auto eigene = eigene_werkzeugnamen();
    // Each own name must have a definition, since the lookup's result is dereferenced directly.
    for (auto it = eigene.rbegin(); it != eigene.rend(); ++it)
        eigen.definitionen.push_back(*eigene_werkzeugdefinition(*it));
    familien.push_back(std::move(eigen));
    const auto zeilen = kernzeilen();
    familien.push_back(kernfamilie(zeilen, leerer_koerper()));
    // The families have to be acceptable to the builder, as its result is unwrapped without a
    // check; a name registered twice or a wrong section shows up here first, before the test's own
    // expectations run.
    return std::move(*Werkzeugregister::aufbauen(std::move(familien)));
}

}  // namespace kelvo::mitarbeiter::test
