#pragma once

// The embedding queue's three steps, run by the sync passes under the core's
// lock: filling the queue with an account's newest mails that have no vector
// yet, a one-time clean-up of automatic mails, and the worker step that embeds
// one batch, stores the vectors in the search index and records failures.
// Everything the queue knows lives in the store's table `embed_queue`.

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/einbettung.hpp"
#include "search/suchfehler.hpp"
#include "search/suchindex.hpp"
#include "store/fehler.hpp"
#include "store/mail/einbettung.hpp"
#include "store/store.hpp"

namespace kelvo::search {

inline constexpr std::size_t einbett_textgrenze = 2000;
inline constexpr std::uint32_t einbett_versuche = 5;
inline constexpr std::uint32_t aufraeum_seite = 2000;
inline constexpr std::string_view autoantwort_geputzt_schluessel = "embed_autoantwort_geputzt";
// "1" marked a clean-up while the sync still queued automatic mails; such a
// store is cleaned once more.
inline constexpr std::string_view autoantwort_geputzt_wert = "2";

struct EinbettBericht {
    std::uint64_t eingebettet = 0;  // vectors stored, entries deleted
    std::uint64_t erneut = 0;       // failed, worth another try
    std::uint64_t aufgegeben = 0;   // failed, counted as abandoned
    std::uint64_t offen = 0;        // entries left in the queue

    friend bool operator==(const EinbettBericht&, const EinbettBericht&) = default;
};

// What the worker keeps between batches of one store. A row leaves the queue
// only once the vector files hold its vector, so a crash costs embedding it
// again, not its vector; until then it is held here, never taken again.
// `nach` is the last row taken, after which the next batch starts; it goes
// back to the queue's head (where failed rows wait for another try) only
// once nothing is held and nothing after it waits.
struct Einbettrest {
    struct Gesetzt {
        std::int64_t enqueued_at = 0;  // the row as it was taken
        std::uint64_t stand = 0;       // the index's change count once its vector was set
    };
    // Rows whose vectors are set in the index but not yet saved.
    std::map<std::string, Gesetzt, std::less<>> ungesichert;
    // Rows whose vectors are saved, still to be deleted (key, time queued).
    std::map<std::string, std::int64_t, std::less<>> zu_loeschen;
    std::optional<store::EmbedQueuePlatz> nach;
    // The save last looked at by `embed_queue_gesichert`.
    std::uint64_t gesehen_bis = 0;
    // The digests of removed mails' texts were forgotten once, at the first empty queue.
    bool texte_gefegt = false;

    [[nodiscard]] std::size_t gehalten() const { return ungesichert.size() + zu_loeschen.size(); }
};

struct QueueError {
    enum class Kind { Store, Index };

    Kind kind = Kind::Store;
    store::StoreError store;
    SearchError index;

