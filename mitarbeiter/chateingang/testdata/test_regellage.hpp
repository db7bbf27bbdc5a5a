/*
 * Sets up a mail store and a co-worker database that agree on one account, so a test can store
 * rules and look up the mails they speak of. The constructor fills in mails, conversations, topics
 * and circles; a test then calls regel() for each rule it wants, usually with mail() as the
 * context. The job id the caller picks ties the rows of one rule together.
 */
#pragma once

// For the ignore rules' tests (chateingang/ and the run's summary in lauf/).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter::test {

// mitarbeiter.db and tarvex.db in one data directory; account "k" holds m1
// (from max@beispiel.de, "Lieferung 12") and m2 (same sender, "AW: Lieferung
// 345"); conversation 2 lies in the same circle as 1, conversation 3 in another.
struct Regellage : Ablage {
    Regellage() {
        // The base Ablage is complete before this body runs, so its folder can be used here.
        // EXPECT is used because gtest's ASSERT macros cannot stand in a constructor.
        auto s = store::store_open_in_data_dir(ordner.pfad());
        EXPECT_TRUE(s);
        speicher.emplace(std::move(*s));
        EXPECT_TRUE(store::store_add_account(*speicher, "k", "K", "k@x.de", "imap"));
        for (auto [id, betreff] :
             {std::pair{"m1", "Lieferung 12"}, {"m2", "AW: Lieferung 345"}, {"m3", "Rechnung"}}) {
            auto m = store::test::nachricht(id, 1000, "inbox", "k");
            m.subject = betreff;
            m.from = core::Address{"Max", "max@beispiel.de"};
            EXPECT_TRUE(store::store_upsert_message(*speicher, m));
        }
        // Conversations reach their circle through a topic: 2 goes by topic 2 to circle 1, 3 by
        // topic 3 to circle 2.
        sql("INSERT OR IGNORE INTO gedaechtnis_themen(id,titel) VALUES(1,'Allgemein');"
            "INSERT OR IGNORE INTO gespraech_themen VALUES(1,1);"
            "INSERT INTO gespraeche(id,titel,zeit) VALUES(2,'Zwei',0),(3,'Drei',0);"
            "INSERT INTO gedaechtnis_kreise(id,titel,eigentuemer) VALUES(2,'Team','fremd');"
            "INSERT INTO gedaechtnis_themen(id,titel,kreis) VALUES(2,'Zwei',1),(3,'Drei',2);"
            "INSERT INTO gespraech_themen VALUES(2,2),(3,3);");
    }
    // A chat job whose `auftrag.merken` stored `text` as a rule, about `kontext`.
    void regel(std::int64_t arbeit, std::int64_t gespraech, const std::string& text,
               const nlohmann::json& kontext, const char* status = "erledigt",
               const nlohmann::json& ergebnis = {{"gespeichert", true}}) {
        // The job itself is stored as done in every case; the `status` argument reaches only the
        // action row below.
        auto r = db.verbindung.ausfuehren(
            "INSERT INTO arbeit(id,art,inhalt,zeit,gespraech,status) VALUES(?,'chat',?,0,?,"
            "'erledigt')",
            arbeit, json_kompakt({{"text", text}, {"kontext", kontext}}), gespraech);
        ASSERT_TRUE(r) << r.error().text();
        r = db.verbindung.ausfuehren(
            "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "VALUES(?,'auftrag.merken','{}',?,?,0,?)",
            arbeit, std::string(status), json_kompakt(ergebnis), gespraech);
        ASSERT_TRUE(r) << r.error().text();
        // OR IGNORE drops a row that clashes with a unique key without reporting an error, so the
        // check below still passes.
        r = db.verbindung.ausfuehren(
            "INSERT OR IGNORE INTO wissen(art,text,quelle,zeit,gespraech,kreis,arbeit) "
            "VALUES('regel',?,'Nutzer',0,?,1,?)",
            text, gespraech, arbeit);
        ASSERT_TRUE(r) << r.error().text();
    }
    // The comparison needs the std::string: == on two const char* would compare addresses, not
    // letters.
    nlohmann::json mail(const char* kennung) {
        return {{"art", "mail"},
                {"konto", "k"},
                {"kennung", kennung},
                {"senderEmail", "max@beispiel.de"},
                {"titel", kennung == std::string("m1") ? "Lieferung 12" : "Rechnung"},
                {"resolved", true}};
    }
    std::optional<store::Store> speicher;
};

}  // namespace kelvo::mitarbeiter::test
