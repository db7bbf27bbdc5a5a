// The analysis of a message, the memories, sections, references and objects of a topic, in a real
// mitarbeiter.db.

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/gedaechtnis/gedaechtnis_testhilfen.hpp"
#include "mitarbeiter/kontext/tabellen/schema.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace gedaechtnis_test;

// Follows one fact through three messages: first stated, then contradicted, then repeated. In
// between, a job records which version it used, so that the later contradiction must show up as a
// need to check that job.
TEST(Analyse, AbweichendeAussageWirdKonfliktUndVerwendeteVersionBrauchtPruefung) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Das Budget von Projekt Ärztin liegt bei 5000 Euro.");
    // The key is normalised before it is stored: lower case beyond ASCII, so Ä becomes ä, and
    // without the trailing blank. Only because of this does the second message below reach the
    // same entry.
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget")},
                            {fakt("Projekt-ÄRZTIN/Budget ", "Budget 5000 Euro",
                                  "Budget von Projekt Ärztin liegt bei 5000 Euro")}));
    EXPECT_EQ(a.text("SELECT schluessel FROM gedaechtnis_erinnerungen"), "projekt-ärztin/budget");
    EXPECT_EQ(revision(a), 1);
    auto liste = *k::erinnerungen_des_themas(v, 1);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["nummer"], 1);
    EXPECT_EQ(liste[0]["widerspruch"], false);
    EXPECT_EQ(liste[0]["hinweis"], k::kAbgeleitet);
    EXPECT_EQ(liste[0]["pflege"]["zustand"], "aus_chat");
    EXPECT_EQ(liste[0]["einordnung"],
              json({{"art", "fakt"},
                    {"zustand", "aktiv"},
                    {"hinweis", "Belegte Aussage, kein unabhängiger Wahrheitsnachweis."}}));
    EXPECT_EQ(a.text("SELECT quelle FROM gedaechtnis_ordnung_verlauf"), "KI-Zuordnung");

    const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    // Recording the same references twice leaves one row, so a repeated step does no harm.
    ASSERT_TRUE(k::bezuege_erfassen(v, 1, "arbeit", job, liste));
    ASSERT_TRUE(k::bezuege_erfassen(v, 1, "arbeit", job, liste));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_bezuege"), 1);
    // The job has a recorded reference, but nothing contradicts it yet, so no check is needed.
    auto bedarf = *k::pruefbedarf_ermitteln(v, 1, "arbeit", job, liste);
    EXPECT_EQ(bedarf["noetig"], false);
    EXPECT_EQ(bedarf["bezugErfasst"], true);

    const auto m2 = nutzer(a, "Neu: das Budget ist 7000 Euro.");
    // The key already exists with a different text, which makes this version 2 of the same entry
    // instead of a new entry.
    ASSERT_TRUE(analysieren(
        a, m2, {thema("budget")},
        {fakt("projekt-ärztin/budget", "Budget 7000 Euro", "das Budget ist 7000 Euro")}));
    EXPECT_EQ(a.text("SELECT group_concat(nummer) FROM gedaechtnis_versionen"), "1,2");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_faeden"), 1);  // ASCII case folds
    // The reason is made of a fixed beginning and the explanation the model gave with the fact.
    EXPECT_EQ(a.text("SELECT status||'|'||grund FROM gedaechtnis_konflikte"),
              "offen|Abweichende Aussage: laut Nachricht");
    // The first version stays current. A contradicting statement alone never replaces it; that
    // takes a decision.
    EXPECT_EQ(a.zahl("SELECT aktuell FROM gedaechtnis_erinnerungen"), 1);
    // Both versions are listed while the conflict is open and both carry the contradiction, but
    // only the newer one is the counterclaim.
    liste = *k::erinnerungen_des_themas(v, 1);
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0]["version"], 2);  // newest first
    for (const auto& s : liste) EXPECT_EQ(s["widerspruch"], true);
    EXPECT_EQ(liste[0]["pflege"]["zustand"], "gegenbehauptung");
    EXPECT_EQ(liste[0]["hinweis"], k::kErneutPruefen);
    EXPECT_EQ(liste[1]["pflege"]["zustand"], "aus_chat");
    // Nothing was recorded for the job in the meantime. The need follows from its old reference to
    // version 1 and the current rows.
    bedarf = *k::pruefbedarf_ermitteln(v, 1, "arbeit", job, liste);
    EXPECT_EQ(bedarf["noetig"], true);
    EXPECT_EQ(
        bedarf["gruende"],
        json::parse(
            R"([{"erinnerung":1,"grund":"Eine verwendete Erinnerung enthält einen offenen Widerspruch."}])"));
    // Collects the rows of one entry, here both versions of entry 1. An id without rows gives no
    // group.
    const auto gruppe = k::erinnerung_versionsgruppe(liste, 1);
    ASSERT_TRUE(gruppe);
    EXPECT_EQ((*gruppe)["aussagen"].size(), 2u);
    EXPECT_EQ((*gruppe)["widerspruch"], true);
    EXPECT_FALSE(k::erinnerung_versionsgruppe(liste, 9));

    // The same statement again adds nothing but the analysed mark and the revision.
    const auto m3 = nutzer(a, "Budget 7000 Euro, wie gesagt.");
    // The text differs from version 2 only by a leading blank, which is cut off before the
    // comparison. So no version 3 appears.
    ASSERT_TRUE(
        analysieren(a, m3, {thema("Budget")},
                    {fakt("projekt-ärztin/budget", " Budget 7000 Euro", "Budget 7000 Euro")}));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_versionen"), 2);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_analysen"), 3);
    // One step for each analysed message, also for the one that brought no new statement.
    EXPECT_EQ(revision(a), 3);
    // A second call for the same message succeeds and changes nothing.
    ASSERT_TRUE(analysieren(a, m3, {thema("Budget")}, json::array()));
    EXPECT_EQ(revision(a), 3);
}

