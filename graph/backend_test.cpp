#include "graph/backend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "graph/modell.hpp"
#include "graph/testdata/graph_fake.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::graph {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class GraphPostfach : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fake.bereit()); }

    std::unique_ptr<GraphAdapter> adapter(std::optional<std::string> inhaber = std::nullopt,
                                          GraphGrenzen grenzen = {}) {
        auto t = graph_transport_neu(
            [this]() -> std::expected<std::string, std::string> {
                ++tokenabrufe;
                if (token_fehlt) return std::unexpected(std::string("Keine Anmeldung."));
                return std::string("kp-1-1-0");
            },
            fake.wurzel(), grenzen);
        EXPECT_TRUE(t.has_value());
        return graph_adapter_neu(konto, std::move(inhaber), *t, journal, GraphPausen{std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
    }

    // The logged requests without the test's own.
    json anfragen() const { return fake.protokoll(); }

    test::GraphFake fake;
    platform::test::Testordner ordner;
    fs::path journal = ordner / "versandjournal";
    std::string konto = "max@example.com";
    std::atomic<int> tokenabrufe{0};
    bool token_fehlt = false;
};

TEST_F(GraphPostfach, WurzelDesPostfachs) {
    EXPECT_EQ(adapter()->graph_mailbox_root(), "/me");
    EXPECT_EQ(adapter("team@example.org")->graph_mailbox_root(), "/users/team%40example.org");
    EXPECT_FALSE(adapter("team@example.org")->capabilities().notizen);
    EXPECT_TRUE(adapter()->capabilities().notizen);
}

TEST_F(GraphPostfach, GatewayfehlerWerdenNurBeimLesenWiederholt) {
    fake.skript(json::array({{{"pfad", "/me/messages/X"}, {"status", 503}, {"mal", 4}}}));
    auto a = adapter();
    auto r = a->graph_get_json("/me/messages/X");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Microsoft 365 antwortet gerade nicht (503). Kelvo versucht es beim n\u00E4chsten Abgleich erneut.");
    EXPECT_EQ(anfragen().size(), 3u);
    EXPECT_EQ(tokenabrufe, 3);
    auto w = a->graph_write(GraphMethod::patch, "/me/messages/X", json{{"isRead", true}});
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().kind, core::BackendError::Kind::Unavailable);
    EXPECT_EQ(anfragen().size(), 4u);

    fake.skript(json::array({{{"pfad", "/me/messages/Y"}, {"status", 429}, {"kopf", {{"Retry-After", "5"}}}}}));
    auto viele = a->graph_get_json("/me/messages/Y");
    EXPECT_EQ(viele.error().text(), "Zu viele Anfragen, fr\u00FChestens in 30 s erneut");
}

TEST_F(GraphPostfach, KaputteAntwortenWerdenBenannt) {
    const std::string html = "<html>" + std::string(300, 'x') + "</html>";
    fake.skript(json::array({
        {{"pfad", "/me/messages/H"}, {"status", 200}, {"body", html}},
        {{"pfad", "/me/messages/C"}, {"status", 200}, {"body", "{\"id\":\"C\""}, {"abschneiden", true}},
        {{"pfad", "/me/messages/K"}, {"status", 401}, {"body", "<html>Anmeldung</html>"}},
        {{"pfad", "/me/messages/N"}, {"status", 501}, {"body", {{"error", {{"message", "Nein"}}}}}},
        {{"pfad", "/me/messages/L"}, {"status", 404}},
    }));
    auto a = adapter();
    auto h = a->graph_get_json("/me/messages/H");
    ASSERT_FALSE(h);
    EXPECT_EQ(h.error().kind, core::BackendError::Kind::Protocol);
    EXPECT_TRUE(h.error().message.ends_with(html.substr(0, 200) + " \u2026")) << h.error().message;
    auto c = a->graph_get_json("/me/messages/C");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().kind, core::BackendError::Kind::Network);
    auto k = a->graph_get_json("/me/messages/K");
    EXPECT_EQ(k.error().kind, core::BackendError::Kind::Protocol);
    auto n = a->graph_get_json("/me/messages/N");
    EXPECT_EQ(n.error().text(), "Der Server meldet einen Fehler (501): /me/messages/N: Nein");
    auto l = a->graph_get_json("/me/messages/L");
    EXPECT_EQ(l.error(), core::BackendError::not_found("/me/messages/L: HTTP 404"));
}

