#include "mitarbeiter/kel_server/wissen.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/kel_server/testdata/test_kel_server.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr std::int64_t kJetzt = 1'000'000;

// An admissible entry; each case changes what it names.
json eintrag(std::int64_t id = 1) {
    return {
        {"erinnerung", id},
        {"version", 10 + id},
        {"aktuell", 10 + id},
        {"beleg", 4711},
        {"thema", " Reise "},
        {"schluessel", "Ziel"},
        {"text", " Rom im Mai "},
        {"widerspruch", false},
        {"pflege", {{"gueltigBis", nullptr}, {"erneutPruefen", false}, {"zustand", "aus_chat"}}},
        {"einordnung", {{"art", "ziel"}, {"zustand", "aktiv"}}}};
}

std::string grund(const json& e) {
    auto r = kel_wissenspakete_bilden(json::array({e}), "kelvo:u1:kreis:1", kJetzt);
    EXPECT_TRUE(r);
    if (r->accepted == 1) return "ok";
    return r->uebersprungen.begin()->first;
}

std::string wiederholt(const std::string& s, int n) {
    std::string aus;
    for (int i = 0; i < n; ++i) aus += s;
    return aus;
}

TEST(KelWissenspakete, JederEintragZaehltUnterGenauEinemGrund) {
    struct Fall {
        const char* name;
        std::function<void(json&)> aendern;
        const char* grund;
    };
    const std::vector<Fall> faelle = {
        {"zulässig", [](json&) {}, "ok"},
        {"erledigt", [](json& e) { e["einordnung"]["zustand"] = "erledigt"; }, "inactive"},
        {"gesperrt", [](json& e) { e["gesperrt"] = true; }, "inactive"},
        {"entfernt", [](json& e) { e["entfernt"] = true; }, "inactive"},
        {"gesperrt kein Wahrheitswert", [](json& e) { e["gesperrt"] = "ja"; }, "ok"},
        {"ältere Fassung vor Widerspruch",
         [](json& e) {
             e["version"] = 3;
             e["widerspruch"] = true;
         },
         "not_current"},
        {"Widerspruch vor erledigt",
         [](json& e) {
             e["widerspruch"] = true;
             e["einordnung"]["zustand"] = "erledigt";
         },
         "conflicted"},
        {"gültig bis jetzt", [](json& e) { e["pflege"]["gueltigBis"] = kJetzt; }, "expired"},
        {"gültig bis später", [](json& e) { e["pflege"]["gueltigBis"] = kJetzt + 1; }, "ok"},
        {"abgelaufen trotz Zukunft",
         [](json& e) {
             e["pflege"]["gueltigBis"] = kJetzt + 1;
             e["pflege"]["zustand"] = "abgelaufen";
         },
         "expired"},
        {"gültig bis fehlt", [](json& e) { e["pflege"].erase("gueltigBis"); }, "invalid"},
        {"erneut prüfen", [](json& e) { e["pflege"]["erneutPruefen"] = true; }, "needs_review"},
        {"Feld bestätigt", [](json& e) { e["pflege"]["zustand"] = "feld_bestaetigt"; }, "ok"},
        {"prüfen", [](json& e) { e["pflege"]["zustand"] = "pruefen"; }, "needs_review"},
        {"ohne Zustand", [](json& e) { e["pflege"].erase("zustand"); }, "needs_review"},
        {"Bruch", [](json& e) { e["version"] = 11.0; }, "invalid"},
        {"negativ", [](json& e) { e["beleg"] = -1; }, "invalid"},
        {"zu groß", [](json& e) { e["beleg"] = 9007199254740992ULL; }, "invalid"},
        {"größte Zahl", [](json& e) { e["beleg"] = 9007199254740991ULL; }, "ok"},
        {"Art unbekannt", [](json& e) { e["einordnung"]["art"] = "idee"; }, "invalid"},
        {"kein Objekt", [](json& e) { e = json::array(); }, "invalid"},
        {"Thema leer", [](json& e) { e["thema"] = "  "; }, "invalid"},
        {"Thema und Schlüssel je 256",
         [](json& e) {
             e["thema"] = std::string(256, 't');
             e["schluessel"] = std::string(256, 's');
         },
         "invalid"},
        {"Text 8000", [](json& e) { e["text"] = std::string(8000, 'x'); }, "ok"},
        {"Text 8001", [](json& e) { e["text"] = std::string(8001, 'x'); }, "invalid"},
        {"4000 Emoji", [](json& e) { e["text"] = wiederholt("😀", 4000); }, "ok"},
        {"4001 Emoji", [](json& e) { e["text"] = wiederholt("😀", 4001); }, "invalid"},
        {"Tab und Zeilenenden", [](json& e) { e["text"] = "a\tb\nc\r"; }, "ok"},
        {"Seitenvorschub", [](json& e) { e["text"] = "a\fb"; }, "invalid"},
        {"NUL im Thema", [](json& e) { e["thema"] = std::string("a\0b", 3); }, "invalid"},
        {"Bearer mit 16", [](json& e) { e["text"] = "nimm bearer abcdefghij012345"; },
         "credential"},
        {"Bearer mit 15", [](json& e) { e["text"] = "nimm bearer abcdefghij01234"; }, "ok"},
        {"Zugangsdaten im Titel", [](json& e) { e["schluessel"] = "https://max:geheim@host"; },
         "credential"},
    };
    for (const auto& f : faelle) {
        json e = eintrag();
        f.aendern(e);
        EXPECT_EQ(grund(e), f.grund) << f.name;
    }
}