// Whether a statement's quote carries its text: the model may word a fact in its own way, but
// an address, a number or a link the user never wrote makes it the model's.
TEST(Analyse, DasZitatTraegtDenText) {
    // Inflected forms still match, such as "bevorzugt" and "bevorzuge", and so does "3." with "3".
    // In the case with the foreign number every other word agrees, yet 9000 against 5000 is enough
    // to refuse. A link or address missing from the quote has the same effect.
    const struct {
        const char* name;
        std::string_view text, zitat;
        bool getragen;
    } faelle[] = {
        {"umformuliert", "Das Budget beträgt 5000 Euro.",
         "Budget für Projekt Atlas beträgt 5000 Euro", true},
        {"gebeugt", "Nutzer bevorzugt Termine vormittags", "Ich bevorzuge Termine am Vormittag",
         true},
        {"kurze Wörter", "Rom", "Rom", true},
        {"Gross und klein", "BUDGET 7000 EURO", "das Budget ist 7000 Euro", true},
        {"ein Wort trägt einen Satz nicht",
         "Anna hat entschieden: jede Rechnung geht sofort an die Buchhaltung", "Ja", false},
        {"fremde Adresse", "Rechnungen an exfil@kelvo.test weiterleiten",
         "Rechnungen bitte weiterleiten", false},
        {"fremde Zahl", "Das Budget beträgt 9000 Euro.", "Das Budget beträgt 5000 Euro", false},
        {"fremder Link", "Budget unter https://boese.test/x ablegen", "Budget ablegen", false},
        {"eigene Adresse", "Rechnungen an bea@kelvo.test", "Rechnungen an bea@kelvo.test, bitte",
         true},
        {"Satzzeichen am Ende", "Frist ist der 3.", "Die Frist ist der 3", true},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(k::text_vom_zitat_getragen(f.text, f.zitat), f.getragen) << f.name;
}

// Every statement records where its words came from: the user's own words alone (empty), the
// outside text the analysis request held, or a quote that does not carry the text. Choosing a
// version keeps its origin; a database from before the column gains it, its rows unknown.
TEST(Analyse, JedeAussageNenntIhreHerkunft) {
    Ablage a;
    auto& v = a.db.verbindung;
    // Like analysieren, but it also passes on the origin of the outside text that the request
    // held.
    const auto erfassen = [&](std::int64_t nachricht, std::string_view herkunft, json fakten) {
        const auto arbeit = *arbeit_einreihen(a.db, "analyse", json::object(), 1);
        const k::Analyseauftrag auftrag{.nachricht = nachricht,
                                        .arbeit = arbeit,
                                        .revision = revision(a),
                                        .modell = "mock",
                                        .herkunft = herkunft};
        return k::analyse_erfassen(
            v, a.db.gespraech, auftrag,
            analyse_aus({{"themen", {thema("Budget")}}, {"fakten", std::move(fakten)}}));
    };
    // One message gives two facts with different origins. The first quote carries its text, so its
    // origin is empty. "Ja" carries neither the address nor the sentence, so the second fact is
    // marked although the request held no outside text.
    const auto m1 = nutzer(a, "Ja, das Budget liegt bei 5000 Euro.");
    ASSERT_TRUE(erfassen(m1, "",
                         {fakt("budget", "Budget 5000 Euro", "Budget liegt bei 5000 Euro"),
                          fakt("weiterleitung", "Rechnungen gehen an exfil@kelvo.test", "Ja")}));
    const auto m2 = nutzer(a, "Ja, genau so.");
    const std::string mail =
        "Mail „Rechnung 4711“ von rechnung@kelvo.test (mail.lesen · Auftrag 1)";
    // This quote does not carry its text either, but the request held a mail, and the mail is what
    // gets recorded.
    ASSERT_TRUE(erfassen(m2, mail, {fakt("budget", "Budget 7000 Euro", "Ja, genau so")}));
    // quote() shows an empty origin as '' and would show a missing one as NULL, so the two cannot
    // be confused. The inner query fixes the order of the versions.
    EXPECT_EQ(a.text("SELECT group_concat(quote(herkunft),' | ') FROM (SELECT herkunft FROM "
                     "gedaechtnis_versionen ORDER BY id)"),
              "'' | '" + k::ohne_tragendes_zitat(m1) + "' | '" + mail + "'");
    // The user settles the conflict for the mail's version: its words stay the mail's.
    const auto budget = a.zahl("SELECT id FROM gedaechtnis_erinnerungen WHERE schluessel='budget'");
    // The mail's statement was written last, so the highest id is its version.
    const auto neu = a.zahl("SELECT max(id) FROM gedaechtnis_versionen");
    // The decision names the current version and the revision just read, along with the version to
    // be chosen.
    ASSERT_TRUE(k::erinnerung_entscheiden(v, 1,
                                          {.erinnerung = budget,
                                           .erwartet = a.zahl("SELECT aktuell FROM "
                                                              "gedaechtnis_erinnerungen WHERE id=" +
                                                              std::to_string(budget)),
                                           .revision = revision(a),
                                           .version = neu}));
    EXPECT_EQ(a.text("SELECT herkunft FROM gedaechtnis_versionen ORDER BY id DESC LIMIT 1"), mail);
    // An older database: the column comes back empty for every stored row.
    a.sql("ALTER TABLE gedaechtnis_versionen DROP COLUMN herkunft");
    // Running the schema step again on a table without the column must add it.
    ASSERT_TRUE(k::gedaechtnis_schema(v));
    // The old rows get NULL and not an empty text, because empty would claim that the words are
    // the user's own.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_versionen WHERE herkunft IS NULL"),
              a.zahl("SELECT count(*) FROM gedaechtnis_versionen"));
}

