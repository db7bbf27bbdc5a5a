/*
 * Completes blocked orders whose effect already shows at the provider under a newer message id.
 * Each blocked order passes three filters: its payload carries a message id, its failure says that
 * id was unknown, and the store's completed moves lead to a new id. The survivors are grouped by
 * new id, looked up in chunks, and completed when the fetched message has the wanted state.
 * Nothing is changed at the provider; only outbox rows and the pause setting are written.
 */
#include "sync/outbox_reconciliation.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/zeit/zeit.hpp"
#include "store/konten.hpp"
#include "store/mail/outbox.hpp"
#include "sync/auftrag.hpp"
#include "sync/intern.hpp"
#include "sync/outbox.hpp"

namespace kelvo::sync {

using intern::speicher;

namespace {

// The desired state is already there.
bool erfuellt(const core::Mutation& m, const core::Message& nachricht) {
    if (const auto* r = std::get_if<core::mutation::MarkRead>(&m))
        return r->read == nachricht.is_read;
    if (const auto* v = std::get_if<core::mutation::Move>(&m)) return v->to == nachricht.folder;
    // Other kinds of order leave nothing on the message to compare, so they stay blocked.
    return false;
}

std::int64_t naechster_termin(std::int64_t now_ms) {
    std::int64_t t = 0;
    // Near the top of the range the sum would overflow, so the latest representable time stands in
    // for it.
    if (__builtin_add_overflow(now_ms, OUTBOX_RECOVERY_PAUSE_MS, &t))
        return std::numeric_limits<std::int64_t>::max();
    return t;
}

}  // namespace

bool meldet_unbekannt(const store::StuckOutboxRow& row, std::string_view id) {
    // A stored kind settles the matter either way; the text is read only when the kind is empty.
    if (row.unbekannt) return *row.unbekannt;
    if (!row.last_error) return false;
    // A row written before the outbox kept the kind: only its text tells, in the
    // providers' fixed forms of that time (a claimed order's suffix after either).
    const std::string_view fehler = *row.last_error;
    constexpr std::string_view unbekannt = " ist beim Server nicht (mehr) bekannt.";
    if (fehler.starts_with("Nicht gefunden: ")) return true;
    // The id must be followed directly by the fixed words: for id "A", the text "AB ist beim
    // Server …" leaves "B ist …" and does not match.
    return fehler.starts_with(id) && fehler.substr(id.size()).starts_with(unbekannt);
}

SyncResult<std::uint64_t> stuck_orders_reconcile(Kontext& ctx, std::int64_t now_ms) {
    KELVO_VERSUCH(auto wert, speicher(store::store_get_account_setting(ctx.store, ctx.account,
                                                                       OUTBOX_RECOVERY_AFTER)));
    // A missing or unreadable value counts as 0, so a damaged setting cannot hold the recovery
    // back.
    const std::int64_t fruehestens =
        wert ? core::zahl_aus_abschnitt(*wert, 0, wert->size()).value_or(0) : 0;
    if (now_ms < fruehestens) return 0;

    KELVO_VERSUCH(auto gesperrt, speicher(store::store_list_stuck_outbox_orders(
                                     ctx.store, ctx.account, POSTAUSGANG_VERSUCHE)));
    using Paar = std::pair<std::string, core::Mutation>;
    // Several orders can concern one message; grouping them asks for each new id once.
    std::map<std::string, std::vector<Paar>> nach_neuer_id;
    for (auto& row : gesperrt) {
        auto m = mutation_aus_json(row.payload);
        if (!m || !traegt_nachrichten_id(*m)) continue;
        const std::string& id = nachrichten_id(*m);
        if (!meldet_unbekannt(row, id)) continue;
        KELVO_VERSUCH(auto ziel,
                      speicher(store::store_follow_completed_moves(ctx.store, ctx.account, id)));
        if (!ziel) continue;
        nach_neuer_id[ziel->new_id].emplace_back(std::move(row.client_token), std::move(*m));
    }
    if (nach_neuer_id.empty()) return 0;

    // Written before the first lookup, so failed lookups also wait out the pause.
    KELVO_SCHRITT(speicher(store::store_set_account_setting(
        ctx.store, ctx.account, OUTBOX_RECOVERY_AFTER, std::to_string(naechster_termin(now_ms)))));

    std::vector<std::string> ids;
    ids.reserve(nach_neuer_id.size());
    for (const auto& [id, paare] : nach_neuer_id) ids.push_back(id);

    std::uint64_t versoehnt = 0;
    for (std::size_t von = 0; von < ids.size(); von += OUTBOX_RECOVERY_STUECK) {
        if (ctx.grenze.erreicht()) break;
        const std::size_t bis = std::min(ids.size(), von + OUTBOX_RECOVERY_STUECK);
        auto items = ctx.backend.fetch_message(
            std::vector<std::string>(ids.begin() + static_cast<std::ptrdiff_t>(von),
                                     ids.begin() + static_cast<std::ptrdiff_t>(bis)));
        // The orders of this chunk stay blocked and are candidates again after the pause.
        if (!items) continue;
        for (const auto& item : *items) {
            const auto* nachricht = std::get_if<core::Message>(&item);
            if (nachricht == nullptr) continue;
            auto eintrag = nach_neuer_id.find(nachricht->id);
            if (eintrag == nach_neuer_id.end()) continue;
            const auto paare = std::move(eintrag->second);
            // Once erased, an id that the answer repeats finds no entry, so its orders are not
            // completed twice.
            nach_neuer_id.erase(eintrag);
            for (const auto& [token, m] : paare) {
                if (!erfuellt(m, *nachricht)) continue;
                KELVO_SCHRITT(speicher(store::store_complete_outbox_entry(
                    ctx.store, token, now_ms, std::string_view(nachricht->id))));
                ++versoehnt;
            }
        }
    }
    return versoehnt;
}

}  // namespace kelvo::sync
