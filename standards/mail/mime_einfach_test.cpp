// A plain one-part mail read without GMime's message reads as GMime's message reads it: over
// the mail corpus, the fuzz seeds and every variant of the fields the reading takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "standards/mail/mime.hpp"
#include "standards/mail/mime_teile.hpp"

namespace kelvo::mail {
namespace {

namespace fs = std::filesystem;

// Drops the message and keeps only whether the simple reading took the mail. The two strings are
// made afresh for each call, so nothing done to them reaches the next one.
bool einfach(const std::string& roh) {
    std::string id = "ID", ordner = "INBOX";
    return mimeteile::einfache_nachricht("konto", id, ordner, roh, 0).has_value();
}

// Both readings of `roh`, field by field as stored; whether the simple one took it.
bool vergleichen(const std::string& roh, const std::string& name) {
    // Both readings get the same ids, flags and last argument, so a difference in the JSON can
    // only come from how they read the bytes.
    const std::vector<std::string> flags = {"\\Seen", "Kelvo-Um90"};
    const auto neu = nachricht_aus_mime("konto", "ID", "INBOX", roh, flags, 0);
    EXPECT_TRUE(neu.has_value()) << name;
    const auto alt = mimeteile::nachricht_durch_gmime("konto", "ID", "INBOX", roh, flags, 0);
    // EXPECT_TRUE above records a failure and goes on, so neu needs this guard before it is
    // dereferenced. An ASSERT would not compile here, as gtest allows it only in functions that
    // return void.
    if (neu) {
        EXPECT_EQ(core::json::to_json(*neu), core::json::to_json(alt)) << name << "\n" << roh;
    }
    // Tells which way the mail could go, not whether the comparison held: a mismatch is recorded
    // by EXPECT alone. Mails the simple reading refuses are compared as well.
    return einfach(roh);
}

// Binary mode keeps CR, LF and NUL bytes as they lie on disk. A file that cannot be opened gives
// an empty string, not an error.
std::string lesen(const fs::path& p) {
    std::ifstream ein(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), {}};
}

// One header field with the values to try. The name is compared exactly, case included, with the
// names in the base mail. Each value brings its own blank after the colon, because mail_aus adds
// none.
struct Feldarten {
    const char* name;
    std::vector<std::string> werte;  // values after "Name:", without the line end
};

// Gives t written mal times in a row, and an empty string for zero or less. With 40 it opens 40
// groups, which the 40 semicolons after the address close again.
std::string wiederholt(std::string_view t, int mal) {
    std::string aus;
    for (int i = 0; i < mal; ++i) aus += t;
    return aus;
}

// The fields the reading takes, each in the forms mail carries it (folded lines as "\n ").
const std::vector<Feldarten>& feldarten() {
    // Built once and handed out by reference, so the loops can hold references into it. Each value
    // added here makes 24 more mails in the grid (12 bodies, 2 line ends) and also shifts the
    // draws of the random rounds.
    static const std::vector<Feldarten> arten = {
        {"From",
         {" Anna Beispiel <anna@example.org>",
          " =?utf-8?q?J=C3=BCrgen_M=C3=BCller?= <jm@example.de>",
          " \"Beispiel, Anna\" <anna@example.org>", " anna@example.org (Anna)",
          " Team: a@example.org, b@example.org;", " <a@example.org>,\n b@example.org", " ",
          " undisclosed-recipients:;", " =?iso-8859-1?b?SvxyZ2Vu?= <j@example.de>",
          " \"Anna\\\" B\" <a@example.org>", " a@b, , c@d", " <>", " Anna <anna@example.org",
          // Groups nested deeper than GMime is let to descend.
          " " + wiederholt("g:", 40) + "x@example.org" + std::string(40, ';')}},
        {"To",
         {" Bench <bench@kelvo.test>", " a@example.org, \"B, C\" <bc@example.org>",
          " G: x@example.org;, y@example.org", " =?UTF-8?B?w5Z6ZGVtaXI=?= <o@example.org>"}},
        {"Cc", {" c@example.org", " C <c@example.org>,\n\tD <d@example.org>", " ;"}},
        {"Subject",
         {" Hallo", " =?utf-8?q?Gr=C3=BC=C3=9Fe?=", "   viele   Blanks  ",
          " =?utf-8?q?a?= =?utf-8?q?b?=", " eins\n zwei",
          " =?iso-8859-1?q?M=FCnchen?=", " =?utf-8?b?4pyTIGRvbmU=?=", " =?utf-8?q?kaputt", " ",
          " Re: [Liste] =?UTF-8?Q?=C3=A4?= x", " =?utf-8?q?=FF=FE?=", " a =?unbekannt?q?b?= c"}},
        {"Date",
         {" Fri, 01 Mar 2024 10:00:00 +0100", " 1 Mar 2024 10:00 -0000 (UTC)",
          " Fri, 01 Mar 2024\n 10:00:00 GMT", " kein Datum", " Mon, 4 Jan 27 03:00:00 EST", " ",
          " Thu, 31 Feb 2024 25:61:00 +9999", " 2024-03-01T10:00:00Z"}},
        {"Message-ID",
         {" <b1@kelvo.test>", " b2@kelvo.test", " <b 3@kelvo.test>", "\n <b4@kelvo.test>", " <>",
          " <b5@kelvo.test> (Kommentar)", " <\"q\"@kelvo.test>"}},
        {"References",
         {" <r1@kelvo.test> <r2@kelvo.test>", " <r1@kelvo.test>\n <r2@kelvo.test>", " Unsinn",
          " <r 1@x> <r2@x>", " <r1@x>,<r2@x>"}},
        {"In-Reply-To", {" <i1@kelvo.test>", " <i1@kelvo.test> (von Anna)", " i2@kelvo.test"}},
        {"Return-Path", {" <rp@example.org>", " <>", " rp@example.org", "  <  >  "}},
        {"Content-Type",
         {" text/plain; charset=utf-8; format=flowed", " TEXT/Plain; CHARSET=\"UTF-8\"",
          " text/plain; charset=us-ascii", " text/plain;\n charset=utf-8",
          " text/plain; charset*=utf-8''", " text/plain; charset=iso-8859-1",
          " text/html; charset=utf-8", " text/plain", " multipart/mixed; boundary=x",
          " text/plain; charset=utf-8 (Kommentar)", " text/plain; charset=\"us-ascii\"; name=a.txt",
          " text/plain; charset=utf-8; charset=iso-8859-1",
          " text/plain; charset*0=utf; charset*1=-8"}},
        {"Content-Transfer-Encoding",
         {" 8bit", " 7BIT", " binary", "  8bit  ", " quoted-printable", " base64", " x-unbekannt"}},
    };
    return arten;
}

const std::vector<std::string>& koerper() {
    // The bodies reach the mail byte for byte. The second is split into two literals because a hex
    // escape swallows every hex digit after it, so the e of the word would join the escape. The
    // one with a NUL names its length, 9, or it would end at the NUL. Those opening with --x and
    // --a meet the boundary=x of a Content-Type value and the boundary=a of the X-Mailer field in
    // the random rounds.
    static const std::vector<std::string> k = {"Hallo Welt.\n",
                                               "Gr\xC3\xBC\xC3\x9F"
                                               "e aus M\xC3\xBCnchen\n",
                                               "M\xFCnchen latin1\n",
                                               "",
                                               "ohne Zeilenende",
                                               "--x\nContent-Type: text/html\n\n<b>x</b>\n--x--\n",
                                               "a\r\nb\r\n",
                                               std::string("Nul\0Byte\n", 9),
                                               "=C3=BC qp\n",
                                               "w7w=\n",
                                               "\xF0\x9F\x98\x80 \xED\xA0\x80 \xC3\n",
                                               "--a\nkein Feld\n--a\nX: y\nnoch eins\n"};
    return k;
}

// Puts a CR before every LF, so the text passed in must have bare LF: a line that already ends in
// CR LF would end in CR CR LF.
std::string zeilenende(std::string t, bool crlf) {
    if (!crlf) return t;
    std::string aus;
    for (const char c : t) {
        if (c == '\n') aus += '\r';
        aus += c;
    }
    return aus;
}

// Only the header block and its blank line are converted; the body is appended afterwards with its
// own line ends, so a CRLF header can stand over an LF body. The field To with the value " a@b"
// and the body "x\n" give "To: a@b\r\n\r\nx\n" when crlf is set.
std::string mail_aus(const std::vector<std::pair<std::string, std::string>>& felder,
                     const std::string& text, bool crlf) {
    std::string kopf;
    for (const auto& [name, wert] : felder) kopf += name + ":" + wert + "\n";
    return zeilenende(kopf + "\n", crlf) + text;
}

TEST(EinfacheMail, LiestSichWieDurchGmimesNachricht) {
    // Counts the mails the simple reading took, over all three passes; each bool from vergleichen
    // adds 0 or 1.
    std::size_t einfache = 0;
    // The corpus and the fuzz seeds, as they are.
    const std::string quelle =
        std::getenv("KELVO_SOURCE_DIR") ? std::getenv("KELVO_SOURCE_DIR") : ".";
    for (const char* ordner : {"third_party/korpus/mail", "standards/mail/testdata/fuzz/mime"}) {
        const fs::path o = fs::path(quelle) / ordner;
        // A wrong source directory ends the test here as a failure instead of leaving this pass
        // without mails.
        ASSERT_TRUE(fs::is_directory(o)) << o;
        for (const auto& e : fs::directory_iterator(o)) {
            const std::string roh = lesen(e.path());
            einfache += vergleichen(roh, e.path().string());
            // Each one's header block over a plain text body too.
            const auto ende = roh.find("\n\n");
            // A CRLF blank line holds no two LF in a row, so each kind needs its own search, and
            // the earlier hit ends the header block. The cut keeps the last field's line end but
            // not the blank line: in "A: b\r\n\r\nT" the hit is at 4 and k is 6. Without a blank
            // line the whole file counts as header.
            const auto ende_crlf = roh.find("\r\n\r\n");
            const auto k = std::min(ende == std::string::npos ? roh.size() : ende + 1,
                                    ende_crlf == std::string::npos ? roh.size() : ende_crlf + 2);
            std::string kopf = roh.substr(0, k);
            for (const char* ct : {"Content-Type:", "content-type:", "Content-type:"}) {
                // The new name holds none of the searched spellings, so going on from p + 1
                // neither finds it again nor skips a later hit. The old type stays in the mail as
                // an unknown field, and the one appended below takes its place.
                for (auto p = kopf.find(ct); p != std::string::npos; p = kopf.find(ct, p + 1))
                    kopf.replace(p, std::strlen(ct), "X-Was-Type:");
            }
            // The appended lines end in LF even after a CRLF header block; both readings get the
            // same mixed bytes.
            const std::string ohne = kopf + "Content-Type: text/plain; charset=utf-8\n\nText\n";
            einfache += vergleichen(ohne, e.path().string() + " (plain)");
        }
    }
    // Each form of each field in a mail of the bench's shape, with every body and line end.
    const std::vector<std::pair<std::string, std::string>> grund = {
        {"Received", " from mx1 by mx2; Fri, 01 Mar 2024 10:00:00 +0000"},
        {"From", " Anna <anna@example.org>"},
        {"To", " Bench <bench@kelvo.test>"},
        {"Subject", " Hallo"},
        {"Date", " Fri, 01 Mar 2024 10:00:00 +0100"},
        {"Message-ID", " <b1@kelvo.test>"},
        {"MIME-Version", " 1.0"},
        {"Content-Type", " text/plain; charset=utf-8; format=flowed"},
        {"Content-Transfer-Encoding", " 8bit"},
        {"X-Mailer", " Kelvo-Bench 1.0"}};
    // One field changes at a time while the others keep their base value, so a failure points to
    // that one value.
    for (const auto& art : feldarten()) {
        for (const auto& wert : art.werte) {
            for (const auto& text : koerper()) {
                for (const bool crlf : {false, true}) {
                    // A fresh copy for each mail, so that no value carries over into the next.
                    auto felder = grund;
                    const auto it = std::find_if(felder.begin(), felder.end(), [&](const auto& f) {
                        return f.first == art.name;
                    });
                    if (it != felder.end()) {
                        it->second = wert;
                    } else {
                        // Cc, References, In-Reply-To and Return-Path are not in the base mail.
                        // They go in third, after Received and From.
                        felder.insert(felder.begin() + 2, {art.name, wert});
                    }
                    einfache += vergleichen(mail_aus(felder, text, crlf), art.name);
                }
            }
        }
    }
    // Many fields changed at once, in any order, names in any case, some twice or missing.
    std::mt19937 zufall(157);
    // Draws from 0 to n - 1, both included, so n must be at least 1: with 0 the upper bound would
    // wrap round to the largest size_t. The seed is fixed, but the standard leaves the
    // distribution's method open, so another standard library may walk through other mails.
    const auto wahl = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(zufall);
    };
    for (int runde = 0; runde < 3000; ++runde) {
        std::vector<std::pair<std::string, std::string>> felder;
        for (const auto& art : feldarten()) {
            // One field in eight is missing. Of the rest one in ten stands twice, which makes 7 in
            // 80 twice and 63 in 80 once.
            const std::size_t mal = wahl(8) == 0 ? 0 : wahl(10) == 0 ? 2 : 1;
            for (std::size_t i = 0; i < mal; ++i) {
                std::string name = art.name;
                // Case and value are drawn anew for each copy, so a field that stands twice can
                // differ in both.
                if (wahl(4) == 0)
                    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
                        // tolower is defined only for EOF and the values of an unsigned char,
                        // hence the parameter type of the lambda.
                        return static_cast<char>(std::tolower(c));
                    });
                felder.emplace_back(name, art.werte[wahl(art.werte.size())]);
            }
        }
        // Fields the reading does not take, among them GMime's other address lists.
        for (const auto& [name, wert] : std::vector<std::pair<std::string, std::string>>{
                 {"DKIM-Signature", " v=1;\n b=QUJD"},
                 {"Sender", " Sekretariat <s@example.org>"},
                 {"Reply-To", " r@example.org"},
                 {"Bcc", " geheim@example.org"},
                 {"Resent-From", " w@example.org"},
                 {"MIME-Version", " 1.0"},
                 {"X-Mailer", " Kelvo; boundary=a"}})
            if (wahl(3) == 0) felder.emplace_back(name, wert);
        // Without the shuffle the two copies of a doubled field would always be neighbours and the
        // fields would keep the order of the table.
        std::shuffle(felder.begin(), felder.end(), zufall);
        // The round number names the mail, and vergleichen prints its bytes on a mismatch, so a
        // failing one can be copied into a case of its own.
        einfache += vergleichen(mail_aus(felder, koerper()[wahl(koerper().size())], wahl(2) == 0),
                                "Runde " + std::to_string(runde));
    }
    // The walk must have gone through the simple reading, not only around it.
    EXPECT_GT(einfache, 1000u);
    // Printed on success too, so that a count sinking towards the limit of 1000 shows before the
    // test fails.
    std::cerr << "EINFACHE " << einfache << "\n";
}

