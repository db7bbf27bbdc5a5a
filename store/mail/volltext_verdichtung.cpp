// The index's segments merged after the backlog (`Volltextverdichtung`).

#include <string>

#include "core/versuch.hpp"
#include "store/mail/volltext.hpp"

namespace kelvo::store {

namespace {

// Pages of FTS5's leaves merged by one piece (about 4 KB each): tens of milliseconds, so that
// a note written meanwhile waits little for the next batch.
constexpr int kSeitenJeSchritt = 2'000;

// FTS5's record of the index's levels and segments (its row 10): any merge or flush changes it.
std::expected<std::string, StoreError> segmentstand(Verbindung& v) {
    KELVO_VERSUCH(auto a, v.vorbereiten("SELECT block FROM volltext.mail_fts_data WHERE id = 10"));
    KELVO_VERSUCH(auto b, a.erste([](const Zeile& z) -> std::expected<std::string, StoreError> {
        KELVO_VERSUCH(auto bytes, z.bytes(0));
        return std::string(bytes.begin(), bytes.end());
    }));
    return b.value_or(std::string());
}

}  // namespace

bool Volltextverdichtung::schritt(Store& store) {
    auto& v = store.db();
    // In memory every note is applied inside its writer's statement and merged as it goes.
    if (v.dateiname("volltext").empty() || v.schreibgeschuetzt("volltext") || v.in_transaktion())
        return false;
    const auto vorher = segmentstand(v);
    if (!vorher || *vorher == ruhestand_) return false;
    auto gemerged = [&]() -> std::expected<bool, StoreError> {
        // Deferred, the merge its first statement: only the index file's write lock is taken.
        KELVO_VERSUCH(auto t, Transaktion::beginnen(v));
        KELVO_SCHRITT(
            v.ausfuehren("INSERT INTO volltext.mail_fts (mail_fts, rank) VALUES "
                         "('merge', ?1)",
                         kSeitenJeSchritt));
        KELVO_VERSUCH(const auto nachher, segmentstand(v));
        KELVO_SCHRITT(t.commit());
        if (nachher == *vorher) ruhestand_ = nachher;
        return nachher != *vorher;
    }();
    // Busy or failed: tried again after the next write (a damaged file is the batches' to meet).
    return gemerged && *gemerged;
}

}  // namespace kelvo::store
