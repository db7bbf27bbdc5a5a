/*
 * Reads and writes remembered statements in SQLite and decides which of them a conversation may
 * use. The reading queries are joined at compile time from shared column, source and condition
 * pieces, so the row readers depend on fixed column positions. Lists, counts and word search apply
 * the same usability condition, while the lookups and writes further down address rows directly.
 * The word search merges ids from several indexes in descending order and only then filters them
 * by topic. A new entry becomes readable in steps: create the entry, add a version, then make that
 * version current or record it in an open conflict.
 */
#include "mitarbeiter/kontext/tabellen/erinnerungen.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/kontext/tabellen/abfrage.hpp"
#include "mitarbeiter/kontext/tabellen/spalten.hpp"

namespace kelvo::kontext {

namespace {

using store::StoreError;
using store::Zeile;

// The statement query in pieces: the care and order of each entry join it between its sources
// and its condition.
constexpr char kAussagenSpalten[] =
    "SELECT e.id,e.schluessel,f.titel,e.aktuell,v.id,v.nummer,v.text,v.beleg,v.zitat,v.quelle,"
    "v.zeit,EXISTS(SELECT 1 FROM gedaechtnis_konflikte k WHERE k.erinnerung=e.id AND "
    "k.status='offen'),e.faden";
// Inner joins throughout: an entry without a version, or a version whose evidence message no
// longer exists, gives no row. The join yields old versions too; the condition narrows them down.
constexpr char kAussagenQuellen[] =
    " FROM gedaechtnis_erinnerungen e JOIN gedaechtnis_faeden f ON f.id=e.faden JOIN "
    "gedaechtnis_versionen v ON v.erinnerung=e.id JOIN nachrichten n ON n.id=v.beleg";
// Entry, thread and evidence message are each checked against the topic of ?1, so one binding
// serves them all; a conversation without a topic matches nothing. An entry with current version 7
// and an open conflict whose `neu` is 9 gives two rows, and once the conflict is settled only
// version 7 remains. Section bounds are inclusive: a locked section from 10 to 20 hides a
// statement resting on message 20 but not one resting on 21.
constexpr char kAussagenBedingung[] =
    " WHERE e.gesperrt=0 AND e.gespraech IN (SELECT gespraech FROM gespraech_themen "
    "WHERE thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1)) AND f.gespraech IN "
    "(SELECT gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen "
    "WHERE gespraech=?1)) AND n.gespraech IN (SELECT gespraech FROM gespraech_themen WHERE "
    "thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1)) AND (v.id=e.aktuell OR "
    "EXISTS(SELECT 1 FROM gedaechtnis_konflikte k WHERE k.erinnerung=e.id AND k.neu=v.id AND "
    "k.status='offen')) AND NOT EXISTS(SELECT 1 FROM gedaechtnis_abschnitte a WHERE a.gesperrt=1 "
    "AND a.gespraech=n.gespraech AND n.id BETWEEN a.von AND a.bis)";
constexpr auto kAussagen =
    sql_verketten(kAussagenSpalten, kAussagenQuellen, kAussagenBedingung, " ORDER BY v.id DESC");

// The same rows with care and order in one query, read in the same snapshot: columns 13 to 22
// are the care row, 23 and 24 the order. Unordered: SQLite would sort the wide rows in a
// temporary tree, which costs more than reading them; the caller sorts them by version id.
constexpr int kPflegeAb = 13;
// The 13 statement columns (0 to 12) plus the ten care columns give 23. A column added to either
// piece moves this index, and `aussagezeile_lesen` would then read the wrong cells.
constexpr int kEinordnungAb = 23;
// Left joins, because an entry may have neither care nor order; its columns then come back null
// and the statement still appears. A second row for one entry in either table would double its
// statements.
constexpr char kStandQuellen[] =
    " LEFT JOIN gedaechtnis_pflege p ON p.erinnerung=e.id LEFT JOIN gedaechtnis_ordnung o ON "
    "o.erinnerung=e.id";
// The separating commas are pieces of their own, since neither column list ends in one. The order
// of the lists must agree with `kPflegeAb` and `kEinordnungAb`.
constexpr auto kAussagenMitStand =
    sql_verketten(kAussagenSpalten, ",", kPflegeSpalten, ",", kEinordnungSpalten, kAussagenQuellen,
                  kStandQuellen, kAussagenBedingung);
// The same rows in the memory page's form: order and the reason of the version, no care row
// (the page's memory list carries it once per memory); columns 13 and 14 the order, 15 the
// reason. Unordered, as above.
constexpr int kSeitenordnungAb = 13;
// Follows the two order columns: 13 + 2 = 15.
constexpr int kSeitengrund = 15;
// The reason is joined by version, not by entry, so the two sides of an open conflict each show
// their own reason, or none.
constexpr auto kSeitenaussagen = sql_verketten(
    kAussagenSpalten, ",", kEinordnungSpalten, ",b.text", kAussagenQuellen,
    " LEFT JOIN gedaechtnis_ordnung o ON o.erinnerung=e.id LEFT JOIN gedaechtnis_begruendungen b "
    "ON b.version=v.id",
    kAussagenBedingung);
// The same rows of the given entries (?2, a JSON array of ids).
constexpr auto kAussagenDerErinnerungen = sql_verketten(
    kAussagenSpalten, ",", kPflegeSpalten, ",", kEinordnungSpalten, kAussagenQuellen, kStandQuellen,
    kAussagenBedingung, " AND e.id IN (SELECT value FROM json_each(?2))");
// What the ranking reads of the same rows of the given versions (?2, a JSON array of ids):
// no care row, no quote or source.
constexpr auto kRangzeilenDerVersionen = sql_verketten(
    "SELECT e.id,v.id,e.schluessel,f.titel,v.text,o.zustand,EXISTS(SELECT 1 FROM "
    "gedaechtnis_konflikte k WHERE k.erinnerung=e.id AND k.status='offen')",
    kAussagenQuellen, " LEFT JOIN gedaechtnis_ordnung o ON o.erinnerung=e.id", kAussagenBedingung,
    " AND v.id IN (SELECT value FROM json_each(?2))");
// What the word search reads of a statement, the versions leading the join.
constexpr char kWortkandidatenQuellen[] =
    "SELECT e.id,v.id,f.titel,e.schluessel,v.text FROM gedaechtnis_versionen v CROSS JOIN "
    "gedaechtnis_erinnerungen e ON e.id=v.erinnerung CROSS JOIN gedaechtnis_faeden f ON "
    "f.id=e.faden CROSS JOIN nachrichten n ON n.id=v.beleg";
// SQLite keeps the tables of a CROSS JOIN in the written order. With the versions as the outer
// loop, the descending order can come from walking them backwards, and a caller that stops early
// spares the remaining rows.
constexpr auto kWortkandidatenAlle =
    sql_verketten(kWortkandidatenQuellen, kAussagenBedingung, " ORDER BY v.id DESC");
// The same rows of the given versions (?2, a JSON array of ids), newest first.
constexpr auto kWortkandidatenDerVersionen =
    sql_verketten(kWortkandidatenQuellen, kAussagenBedingung,
                  " AND v.id IN (SELECT value FROM json_each(?2)) ORDER BY v.id DESC");
// The rowid of the index is the version id. Paging goes by `rowid<?2` and not by an offset, so a
// later piece does not walk through the earlier matches again.
constexpr char kImTextindex[] =
    "SELECT rowid FROM gedaechtnis_versionen_suche(?1) WHERE rowid<?2 ORDER BY rowid DESC "
    "LIMIT ?3";
// A hit on a key or a thread title stands for the entry, so its versions are returned here,
// outdated ones included; the topic and usability conditions follow in
// `kWortkandidatenDerVersionen`. UNION keeps an entry found by both key and title from appearing
// twice.
constexpr char kUeberEintraege[] =
    "SELECT v.id FROM gedaechtnis_versionen v WHERE v.erinnerung IN (SELECT rowid FROM "
    "gedaechtnis_erinnerungen_suche(?1) UNION SELECT id FROM gedaechtnis_erinnerungen WHERE "
    "faden IN (SELECT rowid FROM gedaechtnis_faeden_suche(?1)))";
// The index folds the dotted capital I to itself where the lower-casing gives an i, and a
// control character stands in the JSON text as an escape whose letters a word can take in. The
// pattern is the one of the partial indexes that keep these rows (`kSonderzeichenMuster`).
constexpr auto kAusserWortindex = sql_verketten(
    "SELECT id FROM gedaechtnis_versionen WHERE text GLOB ", kSonderzeichenMuster,
    " UNION SELECT v.id FROM gedaechtnis_versionen v WHERE v.erinnerung IN (SELECT id FROM "
    "gedaechtnis_erinnerungen WHERE schluessel GLOB ",
    kSonderzeichenMuster,
    " UNION SELECT id FROM gedaechtnis_erinnerungen WHERE faden IN (SELECT id FROM "
    "gedaechtnis_faeden WHERE titel GLOB ",
    kSonderzeichenMuster, "))");
// ?1 is exclusive, so the last id of one piece can be passed as the bound of the next.
constexpr char kVersionenUnter[] =
    "SELECT id FROM gedaechtnis_versionen WHERE id<?1 ORDER BY id DESC LIMIT ?2";
// The union names an entry once even if it is pinned and contested as well. Only the topic is
// checked here, not the lock or the evidence, so an id in the result need not have a usable
// statement.
constexpr auto kVorrangige = sql_verketten(
    "SELECT e.id FROM gedaechtnis_erinnerungen e WHERE e.id IN (SELECT erinnerung FROM "
    "gedaechtnis_pflege WHERE wichtig<>0 UNION SELECT erinnerung FROM gedaechtnis_konflikte "
    "WHERE status='offen' UNION SELECT erinnerung FROM gedaechtnis_ordnung WHERE "
    "art='entscheidung') AND e.gespraech IN (SELECT gespraech FROM gespraech_themen WHERE "
    "thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1))");
// Counts statements, not entries: one with a current version and one open conflict counts as two
// when both versions have usable evidence.
constexpr auto kAussagenZahl =
    sql_verketten("SELECT count(*)", kAussagenQuellen, kAussagenBedingung);
// The newest first, as the word search reads them: a topic with statements answers at its first.
constexpr auto kAussageVorhanden =
    sql_verketten("SELECT EXISTS(", kWortkandidatenQuellen, kAussagenBedingung, ")");

// Reads the columns of a row in turn; the first failure is kept, later reads give defaults.
class Spalten {
  public:
    // Only a reference to the row is kept, so the reader must not outlive it.
    explicit Spalten(const Zeile& z) : z_(z) {}
    std::int64_t zahl(int i) { return nimm(z_.i64(i)); }
    bool flag(int i) { return nimm(z_.flag(i)); }
    std::string text(int i) { return nimm(z_.text(i)); }
    std::optional<std::string> text_opt(int i) { return nimm(z_.text_opt(i)); }
    // Must be tested after the last read and before the values are used: a failed number looks
    // like a real 0, a failed text like an empty one.
    std::optional<StoreError> fehler;

