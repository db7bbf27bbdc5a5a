#pragma once

// The read-ahead of a folder's sync: pages read ahead of their mail, cut into
// stapels, the mail they name fetched on a thread of its own. Touches the
// provider only, never the store; not part of the folder's interface.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/backend.hpp"
#include "core/model.hpp"
#include "sync/kontext.hpp"
#include "sync/ordner_abgleich.hpp"

namespace kelvo::sync::intern {

// An Upsert without its item names an item the provider did not deliver.
[[nodiscard]] bool ist_abruf(const core::Change& c);
[[nodiscard]] const std::string& change_id(const core::Change& c);

// A fetched item with its embedding text, built on the fetch's thread: on
// the pass's, which every mail waits for, it showed in the profile.
struct Abgerufen {
    core::Item item;
    std::optional<std::string> einbettung;
};

// Pages received but not yet applied, with the mail they name; of all
// their tokens only the newest is kept (a listing's token can be megabytes).
struct Stapel {
    std::vector<core::SyncBatch> seiten;
    std::vector<bool> in_baseline;  // per page
    std::size_t aenderungen = 0;
    std::optional<std::string> token;
    std::vector<Abgerufen> abgerufen;
    std::size_t bytes = 0;  // of the mail its pages and fetch hold
    std::uint32_t anfragen = 0;
    bool ende = false;  // the feed ended with the last page
    // The token after each page, while the read-ahead keeps them (STAENDE_BYTES), for
    // cutting the stapel at the feed's end; empty once the stapel is taken.
    std::vector<std::string> staende;
    // The page request that ended the stapel early; its pages still count.
    std::optional<core::BackendError> seitenfehler;
    // The fetch of the named mail failed: nothing of the stapel is applied.
    std::optional<core::BackendError> abruffehler;

    // A fetched item, with its embedding text built here.
    void aufnehmen(core::Item item);
};

// Pages read ahead of their mail, cut into stapels, and where the feed goes on.
struct Vorlauf {
    std::deque<Stapel> stapel;
    std::optional<std::string> token;
    bool in_baseline = false;
    std::uint32_t anfragen = 0;
    std::size_t groesse = 0;  // changes of the stapel cut last
    // Bytes a change of the stapel fetched last brought, when it brought mail.
    std::optional<std::size_t> bytes_je_aenderung = {};
    bool fertig = false;            // the feed ended or failed, or `hoechstens` requests were made
    std::size_t staende_bytes = 0;  // of the tokens the stapels of this read-ahead keep
    std::uint32_t hoechstens = MAX_SEITEN;  // page requests of the run
};

// Reads pages on from the last one read until they hold `aenderungen`
// changes or STAPEL_BYTES of mail they carry, a page of mail that came meanwhile is read, the
// feed ends, a request fails, the run's page requests are made or the run's limit is reached;
// queues them as one stapel.
void stapel_lesen(core::Backend& backend, std::optional<Vorabseite>& vorab,
                  std::string_view collection, std::optional<std::int64_t> cutoff_ms, Vorlauf& v,
                  std::size_t aenderungen, const Laufgrenze& grenze,
                  const std::atomic<bool>& abbrechen);

// The first stapel read ahead with its mail; none when none waits, or once
// the run ends: a run that gives way waits for the fetches ahead, and the
// mail of a stapel it will not apply would keep it.
[[nodiscard]] Stapel vordersten_holen(core::Backend& backend, Vorlauf& v,
                                      const std::atomic<bool>& abbrechen);

// The next stapel with its mail; none when the feed has nothing more to
// give. When none waits read ahead, the pages of the next VORLAUF_AENDERUNGEN
// changes are read in one go, each stapel twice the size of the one before
// up to AENDERUNGEN_JE_STAPEL: an IMAP server may do work in the size of the
// folder at the first page after a fetch of mail (Dovecot rewrites its
// index), so pages and fetches are not taken turn about. Where those pages
// reach the feed's end, its stapels are cut again at their pages into ones
// of up to AENDERUNGEN_AM_ENDE changes, each with the token of its last page.
[[nodiscard]] Stapel stapel_holen(core::Backend& backend, std::optional<Vorabseite>& vorab,
                                  std::string_view collection,
                                  std::optional<std::int64_t> cutoff_ms, Vorlauf& v,
                                  const Laufgrenze& grenze, const std::atomic<bool>& abbrechen);

// Whether the pass asks the provider itself before it applies the stapel:
// for a flags change of a message the store may lack.
[[nodiscard]] bool mit_eigenem_abruf(const Stapel& s);

// The fetches ahead of a run, on one thread of its own in the order they were
// given: mail fetched and freed by one thread stays in one malloc arena, where
// a new thread per stapel could take another and leave the freed mail in the
// one before.
class Abrufer {
  public:
    Abrufer() = default;
    Abrufer(const Abrufer&) = delete;
    Abrufer& operator=(const Abrufer&) = delete;
    // Runs what is left, then ends.
    ~Abrufer();

    std::future<Stapel> geben(std::packaged_task<Stapel()> auftrag);

  private:
    void laufen();

    std::mutex m_;
    std::condition_variable da_;
    std::deque<std::packaged_task<Stapel()>> auftraege_;
    bool ende_ = false;
    std::thread faden_;
};

}  // namespace kelvo::sync::intern
