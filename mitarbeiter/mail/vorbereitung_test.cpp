#include "mitarbeiter/mail/vorbereitung.hpp"

#include <gtest/gtest.h>

#include "app/komposition/kel_hinweis.hpp"
#include "mitarbeiter/mail/test_mail.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::Mailtest;

TEST_F(Mailtest, AReplyGetsItsSenderOnlyWhenItNamesNoRecipient) {
    struct Fall {
        const char* name;
        json an;  // null: absent
        json erwartet;
    };
    const Fall faelle[] = {
        {"absent", nullptr, json::array({"bea@x.de"})},
        {"empty", json::array(), json::array({"bea@x.de"})},
        {"only non-strings", json::array({1, nullptr}), json::array({"bea@x.de"})},
        {"given", json::array({"c@x.de"}), json::array({"c@x.de"})},
    };
    for (const auto& f : faelle) {
        json a = {{"konto", "a"}, {"antwortAuf", "m1"}, {"betreff", "Re"}, {"text", "Danke"}};
        // Null stands for a missing key, so the key is left out and not set to null.
        if (!f.an.is_null()) a["an"] = f.an;
        const auto r = vorbereitet("mail.senden", a);
        EXPECT_EQ(r["an"], f.erwartet) << f.name;
    }
}

// The card and the mail name a recipient the account knows as a contact.
TEST_F(Mailtest, RecipientsCarryTheContactsName) {
    {
        // The inner block ends the writing store's life before the preparation reads the contact.
        auto s = test::datenspeicher(ordner.pfad());
        core::Contact c;
        c.id = "k1";
        c.account = "a";
        // The blanks around the name must not reach the recipient line.
        c.display_name = " Carl Kontakt ";
        c.emails = {"c@x.de"};
        ASSERT_TRUE(store::store_upsert_kontakt(s, c));
    }
    const auto r = vorbereitet("mail.senden", {{"konto", "a"},
                                               {"an", {"C@x.de", "d@x.de", "Eva <c@x.de>"}},
                                               {"kopie", {"c@x.de"}},
                                               {"betreff", "x"},
                                               {"text", "Hallo"}});
    EXPECT_EQ(r["an"], json({"Carl Kontakt <C@x.de>", "d@x.de", "Eva <c@x.de>"}));
    EXPECT_EQ(r["kopie"], json({"Carl Kontakt <c@x.de>"}));
}

TEST_F(Mailtest, ThePreparedRecordCarriesWhatTheCardShows) {
    // The last three keys imitate a call that brings along values the preparation computes itself;
    // none of them may survive into the record.
    const auto r = vorbereitet("mail.senden", {{"konto", "a"},
                                               {"antwortAuf", "m1"},
                                               {"betreff", "Re: Angebot"},
                                               {"text", "Danke"},
                                               {"signature", "none"},
                                               {"_kelvoBodyHtml", "<p>vom Modell</p>"},
                                               {"_kelvoBezug", {{"stand", "x"}}},
                                               {"_kelvoAnhaenge", json::array({1})}});
    EXPECT_EQ(r["_kelvoBezug"]["kennung"], "m1");
    EXPECT_EQ(r["_kelvoBezug"]["konto"], "a");
    EXPECT_EQ(r["_kelvoBezug"]["betreff"], "Angebot");
    // A SHA-256 in hex has 64 digits, so the length already rules out the "x" supplied above.
    EXPECT_EQ(r["_kelvoBezug"]["stand"].get<std::string>().size(), 64u);
    // The supplied [1] is dropped, and since the call names no attachment an empty list is written
    // in its place.
    EXPECT_EQ(r["_kelvoAnhaenge"], json::array());
    EXPECT_EQ(r["_kelvoSignature"], nullptr);
    // The disclosure is on by default; the main account's display name.
    EXPECT_EQ(r["_kelvoMailDisclosure"], json({{"senderName", "A"}}));
    // The call has no HTML of its own; the key exists because the disclosure is on.
    const auto html = r["_kelvoBodyHtml"].get<std::string>();
    EXPECT_NE(html.find("data-kel-mail-disclosure=\"1\""), std::string::npos);
    EXPECT_EQ(html.find("vom Modell"), std::string::npos);
    // The disclosure has to stand in the plain text as well, not only in the HTML.
    EXPECT_NE(r["text"].get<std::string>().find("Hallo, ich bin Kel"), std::string::npos);
}

