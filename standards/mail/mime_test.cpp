#include "standards/mail/mime.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/base64url.hpp"
#include "core/html/html_aus_text.hpp"
#include "core/utf8.hpp"

#include "standards/mail/testdata/gmime_leser.hpp"
#include "standards/mail/testdata/teilpost.hpp"
#include "standards/mail/umschlag.hpp"

namespace kelvo::mail {
namespace {

core::Message lesen(const std::string& roh, std::vector<std::string> flags = {},
                    std::int64_t eingang = 0) {
    auto m = nachricht_aus_mime("konto", "ID", "INBOX", roh, flags, eingang);
    EXPECT_TRUE(m.has_value());
    return m ? *m : core::Message{};
}

const std::string mehrteilig =
    "From: \"Anna A\" <anna@x.test>\r\nTo: Gruppe: b@x.test, c@x.test;, d@x.test\r\nCc: "
    "e@x.test\r\n"
    "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\nMessage-ID: <m1@x.test>\r\nReferences: <r0@x.test> "
    "<r1@x.test>\r\n"
    "Date: Fri, 01 Mar 2024 10:00:00 +0100\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"G\"\r\n\r\n"
    "--G\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n"
    "--R\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
    "<html><head><style>p{}</style></head><body><p>Hallo &amp; <b>da</b></p><img "
    "src=\"cid:logo\"><br>Ende<!-- x --></body></html>\r\n"
    "--R\r\nContent-Type: image/png\r\nContent-ID: <logo>\r\nContent-Transfer-Encoding: "
    "base64\r\n\r\niVBORw0K\r\n"
    "--R--\r\n"
    "--G\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
    "filename=\"a.pdf\"\r\n\r\nPDF\r\n"
    "--G\r\nContent-Type: text/plain; name=\"b.txt\"\r\nContent-Disposition: "
    "attachment\r\n\r\nText\r\n"
    "--G\r\nContent-Disposition: attachment\r\n\r\nroh\r\n"
    "--G--\r\n";

TEST(NachrichtAusMime, FelderAusKopfUndTeilen) {
    const auto m =
        lesen(mehrteilig, {"\\Seen", "$Forwarded", "\\Answered", "Kelvo-Um90", "Kelvo-!!"});
    EXPECT_EQ(m.subject, "Grüße");
    EXPECT_EQ(m.from, (core::Address{"Anna A", "anna@x.test"}));
    ASSERT_EQ(m.to.size(), 3u);
    EXPECT_EQ(m.to[0].email, "b@x.test");
    EXPECT_EQ(m.cc.size(), 1u);
    EXPECT_EQ(m.thread, "r0@x.test");
    EXPECT_EQ(m.received_at, 1709283600000);
    EXPECT_TRUE(m.is_read);
    EXPECT_EQ(m.antwort, core::Antwortstatus::weitergeleitet);
    EXPECT_EQ(m.kategorien, (std::vector<std::string>{"Rot"}));
    EXPECT_EQ(m.extensions.at("imap.flags"), "\\Seen $Forwarded \\Answered Kelvo-Um90 Kelvo-!!");
    EXPECT_EQ(m.extensions.at("mail.message_id"), "m1@x.test");
    EXPECT_EQ(m.extensions.at("mail.return_path"), "anna@x.test");
    EXPECT_EQ(m.extensions.at("mail.references"), "r0@x.test r1@x.test");

    ASSERT_EQ(m.attachments.size(), 3u);
    EXPECT_EQ(m.attachments[0], (core::Attachment{"0", "a.pdf", "application/pdf", 3}));
    EXPECT_EQ(m.attachments[1].filename, "b.txt");
    EXPECT_EQ(m.attachments[2].filename, "Anhang");
    EXPECT_EQ(m.attachments[2].mime_type, "application/octet-stream");
    EXPECT_TRUE(m.has_attachments);

    ASSERT_TRUE(m.body_html);
    EXPECT_NE(m.body_html->find("src=\"data:image/png;base64,iVBORw0K\""), std::string::npos)
        << *m.body_html;
    EXPECT_EQ(m.body_text, "Hallo & da\n\nEnde");

    // The attachment fetch counts the same parts.
    auto anhang = anhang_aus_mime(mehrteilig, "+1");
    ASSERT_TRUE(anhang.has_value());
    EXPECT_EQ(anhang->mime_type, "text/plain");
    EXPECT_EQ(std::string(anhang->bytes.begin(), anhang->bytes.end()), "Text");
    for (const char* falsch : {"-1", "1.0", "", "3", "x"}) {
        EXPECT_EQ(anhang_aus_mime(mehrteilig, falsch).error().text(), "Nicht gefunden: Anhang")
            << falsch;
    }
}

// What a reply to the mail will list before its Message-ID.
TEST(NachrichtAusMime, BezuegeFuerDieAntwort) {
    const struct {
        const char* kopf;
        const char* bezuege;  // nullptr: none recorded
    } faelle[] = {
        {"References: <r0@x> <r1@x>\r\nIn-Reply-To: <r1@x>\r\n", "r0@x r1@x"},
        {"In-Reply-To: <p@x>\r\n", "p@x"},
        {"References: kaputt\r\nIn-Reply-To: <p@x>\r\n", "p@x"},
        {"", nullptr},
    };
    for (const auto& f : faelle) {
        const auto m =
            lesen(std::string("From: a@x\r\nMessage-ID: <m@x>\r\n") + f.kopf + "\r\nText\r\n");
        if (f.bezuege) {
            ASSERT_TRUE(m.extensions.contains("mail.references")) << f.kopf;
            EXPECT_EQ(m.extensions.at("mail.references"), f.bezuege) << f.kopf;
        } else {
            EXPECT_FALSE(m.extensions.contains("mail.references")) << f.kopf;
        }
    }
}

// The Date header as the list orders mails of one arrival second: its own
// offset applied, also when the server gave the arrival; none without one.
TEST(NachrichtAusMime, DatumskopfFuerDieReihenfolge) {
    const struct {
        const char* kopf;
        std::int64_t eingang;
        const char* datum;  // nullptr: no extension
    } faelle[] = {
        {"Date: Fri, 01 Mar 2024 10:00:00 +0100\r\n", 0, "1709283600000"},
        {"Date: Fri, 01 Mar 2024 10:00:00 +0100\r\n", 1709290000000, "1709283600000"},
        {"Date: Thu, 01 Jan 1970 00:00:01 +0000\r\n", 5, "1000"},
        {"Date: irgendwann\r\n", 5, nullptr},
        {"", 5, nullptr},
    };
    for (const auto& f : faelle) {
        const auto m = lesen(std::string("From: a@x\r\n") + f.kopf + "\r\nText\r\n", {}, f.eingang);
        if (f.datum) {
            ASSERT_TRUE(m.extensions.contains("mail.date")) << f.kopf;
            EXPECT_EQ(m.extensions.at("mail.date"), f.datum) << f.kopf;
        } else {
            EXPECT_FALSE(m.extensions.contains("mail.date")) << f.kopf;
        }
    }
}

TEST(NachrichtAusMime, NurTextOhneKopfangaben) {
    const auto m = lesen("From: Leer:;\r\n\r\nZeile <1>\r\nZeile 2\r\n", {}, 0);
    EXPECT_EQ(m.body_text, "Zeile <1>\r\nZeile 2\r\n");
    EXPECT_EQ(m.body_html, "<html><body>Zeile &lt;1><br/>Zeile 2<br/></body></html>");
    EXPECT_EQ(m.from, core::Address{});
    EXPECT_EQ(m.thread, "ID");
    EXPECT_EQ(m.received_at, 0);
    EXPECT_FALSE(m.extensions.contains("mail.return_path"));
    EXPECT_EQ(
        lesen("From: a@b\r\nDate: Thu, 01 Jan 1970 00:00:01 +0000\r\n\r\nx", {}, 5).received_at, 5);
}

// Bytes GMime makes no message of (a list digest's text, no header block) are
// a mail all the same: marked, its raw text the body (NUL and broken UTF-8
// replaced), its flags and arrival read as for any other.
TEST(NachrichtAusMime, OhneKopfblockBleibtDerRohtext) {
    const std::string roh(
        "Send Ppp mailing list submissions to\r\n\tppp@example.org\r\n\r\na\0b \xFF", 63);
    const auto m = lesen(roh, {"\\Seen", "\\Flagged"}, 7);
    EXPECT_EQ(m.extensions.at(std::string(core::kUnlesbarErweiterung)), "1");
    EXPECT_EQ(m.body_text,
              "Send Ppp mailing list submissions to\r\n\tppp@example.org\r\n\r\n"
              "a\xEF\xBF\xBD"
              "b \xEF\xBF\xBD");
    EXPECT_FALSE(m.body_html);
    EXPECT_EQ(m.from, core::Address{});
    EXPECT_EQ(m.subject, "");
    EXPECT_EQ(m.thread, "ID");
    EXPECT_EQ(m.received_at, 7);
    EXPECT_TRUE(m.is_read);
    EXPECT_TRUE(m.is_flagged);
    // A readable mail carries no mark.
    EXPECT_FALSE(lesen("From: a@b\r\n\r\nx", {}, 0)
                     .extensions.contains(std::string(core::kUnlesbarErweiterung)));
}

// GMime's own conversion of a text part to UTF-8, repaired as the text body is.
std::string text_wie_gmime(const std::string& roh) {
    const auto g = test::gmime_lesen(roh);
    return core::utf8::reparieren(g ? g->wurzel.text.value_or("") : "");
}

// A text body in UTF-8 or ASCII is taken without GMime's conversion: it must
// read exactly as the conversion gives it, for every charset label and content,
// except where the bytes are not what the label says: there GMime drops bytes,
// and each one is its Latin-1 letter instead (`eigen`).
TEST(NachrichtAusMime, TextkoerperWieGmimesUmwandlung) {
    struct Fall {
        const char* name;
        std::string kopf;
        std::string koerper;
        std::optional<std::string> eigen = std::nullopt;
    };
    const std::string qp = "Content-Transfer-Encoding: quoted-printable";
    const std::vector<Fall> faelle = {
        {"utf8_umlaute", "charset=utf-8",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9F\x98\x80\r\nZeile"},
        {"utf8_gross_geschrieben", "charset=UTF-8",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"utf8_in_anfuehrung", "charset=\"utf-8\"",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"utf8_ohne_strich", "charset=utf8",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"utf8_ungueltig", "charset=utf-8",
         "a\xC3(b\xFF"
         "c\xED\xA0\x80"
         "d",
         "aÃ(bÿcí\xC2\xA0\xC2\x80"
         "d"},
        {"utf8_ueberlang", "charset=utf-8",
         "a\xC0\xAF"
         "b\xF4\x90\x80\x80"
         "c",
         "aÀ¯bô\xC2\x90\xC2\x80\xC2\x80"
         "c"},
        {"utf8_nichtzeichen", "charset=utf-8",
         "a\xEF\xBF\xBE"
         "b\xEF\xBB\xBF"
         "c"},
        {"utf8_nul_im_text", "charset=utf-8", std::string("vor\0nach", 8)},
        {"utf8_quoted_printable", "charset=utf-8\r\n" + qp, "Gr=C3=BC=C3=9Fe=\r\n weiter =3D"},
        {"ascii", "charset=us-ascii", "Hallo\r\nWelt <x>"},
        {"ascii_mit_achtem_bit", "charset=us-ascii",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         "Grüße"},
        {"ascii_gross", "charset=US-ASCII", "Hallo"},
        {"latin1", "charset=iso-8859-1",
         "Gr\xFC\xDF"
         "e"},
        {"ohne_zeichensatz", "format=flowed",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"leer", "charset=utf-8", ""},
    };
    for (const auto& f : faelle) {
        const std::string roh =
            "From: a@x.test\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/plain; " +
            f.kopf + "\r\n\r\n" + f.koerper;
        const auto m = lesen(roh);
        ASSERT_TRUE(m.body_text) << f.name;
        EXPECT_EQ(*m.body_text, f.eigen.value_or(text_wie_gmime(roh))) << f.name;
    }
}

TEST(NachrichtAusMime, KopfzeilenOhneUtf8WerdenBegrenztAndereBleibenGanz) {
    // A header line of undecodable 8-bit bytes is cut before GMime reads it
    // (each byte costs it a restart); UTF-8 header lines and body lines stay.
    const std::string fremd(100'000, '\xef');
    const std::string anhang_name = "--a\r\nContent-Type: text/plain; name=\"" + fremd +
                                    "\"\r\nContent-Disposition: attachment\r\n\r\nx\r\n";
    std::string an;
    for (int i = 0; i < 3000; ++i) an += "p" + std::to_string(i) + "@x.test, ";
    const std::string umlaute(20'000, '\xe4');
    const std::string roh =
        "From: a@x.test\r\nTo: " + an + "\r\nSubject: " + fremd +
        "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=a\r\n\r\n"
        "--a\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
        "Content-Transfer-Encoding: 8bit\r\n\r\n" +
        umlaute + "\r\n" + anhang_name + "--a--\r\n";
    const auto m = lesen(roh);
    EXPECT_EQ(m.to.size(), 3000u);
    // "ï" is two bytes in UTF-8; the line is cut at 16 KiB with its name.
    EXPECT_GT(m.subject.size(), 30'000u);
    EXPECT_LE(m.subject.size(), 2u * 16'384);
    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_LE(m.attachments[0].filename.size(), 2u * 16'384);
    ASSERT_TRUE(m.body_text);
    EXPECT_EQ(m.body_text->size(), 2u * umlaute.size());
}

TEST(NachrichtAusMime, TiefGeschachtelteGruppenSprengenDenLeserNicht) {
    // GMime descends once per group opener; 60,000 of them overflowed its
    // stack. Openers past the 32nd are not read as such; real groups, quoted
    // colons, route addresses and other fields keep their colons.
    std::string tief;
    for (int i = 0; i < 60'000; ++i) tief += "g:";
    std::string gefaltet;
    for (int i = 0; i < 60'000; ++i) gefaltet += "\"g\":\r\n ";
    for (const auto& an : {tief + "x@y.test", gefaltet + "x@y.test"}) {
        const auto m = lesen("From: v@x.test\r\nTo: " + an + "\r\nSubject: s\r\n\r\nText\r\n");
        EXPECT_EQ(m.from.email, "v@x.test");
        EXPECT_EQ(m.subject, "s");
        (void)adressen_lesen(an);
    }
    struct Fall {
        std::string an;
        std::vector<std::string> adressen;
    };
    const std::vector<Fall> faelle = {
        {"Team: a@x.test, b@x.test;, c@x.test", {"a@x.test", "b@x.test", "c@x.test"}},
        {"\"a:b\" <a@x.test>, (c:d) b@x.test", {"a@x.test", "b@x.test"}},
        {"<@r1,@r2:a@x.test>", {"a@x.test"}},
    };
    for (const auto& f : faelle) {
        const auto m =
            lesen("From: v@x.test\r\nTo: " + f.an + "\r\nSubject: Re: a:b:c\r\n\r\nText\r\n");
        std::vector<std::string> an;
        for (const auto& a : m.to) an.push_back(a.email);
        EXPECT_EQ(an, f.adressen) << f.an;
        EXPECT_EQ(m.subject, "Re: a:b:c");
        EXPECT_EQ(adressen_lesen(f.an).size(), f.adressen.size());
    }
    // Without anything to limit the bytes go to GMime as they are.
    std::string kopie;
    const std::string_view roh = "To: G: a@x.test;\r\n\r\nText";
    EXPECT_EQ(fuer_gmime_begrenzen(roh, kopie).data(), roh.data());
}

TEST(NachrichtAusMime, InlineBilderJeContentIdDasErsteTeilZuerst) {
    // "logo" comes first: it replaces its text in "cid:logo2" too, as
    // replacing part by part does; "gross" is above the limit and stays.
    std::string teile;
    std::string html = "<img src=\"cid:logo2\"><img src=\"cid:logo\"><img src=\"cid:gross\">";
    for (const auto& [id, inhalt] : {std::pair<std::string, std::string>{"logo", "QUFB"},
                                     {"logo2", "QkJC"},
                                     {"logo", "Q0ND"},
                                     {"gross", std::string(2'800'000, 'A')}}) {
        teile += "--R\r\nContent-Type: image/png\r\nContent-ID: <" + id +
                 ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + inhalt + "\r\n";
    }
    // Many images: each reference becomes its own picture.
    for (int i = 0; i < 2000; ++i) {
        const std::string id = "b" + std::to_string(i) + "@x.test";
        html += "<img src=\"cid:" + id + "\">";
        teile += "--R\r\nContent-Type: image/gif\r\nContent-ID: <" + id + ">\r\n\r\n" +
                 std::to_string(i) + "\r\n";
    }
    const std::string roh =
        "From: a@x.test\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=R\r\n\r\n"
        "--R\r\nContent-Type: text/html\r\n\r\n" +
        html + "\r\n" + teile + "--R--\r\n";
    const auto m = lesen(roh);
    ASSERT_TRUE(m.body_html);
    const std::string& h = *m.body_html;
    EXPECT_EQ(
        h.find("<img src=\"data:image/png;base64,QUFB2\"><img src=\"data:image/png;base64,QUFB\">"
               "<img src=\"cid:gross\">"),
        0u)
        << h.substr(0, 200);
    EXPECT_EQ(h.find("cid:b"), std::string::npos);
    EXPECT_NE(h.find("<img src=\"data:image/gif;base64,MTk5OQ==\">"), std::string::npos);  // "1999"
}

// Every leaf is accounted for: the body, a part shown after it, or an attachment named by
// its file name, its type's name, a forwarded mail's subject, else "Anhang".
TEST(NachrichtAusMime, JederTeilKommtAn) {
    const auto faelle = test::teilfaelle();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.betreff);
        const auto m = lesen(f.roh);
        ASSERT_EQ(m.attachments.size(), f.anhaenge.size());
        for (std::size_t i = 0; i < f.anhaenge.size(); ++i) {
            EXPECT_EQ(m.attachments[i].id, std::to_string(i));
            EXPECT_EQ(m.attachments[i].filename, f.anhaenge[i].name);
            EXPECT_EQ(m.attachments[i].mime_type, f.anhaenge[i].typ);
            if (f.anhaenge[i].groesse != 0) {
                EXPECT_EQ(m.attachments[i].size, f.anhaenge[i].groesse);
            }
            // The download counts the same way.
            auto inhalt = anhang_aus_mime(f.roh, m.attachments[i].id);
            ASSERT_TRUE(inhalt.has_value());
            EXPECT_EQ(inhalt->mime_type, f.anhaenge[i].typ);
            EXPECT_EQ(inhalt->bytes.size(), m.attachments[i].size);
        }
        EXPECT_EQ(m.has_attachments, !f.anhaenge.empty());
        EXPECT_EQ(m.body_text, f.text);
        ASSERT_TRUE(m.body_html);
        EXPECT_EQ(*m.body_html, core::html_aus_text(f.text));
    }
}

// Of an HTML mail, the images the HTML shows stay inside it; an image it does not show, one
// too large to be put in, and a second part of the same id are attachments; the plain form of
// the alternative is the body's, and a further text follows the HTML too.
TEST(NachrichtAusMime, BilderDieDasHtmlZeigtBleibenInlineAndereSindAnhaenge) {
    const std::string roh =
        "From: a@x.test\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=M\r\n\r\n"
        "--M\r\nContent-Type: multipart/alternative; boundary=A\r\n\r\n"
        "--A\r\nContent-Type: text/plain\r\n\r\nHallo\r\n"
        "--A\r\nContent-Type: multipart/related; boundary=R\r\n\r\n"
        "--R\r\nContent-Type: text/html\r\n\r\n<html><body><img src=\"cid:logo\"><img "
        "src='cid:gross'></body></html>\r\n"
        "--R\r\nContent-Type: image/png\r\nContent-ID: <logo>\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\niVBORw0K\r\n"
        "--R\r\nContent-Type: image/png\r\nContent-ID: <logo>\r\n\r\nzwei\r\n"
        "--R\r\nContent-Type: image/gif; name=\"gross.gif\"\r\nContent-ID: <gross>\r\n\r\n" +
        std::string(2'097'152, 'G') +
        "\r\n--R\r\nContent-Type: image/png\r\nContent-ID: <fremd>\r\n\r\nfremd\r\n"
        "--R--\r\n--A\r\nContent-Type: text/calendar; method=REQUEST\r\n\r\nBEGIN:VCALENDAR\r\n"
        "--A--\r\n--M\r\nContent-Type: text/plain\r\n\r\nGruss\r\n--M--\r\n";
    const auto m = lesen(roh);
    std::vector<std::string> namen;
    for (const auto& a : m.attachments) namen.push_back(a.filename + " " + a.mime_type);
    EXPECT_EQ(namen, (std::vector<std::string>{"Anhang image/png", "gross.gif image/gif",
                                               "Anhang image/png", "Anhang text/calendar"}));
    EXPECT_EQ(m.body_text, "Hallo\n\nGruss");
    ASSERT_TRUE(m.body_html);
    EXPECT_NE(m.body_html->find("<img src=\"data:image/png;base64,iVBORw0K\">"), std::string::npos);
    EXPECT_NE(m.body_html->find("<br/><br/>Gruss</body></html>"), std::string::npos)
        << *m.body_html;
}

// A body whose bytes are not what its label says loses no letter: valid UTF-8 stays, every
// other byte is its Latin-1 letter, as the headers fall back; plain text under a base64 label
// is shown as written, real base64 (with line breaks and trailing blanks) decoded.
TEST(NachrichtAusMime, KeinBuchstabeGehtVerloren) {
    const auto mail = [](const std::string& kopf, const std::string& koerper) {
        return "From: =?iso-8859-1?q?J=F6rg_M=FCller?= <j@x.test>\r\nSubject: t\r\n"
               "MIME-Version: 1.0\r\n" +
               kopf + "\r\n\r\n" + koerper;
    };
    const struct {
        const char* name;
        std::string roh;
        std::string text;
    } faelle[] = {
        {"latin1 unter utf-8",
         mail("Content-Type: text/plain; charset=utf-8",
              "Gr\xFC\xDF"
              "e aus K\xF6ln\r\n"),
         "Grüße aus Köln\r\n"},
        {"gemischt", mail("Content-Type: text/plain; charset=utf-8", "K\xC3\xB6ln und K\xF6ln"),
         "Köln und Köln"},
        {"latin1 unter us-ascii", mail("Content-Type: text/plain; charset=us-ascii", "K\xF6ln"),
         "Köln"},
        {"text unter base64",
         mail("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64",
              "Hallo Anna, bis morgen!\r\n"),
         "Hallo Anna, bis morgen!\r\n"},
        {"latin1-text unter base64",
         mail("Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: base64",
              "Gr\xFC\xDF"
              "e, K\xF6ln.\r\n"),
         "Grüße, Köln.\r\n"},
        {"echtes base64",
         mail("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64",
              "R3LDvMOf \r\nZSBhdXMgS8O2bG4=\r\n"),
         "Grüße aus Köln"},
    };
    for (const auto& f : faelle) {
        const auto m = lesen(f.roh);
        EXPECT_EQ(m.body_text, f.text) << f.name;
        EXPECT_EQ(m.from.name, "Jörg Müller") << f.name;
    }
    // An attachment under a base64 label that holds none downloads as written.
    const std::string anhang =
        "From: a@x.test\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=G\r\n\r\n"
        "--G\r\nContent-Type: text/plain\r\n\r\nText\r\n--G\r\nContent-Type: application/pdf; "
        "name=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n%PDF-1.4 roh\r\n--G--\r\n";
    const auto inhalt = anhang_aus_mime(anhang, "0");
    ASSERT_TRUE(inhalt);
    EXPECT_EQ(std::string(inhalt->bytes.begin(), inhalt->bytes.end()), "%PDF-1.4 roh");
    EXPECT_EQ(lesen(anhang).attachments.at(0).size, 12u);
}

// Header blocks as other programs get them wrong: a first line indented by mistake is the
// header it reads as, of two Subject lines the first counts, and a line without ":" after
// header fields begins the body.
TEST(NachrichtAusMime, KopfblockWieAndereLeserIhnLesen) {
    const auto eingerueckt = lesen(" From: James <james@x.test>\r\nSubject: Hallo\r\n\r\nText\r\n");
    EXPECT_EQ(eingerueckt.from.email, "james@x.test");
    EXPECT_EQ(eingerueckt.subject, "Hallo");
    EXPECT_EQ(eingerueckt.body_text, "Text\r\n");
    EXPECT_FALSE(eingerueckt.extensions.contains(std::string(core::kUnlesbarErweiterung)));
    const auto zwei = lesen(
        "From: a@x.test\r\nSubject: =?utf-8?q?Erster_Betreff?=\r\n gefaltet\r\nSubject: "
        "Zweiter\r\n\r\nx");
    EXPECT_EQ(zwei.subject, "Erster Betreff gefaltet");
    const auto ohne = lesen("From: a@x.test\r\nSubject: s\r\nkein Kopf\r\nTo: b@x.test\r\n\r\n");
    EXPECT_EQ(ohne.subject, "s");
    EXPECT_TRUE(ohne.to.empty());
    EXPECT_EQ(ohne.body_text, "kein Kopf\r\nTo: b@x.test\r\n\r\n");
}

TEST(Versandumschlag, BccFaelltWegEmpfaengerBleiben) {
    const std::string roh =
        "From: a@x.test\r\nTo: b@x.test\r\nBCC: c@x.test,\r\n\td@x.test\r\nResent-Bcc: e@x.test\r\n"
        "X-Bcc: bleibt\r\nCc: b@x.test\r\nSubject: s\r\n\r\nBcc: im Text\r\n\r\nEnde\r\n";
    auto u = versandumschlag_aus_mime(roh);
    ASSERT_TRUE(u.has_value()) << u.error().text();
    EXPECT_EQ(u->umschlag.absender(), "a@x.test");
    EXPECT_EQ(u->umschlag.empfaenger(),
              (std::vector<std::string>{"b@x.test", "b@x.test", "c@x.test", "d@x.test"}));
    EXPECT_EQ(u->bytes,
              "From: a@x.test\r\nTo: b@x.test\r\nX-Bcc: bleibt\r\nCc: b@x.test\r\nSubject: "
              "s\r\n\r\nBcc: im Text\r\n\r\nEnde\r\n");
}

TEST(Versandumschlag, BccMitLeerraumVorDemDoppelpunktFaelltAuchWeg) {
    // The reader takes these as Bcc, so they go into the envelope; the
    // lines, with their continuations, must not reach any recipient.
    for (const auto& [kopf, im_umschlag] : {std::pair<std::string, bool>{"Bcc : geheim@z.de", true},
                                            {"Bcc\t: geheim@z.de", true},
                                            {"bcc \t : geheim@z.de,\r\n x@z.de", true},
                                            {"Resent-Bcc  : geheim@z.de", false}}) {
        const std::string roh =
            "From: a@x.test\r\nTo: b@x.test\r\n" + kopf + "\r\nSubject: s\r\n\r\nText\r\n";
        auto u = versandumschlag_aus_mime(roh);
        ASSERT_TRUE(u.has_value()) << kopf;
        const auto& e = u->umschlag.empfaenger();
        EXPECT_EQ(std::find(e.begin(), e.end(), "geheim@z.de") != e.end(), im_umschlag) << kopf;
        EXPECT_EQ(u->bytes, "From: a@x.test\r\nTo: b@x.test\r\nSubject: s\r\n\r\nText\r\n") << kopf;
    }
    // A bare LF ends a line for the reader too: the Bcc line after it goes.
    auto u = versandumschlag_aus_mime(
        "From: a@x.test\r\nTo: b@x.test\r\nSubject: s\nBcc: geheim@z.de\r\n\r\nText\r\n");
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->umschlag.empfaenger(), (std::vector<std::string>{"b@x.test", "geheim@z.de"}));
    EXPECT_EQ(u->bytes, "From: a@x.test\r\nTo: b@x.test\r\nSubject: s\r\n\r\nText\r\n");
}

TEST(Versandumschlag, FehlerInIhrerReihenfolge) {
    const std::pair<std::string, const char*> faelle[] = {
        {"To: b@x\r\n\r\n", "Absender fehlt."},
        {"From: a@x\r\nSubject: s\r\n\r\n", "Empfänger fehlt."},
        {"From: a@x\r\nTo: \"b c\"@x\r\n\r\n", "Ungültige Empfängeradresse."},
        {"From: a@x\r\nTo: b@x\r\nSubject: s\r\n", "MIME-Kopf ist nicht abgeschlossen."},
        {"From: a@x\r\nTo: b@x\r\nSubject: \xff\r\n\r\n", "MIME-Kopf unlesbar."},
    };
    for (const auto& [roh, text] : faelle) {
        auto u = versandumschlag_aus_mime(roh);
        ASSERT_FALSE(u.has_value()) << roh;
        EXPECT_EQ(u.error().text(), text) << roh;
    }
}

// A mail as the composer writes it: a text part, then one attachment per
// (name, size), Base64 in lines of 76, every byte of each its own pattern.
std::string mit_anhaengen(const std::vector<std::pair<std::string, std::size_t>>& anhaenge) {
    std::string m =
        "From: max@x.test\r\nTo: anna@x.test\r\nSubject: Gross\r\nMessage-ID: <g1@x.test>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"=_k\"\r\n\r\n"
        "Vorspann\r\n--=_k\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHallo\r\n";
    for (const auto& [name, groesse] : anhaenge) {
        std::string bytes(groesse, '\0');
        for (std::size_t i = 0; i < groesse; ++i)
            bytes[i] = static_cast<char>((i * 7 + name.size()) & 0xff);
        const std::string b64 = core::base64_kodieren(bytes);
        m += "--=_k\r\nContent-Type: application/octet-stream; name=\"" + name +
             "\"\r\nContent-Disposition: attachment; filename=\"" + name +
             "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        for (std::size_t i = 0; i < b64.size(); i += 76) m += b64.substr(i, 76) + "\r\n";
    }
    return m + "--=_k--\r\n";
}

TEST(AnhaengeAbtrennen, GrosseZuerstDerRestBleibtByteFuerByte) {
    const std::vector<std::pair<std::string, std::size_t>> drei{
        {"klein.bin", 10}, {"gross.bin", 6000}, {"mittel.bin", 3000}};
    struct Fall {
        std::size_t grenze, immer_ab;
        std::vector<std::string> abgetrennt;  // in message order
    };
    const std::vector<Fall> faelle{
        {1'000'000, 100'000, {}},
        {1'000'000, 5000, {"gross.bin"}},
        {1'000'000, 10, {"klein.bin", "gross.bin", "mittel.bin"}},
        // Over the limit: the largest go first until the rest fits.
        {4000, 100'000, {"gross.bin", "mittel.bin"}},
        {6000, 100'000, {"gross.bin"}},
    };
    const std::string roh = mit_anhaengen(drei);
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::to_string(f.grenze) + "/" + std::to_string(f.immer_ab));
        auto a = anhaenge_abtrennen(roh, f.grenze, f.immer_ab);
        ASSERT_TRUE(a);
        std::vector<std::string> namen;
        for (const auto& x : a->anhaenge) namen.push_back(x.name);
        EXPECT_EQ(namen, f.abgetrennt);
        if (f.abgetrennt.empty()) {
            EXPECT_EQ(a->rest, roh);
        }
        // The bytes taken out are the attachment's, decoded.
        for (const auto& x : a->anhaenge) {
            const auto& [name, groesse] =
                *std::ranges::find(drei, x.name, &std::pair<std::string, std::size_t>::first);
            ASSERT_EQ(x.inhalt.size(), groesse);
            EXPECT_EQ(static_cast<unsigned char>(x.inhalt[groesse - 1]),
                      ((groesse - 1) * 7 + name.size()) & 0xff);
            EXPECT_EQ(x.medientyp, "application/octet-stream");
        }
        // The rest is the same mail with the other attachments.
        const auto rest = lesen(a->rest);
        EXPECT_EQ(rest.subject, "Gross");
        EXPECT_EQ(rest.attachments.size(), drei.size() - f.abgetrennt.size());
        for (const auto& r : rest.attachments)
            EXPECT_EQ(std::ranges::count(f.abgetrennt, r.filename), 0) << r.filename;
        EXPECT_TRUE(a->rest.starts_with(roh.substr(0, roh.find("Vorspann"))));
    }
}

TEST(AnhaengeAbtrennen, OhneMehrteilOderLetztenTeilBleibtDieNachricht) {
    const std::string einfach = "From: a@x.test\r\nSubject: s\r\n\r\nNur Text\r\n";
    auto e = anhaenge_abtrennen(einfach, 1, 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->rest, einfach);
    EXPECT_TRUE(e->anhaenge.empty());

    // Only attachments: one part stays, or the rest were no mail.
    std::string nur = mit_anhaengen({{"a.bin", 500}, {"b.bin", 900}});
    const auto text = nur.find("--=_k\r\nContent-Type: text/plain");
    nur.erase(text, nur.find("--=_k", text + 5) - text);
    auto n = anhaenge_abtrennen(nur, 1, 1);
    ASSERT_TRUE(n);
    ASSERT_EQ(n->anhaenge.size(), 1u);
    EXPECT_EQ(n->anhaenge.front().name, "b.bin");
    EXPECT_EQ(lesen(n->rest).attachments.size(), 1u);

    // A closing line missing: the scan does not match GMime's parts and takes nothing.
    std::string offen = mit_anhaengen({{"a.bin", 500}});
    offen.erase(offen.rfind("--=_k--"));
    auto o = anhaenge_abtrennen(offen, 1, 1);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->rest, offen);
    EXPECT_TRUE(o->anhaenge.empty());
}

}  // namespace
}  // namespace kelvo::mail
