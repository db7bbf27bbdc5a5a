/*
 * Drives the job list, the status line, the retry and the recording of failures against a database
 * in a test folder. The tests write rows straight into `arbeit` and `aktionen` in the state they
 * need, call one operation and read the outcome back, either as the list shows it or with plain
 * SQL. What is stored and what is shown are checked apart, because the list derives its title,
 * error text and retry flag from the job's `inhalt`, its actions and the chat messages. Steps
 * within a test build on the rows before them, so their order matters.
 */
#include "mitarbeiter/arbeit/auftraege.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/auftraege/warteschlange.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Inserts bypass the queue, so a test can start from states such as `fehler` or `laeuft` without
// running a job. The handle `db` and the folder `ordner` come from the base and point to the same
// data, which the retry test relies on when it opens the folder a second time.
struct Auftragslage : test::Ablage {
    // Answers the new row's id. The time is always 5, so a later stamp such as 6 in a stored
    // failure must come from the call under test.
    std::int64_t job(const char* art, const char* status, const json& inhalt) {
        auto r =
            db.verbindung.ausfuehren("INSERT INTO arbeit(art,inhalt,zeit,status) VALUES(?,?,5,?)",
                                     std::string(art), json_kompakt(inhalt), std::string(status));
        EXPECT_TRUE(r);
        return db.verbindung.letzte_rowid();
    }
    // The action belongs to conversation 1 and to a mail tool, whatever the job is. Without
    // `ergebnis` the column stays NULL, which differs from a stored result that says nothing was
    // carried out.
    void aktion(std::int64_t arbeit, const char* status, const char* ergebnis = nullptr) {
        auto r = db.verbindung.ausfuehren(
            "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "VALUES(?,'mail.senden','{}',?,?,0,1)",
            arbeit, std::string(status),
            ergebnis ? std::optional<std::string>(ergebnis) : std::nullopt);
        EXPECT_TRUE(r);
    }
    json inhalt(std::int64_t id) {
        return json::parse(text("SELECT inhalt FROM arbeit WHERE id=" + std::to_string(id)));
    }
    // Loads the whole list anew on each call, so the entry reflects rows changed since the last
    // one. An id that is not listed gives a null value.
    json eintrag(std::int64_t id) {
        auto l = auftragsliste_laden(db);
        EXPECT_TRUE(l) << l.error();
        for (const auto& e : *l)
            if (e["id"] == id) return e;
        return json();
    }
};

TEST(Auftragsstand, StatuszeileJeLage) {
    Auftragslage l;
    // With no job at all the id is null rather than 0, and the list is empty rather than an error.
    EXPECT_EQ(*aktueller_auftrag_stand(l.db), json({{"jobId", nullptr}, {"status", "Bereit"}}));
    EXPECT_TRUE(auftragsliste_laden(l.db)->empty());
    const auto w1 = l.job("chat", "wartet", {{"ausstehend", {{"werkzeug", "aufgaben.speichern"}}}});
    // A second waiting job without a prepared step must not displace `w1`, the older one that has
    // such a step.
    l.job("chat", "wartet", json::object());
    EXPECT_EQ(*aktueller_auftrag_stand(l.db),
              json({{"jobId", w1},
                    {"status",
                     "Aufgabe vorbereitet – wartet auf freien Kontozugriff. Noch nicht "
                     "gespeichert."}}));
    // Has no WHERE, so both waiting jobs now name the other tool. Only the sentence for saving a
    // task adds that nothing is saved yet; this tool gets the general wording.
    l.sql("UPDATE arbeit SET inhalt='{\"ausstehend\":{\"werkzeug\":\"kontakte.speichern\"}}'");
    EXPECT_EQ((*aktueller_auftrag_stand(l.db))["status"],
              "Arbeitsschritt vorbereitet – wartet auf freien Kontozugriff.");
    // A running job goes before the waiting ones, but the status `laeuft` alone still reads as
    // queued. The wording changes once the meta entries below name the job and its conversation as
    // running.
    const auto lauf = l.job("chat", "laeuft", json::object());
    EXPECT_EQ(*aktueller_auftrag_stand(l.db),
              json({{"jobId", lauf}, {"status", "Dein Auftrag ist eingereiht."}}));
    ASSERT_TRUE(meta_schreiben(l.db, "runningJob", std::to_string(lauf)));
    ASSERT_TRUE(meta_schreiben(l.db, "runningConversation", "1"));
    EXPECT_EQ((*aktueller_auftrag_stand(l.db))["status"], "Kel bearbeitet deinen Auftrag …");
    // A status text of its own replaces the general sentence for the running job.
    ASSERT_TRUE(meta_schreiben(l.db, "status", "Lese Mails"));
    EXPECT_EQ((*aktueller_auftrag_stand(l.db))["status"], "Lese Mails");
    // Unlike the list, which still shows a job it cannot read, the status line answers with an
    // error when the current job's `inhalt` is not JSON.
    l.sql("UPDATE arbeit SET inhalt='kaputt' WHERE id=" + std::to_string(lauf));
    EXPECT_FALSE(aktueller_auftrag_stand(l.db));
}

