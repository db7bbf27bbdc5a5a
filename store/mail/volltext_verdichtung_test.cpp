#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testdata/testordner.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/test_volltext.hpp"
#include "store/mail/volltext.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::fts_stimmt;
using test::nachricht;
using test::sql;
using test::zahl;

// Words that tell the tokenizer's folds and the prefix index apart: umlauts and ß, the same
// stem in many words, names, and numbers.
const std::vector<std::string> kWoerter = {
    "Rechnung",  "Prüfung", "Straße",   "Müller",  "Özdemir",     "Produktion", "Prozess",
    "Programm",  "process", "proposal", "Angebot", "Überweisung", "café",       "Café",
    "Lieferung", "März",    "Termin",   "Vertrag", "vertraglich", "Verträge",   "Zahlung",
    "Mahnung",   "2027",    "Projekt",  "pro",     "Äpfel",       "Naïve",      "Ærø"};

// Mail i of a fixed mix: its words in the subject, the body, the sender and a recipient.
core::Message mail(int i) {
    const auto wort = [](std::uint64_t k) { return kWoerter[k % kWoerter.size()]; };
    auto m = nachricht("m" + std::to_string(i), 1000 + i);
    m.subject = wort(i * 7) + " " + wort(i * 3 + 1);
    m.from = core::Address{wort(i * 5 + 2) + " " + wort(i),
                           "absender" + std::to_string(i % 9) + "@x.de"};
    m.to = {core::Address{wort(i * 11 + 4), "an" + std::to_string(i % 5) + "@y.de"}};
    std::string text;
    std::uint64_t z = 2'654'435'761u * static_cast<std::uint64_t>(i + 1);
    for (int w = 0; w < 40; ++w) {
        z = z * 6'364'136'223'846'793'005u + 1'442'695'040'888'963'407u;
        text += wort(z >> 33) + ((w % 9 == 8) ? ". " : " ");
    }
    m.body_text = text + "Nummer" + std::to_string(i);
    return m;
}

// What the searches of the program find, in their order: words, prefixes, phrases, a column,
// the folds of case and diacritics.
const std::vector<std::string> kSuchen = {"Rechnung",
                                          "pro",
                                          "Pro",
                                          "ver",
                                          "Prufung",
                                          "strasse",
                                          "Straße",
                                          "Muller",
                                          "ozdemir",
                                          "cafe",
                                          "\"Rechnung Prüfung\"",
                                          "Vertrag Zahlung",
                                          "März",
                                          "2027",
                                          "aepfel",
                                          "Äpfel",
                                          "naive",
                                          "aero",
                                          "Nummer17",
                                          "an3",
                                          "absender4",
                                          "Mahnung Termin Projekt"};

// Each search's answer to `frage` (one text, the match expression as ?1).
std::vector<std::string> antworten(Store& s, const std::string& frage) {
    std::vector<std::string> alle;
    for (const auto& suche : kSuchen) {
        const auto ausdruck = mail_fts_ausdruck(suche);
        if (!ausdruck) {
            alle.push_back(suche + ": -");
            continue;
        }
        auto a = s.db().vorbereiten_einmalig(frage);
        EXPECT_TRUE(a);
        auto t = a->binden(*ausdruck).erste([](const Zeile& z) { return z.text(0); });
        EXPECT_TRUE(t && *t) << suche;
        alle.push_back(suche + ": " + (t && *t ? **t : std::string("?")));
    }
    return alle;
}

std::vector<std::string> treffer(Store& s) {
    return antworten(s,
                     "SELECT count(*) || ':' || COALESCE(group_concat(rowid, ','), '') FROM "
                     "(SELECT rowid FROM mail_fts WHERE mail_fts MATCH ?1 ORDER BY "
                     "bm25(mail_fts, 10, 4, 4, 4, 1), rowid)");
}

std::int64_t segmente(Store& s) {
    return zahl(s, "SELECT count(DISTINCT segid) FROM volltext.mail_fts_idx");
}

// Many small batches, as a first sync's index thread applies them.
void in_kleinen_stapeln(Store& s, int anzahl, int stapel) {
    sql(s, "INSERT OR IGNORE INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    for (int i = 0; i < anzahl; ++i) {
        ASSERT_TRUE(store_upsert_message(s, mail(i)));
        if ((i + 1) % stapel == 0) test::nachziehen(s);
    }
    test::nachziehen(s);
}

void verdichten(Store& s) {
    Volltextverdichtung v;
    int stuecke = 0;
    while (v.schritt(s)) ASSERT_LT(++stuecke, 1000);
}

// The batches add segments and merge none, also past 64 on one level (a first sync of 100,000
// mails writes some 150); merged afterwards, every search finds the same mails in the same order
// as before and as an index applied in one batch, and the index is sound throughout.
TEST(Volltextverdichtung, NachDemRueckstandGemergtFindetJedeSucheDasselbe) {
    platform::test::Testordner klein, gross;
    auto s = store_open_in_data_dir(klein.pfad());
    auto ein_stapel = store_open_in_data_dir(gross.pfad());
    ASSERT_TRUE(s && ein_stapel);
    in_kleinen_stapeln(*s, 600, 6);
    in_kleinen_stapeln(*ein_stapel, 600, 600);
    EXPECT_GE(segmente(*s), 100);
    EXPECT_TRUE(fts_stimmt(*s));
    const auto vorher = treffer(*s);
    EXPECT_EQ(vorher, treffer(*ein_stapel));

    verdichten(*s);
    EXPECT_LT(segmente(*s), 16);
    EXPECT_TRUE(fts_stimmt(*s));
    EXPECT_EQ(treffer(*s), vorher);

    // Changes and removals after the merge are found as before too.
    for (int i = 0; i < 600; i += 7) {
        auto m = mail(i + 1);
        m.id = "m" + std::to_string(i);
        ASSERT_TRUE(store_upsert_message(*s, m));
        ASSERT_TRUE(store_upsert_message(*ein_stapel, m));
    }
    sql(*s, "DELETE FROM messages WHERE rowid % 11 = 0");
    sql(*ein_stapel, "DELETE FROM messages WHERE rowid % 11 = 0");
    test::nachziehen(*s);
    test::nachziehen(*ein_stapel);
    verdichten(*s);
    EXPECT_TRUE(fts_stimmt(*s));
    EXPECT_EQ(treffer(*s), treffer(*ein_stapel));
}

