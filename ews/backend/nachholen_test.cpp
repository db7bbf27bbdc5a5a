/*
 * Runs fetch_message against a fake Exchange server and checks both sides of the exchange: the
 * messages that come out and the requests that went in. A test first prepares the fake with items,
 * attachment contents or a canned answer, then builds an adapter on that same fake and fetches by
 * id. The fake records each request in order, which lets the tests check batch sizes, the sequence
 * of operations and which ids were asked for. Canned answers stand in for whole server replies
 * where a failure is wanted.
 */
#include <gtest/gtest.h>

#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "ews/testdata/ews_adapter.hpp"

namespace kelvo::ews {
namespace {

// googletest builds a new fixture object for each test, so the requests recorded and the answers
// prepared in one test are not seen by the next.
class EwsNachholenTest : public ::testing::Test {
  protected:
    void SetUp() override { fake_.items("items_post.xml"); }
    std::unique_ptr<EwsAdapter> adapter() { return test::adapter_fuer(fake_); }
    // Fails loudly instead of reading the wrong thing: at() throws past the end, and std::get
    // throws when the item is not a Message. The result refers into the vector passed in, so that
    // vector has to stay alive while the reference is used.
    static const core::Message& nachricht(const std::vector<core::Item>& items, std::size_t i) {
        return std::get<core::Message>(items.at(i));
    }
    test::EwsFake fake_;
};

TEST_F(EwsNachholenTest, LeereListeFragtNichts) {
    auto r = adapter()->fetch_message({});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    // An empty id list has to succeed without a single request, not send a request with no ids in
    // it.
    EXPECT_TRUE(fake_.protokoll().empty());
}

TEST_F(EwsNachholenTest, StapelVonZwanzig) {
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) ids.push_back("fehlt-" + std::to_string(i));
    // With 40 unknown ids in front, the known one is number 41 and lands alone in the third batch.
    // It is only found if batches with nothing but unknown ids do not stop the fetch.
    ids.push_back("n-absage");
    auto r = adapter()->fetch_message(ids);
    ASSERT_TRUE(r) << r.error().text();
    // Unknown ids are tolerated per item: only the one known message comes back.
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(nachricht(*r, 0).id, "n-absage");
    const auto log = fake_.protokoll();
    ASSERT_EQ(log.size(), 3u);
    // Counts the ids in a request by their opening tag. The blank at the end of the search text
    // keeps longer tag names with the same beginning from being counted.
    const auto zaehlen = [](const std::string& body) {
        std::size_t n = 0;
        for (auto p = body.find("<t:ItemId "); p != std::string::npos;
             p = body.find("<t:ItemId ", p + 1))
            ++n;
        return n;
    };
    // 41 ids split into batches of 20 give 20 + 20 + 1, in the order in which they were passed.
    EXPECT_EQ(zaehlen(log[0].body), 20u);
    EXPECT_EQ(zaehlen(log[1].body), 20u);
    EXPECT_EQ(zaehlen(log[2].body), 1u);
    // Compared as one run of text because the Exchange schema fixes the order of elements inside
    // an item shape: BaseShape, then BodyType, then AdditionalProperties.
    EXPECT_NE(log[0].body.find("<t:BaseShape>AllProperties</t:BaseShape><t:BodyType>Best"
                               "</t:BodyType><t:AdditionalProperties><t:FieldURI "
                               "FieldURI=\"item:InternetMessageHeaders\"/>"),
              std::string::npos);
}

TEST_F(EwsNachholenTest, NachrichtMitBildUndAnhaengen) {
    // The content is given with a line break inside and a blank at the end. The data URL expected
    // below is "iVBORw0K" without either, so whitespace has to be taken out before embedding.
    fake_.anhang("a-plan", "iVBO\r\nRw0K ");
    auto r = adapter()->fetch_message({"n-bild"});
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->size(), 1u);
    const auto& m = nachricht(*r, 0);
    EXPECT_EQ(m.account, "max@example.test");
    EXPECT_EQ(m.folder, "eingang");
    EXPECT_EQ(m.thread, "gespraech-1");
    EXPECT_EQ(m.subject, "Der Plan");
    EXPECT_EQ(m.from, (core::Address{"Anna Beispiel", "anna@example.test"}));
    // A mailbox without address is left out, an empty one kept without a name.
    ASSERT_EQ(m.to.size(), 2u);
    EXPECT_EQ(m.to[1], (core::Address{std::nullopt, ""}));
    EXPECT_EQ(m.received_at, *core::iso_zeit_zu_ms("2024-05-01T08:00:00Z"));
    // The inline image is embedded at both references (its size is exactly the limit) and not
    // listed as an attachment.
    ASSERT_TRUE(m.body_html);
    EXPECT_EQ(m.body_html->find("cid:"), std::string::npos) << *m.body_html;
    const std::string daten = "src=\"data:image/png;base64,iVBORw0K\"";
    const auto erste = m.body_html->find(daten);
    ASSERT_NE(erste, std::string::npos) << *m.body_html;
    // Searching from one past the first hit proves a second occurrence, so both references to the
    // image were replaced and not just the first.
    EXPECT_NE(m.body_html->find(daten, erste + 1), std::string::npos);
    ASSERT_TRUE(m.body_text);
    EXPECT_EQ(m.body_text->find('<'), std::string::npos);
    ASSERT_EQ(m.attachments.size(), 2u);
    EXPECT_EQ(m.attachments[0],
              (core::Attachment{"a-angebot", "angebot.pdf", "application/pdf", 2048}));
    EXPECT_EQ(m.attachments[1],
              (core::Attachment{"a-ohne-name", "Anhang", "application/octet-stream", 0}));
    EXPECT_TRUE(m.has_attachments);
    // The flag property "1" decides; the Flag element is not asked.
    EXPECT_FALSE(m.is_flagged);
    EXPECT_FALSE(m.is_read);
    EXPECT_EQ(m.antwort, core::Antwortstatus::keine);  // "1021" is not "102"
    EXPECT_EQ(m.kategorien, (std::vector<std::string>{"Projekt", ""}));
    EXPECT_EQ(m.extensions.at("mail.message_id"), "<plan-1@example.test>");
    EXPECT_EQ(m.extensions.at("mail.return_path"), "<anna@example.test>");
    // Extensions hold strings, so the time is compared as decimal milliseconds. It lies 30 seconds
    // before received_at, which makes a mix-up of the two times show here.
    EXPECT_EQ(m.extensions.at("mail.date"),
              std::to_string(*core::iso_zeit_zu_ms("2024-05-01T07:59:30Z")));
    EXPECT_EQ(m.anlass, std::nullopt);
    const auto ops = fake_.operationen();
    // The image is used twice in the body but fetched once, after the item itself.
    EXPECT_EQ(ops, (std::vector<std::string>{"GetItem", "GetAttachment"}));
    EXPECT_NE(fake_.protokoll()[1].body.find("<t:AttachmentId Id=\"a-plan\"/>"), std::string::npos);
}

