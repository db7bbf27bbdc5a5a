/*
 * Exercises the feed import from the inside out: first parsing a gzip-packed CSV into link hashes
 * with their numbers, then choosing the next permitted time, checking a redirect, and last whole
 * runs against a state database. Times are milliseconds passed in as an argument, so waiting
 * periods are tested without waiting. The run tests tie the parts together: a failed run stores
 * its error text, the failure count and the next due time, and the following call goes by that
 * stored state to run or skip.
 */
#include "app/linkschutz/feed.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "app/linkschutz/test_feed.hpp"
#include "app/linkschutz/test_linkschutz.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::app {
namespace {

// Milliseconds since the Unix epoch, 08:00 GMT on the day that the Ratenlimit test spells out as
// an HTTP date; changing this value means changing that text too.
constexpr std::int64_t kJetzt = 1'800'000'000'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Folds both outcomes into one string, the error text or the decimal number of entries, so that a
// table row can expect either in the same column.
std::string ergebnis(std::string_view body) {
    const auto r = phishtank_liste_lesen(body);
    if (!r) return r.error();
    return std::to_string(r->size());
}

// Every way a file can be refused, and some that are read; the whole file or nothing.
TEST(Feedliste, Lesen) {
    const std::string kopf = "phish_id,url,verified,online\n";
    struct Fall {
        const char* name;
        std::string datei;  // before gzip
        std::string ergebnis;
    };
    // Columns are found by exact, case-sensitive header name, so their order and extra columns do
    // not matter, but a row needs as many fields as the header. A row that cannot be read, such as
    // one numbered 9223372036854775808, one above the 64-bit maximum, gets a different text from a
    // row that reads well but is not accepted, such as number 0 or online given as "Yes". Two
    // spellings of one address count as 2, because entries are not merged at this stage.
    const std::vector<Fall> faelle = {
        {"eine Zeile", kopf + "1,https://beispiel.de/a/~user,yes,yes\n", "1"},
        {"ohne Zeilenende, CR LF", "phish_id,url,verified,online\r\n7,https://a.example/,yes,yes",
         "1"},
        {"Spalten vertauscht und mehr",
         "x,online,url,verified,phish_id,y\nq,yes,\"https://a.example/?a,b\",yes,9,\"z\"\"z\"\n",
         "1"},
        {"gleiche Form zweimal",
         kopf + "1,https://a.example/,yes,yes\n2,HTTPS://A.example:443/,yes,yes\n", "2"},
        {"ohne online", "phish_id,url,verified\n1,https://a.example/,yes\n",
         "Die PhishTank-Datei hat ein unbekanntes Format."},
        {"Gross geschrieben", "phish_id,URL,verified,online\n1,https://a.example/,yes,yes\n",
         "Die PhishTank-Datei hat ein unbekanntes Format."},
        {"nicht verifiziert", kopf + "1,https://a.example/,yes,yes\n2,https://b.example/,no,yes\n",
         "Die PhishTank-Liste ist ungültig oder zu groß."},
        {"nicht online", kopf + "1,https://a.example/,yes,Yes\n",
         "Die PhishTank-Liste ist ungültig oder zu groß."},
        {"Nummer 0", kopf + "0,https://a.example/,yes,yes\n",
         "Die PhishTank-Liste ist ungültig oder zu groß."},
        {"Nummer keine Zahl", kopf + "eins,https://a.example/,yes,yes\n",
         "Die PhishTank-Liste enthält einen ungültigen Eintrag."},
        {"Nummer zu gross", kopf + "9223372036854775808,https://a.example/,yes,yes\n",
         "Die PhishTank-Liste enthält einen ungültigen Eintrag."},
        {"Feld zu wenig", kopf + "1,https://a.example/,yes\n",
         "Die PhishTank-Liste enthält einen ungültigen Eintrag."},
        {"Feld zu viel", kopf + "1,https://a.example/,yes,yes,x\n",
         "Die PhishTank-Liste enthält einen ungültigen Eintrag."},
        {"kein UTF-8", kopf + "1,https://a.example/\xff,yes,yes\n",
         "Die PhishTank-Liste enthält einen ungültigen Eintrag."},
        {"Anführung kaputt", kopf + "1,\"https://a.example/\"x,yes,yes\n",
         "Die PhishTank-Liste enthält einen ungültigen Eintrag."},
        {"Anführung offen", kopf + "1,\"https://a.example/,yes,yes\n",
         "Die PhishTank-Liste enthält einen ungültigen Eintrag."},
        {"keine Webadresse", kopf + "1,beispiel.de/login,yes,yes\n",
         "Die PhishTank-Liste enthält eine ungültige Webadresse."},
        {"anderes Schema", kopf + "1,ftp://a.example/,yes,yes\n",
         "Nur HTTP- und HTTPS-Adressen können geprüft werden."},
        // The URL parser drops tabs before the canonical form sees the link.
        {"Tabulator", kopf + "1,\"https://a.example/\tx\",yes,yes\n", "1"},
        {"Steuerzeichen", kopf + "1,\"https://a.example/\x01x\",yes,yes\n", "1"},
        {"Rechts-links-Umkehr", kopf + "1,https://a.example/\u202ex,yes,yes\n", "1"},
        {"nur Kopf", kopf,
         "PhishTank hat eine leere Liste geliefert. Die bisherige Liste bleibt erhalten."},
        {"leer", "", "PhishTank hat keine gültige CSV-Liste geliefert."},
        {"Kopf kaputt", "phish_id,\"url\"x,verified,online\n",
         "PhishTank hat keine gültige CSV-Liste geliefert."},
    };
    // Packing happens here, so these cases get past decompression and test the CSV stage; broken
    // packing is tested separately below.
    for (const auto& f : faelle) EXPECT_EQ(ergebnis(test::gzip(f.datei)), f.ergebnis) << f.name;

    const auto gz = test::gzip(kopf + "1,https://a.example/,yes,yes\n");
    EXPECT_EQ(ergebnis("kein gzip"), "Die PhishTank-Datei ist unvollständig oder beschädigt.");
    // Twelve bytes take away the eight-byte gzip trailer with checksum and length, plus the last
    // four bytes of compressed data. A download cut short must fail and not pass as a shorter
    // list.
    EXPECT_EQ(ergebnis(gz.substr(0, gz.size() - 12)),
              "Die PhishTank-Datei ist unvollständig oder beschädigt.");
}

TEST(Feedliste, HashUndNummer) {
    const auto r = phishtank_liste_lesen(
        test::gzip("phish_id,url,verified,online\n42,https://beispiel.de/a/~user,yes,yes\n"));
    // ASSERT, not EXPECT, because the next lines dereference the result.
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0].phish_id, 42);
    // The address is already in canonical form, so link_hash can be applied to it directly. The
    // stored bytes must equal that hash, or a link looked up by link_hash would miss its entry.
    EXPECT_EQ(core::Sha256{(*r)[0].hash}, link_hash("https://beispiel.de/a/~user"));
}

