// Search by meaning against the scripted embeddings endpoint on loopback: the
// vector cache built 32 statements at a time, the fused ranking, the usage
// booked per call and every failure of the endpoint falling back to words.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "agent/einbett_testserver.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/modellschluessel.hpp"
#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_gedaechtnis.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {
namespace {

using agent::EinbettTestserver;
using nlohmann::json;

// The two memories of the fixture and 38 more, one statement each.
struct Vierzig : test::Faeden {
    EinbettTestserver server{4};
    std::vector<std::array<std::int64_t, 2>> gebucht;  // (input, output) per call
    Vierzig() {
        for (int i = 3; i <= 40; ++i) {
            const auto n =
                std::to_string(*nachricht_einfuegen(db, "nutzer", "Notiz " + std::to_string(i), i));
            const auto s = std::to_string(i);
            sql("INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
                "VALUES(" +
                s + ",1,2,'k" + s + "'," + s +
                ");"
                "INSERT INTO "
                "gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
                "VALUES(" +
                s + "," + s + ",1,'Notiz " + s + "'," + n + ",'Notiz','Nutzer'," + s +
                ");"
                "INSERT INTO gedaechtnis_zuordnung VALUES(" +
                n + ",2,0.5)");
        }
    }
    Suchzugang zugang(std::chrono::nanoseconds zeitlimit = agent::einbett_zeitlimit) {
        Suchzugang z;
        z.gespraech = 1;
        z.klient = agent::einbetter_neu(server.basis(), "e5", std::nullopt, zeitlimit);
        z.raum = suchraum(server.basis(), "e5");
        z.verbrauch_buchen = [this](std::optional<std::int64_t> g, std::string_view modell,
                                    std::uint32_t ein, std::uint32_t aus) {
            EXPECT_EQ(g, 1);
            EXPECT_EQ(modell, "e5");
            gebucht.push_back({ein, aus});
        };
        return z;
    }
    json suchen(const Suchzugang& z, std::string_view frage = "Notiz Budget") {
        auto r = gedaechtnis_suchen(db, frage, &z);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : json();
    }
};

TEST(Bedeutungssuche, HybridBautDenZwischenspeicherAuf) {
    Vierzig a;
    const auto z = a.zugang();
    auto r = a.suchen(z);
    EXPECT_EQ(r["modus"], "hybrid");
    EXPECT_EQ(r["indexiert"], 32);
    EXPECT_EQ(r["gesamt"], 40);
    EXPECT_EQ(
        r["suchHinweis"],
        "Bedeutungs- und Wortsuche: 32 von 40 aktiven Aussagen indexiert. Pro Suche werden bis "
        "zu 32 weitere Aussagen aufgebaut. Originalnachrichten werden ergänzend nach Wörtern "
        "durchsucht.");
    EXPECT_EQ(r["erinnerungen"].size(), 12u);
    // The query and one batch of 32, each booked with the endpoint's 3 tokens per text.
    EXPECT_EQ(a.gebucht, (std::vector<std::array<std::int64_t, 2>>{{3, 0}, {96, 0}}));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_vektoren WHERE raum='" + z.raum +
                     "' AND breite=4"),
              32);
    r = a.suchen(z);
    EXPECT_EQ(r["indexiert"], 40);
    EXPECT_EQ(a.server.anfragen().size(), 4u);
    r = a.suchen(z);
    EXPECT_EQ(a.server.anfragen().size(), 5u);  // everything cached: the query alone
    // A changed statement is embedded again and replaces its row.
    a.sql("UPDATE gedaechtnis_versionen SET text='Budget 200' WHERE id=1");
    r = a.suchen(z);
    EXPECT_EQ(r["indexiert"], 40);
    EXPECT_EQ(nlohmann::json::parse(a.server.anfragen().back().body)["input"].size(), 1u);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_vektoren"), 40);
}