TEST_F(EwsNachholenTest, BesprechungsnachrichtenUndAufgaben) {
    // The results are read by index below, so this also checks that they come back in the order of
    // the ids asked for.
    auto r = adapter()->fetch_message({"n-absage", "einladung-1", "n-aufgabe"});
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->size(), 3u);
    const auto& absage = nachricht(*r, 0);
    ASSERT_TRUE(absage.anlass);
    const auto& t = std::get<core::anlass::Termin>(*absage.anlass);
    EXPECT_EQ(t.start, *core::iso_zeit_zu_ms("2024-05-06T10:00:00Z"));
    EXPECT_EQ(t.ende, core::iso_zeit_zu_ms("2024-05-06T11:00:00Z"));
    EXPECT_EQ(t.ort, "Raum 1");
    // A cancellation stays one whatever its request type says.
    EXPECT_EQ(t.einladung,
              (core::Einladung{core::Einladungsart::absage, core::Zusage::organisator}));
    EXPECT_EQ(absage.antwort, core::Antwortstatus::geantwortet);
    EXPECT_EQ(absage.body_text, "Der Termin entfällt.");
    EXPECT_EQ(absage.body_html, std::nullopt);
    // The thread expected here is the message's own id, whereas the image mail above has a
    // separate conversation id.
    EXPECT_EQ(absage.thread, "n-absage");

    const auto& anfrage = std::get<core::anlass::Termin>(*nachricht(*r, 1).anlass);
    EXPECT_EQ(anfrage.einladung,
              (core::Einladung{core::Einladungsart::aktualisierung, core::Zusage::offen}));
    EXPECT_EQ(anfrage.ort, std::nullopt);

    const auto& aufgabe = nachricht(*r, 2);
    // A task still comes back as a Message and is told apart by its anlass. An empty folder, a
    // time of 0 and an empty sender address are accepted results, not errors.
    EXPECT_EQ(aufgabe.anlass, core::Anlass(core::anlass::Aufgabe{}));
    EXPECT_EQ(aufgabe.folder, "");
    EXPECT_EQ(aufgabe.received_at, 0);
    // Lower-case "html" is no HTML body; a flag property without value falls back to Flag.
    EXPECT_EQ(aufgabe.body_html, std::nullopt);
    EXPECT_EQ(aufgabe.body_text, "<b>roh</b>");
    EXPECT_TRUE(aufgabe.is_flagged);
    EXPECT_EQ(aufgabe.from, (core::Address{std::nullopt, ""}));
}

