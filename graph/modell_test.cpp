#include "graph/modell.hpp"

#include <gtest/gtest.h>

namespace kelvo::graph {
namespace {

using nlohmann::json;

TEST(GraphModell, PfadsegmenteWerdenByteweiseMaskiert) {
    EXPECT_EQ(graph_escape_segment("AAMk+/="), "AAMk%2B%2F%3D");
    EXPECT_EQ(graph_escape_segment("\u00FC"), "%C3%BC");
    EXPECT_EQ(graph_escape_segment("a-b.c_d~e"), "a-b.c_d~e");
    EXPECT_EQ(graph_escape_segment("team@example.org"), "team%40example.org");
    EXPECT_EQ(graph_mail_select.size(), 184u);
}

TEST(GraphModell, NachrichtMitAllenFeldern) {
    const auto m = graph_message_model(json::parse(R"({
        "id":"M1","subject":"Hallo","receivedDateTime":"2026-03-01T10:00:00Z","isRead":true,
        "body":{"contentType":"HTML","content":"<p>x</p>"},"bodyPreview":"x",
        "flag":{"flagStatus":"complete"},
        "toRecipients":[{"emailAddress":{"address":"a@b.c","name":""}},{"foo":1}],
        "singleValueExtendedProperties":[{"id":"integer 0X1081","value":"103"}],
        "categories":["Rot",1],"internetMessageId":"<a@b>",
        "internetMessageHeaders":[{"name":"RETURN-PATH","value":"<x@y>"},{"name":"Return-Path","value":"<z@y>"}]
    })"),
                                       "konto");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->thread, "M1");
    EXPECT_EQ(m->account, "konto");
    EXPECT_EQ(m->body_html, "<p>x</p>");
    EXPECT_EQ(m->body_text, "x");
    EXPECT_FALSE(m->is_flagged);
    ASSERT_EQ(m->to.size(), 1u);
    EXPECT_EQ(m->to[0].name, std::nullopt);
    EXPECT_EQ(m->from.email, "");
    EXPECT_EQ(m->antwort, core::Antwortstatus::allen_geantwortet);
    EXPECT_EQ(m->kategorien, std::vector<std::string>{"Rot"});
    EXPECT_EQ(m->extensions.at("mail.return_path"), "<x@y>");
    EXPECT_EQ(m->extensions.at("mail.message_id"), "<a@b>");
    EXPECT_EQ(m->received_at, 1772359200000);

    EXPECT_FALSE(graph_message_model(json::parse(R"({"id":1})"), "k"));
    const auto text = graph_message_model(json::parse(R"({"id":"x","bodyPreview":"v"})"), "k");
    EXPECT_EQ(text->body_text, "v");
    EXPECT_EQ(text->body_html, std::nullopt);
    // Only the first matching property counts.
    const auto zwei = graph_message_model(json::parse(R"({"id":"x","singleValueExtendedProperties":[
        {"id":"Integer 0x1081","value":"105"},{"id":"Integer 0x1081","value":"102"}]})"),
                                          "k");
    EXPECT_EQ(zwei->antwort, core::Antwortstatus::keine);
}

TEST(GraphModell, TerminnachrichtMitAntwort) {
    const auto m = graph_message_model(json::parse(R"({"id":"E",
        "@odata.type":"#microsoft.graph.eventMessageResponse","meetingMessageType":"meetingAccepted",
        "event":{"start":{"dateTime":"2026-03-01T10:00:00.0000000","timeZone":"UTC"},
                 "end":{"dateTime":"2026-03-01T11:00:00+01:00","timeZone":"W. Europe Standard Time"},
                 "responseStatus":{"response":"none"},"isOrganizer":true,
                 "location":{"displayName":""}}})"),
                                       "k");
    ASSERT_TRUE(m && m->anlass);
    const auto& t = std::get<core::anlass::Termin>(*m->anlass);
    EXPECT_EQ(t.start, 1772359200000);
    EXPECT_EQ(t.ende, 1772359200000);
    EXPECT_EQ(t.ort, "");
    EXPECT_EQ(t.einladung->art, core::Einladungsart::antwort);
    EXPECT_EQ(t.einladung->zusage, core::Zusage::organisator);
}

TEST(GraphModell, Zeitangaben) {
    const std::pair<const char*, std::expected<std::int64_t, std::string>> faelle[] = {
        {R"({"dateTime":"2026-03-01T10:00:00.1234567","timeZone":"UTC"})", 1772359200000},
        {R"({"dateTime":"2026-03-01T10:00:00"})", 1772359200000},
        {R"({"dateTime":"2026-03-01T10:00:00Z","timeZone":"Pacific"})", 1772359200000},
        {R"({"dateTime":"2026-03-01T10:00:00","timeZone":"W. Europe Standard Time"})",
         std::unexpected("Zeitzone \u201EW. Europe Standard Time\u201C l\u00E4sst sich nicht "
                         "umrechnen \u2014 angefordert war UTC")},
        {R"({"dateTime":"2026-03-01T10:00:00+1"})",
         std::unexpected("unlesbarer Zeitversatz \u201E+1\u201C")},
        {R"({"dateTime":"gestern"})", std::unexpected("unlesbare Zeitangabe \u201Egestern\u201C")},
        {R"({"timeZone":"UTC"})", std::unexpected(std::string("Zeitangabe ohne dateTime"))},
    };
    for (const auto& [text, erwartet] : faelle)
        EXPECT_EQ(graph_datetime_read(json::parse(text)), erwartet) << text;
}

