/*
 * Deletes and edits entries of `wissen`, ties its rules to the chat jobs that saved them and words
 * the origin of an entry. The tie is the column `arbeit`, which `wissen_arbeit_ergaenzen` adds
 * where it is missing; `gemerkte_regeln_laden` and `wissen_chatauftraege` read it, so that step
 * has to come first. Beside these stand lookups of a circle's conversations and of the owner mark
 * in `meta`.
 */
#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<bool> wissen_loeschen(MitarbeiterDb& db, std::int64_t id) {
    auto r = db.verbindung.ausfuehren("DELETE FROM wissen WHERE id=?", id);
    if (!r) return kontext::aus_speicher(r.error());
    // An unknown id is no error: no row is hit and the answer is false.
    return *r > 0;
}

Ergebnis<bool> wissen_aendern(MitarbeiterDb& db, std::int64_t id, std::string_view text,
                              std::string_view quelle, std::int64_t zeit) {
    // `arbeit` stays as it is, so an edited rule keeps its job although the texts now differ.
    // SQLite also counts a row whose values stay the same, so false means that the id does not
    // exist.
    auto r = db.verbindung.ausfuehren("UPDATE wissen SET text=?,quelle=?,zeit=? WHERE id=?", text,
                                      quelle, zeit, id);
    if (!r) return kontext::aus_speicher(r.error());
    return *r > 0;
}