TEST_F(EwsNachholenTest, BilderImFehlerfallUndZuGross) {
    // The first image is refused, the second one's reference is replaced; one above the limit
    // is not asked for.
    fake_.item(
        "<t:Message><t:ItemId Id=\"n-zwei\"/><t:Body BodyType=\"HTML\">&lt;img "
        "src=\"cid:a\"&gt;&lt;img src=\"cid:b\"&gt;&lt;img src=\"cid:gross\"&gt;</t:Body>"
        "<t:Attachments><t:FileAttachment><t:AttachmentId Id=\"x-a\"/><t:ContentId>a</t:ContentId>"
        "<t:IsInline>true</t:IsInline></t:FileAttachment><t:FileAttachment><t:AttachmentId "
        "Id=\"x-b\"/><t:ContentType>image/gif</t:ContentType><t:ContentId>b</t:ContentId>"
        "<t:IsInline>true</t:IsInline></t:FileAttachment><t:FileAttachment><t:AttachmentId "
        "Id=\"x-gross\"/><t:ContentId>gross</t:ContentId><t:Size>1500001</t:Size><t:IsInline>"
        "true</t:IsInline></t:FileAttachment></t:Attachments><t:HasAttachments>true"
        "</t:HasAttachments></t:Message>");
    // Only x-b is given content. The request for x-a therefore fails while x-b succeeds, which is
    // how the test gets a mixed result.
    fake_.anhang("x-b", "R0lG");
    auto r = adapter()->fetch_message({"n-zwei"});
    ASSERT_TRUE(r) << r.error().text();
    const auto& m = nachricht(*r, 0);
    // A reference whose image could not be had stays as it was, so one failed image neither spoils
    // the others nor the message. The type in the data URL is the attachment's own image/gif.
    EXPECT_EQ(*m.body_html,
              "<img src=\"cid:a\"><img src=\"data:image/gif;base64,R0lG\"><img src=\"cid:gross\">");
    // Inline images referenced in the body stay off the list even when they were not embedded, as
    // with a and gross here.
    EXPECT_TRUE(m.attachments.empty());
    EXPECT_TRUE(m.has_attachments);  // the server's flag is never taken back
    const auto body = fake_.protokoll()[1].body;
    EXPECT_EQ(body.find("x-gross"), std::string::npos);
}

TEST_F(EwsNachholenTest, FehlerDerAnfrageEndetAlles) {
    // This code ends the whole fetch, in contrast to the unknown ids in StapelVonZwanzig, which
    // are passed over one by one. The expected error text joins label, response code and message
    // text.
    fake_.antwort("GetItem",
                  "<m:GetItemResponse xmlns:m=\"http://schemas.microsoft.com/exchange/services/"
                  "2006/messages\"><m:ResponseMessages><m:GetItemResponseMessage "
                  "ResponseClass=\"Error\"><m:MessageText>kaputt</m:MessageText><m:ResponseCode>"
                  "ErrorInvalidIdMalformed</m:ResponseCode></m:GetItemResponseMessage>"
                  "</m:ResponseMessages></m:GetItemResponse>");
    auto r = adapter()->fetch_message({"n-bild"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Nachholen (GetItem): ErrorInvalidIdMalformed — kaputt");
    // A reply that holds no response message at all is a protocol error and must not look like an
    // empty result.
    fake_.antwort("GetItem", "<m:GetItemResponse/>");
    r = adapter()->fetch_message({"n-bild"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), core::BackendError::protocol("Nachholen (GetItem): keine Antwortmeldung"));
}

}  // namespace
}  // namespace kelvo::ews
