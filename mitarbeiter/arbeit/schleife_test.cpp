#include "mitarbeiter/arbeit/schleife.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/laufzeit/modell_einstellung.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/arbeit/befehle.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/sperrdatei.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace std::chrono_literals;

TEST(Zyklus, EreignisseHoechstensAlle30SekundenUndNurWennAktiv) {
    test::Ablage a;
    ASSERT_TRUE(store::store_oeffnen(a.ordner / "tarvex.db"));
    auto b = test::leserbetrieb(a.ordner.pfad());
    Zyklusuhren uhren;
    Mitarbeiterbetrieb betrieb;
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, b, 100'000, uhren, betrieb));
    EXPECT_EQ(uhren.letzte_aufnahme, 0);  // switched off
    Einstellungen e;
    e.aktiv = true;
    ASSERT_TRUE(meta_schreiben(a.db, "einstellungen", core::json::to_json(e)));
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, b, 100'000, uhren, betrieb));
    EXPECT_EQ(uhren.letzte_aufnahme, 100'000);
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, b, 129'999, uhren, betrieb));
    EXPECT_EQ(uhren.letzte_aufnahme, 100'000);
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, b, 130'000, uhren, betrieb));
    EXPECT_EQ(uhren.letzte_aufnahme, 130'000);
    // An unreadable record fails the cycle.
    ASSERT_TRUE(meta_schreiben(a.db, "einstellungen", "[1]"));
    EXPECT_FALSE(mitarbeiter_zyklus(a.db, b, 200'000, uhren, betrieb));
}

TEST(Zyklus, OhneVerarbeitungWirdKeineArbeitGenommen) {
    test::Ablage a;
    ASSERT_TRUE(arbeit_einreihen(a.db, "chat", nlohmann::json::object(), 1));
    auto b = test::leserbetrieb(a.ordner.pfad());
    Zyklusuhren uhren;
    Mitarbeiterbetrieb betrieb;
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, b, 10, uhren, betrieb));
    EXPECT_EQ(a.text("SELECT status FROM arbeit"), "wartet");

    // With processing: a failed job pauses the picking for 30 s; its failure is recorded with
    // the kind it arose with.
    int laeufe = 0;
    const Mitarbeiterfehler kaputt(Fehlerart::mailvorbereitung, "kaputt");
    betrieb.arbeitsgang.verarbeiten = [&](MitarbeiterDb&, const GewaehlteArbeit& g,
                                          std::int64_t) -> Ergebnis<void> {
        ++laeufe;
        EXPECT_EQ(g.art, "chat");
        return std::unexpected(kaputt);
    };
    std::vector<Mitarbeiterfehler> vermerkt;
    betrieb.arbeitsgang.fehler_vermerken = [&](MitarbeiterDb&, std::int64_t,
                                               const Mitarbeiterfehler& f,
                                               std::int64_t) { vermerkt.push_back(f); };
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, b, 10, uhren, betrieb));
    EXPECT_EQ(uhren.naechste_arbeit_ab, 30'010);
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='status'"), "kaputt");
    EXPECT_EQ(vermerkt, std::vector<Mitarbeiterfehler>{kaputt});
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, b, 30'009, uhren, betrieb));
    EXPECT_EQ(laeufe, 1);
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, b, 30'010, uhren, betrieb));
    EXPECT_EQ(laeufe, 2);
}

// A data directory with the co-worker on (`aktiv`, `proaktiv`, no briefing
// plan), the program's state with an empty model slot, and a cycle at a
// chosen time.
struct Zykluslage : test::Ablage {
    Zyklusuhren uhren;
    Mitarbeiterbetrieb betrieb;
    app::Betrieb anwendung = test::leserbetrieb(ordner.pfad());
    std::vector<std::int64_t> verarbeitet;

    Zykluslage() {
        EXPECT_TRUE(store::store_oeffnen(ordner / "tarvex.db"));
        Einstellungen e;
        e.aktiv = true;
        EXPECT_TRUE(meta_schreiben(db, "einstellungen", core::json::to_json(e)));
        anwendung.ki_anfragen = std::make_shared<std::atomic<std::uint64_t>>(0);
        anwendung.modell =
            std::make_shared<core::Gesperrt<std::shared_ptr<const app::KiVerbindung>>>();
        betrieb.anwendung = &anwendung;
        betrieb.arbeitsgang.verarbeiten = [this](MitarbeiterDb& d, const GewaehlteArbeit& g,
                                                 std::int64_t) -> Ergebnis<void> {
            verarbeitet.push_back(g.id);
            return arbeit_status_setzen(d, g.id, "erledigt");
        };
    }
    Ergebnis<void> zyklus(std::int64_t jetzt) {
        return mitarbeiter_zyklus(db, anwendung, jetzt, uhren, betrieb);
    }
    void modell_setzen() {
        auto platz = anwendung.modell->sperren();
        ASSERT_TRUE(platz);
        **platz = app::ki_verbindung_bauen({"http://127.0.0.1:9", "testmodell", false}, {});
    }
};

constexpr std::int64_t kTag = 86'400'000;
constexpr std::int64_t kStart = 20'000 * kTag + 5'000;

TEST(Zyklus, ImpulsEinenTagNachDemErstenLauf) {
    Zykluslage l;
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_EQ(l.text("SELECT wert FROM meta WHERE id='proaktiv'"), std::to_string(kStart));
    EXPECT_EQ(l.zahl("SELECT count(*) FROM arbeit"), 0);
    ASSERT_TRUE(l.zyklus(kStart + kTag - 1));
    EXPECT_EQ(l.zahl("SELECT count(*) FROM arbeit"), 0);
    // Cycles keep coming every 2 s, the timed pass only every 30 s.
    l.uhren.letzte_aufnahme = 0;
    l.betrieb.arbeitsgang.verarbeiten = nullptr;
    ASSERT_TRUE(l.zyklus(kStart + kTag));
    EXPECT_EQ(l.text("SELECT art||' '||gespraech||' '||zeit FROM arbeit"),
              "impuls 1 " + std::to_string(kStart + kTag));
    const auto inhalt = l.text("SELECT inhalt FROM arbeit");
    EXPECT_EQ(inhalt, R"({"anlass":")" + std::string(kImpulsAnlass) + "\"}");
    EXPECT_EQ(kImpulsAnlass.size(), 239u);
    EXPECT_EQ(l.text("SELECT wert FROM meta WHERE id='proaktiv'"), std::to_string(kStart + kTag));
    ASSERT_TRUE(l.zyklus(kStart + kTag + 30'000));
    EXPECT_EQ(l.zahl("SELECT count(*) FROM arbeit"), 1);

    // An unreadable time counts as now and is replaced; the plan replaces the impulse.
    ASSERT_TRUE(meta_schreiben(l.db, "proaktiv", "gestern"));
    ASSERT_TRUE(l.zyklus(kStart + 2 * kTag));
    EXPECT_EQ(l.text("SELECT wert FROM meta WHERE id='proaktiv'"),
              std::to_string(kStart + 2 * kTag));
    Einstellungen e;
    e.aktiv = true;
    e.briefing.aktiv = true;
    ASSERT_TRUE(meta_schreiben(l.db, "einstellungen", core::json::to_json(e)));
    ASSERT_TRUE(l.zyklus(kStart + 5 * kTag));
    EXPECT_EQ(l.zahl("SELECT count(*) FROM arbeit"), 1);
}

TEST(Zyklus, BudgetFreigabeUndKelServer) {
    Zykluslage l;
    const auto heute = kStart / kTag;
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'chat','{\"budgetTag\":" +
        std::to_string(heute - 1) +
        "}',0,'budget',1),"
        "(2,'chat','{\"budgetTag\":" +
        std::to_string(heute) +
        "}',0,'budget',1),"
        "(3,'chat','{}',0,'budget',1)");
    l.betrieb.arbeitsgang.verarbeiten = nullptr;
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_EQ(l.text("SELECT group_concat(id||status) FROM (SELECT * FROM arbeit ORDER BY id)"),
              "1wartet,2budget,3wartet");

    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(4,'ereignis','{}',0,'wartet',1),(5,'impuls','{}',0,'pausiert',1),"
        "(6,'briefing','{}',0,'budget',1),(7,'freigabe','{}',0,'wartet',1),"
        "(8,'ereignis','{}',0,'laeuft',1)");
    ASSERT_TRUE(l.db.verbindung.ausfuehren("INSERT OR REPLACE INTO meta VALUES('kelServer',?)",
                                           R"({"server":"https://kel.test","connected":true})"));
    ASSERT_TRUE(l.zyklus(kStart + 30'000));
    EXPECT_EQ(l.text("SELECT group_concat(id||status) FROM (SELECT * FROM arbeit ORDER BY id)"),
              "1wartet,2budget,3wartet,4abgebrochen,5abgebrochen,6abgebrochen,7wartet,8laeuft");
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=2"), "budget");
    // An unreadable link ends every cycle before any job.
    ASSERT_TRUE(meta_schreiben(l.db, "kelServer", "{"));
    EXPECT_EQ(l.zyklus(kStart + 60'000).error().text, kKelVerbindungUnlesbar);
    // So do unreadable settings; the waiting approval job is not started.
    l.sql("DELETE FROM meta WHERE id='kelServer'");
    ASSERT_TRUE(meta_schreiben(l.db, "einstellungen", "{\"aktiv\":"));
    bool lief = false;
    l.betrieb.arbeitsgang.verarbeiten = [&](MitarbeiterDb&, const GewaehlteArbeit&,
                                            std::int64_t) -> Ergebnis<void> {
        lief = true;
        return {};
    };
    EXPECT_FALSE(l.zyklus(kStart + 90'000));
    EXPECT_FALSE(lief);
    // Saving the settings anew repairs it (the command's body), and the job runs.
    Einstellungen e;
    e.aktiv = true;
    ASSERT_TRUE(einstellungen_speichern(l.ordner.pfad(), e));
    ASSERT_TRUE(l.zyklus(kStart + 92'000));
    EXPECT_TRUE(lief);
}

TEST(Zyklus, ReihenfolgeAssistenzUndPause) {
    Zykluslage l;
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'ereignis','{}',0,'wartet',1),(2,'chat','{}',0,'wartet',1),"
        "(3,'freigabe','{\"bereitMs\":" +
        std::to_string(kStart + 10) +
        "}',0,'wartet',1),"
        "(4,'freigabe','{}',0,'wartet',1)");
    // A running assistant call holds back background work only: the user's
    // approvals and chats go on, in their order.
    l.anwendung.ki_anfragen->store(1);
    for (std::int64_t t : {kStart, kStart + 2'000, kStart + 4'000, kStart + 6'000})
        ASSERT_TRUE(l.zyklus(t));
    EXPECT_EQ(l.verarbeitet, (std::vector<std::int64_t>{4, 3, 2}));
    // The timed pass ran all the same.
    EXPECT_EQ(l.uhren.letzte_aufnahme, kStart);
    l.anwendung.ki_anfragen->store(0);
    ASSERT_TRUE(l.zyklus(kStart + 8'000));
    EXPECT_EQ(l.verarbeitet, (std::vector<std::int64_t>{4, 3, 2, 1}));
}

// A failed background job pauses background work for 30 s, never the user's
// chat that follows; a failed chat pauses every job.
TEST(Zyklus, FehlerpauseHaeltDieArbeitDesNutzersNichtAuf) {
    Zykluslage l;
    l.betrieb.arbeitsgang.verarbeiten = [&l](MitarbeiterDb& d, const GewaehlteArbeit& g,
                                             std::int64_t) -> Ergebnis<void> {
        l.verarbeitet.push_back(g.id);
        if (auto r = arbeit_status_setzen(d, g.id, "fehler"); !r) return r;
        return std::unexpected(Mitarbeiterfehler(Fehlerart::mailvorbereitung, "kaputt"));
    };
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'ereignis','{}',0,'wartet',1),(2,'ereignis','{}',0,'wartet',1)");
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_EQ(l.uhren.naechste_hintergrund_ab, kStart + kFehlerpauseMs);
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(3,'chat','{}',0,'wartet',1),(4,'chat','{}',0,'wartet',1)");
    ASSERT_TRUE(l.zyklus(kStart + 2'000));
    EXPECT_EQ(l.verarbeitet, (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(l.uhren.naechste_arbeit_ab, kStart + 2'000 + kFehlerpauseMs);
    ASSERT_TRUE(l.zyklus(kStart + 4'000));
    EXPECT_EQ(l.verarbeitet, (std::vector<std::int64_t>{1, 3}));
    ASSERT_TRUE(l.zyklus(kStart + 2'000 + kFehlerpauseMs));
    EXPECT_EQ(l.verarbeitet, (std::vector<std::int64_t>{1, 3, 4}));
}

TEST(Zyklus, SelbstpruefungNurOhneWartendeArbeit) {
    Zykluslage l;
    int laeufe = 0;
    Ergebnis<std::optional<Pruefverbrauch>> antwort = Pruefverbrauch{12, 34};
    l.betrieb.zyklus.evaluation_lauf =
        [&](MitarbeiterDb&, const agent::KiVerbindung&, std::int64_t jetzt,
            std::string_view modell) -> Ergebnis<std::optional<Pruefverbrauch>> {
        ++laeufe;
        EXPECT_EQ(jetzt, kStart);
        EXPECT_EQ(modell, "None");
        return antwort;
    };
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_EQ(laeufe, 0);  // no model
    l.modell_setzen();
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_EQ(laeufe, 1);
    auto tarvex = store::store_oeffnen(l.ordner / "tarvex.db");
    ASSERT_TRUE(tarvex);
    auto gebucht = tarvex->db().vorbereiten_einmalig(
        "SELECT anlass||' '||modell||' '||eingabe_token||' '||ausgabe_token FROM llm_verbrauch");
    ASSERT_TRUE(gebucht);
    auto zeile = gebucht->erste([](const store::Zeile& z) { return z.text(0); });
    ASSERT_TRUE(zeile && *zeile);
    EXPECT_EQ(**zeile, "agent-evaluation testmodell 12 34");

    antwort = kontext::ohne_art("intern");
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_EQ(l.text("SELECT wert FROM meta WHERE id='evaluationError'"), kPruefkreislaufFehler);

    // A waiting job goes first; a poisoned slot then does not matter.
    ASSERT_TRUE(arbeit_einreihen(l.db, "chat", nlohmann::json::object(), 1));
    (*l.anwendung.modell->sperren()).vergiften();
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_EQ(laeufe, 2);
    EXPECT_EQ(l.zyklus(kStart).error().text, "poisoned lock: another task failed inside");
}

// The stored setting the self-evaluation is named by comes from the program's reader while
// the index thread holds the full-text file for a write: a store opened anew for it waited
// for that file (up to its busy timeout), and the user's job behind the cycle with it.
TEST(Zyklus, SelbstpruefungLiestDieEinstellungWaehrendDerIndexSchreibt) {
    Zykluslage l;
    {
        auto leser = l.anwendung.leser->sperren();
        ASSERT_TRUE(leser);
        ASSERT_TRUE(app::modell_einstellung_speichern(**leser,
                                                      {"http://127.0.0.1:9", "testmodell", false}));
    }
    l.modell_setzen();
    std::string kennung;
    l.betrieb.zyklus.evaluation_lauf =
        [&](MitarbeiterDb&, const agent::KiVerbindung&, std::int64_t,
            std::string_view modell) -> Ergebnis<std::optional<Pruefverbrauch>> {
        kennung = modell;
        return std::optional<Pruefverbrauch>{};
    };
    auto index = store::Verbindung::oeffnen(store::store_datei_uri(l.ordner / "volltext.db"));
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->stapel("BEGIN IMMEDIATE; CREATE TABLE schreibt (x)"));
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_EQ(kennung, "http://127.0.0.1:9|testmodell|0");
    ASSERT_TRUE(index->stapel("ROLLBACK"));
}

TEST(Zyklus, WiedervorlageUndBriefingAlle30Sekunden) {
    Zykluslage l;
    auto g = gespraech_anlegen(l.db, "Briefing", 1);
    ASSERT_TRUE(g);
    std::vector<std::string> spur;
    auto& d = l.betrieb.zyklus;
    d.wiedervorlage_melden = [&](MitarbeiterDb& db, std::int64_t) -> Ergebnis<void> {
        spur.push_back("wiedervorlage " + std::to_string(db.gespraech));
        return {};
    };
    d.briefing_faellig = [&](MitarbeiterDb&,
                             std::int64_t) -> Ergebnis<std::optional<FaelligesBriefing>> {
        return FaelligesBriefing{"2024-10-04", {.aktiv = true, .gespraech = *g}};
    };
    d.tagesbriefing_erstellen = [&](MitarbeiterDb& db, const std::filesystem::path&, std::int64_t,
                                    const FaelligesBriefing& b) -> Ergebnis<std::string> {
        spur.push_back("erstellen " + std::to_string(db.gespraech) + " " + b.tag);
        return std::string("Guten Morgen");
    };
    d.briefing_speichern = [&](MitarbeiterDb& db, const FaelligesBriefing&, std::string_view text,
                               std::int64_t) -> Ergebnis<void> {
        spur.push_back("speichern " + std::to_string(db.gespraech) + " " + std::string(text));
        return {};
    };
    ASSERT_TRUE(l.zyklus(kStart));
    ASSERT_TRUE(l.zyklus(kStart + 29'999));
    const std::vector<std::string> einmal{"wiedervorlage 1",
                                          "erstellen " + std::to_string(*g) + " 2024-10-04",
                                          "speichern 1 Guten Morgen"};
    EXPECT_EQ(spur, einmal);
    ASSERT_TRUE(l.zyklus(kStart + 30'000));
    EXPECT_EQ(spur.size(), 6u);
    // A briefing that fails ends the cycle with its text, back in conversation 1.
    d.tagesbriefing_erstellen = [](MitarbeiterDb&, const std::filesystem::path&, std::int64_t,
                                   const FaelligesBriefing&) -> Ergebnis<std::string> {
        return kontext::ohne_art(std::string("Postfach fehlt"));
    };
    EXPECT_EQ(l.zyklus(kStart + 60'000).error().text, "Postfach fehlt");
    EXPECT_EQ(l.db.gespraech, 1);
    // With a connected Kel-Server neither runs.
    ASSERT_TRUE(kel_server_verbindung_speichern(l.db, {.server = "https://k", .connected = true}));
    ASSERT_TRUE(l.zyklus(kStart + 90'000));
    EXPECT_EQ(spur.size(), 7u);
}

// A job of a conversation that is gone does not hold the queue: it fails by
// its id, the text is the status, and after the pause the next job runs.
TEST(Zyklus, AuftragEinesFehlendenGespraechsHaeltNichtAuf) {
    Zykluslage l;
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'chat','{}',0,'wartet',99),(2,'chat','{}',0,'wartet',1)");
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=1"), "fehler");
    EXPECT_EQ(l.text("SELECT wert FROM meta WHERE id='status'"), kGespraechFehlt);
    EXPECT_TRUE(l.verarbeitet.empty());
    ASSERT_TRUE(l.zyklus(kStart + 29'999));
    EXPECT_TRUE(l.verarbeitet.empty());
    ASSERT_TRUE(l.zyklus(kStart + 30'000));
    EXPECT_EQ(l.verarbeitet, std::vector<std::int64_t>{2});
}

// Every step of a job tells its conversation once the step's outcome is written, the failed one
// too (its status stands by then); a cycle that runs no job tells nothing.
TEST(Zyklus, JederSchrittMeldetSeinGespraechNachdemErGeschriebenIst) {
    Zykluslage l;
    ASSERT_TRUE(gespraech_anlegen(l.db, "Angebot", 1));
    std::vector<std::pair<std::int64_t, std::string>> gemeldet;
    l.betrieb.gespraech_geaendert = [&](std::int64_t g) {
        gemeldet.emplace_back(
            g, l.text("SELECT coalesce((SELECT wert FROM meta WHERE id='status'),'-')"));
    };
    ASSERT_TRUE(l.zyklus(kStart));
    EXPECT_TRUE(gemeldet.empty());
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'chat','{\"gespraech\":2}',0,'wartet',2)");
    ASSERT_TRUE(l.zyklus(kStart + 2'000));
    l.betrieb.arbeitsgang.verarbeiten = [](MitarbeiterDb& d, const GewaehlteArbeit& g,
                                           std::int64_t) -> Ergebnis<void> {
        if (auto r = arbeit_status_setzen(d, g.id, "fehler"); !r) return r;
        return std::unexpected(Mitarbeiterfehler(Fehlerart::mailvorbereitung, "kaputt"));
    };
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) "
        "VALUES(2,'chat','{}',0,'wartet',1)");
    ASSERT_TRUE(l.zyklus(kStart + 4'000));
    EXPECT_EQ(gemeldet,
              (std::vector<std::pair<std::int64_t, std::string>>{{2, "-"}, {1, "kaputt"}}));
}

TEST(Mitarbeiterfaden, ZweiterWartetUndUebernimmtNachDemErsten) {
    platform::test::Testordner ordner;
    app::Betrieb state;
    state.datenordner = ordner.pfad();
    // Another holder of the lock (another program on the same directory).
    auto fremd = platform::Sperrdatei::oeffnen(ordner / "mitarbeiter.lock");
    ASSERT_TRUE(fremd && fremd->versuchen());
    std::jthread faden([&](std::stop_token stop) { mitarbeiter_schleife(state, stop, {}); });
    // The thread has opened the lock file beside the other holder's once it tries the lock.
    const auto sperre = std::filesystem::canonical(ordner / "mitarbeiter.lock");
    const auto sperrdateien = [&] {
        int n = 0;
        std::error_code f;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", f))
            n += std::filesystem::read_symlink(e.path(), f) == sperre;
        return n;
    };
    core::test::abwarten_bis([&] { return sperrdateien() == 2; }, "den Faden an der Sperre");
    // It waits: nothing is opened while the other one works.
    EXPECT_FALSE(std::filesystem::exists(ordner / "mitarbeiter.db"));
    { auto weg = std::move(*fremd); }
    // It takes over at its next try (every 2 s).
    core::test::abwarten_bis([&] { return std::filesystem::exists(ordner / "mitarbeiter.db"); },
                             "die Übernahme nach dem Ende der anderen Sperre", 20ms);
    // A stop request ends its sleep.
    faden.request_stop();
    faden.join();
    // The lock went with the thread.
    auto danach = platform::Sperrdatei::oeffnen(ordner / "mitarbeiter.lock");
    EXPECT_TRUE(danach && danach->versuchen());
}

// A chat the user queues ends the pause between cycles: with a pace of an hour the job is
// still served. It is queued while the cycle before works on a background job, after that
// cycle has picked its one job, so only the wake brings it in.
TEST(Mitarbeiterfaden, EinAuftragDesNutzersWartetNichtAufDenTakt) {
    Zykluslage l;
    l.betrieb.takt = std::chrono::hours(1);
    std::promise<void> hintergrund_laeuft, eingereiht, chat_bedient;
    l.betrieb.arbeitsgang.verarbeiten = [&](MitarbeiterDb& d, const GewaehlteArbeit& g,
                                            std::int64_t) -> Ergebnis<void> {
        if (g.art == "ereignis") {
            hintergrund_laeuft.set_value();
            eingereiht.get_future().wait();
        } else {
            chat_bedient.set_value();
        }
        return arbeit_status_setzen(d, g.id, "erledigt");
    };
    ASSERT_TRUE(arbeit_einreihen(l.db, "ereignis", nlohmann::json::object(), 1));
    std::jthread faden(
        [&](std::stop_token stop) { mitarbeiter_schleife(l.anwendung, stop, l.betrieb); });
    hintergrund_laeuft.get_future().wait();
    const auto chat = arbeit_einreihen(l.db, "chat", nlohmann::json::object(), core::jetzt_ms());
    l.anwendung.mitarbeiter_wecker->wecken();
    eingereiht.set_value();
    ASSERT_TRUE(chat) << chat.error().text;
    core::test::abwarten(chat_bedient.get_future(), "der Chat hinter der Hintergrundarbeit");
    faden.request_stop();
}

// The restart point is the program's start, not the moment this thread begins: a yes given
// between the two (the first command after a restart) runs, while a card shown before the
// restart and never answered lapses, says so, and its chat job ends.
TEST(Mitarbeiterfaden, EinJaVorDemFadenstartLaeuftUndEineVerfalleneKarteEndetIhrenAuftrag) {
    Zykluslage l;
    const auto start = core::jetzt_ms() - 10'000;
    const auto vorher = std::to_string(start - 60'000), danach = std::to_string(start + 1'000);
    l.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) VALUES"
        "(1,'chat','{}'," +
        vorher + ",'freigabe',1),(2,'chat','{}'," + vorher +
        ",'freigabe',1),(3,'freigabe','{\"aktion\":20}'," + danach +
        ",'wartet',1);"
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
        "VALUES(20,1,'mail.verschieben','{}','bestaetigt',NULL," +
        vorher +
        ",1),"
        "(21,2,'mail.verschieben','{}','freigabe',NULL," +
        vorher + ",1)");
    l.betrieb.start_ms = start;
    std::promise<void> bedient;
    l.betrieb.arbeitsgang.verarbeiten = [&](MitarbeiterDb& d, const GewaehlteArbeit& g,
                                            std::int64_t) -> Ergebnis<void> {
        if (g.id == 3) bedient.set_value();
        return arbeit_status_setzen(d, g.id, "erledigt");
    };
    std::jthread faden(
        [&](std::stop_token stop) { mitarbeiter_schleife(l.anwendung, stop, l.betrieb); });
    core::test::abwarten(bedient.get_future(), "die dritte Arbeit");
    faden.request_stop();
    faden.join();
    EXPECT_EQ(l.text("SELECT status FROM aktionen WHERE id=20"), "bestaetigt");
    EXPECT_EQ(l.text("SELECT status FROM aktionen WHERE id=21"), "abgelaufen");
    EXPECT_EQ(l.text("SELECT json_extract(ergebnis,'$.verfallen') FROM aktionen WHERE id=21"),
              "neustart");
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=2"), "abgebrochen");
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=1"), "freigabe");
    EXPECT_EQ(l.zahl("SELECT count(*) FROM nachrichten WHERE text LIKE '%mit dem Neustart "
                     "verfallen%'"),
              1);
    EXPECT_EQ(l.zahl("SELECT count(*) FROM nachrichten WHERE text LIKE '%vorher beendet%'"), 0);
}

TEST(Mitarbeiterfaden, NichtBeschreibbarerOrdnerEndetMitEinerZeile) {
    app::Betrieb state;
    state.datenordner = "/proc/kelvo-gibt-es-nicht";
    testing::internal::CaptureStderr();
    mitarbeiter_schleife(state, std::stop_token{}, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Mitarbeiter-Sperre: ", 0), 0u);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
