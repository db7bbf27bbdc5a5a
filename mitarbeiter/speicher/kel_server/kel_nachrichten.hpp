#pragma once

// The entries of a conversation (`nachrichten`) that the Kel-Server's road writes and reads: the
// user's prompts and Kel's answers of runs fetched or closed, the last entry a turn answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// Kel's answer in the conversation; answers its id.
[[nodiscard]] Ergebnis<std::int64_t> kel_antwort_eintragen(store::Verbindung& v,
                                                           std::string_view text, std::int64_t zeit,
                                                           std::int64_t gespraech);
// The user's prompt of a fetched run; answers its id.
[[nodiscard]] Ergebnis<std::int64_t> kel_auftragstext_eintragen(store::Verbindung& v,
                                                                std::string_view text,
                                                                std::int64_t zeit,
                                                                std::int64_t gespraech);

// The conversation's newest entry that is not blanked; its text empty when it has none.
struct LetzteNachricht {
    std::int64_t id;
    std::string rolle, text;
};
[[nodiscard]] Ergebnis<std::optional<LetzteNachricht>> letzte_nachricht_lesen(MitarbeiterDb& db);
// Only its role.
[[nodiscard]] Ergebnis<std::optional<std::string>> letzte_rolle_lesen(MitarbeiterDb& db);

}  // namespace kelvo::mitarbeiter
