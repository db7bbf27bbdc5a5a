/*
 * Pins down when a calendar reminder is due, how snoozing and closing change that, and how the
 * commands and the reminder thread behave against a real store. The first tests are pure: they
 * pass events, a clock value and a zone to the due calculation and inspect both the returned list
 * and the changed record. The fixture tests go through a temporary data directory with three
 * accounts, so loading, locking and saving take part too. They share events that begin five
 * minutes after set-up, because the notifying cycle takes no time argument and has to find them
 * due by the real clock.
 */
#include "app/pim/erinnerungen.hpp"

#include <fstream>

#include <date/date.h>
#include <date/tz.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/zeit/zeit.hpp"
#include "store/konten.hpp"
#include "store/pim/termine.hpp"
#include "store/test_kontenablage.hpp"

namespace kelvo::app {
namespace {

using namespace date::literals;
using ::testing::StartsWith;

// Stored times and test offsets are milliseconds, so these two units keep the sums below readable.
constexpr std::int64_t kMin = 60'000;
constexpr std::int64_t kStunde = 60 * kMin;

// Milliseconds since 1970 for a UTC day plus an offset within it. The day count is cast before the
// offset is added, so utc(day, 23 * kStunde) is 23:00 UTC on that day.
std::int64_t utc(date::sys_days tag, std::int64_t ms_im_tag = 0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(tag.time_since_epoch()).count() +
           ms_im_tag;
}

// The pointer belongs to the tz library's database and is not freed here. An unknown name throws,
// which fails the test instead of silently falling back to UTC.
const date::time_zone* zone(const char* name) { return date::locate_zone(name); }

// The expected values are UTC instants of a local midnight. Berlin is UTC+1 in March, so local
// midnight on 10 March is 23:00 UTC on the 9th; in July it is UTC+2, hence 22:00 UTC on the day
// before.
TEST(GanztagsZeit, NaechsteLokaleMitternacht) {
    struct Fall {
        const char* name;
        const char* zone;
        std::int64_t ein;
        std::int64_t aus;
    };
    // Two rows depend on clock changes. São Paulo skipped from 00:00 to 01:00 on 4 November 2018,
    // so there is no midnight to align to and the input comes back unchanged. Havana had 00:00
    // twice on 5 November 2023, at 04:00 and 05:00 UTC, and the earlier one counts. The distance
    // rows use Berlin midnights at 23:00 UTC: 12:00 is 13 h after one and 11 h before the next, so
    // the next wins; 11:00 is 12 h from both, and the tie goes to the earlier.
    const std::vector<Fall> faelle{
        {"UTC-Mitternacht wird lokale", "Europe/Berlin", utc(2024_y / 3 / 10),
         utc(2024_y / 3 / 9, 23 * kStunde)},
        {"Sommerzeit", "Europe/Berlin", utc(2024_y / 7 / 1), utc(2024_y / 6 / 30, 22 * kStunde)},
        {"Mitternacht fehlt", "America/Sao_Paulo", utc(2018_y / 11 / 4), utc(2018_y / 11 / 4)},
        {"Mitternacht doppelt: die fruehere", "America/Havana", utc(2023_y / 11 / 5),
         utc(2023_y / 11 / 5, 4 * kStunde)},
        {"naeher an der folgenden", "Europe/Berlin", utc(2024_y / 3 / 10, 12 * kStunde),
         utc(2024_y / 3 / 10, 23 * kStunde)},
        {"genau dazwischen: die fruehere", "Europe/Berlin", utc(2024_y / 3 / 10, 11 * kStunde),
         utc(2024_y / 3 / 9, 23 * kStunde)},
        {"Mitternacht einer anderen Zone", "Europe/Berlin", utc(2024_y / 3 / 10, 5 * kStunde),
         utc(2024_y / 3 / 9, 23 * kStunde)},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(ganztags_zeit_lokal(f.ein, zone(f.zone)), f.aus) << f.name;
    }
    // Without a zone the midnights are those of UTC: 13:00 is 11 h before the next and 13 h after
    // the last, so the result moves forward to 11 March.
    EXPECT_EQ(ganztags_zeit_lokal(utc(2024_y / 3 / 10, 13 * kStunde), nullptr),
              utc(2024_y / 3 / 11));
    // A time hundreds of thousands of years ahead is handed back as it is. It is not a UTC
    // midnight itself, so an aligned result would differ and fail here.
    EXPECT_EQ(ganztags_zeit_lokal(9'000'000'000'000'000, nullptr), 9'000'000'000'000'000);
}

ErinnerungsTermin termin(std::string id, std::int64_t b, std::int64_t e, bool ganztag = false) {
    return {std::move(id), "Titel " + id, b, e, ganztag, std::nullopt};
}

// The due span is half open: it includes begin minus lead time and excludes the end. For an event
// at 10:00 lasting an hour with 15 minutes of lead, 09:45 is due, one millisecond earlier is not,
// and 11:00 no longer is.
TEST(FaelligeErinnerungen, Vorlaufgrenzen) {
    const auto zehn = utc(2024_y / 5 / 6, 10 * kStunde);
    struct Fall {
        const char* name;
        std::int32_t minuten;
        ErinnerungsTermin t;
        std::int64_t jetzt;
        bool faellig;
    };
    // Two rows go beyond the plain span. An event of zero length counts as one minute long, so
    // with no lead it is due up to 10:00:59.999. A 72-hour event drops out one millisecond after
    // its first 24 hours, although it is still running.
    const std::vector<Fall> faelle{
        {"kurz vor dem Vorlauf", 15, termin("a", zehn, zehn + kStunde), zehn - 15 * kMin - 1,
         false},
        {"Vorlauf beginnt", 15, termin("a", zehn, zehn + kStunde), zehn - 15 * kMin, true},
        {"waehrend des Termins", 15, termin("a", zehn, zehn + kStunde), zehn + 30 * kMin, true},
        {"Termin vorbei", 15, termin("a", zehn, zehn + kStunde), zehn + kStunde, false},
        {"Vorlauf null: am Beginn", 0, termin("a", zehn, zehn + kStunde), zehn, true},
        {"Vorlauf null: davor", 0, termin("a", zehn, zehn + kStunde), zehn - 1, false},
        {"Nulldauer: eine Minute", 0, termin("a", zehn, zehn), zehn + kMin - 1, true},
        {"Nulldauer: danach", 0, termin("a", zehn, zehn), zehn + kMin, false},
        {"ein Tag Vorlauf", 1440, termin("a", zehn, zehn + kStunde), zehn - 24 * kStunde, true},
        {"mehrtaegig, laengst begonnen", 15, termin("a", zehn, zehn + 72 * kStunde),
         zehn + 24 * kStunde + 1, false},
        {"aus", -1, termin("a", zehn, zehn + kStunde), zehn, false},
    };
    for (const auto& f : faelle) {
        // A fresh record per row, because the calculation writes entries into it that could affect
        // the next row.
        Speicher s;
        s.minuten = f.minuten;
        const auto liste = faellige_erinnerungen(s, "k", {f.t}, f.jetzt, nullptr);
        EXPECT_EQ(liste.size(), f.faellig ? 1u : 0u) << f.name;
    }
}

// The lead time counts back from the aligned begin: 23:00 UTC on 9 March less 15 minutes is 22:45
// UTC. Counting from the stored 00:00 UTC would make the reminder an hour late in Berlin.
TEST(FaelligeErinnerungen, GanztagsterminLokal) {
    Speicher s;
    s.minuten = 15;
    const auto t = termin("g", utc(2024_y / 3 / 10), utc(2024_y / 3 / 11), true);
    const auto berlin = zone("Europe/Berlin");
    const auto vorabend = utc(2024_y / 3 / 9, 22 * kStunde + 45 * kMin);  // 23:45 local
    EXPECT_TRUE(faellige_erinnerungen(s, "k", {t}, vorabend - 1, berlin).empty());
    const auto liste = faellige_erinnerungen(s, "k", {t}, vorabend, berlin);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0].beginnMs, utc(2024_y / 3 / 9, 23 * kStunde));
    // The key keeps the stored begin, not the aligned one.
    EXPECT_EQ(liste[0].schluessel, erinnerung_schluessel("k", "g", utc(2024_y / 3 / 10)));
    EXPECT_TRUE(liste[0].ganztaegig);
}

// Follows one record through several calls, so the steps depend on each other: the first call
// creates the entries that snoozing, closing and marking then need.
TEST(FaelligeErinnerungen, QuittungenUndReihenfolge) {
    const auto zehn = utc(2024_y / 5 / 6, 10 * kStunde);
    Speicher s;
    s.minuten = 30;
    const std::vector<ErinnerungsTermin> termine{termin("b", zehn, zehn + kStunde),
                                                 termin("a", zehn, zehn + kStunde),
                                                 termin("c", zehn - 5 * kMin, zehn)};
    const auto alt = erinnerung_schluessel("k", "alt", 1);
    // Last seen eight days ago, one more than entries are kept. Being closed does not save it from
    // expiry.
    s.quittungen[alt] = {true, 0, false, zehn - 8 * 24 * kStunde};
    // A default entry has zuletztMs 0, which is 1970, so it expires on the next run as well.
    s.quittungen["nie gesehen"] = {};

    // At 09:50 all three events lie within their 30 minutes of lead. The event c begins at 09:55
    // and moves to the front, while b and a tie at 10:00.
    auto liste = faellige_erinnerungen(s, "k", termine, zehn - 10 * kMin, nullptr);
    ASSERT_EQ(liste.size(), 3u);
    EXPECT_EQ(liste[0].schluessel, erinnerung_schluessel("k", "c", zehn - 5 * kMin));
    EXPECT_EQ(liste[1].schluessel, erinnerung_schluessel("k", "b", zehn));  // store order kept
    EXPECT_EQ(liste[2].schluessel, erinnerung_schluessel("k", "a", zehn));
    EXPECT_FALSE(s.quittungen.contains(alt));
    EXPECT_FALSE(s.quittungen.contains("nie gesehen"));
    // Listing a reminder sets its last-seen time to the clock value passed in, which is what the
    // expiry is measured from.
    EXPECT_EQ(s.quittungen.at(liste[1].schluessel).zuletztMs, zehn - 10 * kMin);

    // Closed: never again; snoozed: back at bisMs.
    ASSERT_TRUE(erinnerung_schlummern(s, liste[0].schluessel, std::nullopt, zehn - 9 * kMin));
    // Snoozed at 09:51 for 5 minutes, so bisMs is 09:56. At 09:52 it is still hidden and only a
    // remains; at exactly 09:56 it is back, the limit being inclusive, and its notified flag is
    // cleared.
    ASSERT_TRUE(erinnerung_schlummern(s, liste[1].schluessel, 5u, zehn - 9 * kMin));
    s.quittungen.at(liste[2].schluessel).gemeldet = true;
    liste = faellige_erinnerungen(s, "k", termine, zehn - 8 * kMin, nullptr);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_TRUE(liste[0].gemeldet);
    liste = faellige_erinnerungen(s, "k", termine, zehn - 4 * kMin, nullptr);
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_FALSE(liste[0].gemeldet);

    // Reminders off: nothing listed, but old entries still go.
    s.minuten = -1;
    // Last seen at 1 ms after the epoch, so the clean-up must run even though the lead time of -1
    // leaves nothing to list.
    s.quittungen["alt"] = {false, 0, false, 1};
    EXPECT_TRUE(faellige_erinnerungen(s, "k", termine, zehn, nullptr).empty());
    EXPECT_FALSE(s.quittungen.contains("alt"));
}

// Three accounts with one event each. b@x is the main account, which matters for the default lead
// time.
class ErinnerungenAblage : public store::test::Kontenablage {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ablage_oeffnen({"a@x", "b@x", "c@x"}));
        // Names the main account for code that gets only the data directory, such as the
        // collection.
        ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "b@x"));
        jetzt = core::jetzt_ms();
        for (const auto* k : {"a@x", "b@x", "c@x"}) {
            core::CalendarEvent e;
            e.id = std::string("t-") + k;
            e.account = k;
            e.title = "Besprechung";
            // Five minutes ahead is inside the 15-minute lead, and the end an hour away leaves
            // room for slow test runs.
            e.starts_at = jetzt + 5 * kMin;
            e.ends_at = jetzt + kStunde;
            ASSERT_TRUE(store::store_upsert_termin(*db, e));
        }
        // Reminders on for all three.
        for (const auto* k : {"a@x", "c@x"})
            ASSERT_TRUE(erinnerungsvorlauf_setzen(ordner, k, "b@x", 15));
    }
    std::int64_t jetzt = 0;
};