// Meaning and words agree on the one statement about the budget; the others are no nearer to
// the query than 0.2 and hold none of its words.
TEST(Bedeutungssuche, FusionNimmtNurTrefferAuf) {
    Vierzig a;
    a.server.antworten([](const json& anfrage, httplib::Response& res) {
        json data = json::array();
        for (std::size_t i = 0; i < anfrage["input"].size(); ++i) {
            const bool budget =
                anfrage["input"][i].get<std::string>().find("Budget") != std::string::npos;
            data.push_back(
                {{"index", i}, {"embedding", budget ? json{1, 0, 0, 0} : json{0.2, 1, 0, 0}}});
        }
        res.set_content(json{{"data", data}}.dump(), "application/json");
    });
    const auto r = a.suchen(a.zugang(), "Budget");
    EXPECT_EQ(r["modus"], "hybrid");
    ASSERT_EQ(r["erinnerungen"].size(), 1u);
    EXPECT_EQ(r["erinnerungen"][0]["erinnerung"], 1);
    EXPECT_EQ(r["erinnerungen"][0]["zusammenhang"].size(), 1u);
}

// The fused ranking as it was first written: every listed statement as JSON in turn, its cached
// vector read alone; only for a search that finds every vector cached.
json hybrid_ueber_die_liste(Vierzig& a, const Suchzugang& z, std::string_view frage) {
    const auto alle = *kontext::erinnerungen_des_themas(a.db.verbindung, 1);
    const auto woerter = kontext::suchbegriffe(frage);
    const auto enthaelt = [&](const json& s) {
        const auto text = core::klein(aussage_suchtext(s));
        return std::ranges::any_of(
            woerter, [&](const std::string& w) { return text.find(w) != std::string::npos; });
    };
    const auto q = suchzugang_einbetten(z, std::vector<std::string>{std::string(frage)});
    EXPECT_TRUE(q);
    const auto anfrage = *einbettung_normieren((*q)[0]);
    std::vector<double> wert(alle.size(), 0.0);
    std::vector<bool> bewertet(alle.size(), false);
    std::size_t j = 0;
    for (std::size_t p = 0; p < alle.size(); ++p)
        if (enthaelt(alle[p])) {
            wert[p] += 1.0 / (60.0 + static_cast<double>(j++));
            bewertet[p] = true;
        }
    std::vector<std::pair<std::size_t, double>> nah;
    for (std::size_t p = 0; p < alle.size(); ++p) {
        auto gelesen = a.db.verbindung.vorbereiten_einmalig(
            "SELECT vektor FROM gedaechtnis_vektoren WHERE raum=? AND version=? AND hash=? AND "
            "breite=?");
        gelesen->binden(z.raum, alle[p]["version"].get<std::int64_t>(),
                        core::sha256_hex(aussage_suchtext(alle[p])),
                        static_cast<std::int64_t>(anfrage.size()));
        const auto text = *gelesen->erste([](const store::Zeile& r) { return r.text(0); });
        EXPECT_TRUE(text) << "nicht zwischengespeichert: " << alle[p];
        const auto vektor = gespeicherte_einbettung(text.value_or(""), anfrage.size());
        if (!vektor) continue;
        double summe = -0.0;
        for (std::size_t i = 0; i < anfrage.size(); ++i)
            summe += static_cast<double>(anfrage[i]) * static_cast<double>((*vektor)[i]);
        if (summe > 0.2) nah.emplace_back(p, summe);
    }
    std::ranges::stable_sort(nah, [](const auto& x, const auto& y) {
        return std::strong_order(x.second, y.second) > 0;
    });
    for (std::size_t k = 0; k < nah.size(); ++k) {
        wert[nah[k].first] += 1.0 / (60.0 + static_cast<double>(k));
        bewertet[nah[k].first] = true;
    }
    std::vector<std::size_t> folge;
    for (std::size_t p = 0; p < alle.size(); ++p)
        if (bewertet[p]) folge.push_back(p);
    std::ranges::stable_sort(folge, [&](std::size_t x, std::size_t y) {
        return std::strong_order(wert[x], wert[y]) > 0;
    });
    if (folge.size() > 12) folge.resize(12);
    json treffer = json::array();
    for (const auto p : folge) {
        json t = alle[p];
        t["zusammenhang"] = json::array();
        for (const auto& andere : alle)
            if (andere["erinnerung"] == t["erinnerung"]) t["zusammenhang"].push_back(andere);
        treffer.push_back(std::move(t));
    }
    return treffer;
}

