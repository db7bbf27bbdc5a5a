#include "store/volltext.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "store/nachrichten.hpp"
#include "store/text.hpp"
#include "store/versuch.hpp"

namespace kelvo::store {

namespace {

// The conditions ?1 to ?7 shared by search and count.
#define KELVO_SUCHE_QUELLE                                                                       \
    " FROM mail_fts JOIN messages m ON m.rowid = mail_fts.rowid LEFT JOIN folders f ON "         \
    "f.account = m.account AND f.id = m.folder WHERE mail_fts MATCH ?1 AND (?2 = '' OR "         \
    "m.account = ?2) AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, 'other') NOT IN "       \
    "('trash', 'junk') AND (?4 IS NULL OR m.received_at >= ?4) AND (?5 IS NULL OR "              \
    "m.received_at <  ?5) AND (?6 = 0  OR m.has_attachments <> 0) AND (?7 = '' OR m.from_email " \
    "= ?7)"

#define KELVO_SUCHE_SPALTEN                                                                  \
    "SELECT m.account AS konto, m.id AS id, m.folder AS ordner, COALESCE(f.name, '') AS "    \
    "ordner_name, m.subject AS subject, m.from_name AS from_name, m.from_email AS "          \
    "from_email, m.received_at AS received_at, m.is_read AS is_read, snippet(mail_fts, -1, " \
    "char(14), char(15), '…', 12) AS ausschnitt, bm25(mail_fts, 10, 4, 4, 4, 1) AS rang, " \
    "m.anlass_art AS anlass_art, m.anlass_start AS anlass_start, m.anlass_ende AS "          \
    "anlass_ende, m.anlass_ort AS anlass_ort, m.einladung_art AS einladung_art, "            \
    "m.einladung_zusage AS einladung_zusage, m.has_attachments AS hat_anhang"

constexpr std::string_view kSucheNachRang =
    "SELECT * FROM (" KELVO_SUCHE_SPALTEN KELVO_SUCHE_QUELLE
    " ORDER BY rang, m.received_at DESC, m.id LIMIT ?8) ORDER BY received_at DESC, id";
constexpr std::string_view kSucheNachDatum =
    "SELECT * FROM (" KELVO_SUCHE_SPALTEN KELVO_SUCHE_QUELLE
    " ORDER BY m.received_at DESC, m.id LIMIT ?8) ORDER BY received_at DESC, id";
constexpr std::string_view kSucheZaehlen = "SELECT COUNT(*)" KELVO_SUCHE_QUELLE;

// --- the same answers for many hits -------------------------------------------
//
// The statements above join every hit with its message before they rank, sort
// or count, and compute a snippet for each. Where a search has many hits the
// same answers come cheaper: hits of one account are counted and taken newest
// first along the account's page index (the full-text table only tells which
// rows match), the best by rank are taken from the full-text table's own
// ranking in growing slices until the slice provably holds them, and only the
// chosen rows get their snippet.

// Up to ?2 rows of the full-text match, to tell a small match from a large one.
constexpr std::string_view kTrefferProbe =
    "SELECT count(*) FROM (SELECT rowid FROM mail_fts WHERE mail_fts MATCH ?1 LIMIT ?2)";

#define KELVO_SUCHE_BEDINGUNGEN                                                             \
    "(?2 = '' OR m.account = ?2) AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, "    \
    "'other') NOT IN ('trash', 'junk') AND (?4 IS NULL OR m.received_at >= ?4) AND (?5 IS " \
    "NULL OR m.received_at <  ?5) AND (?6 = 0  OR m.has_attachments <> 0) AND (?7 = '' OR " \
    "m.from_email = ?7)"

// The best ?8 rows by rank of the whole match, whether each meets the
// conditions, and the keys that order them.
constexpr std::string_view kRangAuswahl =
    "SELECT r.rowid, r.rang, m.received_at, m.id, m.rowid IS NOT NULL AND " KELVO_SUCHE_BEDINGUNGEN
    " FROM (SELECT rowid, bm25(mail_fts, 10, 4, 4, 4, 1) AS rang FROM mail_fts WHERE mail_fts "
    "MATCH ?1 ORDER BY rang LIMIT ?8) r LEFT JOIN messages m ON m.rowid = r.rowid LEFT JOIN "
    "folders f ON f.account = m.account AND f.id = m.folder";

// The chosen rows (?2, a JSON array of rowids) with snippet and rank, in one
// pass over the match: a prefix's merged postings are built once, and only
// the chosen rows get a snippet. The "+" keeps the rowids from becoming one
// lookup of the whole match each.
constexpr std::string_view kTrefferZeilen =
    KELVO_SUCHE_SPALTEN " FROM mail_fts JOIN messages m ON m.rowid = mail_fts.rowid LEFT JOIN "
    "folders f ON f.account = m.account AND f.id = m.folder WHERE mail_fts MATCH ?1 AND "
    "+mail_fts.rowid IN (SELECT value FROM json_each(?2))";

// The hits of one account (and folder) along its page index; the index
// carries account, folder, received_at and id, so only the matching rows of
// the other filters are read from the table.
#define KELVO_SUCHE_IM_KONTO(INDEX, ORDNER)                                                       \
    " FROM messages m INDEXED BY " INDEX " WHERE m.account = ?2" ORDNER                           \
    " AND +m.rowid IN (SELECT rowid FROM mail_fts WHERE mail_fts MATCH ?1) AND m.folder NOT IN " \
    "(SELECT id FROM folders WHERE account = ?2 AND role IN ('trash', 'junk')) AND (?4 IS NULL "  \
    "OR m.received_at >= ?4) AND (?5 IS NULL OR m.received_at <  ?5) AND (?6 = 0  OR "           \
    "m.has_attachments <> 0) AND (?7 = '' OR m.from_email = ?7)"
#define KELVO_IM_KONTO KELVO_SUCHE_IM_KONTO("idx_messages_konto_seite", " AND ?3 = ''")
#define KELVO_IM_ORDNER KELVO_SUCHE_IM_KONTO("idx_messages_ordner_seite", " AND m.folder = ?3")

constexpr std::string_view kKontoZaehlen = "SELECT count(*)" KELVO_IM_KONTO;
constexpr std::string_view kOrdnerZaehlen = "SELECT count(*)" KELVO_IM_ORDNER;
constexpr std::string_view kKontoNachDatum =
    "SELECT m.rowid" KELVO_IM_KONTO " ORDER BY m.received_at DESC, m.id LIMIT ?8";
constexpr std::string_view kOrdnerNachDatum =
    "SELECT m.rowid" KELVO_IM_ORDNER " ORDER BY m.received_at DESC, m.id LIMIT ?8";

#undef KELVO_IM_ORDNER
#undef KELVO_IM_KONTO
#undef KELVO_SUCHE_IM_KONTO
#undef KELVO_SUCHE_BEDINGUNGEN
#undef KELVO_SUCHE_SPALTEN
#undef KELVO_SUCHE_QUELLE

constexpr std::string_view kMarkeLesen =
    "SELECT COALESCE((SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'volltext_aufbau'), 0)";

std::optional<std::string> suchausdruck(std::string_view text, bool nur_betreff) {
    auto ausdruck = mail_fts_ausdruck(text);
    if (ausdruck && nur_betreff) return "subject:(" + *ausdruck + ")";
    return ausdruck;
}

}  // namespace

std::string_view detail::mail_suche_sql(bool nach_datum) {
    return nach_datum ? kSucheNachDatum : kSucheNachRang;
}

std::optional<std::string> mail_fts_ausdruck(std::string_view text) {
    std::string ausdruck;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t p = i;
        if (!ist_wortzeichen(core::utf8::naechstes(text, p))) {
            i = p;  // a separator; ill-formed bytes count as separators too
            continue;
        }
        const std::size_t anfang = i;
        std::size_t zeichen = 0;
        while (i < text.size()) {
            std::size_t q = i;
            if (!ist_wortzeichen(core::utf8::naechstes(text, q))) break;
            i = q;
            ++zeichen;
        }
        if (!ausdruck.empty()) ausdruck += " AND ";
        ausdruck += '"';
        ausdruck += text.substr(anfang, i - anfang);
        ausdruck += '"';
        // Words of one or two characters match whole tokens only.
        if (zeichen > 2) ausdruck += '*';
    }
    if (ausdruck.empty()) return std::nullopt;
    return ausdruck;
}

