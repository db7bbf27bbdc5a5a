/*
 * Connects the assistant's bridge commands to their use cases in app. The bodies take three
 * routes: the model commands other than has_model also pass the credential store from ablage, the
 * simple settings and lookups run a lambda on the store that app::im_leser supplies, and the rest
 * call their use case directly. Errors travel back unchanged in the returned expected. The table
 * at the end gives each body its command name, its argument keys and its kind of execution.
 */
#include "shell/assistenz/assistenzbefehle.hpp"

#include "app/assistenz/einschaetzung.hpp"
#include "app/assistenz/ergebnisse.hpp"
#include "app/assistenz/schreiben.hpp"
#include "app/diktat/diktat.hpp"
#include "app/ki_umfang.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/modellschluessel.hpp"
#include "app/mail/adressen.hpp"
#include "app/modell/einbettmodell.hpp"
#include "app/modell/modellvergleich.hpp"
#include "app/modell/modellwahl.hpp"

namespace kelvo::shell {

namespace {

// The credential store of the running program, behind the Microsoft sign-in.
auth::Anmeldeablage ablage(const AppState& state) {
    // A missing sign-in is no error at this point: a null store is passed on and the use case
    // still runs. The connection commands differ, as they stop when there is no store.
    return app::modell_ablage(state.microsoft ? state.microsoft->anmeldespeicher : nullptr);
}

}  // namespace

std::expected<app::AssistDto, std::string> assist(Zustand<AppState> state, std::string id,
                                                  std::optional<std::string> konto,
                                                  std::optional<bool> erzwingen) {
    // Leaving out erzwingen means the same as sending false, while an absent konto is passed on as
    // absent.
    return app::einschaetzung_auf_wunsch(*state, id, konto, erzwingen.value_or(false));
}

std::expected<agent::AssistAnswer, std::string> assist_task(Zustand<AppState> state, std::string id,
                                                            agent::AssistTask task,
                                                            std::optional<std::string> konto) {
    return app::assist_aufgabe(*state, id, task, konto);
}

std::expected<app::SchreibhilfeDto, std::string> schreibhilfe(Zustand<AppState> state,
                                                              agent::Schreibhilfe hilfe,
                                                              std::string text,
                                                              std::optional<std::string> betreff,
                                                              std::optional<std::string> empfaenger,
                                                              std::optional<std::string> konto) {
    return app::schreibhilfe(*state, hilfe, text, betreff, empfaenger, konto);
}

std::expected<app::SchreibwunschErgebnis, std::string> schreibwunsch(
    Zustand<AppState> state, std::string anweisung, std::optional<std::string> vorlage,
    std::optional<std::string> konto) {
    return app::schreibwunsch(*state, anweisung, vorlage, konto);
}

std::expected<void, std::string> modell_setzen(Zustand<AppState> state, std::string url,
                                               std::string modell,
                                               std::optional<std::string> schluessel) {
    // The store handle is fetched anew for each call, so a sign-in that is set later is picked up
    // without registering the commands again.
    return app::modell_setzen(*state, ablage(*state), url, modell, schluessel);
}

std::expected<std::string, std::string> modell_pruefen(Zustand<AppState> state) {
    return app::modell_pruefen(*state, ablage(*state));
}

std::expected<std::vector<app::ModellVergleichDto>, std::string> modell_vergleichen(
    Zustand<AppState> state) {
    return app::modell_vergleichen(*state, ablage(*state));
}

std::expected<agent::EinbettModellAntwort, std::string> einbett_modell_setzen(
    Zustand<AppState> state, std::string modell) {
    return app::einbett_modell_setzen(*state, ablage(*state), modell);
}

std::expected<app::ModellStandDto, std::string> modell_lesen(Zustand<AppState> state) {
    return app::modell_lesen(*state, ablage(*state));
}

std::expected<void, std::string> modell_denkmodus_setzen(Zustand<AppState> state, bool denken) {
    return app::modell_denkmodus_setzen(*state, ablage(*state), denken);
}

std::expected<bool, std::string> has_model(Zustand<AppState> state) {
    return app::has_model(*state);
}

app::AppResult<app::VerbrauchDto> verbrauch(Zustand<AppState> state, std::int64_t ab_ms) {
    // The lambda captures ab_ms by reference, which holds as long as it runs before this body
    // returns. The same goes for the other capturing lambdas passed to im_leser.
    return app::im_leser(*state, [&](store::Store& s) { return app::verbrauch_laden(s, ab_ms); });
}

app::AppResult<std::vector<std::string>> ki_gesperrt(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::ki_gesperrt_lesen(s); });
}

app::AppResult<void> ki_gesperrt_setzen(Zustand<AppState> state, std::vector<std::string> liste) {
    // Writing takes the same route as reading, so the name im_leser does not mean that the store
    // stays unchanged inside it.
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::ki_gesperrt_schreiben(s, liste); });
}

app::AppResult<std::vector<app::KiUmfangDto>> ki_umfaenge(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::ki_umfaenge_laden(s); });
}

app::AppResult<void> ki_umfang_setzen(Zustand<AppState> state, std::string konto,
                                      std::optional<std::string> umfang) {
    // This setter hands over the whole state instead of a store, as ki_laenge_setzen does. An
    // absent umfang stays distinct from an empty text.
    return app::ki_umfang_setzen(*state, konto, umfang);
}