TEST(Feedliste, HoechstensEintraege) {
    // The limit is inclusive: exactly this many rows are read, and one more refuses the whole list
    // instead of cutting it off.
    EXPECT_EQ(ergebnis(test::gzip(test::feed_zeilen(kFeedHoechstEintraege))), "500000");
    EXPECT_EQ(ergebnis(test::gzip(test::feed_zeilen(kFeedHoechstEintraege + 1))),
              "Die PhishTank-Liste ist ungültig oder zu groß.");
}

TEST(Feedliste,
     HoechstensEntpackt) {  // Unpacked size: one byte below the refused size still reads.
    const std::string kopf = "phish_id,url,verified,online,x\n1,https://a.example/,yes,yes,";
    // The padding goes into the extra column x, so the row stays valid at any length. Header and
    // row start, padding and line feed add up to kFeedHoechstEntpackt - 1 bytes.
    std::string datei = kopf + std::string(kFeedHoechstEntpackt - 1 - kopf.size() - 1, 'p') + "\n";
    EXPECT_EQ(ergebnis(test::gzip(datei)), "1");
    // Inserted before the final line feed, this byte brings the size to exactly
    // kFeedHoechstEntpackt, which is already refused.
    datei.insert(datei.size() - 1, "p");
    EXPECT_EQ(ergebnis(test::gzip(datei)),
              "Die PhishTank-Datei überschreitet die zulässige Größe.");
}

