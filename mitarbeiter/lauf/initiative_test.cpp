/*
 * Checks the summary of a job's actions, the offers drawn from memory entries, and the saving of
 * an answer that may carry one such offer or a settings question, comparing the exact German text
 * that comes out. Jobs are mostly queued through `arbeit_einreihen` and their actions written
 * straight into the table, so no tool has to run. Stored answers are then read back from
 * `nachrichten` by job id. The time is an argument, which lets a test jump days ahead. Steps
 * within one test share a store and build on the rows left by earlier steps, so their order
 * matters.
 */
#include "mitarbeiter/lauf/initiative.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/chateingang/testdata/test_regellage.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/testdata/test_gedaechtnis.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// One row for `aktionen`. An empty `ergebnis` is stored as SQL NULL, which the summary must tell
// apart from a stored result that confirms nothing.
struct Aktion {
    std::string werkzeug, status;
    std::optional<std::string> ergebnis;
};

// Queues a chat job and inserts its actions one by one, so the row order is the list order. The
// values are pasted between single quotes, so tool names, states and results must not contain one.
// All actions belong to conversation 1 and carry the time 1.
std::int64_t job_mit(test::Ablage& a, const std::vector<Aktion>& aktionen,
                     const json& inhalt = {{"text", "Bitte erledigen"}}) {
    const auto job = *arbeit_einreihen(a.db, "chat", inhalt, 1);
    for (const auto& x : aktionen)
        a.sql(
            "INSERT INTO aktionen(arbeit,gespraech,werkzeug,argumente,status,ergebnis,zeit) "
            "VALUES(" +
            std::to_string(job) + ",1,'" + x.werkzeug + "','{}','" + x.status + "'," +
            (x.ergebnis ? "'" + *x.ergebnis + "'" : std::string("NULL")) + ",1)");
    return job;
}