TEST(Auftragsliste, TitelFehlerUndWiederholbarkeit) {
    Auftragslage l;
    // A text of blanks counts as no text, so the title falls back to a fixed one for the kind of
    // job.
    const auto blank = l.job("ereignis", "erledigt", {{"text", "   "}});
    // 300 characters go in and 240 come out as the title; `kontext` is handed on unchanged as
    // `context`.
    const auto lang =
        l.job("chat", "erledigt", {{"text", std::string(300, 'y')}, {"kontext", {{"k", 1}}}});
    // The second dialog entry names no tool and must be left out of `steps`, which therefore holds
    // one name. `bereitMs` comes back as `retryAt`.
    const auto modell = l.job("chat", "fehler",
                              {{"failure", {{"kind", "model_format"}, {"message", "M"}}},
                               {"dialog", {{{"werkzeug", "mail.lesen"}}, {{"x", 1}}}},
                               {"bereitMs", 9}});
    // The same failure kind as the job above, which may be retried. The action still in `freigabe`
    // makes the outcome uncertain and takes the retry away.
    const auto offen = l.job("chat", "fehler", {{"failure", {{"kind", "model_format"}}}});
    l.aktion(offen, "freigabe");
    // This job and the next differ in one confirmed action. A failed mail preparation may be
    // repeated while nothing was confirmed, and no longer after that.
    const auto mail_mit = l.job("chat", "fehler", {{"failure", {{"kind", "mail_preparation"}}}});
    l.aktion(mail_mit, "erledigt");
    const auto mail_ohne = l.job("chat", "fehler", {{"failure", {{"kind", "mail_preparation"}}}});
    // No failure is stored here. What speaks for a retry is the refused call, whose result says
    // that nothing was carried out and that validation failed, together with the chat message
    // added below.
    const auto daten = l.job("chat", "fehler", json::object());
    l.aktion(daten, "failed", "{\"ausgefuehrt\":false,\"failureKind\":\"validation\"}");
    // Can be retried and keeps its own message, in contrast to invalid tool data, whose message is
    // replaced by a fixed sentence.
    const auto anbieter =
        l.job("chat", "fehler", {{"failure", {{"kind", "provider_validation"}, {"message", "P"}}}});
    // The kind `execution` without a message gives no ground for a retry, so this is the baseline
    // for the jobs below that share the kind.
    const auto ausfuehrung = l.job("chat", "fehler", {{"failure", {{"kind", "execution"}}}});
    // Failures stored as "execution" that only their texts tell apart.
    const auto als_ausfuehrung = [&](std::string text) {
        return l.job("chat", "fehler",
                     {{"failure", {{"kind", "execution"}, {"message", std::move(text)}}}});
    };
    const auto angaben = als_ausfuehrung(
        "Die Werkzeugangaben konnten nach drei Korrekturversuchen nicht aufgelöst werden: x");
    l.aktion(angaben, "failed", "{\"ausgefuehrt\":false,\"failureKind\":\"validation\"}");
    // This sentence must match as a whole: the job `fast_entwurf` below has the same words
    // followed by " x" and is not offered again.
    const auto kein_entwurf =
        als_ausfuehrung("Die gewählte Nachricht ist kein Entwurf dieses Postfachs.");
    // Here the trailing " x" does no harm, so the sentence is recognised by its beginning.
    const auto unvollstaendig = als_ausfuehrung(
        "Die KI hat auch nach drei Versuchen keine vollständige Arbeitsantwort geliefert. x");
    const auto fast_entwurf =
        als_ausfuehrung("Die gewählte Nachricht ist kein Entwurf dieses Postfachs. x");
    // Has neither a failure nor an action, so its error text can come from the chat message alone.
    const auto sieben = l.job("freigabe", "fehler", json::object());
    ASSERT_TRUE(
        nachricht_einfuegen(l.db, "assistent",
                            "Auftrag " + std::to_string(daten) +
                                ": ablauf.schritt: Ablauf gehört nicht zu diesem Gespräch. x",
                            1));
    ASSERT_TRUE(
        nachricht_einfuegen(l.db, "assistent", "Auftrag " + std::to_string(sieben) + ": Grund", 1));
    // A message for another job whose number ends in the same digits. If the id is 14, this one
    // begins with "Auftrag 114:", and a search for "14:" alone would wrongly show "Fremd" as the
    // error.
    ASSERT_TRUE(nachricht_einfuegen(l.db, "assistent",
                                    "Auftrag 1" + std::to_string(sieben) + ": Fremd", 1));

    EXPECT_EQ(l.eintrag(blank)["title"], "Neue Einträge prüfen");
    // A finished job has no stage, while the failed job `modell` below has an object there.
    EXPECT_TRUE(l.eintrag(blank)["stage"].is_null());
    EXPECT_EQ(l.eintrag(lang)["title"], std::string(240, 'y'));
    EXPECT_EQ(l.eintrag(lang)["context"], json({{"k", 1}}));
    const auto m = l.eintrag(modell);
    EXPECT_EQ(m["steps"], json({"mail.lesen"}));
    EXPECT_EQ(m["retryAt"], 9);
    EXPECT_EQ(m["error"], "M");
    EXPECT_TRUE(m["stage"].is_object());
    EXPECT_EQ(l.eintrag(sieben)["error"], "Grund");
    EXPECT_EQ(l.eintrag(sieben)["title"], "Bestätigte Aktion ausführen");
    // One row per job with the two flags expected. `offen` is the one case with an uncertain
    // action; `lang` shows that a finished job is not offered for a retry either.
    const struct {
        std::int64_t id;
        bool wiederholbar, unsicher;
    } faelle[] = {
        {modell, true, false},        {offen, false, true},        {mail_mit, false, false},
        {mail_ohne, true, false},     {daten, true, false},        {anbieter, true, false},
        {ausfuehrung, false, false},  {sieben, false, false},      {lang, false, false},
        {angaben, true, false},       {kein_entwurf, true, false}, {unvollstaendig, true, false},
        {fast_entwurf, false, false},
    };
    for (const auto& f : faelle) {
        const auto e = l.eintrag(f.id);
        EXPECT_EQ(e["retryable"], f.wiederholbar) << f.id;
        EXPECT_EQ(e["uncertainActions"], f.unsicher) << f.id;
    }
    // The raw reason from the chat message is not shown. Invalid tool data gets this sentence,
    // which also tells the user that nothing was changed; `angaben` must give the same text
    // although it has a stored message.
    EXPECT_EQ(l.eintrag(daten)["error"],
              "Die angegebenen Werkzeugdaten waren ungültig. Die betroffenen Aufrufe wurden vor "
              "jeder Änderung abgewiesen. Du kannst diesen Auftrag mit den vorhandenen Angaben "
              "erneut versuchen.");
    EXPECT_EQ(l.eintrag(anbieter)["error"], "P");
    EXPECT_EQ(l.eintrag(angaben)["error"], l.eintrag(daten)["error"]);
    // The one action with the status `erledigt` is counted, even though the job itself failed.
    EXPECT_EQ(l.eintrag(mail_mit)["completedActions"], 1);
}