// The hybrid search reads the statements' texts and their vectors in one pass and builds JSON
// only for its hits: it must find what weighing every listed statement found, in that order,
// with equal vectors, a contested entry's two versions, locked and changed statements.
TEST(Bedeutungssuche, HybridFindetWasDieGanzeListeFand) {
    Vierzig a;
    a.sql(
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell,gesperrt) "
        "VALUES(41,1,2,'gleich/a',41,0),(42,1,2,'gleich/b',42,0),(43,1,1,'gesperrt',43,1);"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "SELECT 41,41,1,'Notiz gleich',max(id),'Notiz','Nutzer',41 FROM nachrichten;"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "SELECT 42,42,1,'Notiz gleich',max(id),'Notiz','Nutzer',42 FROM nachrichten;"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "SELECT 43,43,1,'Notiz Budget gesperrt',max(id),'Notiz','Nutzer',43 FROM nachrichten;"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "SELECT 44,3,2,'Notiz 3 Budget neu',max(id),'Notiz','Nutzer',44 FROM nachrichten;"
        "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,zeit) VALUES(3,3,44,'x',0)");
    const auto z = a.zugang();
    const auto alles_zwischengespeichert = [&] {
        for (int i = 0; i < 3; ++i) a.suchen(z);
    };
    alles_zwischengespeichert();
    const char* fragen[] = {"Notiz Budget", "Rom", "gleich notiz", "xyz nichts", "Notiz 3"};
    for (const char* frage : fragen) {
        const auto r = a.suchen(z, frage);
        EXPECT_EQ(r["modus"], "hybrid") << frage;
        EXPECT_EQ(r["indexiert"], 43) << frage;
        EXPECT_EQ(r["erinnerungen"], hybrid_ueber_die_liste(a, z, frage)) << frage;
    }
    // A changed text is embedded again by the search; then both weigh the new vector.
    a.sql("UPDATE gedaechtnis_versionen SET text='Rom Budget' WHERE id=7");
    alles_zwischengespeichert();
    for (const char* frage : fragen)
        EXPECT_EQ(a.suchen(z, frage)["erinnerungen"], hybrid_ueber_die_liste(a, z, frage)) << frage;
    // A space holding far more vectors than the topic has statements: each version looked up.
    a.sql(
        "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i+1 FROM n WHERE i<1400) INSERT "
        "INTO gedaechtnis_vektoren SELECT '" +
        z.raum + "',i,'x',4,'[1.0,0.0,0.0,0.0]' FROM n");
    for (const char* frage : fragen) {
        const auto r = a.suchen(z, frage);
        EXPECT_EQ(r["indexiert"], 43) << frage;
        EXPECT_EQ(r["erinnerungen"], hybrid_ueber_die_liste(a, z, frage)) << frage;
    }
}

