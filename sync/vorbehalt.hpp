#pragma once

// Local changes that have not reached the provider yet. While an order for a
// message's read mark, flag, answered state or categories waits in the outbox,
// the provider still reports the old value; writing that value over the local
// copy would undo the user's change until the order has run. Every message the
// sync engine writes passes through `anwenden` first.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model.hpp"
#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::sync {

// --- Orders after a move of their message ----------------------------------
//
// A read mark, flag, answered state, category change, second move or delete
// queued between a local move and its refresh names the message by its old
// id, which may be gone at the provider (a new id not reported, a move not
// confirmed), where such an order would fail or, with IMAP, succeed and do
// nothing. So an order for message X is held back (not sent, no attempt
// counted) while the latest move of X queued before it
//  - is not done: pending, claimed without a confirmed outcome, or failed,
//    until the refresh has looked for the message, or
//  - is done without a new id and its refresh marker is still set.
// The refresh after moves settles each such move (`mail_move_refresh`): it
// finds the message in the target folder (Message-ID where the provider gives
// one, else sender, subject and received time) and the held orders follow it
// to its id; it finds it under its old id (a failed move: the message is
// restored there) and they go to it; or it finds it nowhere and ends them
// with `ZUG_UNAUFFINDBAR`.

inline constexpr std::string_view ZUG_UNAUFFINDBAR =
    "Die Änderung wurde nicht übernommen: Die verschobene Nachricht ist im Zielordner nicht "
    "auffindbar.";

// What the rule says about one order for `message_id`.
struct Rueckhalt {
    bool halten = false;                 // hold it back for now
    std::optional<std::string> neue_id;  // go on under this id (a settled failed move)
};

[[nodiscard]] std::expected<Rueckhalt, store::StoreError> rueckhalt_pruefen(
    store::Store& store, std::string_view account, std::string_view message_id,
    std::string_view client_token);

// True when an order of the account waits behind the move `zug_token` of `message_id`.
[[nodiscard]] std::expected<bool, store::StoreError> haelt_auftraege(store::Store& store,
                                                                     std::string_view account,
                                                                     std::string_view message_id,
                                                                     std::string_view zug_token);

// Ends the orders held behind the move `zug_token` with `ZUG_UNAUFFINDBAR`.
[[nodiscard]] std::expected<void, store::StoreError> zurueckgehaltene_beenden(
    store::Store& store, std::string_view account, std::string_view message_id,
    std::string_view zug_token);

class Vorbehalte {
  public:
    // Reads the account's pending orders below the attempt limit. An order
    // for a message that completed moves gave a new id also holds for that id.
    // Moves do not complete while the caller holds the core lock, so the ids
    // followed once are kept for later reloads of the same run.
    [[nodiscard]] std::expected<void, store::StoreError> neu_laden(store::Store& store,
                                                                   std::string_view account);

    // Puts the user's pending values over the provider's.
    void anwenden(core::Message& m) const { ueber(m); }
    void anwenden(core::change::Flags& f) const { ueber(f); }

    // True while a move or delete of the message waits below the attempt
    // limit: the user removed it here, the provider still shows it there, and
    // writing it back would undo the removal until the order has run.
    [[nodiscard]] bool entfernt(std::string_view id) const;

    [[nodiscard]] bool leer() const { return werte_.empty() && entfernt_.empty(); }

  private:
    struct Werte {
        std::optional<bool> gelesen;
        std::optional<bool> markiert;
        std::optional<core::Antwortstatus> antwort;
        std::optional<std::vector<std::string>> kategorien;
    };

    // A message and a flags change carry the same four fields.
    template <class T>
    void ueber(T& m) const {
        if (werte_.empty()) return;
        const auto it = werte_.find(m.id);
        if (it == werte_.end()) return;
        const Werte& w = it->second;
        if (w.gelesen) m.is_read = *w.gelesen;
        if (w.markiert) m.is_flagged = *w.markiert;
        if (w.antwort) m.antwort = *w.antwort;
        if (w.kategorien) m.kategorien = *w.kategorien;
    }

    std::unordered_map<std::string, Werte> werte_;
    std::unordered_set<std::string> entfernt_;
    std::unordered_map<std::string, std::optional<std::string>> zuege_;
};

}  // namespace kelvo::sync