TEST(GraphModell, OrdnerRollen) {
    using R = core::FolderRole;
    EXPECT_EQ(graph_folder_role("inbox", "Posteingang"), R::inbox);
    EXPECT_EQ(graph_folder_role("outbox", "Inbox"), R::other);
    EXPECT_EQ(graph_folder_role(std::nullopt, "Gel\u00F6schte Elemente"), R::trash);
    EXPECT_EQ(graph_folder_role(std::nullopt, "ENTW\u00DCRFE"), R::drafts);
    EXPECT_EQ(graph_folder_role(std::nullopt, "Archiv 2024"), R::other);
    const auto f = graph_folder_model(
        json::parse(R"({"id":"F","totalItemCount":null,"unreadItemCount":-1})"), "k");
    EXPECT_EQ(f->total, 0u);
    EXPECT_EQ(f->unread, 0u);
    EXPECT_EQ(f->parent, std::nullopt);
}

TEST(GraphModell, Anhaenge) {
    EXPECT_FALSE(graph_attachment_model(json::parse(
        R"({"@odata.type":"#microsoft.graph.fileAttachment","id":"1","isInline":true})")));
    const auto datei = graph_attachment_model(
        json::parse(R"({"@odata.type":"#microsoft.graph.fileAttachment","id":"1"})"));
    EXPECT_EQ(datei->filename, "Anhang");
    EXPECT_EQ(datei->size, 0u);
    EXPECT_TRUE(graph_is_mail_attachment(json::parse(
        R"({"@odata.type":"#microsoft.graph.itemAttachment","contentType":" Message/RFC822; charset=utf-8"})")));
    EXPECT_FALSE(graph_attachment_model(json::parse(
        R"({"@odata.type":"#microsoft.graph.itemAttachment","id":"2","name":"Termin"})")));
    EXPECT_FALSE(graph_attachment_model(
        json::parse(R"({"@odata.type":"#microsoft.graph.referenceAttachment","id":"3"})")));
}

TEST(GraphModell, VollstaendigkeitNenntDieFehlendenFelder) {
    const auto m =
        json::parse(R"({"id":"x","receivedDateTime":"2026-03-01T10:00:00Z","isRead":true})");
    EXPECT_FALSE(graph_message_complete(m));
    EXPECT_EQ(graph_missing_fields(m), "subject, body");
    EXPECT_TRUE(graph_message_complete(json::parse(
        R"({"receivedDateTime":"2026-03-01T10:00:00Z","subject":null,"body":{},"isRead":false})")));
}

}  // namespace
}  // namespace kelvo::graph

namespace kelvo::graph {
namespace {

TEST(GraphTerminmodell, WiederholungLesenUndSchreiben) {
    const auto lesen = [](const char* text) { return graph_recurrence_read(json::parse(text)); };
    // Outside the four pattern types: no recurrence, the event still reads.
    EXPECT_EQ(
        lesen(R"({"recurrence":{"pattern":{"type":"relativeMonthly"},"range":{"type":"noEnd"}}})"),
        std::nullopt);
    EXPECT_EQ(lesen(R"({"recurrence":{"pattern":{"type":"daily"}}})"), std::nullopt);
    const auto w = lesen(R"({"recurrence":{"pattern":{"type":"weekly","interval":0,
        "daysOfWeek":["monday","Monday","friday"]},"range":{"type":"numbered","numberOfOccurrences":4}}})");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->intervall, 1u);
    EXPECT_EQ(w->wochentage,
              (std::vector<core::Wochentag>{core::Wochentag::Montag, core::Wochentag::Freitag}));
    EXPECT_EQ(core::rrule_schreiben(*w), "FREQ=WEEKLY;BYDAY=MO,FR;COUNT=4");

    core::Wiederholung monatlich;
    monatlich.frequenz = core::Frequenz::Monatlich;
    EXPECT_EQ(
        graph_recurrence_write(monatlich, 1717142400000).dump(),  // 2024-05-31T08:00:00Z
        R"({"pattern":{"type":"absoluteMonthly","interval":1,"dayOfMonth":31},"range":{"type":"noEnd","startDate":"2024-05-31","recurrenceTimeZone":"UTC"}})");
    core::Wiederholung jaehrlich;
    jaehrlich.frequenz = core::Frequenz::Jaehrlich;
    jaehrlich.ende.wert = core::Wiederholungsende::Bis{1743465599000};  // 2025-03-31T23:59:59Z
    EXPECT_EQ(
        graph_recurrence_write(jaehrlich, 1714550400000)["range"].dump(),
        R"({"type":"endDate","startDate":"2024-05-01","endDate":"2025-03-31","recurrenceTimeZone":"UTC"})");
}

TEST(GraphTerminmodell, ZeitenUndFehlertexte) {
    const auto lesen = [](const char* text) {
        return graph_event_read(json::parse(text), "k", "K");
    };
    const auto ganztags = lesen(R"({"id":"A","isAllDay":true,
        "start":{"dateTime":"2024-05-01T00:00:00.0000000","timeZone":"W. Europe Standard Time"},
        "end":{"dateTime":"2024-05-02T01:00:00+02:00"},"location":{"displayName":""},
        "body":{"contentType":"text","content":"<b>roh</b>"}})");
    ASSERT_TRUE(ganztags) << ganztags.error();
    EXPECT_EQ(ganztags->starts_at, 1714521600000);
    EXPECT_EQ(ganztags->ends_at, 1714521600000 + 86'400'000);
    EXPECT_EQ(ganztags->location, std::nullopt);
    EXPECT_EQ(ganztags->body, "<b>roh</b>");
    EXPECT_EQ(ganztags->extensions.count("graph.body_html"), 0u);
    EXPECT_EQ(lesen(R"({"subject":"x"})").error(), "Termin ohne id");
    EXPECT_EQ(lesen(R"({"id":"A","start":{"dateTime":"2024-05-01T00:00:00Z"}})").error(),
              "Termin \u201E\u201C ohne end");
    EXPECT_EQ(
        lesen(R"({"id":"A","subject":"S","start":{"dateTime":"2024-05-01T00:00:00+1"},"end":{}})")
            .error(),
        "Termin \u201ES\u201C, start: unlesbarer Zeitversatz \u201E+1\u201C");
}

TEST(GraphAufgabenmodell, LesenUndSchreiben) {
    const auto t = graph_task_read(json::parse(R"({"id":"T","title":"x","status":"Completed",
        "dueDateTime":{"dateTime":"2024-04-30T23:30:00-02:00","timeZone":"UTC"}})"),
                                   "k", "L");
    ASSERT_TRUE(t) << t.error();
    EXPECT_FALSE(t->completed);
    EXPECT_EQ(t->due_at, 1714521600000);  // 01:30 UTC on 1 May: that date
    EXPECT_EQ(graph_task_read(json::parse(R"({"id":"T","title":"x","dueDateTime":{}})"), "k", "L")
                  .error(),
              "Aufgabe \u201Ex\u201C: Zeitangabe ohne dateTime");
    core::Task ohne;
    ohne.title = "o";
    ohne.completed = true;
    EXPECT_EQ(graph_task_write(ohne).dump(),
              R"({"title":"o","status":"completed","dueDateTime":null})");
}

TEST(GraphKontaktmodell, NummernUndAnschriftKehrenZurueck) {
    const auto k =
        graph_contact_model(json::parse(R"({"id":"C","displayName":"  ","givenName":"Anna",
        "emailAddresses":[{"address":"a@x.de","name":"A"},{"address":" "}],
        "businessPhones":["1"," ","2"],"mobilePhone":"2","homePhones":["3"],"companyName":" ",
        "businessAddress":{"street":" ","city":""},"homeAddress":{"city":" Berlin "}})"),
                            "k", "B");
    ASSERT_TRUE(k);
    EXPECT_EQ(k->display_name, "Anna");
    EXPECT_EQ(k->emails, std::vector<std::string>{"a@x.de"});
    EXPECT_EQ(k->phones, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(k->organization, std::nullopt);
    ASSERT_TRUE(k->address);
    EXPECT_EQ(k->address->art, core::Anschriftsart::privat);
    EXPECT_EQ(k->address->ort, "Berlin");
    EXPECT_EQ(
        graph_contact_write(*k).dump(),
        R"({"emailAddresses":[{"address":"a@x.de"}],"businessPhones":["1","2"],"mobilePhone":"2","homePhones":["3"],"companyName":"","homeAddress":{"street":"","postalCode":"","city":"Berlin","state":"","countryOrRegion":""}})");

    // The mobile number taken out, a new one added, the address cleared.
    core::Contact geaendert = *k;
    geaendert.phones = {"1", "3", "9"};
    geaendert.address.reset();
    geaendert.display_name = "Anna Berg";
    const auto body = graph_contact_write(geaendert);
    EXPECT_EQ(body["businessPhones"].dump(), R"(["1","9"])");
    EXPECT_TRUE(body["mobilePhone"].is_null());
    EXPECT_TRUE(body["homeAddress"].is_null());
    EXPECT_FALSE(body.contains("businessAddress"));
    EXPECT_EQ(body["displayName"], "Anna Berg");
    EXPECT_EQ(body["emailAddresses"][0]["name"], "Anna Berg");
    EXPECT_FALSE(graph_contact_model(json::parse(R"({"displayName":"x"})"), "k", "B"));
}

}  // namespace
}  // namespace kelvo::graph