app::AppResult<bool> ki_automatisch(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::ki_automatisch_flag_lesen(s); });
}

app::AppResult<void> ki_automatisch_setzen(Zustand<AppState> state, bool an) {
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::ki_automatisch_schreiben(s, an); });
}

app::AppResult<std::string> ki_laenge(Zustand<AppState> state) {
    // The return type is spelled out because the lambda returns both an unexpected and a string,
    // from which no common type could be deduced.
    return app::im_leser(*state, [](store::Store& s) -> app::AppResult<std::string> {
        auto l = app::ki_laenge_lesen(s);
        // The error must leave here, before the value is dereferenced. It is moved into the
        // result, as l is not needed again.
        if (!l) return std::unexpected(std::move(l.error()));
        // The page gets the length as text, in a string of its own, and not as the internal value.
        return std::string(app::ki_laenge_text(*l));
    });
}

app::AppResult<void> ki_laenge_setzen(Zustand<AppState> state, std::string laenge) {
    // The text is passed on as it came, so judging whether it names a length is left to the use
    // case.
    return app::ki_laenge_setzen(*state, laenge);
}

app::AppResult<std::vector<std::string>> assist_vorhanden(Zustand<AppState> state,
                                                          std::string folder,
                                                          std::optional<std::string> konto) {
    return app::im_leser(*state, [&](store::Store& s) {
        // The order is reversed here: the command takes the folder first, the use case the account
        // first.
        return app::einschaetzungen_vorhanden_ermitteln(s, konto, folder);
    });
}

std::expected<app::RueckmeldungVersand, std::string> rueckmeldung_senden(Zustand<AppState> state,
                                                                         std::string titel,
                                                                         std::string text,
                                                                         std::string art,
                                                                         bool mit_protokoll) {
    return app::rueckmeldung_senden(*state, titel, text, art, mit_protokoll);
}

std::expected<app::UpdateStand, std::string> update_pruefen() {
    // The function that sets up the updater is passed, not a finished updater, so the use case
    // decides whether to call it. Installing receives the same function.
    return app::update_pruefen(&platform::aktualisierer_einrichten);
}

std::expected<void, std::string> update_einspielen() {
    return app::update_einspielen(&platform::aktualisierer_einrichten);
}

// Like the two update commands, the dictation commands take no state, so they cannot reach the
// store or the sign-in through it.
std::expected<app::DiktatLageDto, std::string> diktat_lage() { return app::diktat_lage(); }

std::expected<std::string, std::string> diktat_hier(std::vector<std::uint8_t> aufnahme) {
    return app::diktat_hier(aufnahme);
}

// Keys are bound by position, and the state has none. In rueckmeldung_senden titel, text and art
// are all strings, so swapping two keys would still compile and would silently exchange their
// contents. Keys are written in camel case where the parameter has an underscore, as "abMs" for
// ab_ms.
void assistenzbefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("assist", &assist, {"id", "konto", "erzwingen"});
    t.aufgabe("assist_task", &assist_task, {"id", "task", "konto"});
    t.aufgabe("schreibhilfe", &schreibhilfe, {"hilfe", "text", "betreff", "empfaenger", "konto"});
    t.aufgabe("schreibwunsch", &schreibwunsch, {"anweisung", "vorlage", "konto"});
    t.aufgabe("modell_setzen", &modell_setzen, {"url", "modell", "schluessel"});
    t.aufgabe("modell_pruefen", &modell_pruefen);
    t.aufgabe("modell_vergleichen", &modell_vergleichen);
    t.aufgabe("einbett_modell_setzen", &einbett_modell_setzen, {"modell"});
    // The bodies above that call im_leser are all registered with ui, whereas the model check and
    // comparison go to the task pool with aufgabe. Check which of the two applies when a body
    // gains slower work.
    t.ui("modell_lesen", &modell_lesen);
    t.ui("modell_denkmodus_setzen", &modell_denkmodus_setzen, {"denken"});
    t.ui("has_model", &has_model);
    t.ui("verbrauch", &verbrauch, {"abMs"});
    t.ui("ki_gesperrt", &ki_gesperrt);
    t.ui("ki_gesperrt_setzen", &ki_gesperrt_setzen, {"liste"});
    t.ui("ki_umfaenge", &ki_umfaenge);
    t.ui("ki_umfang_setzen", &ki_umfang_setzen, {"konto", "umfang"});
    t.ui("ki_automatisch", &ki_automatisch);
    t.ui("ki_automatisch_setzen", &ki_automatisch_setzen, {"an"});
    t.ui("ki_laenge", &ki_laenge);
    t.ui("ki_laenge_setzen", &ki_laenge_setzen, {"laenge"});
    t.ui("assist_vorhanden", &assist_vorhanden, {"folder", "konto"});
    // The key "mitProtokoll" has to be sent because its parameter is a plain bool, unlike the
    // optional "erzwingen" of assist.
    t.aufgabe("rueckmeldung_senden", &rueckmeldung_senden,
              {"titel", "text", "art", "mitProtokoll"});
    t.aufgabe("update_pruefen", &update_pruefen);
    t.aufgabe("update_einspielen", &update_einspielen);
    t.ui("diktat_lage", &diktat_lage);
    t.aufgabe("diktat_hier", &diktat_hier, {"aufnahme"});
}

}  // namespace kelvo::shell
