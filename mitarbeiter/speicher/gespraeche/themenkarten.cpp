/*
 * Runs the SQL behind topic cards, one prepared statement or write per function, on the connection
 * passed in; everything shared lives in the tables, nothing in memory. Lookups answer an empty
 * optional when no row matches and keep the error channel for failed statements or unreadable
 * columns. A new topic starts with `themengespraech_einfuegen`, whose id the link, topic and
 * opening-message inserts then take. A conversation's own card is named `topic:` plus its id, and
 * several queries rebuild that string to find its closure, so its form must be the same in all of
 * them.
 */
#include "mitarbeiter/speicher/gespraeche/themenkarten.hpp"

#include "mitarbeiter/speicher/anweisung.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

// An archived conversation counts as no match, so the card can open a fresh one. Closures are not
// looked at here; `offenes_kartengespraech` is the stricter lookup.
Ergebnis<std::optional<Themengespraech>> kartengespraech_suchen(store::Verbindung& v,
                                                                std::string_view karte,
                                                                std::int64_t ursprung) {
    auto a = v.vorbereiten(
        "SELECT g.id,g.titel FROM agent_card_conversations c JOIN gespraeche g ON "
        "g.id=c.conversation WHERE c.card_id=? AND c.origin_conversation=? AND g.archiviert=0");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(std::string(karte), ursprung);
    auto z =
        a->erste([](const store::Zeile& z) -> std::expected<Themengespraech, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto t = z.text(1);
            if (!t) return std::unexpected(t.error());
            // The flag can be the constant false because the WHERE clause lets only rows with
            // archiviert=0 through.
            return Themengespraech{*id, std::move(*t), false};
        });
    if (!z) return std::unexpected(Mitarbeiterfehler(z.error()));
    // Two layers are in play: the outer result held a storage error and was handled above, the
    // inner optional is empty when no row matched and goes to the caller as it is.
    return std::move(*z);
}

// Account and source id together identify the mail; neither is enough alone. The query does not
// filter on the archive state, so a caller that wants to continue the conversation has to look at
// `archiviert` in the answer.
Ergebnis<std::optional<Themengespraech>> mailthema_suchen(store::Verbindung& v,
                                                          const std::string& konto,
                                                          const std::string& kennung) {
    auto a = v.vorbereiten(
        "SELECT g.id,g.titel,g.archiviert FROM agent_topics t JOIN gespraeche g ON "
        "g.id=t.conversation WHERE t.source_account=? AND t.source_id=?");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(konto, kennung);
    auto z =
        a->erste([](const store::Zeile& z) -> std::expected<Themengespraech, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto t = z.text(1);
            if (!t) return std::unexpected(t.error());
            auto ar = z.flag(2);
            if (!ar) return std::unexpected(ar.error());
            return Themengespraech{*id, std::move(*t), *ar};
        });
    if (!z) return std::unexpected(Mitarbeiterfehler(z.error()));
    return std::move(*z);
}

// SELECT EXISTS yields one row holding 0 or 1 whatever the tables contain, so a mail without a
// topic answers false instead of running into a missing row. A topic whose card is merely closed
// is false here too, whereas `mailthema_stand` counts it as done.
Ergebnis<bool> archiviertes_mailthema(store::Verbindung& v, std::string_view konto,
                                      std::string_view kennung) {
    return abfrage_wahr(
        v,
        "SELECT EXISTS(SELECT 1 FROM agent_topics t JOIN gespraeche g ON g.id=t.conversation "
        "WHERE t.source_account=? AND t.source_id=? AND g.archiviert=1)",
        konto, kennung);
}

// Linking again is not an error: a row that collides on a unique key is deleted and written anew,
// so the later conversation wins for that key.
Ergebnis<void> karte_verknuepfen(store::Verbindung& v, const std::string& karte,
                                 std::int64_t gespraech, std::int64_t ursprung) {
    auto r = v.ausfuehren(
        "INSERT OR REPLACE INTO agent_card_conversations(card_id,conversation,origin_conversation) "
        "VALUES(?,?,?)",
        karte, gespraech, ursprung);
    if (!r) return std::unexpected(Mitarbeiterfehler(r.error()));
    return {};
}

