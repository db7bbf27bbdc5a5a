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

#define KELVO_SUCHE_SPALTEN_MIT(RANG)                                                        \
    "SELECT m.account AS konto, m.id AS id, m.folder AS ordner, COALESCE(f.name, '') AS "    \
    "ordner_name, m.subject AS subject, m.from_name AS from_name, m.from_email AS "          \
    "from_email, m.received_at AS received_at, m.is_read AS is_read, snippet(mail_fts, -1, " \
    "char(14), char(15), '…', 12) AS ausschnitt, " RANG " AS rang, "                         \
    "m.anlass_art AS anlass_art, m.anlass_start AS anlass_start, m.anlass_ende AS "          \
    "anlass_ende, m.anlass_ort AS anlass_ort, m.einladung_art AS einladung_art, "            \
    "m.einladung_zusage AS einladung_zusage, m.has_attachments AS hat_anhang"
#define KELVO_RANG "bm25(mail_fts, 10, 4, 4, 4, 1)"
#define KELVO_SUCHE_SPALTEN KELVO_SUCHE_SPALTEN_MIT(KELVO_RANG)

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
#define KELVO_TREFFER_ZEILEN(SPALTEN)                                                            \
    SPALTEN " FROM mail_fts JOIN messages m ON m.rowid = mail_fts.rowid LEFT JOIN folders f ON " \
            "f.account = m.account AND f.id = m.folder WHERE mail_fts MATCH ?1 AND "             \
            "+mail_fts.rowid IN (SELECT value FROM json_each(?2))"
constexpr std::string_view kTrefferZeilen = KELVO_TREFFER_ZEILEN(KELVO_SUCHE_SPALTEN);
// The same where the rank is known already: bm25 would read the whole match
// once more for its weights.
constexpr std::string_view kTrefferZeilenOhneRang =
    KELVO_TREFFER_ZEILEN(KELVO_SUCHE_SPALTEN_MIT("0.0") ", m.rowid");
#undef KELVO_TREFFER_ZEILEN

// --- searches without a condition on the rows ---------------------------------
//
// When only the scope limits a search, its hits are the rows of the match
// that lie in the scope's folders. They are read once, by one pass over the
// match beside the rowids of the scope's messages (or of all other messages,
// when those are fewer), and kept for the count or selection that follows.

// Every folder holding messages, its size and whether the scope (?1 account,
// ?2 folder) covers it.
constexpr std::string_view kBereichsordner =
    "SELECT b.account, b.folder, b.anzahl, (?1 = '' OR b.account = ?1) AND (?2 = '' OR "
    "b.folder = ?2) AND COALESCE(f.role, 'other') NOT IN ('trash', 'junk') FROM ordner_bestand b "
    "LEFT JOIN folders f ON f.account = b.account AND f.id = b.folder WHERE b.anzahl > 0";
constexpr std::string_view kOrdnerRowids =
    "SELECT rowid FROM messages INDEXED BY idx_messages_ordner_seite WHERE account = ?1 AND "
    "folder = ?2";
constexpr std::string_view kMatchRowids =
    "SELECT rowid FROM mail_fts WHERE mail_fts MATCH ?1 ORDER BY rowid";
// Which of the match's rows (?1, a JSON array) lie in the scope (?2 account,
// ?3 folder): for small matches, cheaper than listing the scope.
constexpr std::string_view kRowidsImBereich =
    "SELECT m.rowid FROM messages m LEFT JOIN folders f ON f.account = m.account AND f.id = "
    "m.folder WHERE m.rowid IN (SELECT value FROM json_each(?1)) AND (?2 = '' OR m.account = ?2) "
    "AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, 'other') NOT IN ('trash', 'junk') ORDER "
    "BY m.rowid";
constexpr std::string_view kMatchRang =
    "SELECT rowid, " KELVO_RANG " FROM mail_fts WHERE mail_fts MATCH ?1 ORDER BY rowid";
constexpr std::string_view kSchluessel =
    "SELECT rowid, received_at, id FROM messages WHERE rowid IN (SELECT value FROM "
    "json_each(?1))";
// Newest first along the page indexes.
constexpr std::string_view kKontoNeueste =
    "SELECT rowid, received_at, id FROM messages INDEXED BY idx_messages_konto_seite WHERE "
    "account = ?1 ORDER BY received_at DESC, id DESC";
constexpr std::string_view kOrdnerNeueste =
    "SELECT rowid, received_at, id FROM messages INDEXED BY idx_messages_ordner_seite WHERE "
    "account = ?1 AND folder = ?2 ORDER BY received_at DESC, id DESC";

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
#undef KELVO_SUCHE_SPALTEN_MIT
#undef KELVO_RANG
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

