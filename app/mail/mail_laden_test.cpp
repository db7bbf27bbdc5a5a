/*
 * Saves mails in a test store, reads them back through the loading functions and compares ids,
 * texts and the JSON of the whole view. Mails saved without an account belong to "a"; the store
 * starts without a main account, so a test that needs one sets `ms_konto` itself. The rules for
 * paragraphs and attachment names need no store and are checked from tables.
 */
#include "app/mail/mail_laden.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using store::test::nachricht;

TEST(MailLaden, WholeViewInWireOrder) {
    auto s = store::test::speicher_mit_konten();
    auto m = nachricht("m1", 5000);
    m.from = core::Address{"anna berta cäsar", "anna@x.de"};
    m.to = {core::Address{"Bob", "bob@x.de"}, core::Address{std::nullopt, "c@x.de"}};
    m.cc = {core::Address{std::nullopt, "d@x.de"}};
    // Shows in two derived fields: the preview turns the line ends into one space, while `body`
    // splits into two paragraphs, since CRLF CRLF becomes two LF.
    m.body_text = "Hallo\r\n\r\nzweiter";
    m.body_html = "<p>Hallo</p>";
    m.antwort = core::Antwortstatus::allen_geantwortet;
    m.has_attachments = true;
    // Capital letters and a parameter after the semicolon do not keep the type from counting as a
    // message, so the name gains ".eml"; `art` goes out as stored.
    m.attachments = {core::Attachment{"1", "Weitergeleitet", "Message/RFC822; x=1", 12},
                     core::Attachment{"2", "brief.pdf", "application/pdf", 3}};
    test::nachricht_speichern(s, m);

    auto mail = mail_laden(s, "a", "m1");
    ASSERT_TRUE(mail) << mail.error().text();
    // The outer result tells of a failed read, the inner optional of a mail that is not there;
    // both are checked before the double dereference.
    ASSERT_TRUE(*mail);
    EXPECT_EQ(core::json::to_json(**mail),
              R"({"id":"m1","folder":"inbox","thread":"t-m1","fromLabel":"anna berta cäsar",)"
              R"("fromEmail":"anna@x.de","initials":"AB","an":"Bob, +1","subject":"Betreff m1",)"
              R"("preview":"Hallo zweiter","receivedAt":5000,"isRead":false,"isFlagged":false,)"
              R"("hasAttachments":true,"antwort":"allen","anlass":null,"kategorien":[],)"
              R"("body":["Hallo","zweiter"],"html":"<p>Hallo</p>",)"
              R"("anListe":[{"name":"Bob","email":"bob@x.de"},{"name":null,"email":"c@x.de"}],)"
              R"("ccListe":[{"name":null,"email":"d@x.de"}],)"
              R"("anhaenge":[{"id":"1","name":"Weitergeleitet.eml","groesse":12,)"
              R"("art":"Message/RFC822; x=1"},)"
              R"({"id":"2","name":"brief.pdf","groesse":3,"art":"application/pdf"}]})");
}

TEST(MailLaden, MissingMailIsNoneNotError) {
    auto s = store::test::speicher_mit_konten();
    test::nachricht_speichern(s, nachricht("m1", 1));
    // The id exists, but under account "a": an id is looked up within its account only.
    auto andere = mail_laden(s, "b", "m1");
    ASSERT_TRUE(andere);
    EXPECT_FALSE(*andere);
    auto fehlt = mail_laden(s, "a", "m2");
    ASSERT_TRUE(fehlt);
    EXPECT_FALSE(*fehlt);
}

TEST(MailLaden, HauptkontoAusMeta) {
    auto s = store::test::speicher_mit_konten();
    test::nachricht_speichern(s, nachricht("m1", 1, "inbox", "b"));
    // Without a main account nothing is found.
    auto ohne = mail_laden_hauptkonto(s, "m1");
    ASSERT_TRUE(ohne);
    EXPECT_FALSE(*ohne);
    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "b"));
    auto mit = mail_laden_hauptkonto(s, "m1");
    ASSERT_TRUE(mit && *mit);
    EXPECT_EQ((*mit)->zeile.id, "m1");
}