// The damaged account comes first, so a collection that stopped at the error would lose b@x and
// c@x.
TEST_F(ErinnerungenAblage, UnlesbarerDatensatzHaeltSpaetereKontenNichtAuf) {
    ASSERT_TRUE(store::store_set_account_setting(*db, "a@x", kErinnerungenSchluessel, "{kaputt"));
    auto sammlung = erinnerungen_sammeln(ordner, jetzt);
    ASSERT_TRUE(sammlung) << sammlung.error();
    ASSERT_EQ(sammlung->liste.size(), 2u);
    EXPECT_EQ(sammlung->liste[0].konto, "b@x");
    EXPECT_EQ(sammlung->liste[1].konto, "c@x");
    ASSERT_EQ(sammlung->probleme.size(), 1u);
    EXPECT_THAT(sammlung->probleme[0], StartsWith("Kalendererinnerungen nicht lesbar: "));
    // The damaged value is left as it is by the collection.
    EXPECT_EQ(store::store_get_account_setting(*db, "a@x", kErinnerungenSchluessel).value(),
              "{kaputt");

    // Acknowledging cannot work on it, reading tells why, setting the lead
    // time replaces it.
    EXPECT_THAT(erinnerung_quittieren_ausfuehren(ordner, "a@x", "x", std::nullopt, jetzt).error(),
                StartsWith("Kalendererinnerungen nicht lesbar: "));
    EXPECT_THAT(erinnerungsvorlauf_lesen(ordner, "a@x", "b@x").error(),
                StartsWith("Kalendererinnerungen nicht lesbar: "));
    ASSERT_TRUE(erinnerungsvorlauf_setzen(ordner, "a@x", "b@x", 30));
    EXPECT_EQ(erinnerungsvorlauf_lesen(ordner, "a@x", "b@x").value(), 30);
    // With its record replaced, a@x is listed again: its event begins within the new 30 minutes.
    EXPECT_EQ(erinnerungen_sammeln(ordner, jetzt)->liste.size(), 3u);
}

