#include "mitarbeiter/arbeit/neustart.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "mitarbeiter/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using test::Ablage;

TEST(Neustart, AufraeumenNachEinemAbbruch) {
    Ablage a;
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES"
        "(1,'chat','{\"internetFrage\":1,\"x\":2}',0,'laeuft'),"  // with a running action
        "(2,'chat','{}',0,'laeuft'),"                             // plain, requeued
        "(3,'chat','{}',0,'rueckfrage'),"
        "(4,'chat','{}',0,'freigabe'),"  // its action was done
        "(5,'freigabe','{}',0,'wartet'),"
        "(6,'chat','kein json',0,'wartet');"
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit) VALUES"
        "(10,1,'mail.senden','{}','laeuft',NULL,0),"
        "(11,4,'mail.senden','{}','erledigt','{\"ok\":true}',0),"
        "(12,2,'notiz.x','{}','freigabe',NULL,0),"
        "(13,2,'notiz.x','{}','bestaetigt',NULL,0);"
        "INSERT INTO meta VALUES('live:1','{}'),('livex','bleibt')");
    ASSERT_TRUE(neustart_aufraeumen(a.db, 77));
    const auto status = [&](int id) {
        return a.text("SELECT status FROM arbeit WHERE id=" + std::to_string(id));
    };
    EXPECT_EQ(status(1), "unterbrochen");
    EXPECT_EQ(status(2), "wartet");
    EXPECT_EQ(status(3), "abgebrochen");
    EXPECT_EQ(status(4), "wartet");
    EXPECT_EQ(status(5), "abgelaufen");
    EXPECT_EQ(a.text("SELECT inhalt FROM arbeit WHERE id=1"), "{\"x\":2}");
    EXPECT_EQ(a.text("SELECT inhalt FROM arbeit WHERE id=6"), "kein json");
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM aktionen ORDER BY id)"),
              "ausgang_unbekannt,erledigt,abgelaufen,abgelaufen");
    EXPECT_EQ(
        a.text("SELECT json_extract(inhalt,'$.dialog[1].ergebnis.hinweis') FROM arbeit WHERE id=4"),
        "Bereits bearbeitet. Nicht wiederholen.");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id LIKE 'live%'"), 1);
    // Two interrupted jobs, one notice.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten WHERE text='" +
                     std::string(kUnterbrochenHinweis) + "' AND zeit=77"),
              1);
    ASSERT_TRUE(neustart_aufraeumen(a.db, 78));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten"), 1);
}

TEST(Neustart, ArbeitsgrenzeAuswahlMitAufzeichnenderPause) {
    Ablage a;
    ASSERT_TRUE(gespraech_anlegen(a.db, "Offen", 1));   // 2
    ASSERT_TRUE(gespraech_anlegen(a.db, "Archiv", 1));  // 3
    a.sql("UPDATE gespraeche SET archiviert=1 WHERE id=3");
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'chat','{\"failure\":{\"message\":\"Arbeitsgrenze erreicht. Weiter?\"}}',0,'fehler',2),"
        "(2,'chat','{\"failure\":{\"message\":\"Arbeitsgrenze erreicht.\"}}',0,'fehler',3),"
        "(3,'chat','{\"failure\":{\"message\":\"anders\"}}',0,'fehler',1),"
        "(4,'chat','{}',0,'fehler',1),"
        "(5,'ereignis','{\"failure\":{\"message\":\"Arbeitsgrenze erreicht.\"}}',0,'fehler',1),"
        "(6,'chat','{\"failure\":{\"message\":\"Arbeitsgrenze erreicht.\"}}',0,'erledigt',1);"
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES"
        "('assistent','Auftrag 3: Arbeitsgrenze erreicht. Mehr später.',0,1),"
        "('assistent','Auftrag 9: Arbeitsgrenze erreicht.',0,1)");
    std::vector<std::pair<std::int64_t, std::int64_t>> gesehen;  // job, selected conversation
    const Etappenpause pause = [&](MitarbeiterDb& db, std::int64_t id, const nlohmann::json&,
                                   std::int64_t) -> Ergebnis<void> {
        gesehen.emplace_back(id, db.gespraech);
        return {};
    };
    a.db.gespraech = 1;
    ASSERT_TRUE(arbeitsgrenze_abbrueche_pausieren(a.db, 5, pause));
    std::sort(gesehen.begin(), gesehen.end());
    EXPECT_EQ(gesehen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 2}, {3, 1}}));
    EXPECT_EQ(a.db.gespraech, 1);

    // A payload that is not JSON stops the pass; the selection is restored.
    a.sql("UPDATE arbeit SET inhalt='kaputt' WHERE id=3");
    a.db.gespraech = 2;
    EXPECT_FALSE(arbeitsgrenze_abbrueche_pausieren(a.db, 5, pause));
    EXPECT_EQ(a.db.gespraech, 2);
    // Without a pause nothing happens.
    EXPECT_TRUE(arbeitsgrenze_abbrueche_pausieren(a.db, 5, Etappenpause{}));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