// The thread's newest messages, oldest first, the limit kept within 1 to 100.
TEST(MailLaden, Gespraechsverlauf) {
    auto s = store::test::speicher_mit_konten();
    for (int i = 0; i < 3; ++i) {
        auto m = nachricht("m" + std::to_string(i), 10 * i);
        // By default each mail has a thread of its own ("t-m1"), so the common one must be set
        // before saving.
        m.thread = "faden";
        test::nachricht_speichern(s, m);
    }
    auto ids = [&](std::uint32_t grenze) {
        auto v = nachrichtenverlauf_laden(s, std::string_view("a"), "m1", grenze);
        std::vector<std::string> aus;
        for (const auto& m : v.value()) aus.push_back(m.zeile.id);
        return aus;
    };
    // The limit 0 counts as 1. The message asked for only names the thread: asked about m1, the
    // answer is the newest, m2.
    EXPECT_EQ(ids(0), (std::vector<std::string>{"m2"}));
    EXPECT_EQ(ids(500), (std::vector<std::string>{"m0", "m1", "m2"}));
    // Without a main account no message is found.
    auto fehlt = nachrichtenverlauf_laden(s, std::nullopt, "m1", 5);
    // Unlike `mail_laden_hauptkonto`, which gives none here, the conversation reports a message it
    // cannot find as an error.
    ASSERT_FALSE(fehlt);
    EXPECT_EQ(fehlt.error().text(), "Nachricht m1 nicht gefunden");
}

TEST(MailLaden, Absaetze) {
    using V = std::vector<std::string>;
    struct Fall {
        const char* name;
        std::string text;
        V erwartet;
    };
    // Pieces are not trimmed. Of three LF the first two split and the third stays at the front of
    // the next piece; a blank line at the end leaves an empty last piece; a lone CR is a line end
    // too, so two of them make a blank line.
    const Fall faelle[] = {
        {"crlf_zweimal", "a\r\n\r\nb", V{"a", "b"}},
        {"nur_leerraum", "\r\n \n\t", V{}},
        {"leer", "", V{}},
        {"drei_lf", "a\n\n\nb", V{"a", "\nb"}},
        {"endet_mit_leerzeile", "a\n\nb\n\n", V{"a", "b", ""}},
        {"einzelnes_cr", "a\r\rb", V{"a", "b"}},
        {"ein_absatz", " a\nb ", V{" a\nb "}},
    };
    for (const auto& f : faelle) EXPECT_EQ(absaetze_bilden(f.text), f.erwartet) << f.name;
}

TEST(MailLaden, AnhangNamen) {
    struct Fall {
        const char* name;
        std::string datei, art, erwartet;
    };
    // A dot counts as the start of an extension only within the last path part and not at its
    // front: ".profil" and "ordner.x/mail" both gain ".eml", and ".." becomes "...eml".
    const Fall faelle[] = {
        {"ohne_endung", "Weiter", "message/rfc822", "Weiter.eml"},
        {"mit_endung", "alt.msg", "MESSAGE/RFC822;name=x", "alt.msg"},
        {"leer", "", "message/rfc822", "Nachricht.eml"},
        {"punkt_vorne", ".profil", "message/rfc822", ".profil.eml"},
        {"punkt_im_ordner", "ordner.x/mail", "message/rfc822", "ordner.x/mail.eml"},
        {"zwei_punkte", "..", "message/rfc822", "...eml"},
        {"andere_art", "Weiter", "text/plain", "Weiter"},
    };
    for (const auto& f : faelle) {
        const auto a = anhang_ansichten_bauen({core::Attachment{"i", f.datei, f.art, 1}});
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].name, f.erwartet) << f.name;
        EXPECT_EQ(a[0].art, f.art) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::app
