/*
 * Feeds small JSON samples to the mail side of the Graph model and checks the resulting messages,
 * folders and attachments. The samples mix valid entries with malformed ones, so the tests fix the
 * fallbacks as much as the normal reading. Each test stands alone and shares no state with the
 * others.
 */
#include "graph/modell.hpp"

#include <gtest/gtest.h>

namespace kelvo::graph {
namespace {

using nlohmann::json;

TEST(GraphModell, NachrichtMitAllenFeldern) {
    const auto m = graph_message_model(json::parse(R"({
        "id":"M1","subject":"Hallo","receivedDateTime":"2026-03-01T10:00:00Z","sentDateTime":"2026-03-01T09:59:30Z","isRead":true,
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
    // An empty name is read as no name at all, and the second recipient, which has no
    // emailAddress, is dropped.
    EXPECT_EQ(m->to[0].name, std::nullopt);
    EXPECT_EQ(m->from.email, "");
    EXPECT_EQ(m->antwort, core::Antwortstatus::allen_geantwortet);
    EXPECT_EQ(m->kategorien, std::vector<std::string>{"Rot"});
    // The header name matches in any case, and the first of the two headers wins.
    EXPECT_EQ(m->extensions.at("mail.return_path"), "<x@y>");
    EXPECT_EQ(m->extensions.at("mail.message_id"), "<a@b>");
    // 2026-03-01 is day 20513 since 1970; 20513 * 86400000 plus ten hours gives this value. The
    // sent time below lies 30 seconds, so 30000 ms, earlier.
    EXPECT_EQ(m->received_at, 1772359200000);
    EXPECT_EQ(m->extensions.at("mail.date"), "1772359170000");

    // A numeric id does not count as an id.
    EXPECT_FALSE(graph_message_model(json::parse(R"({"id":1})"), "k"));
    const auto text = graph_message_model(json::parse(R"({"id":"x","bodyPreview":"v"})"), "k");
    EXPECT_EQ(text->body_text, "v");
    EXPECT_EQ(text->body_html, std::nullopt);
    EXPECT_FALSE(text->extensions.contains("mail.date"));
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
    // 11:00 at +01:00 is 10:00 UTC, so the end coincides with the start.
    EXPECT_EQ(t.ende, 1772359200000);
    // An empty place name is kept here, unlike in graph_event_read, which leaves the location
    // unset.
    EXPECT_EQ(t.ort, "");
    EXPECT_EQ(t.einladung->art, core::Einladungsart::antwort);
    // The response "none" is no decision, so the organizer flag takes effect.
    EXPECT_EQ(t.einladung->zusage, core::Zusage::organisator);
}

TEST(GraphModell, OrdnerRollen) {
    using R = core::FolderRole;
    EXPECT_EQ(graph_folder_role("inbox", "Posteingang"), R::inbox);
    // An unlisted well-known name is final; the fitting display name does not rescue it.
    EXPECT_EQ(graph_folder_role("outbox", "Inbox"), R::other);
    EXPECT_EQ(graph_folder_role(std::nullopt, "Gel\u00F6schte Elemente"), R::trash);
    // The capital umlaut must be lowered too, which a purely ASCII conversion would not do.
    EXPECT_EQ(graph_folder_role(std::nullopt, "ENTW\u00DCRFE"), R::drafts);
    EXPECT_EQ(graph_folder_role(std::nullopt, "Archiv 2024"), R::other);
    const auto f = graph_folder_model(
        json::parse(R"({"id":"F","totalItemCount":null,"unreadItemCount":-1})"), "k");
    // Null and -1 both end as 0, because the counters are unsigned and have no value for
    // "unknown".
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
    // Covers three tolerances at once: the leading blank, the mixed case and the trailing
    // parameter.
    EXPECT_TRUE(graph_is_mail_attachment(json::parse(
        R"({"@odata.type":"#microsoft.graph.itemAttachment","contentType":" Message/RFC822; charset=utf-8"})")));
    // A calendar item has neither the .eml ending nor the mail content type, so it is not offered
    // as an attachment.
    EXPECT_FALSE(graph_attachment_model(json::parse(
        R"({"@odata.type":"#microsoft.graph.itemAttachment","id":"2","name":"Termin"})")));
    EXPECT_FALSE(graph_attachment_model(
        json::parse(R"({"@odata.type":"#microsoft.graph.referenceAttachment","id":"3"})")));
}

TEST(GraphModell, VollstaendigkeitNenntDieFehlendenFelder) {
    const auto m =
        json::parse(R"({"id":"x","receivedDateTime":"2026-03-01T10:00:00Z","isRead":true})");
    EXPECT_FALSE(graph_message_complete(m));
    // The names come in the order in which graph_missing_fields checks them.
    EXPECT_EQ(graph_missing_fields(m), "subject, body");
    // A null subject and an empty body are enough, since only the presence of these two fields is
    // required.
    EXPECT_TRUE(graph_message_complete(json::parse(
        R"({"receivedDateTime":"2026-03-01T10:00:00Z","subject":null,"body":{},"isRead":false})")));
}

}  // namespace
}  // namespace kelvo::graph
