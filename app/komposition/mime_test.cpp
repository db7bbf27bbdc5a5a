/*
 * Checks the message writer and the small readers beside it in two ways: against exact expected
 * bytes, and by having an independent parser read the result back. Most message tests take the
 * draft from einfach(), change a few fields and hand it to bauen(), which writes the message with
 * date 0 and the shared token and has GMime parse it before the test looks closer. Table-driven
 * cases cover the readers, Base64 and the outbox summary, mostly without building a message. The
 * file-name test also runs Python's mail parsers, so it needs /usr/bin/python3. The tests share
 * constants and helpers but no changing state, so their order does not matter.
 */
#include "app/komposition/mime.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdlib>

#include "app/komposition/base64.hpp"
#include "app/komposition/test_gmime.hpp"
#include "core/json.hpp"
#include "core/model.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

// The expected strings below spell this token out in boundaries, Message-ID and Content-IDs, so
// changing it means changing those literals too.
constexpr std::string_view kToken = "kp-0-1-0";
// The 8 is passed explicitly so that exactly the signature bytes are taken. The CR LF and lone LF
// among them show up any line-end conversion of binary data. In all it is 108 bytes, or 144 Base64
// characters without padding.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\x07');

using test::einfach;

// What a reader gets back from a text part: CR LF line ends (the last CR LF
// belongs to the boundary that follows).
std::string crlf(std::string_view text) {
    std::string aus;
    for (const char c : text) {
        // Puts a CR before each LF without looking at what precedes it, so a text that already has
        // CR LF would get CR CR LF. That is why bauen() compares only texts without a CR.
        if (c == '\n') aus += '\r';
        aus += c;
    }
    return aus;
}

// Depth first, the part itself before its children, so the first match in document order wins. The
// result points into the tree passed in and is valid only as long as that tree lives; null means
// no part has this type.
const test::GTeil* finden(const test::GTeil& t, std::string_view typ) {
    if (t.typ == typ) return &t;
    for (const auto& k : t.kinder)
        if (const auto* f = finden(k, typ)) return f;
    return nullptr;
}

// Every message built here is also read by GMime: it must parse, and its
// plain-text part must give back the text (bare CRs aside, which the lines drop).
std::string bauen(const MimeNachricht& n) {
    std::string roh = mime_build_mixed(n, 0, kToken);
    const auto g = test::gmime_lesen(roh);
    EXPECT_TRUE(g);
    // EXPECT_TRUE does not end the function, so g is tested again before it is used. A text with a
    // CR is skipped because the writer drops bare CRs and the comparison with crlf() would no
    // longer hold.
    if (g && n.text.find('\r') == std::string::npos) {
        const auto* klar = finden(g->wurzel, "text/plain");
        EXPECT_TRUE(klar);
        if (klar) {
            EXPECT_EQ(klar->inhalt, crlf(n.text));
        }
    }
    return roh;
}

// Splits at CR LF and returns the lines without it, so their sizes compare directly with RFC
// 5322's 998 and 78, which do not count the line end either. The callers pass text that ends in CR
// LF, which the step to ende + 2 relies on.
std::vector<std::string> zeilen(std::string_view roh) {
    std::vector<std::string> aus;
    std::size_t anfang = 0;
    while (anfang < roh.size()) {
        const auto ende = roh.find("\r\n", anfang);
        aus.emplace_back(roh.substr(anfang, ende - anfang));
        anfang = ende + 2;
    }
    return aus;
}

// Counts octets, not characters: a line of "ä" has length 2. Empty input gives 0.
std::size_t laengste_zeile(std::string_view roh) {
    std::size_t laengste = 0;
    for (const auto& z : zeilen(roh)) laengste = std::max(laengste, z.size());
    return laengste;
}

bool enthaelt(std::string_view t, std::string_view s) {
    return t.find(s) != std::string_view::npos;
}

// Pins the order of the header lines and every line end. Without attachments or images the
// alternative part is the outermost level, so neither "misch" nor "verwandt" appears. The CR LF
// after "Hallo" belongs to the delimiter, not to the text.
TEST(Mime, EinfacheNachrichtZeilengenau) {
    EXPECT_EQ(bauen(einfach()),
              "From: ich@example.org\r\n"
              "To: a@example.org\r\n"
              "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"
              "Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"
              "Message-ID: <kp-0-1-0@tarvex>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: multipart/alternative; boundary=\"grenze-kp-0-1-0-alt\"\r\n"
              "\r\n"
              "--grenze-kp-0-1-0-alt\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "Hallo\r\n"
              "--grenze-kp-0-1-0-alt\r\n"
              "Content-Type: text/html; charset=utf-8\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "<p>Hallo</p>\r\n"
              "--grenze-kp-0-1-0-alt--\r\n");
}

