/*
 * Keeps two tables apart: the mapping from a local conversation to a server conversation, one row
 * per gespraech, server and owner, and the server conversations recorded as opened here, which
 * carry no local id. Lookups starting from the server side join gespraeche, so a mapping whose
 * local conversation is gone does not appear; the lookup by local id reads the mapping table
 * alone. That mapping table is created by kel_laeufe_schema, which also calls the schema function
 * here and so has to run before these queries.
 */
#include "mitarbeiter/speicher/kel_server/kel_gespraeche.hpp"

#include "mitarbeiter/speicher/anweisung.hpp"

namespace kelvo::mitarbeiter {

namespace {

// Expects text in column 0 and an integer in column 1. Both list queries that use it must keep
// selecting the conversation first and the number (gespraech or zeit) second.
std::expected<std::pair<std::string, std::int64_t>, store::StoreError> text_und_zahl(
    const store::Zeile& z) {
    auto t = z.text(0);
    if (!t) return std::unexpected(t.error());
    auto n = z.i64(1);
    if (!n) return std::unexpected(n.error());
    return std::pair{std::move(*t), *n};
}

}  // namespace

Ergebnis<void> kel_eigene_gespraeche_schema(store::Verbindung& v) {
    // Repeating this on an existing database changes nothing. The primary key is what lets
    // kel_eigenes_gespraech_merken recognise a conversation it has already recorded.
    auto r = v.stapel(
        "CREATE TABLE IF NOT EXISTS kel_server_own_conversations (server TEXT NOT NULL, owner "
        "TEXT NOT NULL, conversation TEXT NOT NULL, zeit INTEGER NOT NULL, PRIMARY KEY(server, "
        "owner, conversation));");
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

Ergebnis<std::optional<std::string>> kel_gespraechszuordnung_lesen(MitarbeiterDb& db,
                                                                   std::int64_t gespraech,
                                                                   std::string_view server,
                                                                   std::string_view owner) {
    return kontext::erste_zeile(db.verbindung,
                                "SELECT conversation FROM kel_server_conversations WHERE "
                                "gespraech=? AND server=? AND owner=?",
                                kontext::lies_text, gespraech, server, owner);
}

Ergebnis<void> kel_gespraechszuordnung_setzen(MitarbeiterDb& db, std::int64_t gespraech,
                                              std::string_view server, std::string_view owner,
                                              std::string_view konversation) {
    // The conflict target must match the table's primary key, or SQLite rejects the statement.
    // Setting "a" and then "b" for gespraech 7 on the same server and owner leaves one row,
    // holding "b".
    return anweisungen::ausfuehren(
        db.verbindung,
        "INSERT INTO kel_server_conversations(gespraech,server,owner,conversation) "
        "VALUES (?,?,?,?)\n        ON CONFLICT(gespraech,server,owner) DO UPDATE SET "
        "conversation=excluded.conversation",
        gespraech, server, owner, konversation);
}

Ergebnis<void> kel_gespraechszuordnung_loeschen(MitarbeiterDb& db, std::int64_t gespraech,
                                                std::string_view server, std::string_view owner) {
    // A mapping that does not exist matches no row, which is no SQL error. The record in
    // kel_server_own_conversations stays.
    return anweisungen::ausfuehren(
        db.verbindung,
        "DELETE FROM kel_server_conversations WHERE gespraech=? AND server=? AND owner=?",
        gespraech, server, owner);
}

Ergebnis<std::optional<std::int64_t>> kel_lokales_gespraech(store::Verbindung& v,
                                                            std::string_view server,
                                                            std::string_view owner,
                                                            std::string_view konversation) {
    return kontext::erste_zeile(
        v,
        "SELECT m.gespraech FROM kel_server_conversations m JOIN gespraeche g ON g.id=m.gespraech "
        "WHERE m.server=? AND m.owner=? AND m.conversation=?",
        kontext::lies_i64, server, owner, konversation);
}

Ergebnis<void> kel_gespraech_zuordnen(store::Verbindung& v, std::int64_t gespraech,
                                      std::string_view server, std::string_view owner,
                                      std::string_view konversation) {
    // A plain insert without a conflict clause: a second mapping for the same gespraech, server
    // and owner fails on the primary key, where kel_gespraechszuordnung_setzen would overwrite the
    // first.
    return anweisungen::ausfuehren(
        v,
        "INSERT INTO kel_server_conversations(gespraech,server,owner,conversation) "
        "VALUES (?,?,?,?)",
        gespraech, server, owner, konversation);
}

Ergebnis<std::vector<std::pair<std::string, std::int64_t>>> kel_gespraechszuordnungen(
    store::Verbindung& v, std::string_view server, std::string_view owner) {
    // Without ORDER BY the order of the pairs is not fixed, so callers must not rely on it.
    return anweisungen::alle(
        v,
        "SELECT m.conversation,m.gespraech FROM kel_server_conversations m JOIN "
        "gespraeche g ON g.id=m.gespraech WHERE m.server=? AND m.owner=?",
        text_und_zahl, server, owner);
}

Ergebnis<void> kel_eigenes_gespraech_merken(MitarbeiterDb& db, std::string_view server,
                                            std::string_view owner, std::string_view konversation,
                                            std::int64_t zeit) {
    // Recording a conversation with zeit 100 and again with 200 succeeds both times and leaves
    // 100.
    return anweisungen::ausfuehren(
        db.verbindung,
        "INSERT OR IGNORE INTO kel_server_own_conversations(server,owner,"
        "conversation,zeit) VALUES (?,?,?,?)",
        server, owner, konversation, zeit);
}

Ergebnis<std::vector<std::pair<std::string, std::int64_t>>> kel_eigene_gespraeche(
    store::Verbindung& v, std::string_view server, std::string_view owner) {
    return anweisungen::alle(
        v, "SELECT conversation,zeit FROM kel_server_own_conversations WHERE server=? AND owner=?",
        text_und_zahl, server, owner);
}

}  // namespace kelvo::mitarbeiter
