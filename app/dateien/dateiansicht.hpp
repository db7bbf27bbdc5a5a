#pragma once

// The built-in viewer's content: a file's name picks its reader, media are
// recognised by their first bytes and travel as Base64; every refusal is one
// German sentence. The one road for attachments, dropped files, files of the
// file browser and the co-worker's reading of office attachments.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/dateien/sichten_dateien.hpp"
#include "dokument/paket.hpp"

namespace kelvo::app {

[[nodiscard]] std::expected<DateiansichtDto, std::string> datei_ansicht_laden(
    std::string_view name, std::vector<std::uint8_t> bytes);

// A saved mail (.eml) as the viewer shows it.
[[nodiscard]] dokument::Officeergebnis<Email> email_ansicht_lesen(
    std::vector<std::uint8_t> bytes, const dokument::Paketgrenzen& grenzen);

}  // namespace kelvo::app
