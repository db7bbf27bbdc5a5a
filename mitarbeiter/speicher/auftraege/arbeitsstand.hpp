#pragma once

// What a job's run reads and writes of its job outside the queue: its stored content, its
// request text, its actions' outcomes, whether it is still open or already answered, whether its
// conversation is busy otherwise; its question into a topic, the settings question a message
// asked; items already seen.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

// The job's content, replaced whole.
[[nodiscard]] Ergebnis<void> arbeitsinhalt_schreiben(MitarbeiterDb& db, std::int64_t arbeit,
                                                     std::string_view inhalt);
// The text of the job's request; empty when it has none.
[[nodiscard]] Ergebnis<std::string> auftragstext_laden(MitarbeiterDb& db, std::int64_t arbeit);

// One action of a job as stored.
struct Aktionsausgang {
    std::string werkzeug, status;
    std::optional<std::string> ergebnis;
};
// The job's actions in the order they were proposed.
[[nodiscard]] Ergebnis<std::vector<Aktionsausgang>> aktionsausgaenge_laden(MitarbeiterDb& db,
                                                                           std::int64_t arbeit);
// The job's latest call of the tool with these arguments (as stored) or this action number.
[[nodiscard]] Ergebnis<std::optional<Aktionsausgang>> juengste_aktion_laden(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view werkzeug, std::string_view argumente,
    std::int64_t aktion);
// Whether the action of the handle's conversation is done.
[[nodiscard]] Ergebnis<bool> aktion_erledigt(MitarbeiterDb& db, std::int64_t aktion);
// The titled workflow plans of the handle's conversation that the job worked on or made
// (a done call of `planwerkzeug` returned the plan's id), by id.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> arbeitsplaene_der_arbeit(
    MitarbeiterDb& db, std::int64_t arbeit, std::string_view planwerkzeug);
// Whether the job proposed a call of this tool.
[[nodiscard]] Ergebnis<bool> arbeit_hat_aktion(MitarbeiterDb& db, std::int64_t arbeit,
                                               std::string_view werkzeug);

// Where a message of the history came from: its role and, for an answer tied to a job, what
// that job's request held besides the user's words (kind, selection, dialog, the outside texts
// its model requests carried), as a payload of those keys.
struct Nachrichtenherkunft {
    std::int64_t nachricht = 0;
    std::string rolle;
    std::int64_t arbeit = 0;
    std::string art;           // empty without a job
    std::string anfragestand;  // JSON object text; "{}" without a job; a user's: its files
};
// The messages among `nachrichten` (a JSON list of ids, of any conversation) that are no plain
// user or Kel turn of a clean job: briefings, follow-ups, topic openings, Kel's answers of jobs
// that held more than the user's words, and user's messages with files attached beside them.
[[nodiscard]] Ergebnis<std::vector<Nachrichtenherkunft>> nachrichtenherkunft_laden(
    MitarbeiterDb& db, std::string_view nachrichten);

// Where the words of a memory version came from: its recorded origin (see the versions'
// table), and for a version stored before origins were recorded its text, quote and the
// messages an analysis of its source message read with it (up to four before it in its
// conversation, a JSON list of ids; else "[]").
struct Versionsherkunft {
    std::int64_t version = 0;
    std::int64_t beleg = 0;
    std::optional<std::string> herkunft;
    std::string text;
    std::string zitat;
    std::string vorher;
};
// Those of the versions among `versionen` (a JSON list of ids), wherever their topic.
[[nodiscard]] Ergebnis<std::vector<Versionsherkunft>> versionsherkunft_laden(
    MitarbeiterDb& db, std::string_view versionen);

// What each job among `arbeiten` (a JSON list of ids) held besides the user's words, in the
// payload form of `Nachrichtenherkunft`, wherever its conversation.
struct Arbeitsherkunft {
    std::int64_t arbeit = 0;
    std::string art;
    std::string anfragestand;  // JSON object text
};
[[nodiscard]] Ergebnis<std::vector<Arbeitsherkunft>> arbeitsherkunft_laden(
    MitarbeiterDb& db, std::string_view arbeiten);
