/*
 * Drives the three self-evaluation commands through the dispatcher, with JSON arguments and a
 * window label, and compares the JSON that comes back. The first test shows that a foreign window
 * is refused before any database exists. The second is one long sequence on a single data folder:
 * the settings it stores decide what the later status and control calls answer, so its steps
 * cannot be reordered freely.
 */
#include "shell/mitarbeiter/evaluationsbefehle.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/evaluation/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;

class Evaluationsbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override { aufbauen(&evaluationsbefehle_eintragen); }
    // Returns the settings as the raw text stored in meta, so defaults and key order are compared
    // too. A failed read and an absent key both give "(fehlt)", which shows up in the failed
    // comparison.
    std::string gespeichert() {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner_);
        EXPECT_TRUE(db);
        auto w = mitarbeiter::meta_lesen(*db, "evaluationSettings");
        return w && *w ? **w : "(fehlt)";
    }
};

TEST_F(Evaluationsbefehle, NurAusHauptUndPersonafenster) {
    // The arguments are well formed apart from the value 65, which the second test shows being
    // refused from "main". Here the window text has to win over that refusal.
    const char* befehle[][2] = {
        {"agent_evaluation_status", "{}"},
        {"agent_evaluation_configure", R"({"config":{"dailyCalls":65}})"},
        {"agent_evaluation_control", R"({"action":"run","expectedProfile":1})"},
    };
    for (const auto& b : befehle) {
        const auto r = test::befehl_rufen(*dispatcher_, b[0], b[1], "compose-1");
        EXPECT_EQ(r.art, Antwortart::fehler) << b[0];
        EXPECT_EQ(r.json, core::json::quote(kNurMitarbeiterfenster)) << b[0];
    }
    // No database file means that none of the three calls got as far as opening the store.
    EXPECT_FALSE(std::filesystem::exists(ordner_ / "mitarbeiter.db"));
}

TEST_F(Evaluationsbefehle, EinstellenBerichtenSteuern) {
    auto r = test::befehl_rufen(*dispatcher_, "agent_evaluation_configure", R"({"config":{}})",
                                "kel-chat");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "null");
    // An empty config is accepted and written out with all five fields filled from their defaults.
    EXPECT_EQ(
        gespeichert(),
        R"({"enabled":true,"dailyCalls":32,"dailyTokens":2000000,"intervalHours":24,"autoAdopt":true})");
    r = test::befehl_rufen(*dispatcher_, "agent_evaluation_configure",
                           R"({"config":{"dailyCalls":65}})", "main");
    EXPECT_EQ(r.art, Antwortart::fehler);
    EXPECT_EQ(r.json, core::json::quote(mitarbeiter::kEvaluationsbudgetUngueltig));
    // A wrong type, a number sent as a string and a missing config all fail; the loop checks just
    // the kind of answer, not its text.
    for (const char* falsch : {R"({"config":5})", R"({"config":{"dailyCalls":"3"}})", "{}"}) {
        r = test::befehl_rufen(*dispatcher_, "agent_evaluation_configure", falsch, "main");
        EXPECT_EQ(r.art, Antwortart::fehler) << falsch;
    }
    // Switching off here is also the setup for the "run" case further down. The fields not sent
    // come out with the same values as before.
    r = test::befehl_rufen(*dispatcher_, "agent_evaluation_configure",
                           R"({"config":{"enabled":false}})", "main");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    EXPECT_EQ(
        gespeichert(),
        R"({"enabled":false,"dailyCalls":32,"dailyTokens":2000000,"intervalHours":24,"autoAdopt":true})");

    r = test::befehl_rufen(*dispatcher_, "agent_evaluation_status", "{}", "main");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    const auto bericht = nlohmann::json::parse(r.json);
    // The control cases depend on this number: 1 is the matching expectedProfile and 2 an outdated
    // one.
    EXPECT_EQ(bericht["activeProfile"], 1);
    EXPECT_EQ(bericht["caseCount"], 60);
    EXPECT_EQ(bericht["settings"]["enabled"], false);

    struct Fall {
        const char* argumente;
        const char* antwort;
    };
    // The first case shows the order of checks: with profile 2 the stale-profile text comes
    // although the evaluation is switched off. With profile 1 the same action gets as far as the
    // switch. "Run" is unknown because action names are case-sensitive.
    const Fall faelle[] = {
        {R"({"action":"run","expectedProfile":2})",
         "Der Erfahrungsstand wurde geändert. Bitte aktualisieren."},
        {R"({"action":"run","expectedProfile":1})", "Prüfkreislauf zuerst einschalten."},
        {R"({"action":"rollback","expectedProfile":1})",
         "Es gibt noch keinen vorherigen Erfahrungsstand."},
        {R"({"action":"Run","expectedProfile":1})", "Unbekannter Prüfbefehl."},
    };
    for (const auto& f : faelle) {
        r = test::befehl_rufen(*dispatcher_, "agent_evaluation_control", f.argumente, "main");
        EXPECT_EQ(r.art, Antwortart::fehler) << f.argumente;
        EXPECT_EQ(r.json, core::json::quote(f.antwort)) << f.argumente;
    }
    for (const char* falsch :
         {R"({"action":"run","expectedProfile":2.0})", R"({"action":"run","expectedProfile":"2"})",
          R"({"action":"run"})"}) {
        r = test::befehl_rufen(*dispatcher_, "agent_evaluation_control", falsch, "main");
        EXPECT_EQ(r.art, Antwortart::fehler) << falsch;
        // Two of the control's own answers above contain "Prüf". Their absence shows that 2.0, "2"
        // and a missing profile did not end in those answers.
        EXPECT_EQ(r.json.find("Prüf"), std::string::npos) << r.json;
    }
}

}  // namespace
}  // namespace kelvo::shell