// The vectors read from the stored texts are kept for the next search, on any connection to the
// file: a stored vector replaced, changed in place or deleted and written again under the same
// rowid, and a statement changed or deleted, through this connection or another one, must be
// weighed at once as the stored rows say.
TEST(Bedeutungssuche, GemerkteVektorenFolgenJederAenderung) {
    struct Fall {
        const char* name;
        const char* sql;  // $v the version, $r the space, $h its hash, $t the new vector's text
        bool gleiche_zeile = false;
        const char* vorab = "";  // before the vectors are kept
    };
    const Fall faelle[] = {
        {"ersetzt", "INSERT OR REPLACE INTO gedaechtnis_vektoren VALUES('$r',$v,'$h',4,'$t')"},
        {"geändert", "UPDATE gedaechtnis_vektoren SET vektor='$t' WHERE version=$v"},
        {"gelöscht und unter derselben rowid neu",
         "DELETE FROM gedaechtnis_vektoren WHERE version=$v;"
         "INSERT INTO gedaechtnis_vektoren VALUES('$r',$v,'$h',4,'$t')",
         true},
        {"Aussage geändert", "UPDATE gedaechtnis_versionen SET text='Ganz anders' WHERE id=$v"},
        {"Aussage gelöscht", "DELETE FROM gedaechtnis_versionen WHERE id=$v"},
        // The version's own text unchanged: its search text changes by the key or the thread.
        {"Schlüssel geändert",
         "UPDATE gedaechtnis_erinnerungen SET schluessel='ganz anders' WHERE id=(SELECT "
         "erinnerung FROM gedaechtnis_versionen WHERE id=$v)"},
        {"in einen anderen Faden",
         "UPDATE gedaechtnis_erinnerungen SET faden=(SELECT min(id) FROM gedaechtnis_faeden WHERE "
         "id<>faden) WHERE id=(SELECT erinnerung FROM gedaechtnis_versionen WHERE id=$v)"},
        {"geändert, nachdem die Marke gelöscht wurde",
         "UPDATE gedaechtnis_vektoren SET vektor='$t' WHERE version=$v", true,
         "DELETE FROM meta WHERE id='gedaechtnisVektorStand'"},
    };
    const std::string frage = "xyz nichts";
    for (const auto& f : faelle)
        for (const bool andere_verbindung : {false, true}) {
            const auto name =
                std::string(f.name) + (andere_verbindung ? ", andere Verbindung" : "");
            Vierzig a;
            const auto z = a.zugang();
            for (int i = 0; i < 3; ++i) a.suchen(z, frage);
            // The first hit by meaning alone, its stored row moved behind all others unchanged.
            const auto v = a.suchen(z, frage)["erinnerungen"].at(0)["version"].get<std::int64_t>();
            const auto s = std::to_string(v);
            if (*f.vorab) a.sql(f.vorab);
            a.sql(
                "INSERT OR REPLACE INTO gedaechtnis_vektoren SELECT raum,version,hash,breite,"
                "vektor FROM gedaechtnis_vektoren WHERE version=" +
                s);
            const auto vorher = a.suchen(z, frage)["erinnerungen"];
            const auto rowid = a.zahl("SELECT rowid FROM gedaechtnis_vektoren WHERE version=" + s);
            ASSERT_EQ(rowid, a.zahl("SELECT max(rowid) FROM gedaechtnis_vektoren")) << name;

            // The query's vector turned round: no longer near the query.
            const auto q = einbettung_normieren(EinbettTestserver::vektor_fuer(frage, 4));
            ASSERT_TRUE(q);
            json gegen = json::array();
            for (const float x : *q) gegen.push_back(-static_cast<double>(x));
            std::string sql = f.sql;
            const std::pair<std::string, std::string> ersetzen[] = {
                {"$v", s},
                {"$r", z.raum},
                {"$h", a.text("SELECT hash FROM gedaechtnis_vektoren WHERE version=" + s)},
                {"$t", gegen.dump()}};
            for (const auto& [marke, wert] : ersetzen)
                for (auto p = sql.find(marke); p != std::string::npos; p = sql.find(marke))
                    sql.replace(p, marke.size(), wert);
            if (andere_verbindung) {
                auto andere = a.oeffnen();
                ASSERT_TRUE(andere.verbindung.stapel(sql)) << name;
            } else {
                a.sql(sql);
            }
            if (f.gleiche_zeile) {
                EXPECT_EQ(a.zahl("SELECT rowid FROM gedaechtnis_vektoren WHERE version=" + s),
                          rowid)
                    << name;
            }

            const auto nachher = a.suchen(z, frage)["erinnerungen"];
            EXPECT_NE(nachher, vorher) << name;
            EXPECT_EQ(nachher, hybrid_ueber_die_liste(a, z, frage)) << name;
        }
}

// An older copy of the file put back has the owner and vector marks of the kept rows, and its
// next new row the rowid a row of another text had before.
TEST(Bedeutungssuche, GemerkteVektorenNachEinerZurueckgelegtenKopie) {
    Vierzig a;
    const auto z = a.zugang();
    const std::string frage = "xyz nichts";
    for (int i = 0; i < 3; ++i) a.suchen(z, frage);
    const auto kopie = a.ordner.pfad() / "kopie.db";
    a.sql("VACUUM INTO '" + kopie.string() + "'");
    // Statement 5's row written again with the query's own vector, read and kept.
    const auto q = einbettung_normieren(EinbettTestserver::vektor_fuer(frage, 4));
    ASSERT_TRUE(q);
    a.sql("INSERT OR REPLACE INTO gedaechtnis_vektoren SELECT raum,version,hash,breite,'" +
          json(*q).dump() + "' FROM gedaechtnis_vektoren WHERE version=5");
    const auto rowid = a.zahl("SELECT rowid FROM gedaechtnis_vektoren WHERE version=5");
    ASSERT_EQ(a.suchen(z, frage)["erinnerungen"].at(0)["version"], 5);

    { auto weg = std::move(a.db); }
    const auto datei = a.ordner.pfad() / "mitarbeiter.db";
    for (const char* rest : {"-wal", "-shm"}) std::filesystem::remove(datei.string() + rest);
    std::filesystem::copy_file(kopie, datei, std::filesystem::copy_options::overwrite_existing);
    a.db = a.oeffnen();
    // Changed in the copy: embedded again, its row takes the same rowid under another hash.
    a.sql("UPDATE gedaechtnis_versionen SET text='Reise 300' WHERE id=5");
    a.suchen(z, frage);
    ASSERT_EQ(a.zahl("SELECT rowid FROM gedaechtnis_vektoren WHERE version=5"), rowid);
    EXPECT_EQ(a.suchen(z, frage)["erinnerungen"], hybrid_ueber_die_liste(a, z, frage));
}