TEST(Auftragswiederholung, NurEinmalUndNurWiederholbare) {
    Auftragslage l;
    // The counters and the waiting time all start above zero, so the comparison after the retry
    // shows that they were reset and not just left out.
    const auto id = l.job("chat", "fehler",
                          {{"failure", {{"kind", "model_format"}}},
                           {"formatErrorReason", "r"},
                           {"formatversuche", 3},
                           {"netzversuche", 2},
                           {"bereitMs", 99},
                           {"dialog", {{{"werkzeug", "mail.lesen"}}}},
                           {"text", "T"}});
    // Without a conversation the command takes conversation 1. It opens its own handle on the
    // folder, and the result is then read through the handle of the fixture.
    ASSERT_TRUE(auftrag_erneut_versuchen(l.ordner.pfad(), std::nullopt, id));
    EXPECT_EQ(l.text("SELECT status FROM arbeit"), "wartet");
    // Compares the whole object: the failure and its reason are gone, the text and the finished
    // dialog steps stay. Two counters that the job never had are written as 0, so a retried job
    // starts with its full number of attempts.
    EXPECT_EQ(json::parse(l.text("SELECT inhalt FROM arbeit")),
              json({{"bereitMs", 0},
                    {"dialog", {{{"werkzeug", "mail.lesen"}}}},
                    {"formatversuche", 0},
                    {"mailPreparationErrors", 0},
                    {"netzversuche", 0},
                    {"text", "T"},
                    {"validationCorrections", 0}}));
    // The first retry left the job in `wartet`, so a second click is refused instead of queueing
    // it again.
    EXPECT_EQ(auftrag_erneut_versuchen(l.ordner.pfad(), std::nullopt, id).error().text,
              kNichtWiederholbar);
    // The failure kind alone would allow a retry; the mark `bereinigt` rules it out. The last
    // check of this test confirms that the refusal left the status unchanged.
    const auto versteckt =
        l.job("chat", "fehler", {{"failure", {{"kind", "model_format"}}}, {"bereinigt", 1}});
    EXPECT_EQ(auftrag_erneut_versuchen(l.ordner.pfad(), 1, versteckt).error().text,
              kNichtWiederholbar);
    // A missing conversation is reported as such and not as a job that cannot be repeated.
    EXPECT_EQ(auftrag_erneut_versuchen(l.ordner.pfad(), 7, id).error().text, kGespraechFehlt);
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=" + std::to_string(versteckt)), "fehler");
}

