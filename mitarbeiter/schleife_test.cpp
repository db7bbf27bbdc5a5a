/*
 * Drives single cycles with invented clock values, then the real thread body on a temporary
 * directory. The cycle tests hand the same Zyklusuhren from call to call, so the 30 s limits are
 * checked to the millisecond without waiting. The thread tests run in real time and judge by what
 * can be seen from outside: which files exist, who gets the lock, and that the function returns.
 */
#include "mitarbeiter/schleife.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mitarbeiter/einstellungen.hpp"
#include "mitarbeiter/test_mitarbeiter.hpp"
#include "platform/sperrdatei.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace std::chrono_literals;

TEST(Zyklus, EreignisseHoechstensAlle30SekundenUndNurWennAktiv) {
    test::Ablage a;
    ASSERT_TRUE(store::store_oeffnen(a.ordner / "tarvex.db"));
    Zyklusuhren uhren;
    Mitarbeiterbetrieb betrieb;
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, a.ordner.pfad(), 100'000, uhren, betrieb));
    EXPECT_EQ(uhren.letzte_aufnahme, 0);  // switched off
    Einstellungen e;
    e.aktiv = true;
    // The setting takes effect in the very next cycle with the same `uhren` and `betrieb`; nothing
    // has to be restarted.
    ASSERT_TRUE(meta_schreiben(a.db, "einstellungen", core::json::to_json(e)));
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, a.ordner.pfad(), 100'000, uhren, betrieb));
    EXPECT_EQ(uhren.letzte_aufnahme, 100'000);
    // 129,999 - 100,000 is 29,999 ms, one short of kEreignisabstandMs, so the timer stays. At
    // 130,000 the distance is exactly 30,000 and the intake runs.
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, a.ordner.pfad(), 129'999, uhren, betrieb));
    EXPECT_EQ(uhren.letzte_aufnahme, 100'000);
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, a.ordner.pfad(), 130'000, uhren, betrieb));
    EXPECT_EQ(uhren.letzte_aufnahme, 130'000);
    // An unreadable record fails the cycle.
    ASSERT_TRUE(meta_schreiben(a.db, "einstellungen", "[1]"));
    EXPECT_FALSE(mitarbeiter_zyklus(a.db, a.ordner.pfad(), 200'000, uhren, betrieb));
}

TEST(Zyklus, OhneVerarbeitungWirdKeineArbeitGenommen) {
    test::Ablage a;
    ASSERT_TRUE(arbeit_einreihen(a.db, "chat", nlohmann::json::object(), 1));
    Zyklusuhren uhren;
    Mitarbeiterbetrieb betrieb;
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, a.ordner.pfad(), 10, uhren, betrieb));
    EXPECT_EQ(a.text("SELECT status FROM arbeit"), "wartet");

    // With processing: a failed job pauses the picking for 30 s.
    int laeufe = 0;
    betrieb.arbeitsgang.verarbeiten = [&](MitarbeiterDb&, const GewaehlteArbeit& g,
                                          std::int64_t) -> Ergebnis<void> {
        ++laeufe;
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a lambda with a result.
        EXPECT_EQ(g.art, "chat");
        return std::unexpected(std::string("kaputt"));
    };
    // The cycle itself succeeds although the job failed. The failure shows only in the `status`
    // record and in the timer: 10 + 30,000 = 30,010.
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, a.ordner.pfad(), 10, uhren, betrieb));
    EXPECT_EQ(uhren.naechste_arbeit_ab, 30'010);
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='status'"), "kaputt");
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, a.ordner.pfad(), 30'009, uhren, betrieb));
    EXPECT_EQ(laeufe, 1);
    // The limit itself counts as reached. The one queued job is picked a second time, so a failure
    // does not use it up.
    ASSERT_TRUE(mitarbeiter_zyklus(a.db, a.ordner.pfad(), 30'010, uhren, betrieb));
    EXPECT_EQ(laeufe, 2);
}

TEST(Mitarbeiterfaden, ZweiterWartetUndUebernimmtNachDemErsten) {
    platform::test::Testordner ordner;
    app::Betrieb state;
    state.datenordner = ordner.pfad();
    // Another holder of the lock (another program on the same directory).
    auto fremd = platform::Sperrdatei::oeffnen(ordner / "mitarbeiter.lock");
    ASSERT_TRUE(fremd && fremd->versuchen());
    // Declared after `state` and `ordner`, so it is stopped and joined before they are destroyed,
    // even when an assertion leaves the test early.
    std::jthread faden([&](std::stop_token stop) { mitarbeiter_schleife(state, stop, {}); });
    std::this_thread::sleep_for(2500ms);
    // It waits: nothing is opened while the other one works.
    EXPECT_FALSE(std::filesystem::exists(ordner / "mitarbeiter.db"));
    const auto frei = std::chrono::steady_clock::now();
    { auto weg = std::move(*fremd); }
    // It takes over at its next try (every 2 s).
    while (!std::filesystem::exists(ordner / "mitarbeiter.db") &&
           std::chrono::steady_clock::now() - frei < 30s)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(std::filesystem::exists(ordner / "mitarbeiter.db"));
    // A stop request ends its sleep.
    faden.request_stop();
    // Without the join the check below could run while the thread still holds the lock.
    faden.join();
    // The lock went with the thread.
    auto danach = platform::Sperrdatei::oeffnen(ordner / "mitarbeiter.lock");
    EXPECT_TRUE(danach && danach->versuchen());
}

TEST(Mitarbeiterfaden, NichtBeschreibbarerOrdnerEndetMitEinerZeile) {
    app::Betrieb state;
    state.datenordner = "/proc/kelvo-gibt-es-nicht";
    testing::internal::CaptureStderr();
    // Called directly, with a token that can never request a stop: only the failed opening can
    // make it return.
    mitarbeiter_schleife(state, std::stop_token{}, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Mitarbeiter-Sperre: ", 0), 0u);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
