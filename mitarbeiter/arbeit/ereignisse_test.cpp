/*
 * Runs the intake against a real mail store beside the co-worker's database and reads the outcome
 * from the `gesehen`, `meta` and `arbeit` tables. Times are small numbers passed in by hand, so it
 * is plain which item lies before or after `seit`. Most tests make a first run to set the starting
 * point, add items and run again.
 */
#include "mitarbeiter/arbeit/ereignisse.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

// tarvex.db beside mitarbeiter.db: account "a" full, "b" off, "c" unset.
struct Postfach : test::Ablage {
    // Built by an initializer, so the base class has already created the folder that holds the
    // database.
    store::Store s = [this] {
        auto st = store::store_oeffnen(ordner / "tarvex.db");
        EXPECT_TRUE(st);
        EXPECT_TRUE(st->db().stapel(
            "INSERT INTO accounts VALUES ('a','A','a@x.de','imap'),('b','B','b@x.de','imap'),"
            "('c','C','c@x.de','imap');"
            "INSERT INTO account_settings VALUES ('a','ki_umfang','voll'),('b','ki_umfang','aus');"
            "INSERT INTO meta VALUES ('ki_automatisch','0');"
            "INSERT INTO folders(id,account,name,role) VALUES ('inbox','a','Posteingang','inbox'),"
            "('sent','a','Gesendet','Sent'),('trash','a','Papierkorb','TRASH'),"
            "('inbox','b','Posteingang','inbox')"));
        return std::move(*st);
    }();

    // The parameter `ordner` is a mail folder and hides the inherited directory of the same name.
    void mail(const std::string& id, std::int64_t zeit, const std::string& ordner = "inbox",
              const std::string& konto = "a") {
        ASSERT_TRUE(
            store::store_upsert_message(s, store::test::nachricht(id, zeit, ordner, konto)));
    }
    void aufgabe(const std::string& id, std::optional<std::int64_t> faellig = std::nullopt) {
        core::Task t;
        t.id = id;
        t.account = "a";
        t.title = "Aufgabe " + id;
        t.due_at = faellig;
        ASSERT_TRUE(store::store_upsert_aufgabe(s, t));
    }
    Ergebnis<void> aufnehmen(std::int64_t jetzt, bool einreihen = true) {
        return ereignisse_aufnehmen(db, ordner.pfad(), jetzt, einreihen);
    }
    // The number of events per job in queue order, which shows both how items were grouped and how
    // groups were cut.
    std::vector<std::int64_t> jobgroessen() {
        std::vector<std::int64_t> g;
        auto a = db.verbindung.vorbereiten(
            "SELECT json_array_length(inhalt,'$.ereignisse') FROM arbeit WHERE art='ereignis' "
            "ORDER BY id");
        auto r = a->alle([](const store::Zeile& z) { return z.i64(0); });
        return r ? *r : g;
    }
};

TEST(Ereignisse, ZwoelfMailsWerdenFuenfFuenfZwei) {
    Postfach p;
    ASSERT_TRUE(p.aufnehmen(1000));  // sets `seit`
    EXPECT_EQ(p.text("SELECT wert FROM meta WHERE id='seit'"), "1000");
    for (int i = 0; i < 12; ++i) p.mail("m" + std::to_string(i), 2000 + i);
    // One below `seit`, so too old. The three mails after it are recent enough but lie in the sent
    // folder, in the trash or in an account switched off.
    p.mail("alt", 999);
    p.mail("gesendet", 2100, "sent");
    p.mail("papierkorb", 2100, "trash");
    p.mail("aus", 2100, "inbox", "b");
    ASSERT_TRUE(p.aufnehmen(3000));
    EXPECT_EQ(p.jobgroessen(), (std::vector<std::int64_t>{5, 5, 2}));
    EXPECT_EQ(p.text("SELECT json_extract(inhalt,'$.ereignisse[0].kennung') FROM arbeit ORDER BY "
                     "id LIMIT 1"),
              "m0");
    EXPECT_EQ(
        p.text(
            "SELECT json_extract(inhalt,'$.ereignisse[0].inhalt') FROM arbeit ORDER BY id LIMIT 1"),
        "Von: absender@x.de; Empfang: 2000; Inhalt: Text von m0");
    EXPECT_EQ(p.zahl("SELECT count(*) FROM arbeit WHERE gespraech=1"), 3);
    // A second run queues nothing again.
    ASSERT_TRUE(p.aufnehmen(4000));
    EXPECT_EQ(p.jobgroessen().size(), 3u);
}

