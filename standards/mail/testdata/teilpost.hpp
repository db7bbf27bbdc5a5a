/*
 * Builds a table of raw mails, each paired with the attachments and body text expected from it.
 * Most rows share one multipart frame with a greeting as first part and vary what follows; the
 * delivery report is written out whole. A reader's test runs over the rows and compares its own
 * result with the expected fields.
 */
#pragma once

// Test data: mails whose parts other programs write without "attachment" (a named PDF shown
// inline, a forwarded mail, a closing text, an inline image without Content-ID, a delivery
// report), each with the attachments and the body text every reader must show.

#include <string>
#include <vector>

namespace kelvo::mail::test {

// The size counts decoded bytes, not the encoded text in the mail. The forwarded mail's row has 0
// although the embedded mail is not empty, so that 0 is not its length.
struct Teilanhang {
    std::string name;
    std::string typ;
    std::size_t groesse = 0;
};

// An empty attachment list is an expectation too: the mail must show none.
struct Teilfall {
    std::string betreff;  // distinct: the peers' tests find each mail by it
    std::string roh;
    std::vector<Teilanhang> anhaenge;
    std::string text;
};

inline std::vector<Teilfall> teilfaelle() {
    // The subject also becomes the left side of the Message-ID, so it should contain no blanks.
    // The second argument starts with its part's own header lines and must end in CRLF, because
    // the closing boundary has to begin a line. It may open further parts with "--G", as the
    // inline-pdf row does.
    const auto vertrag = [](const std::string& betreff, const std::string& zweiter) {
        return "From: Anna <anna@example.org>\r\nTo: max@example.org\r\nSubject: " + betreff +
               "\r\nDate: Wed, 01 May 2024 08:00:00 +0000\r\nMessage-ID: <" + betreff +
               "@example.org>\r\nMIME-Version: 1.0\r\n"
               "Content-Type: multipart/mixed; boundary=G\r\n\r\n"
               "--G\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHallo, anbei der "
               "Vertrag.\r\n--G\r\n" +
               zweiter + "--G--\r\n";
    };
    // Starts with the last header field and the blank line, so it has to follow complete header
    // lines. The 12 base64 characters without padding decode to 12 / 4 * 3 = 9 bytes, the size the
    // PDF rows expect; the image's 8 characters give 6 in the same way.
    const std::string pdf = "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n";
    const std::string hallo = "Hallo, anbei der Vertrag.";
    // Text parts are joined by "\n\n", while line ends inside a part stay CRLF, as the delivery
    // report shows. The line break before a boundary belongs to the boundary, so "PK" counts 2
    // bytes. A forwarded mail is named after its subject, with the slash of "2024/3" turned into a
    // blank and ".eml" added; a part without any name becomes "Anhang".
    return {
        {"inline-pdf",
         vertrag("inline-pdf",
                 "Content-Type: application/pdf; name=\"Vertrag.pdf\"\r\nContent-Disposition: "
                 "inline; filename=\"Vertrag.pdf\"\r\n" +
                     pdf + "--G\r\nContent-Type: text/plain\r\n\r\nViele Gruesse / Anna\r\n"),
         {{"Vertrag.pdf", "application/pdf", 9}},
         hallo + "\n\nViele Gruesse / Anna"},
        {"pdf-ohne-disposition",
         vertrag("pdf-ohne-disposition",
                 "Content-Type: application/pdf; name=\"Vertrag.pdf\"\r\n" + pdf),
         {{"Vertrag.pdf", "application/pdf", 9}},
         hallo},
        {"weitergeleitet",
         vertrag("weitergeleitet",
                 "Content-Type: message/rfc822\r\n\r\nFrom: b@example.org\r\nSubject: Angebot "
                 "2024/3\r\n\r\nDas Angebot.\r\n"),
         {{"Angebot 2024 3.eml", "message/rfc822", 0}},
         hallo},
        {"zweiter-text",
         vertrag("zweiter-text",
                 "Content-Type: text/plain; charset=utf-8\r\n\r\nZweiter Teil.\r\n"),
         {},
         hallo + "\n\nZweiter Teil."},
        {"bild-inline",
         vertrag("bild-inline",
                 "Content-Type: image/png\r\nContent-Disposition: inline; "
                 "filename=\"bild.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                 "iVBORw0K\r\n"),
         {{"bild.png", "image/png", 6}},
         hallo},
        {"ohne-namen",
         vertrag("ohne-namen", "Content-Type: application/zip\r\n\r\nPK\r\n"),
         {{"Anhang", "application/zip", 2}},
         hallo},
        {"zustellbericht",
         "From: MAILER-DAEMON@example.org\r\nTo: max@example.org\r\nSubject: "
         "zustellbericht\r\nDate: Wed, 01 May 2024 08:00:00 +0000\r\nMessage-ID: "
         "<zustellbericht@example.org>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/report; report-type=delivery-status; boundary=B\r\n\r\n"
         "--B\r\nContent-Type: text/plain\r\n\r\nDie Nachricht kam nicht an.\r\n"
         "--B\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; "
         "example.org\r\n\r\nFinal-Recipient: rfc822; weg@example.net\r\nAction: "
         "failed\r\nStatus: 5.1.1\r\nDiagnostic-Code: smtp; 550 5.1.1 User unknown\r\n"
         "--B\r\nContent-Type: text/rfc822-headers\r\n\r\nFrom: max@example.org\r\nSubject: "
         "Termin\r\n--B--\r\n",
         {},
         "Die Nachricht kam nicht an.\n\nReporting-MTA: dns; example.org\r\n\r\n"
         "Final-Recipient: rfc822; weg@example.net\r\nAction: failed\r\nStatus: "
         "5.1.1\r\nDiagnostic-Code: smtp; 550 5.1.1 User unknown\n\nFrom: "
         "max@example.org\r\nSubject: Termin"},
    };
}

}  // namespace kelvo::mail::test