TEST(Initiative, AktionszusammenfassungNachDenAktionen) {
    // What this result proves depends on the tool: it confirms `mail.senden`, but `auftrag.merken`
    // counts as stored only with `"gespeichert":true`.
    const std::string ok = R"({"ok":true})";
    struct Fall {
        std::vector<Aktion> aktionen;
        std::string text;
    };
    // The wording follows the mix of actions. Reads and results marked `readOnly` are no change.
    // Two sends are counted ("2 E-Mails"), but a send and a move share the general sentence, and
    // an open approval turns that into "Ein Teil ist erledigt". A finished action whose result is
    // NULL or not JSON is reported as unconfirmed, not as done. For two results of plan `p` the
    // later counts stand, 2 of 5 with 3 open, and are not added up to 3 of 5.
    const std::vector<Fall> faelle{
        {{}, "Ich kann noch keine ausgeführte Änderung bestätigen."},
        {{{"mail.lesen", "erledigt", ok}, {"mail.senden", "erledigt", R"({"readOnly":true})"}},
         "Ich kann noch keine ausgeführte Änderung bestätigen."},
        {{{"mail.senden", "erledigt", ok}, {"mail.senden", "erledigt", ok}},
         "2 E-Mails wurden zum Versand übergeben."},
        {{{"mail.senden", "erledigt", ok}, {"mail.verschieben", "freigabe", std::nullopt}},
         "Die E-Mail wurde zum Versand übergeben. Für den offenen Schritt fehlt noch deine "
         "Antwort."},
        {{{"mail.senden", "erledigt", ok},
          {"mail.verschieben", "erledigt", ok},
          {"mail.entwurf", "freigabe", std::nullopt}},
         "Ein Teil ist erledigt. Für den offenen Schritt fehlt noch deine Antwort."},
        {{{"mail.senden", "erledigt", ok}, {"mail.verschieben", "erledigt", ok}},
         "Die Änderungen sind erledigt."},
        {{{"mail.senden", "erledigt", std::nullopt}},
         "Ob die Änderung ausgeführt wurde, kann ich noch nicht bestätigen."},
        {{{"auftrag.merken", "erledigt", ok}},
         "Ob die Änderung ausgeführt wurde, kann ich noch nicht bestätigen."},
        {{{"auftrag.merken", "erledigt", R"({"gespeichert":true})"}},
         "Die Arbeitsregel ist gespeichert."},
        {{{"mail.senden", "failed", R"({"failureKind":"validation","ausgefuehrt":false})"}},
         "Ich kann noch keine ausgeführte Änderung bestätigen."},
        {{{"files.undo", "erledigt", R"({"planId":"p","counts":{"undone":3,"completed":1}})"}},
         "3 Dateiänderung(en) sind zurückgenommen. 1 sind noch nicht zurückgenommen."},
        {{{"files.undo", "erledigt", R"({"counts":{"undone":3,"completed":0}})"}},
         "3 Dateiänderung(en) sind zurückgenommen."},
        {{{"files.apply_changes", "erledigt",
           R"({"planId":"p","counts":{"completed":1,"total":5,"pending":4}})"},
          {"files.apply_changes", "erledigt",
           R"({"planId":"p","counts":{"completed":2,"total":5,"pending":3}})"}},
         "2 von 5 Dateien sind bestätigt bearbeitet. 3 sind noch offen."},
        {{{"files.preview_changes", "erledigt", ok}},
         "Die Dateivorschau ist vorbereitet; die Dateiänderungen sind noch nicht ausgeführt."},
        {{{"computer.klicken", "erledigt", R"({"inputDelivered":true})"},
          {"mail.senden", "failed", R"({"fehler":"x"})"},
          {"mail.verschieben", "abgelehnt", std::nullopt},
          {"mail.entwurf", "laeuft", std::nullopt}},
         "Die freigegebene PC-Eingabe wurde an Windows übergeben. Das Ergebnis im Programm muss "
         "anschließend geprüft werden. Dabei hat etwas nicht geklappt. Die Fehlerdetails findest "
         "du beim Auftrag. Die Ausführung ist noch offen; ich warte auf die Bestätigung. Die "
         "Aktion hast du abgelehnt."},
        {{{"mail.ordner_anlegen", "erledigt", ok}, {"mail.ordner_anlegen", "erledigt", ok}},
         "Ich habe 2 Ordner angelegt."},
        {{{"mail.create_rule", "erledigt", ok}, {"mail.create_rule", "erledigt", ok}},
         "Die Posteingangsregel ist gespeichert."},
        {{{"desktop.print", "erledigt", ok}}, "Der Druckdialog ist geöffnet."},
        {{{"office.read_document", "erledigt", ok}},
         "Ich kann noch keine ausgeführte Änderung bestätigen."},
        {{{"mail.senden", "erledigt", "kein json"}},
         "Ob die Änderung ausgeführt wurde, kann ich noch nicht bestätigen."},
    };
    for (const auto& f : faelle) {
        // A new store for each row, so actions of an earlier case cannot leak into the next
        // summary.
        test::Ablage a;
        const auto job = job_mit(a, f.aktionen);
        auto t = aktionszusammenfassung_erstellen(a.db, job);
        // An error ends the whole table here, while a wrong text below lets the other rows run on.
        // The action count and the first tool name tell which row failed.
        ASSERT_TRUE(t) << t.error();
        EXPECT_EQ(*t, f.text) << f.aktionen.size() << " "
                              << (f.aktionen.empty() ? "" : f.aktionen[0].werkzeug);
    }
}

// Builds a memory entry in the shape the collector reads. `version` and `aktuell` may differ,
// which marks an entry whose version is not the current one.
json eintrag(std::int64_t erinnerung, std::int64_t version, std::int64_t aktuell,
             bool widerspruch = false, json pflege = json::object()) {
    return {{"erinnerung", erinnerung},
            {"version", version},
            {"aktuell", aktuell},
            {"widerspruch", widerspruch},
            {"pflege", std::move(pflege)}};
}