// A reply's thread lines as the recipient's program reads them back.
TEST(Mime, AntwortkopfFaedelt) {
    // Long enough that four such ids overflow the field but three do not. Each id is 303 octets,
    // 305 in angle brackets; with "References: " (12), "<a@x>" (5) and the separating blanks, four
    // come to 1241 and three to 935.
    const std::string lang(300, 'x');
    struct Fall {
        const char* name;
        Antwortbezug bezug;
        std::vector<std::string> in_reply_to, references;
    };
    // Each case lists the answered mail's Message-ID and earlier ids, then what GMime should read
    // from In-Reply-To and References. In the case of unusable ids, one has a blank, one an angle
    // bracket, one a CR LF and one a non-ASCII letter, so only "f@x" survives. The last two cases
    // show that earlier ids alone are not enough to write either line.
    const Fall faelle[] = {
        {"References of the original, then its id", {"a@x", {"r@x"}}, {"a@x"}, {"r@x", "a@x"}},
        {"no earlier ids", {"a@x", {}}, {"a@x"}, {"a@x"}},
        {"the id already last is not repeated", {"a@x", {"r@x", "a@x"}}, {"a@x"}, {"r@x", "a@x"}},
        {"unusable ids left out",
         {"a@x", {"b c@x", "d>@x", "e@x\r\nBcc: z@y", "gr\xc3\xbc@x", "f@x"}},
         {"a@x"},
         {"f@x", "a@x"}},
        {"the oldest dropped first to fit 998 octets",
         {"a@x", {lang + "1@x", lang + "2@x", lang + "3@x", lang + "4@x"}},
         {"a@x"},
         {lang + "2@x", lang + "3@x", lang + "4@x", "a@x"}},
        {"no usable Message-ID: no thread lines", {"a b@x", {"r@x"}}, {}, {}},
        {"empty Message-ID", {"", {"r@x"}}, {}, {}},
    };
    for (const auto& f : faelle) {
        MimeNachricht n = einfach();
        n.antwort = f.bezug;
        const std::string roh = bauen(n);
        const auto g = test::gmime_lesen(roh);
        ASSERT_TRUE(g) << f.name;
        EXPECT_EQ(g->in_reply_to, f.in_reply_to) << f.name;
        EXPECT_EQ(g->references, f.references) << f.name;
        // The + 2 keeps the CR LF that ends the last header line and leaves out the empty line, so
        // the block consists of whole lines.
        const std::string kopfblock = roh.substr(0, roh.find("\r\n\r\n") + 2);
        EXPECT_LE(laengste_zeile(kopfblock), 998u) << f.name;
        // Nothing from an id starts a header line of its own.
        EXPECT_FALSE(enthaelt(kopfblock, "Bcc: z@y")) << f.name;
    }
    // A forward or a new mail carries neither line.
    const std::string neu = bauen(einfach());
    EXPECT_FALSE(enthaelt(neu, "In-Reply-To"));
    EXPECT_FALSE(enthaelt(neu, "References"));
    // Folded between ids, every line of the field within 78 characters.
    Antwortbezug viele{"a@x", {}};
    // Forty ids are enough to force folding but too few for any to be dropped: unfolded, the field
    // is about 767 octets. So the oldest, id0, must still come first.
    for (int i = 0; i < 40; ++i)
        viele.references.push_back("id" + std::to_string(i) + "@beispiel.de");
    const std::string kopf = mime_antwortkopf(viele);
    EXPECT_TRUE(kopf.starts_with("In-Reply-To: <a@x>\r\nReferences: <id0@beispiel.de> <id1@"));
    EXPECT_LE(laengste_zeile(kopf), 78u);
    // Taking out CR and LF undoes the folding, since each continuation keeps its leading blank.
    // The limit of 998 is thus checked for the whole field, not just for one of its lines.
    std::string ungefaltet = kopf.substr(kopf.find("References:"));
    std::erase(ungefaltet, '\r');
    std::erase(ungefaltet, '\n');
    EXPECT_LE(ungefaltet.size(), 998u);
}

TEST(Mime, KopfzeilenRandfaelle) {
    auto entwurf = einfach();
    // Without recipients the To line is still written, with an empty value, while empty Cc and Bcc
    // lists write no line at all.
    entwurf.an.clear();
    // CR and LF are replaced one by one, hence the two blanks in "Zeile  eins".
    entwurf.betreff = "Zeile\r\neins";
    const auto roh = bauen(entwurf);
    EXPECT_TRUE(enthaelt(roh, "\r\nTo: \r\nSubject: Zeile  eins\r\n"));
    EXPECT_FALSE(enthaelt(roh, "Cc:"));
    EXPECT_FALSE(enthaelt(roh, "Bcc:"));

    // Bcc stays for drafts and the sent copy; CR and LF in an address cannot
    // start a header line of their own.
    auto mit = einfach();
    // The CR LF here becomes two blanks and the lone LF in the second recipient one, so the text
    // after them stays inside the From and To values.
    mit.von = "ich@example.org\r\nBcc: spion@example.org";
    mit.an = {"a@example.org", "b@example.org\nX-Evil: 1"};
    mit.cc = {"c@example.org"};
    mit.bcc = {"d@example.org"};
    const auto roh2 = bauen(mit);
    EXPECT_TRUE(enthaelt(roh2,
                         "From: ich@example.org  Bcc: spion@example.org\r\n"
                         "To: a@example.org, b@example.org X-Evil: 1\r\n"
                         "Cc: c@example.org\r\nBcc: d@example.org\r\nSubject: "));
}

TEST(Mime, TextZeilen) {
    auto n = einfach();
    // The final LF of the text is content: "b" is followed by its own CR LF and then by the one
    // that belongs to the delimiter. The empty HTML still gets a part of its own, with an empty
    // body.
    n.text = "a\nb\n";
    n.html = "";
    const auto roh = bauen(n);
    EXPECT_TRUE(enthaelt(roh, "8bit\r\n\r\na\r\nb\r\n\r\n--grenze"));
    EXPECT_TRUE(enthaelt(roh,
                         "text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n"
                         "\r\n\r\n--grenze-kp-0-1-0-alt--"));
    // CR LF passes through as one line end, and the bare CR at the end vanishes instead of
    // becoming a line end. bauen() leaves out its text comparison here because of the CRs.
    n.text = "x\r\ny\r";
    EXPECT_TRUE(enthaelt(bauen(n), "8bit\r\n\r\nx\r\ny\r\n--grenze"));
}