// The jobs that planned or worked the plans of the handle's conversation.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> planarbeiten_laden(
    MitarbeiterDb& db, std::string_view planwerkzeug, std::string_view schrittwerkzeug);

// A chat job of the handle's conversation that is neither cancelled nor done.
[[nodiscard]] Ergebnis<bool> chatarbeit_offen(MitarbeiterDb& db, std::int64_t arbeit);
// A chat job of the handle's conversation, that conversation open, that is neither cancelled,
// done nor failed: a direct order the work plan may act on.
[[nodiscard]] Ergebnis<bool> direktauftrag_offen(MitarbeiterDb& db, std::int64_t arbeit);
// The same in a conversation that is not archived.
[[nodiscard]] Ergebnis<bool> direkte_chatarbeit_offen(MitarbeiterDb& db, std::int64_t arbeit);
// Whether an action of the handle's conversation waits for approval, and whether one of its jobs
// asks, waits for its stage or is a chat job waiting or running.
struct Gespraechslage {
    bool freigabe_offen = false;
    bool arbeit_offen = false;
};
[[nodiscard]] Ergebnis<Gespraechslage> gespraechslage_lesen(MitarbeiterDb& db);
// A job that waits, runs or failed and was not tidied away.
[[nodiscard]] Ergebnis<bool> arbeit_aktiv(MitarbeiterDb& db, std::int64_t arbeit);
// The job waits for the answer to its stage question, with this content.
[[nodiscard]] Ergebnis<void> arbeit_etappe_abwarten(MitarbeiterDb& db, std::int64_t arbeit,
                                                    std::string_view inhalt);
// Whether the co-worker already answered the job.
[[nodiscard]] Ergebnis<bool> arbeit_beantwortet(MitarbeiterDb& db, std::int64_t arbeit);
// The conversation is archived, or another of its jobs waits, runs or asks.
[[nodiscard]] Ergebnis<bool> gespraech_anderweitig_beschaeftigt(MitarbeiterDb& db,
                                                                std::int64_t arbeit);
// Whether an action of the handle's conversation waits for approval.
[[nodiscard]] Ergebnis<bool> aktion_wartet_auf_freigabe(MitarbeiterDb& db);

// The job's question into that conversation's topic, once per job.
[[nodiscard]] Ergebnis<void> themenfrage_einfuegen(MitarbeiterDb& db, std::int64_t gespraech,
                                                   std::int64_t arbeit, std::string_view text,
                                                   std::int64_t jetzt);
// The settings question of this area that the message asked.
[[nodiscard]] Ergebnis<void> rueckfrage_vermerken(MitarbeiterDb& db, std::int64_t nachricht,
                                                  std::string_view bereich, std::int64_t jetzt);

// Up to `grenze` jobs after id `nach` that neither wait nor run, by id: id and stored content.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> beendete_arbeiten_nach(
    MitarbeiterDb& db, std::int64_t nach, std::int64_t grenze);

// A job the overview lists, with its conversation's title.
struct Uebersichtsauftrag {
    std::int64_t id = 0, gespraech = 0;
    std::string titel, art;
};
// The newest 60 jobs of open conversations that still wait, run or ask, or chats that failed
// from `seit` on and were not dismissed; tidied jobs left out.
[[nodiscard]] Ergebnis<std::vector<Uebersichtsauftrag>> uebersichtsauftraege_laden(
    MitarbeiterDb& db, std::int64_t seit);
// Each failed background job from `seit` on that was not tidied, newest first (at most 2000):
// its failure message as text and its time.
[[nodiscard]] Ergebnis<void> hintergrundfehler_durchgehen(
    MitarbeiterDb& db, std::int64_t seit,
    const std::function<void(std::string_view meldung, std::int64_t zeit)>& je_fehler);