TEST(Initiative, GedaechtnisangeboteBesteZuerst) {
    const json quelle = {{"erneutPruefen", true}, {"referenz", {{"art", "crm"}}}};
    // Memory 9 is both contested and expired, and comes in three entries, two of them identical.
    // Memory 11 is contested but stands at version 110 with 111 current, and memory 12 asks for a
    // new check with a null reference; neither of these two appears among the expected offers.
    const json eintraege = json::array(
        {eintrag(5, 50, 50, false, quelle), eintrag(7, 70, 70, false, {{"zustand", "abgelaufen"}}),
         eintrag(9, 90, 90, true, {{"zustand", "abgelaufen"}}), eintrag(9, 91, 90),
         eintrag(9, 91, 90), eintrag(11, 110, 111, true),
         eintrag(12, 120, 120, false, {{"erneutPruefen", true}, {"referenz", nullptr}})});
    auto v = gedaechtnis_initiativen_sammeln(eintraege, {5, 7, 9, 11, 12});
    // Kind and id are compared as an ordered list, so the ranking is tested along with the choice:
    // contradiction, expiry, source, then topic care, which carries 0 instead of a memory id.
    // Memory 9 appears once, as a contradiction, although it has expired too.
    std::vector<std::pair<std::string, std::int64_t>> arten;
    for (const auto& x : v) arten.emplace_back(x.art, x.id);
    EXPECT_EQ(arten, (std::vector<std::pair<std::string, std::int64_t>>{
                         {"widerspruch", 9}, {"abgelaufen", 7}, {"quelle", 5}, {"pflege", 0}}));
    // Both versions of memory 9 are named, and version 91 only once although two entries carry it.
    EXPECT_EQ(v[0].daten["versionen"], json::array({90, 91}));
    EXPECT_EQ(
        v[0].frage,
        "Zu Erinnerung 9 liegen widersprüchliche Angaben vor. Soll ich die Belege vergleichen "
        "und dir die offene Entscheidung erklären?");
    EXPECT_EQ(v[2].frage,
              "Erinnerung 5: Die eingerichtete Quelle bestätigt die Angabe derzeit nicht "
              "verlässlich. Soll ich die Quelle lesend prüfen und den nächsten Klärungsschritt "
              "vorschlagen?");
    EXPECT_EQ(v[3].daten, 1);
    // Only memories that gave the impulse; two memories give no topic care.
    EXPECT_TRUE(gedaechtnis_initiativen_sammeln(eintraege, {}).empty());
    const json zwei = json::array({eintrag(1, 1, 1), eintrag(2, 2, 2, true)});
    v = gedaechtnis_initiativen_sammeln(zwei, {1, 2});
    // Must stop the test on a wrong size, since the next line reads the first element.
    ASSERT_EQ(v.size(), 1U);
    EXPECT_EQ(v[0].art, "widerspruch");
}

// A chat job of conversation 1 whose answer drew on memory 1, now contested.
struct Gespraech : test::Faeden {
    // Gives memory 1 a second version, id 3 with the text '200', and a conflict between version
    // ids 1 and 3. It relies on the base having created memory 1 and the message in `m1`, which
    // serves as the evidence.
    Gespraech() {
        sql("INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
            "VALUES(3,1,2,'200'," +
            std::to_string(m1) +
            ",'Budget 100','Nutzer',3);"
            "INSERT INTO gedaechtnis_konflikte(erinnerung,alt,neu,grund,zeit) "
            "VALUES(1,1,3,'abweichend',3);");
    }
    // Filters by role as well as job, so a user message tied to the same job cannot be picked up.
    std::string antwort(std::int64_t job) {
        return text("SELECT text FROM nachrichten WHERE rolle='assistent' AND arbeit=" +
                    std::to_string(job));
    }
};