TEST(Mime, InlineBilder) {
    const std::string png = base64_kodieren(kPng);
    struct Fall {
        const char* name;
        std::string html;
        std::string erwartet;
        std::vector<std::string> dateien;
    };
    const std::string cid1 = "cid:bild1-kp-0-1-0@tarvex";
    const std::string cid2 = "cid:bild2-kp-0-1-0@tarvex";
    // The cases fix when an address is taken out. It must be quoted, closed, of an image type and
    // decode to at least one byte; otherwise the HTML stays as it was. White space inside the data
    // is tolerated although base64_dekodieren itself refuses it. "image/PNG" is accepted but gets
    // the suffix .img, the same picture twice gives two images with two numbers, and data-src
    // matches because only the end of the attribute name is looked at.
    const Fall faelle[] = {
        {"png",
         "<img src=\"data:image/png;base64," + png + "\">",
         "<img src=\"" + cid1 + "\">",
         {"bild1.png"}},
        {"einfach_zitiert_mit_umbruch",
         "<img src='data:image/jpeg;base64," + png.substr(0, 40) + "\r\n " + png.substr(40) + "'>",
         "<img src='" + cid1 + "'>",
         {"bild1.jpg"}},
        {"gross_geschrieben",
         "<img src=\"data:image/PNG;base64," + png + "\">",
         "<img src=\"" + cid1 + "\">",
         {"bild1.img"}},
        {"zweimal_dasselbe",
         "src=\"data:image/gif;base64,R0lG\"src=\"data:image/gif;base64,R0lG\"",
         "src=\"" + cid1 + "\"src=\"" + cid2 + "\"",
         {"bild1.gif", "bild2.gif"}},
        {"kein_bild",
         "<a src=\"data:text/plain;base64,YQ==\">",
         "<a src=\"data:text/plain;base64,YQ==\">",
         {}},
        {"falsches_base64",
         "<img src=\"data:image/png;base64,YQ=\">",
         "<img src=\"data:image/png;base64,YQ=\">",
         {}},
        {"leere_daten",
         "<img src=\"data:image/png;base64,\">",
         "<img src=\"data:image/png;base64,\">",
         {}},
        {"netzadresse", "<img src=\"https://x.de/a.png\">", "<img src=\"https://x.de/a.png\">", {}},
        {"ohne_anfuehrung",
         "<img src=data:image/png;base64,YWJj>",
         "<img src=data:image/png;base64,YWJj>",
         {}},
        {"ohne_ende",
         "<img src=\"data:image/png;base64,YWJj>",
         "<img src=\"data:image/png;base64,YWJj>",
         {}},
        {"in_laengerem_namen",
         "<img data-src=\"data:image/webp;base64,YWJj\">",
         "<img data-src=\"" + cid1 + "\">",
         {"bild1.webp"}},
    };
    for (const auto& f : faelle) {
        const auto b = mime_inline_bilder_entnehmen(f.html, kToken);
        EXPECT_EQ(b.html, f.erwartet) << f.name;
        // ASSERT, not EXPECT, since the loop below indexes b.bilder by the expected count.
        ASSERT_EQ(b.bilder.size(), f.dateien.size()) << f.name;
        for (std::size_t i = 0; i < f.dateien.size(); ++i)
            EXPECT_EQ(b.bilder[i].dateiname, f.dateien[i]) << f.name;
    }
    const auto b =
        mime_inline_bilder_entnehmen("src=\"data:image/PNG;base64," + png + "\"", kToken);
    ASSERT_EQ(b.bilder.size(), 1u);
    // Compares all four fields at once: the type keeps its capitals, the Content-ID has neither
    // "cid:" nor angle brackets, and the bytes equal the original.
    EXPECT_EQ(b.bilder[0], (MimeBild{"bild1-kp-0-1-0@tarvex", "bild1.img", "image/PNG", kPng}));
}

TEST(Mime, AnhangsRandfaelle) {
    auto n = einfach();
    // The first name needs a backslash before its quote and its backslash. The three types after
    // it are unusable for different reasons: a non-ASCII letter, no "/" at all, and a CR LF that
    // would otherwise start a header line "X: 1". Each falls back to application/octet-stream
    // while the attachment itself is kept.
    n.anhaenge = {{"a\"b\\c.txt", "text/plain", "x"},
                  {"leer.bin", "ä/b", ""},
                  {"ohne", "", "y"},
                  {"steuer", "text/plain\r\nX: 1", "z"}};
    const auto roh = bauen(n);
    EXPECT_TRUE(enthaelt(roh,
                         "Content-Type: text/plain; name=\"a\\\"b\\\\c.txt\"\r\n"
                         "Content-Disposition: attachment; filename=\"a\\\"b\\\\c.txt\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\neA==\r\n--"));
    // An empty attachment has no Base64 line between its empty line and the next delimiter.
    EXPECT_TRUE(enthaelt(roh,
                         "Content-Type: application/octet-stream; name=\"leer.bin\"\r\n"
                         "Content-Disposition: attachment; filename=\"leer.bin\"\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\n--grenze-kp-0-1-0-misch\r\n"));
    EXPECT_TRUE(enthaelt(roh, "Content-Type: application/octet-stream; name=\"ohne\""));
    EXPECT_TRUE(enthaelt(roh, "Content-Type: application/octet-stream; name=\"steuer\""));
    // Parameters after the type are allowed through, but a double quote anywhere turns the whole
    // value into the fallback.
    EXPECT_EQ(mime_inhaltstyp_pruefen("text/plain; charset=utf-8"), "text/plain; charset=utf-8");
    EXPECT_EQ(mime_inhaltstyp_pruefen("text/\"x\""), "application/octet-stream");
}

