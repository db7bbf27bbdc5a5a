#pragma once

// The threads of a topic (`gedaechtnis_faeden`), the messages assigned to them
// (`gedaechtnis_zuordnung`) and the merged ones (`gedaechtnis_faden_alias`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

// The threads of the topic (`gedaechtnis_faeden`), each with its number of messages.
struct Fadenzeile {
    std::int64_t id = 0;
    std::string titel;
    std::int64_t nachrichten = 0;
};
// The topic's threads in use (neither removed nor merged), the one with the latest message first.
[[nodiscard]] Ergebnis<std::vector<Fadenzeile>> faeden_laden(store::Verbindung& v,
                                                             std::int64_t gespraech);
// The thread a merged one now lives in; none when it was not merged.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> faden_alias_ziel(store::Verbindung& v,
                                                                     std::int64_t faden);
// The topic's first thread of that title, whatever its case.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> faden_mit_titel(store::Verbindung& v,
                                                                    std::int64_t gespraech,
                                                                    std::string_view titel);
[[nodiscard]] Ergebnis<std::int64_t> faden_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                                   std::string_view titel);
// The message belongs to the thread with that certainty (kept when it did already).
[[nodiscard]] Ergebnis<void> nachricht_zuordnen(store::Verbindung& v, std::int64_t nachricht,
                                                std::int64_t faden, double sicherheit);

// Whether a thread of the topic other than `ausser` (0: none) has the title, whatever its case
// and surrounding space.
[[nodiscard]] Ergebnis<bool> fadentitel_vergeben(store::Verbindung& v, std::int64_t gespraech,
                                                 std::string_view titel, std::int64_t ausser);
[[nodiscard]] Ergebnis<void> faden_umbenennen(store::Verbindung& v, std::int64_t faden,
                                              std::string_view titel);
[[nodiscard]] Ergebnis<void> faden_loeschen(store::Verbindung& v, std::int64_t faden);
// The thread of the entry; none without the entry.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> erinnerung_faden_lesen(store::Verbindung& v,
                                                                           std::int64_t erinnerung);
[[nodiscard]] Ergebnis<void> erinnerung_faden_setzen(store::Verbindung& v, std::int64_t erinnerung,
                                                     std::int64_t faden);
// The evidence messages of the entry inside the topic join the thread with certainty 1.
[[nodiscard]] Ergebnis<void> belege_zuordnen(store::Verbindung& v, std::int64_t gespraech,
                                             std::int64_t erinnerung, std::int64_t faden);
// The entry's evidence messages inside the topic leave the thread `alt` unless another entry of
// it rests on them.
[[nodiscard]] Ergebnis<void> belege_loesen(store::Verbindung& v, std::int64_t gespraech,
                                           std::int64_t erinnerung, std::int64_t alt);
// The topic's entries of thread `quelle` move to `ziel`.
[[nodiscard]] Ergebnis<void> erinnerungen_umhaengen(store::Verbindung& v, std::int64_t gespraech,
                                                    std::int64_t quelle, std::int64_t ziel);
// The topic's messages of thread `quelle` are assigned to `ziel` too, with their certainty.
[[nodiscard]] Ergebnis<void> zuordnung_uebernehmen(store::Verbindung& v, std::int64_t gespraech,
                                                   std::int64_t quelle, std::int64_t ziel);
// The topic's messages leave the thread.
[[nodiscard]] Ergebnis<void> zuordnung_loeschen(store::Verbindung& v, std::int64_t gespraech,
                                                std::int64_t faden);
[[nodiscard]] Ergebnis<void> zuordnung_eintragen(store::Verbindung& v, std::int64_t nachricht,
                                                 std::int64_t faden, double sicherheit);
[[nodiscard]] Ergebnis<void> faden_alias_eintragen(store::Verbindung& v, std::int64_t quelle,
                                                   std::int64_t ziel);
[[nodiscard]] Ergebnis<void> faden_alias_loeschen(store::Verbindung& v, std::int64_t quelle);

// The rows of the topic's threads as a snapshot keeps them, each row an array:
// [id, conversation, title].
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> fadenzeilen_des_themas(store::Verbindung& v,
                                                                           std::int64_t gespraech);
// [message, thread, certainty] of the thread's messages inside the topic.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> zuordnungszeilen(store::Verbindung& v,
                                                                     std::int64_t gespraech,
                                                                     std::int64_t faden);
// [entry, thread] of the thread's entries inside the topic.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> erinnerungszeilen_des_fadens(
    store::Verbindung& v, std::int64_t gespraech, std::int64_t faden);
// [source, target] of the thread's merge.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> aliaszeilen(store::Verbindung& v,
                                                                std::int64_t faden);

}  // namespace kelvo::kontext
