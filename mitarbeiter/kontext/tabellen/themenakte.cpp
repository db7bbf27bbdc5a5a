/*
 * Loads what belongs to the topic of a given conversation: its conversations, follow-ups, check
 * candidates and the reasons behind memory versions. Each statement is joined at compile time
 * around the same topic subquery, so a call binds just the conversation's id and the database
 * finds the others. The first three loads share one helper and differ in statement and row reader,
 * which have to agree on the column order. A conversation without a topic gives empty results, not
 * an error.
 */
#include "mitarbeiter/kontext/tabellen/themenakte.hpp"

#include "mitarbeiter/kontext/tabellen/spalten.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::StoreError;
using store::Zeile;

// The pieces have to be character arrays, as the joining takes their lengths from the type; that
// is why kThemenbereichText is used here and not the string_view beside it.
constexpr auto kGespraeche = sql_verketten(
    "SELECT id,titel,archiviert FROM gespraeche WHERE id IN ", kThemenbereichText, " ORDER BY id");
// The title condition drops rows with a NULL title too, since NULL compared with a text is not
// true.
constexpr auto kZusagen = sql_verketten(
    "SELECT id,gespraech,titel,art,status,faellig_ms FROM wiedervorlagen WHERE gespraech IN ",
    kThemenbereichText, " AND titel!='' ORDER BY faellig_ms,id");
// The topic subquery stands in both halves, but its numbered ?1 is one parameter, so a single bind
// serves both. UNION merges equal rows: a section that is both referenced and unlocked in the same
// conversation appears once. The gesperrt=0 condition limits the second half only, and the ORDER
// BY sorts the merged result.
constexpr auto kKandidaten =
    sql_verketten("SELECT DISTINCT art,id,gespraech FROM gedaechtnis_bezuege WHERE gespraech IN ",
                  kThemenbereichText,
                  " AND art IN ('abschnitt','arbeit') UNION SELECT 'abschnitt',id,gespraech FROM "
                  "gedaechtnis_abschnitte WHERE gespraech IN ",
                  kThemenbereichText, " AND gesperrt=0 ORDER BY art,id");

// Joined through the memories rather than asked for a list of versions: the topic's versions
// are a superset of those it lists, and no list of thousands of ids is built and parsed.
constexpr auto kBegruendungen = sql_verketten(
    "SELECT b.version,b.text FROM gedaechtnis_begruendungen b JOIN gedaechtnis_versionen v ON "
    "v.id=b.version JOIN gedaechtnis_erinnerungen e ON e.id=v.erinnerung WHERE e.gespraech IN ",
    kThemenbereichText);

// The statement may use no parameter but ?1, because only the conversation's id is bound.
template <class F>
Ergebnis<std::vector<json>> zeilen_lesen(store::Verbindung& v, std::string_view sql,
                                         std::int64_t gespraech, F leser) {
    auto a = v.vorbereiten(sql);
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech);
    auto r = a->alle(leser);
    if (!r) return kontext::aus_speicher(r.error());
    return std::move(*r);
}

std::expected<json, StoreError> gespraech_lesen(const Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto titel = z.text(1);
    if (!titel) return std::unexpected(titel.error());
    auto archiviert = z.flag(2);
    if (!archiviert) return std::unexpected(archiviert.error());
    return json{{"archiviert", *archiviert}, {"id", *id}, {"titel", std::move(*titel)}};
}

// The indexes follow the select list of kZusagen; reordering its columns means renumbering here.
std::expected<json, StoreError> zusage_lesen(const Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto gespraech = z.i64(1);
    if (!gespraech) return std::unexpected(gespraech.error());
    auto titel = z.text(2);
    if (!titel) return std::unexpected(titel.error());
    auto art = z.text(3);
    if (!art) return std::unexpected(art.error());
    auto status = z.text(4);
    if (!status) return std::unexpected(status.error());
    auto faellig = z.i64(5);
    if (!faellig) return std::unexpected(faellig.error());
    return json{{"art", std::move(*art)},       {"faelligMs", *faellig},
                {"gespraech", *gespraech},      {"id", *id},
                {"status", std::move(*status)}, {"titel", std::move(*titel)}};
}

// Both halves of kKandidaten deliver art, id and conversation in this order, so one reader fits
// either source.
std::expected<json, StoreError> kandidat_lesen(const Zeile& z) {
    auto art = z.text(0);
    if (!art) return std::unexpected(art.error());
    auto id = z.i64(1);
    if (!id) return std::unexpected(id.error());
    auto gespraech = z.i64(2);
    if (!gespraech) return std::unexpected(gespraech.error());
    return json{{"art", std::move(*art)}, {"gespraech", *gespraech}, {"id", *id}};
}

}  // namespace

Ergebnis<std::vector<json>> themengespraeche_laden(store::Verbindung& v, std::int64_t gespraech) {
    return zeilen_lesen(v, sql_text(kGespraeche), gespraech, gespraech_lesen);
}

Ergebnis<std::vector<json>> themenzusagen_laden(store::Verbindung& v, std::int64_t gespraech) {
    return zeilen_lesen(v, sql_text(kZusagen), gespraech, zusage_lesen);
}

Ergebnis<std::vector<json>> pruefkandidaten_laden(store::Verbindung& v, std::int64_t gespraech) {
    return zeilen_lesen(v, sql_text(kKandidaten), gespraech, kandidat_lesen);
}

// Keyed by version id; a version without a stored reason has no entry in the map, so look it up
// with find.
Ergebnis<std::unordered_map<std::int64_t, std::string>> begruendungen_laden(
    store::Verbindung& v, std::int64_t gespraech) {
    std::unordered_map<std::int64_t, std::string> texte;
    auto a = v.vorbereiten(sql_text(kBegruendungen));
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(gespraech);
    auto r = a->alle([&](const Zeile& z) -> std::expected<bool, StoreError> {
        auto version = z.i64(0);
        if (!version) return std::unexpected(version.error());
        auto text = z.text(1);
        if (!text) return std::unexpected(text.error());
        // emplace keeps the text already there if a version came up twice.
        texte.emplace(*version, std::move(*text));
        // The rows are collected in the map; the returned flag only gives alle a value per row,
        // and its list goes unused.
        return true;
    });
    if (!r) return kontext::aus_speicher(r.error());
    return texte;
}

}  // namespace kelvo::kontext