  private:
    // T follows from the accessor's result, so one function serves numbers, flags, texts and
    // optional texts. For an optional text the default is none, which a null column would give as
    // well; only `fehler` tells the two apart.
    template <class T>
    T nimm(std::expected<T, StoreError>&& r) {
        if (r) return std::move(*r);
        // Later failures do not overwrite the first, so the reported error belongs to the column
        // that was read first.
        if (!fehler) fehler = std::move(r.error());
        return T{};
    }
    const Zeile& z_;
};

// The statement's columns and its order from column `ordnung` on.
void aussagekopf_lesen(Spalten& s, Aussagekopf& a, int ordnung) {
    // The indexes 0 to 12 mirror `kAussagenSpalten`; the two must change together. This function
    // does not report failures itself, the caller checks `fehler` afterwards.
    a.erinnerung = s.zahl(0);
    a.schluessel = s.text(1);
    a.thema = s.text(2);
    a.aktuell = s.zahl(3);
    a.version = s.zahl(4);
    a.nummer = s.zahl(5);
    a.text = s.text(6);
    a.beleg = s.zahl(7);
    a.zitat = s.text(8);
    a.quelle = s.text(9);
    a.zeit = s.zahl(10);
    a.widerspruch = s.flag(11);
    a.faden = s.zahl(12);
    // Kind and state lie side by side, at 23 and 24 in the query with care and at 13 and 14 in the
    // page's query, so one start index is enough.
    a.einordnung_art = s.text_opt(ordnung);
    a.einordnung_zustand = s.text_opt(ordnung + 1);
}

// Fits queries that carry both care and order, `kAussagenMitStand` and `kAussagenDerErinnerungen`.
// The care columns have a reader with its own error, hence the second check.
std::expected<Aussagezeile, StoreError> aussagezeile_lesen(const Zeile& z) {
    Spalten s(z);
    Aussagezeile a;
    aussagekopf_lesen(s, a, kEinordnungAb);
    if (s.fehler) return std::unexpected(std::move(*s.fehler));
    auto pflege = pflegezeile_lesen(z, kPflegeAb);
    if (!pflege) return std::unexpected(std::move(pflege.error()));
    a.pflege = std::move(*pflege);
    return a;
}

// Has its own numbering, since `kRangzeilenDerVersionen` does not start with the shared columns:
// here 1 is the version and 2 the key. `aussagekopf_lesen` cannot be used on these rows.
std::expected<Aussagekopf, StoreError> rangzeile_lesen(const Zeile& z) {
    Spalten s(z);
    Aussagekopf a;
    a.erinnerung = s.zahl(0);
    a.version = s.zahl(1);
    a.schluessel = s.text(2);
    a.thema = s.text(3);
    a.text = s.text(4);
    a.einordnung_zustand = s.text_opt(5);
    a.widerspruch = s.flag(6);
    if (s.fehler) return std::unexpected(std::move(*s.fehler));
    return a;
}

// Passes the page's order index, 13; with `kEinordnungAb` the reader would reach beyond the 16
// columns of this query.
std::expected<Seitenaussage, StoreError> seitenaussage_lesen(const Zeile& z) {
    Spalten s(z);
    Seitenaussage a;
    aussagekopf_lesen(s, a, kSeitenordnungAb);
    a.begruendung = s.text_opt(kSeitengrund);
    if (s.fehler) return std::unexpected(std::move(*s.fehler));
    return a;
}

// Passes an error on and drops the number, for writers whose callers need only success or failure.
Ergebnis<void> schreiben(const Ergebnis<std::int64_t>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace

// The header's extern declaration gives this const object external linkage; without it the name
// would be local to this unit.
const std::string_view kThemenaussagenSql = sql_text(kAussagen);

namespace {

// The rows of `sql` with `werte` bound, each read by `leser`.
template <class F, class... T>
auto zeilen_lesen(store::Verbindung& v, std::string_view sql, F leser, const T&... werte)
    -> Ergebnis<std::vector<typename std::invoke_result_t<F, const Zeile&>::value_type>> {
    // The element type of the result is taken from the reader: one that returns
    // expected<Aussagezeile, StoreError> makes a vector of Aussagezeile. Values are bound in the
    // order given, so the conversation must come first to be ?1 and the id list second to be ?2.
    // The caller gets either the whole list or an error, no partial list.
    auto a = v.vorbereiten(sql);
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(werte...);
    auto zeilen = a->alle(leser);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

}  // namespace

Ergebnis<std::vector<Aussagezeile>> aussagezeilen_laden(store::Verbindung& v,
                                                        std::int64_t gespraech) {
    return zeilen_lesen(v, sql_text(kAussagenMitStand), aussagezeile_lesen, gespraech);
}

Ergebnis<std::vector<Seitenaussage>> seitenaussagen_laden(store::Verbindung& v,
                                                          std::int64_t gespraech) {
    return zeilen_lesen(v, sql_text(kSeitenaussagen), seitenaussage_lesen, gespraech);
}

// The id list travels as one JSON text, so the statement stays the same for any number of ids. An
// empty array gives no rows, an id named twice does not repeat its rows, and text that is not
// valid JSON makes the query fail.
Ergebnis<std::vector<Aussagezeile>> aussagezeilen_der_erinnerungen(store::Verbindung& v,
                                                                   std::int64_t gespraech,
                                                                   std::string_view ids) {
    return zeilen_lesen(v, sql_text(kAussagenDerErinnerungen), aussagezeile_lesen, gespraech, ids);
}

Ergebnis<std::vector<Aussagekopf>> rangzeilen_der_versionen(store::Verbindung& v,
                                                            std::int64_t gespraech,
                                                            std::string_view ids) {
    return zeilen_lesen(v, sql_text(kRangzeilenDerVersionen), rangzeile_lesen, gespraech, ids);
}

namespace {

// The same course as `zeilen_lesen` with the reader fixed to a single integer column; the queries
// passed here must select just the id.
template <class... T>
Ergebnis<std::vector<std::int64_t>> ids_lesen(store::Verbindung& v, std::string_view sql,
                                              const T&... werte) {
    auto a = v.vorbereiten(sql);
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(werte...);
    auto ids = a->alle(lies_i64);
    if (!ids) return kontext::aus_speicher(ids.error());
    return std::move(*ids);
}

}  // namespace

// Continue by passing the last id received as `unter`. With matches 90, 70 and 40 and `anzahl` 2,
// the first call gives 90 and 70, and the next one, below 70, gives 40. Fewer ids than asked for
// mean the end.
Ergebnis<std::vector<std::int64_t>> versionen_im_textindex(store::Verbindung& v,
                                                           std::string_view ausdruck,
                                                           std::int64_t unter,
                                                           std::int64_t anzahl) {
    return ids_lesen(v, kImTextindex, ausdruck, unter, anzahl);
}

// The order is not fixed by the query; `wortkandidaten_lesen` sorts the result before merging it.
Ergebnis<std::vector<std::int64_t>> versionen_ueber_eintraege(store::Verbindung& v,
                                                              std::string_view ausdruck) {
    return ids_lesen(v, kUeberEintraege, ausdruck);
}

Ergebnis<std::vector<std::int64_t>> versionen_ausser_wortindex(store::Verbindung& v) {
    return ids_lesen(v, sql_text(kAusserWortindex));
}

Ergebnis<std::vector<std::int64_t>> versionen_unter(store::Verbindung& v, std::int64_t vor,
                                                    std::int64_t anzahl) {
    return ids_lesen(v, kVersionenUnter, vor, anzahl);
}

Ergebnis<std::vector<std::int64_t>> vorrangige_erinnerungen(store::Verbindung& v,
                                                            std::int64_t gespraech) {
    return ids_lesen(v, sql_text(kVorrangige), gespraech);
}

namespace {

// `weiter` may take the row's texts.
Ergebnis<void> wortkandidaten_schreiten(store::Anweisung& a,
                                        const std::function<bool(Wortkandidat&)>& weiter) {
    // Ends in one of three ways: a step or column fails, the rows run out, or `weiter` answers
    // false. The last two both return success, so a caller that must tell them apart keeps its own
    // flag, as `wortkandidaten_lesen` does.
    for (;;) {
        auto schritt = a.schritt();
        if (!schritt) return kontext::aus_speicher(schritt.error());
        if (!*schritt) return {};
        const auto zeile = a.zeile();
        Spalten s(zeile);
        // Built afresh for each row, which is why `weiter` may move the texts out without harming
        // the next one.
        Wortkandidat k{.erinnerung = s.zahl(0),
                       .version = s.zahl(1),
                       .thema = s.text(2),
                       .schluessel = s.text(3),
                       .text = s.text(4)};
        // Checked before the call, so that a row with default values in place of unread columns
        // never reaches `weiter`.
        if (s.fehler) return kontext::ohne_art(s.fehler->text());
        if (!weiter(k)) return {};
    }
}

}  // namespace

// Two descending id streams, `fest` and the text index, are merged into pieces; each piece is then
// filtered by topic and usability and handed on. Because every id of a later piece lies below
// those of the earlier ones, the order holds across pieces.
Ergebnis<void> wortkandidaten_lesen(store::Verbindung& v, std::int64_t gespraech,
                                    std::string_view ausdruck,
                                    const std::function<bool(const Wortkandidat&)>& weiter) {
    // The versions of matching entries and those the index may miss, highest first, merged with
    // the text index's matches read in pieces: a search that has enough after the first pieces
    // reads no further, where one query would collect every match before its first row.
    auto fest = versionen_ueber_eintraege(v, ausdruck);
    if (!fest) return std::unexpected(fest.error());
    auto sonder = versionen_ausser_wortindex(v);
    if (!sonder) return std::unexpected(sonder.error());
    fest->insert(fest->end(), sonder->begin(), sonder->end());
    // The merge compares only the heads of both lists, so `fest` must be strictly descending. From
    // 12, 30 and 30, 5 this makes 30, 12, 5.
    std::ranges::sort(*fest, std::greater<>());
    fest->erase(std::ranges::unique(*fest).begin(), fest->end());
    std::vector<std::int64_t> text;
    // `t` and `f` are the read positions in `text` and `fest`. They live outside the loop because
    // a piece can end in the middle of either list.
    std::size_t t = 0, f = 0;
    bool text_zu_ende = false;
    // Pieces grow: rows that fall out under the topic's conditions cost few queries.
    std::int64_t stueck = 64;
    std::vector<std::int64_t> ids;
    for (;;) {
        ids.clear();
        while (ids.size() < static_cast<std::size_t>(stueck)) {
            // The refill has to come before the heads are compared. If `text` were used up but not
            // refilled, a lower id from `fest` would be taken ahead of a higher match still in the
            // index, and the descending order would break.
            if (t == text.size() && !text_zu_ende) {
                // The first request has no upper limit but the largest integer; later ones start
                // below the lowest id already fetched.
                const auto unter =
                    text.empty() ? std::numeric_limits<std::int64_t>::max() : text.back();
                auto neu = versionen_im_textindex(v, ausdruck, unter, stueck);
                if (!neu) return std::unexpected(neu.error());
                // A short piece proves the index has no more matches. If the last matches fill a
                // piece exactly, one further request comes back empty and sets the flag then.
                text_zu_ende = neu->size() < static_cast<std::size_t>(stueck);
                text = std::move(*neu);
                t = 0;
                // The flag is set by now, since 0 is less than `stueck`, so the next pass skips
                // the refill and draws from `fest` alone.
                if (text.empty()) continue;
            }
            std::optional<std::int64_t> kopf;
            if (t < text.size()) kopf = text[t];
            // The higher head wins. When the text matches are used up, `value_or` compares the
            // head of `fest` with itself.
            if (f < fest->size()) kopf = std::max(kopf.value_or((*fest)[f]), (*fest)[f]);
            if (!kopf) break;
            // Both positions move when both lists hold the id, so it is emitted once: text 90, 70
            // and fest 80, 70 give 90, 80, 70.
            if (t < text.size() && text[t] == *kopf) ++t;
            if (f < fest->size() && (*fest)[f] == *kopf) ++f;
            ids.push_back(*kopf);
        }
        // Nothing collected means both lists are used up. A piece whose ids all fall out under the
        // conditions does not end the search, because the test is on the ids and not on the rows.
        if (ids.empty()) return {};
        auto a = v.vorbereiten(sql_text(kWortkandidatenDerVersionen));
        if (!a) return kontext::aus_speicher(a.error());
        // The ids are bound as a JSON array such as [90,80,70] for json_each. The set carries no
        // order, so the query sorts again by version.
        a->binden(gespraech, nlohmann::json(ids).dump());
        bool genug = false;
        // `genug` records why the walk stopped: `weiter` has had enough, or merely this piece is
        // finished and the next must follow.
        if (auto r = wortkandidaten_schreiten(*a,
                                              [&](Wortkandidat& k) {
                                                  genug = !weiter(k);
                                                  return !genug;
                                              });
            !r)
            return r;
        if (genug) return {};
        // Pieces run 64, 128, 256, 512, 1024 and stay there, which bounds both the id list and the
        // JSON text of one query.
        stueck = std::min<std::int64_t>(stueck * 2, 1024);
    }
}

// Needs no search expression and no merge: one query under the same condition. The callback always
// answers true, so the walk ends only with the last row or an error.
Ergebnis<std::vector<Wortkandidat>> wortkandidaten_alle(store::Verbindung& v,
                                                        std::int64_t gespraech) {
    auto a = v.vorbereiten(sql_text(kWortkandidatenAlle));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech);
    std::vector<Wortkandidat> alle;
    auto r = wortkandidaten_schreiten(*a, [&](Wortkandidat& k) {
        alle.push_back(std::move(k));
        return true;
    });
    if (!r) return std::unexpected(r.error());
    return alle;
}

Ergebnis<std::int64_t> aussagen_zaehlen(store::Verbindung& v, std::int64_t gespraech) {
    return eine_zeile(v, sql_text(kAussagenZahl), lies_i64, gespraech);
}
Ergebnis<bool> aussage_vorhanden(store::Verbindung& v, std::int64_t gespraech) {
    return eine_zeile(v, sql_text(kAussageVorhanden), lies_flag, gespraech);
}

// The boundary message itself counts as cleaned up: with `bis` 50, message 50 answers false and 51
// true. A conversation without a clean-up record has the boundary 0. A message that does not exist
// answers false and is no error.
Ergebnis<bool> nachricht_nach_bereinigung(store::Verbindung& v, std::int64_t nachricht) {
    return eine_zeile(v,
                      "SELECT EXISTS(SELECT 1 FROM nachrichten n WHERE id=? AND "
                      "n.id>coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE "
                      "gespraech=n.gespraech),0))",
                      lies_flag, nachricht);
}

// The kind is part of the lookup because an id alone does not say which sort of item was removed.
Ergebnis<bool> gedaechtnis_entfernt_pruefen(store::Verbindung& v, std::string_view art,
                                            std::int64_t id) {
    return eine_zeile(v, "SELECT EXISTS(SELECT 1 FROM gedaechtnis_entfernt WHERE art=? AND id=?)",
                      lies_flag, art, id);
}

Ergebnis<bool> bereits_analysiert(store::Verbindung& v, std::int64_t nachricht) {
    return eine_zeile(v, "SELECT EXISTS(SELECT 1 FROM gedaechtnis_analysen WHERE nachricht=?)",
                      lies_flag, nachricht);
}

// The insert names no columns, so message and time must match the table's column order.
Ergebnis<void> analyse_vermerken(store::Verbindung& v, std::int64_t nachricht, std::int64_t zeit) {
    return schreiben(aendern(v, "INSERT INTO gedaechtnis_analysen VALUES(?,?)", nachricht, zeit));
}

Ergebnis<bool> arbeit_abgebrochen(store::Verbindung& v, std::int64_t arbeit) {
    return eine_zeile(v, "SELECT status='abgebrochen' FROM arbeit WHERE id=?", lies_flag, arbeit);
}

// Three outcomes: an error when the query fails, none when the id is unknown, belongs to another
// conversation or is not the user's message, otherwise the text. The conversation itself is
// compared here, not its topic.
Ergebnis<std::optional<std::string>> nutzernachricht_suchen(store::Verbindung& v,
                                                            std::int64_t nachricht,
                                                            std::int64_t gespraech) {
    return erste_zeile(v,
                       "SELECT text FROM nachrichten WHERE id=? AND gespraech=? AND rolle='nutzer'",
                       lies_text, nachricht, gespraech);
}

Ergebnis<std::string> nutzernachricht_lesen(store::Verbindung& v, std::int64_t nachricht,
                                            std::int64_t gespraech) {
    auto r = nutzernachricht_suchen(v, nachricht, gespraech);
    if (!r) return std::unexpected(r.error());
    // A missing message, a regular answer of `nutzernachricht_suchen`, becomes an error here.
    if (!*r) return kontext::ohne_art(std::string(kKeineZeile));
    // One star opens the result, the other the optional; both were checked above.
    return std::move(**r);
}

// The entry may come from another conversation as long as both share the topic. None means it is
// not in the topic, whereas 0 means an entry that has no current version. The lock is not
// considered.
Ergebnis<std::optional<std::int64_t>> aktuelle_version_im_thema(store::Verbindung& v,
                                                                std::int64_t gespraech,
                                                                std::int64_t erinnerung) {
    return erste_zeile(
        v,
        "SELECT e.aktuell FROM gedaechtnis_erinnerungen e JOIN gespraech_themen g ON "
        "g.gespraech=e.gespraech WHERE e.id=? AND g.thema=(SELECT thema FROM gespraech_themen "
        "WHERE gespraech=?)",
        lies_i64, erinnerung, gespraech);
}

// The lowest id wins when several conversations of the topic use the same key. Locked entries are
// found too, so a caller that cares reads `erinnerungsstand_lesen` as well.
Ergebnis<std::optional<std::int64_t>> erinnerung_mit_schluessel(store::Verbindung& v,
                                                                std::int64_t gespraech,
                                                                std::string_view schluessel) {
    return erste_zeile(
        v,
        "SELECT e.id FROM gedaechtnis_erinnerungen e JOIN gespraech_themen g ON "
        "g.gespraech=e.gespraech WHERE g.thema=(SELECT thema FROM gespraech_themen WHERE "
        "gespraech=?) AND e.schluessel=? ORDER BY e.id LIMIT 1",
        lies_i64, gespraech, schluessel);
}

// Sets neither the current version nor the lock; both start with the table's defaults. Until a
// version is added, the entry gives no statement row.
Ergebnis<std::int64_t> erinnerung_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                          std::int64_t faden, std::string_view schluessel) {
    if (auto r = aendern(v,
                         "INSERT INTO gedaechtnis_erinnerungen(gespraech,faden,schluessel) "
                         "VALUES(?,?,?)",
                         gespraech, faden, schluessel);
        !r)
        return std::unexpected(r.error());
    // The connection's last rowid belongs to the insert above only as long as no other insert
    // comes in between.
    return v.letzte_rowid();
}

Ergebnis<std::pair<std::int64_t, bool>> erinnerungsstand_lesen(store::Verbindung& v,
                                                               std::int64_t erinnerung) {
    return eine_zeile(
        v, "SELECT aktuell,gesperrt FROM gedaechtnis_erinnerungen WHERE id=?",
        [](const Zeile& z) -> std::expected<std::pair<std::int64_t, bool>, StoreError> {
            auto a = z.i64(0);
            if (!a) return std::unexpected(a.error());
            auto g = z.flag(1);
            if (!g) return std::unexpected(g.error());
            return std::pair{*a, *g};
        },
        erinnerung);
}

// An earlier version that is neither current nor in an open conflict does not count. If version 3
// said the same but version 5 is current, the answer is false and the wording can be recorded
// again. The current id comes from the caller and is not looked up here.
Ergebnis<bool> version_mit_text_vorhanden(store::Verbindung& v, std::int64_t erinnerung,
                                          std::string_view text, std::int64_t aktuell) {
    return eine_zeile(
        v,
        "SELECT EXISTS(SELECT 1 FROM gedaechtnis_versionen v WHERE v.erinnerung=? AND v.text=? AND "
        "(v.id=? OR EXISTS(SELECT 1 FROM gedaechtnis_konflikte k WHERE k.neu=v.id AND "
        "k.status='offen')))",
        lies_flag, erinnerung, text, aktuell);
}

Ergebnis<std::int64_t> version_anlegen(store::Verbindung& v, std::int64_t erinnerung,
                                       std::string_view text, std::int64_t beleg,
                                       std::string_view zitat, std::string_view quelle,
                                       std::optional<std::string_view> herkunft) {
    // The aggregate without GROUP BY gives exactly one row even for an entry without versions, so
    // numbering starts at 0 + 1; after 1, 2, 5 comes 6. The entry is bound twice, first as the
    // stored value and last as the filter. The new version is not made current here.
    auto r =
        aendern(v,
                "INSERT INTO gedaechtnis_versionen(erinnerung,nummer,text,beleg,zitat,"
                "quelle,zeit,herkunft) SELECT ?,coalesce(max(nummer),0)+1,?,?,?,?,?,? FROM "
                "gedaechtnis_versionen WHERE erinnerung=?",
                erinnerung, text, beleg, zitat, quelle, core::jetzt_ms(), herkunft, erinnerung);
    if (!r) return std::unexpected(r.error());
    return v.letzte_rowid();
}

Ergebnis<void> begruendung_eintragen(store::Verbindung& v, std::int64_t version,
                                     std::string_view text) {
    return schreiben(
        aendern(v, "INSERT INTO gedaechtnis_begruendungen VALUES(?,?)", version, text));
}

// Leaves the lock as it is; `als_gueltig_setzen` also lifts it.
Ergebnis<void> aktuelle_version_setzen(store::Verbindung& v, std::int64_t erinnerung,
                                       std::int64_t version) {
    return schreiben(aendern(v, "UPDATE gedaechtnis_erinnerungen SET aktuell=? WHERE id=?", version,
                             erinnerung));
}

// `neu` must already exist as a version, since its id is stored here. The status is left to the
// table's default, and the new version is a usable statement beside the current one only while
// that status is 'offen'.
Ergebnis<void> konflikt_eintragen(store::Verbindung& v, std::int64_t erinnerung, std::int64_t alt,
                                  std::int64_t neu, std::string_view grund, std::int64_t zeit) {
    return schreiben(aendern(v,
                             "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,zeit) "
                             "VALUES(?,?,?,?,?)",
                             erinnerung, alt, neu, grund, zeit));
}

// Outdated versions and locked entries are covered too, since only the topic is checked. The
// versions are found through their entries and the topic assignment, so this has to run while
// those rows still exist.
Ergebnis<void> vektoren_im_thema_loeschen(store::Verbindung& v, std::int64_t gespraech) {
    if (auto r = mit_art::aendern(
            v,
            "DELETE FROM gedaechtnis_vektoren WHERE version IN (SELECT v.id FROM "
            "gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON e.id=v.erinnerung JOIN "
            "gespraech_themen g ON g.gespraech=e.gespraech WHERE g.thema=(SELECT thema FROM "
            "gespraech_themen WHERE gespraech=?))",
            gespraech);
        !r)
        return std::unexpected(r.error());
    return {};
}

// Suits a caller that knows the topic but has no conversation at hand. It finds the versions
// through the same assignment rows, which must still be there.
Ergebnis<void> vektoren_des_themas_loeschen(store::Verbindung& v, std::int64_t thema) {
    if (auto r = mit_art::aendern(
            v,
            "DELETE FROM gedaechtnis_vektoren WHERE version IN (SELECT v.id FROM "
            "gedaechtnis_versionen v JOIN gedaechtnis_erinnerungen e ON e.id=v.erinnerung JOIN "
            "gespraech_themen g ON g.gespraech=e.gespraech WHERE g.thema=?)",
            thema);
        !r)
        return std::unexpected(r.error());
    return {};
}

// Both ids must match, so a version id paired with the wrong entry fails instead of returning
// another entry's text.
Ergebnis<Versionsbeleg> version_lesen(store::Verbindung& v, std::int64_t version,
                                      std::int64_t erinnerung) {
    return eine_zeile(
        v,
        "SELECT text,beleg,zitat,herkunft FROM gedaechtnis_versionen WHERE id=? AND "
        "erinnerung=?",
        [](const Zeile& z) -> std::expected<Versionsbeleg, StoreError> {
            auto t = z.text(0);
            if (!t) return std::unexpected(t.error());
            auto b = z.i64(1);
            if (!b) return std::unexpected(b.error());
            auto q = z.text(2);
            if (!q) return std::unexpected(q.error());
            // Read as optional because the origin may be unknown; the three columns before it must
            // have a value.
            auto h = z.text_opt(3);
            if (!h) return std::unexpected(h.error());
            return Versionsbeleg{std::move(*t), *b, std::move(*q), std::move(*h)};
        },
        version, erinnerung);
}

// Copies inside the database. If `alt` has no reason, the select gives no row, nothing is inserted
// and the call still succeeds.
Ergebnis<void> begruendung_uebernehmen(store::Verbindung& v, std::int64_t neu, std::int64_t alt) {
    return schreiben(aendern(v,
                             "INSERT INTO gedaechtnis_begruendungen SELECT ?,text FROM "
                             "gedaechtnis_begruendungen WHERE version=?",
                             neu, alt));
}

// One UPDATE changes version and lock together, so no reader sees the entry unlocked with its old
// version. Open conflicts are untouched; `konflikte_klaeren` settles them.
Ergebnis<void> als_gueltig_setzen(store::Verbindung& v, std::int64_t erinnerung,
                                  std::int64_t version) {
    return schreiben(aendern(v,
                             "UPDATE gedaechtnis_erinnerungen SET aktuell=?,gesperrt=0 WHERE id=?",
                             version, erinnerung));
}

// Once settled, a conflict's new version drops out of lists and search unless it is the current
// one. Settled conflicts are left alone by the filter.
Ergebnis<void> konflikte_klaeren(store::Verbindung& v, std::int64_t erinnerung) {
    return schreiben(aendern(v,
                             "UPDATE gedaechtnis_konflikte SET status='geklärt' WHERE erinnerung=? "
                             "AND status='offen'",
                             erinnerung));
}

// Only the flag changes: versions, reasons and conflicts stay stored, and `als_gueltig_setzen` can
// bring the entry back.
Ergebnis<void> erinnerung_sperren(store::Verbindung& v, std::int64_t erinnerung) {
    return schreiben(
        aendern(v, "UPDATE gedaechtnis_erinnerungen SET gesperrt=1 WHERE id=?", erinnerung));
}

}  // namespace kelvo::kontext
