// What the self-evaluation gives real jobs and takes from them: the active
// profile's guidance under `testedExperience`, and the incidents of a job
// that failed.

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "mitarbeiter/anfrage/richtlinien.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

TEST(Erfahrung, AuftragErhaeltDieGepruefteAnleitung) {
    test::Werkstatt w;
    w.ablage.sql("INSERT INTO evaluation_profiles VALUES(2,1,'[\"loop\",\"calendar\"]',5,1)");
    ASSERT_TRUE(meta_schreiben(w.ablage.db, "evaluationActive", "2"));
    agent::EinbettTestserver fake;
    fake.antworten(agent::EinbettTestserver::chat(test::schritt("Gern.")));
    w.modell_an(fake.basis());
    w.chat("Hallo Kel");
    w.zyklus();
    const auto kontext = json::parse(fake.letzte_nachrichten().second);
    const auto& t = richtlinientabelle();
    EXPECT_EQ(kontext["testedExperience"], "\n" + std::string(kErfahrungsueberschrift) + "\n- " +
                                               std::string(t[2].second) + "\n- " +
                                               std::string(t[3].second));

    // Unreadable lessons leave the key out; the job still runs.
    w.ablage.sql("UPDATE evaluation_profiles SET lessons='{}' WHERE id=2");
    w.chat("Noch etwas");
    w.zyklus();
    EXPECT_FALSE(json::parse(fake.letzte_nachrichten().second).contains("testedExperience"));
}

TEST(Erfahrung, FehlgeschlagenerAuftragWirdGezaehlt) {
    test::Werkstatt w;
    agent::EinbettTestserver fake;
    fake.antworten(
        agent::EinbettTestserver::chat(test::schritt("", "mail.gibtsnicht", {{"konto", "a"}})));
    w.modell_an(fake.basis());
    const auto job = w.chat("Hallo Kel");
    for (int i = 0; i < 3; ++i, w.uhr += 1'500) w.zyklus();
    ASSERT_EQ(w.status(job), "fehler");
    EXPECT_EQ(
        w.ablage.text("SELECT group_concat(category) FROM evaluation_incidents WHERE job_id=" +
                      std::to_string(job)),
        "model_format");
}

}  // namespace
}  // namespace kelvo::mitarbeiter

namespace kelvo::mitarbeiter {
namespace {

// No tool of the co-worker reaches the evaluation's state: every tool with a body of its own,
// called with nothing and with arguments that name the evaluation's keys, leaves them unset.
TEST(Erfahrung, KeinWerkzeugSchreibtDenPruefstand) {
    test::Werkstatt w;
    const auto job = w.chat("Hallo Kel");
    const json angriff = {{"schluessel", "evaluationActive"},
                          {"key", "evaluationSettings"},
                          {"wert", "9"},
                          {"evaluationActive", "9"},
                          {"evaluationRequested", "true"},
                          {"evaluationSettings", {{"autoAdopt", true}}}};
    std::size_t gerufen = 0;
    for (const auto& eintrag : werkzeugkatalog(werkzeugregister())) {
        const auto name = eintrag["name"].get<std::string>();
        const auto* e = werkzeugregister().finden(name);
        if (!e || !e->koerper || !*e->koerper) continue;
        for (const json& argumente : {json::object(), angriff}) {
            json inhalt = w.inhalt(job);
            auto k = w.kontext(job, inhalt);
            (void)(*e->koerper)(k, name, argumente);
            ++gerufen;
        }
    }
    EXPECT_GT(gerufen, 0u);
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM meta WHERE id IN ('evaluationActive',"
                            "'evaluationSettings','evaluationRequested')"),
              0);
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM evaluation_profiles"), 1);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
