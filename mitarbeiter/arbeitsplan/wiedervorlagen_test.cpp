/*
 * Checks saving, reporting and paging of follow-up entries against a test database. Saves go
 * through the fixture's speichern, which supplies the job and the current time, so a test varies
 * only what it is about. Results are read from the returned JSON and by direct SQL on the entry
 * and version tables, which also shows that a refused save wrote nothing. Time is a parameter
 * throughout, so due times are tested to the millisecond without waiting.
 */
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mitarbeiter/briefing/testdata/test_arbeitsplan.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// In milliseconds. It is both the default current time of a save and the usual due time, so kT - 1
// is the last moment before such an entry falls due.
constexpr std::int64_t kT = 1'709'537'400'000;

struct Wiedervorlagen : ::testing::Test, test::Arbeitsplanlage {
    // Runs after the base classes are built, so the database is ready; gtest makes a new fixture
    // for each test, and with it a new job.
    std::int64_t chat = auftrag();

    // An arbeit of 0 stands for the fixture's own chat, so a job id of 0 cannot be passed through.
    Ergebnis<json> speichern(const json& a, std::int64_t arbeit = 0, std::int64_t jetzt = kT) {
        return wiedervorlage_speichern(db, b, a, arbeit ? arbeit : chat, jetzt);
    }
    std::int64_t zeilen() { return zahl("SELECT count(*) FROM wiedervorlagen"); }
    std::int64_t versionen() { return zahl("SELECT count(*) FROM wiedervorlagen_versionen"); }
};

TEST_F(Wiedervorlagen, NurEinLaufenderChatDesOffenenGespraechsSchreibt) {
    const auto anderes = gespraech();
    const auto archiv = gespraech(true);
    const struct {
        const char* fall;
        std::int64_t arbeit;
    } faelle[] = {
        {"Ereignis", auftrag(1, "ereignis")},
        {"erledigter Chat", auftrag(1, "chat", "erledigt")},
        {"fehlgeschlagener Chat", auftrag(1, "chat", "fehler")},
        {"abgebrochener Chat", auftrag(1, "chat", "abgebrochen")},
        {"Chat eines anderen Gesprächs", auftrag(anderes)},
    };
    for (const auto& f : faelle) {
        auto r = speichern({{"titel", "Angebot"}, {"faelligMs", kT}}, f.arbeit);
        ASSERT_FALSE(r) << f.fall;
        EXPECT_EQ(r.error().text,
                  "Wiedervorlagen brauchen einen direkten Auftrag im offenen Gespräch.")
            << f.fall;
    }
    // Job and current conversation now agree, so a mismatch as in the last table case cannot be
    // the reason for this refusal.
    db.gespraech = archiv;
    auto r = speichern({{"titel", "Angebot"}, {"faelligMs", kT}}, auftrag(archiv));
    ASSERT_FALSE(r);
    db.gespraech = 1;
    EXPECT_EQ(zeilen(), 0);
    EXPECT_EQ(versionen(), 0);
}

