#pragma once

// Keeping the search index in step with the mail store, and the access to
// embeddings: the index update after a folder step, the vector save and the
// usage booking at the end of a pass, and `texte_einbetten`, the one way
// texts become vectors, for the stored mail (the queue worker) and for the
// query of the search by meaning alike.

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/einbettung.hpp"
#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "search/embed_queue.hpp"
#include "store/mail/seiten.hpp"
#include "store/store.hpp"
#include "sync/mail_move_refresh.hpp"

namespace kelvo::app {

// Width of the local word-hash vector.
inline constexpr std::size_t hashvektor_breite = 64;
// Message ids per store read of the index update.
inline constexpr std::size_t index_stueck = 500;

// The local vector of a text: its words (runs of Unicode letters and digits,
// lower-cased) hashed into 64 counters, scaled to length 1; a text without
// words gives the first unit vector.
[[nodiscard]] std::vector<float> text_hashvektor(std::string_view text);

// Takes the documents of the removed messages out of the search index; the
// caller commits.
void aus_index_nehmen(Kern& kern, std::string_view konto, const std::vector<std::string>& ids);

// Replaces the account's stored folder list with the provider's and takes the
// messages that left the store with a vanished folder out of the search index,
// without committing it. Answers their ids.
[[nodiscard]] AppResult<std::vector<std::string>> ordnerliste_ersetzen(
    Kern& kern, store::Store& speicher, std::string_view konto,
    const std::vector<core::Folder>& ordner);

// One vector per text, in order: from the embedding endpoint when one is set,
// else the local vectors (which cannot fail).
[[nodiscard]] std::expected<std::vector<std::vector<float>>, agent::EmbedderError> texte_einbetten(
    agent::EinbettPlatz* einbettung, std::span<const std::string> texte);

// `texte_einbetten` with the core's embedding client, for the queue worker.
[[nodiscard]] search::Einbettadapter einbettadapter(const Kern& kern);

// Searchable folder: (re)writes the documents of the messages the store still
// holds, 500 ids per read. Trash or junk: removes each document and its
// embedding-queue entry. Does not commit.
[[nodiscard]] AppResult<void> suchindex_nachrichten_aktualisieren(
    store::Store& store, Kern& kern, std::string_view konto, const std::vector<std::string>& ids,
    bool durchsuchbar);

// The pass's part: searchable folder: queues the messages' keys, whose
// documents the drain builds after the pass; trash or junk: as above. Does
// not commit.
[[nodiscard]] AppResult<void> suchindex_nachrichten_vormerken(store::Store& store, Kern& kern,
                                                              std::string_view konto,
                                                              const std::vector<std::string>& ids,
                                                              bool durchsuchbar);

// Keys the drain builds per hold of the core.
inline constexpr std::size_t index_nachtrag_stapel = 2'000;

// Batches a drain step took for the embedding endpoint: embedded after the
// core is let go (`einbetten`), stored by the next step under the core
// (`einbettungen_ablegen`), so that no command waits for the endpoint; also
// the rest of a batch whose storing gave way to a command, vectors in hand.
struct Einbettauftrag {
    // The endpoint they were taken for; another one since drops them.
    std::shared_ptr<agent::EinbettPlatz> platz;
    std::vector<std::pair<std::string, search::Einbettabruf>> abrufe;  // account, batch
    std::vector<search::Einbettergebnis> ergebnisse;

