#pragma once

// The process-wide live state of the Kel-Server link: one entry per unfinished server run (what
// the chat shows now), the chat's subscriptions over its streaming channel, the link's own
// values (cached access, last problem, health probe, deletion pause, reachability, rejected key)
// and the run tasks. One mutex guards it, held only for work in memory and for handing messages
// to the channels, never across a request, a database call or a wait.
//
// Beside it stands the wake-up signal: `kel_server_wecken` ends every wait of
// `kel_warten_oder_wecken` that runs at that moment. Waits read the link's clock, which tests
// replace with one they move forward themselves.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/kel_server.hpp"
#include "mitarbeiter/kel_server/hinweise.hpp"

namespace kelvo::platform {
class Kanal;
}

namespace kelvo::mitarbeiter {

using KelUhrzeit = std::chrono::steady_clock::time_point;

struct KelLaufHinweis {
    std::uint64_t seq = 0;
    std::string_view phase;
    std::string text;
    std::int64_t at = 0;
    friend bool operator==(const KelLaufHinweis&, const KelLaufHinweis&) = default;
};

struct KelLiveEintrag {
    std::int64_t run = 0;
    std::int64_t conversation = 0;
    std::string status;
    std::string text;
    std::uint64_t seq = 0;
    std::optional<std::string_view> waiting;  // "server", "key", "model" or "worker"
    std::vector<KelLaufAktivitaet> activity;
    std::vector<nlohmann::ordered_json> approvals;
    std::optional<std::string> notice;
    std::optional<std::string> mode;
    bool writing = false;
    std::vector<KelLaufHinweis> trail;
    std::uint64_t behind = 0;

    // Not shown: raised whenever `text` is replaced rather than extended, so that a subscriber
    // can tell a delta from a new text without comparing the texts.
    std::uint64_t textstand = 0;
    // Which answer generation of the run task the text mirrors (see `kel_live_lauf_spiegeln`).
    std::uint64_t quellstand = 0;
};

// The run view: the thirteen keys in order.
[[nodiscard]] nlohmann::ordered_json kel_live_eintrag_json(const KelLiveEintrag& e);

// The notice of an entry as it stands now.
[[nodiscard]] KelWartehinweis kel_eintrag_hinweis(const KelLiveEintrag& e);
// Appends the entry's current notice to its trail unless the last one has the same text; the
// trail keeps the newest 6.
void kel_lauf_hinweis_anhaengen(KelLiveEintrag& e);

struct KelGesendet {
    std::int64_t run = 0;
    std::uint64_t textstand = 0;
    std::size_t bytes = 0;  // of the run's text the subscriber holds
    std::size_t utf16 = 0;
    std::string zustand;  // JSON text of the last state object; empty: none
};

struct KelAbonnent {
    std::string fenster;
    std::optional<KelGesendet> zuletzt;
    std::shared_ptr<platform::Kanal> kanal;
    std::uint64_t nummer = 0;
    std::int64_t gespraech = 0;
};

struct KelLiveZustand {
    std::vector<KelAbonnent> abonnenten;
    std::optional<auth::KelServerZugang> zugang;
    std::optional<std::string> fehler;
    std::optional<KelUhrzeit> letzte_pruefung;
    std::optional<KelUhrzeit> loeschpause;
    std::unordered_map<std::int64_t, KelLiveEintrag> laeufe;
    std::set<std::int64_t> mit_aufgabe;
    std::uint64_t letzte_nummer = 0;
    bool schluessel_abgelehnt = false;
    std::optional<bool> erreichbar;
    // The run tasks by run id; a task that ended has left `mit_aufgabe` and is joined by the
    // next pass of the link task (or when the link task stops).
    std::map<std::int64_t, std::jthread> aufgaben;
};

// Exclusive access to the one live state until the guard goes.
class KelLiveSperre {
  public:
    KelLiveSperre();
    KelLiveZustand* operator->() { return zustand_; }
    KelLiveZustand& operator*() { return *zustand_; }

