#include "app/dateien/herunterladen.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <semaphore>

#include "app/laufzeit/testdata/test_anbieter.hpp"

namespace kelvo::app {
namespace {

using namespace std::chrono_literals;
using test::TestAnbieter;

struct Aufbau {
    std::shared_ptr<TestAnbieter> anbieter = std::make_shared<TestAnbieter>();
    Anhangsregistergriff reg = anhangsregister_fuer_konto("anna@beispiel.de", anbieter);
    std::chrono::steady_clock::time_point t0{};
    Aufbau() { anbieter->anhang = {{1, 2, 3}, "application/pdf"}; }
    auto holen(std::string_view anhang, std::chrono::steady_clock::duration nach = 0s,
               std::string_view konto = "") {
        return anhang_herunterladen(*reg, konto, "m1", anhang, t0 + nach);
    }
};

TEST(Herunterladen, SharedWithin120SecondsThenAsked) {
    Aufbau a;
    auto erst = a.holen("1");
    ASSERT_TRUE(erst);
    EXPECT_EQ((*erst)->konto, "anna@beispiel.de");
    EXPECT_EQ((*erst)->inhaltstyp, "application/pdf");
    // Blanks around the account and a blank account both mean the main account.
    auto zweit = a.holen("1", 119s, "  anna@beispiel.de ");
    EXPECT_EQ(zweit->get(), erst->get());
    EXPECT_EQ(a.anbieter->anzahl("fetch_attachment"), 1);
    EXPECT_NE(a.holen("1", 120s)->get(), erst->get());
    EXPECT_EQ(a.anbieter->anzahl("fetch_attachment"), 2);
    // A, B, A: B took the slot.
    ASSERT_TRUE(a.holen("2", 121s));
    ASSERT_TRUE(a.holen("1", 122s));
    EXPECT_EQ(a.anbieter->anzahl("fetch_attachment"), 4);
}

TEST(Herunterladen, FailureLeavesTheCellEmpty) {
    Aufbau a;
    a.anbieter->fehler.emplace("fetch_attachment", core::BackendError::network("weg"));
    auto r = a.holen("1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::Anbieter);
    a.anbieter->fehler.clear();
    EXPECT_TRUE(a.holen("1", 1s));
    EXPECT_EQ(a.anbieter->anzahl("fetch_attachment"), 2);
}

TEST(Herunterladen, LargeContentIsNotKeptBySlot) {
    Aufbau a;
    a.anbieter->anhang.bytes.assign(kAbrufBehaltenBis + 1, 7);
    ASSERT_TRUE(a.holen("1"));
    ASSERT_TRUE(a.holen("1", 1s));
    EXPECT_EQ(a.anbieter->anzahl("fetch_attachment"), 2);
    a.anbieter->anhang.bytes.assign(kAbrufBehaltenBis, 7);
    ASSERT_TRUE(a.holen("2", 2s));
    ASSERT_TRUE(a.holen("2", 3s));
    EXPECT_EQ(a.anbieter->anzahl("fetch_attachment"), 3);
}

TEST(Herunterladen, WithoutAccountOrProvider) {
    auto leer = anhangsregister_neu();
    EXPECT_EQ(anhang_herunterladen(*leer, " ", "m1", "1").error().text(),
              "Es ist kein Postfach verbunden.");
    Aufbau a;
    EXPECT_EQ(a.holen("1", 0s, "fremd@beispiel.de").error().text(),
              "Ablage: fremd@beispiel.de ist hier nicht angebunden.");
}

// A download held in the provider until the test lets it go.
struct Tor {
    std::binary_semaphore betreten{0};
    std::binary_semaphore frei{0};
    void halten(TestAnbieter& a) {
        a.vor_anhang = [this] {
            betreten.release();
            frei.acquire();
        };
    }
};

// Two requests for the same attachment at once: one provider call, one content object.
TEST(Herunterladen, ZweiGleichzeitigEinAbruf) {
    Aufbau a;
    Tor tor;
    tor.halten(*a.anbieter);
    auto erst = std::async(std::launch::async, [&] { return a.holen("1"); });
    tor.betreten.acquire();
    auto zweit = std::async(std::launch::async, [&] { return a.holen("1", 1s); });
    EXPECT_EQ(zweit.wait_for(100ms), std::future_status::timeout);
    tor.frei.release();
    const auto x = erst.get();
    const auto y = zweit.get();
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->get(), y->get());
    EXPECT_EQ(a.anbieter->anzahl("fetch_attachment"), 1);
}

// The first call fails while a second request waits: the first gets the error, the second
// asks the provider itself and gets the content.
TEST(Herunterladen, WartenderUebernimmtNachFehler) {
    Aufbau a;
    Tor tor;
    int aufrufe = 0;
    a.anbieter->fehler.emplace("fetch_attachment", core::BackendError::network("weg"));
    a.anbieter->vor_anhang = [&] {
        if (++aufrufe == 1) {
            tor.betreten.release();
            tor.frei.acquire();
        } else {
            a.anbieter->fehler.clear();
        }
    };
    auto erst = std::async(std::launch::async, [&] { return a.holen("1"); });
    tor.betreten.acquire();
    auto zweit = std::async(std::launch::async, [&] { return a.holen("1", 1s); });
    EXPECT_EQ(zweit.wait_for(100ms), std::future_status::timeout);
    tor.frei.release();
    EXPECT_EQ(erst.get().error().kind, AppError::Kind::Anbieter);
    const auto y = zweit.get();
    ASSERT_TRUE(y) << y.error().text();
    EXPECT_EQ((*y)->daten, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(aufrufe, 2);
}

// Removing the account while its download runs: the download still returns its content, the
// next request is refused; entered again, the next request asks the provider (the slot went).
TEST(Herunterladen, KontoEntferntWaehrendDesAbrufs) {
    Aufbau a;
    ASSERT_TRUE(a.holen("1"));
    Tor tor;
    tor.halten(*a.anbieter);
    auto laeuft = std::async(std::launch::async, [&] { return a.holen("2", 1s); });
    tor.betreten.acquire();
    anhangsregister_konto_entfernen(*a.reg, "anna@beispiel.de");
    tor.frei.release();
    ASSERT_TRUE(laeuft.get());
    a.anbieter->vor_anhang = nullptr;
    EXPECT_EQ(a.holen("2", 2s).error().text(),
              "Ablage: anna@beispiel.de ist hier nicht angebunden.");
    anhangsregister_anfrage(*a.reg, "anna@beispiel.de", a.anbieter);
    ASSERT_TRUE(a.holen("2", 3s));
    EXPECT_EQ(a.anbieter->anzahl("fetch_attachment"), 3);
}

// Removing another account keeps the slot.
TEST(Herunterladen, AnderesKontoEntferntBehaeltAbruf) {
    Aufbau a;
    ASSERT_TRUE(a.holen("1"));
    anhangsregister_konto_entfernen(*a.reg, "bert@beispiel.de");
    ASSERT_TRUE(a.holen("1", 1s));
    EXPECT_EQ(a.anbieter->anzahl("fetch_attachment"), 1);
}

// Replacing the core while a download runs: it completes, and the same handle then serves
// the new core's main account.
TEST(Herunterladen, KernErsetztWaehrendDesAbrufs) {
    Aufbau a;
    Tor tor;
    tor.halten(*a.anbieter);
    auto laeuft = std::async(std::launch::async, [&] { return a.holen("1"); });
    tor.betreten.acquire();
    auto neu_anbieter = std::make_shared<TestAnbieter>();
    neu_anbieter->anhang = {{9}, "text/plain"};
    auto neu = anhangsregister_fuer_konto("bert@beispiel.de", neu_anbieter);
    anhangsregister_uebernehmen(*a.reg, *neu);
    tor.frei.release();
    const auto alt = laeuft.get();
    ASSERT_TRUE(alt);
    EXPECT_EQ((*alt)->konto, "anna@beispiel.de");
    const auto danach = a.holen("1", 1s);
    ASSERT_TRUE(danach) << danach.error().text();
    EXPECT_EQ((*danach)->konto, "bert@beispiel.de");
    EXPECT_EQ(neu_anbieter->anzahl("fetch_attachment"), 1);
}

}  // namespace
}  // namespace kelvo::app
