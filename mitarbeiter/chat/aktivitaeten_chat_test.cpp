// The feed and the log request on the road of a chat job: through the cycle
// and job processing against a scripted endpoint on loopback.

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "mitarbeiter/chat/aktivitaeten.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::schritt;
using test::Werkstatt;

agent::EinbettTestserver::Antwort der_reihe_nach(std::vector<std::string> schritte) {
    auto n = std::make_shared<std::size_t>(0);
    return [=](const json& a, httplib::Response& res) {
        const auto i = std::min(*n, schritte.size() - 1);
        ++*n;
        agent::EinbettTestserver::chat(schritte[i])(a, res);
    };
}

// The model sees the folder an earlier job created; after it stored the
// user's folder rule, the answer states what was saved and asks whether to
// apply it to that folder.
TEST(AktivitaetenImChat, FeedImKontextUndOrdnerfrageAmEnde) {
    Werkstatt w;
    const std::string regel = "Bitte alle Rechnungen in den Ordner Finanzen";
    w.ablage.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES(100,'chat','{}',1,"
        "'erledigt',1);"
        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) VALUES"
        "(100,'mail.ordner_anlegen','{\"konto\":\"a@x.de\",\"name\":\"Rechnungen\"}','erledigt',"
        "'{\"ordner\":{\"name\":\"Rechnungen\",\"konto\":\"a@x.de\"}}'," +
        std::to_string(w.uhr - 3'600'000) + ",1)");
    agent::EinbettTestserver fake;
    fake.antworten(
        der_reihe_nach({schritt("", "auftrag.merken", {{"text", regel}}), schritt("Gemerkt.")}));
    w.modell_an(fake.basis());
    const auto job = w.chat(regel);
    w.zyklus();
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    const auto anfragen = fake.anfragen();
    ASSERT_FALSE(anfragen.empty());
    EXPECT_NE(anfragen.front().body.find("recentActivities"), std::string::npos);
    EXPECT_NE(anfragen.front().body.find("mail.ordner_anlegen"), std::string::npos);
    const auto antwort = w.ablage.text(
        "SELECT text FROM nachrichten WHERE rolle='assistent' AND arbeit=" + std::to_string(job));
    EXPECT_TRUE(antwort.starts_with("Die Arbeitsregel ist gespeichert.\n\n```notices\n"))
        << antwort;
    EXPECT_TRUE(antwort.ends_with("\"Die neue Regel nur für zukünftige Ordner verwenden.\"]\n```"));
}

// A request for the log is answered from the journal without any model.
TEST(AktivitaetenImChat, LogAnfrageOhneModell) {
    Werkstatt w;
    const auto job = w.chat("Gib mir den Log");
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent' AND arbeit=" +
                            std::to_string(job)),
              1);
    const auto export_job = w.chat("Exportiere das Arbeitsprotokoll");
    w.zyklus();
    // Without working documents the export fails with the German text.
    EXPECT_EQ(w.status(export_job), "fehler");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