// Each search's first hits with their rank and snippet, as a search's answer shows them.
std::vector<std::string> raenge_und_ausschnitte(Store& s) {
    return antworten(s,
                     "SELECT COALESCE(group_concat(z, ' | '), '') FROM (SELECT rowid || ' ' || "
                     "printf('%.12g', bm25(mail_fts, 10, 4, 4, 4, 1)) || ' ' || snippet(mail_fts, "
                     "4, '[', ']', '…', 8) AS z FROM mail_fts WHERE mail_fts MATCH ?1 ORDER BY "
                     "bm25(mail_fts, 10, 4, 4, 4, 1), rowid LIMIT 5)");
}

// One batch whose pending terms outgrow FTS5's hash several times (a first sync's batch of
// thousands of mails) is written as several segments inside its transaction: every search finds
// the same mails with the same ranks and snippets as from the index merged into one segment.
TEST(Volltextverdichtung, EinStapelUeberDenHashHinausFindetWieEinSegment) {
    platform::test::Testordner ordner;
    auto s = store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(s);
    sql(*s, "INSERT OR IGNORE INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    constexpr int kAnzahl = 1'500;
    for (int i = 0; i < kAnzahl; ++i) {
        auto m = mail(i);
        // Long bodies with a long tail of rare words, as real mail has.
        std::string rest;
        for (int w = 0; w < 300; ++w)
            rest += " selten" + std::to_string((i * 301 + w * 7) % 40'000);
        m.body_text = *m.body_text + rest;
        ASSERT_TRUE(store_upsert_message(*s, m));
    }
    auto rest = store_volltext_anwenden(*s, kAnzahl, true);
    ASSERT_TRUE(rest) << rest.error().text();
    EXPECT_EQ(*rest, 0);
    EXPECT_GE(segmente(*s), 3);
    EXPECT_TRUE(fts_stimmt(*s));
    const auto vorher = treffer(*s);
    const auto ausschnitte = raenge_und_ausschnitte(*s);

    sql(*s, "INSERT INTO volltext.mail_fts (mail_fts) VALUES ('optimize')");
    EXPECT_EQ(segmente(*s), 1);
    EXPECT_TRUE(fts_stimmt(*s));
    EXPECT_EQ(treffer(*s), vorher);
    EXPECT_EQ(raenge_und_ausschnitte(*s), ausschnitte);
}

// An index file of an earlier build merged inside its batches, or wrote its pending terms out at
// 8 MiB: the open gives it this build's settings (merges left to the index thread, 2 MiB, a level
// merged inside a batch at 1,000), and the file's terms stay as they are.
TEST(Volltextverdichtung, DieDateiFruehererFassungenMergtNichtMehrImStapel) {
    const std::vector<std::string> fruehere = {
        // merging as it wrote, four at a time after every commit
        "INSERT INTO mail_fts (mail_fts, rank) VALUES ('automerge', 16); INSERT INTO mail_fts "
        "(mail_fts, rank) VALUES ('crisismerge', 64); INSERT INTO mail_fts (mail_fts, rank) "
        "VALUES ('hashsize', 8388608); DELETE FROM volltext.mail_fts_config WHERE k = "
        "'usermerge'",
        // merges left to the thread, the hash at 8 MiB
        "INSERT INTO mail_fts (mail_fts, rank) VALUES ('crisismerge', 256); INSERT INTO "
        "mail_fts (mail_fts, rank) VALUES ('hashsize', 8388608)",
        // FTS5's defaults where no setting was written
        "DELETE FROM volltext.mail_fts_config WHERE k IN ('hashsize', 'crisismerge')"};
    for (const auto& frueher : fruehere) {
        SCOPED_TRACE(frueher);
        platform::test::Testordner ordner;
        std::vector<std::string> vorher;
        {
            auto s = store_open_in_data_dir(ordner.pfad());
            ASSERT_TRUE(s);
            in_kleinen_stapeln(*s, 200, 200);
            sql(*s, frueher);
            vorher = treffer(*s);
        }
        auto s = store_open_in_data_dir(ordner.pfad());
        ASSERT_TRUE(s);
        for (const auto& [k, v] : {std::pair{"automerge", 0},
                                   {"usermerge", 16},
                                   {"hashsize", 2'097'152},
                                   {"crisismerge", 1'000}})
            EXPECT_EQ(zahl(*s, std::string("SELECT v FROM volltext.mail_fts_config WHERE k = '") +
                                   k + "'"),
                      v)
                << k;
        EXPECT_EQ(zahl(*s, "SELECT count(*) FROM volltext_notizen"), 0);
        EXPECT_EQ(treffer(*s), vorher);
        const auto segmente_vorher = segmente(*s);
        for (int i = 200; i < 240; ++i) {
            ASSERT_TRUE(store_upsert_message(*s, mail(i)));
            test::nachziehen(*s);
        }
        EXPECT_EQ(segmente(*s), segmente_vorher + 40);
    }
}

}  // namespace
}  // namespace kelvo::store
