/*
 * Reads and writes the compacted sections of conversations, the messages they cover and the stored
 * results of jobs, with one or two SQL statements per function. Single numbers go through `zahl`,
 * whole rows through readers that take columns by position, so a SELECT list and its reader have
 * to change together. The two section lists keep the store's kind of failure, while the other
 * functions answer its text. No function opens a transaction, so writes that belong together need
 * one from the caller.
 */
#include "mitarbeiter/kontext/tabellen/abschnitte.hpp"

#include <optional>
#include <string>

#include "core/versuch.hpp"
#include "mitarbeiter/kontext/tabellen/abfrage.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;
using store::StoreError;
using store::Zeile;

// For queries that must give a row: a missing row becomes an error here, not 0. Queries where
// "nothing there" is a normal answer therefore wrap their value in coalesce.
template <class... T>
Ergebnis<std::int64_t> zahl(store::Verbindung& v, std::string_view sql, const T&... werte) {
    return eine_zeile(v, sql, lies_i64, werte...);
}

// Expects id, rolle, text, zeit, arbeit and the list of file names in this order; the last two may
// be NULL. The first column that cannot be read ends the row with its error.
std::expected<Verlaufsnachricht, StoreError> nachricht_lesen(const Zeile& z) {
    auto id = z.i64(0);
    if (!id) return std::unexpected(id.error());
    auto rolle = z.text(1);
    if (!rolle) return std::unexpected(rolle.error());
    auto text = z.text(2);
    if (!text) return std::unexpected(text.error());
    auto zeit = z.i64(3);
    if (!zeit) return std::unexpected(zeit.error());
    auto arbeit = z.i64_opt(4);
    if (!arbeit) return std::unexpected(arbeit.error());
    auto angehaengt = z.text_opt(5);
    if (!angehaengt) return std::unexpected(angehaengt.error());
    // A user's row is open only through its files, an assistant's row also through a job number
    // above 0, every other role in any case. So "assistent" with arbeit NULL gives false,
    // "assistent" with arbeit 7 gives true, and "nutzer" with arbeit 7 and no files gives false.
    const bool herkunft =
        (*rolle != "nutzer" && (*rolle != "assistent" || arbeit->value_or(0) > 0)) ||
        angehaengt->has_value();
    // `herkunft` has to be settled before this point: the moves take the role away, and a NULL
    // list of names turns into an empty string.
    return Verlaufsnachricht{
        *id,   std::move(*rolle), std::move(*text),
        *zeit, herkunft,          std::move(angehaengt)->value_or(std::string())};
}

}  // namespace

// max() over no rows still gives one row holding NULL; coalesce makes it 0, so a conversation
// without sections does not run into the missing-row error of `zahl`.
Ergebnis<std::int64_t> verdichtet_bis(store::Verbindung& v, std::int64_t gespraech) {
    return zahl(v, "SELECT coalesce(max(bis),0) FROM gedaechtnis_abschnitte WHERE gespraech=?",
                gespraech);
}

// With open jobs answering messages 40 and 52 the result is 40. An open job whose JSON names no
// message counts as 0 and pulls the boundary down to 0, whereas no open job at all gives the
// largest 64-bit value, that is, no limit.
Ergebnis<std::int64_t> offene_chat_grenze(store::Verbindung& v, std::int64_t gespraech) {
    return zahl(v,
                "SELECT coalesce(min(coalesce(json_extract(inhalt,'$.nachricht'),0)),"
                "9223372036854775807) FROM arbeit WHERE gespraech=? AND art='chat' AND status IN "
                "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget','pausiert')",
                gespraech);
}

// The inner SELECT stands as a scalar subquery so that a missing row becomes NULL and then 0,
// instead of an empty result.
Ergebnis<std::int64_t> bereinigt_bis(store::Verbindung& v, std::int64_t gespraech) {
    return zahl(v, "SELECT coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE gespraech=?),0)",
                gespraech);
}

// Example with `ab` 10, `hoechstens` 20 and a chat job 7 that answers `bis`: message 15 is taken,
// message 25 only if its own job is older, say 5. Message 26 of job 7 itself and message 27
// without a job stay out. If no chat job matches `bis`, the comparison is against 0 and only the
// range up to `hoechstens` remains.
Ergebnis<std::vector<Verlaufsnachricht>> verlaufsnachrichten_laden(
    store::Verbindung& v, std::int64_t gespraech, std::int64_t ab, std::int64_t hoechstens,
    std::optional<std::int64_t> bis) {
    // json_valid guards json_each, which fails on malformed text; for NULL or invalid attachments
    // the CASE has no branch and gives NULL. The parentheses around the OR keep the conversation,
    // the lower bound and the role list in force for both alternatives.
    auto a = v.vorbereiten(
        "SELECT id,rolle,text,zeit,arbeit,CASE WHEN json_valid(anhaenge) THEN (SELECT "
        "json_group_array(json_extract(value,'$.name')) FROM json_each(anhaenge)) END FROM "
        "nachrichten WHERE gespraech=? AND id>? AND "
        "(id<=? OR arbeit>0 AND arbeit<coalesce((SELECT id FROM arbeit WHERE gespraech=? AND "
        "json_extract(inhalt,'$.nachricht')=? AND art='chat' LIMIT 1),0)) AND rolle IN "
        "('nutzer','assistent','briefing','wiedervorlagen','thema') ORDER BY id");
    if (!a) return kontext::aus_speicher(a.error());
    // The placeholders are positional: the conversation is bound a second time for the subquery
    // that looks up the chat job.
    a->binden(gespraech, ab, hoechstens, gespraech, bis);
    auto zeilen = a->alle(nachricht_lesen);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

Ergebnis<std::int64_t> abschnitt_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                           std::int64_t von, std::int64_t bis,
                                           std::string_view inhalt, std::string_view quelle_hash,
                                           std::string_view modell, std::int64_t zeit) {
    if (auto r = v.ausfuehren(
            "INSERT INTO gedaechtnis_abschnitte(gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
            "VALUES(?,?,?,?,?,?,?)",
            gespraech, von, bis, inhalt, quelle_hash, modell, zeit);
        !r)
        return kontext::aus_speicher(r.error());
    // Holds the new section's id only as long as no other insert runs on this connection in
    // between.
    return v.letzte_rowid();
}