// The closure checked is that of the conversation's own card, not that of `karte`. For a card
// linked to open conversation 12, a closure row `topic:12` makes the answer empty, while a closure
// row for `karte` itself has no influence.
Ergebnis<std::optional<std::int64_t>> offenes_kartengespraech(store::Verbindung& v,
                                                              std::string_view karte,
                                                              std::int64_t ursprung) {
    auto a = v.vorbereiten(
        "SELECT c.conversation FROM agent_card_conversations c JOIN gespraeche g ON "
        "g.id=c.conversation WHERE c.card_id=? AND c.origin_conversation=? AND "
        "g.archiviert=0 AND NOT EXISTS(SELECT 1 FROM agent_card_closures x WHERE "
        "x.card_id='topic:'||c.conversation)");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(std::string(karte), ursprung);
    auto z = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!z) return std::unexpected(Mitarbeiterfehler(z.error()));
    return *z;
}

// Archived conversations are included, since the query reads the link table alone. No link gives
// an empty vector, not an error.
Ergebnis<std::vector<std::pair<std::int64_t, std::string>>> kartenverweise_des_gespraechs(
    store::Verbindung& v, std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT card_id,origin_conversation FROM agent_card_conversations WHERE "
        "conversation=?");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(gespraech);
    auto zeilen =
        a->alle([](const store::Zeile& z)
                    -> std::expected<std::pair<std::int64_t, std::string>, store::StoreError> {
            auto id = z.text(0);
            if (!id) return std::unexpected(id.error());
            auto ursprung = z.i64(1);
            if (!ursprung) return std::unexpected(ursprung.error());
            // The pair is the reverse of the column order: origin first, card id second.
            return std::pair{*ursprung, std::move(*id)};
        });
    if (!zeilen) return std::unexpected(Mitarbeiterfehler(zeilen.error()));
    return std::move(*zeilen);
}

// The insert itself is the test, so no separate read is needed before it. A first close changes 1
// row and answers true; a repeat that hits the existing row is ignored, changes 0 rows, answers
// false and leaves the first conversation and closing time in place.
Ergebnis<bool> karte_schliessen(store::Verbindung& v, std::string_view karte,
                                std::int64_t gespraech, std::int64_t jetzt) {
    auto neu = v.ausfuehren(
        "INSERT OR IGNORE INTO agent_card_closures(card_id,conversation,closed_at) VALUES(?,?,?)",
        std::string(karte), gespraech, jetzt);
    if (!neu) return std::unexpected(Mitarbeiterfehler(neu.error()));
    return *neu > 0;
}

// A card is hidden through an opened conversation only while that conversation is open: archiving
// it brings the card back unless a closure row exists too. Closures have no such condition. The
// result also holds closed `topic:` ids, which `themenkarten_lesen` does not filter out itself.
Ergebnis<std::set<std::string>> verborgene_karten(store::Verbindung& v) {
    std::set<std::string> ids;
    for (std::string_view sql :
         {"SELECT c.card_id FROM agent_card_conversations c JOIN gespraeche g ON "
          "g.id=c.conversation WHERE g.archiviert=0",
          "SELECT card_id FROM agent_card_closures"}) {
        auto a = v.vorbereiten(sql);
        if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
        auto z = a->alle([](const store::Zeile& z) { return z.text(0); });
        if (!z) return std::unexpected(Mitarbeiterfehler(z.error()));
        // The set absorbs duplicates, such as a card opened from two conversations or one both
        // opened and closed. The strings are moved because the row vector is dropped after this
        // step.
        ids.insert(std::make_move_iterator(z->begin()), std::make_move_iterator(z->end()));
    }
    return ids;
}

Ergebnis<std::int64_t> themengespraech_einfuegen(store::Verbindung& v, std::string_view titel,
                                                 std::int64_t jetzt) {
    if (auto r = v.ausfuehren("INSERT INTO gespraeche(titel,zeit) VALUES(?,?)", titel, jetzt); !r)
        return std::unexpected(Mitarbeiterfehler(r.error()));
    // The row id belongs to the connection's latest insert, so it has to be read before any other
    // insert runs on `v`.
    return v.letzte_rowid();
}

