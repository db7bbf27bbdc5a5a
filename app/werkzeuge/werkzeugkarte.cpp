/*
 * Decides from a tool's card and, where the card leaves it open, from the call's arguments whether
 * the co-worker must ask first and whether an MCP call may skip the question.
 */
#include "app/werkzeuge/werkzeugkarte.hpp"

#include "core/utf8.hpp"

namespace kelvo::app::werkzeugruf {

std::optional<bool> mitarbeiterfreigabe(const Werkzeugkarte& karte,
                                        const nlohmann::json& argumente) {
    switch (karte.freigabe) {
        case Mitarbeiterfreigabe::NachFolgen:
            return std::nullopt;
        case Mitarbeiterfreigabe::Immer:
            return true;
        case Mitarbeiterfreigabe::MitTeilnehmern:
            break;
    }
    if (!argumente.is_object()) return false;
    const auto t = argumente.find("teilnehmer");
    if (t == argumente.end() || t->is_null()) return false;
    if (t->is_string()) return !core::utf8::ist_leer(t->get_ref<const std::string&>());
    if (t->is_array()) return !t->empty();
    // Any other type, such as a number or an object, counts as attendees, so the user is asked in
    // case of doubt.
    return true;
}

bool mcp_automatik_greift(const Werkzeugkarte& karte, const nlohmann::json& argumente) {
    switch (karte.automatik) {
        case McpAutomatik::Nie:
            return false;
        case McpAutomatik::Gewaehlt:
            return true;
        case McpAutomatik::NurKennzeichen:
            break;
    }
    // {"markiert":true} alone passes; adding gelesen, whatever its value, brings the question
    // back.
    if (!argumente.is_object() || argumente.contains("gelesen")) return false;
    auto m = argumente.find("markiert");
    return m != argumente.end() && m->is_boolean();
}

}  // namespace kelvo::app::werkzeugruf
