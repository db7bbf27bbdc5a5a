#include "sync/intern.hpp"

#include <charconv>

#include "core/backend.hpp"
#include "core/zitat.hpp"
#include "store/einbettung.hpp"
#include "store/nachrichten.hpp"
#include "sync/ordner_abgleich.hpp"

namespace kelvo::sync::intern {

SyncResult<void> nachricht_schreiben(store::Store& store, std::string_view account,
                                     core::Message& m, const Vorbehalte& vorbehalte,
                                     std::string_view schluessel_id, bool einbetten,
                                     std::int64_t now_ms) {
    m.account = std::string(account);
    vorbehalte.anwenden(m);
    KELVO_SCHRITT(speicher(store::store_upsert_message(store, m)));
    if (!einbetten) return {};
    const std::optional<std::string_view> text =
        m.body_text ? std::optional<std::string_view>(*m.body_text) : std::nullopt;
    return speicher(store::store_enqueue_embedding(
        store, core::join_with_slash(account, schluessel_id), account,
        core::einbettungstext_bauen(m.subject, text, EINBETTUNG_ZEICHEN), now_ms));
}

std::uint32_t aufbewahrung_tage_lesen(const std::optional<std::string>& wert) {
    if (!wert) return 0;
    std::string_view t = *wert;
    if (t.starts_with('+')) t.remove_prefix(1);
    if (t.empty()) return 0;
    for (char c : t)
        if (c < '0' || c > '9') return 0;
    std::uint32_t tage = 0;
    const auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), tage);
    if (fehler != std::errc{} || ende != t.data() + t.size()) return 0;
    return tage;
}

}  // namespace kelvo::sync::intern
