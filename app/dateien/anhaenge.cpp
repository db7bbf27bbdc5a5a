/*
 * Fetches one mail attachment through a shared download, then shows it, puts it in the tray, opens
 * it or saves it to a chosen folder. Names that decide a refusal are judged first, laden then gets
 * the bytes, and a write helper turns them into a file whose path goes back to the caller. Opening
 * builds on placing the file in the tray, and ziehbarer_anhang accepts a path only if it resolves
 * to a regular file inside that tray. Failures travel as finished text in std::unexpected, so each
 * step can pass them on unchanged.
 */
#include "app/dateien/anhaenge.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "app/dateien/ablage.hpp"
#include "app/dateien/anhangfaecher.hpp"
#include "app/dateien/dateiansicht.hpp"
#include "app/dateien/dateiname.hpp"
#include "app/dateien/herunterladen.hpp"
#include "core/utf8.hpp"
#include "dokument/dateiart.hpp"
#include "platform/dateitypen.hpp"
#include "platform/oeffnen.hpp"

namespace kelvo::app {

namespace fs = std::filesystem;

namespace {

// The span borrows from the record, so the caller must keep its Anhangsdaten alive until the write
// has returned. Both callers do so with a local variable.
std::span<const std::uint8_t> bytes(const Anhangsdaten& d) {
    return {d->daten.data(), d->daten.size()};
}

// An absent account is passed on as an empty string. The download's error becomes display text
// here, so the functions built on this one deal in strings alone.
std::expected<Anhangsdaten, std::string> laden(Betrieb& b, const std::optional<std::string>& konto,
                                               std::string_view id, std::string_view anhang) {
    auto r =
        anhang_herunterladen(*b.anhaenge, konto.value_or(""), std::string(id), std::string(anhang));
    if (!r) return std::unexpected(appfehler_text(r.error()));
    return *r;
}

// Downloads the attachment and puts it into its compartment of the tray.
std::expected<fs::path, std::string> anhang_ins_ablagefach(Betrieb& b,
                                                           const std::optional<std::string>& konto,
                                                           std::string_view id,
                                                           std::string_view anhang,
                                                           std::string_view name) {
    auto daten = laden(b, konto, id, anhang);
    if (!daten) return std::unexpected(daten.error());
    // The compartment key takes the account from the downloaded record, because konto may be
    // absent.
    return ablagefach_schreiben(anhang_ablageordner(),
                                ablagefach_schluessel((*daten)->konto, id, anhang),
                                sicherer_dateiname(name), bytes(*daten));
}

}  // namespace

std::expected<DateiansichtDto, std::string> anhang_ansehen(Betrieb& b, std::string_view id,
                                                           const std::optional<std::string>& konto,
                                                           std::string_view anhang,
                                                           std::string_view name) {
    if (!dokument::dokument_zeigbar(name))
        return std::unexpected(fmt::format("Für „{}“ ist keine Vorschau verfügbar.", name));
    auto daten = laden(b, konto, id, anhang);
    if (!daten) return std::unexpected(daten.error());
    // The shared record is read, never changed: another caller may hold it.
    std::vector<std::uint8_t> inhalt((*daten)->daten);
    // Gives up this call's share of the record before the viewer starts, as inhalt already has its
    // own copy of the bytes. The record must not be read through daten after this.
    daten->reset();
    return datei_ansicht_laden(name, std::move(inhalt));
}

std::expected<std::string, std::string> anhang_zum_oeffnen_ablegen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto,
    std::string_view anhang, std::string_view name) {
    // The ending is tested on the cleaned name because anhang_ins_ablagefach writes under that
    // form. The raw name could show a different ending from the one on disk.
    const auto sicher = sicherer_dateiname(name);
    // Refused before anything is downloaded.
    if (auto endung = ablage_gesperrte_endung(sicher))
        return std::unexpected(
            fmt::format("„{}“ ist eine ausführbare Datei ({}) — die öffnet Fenra Kelvo nicht. Wenn "
                        "du dem Absender "
                        "wirklich traust, öffne sie selbst über den Dateimanager.",
                        sicher, *endung));
    auto pfad = anhang_ins_ablagefach(b, konto, id, anhang, name);
    if (!pfad) return std::unexpected(pfad.error());
    // The first check knew just the name, this one gets the path of the written file. It has to
    // stand between the write and the return, since anhang_oeffnen launches the path it receives.
    if (auto endung = platform::oeffnen_erlaubt_pruefen(*pfad))
        return std::unexpected(fmt::format(
            "„{}“ liegt als ausführbare Datei ({}) im Ablagefach — die öffnet Fenra Kelvo nicht.",
            sicher, *endung));
    return pfad->string();
}

