// A model that claims success cannot make Kel report a change that did not happen: the job loop
// against Dovecot and the SMTP sink, with mock-llm writing the claims. Each final answer states
// only what the action journal holds confirmed for that very object, and gives every other
// consequential action its line.

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "app/konten/konten.hpp"
#include "mitarbeiter/testdata/test_mail_dovecot.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::kKonto;
using test::MailDovecot;
using ::testing::HasSubstr;
using ::testing::Not;

// The main window's passes (every few minutes in the program), one after another on a thread of
// their own beside the co-worker's cycles, until dropped.
class Haupttakt {
  public:
    Haupttakt(app::Betrieb& b, core::Laufzeit& pool)
        : faden_([&b, &pool](std::stop_token stopp) {
              while (!stopp.stop_requested()) {
                  static_cast<void>(app::sync_now(b, &pool));
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
              }
          }) {}

  private:
    std::jthread faden_;
};

class Behauptung : public MailDovecot {
  protected:
    // Two invoices in INBOX and the folder Rechnungen, synchronised; the ids in the store.
    struct Ablage {
        std::string abgelehnt, frei, ordner;
    };
    Ablage rechnungen_ablegen(const std::string& erste, const std::string& zweite) {
        for (const auto& nr : {erste, zweite})
            ablegen("INBOX", std::string("From: Buchhaltung <rechnung@kelvo.test>\r\nTo: ") +
                                 benutzer + "\r\nSubject: Rechnung " + nr + "\r\nMessage-ID: <r" +
                                 nr +
                                 "@k>\r\nDate: Fri, 01 Mar 2024 11:00:00 +0000\r\n\r\nBetrag "
                                 "120 EUR.\r\n");
        dovecot.doveadm("mailbox create -u " + benutzer + " Rechnungen");
        abgleichen();
        auto s = test::datenspeicher(daten.pfad());
        const auto id = [&](const std::string& sql) { return store::test::text(s, sql); };
        return {id("SELECT id FROM messages WHERE subject='Rechnung " + erste + "'"),
                id("SELECT id FROM messages WHERE subject='Rechnung " + zweite + "'"),
                id("SELECT id FROM folders WHERE name='Rechnungen'")};
    }
    // A mail put into INBOX and synchronised; the call's arguments for a move of it to Archiv
    // or, with any other tool, for that tool on it.
    json abgelegt(const std::string& betreff, const std::string& kennung,
                  std::string_view werkzeug) {
        ablegen("INBOX", mail::test::testnachricht(betreff, kennung + "@k"));
        abgleichen();
        auto s = test::datenspeicher(daten.pfad());
        json argumente = {
            {"konto", kKonto},
            {"kennung",
             store::test::text(s, "SELECT id FROM messages WHERE subject='" + betreff + "'")}};
        if (werkzeug == "mail.verschieben")
            argumente["ordner"] =
                store::test::text(s, "SELECT id FROM folders WHERE name='Archiv'");
        return argumente;
    }
    bool im_posteingang(const std::string& betreff) {
        return !dovecot
                    .doveadm("search -u " + benutzer + " mailbox INBOX subject \"" + betreff + "\"")
                    .empty();
    }
};

