#include "app/werkzeugruf/aktionsstand.hpp"

#include <array>
#include <string>

#include "store/mail/ausgangsfehler.hpp"
#include "store/mail/outbox.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

// The same threshold at which the outbox list shows an entry as stuck.
constexpr std::uint32_t aufgegeben_ab = 5;

nlohmann::json art_der_aenderung(std::string_view kopf) {
    constexpr std::array<std::string_view, 8> arten = {
        "Send", "SaveDraft", "Move", "Delete", "MarkRead", "Flag", "SetCategories", "MarkAnswered"};
    for (auto a : arten) {
        if (kopf.starts_with("{\"" + std::string(a) + "\":")) return std::string(a);
    }
    return nullptr;
}

AppResult<nlohmann::json> stand_der_zeile(store::Store& store, std::string_view konto,
                                          std::string_view marke) {
    auto zeile = store::store_get_outbox_status(store, konto, marke);
    if (!zeile) return std::unexpected(AppError::store(std::move(zeile.error())));
    if (!*zeile) return nlohmann::json{{"confirmed", false}, {"state", "unknown"}};
    const auto& z = **zeile;
    const bool bestaetigt = z.done_at.has_value();
    std::string stand;
    if (bestaetigt)
        stand = "confirmed";
    else if (const auto art = store::ausgangsfehler_lesen(z.last_error, marke);
             art == store::Ausgangsfehler::laeuft)
        stand = "running";
    else if (art == store::Ausgangsfehler::unbestaetigt)
        stand = "uncertain";
    else if (z.attempts >= aufgegeben_ab)
        stand = "failed";
    else
        stand = "queued";
    nlohmann::json s;
    s["attempts"] = z.attempts;
    s["confirmed"] = bestaetigt;
    s["confirmedAt"] = z.done_at ? nlohmann::json(*z.done_at) : nlohmann::json(nullptr);
    s["error"] = z.last_error ? nlohmann::json(*z.last_error) : nlohmann::json(nullptr);
    s["newId"] = z.new_id ? nlohmann::json(*z.new_id) : nlohmann::json(nullptr);
    s["operation"] = art_der_aenderung(z.payload_head);
    s["state"] = stand;
    return s;
}

}  // namespace

AppResult<nlohmann::json> aktionsstand_lesen(store::Store& store, std::string_view konto,
                                             std::string_view marke) {
    // A flush that lets the claim go between the row's read and the look at the claims would
    // leave the claim's marker of a run that ended: uncertain for an order never sent.
    return store::ohne_erledigung_dazwischen([&] { return stand_der_zeile(store, konto, marke); });
}

}  // namespace kelvo::app::werkzeugruf
