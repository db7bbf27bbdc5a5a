#include "store/volltext.hpp"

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

std::expected<std::vector<MailTreffer>, StoreError> store_search_mail(
    Store& store, std::string_view text, const Suchbereich& bereich, const Suchfilter& filter,
    std::uint32_t limit, bool nach_datum) {
    auto ausdruck = suchausdruck(text, filter.nur_betreff);
    if (!ausdruck) return std::vector<MailTreffer>{};
    KELVO_VERSUCH(auto a, store.db().vorbereiten(nach_datum ? kSucheNachDatum : kSucheNachRang));
    return a
        .binden(*ausdruck, bereich.konto, bereich.ordner, filter.von_ms, filter.bis_ms,
                filter.nur_anhang, filter.von_adresse, limit)
        .alle(store_read_mail_treffer);
}

std::expected<std::int64_t, StoreError> store_count_mail_search_hits(Store& store,
                                                                     std::string_view text,
                                                                     const Suchbereich& bereich,
                                                                     const Suchfilter& filter) {
    auto ausdruck = suchausdruck(text, filter.nur_betreff);
    if (!ausdruck) return 0;
    KELVO_VERSUCH(auto a, store.db().vorbereiten(kSucheZaehlen));
    KELVO_VERSUCH(auto n, a.binden(*ausdruck, bereich.konto, bereich.ordner, filter.von_ms,
                                   filter.bis_ms, filter.nur_anhang, filter.von_adresse)
                              .erste([](const Zeile& z) { return z.i64(0); }));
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