TEST(KelWissenspakete, ItemsUndPaketeInIhrerOrdnung) {
    auto r = *kel_wissenspakete_bilden(json::array({eintrag()}), "kelvo:u1:kreis:1", kJetzt);
    ASSERT_EQ(r.pakete.size(), 1u);
    EXPECT_EQ(
        core::json::to_json(r.pakete[0]),
        R"({"source":"kelvo","namespace":"kelvo:u1:kreis:1","items":[{"external_id":"erinnerung:1","revision":11,"kind":"note","title":"Reise: Ziel","content":" Rom im Mai ","source_ref":"kelvo:erinnerung/1/beleg/4711"}]})");

    json viele = json::array();
    for (int i = 1; i <= 250; ++i) viele.push_back(eintrag(i));
    r = *kel_wissenspakete_bilden(viele, "ns", kJetzt);
    ASSERT_EQ(r.pakete.size(), 3u);
    EXPECT_EQ(r.pakete[0].items.size(), 100u);
    EXPECT_EQ(r.pakete[1].items.size(), 100u);
    EXPECT_EQ(r.pakete[2].items.size(), 50u);
    EXPECT_EQ(r.pakete[2].items.back().external_id, "erinnerung:250");

    // Near 8000 units each: a batch closes before it would pass 200,000.
    json gross = json::array();
    for (int i = 1; i <= 30; ++i) {
        auto e = eintrag(i);
        e["text"] = std::string(7990, 'x');
        gross.push_back(e);
    }
    r = *kel_wissenspakete_bilden(gross, "ns", kJetzt);
    ASSERT_EQ(r.pakete.size(), 2u);
    EXPECT_EQ(r.pakete[0].items.size(), 24u);

    // The same entry twice: neither goes.
    r = *kel_wissenspakete_bilden(json::array({eintrag(5), eintrag(6), eintrag(5)}), "ns", kJetzt);
    EXPECT_EQ(r.accepted, 1u);
    EXPECT_EQ(r.uebersprungen, (std::map<std::string, std::uint64_t>{{"duplicate", 2}}));
    EXPECT_EQ(r.input, 3u);

    r = *kel_wissenspakete_bilden(json::array(), "ns", kJetzt);
    EXPECT_TRUE(r.pakete.empty());
    for (const std::string& ns : std::vector<std::string>{"", " ns", "ns ", std::string(129, 'n')})
        EXPECT_EQ(kel_wissenspakete_bilden(viele, ns, kJetzt).error().text,
                  "Für den Wissensimport fehlt eine stabile Quellenkennung.");
}