// What Python's two mail parsers (the compat32 policy and the default one)
// give as each attachment's file name, in part order.
std::array<std::vector<std::string>, 2> python_dateinamen(const std::string& roh) {
    platform::test::Testordner ordner;
    platform::test::datei_schreiben(ordner / "nachricht.eml", roh);
    platform::test::datei_schreiben(ordner / "lesen.py", R"(import email, email.policy, json, sys
roh = open(sys.argv[1], 'rb').read()
aus = []
for policy in (email.policy.compat32, email.policy.default):
    m = email.message_from_bytes(roh, policy=policy)
    aus.append([t.get_filename() for t in m.walk() if t.get_content_disposition() == 'attachment'])
open(sys.argv[2], 'w').write(json.dumps(aus))
)");
    // The paths stand in single quotes for the shell, which covers blanks in the folder's name but
    // not a single quote.
    const std::string befehl = "/usr/bin/python3 '" + (ordner / "lesen.py").string() + "' '" +
                               (ordner / "nachricht.eml").string() + "' '" +
                               (ordner / "namen.json").string() + "'";
    EXPECT_EQ(std::system(befehl.c_str()), 0);
    const auto j = nlohmann::json::parse(platform::test::dateiinhalt(ordner / "namen.json"));
    // The order follows the script's loop: index 0 is compat32, index 1 the default policy.
    return {j.at(0).get<std::vector<std::string>>(), j.at(1).get<std::vector<std::string>>()};
}

// A name beyond plain ASCII goes only as RFC 2231's filename* (continued in
// whole %XX triples when long), its ASCII form as Content-Type's name; quotes
// stay. GMime and both of Python's parsers read each name back as written.
TEST(Mime, DateinamenWieJederLeserSieZeigt) {
    const std::string lang =
        "Quartalsbericht für die Geschäftsführung – endgültige Fassung März "
        "mit allen Anlagen, Übersichten und den Größenangaben der Prüfstelle "
        "für das zweite Halbjahr.pdf";
    // Besides umlauts and a long name, the list has a plain ASCII name that looks like an encoded
    // word and must come back literally, quotes and backslashes that need escaping, characters
    // outside Latin, and 200 plain letters that are too long for one line.
    const std::vector<std::string> namen{"Prüfbericht März – Größe.pdf",
                                         lang,
                                         "Bericht \"final\" a\\b.txt",
                                         "Angebot „Müller“.pdf",
                                         "=?UTF-8?B?eA==?=.txt",
                                         "資料.pdf",
                                         "plain.txt",
                                         std::string(196, 'n') + ".pdf"};
    auto n = einfach();
    for (const auto& name : namen) n.anhaenge.push_back({name, "application/pdf", "a"});
    const auto roh = bauen(n);
    // A piece holds up to 60 characters after the "UTF-8''" prefix: "Pr%C3%BCfbericht" up to "e.p"
    // is exactly 60, so "df" moves to the next piece. The ASCII form beside it swaps umlauts for
    // base letters and the long dash for a hyphen.
    EXPECT_TRUE(enthaelt(
        roh,
        "Content-Type: application/pdf; name=\"Prufbericht Marz - Grosse.pdf\"\r\n"
        "Content-Disposition: attachment;\r\n"
        " filename*0*=UTF-8''Pr%C3%BCfbericht%20M%C3%A4rz%20%E2%80%93%20Gr%C3%B6%C3%9Fe.p;\r\n"
        " filename*1*=df\r\n"))
        << roh;
    // Shows where a cut may fall. The second piece stops at 59 because the next triple, %20, would
    // not fit. The third ends in %C3, the first half of "ö": triples stay whole but characters
    // need not, since a reader joins the pieces before decoding.
    EXPECT_TRUE(enthaelt(
        roh,
        " filename*0*=UTF-8''Quartalsbericht%20f%C3%BCr%20die%20Gesch%C3%A4ftsf%C3%BChrun;\r\n"
        " filename*1*=g%20%E2%80%93%20endg%C3%BCltige%20Fassung%20M%C3%A4rz%20mit;\r\n"
        " filename*2*=%20allen%20Anlagen%2C%20%C3%9Cbersichten%20und%20den%20Gr%C3;\r\n"))
        << roh;
    EXPECT_TRUE(enthaelt(
        roh, "Content-Disposition: attachment; filename=\"Bericht \\\"final\\\" a\\\\b.txt\"\r\n"));
    // The ASCII form of non-Latin characters is a transliteration, here "zi liao".
    EXPECT_TRUE(enthaelt(roh, "Content-Type: application/pdf; name=\"zi liao.pdf\"\r\n"));
    // A long name, plain or not, is folded by RFC 2231's continuations: every line of a part's
    // head stays near RFC 5322's 78 characters (a piece of 60 with its attribute).
    EXPECT_TRUE(enthaelt(roh, "Content-Type: application/pdf;\r\n name*0=\"nnnn"));
    std::size_t kopfzeile = 0;
    for (std::size_t a = roh.find("\r\nContent-Type: application/pdf;"); a != std::string::npos;
         a = roh.find("\r\nContent-Type: application/pdf;", a + 2)) {
        // Cuts out one part's head: a + 2 skips the CR LF that the search matched on, and the end
        // is the empty line.
        const auto kopf = roh.substr(a + 2, roh.find("\r\n\r\n", a) - a - 2);
        for (std::size_t z = 0, e; z < kopf.size(); z = e + 2) {
            // The last line of the head has no CR LF left after the cut, so find gives npos and
            // min puts the end at the string's size.
            e = std::min(kopf.find("\r\n", z), kopf.size());
            kopfzeile = std::max(kopfzeile, e - z);
        }
    }
    // The longest line allowed is a first piece: one blank, "filename*0*=" (12), "UTF-8''" (7), 60
    // characters and ";" make 81.
    EXPECT_LE(kopfzeile, 81u);
    EXPECT_TRUE(
        enthaelt(roh, "Content-Type: application/pdf; name=\"Angebot ,,Muller\\\".pdf\"\r\n"));
    // No name is an encoded word.
    EXPECT_EQ(roh.find("name=\"=?"), std::string::npos);
    // No line of the head comes near the limit.
    std::size_t zeile = 0;
    for (const char c : roh.substr(0, roh.find("--grenze-kp-0-1-0-misch--"))) {
        // The CR is counted as well, which makes this check one octet stricter than the limit
        // itself.
        zeile = c == '\n' ? 0 : zeile + 1;
        EXPECT_LE(zeile, 998u);
    }
    const auto g = test::gmime_lesen(roh);
    ASSERT_TRUE(g);
    // The one extra child is the body, which comes first, so attachment i is child i + 1 below.
    // The Python lists hold attachments only and use i directly.
    ASSERT_EQ(g->wurzel.kinder.size(), namen.size() + 1);
    const auto [compat32, standard] = python_dateinamen(roh);
    for (std::size_t i = 0; i < namen.size(); ++i) {
        SCOPED_TRACE(namen[i]);
        EXPECT_EQ(g->wurzel.kinder[i + 1].dateiname, namen[i]);
        EXPECT_EQ(compat32.at(i), namen[i]);
        EXPECT_EQ(standard.at(i), namen[i]);
    }
}