constexpr std::string_view kFormatText =
    "Die KI konnte nach drei Versuchen keinen gültigen nächsten Arbeitsschritt liefern. Grund";
constexpr std::string_view kMailText =
    "Die Mail konnte nach drei Korrekturversuchen nicht vorbereitet werden: x";

// The stored kind comes from where the failure arose; a text that only begins like one of the two
// counted failures is an execution failure, and its job is not offered again.
TEST(Auftragsfehler, GespeicherteArtFolgtDerFehlerart) {
    Auftragslage l;
    // The first two rows and the next two have the same texts and differ only in their kind. The
    // fifth shows that a different kind with the matching text does not help, and the sixth that
    // an empty text is stored and shown as it is.
    const struct {
        Mitarbeiterfehler fehler;
        const char* art;
        bool wiederholbar;
    } faelle[] = {
        {{Fehlerart::modellformat, std::string(kFormatText)}, "model_format", true},
        {{Fehlerart::mailvorbereitung, std::string(kMailText)}, "mail_preparation", true},
        {Mitarbeiterfehler(kFormatText), "execution", false},
        {Mitarbeiterfehler(kMailText), "execution", false},
        {{Fehlerart::speicher, std::string(kFormatText)}, "execution", false},
        {Mitarbeiterfehler(""), "execution", false},
    };
    for (const auto& f : faelle) {
        // The time is the 6 passed to the call, not the 5 of the job row. `toolData` is written
        // even when it is false.
        const json gespeichert{
            {"message", f.fehler.text}, {"kind", f.art}, {"time", 6}, {"toolData", false}};
        const auto id = l.job("chat", "laeuft", {{"text", "T"}});
        ASSERT_TRUE(arbeitsfehler_vermerken(l.db, id, f.fehler, 6));
        EXPECT_EQ(l.inhalt(id)["failure"], gespeichert) << f.fehler;
        const auto e = l.eintrag(id);
        EXPECT_EQ(e["error"], f.fehler.text) << f.fehler;
        EXPECT_EQ(e["retryable"], f.wiederholbar) << f.fehler;
        // The same for a job whose conversation is gone.
        const auto verwaist = l.job("chat", "wartet", json::object());
        ASSERT_TRUE(verwaiste_arbeit_vermerken(l.db, verwaist, f.fehler, 6));
        EXPECT_EQ(l.inhalt(verwaist)["failure"], gespeichert) << f.fehler;
        EXPECT_EQ(l.eintrag(verwaist)["retryable"], f.wiederholbar) << f.fehler;
    }
}