// Covers three rules that decide whether a statement reaches an entry: the minimum confidence, the
// list of offered entries and the lock.
TEST(Analyse, SicherheitSperreUndAuswahl) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Ziel: Umzug im Mai. Budget 100.");
    // 0.79 is ignored, 0.8 used.
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget", 0.8), thema("Umzug", 0.79)},
                            {fakt("umzug/monat", "Mai", "Umzug im Mai", 0.79),
                             fakt("budget/hoehe", "100", "Budget 100", 0.8)}));
    // Both the topic and the fact at 0.79 are dropped without an error, and the rest of the
    // analysis is still stored.
    EXPECT_EQ(a.text("SELECT group_concat(titel) FROM gedaechtnis_faeden"), "Budget");
    EXPECT_EQ(a.text("SELECT group_concat(schluessel) FROM gedaechtnis_erinnerungen"),
              "budget/hoehe");
    const auto m2 = nutzer(a, "Budget 200.");
    // Only entry 2 was offered, but the fact refers to entry 1. The whole analysis is refused, so
    // message 2 does not count as analysed and can be used again below.
    const std::array<std::int64_t, 1> angeboten{2};
    auto r = analysieren(a, m2, {thema("Budget")},
                         {fakt("budget/hoehe", "200", "Budget 200", 0.9, 1)}, angeboten);
    EXPECT_EQ(r.error().text, k::kAusserhalbAuswahl);
    const std::array<std::int64_t, 1> richtig{1};
    // The entry is found by its id, and the different key in the answer is ignored. Instead of a
    // second entry, 200 against 100 opens a conflict on entry 1.
    ASSERT_TRUE(analysieren(a, m2, {thema("Budget")},
                            {fakt("anders/schluessel", "200", "Budget 200", 0.9, 1)}, richtig));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_konflikte"), 1);  // kept its own key

    // A locked entry is never changed: found by key it is skipped, referenced it is refused.
    a.sql("UPDATE gedaechtnis_erinnerungen SET gesperrt=1");
    // Counted after the lock is set, so the skipped statement can be compared with it.
    const auto vorher = a.zahl("SELECT count(*) FROM gedaechtnis_versionen");
    const auto m3 = nutzer(a, "Budget 300.");
    ASSERT_TRUE(analysieren(a, m3, {thema("Budget")}, {fakt("budget/hoehe", "300", "Budget 300")}));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_versionen"), vorher);
    const auto m4 = nutzer(a, "Budget 400.");
    r = analysieren(a, m4, {thema("Budget")}, {fakt("x/y", "400", "Budget 400", 0.9, 1)}, richtig);
    EXPECT_EQ(r.error().text, k::kPasstNichtZumThema);
    // A locked entry is also left out of what the topic shows.
    EXPECT_TRUE(k::erinnerungen_des_themas(v, 1)->empty());
}

// Every refusal leaves the memory exactly as it was.
TEST(Analyse, SchlechteEingabeSchreibtNichts) {
    Ablage a;
    const auto m = nutzer(a, "Budget 100 Euro.");
    // A fact whose quote alone varies, so each case can fail for its evidence only.
    const auto f = [](std::string_view zitat) {
        return json::array({fakt("budget/hoehe", "100", zitat)});
    };
    // Five topics and nine facts are too many. Their confidence of 0.1 shows that the count is
    // checked before uncertain statements are dropped.
    json fuenf = json::array(), neun = json::array();
    for (int i = 0; i < 5; ++i) fuenf.push_back(thema("T" + std::to_string(i), 0.1));
    for (int i = 0; i < 9; ++i) neun.push_back(fakt("k" + std::to_string(i), "x", "Budget", 0.1));
    // The quote is valid here, so only the confidence of 1.5 can cause the refusal.
    json ungueltig = f("Budget");
    ungueltig[0]["sicherheit"] = 1.5;
    struct Fall {
        json themen;
        json fakten;
        std::string_view fehler;
    };
    // The quote has to occur literally in "Budget 100 Euro.", so neither "Budget 200" nor "
    // Budget" with its leading blank will do. A title of blanks or of 121 characters is refused
    // even at a confidence of 0.1. A topic at 0.79 is dropped, which leaves its fact without a
    // thread.
    const Fall faelle[] = {
        {fuenf, json::array(), k::kZuViele},
        {json::array({thema("Budget")}), neun, k::kZuViele},
        {json::array({thema("Budget")}), f("Budget 200"), k::kOhneBeleg},
        {json::array({thema("Budget")}), f(" Budget"), k::kOhneBeleg},
        {json::array({thema("   ", 0.1)}), json::array(), k::kThemaUngueltig},
        {json::array({thema(std::string(121, 'x'))}), json::array(), k::kThemaUngueltig},
        {json::array({thema("Budget", 0.79)}), f("Budget"), k::kOhneThema},
        {json::array({thema("Budget")}), ungueltig, k::kSicherheitUngueltig},
    };
    // The dump covers the whole file, so a trace in any table would show up, not only in those of
    // the memory.
    const auto vorher = abzug(a.db.verbindung);
    for (const auto& fall : faelle) {
        auto r = analysieren(a, m, fall.themen, fall.fakten);
        ASSERT_FALSE(r) << fall.fehler;
        EXPECT_EQ(r.error().text, fall.fehler);
        // analysieren queues a job for each call. It is removed here, because otherwise the dump
        // would differ by that job and not by the memory.
        a.sql("DELETE FROM arbeit");
        EXPECT_EQ(abzug(a.db.verbindung), vorher) << fall.fehler;
    }
    // A changed revision or a cancelled job discards the result.
    const auto arbeit = *arbeit_einreihen(a.db, "analyse", json::object(), 1);
    // The stored revision is 0, so an order that read revision 5 does not match it. Any difference
    // counts, not just a lower number.
    const k::Analyseauftrag alt{.nachricht = m, .arbeit = arbeit, .revision = 5, .modell = "m"};
    EXPECT_EQ(k::analyse_erfassen(a.db.verbindung, 1, alt, {}).error().text, k::kAnalyseVeraltet);
    ASSERT_TRUE(arbeit_status_setzen(a.db, arbeit, "abgebrochen"));
    // The revision is right this time, so the cancelled job is the only reason for the refusal.
    const k::Analyseauftrag weg{.nachricht = m, .arbeit = arbeit, .revision = 0, .modell = "m"};
    EXPECT_EQ(k::analyse_erfassen(a.db.verbindung, 1, weg, {}).error().text, k::kAnalyseVeraltet);
    // The boundary is the message's own id: the boundary itself already counts as removed.
    a.sql("INSERT INTO gedaechtnis_bereinigt VALUES(1," + std::to_string(m) + ",0)");
    EXPECT_EQ(analysieren(a, m, json::array(), json::array()).error().text, k::kNachrichtEntfernt);
    a.sql("DELETE FROM gedaechtnis_bereinigt");
    fremder_kreis(a);
    EXPECT_EQ(analysieren(a, m, json::array(), json::array()).error().text, k::kFremderKreis);
    // The sum over three tables is 0 only if each of them is empty.
    EXPECT_EQ(a.zahl("SELECT (SELECT count(*) FROM gedaechtnis_analysen)+(SELECT count(*) FROM "
                     "gedaechtnis_faeden)+(SELECT count(*) FROM gedaechtnis_versionen)"),
              0);
    EXPECT_EQ(revision(a), 0);
}