// d@x is neither the main account nor has a record, so it reads as -1. Without a named account the
// main account answers with its default.
TEST_F(ErinnerungenAblage, VorlaufBefehle) {
    ASSERT_TRUE(store::store_add_account(*db, "d@x", "d", "d", "graph"));
    EXPECT_EQ(erinnerungsvorlauf_lesen(ordner, std::nullopt, "b@x").value(), 15);
    EXPECT_EQ(erinnerungsvorlauf_lesen(ordner, "d@x", "b@x").value(), -1);
    EXPECT_EQ(erinnerungsvorlauf_lesen(ordner, std::nullopt, std::nullopt).error(),
              "Kein Postfach verbunden.");
    EXPECT_EQ(erinnerungsvorlauf_setzen(ordner, "d@x", "b@x", 1441).error(),
              "Der Vorlauf muss zwischen 0 und 1440 Minuten liegen (-1 schaltet aus).");
    // A rejected lead time must not leave a record behind, not even one with defaults.
    EXPECT_EQ(store::store_get_account_setting(*db, "d@x", kErinnerungenSchluessel).value(),
              std::nullopt);
    EXPECT_EQ(erinnerungsvorlauf_setzen(ordner, "weg@x", "b@x", 5).error(),
              "Postfach nicht verbunden.");
}

