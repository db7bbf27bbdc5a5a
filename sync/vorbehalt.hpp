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
#include <vector>

#include "core/model.hpp"
#include "store/fehler.hpp"
#include "store/store.hpp"

namespace kelvo::sync {

class Vorbehalte {
  public:
    // Reads the account's pending orders below the attempt limit. An order
    // for a message that completed moves gave a new id also holds for that id.
    // Moves do not complete while the caller holds the core lock, so the ids
    // followed once are kept for later reloads of the same run.
    [[nodiscard]] std::expected<void, store::StoreError> neu_laden(store::Store& store,
                                                                   std::string_view account);

    // Puts the user's pending values over the provider's.
    void anwenden(core::Message& m) const;

    [[nodiscard]] bool leer() const { return werte_.empty(); }

  private:
    struct Werte {
        std::optional<bool> gelesen;
        std::optional<bool> markiert;
        std::optional<core::Antwortstatus> antwort;
        std::optional<std::vector<std::string>> kategorien;
    };

    std::unordered_map<std::string, Werte> werte_;
    std::unordered_map<std::string, std::optional<std::string>> zuege_;
};

}  // namespace kelvo::sync