TEST(Ereignisse, KontenWechselnUndGleicheMailUnterNeuerKennung) {
    Postfach p;
    ASSERT_TRUE(p.aufnehmen(1000));
    p.sql("UPDATE meta SET wert='1000' WHERE id='seit'");
    // Account "b" gains access after the first run. Its mail counts at once, because mails depend
    // on `seit` and not on a baseline.
    ASSERT_TRUE(p.s.db().stapel("UPDATE account_settings SET value='voll' WHERE account='b'"));
    p.mail("x1", 2000);
    p.mail("y1", 2001, "inbox", "b");
    p.mail("x2", 2002);
    ASSERT_TRUE(p.aufnehmen(3000));
    // The accounts alternate a, b, a in time. Groups are formed from neighbours, so the two mails
    // of "a" are not joined.
    EXPECT_EQ(p.jobgroessen(), (std::vector<std::int64_t>{1, 1, 1}));
    // The same mail under a new id: seen, but no event.
    auto m = store::test::nachricht("x1-neu", 2000);
    m.subject = "Betreff x1";
    // Same sender, time and subject as "x1", so the identity matches although id and body differ.
    m.body_text = "anderer Text";
    ASSERT_TRUE(store::store_upsert_message(p.s, m));
    ASSERT_TRUE(p.aufnehmen(3500));
    EXPECT_EQ(p.jobgroessen().size(), 3u);
    EXPECT_EQ(p.zahl("SELECT count(*) FROM gesehen WHERE art='mail' AND id='x1-neu'"), 1);
}

// Tasks found in the first run are old stock: 50 are marked and none is queued. The baseline set
// by that run makes the next new task an event.
TEST(Ereignisse, ErsterLaufSetztNurDieBasisDanachNeueAufgaben) {
    Postfach p;
    for (int i = 0; i < 50; ++i) p.aufgabe("t" + std::to_string(i));
    ASSERT_TRUE(p.aufnehmen(1000));
    EXPECT_EQ(p.zahl("SELECT count(*) FROM gesehen WHERE art='aufgabe'"), 50);
    EXPECT_EQ(p.jobgroessen().size(), 0u);
    EXPECT_EQ(p.text("SELECT wert FROM meta WHERE id='basis:aufgabe:a'"), "1");
    // Accounts without full access get no baseline, so their stock is not taken for known.
    EXPECT_EQ(p.zahl("SELECT count(*) FROM meta WHERE id LIKE 'basis:%:b' OR id LIKE 'basis:%:c'"),
              0);
    p.aufgabe("neu");
    ASSERT_TRUE(p.aufnehmen(2000));
    ASSERT_EQ(p.jobgroessen().size(), 1u);
    // A task without a due date is described with 0.
    EXPECT_EQ(p.text("SELECT json_extract(inhalt,'$.ereignisse[0].inhalt') FROM arbeit"),
              "Fällig: 0; Erledigt: 0");
}

TEST(Ereignisse, OhneEinreihenNurGesehenUndKaputteSeitZeit) {
    Postfach p;
    p.sql("INSERT INTO meta VALUES ('seit','abc')");
    p.mail("m", 5000);
    // Marks the mail without queuing it. The later run with queuing finds it already seen, so the
    // event is not made up for.
    ASSERT_TRUE(p.aufnehmen(4000, false));
    EXPECT_EQ(p.text("SELECT wert FROM meta WHERE id='seit'"), "4000");
    EXPECT_EQ(p.zahl("SELECT count(*) FROM gesehen WHERE art='mail'"), 1);
    EXPECT_EQ(p.jobgroessen().size(), 0u);
    ASSERT_TRUE(p.aufnehmen(6000, true));
    EXPECT_EQ(p.jobgroessen().size(), 0u);
}

// Opening the mail store comes before the first write, so its failure leaves `seit` unset, and the
// missing file is not created.
TEST(Ereignisse, OhneMailspeicherFehlerUndNichtsGeschrieben) {
    test::Ablage a;
    auto r = ereignisse_aufnehmen(a.db, a.ordner.pfad(), 1, true);
    EXPECT_FALSE(r);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='seit'"), 0);
    EXPECT_FALSE(std::filesystem::exists(a.ordner / "tarvex.db"));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