TEST(Bedeutungssuche, FehlerDesModellsBleibenBeiDerWortsuche) {
    struct Fall {
        const char* name;
        EinbettTestserver::Antwort antwort;
        std::string_view hinweis;
        std::vector<std::array<std::int64_t, 2>> gebucht;
    };
    const auto null_vektoren = [](const json& anfrage, httplib::Response& res) {
        auto j = EinbettTestserver::vektoren_fuer(anfrage, 4);
        for (auto& d : j["data"]) d["embedding"] = {0, 0, 0, 0};
        res.set_content(j.dump(), "application/json");
    };
    // The query is answered with width 4, the batch with width 3.
    const auto andere_breite = [](const json& anfrage, httplib::Response& res) {
        const auto breite = anfrage["input"].size() == 1 ? 4 : 3;
        res.set_content(EinbettTestserver::vektoren_fuer(anfrage, breite).dump(),
                        "application/json");
    };
    const Fall faelle[] = {
        {"500",
         EinbettTestserver::mit_status(500, R"({"error":"kaputt"})"),
         kEinbettungNichtVerfuegbar,
         {{0, 0}}},
        // The client itself refuses an answer short of vectors; its usage is still booked.
        {"zu wenige", EinbettTestserver::zu_wenige(4, 1), kEinbettungNichtVerfuegbar, {{3, 0}}},
        {"null", null_vektoren, kVektorLeer, {{3, 0}}},
        {"breite", andere_breite, kDimensionGeaendert, {{3, 0}, {96, 0}}},
    };
    for (const auto& f : faelle) {
        Vierzig a;
        a.server.antworten(f.antwort);
        const auto r = a.suchen(a.zugang());
        EXPECT_EQ(r["modus"], "wortsuche") << f.name;
        EXPECT_EQ(r["suchHinweis"], f.hinweis) << f.name;
        EXPECT_EQ(r["indexiert"], 0) << f.name;
        EXPECT_EQ(r["erinnerungen"].size(), 12u) << f.name;  // the word hits stay
        EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_vektoren"), 0) << f.name;
        EXPECT_EQ(a.gebucht, f.gebucht) << f.name;
    }
}

// The query is embedded while the archive is searched by words: only for a topic with statements,
// and a request once sent is booked even when the search then fails.
TEST(Bedeutungssuche, FrageNurMitAussagenUndImmerGebucht) {
    struct Fall {
        const char* name;
        const char* sql;
        bool gelingt;
        std::vector<std::array<std::int64_t, 2>> gebucht;
    };
    const Fall faelle[] = {
        {"keine Aussage", "UPDATE gedaechtnis_erinnerungen SET gesperrt=1", true, {}},
        {"Wortsuche der Nachrichten scheitert", "DROP TABLE gedaechtnis_suche", false, {{3, 0}}},
    };
    for (const auto& f : faelle) {
        Vierzig a;
        a.sql(f.sql);
        const auto z = a.zugang();
        const auto r = gedaechtnis_suchen(a.db, "Notiz Budget", &z);
        EXPECT_EQ(r.has_value(), f.gelingt) << f.name;
        if (r) {
            EXPECT_EQ((*r)["indexiert"], 0) << f.name;
        }
        EXPECT_EQ(a.server.anfragen().size(), f.gebucht.size()) << f.name;
        EXPECT_EQ(a.gebucht, f.gebucht) << f.name;
    }
}

