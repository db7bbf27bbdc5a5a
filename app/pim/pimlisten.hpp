#pragma once

// The stored tasks and notes of an account and their folders as views: what
// the task and notes views list and what the co-worker's tools, the briefing
// and the previews read. The account is taken as given (not trimmed);
// without one, the stored main account, and without that the lists are
// empty. Only the local copy is read; the folder order is written here too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/pim/sichten_pim.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// Open tasks first, then tasks with a due time by due time, then those
// without; ties by id; at most `grenze`.
[[nodiscard]] AppResult<std::vector<AufgabeDto>> aufgaben_auflisten(
    store::Store& store, std::optional<std::string_view> konto, std::uint32_t grenze);
// The open tasks alone, in the same order.
[[nodiscard]] AppResult<std::vector<AufgabeDto>> offene_aufgaben_auflisten(
    store::Store& store, std::optional<std::string_view> konto, std::uint32_t grenze);
// Every task made from the mail `nachricht`, done ones included, in list order.
[[nodiscard]] AppResult<std::vector<AufgabeDto>> aufgaben_zu_nachricht_laden(
    store::Store& store, std::optional<std::string_view> konto, std::string_view nachricht);

// The folders in the user's order with the number of their tasks; a
// standard folder also counts the tasks of no folder.
[[nodiscard]] AppResult<std::vector<PimOrdnerDto>> aufgabenordner_auflisten(
    store::Store& store, std::optional<std::string_view> konto);
// Gives each listed folder its position (0 for the first), in one
// transaction; unknown ids change nothing, unlisted folders keep theirs.
[[nodiscard]] AppResult<void> aufgabenordner_reihenfolge_setzen(
    store::Store& store, std::optional<std::string_view> konto,
    const std::vector<std::string>& kennungen);

// Most recently changed first, ties by id; a negative `grenze` lists all.
[[nodiscard]] AppResult<std::vector<NotizDto>> notizen_auflisten(
    store::Store& store, std::optional<std::string_view> konto, std::int32_t grenze);
// Notes whose title or plain text contains `suche` (trimmed, any case, also
// beyond ASCII), in list order, at most `grenze`; a blank `suche` lists.
[[nodiscard]] AppResult<std::vector<NotizDto>> notizen_suchen(store::Store& store,
                                                              std::optional<std::string_view> konto,
                                                              std::string_view suche,
                                                              std::int32_t grenze);

[[nodiscard]] AppResult<std::vector<PimOrdnerDto>> notizordner_auflisten(
    store::Store& store, std::optional<std::string_view> konto);
[[nodiscard]] AppResult<void> notizordner_reihenfolge_setzen(
    store::Store& store, std::optional<std::string_view> konto,
    const std::vector<std::string>& kennungen);

}  // namespace kelvo::app
