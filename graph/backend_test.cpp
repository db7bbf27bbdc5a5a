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
        return graph_adapter_neu(
            konto, std::move(inhaber), *t, journal,
            GraphPausen{std::chrono::milliseconds(1), std::chrono::milliseconds(1)});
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
              "Microsoft 365 antwortet gerade nicht (503). Kelvo versucht es beim n\u00E4chsten "
              "Abgleich erneut.");
    EXPECT_EQ(anfragen().size(), 3u);
    EXPECT_EQ(tokenabrufe, 3);
    auto w = a->graph_write(GraphMethod::patch, "/me/messages/X", json{{"isRead", true}});
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().kind, core::BackendError::Kind::Unavailable);
    EXPECT_EQ(anfragen().size(), 4u);

    fake.skript(json::array(
        {{{"pfad", "/me/messages/Y"}, {"status", 429}, {"kopf", {{"Retry-After", "5"}}}}}));
    auto viele = a->graph_get_json("/me/messages/Y");
    EXPECT_EQ(viele.error().text(), "Zu viele Anfragen, fr\u00FChestens in 30 s erneut");
}

TEST_F(GraphPostfach, KaputteAntwortenWerdenBenannt) {
    const std::string html = "<html>" + std::string(300, 'x') + "</html>";
    fake.skript(json::array({
        {{"pfad", "/me/messages/H"}, {"status", 200}, {"body", html}},
        {{"pfad", "/me/messages/C"},
         {"status", 200},
         {"body", "{\"id\":\"C\""},
         {"abschneiden", true}},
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
    EXPECT_EQ(rollen, (std::vector<std::pair<std::string, R>>{{"AAMk-inbox", R::inbox},
                                                              {"AAMk-drafts", R::drafts},
                                                              {"AAMk-sent", R::sent},
                                                              {"AAMk-trash", R::trash},
                                                              {"AAMk-junk", R::junk},
                                                              {"AAMk-kind", R::other}}));
    EXPECT_EQ(ordner->back().parent, "AAMk-inbox");
    const auto log = anfragen();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/mailFolders?$top=100");
    EXPECT_EQ(log.back()["pfad"], "/v1.0/$batch");  // once, after the tree
    const auto stapel = json::parse(log.back()["body"].get<std::string>());
    ASSERT_EQ(stapel["requests"].size(), 6u);
    EXPECT_EQ(stapel["requests"][2]["url"], "/me/mailFolders/sentitems?$select=id");
    EXPECT_EQ(log[1]["authorization"], "Bearer kp-1-1-0");

    // Another failure than 404 of a role fails the listing.
    fake.skript(json::array({{{"pfad", "/$batch"},
                              {"status", 200},
                              {"body",
                               {{"responses", json::array({{{"id", "0"}, {"status", 500}},
                                                           {{"id", "1"}, {"status", 404}},
                                                           {{"id", "2"}, {"status", 404}},
                                                           {{"id", "3"}, {"status", 404}},
                                                           {{"id", "4"}, {"status", 404}},
                                                           {{"id", "5"}, {"status", 404}}})}}}}}));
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
    EXPECT_EQ(zweite->changes,
              (std::vector<core::Change>{core::change::Upsert{"M3", std::nullopt}}));

    const std::string link = zweite->new_state;
    fake.skript(json::array({
        {{"pfad", "deltatoken"},
         {"status", 200},
         {"body",
          {{"value",
            json::array({{{"id", "A"}, {"@removed", {{"reason", "deleted"}}}}, {{"foo", 1}}})},
           {"@odata.deltaLink", link}}}},
        {{"pfad", "deltatoken"}, {"status", 200}, {"body", {{"value", json::array()}}}},
        {{"pfad", "deltatoken"},
         {"status", 410},
         {"body", {{"error", {{"message", "abgelaufen"}}}}}},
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
    for (const std::string& fremd : std::vector<std::string>{
             "https://127.0.0.2:" + fake.basis().substr(fake.basis().rfind(':') + 1) + "/v1.0/me/x",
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

    fake.skript(json::array({{{"pfad", "/$batch"},
                              {"status", 200},
                              {"body",
                               {{"responses", json::array({{{"id", "0"}, {"status", 404}},
                                                           {{"id", "0"}, {"status", 404}}})}}}}}));
    auto doppelt = adapter()->fetch_message({"M1", "M2"});
    EXPECT_EQ(doppelt.error().text(),
              "Unerwartete Antwort des Anbieters: Graph-Stapel mit doppelter Teilantwort");

    auto echt = adapter()->fetch_message({"M2", "M1", "M3"});
    ASSERT_FALSE(echt);  // M3 stays incomplete after its single read
    EXPECT_TRUE(echt.error().text().find("fehlende Felder: subject, body, isRead") !=
                std::string::npos)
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
              "Unerwartete Antwort des Anbieters: Graph hat einen besch\u00E4digten Dateiinhalt "
              "geliefert.");
    auto mail = a->fetch_attachment("M1", "A3");
    ASSERT_TRUE(mail) << mail.error().text();
    EXPECT_EQ(mail->mime_type, "message/rfc822");
    EXPECT_EQ(std::string(mail->bytes.begin(), mail->bytes.end()),
              "From: a@example.org\r\n\r\nInhalt\r\n");
}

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

}  // namespace
}  // namespace kelvo::graph

namespace kelvo::graph {
namespace {

// The calendar, To Do, contacts, notes, rules and settings of a mailbox at the
// fake with graph/testdata/pim.json.
class GraphPim : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fake.bereit()); }

    std::unique_ptr<GraphAdapter> adapter() {
        auto t = graph_transport_neu(
            [] { return std::expected<std::string, std::string>("kp-pim"); }, fake.wurzel());
        EXPECT_TRUE(t.has_value());
        return graph_adapter_neu("max@example.com", std::nullopt, *t, ordner / "versandjournal");
    }
    // The requests that changed something.
    std::vector<json> schreibende() const {
        std::vector<json> aus;
        for (const auto& e : fake.protokoll())
            if (e["methode"] != "GET") aus.push_back(e);
        return aus;
    }

    test::GraphFake fake{"graph/testdata/pim.json"};
    platform::test::Testordner ordner;
};

constexpr std::int64_t k1Mai8Uhr = 1714550400000;  // 2024-05-01T08:00:00Z

TEST_F(GraphPim, AbwesenheitLesenUndSchreiben) {
    auto a = adapter();
    auto gelesen = a->get_auto_reply();
    ASSERT_TRUE(gelesen) << gelesen.error().text();
    EXPECT_EQ(gelesen->stand, core::Abwesenheitsstand::geplant);
    EXPECT_EQ(gelesen->aussenkreis, core::Aussenkreis::bekannte);
    EXPECT_EQ(gelesen->von_ms, k1Mai8Uhr);
    EXPECT_EQ(gelesen->innen, "Bin weg");

    fake.leeren();
    core::Abwesenheit geplant{
        core::Abwesenheitsstand::geplant, k1Mai8Uhr, k1Mai8Uhr + 86'400'000, "a", "b",
        core::Aussenkreis::alle};
    ASSERT_TRUE(a->set_auto_reply(geplant));
    auto log = fake.protokoll();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["methode"], "PATCH");
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/mailboxSettings");
    EXPECT_EQ(
        log[0]["body"],
        R"({"automaticRepliesSetting":{"status":"scheduled","externalAudience":"all","internalReplyMessage":"a","externalReplyMessage":"b","scheduledStartDateTime":{"dateTime":"2024-05-01T08:00:00","timeZone":"UTC"},"scheduledEndDateTime":{"dateTime":"2024-05-02T08:00:00","timeZone":"UTC"}}})");

    fake.leeren();
    geplant.bis_ms = geplant.von_ms;
    auto verdreht = a->set_auto_reply(geplant);
    ASSERT_FALSE(verdreht);
    EXPECT_EQ(verdreht.error().text(),
              "Eine geplante Abwesenheit braucht Beginn und Ende in richtiger Reihenfolge.");
    EXPECT_TRUE(fake.protokoll().empty());

    // A period in a Windows zone cannot be read as UTC.
    fake.skript(json::array(
        {{{"pfad", "/automaticRepliesSetting"},
          {"status", 200},
          {"body",
           {{"status", "disabled"},
            {"scheduledStartDateTime",
             {{"dateTime", "2024-05-01T08:00:00"}, {"timeZone", "W. Europe Standard Time"}}}}}}}));
    auto zone = a->get_auto_reply();
    ASSERT_FALSE(zone);
    EXPECT_EQ(zone.error().kind, core::BackendError::Kind::Protocol);
    EXPECT_TRUE(zone.error().message.starts_with("Zeitzone \u201EW. Europe Standard Time\u201C"))
        << zone.error().message;
}

TEST_F(GraphPim, TermineDesStandardkalenders) {
    auto a = adapter();
    auto auszug = a->list_events(k1Mai8Uhr - 86'400'000 * 30LL, k1Mai8Uhr + 86'400'000 * 30LL);
    ASSERT_TRUE(auszug) << auszug.error().text();
    ASSERT_EQ(auszug->events.size(), 3u);
    EXPECT_TRUE(auszug->fehler.empty());
    EXPECT_EQ(auszug->events[0].collection, "K1");
    EXPECT_EQ(auszug->events[1].starts_at, 1714521600000);  // all day, the nearest date
    EXPECT_EQ(auszug->events[1].extensions.count("graph.body_html"), 0u);
    const auto log = fake.protokoll();
    ASSERT_EQ(log.size(), 3u);  // the calendars, then two pages of the view
    EXPECT_EQ(log[0]["prefer"], nullptr);
    EXPECT_EQ(log[1]["pfad"],
              "/v1.0/me/calendars/K1/calendarView?startDateTime=2024-04-01T08:00:00Z&endDateTime="
              "2024-05-31T08:00:00Z&$select=" +
                  std::string(graph_event_select) + "&$top=100");
    EXPECT_EQ(log[1]["prefer"], "outlook.timezone=\"UTC\"");
    EXPECT_EQ(log[2]["prefer"], "outlook.timezone=\"UTC\"");

    // A timed event in a zone that is not UTC is named, the others come.
    fake.skript(json::array(
        {{{"pfad", "/calendarView"},
          {"status", 200},
          {"body",
           {{"value",
             json::array(
                 {{{"id", "X1"},
                   {"subject", "Planung"},
                   {"start",
                    {{"dateTime", "2024-05-01T08:00:00.0000000"},
                     {"timeZone", "W. Europe Standard Time"}}},
                   {"end", {{"dateTime", "2024-05-01T09:00:00.0000000"}, {"timeZone", "UTC"}}}},
                  {{"id", "X2"},
                   {"subject", "Gut"},
                   {"start", {{"dateTime", "2024-05-01T08:00:00Z"}}},
                   {"end", {{"dateTime", "2024-05-01T09:00:00Z"}}}},
                  {{"id", "X3"},
                   {"subject", "Ohne Ende"},
                   {"start", {{"dateTime", "2024-05-01T08:00:00Z"}}}}})}}}}}));
    auto teils = a->list_events(0, k1Mai8Uhr);
    ASSERT_TRUE(teils);
    ASSERT_EQ(teils->events.size(), 1u);
    EXPECT_EQ(teils->events[0].id, "X2");
    EXPECT_EQ(teils->fehler,
              (std::vector<std::string>{
                  "Termin \u201EPlanung\u201C, start: Zeitzone \u201EW. Europe Standard Time\u201C "
                  "l\u00E4sst sich nicht umrechnen \u2014 angefordert war UTC",
                  "Termin \u201EOhne Ende\u201C ohne end"}));

    auto leer = a->list_events(k1Mai8Uhr, k1Mai8Uhr);
    EXPECT_EQ(
        leer.error().text(),
        "Kalenderfenster 2024-05-01T08:00:00Z bis 2024-05-01T08:00:00Z ist leer oder verdreht.");
}

TEST_F(GraphPim, SerieMitHtmlBleibtBeimSpeichernErhalten) {
    auto a = adapter();
    auto serie = a->get_event("E3");
    ASSERT_TRUE(serie && *serie);
    const auto& t = **serie;
    EXPECT_EQ(t.recurrence, "FREQ=WEEKLY;BYDAY=WE;UNTIL=20250331T235959Z");
    EXPECT_EQ(t.collection, "K1");
    EXPECT_EQ(t.body, "Bitte Agenda lesen");
    ASSERT_EQ(t.extensions.count("graph.body_html"), 1u);

    fake.leeren();
    ASSERT_TRUE(a->save_event(t));
    auto unveraendert = json::parse(schreibende().at(0)["body"].get<std::string>());
    EXPECT_EQ(unveraendert["body"],
              (json{{"contentType", "html"}, {"content", t.extensions.at("graph.body_html")}}));
    EXPECT_FALSE(unveraendert.contains("graph.body_html"));
    EXPECT_EQ(unveraendert["recurrence"]["range"]["endDate"], "2025-03-31");
    core::CalendarEvent geaendert = t;
    geaendert.body = "Neu";
    fake.leeren();
    ASSERT_TRUE(a->save_event(geaendert));
    EXPECT_EQ(json::parse(schreibende().at(0)["body"].get<std::string>())["body"],
              (json{{"contentType", "text"}, {"content", "Neu"}}));

    auto weg = a->get_event("weg");
    ASSERT_TRUE(weg);
    EXPECT_FALSE(weg->has_value());
}

TEST_F(GraphPim, NeuerTerminMitWiederholung) {
    auto a = adapter();
    core::CalendarEvent e;
    e.title = "Woche";
    e.starts_at = k1Mai8Uhr;
    e.ends_at = k1Mai8Uhr + 3'600'000;
    e.recurrence = "FREQ=WEEKLY";
    e.attendees = {core::Address{std::nullopt, " anna@example.org "},
                   core::Address{std::string(" "), " "}};
    auto id = a->save_event(e);
    ASSERT_TRUE(id) << id.error().text();
    EXPECT_EQ(*id, "termin-neu-1");
    const std::string body = schreibende().at(0)["body"];
    EXPECT_NE(
        body.find(
            R"("recurrence":{"pattern":{"type":"weekly","interval":1,"daysOfWeek":["wednesday"]},"range":{"type":"noEnd","startDate":"2024-05-01","recurrenceTimeZone":"UTC"}})"),
        std::string::npos)
        << body;
    EXPECT_NE(
        body.find(
            R"("attendees":[{"emailAddress":{"address":"anna@example.org"},"type":"required"}])"),
        std::string::npos)
        << body;

    // An update never sends attendees.
    e.id = *id;
    ASSERT_TRUE(a->save_event(e));
    EXPECT_EQ(schreibende().at(1)["methode"], "PATCH");
    EXPECT_EQ(schreibende().at(1)["body"].get<std::string>().find("attendees"), std::string::npos);

    fake.leeren();
    e.recurrence = "FREQ=MONTHLY;BYMONTHDAY=31";
    auto nein = a->save_event(e);
    ASSERT_FALSE(nein);
    EXPECT_EQ(nein.error().text(),
              "Nicht unterst\u00FCtzt: Diese Wiederholung kann Fenra Kelvo nicht schreiben: "
              "FREQ=MONTHLY;BYMONTHDAY=31");
    EXPECT_TRUE(fake.protokoll().empty());
}

TEST_F(GraphPim, EinladungBeantworten) {
    auto a = adapter();
    ASSERT_TRUE(a->respond_invitation("M1", core::Einladungsantwort::zusagen, "bis dann", false));
    auto log = schreibende();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/events/E1/accept");
    EXPECT_EQ(log[0]["body"], R"({"comment":"","sendResponse":false})");
    EXPECT_EQ(fake.protokoll()[0]["prefer"], "outlook.timezone=\"UTC\"");

    fake.leeren();
    ASSERT_TRUE(a->respond_invitation("M1", core::Einladungsantwort::vorlaeufig, "gern", true));
    EXPECT_EQ(schreibende().at(0)["body"], R"({"comment":"gern","sendResponse":true})");

    fake.leeren();
    auto absage = a->respond_invitation("M2", core::Einladungsantwort::zusagen, std::nullopt, true);
    ASSERT_FALSE(absage);
    EXPECT_EQ(absage.error().text(),
              "Diese Nachricht ist keine beantwortbare Besprechungsanfrage.");
    EXPECT_TRUE(schreibende().empty());
}

TEST_F(GraphPim, AufgabenUndListen) {
    auto a = adapter();
    auto ordner = a->list_task_folders();
    ASSERT_TRUE(ordner) << ordner.error().text();
    EXPECT_EQ(*ordner, (std::vector<core::PimOrdner>{{"L1", "max@example.com", "Aufgaben", true},
                                                     {"L3", "max@example.com", "Einkauf", false}}));
    auto aufgaben = a->list_tasks();
    ASSERT_TRUE(aufgaben) << aufgaben.error().text();
    ASSERT_EQ(aufgaben->size(), 5u);  // none of the flagged-mail list
    EXPECT_EQ((*aufgaben)[0].due_at, std::optional<std::int64_t>(1714521600000));
    EXPECT_EQ((*aufgaben)[1].due_at, std::nullopt);
    EXPECT_TRUE((*aufgaben)[1].completed);
    for (const auto& t : *aufgaben) EXPECT_NE(t.collection, "L2");

    fake.leeren();
    core::Task neu;
    neu.title = "Neu";
    neu.due_at = k1Mai8Uhr;
    auto id = a->save_task(neu);
    ASSERT_TRUE(id) << id.error().text();
    auto log = schreibende();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["pfad"], "/v1.0/me/todo/lists/L1/tasks");
    EXPECT_EQ(
        log[0]["body"],
        R"({"title":"Neu","status":"notStarted","dueDateTime":{"dateTime":"2024-05-01T00:00:00.0000000","timeZone":"UTC"}})");

    fake.leeren();
    auto voll = a->delete_task_folder("L3");
    ASSERT_FALSE(voll);
    EXPECT_EQ(
        voll.error().text(),
        "Der Ordner ist nicht leer \u2014 es liegen noch 3 Aufgaben darin. Raeume ihn erst leer.");
    EXPECT_TRUE(schreibende().empty());

    // A task moved into its own list gets a new id.
    auto eigen = a->move_task((*aufgaben)[0], "L1");
    ASSERT_TRUE(eigen);
    EXPECT_NE(*eigen, "T1");
    EXPECT_EQ(a->move_task((*aufgaben)[0], "").error().text(),
              "Ohne Zielordner laesst sich nichts verschieben.");

    fake.skript(json::array({{{"pfad", "/todo/lists/L3/tasks"},
                              {"status", 200},
                              {"body", {{"value", json::array({{{"title", "ohne id"}}})}}}}}));
    EXPECT_EQ(a->list_tasks().error().text(),
              "Unerwartete Antwort des Anbieters: Aufgabenabruf: Aufgabe ohne id");
}

TEST_F(GraphPim, KontakteUndAdressbuecher) {
    auto a = adapter();
    auto kontakte = a->list_contacts();
    ASSERT_TRUE(kontakte) << kontakte.error().text();
    ASSERT_EQ(kontakte->size(), 3u);
    const auto& anna = (*kontakte)[0];
    EXPECT_EQ(anna.phones, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(anna.collection, "KF0");
    EXPECT_EQ((*kontakte)[2].display_name, "Ben");

    fake.leeren();
    ASSERT_TRUE(a->save_contact(anna));
    const auto body = json::parse(schreibende().at(0)["body"].get<std::string>());
    EXPECT_EQ(schreibende().at(0)["pfad"], "/v1.0/me/contactFolders/KF0/contacts/C1");
    EXPECT_EQ(body["businessPhones"], (json{"1", "2"}));
    EXPECT_EQ(body["mobilePhone"], "2");
    EXPECT_EQ(body["homePhones"], (json{"3"}));
    EXPECT_EQ(body["homeAddress"]["city"], "Berlin");

    fake.leeren();
    auto bild = a->move_contact("C2", "KF0", "KF1");
    ASSERT_FALSE(bild);
    EXPECT_EQ(bild.error().kind, core::BackendError::Kind::Unsupported);
    EXPECT_TRUE(bild.error().message.starts_with("Der Kontakt C2 hat ein Bild."))
        << bild.error().message;
    EXPECT_TRUE(schreibende().empty());

    auto verschoben = a->move_contact("C1", "KF0", "KF1");
    ASSERT_TRUE(verschoben) << verschoben.error().text();
    auto danach = a->list_contacts_in("KF1");
    ASSERT_TRUE(danach);
    ASSERT_EQ(danach->size(), 2u);
    EXPECT_EQ(danach->back().id, *verschoben);
    EXPECT_EQ(danach->back().phones, anna.phones);

    auto ordner = a->list_contact_folders();
    ASSERT_TRUE(ordner) << ordner.error().text();
    EXPECT_EQ(*ordner,
              (std::vector<core::PimOrdner>{{"KF0", "max@example.com", "Kontakte", true},
                                            {"KF1", "max@example.com", "Team", false},
                                            {"KF2", "max@example.com", "Lieferanten", false}}));

    json viele = json::array();
    for (int i = 0; i < 200; ++i)
        viele.push_back({{"id", "F" + std::to_string(i)}, {"displayName", "x"}});
    fake.skript(
        json::array({{{"pfad", "/contactFolders?"}, {"status", 200}, {"body", {{"value", viele}}}},
                     {{"pfad", "/childFolders"},
                      {"status", 200},
                      {"body", {{"value", json::array()}}},
                      {"mal", 1000}}}));
    EXPECT_EQ(a->list_contact_folders().error().text(),
              "Unerwartete Antwort des Anbieters: Mehr als 200 Kontaktordner \u2014 der Anbieter "
              "verweist im Kreis.");

    fake.skript(
        json::array({{{"pfad", "/contacts?$select="},
                      {"status", 200},
                      {"body", {{"value", json::array({{{"displayName", "ohne id"}}})}}}}}));
    EXPECT_EQ(a->list_contacts().error().text(),
              "Unerwartete Antwort des Anbieters: Kontakt unlesbar; Adressbuchabruf ist "
              "unvollst\u00E4ndig");

    fake.skript(json::array({{{"pfad", "/photo"}, {"status", 500}}}));
    EXPECT_EQ(a->move_contact("C3", "KF1", "KF0").error().kind, core::BackendError::Kind::Server);
}

TEST_F(GraphPim, NotizenRegelnUndOrdneraktionen) {
    auto a = adapter();
    auto notizen = a->list_notes();
    ASSERT_TRUE(notizen) << notizen.error().text();
    ASSERT_EQ(notizen->size(), 2u);
    EXPECT_EQ((*notizen)[0].text, "Hallo Welt");
    EXPECT_EQ((*notizen)[0].html, "<p>Hallo <b>Welt</b></p>");
    EXPECT_EQ((*notizen)[1].erstellt_ms, 0);
    // An element without id is left out; the others come.
    fake.skript(
        json::array({{{"pfad", "/notes?"},
                      {"status", 200},
                      {"body", {{"value", json::array({{{"subject", "x"}}, {{"id", "N9"}}})}}}}}));
    auto teils = a->list_notes();
    ASSERT_TRUE(teils);
    ASSERT_EQ(teils->size(), 1u);
    EXPECT_EQ(teils->front().id, "N9");
    core::Note im_ordner = (*notizen)[1];
    im_ordner.ordner = "X";
    EXPECT_EQ(a->save_note(im_ordner).error().text(),
              "Nicht unterst\u00FCtzt: Microsoft Graph speichert Notizen nur im Standardordner.");

    auto regeln = a->list_rules();
    ASSERT_TRUE(regeln);
    ASSERT_EQ(regeln->size(), 2u);
    EXPECT_EQ((*regeln)[0].von, std::vector<std::string>{"news@example.org"});
    EXPECT_EQ((*regeln)[1].name, "(ohne Namen)");
    EXPECT_EQ((*regeln)[1].ziel, std::nullopt);
    fake.leeren();
    core::Posteingangsregel r;
    r.name = "Neu";
    r.von = {"a@example.org"};
    r.ziel = "AAMk-inbox";
    auto id = a->save_rule(r);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, "regel-neu-1");
    EXPECT_EQ(
        schreibende().at(0)["body"],
        R"({"displayName":"Neu","sequence":1,"isEnabled":true,"conditions":{"fromAddresses":[{"emailAddress":{"address":"a@example.org"}}]},"actions":{"moveToFolder":"AAMk-inbox"}})");

    fake.leeren();
    EXPECT_EQ(a->create_folder("  ", std::nullopt).error().text(),
              "Ein Ordner braucht einen Namen.");
    EXPECT_EQ(a->change_folder("AAMk-inbox", "Move", std::nullopt, std::nullopt).error().text(),
              "Nicht unterst\u00FCtzt: Unbekannte Ordneraktion.");
    EXPECT_EQ(a->change_folder("AAMk-inbox", "rename", std::nullopt, std::nullopt).error().text(),
              "Unerwartete Antwort des Anbieters: Ordnername fehlt.");
    EXPECT_TRUE(fake.protokoll().empty());
    fake.skript(json::array(
        {{{"pfad", "/childFolders"}, {"status", 200}, {"body", {{"value", json::array()}}}},
         {{"pfad", "/messages?$select=id"}, {"status", 200}, {"body", json::object()}}}));
    ASSERT_TRUE(a->empty_folder("AAMk-inbox"));
    EXPECT_EQ(fake.protokoll().size(), 2u);
}

}  // namespace
}  // namespace kelvo::graph
