/*
 * Checks the memory tools on two levels. Some tests call the family's `koerper` directly with the
 * context of a job, others let whole job cycles run while a fake model server dictates which tool
 * the model asks for. The direct tests compare the returned JSON or error text and then count the
 * rows of `gedaechtnis_bezuege`, where a read leaves its trace. The cycle tests look at the job's
 * status and at `aktionen`, where a row with status 'freigabe' is a step waiting for the user.
 * Data has to be in the database before the job is created and run, because the tools read it from
 * there.
 */
#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/themenakte.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "mitarbeiter/verteiler/eigene_werkzeuge.hpp"
#include "mitarbeiter/verteiler/werkzeugbestand.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::schritt;
using test::Werkstatt;

// Pins both the order and the size of the descriptions: the loop collects names as the catalogue
// yields them, and the vectors are compared element by element. `size()` counts bytes, so an
// umlaut in UTF-8 adds two, and changing a description means changing its number here.
TEST(Gedaechtniswerkzeuge, ImKatalogInIhrerReihenfolge) {
    std::vector<std::pair<std::string, std::size_t>> ist;
    for (const auto& d : werkzeugkatalog(werkzeugregister())) {
        const auto name = d["name"].get<std::string>();
        if (name == "gedaechtnis.akte" || name == "gedaechtnis.aufbewahrung" ||
            name == "gedaechtnis.pruefen" || name == "gedaechtnis.suchen" ||
            name == "gedaechtnis.lesen" || name == "gedaechtnis.verdichten") {
            ist.emplace_back(name, d["beschreibung"].get<std::string>().size());
            // A closed schema: an argument the tool does not declare is not valid for it.
            EXPECT_EQ(d["schema"]["additionalProperties"], false) << name;
        }
    }
    EXPECT_EQ(ist,
              (std::vector<std::pair<std::string, std::size_t>>{{"gedaechtnis.akte", 362},
                                                                {"gedaechtnis.aufbewahrung", 260},
                                                                {"gedaechtnis.pruefen", 275},
                                                                {"gedaechtnis.suchen", 208},
                                                                {"gedaechtnis.lesen", 295},
                                                                {"gedaechtnis.verdichten", 163}}));
}

