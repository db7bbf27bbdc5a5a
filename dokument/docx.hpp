#pragma once

// Word documents (DOCX and its macro and template variants) into the
// document model: one pass over word/document.xml, no tree.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dokument/modell.hpp"
#include "dokument/paket.hpp"

namespace kelvo::dokument {

[[nodiscard]] Officeergebnis<Dokument> docx_to_text(std::vector<std::uint8_t> bytes,
                                                    const Paketgrenzen& grenzen);

// The paragraph style that a style id names, or none (the style stays).
[[nodiscard]] std::optional<Absatzstil> stil_aus_kennung(std::string_view kennung);

// An unsigned decimal with at most one leading '+', or none.
[[nodiscard]] std::optional<std::uint64_t> dezimal_lesen(std::string_view text,
                                                         std::uint64_t hoechstens);

// An on/off property's val: off for exactly "false", "off" or "0", on otherwise and without one.
[[nodiscard]] bool schalter_wert(std::optional<std::string_view> val);

}  // namespace kelvo::dokument
