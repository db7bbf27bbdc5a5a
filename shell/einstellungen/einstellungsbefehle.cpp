/*
 * Passes each settings command on to one function of the app layer that reads or writes the store.
 * All handlers take the same path: im_leser gets the state and a lambda, the lambda gets the
 * store, and the result goes back unchanged, so a failure reaches the dispatch as the AppResult it
 * came in. No value is cached here, so a getter called after a setter asks the store again. A
 * handler can be called by name once einstellungsbefehle_eintragen has entered it in the table.
 */
#include "shell/einstellungen/einstellungsbefehle.hpp"

#include <utility>

#include "app/konten/einstellungen.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"

namespace kelvo::shell {

app::AppResult<bool> eingeklappt(Zustand<AppState> state) {
    return app::im_leser(*state,
                         [](store::Store& s) { return app::postfach_eingeklappt_lesen(s); });
}

app::AppResult<void> set_eingeklappt(Zustand<AppState> state, bool ja) {
    // Capturing by reference relies on im_leser running the lambda before it returns, because `ja`
    // ends with this call. The other setters depend on the same rule.
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::postfach_eingeklappt_setzen(s, ja); });
}

app::AppResult<bool> klick_liest(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::klick_liest_lesen(s); });
}

app::AppResult<void> klick_liest_setzen(Zustand<AppState> state, bool an) {
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::klick_liest_schreiben(s, an); });
}

app::AppResult<bool> telefon_waehlt(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::telefon_waehlt_lesen(s); });
}

app::AppResult<void> telefon_waehlt_setzen(Zustand<AppState> state, bool an) {
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::telefon_waehlt_schreiben(s, an); });
}

app::AppResult<std::uint32_t> aufbewahrung(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::aufbewahrung_lesen(s); });
}

// No range check happens here. The unsigned 32-bit parameter sets the limits, 0 to 4294967295, and
// the dispatch refuses a number outside them before this body runs.
app::AppResult<void> set_aufbewahrung(Zustand<AppState> state, std::uint32_t tage) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::aufbewahrung_hauptkonto_setzen(s, tage); });
}

app::AppResult<bool> meldungen_an(Zustand<AppState> state) {
    return app::im_leser(*state, [](store::Store& s) { return app::meldungen_global_lesen(s); });
}

app::AppResult<void> meldungen_setzen(Zustand<AppState> state, bool an) {
    return app::im_leser(*state,
                         [&](store::Store& s) { return app::meldungen_global_schreiben(s, an); });
}

app::AppResult<std::vector<app::MeldungPostfachDto>> meldungen_postfaecher(
    Zustand<AppState> state) {
    return app::im_leser(*state,
                         [](store::Store& s) { return app::meldungen_postfaecher_lesen(s); });
}

app::AppResult<void> meldungen_fuer_setzen(Zustand<AppState> state, std::string adresse, bool an) {
    return app::im_leser(
        *state, [&](store::Store& s) { return app::meldungen_an_schreiben(s, adresse, an); });
}

// The strings are the names callers use, so renaming one breaks its callers even though this code
// still compiles. The list in braces names the JSON arguments in the order of the handler's
// parameters after `state`.
void einstellungsbefehle_eintragen(Befehlstabelle& t) {
    t.ui("eingeklappt", &eingeklappt);
    t.ui("set_eingeklappt", &set_eingeklappt, {"ja"});
    t.ui("klick_liest", &klick_liest);
    t.ui("klick_liest_setzen", &klick_liest_setzen, {"an"});
    t.ui("telefon_waehlt", &telefon_waehlt);
    t.ui("telefon_waehlt_setzen", &telefon_waehlt_setzen, {"an"});
    t.ui("aufbewahrung", &aufbewahrung);
    t.ui("set_aufbewahrung", &set_aufbewahrung, {"tage"});
    t.ui("meldungen_an", &meldungen_an);
    t.ui("meldungen_setzen", &meldungen_setzen, {"an"});
    t.ui("meldungen_postfaecher", &meldungen_postfaecher);
    // Two names, so their order matters: "adresse" fills the string and "an" the bool.
    t.ui("meldungen_fuer_setzen", &meldungen_fuer_setzen, {"adresse", "an"});
}

}  // namespace kelvo::shell
