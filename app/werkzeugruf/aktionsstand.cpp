#include "app/werkzeugruf/aktionsstand.hpp"

#include <array>
#include <string>

#include "store/mail/outbox.hpp"

namespace kelvo::app {

namespace {

// The outbox's texts for an attempt whose result was not confirmed.
bool ungewiss(std::string_view fehler) {
    return fehler.starts_with("Ausführung begonnen") ||
           fehler.find("Ergebnis beim Anbieter prüfen") != std::string_view::npos ||
           fehler.find("Ergebnis noch nicht bestätigt") != std::string_view::npos ||
           fehler.find("Vor einer Wiederholung den Ausgang prüfen") != std::string_view::npos;
}

nlohmann::json vorgang(std::string_view anfang) {
    static constexpr std::array<std::string_view, 8> kArten{
        "Send", "SaveDraft", "Move", "Delete", "MarkRead", "Flag", "SetCategories", "MarkAnswered"};
    for (auto art : kArten)
        if (anfang.starts_with("{\"" + std::string(art) + "\":")) return std::string(art);
    return nullptr;
}

}  // namespace

AppResult<nlohmann::json> aktionsstand_lesen(store::Store& speicher, std::string_view konto,
                                             std::string_view marke) {
    auto zeile = store::store_get_outbox_status(speicher, konto, marke);
    if (!zeile) return std::unexpected(AppError::store(std::move(zeile.error())));
    if (!*zeile) return nlohmann::json{{"state", "unknown"}, {"confirmed", false}};
    const auto& z = **zeile;
    const bool bestaetigt = z.done_at.has_value();
    std::string_view zustand = bestaetigt ? "confirmed" : "queued";
    if (!bestaetigt) {
        if (z.last_error && ungewiss(*z.last_error))
            zustand = "uncertain";
        else if (z.attempts >= 5)
            zustand = "failed";
    }
    return nlohmann::json{
        {"attempts", z.attempts},
        {"confirmed", bestaetigt},
        {"confirmedAt", z.done_at ? nlohmann::json(*z.done_at) : nlohmann::json()},
        {"error", z.last_error ? nlohmann::json(*z.last_error) : nlohmann::json()},
        {"newId", z.new_id ? nlohmann::json(*z.new_id) : nlohmann::json()},
        {"operation", vorgang(z.payload_head)},
        {"state", zustand}};
}

}  // namespace kelvo::app
