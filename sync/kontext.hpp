#pragma once

// What every run of the sync engine works on: one account, the store's
// writing connection and the account's provider, all held by the caller
// under the core lock for the whole run, and the limits of that run.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "core/backend.hpp"
#include "store/mail/seiten.hpp"
#include "store/store.hpp"

namespace kelvo::sync {

// When a run has to end early. Both are checked before each provider call, so
// a run that holds the core lock gives it back at the next call boundary; one
// call in progress is bounded by the provider's own timeouts. A run that ends
// this way leaves its work where a later run takes it up (state token,
// baseline, pending orders, markers).
struct Laufgrenze {
    std::stop_token stop;
    std::optional<std::chrono::steady_clock::time_point> frist;

    // True once a stop was requested or the deadline has passed.
    [[nodiscard]] bool erreicht() const;

    // A run that may take at most `dauer` from now.
    [[nodiscard]] static Laufgrenze fuer(std::chrono::milliseconds dauer,
                                         std::stop_token stop = {});
};

// A folder's first page, asked of the provider before the run while the
// caller did not hold the core, so that the run does not wait for the server
// under it. The run takes it for its first request only when that asks the
// same (folder, arrival bound and state token); else it asks anew.
struct Vorabseite {
    std::string folder;
    core::SyncAnfrage anfrage;
    core::BackendResult<core::SyncBatch> antwort;
};

struct Kontext {
    std::string account;
    store::Store& store;
    core::Backend& backend;
    Laufgrenze grenze{};
    // Told on the run's thread, after each transaction of a folder's pages
    // commits, the ids it stored (their rows are readable from then on) and
    // the texts of the rows it wrote, which the callee may take.
    std::function<void(std::span<const std::string>, store::GeschriebeneTexte&)> gespeichert{};
    // Called on the run's thread inside each transaction of a folder's pages,
    // once its rows are written, with the ids it stored: what the callee
    // writes on the run's store commits with them, and its failure ends the
    // run with nothing of the transaction kept.
    std::function<std::expected<void, store::StoreError>(std::span<const std::string>)>
        beim_schreiben{};
    // Taken or dropped by the first request.
    std::optional<Vorabseite> vorab{};
    // Page requests of one folder's run; none: `MAX_SEITEN`.
    std::optional<std::uint32_t> seiten{};
    // Asked on the run's thread before the transactions of each stapel of a
    // folder's pages (those read together, with one fetch of their mail) that
    // the feed does not end with, and again after its last commits: true ends
    // the run once it committed, as its deadline would (its state token
    // stored, the rest left to the next run), so that the caller can let
    // someone else have the core in between.
    std::function<bool()> abgeben{};
    // Asked on the run's thread after each transaction of a folder's pages
    // and while the run waits for the mail of the next ones: true when a look
    // at a folder waits. The run then stores its state token and calls
    // `einlassen`, which carries the look out on this thread, no transaction
    // open (a run of its own over the stored token); afterwards the run goes
    // on with what it read ahead and stores its own token again, so that
    // neither what it fetched nor its place is lost to the look.
    std::function<bool()> blick_wartet{};
    std::function<void()> einlassen{};
    // Called on the run's thread between the pieces of a folder's closing
    // work once its listing is through, no transaction open, so that a look
    // handed in meanwhile goes there instead of waiting for the rest.
    std::function<void()> zwischendurch{};
};

}  // namespace kelvo::sync
