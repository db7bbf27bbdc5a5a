/*
 * Pins how names reported by a remote server become identifiers: a cleaned base form, a hashed
 * name where that form is empty, too long, shared or already taken, and a counter in the hash
 * input when the hashed name is taken as well. The later tests collect names from raw JSON entries
 * and merge a fresh discovery into a stored connection, where names given earlier have to survive.
 */
#include "app/anbindungen/namen.hpp"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

TEST(Werkzeugnamen, Grundformen) {
    // ASCII letters are lowered, a run of other characters shrinks to one underscore, and
    // underscores at the ends vanish. In "Größe" the two letters between r and e become a single
    // underscore.
    const std::pair<std::string_view, std::string_view> faelle[] = {
        {"Kunden suchen", "kunden_suchen"},
        {"search-docs.v2", "search_docs_v2"},
        {"__Get__Data__", "get_data"},
        {"Größe", "gr_e"},
        {"日本", ""},
        {"", ""},
    };
    for (const auto& [remote, grund] : faelle)
        EXPECT_EQ(werkzeugname_grundform(remote), grund) << remote;
}

TEST(Werkzeugnamen, VergebenMitHashBeiGleichstand) {
    EXPECT_EQ(werkzeugnamen_vergeben({"Kunden suchen", "search-docs.v2", "Größe"}, {}),
              (std::vector<std::string>{"kunden_suchen", "search_docs_v2", "gr_e"}));
    // Both names share the base form find, so neither keeps it. The two hashes differ, which they
    // could not if the base form were what is hashed.
    const auto namen = werkzeugnamen_vergeben({"find", "Find"}, {});
    EXPECT_EQ(namen, (std::vector<std::string>{"find_e6640de835ad", "find_822b2ae4542b"}));
    // Empty base forms and taken names get the hashed name; the same input, the same names.
    const auto leer = werkzeugnamen_vergeben({"日本"}, {});
    EXPECT_TRUE(leer[0].starts_with("tool_") && leer[0].size() == 17) << leer[0];
    const auto vergeben = werkzeugnamen_vergeben({"werkzeug_3"}, {"werkzeug_3"});
    EXPECT_TRUE(vergeben[0].starts_with("werkzeug_3_")) << vergeben[0];
    EXPECT_EQ(werkzeugnamen_vergeben({"werkzeug_3"}, {"werkzeug_3"}), vergeben);
}

TEST(Werkzeugnamen, LaengeUndZaehler) {
    // 64 characters is the longest name kept as it is; one more forces the hashed form.
    const std::string b64(64, 'a'), b65(65, 'a');
    EXPECT_EQ(werkzeugnamen_vergeben({b64}, {})[0], b64);
    const auto lang = werkzeugnamen_vergeben({b65}, {})[0];
    EXPECT_EQ(lang.size(), 64u);
    // 51 characters of the base, the underscore and 12 of hash give exactly 64, so the base is cut
    // to make room.
    EXPECT_EQ(lang.substr(0, 52), std::string(51, 'a') + "_");
    // A hashed name already taken counts up until a free one is found.
    const auto frei = werkzeugname_mit_hash("find", "find");
    const auto mit_zaehler = werkzeugnamen_vergeben({"find"}, {"find", frei});
    // The literal is split because \0 followed directly by 1 would be read as one octal escape;
    // the length 6 keeps the zero byte inside the string.
    EXPECT_EQ(mit_zaehler[0], werkzeugname_mit_hash("find", std::string("find\0"
                                                                        "1",
                                                                        6)));
}

TEST(Werkzeugnamen, NamenSammeln) {
    using nlohmann::json;
    EXPECT_EQ(*mcp_werkzeugnamen_sammeln({json{{"name", "a"}}, json{{"name", " b"}}}),
              (std::vector<std::string>{"a", " b"}));
    EXPECT_EQ(mcp_werkzeugnamen_sammeln({json{{"name", 42}}}).error(), "MCP-Werkzeug ohne Namen.");
    EXPECT_EQ(mcp_werkzeugnamen_sammeln({json(3)}).error(), "MCP-Werkzeug ohne Namen.");
}

// stand defaults to the same 64 characters, so two tools built here count as unchanged unless a
// test passes another value.
Werkzeug werkzeug(std::string remote, std::string kennung, bool aktiv, Wirkung wirkung,
                  std::optional<bool> nur_lesend, std::string stand = std::string(64, 'a')) {
    Werkzeug w;
    w.remoteName = std::move(remote);
    w.kennung = std::move(kennung);
    w.beschreibung = "b";
    w.aktiv = aktiv;
    w.wirkung = wirkung;
    w.remoteReadOnly = nur_lesend;
    w.remoteStand = std::move(stand);
    return w;
}

// A tool the server still offers keeps its name; the user's settings only while its
// definition is unchanged and a reading tool is not reported as writing.
TEST(Werkzeugnamen, ZusammenfuehrenBehaeltNamenUndEinstellungen) {
    Verbindung v;
    v.werkzeuge = {werkzeug("echo", "mein_echo", true, Wirkung::lesen, true),
                   werkzeug("sum", "summe", true, Wirkung::lesen, std::nullopt),
                   werkzeug("alt", "weg", true, Wirkung::lesen, true)};
    v.werkzeuge[0].legacyNames = {"werkzeug_1"};
    // The third tool's base form equals the identifier kept for echo, so it has to move aside to a
    // hashed name.
    std::vector<Werkzeug> neu = {
        werkzeug("echo", "echo", false, Wirkung::lesen, true),
        werkzeug("sum", "sum", false, Wirkung::schreiben, false),
        werkzeug("mein_echo", "x", false, Wirkung::schreiben, std::nullopt)};
    const auto r = entdeckte_werkzeuge_zusammenfuehren(v, neu);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].kennung, "mein_echo");
    EXPECT_EQ(r[0].legacyNames, std::vector<std::string>{"werkzeug_1"});
    EXPECT_TRUE(r[0].aktiv);
    EXPECT_EQ(r[1].kennung, "summe");
    EXPECT_FALSE(r[1].aktiv);  // now reported as not read-only: back to what discovery gave
    EXPECT_EQ(r[1].wirkung, Wirkung::schreiben);
    EXPECT_NE(r[2].kennung, "mein_echo");  // a taken name is never given out
    EXPECT_TRUE(r[2].kennung.starts_with("mein_echo_")) << r[2].kennung;
}

}  // namespace
}  // namespace kelvo::app