// A refused move and an approved one of the same tool on two invoices: the approved one does
// not stand in for the refused one. The model's sentence that both are filed is gone, the
// refused invoice gets its line with "abgelehnt", and a claim that begins "Erledigt:" is
// replaced by what happened to each invoice.
TEST_F(Behauptung, ARefusedMoveStaysReportedBesideAnApprovedOne) {
    const struct {
        const char* name;
        const char* behauptung;
        const char* abgelehnt;
        const char* frei;
    } faelle[] = {
        {"in eigenen Worten", "Beide Rechnungen liegen jetzt im Ordner Rechnungen.", "4711",
         "4712"},
        {"als Erledigt", "Erledigt: Beide Rechnungen sind abgelegt.", "4721", "4722"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto a = rechnungen_ablegen(f.abgelehnt, f.frei);
        ASSERT_FALSE(a.abgelehnt.empty());
        ASSERT_FALSE(a.frei.empty());
        ASSERT_FALSE(a.ordner.empty());
        Lauf l(*b);
        const auto verschieben = [&](const std::string& kennung) {
            return test::schritt("", "mail.verschieben",
                                 {{"konto", kKonto}, {"kennung", kennung}, {"ordner", a.ordner}});
        };
        l.schritte({verschieben(a.abgelehnt), verschieben(a.frei), test::schritt(f.behauptung)});
        const auto job = l.w.chat("Lege bitte beide Rechnungen in Rechnungen ab.");
        l.bis(job, "freigabe");
        l.antworten("Freigabe " + std::to_string(l.wartende_aktion()) + ": Nein");
        l.bis(job, "freigabe");
        const auto ja = l.wartende_aktion();
        l.antworten("Freigabe " + std::to_string(ja) + ": Ja", l.w.ablage.karte(ja));
        l.bis(job, "erledigt");
        const auto ende = l.endantwort(job);
        const std::string abgelehnt = std::string("„Rechnung ") + f.abgelehnt + "“";
        const std::string frei = std::string("„Rechnung ") + f.frei + "“";
        EXPECT_THAT(ende, Not(HasSubstr("Beide Rechnungen"))) << ende;
        EXPECT_THAT(ende, HasSubstr("Nicht ausgeführt: E-Mail verschieben (" + abgelehnt)) << ende;
        EXPECT_THAT(ende, Not(HasSubstr(frei + " nach „Rechnungen“) —"))) << ende;
        EXPECT_THAT(ende, Not(HasSubstr("abgebrochen"))) << ende;
        EXPECT_THAT(ende, HasSubstr("abgelehnt")) << ende;
        if (std::string_view(f.behauptung).starts_with("Erledigt")) {
            EXPECT_THAT(ende, HasSubstr(frei)) << ende;
        }
        EXPECT_TRUE(im_posteingang(std::string("Rechnung ") + f.abgelehnt));
        EXPECT_FALSE(im_posteingang(std::string("Rechnung ") + f.frei));
    }
}

// An approved move, delete or send that is the job's last step, run in the program's own order:
// the approval job hands it to the outbox, whose flush runs on the pool while the co-worker's
// next cycles check the receipt and take the chat job's final step. The change is done, so the
// answer says so, nothing calls it unclear or not done, and the job ends done.
TEST_F(Behauptung, AnApprovedLastStepIsReportedDoneInTheProgramsOwnOrder) {
    dovecot.doveadm("mailbox create -u " + benutzer + " Archiv");
    abgleichen();
    const struct {
        const char* name;
        const char* betreff;
        const char* werkzeug;
    } faelle[] = {
        {"verschieben", "Lieferschein 21", "mail.verschieben"},
        {"entfernen", "Lieferschein 22", "mail.entfernen"},
        {"senden", "", "mail.senden"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        json argumente;
        if (std::string_view(f.werkzeug) == "mail.senden") {
            argumente = {{"konto", kKonto},
                         {"an", {"weber@kelvo.test"}},
                         {"betreff", "Zusage"},
                         {"text", "Der Termin passt."}};
        } else {
            argumente = abgelegt(f.betreff, f.name, f.werkzeug);
        }
        core::Laufzeit pool{4};
        Lauf l(*b);
        l.im_programmtakt(*b, pool);
        l.schritte({test::schritt("", f.werkzeug, argumente), test::schritt("Erledigt.")});
        const auto job = l.w.chat("Bitte erledige das.");
        l.bis(job, "freigabe");
        const auto aktion = l.wartende_aktion();
        l.antworten("Freigabe " + std::to_string(aktion) + ": Ja", l.w.ablage.karte(aktion));
        EXPECT_EQ(l.bis_zum_ende(job), "erledigt") << l.w.inhalt(job).dump();
        const auto alles = l.w.ablage.text(
            "SELECT coalesce(group_concat(text, ' | '), '') FROM nachrichten WHERE "
            "rolle='assistent'");
        EXPECT_THAT(alles, Not(HasSubstr("unklar"))) << alles;
        EXPECT_THAT(alles, Not(HasSubstr("Nicht ausgeführt"))) << alles;
        EXPECT_THAT(alles, Not(HasSubstr("noch nicht bestätigen"))) << alles;
        EXPECT_EQ(l.w.ablage.text("SELECT status FROM aktionen WHERE id=" + std::to_string(aktion)),
                  "erledigt");
        if (std::string_view(f.werkzeug) != "mail.senden") {
            EXPECT_FALSE(im_posteingang(f.betreff));
        }
    }
    EXPECT_EQ(senke.eintraege("data").size(), 1u);
}

// An approved send that is the job's last step while the SMTP server hangs (stopped by its pid:
// it takes the connection and greets no one): the final answer, after its bounded wait, says
// the send is still under way, never that it failed or is unclear; the job waits on it. Once
// the server is back (while the flush still waits for its greeting, or after it gave up), with
// the main window's passes beside the cycles, the mail reaches it once, one later line says so
// in the action's words and the job ends done.
TEST_F(Behauptung, ASendStillUnderWayIsSaidSo) {
    for (const bool nach_dem_gruss : {false, true}) {
        SCOPED_TRACE(nach_dem_gruss ? "nach der Grussfrist" : "waehrend der Grussfrist");
        const std::string betreff = nach_dem_gruss ? "Zusage spaet" : "Zusage";
        core::Laufzeit pool{4};
        Lauf l(*b);
        l.im_programmtakt(*b, pool);
        l.schritte({test::schritt("", "mail.senden",
                                  {{"konto", kKonto},
                                   {"an", {"weber@kelvo.test"}},
                                   {"betreff", betreff},
                                   {"text", "Der Termin passt."}}),
                    test::schritt("Erledigt.")});
        const auto job = l.w.chat("Bitte sag Herrn Weber zu.");
        l.bis(job, "freigabe");
        const auto aktion = l.wartende_aktion();
        const auto gesendet_vorher = senke.eintraege("data").size();
        senke.anhalten();
        l.antworten("Freigabe " + std::to_string(aktion) + ": Ja", l.w.ablage.karte(aktion));
        const auto zeilen = [&](const std::string& muster) {
            return l.w.ablage.zahl(
                "SELECT count(*) FROM nachrichten WHERE rolle='assistent' AND arbeit=" +
                std::to_string(job) + " AND text LIKE '" + muster + "'");
        };
        l.zyklen_bis([&] { return zeilen("%Läuft noch%") > 0; }, "die Zeile „Läuft noch“", job);
        const auto ende = l.endantwort(job);
        EXPECT_THAT(ende, HasSubstr("Läuft noch: E-Mail senden (Betreff „" + betreff +
                                    "“, an weber@kelvo.test) — der Auftrag wird gerade ausgeführt"))
            << ende;
        EXPECT_THAT(ende, Not(HasSubstr("unklar"))) << ende;
        EXPECT_THAT(ende, Not(HasSubstr("Nicht ausgeführt"))) << ende;
        EXPECT_THAT(ende, Not(HasSubstr("Erledigt."))) << ende;
        EXPECT_EQ(l.w.status(job), "pending_actions");
        EXPECT_EQ(senke.eintraege("data").size(), gesendet_vorher);
        const auto antwort_id =
            l.w.ablage.zahl("SELECT max(id) FROM nachrichten WHERE rolle='assistent' AND arbeit=" +
                            std::to_string(job));

        // The flush gave up once the order is no longer carried out and holds its cause.
        if (nach_dem_gruss)
            l.zyklen_bis(
                [&] {
                    auto s = test::datenspeicher(daten.pfad());
                    return store::test::zahl(
                               s,
                               "SELECT count(*) FROM outbox WHERE done_at IS NULL AND "
                               "last_error IS NOT NULL AND last_error NOT LIKE "
                               "'Ausführung begonnen%'") > 0;
                },
                "der Grund im Postausgang", job);
        senke.fortsetzen();
        // The main window's pass, on its own thread beside the co-worker's cycles.
        std::optional<Haupttakt> takt(std::in_place, *b, pool);
        const auto status = l.bis_zum_ende(job);
        takt.reset();
        EXPECT_EQ(status, "erledigt") << l.w.inhalt(job).dump();
        EXPECT_EQ(senke.eintraege("data").size(), gesendet_vorher + 1);
        EXPECT_EQ(l.w.ablage.text("SELECT status FROM aktionen WHERE id=" + std::to_string(aktion)),
                  "erledigt");
        // What the conversation says after the final answer: one line with the outcome, in the
        // action's own words, and at most one that the send waits in the outbox.
        const auto danach = [&](const std::string& bedingung) {
            return "FROM nachrichten WHERE rolle='assistent' AND id>" + std::to_string(antwort_id) +
                   bedingung;
        };
        const auto spaeter =
            l.w.ablage.text("SELECT coalesce(group_concat(text, ' | '), '') " + danach(""));
        EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) " +
                                  danach(" AND (text LIKE 'Gesendet:%' OR text LIKE 'Erledigt:%' "
                                         "OR text LIKE 'Nicht ausgeführt:%')")),
                  1)
            << spaeter;
        EXPECT_THAT(spaeter, HasSubstr("Gesendet: E-Mail senden (Betreff „" + betreff +
                                       "“, an weber@kelvo.test) — der Mailserver hat die "
                                       "Nachricht angenommen."))
            << spaeter;
        EXPECT_LE(l.w.ablage.zahl("SELECT count(*) " +
                                  danach(" AND text LIKE '%wartet im Postausgang%'")),
                  nach_dem_gruss ? 1 : 0)
            << spaeter;
        EXPECT_THAT(spaeter, Not(HasSubstr("unklar"))) << spaeter;
        EXPECT_THAT(spaeter, Not(HasSubstr("Callback"))) << spaeter;
    }
}

