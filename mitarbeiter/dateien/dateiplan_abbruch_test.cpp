#include "mitarbeiter/dateien/dateiplaene.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <limits>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include "dokument/testdata/zip_bauen.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/dateiwerkzeuge.hpp"
#include "mitarbeiter/dateien/testdata/test_dateiplaene.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "platform/systemfehler.hpp"
#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/kindumgebung.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/test_synczaehler.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace test;

// A process killed during a step leaves its entry "started"; reading the plan decides it from
// the folder, and the stage file of a copy goes.
TEST_F(Dateiplaene, EinAbgebrochenerSchrittWirdAusDemOrdnerEntschieden) {
    struct Fall {
        std::string name;
        bool bewegen;
        std::function<void(const std::string& id)> ordner;  // after the preview
        std::string status;
        std::string fehler;
        bool quelle_da, ziel_da;
    };
    const std::string unklar = "Unklarer Ausgang nach einem Abbruch: ";
    const std::vector<Fall> faelle = {
        {"Kopie mit Stufendatei", false,
         [&](const std::string& id) { datei(wurzel / (".kel-stage-" + id + "-0"), "Inh"); },
         "pending", "", true, false},
        {"Kopie fertig", false, [&](const std::string&) { datei(wurzel / "b.txt", "Inhalt"); },
         "completed", "", true, true},
        {"Kopie mit fremdem Ziel", false,
         [&](const std::string&) { datei(wurzel / "b.txt", "fremd"); }, "uncertain",
         unklar + "Die Zieldatei hat einen abweichenden Inhalt.", true, true},
        {"Verschiebung nicht begonnen", true, [](const std::string&) {}, "pending", "", true,
         false},
        {"Verschiebung mit beiden Namen", true,
         [&](const std::string&) { fs::create_hard_link(wurzel / "a.txt", wurzel / "b.txt"); },
         "completed", "", false, true},
        {"Verschiebung fertig", true,
         [&](const std::string&) { fs::rename(wurzel / "a.txt", wurzel / "b.txt"); }, "completed",
         "", false, true},
        {"Verschiebung ohne beide", true, [&](const std::string&) { fs::remove(wurzel / "a.txt"); },
         "uncertain", unklar + "Weder die Quelle noch das Ziel ist vorhanden.", false, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
        datei(wurzel / "a.txt", "Inhalt");
        const auto id = vorschau(
            json::array({f.bewegen ? verschieben("a.txt", "b.txt") : kopieren("a.txt", "b.txt")}));
        a.sql("UPDATE agent_file_plan_changes SET status='started' WHERE plan_id='" + id + "'");
        f.ordner(id);
        auto stand = rufen("files.status", {{"planId", id}});
        ASSERT_TRUE(stand) << stand.error().text;
        EXPECT_EQ(stati(id), std::vector<std::string>{f.status});
        EXPECT_EQ(plan(id)["changes"][0]["error"],
                  f.fehler.empty() ? json(nullptr) : json(f.fehler));
        EXPECT_EQ(plan(id)["changes"][0]["completedAt"].is_number(), f.status == "completed");
        EXPECT_EQ(fs::exists(wurzel / "a.txt"), f.quelle_da);
        EXPECT_EQ(fs::exists(wurzel / "b.txt"), f.ziel_da);
        EXPECT_FALSE(fs::exists(wurzel / (".kel-stage-" + id + "-0")));
        if (f.status == "pending") {
            ASSERT_TRUE(anwenden(id));
            EXPECT_EQ(stati(id), std::vector<std::string>{"completed"});
            EXPECT_EQ(lesen(wurzel / "b.txt"), "Inhalt");
        }
    }
}

// The child's half of the tests below: one batch applied (or undone) in this process, killed by
// SIGKILL right after the given step (or right before it); only run when the parent starts this
// program again with the order.
TEST(DateiplanKind, SchrittBisZumAbbruch) {
    const char* auftrag = std::getenv("KELVO_DATEIPLAN_KIND");
    if (auftrag == nullptr) GTEST_SKIP() << "nur als Kindprozess";
    std::istringstream ein(auftrag);
    std::string daten, wurzel, schritt, argumente;
    std::getline(ein, daten, '\n');
    std::getline(ein, wurzel, '\n');
    std::getline(ein, schritt, '\n');
    std::getline(ein, argumente, '\n');
    // Optionally a name swapped for another file right before the step.
    std::string vertauscht;
    std::getline(ein, vertauscht, '\n');
    // Optionally the tool ("files.apply_changes" when none) and "vor" to die before the step.
    std::string werkzeug, wann;
    std::getline(ein, werkzeug, '\n');
    std::getline(ein, wann, '\n');
    if (werkzeug.empty()) werkzeug = "files.apply_changes";
    auto db = mitarbeiter_db_oeffnen(daten);
    ASSERT_TRUE(db) << db.error();
    db->gespraech = 1;
    // The stop counter is the process's own: this one counts to where the approving one was.
    const auto args = json::parse(argumente);
    const auto generation =
        args[std::string(kFreigabeschluessel)]["cancelGeneration"].get<std::uint64_t>();
    while (abbruchgeneration_lesen(1) < generation) abbruchgeneration_erhoehen(1);
    platform::test::Dateiprotokoll protokoll(wurzel);
    if (wann == "vor")
        protokoll.vor_schritt(schritt, [] { std::raise(SIGKILL); });
    else
        protokoll.abbrechen_nach(schritt, 1);
    if (!vertauscht.empty())
        protokoll.vor_schritt(schritt, [&] { quelle_vertauschen(fs::path(wurzel) / vertauscht); });
    auto r = dateiwerkzeug_ausfuehren(*db, daten, werkzeug, args);
    // The batch went past the step it should have died after.
    std::fprintf(stderr, "%s\n", r ? r->dump().c_str() : r.error().text.c_str());
    std::_Exit(3);
}

// A process killed inside a batch leaves all its entries "started"; reading the plan decides
// each from the folder (a new name made counts, a copy's stage file goes), and what was not
// begun runs on the next approval.
TEST_F(Dateiplaene, EinImAbschnittGetoeteterProzessWirdAusDemOrdnerFortgesetzt) {
    struct Fall {
        std::string schritt;  // the child dies right after it
        std::vector<std::string> entschieden;
    };
    const std::vector<Fall> faelle = {
        {"rename q0 z0", {"completed", "pending", "pending"}},
        {"rename q1 z1", {"completed", "completed", "pending"}},
        {"fsync .kel-stage-$-2", {"completed", "completed", "pending"}},
        {"link .kel-stage-$-2 kk", {"completed", "completed", "completed"}},
        {"fsync .", {"completed", "completed", "completed"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.schritt);
        const auto id = zwei_verschiebungen_und_eine_kopie("");
        auto schritt = f.schritt;
        if (const auto p = schritt.find('$'); p != std::string::npos) schritt.replace(p, 1, id);
        const auto args = freigegeben("files.apply_changes", {{"planId", id}});
        const platform::test::Kindumgebung umgebung(
            {{"KELVO_DATEIPLAN_KIND", a.ordner.pfad().string() + "\n" + wurzel.string() + "\n" +
                                          schritt + "\n" + args.dump()}});
        const int status =
            platform::test::test_als_kind("--gtest_filter=DateiplanKind.*", umgebung);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(stati(id), std::vector<std::string>(3, "started"));

        const auto stand = rufen("files.status", {{"planId", id}});
        ASSERT_TRUE(stand) << stand.error().text;
        EXPECT_EQ(stati(id), f.entschieden);
        for (const auto& e : fs::directory_iterator(wurzel))
            EXPECT_FALSE(e.path().filename().string().starts_with(".kel-stage-")) << e.path();
        ASSERT_TRUE(anwenden(id));
        EXPECT_EQ(stati(id), std::vector<std::string>(3, "completed"));
        EXPECT_FALSE(fs::exists(wurzel / "q0"));
        EXPECT_FALSE(fs::exists(wurzel / "q1"));
        EXPECT_EQ(lesen(wurzel / "z0"), "null");
        EXPECT_EQ(lesen(wurzel / "z1"), "eins");
        EXPECT_EQ(lesen(wurzel / "k"), "Kopie");
        EXPECT_EQ(lesen(wurzel / "kk"), "Kopie");
    }
}

// An undo killed inside its step leaves that entry "undo_started"; the next start, or the next
// undo card, decides it from the folder: a file already gone (a move's old name back) is undone, a
// move under both names loses the new one, an untouched one stays completed for the next undo.
// Nothing is lost or doubled, and the next undo finishes the plan.
TEST_F(Dateiplaene, EineImSchrittGetoeteteRuecknahmeWirdAusDemOrdnerEntschieden) {
    struct Fall {
        std::string schritt;
        bool vorher;      // the child dies right before the step instead of right after it
        bool beim_start;  // decided at the next start, else by the next undo card
        std::vector<std::string> abgebrochen, entschieden;
    };
    using V = std::vector<std::string>;
    const std::vector<Fall> faelle = {
        {"unlink kk", false, true, V{"completed", "completed", "undo_started"},
         V{"completed", "completed", "undone"}},
        {"link z1 q1", false, true, V{"completed", "undo_started", "undone"},
         V{"completed", "undone", "undone"}},
        {"unlink z1", false, false, V{"completed", "undo_started", "undone"},
         V{"completed", "undone", "undone"}},
        {"link z0 q0", true, false, V{"undo_started", "undone", "undone"},
         V{"completed", "undone", "undone"}},
        {"link z0 q0", true, true, V{"undo_started", "undone", "undone"},
         V{"completed", "undone", "undone"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.schritt + (f.vorher ? " (davor)" : "") +
                     (f.beim_start ? " / Start" : " / Karte"));
        const auto id = zwei_verschiebungen_und_eine_kopie("");
        ASSERT_TRUE(anwenden(id));
        const auto args = freigegeben("files.undo", {{"planId", id}});
        const platform::test::Kindumgebung umgebung(
            {{"KELVO_DATEIPLAN_KIND", a.ordner.pfad().string() + "\n" + wurzel.string() + "\n" +
                                          f.schritt + "\n" + args.dump() + "\n\nfiles.undo\n" +
                                          (f.vorher ? "vor" : "")}});
        const int status =
            platform::test::test_als_kind("--gtest_filter=DateiplanKind.*", umgebung);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(stati(id), f.abgebrochen);

        if (f.beim_start) {
            ASSERT_TRUE(dateiplaene_nach_neustart_entscheiden(a.db, a.ordner.pfad()));
            EXPECT_EQ(stati(id), f.entschieden);
        }
        // The next undo card shows what is left, and the undo finishes the plan.
        auto weiter = freigegeben("files.undo", {{"planId", id}});
        EXPECT_EQ(stati(id), f.entschieden);
        auto r = rufen("files.undo", weiter);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(stati(id), V(3, "undone"));
        EXPECT_EQ(lesen(wurzel / "q0"), "null");
        EXPECT_EQ(lesen(wurzel / "q1"), "eins");
        EXPECT_EQ(lesen(wurzel / "k"), "Kopie");
        for (const auto* weg : {"z0", "z1", "kk"}) EXPECT_FALSE(fs::exists(wurzel / weg)) << weg;
    }
}

// A source swapped or written between its last check and its rename is renamed back: the move
// fails as for a source changed since the preview, and only when its old name was taken meanwhile
// do both names stay, unclear. Killed in between, the next start finds a foreign file at the
// destination and leaves it unclear; no file is lost.
TEST_F(Dateiplaene, EineNachDerPruefungVertauschteQuelleWirdZurueckbenannt) {
    const std::string geaendert =
        "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.";
    struct Fall {
        std::string name;
        std::function<void()> vor_dem_umbenennen;
        std::function<void()> vor_dem_zurueckbenennen;  // none: nothing
        std::string status;
        std::string fehler;
        std::string quelle;  // what a.txt then holds; empty: it is gone
        std::string ziel;    // the same for b.txt
    };
    const std::vector<Fall> faelle = {
        {"vertauscht", [&] { quelle_vertauschen(wurzel / "a.txt"); }, nullptr, "failed", geaendert,
         "fremd", ""},
        {"beschrieben", [&] { std::ofstream(wurzel / "a.txt", std::ios::app) << "!"; }, nullptr,
         "failed", geaendert, "Inhalt!", ""},
        {"alter Name besetzt", [&] { quelle_vertauschen(wurzel / "a.txt"); },
         [&] { datei(wurzel / "a.txt", "neu"); }, "uncertain",
         "Unklarer Ausgang: Beide Dateinamen bleiben erhalten. " + geaendert, "neu", "fremd"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
        datei(wurzel / "a.txt", "Inhalt");
        datei(wurzel / "c.txt", "zwei");
        const auto id =
            vorschau(json::array({verschieben("a.txt", "b.txt"), verschieben("c.txt", "d.txt")}));
        {
            platform::test::Dateiprotokoll protokoll(wurzel);
            protokoll.vor_schritt("rename a.txt b.txt", f.vor_dem_umbenennen);
            if (f.vor_dem_zurueckbenennen)
                protokoll.vor_schritt("rename b.txt a.txt", f.vor_dem_zurueckbenennen);
            ASSERT_TRUE(anwenden(id));
        }
        EXPECT_EQ(stati(id).at(0), f.status);
        EXPECT_EQ(plan(id)["changes"][0]["error"], f.fehler);
        // An unclear outcome ends the batch; a failed one does not.
        EXPECT_EQ(stati(id).at(1), f.status == "failed" ? "completed" : "pending");
        EXPECT_EQ(fs::exists(wurzel / "a.txt") ? lesen(wurzel / "a.txt") : "", f.quelle);
        EXPECT_EQ(fs::exists(wurzel / "b.txt") ? lesen(wurzel / "b.txt") : "", f.ziel);
        if (f.name != "beschrieben") {
            EXPECT_EQ(lesen(wurzel / "a.txt.alt"), "Inhalt");
        }
    }

    // Killed right after renaming the swapped file.
    for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
    datei(wurzel / "a.txt", "Inhalt");
    const auto id = vorschau(json::array({verschieben("a.txt", "b.txt")}));
    const auto args = freigegeben("files.apply_changes", {{"planId", id}});
    const platform::test::Kindumgebung umgebung(
        {{"KELVO_DATEIPLAN_KIND", a.ordner.pfad().string() + "\n" + wurzel.string() +
                                      "\nrename a.txt b.txt\n" + args.dump() + "\na.txt"}});
    const int status = platform::test::test_als_kind("--gtest_filter=DateiplanKind.*", umgebung);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(rufen("files.status", {{"planId", id}}));
    EXPECT_EQ(stati(id), std::vector<std::string>{"uncertain"});
    EXPECT_EQ(plan(id)["changes"][0]["error"],
              "Unklarer Ausgang nach einem Abbruch: Die Zieldatei hat einen abweichenden Inhalt.");
    EXPECT_EQ(lesen(wurzel / "b.txt"), "fremd");
    EXPECT_EQ(lesen(wurzel / "a.txt.alt"), "Inhalt");
}

// A power loss right after a batch: an outcome write left to the next synced one is gone with the
// log's unsynced end, and the next start decides each entry left "started" from the folders,
// which were synced before. Every entry then holds the outcome the batch reported; one that the
// folders would tell otherwise (a failed move looks as if it was never begun) was written durable.
TEST_F(Dateiplaene, NachEinemStromausfallGiltDerGemeldeteAusgang) {
    struct Fall {
        std::string name;
        std::vector<std::string> scheitern;  // the steps that fail with EXDEV
        bool vom_ordner_entschieden;
    };
    const std::vector<Fall> faelle = {
        {"alles erledigt", {}, true},
        {"eine Verschiebung scheitert", {"rename q1 neu/z1", "link q1 neu/z1"}, false},
    };
    const auto zustaende = [](store::Verbindung& v, const std::string& id) {
        auto a = v.vorbereiten_einmalig(
            "SELECT json_group_array(json_array(status,error)) FROM (SELECT status,error FROM "
            "agent_file_plan_changes WHERE plan_id='" +
            id + "' ORDER BY entry_index)");
        EXPECT_TRUE(a);
        auto t = a->erste([](const store::Zeile& z) { return z.text(0); });
        EXPECT_TRUE(t && *t);
        return json::parse(**t);
    };
    store::test::synczaehler_einschalten();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto id = zwei_verschiebungen_und_eine_kopie("neu/");
        const auto args = freigegeben("files.apply_changes", {{"planId", id}});
        // From here on the database files keep what a power loss would leave of them.
        store::test::stromausfall_verfolgen();
        auto db = mitarbeiter_db_oeffnen(a.ordner.pfad());
        ASSERT_TRUE(db) << db.error();
        {
            platform::test::Dateiprotokoll protokoll(wurzel);
            for (const auto& schritt : f.scheitern) protokoll.scheitern_lassen(schritt, EXDEV);
            auto r = dateiwerkzeug_ausfuehren(*db, a.ordner.pfad(), "files.apply_changes", args);
            ASSERT_TRUE(r) << r.error().text;
        }
        const auto gemeldet = zustaende(a.db.verbindung, id);
        platform::test::Testordner danach;
        store::test::stromausfall_abbild(danach.pfad());
        auto neu = mitarbeiter_db_oeffnen(danach.pfad());
        ASSERT_TRUE(neu) << neu.error();
        EXPECT_EQ(zustaende(neu->verbindung, id) ==
                      json::parse(R"([["started",null],["started",null],["started",null]])"),
                  f.vom_ordner_entschieden);
        ASSERT_TRUE(dateiplaene_nach_neustart_entscheiden(*neu, danach.pfad()));
        EXPECT_EQ(zustaende(neu->verbindung, id), gemeldet);
    }
}

// What a killed process left is decided at the next start, also for a plan stored before its
// entries had rows of their own (its whole state in the header's text); such a plan opens and
// goes on as before.
TEST_F(Dateiplaene, EinPlanInDerFrueherenFormWirdGelesenUndBeimStartEntschieden) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "c.txt", "zwei");
    const auto id =
        vorschau(json::array({verschieben("a.txt", "b.txt"), kopieren("c.txt", "d.txt")}));
    // The form a plan had: everything in one text, here with a move cut off after its link.
    auto frueher = plan(id);
    frueher["changes"][0]["status"] = "started";
    fs::create_hard_link(wurzel / "a.txt", wurzel / "b.txt");
    a.sql("DELETE FROM agent_file_plan_changes");
    a.sql("UPDATE agent_file_plans SET payload='" + frueher.dump() + "'");
    ASSERT_TRUE(dateiplaene_nach_neustart_entscheiden(a.db, a.ordner.pfad()));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "pending"}));
    EXPECT_FALSE(fs::exists(wurzel / "a.txt"));
    EXPECT_EQ(lesen(wurzel / "b.txt"), "eins");
    EXPECT_EQ(json::parse(a.text("SELECT payload FROM agent_file_plans"))["changes"],
              json::array());

    // A plan in that form with nothing cut off opens on its first use.
    frueher = plan(id);
    a.sql("DELETE FROM agent_file_plan_changes");
    a.sql("UPDATE agent_file_plans SET payload='" + frueher.dump() + "'");
    auto verlauf = rufen("files.history", json::object());
    ASSERT_TRUE(verlauf) << verlauf.error().text;
    EXPECT_EQ((*verlauf)["plans"][0]["counts"]["pending"], 1);
    ASSERT_TRUE(anwenden(id));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "completed"}));
    EXPECT_EQ(lesen(wurzel / "d.txt"), "zwei");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_plan_changes"), 2);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