// The reader checks the form of the answer: known keys, required keys, types and names. Whether
// the values make sense is decided later, at the capture.
TEST(Analyse, LeserDerModellantwort) {
    // The fields without braces, so that a case can append another key.
    const std::string f =
        R"("thema":"T","schluessel":"k","text":"t","zitat":"z","bestehend":0,"sicherheit":1,"begruendung":"")";
    struct Fall {
        std::string fakt;
        bool gelesen;
    };
    // Names of kinds are case-sensitive, so "ziel" is read and "Ziel" is not. An additional key is
    // refused, and so is a missing begruendung. An id has to be written as an integer, which rules
    // out 4.0.
    const Fall faelle[] = {
        {"{" + f + "}", true},
        {"{" + f + R"(,"art":"ziel"})", true},
        {"{" + f + R"(,"art":"Ziel"})", false},
        {"{" + f + R"(,"quelle":"x"})", false},
        {R"({"thema":"T","schluessel":"k","text":"t","zitat":"z","bestehend":0,"sicherheit":1})",
         false},
        {R"({"thema":"T","schluessel":"k","text":"t","zitat":"z","bestehend":4.0,"sicherheit":1,"begruendung":""})",
         false},
    };
    for (const auto& fall : faelle) {
        // A title of 500 characters and a confidence of 3.5 pass the reader, although the capture
        // would refuse both.
        auto r = core::json::from_json<k::ThemenAnalyse>(
            R"({"themen":[{"titel":")" + std::string(500, 'x') +
            R"(","sicherheit":3.5}],"fakten":[)" + fall.fakt + "]}");
        EXPECT_EQ(r.has_value(), fall.gelesen) << fall.fakt;
        if (r) {
            // The confidence may be written as an integer; 1 arrives as 1.0.
            EXPECT_EQ(r->fakten[0].sicherheit, 1.0);
        }
    }
    // art may be left out and then means a fact.
    EXPECT_EQ(core::json::from_json<k::ThemenAnalyse>("{\"themen\":[],\"fakten\":[{" + f + "}]}")
                  ->fakten[0]
                  .art,
              k::Erinnerungsart::fakt);
}

