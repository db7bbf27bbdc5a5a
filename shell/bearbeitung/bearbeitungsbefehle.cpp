/*
 * Connects the editor and font commands of the page to the functions in app. The wrappers unpack
 * the shared AppState, add the current time where a session needs it and pass the result on; the
 * sessions themselves live in state->bearbeitungen, which ties the separate calls together by
 * their key. A session is begun from a template, an attachment or a local file, and then read,
 * filed, handed over or discarded under that key. The members of the state used here are
 * dereferenced without a check, so they must be set before a command runs.
 */
#include "shell/bearbeitung/bearbeitungsbefehle.hpp"

#include <algorithm>

#include "app/bearbeitung/bearbeitung.hpp"
#include "app/schriftkatalog/schriften.hpp"
#include "core/zeit/zeit.hpp"
#include "shell/app_state.hpp"
#include "shell/dateien/betrachter.hpp"

namespace kelvo::shell {

namespace {

// A clock before 1970 or unreadable counts as 0.
std::uint64_t jetzt() {
    // The clamp comes before the cast: -1 cast directly would become 18446744073709551615, a time
    // far in the future.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, core::jetzt_ms()));
}

app::Bearbeitungsergebnis bearbeitung_neu(Zustand<AppState> state, std::string endung,
                                          std::optional<std::string> name) {
    return app::bearbeitung_neu(*state->bearbeitungen, *state->editor, endung, name, jetzt());
}

app::Bearbeitungsergebnis bearbeitung_stand(Zustand<AppState> state, std::string schluessel) {
    return app::bearbeitung_stand(*state->bearbeitungen, schluessel);
}

app::AppResult<std::string> bearbeitung_abschliessen(Zustand<AppState> state,
                                                     std::string schluessel) {
    // The cast back to signed loses nothing, since jetzt() started from a signed value that was at
    // least 0.
    return app::bearbeitung_abschliessen(*state->bearbeitungen, *app::uebernahmevorrat(*state),
                                         schluessel, static_cast<std::int64_t>(jetzt()));
}

void bearbeitung_verwerfen(Zustand<AppState> state, std::string schluessel) {
    app::bearbeitung_verwerfen(*state->bearbeitungen, schluessel);
}

app::Bearbeitungsergebnis bearbeitung_beginnen(Zustand<AppState> state, std::string id,
                                               std::optional<std::string> konto, std::string anhang,
                                               std::string name) {
    return app::bearbeitung_beginnen(*state->bearbeitungen, *state->editor, *state->anhaenge, id,
                                     konto, anhang, name, jetzt());
}

app::Bearbeitungsergebnis bearbeitung_datei(Zustand<AppState> state, std::string pfad) {
    // The viewer's reader is passed in as a function, so the viewer's rules on type and size also
    // decide what the editor may open.
    return app::bearbeitung_datei(*state->bearbeitungen, *state->editor, pfad,
                                  &betrachterdatei_lesen, jetzt());
}

app::AppResult<std::string> bearbeitung_ablegen(Zustand<AppState> state, std::string schluessel,
                                                std::string ordner, std::string name,
                                                bool ueberschreiben) {
    return app::bearbeitung_ablegen(*state->bearbeitungen, schluessel, ordner, name,
                                    ueberschreiben);
}

app::Schriftenantwort schriften_stand(Zustand<AppState> state) {
    return app::schriften_stand(*state->schriften);
}

app::Schriftenantwort schriften_verwerfen(Zustand<AppState> state) {
    return app::schriften_verwerfen(*state->schriften);
}

// The job holds its own handles, so it does not hang on the command's task.
app::Schriftenantwort schriften_bauen(Zustand<AppState> state) {
    const auto paket = state->editor;
    const auto schriften = state->schriften;
    return app::schriften_einlesen_auftrag(*paket, *schriften, core::jetzt_ms());
}

}  // namespace

void bearbeitungsbefehle_eintragen(Befehlstabelle& t) {
    // The keys are matched to the parameters after the state by position. Swapping two of the same
    // type, such as "ordner" and "name" in bearbeitung_ablegen, would still compile and file the
    // document wrongly. The abort text is for a task that breaks off without an answer.
    t.aufgabe("bearbeitung_neu", &bearbeitung_neu, {"endung", "name"},
              Abbruchtext::fest("Das Anlegen des Dokuments ist abgerissen."));
    // Entries made with ui carry no abort text; here they just look up or drop state, while
    // creating, loading and filing go through aufgabe.
    t.ui("bearbeitung_stand", &bearbeitung_stand, {"schluessel"});
    t.aufgabe("bearbeitung_abschliessen", &bearbeitung_abschliessen, {"schluessel"},
              Abbruchtext::fest("Das Übergeben des Dokuments ist abgerissen."));
    t.ui("bearbeitung_verwerfen", &bearbeitung_verwerfen, {"schluessel"});
    t.aufgabe("bearbeitung_beginnen", &bearbeitung_beginnen, {"id", "konto", "anhang", "name"},
              Abbruchtext::fest("Das Laden des Anhangs ist abgerissen."));
    t.aufgabe("bearbeitung_datei", &bearbeitung_datei, {"pfad"},
              Abbruchtext::fest("Das Lesen der Datei ist abgerissen."));
    t.aufgabe("bearbeitung_ablegen", &bearbeitung_ablegen,
              {"schluessel", "ordner", "name", "ueberschreiben"},
              Abbruchtext::fest("Das Ablegen des Dokuments ist abgerissen."));
    t.ui("schriften_stand", &schriften_stand);
    t.ui("schriften_verwerfen", &schriften_verwerfen);
    t.aufgabe("schriften_bauen", &schriften_bauen, Abbruchtext::fest(app::kSchriftenAbgerissen));
}

}  // namespace kelvo::shell
