#pragma once

// The font commands' use cases: the state, discarding the catalogue, and the
// build job that reads the machine's fonts, stores the new catalogue and puts
// it in force. All three answer the same status record or a German text.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "app/plugins/pluginliste.hpp"
#include "app/plugins/sichten_plugins.hpp"
#include "app/schriftkatalog/zustand.hpp"
#include "core/gesperrt.hpp"

namespace kelvo::app {

using Schriftenstand = SchriftenStandDto;
using Schriftenantwort = std::expected<Schriftenstand, std::string>;

inline constexpr std::string_view kKeinSchriftordner =
    "Auf diesem Rechner ist kein Schriftordner zu finden.";
inline constexpr std::string_view kSchriftenAbgerissen =
    "Das Einlesen der Schriften ist abgerissen.";

// Folders and catalogue folder afresh, counts from the catalogue (none: 0).
[[nodiscard]] Schriftenstand schriftenstand_bilden(const Schriftkatalog* katalog,
                                                   std::vector<std::string> klagen);

[[nodiscard]] Schriftenantwort schriften_stand(core::Gesperrt<Schriftkatalogzustand>& zustand);
[[nodiscard]] Schriftenantwort schriften_verwerfen(core::Gesperrt<Schriftkatalogzustand>& zustand);
// The build job, off the UI thread; a second one waits for the first.
[[nodiscard]] Schriftenantwort schriften_einlesen_auftrag(
    const Editorpaket& paket, core::Gesperrt<Schriftkatalogzustand>& zustand,
    std::int64_t jetzt_ms);

}  // namespace kelvo::app