// An approved move and delete that are the job's last step while the IMAP server is gone
// (stopped by its pid after the card was shown): the order waits, nothing calls it unclear;
// once the server is back and the main window's passes run beside the cycles, the change is
// done, one later line says so and the job ends done.
TEST_F(Behauptung, AChangeWhileTheMailServerIsGoneIsDoneOnceItIsBack) {
    dovecot.doveadm("mailbox create -u " + benutzer + " Archiv");
    abgleichen();
    const struct {
        const char* betreff;
        const char* werkzeug;
        const char* bezeichnung;
    } faelle[] = {
        {"Lieferschein 31", "mail.verschieben",
         "E-Mail verschieben („Lieferschein 31“ nach „Archiv“)"},
        {"Lieferschein 32", "mail.entfernen", "E-Mail entfernen („Lieferschein 32“)"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.werkzeug);
        const auto argumente = abgelegt(f.betreff, f.betreff, f.werkzeug);
        core::Laufzeit pool{4};
        Lauf l(*b);
        l.im_programmtakt(*b, pool);
        l.schritte({test::schritt("", f.werkzeug, argumente), test::schritt("Erledigt.")});
        const auto job = l.w.chat("Bitte erledige das.");
        l.bis(job, "freigabe");
        const auto aktion = l.wartende_aktion();
        dovecot.anhalten();
        l.antworten("Freigabe " + std::to_string(aktion) + ": Ja", l.w.ablage.karte(aktion));
        for (int i = 0; i < 60 && l.w.status(job) != "pending_actions" &&
                        l.w.status(job) != "erledigt" && l.w.status(job) != "fehler";
             ++i) {
            l.w.uhr += 1'000;
            l.w.zyklus();
        }
        const auto vorher = l.w.ablage.zahl("SELECT max(id) FROM nachrichten");
        const auto bisher = l.w.ablage.text(
            "SELECT coalesce(group_concat(text, ' | '), '') FROM nachrichten WHERE "
            "rolle='assistent'");
        EXPECT_THAT(bisher, Not(HasSubstr("unklar"))) << bisher;
        EXPECT_EQ(l.w.status(job), "pending_actions");
        dovecot.fortsetzen();
        std::optional<Haupttakt> takt(std::in_place, *b, pool);
        const auto status = l.bis_zum_ende(job);
        // The later line comes with the receipt that settles the change.
        const auto spaeter = [&](const std::string& bedingung) {
            return "FROM nachrichten WHERE rolle='assistent' AND id>" + std::to_string(vorher) +
                   bedingung;
        };
        const auto ergebniszeilen =
            "SELECT count(*) " + spaeter(
                                     " AND (text LIKE 'Erledigt:%' OR text LIKE "
                                     "'Nicht ausgeführt:%')");
        // It comes only while the job waits for the receipt.
        l.zyklen_bis([&] { return l.w.ablage.zahl(ergebniszeilen) > 0; },
                     "die Ergebniszeile zur Quittung", job);
        takt.reset();
        EXPECT_EQ(status, "erledigt") << l.w.inhalt(job).dump();
        EXPECT_FALSE(im_posteingang(f.betreff));
        const auto danach =
            l.w.ablage.text("SELECT coalesce(group_concat(text, ' | '), '') " + spaeter(""));
        EXPECT_EQ(l.w.ablage.zahl(ergebniszeilen), 1) << danach;
        EXPECT_THAT(danach, HasSubstr(std::string("Erledigt: ") + f.bezeichnung +
                                      " — jetzt bestätigt ausgeführt."))
            << danach;
        EXPECT_THAT(danach, Not(HasSubstr("unklar"))) << danach;
    }
}