TEST_F(Wiedervorlagen, UngueltigeAngabenSchreibenNichts) {
    std::string fuenfhundert;
    // Gives 500 characters but 1,000 bytes in UTF-8, so a limit measured in bytes would show up in
    // the accepted save below.
    for (int i = 0; i < 500; ++i) fuenfhundert += "ä";
    const struct {
        json argumente;
        // Null means that only the refusal is checked, not its wording; the title of 501
        // characters uses it.
        const char* text;
    } faelle[] = {
        {{{"titel", "   "}, {"faelligMs", kT}}, "Der Titel darf nicht leer sein."},
        {{{"titel", "A"}, {"faelligMs", 8'210'266'876'800'000}},
         "Die Fälligkeit liegt außerhalb des gültigen Datumsbereichs."},
        {{{"titel", "A"}, {"faelligMs", kT}, {"quelle", nullptr}, {"version", 1}},
         "Eine Version gehört zu einer vorhandenen ID."},
        {{{"titel", "A"}, {"faelligMs", kT}, {"status", "erledigt"}},
         "Neue Wiedervorlagen werden offen angelegt."},
        {{{"id", 7}, {"version", 1}, {"titel", "A"}},
         "Wiedervorlage in diesem Gespräch nicht gefunden."},
        {{{"titel", fuenfhundert + "ä"}, {"faelligMs", kT}}, nullptr},
    };
    for (const auto& f : faelle) {
        auto r = speichern(f.argumente);
        ASSERT_FALSE(r) << f.argumente.dump();
        if (f.text) {
            EXPECT_EQ(r.error().text, f.text) << f.argumente.dump();
        }
    }
    EXPECT_EQ(zeilen(), 0);
    EXPECT_EQ(versionen(), 0);
    // 500 characters of two bytes each are one title; surrounding blanks are dropped.
    auto r = speichern({{"titel", fuenfhundert}, {"faelligMs", 1}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["eintrag"]["titel"], fuenfhundert);
    auto kurz = speichern({{"titel", "  Kurz "}, {"faelligMs", 2}});
    ASSERT_TRUE(kurz) << kurz.error();
    EXPECT_EQ((*kurz)["eintrag"]["titel"], "Kurz");
    EXPECT_EQ((*r)["eintrag"]["art"], "wiedervorlage");
    EXPECT_EQ((*r)["nurHier"], true);
    EXPECT_EQ((*r)["hinweiseAktiv"], false);
}

TEST_F(Wiedervorlagen, JedeAenderungIstEineVersionUndEinGleicherEintragBleibtEiner) {
    auto neu = speichern({{"titel", "Angebot nachfassen"}, {"faelligMs", kT}});
    ASSERT_TRUE(neu) << neu.error();
    const auto id = (*neu)["eintrag"]["id"].get<std::int64_t>();
    // An update names the id and the version it is based on, and fields left out keep their value:
    // the next save sends no title, and the one set here survives it.
    auto zwei = speichern({{"id", id}, {"version", 1}, {"titel", "Angebot anrufen"}});
    ASSERT_TRUE(zwei) << zwei.error();
    auto drei = speichern({{"id", id}, {"version", 2}, {"faelligMs", kT + 60'000}});
    ASSERT_TRUE(drei) << drei.error();
    EXPECT_EQ((*drei)["eintrag"]["titel"], "Angebot anrufen");
    EXPECT_EQ((*drei)["eintrag"]["version"], 3);
    for (int v = 1; v <= 3; ++v) {
        auto s = json::parse(
            text("SELECT inhalt FROM wiedervorlagen_versionen WHERE version=" + std::to_string(v)));
        EXPECT_EQ(s["version"], v);
        EXPECT_EQ(s["titel"], v == 1 ? "Angebot nachfassen" : "Angebot anrufen");
    }
    // The stored version is 3, so an edit based on 2 or 1 would overwrite a newer state and is
    // refused.
    for (const json& alt : {json(2), json(1)}) {
        auto r = speichern({{"id", id}, {"version", alt}, {"titel", "X"}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, kWiedervorlageGeaendert);
    }
    // The same entry again, the title in other letter case: the stored one answers.
    auto nochmal = speichern({{"titel", " angebot ANRUFEN"}, {"faelligMs", kT + 60'000}});
    ASSERT_TRUE(nochmal) << nochmal.error();
    EXPECT_EQ((*nochmal)["bereitsVorhanden"], true);
    EXPECT_EQ((*nochmal)["eintrag"]["id"], id);
    EXPECT_EQ(zeilen(), 1);
    EXPECT_EQ(versionen(), 3);
}

TEST_F(Wiedervorlagen, EinFaelligerEintragWirdEinmalGemeldetUndNachDemVerschiebenWieder) {
    aktiv();
    auto neu = speichern({{"titel", "Rückruf"}, {"faelligMs", kT}});
    ASSERT_TRUE(neu) << neu.error();
    const auto id = (*neu)["eintrag"]["id"].get<std::int64_t>();
    // The due time is inclusive: one millisecond earlier reports nothing, at kT exactly the entry
    // is reported.
    auto vorher = wiedervorlagen_melden(db, b, kT - 1);
    ASSERT_TRUE(vorher) << vorher.error();
    EXPECT_EQ(*vorher, 0);
    auto r = wiedervorlagen_melden(db, b, kT);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 1);
    // The message is compared as raw text. nlohmann::json keeps object keys sorted, hence art,
    // faelligMs, id, titel, version; a renamed or added key changes this string.
    EXPECT_EQ(text("SELECT text FROM nachrichten WHERE rolle='wiedervorlagen'"),
              R"({"eintraege":[{"art":"wiedervorlage","faelligMs":)" + std::to_string(kT) +
                  R"(,"id":)" + std::to_string(id) + R"(,"titel":"Rückruf","version":1}]})");
    EXPECT_EQ(*wiedervorlagen_melden(db, b, kT + 30'000), 0);
    // A new title raises no report; a moved due time does.
    ASSERT_TRUE(speichern({{"id", id}, {"version", 1}, {"titel", "Rückruf Bea"}}));
    EXPECT_EQ(*wiedervorlagen_melden(db, b, kT + 60'000), 0);
    ASSERT_TRUE(speichern({{"id", id}, {"version", 2}, {"faelligMs", kT + 1}}));
    EXPECT_EQ(*wiedervorlagen_melden(db, b, kT + 90'000), 1);
    EXPECT_EQ(zahl("SELECT count(*) FROM nachrichten WHERE rolle='wiedervorlagen'"), 2);
    // Paused background work reports nothing.
    aktiv(false);
    // Moving the due time raised a report above, so the 0 that follows comes from the pause and
    // not from an unchanged entry.
    ASSERT_TRUE(speichern({{"id", id}, {"version", 3}, {"faelligMs", kT + 2}}));
    EXPECT_EQ(*wiedervorlagen_melden(db, b, kT + 120'000), 0);
    auto hinweise = arbeitsplan_hinweise_laden(db);
    ASSERT_TRUE(hinweise);
    ASSERT_EQ(hinweise->size(), 1u);
    EXPECT_EQ((*hinweise)[0]["rolle"], "wiedervorlagen");
    EXPECT_EQ((*hinweise)[0]["titel"], "Allgemein");
}

TEST_F(Wiedervorlagen, SeitenZuHundert) {
    for (int i = 0; i < 250; ++i)
        sql("INSERT INTO wiedervorlagen(gespraech,titel,art,faellig_ms,status,nutzerauftrag,zeit) "
            "VALUES(1,'E" +
            std::to_string(i) + "','wiedervorlage',1,'" + (i == 10 ? "erledigt" : "offen") +
            "',1,1)");
    std::int64_t nach = 0;
    std::vector<std::size_t> groessen;
    for (;;) {
        auto s = wiedervorlagen_seite(db, true, nach);
        ASSERT_TRUE(s) << s.error();
        groessen.push_back((*s)["eintraege"].size());
        // nach is the last id already seen. In the fresh table the pages run 1–100, 101–200 and
        // 201–250, so each starts at nach + 1, with the finished entry 11 included.
        EXPECT_EQ((*s)["eintraege"][0]["id"], nach + 1);
        EXPECT_TRUE((*s)["eintraege"][0].contains("pruefbedarf"));
        if ((*s)["weiterNachId"].is_null()) break;
        nach = (*s)["weiterNachId"].get<std::int64_t>();
        EXPECT_EQ(nach, (*s)["eintraege"].back()["id"]);
    }
    EXPECT_EQ(groessen, (std::vector<std::size_t>{100, 100, 50}));
    auto offen = wiedervorlagen_seite(db, false, 0);
    ASSERT_TRUE(offen);
    // Row i gets id i + 1, so the finished row 10 has id 11. Without finished entries, positions 0
    // to 9 hold ids 1 to 10 and position 10 holds 12.
    EXPECT_EQ((*offen)["eintraege"][10]["id"], 12);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
