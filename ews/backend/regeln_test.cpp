/*
 * Runs the rule and auto-reply methods of the adapter against a fake EWS server. The fake keeps
 * state, so a rule saved in one step shows up in the next listing, and it logs request bodies,
 * which the tests search for exact markup. A canned answer can replace its normal reply to one
 * operation, which is how the error paths are reached. Steps within a test build on each other, so
 * their order and the expected counts belong together.
 */
#include <gtest/gtest.h>

#include "core/zeit/zeit.hpp"
#include "ews/backend.hpp"
#include "ews/testdata/ews_adapter.hpp"

namespace kelvo::ews {
namespace {

// GoogleTest builds a new fixture for each test, so rules, canned answers and the log of one test
// do not reach another. Adapters are locals of the test body and thus go before fake_ does.
class EwsRegelnTest : public ::testing::Test {
  protected:
    std::unique_ptr<EwsAdapter> adapter() { return test::adapter_fuer(fake_); }
    test::EwsFake fake_;
};

TEST_F(EwsRegelnTest, ListenAnlegenLoeschen) {
    auto a = adapter();
    auto r = a->list_rules();
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->size(), 2u);
    // The extra parentheses around the expected value are needed: the preprocessor would otherwise
    // split the macro argument at the commas inside the braces.
    EXPECT_EQ((*r)[0], (core::Posteingangsregel{"AQAAAAAAAAE=",
                                                "Rechnungen",
                                                true,
                                                {"buchhaltung@example.test", "kasse@example.test"},
                                                "projekte",
                                                {"Rechnung", " Mahnung "}}));
    // Only Outlook-side conditions and no move: nothing of the shape, defaults elsewhere.
    EXPECT_EQ((*r)[1], (core::Posteingangsregel{
                           "AQAAAAAAAAI=", "(ohne Namen)", false, {}, std::nullopt, {}}));

    // Covers two edge cases at once: the "&" in the name must arrive as "&amp;", and a subject
    // list holding one empty text must still write its condition.
    ASSERT_TRUE(a->save_rule({"", "A & B", true, {"chef@example.test"}, "eingang", {""}}));
    const auto body = fake_.protokoll().back().body;
    EXPECT_NE(body.find("<m:UpdateInboxRules><m:MailboxSmtpAddress>max@example.test"
                        "</m:MailboxSmtpAddress><m:Operations><t:CreateRuleOperation><t:Rule>"
                        "<t:DisplayName>A &amp; B</t:DisplayName><t:Priority>1</t:Priority>"
                        "<t:IsEnabled>true</t:IsEnabled><t:Conditions><t:ContainsSubjectStrings>"
                        "<t:String></t:String></t:ContainsSubjectStrings><t:FromAddresses>"
                        "<t:Address><t:EmailAddress>chef@example.test</t:EmailAddress>"
                        "</t:Address></t:FromAddresses></t:Conditions><t:Exceptions/><t:Actions>"
                        "<t:MoveToFolder><t:FolderId Id=\"eingang\"/></t:MoveToFolder>"),
              std::string::npos)
        << body;
    // With an empty list the subject condition must be missing altogether, the opposite of the
    // {""} case.
    ASSERT_TRUE(a->save_rule({"", "Ohne Betreff", true, {"x@example.test"}, "eingang", {}}));
    EXPECT_EQ(fake_.protokoll().back().body.find("ContainsSubjectStrings"), std::string::npos);
    // Two rules from the start plus the two saved ones make four; the new ones follow at index 2
    // and 3.
    r = a->list_rules();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 4u);
    EXPECT_EQ((*r)[2].name, "A & B");
    EXPECT_EQ((*r)[2].ziel, "eingang");

    ASSERT_TRUE(a->delete_rule("AQAAAAAAAAE="));
    EXPECT_EQ(a->list_rules()->size(), 3u);
    // Deleting the same id again makes the server answer with an error, which shows that its code
    // and text reach the caller behind the label.
    auto weg = a->delete_rule("AQAAAAAAAAE=");
    ASSERT_FALSE(weg);
    EXPECT_EQ(weg.error().message,
              "Regeln (UpdateInboxRules): ErrorRuleNotFound — Die Regel fehlt.");
}