TEST(Feed, Ratenlimit) {
    // The result stays between six hours and one day from now. "120" seconds is raised to the
    // floor, "100000" seconds is lowered to the day, and 43200 seconds lies between and is kept.
    const std::int64_t tag = kJetzt + 86'400'000;
    const std::int64_t sechs = kJetzt + 21'600'000;
    struct Fall {
        std::optional<std::string_view> intervall, retry_after;
        std::int64_t fruehestens;
    };
    // Lies ten hours ahead, above the floor, so accepting this text by mistake would show in the
    // result. It needs a name because the table keeps only a view of it.
    const std::string ohne_gmt = core::rfc2822_datum(kJetzt + 36'000'000);  // "+0000", no HTTP date
    // Blanks around the interval are ignored, but a blank before the Retry-After number makes that
    // value unusable, and unusable values fall back to the floor. 1000000000000000000 seconds
    // times 1000 does not fit into 64 bits, so the limit has to apply before a multiplication can
    // overflow.
    const Fall faelle[] = {
        {"86400", std::nullopt, tag},
        {std::nullopt, std::nullopt, sechs},
        {std::nullopt, "120", sechs},
        {" 43200\t", std::nullopt, kJetzt + 43'200'000},
        {"43200s", std::nullopt, sechs},
        {"-5", std::nullopt, sechs},
        {std::nullopt, "36000", kJetzt + 36'000'000},
        {std::nullopt, " 36000", sechs},
        {std::nullopt, ohne_gmt, sechs},
        {"100000", std::nullopt, tag},
        // Huge values wait a day, not for ever.
        {"1000000000000000000", std::nullopt, tag},
        {"9223372036854775807", std::nullopt, tag},
        {std::nullopt, "1000000000000000000", tag},
        {std::nullopt, "9223372036854775807", tag},
        {"9223372036854775807", "9223372036854775807", tag},
        {std::nullopt, "-9223372036854775808", sechs},
        {std::nullopt, "Sat, 01 Jan 2300 00:00:00 GMT", tag},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ratenlimit_zeit(f.intervall, f.retry_after, kJetzt), f.fruehestens)
            << f.intervall.value_or("-") << " / " << f.retry_after.value_or("-");
    // An HTTP date between the floor and a day is taken as it is.
    EXPECT_EQ(ratenlimit_zeit(std::nullopt, "Fri, 15 Jan 2027 18:00:00 GMT", kJetzt),
              kJetzt + 36'000'000);
    // Adding a day to the largest time would overflow; the sum has to stop at the maximum.
    EXPECT_EQ(ratenlimit_zeit("1000000000000000000", std::nullopt, kMax), kMax);
}