std::string rowid_liste(const std::vector<std::int64_t>& rowids) {
    std::string liste = "[";
    for (const auto rowid : rowids) {
        if (liste.size() > 1) liste += ',';
        liste += std::to_string(rowid);
    }
    liste += ']';
    return liste;
}

// The hit rows of the chosen messages, newest first, ties by id; with
// `raenge` (one per rowid) their rank is taken from there.
std::expected<std::vector<MailTreffer>, StoreError> treffer_lesen(
    Store& store, const std::string& ausdruck, const std::vector<std::int64_t>& rowids,
    const std::vector<double>* raenge = nullptr) {
    if (rowids.empty()) return std::vector<MailTreffer>{};
    std::vector<MailTreffer> treffer;
    if (raenge == nullptr) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kTrefferZeilen));
        KELVO_VERSUCH(treffer,
                      a.binden(ausdruck, rowid_liste(rowids)).alle(store_read_mail_treffer));
    } else {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kTrefferZeilenOhneRang));
        auto lesen = [&](const Zeile& z) -> std::expected<MailTreffer, StoreError> {
            KELVO_VERSUCH(auto t, store_read_mail_treffer(z));
            KELVO_VERSUCH(auto rowid, z.i64(18));
            const auto i = std::find(rowids.begin(), rowids.end(), rowid) - rowids.begin();
            t.rang = (*raenge)[static_cast<std::size_t>(i)];
            return t;
        };
        KELVO_VERSUCH(treffer, a.binden(ausdruck, rowid_liste(rowids)).alle(lesen));
    }
    std::stable_sort(treffer.begin(), treffer.end(), [](const MailTreffer& x, const MailTreffer& y) {
        if (x.received_at != y.received_at) return x.received_at > y.received_at;
        return x.id < y.id;
    });
    return treffer;
}

bool ohne_zeilenfilter(const Suchfilter& f) {
    return !f.von_ms && !f.bis_ms && !f.nur_anhang && f.von_adresse.empty();
}

std::expected<std::int64_t, StoreError> datenstand(Store& store) {
    KELVO_VERSUCH(auto a, store.db().vorbereiten("PRAGMA data_version"));
    KELVO_VERSUCH(auto n, a.erste([](const Zeile& z) { return z.i64(0); }));
    return n.value_or(0);
}

std::expected<std::vector<std::int64_t>, StoreError> rowids_lesen(Anweisung& a) {
    std::vector<std::int64_t> rowids;
    for (;;) {
        KELVO_VERSUCH(bool zeile, a.schritt());
        if (!zeile) return rowids;
        KELVO_VERSUCH(auto rowid, a.zeile().i64(0));
        rowids.push_back(rowid);
    }
}

// The match's rows (ascending) that lie in the scope.
std::expected<std::vector<std::int64_t>, StoreError> im_bereich(Store& store,
                                                                std::vector<std::int64_t> match,
                                                                const Suchbereich& bereich) {
    struct Ordner {
        std::string konto;
        std::string id;
        std::int64_t anzahl = 0;
        bool drin = false;
    };
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kBereichsordner));
    KELVO_VERSUCH(auto ordner, a.binden(bereich.konto, bereich.ordner)
                                   .alle([](const Zeile& z) -> std::expected<Ordner, StoreError> {
                                       Ordner o;
                                       KELVO_VERSUCH(o.konto, z.text(0));
                                       KELVO_VERSUCH(o.id, z.text(1));
                                       KELVO_VERSUCH(o.anzahl, z.i64(2));
                                       KELVO_VERSUCH(o.drin, z.flag(3));
                                       return o;
                                   }));
    std::int64_t drinnen = 0;
    std::int64_t draussen = 0;
    for (const auto& o : ordner) (o.drin ? drinnen : draussen) += o.anzahl;
    const auto match_zahl = static_cast<std::int64_t>(match.size());
    if (match_zahl * 16 <= std::min(drinnen, draussen) || match.empty()) {
        // Few hits: each is looked up.
        KELVO_VERSUCH(auto b, store.db().vorbereiten(kRowidsImBereich));
        b.binden(rowid_liste(match), bereich.konto, bereich.ordner);
        return rowids_lesen(b);
    }
    // Many: the rowids of the scope's folders, or of all others when those
    // are fewer, beside the match. Every row of the full-text table belongs
    // to a message (its triggers keep it so), so the others stand in for
    // the scope.
    const bool aussen = draussen < drinnen;
    std::vector<std::int64_t> liste;
    liste.reserve(static_cast<std::size_t>(aussen ? draussen : drinnen));
    KELVO_VERSUCH(auto zeilen, store.db().vorbereiten(kOrdnerRowids));
    for (const auto& o : ordner) {
        if (o.drin == aussen) continue;
        zeilen.binden(o.konto, o.id);
        for (;;) {
            KELVO_VERSUCH(bool zeile, zeilen.schritt());
            if (!zeile) break;
            KELVO_VERSUCH(auto rowid, zeilen.zeile().i64(0));
            liste.push_back(rowid);
        }
    }
    std::sort(liste.begin(), liste.end());
    auto naechste = liste.begin();
    std::erase_if(match, [&](std::int64_t rowid) {
        while (naechste != liste.end() && *naechste < rowid) ++naechste;
        const bool gelistet = naechste != liste.end() && *naechste == rowid;
        return gelistet == aussen;
    });
    return match;
}