TEST_F(EwsRegelnTest, AltesOutlookFormat) {
    // Only the answer to UpdateInboxRules is replaced, so listing still works at the end of the
    // test. Create and delete must both give the hint about the old format.
    fake_.antwort("UpdateInboxRules",
                  "<UpdateInboxRulesResponse ResponseClass=\"Error\"><MessageText>blob"
                  "</MessageText><ResponseCode>ErrorOutlookRuleBlobExists</ResponseCode>"
                  "</UpdateInboxRulesResponse>");
    auto a = adapter();
    const auto pruefen = [](const core::BackendError& e) {
        EXPECT_EQ(e.kind, core::BackendError::Kind::Protocol);
        EXPECT_TRUE(e.message.starts_with(
            "Outlook hält die Regeln dieses Postfachs noch im alten Nur-Outlook-Format."))
            << e.message;
    };
    auto loeschen = a->delete_rule("x");
    ASSERT_FALSE(loeschen);
    pruefen(loeschen.error());
    auto anlegen = a->save_rule({"", "n", true, {"v@x"}, "z", {}});
    ASSERT_FALSE(anlegen);
    pruefen(anlegen.error());
    EXPECT_TRUE(a->list_rules());
}

TEST_F(EwsRegelnTest, Abwesenheit) {
    auto a = adapter();
    auto r = a->get_auto_reply();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, (core::Abwesenheit{core::Abwesenheitsstand::aus, std::nullopt, std::nullopt, "",
                                     "", core::Aussenkreis::bekannte}));

    core::Abwesenheit geplant;
    geplant.stand = core::Abwesenheitsstand::geplant;
    geplant.von_ms = *core::iso_zeit_zu_ms("2024-07-01T00:00:00Z");
    // Clears the log, so that its being empty after the two refused calls proves that neither sent
    // a request. The later look at entry 0 relies on this as well.
    fake_.leeren();
    auto s = a->set_auto_reply(geplant);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(),
              core::BackendError::other("Eine geplante Abwesenheit braucht Beginn und Ende."));
    // Equal start and end are the boundary case: a period of zero length must be refused.
    geplant.bis_ms = geplant.von_ms;
    s = a->set_auto_reply(geplant);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(),
              core::BackendError::other("Das Ende der Abwesenheit liegt vor ihrem Beginn."));
    EXPECT_TRUE(fake_.protokoll().empty());

    *geplant.bis_ms += 86'400'999;
    geplant.innen = "Bin weg <bis Montag> & zurück";
    geplant.aussen = "\"Danke\"";
    geplant.aussenkreis = core::Aussenkreis::alle;
    ASSERT_TRUE(a->set_auto_reply(geplant));
    EXPECT_NE(fake_.protokoll()[0].body.find(
                  "<t:UserOofSettings><t:OofState>Scheduled</t:OofState><t:ExternalAudience>All"
                  "</t:ExternalAudience><t:Duration><t:StartTime>2024-07-01T00:00:00Z"
                  "</t:StartTime><t:EndTime>2024-07-02T00:00:00Z</t:EndTime></t:Duration>"
                  "<t:InternalReply><t:Message>Bin weg &lt;bis Montag&gt; &amp; zurück"),
              std::string::npos)
        << fake_.protokoll()[0].body;
    r = a->get_auto_reply();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->stand, core::Abwesenheitsstand::geplant);
    EXPECT_EQ(r->innen, geplant.innen);
    EXPECT_EQ(r->aussen, geplant.aussen);
    // The end was set 86,400,999 ms after the start, one day and 999 ms. Times travel in whole
    // seconds, so the request says 2024-07-02T00:00:00Z and exactly 86,400,000 ms come back.
    EXPECT_EQ(r->bis_ms, *geplant.von_ms + 86'400'000);

    // An error message wins over settings in the same answer.
    fake_.antwort("GetUserOofSettingsRequest",
                  "<GetUserOofSettingsResponse><ResponseMessage ResponseClass=\"Error\">"
                  "<MessageText>nein</MessageText><ResponseCode>ErrorAccessDenied</ResponseCode>"
                  "</ResponseMessage><OofSettings><OofState>Enabled</OofState></OofSettings>"
                  "</GetUserOofSettingsResponse>");
    r = a->get_auto_reply();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "Abwesenheit lesen (GetUserOofSettings): Der Server verweigert "
              "den Zugriff auf max@example.test. Fehlt der Vollzugriff?");
}

}  // namespace
}  // namespace kelvo::ews
