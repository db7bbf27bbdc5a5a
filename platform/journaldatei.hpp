#pragma once

// The send journals of the providers: one small file per send that only moves
// forward and must survive a crash or a power loss at every step, so that no
// message goes out twice and none is held back for good.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/verschluesselung.hpp"

namespace kelvo::platform {

// Creates the journal folder (and its parents) where it is missing and syncs
// the folder it was created in.
[[nodiscard]] std::expected<void, IoFehler> journalordner_sichern(
    const std::filesystem::path& ordner);

// Creates a new journal file with `inhalt`: written and synced under a
// temporary name, moved to `pfad` only where no file is there, then its
// folder synced. False, with nothing changed, when the file is already there:
// of two attempts at once only one creates it.
[[nodiscard]] std::expected<bool, IoFehler> journaldatei_anlegen(const std::filesystem::path& pfad,
                                                                 std::string_view inhalt);

// Replaces an existing journal file's contents: the new text goes to a fresh
// "<name>.<random>.neu", is synced and renamed over the file, then the folder
// is synced, so that a crash leaves the old entry or the new one, never an
// empty file. A missing file (or one that is no regular file) is an error.
[[nodiscard]] std::expected<void, IoFehler> journaldatei_ueberschreiben(
    const std::filesystem::path& pfad, std::string_view inhalt);

// Takes back an entry this process has just created, when the step it
// announced provably never happened: the file is removed and its folder
// synced, so that after a crash or a power loss the entry is gone for good.
[[nodiscard]] std::expected<void, IoFehler> journaldatei_zuruecknehmen(
    const std::filesystem::path& pfad);

// Completes or removes the "<name>.<random>.neu" files that a crash left in
// `ordner` while an entry was being replaced. `vorwaerts(alt, neu)` tells
// whether `neu` is a whole entry that moves the file's entry `alt` (none when
// the file is missing) forward: then it is renamed over the file, else
// removed. A `.neu` whose `vorwaerts` answers none belongs to no journal of
// the caller and is left alone. Run only before any journal is written.
[[nodiscard]] std::expected<void, IoFehler> journalreste_abschliessen(
    const std::filesystem::path& ordner,
    const std::function<std::optional<bool>(const std::optional<std::string>& alt,
                                            const std::string& neu)>& vorwaerts);

// The file's contents; none when it does not exist.
[[nodiscard]] std::expected<std::optional<std::string>, IoFehler> journaldatei_lesen(
    const std::filesystem::path& pfad);

}  // namespace kelvo::platform
