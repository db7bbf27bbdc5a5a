#include "mitarbeiter/kontext/tabellen/schema.hpp"

#include <array>
#include <string>

#include "mitarbeiter/kontext/tabellen/abfrage.hpp"
#include "mitarbeiter/kontext/tabellen/spalten.hpp"

namespace kelvo::kontext {

namespace {

// Step 1: topics (every conversation a topic of its own), sections, objects
// and the full-text table over the messages with its triggers in their first
// form, where none exist yet.
constexpr std::string_view kThemen =
    "CREATE TABLE IF NOT EXISTS gedaechtnis_themen (id INTEGER PRIMARY KEY, titel TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gespraech_themen (gespraech INTEGER PRIMARY KEY, thema INTEGER NOT "
    "NULL);"
    "INSERT OR IGNORE INTO gedaechtnis_themen(id,titel) SELECT id,titel FROM gespraeche;"
    "INSERT OR IGNORE INTO gespraech_themen SELECT id,id FROM gespraeche;"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_abschnitte (id INTEGER PRIMARY KEY, gespraech INTEGER "
    "NOT NULL, von INTEGER NOT NULL, bis INTEGER NOT NULL, inhalt TEXT NOT NULL, quelle_hash TEXT "
    "NOT NULL, modell TEXT NOT NULL, zeit INTEGER NOT NULL, gesperrt INTEGER NOT NULL DEFAULT 0, "
    "UNIQUE(gespraech,von,bis));"
    "CREATE INDEX IF NOT EXISTS gedaechtnis_abschnitt_ort ON gedaechtnis_abschnitte(gespraech,bis);"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_objekte (id INTEGER PRIMARY KEY, gespraech INTEGER NOT "
    "NULL, arbeit INTEGER NOT NULL, position INTEGER NOT NULL, inhalt TEXT NOT NULL, hash TEXT NOT "
    "NULL, UNIQUE(arbeit,position,hash));"
    "CREATE VIRTUAL TABLE IF NOT EXISTS gedaechtnis_suche USING fts5(text, content='nachrichten', "
    "content_rowid='id', tokenize='unicode61');"
    "CREATE TRIGGER IF NOT EXISTS gedaechtnis_suche_neu AFTER INSERT ON nachrichten BEGIN INSERT "
    "INTO gedaechtnis_suche(rowid,text) VALUES(new.id,new.text); END;"
    "CREATE TRIGGER IF NOT EXISTS gedaechtnis_suche_weg AFTER DELETE ON nachrichten BEGIN INSERT "
    "INTO gedaechtnis_suche(gedaechtnis_suche,rowid,text) VALUES('delete',old.id,old.text); END;"
    "CREATE TRIGGER IF NOT EXISTS gedaechtnis_suche_aendern AFTER UPDATE OF text ON nachrichten "
    "BEGIN INSERT INTO gedaechtnis_suche(gedaechtnis_suche,rowid,text) "
    "VALUES('delete',old.id,old.text); INSERT INTO gedaechtnis_suche(rowid,text) "
    "VALUES(new.id,new.text); END;";

// Step 5: threads, entries, versions, conflicts, analysed messages, vectors
// and the history of `wissen`.
constexpr std::string_view kErinnerungen =
    "CREATE TABLE IF NOT EXISTS gedaechtnis_faeden (id INTEGER PRIMARY KEY, gespraech INTEGER NOT "
    "NULL, titel TEXT NOT NULL, UNIQUE(gespraech,titel));"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_zuordnung (nachricht INTEGER NOT NULL, faden INTEGER "
    "NOT NULL, sicherheit REAL NOT NULL, PRIMARY KEY(nachricht,faden));"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_erinnerungen (id INTEGER PRIMARY KEY, gespraech "
    "INTEGER NOT NULL, faden INTEGER NOT NULL, schluessel TEXT NOT NULL, aktuell INTEGER NOT NULL "
    "DEFAULT 0, gesperrt INTEGER NOT NULL DEFAULT 0, UNIQUE(gespraech,schluessel));"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_versionen (id INTEGER PRIMARY KEY, erinnerung INTEGER "
    "NOT NULL, nummer INTEGER NOT NULL, text TEXT NOT NULL, beleg INTEGER NOT NULL, zitat TEXT NOT "
    "NULL, quelle TEXT NOT NULL, zeit INTEGER NOT NULL, UNIQUE(erinnerung,nummer));"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_konflikte (id INTEGER PRIMARY KEY, erinnerung INTEGER "
    "NOT NULL, alt INTEGER NOT NULL, neu INTEGER NOT NULL, grund TEXT NOT NULL, status TEXT NOT "
    "NULL DEFAULT 'offen', zeit INTEGER NOT NULL, UNIQUE(erinnerung,neu));"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_analysen (nachricht INTEGER PRIMARY KEY, zeit INTEGER "
    "NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_vektoren (raum TEXT NOT NULL, version INTEGER NOT "
    "NULL, hash TEXT NOT NULL, breite INTEGER NOT NULL, vektor TEXT NOT NULL, PRIMARY "
    "KEY(raum,version));"
    // A fresh random mark whenever a stored vector is deleted or changed in place: until then
    // every new row gets a rowid above all others, so the memory search may keep the vectors it
    // decoded by rowid.
    "INSERT OR IGNORE INTO meta(id,wert) "
    "VALUES('gedaechtnisVektorStand',lower(hex(randomblob(16))));"
    // The memory search reads every candidate's rowid, width and hash here, not its row.
    "CREATE INDEX IF NOT EXISTS gedaechtnis_vektor_kennung ON gedaechtnis_vektoren(raum,version,"
    "breite,hash);"
    "CREATE TRIGGER IF NOT EXISTS gedaechtnis_vektor_weg AFTER DELETE ON gedaechtnis_vektoren "
    "BEGIN UPDATE meta SET wert=lower(hex(randomblob(16))) WHERE id='gedaechtnisVektorStand'; END;"
    "CREATE TRIGGER IF NOT EXISTS gedaechtnis_vektor_aendern AFTER UPDATE ON gedaechtnis_vektoren "
    "BEGIN UPDATE meta SET wert=lower(hex(randomblob(16))) WHERE id='gedaechtnisVektorStand'; END;"
    "CREATE TABLE IF NOT EXISTS wissen_versionen (version INTEGER PRIMARY KEY, id INTEGER NOT "
    "NULL, art TEXT NOT NULL, text TEXT NOT NULL, quelle TEXT NOT NULL, zeit INTEGER NOT NULL, "
    "gespraech INTEGER NOT NULL, vorgang TEXT NOT NULL);"
    "INSERT INTO wissen_versionen(id,art,text,quelle,zeit,gespraech,vorgang) SELECT "
    "w.id,w.art,w.text,w.quelle,w.zeit,w.gespraech,'übernommen' FROM wissen w WHERE NOT "
    "EXISTS(SELECT 1 FROM wissen_versionen x WHERE x.id=w.id);";

// The history triggers of `wissen`; again after step 6, whose rebuild of an
// old `wissen` drops them with the table.
constexpr std::string_view kWissenVerlauf =
    "CREATE TRIGGER IF NOT EXISTS wissen_version_neu AFTER INSERT ON wissen BEGIN INSERT INTO "
    "wissen_versionen(id,art,text,quelle,zeit,gespraech,vorgang) "
    "VALUES(new.id,new.art,new.text,new.quelle,new.zeit,new.gespraech,'angelegt'); END;"
    // Only a change of what the entry says makes a version; tying it to its job does not.
    "CREATE TRIGGER IF NOT EXISTS wissen_version_aendern AFTER UPDATE OF art,text,quelle,zeit,"
    "gespraech ON wissen BEGIN INSERT INTO "
    "wissen_versionen(id,art,text,quelle,zeit,gespraech,vorgang) "
    "VALUES(new.id,new.art,new.text,new.quelle,new.zeit,new.gespraech,'geändert'); END;"
    "CREATE TRIGGER IF NOT EXISTS wissen_version_weg AFTER DELETE ON wissen BEGIN DELETE FROM "
    "wissen_versionen WHERE id=old.id; END;"
    "CREATE INDEX IF NOT EXISTS gedaechtnis_version_ort ON gedaechtnis_versionen(erinnerung,id);"
    // A section's derived references look its memories up by their evidence messages.
    "CREATE INDEX IF NOT EXISTS gedaechtnis_version_beleg ON gedaechtnis_versionen(beleg,"
    "erinnerung);"
    // The word search and the model step's ranking find a thread's entries by its title.
    "CREATE INDEX IF NOT EXISTS gedaechtnis_erinnerung_faden ON gedaechtnis_erinnerungen(faden);"
    "CREATE INDEX IF NOT EXISTS wissen_version_ort ON wissen_versionen(id,version);"
    "CREATE INDEX IF NOT EXISTS gedaechtnis_konflikt_ort ON gedaechtnis_konflikte(erinnerung,"
    "status);"
    // Every statement asks whether a locked section covers its evidence, and every thread counts
    // its messages: without these each asks all sections or all assignments.
    "CREATE INDEX IF NOT EXISTS gedaechtnis_abschnitt_gesperrt ON gedaechtnis_abschnitte(gespraech,"
    "bis,von) WHERE gesperrt=1;"
    "CREATE INDEX IF NOT EXISTS gedaechtnis_zuordnung_faden ON gedaechtnis_zuordnung(faden,"
    "nachricht);";

constexpr std::string_view kOrdnung =
    "CREATE TABLE IF NOT EXISTS gedaechtnis_kreise (id INTEGER PRIMARY KEY, titel TEXT NOT NULL "
    "UNIQUE, eigentuemer TEXT NOT NULL);"
    "INSERT OR IGNORE INTO meta(id,wert) "
    "VALUES('gedaechtnisEigentuemer',lower(hex(randomblob(16))));"
    "INSERT OR IGNORE INTO gedaechtnis_kreise SELECT 1,'Persönlich',wert FROM meta WHERE "
    "id='gedaechtnisEigentuemer';"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_ordnung (erinnerung INTEGER PRIMARY KEY, art TEXT NOT "
    "NULL, zustand TEXT NOT NULL DEFAULT 'aktiv');"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_ordnung_verlauf (id INTEGER PRIMARY KEY, erinnerung "
    "INTEGER NOT NULL, art TEXT NOT NULL, zustand TEXT NOT NULL, quelle TEXT NOT NULL, zeit "
    "INTEGER "
    "NOT NULL);";

// Step 7: references and reasons.
constexpr std::string_view kBezuege =
    "CREATE TABLE IF NOT EXISTS gedaechtnis_bezuege (art TEXT NOT NULL, id INTEGER NOT NULL, "
    "gespraech INTEGER NOT NULL, erinnerung INTEGER NOT NULL, version INTEGER NOT NULL, PRIMARY "
    "KEY(art,id,erinnerung,version));"
    "CREATE INDEX IF NOT EXISTS gedaechtnis_bezug_quelle ON gedaechtnis_bezuege(erinnerung);"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_begruendungen (version INTEGER PRIMARY KEY, text TEXT "
    "NOT NULL);";

constexpr std::string_view kPflege =
    "CREATE TABLE IF NOT EXISTS gedaechtnis_pflege (erinnerung INTEGER PRIMARY KEY, wichtig "
    "INTEGER NOT NULL DEFAULT 0, gueltig_bis INTEGER, intervall INTEGER NOT NULL DEFAULT 30, "
    "referenz TEXT, stand TEXT NOT NULL DEFAULT '', geprueft INTEGER, version INTEGER NOT NULL "
    "DEFAULT 0, zugeordnet INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'ungeprueft', "
    "hinweis TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_faden_alias (quelle INTEGER PRIMARY KEY, ziel INTEGER "
    "NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_pflege_protokoll (id INTEGER PRIMARY KEY, gespraech "
    "INTEGER NOT NULL, revision INTEGER NOT NULL, art TEXT NOT NULL, vorher TEXT NOT NULL, zeit "
    "INTEGER NOT NULL, rueckgaengig INTEGER NOT NULL DEFAULT 0);";

constexpr std::string_view kAufbewahrung =
    "CREATE TABLE IF NOT EXISTS gedaechtnis_aufbewahrung (thema INTEGER PRIMARY KEY, aktiv INTEGER "
    "NOT NULL, tage INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_aktivitaet (gespraech INTEGER PRIMARY KEY, zeit "
    "INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_bereinigt (gespraech INTEGER PRIMARY KEY, bis INTEGER "
    "NOT NULL, zeit INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_entfernt (art TEXT NOT NULL, id INTEGER NOT NULL, "
    "PRIMARY KEY(art,id));"
    "CREATE TABLE IF NOT EXISTS gedaechtnis_loeschvorschau (marke TEXT PRIMARY KEY, gespraech "
    "INTEGER NOT NULL, thema INTEGER NOT NULL, abdruck TEXT NOT NULL, ablauf INTEGER NOT NULL, "
    "ergebnis TEXT);";

// The triggers in their boundary form: a message at or below its
// conversation's clean-up boundary neither enters nor leaves the index.
struct Suchausloeser {
    std::string_view name;
    std::string_view sql;  // as sqlite_master keeps it
};
constexpr std::array<Suchausloeser, 3> kSuchausloeser{{
    {"gedaechtnis_suche_neu",
     "CREATE TRIGGER gedaechtnis_suche_neu AFTER INSERT ON nachrichten WHEN "
     "new.id>coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE gespraech=new.gespraech),0) "
     "BEGIN INSERT INTO gedaechtnis_suche(rowid,text) VALUES(new.id,new.text); END"},
    {"gedaechtnis_suche_weg",
     "CREATE TRIGGER gedaechtnis_suche_weg AFTER DELETE ON nachrichten WHEN "
     "old.id>coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE gespraech=old.gespraech),0) "
     "BEGIN INSERT INTO gedaechtnis_suche(gedaechtnis_suche,rowid,text) "
     "VALUES('delete',old.id,old.text); END"},
    {"gedaechtnis_suche_aendern",
     "CREATE TRIGGER gedaechtnis_suche_aendern AFTER UPDATE OF text ON nachrichten BEGIN INSERT "
     "INTO gedaechtnis_suche(gedaechtnis_suche,rowid,text) SELECT 'delete',old.id,old.text WHERE "
     "old.id>coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE gespraech=old.gespraech),0); "
     "INSERT INTO gedaechtnis_suche(rowid,text) SELECT new.id,new.text WHERE "
     "new.id>coalesce((SELECT bis FROM gedaechtnis_bereinigt WHERE gespraech=new.gespraech),0); "
     "END"},
}};

// The word index over what a statement's search text is made of: its version's text, its
// entry's key and its thread's title, each kept by triggers on its own table. Trigram matches
// any substring of three characters or more, as the word search does.
struct Wortindex {
    std::string_view name, tabelle, spalte;
};
constexpr std::array<Wortindex, 3> kWortindizes{{
    {"gedaechtnis_versionen_suche", "gedaechtnis_versionen", "text"},
    {"gedaechtnis_erinnerungen_suche", "gedaechtnis_erinnerungen", "schluessel"},
    {"gedaechtnis_faeden_suche", "gedaechtnis_faeden", "titel"},
}};

}  // namespace

Ergebnis<void> spalte_ergaenzen(store::Verbindung& v, std::string_view tabelle,
                                std::string_view spalte, std::string_view definition) {
    // Table names are our own constants, never outside input.
    auto a = v.vorbereiten_einmalig("PRAGMA table_info(" + std::string(tabelle) + ")");
    if (!a) return kontext::aus_speicher(a.error());
    auto namen = a->alle([](const store::Zeile& z) { return z.text(1); });
    if (!namen) return kontext::aus_speicher(namen.error());
    for (const auto& n : *namen)
        if (n == spalte) return {};
    return stapel(v, "ALTER TABLE " + std::string(tabelle) + " ADD COLUMN " + std::string(spalte) +
                         " " + std::string(definition));
}

namespace {

// Databases made while `wissen.kreis` was NOT NULL: the table is rebuilt
// with the same columns in the same order, the circle column nullable.
Ergebnis<void> wissen_kreis_offen(store::Verbindung& v) {
    constexpr std::string_view kAlt = "kreis INTEGER NOT NULL DEFAULT 1";
    auto a = v.vorbereiten_einmalig(
        "SELECT sql FROM sqlite_master WHERE type='table' AND name='wissen'");
    if (!a) return kontext::aus_speicher(a.error());
    auto sql = a->erste([](const store::Zeile& z) { return z.text(0); });
    if (!sql) return kontext::aus_speicher(sql.error());
    if (!*sql) return {};
    auto text = std::move(**sql);
    const auto pos = text.find(kAlt);
    if (pos == std::string::npos) return {};
    text.replace(pos, kAlt.size(), "kreis INTEGER DEFAULT 1");
    const auto name = text.find("wissen");
    if (name == std::string::npos) return {};
    text.replace(name, 6, "wissen_neu");
    return stapel(v, text +
                         ";INSERT INTO wissen_neu SELECT * FROM wissen;DROP TABLE wissen;"
                         "ALTER TABLE wissen_neu RENAME TO wissen;");
}

// Steps 1 and 2: the tables of topics and sections and the full-text index,
// filled once.
Ergebnis<void> gedaechtnis_suche_anlegen(store::Verbindung& v) {
    if (auto r = stapel(v, kThemen); !r) return r;
    auto gebaut = abfrage_wahr(v, "SELECT EXISTS(SELECT 1 FROM meta WHERE id='gedaechtnisIndex1')");
    if (!gebaut) return std::unexpected(gebaut.error());
    if (*gebaut) return {};
    return stapel(v,
                  "INSERT INTO gedaechtnis_suche(gedaechtnis_suche) VALUES('rebuild');"
                  "INSERT OR IGNORE INTO meta VALUES('gedaechtnisIndex1','1');");
}

Ergebnis<void> ordnung_schema_anlegen(store::Verbindung& v) {
    if (auto r = stapel(v, kOrdnung); !r) return r;
    if (auto r = spalte_ergaenzen(v, "gedaechtnis_themen", "kreis", "INTEGER NOT NULL DEFAULT 1");
        !r)
        return r;
    // Who wrote the title: empty for the user's own words, else the outside text it came from;
    // NULL only until the store room fills what older rows tell.
    if (auto r = spalte_ergaenzen(v, "gedaechtnis_themen", "herkunft", "TEXT"); !r) return r;
    // An entry of a conversation without a circle keeps NULL there.
    if (auto r = spalte_ergaenzen(v, "wissen", "kreis", "INTEGER DEFAULT 1"); !r) return r;
    return wissen_kreis_offen(v);
}

// Names are our own constants. Existing statements enter the index once.
Ergebnis<void> wortindizes_anlegen(store::Verbindung& v) {
    std::string batch;
    for (const auto& w : kWortindizes) {
        const std::string n(w.name), t(w.tabelle), s(w.spalte);
        batch += "CREATE VIRTUAL TABLE IF NOT EXISTS " + n + " USING fts5(" + s + ", content='" +
                 t + "', content_rowid='id', tokenize='trigram');";
        batch += "CREATE TRIGGER IF NOT EXISTS " + n + "_neu AFTER INSERT ON " + t +
                 " BEGIN INSERT INTO " + n + "(rowid," + s + ") VALUES(new.id,new." + s + "); END;";
        batch += "CREATE TRIGGER IF NOT EXISTS " + n + "_weg AFTER DELETE ON " + t +
                 " BEGIN INSERT INTO " + n + "(" + n + ",rowid," + s +
                 ") VALUES('delete',old.id,old." + s + "); END;";
        batch += "CREATE TRIGGER IF NOT EXISTS " + n + "_aendern AFTER UPDATE OF " + s + " ON " +
                 t + " BEGIN INSERT INTO " + n + "(" + n + ",rowid," + s +
                 ") VALUES('delete',old.id,old." + s + "); INSERT INTO " + n + "(rowid," + s +
                 ") VALUES(new.id,new." + s + "); END;";
        // The few rows the index may fold otherwise than the ranking, found without a scan.
        batch += "CREATE INDEX IF NOT EXISTS " + n + "_sonderzeichen ON " + t + "(id) WHERE " + s +
                 " GLOB " + std::string(kSonderzeichenMuster) + ";";
    }
    if (auto r = stapel(v, batch); !r) return r;
    auto gebaut =
        abfrage_wahr(v, "SELECT EXISTS(SELECT 1 FROM meta WHERE id='gedaechtnisWortindex1')");
    if (!gebaut) return std::unexpected(gebaut.error());
    if (*gebaut) return {};
    std::string neu;
    for (const auto& w : kWortindizes)
        neu += "INSERT INTO " + std::string(w.name) + "(" + std::string(w.name) +
               ") VALUES('rebuild');";
    return stapel(v, neu + "INSERT OR IGNORE INTO meta VALUES('gedaechtnisWortindex1','1');");
}

Ergebnis<void> erinnerungen_schema_anlegen(store::Verbindung& v) {
    if (auto r = stapel(v, kErinnerungen); !r) return r;
    // Where a version's words came from: empty for the user's own words alone, else the first
    // outside text the analysis saw; NULL for a version stored before it was recorded.
    if (auto r = spalte_ergaenzen(v, "gedaechtnis_versionen", "herkunft", "TEXT"); !r) return r;
    if (auto r = wortindizes_anlegen(v); !r) return r;
    if (auto r = stapel(v, kWissenVerlauf); !r) return r;
    if (auto r = ordnung_schema_anlegen(v); !r) return r;
    if (auto r = stapel(v, kWissenVerlauf); !r) return r;
    if (auto r = stapel(v, kBezuege); !r) return r;
    return pflege_tabellen_anlegen(v);
}

// Triggers whose stored SQL has the boundary form already stay: dropping and
// making them again gives the same file, at three statements per opening.
Ergebnis<void> suchausloeser_anlegen(store::Verbindung& v) {
    auto a = v.vorbereiten("SELECT sql FROM sqlite_master WHERE type='trigger' AND name=?");
    if (!a) return kontext::aus_speicher(a.error());
    bool alle_da = true;
    for (const auto& t : kSuchausloeser) {
        a->binden(t.name);
        auto sql = a->erste([](const store::Zeile& z) { return z.text_opt(0); });
        if (!sql) return kontext::aus_speicher(sql.error());
        if (!*sql || !**sql || ***sql != t.sql) alle_da = false;
    }
    if (alle_da) return {};
    std::string batch;
    for (const auto& t : kSuchausloeser)
        batch += "DROP TRIGGER IF EXISTS " + std::string(t.name) + ";" + std::string(t.sql) + ";";
    return stapel(v, batch);
}

Ergebnis<void> aufbewahrung_tabellen_anlegen(store::Verbindung& v) {
    if (auto r = stapel(v, kAufbewahrung); !r) return r;
    if (auto r = suchausloeser_anlegen(v); !r) return r;
    return spalte_ergaenzen(v, "gedaechtnis_loeschvorschau", "vollstaendig",
                            "INTEGER NOT NULL DEFAULT 0");
}

}  // namespace

Ergebnis<void> pflege_tabellen_anlegen(store::Verbindung& v) {
    if (auto r = stapel(v, kPflege); !r) return r;
    return aufbewahrung_tabellen_anlegen(v);
}

Ergebnis<void> gedaechtnis_schema(store::Verbindung& v) {
    if (auto r = gedaechtnis_suche_anlegen(v); !r) return r;
    if (auto r = spalte_ergaenzen(v, "wissen", "gespraech", "INTEGER NOT NULL DEFAULT 0"); !r)
        return r;
    if (auto r = spalte_ergaenzen(v, "nachrichten", "arbeit", "INTEGER NOT NULL DEFAULT 0"); !r)
        return r;
    return erinnerungen_schema_anlegen(v);
}

}  // namespace kelvo::kontext
