/*
 * Checks the handover to the compose view by storing actions directly and comparing the complete
 * JSON or error text. The refusal cases build on the order of the checks, so each action passes
 * those before the one it is meant to fail.
 */
#include "mitarbeiter/mail/editor.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/mail/test_mail.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

struct Editortest : test::Mailtest {
    // Stores the action in status "freigabe" without running the tool, so a test can give it
    // arguments that preparation would not produce.
    std::int64_t aktion(std::string_view werkzeug, const json& argumente) {
        auto id = aktion_einfuegen(*db, 1, werkzeug, argumente, "freigabe", 0);
        EXPECT_TRUE(id) << (id ? "" : id.error().text);
        return id.value_or(0);
    }
    std::string uebergabe(std::int64_t id) {
        auto r = mail_editor_uebergabe_bauen(b, id);
        return r ? core::json::to_json(*r) : "Fehler: " + r.error().text;
    }
};

TEST_F(Editortest, APreparedMailOpensWithItsBodyAndRecipients) {
    sql("INSERT INTO meta VALUES ('kel_mail_disclosure_enabled', '0')");
    auto a = vorbereitet("mail.senden",
                         {{"an", {"c@x.de", "d@x.de"}}, {"text", "Hallo"}, {"signature", "none"}});
    // Removed after preparation to show that an absent subject arrives as null.
    a.erase("betreff");
    const auto id = aktion("mail.senden", a);
    EXPECT_EQ(uebergabe(id),
              R"({"konto":null,"start":{"an":"c@x.de, d@x.de","cc":"","bcc":"","betreff":null,)"
              R"("html":"<div>Hallo</div>","kelAuthored":true,"signatur":"","anhaenge":[]}})");
}

TEST_F(Editortest, Refusals) {
    const auto termin = aktion("kalender.anlegen", {{"titel", "x"}});
    EXPECT_EQ(uebergabe(termin), "Fehler: " + std::string(kKeinMailentwurf));
    const auto ohne_vermerk = aktion("mail.senden", {{"text", "x"}});
    EXPECT_EQ(uebergabe(ohne_vermerk), "Fehler: " + std::string(kAnhangVeraendert));
    // The empty attachment record matches the empty list loaded, so the check moves on to the
    // signature, where 3 is unreadable.
    const auto signatur =
        aktion("mail.senden", {{"_kelvoAnhaenge", json::array()}, {"_kelvoSignature", 3}});
    EXPECT_EQ(uebergabe(signatur), "Fehler: " + std::string(kSignaturvorschauFehlt));
    {
        // The same action now stops earlier, because attachments are loaded before the signature
        // is read.
        const test::Kernhalter gehalten(*b.kern);
        EXPECT_EQ(uebergabe(signatur), "Fehler: " + std::string(kAnhaengeImAbgleich));
    }
    db->gespraech = 99;
    // The empty arguments would also fail the attachment check, but the conversation is checked
    // first.
    const auto fremd = aktion("mail.senden", json::object());
    EXPECT_EQ(uebergabe(fremd), "Fehler: Dieses Gespräch ist nicht vorhanden.");
    EXPECT_TRUE(uebergabe(4711).starts_with("Fehler: "));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
