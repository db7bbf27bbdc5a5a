// What GMime is given of a mail when the reading needs only some of its fields, and that the
// reading comes out the same; a content that needs no decoding read as GMime writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/testdata/gmime_leser.hpp"

namespace kelvo::mail {
namespace {

std::string gelesen(const std::string& roh) {
    auto m = nachricht_aus_mime("konto", "ID", "INBOX", roh, {"\\Seen"}, 0);
    EXPECT_TRUE(m.has_value());
    return m ? core::json::to_json(*m) : std::string{};
}

// The fields of a header block, each with its folded lines.
std::vector<std::string> felder_von(const std::string& kopf) {
    std::vector<std::string> felder;
    for (std::size_t pos = 0; pos < kopf.size();) {
        const auto ende = kopf.find('\n', pos) + 1;
        const std::string zeile = kopf.substr(pos, ende - pos);
        if (!felder.empty() && (zeile.front() == ' ' || zeile.front() == '\t')) {
            felder.back() += zeile;
        } else {
            felder.push_back(zeile);
        }
        pos = ende;
    }
    return felder;
}

TEST(Kopffelder, NurDieGelesenenGehenAnGmime) {
    const struct {
        const char* name;
        std::string roh;
        std::string erwartet;
    } faelle[] = {
        {"das erste Feld bleibt, ein gefaltetes geht mit seinen Zeilen",
         "Received: from a\r\n\tby b\r\nX-Mailer: m\r\nFrom: a@x.test\r\nDKIM-Signature: v=1;\r\n "
         "b=abc\r\nSUBJECT: s\r\nx-spam: 1\r\nContent-Type: text/plain\r\n\r\nText\r\nX-Im-Text: "
         "t\r\n",
         "Received: from a\r\n\tby b\r\nFrom: a@x.test\r\nSUBJECT: s\r\nContent-Type: "
         "text/plain\r\n\r\nText\r\nX-Im-Text: t\r\n"},
        {"jedes gelesene Feld, gleich wie geschrieben",
         "From: a@x.test\r\nsender: b@x.test\r\nReply-To: c@x.test\r\nTo: d@x.test\r\nCC: "
         "e@x.test\r\nBcc: f@x.test\r\nResent-To: g@x.test\r\nDate: d\r\nMessage-Id: <m>\r\n"
         "References: <r>\r\nIn-Reply-To: <i>\r\nReturn-Path: <p>\r\nMime-Version: 1.0\r\n"
         "Content-Disposition: inline\r\ncontent-x-eigen: y\r\n\r\n",
         ""},
        {"ein Name mit Leerraum vor dem Doppelpunkt oder fremden Zeichen bleibt",
         "From: a@x.test\r\nX-A : 1\r\nX\xC3\xA4: 2\r\nX-B: 3\r\n\r\n",
         "From: a@x.test\r\nX-A : 1\r\nX\xC3\xA4: 2\r\n\r\n"},
        {"die Kopfblöcke der Teile und einer eingebetteten Mail bleiben",
         "From: a@x.test\r\nX-A: 1\r\nContent-Type: multipart/mixed; boundary=G\r\n\r\n--G\r\n"
         "X-Teil: 1\r\nContent-Type: message/rfc822\r\n\r\nX-Innen: 1\r\nFrom: b@x.test\r\n\r\n"
         "innen\r\n--G--\r\n",
         "From: a@x.test\r\nContent-Type: multipart/mixed; boundary=G\r\n\r\n--G\r\nX-Teil: "
         "1\r\nContent-Type: message/rfc822\r\n\r\nX-Innen: 1\r\nFrom: b@x.test\r\n\r\ninnen\r\n"
         "--G--\r\n"},
        {"Zeilen nur mit LF, eine Zeile ohne Feld beendet den Kopf",
         "From: a@x.test\nX-A: 1\n\tweiter\nSubject: s\nkein Feld\nX-B: 2\n\nText",
         "From: a@x.test\nSubject: s\n\nkein Feld\nX-B: 2\n\nText"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        std::string kopie;
        const std::string erwartet = f.erwartet.empty() ? f.roh : f.erwartet;
        EXPECT_EQ(std::string(fuer_gmime_begrenzen(f.roh, kopie, Kopffelder::gelesene)), erwartet);
    }
    // Every field goes to GMime where the caller does not say otherwise.
    std::string kopie;
    EXPECT_EQ(fuer_gmime_begrenzen(faelle[0].roh, kopie).data(), faelle[0].roh.data());
}

// Only a multipart's Content-Type declares a boundary: one named in another field or in a
// type that is no multipart leaves every line after it as it is, so that GMime reads the body
// it would read of the whole mail; a multipart's, folded or not, still opens its parts' blocks.
TEST(Kopffelder, NurDerInhaltstypEinesMultipartsNenntEineGrenze) {
    // Lines the limits would change if taken for a part's header block.
    const std::string koerper =
        "--a\r\n eingerueckt\r\nkein Feld\r\nX: y\r\nnoch eins\r\n--a--\r\n";
    const struct {
        const char* name;
        std::string kopf;
        bool grenze;
    } faelle[] = {
        {"in einem X-Feld", "X-Mailer: m; boundary=a\r\nContent-Type: text/plain\r\n", false},
        {"im Betreff", "Subject: boundary=a\r\nContent-Type: text/plain; charset=utf-8\r\n", false},
        {"in einer Beschreibung", "Content-Type: text/plain\r\nContent-Description: boundary=a\r\n",
         false},
        {"in einem Text-Inhaltstyp", "Content-Type: text/plain; boundary=a\r\n", false},
        {"im gefalteten Inhaltstyp eines Texts", "Content-Type: text/plain;\r\n boundary=\"a\"\r\n",
         false},

        {"ein Multipart", "Content-Type: multipart/mixed; boundary=a\r\n", true},
        {"ein gefaltetes Multipart", "Content-Type: Multipart/Alternative;\r\n\tboundary=\"a\"\r\n",
         true},
        {"der Typ erst in der Folgezeile", "Content-type:\r\n multipart/mixed; boundary=a\r\n",
         true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string roh = "From: a@x.test\r\n" + f.kopf + "\r\n" + koerper;
        std::string kopie;
        const std::string_view begrenzt = fuer_gmime_begrenzen(roh, kopie);
        EXPECT_EQ(begrenzt != roh, f.grenze);
        if (f.grenze) continue;
        // The same in a part's header block.
        const std::string teil =
            "From: a@x.test\r\nContent-Type: multipart/mixed; boundary=G\r\n\r\n"
            "--G\r\n" +
            f.kopf + "\r\n" + koerper + "--G--\r\n";
        EXPECT_EQ(std::string(fuer_gmime_begrenzen(teil, kopie)), teil);
        // And the plain mail's text is GMime's own of the whole bytes.
        if (f.kopf.find("text/plain") != std::string::npos) {
            const auto m = nachricht_aus_mime("konto", "ID", "INBOX", roh, {}, 0);
            const auto g = test::gmime_lesen(roh);
            ASSERT_TRUE(m && g && m->body_text && g->wurzel.text);
            EXPECT_EQ(*m->body_text, *g->wurzel.text);
        }
    }
}

// Fields the reading does not look at, put anywhere into a mail's header block (folded, or
// looking like one it reads), change nothing of what is read of it.
TEST(Kopffelder, UngeleseneFelderAendernDasGeleseneNicht) {
    const std::vector<std::string> mails = {
        "Return-Path: <r@x.test>\r\nFrom: =?utf-8?q?Anna_=C3=84?= <a@x.test>\r\nTo: B "
        "<b@x.test>, c@x.test\r\nCc: G: d@x.test;\r\nSubject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n "
        "gefaltet\r\nDate: Fri, 01 Mar 2024 10:00:00 +0100\r\nMessage-ID: <m@x.test>\r\n"
        "In-Reply-To: <i@x.test>\r\nReferences: <a@x.test>\r\n <b@x.test>\r\nMIME-Version: "
        "1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
        "8bit\r\n\r\nHallo <Welt>\r\n",
        "From: a@x.test\r\nSubject: Teile\r\nContent-Type: multipart/mixed; "
        "boundary=\"G\"\r\n\r\n--G\r\nContent-Type: text/html\r\n\r\n<p>Hallo</p>\r\n--G\r\n"
        "Content-Type: application/pdf\r\nContent-Disposition: attachment; "
        "filename=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nUERG\r\n--G\r\n"
        "Content-Type: message/rfc822\r\n\r\nX-Innen: 1\r\nFrom: i@x.test\r\nSubject: "
        "innen\r\n\r\ninnen\r\n--G--\r\n",
        "Subject: Zuerst der Betreff\nFrom: a@x.test\nReturn-Path: <>\nReturn-Path: <z@x.test>\n"
        "Subject: zweiter\nDate: kaputt\n\nText\n",
        "From: Gr\xFC\xDF <a@x.test>\r\nSubject: \xE4rger\r\nContent-Type: text/plain; "
        "charset=iso-8859-1\r\n\r\n\xE4\r\n",
    };
    const std::vector<std::string> rauschen = {
        "Received: from mx (mx [192.0.2.1])\r\n\tby mail with ESMTPS; boundary=\"Q\"\r\n",
        "X-Mailer: m\r\n",
        "DKIM-Signature: v=1; a=rsa-sha256;\r\n b=c2lnbmF0dXI=\r\n",
        "X-Content-Type: text/html\r\nX-From: x@y.test\r\n",
        "Resent-Date: Sat, 02 Mar 2024 10:00:00 +0000\r\nList-Id: <l.x.test>\r\n",
    };
    for (const auto& mail : mails) {
        const bool crlf = mail.find("\r\n") != std::string::npos;
        const auto trenner = mail.find(crlf ? "\r\n\r\n" : "\n\n");
        const std::string kopf = mail.substr(0, trenner + (mail[trenner] == '\r' ? 2 : 1));
        const std::string rest = mail.substr(kopf.size());
        const auto felder = felder_von(kopf);
        const std::string soll = gelesen(mail);
        for (std::string r : rauschen) {
            if (!crlf) std::erase(r, '\r');
            for (std::size_t stelle = 0; stelle <= felder.size(); ++stelle) {
                std::string anders;
                for (std::size_t i = 0; i < felder.size(); ++i) {
                    if (i == stelle) anders += r;
                    anders += felder[i];
                }
                if (stelle == felder.size()) anders += r;
                SCOPED_TRACE(anders);
                EXPECT_EQ(gelesen(anders + rest), soll);
            }
        }
    }
}

// GMime's own write of the second part's content, which the download and the sizes must equal.
std::string wie_gmime_schreibt(const std::string& roh) {
    const auto g = test::gmime_lesen(roh);
    return g && g->wurzel.kinder.size() > 1 ? g->wurzel.kinder[1].inhalt : "";
}

TEST(Kopffelder, AnhangOhneKodierungWieGmimeIhnSchreibt) {
    // Base64 is left out: plain text under its label is taken as written, on purpose.
    const std::vector<std::string> kodierungen = {"",       "7bit",    "8bit",
                                                  "binary", "x-eigen", "quoted-printable"};
    const std::vector<std::string> inhalte = {"",
                                              "a",
                                              "Zeile\r\nZeile\r\n",
                                              "nur LF\nund\n",
                                              std::string("mit\0NUL\r\n", 9),
                                              "Leerraum am Ende  \r\n\r\n",
                                              "\xFF\xFE acht Bit =3D\r\n",
                                              "QUJD\r\nREVG\r\n"};
    for (const auto& k : kodierungen) {
        for (const auto& inhalt : inhalte) {
            const std::string roh =
                "From: a@x.test\r\nContent-Type: multipart/mixed; boundary=G\r\n\r\n--G\r\n"
                "Content-Type: text/plain\r\n\r\nText\r\n--G\r\nContent-Type: "
                "application/octet-stream\r\nContent-Disposition: attachment; filename=a\r\n" +
                (k.empty() ? "" : "Content-Transfer-Encoding: " + k + "\r\n") + "\r\n" + inhalt +
                "\r\n--G--\r\n";
            SCOPED_TRACE(k + ": " + inhalt);
            const auto m = nachricht_aus_mime("k", "ID", "INBOX", roh, {}, 0);
            ASSERT_TRUE(m.has_value());
            const std::string soll = wie_gmime_schreibt(roh);
            ASSERT_EQ(m->attachments.size(), 1u);
            EXPECT_EQ(m->attachments[0].size, soll.size());
            const auto anhang = anhang_aus_mime(roh, "0");
            ASSERT_TRUE(anhang.has_value());
            EXPECT_EQ(std::string(anhang->bytes.begin(), anhang->bytes.end()), soll);
        }
    }
}

}  // namespace
}  // namespace kelvo::mail