std::expected<MailTreffer, StoreError> store_read_mail_treffer(const Zeile& z) {
    MailTreffer t;
    KELVO_VERSUCH(auto konto, z.text(0));
    KELVO_VERSUCH(auto id, z.text(1));
    KELVO_VERSUCH(auto ordner, z.text(2));
    KELVO_VERSUCH(auto ordner_name, z.text(3));
    KELVO_VERSUCH(auto subject, z.text(4));
    KELVO_VERSUCH(auto from_name, z.text_opt(5));
    KELVO_VERSUCH(auto from_email, z.text(6));
    KELVO_VERSUCH(auto received_at, z.i64(7));
    KELVO_VERSUCH(auto is_read, z.flag(8));
    KELVO_VERSUCH(auto ausschnitt, z.text(9));
    KELVO_VERSUCH(auto rang, z.f64(10));
    KELVO_VERSUCH(auto anlass, store_read_anlass(z, {11, 12, 13, 14, 15, 16}));
    KELVO_VERSUCH(auto hat_anhang, z.flag(17));
    t.konto = std::move(konto);
    t.id = std::move(id);
    t.ordner = std::move(ordner);
    t.ordner_name = std::move(ordner_name);
    t.subject = std::move(subject);
    t.from_name = std::move(from_name);
    t.from_email = std::move(from_email);
    t.received_at = received_at;
    t.is_read = is_read;
    t.ausschnitt = std::move(ausschnitt);
    t.rang = rang;
    t.anlass = std::move(anlass);
    t.hat_anhang = hat_anhang;
    return t;
}