// The role 'zusammenfassung' is not among those `verlaufsnachrichten_laden` selects, so a summary
// does not come back as live history to be compacted again.
Ergebnis<void> zusammenfassung_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                         std::string_view text, std::int64_t zeit) {
    if (auto r = v.ausfuehren(
            "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES ('zusammenfassung',?,?,?)",
            text, zeit, gespraech);
        !r)
        return kontext::aus_speicher(r.error());
    return {};
}

// An unknown section is an error here, not 0, since the query has no coalesce.
Ergebnis<std::int64_t> abschnitt_gespraech(store::Verbindung& v, std::int64_t id) {
    return zahl(v, "SELECT gespraech FROM gedaechtnis_abschnitte WHERE id=?", id);
}

// SQLite counts the rows matched, so setting a lock that is already set still answers 1. A lock
// takes the section out of `abschnitte_des_themas_laden` but leaves it in
// `abschnitte_der_seite_laden`.
Ergebnis<std::int64_t> abschnitt_sperre_setzen(store::Verbindung& v, std::int64_t id,
                                               bool gesperrt) {
    return aendern(v, "UPDATE gedaechtnis_abschnitte SET gesperrt=? WHERE id=?", gesperrt, id);
}

Ergebnis<std::int64_t> objekt_eintragen(store::Verbindung& v, std::int64_t gespraech,
                                        std::int64_t arbeit, std::int64_t position,
                                        std::string_view inhalt, std::string_view hash) {
    if (auto r = v.ausfuehren(
            "INSERT OR IGNORE INTO gedaechtnis_objekte(gespraech,arbeit,position,inhalt,hash) "
            "VALUES(?,?,?,?,?)",
            gespraech, arbeit, position, inhalt, hash);
        !r)
        return kontext::aus_speicher(r.error());
    // The id is looked up instead of taken from the last insert, because an ignored insert leaves
    // the last rowid at some earlier row. If the insert was ignored and no row has this job,
    // position and hash, `zahl` reports the missing row as an error.
    return zahl(v, "SELECT id FROM gedaechtnis_objekte WHERE arbeit=? AND position=? AND hash=?",
                arbeit, position, hash);
}

namespace {

// The columns id, gespraech, inhalt, zeit, von, bis.
std::expected<Abschnittszeile, StoreError> abschnitt_lesen(const Zeile& z) {
    // `gesperrt` keeps its default false, as the six shared columns do not include it; a query
    // that can return locked sections has to fill it itself.
    Abschnittszeile a;
    KELVO_VERSUCH(a.id, z.i64(0));
    KELVO_VERSUCH(a.gespraech, z.i64(1));
    KELVO_VERSUCH(a.inhalt, z.text(2));
    KELVO_VERSUCH(a.zeit, z.i64(3));
    KELVO_VERSUCH(a.von, z.i64(4));
    KELVO_VERSUCH(a.bis, z.i64(5));
    return a;
}

}  // namespace

// The topic is found through the given conversation, so sections of its sibling conversations are
// included. A conversation without a topic makes the subquery NULL, which equals nothing, and the
// list is empty.
Ergebnis<std::vector<Abschnittszeile>> abschnitte_des_themas_laden(store::Verbindung& v,
                                                                   std::int64_t gespraech) {
    return mit_art::alle_zeilen(
        v,
        "SELECT a.id,a.gespraech,a.inhalt,a.zeit,a.von,a.bis FROM gedaechtnis_abschnitte a JOIN "
        "gespraech_themen g ON g.gespraech=a.gespraech WHERE g.thema=(SELECT thema FROM "
        "gespraech_themen WHERE gespraech=?) AND a.gesperrt=0 ORDER BY a.id DESC LIMIT 500",
        abschnitt_lesen, gespraech);
}

Ergebnis<std::vector<Abschnittszeile>> abschnitte_der_seite_laden(store::Verbindung& v,
                                                                  std::int64_t gespraech) {
    // The lock is selected as the seventh column, after the six that `abschnitt_lesen` expects at
    // 0 to 5, so that reader serves both lists and only column 6 is read in addition.
    return mit_art::alle_zeilen(
        v,
        "SELECT a.id,a.gespraech,a.inhalt,a.zeit,a.von,a.bis,a.gesperrt FROM "
        "gedaechtnis_abschnitte a JOIN gespraech_themen g ON g.gespraech=a.gespraech WHERE "
        "g.thema=(SELECT thema FROM gespraech_themen WHERE gespraech=?) AND NOT EXISTS(SELECT 1 "
        "FROM gedaechtnis_entfernt x WHERE x.art='abschnitt' AND x.id=a.id) ORDER BY a.id DESC "
        "LIMIT 100",
        [](const Zeile& z) -> std::expected<Abschnittszeile, StoreError> {
            KELVO_VERSUCH(auto a, abschnitt_lesen(z));
            KELVO_VERSUCH(a.gesperrt, z.flag(6));
            return a;
        },
        gespraech);
}

}  // namespace kelvo::kontext