// The hits of a search without row conditions within its scope, ascending:
// kept from the count or selection of the same search just before, or read
// now and kept for the other.
std::expected<std::vector<std::int64_t>, StoreError> treffermenge(Store& store,
                                                                  const std::string& ausdruck,
                                                                  const Suchbereich& bereich) {
    KELVO_VERSUCH(auto stand, datenstand(store));
    const auto geaendert = store.db().geaendert_gesamt();
    auto& gemerkt = store.suchtreffer();
    if (gemerkt && gemerkt->ausdruck == ausdruck && gemerkt->konto == bereich.konto &&
        gemerkt->ordner == bereich.ordner && gemerkt->geaendert == geaendert &&
        gemerkt->datenstand == stand) {
        auto rowids = std::move(gemerkt->rowids);
        gemerkt.reset();
        return rowids;
    }
    gemerkt.reset();
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kMatchRowids));
    KELVO_VERSUCH(auto match, rowids_lesen(a.binden(ausdruck)));
    KELVO_VERSUCH(auto rowids, im_bereich(store, std::move(match), bereich));
    gemerkt = Suchtreffermenge{ausdruck, bereich.konto, bereich.ordner, geaendert, stand, rowids};
    return rowids;
}

struct Schluessel {
    std::int64_t rowid = 0;
    std::int64_t received_at = 0;
    std::string id;
    double rang = 0;
};

std::expected<Schluessel, StoreError> schluessel_lesen(const Zeile& z) {
    Schluessel k;
    KELVO_VERSUCH(k.rowid, z.i64(0));
    KELVO_VERSUCH(k.received_at, z.i64(1));
    KELVO_VERSUCH(k.id, z.text(2));
    return k;
}

// The rowids of the `limit` newest, ties by id.
std::vector<std::int64_t> neueste_zuerst(std::vector<Schluessel> zeilen, std::uint32_t limit) {
    std::sort(zeilen.begin(), zeilen.end(), [](const Schluessel& x, const Schluessel& y) {
        if (x.received_at != y.received_at) return x.received_at > y.received_at;
        return x.id < y.id;
    });
    if (zeilen.size() > limit) zeilen.resize(limit);
    std::vector<std::int64_t> rowids;
    for (const auto& k : zeilen) rowids.push_back(k.rowid);
    return rowids;
}

// The best `limit` hits by (rank, newest, id) with their rows: one pass over
// the match ranks every hit; only those that could be chosen are looked up.
std::expected<std::vector<MailTreffer>, StoreError> beste_der_menge(
    Store& store, const std::string& ausdruck, const std::vector<std::int64_t>& menge,
    std::uint32_t limit) {
    std::vector<std::pair<double, std::int64_t>> raenge;
    raenge.reserve(menge.size());
    {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kMatchRang));
        a.binden(ausdruck);
        auto naechste = menge.begin();
        for (;;) {
            KELVO_VERSUCH(bool zeile, a.schritt());
            if (!zeile) break;
            const auto z = a.zeile();
            KELVO_VERSUCH(auto rowid, z.i64(0));
            while (naechste != menge.end() && *naechste < rowid) ++naechste;
            if (naechste == menge.end() || *naechste != rowid) continue;
            KELVO_VERSUCH(auto rang, z.f64(1));
            raenge.emplace_back(rang, rowid);
        }
    }
    if (raenge.empty()) return std::vector<MailTreffer>{};
    // Every hit ranked no worse than the limit-th best may be chosen.
    const auto n = std::min<std::size_t>(limit, raenge.size());
    std::nth_element(raenge.begin(), raenge.begin() + static_cast<std::ptrdiff_t>(n - 1),
                     raenge.end());
    const double grenze = raenge[n - 1].first;
    std::vector<std::int64_t> moegliche;
    for (const auto& [rang, rowid] : raenge)
        if (rang <= grenze) moegliche.push_back(rowid);
    std::sort(moegliche.begin(), moegliche.end());
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kSchluessel));
    KELVO_VERSUCH(auto kandidaten, a.binden(rowid_liste(moegliche)).alle(schluessel_lesen));
    std::sort(raenge.begin(), raenge.end(),
              [](const auto& x, const auto& y) { return x.second < y.second; });
    for (auto& k : kandidaten)
        k.rang = std::lower_bound(raenge.begin(), raenge.end(), k.rowid,
                                  [](const auto& r, std::int64_t rowid) { return r.second < rowid; })
                     ->first;
    std::sort(kandidaten.begin(), kandidaten.end(), [](const Schluessel& x, const Schluessel& y) {
        if (x.rang != y.rang) return x.rang < y.rang;
        if (x.received_at != y.received_at) return x.received_at > y.received_at;
        return x.id < y.id;
    });
    if (kandidaten.size() > limit) kandidaten.resize(limit);
    std::vector<std::int64_t> rowids;
    std::vector<double> gewaehlt;
    for (const auto& k : kandidaten) {
        rowids.push_back(k.rowid);
        gewaehlt.push_back(k.rang);
    }
    return treffer_lesen(store, ausdruck, rowids, &gewaehlt);
}

