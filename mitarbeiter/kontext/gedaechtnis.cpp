#include "mitarbeiter/kontext/gedaechtnis.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <unordered_map>

#include "core/zeit/zeit.hpp"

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
    "CREATE TRIGGER IF NOT EXISTS wissen_version_aendern AFTER UPDATE ON wissen BEGIN INSERT INTO "
    "wissen_versionen(id,art,text,quelle,zeit,gespraech,vorgang) "
    "VALUES(new.id,new.art,new.text,new.quelle,new.zeit,new.gespraech,'geändert'); END;"
    "CREATE TRIGGER IF NOT EXISTS wissen_version_weg AFTER DELETE ON wissen BEGIN DELETE FROM "
    "wissen_versionen WHERE id=old.id; END;"
    "CREATE INDEX IF NOT EXISTS gedaechtnis_version_ort ON gedaechtnis_versionen(erinnerung,id);"
    // A section's derived references look its memories up by their evidence messages.
    "CREATE INDEX IF NOT EXISTS gedaechtnis_version_beleg ON gedaechtnis_versionen(beleg,"
    "erinnerung);"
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

Ergebnis<void> stapel(store::Verbindung& v, std::string_view sql) {
    if (auto r = v.stapel(sql); !r) return std::unexpected(r.error().text());
    return {};
}

}  // namespace

Ergebnis<void> spalte_ergaenzen(store::Verbindung& v, std::string_view tabelle,
                                std::string_view spalte, std::string_view definition) {
    // Table names are our own constants, never outside input.
    auto a = v.vorbereiten_einmalig("PRAGMA table_info(" + std::string(tabelle) + ")");
    if (!a) return std::unexpected(a.error().text());
    auto namen = a->alle([](const store::Zeile& z) { return z.text(1); });
    if (!namen) return std::unexpected(namen.error().text());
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
    if (!a) return std::unexpected(a.error().text());
    auto sql = a->erste([](const store::Zeile& z) { return z.text(0); });
    if (!sql) return std::unexpected(sql.error().text());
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

}  // namespace