// The account and source id stored here are the key by which the mail lookups find the topic
// again. An empty `akte` is stored as NULL and comes back from `themenakte_lesen` as an empty
// `quelle`.
Ergebnis<void> thema_eintragen(store::Verbindung& v, std::int64_t gespraech, std::int64_t ursprung,
                               std::string_view konto, std::string_view kennung,
                               const std::optional<std::string>& akte,
                               std::string_view zusammenfassung, std::int64_t jetzt) {
    return anweisung(v.ausfuehren(
        "INSERT INTO agent_topics(conversation,origin_conversation,source_account,source_id,"
        "source_context,summary,created_at) VALUES(?,?,?,?,?,?,?)",
        gespraech, ursprung, konto, kennung, akte, zusammenfassung, jetzt));
}

// The role is fixed to 'thema', which is also what `themenverweis_ersetzen` filters on.
Ergebnis<void> themeneroeffnung_einfuegen(store::Verbindung& v, std::string_view text,
                                          std::int64_t jetzt, std::int64_t gespraech) {
    return anweisung(
        v.ausfuehren("INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('thema',?,?,?)",
                     text, jetzt, gespraech));
}

// The note is recognised by how its text begins, so that wording acts as a key: a note stored with
// another beginning is not found, and neither is one whose replacement `text` begins differently
// on a later call. Each matching note of the conversation is rewritten; no match changes nothing.
Ergebnis<void> themenverweis_ersetzen(store::Verbindung& v, std::string_view text,
                                      std::int64_t gespraech) {
    return anweisung(v.ausfuehren(
        "UPDATE nachrichten SET text=? WHERE gespraech=? AND rolle='thema' AND text LIKE "
        "'Dieses Thema hat ein eigenes Gespräch%'",
        text, gespraech));
}

Ergebnis<std::optional<Themenfrage>> themenfrage_lesen(store::Verbindung& v,
                                                       std::int64_t gespraech) {
    auto a =
        v.vorbereiten("SELECT payload,created_at FROM agent_topic_routing WHERE conversation=?");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(gespraech);
    auto z = a->erste([](const store::Zeile& z) -> std::expected<Themenfrage, store::StoreError> {
        auto p = z.text(0);
        if (!p) return std::unexpected(p.error());
        auto s = z.i64(1);
        if (!s) return std::unexpected(s.error());
        return Themenfrage{std::move(*p), *s};
    });
    if (!z) return std::unexpected(Mitarbeiterfehler(z.error()));
    return std::move(*z);
}

// SQLite extracts the id from the payload, so the stored text must be valid JSON; malformed text
// makes the statement fail and arrives as an error, not as an empty answer.
Ergebnis<std::optional<std::int64_t>> themenfrage_nachricht(store::Verbindung& v,
                                                            std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT json_extract(payload,'$.messageId') FROM agent_topic_routing WHERE "
        "conversation=?");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(gespraech);
    auto z = a->erste([](const store::Zeile& z) { return z.i64_opt(0); });
    if (!z) return std::unexpected(Mitarbeiterfehler(z.error()));
    // Flattens two kinds of absence into one: no pending question (no row) and a payload without
    // `messageId` (NULL) both answer an empty optional.
    return z->value_or(std::nullopt);
}

// The upsert needs a unique key on `conversation`. The time is overwritten together with the
// payload, so the age of a replaced question counts from the new one.
Ergebnis<void> themenfrage_speichern(store::Verbindung& v, std::int64_t gespraech,
                                     std::string_view payload, std::int64_t jetzt) {
    return anweisung(v.ausfuehren(
        "INSERT INTO agent_topic_routing(conversation,payload,created_at) VALUES(?,?,?) ON "
        "CONFLICT(conversation) DO UPDATE SET payload=excluded.payload,"
        "created_at=excluded.created_at",
        gespraech, payload, jetzt));
}

Ergebnis<void> themenfrage_loeschen(store::Verbindung& v, std::int64_t gespraech) {
    return anweisung(
        v.ausfuehren("DELETE FROM agent_topic_routing WHERE conversation=?", gespraech));
}