    // "Speicher: …" or "Index: …".
    [[nodiscard]] std::string text() const;
};

[[nodiscard]] std::string queuefehler_text(const QueueError& fehler);

// Turns texts into one vector each, in order (the application's adapter over
// the embedding client, or its local stand-in).
using Einbettadapter =
    std::function<std::expected<std::vector<std::vector<float>>, agent::EmbedderError>(
        std::span<const std::string>)>;

// Queues up to `limit` of the account's newest mails, leaving out automatic
// mails, mails in the folders `auslassen`, mails with a vector and mails
// already queued. Answers how many it queued.
[[nodiscard]] std::expected<std::uint64_t, QueueError> embed_queue_befuellen(
    store::Store& store, const Suchindex& index, std::string_view account, std::uint32_t limit,
    std::int64_t zeitstempel, const std::set<std::string, std::less<>>& auslassen);

// Once per store (again for one cleaned while the sync still queued automatic
// mails): deletes queued entries whose subject marks an automatic mail.
[[nodiscard]] std::expected<std::uint64_t, QueueError> embed_queue_autoantworten_entfernen(
    store::Store& store);

// One batch of at most `stapel` entries below the attempt limit, oldest first
// after those taken before: sets their vectors and commits, and keeps the rows
// in `rest` until `embed_queue_gesichert`; saves no vector file. `offen` leaves
// out the rows kept there.
[[nodiscard]] std::expected<EinbettBericht, QueueError> embed_queue_abarbeiten(
    store::Store& store, Suchindex& index, const Einbettadapter& adapter, std::uint32_t stapel,
    Einbettrest& rest);

// A batch taken from the queue whose texts are embedded while the core is let
// go (the endpoint's round trip), its vectors stored under the core again.
// Each distinct text is asked for once: an entry whose text a stored vector
// was made of (the same mail queued anew, a copy, a mail moved to another
// folder) takes that vector, one whose text an earlier entry of the batch has
// shares its answer.
struct Einbettabruf {
    std::vector<store::EmbedQueueEntry> eintraege;  // without their texts
    std::vector<std::string> texte;                 // to be embedded
    // Per entry: the digest of its text, the vector found for it (empty:
    // none), else its text's place in `texte`.
    std::vector<std::string> summen;
    std::vector<std::vector<float>> vorhanden;
    std::vector<std::size_t> textplatz;
    // Where the batch started, for `embed_queue_abruf_verwerfen`.
    std::optional<store::EmbedQueuePlatz> vorher;
    // Entries gone through by `embed_queue_abruf_ablegen`, from the front.
    std::size_t abgelegt = 0;
};

using Einbettergebnis = std::expected<std::vector<std::vector<float>>, agent::EmbedderError>;

// The first part of `embed_queue_abarbeiten`: the next batch, none when the
// queue has nothing after the rows taken (then `bericht.offen` is set as it
// answers).
[[nodiscard]] std::expected<std::optional<Einbettabruf>, QueueError> embed_queue_abruf_nehmen(
    store::Store& store, const Suchindex& index, std::uint32_t stapel, Einbettrest& rest,
    EinbettBericht& bericht);

// The rest of it: sets the vectors, or records the failure, of the entries
// still queued as they were taken (a mail removed or queued anew meanwhile is
// left out), from `abruf.abgelegt` on, commits and counts what is left. When
// `abgeben` answers true after a vector was set (a command waits for the
// core), it stops there; `abruf.abgelegt` then says how far it came, and a
// later call goes on from there.
[[nodiscard]] std::expected<EinbettBericht, QueueError> embed_queue_abruf_ablegen(
    store::Store& store, Suchindex& index, Einbettrest& rest, Einbettabruf& abruf,
    const Einbettergebnis& vektoren, const std::function<bool()>& abgeben = {});

// A batch not stored (the embedding settings changed meanwhile): its rows wait
// in the queue to be taken again.
void embed_queue_abruf_verwerfen(Einbettrest& rest, const Einbettabruf& abruf);

// The rows of `rest` whose vectors the files hold (set before the last save,
// and still in the index; one queued anew since keeps waiting) are to be
// deleted; deletes at most `hoechstens` of them, the rest with
// `embed_queue_weiter_loeschen`. Answers the rows deleted.
[[nodiscard]] std::expected<std::int64_t, QueueError> embed_queue_gesichert(
    store::Store& store, const Suchindex& index, Einbettrest& rest,
    std::size_t hoechstens = std::numeric_limits<std::size_t>::max());
// Deletes at most `hoechstens` of the saved rows still left; answers the rows deleted.
[[nodiscard]] std::expected<std::int64_t, QueueError> embed_queue_weiter_loeschen(
    store::Store& store, Einbettrest& rest, std::size_t hoechstens);

// Entries waiting in the queue, those kept in `rest` left out.
[[nodiscard]] std::expected<std::uint64_t, QueueError> embed_queue_offen(store::Store& store,
                                                                         const Einbettrest& rest);

}  // namespace kelvo::search