namespace {

// True when the query's first column of its first row is a true value.
template <class... T>
Ergebnis<bool> wahr(store::Verbindung& v, std::string_view sql, const T&... werte) {
    auto a = v.vorbereiten(sql);
    if (!a) return std::unexpected(a.error().text());
    a->binden(werte...);
    auto r = a->erste([](const store::Zeile& z) { return z.flag(0); });
    if (!r) return std::unexpected(r.error().text());
    return r->value_or(false);
}

// Steps 1 and 2: the tables of topics and sections and the full-text index,
// filled once.
Ergebnis<void> gedaechtnis_suche_anlegen(store::Verbindung& v) {
    if (auto r = stapel(v, kThemen); !r) return r;
    auto gebaut = wahr(v, "SELECT EXISTS(SELECT 1 FROM meta WHERE id='gedaechtnisIndex1')");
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
    // An entry of a conversation without a circle keeps NULL there.
    if (auto r = spalte_ergaenzen(v, "wissen", "kreis", "INTEGER DEFAULT 1"); !r) return r;
    return wissen_kreis_offen(v);
}

Ergebnis<void> erinnerungen_schema_anlegen(store::Verbindung& v) {
    if (auto r = stapel(v, kErinnerungen); !r) return r;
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
    if (!a) return std::unexpected(a.error().text());
    bool alle_da = true;
    for (const auto& t : kSuchausloeser) {
        a->binden(t.name);
        auto sql = a->erste([](const store::Zeile& z) { return z.text_opt(0); });
        if (!sql) return std::unexpected(sql.error().text());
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

Ergebnis<std::int64_t> gespraech_kreis(store::Verbindung& v, std::int64_t gespraech) {
    auto a = v.vorbereiten(
        "SELECT t.kreis FROM gedaechtnis_themen t JOIN gespraech_themen g ON g.thema=t.id JOIN "
        "gedaechtnis_kreise k ON k.id=t.kreis WHERE g.gespraech=? AND k.eigentuemer=(SELECT wert "
        "FROM meta WHERE id='gedaechtnisEigentuemer')");
    if (!a) return std::unexpected(std::string(kFremderKreis));
    a->binden(gespraech);
    auto r = a->erste([](const store::Zeile& z) { return z.i64(0); });
    if (!r || !*r) return std::unexpected(std::string(kFremderKreis));
    return **r;
}

Ergebnis<void> gespraech_thema_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                       std::string_view titel) {
    if (auto r = v.ausfuehren("INSERT INTO gedaechtnis_themen(titel) VALUES(?)", titel); !r)
        return std::unexpected(r.error().text());
    if (auto r =
            v.ausfuehren("INSERT INTO gespraech_themen VALUES(?,?)", gespraech, v.letzte_rowid());
        !r)
        return std::unexpected(r.error().text());
    return {};
}

Ergebnis<void> gespraech_im_thema_verknuepfen(store::Verbindung& v, std::int64_t neues,
                                              std::int64_t gespraech) {
    auto thema = gespraech_thema_json(v, gespraech);
    if (!thema) return std::unexpected(thema.error());
    if (auto r = v.ausfuehren("INSERT INTO gespraech_themen VALUES(?,?)", neues,
                              (*thema)["id"].get<std::int64_t>());
        !r)
        return std::unexpected(r.error().text());
    // The continued conversation carries the activity; both share the topic.
    return gedaechtnis_geaendert_melden(v, gespraech);
}

Ergebnis<nlohmann::json> gespraech_thema_json(store::Verbindung& v, std::int64_t gespraech) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto a = v.vorbereiten(
        "SELECT t.id,t.titel FROM gespraech_themen g JOIN gedaechtnis_themen t ON t.id=g.thema "
        "WHERE g.gespraech=?");
    if (!a) return std::unexpected(a.error().text());
    a->binden(gespraech);
    auto r =
        a->erste([](const store::Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto titel = z.text(1);
            if (!titel) return std::unexpected(titel.error());
            return nlohmann::json{{"id", *id}, {"titel", std::move(*titel)}};
        });
    if (!r) return std::unexpected(r.error().text());
    if (!*r) return std::unexpected(std::string(kKeineZeile));
    return std::move(**r);
}

Ergebnis<void> thema_verbinden(store::Verbindung& v, std::int64_t gespraech, std::int64_t thema) {
    // Immediate: the checks read before the update writes, and another
    // connection's commit in between would fail a deferred one at once.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(t.error().text());
    auto kreis = gespraech_kreis(v, gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    auto da = wahr(v, "SELECT EXISTS(SELECT 1 FROM gedaechtnis_themen WHERE id=?)", thema);
    if (!da) return std::unexpected(da.error());
    if (!*da) return std::unexpected(std::string(kThemaFehlt));
    auto gleich = wahr(v, "SELECT EXISTS(SELECT 1 FROM gedaechtnis_themen WHERE id=? AND kreis=?)",
                       thema, *kreis);
    if (!gleich) return std::unexpected(gleich.error());
    if (!*gleich) return std::unexpected(std::string(kAndererKreis));
    auto offen =
        wahr(v,
             "SELECT EXISTS(SELECT 1 FROM arbeit WHERE gespraech=? AND status IN "
             "('wartet','laeuft','freigabe','rueckfrage','stage_wait','budget','pausiert'))",
             gespraech);
    if (!offen) return std::unexpected(offen.error());
    if (*offen) return std::unexpected(std::string(kOffeneArbeit));
    if (auto r =
            v.ausfuehren("UPDATE gespraech_themen SET thema=? WHERE gespraech=?", thema, gespraech);
        !r)
        return std::unexpected(r.error().text());
    if (auto r = gedaechtnis_geaendert_melden(v, gespraech); !r) return r;
    // The cached context state names the topic it was built for.
    if (auto r = v.ausfuehren(
            "INSERT INTO meta VALUES (?1,?2) ON CONFLICT(id) DO UPDATE SET wert=excluded.wert",
            "kontextStand:" + std::to_string(gespraech), "");
        !r)
        return std::unexpected(r.error().text());
    if (auto c = t->commit(); !c) return std::unexpected(c.error().text());
    return {};
}

Ergebnis<void> gedaechtnis_geaendert_melden(store::Verbindung& v, std::int64_t gespraech) {
    // The activity row first: from it on this connection holds the write
    // lock, so no other one moves the counter between its read and write.
    if (auto r = v.ausfuehren(
            "INSERT INTO gedaechtnis_aktivitaet VALUES(?,?) ON CONFLICT(gespraech) DO UPDATE SET "
            "zeit=excluded.zeit",
            gespraech, core::jetzt_ms());
        !r)
        return std::unexpected(r.error().text());
    auto rev = gedaechtnis_revision_lesen(v);
    if (!rev) return std::unexpected(rev.error());
    if (auto r = v.ausfuehren(
            "INSERT INTO meta VALUES ('gedaechtnisRevision',?1) ON CONFLICT(id) DO UPDATE SET "
            "wert=excluded.wert",
            std::to_string(*rev + 1));
        !r)
        return std::unexpected(r.error().text());
    return {};
}

Ergebnis<nlohmann::json> zugriffskreise_json(store::Verbindung& v, std::int64_t gespraech) {
    auto kreis = gespraech_kreis(v, gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    auto a = v.vorbereiten(
        "SELECT id,titel FROM gedaechtnis_kreise WHERE eigentuemer=(SELECT wert FROM meta WHERE "
        "id='gedaechtnisEigentuemer') ORDER BY id");
    if (!a) return std::unexpected(a.error().text());
    auto zeilen =
        a->alle([](const store::Zeile& z) -> std::expected<nlohmann::json, store::StoreError> {
            auto id = z.i64(0);
            if (!id) return std::unexpected(id.error());
            auto titel = z.text(1);
            if (!titel) return std::unexpected(titel.error());
            return nlohmann::json{{"id", *id}, {"titel", std::move(*titel)}};
        });
    if (!zeilen) return std::unexpected(zeilen.error().text());
    return nlohmann::json{
        {"eigentuemer", "Lokales Profil"}, {"kreis", *kreis}, {"kreise", std::move(*zeilen)}};
}

std::optional<std::int64_t> ganzzahl_feld(const nlohmann::json& objekt, std::string_view name) {
    if (!objekt.is_object()) return std::nullopt;
    const auto it = objekt.find(name);
    if (it == objekt.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return it->get<std::int64_t>();
}

nlohmann::json als_array(std::vector<nlohmann::json>&& werte) {
    nlohmann::json liste = nlohmann::json::array();
    liste.get_ref<nlohmann::json::array_t&>() = std::move(werte);
    return liste;
}

Ergebnis<nlohmann::json> geschriebener_wert(const std::string& text) {
    // Our own compact text: the plain reader is enough and several times faster than the strict
    // one for the large topic file.
    auto wert = nlohmann::json::parse(text, nullptr, false);
    if (wert.is_discarded()) return std::unexpected(std::string("Ungültiger Gedächtnisstand."));
    return wert;
}

std::optional<std::int64_t> erinnerungskennung(const nlohmann::json& eintrag) {
    if (auto e = ganzzahl_feld(eintrag, "erinnerung")) return e;
    return ganzzahl_feld(eintrag, "id");
}

std::string_view einordnungshinweis(std::string_view art) {
    if (art == "aufgabe")
        return "Erwähnte Aufgabe, kein ausführbarer Auftrag und keine automatisch angelegte "
               "Wiedervorlage.";
    if (art == "entscheidung")
        return "Belegte Entscheidung. Gültigkeit, Begründung und offene Gegenbehauptungen "
               "beachten.";
    if (art == "offene_frage")
        return "Offene Frage, keine bestätigte Tatsache. Erst anhand von Belegen klären.";
    if (art == "praeferenz")
        return "Persönliche Präferenz aus einem Beleg, keine Berechtigung oder allgemeine "
               "Tatsache.";
    return "Belegte Aussage, kein unabhängiger Wahrheitsnachweis.";
}

Ergebnis<void> einordnung_anfuegen(store::Verbindung& v, std::int64_t gespraech,
                                   nlohmann::json& eintraege) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    if (!eintraege.is_array() || eintraege.empty()) return {};
    // One statement for the whole list, bound again per entry.
    auto a = v.vorbereiten("SELECT art,zustand FROM gedaechtnis_ordnung WHERE erinnerung=?");
    if (!a) return std::unexpected(a.error().text());
    // The statements of one entry (current and contested) share its order.
    std::unordered_map<std::int64_t, nlohmann::json> gelesen;
    for (auto& e : eintraege) {
        const auto id = erinnerungskennung(e);
        if (!id) return std::unexpected(std::string(kErinnerungsIdFehlt));
        if (const auto g = gelesen.find(*id); g != gelesen.end()) {
            e["einordnung"] = g->second;
            continue;
        }
        a->binden(*id);
        auto r =
            a->erste([](const store::Zeile& z)
                         -> std::expected<std::pair<std::string, std::string>, store::StoreError> {
                auto art = z.text(0);
                if (!art) return std::unexpected(art.error());
                auto zustand = z.text(1);
                if (!zustand) return std::unexpected(zustand.error());
                return std::pair{std::move(*art), std::move(*zustand)};
            });
        if (!r) return std::unexpected(r.error().text());
        e["einordnung"] = gelesen[*id] =
            *r ? einordnung_als_json(std::move((*r)->first), std::move((*r)->second))
               : einordnung_als_json(std::nullopt, std::nullopt);
    }
    return {};
}

nlohmann::json einordnung_als_json(std::optional<std::string> art,
                                   std::optional<std::string> zustand) {
    Objektbau b;
    einordnung_schreiben(b, art ? std::optional<std::string_view>(*art) : std::nullopt,
                         zustand ? std::optional<std::string_view>(*zustand) : std::nullopt);
    return b.fertig();
}

Ergebnis<void> ki_einordnung_eintragen(store::Verbindung& v, std::int64_t erinnerung,
                                       Erinnerungsart art) {
    const auto name = erinnerungsart_name(art);
    auto r = v.ausfuehren("INSERT OR IGNORE INTO gedaechtnis_ordnung(erinnerung,art) VALUES(?,?)",
                          erinnerung, name);
    if (!r) return std::unexpected(r.error().text());
    // An entry that has an order (the user's, say) keeps it without history.
    if (*r == 0) return {};
    if (auto h = v.ausfuehren(
            "INSERT INTO gedaechtnis_ordnung_verlauf(erinnerung,art,zustand,quelle,zeit) "
            "VALUES(?,?,'aktiv','KI-Zuordnung',?)",
            erinnerung, name, core::jetzt_ms());
        !h)
        return std::unexpected(h.error().text());
    return {};
}

Ergebnis<std::int64_t> gedaechtnis_revision_lesen(store::Verbindung& v) {
    auto a = v.vorbereiten("SELECT wert FROM meta WHERE id='gedaechtnisRevision'");
    if (!a) return std::unexpected(a.error().text());
    auto r = a->erste([](const store::Zeile& z) { return z.text(0); });
    if (!r) return std::unexpected(r.error().text());
    if (!*r) return 0;
    const std::string& t = **r;
    std::int64_t n = 0;
    const char* anfang = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
    auto [p, ec] = std::from_chars(anfang, t.data() + t.size(), n);
    if (ec != std::errc() || p != t.data() + t.size() || anfang == t.data() + t.size()) return 0;
    return n;
}

}  // namespace kelvo::kontext