TEST(KelZugangsdatenmuster, ErkenntZugangsdatenNurInIhrerForm) {
    const std::string s43(43, 'A');
    const std::pair<std::string, bool> faelle[] = {
        {"-----BEGIN RSA PRIVATE KEY-----", true},
        {"-----begin private key-----", true},
        {"-----BEGIN PUBLIC KEY-----", false},
        {std::string(kKelServerSchluesselPraefix) + s43, true},
        {std::string(kKelServerSchluesselPraefix) + s43 + "B", false},
        {"x" + std::string(kKelServerSchluesselPraefix) + s43, false},
        {std::string(kMorvSchluesselPraefix) + "0123456789abcdef", true},
        {std::string(kFenraDienstSchluesselPraefix) + "0123456789abcdef", true},
        {"ghp_0123456789abcdef", true},
        {"ghp_0123456789abcde", false},
        {"github_pat_0123456789abcdef", true},
        {"glpat-0123456789abcdef", true},
        {"sk-proj-0123456789abcdefghij", true},
        {"sk-ant-api03-0123456789abcdef", true},
        {"sk-0123456789abcdefghi", false},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", true},
        {"eyjhbGciOiJIUzI1NiJ9.eyjzdWIiOiIxIn0.sig", false},
        {"https://max:geheim@example.com", true},
        {"https://example.com/a@b", false},
        {"Bearer-Token ist ein Begriff", false},
    };
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(zugangsdaten_muster_trifft(text), erwartet) << text;
}

// A connected link and memories of circle 1 in the care states that matter.
struct KelWissen {
    test::KelVerbunden v;
    KelWissen() {
        auto& a = v.a;
        std::string sql =
            "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Reise');"
            "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) VALUES"
            "(1,1,1,'ziel',1),(2,1,1,'budget',2),(3,1,1,'hotel',3),(4,1,1,'zugang',4);"
            "INSERT INTO gedaechtnis_ordnung(erinnerung,art,zustand) "
            "VALUES(3,'aufgabe','erledigt');"
            "INSERT INTO gedaechtnis_pflege(erinnerung,gueltig_bis) VALUES(2,1);"
            "INSERT INTO gedaechtnis_kreise(id,titel,eigentuemer) VALUES(2,'Fremd','jemand');";
        const char* texte[] = {"Rom", "100 Euro", "Gebucht", "Bearer abcdefghij0123456789"};
        for (int i = 1; i <= 4; ++i) {
            const auto m = *nachricht_einfuegen(a.db, "nutzer", texte[i - 1], i);
            sql +=
                "INSERT INTO "
                "gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) VALUES(" +
                std::to_string(i) + "," + std::to_string(i) + ",1,'" + texte[i - 1] + "'," +
                std::to_string(m) + ",'z','Nutzer'," + std::to_string(i) +
                ");"
                "INSERT INTO gedaechtnis_zuordnung VALUES(" +
                std::to_string(m) + ",1,0.9);";
        }
        a.sql(sql);
    }
    Ergebnis<nlohmann::ordered_json> quellen() { return kel_wissen_quellen(v.a.ordner.pfad()); }
    Ergebnis<nlohmann::ordered_json> vorschau(std::vector<std::uint64_t> k) {
        return kel_wissen_vorbereiten(v.a.ordner.pfad(), v.speicher, k);
    }
    Ergebnis<nlohmann::ordered_json> importieren(const std::string& token) {
        return kel_wissen_importieren(v.a.ordner.pfad(), v.speicher, token);
    }
};

