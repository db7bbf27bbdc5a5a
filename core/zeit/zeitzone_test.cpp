#include "core/zeit/zeitzone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/zeit/zeit.hpp"

namespace kelvo::core {
namespace {

std::int64_t ms(const char* kompakt) { return *kompakte_zeit_lesen(kompakt); }

// Sets TZ for one test and puts the old value back.
class MitTz {
  public:
    explicit MitTz(const char* wert) {
        if (const char* alt = std::getenv("TZ")) alt_ = alt;
        if (wert)
            ::setenv("TZ", wert, 1);
        else
            ::unsetenv("TZ");
    }
    ~MitTz() {
        if (alt_)
            ::setenv("TZ", alt_->c_str(), 1);
        else
            ::unsetenv("TZ");
    }

  private:
    std::optional<std::string> alt_;
};

TEST(Zeitzone, NachNamen) {
    EXPECT_EQ(Zeitzone::nach_name("Europe/Berlin")->name(), "Europe/Berlin");
    EXPECT_TRUE(Zeitzone::nach_name("US/Eastern"));  // a link
    EXPECT_FALSE(Zeitzone::nach_name("Europe/Nirgendwo"));
    EXPECT_FALSE(Zeitzone::nach_name(""));
    EXPECT_FALSE(Zeitzone::nach_name("europe/berlin"));  // names are exact
}

TEST(Zeitzone, UtcUnterAnderemNamen) {
    for (const char* name : {"UTC", "Etc/UTC", "Zulu", "Etc/Universal"})
        EXPECT_TRUE(Zeitzone::nach_name(name)->ist_utc()) << name;
    for (const char* name : {"Europe/London", "Africa/Abidjan", "Europe/Berlin"})
        EXPECT_FALSE(Zeitzone::nach_name(name)->ist_utc()) << name;
}

// TZ decides when it names a zone; the leading ":" of POSIX is dropped.
TEST(Zeitzone, DesRechnersFolgtTz) {
    {
        MitTz tz("Europe/Berlin");
        EXPECT_EQ(Zeitzone::des_rechners()->name(), "Europe/Berlin");
    }
    {
        MitTz tz(":America/New_York");
        EXPECT_EQ(Zeitzone::des_rechners()->name(), "America/New_York");
    }
    {
        MitTz tz("Kein/Ort");  // not a zone: the system's setting
        EXPECT_TRUE(Zeitzone::des_rechners());
    }
}

// Europe/Berlin 2027: forward on 28 March 02:00 -> 03:00, back on 31 October 03:00 -> 02:00.
TEST(Zeitzone, LokalUndUtc) {
    const auto berlin = *Zeitzone::nach_name("Europe/Berlin");
    EXPECT_EQ(berlin.versatz_ms(ms("20270104T080000")), 3'600'000);
    EXPECT_EQ(berlin.versatz_ms(ms("20270705T070000")), 7'200'000);
    EXPECT_EQ(berlin.lokal_aus_utc(ms("20270104T080000")), ms("20270104T090000"));
    EXPECT_EQ(berlin.utc_aus_lokal(ms("20270104T090000")), ms("20270104T080000"));
    EXPECT_EQ(berlin.utc_aus_lokal(ms("20270705T090000")), ms("20270705T070000"));
    EXPECT_EQ(berlin.utc_aus_lokal(ms("20270328T023000")), std::nullopt);           // gap
    EXPECT_EQ(berlin.utc_aus_lokal(ms("20271031T023000")), ms("20271031T003000"));  // earlier
    EXPECT_EQ(berlin.utc_aus_lokal(-1), -3'600'001);
}

TEST(Zeitzone, AbschnitteEinesJahres) {
    const auto berlin = *Zeitzone::nach_name("Europe/Berlin");
    const auto a = berlin.abschnitte(ms("20270101T000000"), ms("20280101T000000"));
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], (Zonenabschnitt{ms("20261025T010000"), ms("20270328T010000"), 3'600'000, false,
                                    "CET"}));
    EXPECT_EQ(a[1], (Zonenabschnitt{ms("20270328T010000"), ms("20271031T010000"), 7'200'000, true,
                                    "CEST"}));
    EXPECT_EQ(a[2].beginn_ms, ms("20271031T010000"));
    EXPECT_FALSE(a[2].sommerzeit);

    const auto utc = Zeitzone::nach_name("UTC")->abschnitte(0, 1);
    ASSERT_EQ(utc.size(), 1u);
    EXPECT_EQ(utc[0].versatz_ms, 0);
    EXPECT_LT(utc[0].beginn_ms, 0);
    EXPECT_GT(utc[0].ende_ms, 1);
}

// A wall-clock time is one instant, none (the gap in spring) or two (the repeated hour).
TEST(Zeitzone, AufloesungVonLueckeUndFalte) {
    const auto berlin = Zeitzone::nach_name("Europe/Berlin");
    ASSERT_TRUE(berlin);
    using A = Zeitzone::Aufloesung;
    constexpr std::int64_t h = 3'600'000;
    const std::int64_t luecke = 1'711'852'200'000;  // 2024-03-31T02:30 as if UTC
    const std::int64_t falte = 1'729'996'200'000;   // 2024-10-27T02:30 as if UTC
    EXPECT_EQ(berlin->aufloesen(luecke).art, A::Art::Luecke);
    EXPECT_EQ(berlin->aufloesen(falte), (A{A::Art::Doppelt, falte - 2 * h, falte - h}));
    EXPECT_EQ(berlin->aufloesen(falte + h), (A{A::Art::Eindeutig, falte, falte}));
    EXPECT_EQ(berlin->utc_aus_lokal(falte), falte - 2 * h);
    EXPECT_EQ(berlin->utc_aus_lokal(luecke), std::nullopt);
    // A calendar's local time: the gap with the winter offset, the fold's earlier instant.
    EXPECT_EQ(berlin->utc_aus_kalenderzeit(luecke), luecke - h);
    EXPECT_EQ(berlin->utc_aus_kalenderzeit(falte), falte - 2 * h);
    EXPECT_EQ(berlin->utc_aus_kalenderzeit(falte + h), falte);
    // New York springs forward at 02:00 from -05:00: 02:30 is 07:30 UTC.
    const auto ny = Zeitzone::nach_name("America/New_York");
    ASSERT_TRUE(ny);
    const std::int64_t ny_luecke = 1'710'037'800'000;  // 2024-03-10T02:30 as if UTC
    EXPECT_EQ(ny->aufloesen(ny_luecke).art, A::Art::Luecke);
    EXPECT_EQ(ny->utc_aus_kalenderzeit(ny_luecke), ny_luecke + 5 * h);
}

}  // namespace
}  // namespace kelvo::core
