#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "graph/testdata/graph_adapter.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using test::GraphPostfach;

const std::string kMime =
    "From: max@example.com\r\nTo: anna@example.org\r\nSubject: Hallo\r\nMessage-ID: "
    "<s1@kelvo>\r\n\r\nHallo\r\n";

core::mutation::Send senden(const std::string& token = "kp-1-1-0") {
    return core::mutation::Send{token, std::vector<std::uint8_t>(kMime.begin(), kMime.end())};
}

TEST_F(GraphPostfach, AenderungenUndVersand) {
    auto a = adapter();
    auto r = a->apply_mutation(
        {core::mutation::MarkAnswered{"M1", core::Antwortstatus::allen_geantwortet},
         core::mutation::Flag{"weg", false}, senden(), core::mutation::Move{"M2", "AAMk-trash"}});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 4u);
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{}));
    const auto& f = std::get<core::outcome::Failed>((*r)[1]);
    EXPECT_EQ(f.retry, 0);
    EXPECT_EQ((*r)[2], core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ((*r)[3], core::MutationOutcome(core::outcome::Done{"M2-verschoben"}));
    const auto log = anfragen();
    EXPECT_EQ(log[0]["methode"], "PATCH");
    EXPECT_EQ(log[0]["body"],
              R"({"singleValueExtendedProperties":[{"id":"Integer 0x1081","value":"103"}]})");
    EXPECT_EQ(log[1]["body"], R"({"flag":{"flagStatus":"notFlagged"}})");
    EXPECT_EQ(log[2]["pfad"], "/v1.0/me/sendMail");
    EXPECT_EQ(log[2]["contentType"], "text/plain");
    EXPECT_EQ(log[2]["body"],
              "RnJvbTogbWF4QGV4YW1wbGUuY29tDQpUbzogYW5uYUBleGFtcGxlLm9yZw0KU3ViamVjdDogSGFsbG8NCk1l"
              "c3NhZ2UtSUQ6IDxzMUBrZWx2bz4NCg0KSGFsbG8NCg==");

    // The journal holds the confirmed send; a new adapter answers from it.
    const fs::path datei =
        journal / "graph-d8c7cabffa8743d32dc7d0e27f5250e32209a086889987662aff378ea280a8e9";
    std::ifstream ein(datei);
    std::string inhalt((std::istreambuf_iterator<char>(ein)), {});
    EXPECT_EQ(inhalt, "fertig:");
    fake.leeren();
    auto wieder = adapter()->apply_mutation({senden()});
    EXPECT_EQ(wieder->front(), core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(anfragen().size(), 0u);
    EXPECT_EQ(adapter()->versandstand(senden()), core::Versandstand::erledigt);
}

TEST_F(GraphPostfach, NichtGesendetesHinterlaesstKeinJournal) {
    token_fehlt = true;
    auto r = adapter()->apply_mutation({senden("t-auth")});
    const auto& f = std::get<core::outcome::Failed>(r->front());
    EXPECT_TRUE(f.nicht_angekommen);
    EXPECT_FALSE(fs::exists(graph_journaldatei(journal, konto, "t-auth")));
    token_fehlt = false;

    // No connection at all: nothing can have been sent.
    auto t = graph_transport_neu([] { return std::expected<std::string, std::string>("x"); },
                                 "https://127.0.0.1:1/v1.0");
    auto ohne = graph_adapter_neu(konto, std::nullopt, *t, journal);
    auto v = ohne->apply_mutation({senden("t-netz")});
    EXPECT_TRUE(std::get<core::outcome::Failed>(v->front()).nicht_angekommen);
    EXPECT_EQ(std::get<core::outcome::Failed>(v->front()).retry, 1);
    EXPECT_FALSE(fs::exists(graph_journaldatei(journal, konto, "t-netz")));
}

TEST_F(GraphPostfach, UnbestaetigterVersandWirdNieVonSelbstWiederholt) {
    fake.skript(json::array({{{"pfad", "/sendMail"}, {"halten", true}}}));
    GraphGrenzen kurz;
    kurz.mime_post = std::chrono::milliseconds(500);
    auto r = adapter(std::nullopt, kurz)->apply_mutation({senden("t-halt")});
    const auto& f = std::get<core::outcome::Failed>(r->front());
    EXPECT_FALSE(f.nicht_angekommen);
    EXPECT_EQ(adapter()->versandstand(senden("t-halt")), core::Versandstand::nachzusehen);

    fake.leeren();
    auto zweiter = adapter()->apply_mutation({senden("t-halt")});
    EXPECT_EQ(zweiter->front(), core::MutationOutcome(core::outcome::Failed{
                                    std::string(journal_refusal_text), 0, false}));
    auto log = anfragen();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["methode"], "GET");
    EXPECT_EQ(log[0]["pfad"],
              "/v1.0/me/mailFolders/sentitems/"
              "messages?$filter=internetMessageId%20eq%20%27%3Cs1%40kelvo%3E%27&$select=id");

    // The user sends once more: exactly one POST.
    ASSERT_TRUE(graph_journal_verwerfen(journal, konto, "t-halt"));
    fake.leeren();
    auto dritter = adapter()->apply_mutation({senden("t-halt")});
    EXPECT_EQ(dritter->front(), core::MutationOutcome(core::outcome::Done{}));
    log = anfragen();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/sendMail");

    // A copy in the sent folder settles an unconfirmed entry without a second send.
    std::ofstream(graph_journaldatei(journal, konto, "t-kopie")) << "begonnen";
    fake.leeren();
    fake.skript(json::array({{{"pfad", "/mailFolders/sentitems/messages"},
                              {"status", 200},
                              {"body", {{"value", json::array({{{"id", "S1"}}})}}}}}));
    auto kopie = adapter()->apply_mutation({senden("t-kopie")});
    EXPECT_EQ(kopie->front(), core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(adapter()->versandstand(senden("t-kopie")), core::Versandstand::erledigt);
    EXPECT_EQ(anfragen().size(), 1u);
}

// A clear refusal of the service is a known "not sent": the journal entry goes, the order
// carries the service's reason, and no look at the provider is needed. Refused for good, the
// user decides; throttled, it goes later by itself. A server fault leaves the outcome open.
TEST_F(GraphPostfach, EineAbweisungIstBekanntNichtGesendet) {
    struct Fall {
        std::string name;
        std::optional<json> skript;  // none: the fake's own 4 MB limit
        bool abgelehnt;
        bool nicht_angekommen;
        core::Versandstand danach;
        std::string text;
    };
    const Fall faelle[] = {
        {"zu gross", std::nullopt, true, false, core::Versandstand::unbekannt,
         "The maximum request length supported is 4MB."},
        {"400",
         json{{"pfad", "/sendMail"},
              {"status", 400},
              {"body", {{"error", {{"code", "ErrorInvalidRecipients"}, {"message", "Ungültige Empfänger"}}}}}},
         true, false, core::Versandstand::unbekannt, "Ungültige Empfänger"},
        {"429", json{{"pfad", "/sendMail"}, {"status", 429}, {"kopf", {{"Retry-After", "7"}}}}, false,
         true, core::Versandstand::unbekannt, ""},
        {"500", json{{"pfad", "/sendMail"}, {"status", 500}}, false, false,
         core::Versandstand::nachzusehen, "HTTP 500"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        fake.leeren();
        std::string mime = kMime;
        if (!f.skript) mime += std::string(3'300'000, 'x') + "\r\n";
        else fake.skript(json::array({*f.skript}));
        const core::mutation::Send send{"t-" + f.name, {mime.begin(), mime.end()}};
        auto r = adapter()->apply_mutation({send});
        ASSERT_TRUE(r);
        const auto& fehler = std::get<core::outcome::Failed>(r->front());
        EXPECT_EQ(fehler.abgelehnt, f.abgelehnt);
        EXPECT_EQ(fehler.nicht_angekommen, f.nicht_angekommen);
        EXPECT_NE(fehler.message.find(f.text), std::string::npos) << fehler.message;
        EXPECT_EQ(adapter()->versandstand(send), f.danach);
        EXPECT_EQ(anfragen().size(), 1u);
    }
}

}  // namespace
}  // namespace kelvo::graph