Ergebnis<std::vector<GemerkteRegel>> gemerkte_regeln_laden(store::Verbindung& v, std::int64_t kreis,
                                                           std::string_view werkzeug) {
    // A rule counts only if its chat job lies in the rule's own circle and has a finished action
    // of `werkzeug` whose result says it was saved; JSON true is extracted as 1. EXISTS keeps a
    // job with two such actions from doubling the rule. The `json_valid` conditions are there
    // because `json_extract` fails on malformed text.
    auto a = v.vorbereiten(
        "SELECT w.text,a.id,a.gespraech,coalesce(json_extract(a.inhalt,'$.text'),'') FROM wissen "
        "w JOIN arbeit a ON a.id=w.arbeit AND a.art='chat' AND json_valid(a.inhalt) JOIN "
        "gespraech_themen g ON g.gespraech=a.gespraech JOIN gedaechtnis_themen m ON m.id=g.thema "
        "AND m.kreis=w.kreis WHERE w.art='regel' AND w.kreis=? AND EXISTS(SELECT 1 FROM aktionen "
        "x WHERE x.arbeit=a.id AND x.gespraech=a.gespraech AND x.werkzeug=? AND "
        "x.status='erledigt' AND json_valid(x.ergebnis) AND "
        "json_extract(x.ergebnis,'$.gespeichert')=1) ORDER BY w.id");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(kreis, werkzeug);
    auto zeilen =
        a->alle([](const store::Zeile& z) -> std::expected<GemerkteRegel, store::StoreError> {
            auto t = z.text(0);
            if (!t) return std::unexpected(t.error());
            auto id = z.i64(1);
            if (!id) return std::unexpected(id.error());
            auto g = z.i64(2);
            if (!g) return std::unexpected(g.error());
            auto auftrag = z.text(3);
            if (!auftrag) return std::unexpected(auftrag.error());
            return GemerkteRegel{std::move(*t), *id, *g, std::move(*auftrag)};
        });
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

Ergebnis<void> wissen_arbeit_ergaenzen(store::Verbindung& v, std::string_view werkzeug) {
    // A database from before: its version trigger fires on any update, also the job's below.
    {
        // Searched for literally in the stored trigger. The replacement no longer contains it, so
        // a second run changes nothing.
        constexpr std::string_view kJedes = "AFTER UPDATE ON wissen";
        auto a = v.vorbereiten_einmalig(
            "SELECT sql FROM sqlite_master WHERE type='trigger' AND name='wissen_version_aendern'");
        if (!a) return kontext::aus_speicher(a.error());
        auto sql = a->erste([](const store::Zeile& z) { return z.text(0); });
        if (!sql) return kontext::aus_speicher(sql.error());
        if (*sql)
            if (auto pos = (*sql)->find(kJedes); pos != std::string::npos) {
                auto neu = std::move(**sql);
                neu.replace(pos, kJedes.size(),
                            "AFTER UPDATE OF art,text,quelle,zeit,gespraech ON wissen");
                // SQLite keeps the whole CREATE TRIGGER text, so it can be run again once the old
                // trigger of that name is dropped.
                if (auto r = v.stapel("DROP TRIGGER wissen_version_aendern;" + neu); !r)
                    return kontext::aus_speicher(r.error());
            }
    }
    auto da = abfrage_wahr(
        v, "SELECT EXISTS(SELECT 1 FROM pragma_table_info('wissen') WHERE name='arbeit')");
    if (!da) return std::unexpected(da.error());
    // Adding an existing column would fail. The filling below therefore runs only in the call that
    // adds it.
    if (*da) return {};
    // Existing rows start with NULL. If jobs 4 and 9 both match a rule's text, `max` picks 9;
    // without a match the rule stays at NULL.
    if (auto r = v.stapel("ALTER TABLE wissen ADD COLUMN arbeit INTEGER"); !r)
        return kontext::aus_speicher(r.error());
    // Until now a rule was tied to its job by the same text.
    auto r = v.ausfuehren(
        "UPDATE wissen SET arbeit=(SELECT max(a.id) FROM arbeit a JOIN gespraech_themen g ON "
        "g.gespraech=a.gespraech JOIN gedaechtnis_themen m ON m.id=g.thema AND "
        "m.kreis=wissen.kreis "
        "WHERE a.art='chat' AND json_valid(a.inhalt) AND "
        "json_extract(a.inhalt,'$.text')=wissen.text "
        "AND EXISTS(SELECT 1 FROM aktionen x WHERE x.arbeit=a.id AND x.gespraech=a.gespraech AND "
        "x.werkzeug=? AND x.status='erledigt' AND json_valid(x.ergebnis) AND "
        "json_extract(x.ergebnis,'$.gespeichert')=1)) WHERE art='regel'",
        werkzeug);
    if (!r) return kontext::aus_speicher(r.error());
    return {};
}

Ergebnis<std::vector<std::pair<std::int64_t, std::int64_t>>> wissen_chatauftraege(
    store::Verbindung& v) {
    // The inner join leaves out entries without a job and those whose job is gone or not a chat.
    auto a = v.vorbereiten(
        "SELECT w.id,a.id FROM wissen w JOIN arbeit a ON a.id=w.arbeit AND a.art='chat'");
    if (!a) return kontext::aus_speicher(a.error());
    auto zeilen = a->alle(zwei_ganzzahlen);
    if (!zeilen) return kontext::aus_speicher(zeilen.error());
    return std::move(*zeilen);
}

// Without a job the source is returned unchanged. Job 7 with the source "Seite A; Seite B" ends in
// "(Auftrag 7) · fremder Text im Blick: Seite A"; with an empty source it ends after the bracket.
std::string wissen_herkunft(std::optional<std::int64_t> chatauftrag, std::string_view quelle) {
    if (!chatauftrag) return std::string(quelle);
    std::string aus = "Von dir im Chat gemerkt (Auftrag " + std::to_string(*chatauftrag) + ")";
    // The user's own words need no more; outside text in view is named by where it began, the
    // rest of the request's list is about other jobs.
    if (quelle.starts_with("Nutzer") || quelle.empty()) return aus;
    // Without a "; " `find` gives npos, and `substr` then takes the whole source.
    return aus + " · fremder Text im Blick: " + std::string(quelle.substr(0, quelle.find("; ")));
}

Ergebnis<bool> gespraech_im_kreis(store::Verbindung& v, std::int64_t gespraech,
                                  std::string_view kreis) {
    // EXISTS always yields a row, so an unknown conversation or one without a topic answers false
    // and not an error.
    return abfrage_wahr(v,
                        "SELECT EXISTS(SELECT 1 FROM gespraech_themen g JOIN gedaechtnis_themen t "
                        "ON t.id=g.thema WHERE g.gespraech=? AND t.kreis=?)",
                        gespraech, kreis);
}

Ergebnis<std::vector<std::int64_t>> kreis_erste_gespraeche(store::Verbindung& v,
                                                           std::int64_t kreis) {
    // One conversation per topic, the one with the lowest id: a topic with 5 and 8 gives 5. The
    // order is that of the topics. Topics without an existing conversation drop out in the joins,
    // so `min` is not NULL here.
    auto a = v.vorbereiten(
        "SELECT min(g.gespraech) FROM gedaechtnis_themen t JOIN gespraech_themen g ON g.thema=t.id "
        "JOIN gespraeche c ON c.id=g.gespraech WHERE t.kreis=? GROUP BY t.id ORDER BY t.id");
    if (!a) return kontext::aus_speicher(a.error());
    a->binden(kreis);
    auto gespraeche = a->alle([](const store::Zeile& z) { return z.i64(0); });
    if (!gespraeche) return kontext::aus_speicher(gespraeche.error());
    return std::move(*gespraeche);
}

Ergebnis<std::optional<std::string>> gedaechtnis_eigentuemer_lesen(store::Verbindung& v) {
    return kontext::erste_zeile(v, "SELECT wert FROM meta WHERE id='gedaechtnisEigentuemer'",
                                kontext::lies_text);
}

}  // namespace kelvo::mitarbeiter