TEST(Feed, NaechsterVersuch) {
    struct Fall {
        std::uint32_t failures;
        std::optional<std::int64_t> fruehestens;
        std::int64_t naechste;
    };
    // The wait starts at 30 minutes, doubles with each earlier failure and stops at six hours:
    // four failures would give 30 * 16 = 480 minutes and are cut to 360. Four billion failures
    // must give the same without overflow in the doubling. If a server time is also given, the
    // later of the two wins, so one second from now does not shorten the 30 minutes.
    const Fall faelle[] = {
        {0, std::nullopt, kJetzt + 1'800'000},
        {1, std::nullopt, kJetzt + 3'600'000},
        {2, std::nullopt, kJetzt + 7'200'000},
        {3, std::nullopt, kJetzt + 14'400'000},
        {4, std::nullopt, kJetzt + 21'600'000},
        {4'000'000'000u, std::nullopt, kJetzt + 21'600'000},
        {0, kJetzt + 86'400'000, kJetzt + 86'400'000},
        {0, kJetzt + 1'000, kJetzt + 1'800'000},
        {4, kJetzt + 21'600'000, kJetzt + 21'600'000},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(naechster_versuch(f.failures, kJetzt, f.fruehestens), f.naechste) << f.failures;
    EXPECT_EQ(naechster_versuch(0, kMax, std::nullopt), kMax);
}

TEST(Feed, Umleitung) {
    const FeedQuelle q{"feed.test", "cdn.test"};
    const auto url = [](std::string_view t) { return core::Url::lesen(t).value(); };
    const std::vector<core::Url> eins{url("https://feed.test/data/online-valid.csv.gz")};
    // The same address is repeated because the length of the list is what counts: with three
    // visited addresses another redirect is followed, with four it is not.
    const std::vector<core::Url> drei{eins[0], eins[0], eins[0]};
    const std::vector<core::Url> vier{eins[0], eins[0], eins[0], eins[0]};
    struct Fall {
        const char* ziel;
        const std::vector<core::Url>* besucht;
        bool folgen;
    };
    // A target must be HTTPS on port 443, carry no user name or password, and have exactly one of
    // the two source hosts. Case and an explicit :443 make no difference, while cdn.test.evil
    // shows that a matching beginning is not enough.
    const Fall faelle[] = {
        {"https://cdn.test/x.gz", &eins, true},       {"https://CDN.test:443/x.gz", &eins, true},
        {"https://feed.test/y", &drei, true},         {"https://feed.test/y", &vier, false},
        {"http://cdn.test/x.gz", &eins, false},       {"https://cdn.test:8443/x.gz", &eins, false},
        {"https://anna@cdn.test/x.gz", &eins, false}, {"https://:pw@cdn.test/x.gz", &eins, false},
        {"https://andere.test/x.gz", &eins, false},   {"https://cdn.test.evil/x.gz", &eins, false},
    };
    for (const auto& f : faelle) {
        const auto r = feed_umleitung_pruefen(url(f.ziel), *f.besucht, q);
        EXPECT_EQ(r.has_value(), f.folgen) << f.ziel;
        if (!r) {
            EXPECT_EQ(r.error(), "Unexpected feed redirect");
        }
    }
}

// Nothing listens on port 443 of this machine's loopback in the tests: the first run fails
// at once, is recorded with its back-off, and the check shows the error.
TEST(Feedlauf, NichtErreichbar) {
    test::Linkschutzordner o;
    const FeedQuelle nirgends{"127.0.0.1", "127.0.0.1"};
    const auto r = phishtank_aktualisieren(*o.linkschutz, nirgends, kJetzt);
    ASSERT_FALSE(r);
    const std::string text =
        "PhishTank ist derzeit nicht erreichbar. Kelvo versucht die Aktualisierung später erneut.";
    EXPECT_EQ(r.error(), text);
    // The whole row is compared, so a new column in feed_state changes this text. The fourth field
    // is the next due time and the sixth the failure count.
    EXPECT_EQ(o.text("SELECT * FROM feed_state"),
              "1|||" + std::to_string(kJetzt + 1'800'000) + "|0|1|||" + text);
    // The flag must be cleared after a failure too, since a set flag makes later runs skip.
    EXPECT_FALSE(o.linkschutz->updating);
    // Not due: no network, nothing changes.
    EXPECT_EQ(phishtank_aktualisieren(*o.linkschutz, nirgends, kJetzt + 1'799'999).value(),
              Laufergebnis::uebersprungen);
    EXPECT_EQ(o.text("SELECT failures FROM feed_state"), "1");
    // The second failure waits twice as long.
    EXPECT_FALSE(phishtank_aktualisieren(*o.linkschutz, nirgends, kJetzt + 1'800'000));
    // The wait counts from the second attempt, not the first, and uses the one failure stored
    // before it: 60 minutes.
    EXPECT_EQ(o.text("SELECT next_update_at, failures FROM feed_state"),
              std::to_string(kJetzt + 1'800'000 + 3'600'000) + "|2");
}

// A run while another runs is skipped at once, and leaves the other's flag set.
TEST(Feedlauf, LaufendeAktualisierung) {
    test::Linkschutzordner o;
    o.linkschutz->updating = true;
    EXPECT_EQ(phishtank_aktualisieren(*o.linkschutz, {"127.0.0.1", "127.0.0.1"}, kJetzt).value(),
              Laufergebnis::uebersprungen);
    EXPECT_TRUE(o.linkschutz->updating);
    // A due time of 0 has long passed, so the flag alone caused the skip.
    EXPECT_EQ(o.text("SELECT * FROM feed_state"), "1|||0|0|0|||");
}

// A database that cannot be opened before the claim: its text, nothing recorded.
TEST(Feedlauf, DatenbankFehltVorDemAnspruch) {
    test::Linkschutzordner o;
    // A regular file stands where a parent folder is needed, so the folder below it cannot be
    // created. The temporary stream closes at the end of the statement.
    std::ofstream(o.ordner / "datei") << "x";
    auto l = linkschutz_neu(o.ordner / "datei" / "unter");
    EXPECT_EQ(phishtank_aktualisieren(*l, {"127.0.0.1", "127.0.0.1"}, kJetzt).error(),
              kLinkschutzOrdnerFehlt);
    // Leaving early must not leave the flag set, or the next run would be skipped.
    EXPECT_FALSE(l->updating);
}

}  // namespace
}  // namespace kelvo::app
