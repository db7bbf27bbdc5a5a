/*
 * Brings the local mail rows, the embedding queue and the search index in line with the provider
 * after mail was moved, sent, drafted or marked for rereading. mail_move_refresh runs three passes
 * one after another on the same Kontext and index. The passes for moves and for the sent and
 * drafts folders write the store and the index, commit the index and only then clear their refresh
 * markers, so an interrupted run finds the work again. The reread pass instead clears its marks in
 * the transaction that writes the rows.
 */
#include "sync/mail_move_refresh.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>

#include "core/backend.hpp"
#include "store/konten.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/outbox.hpp"
#include "sync/intern.hpp"
#include "sync/ordner_abgleich.hpp"
#include "sync/outbox.hpp"
#include "sync/vorbehalt.hpp"

namespace kelvo::sync {

namespace {

using Ergebnis = std::expected<void, RefreshError>;

// Unqualified, the name yields a RefreshError here; steps inside intern::in_transaktion have to
// return a SyncError and therefore call intern::speicher.
template <class T>
std::expected<T, RefreshError> speicher(std::expected<T, store::StoreError>&& r) {
    if (!r) return std::unexpected(RefreshError::aus_store(std::move(r.error())));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// A store failure inside a sync step arrives as Kind::Sync, not Kind::Store, since the SyncError
// is carried whole.
template <class T>
std::expected<T, RefreshError> abgleich(SyncResult<T>&& r) {
    if (!r) return std::unexpected(RefreshError::aus_sync(std::move(r.error())));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

// Trash and junk stay out of the search index; an unknown folder counts as searchable.
bool durchsuchbar(const std::vector<core::Folder>& ordner, std::string_view id) {
    const auto it = std::ranges::find(ordner, id, &core::Folder::id);
    if (it == ordner.end()) return true;
    return it->role != core::FolderRole::trash && it->role != core::FolderRole::junk;
}

// The pass's removals, then its writes (the outcome keeps the two apart).
Ergebnis index_nachziehen(Suchpflege& index, store::Store& store, std::string_view account,
                          const SyncOutcome& o, bool searchable) {
    // With removals first, an id that stands in both lists is brought up to date last instead of
    // ending up removed. The commit is left to the caller.
    for (const auto& id : o.removed_ids)
        KELVO_SCHRITT(index.entfernen(core::join_with_slash(account, id)));
    return index.nachrichten_aktualisieren(store, account, o.stored_ids, searchable);
}

}  // namespace

RefreshError RefreshError::aus_store(store::StoreError e) {
    RefreshError f;
    f.kind = Kind::Store;
    f.store = std::move(e);
    return f;
}

RefreshError RefreshError::aus_index(std::string text) {
    RefreshError f;
    f.kind = Kind::Index;
    f.index = std::move(text);
    return f;
}

RefreshError RefreshError::aus_sync(SyncError e) {
    RefreshError f;
    f.kind = Kind::Sync;
    f.sync = std::move(e);
    return f;
}

std::string RefreshError::text() const {
    switch (kind) {
        case Kind::Store:
            return store.text();
        case Kind::Index:
            return index;
        case Kind::Sync:
            return sync.text();
    }
    // All three kinds return above; this only serves a value outside the enum.
    return {};
}

namespace {

// A move whose message has to be looked for: done without a new id, or
// blocked with orders held behind it. `alt` is the local copy under the old
// id, read before any folder is synchronised.
struct Suche {
    std::size_t position = 0;  // in the refresh list; unused for a blocked move
    bool blockiert = false;
    std::string token;
    std::string id;
    std::string to;
    // Empty when the store has no identity for the old id; the comparison with the target folder's
    // mail is then skipped.
    std::optional<store::Nachrichtenkennung> alt;
};

// The stale copy under an id the provider no longer uses.
Ergebnis veraltet_entfernen(store::Store& store, Suchpflege& index, std::string_view account,
                            const std::string& id) {
    // The queue and the index share this account-prefixed key, while the row is addressed by
    // account and id separately. The index removal still needs the caller's commit.
    const std::string key = core::join_with_slash(account, id);
    KELVO_SCHRITT(speicher(store::store_delete_message(store, account, id)));
    KELVO_SCHRITT(speicher(store::store_delete_embed_queue_entry(store, key)));
    return index.entfernen(key);
}

}  // namespace

// Moves with a new id are fetched under it in chunks; moves without one, and blocked moves that
// hold orders, are looked for through a pass over their target folder. `resolved` collects the
// positions in `moves` that were settled, and only those lose their refresh marker at the end.
// Reaching the run's limit ends the current loop but not the method, so what was settled by then
// is still cleaned up, committed and unmarked.
Ergebnis refresh_completed_moves(Kontext& ctx, Suchpflege& index, std::int64_t now_ms) {
    auto& store = ctx.store;
    const std::string& account = ctx.account;
    KELVO_VERSUCH(auto moves, speicher(store::store_list_moves_awaiting_refresh(store, account)));
    KELVO_VERSUCH(auto blockiert, speicher(store::store_list_unsettled_blocked_moves(
                                      store, account, POSTAUSGANG_VERSUCHE)));
    std::vector<Suche> suchen;
    for (const auto& b : blockiert) {
        if (!b.id || !b.to) continue;
        // A blocked move that holds no orders back is left alone; searching for its message would
        // settle nothing.
        KELVO_VERSUCH(bool haelt, speicher(haelt_auftraege(store, account, *b.id, b.client_token)));
        if (haelt) suchen.push_back({0, true, b.client_token, *b.id, *b.to, std::nullopt});
    }
    if (moves.empty() && suchen.empty()) return {};
    KELVO_VERSUCH(auto ordner, speicher(store::store_list_folders(store, account)));

    std::map<std::string, std::vector<std::size_t>> by_new_id;
    for (std::size_t p = 0; p < moves.size(); ++p) {
        const auto& mv = moves[p];
        // Without both ids the store would not have marked it; nothing to resolve.
        if (!mv.id || !mv.to) continue;
        if (mv.new_id && !mv.new_id->empty()) {
            // The message may have moved on since, so the move is filed under the last id known.
            // With moves a to b and b to c, following b to c files both positions under c, and c
            // is fetched once.
            KELVO_VERSUCH(auto weiter, speicher(store::store_follow_completed_moves(store, account,
                                                                                    *mv.new_id)));
            by_new_id[weiter ? weiter->new_id : *mv.new_id].push_back(p);
        } else {
            suchen.push_back({p, false, mv.client_token, *mv.id, *mv.to, std::nullopt});
        }
    }
    // Read before the target folders are synchronised: a complete listing
    // there may remove the old copy, and with it what identifies the message.
    for (auto& su : suchen) {
        KELVO_VERSUCH(su.alt, speicher(store::store_get_message_identity(store, account, su.id)));
    }

    Vorbehalte vorbehalte;
    KELVO_SCHRITT(speicher(vorbehalte.neu_laden(store, account)));

    std::set<std::size_t> resolved;
    std::vector<std::string> ids;
    for (const auto& [id, positionen] : by_new_id) ids.push_back(id);
    for (std::size_t von = 0; von < ids.size(); von += REFRESH_STUECK) {
        // Ids not fetched by now never reach `resolved`, so their moves keep the marker for a
        // later run.
        if (ctx.grenze.erreicht()) break;
        const std::size_t bis = std::min(ids.size(), von + REFRESH_STUECK);
        KELVO_VERSUCH(auto items,
                      abgleich(intern::anbieter(ctx.backend.fetch_message(
                          std::vector<std::string>(ids.begin() + von, ids.begin() + bis)))));
        for (auto& item : items) {
            auto* m = std::get_if<core::Message>(&item);
            if (m == nullptr) continue;
            const auto eintrag = by_new_id.find(m->id);
            // An item under an id that was not asked for is ignored. An id the provider does not
            // deliver leaves its moves unresolved.
            if (eintrag == by_new_id.end()) continue;
            const std::string id = m->id;
            const bool searchable = durchsuchbar(ordner, m->folder);
            KELVO_SCHRITT(abgleich(intern::nachricht_schreiben(store, account, *m, vorbehalte, id,
                                                               searchable, now_ms)));
            KELVO_SCHRITT(index.nachrichten_aktualisieren(store, account, {id}, searchable));
            // One delivered message settles every move of its chain.
            resolved.insert(eintrag->second.begin(), eintrag->second.end());
        }
    }

    // Each target folder once; what its pass wrote is where moved mail shows up.
    std::map<std::string, std::set<std::string>> geschrieben;
    for (const auto& su : suchen) {
        if (geschrieben.contains(su.to)) continue;
        if (ctx.grenze.erreicht()) break;
        const bool searchable = durchsuchbar(ordner, su.to);
        KELVO_VERSUCH(auto o,
                      abgleich(sync_folder_step(std::nullopt, ctx, su.to, now_ms, searchable)));
        KELVO_SCHRITT(index_nachziehen(index, store, account, o, searchable));
        // A pass cut short may not have brought the message yet.
        if (ctx.grenze.erreicht()) break;
        // The entry is created even when the pass stored nothing: its presence says the folder was
        // passed completely, which the search below relies on. A pass cut short leaves no entry.
        geschrieben[su.to].insert(o.stored_ids.begin(), o.stored_ids.end());
    }

    for (const auto& su : suchen) {
        const auto ziel = geschrieben.find(su.to);
        // Without a complete pass, absence from the target proves nothing; the move stays open.
        if (ziel == geschrieben.end()) continue;
        // Where the message is now: the target listed it under its old id
        // (ids survive moves), the target holds the same mail under another
        // id, or the provider still knows the old id (the move did not
        // happen: the message is restored where it is).
        std::optional<std::string> ort;
        if (ziel->second.contains(su.id)) ort = su.id;
        if (!ort && su.alt) {
            KELVO_VERSUCH(ort, speicher(store::store_find_same_message(store, account, su.to, su.id,
                                                                       *su.alt)));
        }
        if (!ort) {
            KELVO_VERSUCH(auto items,
                          abgleich(intern::anbieter(ctx.backend.fetch_message({su.id}))));
            for (auto& item : items) {
                auto* m = std::get_if<core::Message>(&item);
                // Only the old id itself counts as an answer; then the message is written back in
                // whatever folder the provider reports.
                if (m == nullptr || m->id != su.id) continue;
                const bool searchable = durchsuchbar(ordner, m->folder);
                KELVO_SCHRITT(abgleich(intern::nachricht_schreiben(store, account, *m, vorbehalte,
                                                                   su.id, searchable, now_ms)));
                KELVO_SCHRITT(index.nachrichten_aktualisieren(store, account, {su.id}, searchable));
                ort = su.id;
                break;
            }
        }

        // Reached only when all three ways found nothing. It comes before the outcome is recorded,
        // so a failure here leaves neither the setting nor the new id written.
        if (!ort)
            KELVO_SCHRITT(speicher(zurueckgehaltene_beenden(store, account, su.id, su.token)));
        if (su.blockiert) {
            // A blocked move has no place in `moves`; its position 0 is a filler and would unmark
            // a foreign move if it went into `resolved`. Its outcome is kept in a setting under
            // its token instead.
            KELVO_SCHRITT(speicher(store::store_set_account_setting(
                store, account, std::string(store::POSTAUSGANG_ZUG_GEKLAERT) + su.token,
                ort.value_or(""))));
        } else {
            // A message found nowhere also settles the move, only without a new id.
            if (ort) KELVO_SCHRITT(speicher(store::store_set_move_new_id(store, su.token, *ort)));
            resolved.insert(su.position);
        }
        // An empty `ort` compares unequal as well, so the old copy goes both when the mail has
        // another id and when it is nowhere. Only a message still living under its old id keeps
        // its row.
        if (ort != su.id) KELVO_SCHRITT(veraltet_entfernen(store, index, account, su.id));
    }

    for (std::size_t p : resolved) {
        const auto& mv = moves[p];
        // Moves without a new id were settled above.
        if (!mv.new_id || mv.new_id->empty()) continue;
        // An old id can be current again. With moves a to b and b back to a, both filed under a,
        // the copy a was just written and has to stay, while b is removed.
        if (by_new_id.contains(*mv.id)) continue;
        KELVO_SCHRITT(veraltet_entfernen(store, index, account, *mv.id));
    }
    // Has to precede the clearing below: if the commit fails, the markers survive and the next run
    // repeats the index work.
    KELVO_SCHRITT(index.commit());
    for (std::size_t p : resolved)
        KELVO_SCHRITT(
            speicher(store::store_clear_move_refresh(store, account, moves[p].client_token)));
    return {};
}

// Handles the sent and the drafts folder independently, each with its own marker, which is reset
// only after a complete pass. Folders are listed anew from the provider, since the target is found
// by its role.
Ergebnis refresh_sent_and_drafts(Kontext& ctx, Suchpflege& index, std::int64_t now_ms) {
    auto& store = ctx.store;
    const std::string& account = ctx.account;
    static constexpr std::array<std::pair<std::string_view, core::FolderRole>, 2> paare{
        std::pair{std::string_view("sent"), core::FolderRole::sent},
        std::pair{std::string_view("drafts"), core::FolderRole::drafts}};

    for (const auto& [name, rolle] : paare) {
        const std::string marke = "outgoing_refresh_" + std::string(name);
        KELVO_VERSUCH(auto wert, speicher(store::store_get_account_setting(store, account, marke)));
        // A setting that was never written compares unequal too and is skipped.
        if (wert != "1") continue;
        if (ctx.grenze.erreicht()) return {};

        KELVO_VERSUCH(auto ordner, abgleich(intern::anbieter(ctx.backend.list_folders())));
        KELVO_VERSUCH(auto verschwunden,
                      speicher(store::store_replace_folders(store, account, ordner)));
        for (const auto& id : verschwunden)
            KELVO_SCHRITT(index.entfernen(core::join_with_slash(account, id)));
        const auto ziel = std::ranges::find(ordner, rolle, &core::Folder::role);
        // Without a folder of this role the marker stays set, and the next run looks again.
        if (ziel == ordner.end()) continue;

        KELVO_VERSUCH(auto tage_text, speicher(store::store_get_account_setting(
                                          store, account, "aufbewahrung_tage")));
        // A missing setting and an unreadable one both count as 0 days.
        const auto cutoff =
            aufbewahrung_cutoff(tage_text ? tageszahl_lesen(*tage_text).value_or(0) : 0, now_ms);

        KELVO_VERSUCH(auto o, abgleich(sync_folder_step(cutoff, ctx, ziel->id, now_ms, true)));
        KELVO_SCHRITT(index_nachziehen(index, store, account, o, true));
        KELVO_SCHRITT(index.commit());
        // What a shortened pass brought is already committed to the index; the marker stays so
        // that the next run continues the folder.
        if (ctx.grenze.erreicht()) return {};
        KELVO_SCHRITT(speicher(store::store_set_account_setting(store, account, marke, "0")));
    }
    return {};
}

// Rereads at most NACHLESEN_MAX marked messages. The provider is asked before the transaction
// opens, so other writers are not held up by the network, and the index follows after the
// transaction has committed.
Ergebnis refresh_marked_messages(Kontext& ctx, Suchpflege& index, std::int64_t now_ms) {
    auto& store = ctx.store;
    const std::string& account = ctx.account;
    KELVO_VERSUCH(auto ids, speicher(store::store_list_reread_ids(store, account, NACHLESEN_MAX)));
    if (ids.empty()) return {};
    // Without the provider's answer the marks stay for the next run.
    KELVO_VERSUCH(auto items, abgleich(intern::anbieter(ctx.backend.fetch_message(ids))));
    KELVO_VERSUCH(auto ordner, speicher(store::store_list_folders(store, account)));
    std::vector<std::string> entfernt;
    // The index call takes one searchable flag for a whole list, hence two lists at most.
    std::map<bool, std::vector<std::string>> geschrieben;  // by searchable
    KELVO_SCHRITT(abgleich(intern::in_transaktion(store, [&]() -> SyncResult<void> {
        // Loaded inside the immediate transaction, so no other writer can change the pending
        // values between this read and the rows written with them.
        Vorbehalte vorbehalte;
        KELVO_SCHRITT(intern::speicher(vorbehalte.neu_laden(store, account)));
        std::set<std::string> geliefert;
        for (auto& item : items) {
            auto* m = std::get_if<core::Message>(&item);
            // A second delivery of the same id is dropped. For the ids a, b, c and the items a, a,
            // b, the rows a and b are written once each, c is deleted, and all three marks are
            // cleared.
            if (m == nullptr || !geliefert.insert(m->id).second) continue;
            const std::string id = m->id;
            const bool suchbar = durchsuchbar(ordner, m->folder);
            KELVO_SCHRITT(
                intern::nachricht_schreiben(store, account, *m, vorbehalte, id, suchbar, now_ms));
            geschrieben[suchbar].push_back(id);
        }
        for (const auto& id : ids) {
            // Not delivered: the provider no longer has a message of this id.
            if (!geliefert.contains(id)) {
                KELVO_VERSUCH(bool weg,
                              intern::speicher(store::store_delete_message(store, account, id)));
                KELVO_SCHRITT(intern::speicher(store::store_delete_embed_queue_entry(
                    store, core::join_with_slash(account, id))));
                if (weg) entfernt.push_back(id);
            }
            // Delivered or not, the mark goes in the same transaction as the change to its row; a
            // failing step rolls both back.
            KELVO_SCHRITT(intern::speicher(store::store_clear_reread_id(store, account, id)));
        }
        return {};
    })));
    for (const auto& id : entfernt)
        KELVO_SCHRITT(index.entfernen(core::join_with_slash(account, id)));
    for (const auto& [suchbar, liste] : geschrieben)
        KELVO_SCHRITT(index.nachrichten_aktualisieren(store, account, liste, suchbar));
    return index.commit();
}

Ergebnis mail_move_refresh(Kontext& ctx, Suchpflege& index, std::int64_t now_ms) {
    // Independent of the rest: its failure leaves its marks for the next run.
    auto nachgelesen = refresh_marked_messages(ctx, index, now_ms);
    KELVO_SCHRITT(refresh_completed_moves(ctx, index, now_ms));
    KELVO_SCHRITT(refresh_sent_and_drafts(ctx, index, now_ms));
    // The reread pass's error is reported only if the other two succeed; otherwise theirs is
    // returned and this one is dropped.
    return nachgelesen;
}

}  // namespace kelvo::sync