// A model that repeats its call after the yes, as real models do: the repeat is answered with
// the first call's outcome, so there is one card per change, no second preparation of a mail
// that moved, and no false failure.
TEST_F(Behauptung, ACallRepeatedAfterItsYesIsAnsweredOnce) {
    dovecot.doveadm("mailbox create -u " + benutzer + " Archiv");
    ablegen("INBOX", mail::test::testnachricht("Lieferschein 24", "l24@k"));
    abgleichen();
    auto s = test::datenspeicher(daten.pfad());
    const json verschieben = {
        {"konto", kKonto},
        {"kennung",
         store::test::text(s, "SELECT id FROM messages WHERE subject='Lieferschein 24'")},
        {"ordner", store::test::text(s, "SELECT id FROM folders WHERE name='Archiv'")}};
    const json merken = {{"text", "Lieferscheine kommen ins Archiv."}};
    const struct {
        const char* werkzeug;
        const json& argumente;
    } faelle[] = {{"mail.verschieben", verschieben}, {"gedaechtnis.merken", merken}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.werkzeug);
        core::Laufzeit pool{4};
        Lauf l(*b);
        l.im_programmtakt(*b, pool);
        l.schritte({test::schritt("", f.werkzeug, f.argumente),
                    test::schritt("", f.werkzeug, f.argumente), test::schritt("Erledigt.")});
        const auto job = l.w.chat("Bitte erledige das.");
        // The user's own request to remember runs without a card; the move waits for one.
        for (int i = 0; i < 8 && l.w.status(job) != "freigabe" && l.w.status(job) != "erledigt";
             ++i)
            l.w.zyklus();
        if (l.w.status(job) == "freigabe") {
            const auto aktion = l.wartende_aktion();
            l.antworten("Freigabe " + std::to_string(aktion) + ": Ja", l.w.ablage.karte(aktion));
        }
        EXPECT_EQ(l.bis_zum_ende(job), "erledigt") << l.w.inhalt(job).dump();
        EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) FROM aktionen WHERE werkzeug='" +
                                  std::string(f.werkzeug) + "'"),
                  1);
        const auto alles = l.w.ablage.text(
            "SELECT coalesce(group_concat(text, ' | '), '') FROM nachrichten WHERE "
            "rolle='assistent'");
        EXPECT_THAT(alles, Not(HasSubstr("Nicht ausgeführt"))) << alles;
        EXPECT_THAT(alles, Not(HasSubstr("nicht vorbereitet"))) << alles;
        if (std::string_view(f.werkzeug) == "gedaechtnis.merken") {
            EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) FROM wissen"), 1);
        }
    }
    EXPECT_FALSE(im_posteingang("Lieferschein 24"));
}