TEST(Initiative, HoechstensEineInitiativeJeZustand) {
    Gespraech g;
    const auto eintraege = *kontext::erinnerungen_des_themas(g.db.verbindung, 1);
    // Guards the setup: if the topic's memories did not show the contradiction, the missing offer
    // below would look like an error in saving.
    ASSERT_TRUE(std::ranges::any_of(eintraege, [](const json& e) {
        return e["widerspruch"] == true;
    })) << eintraege;
    // Ten days in milliseconds, 864,000,000; the same number is expected as text in `meta` after
    // the first offer.
    const std::int64_t jetzt = 10 * 86'400'000LL;
    auto job = job_mit(g, {});
    // An answer of nothing but white space is replaced by the action summary. The job has no
    // actions, so that is the sentence about no confirmed change, followed by the offer.
    auto r = antwort_mit_initiative_speichern(g.db, job, "  \n ", {1}, jetzt);
    ASSERT_TRUE(r && *r) << (r ? "" : r.error().text);
    // Compared byte for byte. The keys stand as body, category, title because `nlohmann::json`
    // keeps object keys sorted by default.
    const std::string block =
        "\n\n```notices\n[{\"body\":\"Zu Erinnerung 1 liegen widersprüchliche Angaben vor. Soll "
        "ich die Belege vergleichen und dir die offene Entscheidung erklären?\",\"category\":"
        "\"question\",\"title\":\"Nächster Schritt\"}]\n```\n\n```vorschlaege\n[\"Vergleiche die "
        "Belege zu Erinnerung 1. Lass die gültige Angabe noch offen.\",\"Den Widerspruch zu "
        "Erinnerung 1 später klären.\"]\n```";
    EXPECT_EQ(g.antwort(job), "Ich kann noch keine ausgeführte Änderung bestätigen." + block);
    EXPECT_EQ(g.text("SELECT wert FROM meta WHERE id='initiativeZuletzt:1'"),
              std::to_string(jetzt));
    // The same state on another day offers nothing again.
    job = job_mit(g, {});
    ASSERT_TRUE(
        antwort_mit_initiative_speichern(g.db, job, "Gern.", {1}, jetzt + 3 * 86'400'000LL));
    EXPECT_EQ(g.antwort(job), "Gern.");
    // A new version changes the state: offered again.
    g.sql(
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(4,1,3,'300'," +
        std::to_string(g.m1) +
        ",'Budget 100','Nutzer',4);"
        "UPDATE gedaechtnis_konflikte SET neu=4;");
    struct Fall {
        std::string antwort;
        json inhalt;
        bool initiative;
    };
    // The order matters: the first three rows must yield no offer, or the new state would be used
    // up before the last row. They cover an answer that itself asks something, a "nein" in
    // capitals with spaces around it, and a "nicht jetzt" inside a sentence. The last row gets its
    // offer only 5 ms after the first one was stored, so a changed state does not have to wait for
    // another day.
    const std::vector<Fall> faelle{
        {"Wie meinst du das?", {{"text", "Budget"}}, false},
        {"Gern.", {{"text", "  NEIN "}}, false},
        {"Gern.", {{"text", "Das bitte nicht jetzt"}}, false},
        {"Gern.", {{"text", "Budget"}}, true},
    };
    for (const auto& f : faelle) {
        job = job_mit(g, {}, f.inhalt);
        ASSERT_TRUE(antwort_mit_initiative_speichern(g.db, job, f.antwort, {1}, jetzt + 5));
        // With an offer expected, the tail is taken from the stored text itself, so this only
        // proves that the answer still starts with "Gern."; the next check looks for the notice
        // block.
        EXPECT_EQ(g.antwort(job),
                  f.initiative ? f.antwort + g.antwort(job).substr(f.antwort.size()) : f.antwort)
            << f.inhalt;
        EXPECT_EQ(g.antwort(job).find("```notices") != std::string::npos, f.initiative) << f.inhalt;
    }
}

TEST(Initiative, SperrenUndFehler) {
    Gespraech g;
    const std::int64_t jetzt = 10 * 86'400'000LL;
    // A waiting approval anywhere in the conversation holds every initiative back.
    const auto wartend = job_mit(g, {{"mail.senden", "freigabe", std::nullopt}});
    auto job = job_mit(g, {});
    ASSERT_TRUE(antwort_mit_initiative_speichern(g.db, job, "Gern.", {1}, jetzt));
    EXPECT_EQ(g.antwort(job), "Gern.");
    // Settles the approval, so that the next missing offer can only come from the setting.
    g.sql("UPDATE aktionen SET status='abgelehnt' WHERE arbeit=" + std::to_string(wartend));
    // Proactive work switched off.
    auto e = *mitarbeiter_einstellungen_laden(g.db);
    // The rest of the record goes back as loaded. `aktiv` therefore stays the same, and the save
    // takes in no new items.
    e.proaktiv = false;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(g.db, g.ordner.pfad(), e));
    job = job_mit(g, {});
    ASSERT_TRUE(antwort_mit_initiative_speichern(g.db, job, "Gern.", {1}, jetzt));
    EXPECT_EQ(g.antwort(job), "Gern.");
    // Switched on again, because otherwise the setting could end the search for an offer before
    // the missing topic is noticed.
    e.proaktiv = true;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(g.db, g.ordner.pfad(), e));
    // A topic that cannot be read fails the whole answer: nothing of it stays.
    g.sql("DELETE FROM gespraech_themen");
    job = job_mit(g, {});
    auto r = antwort_mit_initiative_speichern(g.db, job, "Gern.", {1}, jetzt);
    ASSERT_FALSE(r);
    EXPECT_EQ(g.zahl("SELECT count(*) FROM nachrichten WHERE arbeit=" + std::to_string(job)), 0);
    // No mark is left by the failed save, nor by the two held back before it, so a blocked attempt
    // does not use up the offer.
    EXPECT_EQ(g.zahl("SELECT count(*) FROM meta WHERE id LIKE 'initiative%'"), 0);
}