TEST(Base64, StrengesDekodieren) {
    struct Fall {
        std::string text;
        std::optional<std::string> erwartet;
    };
    // Padding may be left out entirely, but if present it must be complete: "YQ" and "YQ=="
    // decode, "YQ=" does not. A lone "Y" carries 6 bits, too few for a byte. Blanks, line breaks
    // and the URL alphabet's "-" are refused. Empty input is a valid empty result, not a failure.
    // In "YR==" the surplus low bits are set; they are dropped and "a" comes out.
    const Fall faelle[] = {
        {"YQ==", "a"},
        {"YQ", "a"},
        {"YQ=", std::nullopt},
        {"Y", std::nullopt},
        {"Y=Q=", std::nullopt},
        {"YQ ==", std::nullopt},
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YWI", "ab"},
        {"", ""},
        {"YQ===", std::nullopt},
        {"=", std::nullopt},
        {"YW\nJj", std::nullopt},
        {"YW-j", std::nullopt},
        {"YR==", "a"},
    };
    for (const auto& f : faelle) EXPECT_EQ(base64_dekodieren(f.text), f.erwartet) << f.text;
}

TEST(Base64, KodierenUndZeilen) {
    EXPECT_EQ(base64_kodieren(""), "");
    EXPECT_EQ(base64_kodieren("a"), "YQ==");
    EXPECT_EQ(base64_kodieren("ab"), "YWI=");
    EXPECT_EQ(base64_kodieren("\xff\xfe\xfd"), "//79");
    EXPECT_EQ(mime_base64_zeilen(""), "");
    // 57 bytes fill a 76-character line exactly. 58 bytes give 80 characters, so the second line
    // holds the remaining 4.
    const std::string daten(58, 'x');
    const auto z = mime_base64_zeilen(daten);
    EXPECT_EQ(z, base64_kodieren(daten).substr(0, 76) + "\r\n" + base64_kodieren(daten).substr(76) +
                     "\r\n");
    // Lengths 0 to 199 cover each remainder modulo 3, and so each kind of padding, while n * 7
    // wraps past 127 to reach bytes with the high bit set.
    for (std::size_t n = 0; n < 200; ++n) {
        const std::string d(n, static_cast<char>(n * 7));
        EXPECT_EQ(base64_dekodieren(base64_kodieren(d)), d) << n;
    }
    // Appended to a text that must grow, but by less than its capacity again:
    // nothing but the lines is added.
    std::string aus(40, 'k');
    aus.shrink_to_fit();
    // 12 bytes become 16 Base64 characters plus CR LF, 18 in all, fewer than the 40 already in the
    // string.
    mime_base64_zeilen_anhaengen(aus, "zwoelf Bytes");
    EXPECT_EQ(aus, std::string(40, 'k') + mime_base64_zeilen("zwoelf Bytes"));
}

TEST(Mime, KopfzeileLesen) {
    // Header names match regardless of case, so "subject" answers to "Subject". "To:y" has no
    // blank after the colon and is treated as absent.
    const std::string roh = "subject: x\r\nTo:y\r\nX-A:  =?UTF-8?B?w6Q=?=\r\n\r\nSubject: body";
    EXPECT_EQ(mime_kopfzeile_lesen(roh, "Subject"), "x");
    EXPECT_EQ(mime_kopfzeile_lesen(roh, "To"), std::nullopt);
    EXPECT_EQ(mime_kopfzeile_lesen("Subject:x\r\n\r\n", "Subject"), std::nullopt);
    EXPECT_EQ(mime_kopfzeile_lesen("X-A: =?UTF-8?B?w6Q=?=\r\n", "X-A"), "ä");
    // The word decodes to the single byte FF, which is not UTF-8, so it is returned as written
    // instead of being decoded.
    EXPECT_EQ(mime_kopfzeile_lesen("X-A: =?UTF-8?B?/w==?=\r\n", "X-A"), "=?UTF-8?B?/w==?=");
    // Joining removes only the CR LF and keeps the blank or tab that starts the continuation line.
    EXPECT_EQ(mime_kopfzeile_lesen("X-A: a,\r\n b\r\n\tc\r\nX-B: d", "X-A"), "a, b\tc");
    // The white space between two adjacent encoded words is dropped, as RFC 2047 asks. Without
    // that, a folded subject would come back with blanks in the middle of words.
    EXPECT_EQ(mime_kopfzeile_lesen("X-A: =?UTF-8?B?w6Q=?=\r\n =?UTF-8?B?w7Y=?=\r\n", "X-A"), "äö");
    // Raw bytes that are not UTF-8 make the whole value absent, unlike the undecodable encoded
    // word above.
    EXPECT_EQ(mime_kopfzeile_lesen(std::string("X-A: \xff\r\n"), "X-A"), std::nullopt);
}

