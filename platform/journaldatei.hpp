#pragma once

// The send journals of the providers: one small file per send that only moves
// forward and must survive a crash or a power loss at every step, so that no
// message goes out twice and none is held back for good.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/verschluesselung.hpp"

namespace kelvo::platform {

// Creates the journal folder (and its parents) where it is missing and syncs
// the folder it was created in.
[[nodiscard]] std::expected<void, IoFehler> journalordner_sichern(
    const std::filesystem::path& ordner);

// Creates a new journal file with `inhalt`: created exclusively, written,
// synced, then its folder synced. False, with nothing changed, when the file
// is already there: of two attempts at once only one creates it.
[[nodiscard]] std::expected<bool, IoFehler> journaldatei_anlegen(const std::filesystem::path& pfad,
                                                                 std::string_view inhalt);

// Replaces an existing journal file's contents: the new text goes to a fresh
// "<name>.<random>.neu", is synced and renamed over the file, then the folder
// is synced, so that a crash leaves the old entry or the new one, never an
// empty file. A missing file (or one that is no regular file) is an error.
[[nodiscard]] std::expected<void, IoFehler> journaldatei_ueberschreiben(
    const std::filesystem::path& pfad, std::string_view inhalt);

// The file's contents; none when it does not exist.
[[nodiscard]] std::expected<std::optional<std::string>, IoFehler> journaldatei_lesen(
    const std::filesystem::path& pfad);

}  // namespace kelvo::platform