std::expected<void, std::string> anhang_oeffnen(Betrieb& b, std::string_view id,
                                                const std::optional<std::string>& konto,
                                                std::string_view anhang, std::string_view name) {
    auto pfad = anhang_zum_oeffnen_ablegen(b, id, konto, anhang, name);
    if (!pfad) return std::unexpected(pfad.error());
    auto r = platform::mit_standardprogramm_oeffnen(*pfad);
    if (!r) return std::unexpected(r.error().text());
    return {};
}

std::expected<std::string, std::string> anhang_bereitstellen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto,
    std::string_view anhang, std::string_view name) {
    auto pfad = anhang_ins_ablagefach(b, konto, id, anhang, name);
    if (!pfad) return std::unexpected(pfad.error());
    return core::utf8::reparieren(pfad->string());
}

std::expected<std::string, std::string> anhang_ablegen(
    Betrieb& b, std::string_view id, const std::optional<std::string>& konto,
    std::string_view anhang, std::string_view name, std::string_view ordner,
    const std::optional<std::string>& wunschname, bool ueberschreiben) {
    // An absent wish goes in as an empty string, and the cleaned attachment name is what remains:
    // no wish and "Angebot.pdf" give "Angebot.pdf".
    auto dateiname = dateiname_pruefen(wunschname.value_or(""), sicherer_dateiname(name));
    if (!dateiname) return std::unexpected(dateiname.error());
    auto daten = laden(b, konto, id, anhang);
    if (!daten) return std::unexpected(daten.error());
    auto pfad = datei_in_ordner_ablegen(fs::path(std::string(ordner)), *dateiname, bytes(*daten),
                                        ueberschreiben);
    if (!pfad) return std::unexpected(pfad.error());
    return core::utf8::reparieren(pfad->string());
}

std::expected<fs::path, std::string> ziehbarer_anhang(std::string_view pfad) {
    std::error_code e;
    // The file is resolved before the tray, so a vanished file is reported as such even when the
    // tray is missing too.
    const auto datei = fs::canonical(fs::path(std::string(pfad)), e);
    if (e)
        return std::unexpected(
            std::string("Der Anhang liegt nicht mehr bereit — noch einmal versuchen."));
    const auto ablage = fs::canonical(anhang_ablageordner(), e);
    if (e) return std::unexpected(std::string("Der Ablageordner für Anhänge fehlt."));
    // Whole components are compared, not characters: for a tray /r/ablage, the file
    // /r/ablage-alt/x differs at the second name, although its text starts the same. Passing both
    // end iterators keeps a path shorter than the tray within bounds.
    const auto [ende, _] = std::mismatch(ablage.begin(), ablage.end(), datei.begin(), datei.end());
    // ende reaches the end of ablage only if each tray component matched. The tray itself and its
    // compartments pass that part too, so the regular file test is what turns directories away.
    if (ende != ablage.end() || !fs::is_regular_file(datei, e))
        return std::unexpected(
            std::string("Gezogen werden nur Anhänge aus dem eigenen Ablagefach von Fenra Kelvo."));
    return datei;
}

}  // namespace kelvo::app