TEST_F(Mailtest, WithoutDisclosureOrHtmlThereIsNoComposedHtml) {
    // With '0' the disclosure is off, and the call brings no HTML, so both reasons for recording
    // composed HTML are gone. The call also names no account and is still prepared.
    sql("INSERT INTO meta VALUES ('kel_mail_disclosure_enabled', '0')");
    const auto r = vorbereitet("mail.entwurf", {{"text", "Hallo"}, {"betreff", "x"}});
    EXPECT_FALSE(r.contains("_kelvoBodyHtml"));
    // The disclosure is recorded as null, whereas the source mail's key is left out altogether.
    EXPECT_EQ(r["_kelvoMailDisclosure"], nullptr);
    EXPECT_FALSE(r.contains("_kelvoBezug"));
}

TEST_F(Mailtest, AForwardEndsWithItsBlockOnceAlsoWhenPreparedTwice) {
    // Disclosure and signature are both off so that the text is exactly the model's words plus the
    // block and can be compared whole.
    sql("INSERT INTO meta VALUES ('kel_mail_disclosure_enabled', '0')");
    const json a = {{"konto", "a"},     {"weiterleitungVon", "m1"}, {"an", {"c@x.de"}},
                    {"betreff", "Fwd"}, {"text", "Zur Info"},       {"signature", "none"}};
    const std::string block =
        "\n\n--- Weitergeleitete Nachricht ---\nVon: bea@x.de\n\nBetreff: Angebot\n\nErster "
        "Absatz\n\nZweiter Absatz";
    const auto erst = vorbereitet("mail.senden", a);
    EXPECT_EQ(erst["text"], "Zur Info" + block);
    // Only the text of the first result is carried over; the other arguments are the original
    // ones. The text already ends with the block, so nothing is appended.
    auto nochmal = a;
    nochmal["text"] = erst["text"];
    EXPECT_EQ(vorbereitet("mail.senden", nochmal)["text"], "Zur Info" + block);
}

TEST_F(Mailtest, RefusalsOfThePreparation) {
    struct Fall {
        const char* name;
        const char* werkzeug;
        json a;
        std::string erwartet;
    };
    // Each case is built to reach its own refusal. The conflict of reply and forward is reported
    // although m1 exists, and m1 is refused for revision because it is a received mail, with the
    // hint on the right tools following the loader's error.
    const Fall faelle[] = {
        {"reply and forward",
         "mail.senden",
         {{"konto", "a"}, {"antwortAuf", "m1"}, {"weiterleitungVon", "m1"}},
         std::string(kAntwortOderWeiterleitung)},
        {"reply without account",
         "mail.senden",
         {{"antwortAuf", "m1"}},
         std::string(kZumMailbezugFehltPostfach)},
        {"reply with an empty account",
         "mail.senden",
         {{"konto", ""}, {"antwortAuf", "m1"}},
         std::string(kZumMailbezugFehltPostfach)},
        {"gone source mail",
         "mail.senden",
         {{"konto", "a"}, {"antwortAuf", "m9"}},
         std::string(kBezugsnachrichtFort)},
        {"unknown signature",
         "mail.senden",
         {{"signature", "Fehlt"}},
         "Diese Signatur ist für das gewählte Postfach nicht eingerichtet."},
        {"revise something that is no draft",
         "mail.revise_draft",
         {{"konto", "a"}, {"id", "m1"}},
         "Die gewählte Nachricht ist kein Entwurf dieses Postfachs." +
             std::string(kNurFuerEntwuerfe)},
        {"arguments no object", "mail.senden", json::array(), std::string(kArgumenteFehlen)},
    };
    for (const auto& f : faelle) {
        const auto r = vorbereiten(f.werkzeug, f.a);
        // An assertion that stops the test, because std::get on the next line would throw if a
        // record had come back.
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << f.name;
        EXPECT_EQ(std::get<std::string>(r), "abgewiesen: " + f.erwartet) << f.name;
    }
    // A blank reference counts as absent.
    EXPECT_TRUE(std::holds_alternative<json>(vorbereiten(
        "mail.senden", {{"antwortAuf", "  "}, {"weiterleitungVon", "m1"}, {"konto", "a"}})));
}

