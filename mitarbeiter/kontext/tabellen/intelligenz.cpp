/*
 * Loads stored knowledge versions, memory entries and the analysis hint for a conversation. The
 * two list reads pass their SQL and a row reader to one helper, which binds the conversation and
 * turns store errors into the module's own. The readers take columns by position, so the SELECT
 * lists and the indices in the readers have to change together. Entries are sorted after loading,
 * not by the database.
 */
#include "mitarbeiter/kontext/tabellen/intelligenz.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mitarbeiter/kontext/tabellen/spalten.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::StoreError;
using store::Zeile;

// The row reader returns an expected, and its value_type becomes the element type of the vector.
// The helper binds one value, so `sql` may have just one parameter, though ?1 can occur several
// times, as in kWissensversionen.
template <class F>
auto liste(store::Verbindung& v, std::string_view sql, std::int64_t gespraech, F zeile)
    -> Ergebnis<std::vector<typename std::invoke_result_t<F, const Zeile&>::value_type>> {
    auto a = v.vorbereiten(sql);
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech);
    auto werte = a->alle(zeile);
    if (!werte) return kontext::aus_speicher(werte.error());
    return std::move(*werte);
}

// The circle's rules, its memories without a conversation and those of the topic.
constexpr std::string_view kWissensversionen =
    "SELECT v.id,v.version,v.art,v.text,v.quelle,v.zeit,v.vorgang FROM wissen_versionen v JOIN "
    "wissen w ON w.id=v.id WHERE w.kreis=(SELECT t.kreis FROM gedaechtnis_themen t JOIN "
    "gespraech_themen g ON g.thema=t.id WHERE g.gespraech=?1) AND (w.art='regel' OR "
    "w.gespraech=0 OR w.gespraech IN (SELECT gespraech FROM gespraech_themen WHERE "
    "thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?1))) ORDER BY v.version DESC "
    "LIMIT 200";

// The entries with their care row and order joined: columns 7 to 16 are the care row, 17 and
// 18 the order, so the whole list is one statement. Unordered: SQLite would sort the wide rows
// in a temporary tree; the caller sorts them by open conflicts and id.
constexpr int kPflegeAb = 7;
// Follows from the seven entry columns 0 to 6 and the ten care columns 7 to 16. A column added to
// either group moves this index, and the reader would otherwise take a care column for the kind.
constexpr int kEinordnungAb = 17;
// The LEFT JOINs keep entries that have no care or order row and fill those columns with NULL. The
// join on the thread is an inner one, so an entry whose thread row is gone does not appear, nor
// does one with `aktuell` at 0 or below.
constexpr auto kEintraege = sql_verketten(
    "SELECT e.id,e.schluessel,e.aktuell,e.gesperrt,f.titel,(SELECT count(*) FROM "
    "gedaechtnis_konflikte k WHERE k.erinnerung=e.id AND k.status='offen') AS offen,f.id,",
    kPflegeSpalten, ",", kEinordnungSpalten,
    " FROM gedaechtnis_erinnerungen e JOIN gespraech_themen g ON g.gespraech=e.gespraech JOIN "
    "gedaechtnis_faeden f ON f.id=e.faden LEFT JOIN gedaechtnis_pflege p ON p.erinnerung=e.id "
    "LEFT JOIN gedaechtnis_ordnung o ON o.erinnerung=e.id WHERE g.thema=(SELECT thema FROM "
    "gespraech_themen WHERE gespraech=?) AND e.aktuell>0");

