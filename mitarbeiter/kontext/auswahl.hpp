#pragma once

// What of a topic's memory goes into a model step: the statements ranked
// against the question, settled ones hidden, the ids in their priority and
// why each loaded memory was chosen.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/tabellen/abschnitte.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// The token estimate of a text of `bytes` UTF-8 bytes: divided by 3, rounded up.
[[nodiscard]] constexpr std::uint64_t token_schaetzen_laenge(std::uint64_t bytes) {
    return bytes / 3 + (bytes % 3 != 0);
}

// A message that answers its round: of the role "assistent", "briefing" or "wiedervorlagen".
[[nodiscard]] bool ist_antwort(const nlohmann::json& nachricht);
// Rounds of a conversation: a user message after an answer opens the next.
[[nodiscard]] std::vector<std::vector<nlohmann::json>> verlauf_in_runden(
    const std::vector<nlohmann::json>& nachrichten);
// The same rounds as the position of each round's first message.
[[nodiscard]] std::vector<std::size_t> rundenanfaenge(std::span<const nlohmann::json> nachrichten);
[[nodiscard]] std::vector<std::size_t> rundenanfaenge(
    std::span<const Verlaufsnachricht> nachrichten);

// The topic's statements, the most query words first, then the newest version, then as loaded.
[[nodiscard]] Ergebnis<nlohmann::json> erinnerungen_nach_anfrage(store::Verbindung& v,
                                                                 std::int64_t gespraech,
                                                                 std::string_view anfrage);
// The same order over statements the caller loaded (`erinnerungen_des_themas`).
[[nodiscard]] nlohmann::json erinnerungen_ordnen(nlohmann::json aussagen, std::string_view anfrage);
[[nodiscard]] std::vector<const Themenaussage*> erinnerungen_ordnen(
    std::span<const Themenaussage> aussagen, std::string_view anfrage);
// The statements of every entry that can be among the first `hoechstens` memory groups of a
// model step over the topic: the hits', the pinned, contested and decisions, and the best ranked
// unsettled ones, each entry with all its statements, newest version first. Ranked, hidden and
// grouped as the whole topic is, they give the same groups; only what can lead is read.
[[nodiscard]] Ergebnis<std::vector<Themenaussage>> rangkandidaten_laden(
    store::Verbindung& v, std::int64_t gespraech, std::string_view anfrage,
    const nlohmann::json& treffer, std::size_t hoechstens);
// Without statements that are settled and not contested.
[[nodiscard]] nlohmann::json erledigte_ausblenden(nlohmann::json aussagen);
void erledigte_ausblenden(std::vector<const Themenaussage*>& aussagen);
// The memory ids of the hits, then of the statements, once each: pinned, contested and
// decisions first, otherwise in that order.
[[nodiscard]] std::vector<std::int64_t> erinnerungen_nach_vorrang(const nlohmann::json& treffer,
                                                                  const nlohmann::json& aussagen);
[[nodiscard]] std::vector<std::int64_t> erinnerungen_nach_vorrang(
    const nlohmann::json& treffer, std::span<const Themenaussage* const> aussagen);
// {"belege","grund","id","thema","versionen"} of a loaded memory group.
[[nodiscard]] nlohmann::json geladene_erinnerung(const Versionsgruppe& gruppe,
                                                 const nlohmann::json& treffer);

}  // namespace kelvo::kontext
