#include "app/dateien/herunterladen.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "app/test_anbieter.hpp"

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

}  // namespace
}  // namespace kelvo::app
