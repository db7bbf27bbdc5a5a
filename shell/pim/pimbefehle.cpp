#include "shell/pim/pimbefehle.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <utility>

#include "app/kalenderfarben.hpp"
#include "app/ordner_sicht.hpp"
#include "app/pim/termine.hpp"
#include "shell/gesperrt.hpp"
#include "shell/kern.hpp"
#include "store/termine.hpp"

namespace kelvo::shell {

namespace {

std::optional<std::string_view> sicht(const std::optional<std::string>& t) {
    if (!t) return std::nullopt;
    return std::string_view(*t);
}

std::optional<core::Einladungsantwort> antwort_lesen(std::string_view wort) {
    if (wort == "zusagen") return core::Einladungsantwort::zusagen;
    if (wort == "vorbehalt") return core::Einladungsantwort::vorlaeufig;
    if (wort == "absagen") return core::Einladungsantwort::absagen;
    return std::nullopt;
}

}  // namespace

app::AppResult<std::vector<TerminDto>> termine_zeitraum_laden(store::Store& store,
                                                              std::optional<std::string_view> konto,
                                                              std::int64_t von, std::int64_t bis) {
    auto account = app::konto_oder_ms_konto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    std::vector<TerminDto> liste;
    if (account->empty() && !konto) return liste;
    auto zeilen = store::store_list_termine_in_range(store, *account, von, bis);
    if (!zeilen) return std::unexpected(app::AppError::store(std::move(zeilen.error())));
    liste.reserve(zeilen->size());
    for (auto& t : *zeilen) liste.push_back(app::termin_dto_bauen(std::move(t)));
    return liste;
}

Befehlswert<std::vector<TerminDto>> termine(Zustand<AppState> state, std::int64_t von_ms,
                                            std::int64_t bis_ms,
                                            std::optional<std::string> konto) {
    return unter_leser(*state, [&](store::Store& s) {
        return termine_zeitraum_laden(s, sicht(konto), von_ms, bis_ms);
    });
}

Befehlswert<std::optional<TerminDto>> termin_holen(Zustand<AppState> state, std::string id,
                                                   std::optional<std::string> konto) {
    return unter_kern(*state, [&](app::Kern& k) {
        return app::termin_vom_anbieter_holen(k, id, sicht(konto));
    });
}

Befehlswert<std::string> termin_speichern(Zustand<AppState> state, std::optional<std::string> id,
                                          std::string titel, std::int64_t beginn_ms,
                                          std::int64_t ende_ms, bool ganztaegig,
                                          std::optional<std::string> ort,
                                          std::optional<std::string> nachricht,
                                          std::optional<std::vector<std::string>> teilnehmer,
                                          std::optional<std::string> serie,
                                          std::optional<std::string> konto) {
    app::TerminEingabe eingabe;
    eingabe.titel = std::move(titel);
    eingabe.teilnehmer = std::move(teilnehmer).value_or(std::vector<std::string>{});
    eingabe.id = std::move(id);
    eingabe.beginn_ms = beginn_ms;
    eingabe.ende_ms = ende_ms;
    eingabe.ort = std::move(ort);
    eingabe.nachricht = std::move(nachricht);
    eingabe.serie = std::move(serie);
    eingabe.ganztaegig = ganztaegig;
    return unter_kern(*state, [&](app::Kern& k) {
        return app::termin_beim_anbieter_speichern(k, sicht(konto), eingabe);
    });
}

Befehlsergebnis termin_entfernen(Zustand<AppState> state, std::string id,
                                 std::optional<std::string> konto) {
    return unter_kern(*state, [&](app::Kern& k) {
        return app::termin_beim_anbieter_loeschen(k, id, sicht(konto));
    });
}

Befehlsergebnis einladung_beantworten(Zustand<AppState> state, std::string id,
                                      std::string antwort, std::optional<std::string> kommentar,
                                      bool senden, std::optional<std::string> konto) {
    const auto art = antwort_lesen(antwort);
    if (!art)
        return std::unexpected(
            fmt::format("Unbekannte Antwort auf eine Einladung: „{}“.", antwort));
    auto kern = sperren_gemessen(*state->kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    auto r = app::einladung_beim_anbieter_beantworten((*kern)->api, sicht(konto), id, *art,
                                                      sicht(kommentar), senden);
    if (!r) return std::unexpected(r.error().text());
    // Raised while the core is still held, so a view that reads the stamp
    // afterwards finds the recorded reply.
    stand_erhoehen(*state);
    return {};
}

Befehlswert<nlohmann::json> kalender_farben(Zustand<AppState> state) {
    return unter_leser(*state, [](store::Store& s) -> app::AppResult<nlohmann::json> {
        auto farben = app::kalender_farben_lesen(s);
        if (!farben) return std::unexpected(std::move(farben.error()));
        return nlohmann::json(*farben);
    });
}

Befehlsergebnis kalender_farbe_setzen(Zustand<AppState> state, std::string adresse,
                                      std::optional<std::string> farbe) {
    return unter_leser(*state, [&](store::Store& s) {
        return app::kalender_farbe_schreiben(s, adresse, sicht(farbe));
    });
}

void pimbefehle_eintragen(Befehlstabelle& t) {
    t.ui("termine", &termine, {"vonMs", "bisMs", "konto"});
    t.aufgabe("termin_holen", &termin_holen, {"id", "konto"}, "Das Nachschlagen brach ab: ");
    t.aufgabe("termin_speichern", &termin_speichern,
              {"id", "titel", "beginnMs", "endeMs", "ganztaegig", "ort", "nachricht", "teilnehmer",
               "serie", "konto"},
              "Das Speichern brach ab: ");
    t.aufgabe("termin_entfernen", &termin_entfernen, {"id", "konto"}, "Das Loeschen brach ab: ");
    t.aufgabe("einladung_beantworten", &einladung_beantworten,
              {"id", "antwort", "kommentar", "senden", "konto"}, "Die Antwort brach ab: ");
    t.aufgabe("kalender_farben", &kalender_farben,
              "Die Kalenderfarben liessen sich nicht holen: ");
    t.aufgabe("kalender_farbe_setzen", &kalender_farbe_setzen, {"adresse", "farbe"},
              "Die Farbe liess sich nicht setzen: ");
}

}  // namespace kelvo::shell