std::expected<Suchtreffer, StoreError> suchtreffer_aus_zeile(const Zeile& z) {
    return store_read_mail_treffer(z);
}

namespace {

// Messages in the search's scope, from the kept folder counts.
std::expected<std::int64_t, StoreError> bereichsgroesse(Store& store, const Suchbereich& bereich) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "SELECT COALESCE(SUM(anzahl), 0) FROM ordner_bestand WHERE (?1 = '' "
                              "OR account = ?1) AND (?2 = '' OR folder = ?2)"));
    KELVO_VERSUCH(auto n, a.binden(bereich.konto, bereich.ordner).erste([](const Zeile& z) {
        return z.i64(0);
    }));
    return n.value_or(0);
}

// Whether the match has more rows than the scope's plain join handles
// cheaply: one in sixteen of the scope's messages, at least 256.
std::expected<bool, StoreError> viele_treffer(Store& store, const std::string& ausdruck,
                                              const Suchbereich& bereich) {
    KELVO_VERSUCH(auto groesse, bereichsgroesse(store, bereich));
    const std::int64_t grenze = std::max<std::int64_t>(256, groesse / 16);
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kTrefferProbe));
    KELVO_VERSUCH(auto n, a.binden(ausdruck, grenze).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0) >= grenze;
}

template <class... Rest>
Anweisung& bedingungen_binden(Anweisung& a, const std::string& ausdruck, const Suchbereich& bereich,
                              const Suchfilter& filter, const Rest&... rest) {
    return a.binden(ausdruck, bereich.konto, bereich.ordner, filter.von_ms, filter.bis_ms,
                    filter.nur_anhang, filter.von_adresse, rest...);
}

struct Kandidat {
    std::int64_t rowid = 0;
    double rang = 0;
    std::int64_t received_at = 0;
    std::string id;
};

