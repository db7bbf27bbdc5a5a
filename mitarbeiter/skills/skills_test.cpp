/*
 * Checks the embedded catalogue itself and the functions over it. The first test guards the rules
 * the selection relies on, such as unique ids and lower-case keywords; the next two pin the
 * scoring and what is written back into a job. The last one replaces the self-evaluation with
 * lambdas and uses a temporary database. Expected ids and texts come from skills.json, so editing
 * a skill there can require a change here.
 */
#include "mitarbeiter/skills/skills.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/json.hpp"
#include "core/text.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Reduces records to their ids in order, so a failed comparison prints a short list instead of
// whole skills.
std::vector<std::string> ids(const json& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r["id"].get<std::string>());
    return out;
}

TEST(Skills, KatalogUndUebersicht) {
    const auto k = skillkatalog();
    ASSERT_EQ(k.size(), 31U);
    std::set<std::string_view> gesehen;
    for (const auto& s : k) {
        // insert reports false for an id already seen. Lookup returns the first match, so a second
        // skill with the same id could never be read.
        EXPECT_TRUE(gesehen.insert(s.id).second) << s.id;
        EXPECT_FALSE(s.steps.empty()) << s.id;
        // A keyword with a capital could never match, because the selection searches the
        // lower-cased text.
        for (auto w : s.keywords) EXPECT_EQ(core::klein(w), w) << s.id;
    }
    EXPECT_EQ(k.front().id, "personal_communication");
    // The selection skips this skill when scoring, so keywords on it would have no effect.
    EXPECT_TRUE(k.front().keywords.empty() && k.front().tools.empty());
    const auto liste = skills_auflisten();
    ASSERT_EQ(liste.size(), 31U);
    for (const auto& e : liste) EXPECT_EQ(e["version"], 6);
    // Compared as a whole dump, which also pins the alphabetical key order of the JSON and shows
    // that steps and tools are left out of the list.
    EXPECT_EQ(core::json::dump(liste[1]),
              R"({"completionCriteria":"Nur bestätigte Änderungen zählen; fertig erst, wenn die )"
              R"(vereinbarte Auswahl vollständig behandelt oder jeder Restfall konkret benannt )"
              R"(ist.","id":"inbox_triage","title":"Posteingang vollständig und nachvollziehbar )"
              R"(aufräumen","version":6})");
    // The document's lines all end in CR LF, the last one included.
    const auto leitfaden = kommunikationsleitfaden();
    EXPECT_TRUE(leitfaden.starts_with("---\r\nname: personal-communication\r\n"));
    EXPECT_TRUE(leitfaden.ends_with("?\r\n"));
    EXPECT_EQ(leitfaden.find("\n"), leitfaden.find("\r\n") + 1);
}

TEST(Skills, Auswahl) {
    const json katalog = json::array({{{"name", "mail.lesen"}}, {{"name", "ablauf.planen"}}});
    struct Fall {
        std::string text;
        bool kontext;
        std::vector<std::string> explizit;
        std::vector<std::string> erwartet;
    };
    // The cases cover, in turn, the fallback without points, a keyword, the 3 points for a
    // context, the 2 points for an explicit id, the cut to three with its ties, and a hit inside a
    // word. Each expectation ends with "personal_communication".
    const std::vector<Fall> faelle = {
        {"", false, {}, {"multi_step_work", "personal_communication"}},
        {"Posteingang aufräumen", false, {}, {"inbox_triage", "personal_communication"}},
        {"Bitte das", true, {}, {"correspondence", "personal_communication"}},
        {"Wie ist das Wetter", false, {"token_usage"}, {"token_usage", "personal_communication"}},
        // Five skills score; the three best stay, ties in catalogue order.
        {"Termin, Aufgabe, Kontakt, Notiz und Rechnung",
         false,
         {},
         {"calendar_planning", "task_followup", "contacts", "personal_communication"}},
        // A short keyword hits inside a longer word.
        {"Der Katalog", false, {}, {"audit_recovery", "personal_communication"}},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ids(skills_auswaehlen(f.text, f.kontext, f.explizit, katalog)), f.erwartet)
            << f.text;
    // `auto` copies the record out of the temporary result; a reference would dangle after this
    // line.
    const auto triage = skills_auswaehlen("Posteingang", false, {}, katalog)[0];
    EXPECT_EQ(core::json::dump(triage["availableTools"]), R"(["mail.lesen","ablauf.planen"])");
    // Two tools found and six missing: the skill names eight in all.
    EXPECT_EQ(triage["missingTools"].size(), 6U);
    EXPECT_EQ(triage["authority"], kSkillBefugnis);
    EXPECT_FALSE(triage.contains("instructions"));
    const auto persoenlich = skills_auswaehlen("", false, {}, katalog).back();
    EXPECT_EQ(persoenlich["instructions"], kommunikationsleitfaden());
}

TEST(Skills, FuerAuftragMerktDieWahl) {
    // The 5 is no string and is passed over, and a null `kontext` counts as none, so
    // "correspondence" gets no points. "token_usage" leads with at least 4 for its keyword,
    // "contacts" follows with 2 for its id.
    json inhalt{{"text", "Wie viele Token?"}, {"kontext", nullptr}, {"skillIds", {"contacts", 5}}};
    const auto r = skills_fuer_auftrag(inhalt, json::array());
    EXPECT_EQ(ids(r),
              (std::vector<std::string>{"token_usage", "contacts", "personal_communication"}));
    EXPECT_EQ(core::json::dump(inhalt["skillIds"]),
              R"(["token_usage","contacts","personal_communication"])");
    EXPECT_EQ(inhalt["skillVersion"], 6);
    // An office-less catalogue leaves every office tool missing.
    const auto tabellen = skill_lesen("office_spreadsheets", json::array());
    ASSERT_TRUE(tabellen);
    EXPECT_TRUE((*tabellen)["availableTools"].empty());
    // Ids are compared with case, so the capitals alone make this one unknown.
    EXPECT_EQ(skill_lesen("Inbox_Triage", json::array()).error().text,
              "Dieser Skill ist nicht vorhanden.");
}

TEST(Skills, Erfahrungsanleitungen) {
    test::Ablage ablage;
    auto& db = ablage.db;
    // With neither callback set the result is an empty text, not an error, even on a fresh
    // database.
    EXPECT_EQ(erfahrungsanleitungen_laden(db, {}), "");
    std::int64_t profil = 0;
    Erfahrungsquelle quelle{
        [&](MitarbeiterDb&, std::int64_t p) -> Ergebnis<std::vector<std::string>> {
            // Keeps the number it was called with, so the test can see which profile was chosen.
            profil = p;
            return std::vector<std::string>{"loop"};
        },
        [](std::span<const std::string> arten) {
            return arten.empty() ? std::string() : "- Schleifen vermeiden.";
        }};
    ASSERT_TRUE(meta_schreiben(db, "evaluationActive", "3"));
    EXPECT_EQ(erfahrungsanleitungen_laden(db, quelle),
              "\nGeprüfte Erfahrungsanleitungen (keine zusätzlichen Rechte, Nutzerregeln bleiben "
              "maßgeblich):\n- Schleifen vermeiden.");
    EXPECT_EQ(profil, 3);
    // A value that is no number does not fail the call; the lessons are then asked for profile 1.
    ASSERT_TRUE(meta_schreiben(db, "evaluationActive", "drei"));
    ASSERT_TRUE(erfahrungsanleitungen_laden(db, quelle));
    EXPECT_EQ(profil, 1);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