// The comparison above also holds for mails the simple reading refuses, so it does not show where
// the border runs. This table pins it, case by case.
TEST(EinfacheMail, NurWasSieSicherLiestGehtOhneGmime) {
    const std::string kopf =
        "Received: from mx1\r\nFrom: =?utf-8?q?J=C3=BCrgen?= <j@example.de>\r\nTo: b@kelvo.test\r\n"
        "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\nDate: Fri, 01 Mar 2024 10:00:00 +0100\r\n"
        "Message-ID: <b1@kelvo.test>\r\nMIME-Version: 1.0\r\n";
    // Neither kopf nor typ ends in the blank line, so a case can add fields and then close the
    // block itself. The type stands apart because some cases leave it out or bring another.
    const std::string typ = "Content-Type: text/plain; charset=utf-8; format=flowed\r\n";
    const struct {
        const char* fall;
        // A string and not a char pointer, so that the case with a NUL keeps the bytes after it.
        // The long line has 17000 letters, above 16 KiB, which is 16384.
        std::string roh;
        // What einfach must answer: true when the simple reading has to take the mail, false when
        // it has to leave it.
        bool ohne_gmime;
    } faelle[] = {
        {"eine Mail wie die des Benchs",
         kopf + typ + "Content-Transfer-Encoding: 8bit\r\n\r\nText\r\n", true},
        {"nur LF", "From: a@b\nContent-Type: text/plain; charset=us-ascii\n\nText\n", true},
        {"ohne Content-Type", kopf + "\r\nText\r\n", false},
        {"mehrteilig",
         kopf + "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n\r\nT\r\n--x--\r\n",
         false},
        {"quoted-printable",
         kopf + typ + "Content-Transfer-Encoding: quoted-printable\r\n\r\n=C3=BC\r\n", false},
        {"Latin-1 erklärt",
         kopf + "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nM\xFCnchen\r\n", false},
        {"zwei Betreffzeilen", kopf + "Subject: noch einer\r\n" + typ + "\r\nText\r\n", false},
        {"8 Bit im Betreff", "Subject: M\xC3\xBCnchen\r\n" + typ + "\r\nText\r\n", false},
        {"kein Ende des Kopfes", kopf + typ, false},
        {"NUL im Text", kopf + typ + "\r\nA" + std::string(1, '\0') + "B\r\n", false},
        {"Content-Disposition", kopf + typ + "Content-Disposition: attachment\r\n\r\nText\r\n",
         false},
        {"Feld mit Blank vor dem Doppelpunkt", kopf + "Subject : x\r\n" + typ + "\r\nText\r\n",
         false},
        {"eine Grenze in einem anderen Feld",
         kopf + typ + "X-Mailer: x; boundary=a\r\n\r\n--a\r\nkein Feld\r\n", false},
        {"Zeile über 16 KiB",
         kopf + "X-Lang: " + std::string(17000, 'a') + "\r\n" + typ + "\r\nT\r\n", false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(einfach(f.roh), f.ohne_gmime) << f.fall;
        // The refused cases must still read the same both ways. The result is dropped because the
        // line above has already checked it.
        vergleichen(f.roh, f.fall);
    }
}

}  // namespace
}  // namespace kelvo::mail