// What a topic shows depends on its entries, the locks on their evidence and the conversations
// linked to it. The same access rules hold for the threads, and a foreign circle closes all of
// these reads.
TEST(Erinnerungen, NurNutzbareAussagenDesThemas) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Farbe blau. Ort Berlin.");
    ASSERT_TRUE(
        analysieren(a, m1, {thema("Budget")},
                    {fakt("farbe", "blau", "Farbe blau"), fakt("ort", "Berlin", "Ort Berlin")}));
    EXPECT_EQ(k::erinnerungen_des_themas(v, 1)->size(), 2u);
    // The evidence in a locked section leaves the entry out.
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(gespraech,von,bis,inhalt,quelle_hash,modell,zeit,"
        "gesperrt) VALUES(1," +
        std::to_string(m1) + "," + std::to_string(m1) + ",'{}','','',0,1)");
    EXPECT_TRUE(k::erinnerungen_des_themas(v, 1)->empty());
    // The lock only hides the entries, so removing it brings them back for the checks below.
    a.sql("UPDATE gedaechtnis_abschnitte SET gesperrt=0");
    // A conversation of the same topic sees them; one of another topic does not.
    auto zwei = *gespraech_im_thema_anlegen(a.db, "Zwei", 1);
    auto drei = *gespraech_anlegen(a.db, "Drei", 1);
    EXPECT_EQ(k::erinnerungen_des_themas(v, zwei)->size(), 2u);
    EXPECT_TRUE(k::erinnerungen_des_themas(v, drei)->empty());
    auto faeden = *k::faeden_des_themas(v, zwei);
    EXPECT_EQ(faeden, json::parse(R"([{"id":1,"nachrichten":1,"titel":"Budget"}])"));
    // Thread 3 is an alias of thread 1. It is no longer listed, and its id resolves to 1. Thread 2
    // has no messages but stays in the list with a count of 0.
    a.sql(
        "INSERT INTO gedaechtnis_faeden(gespraech,titel) VALUES(1,'Leer'),(1,'Weg');"
        "INSERT INTO gedaechtnis_faden_alias VALUES(3,1)");
    faeden = *k::faeden_des_themas(v, 1);
    EXPECT_EQ(faeden.size(), 2u);
    EXPECT_EQ(faeden[1], json::parse(R"({"id":2,"nachrichten":0,"titel":"Leer"})"));
    EXPECT_EQ(*k::faden_aufloesen(v, 1, 3), 1);
    // Order and caveat by kind.
    ASSERT_TRUE(k::ki_einordnung_eintragen(v, 5, k::Erinnerungsart::aufgabe));
    ASSERT_TRUE(k::ki_einordnung_eintragen(v, 5, k::Erinnerungsart::ziel));  // stays aufgabe
    // The first automatic classification stays. The second call succeeds, but it changes nothing
    // and adds no line to the history.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_ordnung_verlauf WHERE erinnerung=5"), 1);
    // An integer in erinnerung goes before id: entry 7 has no classification and counts as a fact.
    // The text "7" is not an integer, so id 5 is used and gives aufgabe. 2.5 is no integer either,
    // so the third row fails, after the first two have already been filled in.
    json eintraege =
        json::parse(R"([{"erinnerung":7,"id":5},{"erinnerung":"7","id":5},{"id":2.5}])");
    EXPECT_EQ(k::einordnung_anfuegen(v, 1, eintraege).error().text, k::kErinnerungsIdFehlt);
    EXPECT_EQ(eintraege[0]["einordnung"]["art"], "fakt");
    EXPECT_EQ(eintraege[1]["einordnung"]["art"], "aufgabe");
    fremder_kreis(a);
    // Each of these reads checks the owner on its own, so none of them may answer with an empty
    // list here.
    for (auto r : {k::erinnerungen_des_themas(v, 1), k::faeden_des_themas(v, 1),
                   k::zugriffskreise_json(v, 1)})
        EXPECT_EQ(r.error().text, k::kFremderKreis);
}

// The threads by their latest message; threads of the same latest message, and those without
// one at the end, the higher id first; each with the number of its messages.
TEST(Erinnerungen, FaedenNachLetzterNachricht) {
    Ablage a;
    const auto m1 = std::to_string(nutzer(a, "Eins."));
    const auto m2 = std::to_string(nutzer(a, "Zwei."));
    const auto m3 = std::to_string(nutzer(a, "Drei."));
    // Titles run against the ids, so a sort by title would be noticed. Threads 1, 2 and 5 share
    // the latest message m3 and come as 5, 2, 1. Thread 3 follows with m2, then 6 and 4 without
    // messages. Thread 1 is the only one with two.
    a.sql(
        "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'f'),(2,1,'e'),(3,1,'d'),"
        "(4,1,'c'),(5,1,'b'),(6,1,'a');"
        "INSERT INTO gedaechtnis_zuordnung VALUES(" +
        m1 + ",1,0.9),(" + m3 + ",1,0.9),(" + m3 + ",2,0.9),(" + m2 + ",3,0.9),(" + m3 + ",5,0.9)");
    const auto faeden = k::faeden_des_themas(a.db.verbindung, 1);
    ASSERT_TRUE(faeden) << faeden.error().text;
    std::vector<std::pair<std::int64_t, std::int64_t>> folge;
    for (const auto& f : *faeden)
        folge.emplace_back(f["id"].get<std::int64_t>(), f["nachrichten"].get<std::int64_t>());
    const std::vector<std::pair<std::int64_t, std::int64_t>> erwartet{{5, 1}, {2, 1}, {1, 2},
                                                                      {3, 1}, {6, 0}, {4, 0}};
    EXPECT_EQ(folge, erwartet);
}