// Runs the bodies without a model or a cycle, so the errors compared here are those of the tools
// themselves.
TEST(Gedaechtniswerkzeuge, KoerperLesenUndVermerken) {
    Werkstatt w;
    // Longer than one page of `gedaechtnis.lesen`, which the last check of this test relies on.
    const auto m = *nachricht_einfuegen(w.ablage.db, "nutzer", std::string(7'000, 'x'), w.uhr);
    const auto job = w.chat("Was war das?");
    json inhalt = w.inhalt(job);
    // The context works on `inhalt` itself, so `inhalt` must outlive it.
    auto k = w.kontext(job, inhalt);
    const auto familie = gedaechtnis_familie();
    struct Fall {
        std::string name;
        json argumente;
        // The value "-" stands for a failure whose text is left open.
        std::string fehler;  // empty: success
    };
    // A search question that is too short and one that is not a string fail with the same text.
    // For `gedaechtnis.pruefen`, a missing id, the string "77", 7.5 and 9223372036854775808 all
    // count as no id; the last is 2^63, one above the largest signed 64-bit value, and must not
    // wrap to a negative id. The integer 77 is well formed but names no memory, so it fails later.
    // Compaction fails because no model was connected to this Werkstatt.
    const std::vector<Fall> faelle{
        {"gedaechtnis.suchen", {{"frage", "ab"}}, std::string(kSuchfrageLaenge)},
        {"gedaechtnis.suchen", {{"frage", "Budget"}}, ""},
        {"gedaechtnis.lesen", {{"nachricht", m}}, ""},
        {"gedaechtnis.aufbewahrung", json::object(), ""},
        {"gedaechtnis.akte", {{"nach", 0}, {"arbeitsStart", 0}}, ""},
        {"gedaechtnis.pruefen", json::object(), std::string(kontext::kErinnerungsIdFehlt)},
        {"gedaechtnis.pruefen", {{"id", "77"}}, std::string(kontext::kErinnerungsIdFehlt)},
        {"gedaechtnis.pruefen", {{"id", 7.5}}, std::string(kontext::kErinnerungsIdFehlt)},
        {"gedaechtnis.pruefen",
         {{"id", 9223372036854775808ULL}},
         std::string(kontext::kErinnerungsIdFehlt)},
        {"gedaechtnis.suchen", {{"frage", 5}}, std::string(kSuchfrageLaenge)},
        {"gedaechtnis.pruefen", {{"id", 77}}, "-"},
        {"gedaechtnis.verdichten", json::object(), std::string(kKeineKi)},
    };
    for (const auto& f : faelle) {
        // One context serves all cases in turn, so a failed call must leave it usable for the
        // next.
        auto r = familie.koerper(k, f.name, f.argumente);
        if (f.fehler.empty()) {
            ASSERT_TRUE(r) << f.name << ": " << r.error().text;
            EXPECT_TRUE(r->is_object()) << f.name;
        } else {
            ASSERT_FALSE(r) << f.name;
            if (f.fehler != "-") {
                EXPECT_EQ(r.error().text, f.fehler) << f.name;
            }
        }
    }
    // Of the 7000 characters the first page covers offsets 0 to 2999, and `weiterAb` names 3000 as
    // the place to read on.
    auto seite = familie.koerper(k, "gedaechtnis.lesen", {{"nachricht", m}});
    ASSERT_TRUE(seite);
    EXPECT_EQ((*seite)["weiterAb"], 3000);
}

// 21 memories of thread 1 in the topic of conversation 1, each with one statement.
void erinnerungen_anlegen(test::Ablage& a, std::int64_t beleg) {
    // Memory i gets version id i, so a version number in the references also tells which memory
    // was seen. 21 entries are one more than a page of 20, which leaves exactly one for the second
    // page. They share the message `beleg` as their evidence.
    std::string sql = "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Budget');";
    for (int i = 1; i <= 21; ++i) {
        const auto n = std::to_string(i);
        sql +=
            "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
            "VALUES(" +
            n + ",1,1,'k" + n + "'," + n +
            ");INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,"
            "zeit) VALUES(" +
            n + "," + n + ",1,'Budget " + n + "'," + std::to_string(beleg) + ",'z','Nutzer',1);";
    }
    a.sql(sql);
}

// A page of the topic file records what the job saw on it, and nothing of the next page.
TEST(Gedaechtniswerkzeuge, AktenseiteVermerktNurIhreAussagen) {
    Werkstatt w;
    const auto m = *nachricht_einfuegen(w.ablage.db, "nutzer", "Budget 100.", w.uhr);
    erinnerungen_anlegen(w.ablage, m);
    const auto job = w.chat("Was steht in der Akte?");
    json inhalt = w.inhalt(job);
    auto k = w.kontext(job, inhalt);
    const auto familie = gedaechtnis_familie();
    auto seite = familie.koerper(k, "gedaechtnis.akte", json::object());
    ASSERT_TRUE(seite) << seite.error().text;
    EXPECT_EQ((*seite)["erinnerungen"].size(), 20u);
    EXPECT_EQ((*seite)["weiterNach"], 20);
    // Twenty rows with 20 as the highest version: memory 21 was not on the page and is not
    // recorded as seen.
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM gedaechtnis_bezuege"), 20);
    EXPECT_EQ(w.ablage.zahl("SELECT max(version) FROM gedaechtnis_bezuege"), 20);
    // `nach` is exclusive, so 20 continues with memory 21. With nothing behind it `weiterNach` is
    // null, and the one new reference makes 20 + 1 = 21 rows.
    auto weiter = familie.koerper(k, "gedaechtnis.akte", {{"nach", 20}});
    ASSERT_TRUE(weiter) << weiter.error().text;
    EXPECT_TRUE((*weiter)["weiterNach"].is_null());
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM gedaechtnis_bezuege"), 21);

    // A job of another conversation reads nothing into this one's references.
    w.ablage.sql("UPDATE arbeit SET gespraech=99 WHERE id=" + std::to_string(job));
    // `k` was built before the job's row moved to conversation 99, so the refusal has to come from
    // the stored job and not from what the context was created with.
    auto fremd = familie.koerper(k, "gedaechtnis.akte", json::object());
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().text, kontext::kBezugFremd);
}

// Through the job processing: the model asks for the topic file and gets its page as the tool's
// result, without an approval.
TEST(Gedaechtniswerkzeuge, AkteImAuftrag) {
    Werkstatt w;
    const auto m = *nachricht_einfuegen(w.ablage.db, "nutzer", "Budget 100.", w.uhr);
    erinnerungen_anlegen(w.ablage, m);
    agent::EinbettTestserver fake;
    // Counter and captured request are shared pointers because the handler copies its captures and
    // is not mutable; through the pointers it can still change what the test reads afterwards.
    auto n = std::make_shared<int>(0);
    auto zweite = std::make_shared<std::string>();
    fake.antworten([n, zweite](const json& a, httplib::Response& res) {
        // The second request is the one that carries the tool's result back to the model, so its
        // body is kept for the checks below.
        if (++*n == 2) *zweite = a.dump();
        const auto s = *n == 1 ? schritt("", "gedaechtnis.akte", {{"faden", 1}})
                               : schritt("Die Akte ist gelesen.");
        agent::EinbettTestserver::chat(s)(a, res);
    });
    w.modell_an(fake.basis());
    const auto job = w.chat("Was steht in der Akte?");
    // One cycle per model answer: the first ends with the tool call, the second with the closing
    // text.
    w.zyklus();
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM aktionen WHERE status='freigabe'"), 0);
    // Searched as plain text in the dumped request, without quotes around the name, so it is found
    // even where the tool's result is embedded as an escaped string.
    EXPECT_NE(zweite->find("weiterNach"), std::string::npos);
    EXPECT_NE(zweite->find(kontext::kAktenhinweis.substr(0, 30)), std::string::npos);
    // A lower bound, since the job may record references besides the 20 of the page.
    EXPECT_GE(w.ablage.zahl("SELECT count(*) FROM gedaechtnis_bezuege WHERE art='arbeit' AND id=" +
                            std::to_string(job)),
              20);
}

// In a chat job whose context is the user's message alone the compaction runs at once; once a
// tool's result entered the dialog it waits for the user's approval.
TEST(Gedaechtniswerkzeuge, VerdichtenNachFremdemInhaltMitKarte) {
    // With `nach_mail` set the model asks for a search first and for the compaction in its second
    // answer; otherwise the compaction is its first request. The foreign content here is a search
    // result.
    for (const bool nach_mail : {false, true}) {
        Werkstatt w;
        agent::EinbettTestserver fake;
        auto n = std::make_shared<int>(0);
        fake.antworten([n, nach_mail](const json& a, httplib::Response& res) {
            ++*n;
            std::string s;
            if (nach_mail && *n == 1)
                s = schritt("", "gedaechtnis.suchen", {{"frage", "Budget Atlas"}});
            else if (*n == (nach_mail ? 2 : 1))
                s = schritt("", "gedaechtnis.verdichten");
            else
                s = schritt("Fertig.");
            agent::EinbettTestserver::chat(s)(a, res);
        });
        w.modell_an(fake.basis());
        const auto job = w.chat("Such nach dem Budget und verdichte dann.");
        // Stops as soon as the job is no longer 'wartet'; the limit of four cycles ends the test
        // even if the job never gets that far.
        for (int i = 0; i < 4 && w.status(job) == "wartet"; ++i) w.zyklus();
        EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM aktionen WHERE status='freigabe' AND "
                                "werkzeug='gedaechtnis.verdichten'"),
                  nach_mail ? 1 : 0)
            << nach_mail;
        // In the other case the compaction is still waiting for approval, so a finished job is not
        // expected there.
        if (!nach_mail) {
            EXPECT_EQ(w.status(job), "erledigt");
        }
    }
}

// The reading tools run at once even after another tool's result in the same job.
TEST(Gedaechtniswerkzeuge, LesendOhneFreigabe) {
    Werkstatt w;
    agent::EinbettTestserver fake;
    auto n = std::make_shared<int>(0);
    // The first request is answered with the search, later ones with the closing text, so two
    // cycles finish the job unless an approval stops it.
    fake.antworten([n](const json& a, httplib::Response& res) {
        const auto s = ++*n == 1 ? schritt("", "gedaechtnis.suchen", {{"frage", "Budget Atlas"}})
                                 : schritt("Nichts gefunden.");
        agent::EinbettTestserver::chat(s)(a, res);
    });
    w.modell_an(fake.basis());
    const auto job = w.chat("Was war das Budget?");
    w.zyklus();
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM aktionen WHERE status='freigabe'"), 0);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
