#pragma once

// The editor commands' use cases: sessions made from a template, an
// attachment or a local file, their state, the hand-over of the saved result
// to a new mail, filing it in a folder, and discarding. Failures are the
// display texts the commands answer.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bearbeitung/sitzungen.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/mail/versand/uebernahme.hpp"
#include "app/plugins/pluginliste.hpp"

namespace kelvo::app {

using Bearbeitungsergebnis = AppResult<BearbeitungStand>;

// The template's extension lower-cased without leading dots; the name made
// safe, or "Neu.<extension>" without one.
[[nodiscard]] Bearbeitungsergebnis bearbeitung_neu(Bearbeitungsablage& ablage,
                                                   const Editorpaket& paket,
                                                   std::string_view endung,
                                                   const std::optional<std::string>& name,
                                                   std::uint64_t jetzt_ms);
[[nodiscard]] Bearbeitungsergebnis bearbeitung_stand(Bearbeitungsablage& ablage,
                                                     std::string_view schluessel);
// The hand-over token of a new compose window.
[[nodiscard]] AppResult<std::string> bearbeitung_abschliessen(Bearbeitungsablage& ablage,
                                                              UebernahmeVorrat& uebernahmen,
                                                              std::string_view schluessel,
                                                              std::int64_t jetzt_ms);
void bearbeitung_verwerfen(Bearbeitungsablage& ablage, std::string_view schluessel);

// An attachment of a stored mail, downloaded through the shared road.
[[nodiscard]] Bearbeitungsergebnis bearbeitung_beginnen(
    Bearbeitungsablage& ablage, const Editorpaket& paket, core::Gesperrt<Anhangsregister>& anhaenge,
    std::string_view id, const std::optional<std::string>& konto, std::string_view anhang,
    std::string_view name, std::uint64_t jetzt_ms);

// The reader of the built-in viewer, with its gate and its texts.
using Betrachterleser = std::function<std::expected<std::vector<std::uint8_t>, std::string>(
    const std::filesystem::path& pfad, std::uint64_t grenze, std::optional<std::string> name)>;
[[nodiscard]] Bearbeitungsergebnis bearbeitung_datei(Bearbeitungsablage& ablage,
                                                     const Editorpaket& paket,
                                                     const std::filesystem::path& pfad,
                                                     const Betrachterleser& lesen,
                                                     std::uint64_t jetzt_ms);

// The written file's full path; "SCHON_DA:" and the path for an existing one.
[[nodiscard]] AppResult<std::string> bearbeitung_ablegen(Bearbeitungsablage& ablage,
                                                         std::string_view schluessel,
                                                         const std::filesystem::path& ordner,
                                                         std::string_view name,
                                                         bool ueberschreiben);

}  // namespace kelvo::app
