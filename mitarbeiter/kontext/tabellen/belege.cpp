/*
 * Fetches the texts behind the memory's references and searches messages by full text, each time
 * limited to the topic of the asking conversation. The two single lookups share `belegtext` and
 * differ only in their statement; the search returns whole rows. The conditions on topic, role and
 * lock sit in the SQL, so a text that is filtered out looks the same to the caller as one that
 * does not exist.
 */
#include "mitarbeiter/kontext/tabellen/belege.hpp"

#include <string_view>

#include "mitarbeiter/kontext/tabellen/abfrage.hpp"

namespace kelvo::kontext {

namespace {

// A message has to lie above its own conversation's clean-up boundary: with `bis` 200, message 200
// is out and 201 is in, and without a boundary the limit is 0. Messages inside a locked section
// are left out, both ends included. Ordering by rank puts the best matches first, so the limit of
// 12 drops the weakest.
constexpr std::string_view kAuszugSql =
    "SELECT n.id,n.gespraech,n.rolle,substr(n.text,1,1800),n.zeit FROM gedaechtnis_suche f JOIN "
    "nachrichten n ON n.id=f.rowid JOIN gespraech_themen g ON g.gespraech=n.gespraech WHERE "
    "gedaechtnis_suche MATCH ? AND g.thema=(SELECT thema FROM gespraech_themen WHERE "
    "gespraech=?) AND n.rolle IN ('nutzer','assistent','briefing','wiedervorlagen','thema') AND "
    "n.id>coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE gespraech=n.gespraech),0) AND "
    "NOT EXISTS(SELECT 1 FROM gedaechtnis_abschnitte a WHERE a.gespraech=n.gespraech AND "
    "a.gesperrt=1 AND n.id BETWEEN a.von AND a.bis) ORDER BY rank LIMIT 12";

// The one text column of the reference's row; none without the row.
Ergebnis<std::optional<std::string>> belegtext(store::Verbindung& v, std::string_view sql,
                                               std::int64_t id, std::int64_t gespraech) {
    // Both statements used here have the id as their first placeholder and the conversation as
    // their second; a new one must keep that order, as two swapped integers would bind without an
    // error.
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(id, gespraech);
    auto t = a->erste([](const store::Zeile& z) { return z.text(0); });
    if (!t) return std::unexpected(Mitarbeiterfehler(t.error()));
    return std::move(*t);
}

// Tests the topic only; locked sections cover ranges of messages and play no part for stored
// results.
constexpr std::string_view kObjektSql =
    "SELECT o.inhalt FROM gedaechtnis_objekte o JOIN gespraech_themen g ON g.gespraech=o.gespraech "
    "WHERE o.id=? AND g.thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?)";
// Roles and locks are tested as in the search, but the clean-up boundary is not, and the text
// comes back uncut. A reference to a message below the boundary can therefore still be read.
constexpr std::string_view kNachrichtSql =
    "SELECT n.text FROM nachrichten n JOIN gespraech_themen g ON g.gespraech=n.gespraech WHERE "
    "n.id=? AND n.rolle IN ('nutzer','assistent','briefing','wiedervorlagen','thema') AND "
    "g.thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?) AND NOT EXISTS(SELECT 1 FROM "
    "gedaechtnis_abschnitte a WHERE a.gespraech=n.gespraech AND a.gesperrt=1 AND n.id BETWEEN "
    "a.von AND a.bis)";

}  // namespace

Ergebnis<std::optional<std::string>> objektinhalt_lesen(store::Verbindung& v, std::int64_t objekt,
                                                        std::int64_t gespraech) {
    return belegtext(v, kObjektSql, objekt, gespraech);
}

Ergebnis<std::optional<std::string>> belegnachricht_lesen(store::Verbindung& v,
                                                          std::int64_t nachricht,
                                                          std::int64_t gespraech) {
    return belegtext(v, kNachrichtSql, nachricht, gespraech);
}

// A malformed full-text expression is reported by SQLite as an error and reaches the caller as a
// failure, not as an empty list.
Ergebnis<std::vector<Auszugszeile>> auszuege_suchen(store::Verbindung& v, std::string_view ausdruck,
                                                    std::int64_t gespraech) {
    return mit_art::alle_zeilen(
        v, kAuszugSql,
        [](const store::Zeile& z) -> std::expected<Auszugszeile, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            // This is the conversation the hit was found in. It can differ from the parameter of
            // the same name, since a topic may span several conversations.
            auto gespraech = z.i64(1);
            if (!gespraech) return std::unexpected(gespraech.error());
            auto rolle = z.text(2);
            if (!rolle) return std::unexpected(rolle.error());
            auto text = z.text(3);
            if (!text) return std::unexpected(text.error());
            auto zeit = z.i64(4);
            if (!zeit) return std::unexpected(zeit.error());
            return Auszugszeile{*id, *gespraech, std::move(*rolle), std::move(*text), *zeit};
        },
        ausdruck, gespraech);
}

}  // namespace kelvo::kontext
