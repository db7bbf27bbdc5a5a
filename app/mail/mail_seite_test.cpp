/*
 * Checks that a page of messages is the same whether read at once, in pieces or written as JSON.
 * The `Seiten` tests share a small set of mails for limits, offsets and the choice of account; the
 * `Seitenstuecke` tests fill larger stores of their own and mostly take `ordner_mails_seite` as
 * the measure for `Seitenleser`. No reader here is given a `Nebenleser`, so each piece is read by
 * the reader itself.
 */
#include "app/mail/mail_seite.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app {
namespace {

using store::test::nachricht;

// Built anew for each test, so a main account set in one is not seen by another. Account "a" then
// holds eight mails: m0 to m4 at times 100 to 104 and the pair g1, g2 at 50 in the inbox, and x in
// another folder.
struct Seiten : ::testing::Test {
    store::Store s = store::test::speicher_mit_konten();
    void SetUp() override {
        for (int i = 0; i < 5; ++i)
            test::nachricht_speichern(s, nachricht("m" + std::to_string(i), 100 + i));
        // The newest of all, so a page that ignored its folder would show it in first place.
        test::nachricht_speichern(s, nachricht("x", 200, "Papierkorb"));
        // Equal times: ordered by id, descending.
        test::nachricht_speichern(s, nachricht("g1", 50));
        test::nachricht_speichern(s, nachricht("g2", 50));
    }
    std::vector<std::string> ids(const MailSeiteDto& seite) {
        std::vector<std::string> r;
        for (const auto& z : seite.messages) r.push_back(z.id);
        return r;
    }
};

TEST_F(Seiten, GrenzenUndVersatz) {
    struct Fall {
        const char* name;
        std::uint32_t offset, limit;
        std::vector<std::string> erwartet;
    };
    // Offset 5 skips m4 to m0 and lands on the pair of equal times. Beyond the end the rows are
    // empty, yet the total stays 7, as it counts the filter and not the page.
    const Fall faelle[] = {
        {"limit_null_gilt_als_eins", 0, 0, {"m4"}},
        {"zwei", 1, 2, {"m3", "m2"}},
        {"gleiche_zeit_nach_id", 5, 10, {"g2", "g1"}},
        {"hinter_dem_ende", 50, 10, {}},
        {"riesig", 0, 50'000, {"m4", "m3", "m2", "m1", "m0", "g2", "g1"}},
    };
    for (const auto& f : faelle) {
        auto seite = ordner_mails_seite(s, std::string_view("a"), std::string_view("inbox"),
                                        f.offset, f.limit);
        ASSERT_TRUE(seite) << f.name;
        EXPECT_EQ(ids(*seite), f.erwartet) << f.name;
        EXPECT_EQ(seite->total, 7u) << f.name;
    }
}

TEST_F(Seiten, OhneOrdnerDasGanzeKontoOhneKontoDasHauptkonto) {
    auto ganz = ordner_mails_seite(s, std::string_view("a"), std::nullopt, 0, 1);
    ASSERT_TRUE(ganz);
    EXPECT_EQ(ganz->total, 8u);  // the trash included
    EXPECT_EQ(ids(*ganz), std::vector<std::string>{"x"});

    // Without a main account the call succeeds and finds nothing; the same call after `ms_konto`
    // is set sees all eight.
    auto ohne_konto = ordner_mails_seite(s, std::nullopt, std::nullopt, 0, 10);
    ASSERT_TRUE(ohne_konto);
    EXPECT_EQ(ohne_konto->total, 0u);
    ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    ohne_konto = ordner_mails_seite(s, std::nullopt, std::nullopt, 0, 10);
    EXPECT_EQ(ohne_konto->total, 8u);
}

// Reads until the reader gives none and collects the ids in order. `groesstes` is only ever
// raised, so callers start it at 0. The limit of 20 rounds ends the loop for a reader that never
// finishes, and the check of `fertig` then fails. A fatal ASSERT needs a function returning void,
// hence the check and `break` by hand.
std::vector<std::string> stueckweise_ids(store::Store& s, Seitenleser& leser,
                                         std::size_t& groesstes) {
    std::vector<std::string> ids;
    for (int runde = 0; runde < 20; ++runde) {
        auto stueck = leser.naechstes(s);
        EXPECT_TRUE(stueck);
        if (!stueck || !*stueck) break;
        groesstes = std::max(groesstes, (*stueck)->size());
        for (const auto& z : **stueck) ids.push_back(z.id);
    }
    EXPECT_TRUE(leser.fertig());
    return ids;
}

// Read in pieces, a page has the rows and total of the page read at once, at a piece's
// edges and at the list's end alike, no piece above 1,000 rows.
TEST(Seitenstuecke, GleicheZeilenWieDieGanzeSeite) {
    store::Store s = store::test::speicher_mit_konten();
    // Pairs of equal times: ties ordered by id.
    for (int i = 0; i < 2'500; ++i)
        test::nachricht_speichern(s, nachricht("m" + std::to_string(i), 1'000 + i / 2));
    // The ways a page can end: 0/2,500 uses up its limit in the third piece, 0/10,000 ends there
    // on a short piece of 500, and 1,000/1,000 is done after one full piece. 2,500/10 and 3,000/5
    // start at or past the end and give no rows but still the total; 0/0 gives one row.
    const std::pair<std::uint32_t, std::uint32_t> faelle[] = {
        {0, 2'500},     {0, 10'000}, {999, 1'002}, {1'000, 1'000}, {1, 1'999},
        {1'500, 1'000}, {2'499, 10}, {2'500, 10},  {3'000, 5},     {0, 0},
    };
    for (const auto& [offset, limit] : faelle) {
        SCOPED_TRACE(std::to_string(offset) + "/" + std::to_string(limit));
        auto ganz =
            ordner_mails_seite(s, std::string_view("a"), std::string_view("inbox"), offset, limit);
        ASSERT_TRUE(ganz);
        std::vector<std::string> erwartet;
        for (const auto& z : ganz->messages) erwartet.push_back(z.id);
        Seitenleser leser(std::string("a"), std::string("inbox"), offset, limit);
        std::size_t groesstes = 0;
        EXPECT_EQ(stueckweise_ids(s, leser, groesstes), erwartet);
        EXPECT_EQ(leser.total(), 2'500u);
        EXPECT_LE(groesstes, seitenstueck_max);
    }
}

// Mail that comes or goes between two pieces: the next piece goes on after the last row read,
// so no row comes twice and none that stayed is skipped.
TEST(Seitenstuecke, AenderungZwischenZweiStuecken) {
    store::Store s = store::test::speicher_mit_konten();
    for (int i = 0; i < 2'000; ++i)
        test::nachricht_speichern(s, nachricht("m" + std::to_string(i), 1'000 + i));
    Seitenleser leser(std::string("a"), std::string("inbox"), 0, 2'000);
    auto erstes = leser.naechstes(s);
    ASSERT_TRUE(erstes && *erstes);
    ASSERT_EQ((*erstes)->size(), 1'000u);
    EXPECT_EQ((*erstes)->back().id, "m1000");
    // The new mail sorts above everything already read, m1999 was in the first piece and m500 is
    // still to come, so only the loss of m500 may show in the rest.
    test::nachricht_speichern(s, nachricht("neu", 5'000));
    store::test::sql(s, "DELETE FROM messages WHERE id IN ('m1999', 'm500')");
    std::vector<std::string> rest;
    std::size_t groesstes = 0;
    for (auto& id : stueckweise_ids(s, leser, groesstes)) rest.push_back(std::move(id));
    std::vector<std::string> erwartet;
    // This leaves 999 rows where 1,000 were still open, so the reader finishes on a short piece.
    for (int i = 999; i >= 0; --i)
        if (i != 500) erwartet.push_back("m" + std::to_string(i));
    EXPECT_EQ(rest, erwartet);
    EXPECT_EQ(leser.total(), 2'000u);  // the first piece's
}

// The page written row by row as it is read is byte for byte the JSON of the rows read whole,
// across what a row can hold: names, texts to escape, characters of four bytes and ill-formed
// bytes, empty fields, each flag alone, bodies past the statement's preview, no
// body, every reply word and a foreign one, occasions, categories and damaged ones.
TEST(Seitenstuecke, GeschriebenWieDieGelesenenZeilen) {
    store::Store s = store::test::speicher_mit_konten();
    const auto lang = [](std::string_view teil, int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += teil;
        return t;
    };
    std::vector<core::Message> mails;
    // Each mail is one time unit older than the one before, so the list, newest first, keeps the
    // order of adding. The reference holds only until the next call, which may move the vector's
    // elements; each is therefore filled before another mail is added.
    const auto neu = [&](std::string id) -> core::Message& {
        return mails.emplace_back(nachricht(id, 10'000 - static_cast<std::int64_t>(mails.size())));
    };
    neu("schlicht");
    neu("ohne_name").from.name.reset();
    neu("leerer_name").from.name = "";
    {
        auto& m = neu("zu_maskieren");
        m.from.name = "Ärger \"Ω\" \\ Tab\tEnde";
        m.subject = std::string("Steuer\x01zeichen \xff kaputt </script>");
        m.to = {core::Address{"Bernd", "b@x.de"}, core::Address{std::nullopt, "c@x.de"}};
    }
    neu("ohne_text").body_text.reset();
    neu("leerer_text").body_text = "";
    neu("langer_text").body_text = lang("Wort\u00a0und   Leer\n", 60);
    // 800 characters but 1,400 bytes: a preview cut by bytes would end at another place than one
    // cut by characters.
    neu("lange_umlaute").body_text = lang("äöü ", 200);
    neu("nur_leerraum").body_text = lang(" \t\r\n", 100);
    {
        auto& m = neu("zeichen_jenseits");
        m.subject = "😀 Grüße € \xf0\x9f\x8e";
        m.from.name = "Zoë 😀";
        m.body_text = lang("Grüße 😀 an Zoë\u00a0und \"Ω\" ", 12);
    }
    neu("kaputter_text").body_text =
        lang("a \xff b \xc3 c \xc0\xaf d \xed\xa0\x80 e \xe2\x82", 8) + "\x01\x1f";
    {
        auto& m = neu("leere_felder");
        m.subject = "";
        m.from.name = "";
        m.from.email = "";
        m.to.clear();
    }
    neu("nur_gelesen").is_read = true;
    neu("nur_markiert").is_flagged = true;
    {
        auto& m = neu("nur_anhang");
        m.has_attachments = true;
        m.attachments = {core::Attachment{}};
    }
    neu("geantwortet").antwort = core::Antwortstatus::geantwortet;
    neu("allen").antwort = core::Antwortstatus::allen_geantwortet;
    {
        auto& m = neu("weitergeleitet");
        m.antwort = core::Antwortstatus::weitergeleitet;
        m.is_read = m.is_flagged = m.has_attachments = true;
        m.attachments = {core::Attachment{}};
    }
    neu("termin").anlass = core::anlass::Termin{
        5, 9, std::string("Raum 1"),
        core::Einladung{core::Einladungsart::anfrage, core::Zusage::mit_vorbehalt}};
    neu("aufgabe").anlass = core::anlass::Aufgabe{42};
    neu("kategorien").kategorien = {"Rot", "Grün \"x\""};
    neu("kaputte_kategorien");
    neu("fremdes_antwortwort");
    for (const auto& m : mails) test::nachricht_speichern(s, m);
    // Neither value can be set through `core::Message`, so both mails are saved whole and then
    // changed in the table: an array that is never closed, and a word that is none of the reply
    // states.
    store::test::sql(s, "UPDATE messages SET kategorien = '[1' WHERE id = 'kaputte_kategorien'");
    store::test::sql(s, "UPDATE messages SET antwort = 'bald' WHERE id = 'fremdes_antwortwort'");

    // With offset 3 the page starts at "zu_maskieren": its first row must come without a comma
    // although it is not the first of the list.
    for (const std::uint32_t offset : {0u, 3u}) {
        auto ganz =
            ordner_mails_seite(s, std::string_view("a"), std::string_view("inbox"), offset, 100);
        ASSERT_TRUE(ganz);
        // Makes sure every mail is there, so that the comparison below cannot pass on two texts
        // that lack the same row.
        ASSERT_EQ(ganz->messages.size(), mails.size() - offset);
        std::string erwartet;
        for (const auto& z : ganz->messages) {
            if (!erwartet.empty()) erwartet += ',';
            core::json::write(erwartet, z);
        }
        Seitenleser leser(std::string("a"), std::string("inbox"), offset, 100);
        std::string geschrieben;
        // One call is enough: fewer mails than the 100 asked for make the first piece a short one,
        // which ends the page.
        ASSERT_TRUE(leser.naechstes_schreiben(s, geschrieben));
        EXPECT_TRUE(leser.fertig());
        EXPECT_EQ(geschrieben, erwartet);
        EXPECT_EQ(leser.total(), mails.size());
    }
}

// The folder decides what counts as newest: m4 within the inbox, x at time 200 for the whole
// account.
TEST_F(Seiten, NeuesteNachrichten) {
    auto liste = neueste_nachrichten_auflisten(s, "a", std::string_view("inbox"), 2);
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 2u);
    EXPECT_EQ((*liste)[0].id, "m4");
    auto konto = neueste_nachrichten_auflisten(s, "a", std::nullopt, 1);
    ASSERT_TRUE(konto);
    EXPECT_EQ((*konto)[0].id, "x");
}

}  // namespace
}  // namespace kelvo::app
