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

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_konto.hpp"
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

// Every mail account in the account list's order with its effective scope
// and whether it has one of its own; the first error ends it, no partial list.
[[nodiscard]] AppResult<std::vector<KiUmfangDto>> ki_umfaenge_laden(store::Store& s);

// The senders the assistant passes over: each entry trimmed and lower-cased,
// blank ones dropped, duplicates kept, stored one per line.
[[nodiscard]] AppResult<void> ki_gesperrt_schreiben(store::Store& s,
                                                    const std::vector<std::string>& liste);

// The switch for automatic work: on unless the stored text is exactly "0".
[[nodiscard]] AppResult<bool> ki_automatisch_flag_lesen(store::Store& s);
[[nodiscard]] AppResult<void> ki_automatisch_schreiben(store::Store& s, bool an);

// The length of drafted replies.
enum class KiLaenge { Kurz, Mittel, Lang };
[[nodiscard]] std::string_view ki_laenge_text(KiLaenge laenge);
// Exactly "kurz", "mittel" or "lang" (neither trimmed nor case-folded).
[[nodiscard]] std::optional<KiLaenge> ki_laenge_aus_text(std::string_view text);
// Exactly "kurz" or "lang" are theirs; anything else, absence included, Mittel.
[[nodiscard]] AppResult<KiLaenge> ki_laenge_lesen(store::Store& s);
[[nodiscard]] AppResult<void> ki_laenge_schreiben(store::Store& s, KiLaenge laenge);

// The settings page's writes: the value is checked before the reader is
// taken, so a refused one waits for nothing and writes nothing. A null or
// blank scope removes the account's own level; any other text must be
// "aus", "knopf" or "voll" once trimmed. The length is taken as given.
[[nodiscard]] AppResult<void> ki_umfang_setzen(Betrieb& b, std::string_view konto,
                                               const std::optional<std::string>& umfang);
[[nodiscard]] AppResult<void> ki_laenge_setzen(Betrieb& b, std::string_view laenge);

// The full-access set: the accounts whose effective scope is Voll.
[[nodiscard]] AppResult<std::vector<std::string>> vollzugriff_konten(store::Verbindung& v);

// The same from tarvex.db in the data directory, over a read-only
// connection of its own (busy timeout 2,000 ms) closed before it returns.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> maildb_direkt_oeffnen(
    const std::filesystem::path& datenordner);

}  // namespace kelvo::app