TEST(KelWissenTeilen, VorschauImportUndQuellen) {
    KelWissen w;
    auto q = w.quellen();
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ((*q)["sources"].dump(),
              R"([{"circle":1,"title":"Persönlich","topics":1,"facts":4,"ready":1}])");
    EXPECT_EQ((*q)["pending"], 0);
    EXPECT_TRUE((*q)["lastImport"].is_null());

    EXPECT_EQ(w.vorschau({2}).error().text, "Dieser Bereich gehört nicht zu diesem Profil.");
    EXPECT_EQ(w.vorschau({}).error().text, "Bitte mindestens einen Bereich auswählen.");
    auto p = w.vorschau({1});
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ((*p)["accepted"], 1);
    EXPECT_EQ((*p)["skippedByReason"].dump(), R"({"credential":1,"expired":1,"inactive":1})");
    EXPECT_EQ((*p)["inserted"], 1);
    const auto dry = w.v.fake.anfragen("/knowledge/import");
    ASSERT_EQ(dry.size(), 1u);
    EXPECT_TRUE(dry[0]["idempotency"].is_null());
    EXPECT_NE(dry[0]["body"].get<std::string>().find(R"("dry_run":true)"), std::string::npos);

    const auto token = (*p)["token"].get<std::string>();
    auto i = w.importieren(token);
    ASSERT_TRUE(i) << i.error();
    EXPECT_EQ((*i)["sent"], 1);
    EXPECT_EQ((*i)["waiting"], 0);
    EXPECT_EQ(w.v.a.zahl("SELECT count(*) FROM kel_server_knowledge WHERE erinnerung=1"), 1);
    EXPECT_EQ(w.importieren(token).error().text, kVorschauUngueltig);
    q = w.quellen();
    EXPECT_EQ((*q)["imported"], 1);
    EXPECT_FALSE((*q)["lastImport"].is_null());

    // A wrong token takes the preview too; discarding empties it as well.
    p = w.vorschau({1});
    EXPECT_EQ(w.importieren("falsch").error().text, kVorschauUngueltig);
    EXPECT_EQ(w.importieren((*p)["token"].get<std::string>()).error().text, kVorschauUngueltig);
    p = w.vorschau({1});
    ASSERT_TRUE(kel_wissen_verwerfen(w.v.a.ordner.pfad()));
    EXPECT_EQ(w.importieren((*p)["token"].get<std::string>()).error().text, kVorschauUngueltig);
}

TEST(KelWissenTeilen, AbgelehnteUndWartendeZeilen) {
    KelWissen w;
    const auto b = w.v.fake.basis();
    w.v.a.sql(
        "INSERT INTO kel_server_imports(server,owner,import,request_key,payload,items,zeit,error) "
        "VALUES"
        "('" +
        b +
        "','u1','t0','k0','{}',1,0,'Abgelehnt.'),"
        "('" +
        b + "','u2','t0','k9','{}',1,0,NULL)");
    // The server does not answer: the rows wait, nothing fails.
    auto p = w.vorschau({1});
    ASSERT_TRUE(p) << p.error();
    w.v.fake.antwort("/knowledge/import", 503, "{}");
    auto i = w.importieren((*p)["token"].get<std::string>());
    ASSERT_TRUE(i) << i.error();
    EXPECT_EQ((*i)["sent"], 0);
    EXPECT_EQ((*i)["waiting"], 1);
    EXPECT_EQ((*i)["waitingItems"], 1);
    EXPECT_TRUE((*i)["failed"].is_null());
    auto q = w.quellen();
    EXPECT_EQ((*q)["pending"], 2);
    EXPECT_EQ((*q)["failed"], "Abgelehnt.");

    q = kel_wissen_verwerfen(w.v.a.ordner.pfad());
    ASSERT_TRUE(q);
    EXPECT_EQ((*q)["pending"], 0);
    EXPECT_TRUE((*q)["failed"].is_null());
    // Another user's row stays.
    EXPECT_EQ(w.v.a.zahl("SELECT count(*) FROM kel_server_imports WHERE owner='u2'"), 1);
}

TEST(KelWissenTeilen, QuellenOhneWissensfaehigenServer) {
    KelWissen w;
    const auto mit = [&](std::string version, bool verbunden) {
        EXPECT_TRUE(kel_server_verbindung_speichern(
            w.v.a.db, {w.v.fake.basis(), verbunden, "u1", "Max", "operator", version, "key"}));
        return w.quellen()->dump();
    };
    EXPECT_EQ(
        mit("0.5.2", true),
        R"({"available":false,"reason":"Dieser Kel-Server (Version 0.5.2) nimmt noch kein Wissen an. Das kommt mit Version 0.6."})");
    EXPECT_EQ(
        mit("", true),
        R"({"available":false,"reason":"Dieser Kel-Server (Version unbekannt) nimmt noch kein Wissen an. Das kommt mit Version 0.6."})");
    EXPECT_EQ(mit("0.6.2", false),
              R"({"available":false,"reason":"Der Kel-Server ist nicht verbunden."})");
    EXPECT_EQ(w.vorschau({}).error().text, "Der Kel-Server ist nicht verbunden.");
    mit("0.5.2", true);
    EXPECT_EQ(w.vorschau({1}).error().text,
              "Dieser Kel-Server nimmt noch kein Wissen an. Das kommt mit Version 0.6.");
    EXPECT_TRUE(w.v.fake.anfragen().empty());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