// The indices follow the SELECT list of kWissensversionen; the first column that cannot be read
// ends the row with its error.
std::expected<json, StoreError> wissensversion(const Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto version = z.i64(1);
    if (!version) return std::unexpected(version.error());
    auto art = z.text(2);
    if (!art) return std::unexpected(art.error());
    auto text = z.text(3);
    if (!text) return std::unexpected(text.error());
    auto quelle = z.text(4);
    if (!quelle) return std::unexpected(quelle.error());
    auto zeit = z.i64(5);
    if (!zeit) return std::unexpected(zeit.error());
    auto vorgang = z.text(6);
    if (!vorgang) return std::unexpected(vorgang.error());
    return json{{"art", std::move(*art)},
                {"id", *id},
                {"quelle", std::move(*quelle)},
                {"text", std::move(*text)},
                {"version", *version},
                {"vorgang", std::move(*vorgang)},
                {"zeit", *zeit}};
}

std::expected<Eintragszeile, StoreError> eintragszeile_lesen(const Zeile& z) {
    Eintragszeile e;
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    e.id = *id;
    auto schluessel = z.text(1);
    if (!schluessel) return std::unexpected(schluessel.error());
    e.schluessel = std::move(*schluessel);
    auto aktuell = z.i64(2);
    if (!aktuell) return std::unexpected(aktuell.error());
    e.aktuell = *aktuell;
    auto gesperrt = z.flag(3);
    if (!gesperrt) return std::unexpected(gesperrt.error());
    e.gesperrt = *gesperrt;
    auto titel = z.text(4);
    if (!titel) return std::unexpected(titel.error());
    e.thema = std::move(*titel);
    auto offen = z.i64(5);
    if (!offen) return std::unexpected(offen.error());
    e.offen = *offen;
    auto faden = z.i64(6);
    if (!faden) return std::unexpected(faden.error());
    e.faden = *faden;
    // Reads the care columns from its start index on, so their layout is shared with
    // kPflegeSpalten and not repeated here.
    auto pflege = pflegezeile_lesen(z, kPflegeAb);
    if (!pflege) return std::unexpected(pflege.error());
    e.pflege = std::move(*pflege);
    // Optional because an entry without an order row has NULL in this column and the next.
    auto art = z.text_opt(kEinordnungAb);
    if (!art) return std::unexpected(art.error());
    e.art = std::move(*art);
    auto zustand = z.text_opt(kEinordnungAb + 1);
    if (!zustand) return std::unexpected(zustand.error());
    e.zustand = std::move(*zustand);
    return e;
}

}  // namespace

Ergebnis<std::vector<json>> wissensversionen_laden(store::Verbindung& v, std::int64_t gespraech) {
    // The limit of 200 applies after sorting by version descending, so the oldest versions drop
    // out. It counts versions, not items: one item with many versions takes up many of the places.
    return liste(v, kWissensversionen, gespraech, wissensversion);
}

Ergebnis<std::vector<Eintragszeile>> eintragszeilen_laden(store::Verbindung& v,
                                                          std::int64_t gespraech) {
    auto zeilen = liste(v, sql_text(kEintraege), gespraech, eintragszeile_lesen);
    if (!zeilen) return zeilen;
    // Open conflicts first, then the newest; an id is one entry, so the order is total.
    std::ranges::sort(*zeilen, [](const Eintragszeile& x, const Eintragszeile& y) {
        // Entry 4 with two open conflicts and entries 9 and 11 with none come out as 4, 11, 9.
        return x.offen != y.offen ? x.offen > y.offen : x.id > y.id;
    });
    return zeilen;
}

Ergebnis<std::optional<std::string>> analysehinweis_lesen(store::Verbindung& v,
                                                          std::int64_t gespraech) {
    auto h = v.vorbereiten("SELECT wert FROM meta WHERE id=?");
    if (!h) return kontext::aus_speicher(h.error());
    // The hint lives in the general `meta` table under a key per conversation, for example
    // "analyseHinweis:42" for conversation 42. Whatever writes it has to build the same key;
    // without such a row the result is an empty optional, not an error.
    h->binden("analyseHinweis:" + std::to_string(gespraech));
    auto hinweis = h->erste([](const Zeile& z) { return z.text(0); });
    if (!hinweis) return kontext::aus_speicher(hinweis.error());
    return std::move(*hinweis);
}

}  // namespace kelvo::kontext