// A long subject is split into encoded words of whole characters, one per
// line of at most 76 characters; GMime puts it back together.
TEST(Mime, LangerBetreffGefaltet) {
    std::string betreff;
    // 300 characters of two octets each, far more than one encoded word can carry.
    for (int i = 0; i < 300; ++i) betreff += "ä";
    auto n = einfach();
    n.betreff = betreff;
    const auto roh = bauen(n);
    // Date directly follows Subject, so this slice ends after the subject's last line and consists
    // of whole lines.
    const auto kopf = roh.substr(0, roh.find("Date:"));
    for (const auto& z : zeilen(kopf)) EXPECT_LE(z.size(), 76u) << z;
    EXPECT_EQ(mime_kopfzeile_lesen(roh, "Subject"), betreff);
    const auto g = test::gmime_lesen(roh);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->betreff, betreff);

    // Mixed widths: no character is split across two words.
    n.betreff = "Bestellung 4711 – Rückfrage zu Lieferung und Rechnung für März 😀 bitte bald";
    const auto roh2 = bauen(n);
    EXPECT_EQ(test::gmime_lesen(roh2)->betreff, n.betreff);
    EXPECT_EQ(mime_kopfzeile_lesen(roh2, "Subject"), n.betreff);

    // An ASCII subject past 998 octets is split the same way.
    n.betreff = std::string(1200, 'k');
    const auto roh3 = bauen(n);
    EXPECT_LE(laengste_zeile(roh3), 76u);
    EXPECT_EQ(test::gmime_lesen(roh3)->betreff, n.betreff);
    // An ASCII subject that fits stays as typed.
    n.betreff = std::string(900, 'k');
    // "Subject: " and 900 letters make 909 octets, within 998, so the subject is neither encoded
    // nor folded.
    EXPECT_TRUE(enthaelt(bauen(n), "\r\nSubject: " + n.betreff + "\r\n"));
}

TEST(Mime, VieleEmpfaengerGefaltet) {
    auto n = einfach();
    n.an.clear();
    for (int i = 0; i < 60; ++i) {
        std::string a = "empfaenger" + std::to_string(100 + i) + "@example.org";
        // Each address is 25 characters long and is filled up to 28. Sixty of them with their
        // separators come to 1798 octets, so the To line cannot stay in one piece.
        a.insert(0, 28 - a.size(), 'x');
        n.an.push_back(a);
    }
    n.cc = n.an;
    const auto roh = bauen(n);
    EXPECT_LE(laengste_zeile(roh), 998u);
    EXPECT_TRUE(enthaelt(roh, ",\r\n "));
    const auto g = test::gmime_lesen(roh);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->an, n.an);
    EXPECT_EQ(g->cc, n.cc);
    std::string verbunden;
    // The fold after a comma supplies the one blank of the separator, so the value read back must
    // equal a simple join with ", ".
    for (const auto& a : n.an) verbunden += (verbunden.empty() ? "" : ", ") + a;
    EXPECT_EQ(mime_kopfzeile_lesen(roh, "To"), verbunden);
}

// Display names in From and To: atoms as written, anything else quoted, non-ASCII as
// encoded words on lines of at most 76 characters; GMime reads every name back.
TEST(Mime, AnzeigenamenImKopf) {
    const std::string lang =
        "Maximiliane-Josephine Überschär-Großmann von und zu Müllerstädt-Wörth";
    // Two cases are easy to misread. A name equal to its address is left out, so GMime reports an
    // empty name. A name that looks like an encoded word is itself encoded, otherwise the
    // recipient would see "A" instead of what was typed.
    const struct {
        std::string text;
        std::string kopf;  // expected From line, empty: only the round trip
        std::string name;  // what GMime reads
    } faelle[] = {
        {"Julia Hartmann <julia@example.org>", "From: Julia Hartmann <julia@example.org>\r\n",
         "Julia Hartmann"},
        {"Dr. Julia Hartmann <julia@example.org>",
         "From: \"Dr. Julia Hartmann\" <julia@example.org>\r\n", "Dr. Julia Hartmann"},
        {"Hartmann, Julia (Vertrieb) <julia@example.org>",
         "From: \"Hartmann, Julia (Vertrieb)\" <julia@example.org>\r\n",
         "Hartmann, Julia (Vertrieb)"},
        {R"(Julia "Jules" Ha\rtmann <julia@example.org>)",
         R"(From: "Julia \"Jules\" Ha\\rtmann" <julia@example.org>)", R"(Julia "Jules" Ha\rtmann)"},
        {"Jürgen Müller <juergen@example.org>",
         "From: =?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <juergen@example.org>\r\n", "Jürgen Müller"},
        {lang + " <lang@example.org>", "", lang},
        {"julia@example.org <julia@example.org>", "From: julia@example.org\r\n", ""},
        {"julia@example.org", "From: julia@example.org\r\n", ""},
        {"=?UTF-8?B?QQ==?= <julia@example.org>",
         "From: =?UTF-8?B?PT9VVEYtOD9CP1FRPT0/PQ==?= <julia@example.org>\r\n", "=?UTF-8?B?QQ==?="},
    };
    for (const auto& f : faelle) {
        auto n = test::einfach();
        n.von = f.text;
        // The same mailbox goes into To, followed by a second one, so the test also shows that a
        // comma inside a quoted name does not split the list.
        n.an = {f.text, "Lena Schubert <lena@example.org>"};
        const auto roh = bauen(n);
        const auto kopf = roh.substr(0, roh.find("\r\n\r\n") + 2);
        if (!f.kopf.empty()) {
            EXPECT_TRUE(enthaelt(kopf, f.kopf)) << kopf;
        }
        // Only lines with an encoded word are held to 76 characters; the others may run up to the
        // general limit.
        for (const auto& z : zeilen(kopf))
            if (enthaelt(z, "=?UTF-8?B?")) {
                EXPECT_LE(z.size(), 76u) << z;
            }
        const auto g = test::gmime_lesen(roh);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->von_namen.size(), 1u) << kopf;
        EXPECT_EQ(g->von_namen[0], f.name) << kopf;
        EXPECT_EQ(g->an.back(), "lena@example.org");
        EXPECT_EQ(g->an_namen.back(), "Lena Schubert");
        EXPECT_EQ(g->an_namen.front(), g->von_namen[0]);
    }
}

