/*
 * Builds a database with a running chat job and an approval made by freigabe_anlegen, so that a
 * test can begin with the user's answer. Two queries then show the outcome: the latest reply in
 * the chat and the number of approval jobs.
 */
#pragma once

// For the tests of approvals: action 7 of job 3, waiting for approval with its preview in
// conversation 1.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter::test {

struct Freigabelage : Ablage {
    Freigabelage() {
        sql("INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(3,'chat','{}',0,'laeuft')");
        // Occupies number 6 so that the approval created next becomes 7.
        sql("INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit) "
            "VALUES(6,3,'x','{}','erledigt',0)");
        EXPECT_TRUE(freigabe_anlegen(db, 3, "mail.senden",
                                     {{"betreff", "Angebot"}, {"an", {"a", "b"}}}, 1000));
        EXPECT_EQ(zahl("SELECT max(id) FROM aktionen"), 7);
    }
    std::string letzte_antwort() {
        return text(
            "SELECT text FROM nachrichten WHERE rolle='assistent' ORDER BY id DESC LIMIT 1");
    }
    std::int64_t freigabejobs() { return zahl("SELECT count(*) FROM arbeit WHERE art='freigabe'"); }
};

}  // namespace kelvo::mitarbeiter::test
