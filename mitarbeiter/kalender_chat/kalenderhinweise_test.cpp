/*
 * Checks the path from stored appointments through the facts to the finished notice block, and the
 * cases in which the model's answer stays. Each test fills its own temporary store through
 * Kalenderlage, prepares a JSON job at the fixed time kJetzt and passes the same object on to
 * kalenderhinweis_antwort. The expected texts depend on Berlin being two hours ahead of UTC on
 * these days.
 */
#include "mitarbeiter/kalender_chat/kalenderhinweise.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// 2026-10-21 08:00 UTC; 10:00 in Berlin.
constexpr std::int64_t kJetzt = 1'792'569'600'000;
constexpr std::int64_t kTag = 86'400'000;

struct Kalenderlage {
    Kalenderlage() {
        auto s = store::store_open_in_data_dir(ordner.pfad());
        EXPECT_TRUE(s);
        EXPECT_TRUE(store::store_add_account(*s, "k", "K", "k@x.de", "imap"));
        // Tomorrow 09:00 in Berlin, and an all-day event three days ahead.
        EXPECT_TRUE(store::store_upsert_termin(*s, {.id = "e1",
                                                    .account = "k",
                                                    .title = "Zahnarzt",
                                                    .starts_at = kJetzt + kTag - kTag / 24,
                                                    .ends_at = kJetzt + kTag}));
        // The start is 24 October 08:00 UTC less ten hours, so 22:00 UTC on the 23rd, which is
        // midnight on the 24th in Berlin. The 200-character title is there to exceed the 180-byte
        // limit.
        EXPECT_TRUE(store::store_upsert_termin(*s, {.id = "e2",
                                                    .account = "k",
                                                    .title = std::string(200, 'x'),
                                                    .starts_at = kJetzt + 3 * kTag - 10 * 3'600'000,
                                                    .ends_at = kJetzt + 4 * kTag,
                                                    .all_day = true}));
    }
    // Must stay declared before `b`, whose initialiser uses its path. Both are set up before the
    // constructor body writes the appointments, and `b` is destroyed before the folder.
    platform::test::Testordner ordner;
    app::Betrieb b = test::leserbetrieb(ordner.pfad());
};

// Carries just the three fields that kalenderhinweise_vorbereiten needs to look an appointment up.
json termin(const char* id) { return {{"art", "termin"}, {"konto", "k"}, {"kennung", id}}; }

TEST(Kalenderhinweise, FaktenUndHinweise) {
    Kalenderlage l;
    json inhalt = {{"ereignisse", json::array({termin("e1"), termin("e2")})}};
    ASSERT_TRUE(kalenderhinweise_vorbereiten(l.b, inhalt, "Europe/Berlin", kJetzt));
    const auto& f = inhalt["calendarFacts"];
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0]["relativeDay"], "morgen");
    EXPECT_EQ(f[0]["timeLocal"], "09:00");
    // Three days ahead has no word of its own, so the text is empty and the body further down
    // shows no brackets.
    EXPECT_EQ(f[1]["relativeDay"], "");
    EXPECT_EQ(inhalt["ereignisse"][0]["calendarTime"], f[0]);

    auto text = kalenderhinweis_antwort(inhalt, "Zwei Termine. Soll ich etwas tun?");
    ASSERT_TRUE(text);
    const std::string kopf = "Kalenderhinweis\n```notices\n";
    ASSERT_TRUE(text->starts_with(kopf));
    EXPECT_TRUE(text->ends_with("\n```\nMöchtest du dazu etwas vorbereiten?"));
    // Cuts out what lies between the heading and the next fence, so the comparison works on parsed
    // JSON and not on key order or spacing.
    const auto block =
        json::parse(text->substr(kopf.size(), text->find("\n```", kopf.size()) - kopf.size()));
    EXPECT_EQ(block[0], (json{{"account", "k"},
                              {"body", "22.10.2026 (morgen) · 09:00 Uhr · Europe/Berlin"},
                              {"category", "info"},
                              {"title", "Zahnarzt"}}));
    EXPECT_EQ(block[1]["body"], "24.10.2026 · ganztägig");
    EXPECT_EQ(block[1]["title"].get<std::string>().size(), 180u);
    // Without a question mark in the answer the text ends at the fence.
    EXPECT_TRUE(kalenderhinweis_antwort(inhalt, "Zwei Termine.")->ends_with("```"));
    EXPECT_FALSE(kalenderhinweis_antwort(inhalt, "Ich habe die Termine erledigt."));
    EXPECT_FALSE(kalenderhinweis_antwort(inhalt, "  "));
}

TEST(Kalenderhinweise, AntwortBleibt) {
    Kalenderlage l;
    // "weg" was never stored: two events give one fact, and the answer must stay.
    json geloescht = {{"ereignisse", json::array({termin("e1"), termin("weg")})}};
    ASSERT_TRUE(kalenderhinweise_vorbereiten(l.b, geloescht, "Europe/Berlin", kJetzt));
    EXPECT_EQ(geloescht["calendarFacts"].size(), 1u);
    EXPECT_FALSE(kalenderhinweis_antwort(geloescht, "Ein Termin."));

    // The mail entry has no account or id and is skipped while preparing; afterwards it fails the
    // rule that all events are appointments.
    json gemischt = {{"ereignisse", json::array({termin("e1"), {{"art", "mail"}}})}};
    ASSERT_TRUE(kalenderhinweise_vorbereiten(l.b, gemischt, "Europe/Berlin", kJetzt));
    EXPECT_FALSE(kalenderhinweis_antwort(gemischt, "Ein Termin."));

    json ohne = json::object();
    ASSERT_TRUE(kalenderhinweise_vorbereiten(l.b, ohne, "Europe/Berlin", kJetzt));
    // The key is written even when there are no events.
    EXPECT_EQ(ohne["calendarFacts"], json::array());
    EXPECT_EQ(kalenderhinweise_vorbereiten(l.b, ohne, "Mond", kJetzt).error().text,
              "Die Kalenderzeitzone ist ungültig.");

    // A multi-byte title is cut before the character that would cross 180 bytes.
    std::string umlaute;
    for (int i = 0; i < 100; ++i) umlaute += "ä";
    // Each letter takes two bytes, so 200 bytes go in and the first 90 letters fill the limit of
    // 180.
    const auto eintrag = kalenderhinweis_eintrag({{"title", umlaute}, {"allDay", true}});
    EXPECT_EQ(eintrag["title"].get<std::string>().size(), 180u);
    // An empty title is still text and is kept, while the number below is not text and gives the
    // fallback.
    EXPECT_EQ(kalenderhinweis_eintrag({{"title", ""}})["title"], "");
    EXPECT_EQ(kalenderhinweis_eintrag({{"title", 5}})["title"], "Termin");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
