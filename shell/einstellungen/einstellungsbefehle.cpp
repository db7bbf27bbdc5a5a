#include "shell/einstellungen/einstellungsbefehle.hpp"

#include <utility>

#include "app/konten/einstellungen.hpp"
#include "app/konten/konto_sicht.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"

namespace kelvo::shell {

std::expected<bool, std::string> eingeklappt(Zustand<AppState> state) {
    return app::unter_leser(*state,
                            [](store::Store& s) { return app::postfach_eingeklappt_lesen(s); });
}

std::expected<void, std::string> set_eingeklappt(Zustand<AppState> state, bool ja) {
    return app::unter_leser(
        *state, [&](store::Store& s) { return app::postfach_eingeklappt_setzen(s, ja); });
}

std::expected<bool, std::string> klick_liest(Zustand<AppState> state) {
    return app::unter_leser(*state, [](store::Store& s) { return app::klick_liest_lesen(s); });
}

std::expected<void, std::string> klick_liest_setzen(Zustand<AppState> state, bool an) {
    return app::unter_leser(*state,
                            [&](store::Store& s) { return app::klick_liest_schreiben(s, an); });
}

std::expected<bool, std::string> telefon_waehlt(Zustand<AppState> state) {
    return app::unter_leser(*state, [](store::Store& s) { return app::telefon_waehlt_lesen(s); });
}

std::expected<void, std::string> telefon_waehlt_setzen(Zustand<AppState> state, bool an) {
    return app::unter_leser(*state,
                            [&](store::Store& s) { return app::telefon_waehlt_schreiben(s, an); });
}

std::expected<std::uint32_t, std::string> aufbewahrung(Zustand<AppState> state) {
    return app::unter_leser(*state, [](store::Store& s) { return app::aufbewahrung_lesen(s); });
}

std::expected<void, std::string> set_aufbewahrung(Zustand<AppState> state, std::uint32_t tage) {
    return app::unter_leser(
        *state, [&](store::Store& s) { return app::aufbewahrung_hauptkonto_setzen(s, tage); });
}

std::expected<bool, std::string> meldungen_an(Zustand<AppState> state) {
    return app::unter_leser(*state, [](store::Store& s) { return app::meldungen_global_lesen(s); });
}

std::expected<void, std::string> meldungen_setzen(Zustand<AppState> state, bool an) {
    return app::unter_leser(
        *state, [&](store::Store& s) { return app::meldungen_global_schreiben(s, an); });
}

std::expected<std::vector<app::MeldungPostfachDto>, std::string> meldungen_postfaecher(
    Zustand<AppState> state) {
    return app::unter_leser(*state,
                            [](store::Store& s) { return app::meldungen_postfaecher_lesen(s); });
}

std::expected<void, std::string> meldungen_fuer_setzen(Zustand<AppState> state, std::string adresse,
                                                       bool an) {
    return app::unter_leser(
        *state, [&](store::Store& s) { return app::meldungen_an_schreiben(s, adresse, an); });
}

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
    t.ui("meldungen_fuer_setzen", &meldungen_fuer_setzen, {"adresse", "an"});
}

}  // namespace kelvo::shell