// Body lines past 998 octets go quoted-printable; GMime decodes them back.
TEST(Mime, LangeZeilenQuotedPrintable) {
    auto n = einfach();
    std::string html = "<p>";
    while (html.size() < 4990) html += "Grüße = viel Text ";
    // Brings the HTML to exactly 5000 octets together with the closing tag. The repeated phrase is
    // 20 octets long and the cut falls inside "viel", so no two-octet character is torn.
    html.resize(4996);
    html += "</p>";
    n.html = html;
    // Puts white space before a line end and at the very end of the text, where quoted-printable
    // has to encode it or it may be lost on the way. The "=" in the HTML above must be escaped for
    // a similar reason: it starts an escape.
    n.text = std::string(1500, 'a') + " \n  kurze Zeile mit Leerzeichen am Ende \t";
    const auto roh = bauen(n);
    EXPECT_LE(laengste_zeile(roh), 76u);
    EXPECT_TRUE(enthaelt(roh, "Content-Transfer-Encoding: quoted-printable"));
    const auto g = test::gmime_lesen(roh);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->wurzel.kinder.size(), 2u);
    EXPECT_EQ(g->wurzel.kinder[0].inhalt, crlf(n.text));
    EXPECT_EQ(g->wurzel.kinder[1].inhalt, crlf(html));
    EXPECT_EQ(g->wurzel.kinder[1].kodierung, "quoted-printable");
    // The outbox excerpt reads the decoded text.
    EXPECT_EQ(mime_klartext_auszug(roh),
              std::string(1500, 'a') + " \n  kurze Zeile mit L" + "eerzeichen am Ende");

    // A part whose lines fit stays 8-bit beside a quoted-printable one.
    n.text = "kurz";
    const auto roh2 = bauen(n);
    EXPECT_TRUE(enthaelt(roh2, "8bit\r\n\r\nkurz\r\n"));
}

// GMime reads the whole tree: mixed ⊃ related ⊃ alternative, the images by
// Content-ID, the attachments with their decoded names and bytes.
TEST(Mime, GanzerBaumMitGmime) {
    auto n = einfach();
    n.text = "Hallo\nWelt";
    n.html = "<p>Hallo<img src=\"data:image/png;base64," + base64_kodieren(kPng) +
             "\"><img src='data:image/gif;base64,R0lGODlh'></p>";
    std::string gross(100000, '\0');
    // 31 is odd, so the sequence runs through all 256 byte values, including NUL, CR and LF,
    // before it repeats.
    for (std::size_t i = 0; i < gross.size(); ++i) gross[i] = static_cast<char>(i * 31 + 7);
    n.anhaenge = {{"Bericht März.pdf", "application/pdf", gross}, {"a.txt", "text/plain", "abc"}};
    const auto roh = bauen(n);
    EXPECT_LE(laengste_zeile(roh), 998u);
    const auto g = test::gmime_lesen(roh);
    ASSERT_TRUE(g);
    const auto& misch = g->wurzel;
    EXPECT_EQ(misch.typ, "multipart/mixed");
    ASSERT_EQ(misch.kinder.size(), 3u);
    const auto& verwandt = misch.kinder[0];
    EXPECT_EQ(verwandt.typ, "multipart/related");
    ASSERT_EQ(verwandt.kinder.size(), 3u);
    const auto& alt = verwandt.kinder[0];
    EXPECT_EQ(alt.typ, "multipart/alternative");
    ASSERT_EQ(alt.kinder.size(), 2u);
    EXPECT_EQ(alt.kinder[0].typ, "text/plain");
    EXPECT_EQ(alt.kinder[0].inhalt, crlf(n.text));
    EXPECT_EQ(alt.kinder[1].typ, "text/html");
    const std::string html = alt.kinder[1].inhalt;
    EXPECT_EQ(verwandt.kinder[1].typ, "image/png");
    EXPECT_EQ(verwandt.kinder[1].inhalt, kPng);
    EXPECT_EQ(verwandt.kinder[1].dateiname, "bild1.png");
    EXPECT_EQ(verwandt.kinder[2].typ, "image/gif");
    EXPECT_EQ(verwandt.kinder[2].inhalt, "GIF89a");
    // Child 0 of the related part is the alternative part, so image number i is also child i. The
    // HTML must refer to it by the same id that the part carries, or the picture would not show.
    for (int i = 1; i <= 2; ++i) {
        const auto& bild = verwandt.kinder[static_cast<std::size_t>(i)];
        EXPECT_TRUE(enthaelt(html, "cid:" + bild.content_id)) << bild.content_id;
        EXPECT_EQ(bild.content_id, "bild" + std::to_string(i) + "-kp-0-1-0@tarvex");
    }
    EXPECT_EQ(misch.kinder[1].dateiname, "Bericht März.pdf");
    EXPECT_EQ(misch.kinder[1].inhalt, gross);
    EXPECT_EQ(misch.kinder[2].dateiname, "a.txt");
    EXPECT_EQ(misch.kinder[2].inhalt, "abc");
    // The excerpt finds the text through three nested multiparts and returns LF where the message
    // has CR LF.
    EXPECT_EQ(mime_klartext_auszug(roh), "Hallo\nWelt");
}