TEST(Initiative, RueckfrageNurImRuhigenGespraech) {
    test::Ablage a;
    // Always has a question ready, whatever the store or conversation. If it is missing from an
    // answer, the saving code held it back.
    const Rueckfragewahl wahl =
        [](MitarbeiterDb&,
           std::int64_t) -> Ergebnis<std::optional<std::pair<std::string, std::string>>> {
        return std::pair<std::string, std::string>{"ton", "Soll ich kürzer antworten?"};
    };
    auto job = job_mit(a, {});
    // No memory ids are passed, so no memory offer competes with the settings question.
    ASSERT_TRUE(antwort_mit_initiative_speichern(a.db, job, "Gern.", {}, 5, wahl));
    const auto id = a.zahl("SELECT id FROM nachrichten WHERE arbeit=" + std::to_string(job));
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE id=" + std::to_string(id)),
              "Gern.\n\nSoll ich kürzer antworten?");
    // The question is logged against the message that carried it: area "ton", conversation 1, time
    // 5.
    EXPECT_EQ(a.text("SELECT bereich||':'||gespraech||':'||zeit FROM rueckfragen_fragen WHERE "
                     "nachricht=" +
                     std::to_string(id)),
              "ton:1:5");
    // Another open job of the conversation: no settings question.
    const auto anderer = job_mit(a, {});
    job = job_mit(a, {});
    ASSERT_TRUE(antwort_mit_initiative_speichern(a.db, job, "Gern.", {}, 6, wahl));
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE arbeit=" + std::to_string(job)), "Gern.");
    (void)anderer;
}

TEST(Initiative, AntwortEinmalOhneFreigabevorschlag) {
    test::Ablage a;
    auto job = arbeit_einreihen(a.db, "chat", json{{"text", "Hallo"}}, 1);
    ASSERT_TRUE(job);
    // The answer brings its own suggestions. The one that would word an approval is taken out, and
    // the block is written again with the remaining one.
    const std::string antwort =
        "Gern.\n```vorschlaege\n[\"Freigabe 5: Ja, bitte senden.\",\"Termin anlegen\"]\n```";
    auto r = antwort_mit_initiative_speichern(a.db, *job, antwort, {}, 7);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE arbeit=" + std::to_string(*job)),
              "Gern.\n```vorschlaege\n[\"Termin anlegen\"]\n```");
    // Once only; a finished or cancelled job stores nothing.
    r = antwort_mit_initiative_speichern(a.db, *job, "Noch mal", {}, 8);
    // Still true although nothing new is written: the first answer stands, and the count below
    // stays at 1.
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten WHERE arbeit=" + std::to_string(*job)), 1);
    ASSERT_TRUE(arbeit_status_setzen(a.db, *job, "abgebrochen"));
    // A job that was never answered, so the refusal below comes from its cancelled state and not
    // from an earlier answer.
    auto zu = arbeit_einreihen(a.db, "chat", json::object(), 1);
    ASSERT_TRUE(zu);
    ASSERT_TRUE(arbeit_status_setzen(a.db, *zu, "abgebrochen"));
    r = antwort_mit_initiative_speichern(a.db, *zu, "x", {}, 9);
    ASSERT_TRUE(r);
    // The outer result reports errors, the inner value whether the job has its answer; a cancelled
    // job is no error, just false.
    EXPECT_FALSE(*r);
}

// The summary of a remembered rule says that the job's mail now stays out of the topics, and
// only when the rule really covers it.
TEST(Initiative, ZusammenfassungNenntDenAusschlussEinerIgnorierregel) {
    test::Regellage l;
    l.regel(1, 1, "Solche Mails bitte nicht mehr beachten", l.mail("m1"));
    l.regel(2, 1, "Rechnungen lege ich immer im Ordner Buchhaltung ab", l.mail("m3"));
    // Both jobs stored a rule, but only the first rule is about ignoring mail. The spelled-out
    // `std::pair` fixes the element type, so the second entry can be a plain brace list.
    for (auto [job, text] :
         {std::pair{1, "Alles klar, solche E-Mails lasse ich künftig aus den Themen weg."},
          {2, "Die Arbeitsregel ist gespeichert."}}) {
        auto t = aktionszusammenfassung_erstellen(l.db, job);
        ASSERT_TRUE(t) << t.error();
        EXPECT_EQ(*t, text) << job;
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