// Unusable tool data is told by the kind stored with the failure, never by its words: a job
// whose calls were all refused before any change is offered again with the fixed sentence.
TEST(Auftragsfehler, UnbrauchbareWerkzeugdatenNachIhrerArt) {
    const std::string angaben =
        "Die Werkzeugangaben konnten nach drei Korrekturversuchen nicht aufgelöst werden: x";
    const std::string fremd =
        "ablauf.schritt: Ablauf gehört nicht zu diesem Gespräch.. Ich wiederhole die Aktion nicht "
        "automatisch.";
    const std::string ungueltig =
        "Die angegebenen Werkzeugdaten waren ungültig. Die betroffenen Aufrufe wurden vor jeder "
        "Änderung abgewiesen. Du kannst diesen Auftrag mit den vorhandenen Angaben erneut "
        "versuchen.";
    // The texts occur in pairs, with and without the kind. The last row carries the kind with
    // unrelated words and still gets the fixed sentence, so the words have no part in the
    // decision.
    const struct {
        const char* name;
        Mitarbeiterfehler fehler;
        bool wiederholbar;
        std::string angezeigt;
    } faelle[] = {
        {"corrections used up", {Fehlerart::werkzeugdaten, angaben}, true, ungueltig},
        {"their words without the kind", Mitarbeiterfehler(angaben), false, angaben},
        {"a plan of another conversation", {Fehlerart::werkzeugdaten, fremd}, true, ungueltig},
        {"its words without the kind", Mitarbeiterfehler(fremd), false, fremd},
        {"the kind in other words", {Fehlerart::werkzeugdaten, "Anders"}, true, ungueltig},
    };
    Auftragslage l;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // No action is recorded for this job, so the stored failure is all the list can go by.
        const auto id = l.job("chat", "laeuft", {{"text", "T"}});
        ASSERT_TRUE(arbeitsfehler_vermerken(l.db, id, f.fehler, 6));
        // The kind stays `execution` for all five rows; `toolData` alone keeps the difference that
        // the list needs later.
        EXPECT_EQ(l.inhalt(id)["failure"]["kind"], "execution");
        EXPECT_EQ(l.inhalt(id)["failure"]["toolData"], f.fehler.art == Fehlerart::werkzeugdaten);
        const auto e = l.eintrag(id);
        EXPECT_EQ(e["retryable"], f.wiederholbar);
        EXPECT_EQ(e["error"], f.angezeigt);
    }
}