// The 50 newest chat jobs of open conversations that are not finished or tidied away.
struct Chatauftrag {
    std::int64_t id = 0, gespraech = 0, zeit = 0;
    std::string status, inhalt;
};
[[nodiscard]] Ergebnis<std::vector<Chatauftrag>> offene_chatauftraege_laden(store::Verbindung& v);
// The stored content of the conversation's job.
[[nodiscard]] Ergebnis<std::optional<std::string>> arbeitsinhalt_im_gespraech(
    store::Verbindung& v, std::int64_t arbeit, std::int64_t gespraech);
// The co-worker's latest answer to the job that asks something.
[[nodiscard]] Ergebnis<std::optional<std::string>> letzte_frage_der_arbeit(store::Verbindung& v,
                                                                           std::int64_t gespraech,
                                                                           std::int64_t arbeit);
// The mail a job of the conversation came with (its own or its topic's, JSON text) and the
// message it answers.
struct Arbeitskontext {
    std::optional<std::string> kontext;
    std::optional<std::int64_t> nachricht;
};
[[nodiscard]] Ergebnis<std::optional<Arbeitskontext>> arbeitskontext_lesen(store::Verbindung& v,
                                                                           std::int64_t arbeit,
                                                                           std::int64_t gespraech);
// The conversation's last turn before message `vor`: its role and the content of its job.
struct VorigeAntwort {
    std::string rolle;
    std::optional<std::string> inhalt;
};
[[nodiscard]] Ergebnis<std::optional<VorigeAntwort>> vorige_antwort_lesen(
    store::Verbindung& v, std::int64_t gespraech, std::optional<std::int64_t> vor);
// ---- What a chat message is checked against (the selected conversation)

// The id of its newest message, 0 without one.
[[nodiscard]] Ergebnis<std::int64_t> hoechste_nachricht_id(MitarbeiterDb& db);
// Its jobs waiting for a stage answer, newest first: id and stored content.
[[nodiscard]] Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> etappenwartende_arbeiten(
    MitarbeiterDb& db);
// A job still waiting for its stage answer keeps this content.
[[nodiscard]] Ergebnis<void> etappenantwort_vermerken(MitarbeiterDb& db, std::int64_t arbeit,
                                                      std::string_view inhalt);
// Its actions waiting for approval, by id.
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> freigabewartende_aktionen(MitarbeiterDb& db);
// Whether its chat shows the approval card of the action.
[[nodiscard]] Ergebnis<bool> freigabevorschau_gezeigt(MitarbeiterDb& db, std::int64_t aktion);
// The action's tool and stored arguments (every row, at most one).
[[nodiscard]] Ergebnis<std::vector<std::pair<std::string, std::string>>>
aktion_werkzeug_und_argumente(MitarbeiterDb& db, std::int64_t aktion);
// Its newest message as role and text (every row, at most one).
[[nodiscard]] Ergebnis<std::vector<std::pair<std::string, std::string>>> neueste_nachrichten_laden(
    MitarbeiterDb& db);
// The id of its message before `nachricht` (every row, at most one).
[[nodiscard]] Ergebnis<std::vector<std::int64_t>> nachricht_davor(MitarbeiterDb& db,
                                                                  std::int64_t nachricht);

// The text of the conversation's latest user message.
[[nodiscard]] Ergebnis<std::optional<std::string>> letzte_nutzernachricht(store::Verbindung& v,
                                                                          std::int64_t gespraech);
// The id of the conversation's latest message; none without one.
[[nodiscard]] Ergebnis<std::optional<std::int64_t>> letzte_nachricht_id(store::Verbindung& v,
                                                                        std::int64_t gespraech);
// Whether the conversation's chat job is neither cancelled, done nor failed.
[[nodiscard]] Ergebnis<bool> chatarbeit_unbeendet(store::Verbindung& v, std::int64_t arbeit,
                                                  std::int64_t gespraech);