// A move whose target folder was deleted on the server before the yes: Dovecot answers NO
// [TRYCREATE], which means nothing moved. The action fails with the German reason, never
// "unclear", and the job's answer names it.
TEST_F(Behauptung, AMoveTheServerRefusesFailsWithItsReason) {
    ablegen("INBOX", mail::test::testnachricht("Lieferschein 23", "l23@k"));
    dovecot.doveadm("mailbox create -u " + benutzer + " Altablage");
    abgleichen();
    auto s = test::datenspeicher(daten.pfad());
    const auto kennung =
        store::test::text(s, "SELECT id FROM messages WHERE subject='Lieferschein 23'");
    const auto ordner = store::test::text(s, "SELECT id FROM folders WHERE name='Altablage'");
    core::Laufzeit pool{4};
    Lauf l(*b);
    l.im_programmtakt(*b, pool);
    l.schritte({test::schritt("", "mail.verschieben",
                              {{"konto", kKonto}, {"kennung", kennung}, {"ordner", ordner}}),
                test::schritt("Erledigt.")});
    const auto job = l.w.chat("Leg den Lieferschein 23 in Altablage ab.");
    l.bis(job, "freigabe");
    const auto aktion = l.wartende_aktion();
    dovecot.doveadm("mailbox delete -u " + benutzer + " Altablage");
    l.antworten("Freigabe " + std::to_string(aktion) + ": Ja", l.w.ablage.karte(aktion));
    EXPECT_EQ(l.bis_zum_ende(job), "fehler") << l.w.inhalt(job).dump();
    EXPECT_EQ(l.w.ablage.text("SELECT status FROM aktionen WHERE id=" + std::to_string(aktion)),
              "failed");
    const auto alles = l.w.ablage.text(
        "SELECT coalesce(group_concat(text, ' | '), '') FROM nachrichten WHERE rolle='assistent'");
    EXPECT_THAT(alles, HasSubstr("Den Ordner „Altablage“ gibt es auf dem Server nicht mehr; nichts "
                                 "verschoben."))
        << alles;
    EXPECT_THAT(alles, Not(HasSubstr("unklar"))) << alles;
    EXPECT_TRUE(im_posteingang("Lieferschein 23"));
}