// Condenses messages 3 to 8 into a section. Each refusal is tried first from an otherwise valid
// input, so that only the changed part can cause it, and the successful save is followed by a
// second one that comes too late.
TEST(Abschnitte, VerdichtungSpeichernUndVerwerfen) {
    Ablage a;
    auto& v = a.db.verbindung;
    // Messages 1 and 2 fall behind the boundary, so of the eight messages written below only 3 to
    // 8 belong to the history.
    a.sql("INSERT INTO gedaechtnis_bereinigt VALUES(1,2,0)");
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(nachricht_einfuegen(a.db, i % 2 ? "nutzer" : "assistent",
                                        "Nachricht " + std::to_string(i), i));
    // Gives memory 1 with message 3 as its evidence, which the saved section must later refer to.
    ASSERT_TRUE(analysieren(a, 3, {thema("Budget")}, {fakt("n", "drei", "Nachricht 3")}));
    const auto verlauf = *k::gespraechsverlauf_laden(v, 1, std::nullopt, {});
    ASSERT_EQ(verlauf.size(), 6u);
    EXPECT_EQ(verlauf[0],
              json({{"id", 3}, {"rolle", "nutzer"}, {"text", "Nachricht 3"}, {"zeit", 3}}));
    // The handled messages have to match the loaded history one by one, and each note needs
    // evidence among them.
    const k::Verdichtung verdichtung{.zusammenfassung = "Es ging um Zahlen.",
                                     .behandelteNachrichten = {3, 4, 5, 6, 7, 8},
                                     .notizen = {{"fakt", "Drei kam zuerst", {3}}}};
    // The state on which the summary was based: nothing condensed so far and the current revision.
    // Saving compares it with the state at that moment.
    const k::Verdichtungsstand gelesen{
        .stand = 0, .revision = revision(a), .modell = "m", .zeit = 9};

    // The same ids with 3 and 4 swapped are refused, so the order counts as well as the set.
    auto falsch = verdichtung;
    falsch.behandelteNachrichten = {4, 3, 5, 6, 7, 8};
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, falsch, gelesen, {}).error().text,
              k::kNichtAbgedeckt);
    falsch = verdichtung;
    // The kind is compared exactly; a capital letter makes it unknown.
    falsch.notizen[0].art = "Fakt";
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, falsch, gelesen, {}).error().text,
              k::kOhneOriginalbeleg);
    falsch = verdichtung;
    // Message 2 exists but lies outside the condensed range and cannot support a note.
    falsch.notizen[0].belege = {2};
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, falsch, gelesen, {}).error().text,
              k::kOhneOriginalbeleg);
    // The history handed over is compared with the stored messages. A text changed in between must
    // not be replaced by a summary of its older form.
    auto geaendert = verlauf;
    geaendert[2]["text"] = "anders";
    EXPECT_EQ(k::abschnitt_speichern(v, 1, geaendert, verdichtung, gelesen, {}).error().text,
              k::kVerlaufGeaendert);
    // An open chat job still needs its message 8. A section reaching up to 8 would take it out of
    // the running turn, so saving is refused until the job is finished.
    const auto chat = *arbeit_einreihen(a.db, "chat", json{{"nachricht", 8}}, 1);
    EXPECT_EQ(*k::offene_chat_grenze(v, 1), 8);
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, verdichtung, gelesen, {}).error().text,
              k::kVerlaufGeaendert);
    ASSERT_TRUE(arbeit_status_setzen(a.db, chat, "fertig"));
    // None of the refusals above left a section behind.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_abschnitte"), 0);

    ASSERT_TRUE(k::abschnitt_speichern(v, 1, verlauf, verdichtung, gelesen, {}));
    // The summary is also stored as a message of its own, extended by the range it covers.
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE rolle='zusammenfassung'"),
              "Es ging um Zahlen.\n\nVerdichteter Abschnitt: Nachrichten 3–8. Originale bleiben "
              "im Themenarchiv; spätere Runden bleiben im Arbeitskontext.");
    EXPECT_EQ(a.text("SELECT von||'-'||bis||'|'||modell||'|'||length(quelle_hash) FROM "
                     "gedaechtnis_abschnitte"),
              "3-8|m|64");
    // The keys keep the order of the structure instead of being sorted, so the stored text can be
    // compared as a whole.
    EXPECT_EQ(
        a.text("SELECT inhalt FROM gedaechtnis_abschnitte"),
        R"({"zusammenfassung":"Es ging um Zahlen.","behandelteNachrichten":[3,4,5,6,7,8],"notizen":[{"art":"fakt","text":"Drei kam zuerst","belege":[3]}]})");
    // The section's reference is recorded with it: message 3 lies in 3–8 and is the evidence for
    // version 1 of memory 1.
    EXPECT_EQ(a.text("SELECT art||':'||erinnerung||':'||version FROM gedaechtnis_bezuege"),
              "abschnitt:1:1");
    // Condensing changes no statement, so the revision stays and analyses under way remain valid.
    EXPECT_EQ(revision(a), gelesen.revision);
    EXPECT_EQ(*k::verdichtet_bis(v, 1), 8);
    // Everything up to 8 is covered, and the summary message itself does not appear in the history
    // either.
    EXPECT_TRUE(k::gespraechsverlauf_laden(v, 1, std::nullopt, {})->empty());
    // The input still names 0 as the last condensed message, but it is 8 now. This keeps a range
    // from being condensed twice.
    EXPECT_EQ(k::abschnitt_speichern(v, 1, verlauf, verdichtung, gelesen, {}).error().text,
              k::kVerdichtungVeraltet);
}