// Whether the conversation's job is neither done, failed nor cancelled.
[[nodiscard]] Ergebnis<bool> arbeit_unbeendet(store::Verbindung& v, std::int64_t arbeit,
                                              std::int64_t gespraech);
// The job's highest action id, 0 without one.
[[nodiscard]] Ergebnis<std::int64_t> hoechste_aktion_der_arbeit(store::Verbindung& v,
                                                                std::int64_t arbeit);
// Whether an action of the job after `nach` (not a workflow tool) is not done.
[[nodiscard]] Ergebnis<bool> arbeit_hat_offene_aktion_nach(store::Verbindung& v,
                                                           std::int64_t arbeit, std::int64_t nach);
// Whether the conversation has a chat job of that id.
[[nodiscard]] Ergebnis<bool> chatarbeit_im_gespraech(store::Verbindung& v, std::int64_t arbeit,
                                                     std::int64_t gespraech);
// The job is cancelled unless it is done.
[[nodiscard]] Ergebnis<void> chatarbeit_abbrechen(store::Verbindung& v, std::int64_t arbeit,
                                                  std::int64_t gespraech);
// The job is cancelled unless it is done or cancelled already.
[[nodiscard]] Ergebnis<void> offene_arbeit_abbrechen(store::Verbindung& v, std::int64_t arbeit,
                                                     std::int64_t gespraech);
// The job's actions that wait for or have approval are refused.
[[nodiscard]] Ergebnis<void> arbeit_aktionen_ablehnen(store::Verbindung& v, std::int64_t arbeit,
                                                      std::int64_t gespraech);
// The same for every chat job and action of the conversation.
[[nodiscard]] Ergebnis<void> gespraech_chatarbeiten_abbrechen(store::Verbindung& v,
                                                              std::int64_t gespraech);
[[nodiscard]] Ergebnis<void> gespraech_aktionen_ablehnen(store::Verbindung& v,
                                                         std::int64_t gespraech);

// True when the mark is new.
[[nodiscard]] Ergebnis<bool> als_gesehen_merken(MitarbeiterDb& db, std::string_view art,
                                                std::string_view konto, std::string_view kennung);
// The same for a mail's identity (title and content start), so a copy is no new event.
[[nodiscard]] Ergebnis<bool> mailidentitaet_merken(MitarbeiterDb& db, std::string_view konto,
                                                   std::string_view identitaet);
// The `meta` key that an account's items were seen once, kept when already there.
[[nodiscard]] Ergebnis<void> eintragsbasis_merken(MitarbeiterDb& db, std::string_view schluessel);

// Reads, answer after answer through prepared statements, the job that wrote the answer and,
// when that job built an office briefing, its payload.
class Briefingauftraege {
  public:
    [[nodiscard]] static Ergebnis<Briefingauftraege> oeffnen(store::Verbindung& v);
    // The job that wrote the message in the conversation, with its row's change marker (none
    // where the row has none); none when the message is no answer of a job there.
    struct Auftrag {
        std::int64_t id = 0;
        std::optional<std::int64_t> stand;
    };
    // The same of many messages at once (by message id; a message of no job is left out).
    [[nodiscard]] Ergebnis<std::unordered_map<std::int64_t, Auftrag>> auftraege(
        const std::vector<std::int64_t>& nachrichten, std::int64_t gespraech);
    // The job's payload; none when the job built no office briefing.
    [[nodiscard]] Ergebnis<std::optional<std::string>> inhalt(std::int64_t arbeit);

  private:
    Briefingauftraege(store::Anweisung auftrag, store::Anweisung inhalt)
        : auftrag_(std::move(auftrag)), inhalt_(std::move(inhalt)) {}
    store::Anweisung auftrag_, inhalt_;
};

}  // namespace kelvo::mitarbeiter