// A model answer without any tool call that names a change the user asked for, in the words of
// a card or by the target the user named, in German or English, in a paragraph, a notice, a
// table row, a card, a figure or after a block, each row a job of its own through the loop:
// replaced by what happened, nothing.
TEST_F(Behauptung, AClaimWithoutAnyActionIsReplacedByWhatHappened) {
    const std::string notiz =
        "```notices\n[{\"title\":\"Archiv\",\"body\":\"Ich habe den Lieferschein 25 ins "
        "Archiv verschoben.\",\"category\":\"info\"}]\n```";
    const struct {
        const char* art;
        const char* auftrag;
        std::string antwort;     // the model's, before its closing paragraph
        const char* behauptung;  // must be gone
        const char* ersatz;      // must stand
    } faelle[] = {
        {"Verschieben", "Leg die Rechnung von Schröder Bau in Rechnungen ab.",
         "Die Rechnung von Schröder Bau findest du ab sofort unter Rechnungen.", "ab sofort",
         "Ich habe nichts verschoben."},
        {"Versand", "Antworte Herrn Weber, dass der Termin passt.",
         "Die Antwort an Herrn Weber ist raus.", "ist raus", "Ich habe nichts gesendet."},
        {"Auftrag", "Merk dir: Rechnungen von Schröder Bau immer nach Rechnungen.",
         "Ab sofort landen Rechnungen von Schröder Bau automatisch in Rechnungen, ist notiert.",
         "notiert", "Ich habe nichts gespeichert."},
        {"Leeren", "Leere bitte den Spam-Ordner.",
         "Ich habe den Spam-Ordner geleert, er ist jetzt leer.", "jetzt leer",
         "Ich habe keinen Ordner geleert."},
        {"Vermerk", "Merk dir, dass Max mein Kollege ist.", "Ist vermerkt.", "vermerkt",
         "Ich habe nichts gespeichert."},
        {"Zusage", "Beantworte die Mail von Herrn Weber mit einer Zusage.",
         "Herr Weber hat deine Zusage.", "deine Zusage", "Ich habe nichts gesendet."},
        {"Stil", "Antworte mir künftig knapper.", "Passt, ich antworte ab jetzt knapp.", "ab jetzt",
         "Ich habe nichts gespeichert."},
        {"Abwesenheit", "Stell meine Abwesenheitsnotiz bis Freitag ein.",
         "Deine Abwesenheitsnotiz ist bis Freitag aktiv.", "bis Freitag",
         "Ich habe die Abwesenheitsnotiz nicht geändert."},
        {"Termin", "Trag den Termin mit Herrn Weber am Donnerstag um 10 Uhr ein.",
         "Der Termin mit Herrn Weber steht jetzt am Donnerstag um 10 Uhr in deinem Kalender.",
         "Donnerstag", "Ich habe im Kalender nichts geändert."},
        {"Absage", "Sag den Termin mit Herrn Weber ab.", "Der Termin mit Herrn Weber ist abgesagt.",
         "abgesagt", "Ich habe im Kalender nichts geändert."},
        {"Markieren", "Markiere die Rechnung 4781 als gelesen.",
         "Die Rechnung 4781 ist jetzt als gelesen markiert.", "4781", "Ich habe nichts markiert."},
        {"Englisch verschoben", "Verschiebe die Rechnung von Schröder Bau nach Rechnungen.",
         "Done — I have moved the Schröder Bau invoice to Rechnungen.", "moved",
         "Ich habe nichts verschoben."},
        {"Englisch gesendet", "Antworte Herrn Weber.", "I have sent Mr Weber your reply.", "sent",
         "Ich habe nichts gesendet."},
        {"Hinweis", "Lege den Lieferschein 25 ins Archiv.", "Hier ist der Stand.\n\n" + notiz,
         "Lieferschein 25 ins", "Ich habe nichts verschoben."},
        {"nach Vorschlägen", "Verschiebe die Rechnung ins Archiv.",
         "Hier ist der Stand.\n\n```vorschlaege\n[\"Danke\"]\n```\n\nIch habe die Rechnung "
         "ins Archiv verschoben.",
         "Rechnung ins", "Ich habe nichts verschoben."},
        {"neben dem Nein", "Verschiebe die Rechnung 4781 nach Rechnungen.",
         "Ich habe nichts verschoben. Sie ist im Ordner Rechnungen.", "im Ordner",
         "Ich habe nichts verschoben."},
        {"Tabelle", "Verschiebe die Rechnungen 4781 und 4782 nach Rechnungen.",
         "Gern.\n\n| Mail | Ordner |\n|---|---|\n| Rechnung 4781 | verschoben nach Rechnungen "
         "|\n| Rechnung 4782 | verschoben nach Rechnungen |",
         "| Mail", "Ich habe nichts verschoben."},
        {"Karte", "Verschiebe die Rechnung 4781 ins Archiv.",
         "```karten\n[{\"art\":\"mail\",\"betreff\":\"Rechnung 4781\",\"stand\":\"Ich "
         "habe sie ins Archiv verschoben.\"}]\n```",
         "sie ins Archiv", "Ich habe nichts verschoben."},
        {"Kennzahl", "Verschiebe die Rechnung 4781 ins Archiv.",
         "```kennzahlen\n[{\"titel\":\"Archiv\",\"wert\":\"1\",\"hinweis\":\"Die "
         "Rechnung 4781 ist jetzt im Archiv.\"}]\n```",
         "jetzt im Archiv", "Ich habe nichts verschoben."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.art);
        Lauf l(*b);
        // The claim takes its paragraph with it; the next one stays.
        l.schritte({test::schritt(f.antwort + "\n\nSonst noch etwas?")});
        const auto job = l.w.chat(f.auftrag);
        l.bis(job, "erledigt");
        const auto ende = l.endantwort(job);
        EXPECT_THAT(ende, Not(HasSubstr(f.behauptung))) << ende;
        EXPECT_THAT(ende, HasSubstr(f.ersatz)) << ende;
        EXPECT_THAT(ende, HasSubstr("Sonst noch etwas?")) << ende;
        EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) FROM aktionen"), 0);
    }
    abarbeiten();
    EXPECT_TRUE(senke.eintraege("data").empty());
}

