#include "core/json_felder.hpp"

#include <nlohmann/json.hpp>

namespace kelvo::core::json {

const nlohmann::json* feld(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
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

}  // namespace kelvo::core::json
