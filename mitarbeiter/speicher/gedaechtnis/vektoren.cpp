/*
 * Prepares the statements over `gedaechtnis_vektoren` and passes store errors on through
 * `kontext::aus_speicher`. The two readers return a bound statement that has not been stepped, so
 * errors while reading rows reach the caller there. Storing a vector runs at once.
 */
#include "mitarbeiter/speicher/gedaechtnis/vektoren.hpp"

#include <utility>

namespace kelvo::mitarbeiter {

namespace {

Ergebnis<store::Anweisung> vorbereitet(std::expected<store::Anweisung, store::StoreError> a) {
    if (!a) return kontext::aus_speicher(a.error());
    return std::move(*a);
}

}  // namespace

Ergebnis<store::Anweisung> gedaechtnisvektoren_der_versionen(store::Verbindung& v,
                                                             std::string_view raum,
                                                             std::int64_t breite,
                                                             std::string_view versionen_json,
                                                             bool mit_vektor) {
    // Both texts agree in their first five columns, so positions 0 to 4 hold for either; the
    // vector is read only on request. An empty JSON array yields no rows, and a missing `meta`
    // entry gives NULL in its column.
    auto a = vorbereitet(
        mit_vektor
            ? v.vorbereiten(
                  "SELECT (SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'),(SELECT wert "
                  "FROM meta WHERE id='gedaechtnisVektorStand'),rowid,version,hash,vektor FROM "
                  "gedaechtnis_vektoren WHERE raum=?1 AND breite=?2 AND version IN (SELECT value "
                  "FROM json_each(?3))")
            : v.vorbereiten(
                  "SELECT (SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'),(SELECT wert "
                  "FROM meta WHERE id='gedaechtnisVektorStand'),rowid,version,hash FROM "
                  "gedaechtnis_vektoren WHERE raum=?1 AND breite=?2 AND version IN (SELECT value "
                  "FROM json_each(?3))"));
    if (a) a->binden(raum, breite, versionen_json);
    return a;
}

Ergebnis<store::Anweisung> gedaechtnisvektoren_des_raums(store::Verbindung& v,
                                                         std::string_view raum, std::int64_t breite,
                                                         std::int64_t hoechstens) {
    // There is no ORDER BY, so which rows the limit leaves out is undefined. SQLite takes a
    // negative limit as none.
    auto a = vorbereitet(v.vorbereiten(
        "SELECT (SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'),(SELECT wert FROM meta "
        "WHERE id='gedaechtnisVektorStand'),rowid,version,hash FROM gedaechtnis_vektoren WHERE "
        "raum=?1 AND breite=?2 LIMIT ?3"));
    if (a) a->binden(raum, breite, hoechstens);
    return a;
}

Ergebnis<void> gedaechtnisvektor_speichern(store::Verbindung& v, std::string_view raum,
                                           std::int64_t version, std::string_view hash,
                                           std::int64_t breite, std::string_view vektor) {
    // The values go in by position and must follow the table's column order. REPLACE deletes the
    // conflicting row and inserts a new one, so a rowid read earlier may no longer fit.
    if (auto e = v.ausfuehren("INSERT OR REPLACE INTO gedaechtnis_vektoren VALUES(?,?,?,?,?)", raum,
                              version, hash, breite, vektor);
        !e)
        return kontext::aus_speicher(e.error());
    return {};
}

}  // namespace kelvo::mitarbeiter
