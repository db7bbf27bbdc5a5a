/*
 * Reads decisions and attached text files through their `json_fields` records and turns a reading
 * error into an `Ergebnis` error that carries the reader's text.
 */
#include "mitarbeiter/entscheidung/entscheidung.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<Entscheidung> entscheidung_aus_text(std::string_view text) {
    auto e = core::json::from_json<Entscheidung>(text);
    if (!e) return kontext::ohne_art(e.error().text());
    return std::move(*e);
}

Ergebnis<Entscheidung> entscheidung_aus_wert(const nlohmann::json& wert) {
    auto e = core::json::from_value<Entscheidung>(wert);
    if (!e) return kontext::ohne_art(e.error().text());
    return std::move(*e);
}

Ergebnis<std::vector<ChatTextFile>> chat_textdateien_lesen(const nlohmann::json& elemente) {
    std::vector<ChatTextFile> dateien;
    // Null means no files: the list is empty and the reader is not asked.
    if (elemente.is_null()) return dateien;
    auto d = core::json::from_value<std::vector<ChatTextFile>>(elemente);
    if (!d) return kontext::ohne_art(d.error().text());
    return std::move(*d);
}

}  // namespace kelvo::mitarbeiter