// The best `limit` rows by (rank, newest, id) among those that meet the
// conditions, read from ever larger slices of the match's own ranking: a
// slice is enough once it is the whole match, or once its worst rank lies
// above the rank of the last row chosen (then every row that could tie or
// win is inside it).
std::expected<std::vector<std::int64_t>, StoreError> beste_nach_rang(Store& store,
                                                                     const std::string& ausdruck,
                                                                     const Suchbereich& bereich,
                                                                     const Suchfilter& filter,
                                                                     std::uint32_t limit) {
    std::int64_t scheibe = std::max<std::int64_t>(4 * static_cast<std::int64_t>(limit), 256);
    for (;;) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kRangAuswahl));
        bedingungen_binden(a, ausdruck, bereich, filter, scheibe);
        std::vector<Kandidat> passend;
        std::int64_t gelesen = 0;
        double schlechtester = 0;
        for (;;) {
            KELVO_VERSUCH(bool zeile, a.schritt());
            if (!zeile) break;
            auto z = a.zeile();
            KELVO_VERSUCH(auto rang, z.f64(1));
            schlechtester = gelesen == 0 ? rang : std::max(schlechtester, rang);
            ++gelesen;
            KELVO_VERSUCH(bool passt, z.flag(4));
            if (!passt) continue;
            Kandidat k;
            KELVO_VERSUCH(k.rowid, z.i64(0));
            k.rang = rang;
            KELVO_VERSUCH(k.received_at, z.i64(2));
            KELVO_VERSUCH(k.id, z.text(3));
            passend.push_back(std::move(k));
        }
        std::sort(passend.begin(), passend.end(), [](const Kandidat& x, const Kandidat& y) {
            if (x.rang != y.rang) return x.rang < y.rang;
            if (x.received_at != y.received_at) return x.received_at > y.received_at;
            return x.id < y.id;
        });
        const bool ganz = gelesen < scheibe;
        if (ganz || (passend.size() >= limit && passend[limit - 1].rang < schlechtester)) {
            if (passend.size() > limit) passend.resize(limit);
            std::vector<std::int64_t> rowids;
            for (const auto& k : passend) rowids.push_back(k.rowid);
            return rowids;
        }
        scheibe *= 8;
    }
}

// The hit rows of the chosen messages, newest first, ties by id.
std::expected<std::vector<MailTreffer>, StoreError> treffer_lesen(
    Store& store, const std::string& ausdruck, const std::vector<std::int64_t>& rowids) {
    if (rowids.empty()) return std::vector<MailTreffer>{};
    std::string liste = "[";
    for (const auto rowid : rowids) {
        if (liste.size() > 1) liste += ',';
        liste += std::to_string(rowid);
    }
    liste += ']';
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kTrefferZeilen));
    KELVO_VERSUCH(auto treffer, a.binden(ausdruck, liste).alle(store_read_mail_treffer));
    std::stable_sort(treffer.begin(), treffer.end(), [](const MailTreffer& x, const MailTreffer& y) {
        if (x.received_at != y.received_at) return x.received_at > y.received_at;
        return x.id < y.id;
    });
    return treffer;
}

}  // namespace

std::expected<std::vector<MailTreffer>, StoreError> store_search_mail(
    Store& store, std::string_view text, const Suchbereich& bereich, const Suchfilter& filter,
    std::uint32_t limit, bool nach_datum) {
    auto ausdruck = suchausdruck(text, filter.nur_betreff);
    if (!ausdruck) return std::vector<MailTreffer>{};
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    std::vector<MailTreffer> treffer;
    KELVO_VERSUCH(auto viele, limit == 0 ? false : viele_treffer(store, *ausdruck, bereich));
    if (viele && !nach_datum) {
        KELVO_VERSUCH(auto rowids, beste_nach_rang(store, *ausdruck, bereich, filter, limit));
        KELVO_VERSUCH(treffer, treffer_lesen(store, *ausdruck, rowids));
    } else if (viele && !bereich.konto.empty()) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(bereich.ordner.empty() ? kKontoNachDatum
                                                                            : kOrdnerNachDatum));
        KELVO_VERSUCH(auto rowids, bedingungen_binden(a, *ausdruck, bereich, filter, limit)
                                       .alle([](const Zeile& z) { return z.i64(0); }));
        KELVO_VERSUCH(treffer, treffer_lesen(store, *ausdruck, rowids));
    } else {
        KELVO_VERSUCH(auto a,
                      store.db().vorbereiten(nach_datum ? kSucheNachDatum : kSucheNachRang));
        KELVO_VERSUCH(treffer, bedingungen_binden(a, *ausdruck, bereich, filter, limit)
                                   .alle(store_read_mail_treffer));
    }
    if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    return treffer;
}