    // Without the core: the vectors of each batch, or the endpoint's failure;
    // nothing when they are there (the rest of a storing that gave way).
    void einbetten();
    // Whether a batch is not yet stored through.
    [[nodiscard]] bool offen() const;
};

// One step of follow-up work under the core: whether another step is due,
// and the index write it leaves (the full-text commit or the vector files),
// which the caller carries out after letting go of the core and before it
// takes the core again (`search::Indexschreibung`).
struct Nachlaufschritt {
    bool weiter = false;
    search::Indexschreibung schreiben;
    // The embedding backlog is through; only the save and its rows remain.
    bool durch = false;
    std::optional<Einbettauftrag> einbetten{};
};

// One batch of the drain after a pass, given way early when `abgeben`
// answers true between documents, with the commit that ends it (none after
// giving way): `weiter` when keys may be left.
[[nodiscard]] AppResult<Nachlaufschritt> suchindex_schritt(
    Kern& kern, const std::function<bool()>& abgeben = {});

// `suchindex_schritt` with its commit carried out at once: answers whether
// keys may be left.
[[nodiscard]] AppResult<bool> suchindex_weiterfuehren(Kern& kern,
                                                      const std::function<bool()>& abgeben = {});

// The hashes of the store's searchable index keys, sorted: read on a
// connection of the caller's without the core (8 bytes a mail), they spare
// the clean-up below a store lookup per key while it holds the core.
[[nodiscard]] AppResult<std::vector<std::uint64_t>> gespeicherte_schluessel_lesen(
    store::Store& store);

// Removes the documents and vectors whose message the store no longer holds
// (deleted just before a crash, before the index heard of it), then commits
// and writes the vector part. Answers how many keys went. A key whose hash is
// in `gespeichert` counts as stored; every other one is looked up in `store`.
[[nodiscard]] AppResult<std::size_t> verwaiste_indexeintraege_entfernen(
    store::Store& store, Kern& kern, std::span<const std::uint64_t> gespeichert = {});

// Builds up to `stapel` documents of the store's key queue (a mail gone
// meanwhile is skipped, one in the trash or junk folder taken out) and
// commits; their entries leave the queue at the next batch once that commit
// has run. After a failed write of the index (`search::suchindex_verluste`)
// it first queues what the index lacks and removes what the store lost. Answers how many
// keys it took; 0 when the queue is empty. The caller holds the core's lock.
// When `abgeben` answers true between documents (a command waits for the
// core), it stops after at least one and answers how many it built, which
// are committed with the next commit; after 500 documents it stops with a commit.
[[nodiscard]] AppResult<std::size_t> suchindex_warteschlange_abarbeiten(
    store::Store& store, Kern& kern, std::size_t stapel, const std::function<bool()>& abgeben = {});

// Queues every stored mail of a searched folder that has no document (an
// index rebuilt or one that lost documents) in the store's queue. Answers how many.
[[nodiscard]] AppResult<std::size_t> fehlende_indexeintraege_vormerken(store::Store& store,
                                                                       Kern& kern);

// Moves the keys an earlier version queued inside the index into the store's queue.
[[nodiscard]] AppResult<void> alte_vormerkungen_uebernehmen(Kern& kern);

// The one notice that the index was rebuilt.
inline constexpr std::string_view suchindex_neuaufbau_text =
    "Der Suchindex war beschädigt. Er wurde beiseitegelegt und wird aus den gespeicherten "
    "Nachrichten neu aufgebaut.";

// The same when the index's files were gone, when a log of another store was set aside, and
// when the index was another store's.
inline constexpr std::string_view suchindex_fehlte_text =
    "Der Suchindex fehlte. Er wird aus den gespeicherten Nachrichten neu aufgebaut.";
inline constexpr std::string_view suchindex_fremdes_log_text =
    "Neben der Ablage lag das Protokoll einer anderen Ablage. Kelvo hat es nicht übernommen, "
    "sondern im Datenordner unter „beschaedigt“ beiseitegelegt; die Ablage ist, wie sie zuletzt "
    "gespeichert war, und der Suchindex wird aus ihr neu aufgebaut.";
inline constexpr std::string_view suchindex_neueres_log_text =
    "Neben der Ablage lag ein Protokoll, das zu einem späteren Stand gehört als die Ablage "
    "selbst (etwa nach dem Zurückspielen einer Sicherung). Kelvo hat es nicht übernommen, weil "
    "es die Ablage vermischt hätte, sondern im Datenordner unter „beschaedigt“ beiseitegelegt; "
    "die Ablage ist, wie sie dalag, und der Suchindex wird aus ihr neu aufgebaut. Post, die "
    "seitdem ankam, holt der nächste Abgleich vom Server; Entwürfe und wartende Sendungen von "
    "danach stehen nur im beiseitegelegten Protokoll.";
inline constexpr std::string_view suchindex_fremd_text =
    "Der Suchindex gehörte zu einer anderen Ablage. Er wurde beiseitegelegt und wird aus den "
    "gespeicherten Nachrichten neu aufgebaut.";

// The start task: queues what the index lacks, gives the rebuild's notice
// once, then drains the queue in batches of `stapel`, each under the core's
// lock, until it is empty or the task is stopped.
void suchindex_aufbau_aufgabe(std::stop_token stop, core::Gesperrt<Kernzustand>& kern,
                              Hinweisfach& hinweis, std::size_t stapel = 2'000);

// Writes the vector part when changes are pending, however few; once every
// vector is on disk the embedding queue's rows kept for them are deleted, at
// most `hoechstens` per store now, the rest by `gesicherte_zeilen_loeschen`.
[[nodiscard]] AppResult<void> vektoren_sichern(
    Kern& kern, std::size_t hoechstens = std::numeric_limits<std::size_t>::max());

// The longest that embedded vectors wait in memory for their save.
inline constexpr std::int64_t vektoren_sichern_spaetestens_ms = 30'000;

// Gives the connection's unused cached pages back, after work that filled its
// page cache with pages the next commands do not read (a walk of every key:
// some 2 MB at 100,000 mails; the pass's larger cache).
void seitencache_abgeben(store::Store& store);

// The main account's access, then each shared mailbox's, with its account.
[[nodiscard]] std::vector<std::pair<std::string_view, Kontozugang*>> kontozugaenge(Kern& kern);

// After a save carried out without the core: moves the rows kept for the
// vectors it wrote to those to delete (`gesicherte_freigeben` deleting none now).
[[nodiscard]] AppResult<void> ohne_kern_gesicherte_freigeben(Kern& kern);

// Lets go of the embedding queue's rows kept for the vectors on disk,
// deleting at most `hoechstens` per store now (the rest by
// `gesicherte_zeilen_loeschen`); rows of vectors set after the last save wait.
[[nodiscard]] AppResult<void> gesicherte_freigeben(Kern& kern, std::size_t hoechstens);

// The save of `vektoren_sichern_wenn_faellig`, to be carried out without the
// core; its rows go with `gesicherte_freigeben` after it has run.
[[nodiscard]] search::Indexschreibung vektorsicherung_wenn_faellig(Kern& kern, std::int64_t jetzt);

// As `vektoren_sichern`, but only when 5,000 or more changes are pending or
// the oldest has waited `vektoren_sichern_spaetestens_ms` by `jetzt`: a
// backlog's vector files are then written a few times, not after every batch.
// Answers whether it wrote them.
[[nodiscard]] AppResult<bool> vektoren_sichern_wenn_faellig(
    Kern& kern, std::int64_t jetzt,
    std::size_t hoechstens = std::numeric_limits<std::size_t>::max());

// Saved queue rows deleted per transaction.
inline constexpr std::size_t geloescht_je_stueck = 100;

// Deletes at most `hoechstens` of the saved rows a save left, in the first
// store that has any, `geloescht_je_stueck` per transaction; after the first
// piece it stops when `abgeben` answers true. Answers whether rows are left.
[[nodiscard]] AppResult<bool> gesicherte_zeilen_loeschen(Kern& kern, std::size_t hoechstens,
                                                         const std::function<bool()>& abgeben = {});

// Books the embedding tokens and requests since the last booking as one usage
// row of the main account; failures go to standard error.
void einbettungsverbrauch_buchen(Kern& kern, std::int64_t jetzt);

// The core's index as the sync engine's refresh uses it.
class KernSuchpflege final : public sync::Suchpflege {
  public:
    explicit KernSuchpflege(Kern& kern) : kern_(kern) {}

    std::expected<void, sync::RefreshError> nachrichten_aktualisieren(
        store::Store& store, std::string_view account, const std::vector<std::string>& ids,
        bool searchable) override;
    std::expected<void, sync::RefreshError> entfernen(std::string_view doc_key) override;
    std::expected<void, sync::RefreshError> commit() override;

  private:
    Kern& kern_;
};

}  // namespace kelvo::app