// Only attachments need the core: a mail without any is prepared while a sync holds it, one with
// attachments waits for background batches to give way and is put off only behind a holder
// that does not.
TEST_F(Mailtest, OnlyAttachmentsWaitForTheCore) {
    {
        // Returns only once its thread has the core, so there is no race with the calls below. The
        // block must end before the batch holder is created: that one's constructor waits until it
        // has held the core itself and would never return while this holder lives.
        const test::Kernhalter gehalten(*b.kern);
        EXPECT_TRUE(std::holds_alternative<json>(vorbereiten("mail.senden", {{"text", "x"}})));
        // The same mail with one document named needs the core, and this holder does not give way,
        // so the preparation is put off.
        EXPECT_EQ(std::get<std::string>(vorbereiten(
                      "mail.senden", {{"text", "x"}, {"dokumentAnhaenge", json::array({1})}})),
                  "später");
    }
    // Past the core, the unknown document is refused.
    const test::Stapelhalter stapel(*b.kern);
    // The batch holder lets go as soon as someone waits. A refusal about the document instead of
    // "später" therefore shows that the core was reached.
    const auto r = std::get<std::string>(
        vorbereiten("mail.senden", {{"text", "x"}, {"dokumentAnhaenge", json::array({1})}}));
    EXPECT_TRUE(r.starts_with("abgewiesen: ")) << r;
}

TEST_F(Mailtest, TheJobsMailIsNamedOnlyWhenEverythingFits) {
    // The starting point where everything fits: reply word, mail context and account "a". The
    // cases vary the tool, the job or the arguments from here.
    const json inhalt = {{"text", "Bitte antworte freundlich"},
                         {"kontext", {{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}}}};
    struct Fall {
        const char* name;
        std::string werkzeug;
        json inhalt;
        json a;
        bool ergaenzt;
    };
    // Takes the reply word away while the context stays; the copy made from it adds replyContext,
    // which shows that the flag is enough without any such word.
    json ohne_wunsch = inhalt;
    ohne_wunsch["text"] = "Schreib eine Mail";
    json kontext_antwort = ohne_wunsch;
    kontext_antwort["kontext"]["replyContext"] = true;
    // The two id cases belong together: m1 is the job's own mail and moves to antwortAuf, m2 is
    // another mail and blocks the addition. mail.revise_draft stays untouched although job and
    // account fit.
    const Fall faelle[] = {
        {"reply words", "mail.senden", inhalt, {{"konto", "a"}}, true},
        {"replyContext", "mail.entwurf", kontext_antwort, {{"konto", "a"}}, true},
        {"no reply intent", "mail.senden", ohne_wunsch, {{"konto", "a"}}, false},
        {"other account", "mail.senden", inhalt, {{"konto", "b"}}, false},
        {"forward named",
         "mail.senden",
         inhalt,
         {{"konto", "a"}, {"weiterleitungVon", "m1"}},
         false},
        {"id of another mail", "mail.senden", inhalt, {{"konto", "a"}, {"id", "m2"}}, false},
        {"id of the job's mail", "mail.senden", inhalt, {{"konto", "a"}, {"id", "m1"}}, true},
        {"revise draft", "mail.revise_draft", inhalt, {{"konto", "a"}}, false},
    };
    for (const auto& f : faelle) {
        json a = f.a;
        antwortbezug_ergaenzen(f.werkzeug, f.inhalt, a);
        // The empty default makes an absent reference compare as not added.
        EXPECT_EQ(a.value("antwortAuf", "") == "m1", f.ergaenzt) << f.name;
        // An id left beside antwortAuf would name the mail twice; the case that starts with id m1
        // is the one that has something to erase.
        if (f.ergaenzt) {
            EXPECT_FALSE(a.contains("id")) << f.name;
        }
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