TEST(Bedeutungssuche, StillstandUndAbgeschalteteSuche) {
    Vierzig a;
    a.server.antworten(EinbettTestserver::langsam(std::chrono::seconds(3), 4));
    auto r = a.suchen(a.zugang(std::chrono::milliseconds(200)));
    EXPECT_EQ(r["suchHinweis"], kEinbettungNichtVerfuegbar);
    EXPECT_EQ(a.gebucht, (std::vector<std::array<std::int64_t, 2>>{{0, 0}}));

    auto e = *gespeicherte_einstellungen_laden(a.db);
    e.kontext.semantischeSuche = false;
    // Stored as the save writes it: the switch alone matters here.
    ASSERT_TRUE(meta_schreiben(a.db, "einstellungen", core::json::to_json(e)));
    const auto vorher = a.server.anfragen().size();
    r = a.suchen(a.zugang());
    EXPECT_EQ(r["modus"], "wortsuche");
    EXPECT_EQ(r["suchHinweis"], kBedeutungssucheAus);
    EXPECT_EQ(a.server.anfragen().size(), vorher);
}

// The access from the core's settings and the key in gnome-keyring's Secret Service.
TEST(Suchzugang, AusKernUndSchluesselbund) {
    ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
    Vierzig a;
    auto k = app::kern_oeffnen(a.ordner.pfad());
    ASSERT_TRUE(k) << k.error().text();
    app::Betrieb b;
    b.datenordner = a.ordner.pfad();
    b.kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*k));
    const auto meta = [&](const char* schluessel, const std::string& wert) {
        ASSERT_TRUE(
            store::store_set_meta((*b.kern->sperren())->api.haupt.speicher, schluessel, wert));
    };
    auto bund = platform::schluesselbund_secret_service();
    ASSERT_TRUE(app::modellschluessel_schreiben(app::modell_ablage(bund), std::nullopt));

    meta("llm_url", a.server.basis() + "//");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(suchzugang_laden(b, bund)));
    meta("llm_einbett_modell", "  ");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(suchzugang_laden(b, bund)));
    meta("llm_einbett_modell", "e5");
    auto ohne = suchzugang_laden(b, bund);
    ASSERT_TRUE(std::holds_alternative<Suchzugang>(ohne));
    EXPECT_FALSE(std::get<Suchzugang>(ohne).klient.schluessel);

    ASSERT_TRUE(app::modellschluessel_schreiben(app::modell_ablage(bund), "geheim"));
    auto mit = suchzugang_laden(b, bund);
    ASSERT_TRUE(std::holds_alternative<Suchzugang>(mit));
    auto& z = std::get<Suchzugang>(mit);
    EXPECT_EQ(z.klient.basis, a.server.basis());
    EXPECT_EQ(z.raum, suchraum(a.server.basis(), "e5"));
    z.gespraech = 1;
    EXPECT_EQ(a.suchen(z)["modus"], "hybrid");
    EXPECT_EQ(a.server.anfragen().at(0).authorization, "Bearer geheim");
    // Off loopback over plain http the key is never sent: words only.
    z.klient =
        agent::einbetter_neu("http://192.0.2.1/v1", "e5", "geheim", agent::einbett_zeitlimit);
    EXPECT_EQ(a.suchen(z)["suchHinweis"], kEinbettungNichtVerfuegbar);

    {
        auto gehalten = b.kern->sperren();
        ASSERT_TRUE(gehalten);
        EXPECT_EQ(std::get<std::string>(suchzugang_laden(b, bund)), kModellBelegt);
    }
    auto kaputt = std::make_shared<platform::SchluesselbundImSpeicher>();
    kaputt->stoerung_setzen(platform::SchluesselbundFehler::Art::nicht_verfuegbar);
    EXPECT_EQ(std::get<std::string>(suchzugang_laden(b, kaputt)), kModellschluesselUnlesbar);
    ASSERT_TRUE(app::modellschluessel_schreiben(app::modell_ablage(bund), std::nullopt));
}