TEST(Auftragsfehler, ArtenAbbruchUndFremdesGespraech) {
    Auftragslage l;
    const Mitarbeiterfehler format(Fehlerart::modellformat, std::string(kFormatText));
    const auto id = l.job("chat", "laeuft", {{"text", "T"}});
    int vorfaelle = 0;
    // Counts the calls, to tell a failure that was recorded from one that was passed over.
    const Vorfallerfassung zaehlen = [&](MitarbeiterDb&, std::int64_t, const json&,
                                         std::int64_t) -> Ergebnis<void> {
        ++vorfaelle;
        return {};
    };
    ASSERT_TRUE(arbeitsfehler_vermerken(l.db, id, kontext::Mitarbeiterfehler("erst"), 5, zaehlen));
    // The job is already in `fehler`. The later failure replaces the first one in `inhalt`, but
    // both leave a job card in the chat and both are reported, hence the two counts of 2.
    ASSERT_TRUE(arbeitsfehler_vermerken(l.db, id, format, 6, zaehlen));
    EXPECT_EQ(l.text("SELECT status FROM arbeit"), "fehler");
    EXPECT_EQ(json::parse(l.text("SELECT inhalt FROM arbeit"))["failure"],
              json({{"message", kFormatText},
                    {"kind", "model_format"},
                    {"time", 6},
                    {"toolData", false}}));
    EXPECT_EQ(l.zahl("SELECT count(*) FROM nachrichten WHERE rolle='job' AND arbeit=" +
                     std::to_string(id)),
              2);
    EXPECT_EQ(vorfaelle, 2);
    // A cancelled job stays; a job of another conversation fails and changes nothing.
    const auto ab = l.job("chat", "abgebrochen", json::object());
    // Answers with success although nothing is recorded: the count stays at 2. The caller need not
    // check for a cancellation that came in between.
    ASSERT_TRUE(arbeitsfehler_vermerken(l.db, ab, kontext::Mitarbeiterfehler("x"), 7, zaehlen));
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=" + std::to_string(ab)), "abgebrochen");
    EXPECT_EQ(vorfaelle, 2);
    ASSERT_TRUE(gespraech_anlegen(l.db, "Zwei", 1));
    // The handle's selected conversation decides which jobs can be changed, and `id` belongs to
    // conversation 1. It is set back afterwards because the last step needs its job to be found.
    l.db.gespraech = 2;
    EXPECT_FALSE(arbeitsfehler_vermerken(l.db, id, kontext::Mitarbeiterfehler("x"), 8, zaehlen));
    l.db.gespraech = 1;
    // A failing incident record rolls everything back.
    const Vorfallerfassung kaputt = [](MitarbeiterDb&, std::int64_t, const json&,
                                       std::int64_t) -> Ergebnis<void> {
        return kontext::ohne_art("voll");
    };
    // The callback fails after the call has begun its work, so a status still at `laeuft` shows
    // that the failure and the callback share one transaction. The callback's own text reaches the
    // caller.
    const auto neu = l.job("chat", "laeuft", json::object());
    EXPECT_EQ(
        arbeitsfehler_vermerken(l.db, neu, kontext::Mitarbeiterfehler("x"), 9, kaputt).error().text,
        "voll");
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=" + std::to_string(neu)), "laeuft");
}

TEST(Auftragsfehler, AuffrischenUndGedaechtnisfehlerAufheben) {
    Auftragslage l;
    const auto id = l.job("chat", "laeuft", json::object());
    // A `memoryRefreshes` that is not a number counts as 0, so the first call makes it 1. The
    // prepared step and the waiting time are there to be cleared.
    json inhalt{{"ausstehend", {{"werkzeug", "x"}}}, {"memoryRefreshes", "zwei"}, {"bereitMs", 7}};
    // `inhalt` is updated in place and carries the count from round to round. Rounds 1 and 2 queue
    // the job silently; round 3 asks the user with one message, and round 4 asks again, which
    // makes 4 - 2 = 2 messages.
    for (int mal = 1; mal <= 4; ++mal) {
        ASSERT_TRUE(gedaechtnis_auffrischen(l.db, id, inhalt, 40 + mal));
        EXPECT_EQ(inhalt["memoryRefreshes"], mal);
        EXPECT_EQ(l.text("SELECT status FROM arbeit"), mal < 3 ? "wartet" : "rueckfrage");
        EXPECT_EQ(l.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent'"),
                  mal < 3 ? 0 : mal - 2);
    }
    EXPECT_FALSE(inhalt.contains("ausstehend"));
    EXPECT_EQ(inhalt["bereitMs"], 0);
    // The revision of the last call, 40 + 4, replaces the earlier ones.
    EXPECT_EQ(inhalt["gedaechtnisRevision"], 44);

    const json gedaechtnis{{"failure",
                            {{"message",
                              "Das Gedächtnis wurde seit Beginn dieses Auftrags geändert. "
                              "Bitte den Auftrag neu stellen."}}}};
    // Of these four jobs with the same failure only this one is repaired: it is a chat job and all
    // its actions are confirmed. The others each miss one condition, by a failed action, by no
    // action at all, or by being of the kind `freigabe`.
    const auto heil = l.job("chat", "fehler", gedaechtnis);
    l.aktion(heil, "erledigt");
    l.aktion(heil, "erledigt");
    const auto kaputt = l.job("chat", "fehler", gedaechtnis);
    l.aktion(kaputt, "erledigt");
    l.aktion(kaputt, "failed");
    const auto leer = l.job("chat", "fehler", gedaechtnis);
    const auto freigabe = l.job("freigabe", "fehler", gedaechtnis);
    l.aktion(freigabe, "erledigt");
    ASSERT_TRUE(gedaechtnisfehler_aufheben(l.db));
    const auto status = [&](std::int64_t j) {
        return l.text("SELECT status FROM arbeit WHERE id=" + std::to_string(j));
    };
    EXPECT_EQ(status(heil), "wartet");
    // The failure is removed and a mark is left behind. The final step puts the same failure back
    // with `json_set`, which keeps the mark, and that is why the second repair passes the job
    // over.
    EXPECT_EQ(json::parse(l.text("SELECT inhalt FROM arbeit WHERE id=" + std::to_string(heil))),
              json({{"memoryFailureRecovered", true}, {"bereitMs", 0}}));
    EXPECT_EQ(status(kaputt), "fehler");
    EXPECT_EQ(status(leer), "fehler");
    EXPECT_EQ(status(freigabe), "fehler");
    // Failing again the same way: not repaired a second time.
    l.sql("UPDATE arbeit SET status='fehler',inhalt=json_set(inhalt,'$.failure',json('" +
          gedaechtnis["failure"].dump() + "')) WHERE id=" + std::to_string(heil));
    ASSERT_TRUE(gedaechtnisfehler_aufheben(l.db));
    EXPECT_EQ(status(heil), "fehler");
}

