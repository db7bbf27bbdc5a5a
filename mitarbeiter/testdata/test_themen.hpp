/*
 * Puts mails into the runtime's mail store, deletes them again, and runs message routing or topic
 * creation against that same store and the workshop's conversation database. Both calls share the
 * database's current conversation, which each sets first.
 */
#pragma once

// The topic tests' workshop: job processing's workshop with mails in its tarvex.db and the
// routing's surroundings over its runtime and clock.

#include <string>

#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "mitarbeiter/themen/themen.hpp"
#include "mitarbeiter/themen/themenrouting.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter::test {

struct Themenwerkstatt : Werkstatt {
    // A mail of account "a" with that subject, from "Absender" <absender@x.de>.
    void mail(const std::string& id, const std::string& betreff = "") {
        auto leser = anwendung.leser->sperren();
        // A failed ASSERT ends just this helper, not the test that called it.
        ASSERT_TRUE(leser);
        auto m = store::test::nachricht(id, 1000, "inbox", "a");
        // An empty subject keeps the one the sample message already has.
        if (!betreff.empty()) m.subject = betreff;
        ASSERT_TRUE(store::store_upsert_message(**leser, m));
    }
    void mail_loeschen(const std::string& id) {
        auto leser = anwendung.leser->sperren();
        ASSERT_TRUE(leser);
        ASSERT_TRUE((*leser)->db().ausfuehren("DELETE FROM messages WHERE id=?", id));
    }
    // Built anew per call, so a model connection set between two messages reaches the next one.
    Routingumgebung routing() { return Routingumgebung{anwendung, modell, uhr}; }

    Ergebnis<nlohmann::json> senden(const std::string& text, std::int64_t gespraech = 1,
                                    const std::optional<nlohmann::json>& kontext = {}) {
        // The conversation stays selected after the call, so a later direct use of ablage.db still
        // works in it.
        ablage.db.gespraech = gespraech;
        return nutzernachricht_routen(ablage.db, routing(), text, kontext);
    }

    Ergebnis<nlohmann::json> anlegen(const nlohmann::json& anfrage, std::int64_t ursprung = 1) {
        ablage.db.gespraech = ursprung;
        auto leser = anwendung.leser->sperren();
        EXPECT_TRUE(leser);
        return thema_anlegen(ablage.db, **leser, anfrage, uhr);
    }

    std::int64_t zahl(const std::string& sql) { return ablage.zahl(sql); }
};

// The account matches the one mail() stores under, so the id alone picks the mail.
inline nlohmann::json mailquelle(const std::string& id) {
    return {{"account", "a"}, {"messageId", id}};
}

}  // namespace kelvo::mitarbeiter::test
