#pragma once

// Test helpers of the file plans: a data folder with mitarbeiter.db and a granted working folder,
// the plan tools called as the user approves them, the plan read back as stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/dateiplaene.hpp"
#include "mitarbeiter/dateien/dateiwerkzeuge.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter::test {

namespace fs = std::filesystem;
using nlohmann::json;

inline void datei(const fs::path& p, std::string_view inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

inline std::string lesen(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Another program puts a file of its own at `p`, the one there before now at `p` + ".alt".
inline void quelle_vertauschen(const fs::path& p) {
    fs::rename(p, p.string() + ".alt");
    datei(p, "fremd");
}

inline json verschieben(std::string von, std::string nach) {
    return {{"action", "move"}, {"source", std::move(von)}, {"destination", std::move(nach)}};
}
inline json kopieren(std::string von, std::string nach) {
    return {{"action", "copy"}, {"source", std::move(von)}, {"destination", std::move(nach)}};
}

// A data folder with mitarbeiter.db and a granted working folder beside it, both below the
// system's temporary folder, where the file protocol records them.
struct Dateiplaene : ::testing::Test {
    test::Ablage a;
    platform::test::Testordner arbeit;
    fs::path wurzel = fs::canonical(arbeit.pfad()) / "Ablage";
    fs::path draussen = fs::canonical(arbeit.pfad()) / "draussen";
    std::string scope;

    void SetUp() override {
        fs::create_directories(wurzel);
        fs::create_directories(draussen);
        auto g = arbeitsordner_freigeben(a.ordner.pfad(), 1, wurzel.native());
        ASSERT_TRUE(g) << g.error();
        scope = (*g)["scopeId"];
    }

    Ergebnis<json> rufen(std::string_view name, json argumente) {
        if (argumente.is_object() && !argumente.contains("scopeId") &&
            !argumente.contains("planId"))
            argumente["scopeId"] = scope;
        return dateiwerkzeug_ausfuehren(a.db, a.ordner.pfad(), name, argumente);
    }
    std::string fehler(std::string_view name, json argumente) {
        auto r = rufen(name, std::move(argumente));
        return r ? "kein Fehler: " + r->dump() : r.error().text;
    }
    // The plan id of a stored preview.
    std::string vorschau(json changes) {
        auto r = rufen("files.preview_changes", {{"changes", std::move(changes)}});
        EXPECT_TRUE(r) << (r ? "" : r.error().text);
        return r ? (*r)["planId"].get<std::string>() : "";
    }
    // The arguments as the user approves them.
    json freigegeben(std::string_view werkzeug, json argumente) {
        auto f = dateiplan_freigabe_vorbereiten(a.db, werkzeug, argumente);
        EXPECT_TRUE(f) << (f ? "" : f.error().text);
        return argumente;
    }
    Ergebnis<json> anwenden(const std::string& plan, json mehr = json::object()) {
        mehr["planId"] = plan;
        return rufen("files.apply_changes", freigegeben("files.apply_changes", std::move(mehr)));
    }
    Ergebnis<json> zuruecknehmen(const std::string& plan, json mehr = json::object()) {
        mehr["planId"] = plan;
        return rufen("files.undo", freigegeben("files.undo", std::move(mehr)));
    }
    // The plan as stored: its header's text with the rows of its entries.
    json plan(const std::string& id) {
        auto p = json::parse(a.text("SELECT payload FROM agent_file_plans WHERE id='" + id + "'"));
        p["changes"] = json::parse(a.text(
            "SELECT json_group_array(json_object('action',action,'source',source,'destination',"
            "destination,'fingerprint',json_object('bytes',bytes,'modifiedAt',modified_at,"
            "'sha256',sha256),'status',status,'error',error,'completedAt',completed_at)) FROM "
            "(SELECT * FROM agent_file_plan_changes WHERE plan_id='" +
            id + "' ORDER BY entry_index)"));
        return p;
    }
    // The preview of q0 and q1 moved to z0 and z1 and k copied to kk, `nach` before each
    // destination, in an otherwise empty folder.
    std::string zwei_verschiebungen_und_eine_kopie(const std::string& nach) {
        for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
        datei(wurzel / "q0", "null");
        datei(wurzel / "q1", "eins");
        datei(wurzel / "k", "Kopie");
        return vorschau(json::array({verschieben("q0", nach + "z0"), verschieben("q1", nach + "z1"),
                                     kopieren("k", nach + "kk")}));
    }
    // The preview of 120 copies, q/i to z/i: a status of two pages.
    std::string kopien_mit_zwei_seiten() {
        json changes = json::array();
        for (int i = 0; i < 120; ++i) {
            datei(wurzel / "q" / std::to_string(i), std::to_string(i));
            changes.push_back(kopieren("q/" + std::to_string(i), "z/" + std::to_string(i)));
        }
        return vorschau(changes);
    }
    std::vector<std::string> stati(const std::string& id) {
        std::vector<std::string> s;
        const auto p = plan(id);
        for (const auto& c : p["changes"]) s.push_back(c["status"]);
        return s;
    }
};

}  // namespace kelvo::mitarbeiter::test
