#pragma once

// The AI scope of a mailbox: how far the assistant may work on its mail.
// Stored per account in account_settings "ki_umfang"; a mailbox without its
// own level follows the older switch for all mailboxes, meta "ki_automatisch".
// Background work (the co-worker's events, the automatic assessment) touches
// only the mailboxes of the full-access set.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/appfehler.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace kelvo::app {

enum class KiUmfang { Aus, Knopf, Voll };

// Trimmed, ASCII letters lowered: "aus" and "voll" are theirs, every other
// text (the empty one included) is Knopf — never Voll by accident.
[[nodiscard]] KiUmfang ki_umfang_deuten(std::string_view text);
[[nodiscard]] std::string_view ki_umfang_text(KiUmfang umfang);

// The account's own level; none when absent or blank.
[[nodiscard]] AppResult<std::optional<KiUmfang>> ki_umfang_lesen(store::Verbindung& v,
                                                                 std::string_view konto);
[[nodiscard]] AppResult<std::optional<KiUmfang>> ki_umfang_lesen(store::Store& s,
                                                                 std::string_view konto);
// Writes the level, or the empty text for none.
[[nodiscard]] AppResult<void> ki_umfang_schreiben(store::Store& s, std::string_view konto,
                                                  std::optional<KiUmfang> umfang);

// The account's own level, else "ki_automatisch": exactly "0" is Knopf,
// anything else (absence included) Voll.
[[nodiscard]] AppResult<KiUmfang> ki_umfang_wirksam(store::Verbindung& v, std::string_view konto);

// The full-access set: the accounts whose effective scope is Voll.
[[nodiscard]] AppResult<std::vector<std::string>> vollzugriff_konten(store::Verbindung& v);

// The same from tarvex.db in the data directory, over a read-only
// connection of its own (busy timeout 2,000 ms) closed before it returns.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> maildb_direkt_oeffnen(
    const std::filesystem::path& datenordner);

}  // namespace kelvo::app
