/*
 * Registers the memory page's commands and forwards them to mitarbeiter/, with state->datenordner
 * as the store to work on. Control passes from the command table into one function per command,
 * through im_mitarbeiterfenster, and on to a body in mitarbeiter/ whose result goes back
 * unchanged. Nothing is kept here between calls. Several writing commands carry a revision, which
 * lets the body refuse a page whose view is out of date. Cleaning up takes two steps, a preview
 * and an execution that is given a marke.
 */
#include "shell/mitarbeiter/gedaechtnisbefehle.hpp"

#include <cstdint>
#include <string>

#include "mitarbeiter/arbeit/gedaechtnisbefehle.hpp"
#include "mitarbeiter/arbeit/gedaechtnisstand.hpp"
#include "mitarbeiter/speicher/gedaechtnis/loeschvorschau.hpp"
#include "shell/app_state.hpp"
#include "shell/kel_window.hpp"
#include "shell/mitarbeiter/editorarbeit.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"

namespace kelvo::shell {

namespace {

// The window rule of every memory command: exactly the main or the co-worker's window.
template <class F>
auto im_mitarbeiterfenster(const platform::Fenster& f, F&& body)
    -> decltype(std::forward<F>(body)()) {
    // The return type is that of the body, so the refusal converts to Ergebnis<void> as well as to
    // a JSON result. On a refusal the body is not called at all, which keeps everything inside it,
    // such as loading the search access, behind the check.
    if (f.label != kHauptfenster && f.label != kPersonafenster)
        return kontext::ohne_art(std::string(kNurMitarbeiterfenster));
    return std::forward<F>(body)();
}

// The rule arrives already typed, so a negative or fractional number of days is refused while the
// arguments are read. The range and the revision are left to the body: 0 days passes this function
// and is refused further in.
mitarbeiter::Ergebnis<void> agent_aufbewahrung_einstellen(Zustand<AppState> state,
                                                          platform::Fenster f,
                                                          std::int64_t gespraech,
                                                          std::int64_t revision,
                                                          mitarbeiter::Regel regel) {
    // Capturing by reference works because the body runs before im_mitarbeiterfenster returns; the
    // parameters outlive it. The same holds for the other commands here.
    return im_mitarbeiterfenster(f, [&] {
        return mitarbeiter::aufbewahrung_einstellen(state->datenordner, gespraech, revision, regel);
    });
}

// `befehl` is read in full before the window check, as every argument is.
mitarbeiter::Ergebnis<void> agent_gedaechtnis_pflegen(Zustand<AppState> state, platform::Fenster f,
                                                      std::int64_t gespraech, std::int64_t revision,
                                                      nlohmann::json befehl) {
    // The parameter is plain JSON, so the dispatcher cannot judge its content and the parsing
    // happens here. It stays outside the window check on purpose of order: an unknown art sent
    // from "editor" gets the argument refusal, not the window text.
    auto gelesen = kontext::befehl_lesen(befehl);
    // The text is built from the command name and the key, so the caller learns which argument was
    // refused.
    if (!gelesen)
        return kontext::ohne_art(dispatch_detail::ungueltig_text("agent_gedaechtnis_pflegen",
                                                                 "befehl", gelesen.error().text));
    return im_mitarbeiterfenster(f, [&] {
        return mitarbeiter::gedaechtnis_befehl_ausfuehren(state->datenordner, gespraech, revision,
                                                          *gelesen);
    });
}

mitarbeiter::Ergebnis<nlohmann::json> agent_erinnerung_pruefen(Zustand<AppState> state,
                                                               platform::Fenster f,
                                                               std::int64_t gespraech,
                                                               std::int64_t id) {
    return im_mitarbeiterfenster(f, [&] {
        // Without a Microsoft part in the state the pointer is null and the check is still called.
        // The raw pointer is merely borrowed; the state keeps its own hold on the object.
        auto* bund = state->microsoft ? state->microsoft->anmeldespeicher.get() : nullptr;
        return mitarbeiter::erinnerung_quelle_pruefen(state->datenordner, bund, gespraech, id);
    });
}

mitarbeiter::Ergebnis<nlohmann::json> agent_bereinigung_vorschau(Zustand<AppState> state,
                                                                 platform::Fenster f,
                                                                 std::int64_t gespraech,
                                                                 std::optional<bool> vollstaendig) {
    return im_mitarbeiterfenster(f, [&] {
        // A missing key and an explicit null both mean false, so a full deletion has to be asked
        // for with true. A number such as 1 is refused earlier, as an argument of the wrong type.
        return mitarbeiter::bereinigung_vorschau(state->datenordner, gespraech,
                                                 vollstaendig.value_or(false));
    });
}

// The work-copy lock is held for the whole command, the file-plan lock for its execution. A full
// deletion closes the archive's editor windows, working copies, office and desktop requests first.
mitarbeiter::Ergebnis<nlohmann::json> agent_bereinigung_ausfuehren(App app, Zustand<AppState> state,
                                                                   platform::Fenster f,
                                                                   std::int64_t gespraech,
                                                                   std::string marke) {
    return im_mitarbeiterfenster(f, [&] {
        // Nothing is locked by filling this struct. It hands over two functions and a callback,
        // and bereinigung_ausfuehren calls them at the points where it needs them.
        mitarbeiter::Archivsperren sperren;
        sperren.arbeitskopien = &mitarbeiter::arbeitskopien_sperren;
        sperren.dateiauftraege = &mitarbeiter::dateiauftraege_sperren;
        // The callback refers to app and state of this call and must not be kept beyond it. It
        // dereferences bearbeitungen and buero, so both have to be set when it runs.
        sperren.editorarbeit_schliessen =
            [&](const std::vector<std::string>& schluessel,
                const std::vector<std::int64_t>& gespraeche) -> mitarbeiter::Ergebnis<void> {
            auto r = editorarbeit_schliessen(app.fenster, *state->bearbeitungen, *state->buero,
                                             mitarbeiter::oberflaechenauftraege(), schluessel,
                                             gespraeche);
            // The closing step reports its error in another form; it is converted here so that the
            // cleanup receives it in the result type it expects.
            if (!r) return kontext::ohne_art(r.error());
            return {};
        };
        // The preview's answer contains a field of the same name, marke, and this is where such a
        // value comes back in.
        return mitarbeiter::bereinigung_ausfuehren(state->datenordner, gespraech, marke, sperren);
    });
}

mitarbeiter::Ergebnis<kontext::Jsontext> agent_gedaechtnis_stand(Zustand<AppState> state,
                                                                 platform::Fenster f,
                                                                 std::int64_t gespraech) {
    return im_mitarbeiterfenster(
        f, [&] { return mitarbeiter::gedaechtnis_stand_zeigen(state->datenordner, gespraech); });
}

// start is unsigned, so -1 is refused while the arguments are read. A long message is read in
// pieces: the caller passes the weiterAb of one answer as the next start until it is null.
mitarbeiter::Ergebnis<nlohmann::json> agent_gedaechtnis_lesen(Zustand<AppState> state,
                                                              platform::Fenster f,
                                                              std::int64_t gespraech,
                                                              std::int64_t nachricht,
                                                              std::uint64_t start) {
    return im_mitarbeiterfenster(f, [&] {
        return mitarbeiter::gedaechtnis_beleg_lesen(state->datenordner, gespraech, nachricht,
                                                    start);
    });
}

mitarbeiter::Ergebnis<nlohmann::json> agent_gedaechtnis_suchen(Zustand<AppState> state,
                                                               platform::Fenster f,
                                                               std::int64_t gespraech,
                                                               std::string frage) {
    return im_mitarbeiterfenster(f, [&] {
        // The access is loaded inside the body, so a refused window does not reach the core's
        // settings. Unlike the raw pointer used for checking a source, the smart pointer itself
        // goes in here, and the finished access is moved into the search.
        auto zugang = mitarbeiter::suchzugang_laden(
            *state, state->microsoft ? state->microsoft->anmeldespeicher : nullptr);
        return mitarbeiter::gedaechtnis_durchsuchen(state->datenordner, gespraech, frage,
                                                    std::move(zugang));
    });
}

mitarbeiter::Ergebnis<nlohmann::json> agent_erinnerung_verlauf(Zustand<AppState> state,
                                                               platform::Fenster f,
                                                               std::int64_t gespraech,
                                                               std::int64_t id) {
    return im_mitarbeiterfenster(f, [&] {
        return mitarbeiter::erinnerung_verlauf_zeigen(state->datenordner, gespraech, id);
    });
}

mitarbeiter::Ergebnis<void> agent_erinnerung_entscheiden(
    Zustand<AppState> state, platform::Fenster f, std::int64_t gespraech, std::int64_t id,
    std::int64_t erwartet, std::int64_t revision, std::int64_t version, bool sperren) {
    return im_mitarbeiterfenster(f, [&] {
        // Five integers of the same type arrive one after another, and the compiler would not
        // notice two of them being swapped. Naming the fields ties each value to its meaning at
        // this point.
        return mitarbeiter::erinnerung_entscheidung_treffen(state->datenordner, gespraech,
                                                            {.erinnerung = id,
                                                             .erwartet = erwartet,
                                                             .revision = revision,
                                                             .version = version,
                                                             .sperren = sperren});
    });
}

// A section is addressed by its id alone. There is no conversation parameter, so a gespraech
// member in the JSON has no effect.
mitarbeiter::Ergebnis<void> agent_abschnitt_sperren(Zustand<AppState> state, platform::Fenster f,
                                                    std::int64_t id, bool gesperrt) {
    return im_mitarbeiterfenster(f, [&] {
        return mitarbeiter::gedaechtnis_abschnitt_sperren(state->datenordner, id, gesperrt);
    });
}

// Linking to another topic also empties the context state that agent_gedaechtnis_stand shows for
// the conversation.
mitarbeiter::Ergebnis<void> agent_thema_verbinden(Zustand<AppState> state, platform::Fenster f,
                                                  std::int64_t gespraech, std::int64_t thema) {
    return im_mitarbeiterfenster(f, [&] {
        return mitarbeiter::gespraech_thema_verbinden(state->datenordner, gespraech, thema);
    });
}

}  // namespace

// The key lists follow the parameter order after app, state and window, which the table supplies
// itself. Keys and parameters are matched by position: exchanging "gespraech" and "id" would still
// compile, since both are integers, and would send the values to the wrong places. A new parameter
// needs its key at the same position.
void gedaechtnisbefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("agent_aufbewahrung_einstellen", &agent_aufbewahrung_einstellen,
              {"gespraech", "revision", "regel"});
    t.aufgabe("agent_gedaechtnis_pflegen", &agent_gedaechtnis_pflegen,
              {"gespraech", "revision", "befehl"});
    t.aufgabe("agent_bereinigung_ausfuehren", &agent_bereinigung_ausfuehren,
              {"gespraech", "marke"});
    t.aufgabe("agent_bereinigung_vorschau", &agent_bereinigung_vorschau,
              {"gespraech", "vollstaendig"});
    t.aufgabe("agent_erinnerung_pruefen", &agent_erinnerung_pruefen, {"gespraech", "id"});
    t.aufgabe("agent_gedaechtnis_stand", &agent_gedaechtnis_stand, {"gespraech"});
    t.aufgabe("agent_gedaechtnis_lesen", &agent_gedaechtnis_lesen,
              {"gespraech", "nachricht", "start"});
    t.aufgabe("agent_gedaechtnis_suchen", &agent_gedaechtnis_suchen, {"gespraech", "frage"});
    t.aufgabe("agent_erinnerung_verlauf", &agent_erinnerung_verlauf, {"gespraech", "id"});
    t.aufgabe("agent_erinnerung_entscheiden", &agent_erinnerung_entscheiden,
              {"gespraech", "id", "erwartet", "revision", "version", "sperren"});
    t.aufgabe("agent_abschnitt_sperren", &agent_abschnitt_sperren, {"id", "gesperrt"});
    t.aufgabe("agent_thema_verbinden", &agent_thema_verbinden, {"gespraech", "thema"});
}

}  // namespace kelvo::shell
