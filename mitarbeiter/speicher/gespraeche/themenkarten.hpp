#pragma once

// The topic cards of mitarbeiter.db: topics (`agent_topics`), the conversations cards opened
// (`agent_card_conversations`), closed cards (`agent_card_closures`), and the conversation row and
// messages a topic writes. Reads and writes run inside the caller's transaction.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

struct Themengespraech {
    std::int64_t gespraech = 0;
    std::string titel;
    bool archiviert = false;
};
// The open conversation the card opened from `ursprung`.
[[nodiscard]] Ergebnis<std::optional<Themengespraech>> kartengespraech_suchen(
    store::Verbindung& v, std::string_view karte, std::int64_t ursprung);
// The topic of the mail, archived or not.
[[nodiscard]] Ergebnis<std::optional<Themengespraech>> mailthema_suchen(store::Verbindung& v,
                                                                        const std::string& konto,
                                                                        const std::string& kennung);
// Whether the mail has an archived topic.
[[nodiscard]] Ergebnis<bool> archiviertes_mailthema(store::Verbindung& v, std::string_view konto,
                                                    std::string_view kennung);
[[nodiscard]] Ergebnis<void> karte_verknuepfen(store::Verbindung& v, const std::string& karte,
                                               std::int64_t gespraech, std::int64_t ursprung);
// The card's open conversation from `ursprung` whose own topic card is not closed.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> offenes_kartengespraech(store::Verbindung& v,
                                                                            std::string_view karte,
                                                                            std::int64_t ursprung);
// The cards that opened this conversation: origin conversation and card id.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::string>>>
kartenverweise_des_gespraechs(store::Verbindung& v, std::int64_t gespraech);
// Closes the card once; true when it was still open.
[[nodiscard]] Ergebnis<bool> karte_schliessen(store::Verbindung& v, std::string_view karte,
                                              std::int64_t gespraech, std::int64_t jetzt);
// The ids of cards opened by an open conversation or closed.
[[nodiscard]] Ergebnis<std::set<std::string>> verborgene_karten(store::Verbindung& v);

// A new topic's conversation row; answers its id.
[[nodiscard]] Ergebnis<std::int64_t> themengespraech_einfuegen(store::Verbindung& v,
                                                               std::string_view titel,
                                                               std::int64_t jetzt);
[[nodiscard]] Ergebnis<void> thema_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                             std::int64_t ursprung, std::string_view konto,
                                             std::string_view kennung,
                                             const std::optional<std::string>& akte,
                                             std::string_view zusammenfassung, std::int64_t jetzt);
// The topic's opening message.
[[nodiscard]] Ergebnis<void> themeneroeffnung_einfuegen(store::Verbindung& v, std::string_view text,
                                                        std::int64_t jetzt, std::int64_t gespraech);
// The conversation's note that the topic has a conversation of its own becomes `text`.
[[nodiscard]] Ergebnis<void> themenverweis_ersetzen(store::Verbindung& v, std::string_view text,
                                                    std::int64_t gespraech);

// The conversation's pending routing question: its payload (JSON text) and when it was asked.
struct Themenfrage {
    std::string payload;
    std::int64_t seit = 0;
};
[[nodiscard]] Ergebnis<std::optional<Themenfrage>> themenfrage_lesen(store::Verbindung& v,
                                                                     std::int64_t gespraech);
// The id of the message the pending question holds back.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> themenfrage_nachricht(store::Verbindung& v,
                                                                          std::int64_t gespraech);
// The conversation's one pending question, replaced whole.
[[nodiscard]] Ergebnis<void> themenfrage_speichern(store::Verbindung& v, std::int64_t gespraech,
                                                   std::string_view payload, std::int64_t jetzt);
[[nodiscard]] Ergebnis<void> themenfrage_loeschen(store::Verbindung& v, std::int64_t gespraech);

// What a topic keeps of where it came from.
struct Themenakte {
    std::int64_t ursprung = 0;
    std::optional<std::string> quelle;  // JSON text of the source mail
    std::string zusammenfassung;
};
[[nodiscard]] Ergebnis<std::optional<Themenakte>> themenakte_lesen(store::Verbindung& v,
                                                                   std::int64_t gespraech);
// The 50 newest open conversations but the first as topic cards, with their latest chat job's
// state.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> themenkarten_lesen(store::Verbindung& v);

// The topic of the mail: none, or its conversation and whether it is archived or closed.
[[nodiscard]] Ergebnis<std::optional<std::pair<std::int64_t, bool>>> mailthema_stand(
    store::Verbindung& v, std::string_view konto, std::string_view kennung);

}  // namespace kelvo::mitarbeiter