  private:
    std::unique_lock<std::mutex> lock_;
    KelLiveZustand* zustand_;
};
[[nodiscard]] inline KelLiveSperre kel_live_zustand_sperren() { return {}; }

// With the lock held: the conversation's view (a copy of its entry with the lowest run, and
// how many other entries it has as `behind`), none without an entry.
[[nodiscard]] std::optional<KelLiveEintrag> kel_live_eintrag_suchen(const KelLiveZustand& z,
                                                                    std::int64_t gespraech);

// With the lock held: sends the conversation's subscribers what they lack; one whose channel
// fails is removed.
void kel_live_gespraech_aktualisieren(KelLiveZustand& z, std::int64_t gespraech);
// With the lock held: the same for every watched conversation.
void kel_live_abonnenten_aktualisieren(KelLiveZustand& z);
// With the lock held: drops every entry and tells the subscribers.
void kel_live_laeufe_leeren(KelLiveZustand& z);

// The run finished or is gone: its entry goes, its watchers see the next run or "gone".
void kel_live_eintrag_aktualisieren(std::int64_t run);
// The waiting reason of a run (none clears it), with the link's flags it implies.
void kel_live_zustand_zuruecksetzen(std::int64_t run, std::optional<std::string_view> grund);
// A tool event's call recorded in the run's entry; no refresh (the mirroring that follows
// every event sends).
void kel_live_werkzeugaufruf_vermerken(const nlohmann::json& daten, std::int64_t run, bool fertig);
void kel_live_schreibt_setzen(std::int64_t run, bool schreibt);
// The mode the server reported; writing stops.
void kel_live_modus_setzen(std::int64_t run, std::optional<std::string> modus);

// The approval items of one run: the pending ones of its job in the server's order.
[[nodiscard]] std::vector<nlohmann::ordered_json> kel_freigabeliste_bauen(
    const std::vector<auth::Approval>& freigaben, std::string_view job, bool darf_entscheiden);

// Subscribes the window's page to the conversation (replacing that window's earlier
// subscription) and sends it the present state at once; answers the subscription number.
[[nodiscard]] std::uint64_t kel_live_abonnieren(std::string_view fenster, std::int64_t gespraech,
                                                std::shared_ptr<platform::Kanal> kanal);
void kel_live_abbestellen(std::uint64_t nummer);
// The answer of `kel_server_live`: null, or {status, run}.
[[nodiscard]] nlohmann::ordered_json kel_live_antwort(std::int64_t gespraech);

// Pieces of at most 3,000 bytes, cut at character boundaries; none for an empty text.
[[nodiscard]] std::vector<std::string_view> kel_text_stuecke(std::string_view text);
// The number of UTF-16 code units of the text.
[[nodiscard]] std::size_t kel_utf16_laenge(std::string_view text);
// The text cut to at most `n` UTF-16 code units at a whole character.
[[nodiscard]] std::string_view kel_utf16_kuerzen(std::string_view text, std::size_t n);

// The link's clock and the wake-up signal.
[[nodiscard]] KelUhrzeit kel_uhr_jetzt();
// Wall time in Unix milliseconds (0 before 1970).
[[nodiscard]] std::int64_t kel_jetzt_ms();
void kel_server_wecken();
// Returns when the delay passed, a wake-up came during the wait, or stop was requested.
void kel_warten_oder_wecken(std::chrono::milliseconds dauer, const std::stop_token& stop);

// The same without ending at a wake-up: a pace between requests.
void kel_pause(std::chrono::milliseconds dauer, const std::stop_token& stop = {});
// How many wake-ups were given so far.
[[nodiscard]] std::uint64_t kel_weckstand();
// For tests: a clock that moves only when told; waits end when it passes their end.
void kel_testuhr_einschalten();
void kel_testuhr_vorstellen(std::chrono::milliseconds dauer);
// The waits that run now: the number of each (counting every wait begun) and its delay.
[[nodiscard]] std::vector<std::pair<std::uint64_t, std::chrono::milliseconds>> kel_wartende();

}  // namespace kelvo::mitarbeiter
