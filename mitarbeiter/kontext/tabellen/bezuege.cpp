/*
 * Records which memory versions an item rests on and reads these references back for one item or a
 * whole topic. For sections it can also derive references that were not recorded, from the
 * evidence messages inside the section's range. `Bezugsschreiber` holds one prepared insert for
 * many entries, opened once and then called per reference. The readers that build maps fill them
 * from inside the row callback, and the map is returned only if every row could be read.
 */
#include "mitarbeiter/kontext/tabellen/bezuege.hpp"

#include "mitarbeiter/kontext/tabellen/spalten.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::StoreError;
using store::Zeile;

// {"erinnerung","version"} from the columns `ab` and `ab`+1.
std::expected<json, StoreError> bezug_ab(const Zeile& z, int ab) {
    auto e = z.i64(ab);
    if (!e) return std::unexpected(e.error());
    auto v = z.i64(ab + 1);
    if (!v) return std::unexpected(v.error());
    return json{{"erinnerung", *e}, {"version", *v}};
}

std::expected<json, StoreError> bezug_lesen(const Zeile& z) { return bezug_ab(z, 0); }

// The reference of the columns `ab` and `ab`+1 appended to the list of its item.
std::expected<bool, StoreError> bezug_anhaengen(const Zeile& z, int ab, std::vector<Bezug>& liste) {
    auto e = z.i64(ab);
    if (!e) return std::unexpected(e.error());
    auto v = z.i64(ab + 1);
    if (!v) return std::unexpected(v.error());
    // The pair lands in the caller's list; the returned true merely gives the row callback a value
    // to hand back, and the callers use that result only to check for failure.
    liste.push_back({*e, *v});
    return true;
}

// The memories a section rests on without a recorded reference: those whose evidence lies in
// its range, the earliest version of each evidence message; in the order of the evidence.
constexpr char kHergeleitetQuellen[] =
    " FROM gedaechtnis_versionen v JOIN nachrichten n ON n.id=v.beleg JOIN gedaechtnis_abschnitte "
    "a ON a.gespraech=n.gespraech AND n.id BETWEEN a.von AND a.bis WHERE ";
// A recorded reference from the section to the same memory suppresses the derived one, whichever
// version it names. Locked sections and sections outside the topic derive nothing, even if their
// ids were asked for.
constexpr char kHergeleitetBereich[] =
    " AND a.gespraech IN (SELECT gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM "
    "gespraech_themen WHERE gespraech=?1)) AND a.gesperrt=0 AND NOT EXISTS(SELECT 1 FROM "
    "gedaechtnis_bezuege b WHERE b.art='abschnitt' AND b.id=a.id AND b.erinnerung=v.erinnerung)";
// By section. Every version of one memory and evidence message passes the conditions alike
// (they look at the message, the section and the memory only), so the earliest of them is the
// minimum of its group: no lookup per row.
constexpr auto kHergeleitetAlle =
    sql_verketten("SELECT a.id,v.erinnerung,min(v.id)", kHergeleitetQuellen,
                  "a.id IN (SELECT value FROM json_each(?2))", kHergeleitetBereich,
                  " GROUP BY a.id,v.beleg,v.erinnerung ORDER BY a.id,v.beleg,v.erinnerung");

}  // namespace