// An empty answer means the conversation has no topic row; a topic that has no source context
// still answers, with `quelle` empty.
Ergebnis<std::optional<Themenakte>> themenakte_lesen(store::Verbindung& v, std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT origin_conversation,source_context,summary FROM agent_topics WHERE "
        "conversation=?");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    a->binden(gespraech);
    auto z = a->erste([](const store::Zeile& z) -> std::expected<Themenakte, store::StoreError> {
        auto ursprung = z.i64(0);
        if (!ursprung) return std::unexpected(ursprung.error());
        auto quelle = z.text_opt(1);
        if (!quelle) return std::unexpected(quelle.error());
        auto summe = z.text(2);
        if (!summe) return std::unexpected(summe.error());
        return Themenakte{*ursprung, std::move(*quelle), std::move(*summe)};
    });
    if (!z) return std::unexpected(Mitarbeiterfehler(z.error()));
    return std::move(*z);
}

Ergebnis<std::vector<json>> themenkarten_lesen(store::Verbindung& v) {
    // The left joins keep conversations that have no topic row or no chat job. In the subquery,
    // SQLite takes the bare `status` from the row that supplies max(id): with chat jobs 7 and 9
    // the status of 9 is used, and if 9 is marked `bereinigt` it is left out and 7 counts. The
    // coalesce keeps jobs without that mark, for which the comparison would otherwise be NULL.
    auto a = v.vorbereiten(
        "SELECT g.id,g.titel,t.source_context,g.zeit,l.status FROM gespraeche g LEFT JOIN "
        "agent_topics t ON t.conversation=g.id LEFT JOIN (SELECT gespraech,status,max(id) FROM "
        "arbeit WHERE art='chat' AND coalesce(json_extract(inhalt,'$.bereinigt'),0)=0 GROUP BY "
        "gespraech) l ON l.gespraech=g.id WHERE g.archiviert=0 AND g.id!=1 ORDER BY g.id DESC "
        "LIMIT 50");
    if (!a) return std::unexpected(Mitarbeiterfehler(a.error()));
    auto zeilen = a->alle([](const store::Zeile& z) -> std::expected<json, store::StoreError> {
        auto id = z.i64(0);
        if (!id) return std::unexpected(id.error());
        auto titel = z.text(1);
        if (!titel) return std::unexpected(titel.error());
        auto quelle = z.text_opt(2);
        if (!quelle) return std::unexpected(quelle.error());
        auto zeit = z.i64(3);
        if (!zeit) return std::unexpected(zeit.error());
        auto status = z.text_opt(4);
        if (!status) return std::unexpected(status.error());
        // The id must match what the queries build with 'topic:'||conversation, for example
        // `topic:12`, or a closed card would not be recognised. Without a counted chat job the
        // status falls back to `offen`.
        return json{{"conversationId", *id},
                    {"id", "topic:" + std::to_string(*id)},
                    {"kind", "topic"},
                    {"source", json_oder_null(*quelle)},
                    {"status", status->value_or("offen")},
                    {"title", std::move(*titel)},
                    {"updatedAt", *zeit}};
    });
    if (!zeilen) return std::unexpected(Mitarbeiterfehler(zeilen.error()));
    return std::move(*zeilen);
}

// Archived and closed are folded into one flag. For a mail whose conversation 12 is not archived
// but has a closure row `topic:12`, the answer is 12 with true; only with neither is the flag
// false.
Ergebnis<std::optional<std::pair<std::int64_t, bool>>> mailthema_stand(store::Verbindung& v,
                                                                       std::string_view konto,
                                                                       std::string_view kennung) {
    auto a = v.vorbereiten(
        "SELECT t.conversation,g.archiviert OR EXISTS(SELECT 1 FROM agent_card_closures c WHERE "
        "c.card_id='topic:'||t.conversation) FROM agent_topics t JOIN gespraeche g ON "
        "g.id=t.conversation WHERE t.source_account=? AND t.source_id=?");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(konto, kennung);
    auto z = a->erste([](const store::Zeile& z)
                          -> std::expected<std::pair<std::int64_t, bool>, store::StoreError> {
        auto g = z.i64(0);
        if (!g) return std::unexpected(g.error());
        auto zu = z.flag(1);
        if (!zu) return std::unexpected(zu.error());
        return std::pair{*g, *zu};
    });
    if (!z) return kontext::aus_speicher(z.error());
    return *z;
}

}  // namespace kelvo::mitarbeiter
