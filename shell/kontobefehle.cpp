/*
 * Answers account commands from three sources. The account list and the main account are read
 * through the locked reader store, the loss list and the synchronisation pass work on the locked
 * core, and the IMAP settings come from the data directory without a lock taken here. Inner errors
 * are reduced to their text before they leave. kontobefehle_eintragen ties the functions to their
 * command names.
 */
#include "shell/kontobefehle.hpp"

#include <chrono>

#include "app/abgleich.hpp"
#include "app/kontoregister.hpp"
#include "app/ordner_sicht.hpp"
#include "core/zeit.hpp"
#include "shell/konto_sicht.hpp"
#include "shell/leistung.hpp"
#include "shell/standardkonto.hpp"

namespace kelvo::shell {

std::expected<std::vector<KontoDto>, std::string> konten(Zustand<AppState> state) {
    // The guard lives until the return, so the reader stays locked while the list is loaded.
    auto leser = sperren_gemessen(*state->leser, kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    auto liste = app::konten_mit_standard_laden(**leser);
    if (!liste) return std::unexpected(liste.error().text());
    return std::move(*liste);
}

std::expected<std::optional<std::string>, std::string> konto_aktuell(Zustand<AppState> state) {
    auto leser = sperren_gemessen(*state->leser, kWartenLeser);
    if (!leser) return std::unexpected(std::move(leser.error()));
    auto konto = standardkonto_lesen(**leser);
    if (!konto) return std::unexpected(konto.error().text());
    return std::move(*konto);
}

std::expected<mail::Einstellungen, std::string> imap_einstellungen(Zustand<AppState> state,
                                                                   std::string adresse) {
    auto liste = app::konten_einstellungen_laden(state->datenordner, "");
    if (!liste) return std::unexpected(liste.error().text());
    // The address is compared exactly, so other letter case or surrounding blanks find nothing.
    // Stored accounts of other kinds are skipped by get_if.
    for (auto& k : *liste)
        if (auto* imap = std::get_if<app::GemerktImap>(&k); imap && imap->konto == adresse)
            return std::move(imap->einstellungen);
    return std::unexpected(std::string("IMAP-Konto nicht gefunden."));
}

std::expected<std::vector<TrennVerlustDto>, std::string> trennen_verlust(Zustand<AppState> state) {
    auto kern = sperren_gemessen(*state->kern, kWartenKern);
    if (!kern) return std::unexpected(std::move(kern.error()));
    auto liste = app::trennverlust_auflisten((*kern)->api);
    if (!liste) return std::unexpected(liste.error().text());
    return std::move(*liste);
}

std::expected<SyncErgebnisDto, std::string> sync_now(Zustand<AppState> state) {
    AppState& s = *state;
    // The core stays locked for the whole pass, so other commands that need it cannot get in
    // between its steps.
    auto kern = sperren_gemessen(*s.kern, kWartenAbgleich);
    if (!kern) return std::unexpected(std::move(kern.error()));
    const auto anfang = std::chrono::steady_clock::now();
    auto fortschritt = s.fortschritt;
    // Progress sits behind a lock of its own and can therefore be read while the pass holds the
    // core.
    auto ergebnis = app::postfaecher_abgleichen(
        (*kern)->api,
        [fortschritt](const SyncFortschrittDto& f) {
            if (auto z = fortschritt->sperren()) **z = f;
        },
        core::jetzt_ms());
    // Cleared before the result is looked at, so a failed pass does not leave the progress marked
    // as running.
    if (auto z = fortschritt->sperren()) (**z).laeuft = false;
    const auto dauer = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - anfang)
                           .count();
    // A pass of 49 ms leaves no entry, one of 50 ms does; a failed pass is logged by the same
    // rule.
    if (dauer >= 50)
        perf_log_entry("abgleich", static_cast<std::uint64_t>(dauer),
                       ergebnis ? std::to_string(ergebnis->upserted) + " neu, " +
                                      std::to_string(ergebnis->deleted) + " weg"
                                : std::string("gescheitert"));
    if (!ergebnis) return std::unexpected(ergebnis.error().text());
    // Reached only after a successful pass; a failed one leaves the counter as it was.
    stand_erhoehen(s);
    return std::move(*ergebnis);
}

void kontobefehle_eintragen(Befehlstabelle& t) {
    // The names in braces are the JSON arguments, in the order of the function's parameters after
    // the state.
    t.ui("konten", &konten);
    t.ui("konto_aktuell", &konto_aktuell);
    t.ui("imap_einstellungen", &imap_einstellungen, {"adresse"});
    t.aufgabe("trennen_verlust", &trennen_verlust);
    t.aufgabe("sync_now", &sync_now);
    t.aufgabe("imap_verbinden", &imap_verbinden,
              {"adresse", "einstellungen", "geheimnisse", "aufbewahrungTage"});
}

}  // namespace kelvo::shell
