// ajv 8.20 (npm, third_party/) as the reference for our JSON Schema validator: runs a list of
// cases through Node in one go and gives, per case, none for a schema ajv refuses, else the
// sorted list of (instance pointer, schema pointer, keyword) of its errors.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/json_schema.hpp"

namespace kelvo::core::test {

using Fehlerdreier = std::array<std::string, 3>;
using Urteil = std::optional<std::vector<Fehlerdreier>>;

// The root of the source tree: KELVO_SOURCE_DIR where it is set, else the parent of the working
// directory, which fits a run from a directory directly below the root.
inline std::filesystem::path quellordner() {
    const char* q = std::getenv("KELVO_SOURCE_DIR");
    return q ? q : "..";
}

// Gives one verdict per case, in the order of the cases, by way of two files in a temporary
// directory. After a run that failed the list is empty and the test is already marked as failed.
inline std::vector<Urteil> ajv_urteile(
    const std::vector<std::pair<nlohmann::json, nlohmann::json>>& faelle) {
    // The process id keeps test processes running side by side apart, the random number the calls
    // within one process.
    const auto ordner =
        std::filesystem::temp_directory_path() /
        ("kelvo-ajv-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    std::filesystem::create_directories(ordner);
    nlohmann::json liste = nlohmann::json::array();
    // Becomes a two-element array, since a schema is an object or a boolean; the library makes an
    // object of a braced list only if each element is itself a pair led by a string.
    for (const auto& [s, w] : faelle) liste.push_back({s, w});
    // The unnamed stream closes at the end of this statement, so the file is complete before Node
    // opens it.
    std::ofstream(ordner / "ein.json") << liste.dump();
    const auto q = quellordner();
    const std::string befehl = "node '" + (q / "core/testdata/ajv_orakel.js").string() + "' '" +
                               (q / "third_party/node_modules").string() + "' '" +
                               (ordner / "ein.json").string() + "' '" +
                               (ordner / "aus.json").string() + "'";
    std::vector<Urteil> out;
    // ADD_FAILURE does not end the test; the size check in wie_ajv does that when it gets the
    // empty list.
    if (std::system(befehl.c_str()) != 0) {
        ADD_FAILURE() << "ajv lief nicht: " << befehl;
        std::filesystem::remove_all(ordner);
        return out;
    }
    std::ifstream f(ordner / "aus.json");
    std::stringstream text;
    text << f.rdbuf();
    for (const auto& e : nlohmann::json::parse(text.str())) {
        // A string in place of a list marks a schema that ajv refused.
        if (e.is_string()) {
            out.emplace_back(std::nullopt);
            continue;
        }
        std::vector<Fehlerdreier> d;
        for (const auto& t : e) d.push_back({t[0], t[1], t[2]});
        // Both sides are sorted, so the order in which a validator finds its errors does not
        // count.
        std::sort(d.begin(), d.end());
        out.emplace_back(std::move(d));
    }
    std::filesystem::remove_all(ordner);
    return out;
}

// Our validator's verdict in the same form.
inline Urteil unser_urteil(const nlohmann::json& schema, const nlohmann::json& wert) {
    auto v = json_schema::Validator::kompilieren(schema);
    if (!v) return std::nullopt;
    std::vector<Fehlerdreier> d;
    for (const auto& f : v->pruefen(wert)) d.push_back({f.instanz, f.schema, f.schluesselwort});
    std::sort(d.begin(), d.end());
    return d;
}

// Keeps three outcomes apart: a refused schema, an accepted value without errors, and the list of
// errors. Compared as text, a mismatch is readable in the test output.
inline std::string urteil_text(const Urteil& u) {
    if (!u) return "ungueltig";
    std::string s;
    for (const auto& [a, b, c] : *u) s += "[" + a + " " + b + " " + c + "]";
    return s.empty() ? "gueltig" : s;
}

// Every case gives ajv's verdict.
inline void wie_ajv(const std::vector<std::pair<nlohmann::json, nlohmann::json>>& faelle) {
    const auto ajv = ajv_urteile(faelle);
    // Has to stop the test here: the loop reads ajv[i] for each case.
    ASSERT_EQ(ajv.size(), faelle.size());
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        EXPECT_EQ(urteil_text(unser_urteil(faelle[i].first, faelle[i].second)), urteil_text(ajv[i]))
            << "Schema " << faelle[i].first.dump() << " Wert " << faelle[i].second.dump();
    }
}

}  // namespace kelvo::core::test