Ergebnis<bool> zeile_im_gespraech(store::Verbindung& v, std::string_view tabelle, std::int64_t id,
                                  std::int64_t gespraech) {
    // A table name cannot be bound as a parameter, so `tabelle` becomes part of the statement and
    // has to be a fixed name of a table with the columns id and gespraech. Only the existence of a
    // row counts; the value read is dropped.
    auto a = v.vorbereiten("SELECT gespraech FROM " + std::string(tabelle) +
                           " WHERE id=? AND gespraech=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(id, gespraech);
    auto da = a->erste([](const Zeile& z) { return z.i64(0); });
    if (!da) return kontext::aus_speicher(da.error());
    return da->has_value();
}

Ergebnis<Bezugsschreiber> Bezugsschreiber::oeffnen(store::Verbindung& v) {
    // The insert names no columns, so the table must have exactly five, in the order in which
    // `eintragen` binds them. A row that breaks a uniqueness rule is skipped without an error.
    auto a = v.vorbereiten("INSERT OR IGNORE INTO gedaechtnis_bezuege VALUES(?,?,?,?,?)");
    if (!a) return kontext::aus_speicher(a.error());
    return Bezugsschreiber(std::move(*a));
}

Ergebnis<void> Bezugsschreiber::eintragen(std::string_view art, std::int64_t id,
                                          std::int64_t gespraech, std::int64_t erinnerung,
                                          std::int64_t version) {
    // The same statement is bound anew for each reference. Success does not tell whether a row was
    // added or a duplicate ignored.
    a_.binden(art, id, gespraech, erinnerung, version);
    if (auto r = a_.ausfuehren(); !r) return kontext::aus_speicher(r.error());
    return {};
}

// Gives the references as JSON objects, in no promised order as the query does not sort.
Ergebnis<std::vector<json>> bezuege_laden(store::Verbindung& v, std::int64_t gespraech,
                                          std::string_view art, std::int64_t id) {
    auto a = v.vorbereiten(
        "SELECT erinnerung,version FROM gedaechtnis_bezuege WHERE art=?2 AND id=?3 AND gespraech "
        "IN (SELECT gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM "
        "gespraech_themen WHERE gespraech=?1))");
    if (!a) return kontext::aus_speicher(a.error());
    // The parameters are numbered, so the values follow the numbers and not their place in the
    // text: ?1 is the conversation although it appears last.
    a->binden(gespraech, art, id);
    auto zeilen = a->alle(bezug_lesen);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// Rows ('abschnitt',4,10,21) and ('abschnitt',4,11,30) end up under the one key {"abschnitt",4} as
// a list of two. The ORDER BY keeps each list sorted by memory and then version.
Ergebnis<std::map<std::pair<std::string, std::int64_t>, std::vector<Bezug>>>
bezuege_des_themas_laden(store::Verbindung& v, std::int64_t gespraech) {
    std::map<std::pair<std::string, std::int64_t>, std::vector<Bezug>> bezuege;
    auto a = v.vorbereiten(
        "SELECT art,id,erinnerung,version FROM gedaechtnis_bezuege WHERE gespraech IN (SELECT "
        "gespraech FROM gespraech_themen WHERE thema=(SELECT thema FROM gespraech_themen WHERE "
        "gespraech=?1)) ORDER BY art,id,erinnerung,version");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech);
    auto r = a->alle([&](const Zeile& z) -> std::expected<bool, StoreError> {
        auto art = z.text(0);
        if (!art) return std::unexpected(art.error());
        auto id = z.i64(1);
        if (!id) return std::unexpected(id.error());
        // The index operator creates the empty list at an item's first row, so an item without
        // references has no key in the map.
        return bezug_anhaengen(z, 2, bezuege[{std::move(*art), *id}]);
    });
    if (!r) return kontext::aus_speicher(r.error());
    return bezuege;
}

// `abschnitte` is a JSON array of section ids such as [4,9], which json_each unfolds inside the
// statement. If versions 21 and 25 of memory 10 both cite message 130 in section 4, the section
// gets one entry, memory 10 with version 21. A memory backed by two messages of the section
// appears once for each, and a section with nothing derived is absent from the map.
Ergebnis<std::map<std::int64_t, std::vector<Bezug>>> hergeleitete_bezuege_aller(
    store::Verbindung& v, std::int64_t gespraech, const json& abschnitte) {
    std::map<std::int64_t, std::vector<Bezug>> abgeleitet;
    auto a = v.vorbereiten(sql_text(kHergeleitetAlle));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech, abschnitte.dump());
    auto r = a->alle([&](const Zeile& z) -> std::expected<bool, StoreError> {
        auto id = z.i64(0);
        if (!id) return std::unexpected(id.error());
        return bezug_anhaengen(z, 1, abgeleitet[*id]);
    });
    if (!r) return kontext::aus_speicher(r.error());
    return abgeleitet;
}

}  // namespace kelvo::kontext
