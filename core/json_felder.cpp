/*
 * Looks up single fields in a generic JSON value without throwing on a wrong kind: textfeld
 * narrows what feld finds to strings, and the other text functions build on textfeld.
 */
#include "core/json_felder.hpp"

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"

namespace kelvo::core::json {

const nlohmann::json* feld(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    // Points into object, so it must not outlive it or the removal of that element.
    return it == object.end() ? nullptr : &*it;
}

const std::string* textfeld(const nlohmann::json& object, std::string_view key) {
    const auto* wert = feld(object, key);
    return wert && wert->is_string() ? &wert->get_ref<const std::string&>() : nullptr;
}

std::string text_oder_leer(const nlohmann::json& object, std::string_view key) {
    const auto* text = textfeld(object, key);
    return text ? *text : std::string();
}

std::optional<std::string> textkopie(const nlohmann::json& object, std::string_view key) {
    const auto* text = textfeld(object, key);
    if (!text) return std::nullopt;
    return *text;
}

std::optional<std::string> nichtleerer_text(const nlohmann::json& object, std::string_view key) {
    const auto* text = textfeld(object, key);
    // Tests for a missing text first, since ist_leer needs a real string.
    if (!text || utf8::ist_leer(*text)) return std::nullopt;
    return *text;
}

}  // namespace kelvo::core::json
