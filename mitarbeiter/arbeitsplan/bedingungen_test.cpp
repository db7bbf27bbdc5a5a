/*
 * Follows a reply condition from its preparation to the settled follow-up. prepare_condition
 * derives the expected sender and the time from which a reply counts out of the source mail,
 * wiedervorlage_speichern stores the result, and check_due_conditions compares it with the mail
 * store and writes its finding to last_result, which the tests read back by SQL. All times are
 * passed in as offsets from one fixed moment. A condition checked a short while ago is skipped, so
 * a test that wants another check must either move the time on or reset checked_at.
 */
#include "mitarbeiter/antwortbedingungen/bedingungen.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"
#include "mitarbeiter/briefing/testdata/test_arbeitsplan.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr std::int64_t kT = 1'709'537'400'000;
const json kQuelle = {{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}};
// Names no expected sender, so the sender has to come from the source mail.
const json kKeineAntwort = {{"kind", "no_reply"}};

struct Bedingungen : ::testing::Test, test::Arbeitsplanlage {
    std::int64_t chat = auftrag();

    // A follow-up on the incoming mail m1 of bea@x.de, saved at kT and due at kT + 1,000.
    std::int64_t anlegen() {
        mail_ablegen("m1", 1'000, "Bea@X.de");
        auto r = wiedervorlage_speichern(db, b,
                                         {{"titel", "Antwort von Bea"},
                                          {"faelligMs", kT + 1'000},
                                          {"quelle", kQuelle},
                                          {"condition", kKeineAntwort}},
                                         chat, kT);
        EXPECT_TRUE(r) << r.error();
        // EXPECT_TRUE does not leave the function, so a failed save needs its own way out. The 0
        // then stands for "no entry" and keeps the error from being read as a value.
        return r ? (*r)["eintrag"]["id"].get<std::int64_t>() : 0;
    }
    json pruefung(std::int64_t id) {
        // A condition that was never checked has SQL NULL here. The coalesce turns it into the
        // JSON text null, which parses, so callers get a null value and no parse error.
        return json::parse(
            text("SELECT coalesce(last_result,'null') FROM follow_up_conditions "
                 "WHERE reminder_id=" +
                 std::to_string(id)));
    }
};

TEST_F(Bedingungen, DieErwarteteAdresseKommtAusDerGelesenenMail) {
    // A sent mail with two recipients besides its own sender: nobody can be picked without a
    // choice, so the first case fails and the second must name one of them. Spaces and capitals in
    // the stored and the given address do not matter.
    mail_ablegen("m1", 1'000, "a@x.de", "t1", "sent", {"x@y.de", " Zwei@Y.de", "a@x.de"});
    mail_ablegen("m2", kT + 5'000, " Bea@X.de ", "t2");
    // The empty fourth argument leaves this mail without a thread, and without one no reply could
    // be assigned to it.
    mail_ablegen("m3", 1'000, "a@x.de", "", "inbox");
    const json termin = {{"art", "termin"}, {"konto", "a"}, {"kennung", "m1"}};
    auto mail = [](const char* id) {
        return json{{"art", "mail"}, {"konto", "a"}, {"kennung", id}};
    };
    // A reply counts from the later of two moments, the receipt of the source mail and the saving.
    // For m1, received at 1,000, that is kT; for m2, received at kT + 5,000, it is kT + 5,000. An
    // expected sender of the wrong type is treated as not given, so the last case falls back to
    // the sender of m2.
    const struct {
        json quelle;
        json argument;
        const char* fehler;
        const char* erwartet;
        std::int64_t nach;
    } faelle[] = {
        {mail("m1"), kKeineAntwort,
         "Bei mehreren oder fehlenden Beteiligten bitte die konkrete erwartete Antwortadresse aus "
         "der gelesenen Mail angeben.",
         nullptr, 0},
        {mail("m1"),
         {{"kind", "no_reply"}, {"expectedSender", "  ZWEI@y.de "}},
         nullptr,
         "zwei@y.de",
         kT},
        {mail("m1"),
         {{"kind", "no_reply"}, {"expectedSender", "dritte@y.de"}},
         "Der erwartete Absender gehört nicht zu den belegten Beteiligten dieser Mail.",
         nullptr,
         0},
        {mail("m2"), kKeineAntwort, nullptr, "bea@x.de", kT + 5'000},
        {mail("m3"), kKeineAntwort,
         "Die Quellmail besitzt keinen belegten Gesprächsbezug. Bitte eine passende Nachricht "
         "wählen.",
         nullptr, 0},
        {mail("m9"), kKeineAntwort,
         "Die Quellmail ist im angegebenen Postfach nicht mehr vorhanden.", nullptr, 0},
        {termin, kKeineAntwort, "Die Bedingung „keine Antwort“ benötigt eine konkrete Quellmail.",
         nullptr, 0},
        // Wrong kinds and nulls, and which of two bad parts is named first.
        {mail("m1"),
         {{"kind", nullptr}},
         "Die Bedingung „keine Antwort“ benötigt eine konkrete Quellmail.",
         nullptr,
         0},
        {{{"art", "mail"}, {"konto", 5}, {"kennung", nullptr}},
         kKeineAntwort,
         "Das Quellpostfach fehlt.",
         nullptr,
         0},
        {{{"art", "mail"}, {"konto", "a"}, {"kennung", 5}},
         kKeineAntwort,
         "Die Quellmail fehlt.",
         nullptr,
         0},
        {mail("m2"),
         {{"kind", "no_reply"}, {"expectedSender", 5}},
         nullptr,
         "bea@x.de",
         kT + 5'000},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.quelle.dump() + " " + f.argument.dump());
        // The condition goes in as a pointer because three inputs must stay distinct: nullptr for
        // a key left out, a pointer to null for removal, and a pointer to an object for a new
        // condition.
        auto r = prepare_condition(b, f.quelle, &f.argument, json(), kT);
        if (f.fehler) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text, f.fehler);
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["expectedSender"], f.erwartet);
        EXPECT_EQ((*r)["afterMs"], f.nach);
        EXPECT_EQ((*r)["createdAtMs"], kT);
    }
    // Left out, a stored condition stays while the source is the same mail.
    const json gespeichert = *prepare_condition(b, mail("m2"), &kKeineAntwort, json(), kT);
    // Called 9 ms later and still equal in every field, so keeping a condition does not renew
    // createdAtMs or afterMs.
    EXPECT_EQ(*prepare_condition(b, mail("m2"), nullptr, gespeichert, kT + 9), gespeichert);
    EXPECT_EQ(prepare_condition(b, mail("m1"), nullptr, gespeichert, kT).error().text,
              "Bei geändertem Mailbezug bitte die Antwortbedingung ausdrücklich neu angeben oder "
              "entfernen.");
    const json null;
    // The source changes here as well, but an explicit null settles the question, so the error of
    // the call above does not arise.
    EXPECT_TRUE(prepare_condition(b, mail("m1"), &null, gespeichert, kT)->is_null());
}

TEST_F(Bedingungen, EineSpaetereAntwortErledigtDieWiedervorlage) {
    aktiv();
    const auto id = anlegen();
    // Exactly at `afterMs` a mail is no reply; the source mail itself never is.
    mail_ablegen("m2", kT, "bea@x.de");
    ASSERT_TRUE(check_due_conditions(db, b, kT + 2'000));
    // Finding no reply is not enough for no_reply. That state also needs proof of a fresh
    // synchronisation, which this test never adds.
    EXPECT_EQ(pruefung(id)["state"], "unknown");
    EXPECT_EQ(zahl("SELECT checked_at FROM follow_up_conditions"), kT + 2'000);
    // 30,000 ms later it is not checked again, 30,001 ms later it is.
    ASSERT_TRUE(check_due_conditions(db, b, kT + 32'000));
    EXPECT_EQ(zahl("SELECT checked_at FROM follow_up_conditions"), kT + 2'000);
    mail_ablegen("m3", kT + 32'001, " BEA@x.de");
    // From the right sender and in the right thread, but in the sent folder. It is one millisecond
    // older than m3 and must still not be named as the reply.
    mail_ablegen("m4", kT + 32'000, "bea@x.de", "t1", "sent");
    auto r = check_due_conditions(db, b, kT + 32'001);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 1);
    const auto c = pruefung(id);
    // A reply that was found decides by itself; the missing proof of a fresh mailbox only matters
    // for saying that there is none.
    EXPECT_EQ(c["state"], "reply_received");
    EXPECT_EQ(c["reply"],
              (json{{"account", "a"}, {"messageId", "m3"}, {"receivedAtMs", kT + 32'001}}));
    EXPECT_EQ(text("SELECT status FROM wiedervorlagen"), "erledigt");
    // Settling the follow-up counts as a change: it writes version 2, and the finding that caused
    // it is kept in that snapshot.
    const auto schnappschuss =
        json::parse(text("SELECT inhalt FROM wiedervorlagen_versionen WHERE version=2"));
    EXPECT_EQ(schnappschuss["conditionCheck"]["state"], "reply_received");
    for (auto k :
         {"art", "conditionCheck", "faelligMs", "gespraech", "id", "status", "titel", "version"})
        EXPECT_TRUE(schnappschuss.contains(k)) << k;
    // Together with the loop this fixes the exact set of keys, so an added field fails here too.
    // Source and condition are not among them.
    EXPECT_EQ(schnappschuss.size(), 8u);
    // The settled follow-up is never announced.
    EXPECT_EQ(*wiedervorlagen_melden(db, b, kT + 90'000), 0);
    EXPECT_EQ(zahl("SELECT count(*) FROM nachrichten WHERE rolle='wiedervorlagen'"), 0);
}

TEST_F(Bedingungen, KeineAntwortNurUeberEinemFrischenVollstaendigenBestand) {
    const auto id = anlegen();
    // Leaves room for a synchronisation that is both later than the due time of kT + 1,000 and old
    // enough to reach the age limit.
    const std::int64_t t = kT + 1'000'000;
    // The cases build on each other, so their order matters. A finished synchronisation may be
    // 900,000 ms old at the check, and one millisecond more makes the answer unknown. The last
    // case sets the totals back to 0, because the total of 5 before it would give unknown on its
    // own and hide the effect of the setting.
    const struct {
        const char* fall;
        std::string sql;
        const char* zustand;
    } faelle[] = {
        {"frisch",
         "INSERT INTO sync_state VALUES('a','inbox','s',0," + std::to_string(t - 900'000) + ")",
         "no_reply"},
        {"zu alt", "UPDATE sync_state SET completed_at=" + std::to_string(t - 900'001), "unknown"},
        {"vor Fälligkeit", "UPDATE sync_state SET completed_at=" + std::to_string(kT + 999),
         "unknown"},
        {"nie fertig", "UPDATE sync_state SET completed_at=NULL", "unknown"},
        {"weniger lokal als gesamt",
         "UPDATE sync_state SET completed_at=" + std::to_string(t) + ";UPDATE folders SET total=5",
         "unknown"},
        {"nicht freigegeben",
         "UPDATE folders SET total=0;INSERT INTO account_settings VALUES('a','ki_umfang','knopf')",
         "unknown"},
    };
    std::int64_t jetzt = t;
    for (const auto& f : faelle) {
        mailsql(f.sql);
        ASSERT_TRUE(check_due_conditions(db, b, jetzt)) << f.fall;
        const auto c = pruefung(id);
        EXPECT_EQ(c["state"], f.zustand) << f.fall << " " << c.dump();
        if (std::string(f.fall) == "frisch") {
            EXPECT_EQ(c["folderCoverageComplete"], true);
            EXPECT_EQ(c["incompleteMessageHeaders"], 0);
        }
        // The next case is a fresh check.
        sql("UPDATE follow_up_conditions SET checked_at=0");
    }
    // Still the finding of the last case: the reset in the loop clears only the check time and not
    // the result.
    EXPECT_EQ(
        pruefung(id)["note"],
        "Antwortstand unbekannt: Das Postfach ist nicht für automatische Prüfung freigegeben.");
}

// The check reads indexes and the folder counts; every finding must equal what the statements
// over the whole message table give: missing headers (date, sender, thread; outside sent, trash
// and before the reminder not counted), local mail against the server's total after moves and
// deletions, and of two replies at the same time the one with the lower id.
TEST_F(Bedingungen, BefundeWieUeberDerGanzenTabelle) {
    const auto id = anlegen();
    const std::int64_t t = kT + 1'000'000;
    mailsql(
        "INSERT INTO folders(id,account,name,role) VALUES ('trash','a','Papierkorb','trash');"
        "INSERT INTO sync_state VALUES('a','inbox','s',0," +
        std::to_string(t - 900'000) + ")");
    // Each mail differs from a countable one in a single respect. The first three lack a date, a
    // sender or a thread, where blanks count as empty. The next three also lack something but are
    // too early, in the trash or sent, and the last one is complete.
    const struct {
        const char* id;
        std::int64_t zeit;
        const char* ordner;
        const char* spalte;  // emptied after storing
        const char* leer;
    } mails[] = {
        {"ohne_datum", 0, "inbox", nullptr, nullptr},
        {"ohne_absender", kT + 10, "inbox", "from_email", "  "},
        {"ohne_faden", kT + 20, "inbox", "thread", " "},
        {"frueher", kT - 10, "inbox", "from_email", ""},
        {"im_papierkorb", kT + 30, "trash", "from_email", ""},
        {"gesendet", kT + 40, "sent", "thread", ""},
        {"vollstaendig", kT + 50, "inbox", nullptr, nullptr},
    };
    for (const auto& m : mails) {
        // Stored complete first and emptied by SQL afterwards, so the folder counts and indexes
        // also have to follow a later change of the row.
        mail_ablegen(m.id, m.zeit, "x@y.de", "t9", m.ordner);
        if (m.spalte)
            mailsql(std::string("UPDATE messages SET ") + m.spalte + "='" + m.leer +
                    "' WHERE id='" + m.id + "'");
    }
    // The statements as they read the whole table.
    auto kopf_offen = [&] {
        // Serves as the reference: it states the rule for an incomplete header in one slow query,
        // and the check must reach the same number by its own route.
        return store::test::zahl(
            mail,
            "SELECT count(*) FROM messages m JOIN folders f ON f.account=m.account AND "
            "f.id=m.folder WHERE m.account='a' AND f.role NOT IN "
            "('sent','drafts','trash','junk') AND (m.received_at<=0 OR (m.received_at>" +
                std::to_string(kT) + " AND (trim(m.from_email)='' OR trim(m.thread)='')))");
    };
    auto lokal = [&] {
        return store::test::zahl(
            mail, "SELECT count(*) FROM messages WHERE account='a' AND folder='inbox'");
    };
    auto pruefen = [&] {
        // All checks run at the same time t, so without this reset the second one would be skipped
        // and the old finding read again.
        sql("UPDATE follow_up_conditions SET checked_at=0");
        auto r = check_due_conditions(db, b, t);
        EXPECT_TRUE(r) << r.error();
        return pruefung(id);
    };
    auto c = pruefen();
    // ohne_datum, ohne_absender and ohne_faden. Pinning the number keeps the comparison below from
    // passing with two equal but wrong counts.
    EXPECT_EQ(kopf_offen(), 3);
    EXPECT_EQ(c["incompleteMessageHeaders"], kopf_offen()) << c.dump();
    // The synchronisation is fresh enough, so the incomplete headers alone prevent no_reply: one
    // of those mails might be the reply.
    EXPECT_EQ(c["state"], "unknown");

    // Complete headers; a move to the trash and a deletion change the local count.
    mailsql(
        "DELETE FROM messages WHERE id='ohne_datum';"
        "UPDATE messages SET from_email='x@y.de', thread='t9' WHERE id!='m1';"
        "UPDATE messages SET folder='trash' WHERE id='vollstaendig';"
        "DELETE FROM messages WHERE id='ohne_faden'");
    EXPECT_EQ(kopf_offen(), 0);
    // The server's total is set relative to the local count. Equal numbers allow no_reply, and a
    // single mail missing locally makes the answer unknown.
    for (const auto& [mehr, zustand] : {std::pair{0, "no_reply"}, {1, "unknown"}}) {
        mailsql("UPDATE folders SET total=" + std::to_string(lokal() + mehr) + " WHERE id='inbox'");
        c = pruefen();
        EXPECT_EQ(c["state"], zustand) << mehr << " " << c.dump();
        EXPECT_EQ(c["incompleteMessageHeaders"], 0);
    }

    // Two replies at one time: the lower id, as the table's order gives it.
    mail_ablegen("r2", kT + 60, "bea@x.de");
    // Stored after r2, so the order of insertion cannot produce the expected result. r0 has the
    // lowest id of all but lies in the sent folder and drops out.
    mail_ablegen("r1", kT + 60, "bea@x.de");
    mail_ablegen("r0", kT + 60, "bea@x.de", "t1", "sent");
    c = pruefen();
    EXPECT_EQ(c["state"], "reply_received");
    EXPECT_EQ(c["reply"]["messageId"], "r1");
}

// Two conditions are the same by kind, account, source mail and sender as written; a missing
// key counts as null, the other keys do not count.
TEST(Bedingungsvergleich, KernfelderWieGeschrieben) {
    const json kern = {{"kind", "no_reply"},
                       {"account", "a"},
                       {"sourceMessageId", "m1"},
                       {"expectedSender", "x@y.de"}};
    json spaeter = kern;
    spaeter["afterMs"] = 5;
    json ohne_absender = kern;
    ohne_absender.erase("expectedSender");
    json null_absender = kern;
    null_absender["expectedSender"] = nullptr;
    json zahl = kern;
    zahl["account"] = 1;
    // Values that are not objects are compared as well. An empty array and an empty object are
    // equal because each core field counts as null in both, while a full condition never equals
    // null.
    const struct {
        json a;
        json b;
        bool gleich;
    } faelle[] = {
        {kern, spaeter, true},
        {ohne_absender, null_absender, true},
        {kern, ohne_absender, false},
        {kern, zahl, false},
        {json(), json(), true},
        {kern, json(), false},
        {json::array(), json::object(), true},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(conditions_equal(f.a, f.b), f.gleich) << f.a << " " << f.b;
}

// The page's commands write beside the co-worker thread: storing a result must never meet
// "database is locked" because another connection committed after its read.
TEST_F(Bedingungen, ZweiVerbindungenSchreibenNebeneinander) {
    mail_ablegen("m1", 1'000, "bea@x.de");
    // All twenty are due between kT and kT + 19, long before the first check below, so each pass
    // has twenty results to store while the other connection writes.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(wiedervorlage_speichern(db, b,
                                            {{"titel", "W" + std::to_string(i)},
                                             {"faelligMs", kT + i},
                                             {"quelle", kQuelle},
                                             {"condition", kKeineAntwort}},
                                            chat, kT));
    auto zweite = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(zweite) << zweite.error();
    // Declared after the second connection and therefore destroyed before it. If an assertion
    // below leaves the test early, the jthread joins while that connection still exists.
    std::jthread seite([&] {
        for (int i = 0; i < 60; ++i) {
            auto r = zweite->verbindung.stapel(
                "BEGIN IMMEDIATE;UPDATE wiedervorlagen SET zeit=zeit+1;COMMIT");
            EXPECT_TRUE(r) << r.error().text();
        }
    });
    for (int lauf = 0; lauf < 15; ++lauf) {
        // Each pass lies 30,001 ms after the one before, just beyond the pause between checks.
        // With a smaller step the later passes would skip the conditions and write nothing.
        auto r = check_due_conditions(db, b, kT + 100'000 + lauf * 30'001);
        ASSERT_TRUE(r) << r.error();
    }
    seite.join();
    EXPECT_EQ(zahl("SELECT count(*) FROM follow_up_conditions WHERE last_result IS NULL"), 0);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