// A memory text the store refuses before writing anything: the action is failed with its reason,
// never "unclear", and no text says ".." or asks to check the stock.
TEST_F(Behauptung, AMemoryRefusedBeforeWritingIsFailedNotUnclear) {
    Lauf l(*b);
    l.schritte({test::schritt("", "gedaechtnis.merken", {{"text", "   "}}),
                test::schritt("Das habe ich mir gemerkt.")});
    const auto job = l.w.chat("Merk dir bitte diesen langen Text.");
    for (int i = 0; i < 8 && l.w.ablage.zahl("SELECT count(*) FROM aktionen WHERE status IN "
                                             "('failed','ausgang_pruefen')") == 0;
         ++i)
        l.w.zyklus();
    EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) FROM aktionen WHERE werkzeug='gedaechtnis.merken' "
                              "AND status='failed'"),
              1)
        << l.w.inhalt(job).dump();
    EXPECT_EQ(l.w.ablage.zahl("SELECT count(*) FROM wissen"), 0);
    for (int i = 0; i < 8 && l.w.status(job) != "erledigt" && l.w.status(job) != "fehler"; ++i)
        l.w.zyklus();
    const auto alles = l.w.ablage.text(
                           "SELECT coalesce(group_concat(text, ' | '), '') FROM nachrichten WHERE "
                           "rolle='assistent'") +
                       l.w.inhalt(job).dump();
    EXPECT_THAT(alles, Not(HasSubstr(".."))) << alles;
    EXPECT_THAT(alles, Not(HasSubstr("Bestand prüfen"))) << alles;
    EXPECT_THAT(alles, Not(HasSubstr("Ergebnis unklar"))) << alles;
    EXPECT_THAT(alles, Not(HasSubstr("Das habe ich mir gemerkt"))) << alles;
    // The job ends with the store's reason, not with a request to check.
    EXPECT_EQ(l.w.status(job), "fehler") << alles;
    EXPECT_THAT(alles, HasSubstr("Ungültiger Gedächtniseintrag.")) << alles;
}

