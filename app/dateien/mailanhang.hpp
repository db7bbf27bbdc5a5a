#pragma once

// The attachments of stored mail as the co-worker's tools, the MCP server and
// the document tools reach them: the attachment a call names (account,
// message id, attachment id), its bytes through the shared download, the
// reading limits, the German size text and the download mark of a saved file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dateien/herunterladen.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "core/json.hpp"
#include "core/model.hpp"

namespace kelvo::app {

// More than this is not read for the model.
inline constexpr std::uint64_t kAnhangLesegrenze = 5'242'880;

// A tool argument's text, trimmed, of 1 to 4,096 bytes (with `core::json::trimmed` and
// `textgrenze`); else "Das Feld „{}“ fehlt, ist leer oder zu lang.".
inline constexpr auto begrenzter_pflichttext =
    core::json::required("Das Feld „{}“ fehlt, ist leer oder zu lang.");
inline constexpr auto textgrenze = core::json::at_most(4096);

// The attachment a call names: `konto` trimmed (none: the main account), the
// message and attachment ids trimmed, and the attachment as listed.
struct Anhangbezug {
    std::optional<std::string> konto;
    std::string kennung;
    std::string anhang;
    core::Attachment eintrag;
};

// Reads `kennung`, `anhang` and `konto`, then looks the mail up under the
// reader (waiting for it; a running sync does not block it).
[[nodiscard]] std::expected<Anhangbezug, std::string> mailanhang_laden(
    Betrieb& b, const nlohmann::json& argumente);

// The first attachment whose id equals `id` byte for byte.
[[nodiscard]] const core::Attachment* anhang_nach_kennung_suchen(
    const std::vector<core::Attachment>& anhaenge, std::string_view id);

// The bytes through the shared download, without the core lock.
[[nodiscard]] std::expected<Anhangsdaten, std::string> anhang_bytes_laden(Betrieb& b,
                                                                          const Anhangbezug& bezug);

// Names ending (letters A to Z folded) in .txt, .csv, .json, .xml, .md, .log;
// and in .docx, .xlsx.
[[nodiscard]] bool ist_textanhang(std::string_view name);
[[nodiscard]] bool ist_officeanhang(std::string_view name);

// "1023 Bytes", "2 KB (1536 Bytes)", "5,5 MB (5767168 Bytes)".
[[nodiscard]] std::string dateigroesse_text(std::uint64_t n);

// Marks a file saved from a mail as downloaded. Linux desktops keep no such
// mark beside a file, so nothing is written.
void herkunftsmarke_setzen(const std::filesystem::path& pfad);

}  // namespace kelvo::app