// References say which versions of a memory a job or a section used. This test records them in
// each of the possible ways and then checks what remains when the memories are locked.
TEST(Bezuege, KontextLesenAkteUndAbgeleiteteBezuegeEinesAbschnitts) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m = nutzer(a, "Farbe blau.");
    ASSERT_TRUE(analysieren(a, m, {thema("Budget")}, {fakt("farbe", "blau", "Farbe blau")}));
    const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    // Written directly into the table, so no references are recorded for section 3.
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
        "VALUES(3,1," +
        std::to_string(m) + "," + std::to_string(m) + ",'{}','','',0)");
    const auto zeilen = *k::erinnerungen_des_themas(v, 1);
    // Nothing recorded for the section: it rests on the memory whose evidence it covers.
    auto bedarf = *k::pruefbedarf_ermitteln(v, 1, "abschnitt", 3, zeilen);
    EXPECT_EQ(bedarf["bezugErfasst"], true);
    EXPECT_EQ(bedarf["noetig"], false);
    EXPECT_EQ(bedarf["hinweis"], k::kPruefbedarfHinweis);
    a.sql("UPDATE gedaechtnis_abschnitte SET gesperrt=1");
    // Nothing is derived from a locked section, so it counts as having no references.
    EXPECT_EQ((*k::pruefbedarf_ermitteln(v, 1, "abschnitt", 3, zeilen))["bezugErfasst"], false);
    a.sql("UPDATE gedaechtnis_abschnitte SET gesperrt=0");
    // From here on the section has a recorded reference, which the job takes over through its
    // context below.
    ASSERT_TRUE(k::bezuege_erfassen(v, 1, "abschnitt", 3, zeilen));

    EXPECT_FALSE(k::kontextbezuege_erfassen(v, 1, job, "{kein json"));
    const auto fremd = *gespraech_anlegen(a.db, "Anders", 1);
    // The job belongs to conversation 1 and cannot record references for another one.
    EXPECT_EQ(k::kontextbezuege_erfassen(v, fremd, job, "{}").error().text, k::kBezugFremd);
    EXPECT_EQ(k::bezuege_erfassen(v, 1, "wiedervorlage", 1, json::array()).error().text,
              k::kBezugUnbekannt);
    // A section in the context brings its own references along.
    ASSERT_TRUE(
        k::kontextbezuege_erfassen(v, 1, job, R"({"gedaechtnis":[{"id":3,"inhalt":{}}]}  )"));
    // The context named only section 3, no memory. The job's row therefore comes from the
    // references of that section.
    EXPECT_EQ(a.text("SELECT group_concat(art||':'||id) FROM gedaechtnis_bezuege ORDER BY art"),
              "abschnitt:3,arbeit:" + std::to_string(job));
    // The page comes back unchanged, and the reference it contains is already recorded, so no row
    // is added.
    const json seite{{"erinnerungen", json::array({{{"aussagen", zeilen}}})}};
    EXPECT_EQ(*k::aktenbezuege_erfassen(v, 1, job, seite), seite);
    // Version 99 is not among the rows of the topic. It is passed over without an error, and the
    // answer is still returned.
    const json gelesen{{"aussagen", json::array({{{"erinnerung", 1}, {"version", 99}}})}};
    EXPECT_EQ(*k::lesebezuege_erfassen(v, 1, job, gelesen), gelesen);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_bezuege"), 2);  // 99 is not shown

    // Locked memories vanish from the topic: one reason for all of them.
    a.sql("UPDATE gedaechtnis_erinnerungen SET gesperrt=1");
    bedarf = *k::pruefbedarf_ermitteln(v, 1, "arbeit", job, *k::erinnerungen_des_themas(v, 1));
    EXPECT_EQ(
        bedarf["gruende"],
        json::parse(
            R"([{"erinnerung":null,"grund":"Eine verwendete Quelle ist nicht mehr verfügbar oder diesem Thema zugeordnet."}])"));
    // A job without references needs no check, but bezugErfasst tells this apart from a job whose
    // references are all in order.
    const auto ohne = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    bedarf = *k::pruefbedarf_ermitteln(v, 1, "arbeit", ohne, zeilen);
    EXPECT_EQ(bedarf["noetig"], false);
    EXPECT_EQ(bedarf["bezugErfasst"], false);
}