TEST_F(GraphPostfach, OrdnerMitRollenAusDemStapel) {
    auto ordner = adapter()->list_folders();
    ASSERT_TRUE(ordner) << ordner.error().text();
    std::vector<std::pair<std::string, core::FolderRole>> rollen;
    for (const auto& o : *ordner) rollen.emplace_back(o.id, o.role);
    using R = core::FolderRole;
    EXPECT_EQ(rollen, (std::vector<std::pair<std::string, R>>{
                          {"AAMk-inbox", R::inbox}, {"AAMk-drafts", R::drafts}, {"AAMk-sent", R::sent},
                          {"AAMk-trash", R::trash}, {"AAMk-junk", R::junk}, {"AAMk-kind", R::other}}));
    EXPECT_EQ(ordner->back().parent, "AAMk-inbox");
    const auto log = anfragen();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0]["pfad"], "/v1.0/$batch");
    const auto stapel = json::parse(log[0]["body"].get<std::string>());
    ASSERT_EQ(stapel["requests"].size(), 6u);
    EXPECT_EQ(stapel["requests"][2]["url"], "/me/mailFolders/sentitems?$select=id");
    EXPECT_EQ(log[1]["authorization"], "Bearer kp-1-1-0");

    // Another failure than 404 of a role fails the listing.
    fake.skript(json::array({{{"pfad", "/$batch"}, {"status", 200}, {"body",
        {{"responses", json::array({{{"id", "0"}, {"status", 500}}, {{"id", "1"}, {"status", 404}},
                                    {{"id", "2"}, {"status", 404}}, {{"id", "3"}, {"status", 404}},
                                    {{"id", "4"}, {"status", 404}}, {{"id", "5"}, {"status", 404}}})}}}}}));
    auto fehler = adapter()->list_folders();
    ASSERT_FALSE(fehler);
    EXPECT_EQ(fehler.error().kind, core::BackendError::Kind::Server);
}

TEST_F(GraphPostfach, DeltaRunde) {
    auto a = adapter();
    auto erste = a->sync_folder("AAMk-inbox", {});
    ASSERT_TRUE(erste) << erste.error().text();
    EXPECT_TRUE(erste->reset_baseline);
    EXPECT_TRUE(erste->has_more);
    ASSERT_EQ(erste->changes.size(), 2u);
    const auto& m1 = std::get<core::change::Upsert>(erste->changes[0]);
    ASSERT_TRUE(m1.item);
    EXPECT_EQ(std::get<core::Message>(*m1.item).attachments.size(), 3u);
    auto zweite = a->sync_folder("AAMk-inbox", {std::nullopt, erste->new_state});
    ASSERT_TRUE(zweite) << zweite.error().text();
    EXPECT_FALSE(zweite->reset_baseline);
    EXPECT_FALSE(zweite->has_more);
    EXPECT_EQ(zweite->changes, (std::vector<core::Change>{core::change::Upsert{"M3", std::nullopt}}));

    const std::string link = zweite->new_state;
    fake.skript(json::array({
        {{"pfad", "deltatoken"}, {"status", 200}, {"body", {{"value", json::array({
            {{"id", "A"}, {"@removed", {{"reason", "deleted"}}}}, {{"foo", 1}}})},
            {"@odata.deltaLink", link}}}},
        {{"pfad", "deltatoken"}, {"status", 200}, {"body", {{"value", json::array()}}}},
        {{"pfad", "deltatoken"}, {"status", 410}, {"body", {{"error", {{"message", "abgelaufen"}}}}}},
    }));
    auto entfernt = a->sync_folder("AAMk-inbox", {std::nullopt, link});
    ASSERT_TRUE(entfernt);
    EXPECT_EQ(entfernt->changes, (std::vector<core::Change>{core::change::Delete{"A"}}));
    auto ohne = a->sync_folder("AAMk-inbox", {std::nullopt, link});
    EXPECT_EQ(ohne.error().text(),
              "Unerwartete Antwort des Anbieters: Delta-Antwort ohne nextLink und ohne deltaLink");
    auto neu = a->sync_folder("AAMk-inbox", {std::nullopt, link});
    ASSERT_TRUE(neu) << neu.error().text();
    EXPECT_TRUE(neu->reset_baseline);
    EXPECT_EQ(neu->changes.size(), 2u);

    fake.leeren();
    for (const std::string& fremd : std::vector<std::string>{"https://127.0.0.2:" + fake.basis().substr(fake.basis().rfind(':') + 1) +
                                        "/v1.0/me/x",
                                    fake.basis() + "/beta/me/x", fake.basis() + "/v1.0/../beta/x",
                                    "https://evil.example/v1.0/me"}) {
        auto r = a->sync_folder("AAMk-inbox", {std::nullopt, fremd});
        ASSERT_FALSE(r) << fremd;
        EXPECT_TRUE(r.error().text().find("Microsoft 365 verweist auf eine fremde Adresse (") !=
                    std::string::npos)
            << r.error().text();
        EXPECT_TRUE(r.error().text().ends_with("); Zugangsdaten wurden nicht dorthin gesendet."));
    }
    EXPECT_EQ(anfragen().size(), 0u);
}