// A reminder is marked after its notification was shown, so a failed one is tried again in the
// next cycle and a shown one is not repeated.
TEST_F(ErinnerungenAblage, MeldenMarkiertNurGezeigte) {
    std::vector<std::string> gezeigt;
    bool klappt = false;
    const Benachrichtiger melden = [&](std::string_view titel, std::string_view text) {
        EXPECT_EQ(titel, "Kalendererinnerung");
        if (klappt) gezeigt.emplace_back(text);
        return klappt;
    };
    ASSERT_TRUE(erinnerungen_melden(ordner, melden));
    EXPECT_TRUE(gezeigt.empty());
    const auto vorher = erinnerungen_sammeln(ordner, core::jetzt_ms());
    ASSERT_TRUE(vorher);
    for (const auto& e : vorher->liste) EXPECT_FALSE(e.gemeldet);

    klappt = true;
    ASSERT_TRUE(erinnerungen_melden(ordner, melden));
    EXPECT_EQ(gezeigt, (std::vector<std::string>{"Besprechung · a@x", "Besprechung · b@x",
                                                 "Besprechung · c@x"}));
    ASSERT_TRUE(erinnerungen_melden(ordner, melden));
    EXPECT_EQ(gezeigt.size(), 3u);
    const auto liste = erinnerungen_sammeln(ordner, core::jetzt_ms())->liste;
    for (const auto& e : liste) EXPECT_TRUE(e.gemeldet);

    // Snoozed reminders come back unnotified; closed ones stay away.
    ASSERT_TRUE(erinnerung_quittieren_ausfuehren(ordner, "a@x", liste[0].schluessel, 1u,
                                                 core::jetzt_ms() - kMin - 1));
    ASSERT_TRUE(erinnerung_quittieren_ausfuehren(ordner, "b@x", liste[1].schluessel, std::nullopt,
                                                 core::jetzt_ms()));
    ASSERT_TRUE(erinnerungen_melden(ordner, melden));
    EXPECT_EQ(gezeigt.back(), "Besprechung · a@x");
    EXPECT_EQ(gezeigt.size(), 4u);
    EXPECT_EQ(erinnerungen_sammeln(ordner, core::jetzt_ms())->liste.size(), 2u);
}