TEST(Bedeutungssuche, RaumUndNormierung) {
    EXPECT_EQ(suchraum("http://h/v1/", "e5"), suchraum("http://h/v1", "e5"));
    EXPECT_EQ(suchraum("http://h/v1///", "e5"), suchraum("http://h/v1", "e5"));
    EXPECT_NE(suchraum("http://h//v1", "e5"), suchraum("http://h/v1", "e5"));
    EXPECT_NE(suchraum("http://h/v1", "e5 "), suchraum("http://h/v1", "e5"));
    // SHA-256 of "http://h/v1\ne5\ngedaechtnis-v1", by Python's hashlib.
    EXPECT_EQ(suchraum("http://h/v1", "e5"),
              "ab1d40ed7eb26bb74c95460e90259117bab64985f8d6bd895dbac979a29d5523");

    const float inf = std::numeric_limits<float>::infinity();
    struct Fall {
        std::vector<float> ein;
        std::variant<std::vector<float>, std::string_view> aus;
    };
    const Fall faelle[] = {
        {{3, 4}, std::vector<float>{0.6f, 0.8f}},
        {{}, kVektorUngueltig},
        {{1, inf}, kVektorUngueltig},
        {{std::nanf("")}, kVektorUngueltig},
        {{0, 0}, kVektorLeer},
        {{1e-30f, 0}, std::vector<float>{1, 0}},
        {std::vector<float>(65'537, 1), kVektorUngueltig},
    };
    for (const auto& f : faelle) {
        const auto n = einbettung_normieren(f.ein);
        if (const auto* v = std::get_if<std::vector<float>>(&f.aus)) {
            ASSERT_TRUE(n) << n.error();
            EXPECT_EQ(*n, *v);
        } else {
            ASSERT_FALSE(n);
            EXPECT_EQ(n.error().text, std::get<std::string_view>(f.aus));
        }
    }
    EXPECT_TRUE(einbettung_normieren(std::vector<float>(65'536, 1)));
    EXPECT_EQ(aussage_suchtext({{"thema", "T"}, {"schluessel", 5}, {"text", "x"}}), "T\n\nx");
}

// Cached vectors are read straight when written as the search writes them, and by the JSON
// reader otherwise: both must give the same vector, or none.
TEST(Bedeutungssuche, GespeicherteVektorenWieDerJsonLeser) {
    const auto erwartet = [](std::string_view text,
                             std::size_t breite) -> std::optional<std::vector<float>> {
        const auto a = nlohmann::json::parse(text, nullptr, false);
        if (!a.is_array() || a.size() != breite) return std::nullopt;
        std::vector<float> v;
        for (const auto& x : a) {
            if (!x.is_number()) return std::nullopt;
            v.push_back(static_cast<float>(x.get<double>()));
        }
        auto n = einbettung_normieren(v);
        return n ? std::optional(std::move(*n)) : std::nullopt;
    };
    struct Fall {
        std::string_view text;
        std::size_t breite;
    };
    const Fall faelle[] = {
        {"[0.6,0.8]", 2},
        {"[0.1234567890123456789,-2.5e-3,7E+2,-0.0]", 4},
        {"[ 0.6 , 0.8 ]", 2},
        {"[3,4]", 2},
        {"[3.0,4]", 2},
        {"[0.6,0.8]", 3},
        {"[]", 1},
        {"[0.6,]", 1},
        {"[0.6", 1},
        {"[.5,0.5]", 2},
        {"[01.5,0.5]", 2},
        {"[1.,0.5]", 2},
        {"[1e,0.5]", 2},
        {"[1e400,0.5]", 2},
        {"[0.0,0.0]", 2},
        {"[\"0.5\",0.5]", 2},
        {"[0.5,0.5]x", 2},
        {"[0.5,0.5] ", 2},
        {"[[0.5],0.5]", 2},
        {"{}", 0},
        {"", 0},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(gespeicherte_einbettung(f.text, f.breite), erwartet(f.text, f.breite)) << f.text;
    std::string lang = "[";
    for (int i = 0; i < 256; ++i) lang += (i ? "," : "") + std::to_string(0.001 * (i - 128)) + "1";
    lang += "]";
    ASSERT_TRUE(erwartet(lang, 256));
    EXPECT_EQ(gespeicherte_einbettung(lang, 256), erwartet(lang, 256));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