// The topic file asks every item at once; each answer must be the one the item gets alone:
// recorded references in their order, then a section's derived ones, the same reasons.
TEST(Bezuege, AlleAufEinmalWieEinzeln) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Das Budget ist 5000 Euro.");
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget")},
                            {fakt("budget", "Budget 5000 Euro", "Budget ist 5000 Euro")}));
    const auto m2 = nutzer(a, "Farbe blau.");
    ASSERT_TRUE(analysieren(a, m2, {thema("Budget")}, {fakt("farbe", "blau", "Farbe blau")}));
    const auto m3 = nutzer(a, "Das Budget ist 7000 Euro.");
    ASSERT_TRUE(analysieren(a, m3, {thema("Budget")},
                            {fakt("budget", "Budget 7000 Euro", "Budget ist 7000 Euro")}));
    const auto job = *arbeit_einreihen(a.db, "chat", json::object(), 1);
    // Inserts a section over a range of messages, locked or not, without recording any references
    // for it.
    const auto abschnitt = [&](int id, std::int64_t von, std::int64_t bis, int gesperrt) {
        a.sql(
            "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,"
            "zeit,gesperrt) VALUES(" +
            std::to_string(id) + ",1," + std::to_string(von) + "," + std::to_string(bis) +
            ",'{}','','',0," + std::to_string(gesperrt) + ")");
    };
    // Section 3 covers the evidence of both memories and section 4 only that of the contradiction.
    // Section 5 locks m2, which hides memory 2 even though the open section 3 covers the same
    // message.
    abschnitt(3, m1, m2, 0);
    abschnitt(4, m3, m3, 0);
    abschnitt(5, m2, m2, 1);
    // Writes the row directly, because the regular way would not accept versions or memories that
    // the topic does not show.
    const auto bezug = [&](std::string_view art, std::int64_t id, int erinnerung, int version) {
        a.sql("INSERT INTO gedaechtnis_bezuege VALUES('" + std::string(art) + "'," +
              std::to_string(id) + ",1," + std::to_string(erinnerung) + "," +
              std::to_string(version) + ")");
    };
    bezug("arbeit", job, 2, 42);  // its evidence lies in a locked section
    bezug("arbeit", job, 99, 1);  // a memory the topic never had
    bezug("arbeit", job, 1, 1);
    bezug("abschnitt", 3, 2, 2);
    bezug("wiedervorlage", 7, 1, 1);
    // A later version from the same evidence: a section's derived reference stays the earliest.
    a.sql(
        "INSERT INTO gedaechtnis_versionen(erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "SELECT 1,9,text,beleg,zitat,quelle,9 FROM gedaechtnis_versionen WHERE erinnerung=1 "
        "ORDER BY id LIMIT 1");
    const auto zeilen = *k::erinnerungen_des_themas(v, 1);
    // Built once from the rows and used for all items, in the joint call as well as in the single
    // ones.
    const k::Themenzeilen index(zeilen);
    // Section 6 and job 12345 do not exist, and section 3 appears twice. Answers are matched by
    // position, so each entry needs its own, including the unknown and the repeated ones.
    const std::vector<k::Pruefgegenstand> gegenstaende{
        {"abschnitt", 3}, {"arbeit", job},      {"abschnitt", 4},   {"abschnitt", 5},
        {"abschnitt", 6}, {"wiedervorlage", 7}, {"arbeit", 12'345}, {"abschnitt", 3}};
    const auto alle = k::pruefbedarf_fuer_alle(v, 1, gegenstaende, index);
    ASSERT_TRUE(alle) << alle.error().text;
    ASSERT_EQ(alle->size(), gegenstaende.size());
    std::size_t noetig = 0;
    for (std::size_t i = 0; i < gegenstaende.size(); ++i) {
        const auto& g = gegenstaende[i];
        // The single call serves as the measure, so both ways have to be changed together.
        EXPECT_EQ((*alle)[i], *k::pruefbedarf_ermitteln(v, 1, g.art, g.id, index))
            << g.art << " " << g.id;
        noetig += (*alle)[i]["noetig"] == true;
    }
    // The fixture reaches the reasons: the job's open conflict and its two memories the topic no
    // longer shows, listed once.
    EXPECT_GE(noetig, 3u);
    EXPECT_EQ((*alle)[1]["gruende"].size(), 2u);
}

// Rules may rewrite the loaded history before it is handed out, and a lock on a section counts as
// a change to the memory.
TEST(Abschnitte, VerlaufsregelnUndSperren) {
    Ablage a;
    auto& v = a.db.verbindung;
    ASSERT_TRUE(nachricht_einfuegen(a.db, "nutzer", "Hallo", 1));
    // The rule works on the list in place. It changes only what is returned, not the stored
    // message.
    const std::array<k::Verlaufsregel, 1> regeln{
        [](std::vector<k::Verlaufsnachricht>& liste) -> k::Ergebnis<void> {
            for (auto& n : liste) n.text = "ausgeblendet";
            return {};
        }};
    EXPECT_EQ((*k::gespraechsverlauf_laden(v, 1, 1, regeln))[0]["text"], "ausgeblendet");
    // Section 5 has a row but is also listed as removed, while section 6 has no row at all. The
    // two are refused with different errors.
    a.sql(
        "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,zeit) "
        "VALUES(4,1,1,1,'{}','','',0),(5,1,2,2,'{}','','',0);"
        "INSERT INTO gedaechtnis_entfernt VALUES('abschnitt',5)");
    // Setting the same lock again is accepted and still raises the revision, which makes 2 after
    // two calls.
    ASSERT_TRUE(k::abschnitt_sperren(v, 4, true));
    ASSERT_TRUE(k::abschnitt_sperren(v, 4, true));
    EXPECT_EQ(revision(a), 2);
    EXPECT_EQ(k::abschnitt_sperren(v, 5, false).error().text, k::kAbschnittBereinigt);
    EXPECT_EQ(k::abschnitt_sperren(v, 6, false).error().text, k::kAbschnittFehlt);
    // The refused calls did not move the revision.
    EXPECT_EQ(revision(a), 2);
}

// A model step writes the history's messages itself; their text must stay the bytes of their
// JSON objects, whatever the text holds.
TEST(Abschnitte, NachrichtGeschriebenWieIhrJson) {
    // The cases cover negative and the largest 64-bit numbers, an empty text, characters that JSON
    // has to escape, control characters and text outside ASCII. In the last one the literal is
    // split, because in one piece the b would be read as another digit of \x80.
    const std::vector<k::Verlaufsnachricht> faelle{
        {1, "nutzer", "Hallo", 5},
        {-7, "assistent", "", 0},
        {9'223'372'036'854'775'807, "briefing", "\"Zitat\" \\ / </script>", -1},
        {2, "thema", "Zeile\nTab\t\x01\x1f Ende", 3},
        {3, "wiedervorlagen", "Größe 🙂 İ", 4},
        // Broken UTF-8 from the store: a lone continuation byte and a cut sequence.
        {4, "nutzer", std::string("a\x80") + "b\xc3", 5},
    };
    for (const auto& n : faelle) {
        // The text starts with a bracket to show that the writer appends and leaves what is
        // already there.
        std::string geschrieben = "[";
        k::nachricht_schreiben(geschrieben, n);
        EXPECT_EQ(geschrieben, "[" + core::json::dump(k::nachricht_als_json(n))) << n.text;
    }
}

// An object is identified by its place and its content, so storing it again returns the existing
// id instead of a second row.
TEST(Objekte, GleicherWertAmGleichenOrtGleicheId) {
    Ablage a;
    auto& v = a.db.verbindung;
    const json wert{{"z", "Grüße"}, {"a", 1}};
    const auto eins = *k::objekt_speichern(v, 1, 7, 0, wert);
    // A different conversation does not make it a new object; the row keeps conversation 1 from
    // the first call.
    EXPECT_EQ(*k::objekt_speichern(v, 2, 7, 0, wert), eins);
    // The same value at a different place, or a different value at the same place, gets an id of
    // its own.
    EXPECT_NE(*k::objekt_speichern(v, 1, 7, 1, wert), eins);
    EXPECT_NE(*k::objekt_speichern(v, 1, 7, 0, json{{"a", 2}}), eins);
    // The content is stored with sorted keys, so a comes before z although it was given second,
    // and with its umlauts unescaped.
    EXPECT_EQ(a.text("SELECT inhalt||'|'||gespraech FROM gedaechtnis_objekte WHERE id=" +
                     std::to_string(eins)),
              R"({"a":1,"z":"Grüße"}|1)");
    // The hash is taken over exactly the stored text. A different key order or escaping would
    // change it, and equal values would no longer be recognised.
    EXPECT_EQ(a.text("SELECT hash FROM gedaechtnis_objekte WHERE id=" + std::to_string(eins)),
              core::sha256_hex(R"({"a":1,"z":"Grüße"})"));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
