/*
 * Turns the outbox rows of an account into two answers: which local changes must outlast the
 * provider's values, and which orders wait behind a move of their message. `neu_laden` fills the
 * containers that `anwenden` and `entfernt` read, so it has to run before them and again once the
 * outbox has changed. The free functions keep no state and ask the store on each call:
 * `rueckhalt_pruefen` judges one order, while `haelt_auftraege` and `zurueckgehaltene_beenden`
 * share `wartende`. Both scans of the pending list skip rows at the attempt limit.
 */
#include "sync/vorbehalt.hpp"

#include <utility>
#include <variant>

#include "store/mail/outbox.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"

namespace kelvo::sync {

namespace {

// Queued mail is large and never a value of a stored message.
bool ist_post(std::string_view payload) {
    // Compares just the first bytes, so mail is skipped without parsing it. This relies on JSON
    // written without spaces and with the kind as its first key.
    return payload.starts_with(R"({"Send":)") || payload.starts_with(R"({"SaveDraft":)");
}

}  // namespace

std::expected<void, store::StoreError> Vorbehalte::neu_laden(store::Store& store,
                                                             std::string_view account) {
    // `zuege_` is deliberately not cleared here. After an error return the two cleared containers
    // hold no more than the rows handled so far.
    werte_.clear();
    entfernt_.clear();
    auto zeilen = store::store_list_pending_outbox(store, account);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    // Oldest first, so a later order for the same value wins.
    for (const auto& z : *zeilen) {
        if (z.attempts >= POSTAUSGANG_VERSUCHE || ist_post(z.payload)) continue;
        auto m = mutation_aus_json(z.payload);
        if (!m) continue;
        const std::string& id = nachrichten_id(*m);
        if (id.empty()) continue;

        // An empty optional is cached too, so a message without a new id is not looked up again.
        auto zug = zuege_.find(id);
        if (zug == zuege_.end()) {
            auto ziel = store::store_follow_completed_moves(store, account, id);
            if (!ziel) return std::unexpected(std::move(ziel.error()));
            std::optional<std::string> neu;
            if (*ziel && (*ziel)->new_id != id) neu = std::move((*ziel)->new_id);
            zug = zuege_.emplace(id, std::move(neu)).first;
        }

        // Sets one field under the old id and, if there is one, the new id, since the message may
        // arrive under either. Fields add up per message: read=true, flagged=true, then read=false
        // leaves read=false and flagged=true.
        auto setzen = [&](auto&& feld) {
            feld(werte_[id]);
            if (zug->second) feld(werte_[*zug->second]);
        };
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // Kinds without a branch here leave no trace in either container.
                if constexpr (std::is_same_v<V, core::mutation::Move> ||
                              std::is_same_v<V, core::mutation::Delete>) {
                    entfernt_.insert(id);
                    if (zug->second) entfernt_.insert(*zug->second);
                } else if constexpr (std::is_same_v<V, core::mutation::MarkRead>)
                    setzen([&](Werte& w) { w.gelesen = v.read; });
                else if constexpr (std::is_same_v<V, core::mutation::Flag>)
                    setzen([&](Werte& w) { w.markiert = v.flagged; });
                else if constexpr (std::is_same_v<V, core::mutation::MarkAnswered>)
                    setzen([&](Werte& w) { w.antwort = v.antwort; });
                else if constexpr (std::is_same_v<V, core::mutation::SetCategories>)
                    setzen([&](Werte& w) { w.kategorien = v.kategorien; });
            },
            *m);
    }
    return {};
}

std::expected<Rueckhalt, store::StoreError> rueckhalt_pruefen(store::Store& store,
                                                              std::string_view account,
                                                              std::string_view message_id,
                                                              std::string_view client_token) {
    auto zug = store::store_open_move_before(store, account, message_id, client_token);
    if (!zug) return std::unexpected(std::move(zug.error()));
    Rueckhalt r;
    // With no open move before it, the order goes out under its own id.
    if (!*zug) return r;
    // A blocked move that the refresh settled no longer holds anything.
    if ((*zug)->erledigt || !(*zug)->geklaert) {
        r.halten = true;
        return r;
    }
    // An empty settled id, or the same one, leaves `neue_id` unset. For an order on "A", a move
    // settled as "B" yields "B"; one settled as "A" yields nothing.
    if (!(*zug)->geklaert->empty() && *(*zug)->geklaert != message_id) r.neue_id = (*zug)->geklaert;
    return r;
}

namespace {

// The pending orders of `message_id` that wait behind the move `zug_token`.
std::expected<std::vector<std::string>, store::StoreError> wartende(store::Store& store,
                                                                    std::string_view account,
                                                                    std::string_view message_id,
                                                                    std::string_view zug_token) {
    auto zeilen = store::store_list_pending_outbox(store, account);
    if (!zeilen) return std::unexpected(std::move(zeilen.error()));
    std::vector<std::string> r;
    for (const auto& z : *zeilen) {
        if (z.attempts >= POSTAUSGANG_VERSUCHE || z.client_token == zug_token) continue;
        auto m = mutation_aus_json(z.payload);
        if (!m || nachrichten_id(*m) != message_id) continue;
        // Asked per order, because a message can have several moves queued. An order behind the
        // second move counts for that one, not for the first.
        auto zug = store::store_open_move_before(store, account, message_id, z.client_token);
        if (!zug) return std::unexpected(std::move(zug.error()));
        if (*zug && (*zug)->client_token == zug_token) r.push_back(z.client_token);
    }
    return r;
}

}  // namespace

std::expected<bool, store::StoreError> haelt_auftraege(store::Store& store,
                                                       std::string_view account,
                                                       std::string_view message_id,
                                                       std::string_view zug_token) {
    auto w = wartende(store, account, message_id, zug_token);
    if (!w) return std::unexpected(std::move(w.error()));
    return !w->empty();
}

std::expected<void, store::StoreError> zurueckgehaltene_beenden(store::Store& store,
                                                                std::string_view account,
                                                                std::string_view message_id,
                                                                std::string_view zug_token) {
    auto w = wartende(store, account, message_id, zug_token);
    if (!w) return std::unexpected(std::move(w.error()));
    // The list was gathered before the first write, so ending one order cannot change which others
    // are found. Reaching the limit takes an order out of later scans; after a failure, a repeated
    // call finds those still waiting.
    for (const auto& token : *w) {
        if (auto r = store::store_set_outbox_attempts(store, token, ZUG_UNAUFFINDBAR,
                                                      POSTAUSGANG_VERSUCHE);
            !r)
            return r;
    }
    return {};
}

bool Vorbehalte::entfernt(std::string_view id) const {
    // The set needs a `std::string` key, so the empty check spares building one when nothing is
    // removed.
    return !entfernt_.empty() && entfernt_.contains(std::string(id));
}

}  // namespace kelvo::sync