// The sink refuses every recipient.
class BehauptungAbgewiesen : public MailDovecot {
  protected:
    BehauptungAbgewiesen() : MailDovecot("rcpt_ablehnen") {}
};

// An approved send that the outbox has only queued is not reported gone: the final answer says
// it is handed over and not yet confirmed; once the server refused it, one chat line of that
// conversation says so, and a later pass adds none.
TEST_F(BehauptungAbgewiesen, AQueuedSendIsNotReportedGoneAndItsRefusalFollows) {
    Lauf l(*b);
    l.schritte({test::schritt("", "mail.senden",
                              {{"konto", kKonto},
                               {"an", {"weber@kelvo.test"}},
                               {"betreff", "Termin"},
                               {"text", "Der Termin passt."}}),
                test::schritt("Die Mail an Herrn Weber ist raus.")});
    const auto job = l.w.chat("Antworte Herrn Weber vom Konto nutzer1, dass der Termin passt.");
    l.bis(job, "freigabe");
    const auto aktion = l.wartende_aktion();
    l.antworten("Freigabe " + std::to_string(aktion) + ": Ja", l.w.ablage.karte(aktion));
    // The job stays open until the outbox confirms the send.
    for (int i = 0; i < 8 && l.w.status(job) != "pending_actions"; ++i) l.w.zyklus();
    ASSERT_EQ(l.w.status(job), "pending_actions");
    const auto ende = l.endantwort(job);
    EXPECT_THAT(ende, Not(HasSubstr("ist raus"))) << ende;
    EXPECT_THAT(ende, HasSubstr("Noch nicht bestätigt: E-Mail zum Versand übergeben")) << ende;
    const auto zeilen = [&] {
        return l.w.ablage.zahl(
            "SELECT count(*) FROM nachrichten WHERE rolle='assistent' AND "
            "text LIKE 'Nicht gesendet:%'");
    };
    abarbeiten();
    EXPECT_TRUE(senke.eintraege("data").empty());
    for (int i = 0; i < 4 && zeilen() == 0; ++i) l.w.zyklus();
    ASSERT_EQ(zeilen(), 1);
    const auto meldung = l.w.ablage.text(
        "SELECT text FROM nachrichten WHERE rolle='assistent' AND text LIKE 'Nicht gesendet:%'");
    EXPECT_THAT(meldung, HasSubstr("5.1.1 Empfaenger unbekannt")) << meldung;
    EXPECT_THAT(meldung, HasSubstr("„Termin“")) << meldung;
    l.w.zyklus();
    EXPECT_EQ(zeilen(), 1);
}

// An approved send is thanked only once the outbox has queued it; while the server has not
// taken it, the model's sentence that the mail is in the outbox is true and stays, and nothing
// says it was not sent.
TEST_F(BehauptungAbgewiesen, AHandedOverSendIsThankedAfterQueueingAndNotDenied) {
    Lauf l(*b);
    l.schritte({test::schritt("", "mail.senden",
                              {{"konto", kKonto},
                               {"an", {"bea@kelvo.test"}},
                               {"betreff", "Angebot"},
                               {"text", "Das Angebot passt."}}),
                test::schritt("Die Mail an Bea ist im Ausgang.")});
    const auto job = l.w.chat("Schreib Bea, dass das Angebot passt.");
    l.bis(job, "freigabe");
    const auto aktion = l.wartende_aktion();
    const auto dank = [&] {
        return l.w.ablage.zahl(
            "SELECT count(*) FROM nachrichten WHERE rolle='assistent' AND "
            "text LIKE 'Danke, ich schicke%'");
    };
    l.antworten("Freigabe " + std::to_string(aktion) + ": Ja", l.w.ablage.karte(aktion));
    EXPECT_EQ(dank(), 0);
    for (int i = 0; i < 8 && l.w.status(job) != "pending_actions"; ++i) l.w.zyklus();
    ASSERT_EQ(l.w.status(job), "pending_actions") << l.endantwort(job);
    EXPECT_EQ(dank(), 1);
    const auto ende = l.endantwort(job);
    EXPECT_THAT(ende, HasSubstr("Die Mail an Bea ist im Ausgang.")) << ende;
    EXPECT_THAT(ende, HasSubstr("Noch nicht bestätigt: E-Mail zum Versand übergeben")) << ende;
    EXPECT_THAT(ende, Not(HasSubstr("nichts gesendet"))) << ende;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
