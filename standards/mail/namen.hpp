#pragma once

// Mailbox names in modified UTF-7 (RFC 3501 section 5.1.3), folder roles,
// the text form of flags, and the keywords that carry categories.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"

namespace kelvo::mail {

struct Einstellungen;

// "Entw&APw-rfe" → "Entwürfe"; `Protocol` "Ungültiger IMAP-Ordnername." when
// it does not decode.
[[nodiscard]] core::BackendResult<std::string> imap_utf7_dekodieren(std::string_view name);
[[nodiscard]] std::string imap_utf7_kodieren(std::string_view text);
// The same for display: each run that does not decode shows as U+FFFD.
[[nodiscard]] std::string imap_utf7_anzeigen(std::string_view name);

// LIST attributes lower-cased, the RFC 3501 and 6154 ones without backslash.
[[nodiscard]] std::vector<std::string> attribute_klein(const std::vector<std::string>& attribute);

// The role by the settings' names, then attribute words, then usual names;
// `FolderRole::other` when nothing matches.
[[nodiscard]] core::FolderRole ordnerrolle_bestimmen(
    std::string_view voller_name, const std::vector<std::string>& attribute_klein,
    const Einstellungen& einstellungen);

// The flags as the sync keeps them (without \Recent), and all of them.
[[nodiscard]] std::vector<std::string> sync_flags_sammeln(const std::vector<std::string>& flags);
[[nodiscard]] std::vector<std::string> alle_flags_sammeln(const std::vector<std::string>& flags);

// "Kelvo-" + base64url of the name, one per category, in order.
[[nodiscard]] std::vector<std::string> kategorie_als_schluesselwort(
    const std::vector<std::string>& kategorien);
// Every flag that begins with "Kelvo-", duplicates kept.
[[nodiscard]] std::vector<std::string> kategorie_schluesselwoerter(
    const std::vector<std::vector<std::string>>& flaglisten);

// The candidates "{} (entfernt)", "{} (entfernt 2)" … "{} (entfernt 1000)";
// the first that no listed folder has as its id.
[[nodiscard]] std::optional<std::string> papierkorb_name_finden(
    std::string_view basis, const std::vector<core::Folder>& ordner);

}  // namespace kelvo::mail
