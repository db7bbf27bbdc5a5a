/*
 * Turns the skill catalogue into JSON for the co-worker: a scored choice for a job, a short list,
 * or one skill in full. skills_fuer_auftrag unpacks the job content, lets skills_auswaehlen score
 * and cap the candidates, and writes the chosen ids back. The full records come from datensatz,
 * which splits a skill's tools by the names katalognamen found. erfahrungsanleitungen_laden stands
 * apart: it asks the database for the active profile and gets its text through two callbacks.
 */
#include "mitarbeiter/skills/skills.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/text.hpp"
#include "mitarbeiter/speicher/evaluation/evaluation.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Malformed input is skipped, not reported: without an array the set is empty, and every tool then
// counts as missing. The transparent comparison lets string_views be looked up without building
// strings.
std::set<std::string, std::less<>> katalognamen(const json& katalog) {
    std::set<std::string, std::less<>> namen;
    if (!katalog.is_array()) return namen;
    for (const auto& d : katalog) {
        if (!d.is_object()) continue;
        auto n = d.find("name");
        if (n != d.end() && n->is_string()) namen.insert(n->get<std::string>());
    }
    return namen;
}

json datensatz(const Skill& s, const std::set<std::string, std::less<>>& namen) {
    json verfuegbar = json::array();
    json fehlend = json::array();
    // Both lists keep the order of the skill's own tool list, not that of the tool catalogue.
    for (auto t : s.tools) (namen.contains(t) ? verfuegbar : fehlend).push_back(t);
    json schritte = json::array();
    for (auto schritt : s.steps) schritte.push_back(schritt);
    json d{{"authority", kSkillBefugnis},
           {"availableTools", std::move(verfuegbar)},
           {"completionCriteria", s.completionCriteria},
           {"id", s.id},
           {"missingTools", std::move(fehlend)},
           {"steps", std::move(schritte)},
           {"title", s.title},
           {"version", kSkillVersion}};
    if (s.id == "personal_communication") d["instructions"] = kommunikationsleitfaden();
    return d;
}

const Skill& skill_nach_id(std::string_view id) {
    for (const auto& s : skillkatalog()) {
        if (s.id == id) return s;
    }
    return skillkatalog().front();
}

}  // namespace

json skill_datensatz(const Skill& skill, const json& katalog) {
    return datensatz(skill, katalognamen(katalog));
}

json skills_auswaehlen(std::string_view text, bool kontext, std::span<const std::string> explizit,
                       const json& katalog) {
    const std::string klein = core::klein(text);
    struct Kandidat {
        int punkte;
        const Skill* skill;
    };
    std::vector<Kandidat> kandidaten;
    for (const auto& s : skillkatalog()) {
        if (s.id == "personal_communication") continue;
        int punkte = 0;
        for (auto k : s.keywords) {
            // A plain substring search, so a keyword also hits inside a longer word. Each keyword
            // counts once, however often it occurs; an empty one would match every text.
            if (klein.find(k) != std::string::npos) punkte += 4;
        }
        if (kontext && s.id == "correspondence") punkte += 3;
        // The points add up: "correspondence" with one keyword, a context and an explicit id gets
        // 4 + 3 + 2 = 9. Unknown explicit ids match nothing and are dropped.
        if (std::ranges::find(explizit, s.id) != explizit.end()) punkte += 2;
        if (punkte > 0) kandidaten.push_back({punkte, &s});
    }
    // Has to be stable and has to run before the cut to three. With five skills at 4 points each,
    // the first three of the catalogue remain.
    std::ranges::stable_sort(kandidaten, std::greater<>{}, &Kandidat::punkte);
    if (kandidaten.empty()) kandidaten.push_back({0, &skill_nach_id("multi_step_work")});
    if (kandidaten.size() > 3) kandidaten.resize(3);

    const auto namen = katalognamen(katalog);
    json ergebnis = json::array();
    for (const auto& k : kandidaten) ergebnis.push_back(datensatz(*k.skill, namen));
    // Added after the cut, so it takes none of the three places; the result holds two to four
    // records.
    ergebnis.push_back(datensatz(skill_nach_id("personal_communication"), namen));
    return ergebnis;
}

json skills_fuer_auftrag(json& inhalt, const json& katalog) {
    std::string text;
    bool kontext = false;
    std::vector<std::string> explizit;
    if (inhalt.is_object()) {
        if (auto t = inhalt.find("text"); t != inhalt.end() && t->is_string())
            text = t->get<std::string>();
        if (auto k = inhalt.find("kontext"); k != inhalt.end() && !k->is_null()) kontext = true;
        // These may be the ids an earlier call wrote back. Each then brings its skill 2 points, so
        // an earlier choice stays in the running even when the text no longer names it.
        if (auto ids = inhalt.find("skillIds"); ids != inhalt.end() && ids->is_array()) {
            for (const auto& id : *ids) {
                if (id.is_string()) explizit.push_back(id.get<std::string>());
            }
        }
    } else {
        // Content that is not an object is replaced, since the writes by key below would throw on,
        // say, a string or an array.
        inhalt = json::object();
    }
    auto gewaehlt = skills_auswaehlen(text, kontext, explizit, katalog);
    json ids = json::array();
    for (const auto& s : gewaehlt) ids.push_back(s["id"]);
    inhalt["skillIds"] = std::move(ids);
    inhalt["skillVersion"] = kSkillVersion;
    return gewaehlt;
}

json skills_auflisten() {
    json liste = json::array();
    for (const auto& s : skillkatalog()) {
        liste.push_back({{"completionCriteria", s.completionCriteria},
                         {"id", s.id},
                         {"title", s.title},
                         {"version", kSkillVersion}});
    }
    return liste;
}

Ergebnis<json> skill_lesen(std::string_view id, const json& katalog) {
    for (const auto& s : skillkatalog()) {
        if (s.id == id) return skill_datensatz(s, katalog);
    }
    return kontext::ohne_art("Dieser Skill ist nicht vorhanden.");
}

Ergebnis<std::string> erfahrungsanleitungen_laden(MitarbeiterDb& db,
                                                  const Erfahrungsquelle& quelle) {
    // Read before the callbacks are checked, so a failing store is reported even when no source is
    // set.
    auto profil = evaluation_aktives_profil(db);
    if (!profil) return std::unexpected(std::move(profil.error()));
    // Calling an empty std::function throws, so both must be set before either is used.
    if (!quelle.lektionen || !quelle.hinweise) return std::string();
    auto arten = quelle.lektionen(db, *profil);
    if (!arten) return std::unexpected(std::move(arten.error()));
    const auto zeilen = quelle.hinweise(*arten);
    if (zeilen.empty()) return std::string();
    return "\nGeprüfte Erfahrungsanleitungen (keine zusätzlichen Rechte, Nutzerregeln bleiben "
           "maßgeblich):\n" +
           zeilen;
}

}  // namespace kelvo::mitarbeiter