// The newest `limit` hits, ties by id, along the page index of each account
// in the scope; each walk stops once it holds `limit` rows and has passed
// their time.
std::expected<std::vector<std::int64_t>, StoreError> neueste_der_menge(
    Store& store, const Suchbereich& bereich, const std::vector<std::int64_t>& menge,
    std::uint32_t limit) {
    // Few hits: their keys are looked up rather than found along the index.
    KELVO_VERSUCH(auto groesse, bereichsgroesse(store, bereich));
    const auto n = static_cast<std::int64_t>(menge.size());
    if (n * n <= 4 * static_cast<std::int64_t>(limit) * groesse) {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(kSchluessel));
        KELVO_VERSUCH(auto gewaehlt, a.binden(rowid_liste(menge)).alle(schluessel_lesen));
        return neueste_zuerst(std::move(gewaehlt), limit);
    }
    std::vector<std::string> konten;
    if (!bereich.konto.empty()) {
        konten.push_back(bereich.konto);
    } else {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(
                                  "SELECT DISTINCT account FROM ordner_bestand WHERE anzahl > 0"));
        KELVO_VERSUCH(konten, a.alle([](const Zeile& z) { return z.text(0); }));
    }
    std::vector<Schluessel> gewaehlt;
    for (const auto& konto : konten) {
        if (gewaehlt.size() == menge.size()) break;  // every hit seen
        KELVO_VERSUCH(auto a,
                      store.db().vorbereiten(bereich.ordner.empty() ? kKontoNeueste : kOrdnerNeueste));
        if (bereich.ordner.empty())
            a.binden(konto);
        else
            a.binden(konto, bereich.ordner);
        std::size_t eigene = 0;
        for (;;) {
            KELVO_VERSUCH(bool zeile, a.schritt());
            if (!zeile) break;
            const auto z = a.zeile();
            KELVO_VERSUCH(auto rowid, z.i64(0));
            if (!std::binary_search(menge.begin(), menge.end(), rowid)) continue;
            Schluessel k;
            k.rowid = rowid;
            KELVO_VERSUCH(k.received_at, z.i64(1));
            if (eigene >= limit && k.received_at < gewaehlt.back().received_at) break;
            KELVO_VERSUCH(k.id, z.text(2));
            gewaehlt.push_back(std::move(k));
            ++eigene;
            if (gewaehlt.size() == menge.size()) break;  // every hit seen
        }
    }
    return neueste_zuerst(std::move(gewaehlt), limit);
}

}  // namespace

std::expected<std::vector<MailTreffer>, StoreError> store_search_mail(
    Store& store, std::string_view text, const Suchbereich& bereich, const Suchfilter& filter,
    std::uint32_t limit, bool nach_datum) {
    auto ausdruck = suchausdruck(text, filter.nur_betreff);
    if (!ausdruck) return std::vector<MailTreffer>{};
    if (limit == 0) return std::vector<MailTreffer>{};
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    std::vector<MailTreffer> treffer;
    const bool ohne_filter = ohne_zeilenfilter(filter);
    KELVO_VERSUCH(auto viele, ohne_filter ? false : viele_treffer(store, *ausdruck, bereich));
    if (ohne_filter) {
        KELVO_VERSUCH(auto menge, treffermenge(store, *ausdruck, bereich));
        if (nach_datum) {
            KELVO_VERSUCH(auto rowids, neueste_der_menge(store, bereich, menge, limit));
            KELVO_VERSUCH(treffer, treffer_lesen(store, *ausdruck, rowids));
        } else {
            KELVO_VERSUCH(treffer, beste_der_menge(store, *ausdruck, menge, limit));
        }
    } else if (viele && !nach_datum) {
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
    if (ohne_zeilenfilter(filter)) {
        KELVO_VERSUCH(auto menge, treffermenge(store, *ausdruck, bereich));
        if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
        return static_cast<std::int64_t>(menge.size());
    }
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