// A job whose stored `inhalt` is not JSON fails with its reason; the list, the messages and the
// cycle go on around it.
TEST(Auftragsliste, UnlesbarerAuftragScheitertOhneDieAnderenAufzuhalten) {
    Auftragslage l;
    // Created before the intact job, so the queue has to get past it.
    const auto kaputt = l.job("chat", "wartet", json::object());
    const auto im_budget = l.job("impuls", "budget", json::object());
    const auto heil = l.job("chat", "wartet", {{"text", "Hallo"}});
    // Written with SQL because `job` serialises a JSON value and could not store broken text.
    l.sql("UPDATE arbeit SET inhalt='{kaputt' WHERE id IN (" + std::to_string(kaputt) + "," +
          std::to_string(im_budget) + ")");
    // Ties a message to the unreadable job, so that loading the chat has to cope with it as well.
    auto n = nachricht_zur_arbeit_einfuegen(l.db, kaputt, "nutzer", "Bitte", 6);
    ASSERT_TRUE(n) << n.error();

    // Before the cycle came along: listed with the failure it will get.
    EXPECT_EQ(l.eintrag(kaputt)["error"], kArbeitUnlesbar);
    auto nachrichten = gespraech_nachrichten_laden(l.db, 50);
    ASSERT_TRUE(nachrichten) << nachrichten.error();
    EXPECT_EQ(nachrichten->size(), 1u);

    // Fetching the next job also settles the broken ones: both become `fehler`, even the one
    // waiting in `budget`, and the call answers with the intact job instead of an error.
    auto naechste = naechste_arbeit_holen(l.db, 10);
    ASSERT_TRUE(naechste) << naechste.error();
    ASSERT_TRUE(*naechste);
    EXPECT_EQ((*naechste)->id, heil);
    for (const auto id : {kaputt, im_budget}) {
        const auto e = l.eintrag(id);
        EXPECT_EQ(e["status"], "fehler") << id;
        EXPECT_EQ(e["error"], kArbeitUnlesbar) << id;
    }
    // The broken text is kept for a look by hand.
    auto a = l.db.verbindung.vorbereiten(
        "SELECT json_extract(inhalt,'$.unlesbarerInhalt') FROM arbeit WHERE id=?");
    ASSERT_TRUE(a);
    a->binden(kaputt);
    auto text = a->erste([](const store::Zeile& z) { return z.text(0); });
    // Two checks in one: the query succeeded and the value is not missing. That `json_extract`
    // works here also shows that `inhalt` is valid JSON again, with the old text kept inside it as
    // a string.
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, "{kaputt");
    EXPECT_TRUE(gespraech_nachrichten_laden(l.db, 50));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
