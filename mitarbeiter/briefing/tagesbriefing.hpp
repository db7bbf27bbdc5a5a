#pragma once

// The daily briefing: the local day's events, the open tasks due by its end of the mailboxes
// released for full AI work, the conversation's due follow-ups, and notes on what it did not
// cover; read from the local stores only (tarvex.db under the runtime's reader). A briefing that
// names a mailbox no longer released is stale: hidden in loaded chat messages (the stored ones
// stay) and rebuilt inside a job's dialog before the job goes on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "app/pim/sichten_pim.hpp"
#include "core/zeit/zeitzone.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/speicher/eintragsblick.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/vollzugriff.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kBriefingLokalerStand =
    "Lokaler Stand in Kelvo, kein Live-Abgleich. Noch nicht synchronisierte Daten und fehlende "
    "Serienvorkommen können fehlen.";
inline constexpr std::string_view kKeinPostfachbestand =
    "Noch kein Postfachbestand vorhanden. Lokale Wiedervorlagen sind trotzdem nutzbar.";

// The first instant of the local day `tag` (days since 1970-01-01): the first minute of the day's
// first 48 hours that exists, the earlier instant of a repeated one.
[[nodiscard]] Ergebnis<std::int64_t> tagesbeginn_ms(const core::Zeitzone& zone, std::int64_t tag);

// An open, dated task due before the day's end as a briefing entry; none otherwise.
[[nodiscard]] std::optional<nlohmann::json> aufgabe_als_briefingeintrag(const app::AufgabeDto& a,
                                                                        std::int64_t tagesende,
                                                                        std::string_view konto,
                                                                        std::int64_t jetzt);

// The briefing of the local day of `jetzt` in `zeitzone` for the selected conversation. The
// condition check it runs first may settle follow-ups.
[[nodiscard]] Ergebnis<nlohmann::json> tagesbriefing_erstellen(MitarbeiterDb& db, app::Betrieb& b,
                                                               std::int64_t jetzt,
                                                               std::string_view zeitzone);

[[nodiscard]] bool briefing_nennt_fremde_postfaecher(const nlohmann::json& briefing,
                                                     const Vollzugriff& set);
// Whether a result of `buero.briefing` in the job's dialog names a mailbox outside the set.
[[nodiscard]] bool briefing_im_dialog_veraltet(const nlohmann::json& inhalt,
                                               const Vollzugriff& set);
// The same of the job's stored content, read without building it; false when it is no JSON.
[[nodiscard]] bool briefing_im_text_veraltet(std::string_view inhalt, const Vollzugriff& set);

// Rebuilds the first stale briefing result of the dialog and drops every step after it; true
// when `inhalt` changed.
[[nodiscard]] Ergebnis<bool> briefing_ergebnis_erneuern(MitarbeiterDb& db, app::Betrieb& b,
                                                        nlohmann::json& inhalt);

// The notice a stale message shows instead.
[[nodiscard]] std::string veraltet_hinweistext();

// Rewrites stale 'briefing' messages and answers of jobs that used a stale briefing into the
// notice, in the loaded list only; the selected conversation is the messages'. Without a mail
// store nothing is hidden.
[[nodiscard]] Ergebnis<void> briefing_nachricht_ausblenden(MitarbeiterDb& db, app::Betrieb& b,
                                                           nlohmann::json& nachrichten);
// The same without changing them (their fields as read): the places of the messages to hide,
// each hidden by
// `briefing_verbergen`. `marken`: each message's key of its row and its job's row (the chat's
// list of messages); an answer whose key stayed is not looked up again.
[[nodiscard]] Ergebnis<std::vector<std::size_t>> veraltete_briefings_finden(
    MitarbeiterDb& db, app::Betrieb& b, const std::vector<Nachrichtenblick>& nachrichten,
    const Markenliste* marken = nullptr);
void briefing_verbergen(nlohmann::json& nachricht);
// The same as the rule the model's context loading applies to its messages.
[[nodiscard]] kontext::Verlaufsregel briefing_verlaufsregel(MitarbeiterDb& db, app::Betrieb& b);

}  // namespace kelvo::mitarbeiter
