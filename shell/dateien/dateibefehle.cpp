#include "shell/dateien/dateibefehle.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "app/dateien/anhangfaecher.hpp"
#include "app/dateien/dateiname.hpp"
#include "app/dateien/herunterladen.hpp"
#include "app/laufzeit/sperren.hpp"
#include "app/mail/postausgang_sicht.hpp"
#include "core/utf8.hpp"
#include "platform/oeffnen.hpp"
#include "shell/dateien/ablage.hpp"
#include "store/store.hpp"

namespace kelvo::shell {

namespace fs = std::filesystem;

namespace {

std::span<const std::uint8_t> bytes(const app::Anhangsdaten& d) {
    return {d->daten.data(), d->daten.size()};
}

std::expected<app::Anhangsdaten, std::string> laden(AppState& s,
                                                    const std::optional<std::string>& konto,
                                                    const std::string& id,
                                                    const std::string& anhang) {
    auto r = app::anhang_herunterladen(*s.anhaenge, konto.value_or(""), id, anhang);
    if (!r) return std::unexpected(app::appfehler_text(r.error()));
    return *r;
}

// Downloads the attachment and puts it into its compartment of the tray.
std::expected<fs::path, std::string> anhang_ins_ablagefach(AppState& s,
                                                           const std::optional<std::string>& konto,
                                                           const std::string& id,
                                                           const std::string& anhang,
                                                           const std::string& name) {
    auto daten = laden(s, konto, id, anhang);
    if (!daten) return std::unexpected(daten.error());
    return ablagefach_schreiben(app::anhang_ablageordner(),
                                ablagefach_schluessel((*daten)->konto, id, anhang),
                                app::sicherer_dateiname(name), bytes(*daten));
}

}  // namespace

std::vector<DateiortDto> dateiorte() {
    const char* heim = std::getenv("HOME");
    return dateiorte_sammeln(heim && *heim ? std::optional<fs::path>(heim) : std::nullopt);
}

std::expected<OrdnerInhaltDto, std::string> ordner_lesen(std::string pfad) {
    return ordnerinhalt_lesen(pfad);
}

std::expected<AnhangVonPlatteDto, std::string> anhang_von_platte(std::string pfad) {
    return platten_anhang_lesen(pfad);
}

std::expected<void, std::string> anhang_oeffnen(Zustand<AppState> state, std::string id,
                                                std::optional<std::string> konto,
                                                std::string anhang, std::string name) {
    const auto sicher = app::sicherer_dateiname(name);
    // Refused before anything is downloaded.
    if (auto endung = platform::gesperrte_endung(sicher))
        return std::unexpected(
            fmt::format("„{}“ ist eine ausführbare Datei ({}) — die öffnet Fenra Kelvo nicht. Wenn "
                        "du dem Absender "
                        "wirklich traust, öffne sie selbst über den Dateimanager.",
                        sicher, *endung));
    auto pfad = anhang_ins_ablagefach(*state, konto, id, anhang, name);
    if (!pfad) return std::unexpected(pfad.error());
    if (auto endung = platform::oeffnen_erlaubt_pruefen(*pfad))
        return std::unexpected(fmt::format(
            "„{}“ liegt als ausführbare Datei ({}) im Ablagefach — die öffnet Fenra Kelvo nicht.",
            sicher, *endung));
    auto r = platform::mit_standardprogramm_oeffnen(pfad->string());
    if (!r) return std::unexpected(r.error().text());
    return {};
}

std::expected<std::string, std::string> anhang_bereitstellen(Zustand<AppState> state,
                                                             std::string id,
                                                             std::optional<std::string> konto,
                                                             std::string anhang, std::string name) {
    auto pfad = anhang_ins_ablagefach(*state, konto, id, anhang, name);
    if (!pfad) return std::unexpected(pfad.error());
    return core::utf8::reparieren(pfad->string());
}

std::expected<std::string, std::string> anhang_ablegen(Zustand<AppState> state, std::string id,
                                                       std::optional<std::string> konto,
                                                       std::string anhang, std::string name,
                                                       std::string ordner,
                                                       std::optional<std::string> wunschname,
                                                       bool ueberschreiben) {
    auto dateiname = app::dateiname_pruefen(wunschname.value_or(""), app::sicherer_dateiname(name));
    if (!dateiname) return std::unexpected(dateiname.error());
    auto daten = laden(*state, konto, id, anhang);
    if (!daten) return std::unexpected(daten.error());
    auto pfad = datei_in_ordner_ablegen(ordner, *dateiname, bytes(*daten), ueberschreiben);
    if (!pfad) return std::unexpected(pfad.error());
    return core::utf8::reparieren(pfad->string());
}

std::expected<void, std::string> anhang_ziehen(Zustand<AppState>, std::string pfad) {
    std::error_code e;
    const auto datei = fs::canonical(pfad, e);
    if (e)
        return std::unexpected(
            std::string("Der Anhang liegt nicht mehr bereit — noch einmal versuchen."));
    const auto ablage = fs::canonical(app::anhang_ablageordner(), e);
    const auto [ende, _] =
        e ? std::pair{ablage.end(), datei.end()}
          : std::mismatch(ablage.begin(), ablage.end(), datei.begin(), datei.end());
    if (e || ende != ablage.end() || !fs::is_regular_file(datei, e))
        return std::unexpected(
            std::string("Gezogen werden nur Anhänge aus dem eigenen Ablagefach von Fenra Kelvo."));
    // The windows of this build offer no drag of files out of the page.
    return std::unexpected(
        std::string("Der Ziehvorgang liess sich nicht starten: Dieses Fenster kann keine Dateien "
                    "hinausziehen — "
                    "bitte „speichern unter …“ nehmen."));
}

std::expected<app::AuftragStandDto, std::string> auftrag_stand(Zustand<AppState> state,
                                                               std::string marke) {
    return app::unter_leser(*state, [&](store::Store& s) -> app::AppResult<app::AuftragStandDto> {
        auto r = app::outbox_ergebnis_laden(s, marke);
        if (!r) return std::unexpected(std::move(r.error()));
        if (!*r) return app::AuftragStandDto{};
        return app::AuftragStandDto{true, (*r)->done_at.has_value(), (*r)->new_id.value_or("")};
    });
}

std::expected<bool, std::string> auftrag_verwerfen(Zustand<AppState> state, std::string marke) {
    return app::unter_leser(
        *state, [&](store::Store& s) { return app::outbox_auftrag_verwerfen(s, marke); });
}

void dateibefehle_eintragen(Befehlstabelle& t) {
    t.ui("dateiorte", &dateiorte);
    t.aufgabe("ordner_lesen", &ordner_lesen, {"pfad"},
              Abbruchtext::fest("Das Lesen des Ordners ist abgerissen."));
    t.aufgabe("anhang_von_platte", &anhang_von_platte, {"pfad"},
              Abbruchtext::fest("Das Lesen der Datei ist abgerissen."));
    t.aufgabe("anhang_oeffnen", &anhang_oeffnen, {"id", "konto", "anhang", "name"},
              Abbruchtext::fest("Das Ablegen des Anhangs ist abgerissen."));
    t.aufgabe("anhang_bereitstellen", &anhang_bereitstellen, {"id", "konto", "anhang", "name"},
              Abbruchtext::fest("Das Ablegen des Anhangs ist abgerissen."));
    t.aufgabe("anhang_ablegen", &anhang_ablegen,
              {"id", "konto", "anhang", "name", "ordner", "wunschname", "ueberschreiben"},
              Abbruchtext::fest("Das Speichern des Anhangs ist abgerissen."));
    t.aufgabe("anhang_ziehen", &anhang_ziehen, {"pfad"},
              Abbruchtext::fest("Der Ziehvorgang ist abgerissen."));
    t.ui("auftrag_stand", &auftrag_stand, {"marke"});
    t.ui("auftrag_verwerfen", &auftrag_verwerfen, {"marke"});
}

}  // namespace kelvo::shell
