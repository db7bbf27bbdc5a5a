// The back-fill of the full-text index: messages stored before the index
// existed wait below a mark and are indexed in batches from the top.

#include "store/mail/fts_suche.hpp"

#include "core/versuch.hpp"

namespace kelvo::store {

namespace {

// A missing row reads as 0, the same value store_fts_nachtragen writes once it is done, so both
// mean that nothing waits. The value is stored as text, hence the CAST.
constexpr std::string_view kMarkeLesen =
    "SELECT COALESCE((SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'volltext_aufbau'), 0)";

}  // namespace

std::expected<std::int64_t, StoreError> store_read_fts_mark(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kMarkeLesen));
    // CAST may give a REAL for texts like "1e3"; the triggers compare its value.
    KELVO_VERSUCH(auto w, a.erste([](const Zeile& z) -> std::expected<std::int64_t, StoreError> {
        if (z.typ(0) == Spaltentyp::Ganzzahl) return z.i64(0);
        KELVO_VERSUCH(auto f, z.f64(0));
        return static_cast<std::int64_t>(f);
    }));
    return w.value_or(0);
}

// Counts rows, not the distance to the mark: with rowids 2, 5 and 9 and a mark of 10 the answer is
// 3. A mark below 1 answers 0 without touching messages.
std::expected<std::int64_t, StoreError> store_count_fts_rueckstand(Store& store) {
    KELVO_VERSUCH(auto marke, store_read_fts_mark(store));
    if (marke < 1) return 0;
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT COUNT(*) FROM messages WHERE rowid <= ?1"));
    KELVO_VERSUCH(auto n, a.binden(marke).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

// Only sets the flag row in meta; a second call leaves the first row as it is.
// store_volltext_nachholen takes it away again.
std::expected<void, StoreError> store_volltext_aufschieben(Store& store) {
    KELVO_SCHRITT(store.db().ausfuehren(
        "INSERT INTO meta (key, value) VALUES ('volltext_spaeter', '1') ON CONFLICT(key) DO "
        "NOTHING"));
    return {};
}

// Indexes the rows listed in volltext_spaeter with the text messages holds now; a listed rowid
// without a message drops out in the join. The list is emptied only after the INSERT has read it.
// The three statements open no transaction of their own, so a caller that needs them to take
// effect together must hold one, as store_fts_nachtragen does.
std::expected<void, StoreError> store_volltext_nachholen(Store& store) {
    auto& db = store.db();
    KELVO_SCHRITT(
        db.ausfuehren("INSERT INTO mail_fts (rowid, subject, from_name, from_email, "
                      "empfaenger_alle, body_text) SELECT m.rowid, m.subject, m.from_name, "
                      "m.from_email, m.empfaenger_alle, m.body_text FROM volltext_spaeter s "
                      "JOIN messages m ON m.rowid = s.rowid"));
    KELVO_SCHRITT(db.ausfuehren("DELETE FROM volltext_spaeter"));
    KELVO_SCHRITT(db.ausfuehren("DELETE FROM meta WHERE key = 'volltext_spaeter'"));
    return {};
}

// Indexes up to `batch` messages per call and returns how many still wait, so a caller can repeat
// it until 0.
std::expected<std::int64_t, StoreError> store_fts_nachtragen(Store& store, std::uint32_t batch) {
    auto& db = store.db();
    std::int64_t neue_marke = 0;
    {
        // Mark, batch and new mark in one write transaction: read under the
        // write lock, another handle's commit cannot slip in between.
        KELVO_VERSUCH(auto t, Transaktion::beginnen(db, Transaktion::Art::Immediate));
        KELVO_SCHRITT(store_volltext_nachholen(store));
        KELVO_VERSUCH(auto marke, store_read_fts_mark(store));
        // Commits even with no batch to do, since the rows caught up just above have to be kept.
        if (marke < 1 || batch == 0) {
            if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
            return 0;
        }
        // The inner LIMIT picks the batch before MIN finds its lower end. Counting rows instead of
        // subtracting from the mark keeps gaps from shrinking a batch: rowids 2, 5, 9, mark 10 and
        // batch 2 give 5.
        KELVO_VERSUCH(auto a,
                      db.vorbereiten("SELECT MIN(rowid) FROM (SELECT rowid FROM messages WHERE "
                                     "rowid <= ?1 ORDER BY rowid DESC LIMIT ?2)"));
        KELVO_VERSUCH(auto unterste,
                      a.binden(marke, batch).erste([](const Zeile& z) { return z.i64_opt(0); }));
        // MIN over no rows is NULL: every message at or below the mark is gone.
        if (const auto u = unterste.value_or(std::nullopt)) {
            const std::int64_t ab = *u;
            KELVO_SCHRITT(
                db.ausfuehren("INSERT INTO mail_fts (rowid, subject, from_name, from_email, "
                              "empfaenger_alle, body_text) SELECT rowid, subject, "
                              "from_name, from_email, empfaenger_alle, body_text FROM "
                              "messages WHERE rowid "
                              "BETWEEN ?1 AND ?2",
                              ab, marke));
            KELVO_VERSUCH(auto zaehlen,
                          db.vorbereiten("SELECT COUNT(*) FROM messages WHERE rowid <= ?1"));
            KELVO_VERSUCH(auto rest,
                          zaehlen.binden(ab - 1).erste([](const Zeile& z) { return z.i64(0); }));
            // In that example rowid 2 remains, so the mark becomes 4; with nothing left below, it
            // drops straight to 0.
            neue_marke = rest.value_or(0) > 0 ? ab - 1 : 0;
        }
        // Also reached when no message was found: neue_marke is then still 0, which ends the
        // back-fill.
        KELVO_SCHRITT(
            db.ausfuehren("INSERT INTO meta (key, value) VALUES "
                          "('volltext_aufbau', ?1) ON CONFLICT(key) DO UPDATE "
                          "SET value = excluded.value",
                          std::to_string(neue_marke)));
        if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    }
    if (neue_marke == 0) return 0;
    return store_count_fts_rueckstand(store);
}

}  // namespace kelvo::store