// The account is checked before the key. b@x exists but has no entries, so it gets as far as the
// key error.
TEST_F(ErinnerungenAblage, QuittierenBrauchtGespeichertesKonto) {
    EXPECT_EQ(erinnerung_quittieren_ausfuehren(ordner, "weg@x", "x", std::nullopt, jetzt).error(),
              "Postfach nicht verbunden.");
    EXPECT_EQ(erinnerung_quittieren_ausfuehren(ordner, "b@x", "x", std::nullopt, jetzt).error(),
              "Diese Erinnerung ist nicht mehr verfügbar.");
}

// The loop runs a cycle before it looks at the stop request, so a token stopped beforehand gives
// one cycle and no 15-second wait.
TEST_F(ErinnerungenAblage, SchleifeMeldetFehlerAlsHinweis) {
    Hinweisfach hinweis;
    std::stop_source stop;
    stop.request_stop();  // one cycle only
    // A file where the data directory should be: the store cannot be opened.
    std::ofstream(ordner / "datei") << "x";
    reminder_loop(stop.get_token(), ordner / "datei" / "TARVEX", hinweis,
                  [](auto, auto) { return true; });
    const auto text = hinweis_lesen(hinweis).value();
    ASSERT_TRUE(text);
    EXPECT_THAT(*text, StartsWith("Kalendererinnerungen: "));
}

}  // namespace
}  // namespace kelvo::app