std::string nutzlast(const core::Mutation& m) { return core::json::to_json(m); }

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Mime, OutboxAuftragZusammenfassen) {
    auto n = einfach();
    n.an = {"a@example.org", "b@example.org"};
    std::string text;
    // The cycling alphabet makes an excerpt that starts at the wrong place visible. The letters
    // are ASCII, so 2,000 characters are also 2,000 octets and substr gives the right expectation.
    for (int i = 0; i < 5000; ++i) text += static_cast<char>('a' + i % 26);
    n.text = text + "\n\n";
    const auto roh = bauen(n);
    const auto t = outbox_auftrag_zusammenfassen(nutzlast(core::mutation::Send{"k", bytes(roh)}));
    EXPECT_EQ(t.betreff, "Grüße");
    EXPECT_EQ(t.an, "a@example.org, b@example.org");
    EXPECT_EQ(t.text, text.substr(0, 2000));

    struct Fall {
        const char* name;
        std::string nutzlast;
        std::string titel;
    };
    // Text after a complete JSON value makes the payload unreadable. A draft gets its fixed title
    // even though its message has a subject. For a sent mail an absent Subject gives "(ohne
    // Betreff)", but one that is present and empty stays empty.
    const Fall faelle[] = {
        {"unlesbar", "{", "(unlesbarer Auftrag)"},
        {"nachlauf", nutzlast(core::mutation::Delete{"x"}) + " x", "(unlesbarer Auftrag)"},
        {"gelesen", nutzlast(core::mutation::MarkRead{"x", true}), "Gelesen-Markierung"},
        {"merker", nutzlast(core::mutation::Flag{"x", true}), "Merker setzen"},
        {"antwort", nutzlast(core::mutation::MarkAnswered{"x", {}}), "Antwortvermerk"},
        {"kategorien", nutzlast(core::mutation::SetCategories{"x", {}}), "Kategorien setzen"},
        {"verschieben", nutzlast(core::mutation::Move{"x", "y"}), "Nachricht verschieben"},
        {"loeschen", nutzlast(core::mutation::Delete{"x"}), "Nachricht löschen"},
        {"entwurf", nutzlast(core::mutation::SaveDraft{"k", bytes(roh)}), "Entwurf ablegen"},
        {"ohne_betreff", nutzlast(core::mutation::Send{"k", bytes("To: a\r\n\r\nx")}),
         "(ohne Betreff)"},
        {"leerer_betreff", nutzlast(core::mutation::Send{"k", bytes("Subject: \r\n\r\nx")}), ""},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(outbox_auftrag_zusammenfassen(f.nutzlast).betreff, f.titel) << f.name;
    // Valid JSON that is not a mutation also leaves recipients and excerpt empty.
    const auto leer = outbox_auftrag_zusammenfassen("[]");
    EXPECT_EQ(leer.an, "");
    EXPECT_EQ(leer.text, "");
}

TEST(Mime, KlartextAuszug) {
    struct Fall {
        const char* name;
        std::string roh;
        std::string erwartet;
    };
    // Without an empty line there is no body to read. A missing Content-Type counts as plain text.
    // An unquoted boundary ends at the ";" and keeps its capitals. A closing delimiter ends the
    // search even if another part follows, and a body that is not UTF-8 gives an empty excerpt.
    const Fall faelle[] = {
        {"ohne_kopf_trenner", "Subject: x", ""},
        {"ohne_content_type", "Subject: x\r\n\r\nText  \r\n\r\n", "Text"},
        {"html_allein", "Content-Type: text/html\r\n\r\n<p>x</p>", ""},
        {"grenze_ohne_anfuehrung",
         "Content-Type: multipart/mixed; boundary=AbC;x\r\n\r\n--AbC\r\nContent-Type: "
         "text/html\r\n\r\nh\r\n--AbC\r\nContent-Type: text/plain\r\n\r\np\r\n--AbC--\r\n",
         "p"},
        {"schluss_vor_fund",
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b--\r\n--b\r\n\r\np", ""},
        {"ungueltiges_utf8", "Subject: x\r\n\r\n\xff", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(mime_klartext_auszug(f.roh), f.erwartet) << f.name;
}

TEST(Mime, AnhangAlsJson) {
    const auto j = anhang_als_json({"a.txt", "text/plain", "abc"});
    // "groesse" counts the raw bytes, 3, not the 4 Base64 characters in "daten".
    EXPECT_EQ(j, (nlohmann::json{
                     {"name", "a.txt"}, {"art", "text/plain"}, {"groesse", 3}, {"daten", "YWJj"}}));
}

}  // namespace
}  // namespace kelvo::app