std::expected<std::int64_t, StoreError> store_count_mail_search_hits(Store& store,
                                                                     std::string_view text,
                                                                     const Suchbereich& bereich,
                                                                     const Suchfilter& filter) {
    auto ausdruck = suchausdruck(text, filter.nur_betreff);
    if (!ausdruck) return 0;
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    KELVO_VERSUCH(auto viele, bereich.konto.empty() ? false
                                                    : viele_treffer(store, *ausdruck, bereich));
    const auto sql = !viele                   ? kSucheZaehlen
                     : bereich.ordner.empty() ? kKontoZaehlen
                                              : kOrdnerZaehlen;
    KELVO_VERSUCH(auto a, store.db().vorbereiten(sql));
    KELVO_VERSUCH(auto n, bedingungen_binden(a, *ausdruck, bereich, filter).erste([](const Zeile& z) {
        return z.i64(0);
    }));
    if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    return n.value_or(0);
}

std::expected<std::int64_t, StoreError> store_read_volltext_mark(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kMarkeLesen));
    // CAST may give a REAL for texts like "1e3"; the triggers compare its value.
    KELVO_VERSUCH(auto w, a.erste([](const Zeile& z) -> std::expected<std::int64_t, StoreError> {
        if (z.typ(0) == Spaltentyp::Ganzzahl) return z.i64(0);
        KELVO_VERSUCH(auto f, z.f64(0));
        return static_cast<std::int64_t>(f);
    }));
    return w.value_or(0);
}

std::expected<std::int64_t, StoreError> store_count_volltext_rueckstand(Store& store) {
    KELVO_VERSUCH(auto marke, store_read_volltext_mark(store));
    if (marke < 1) return 0;
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT COUNT(*) FROM messages WHERE rowid <= ?1"));
    KELVO_VERSUCH(auto n, a.binden(marke).erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

std::expected<std::int64_t, StoreError> store_volltext_nachtragen(Store& store,
                                                                  std::uint32_t batch) {
    auto& db = store.db();
    std::int64_t neue_marke = 0;
    {
        // Mark, batch and new mark in one write transaction: read under the
        // write lock, another handle's commit cannot slip in between.
        KELVO_VERSUCH(auto t, Transaktion::beginnen(db, Transaktion::Art::Immediate));
        KELVO_VERSUCH(auto marke, store_read_volltext_mark(store));
        if (marke < 1 || batch == 0) return 0;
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
                              "empfaenger, body_text) SELECT rowid, subject, from_name, "
                              "from_email, empfaenger, body_text FROM messages WHERE rowid "
                              "BETWEEN ?1 AND ?2",
                              ab, marke));
            KELVO_VERSUCH(auto zaehlen,
                          db.vorbereiten("SELECT COUNT(*) FROM messages WHERE rowid <= ?1"));
            KELVO_VERSUCH(auto rest,
                          zaehlen.binden(ab - 1).erste([](const Zeile& z) { return z.i64(0); }));
            neue_marke = rest.value_or(0) > 0 ? ab - 1 : 0;
        }
        KELVO_SCHRITT(
            db.ausfuehren("INSERT INTO meta (key, value) VALUES "
                          "('volltext_aufbau', ?1) ON CONFLICT(key) DO UPDATE "
                          "SET value = excluded.value",
                          std::to_string(neue_marke)));
        if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    }
    if (neue_marke == 0) return 0;
    return store_count_volltext_rueckstand(store);
}

}  // namespace kelvo::store