TEST_F(GraphPostfach, NachrichtenInStapelnZuZwanzig) {
    std::vector<std::string> ids;
    for (int i = 0; i < 45; ++i) ids.push_back("M" + std::to_string(i) + "+/");
    auto r = adapter()->fetch_message(ids);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(r->empty());
    const auto log = anfragen();
    ASSERT_EQ(log.size(), 3u);
    std::vector<std::size_t> groessen;
    for (const auto& e : log) {
        EXPECT_EQ(e["pfad"], "/v1.0/$batch");
        const auto body = json::parse(e["body"].get<std::string>());
        groessen.push_back(body["requests"].size());
        EXPECT_EQ(body["requests"][0]["id"], "0");
    }
    EXPECT_EQ(groessen, (std::vector<std::size_t>{20, 20, 5}));
    const auto erste = json::parse(log[0]["body"].get<std::string>());
    EXPECT_EQ(erste["requests"][1]["url"],
              "/me/messages/M1%2B%2F?$select=" + std::string(graph_mail_select));

    fake.skript(json::array({{{"pfad", "/$batch"}, {"status", 200}, {"body",
        {{"responses", json::array({{{"id", "0"}, {"status", 404}}, {{"id", "0"}, {"status", 404}}})}}}}}));
    auto doppelt = adapter()->fetch_message({"M1", "M2"});
    EXPECT_EQ(doppelt.error().text(),
              "Unerwartete Antwort des Anbieters: Graph-Stapel mit doppelter Teilantwort");

    auto echt = adapter()->fetch_message({"M2", "M1", "M3"});
    ASSERT_FALSE(echt);  // M3 stays incomplete after its single read
    EXPECT_TRUE(echt.error().text().find("fehlende Felder: subject, body, isRead") != std::string::npos)
        << echt.error().text();
    auto zwei = adapter()->fetch_message({"M2", "weg"});
    ASSERT_TRUE(zwei);
    ASSERT_EQ(zwei->size(), 1u);
    EXPECT_EQ(std::get<core::Message>((*zwei)[0]).body_text, "Nur Text");
}

TEST_F(GraphPostfach, AnhaengeHerunterladen) {
    auto a = adapter();
    auto datei = a->fetch_attachment("M1", "A1");
    ASSERT_TRUE(datei) << datei.error().text();
    EXPECT_EQ(std::string(datei->bytes.begin(), datei->bytes.end()), "ab");
    EXPECT_EQ(datei->mime_type, "text/plain");
    auto kaputt = a->fetch_attachment("M1", "A4");
    EXPECT_EQ(kaputt.error().text(),
              "Unerwartete Antwort des Anbieters: Graph hat einen besch\u00E4digten Dateiinhalt geliefert.");
    auto mail = a->fetch_attachment("M1", "A3");
    ASSERT_TRUE(mail) << mail.error().text();
    EXPECT_EQ(mail->mime_type, "message/rfc822");
    EXPECT_EQ(std::string(mail->bytes.begin(), mail->bytes.end()), "From: a@example.org\r\n\r\nInhalt\r\n");
}

const std::string kMime =
    "From: max@example.com\r\nTo: anna@example.org\r\nSubject: Hallo\r\nMessage-ID: <s1@kelvo>\r\n\r\nHallo\r\n";

core::mutation::Send senden(const std::string& token = "kp-1-1-0") {
    return core::mutation::Send{token, std::vector<std::uint8_t>(kMime.begin(), kMime.end())};
}

TEST_F(GraphPostfach, AenderungenUndVersand) {
    auto a = adapter();
    auto r = a->apply_mutation({core::mutation::MarkAnswered{"M1", core::Antwortstatus::allen_geantwortet},
                                core::mutation::Flag{"weg", false}, senden(),
                                core::mutation::Move{"M2", "AAMk-trash"}});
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
              "RnJvbTogbWF4QGV4YW1wbGUuY29tDQpUbzogYW5uYUBleGFtcGxlLm9yZw0KU3ViamVjdDogSGFsbG8NCk1lc3NhZ2UtSUQ6IDxzMUBrZWx2bz4NCg0KSGFsbG8NCg==");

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
    EXPECT_EQ(adapter()->versandstand(senden("t-halt")), core::Versandstand::begonnen);

    fake.leeren();
    auto zweiter = adapter()->apply_mutation({senden("t-halt")});
    EXPECT_EQ(zweiter->front(), core::MutationOutcome(core::outcome::Failed{
                                    std::string(journal_refusal_text), 0, false}));
    auto log = anfragen();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["methode"], "GET");
    EXPECT_EQ(log[0]["pfad"],
              "/v1.0/me/mailFolders/sentitems/messages?$filter=internetMessageId%20eq%20%27%3Cs1%40kelvo%3E%27&$select=id");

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
    fake.skript(json::array({{{"pfad", "/mailFolders/sentitems/messages"}, {"status", 200},
                              {"body", {{"value", json::array({{{"id", "S1"}}})}}}}}));
    auto kopie = adapter()->apply_mutation({senden("t-kopie")});
    EXPECT_EQ(kopie->front(), core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(adapter()->versandstand(senden("t-kopie")), core::Versandstand::erledigt);
    EXPECT_EQ(anfragen().size(), 1u);
}

}  // namespace
}  // namespace kelvo::graph
