#pragma once

// Mail references of the co-worker: a job, a rule or a topic names one mail
// by account (`konto`) and message id (`kennung`); resolving it against the
// mail store gives the description the co-worker shows and matches rules on.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "app/laufzeit/sichten_ordner.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kMailbezugUngueltig = "Der ausgewählte Mailbezug ist ungültig.";
inline constexpr std::string_view kMailbezugOhnePostfach = "Postfach für den Mailbezug fehlt.";
inline constexpr std::string_view kMailbezugOhneKennung = "Nachrichtenkennung fehlt.";
inline constexpr std::string_view kMailbezugFort =
    "Die ausgewählte Mail ist nicht mehr vorhanden. Bitte öffne sie erneut; es wurde keine Mail "
    "einbezogen.";
// The compact text of a reference, extra keys included, in bytes.
inline constexpr std::size_t kMailbezugGroesse = 4'000;
inline constexpr std::string_view kMailangabenFort = "Mailangaben nicht mehr verfügbar";

// The description {art "mail", folder, kennung, konto, receivedAt, resolved
// true, senderEmail, senderName, titel} of the stored mail, keys in byte
// order; account and id are used untrimmed. Checked in this order: a blank
// account, a blank id, an `art` other than "mail" or a reference over 4,000
// bytes, a mail that is gone; a store failure answers its text. Reads only.
[[nodiscard]] Ergebnis<nlohmann::json> mailbezug_aufloesen(store::Store& speicher,
                                                           const nlohmann::json& bezug);
// The same with the folder lists from `ordner_laden` (a listing that resolves
// many references of one account loads its folders once).
using Ordnerlader =
    std::function<app::AppResult<std::vector<app::OrdnerDto>>(const std::string& konto)>;
[[nodiscard]] Ergebnis<nlohmann::json> mailbezug_aufloesen(store::Store& speicher,
                                                           const nlohmann::json& bezug,
                                                           const Ordnerlader& ordner_laden);

// Resolves in place every job's `context` that is an object not marked
// `resolved`; a mail that is gone, or a reader that cannot be had, leaves
// {art, konto, kennung, titel "Mailangaben nicht mehr verfügbar"}.
void auftrag_mailbezug_aufloesen(app::Betrieb& b, nlohmann::json& auftraege);
// The same for the member `schluessel` of each record of the list.
void mailquellen_aufloesen(app::Betrieb& b, nlohmann::json& liste, std::string_view schluessel);

// What the latest answer of the conversation was about: its job's `kontext`
// object, else its `notificationSources`; empty when the user or a topic
// question spoke last, or the answer has no job of this conversation.
[[nodiscard]] Ergebnis<std::vector<nlohmann::json>> letzte_antwort_mailbezuege(
    store::Verbindung& db, std::int64_t gespraech);

// Resolves the job's mail events into `notificationSources` (one per account
// and id, the first kept; a mail that is gone keeps the event's title with
// `resolved` false), stores the payload and puts the job back to waiting.
[[nodiscard]] Ergebnis<void> benachrichtigungsquellen_eintragen(MitarbeiterDb& db,
                                                                std::int64_t arbeit,
                                                                app::Betrieb& b,
                                                                nlohmann::json& inhalt);

}  // namespace kelvo::mitarbeiter
