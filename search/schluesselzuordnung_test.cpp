#include "search/schluesselzuordnung.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testdata/testordner.hpp"

namespace kelvo::search {
namespace {

namespace fs = std::filesystem;

using Paare = std::vector<std::pair<std::uint64_t, std::string>>;

Paare alle(const Schluesselzuordnung& z) {
    Paare p;
    z.durchgehen([&](std::uint64_t id, std::string_view key) { p.emplace_back(id, key); });
    return p;
}

// The file form through the mapped file, as the index reads it.
std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler> aus_datei(
    std::string_view text) {
    platform::test::Testordner ordner;
    { std::ofstream(ordner / "zuordnung.json", std::ios::binary) << text; }
    auto abbild = platform::Dateiabbild::oeffnen(ordner / "zuordnung.json");
    if (!abbild) return std::unexpected(Schluesselzuordnung::Lesefehler{abbild.error()});
    // The mapping outlives the file's name, as after a save renamed a new one over it.
    return Schluesselzuordnung::aus_abbild(std::move(*abbild));
}

using Leser =
    std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler> (*)(std::string_view);
const std::pair<const char*, Leser> leser[] = {{"text", &Schluesselzuordnung::aus_json},
                                               {"datei", &aus_datei}};

// What earlier saves wrote (in no order, escaped as JSON escapes) reads back
// with every pair, both ways.
TEST(Schluesselzuordnung, LiestDieGespeicherteForm) {
    for (const auto& [name, lesen] : leser) {
        const auto z = lesen(
            " [ [7 , \"konto@x.de/\\u00e4\\ud83d\\ude00\"],[0,\"a/0\"] "
            ",\n[3,\"b\\\"\\\\\\/\\n\\t\"],[9,\"roh/ä😀\"]]\n");
        ASSERT_TRUE(z) << name << ": " << z.error().text;
        EXPECT_EQ(alle(*z),
                  (Paare{{0, "a/0"}, {3, "b\"\\/\n\t"}, {7, "konto@x.de/ä😀"}, {9, "roh/ä😀"}}))
            << name;
        EXPECT_EQ(z->id("konto@x.de/ä😀"), 7u) << name;
        EXPECT_EQ(z->id("roh/ä😀"), 9u) << name;
        EXPECT_EQ(z->schluessel(3), "b\"\\/\n\t") << name;
        EXPECT_FALSE(z->schluessel(1)) << name;
        EXPECT_FALSE(z->id("a/1")) << name;
        EXPECT_EQ(z->naechste_id(), 10u) << name;
        EXPECT_EQ(lesen("[]")->size(), 0u) << name;
    }
}

TEST(Schluesselzuordnung, VerweigertAndereFormen) {
    const struct {
        const char* name;
        const char* text;
        bool doppelt;
    } faelle[] = {
        {"objekt", R"({"0":"a/0"})", false},
        {"bruchzahl", R"([[0.0,"a/0"]])", false},
        {"exponent", R"([[1e2,"a/0"]])", false},
        {"negativ", R"([[-1,"a/0"]])", false},
        {"fuehrende_null", R"([[01,"a/0"]])", false},
        {"zu_gross", R"([[18446744073709551616,"a/0"]])", false},
        {"ohne_ende", R"([[0,"a/0"])", false},
        {"text_ohne_ende", R"([[0,"a/0]])", false},
        {"drei_teile", R"([[0,"a/0",1]])", false},
        {"zahl_als_schluessel", R"([[0,1]])", false},
        {"danach", R"([[0,"a/0"]] x)", false},
        {"komma_am_ende", R"([[0,"a/0"],])", false},
        {"steuerzeichen", "[[0,\"a\x01\"]]", false},
        {"kein_utf8", "[[0,\"a\xff\"]]", false},
        {"einzelnes_ersatzzeichen", R"([[0,"\ud83d"]])", false},
        {"falsche_maskierung", R"([[0,"\x41"]])", false},
        {"leer", "", false},
        {"kennung_doppelt", R"([[0,"a/0"],[0,"a/1"]])", true},
        {"schluessel_doppelt", R"([[0,"a/0"],[1,"a/0"]])", true},
    };
    for (const auto& [name, lesen] : leser)
        for (const auto& f : faelle) {
            const auto z = lesen(f.text);
            ASSERT_FALSE(z) << name << ", " << f.name;
            EXPECT_EQ(z.error().doppelt, f.doppelt)
                << name << ", " << f.name << ": " << z.error().text;
        }
}

// Ids only grow; a removed key leaves a gap that compaction closes without
// losing a pair, and a key may come back under a new id.
TEST(Schluesselzuordnung, EinfuegenEntfernenVerdichten) {
    Schluesselzuordnung z;
    EXPECT_TRUE(z.einfuegen("a/0", 0));
    EXPECT_FALSE(z.einfuegen("a/0", 1));  // known key
    EXPECT_FALSE(z.einfuegen("a/x", 0));  // id not above the last
    Paare erwartet{{0, "a/0"}};
    for (std::uint64_t i = 1; i < 20'000; ++i) {
        ASSERT_TRUE(z.einfuegen("a/" + std::to_string(i), i));
        // Every third goes again at once, many gaps in all.
        if (i % 3 == 0)
            EXPECT_EQ(z.entfernen("a/" + std::to_string(i)), i);
        else
            erwartet.emplace_back(i, "a/" + std::to_string(i));
    }
    EXPECT_FALSE(z.entfernen("a/3"));
    ASSERT_EQ(z.size(), erwartet.size());
    EXPECT_EQ(alle(z), erwartet);
    for (const auto& [id, key] : erwartet) {
        ASSERT_EQ(z.id(key), id);
        ASSERT_EQ(z.schluessel(id), key);
    }
    EXPECT_FALSE(z.schluessel(3));
    EXPECT_TRUE(z.einfuegen("a/3", 20'000));
    EXPECT_EQ(z.id("a/3"), 20'000u);
    z.leeren();
    EXPECT_EQ(z.size(), 0u);
    EXPECT_FALSE(z.id("a/1"));
    EXPECT_TRUE(z.einfuegen("a/1", 0));
}

// A map read from its file keeps the file's keys where they are and takes
// new ones beside them: removals, compaction and new keys leave every pair
// as it should be, escaped keys (copied) and plain ones (in the file) alike.
TEST(Schluesselzuordnung, AusDerDateiGelesenGehtEsWeiter) {
    std::string text = "[";
    Paare erwartet;
    for (std::uint64_t i = 0; i < 6'000; ++i) {
        // Every fifth key needs an escape.
        const std::string key = "a/" + std::to_string(i) + (i % 5 == 0 ? "\"x" : "");
        text += (i > 0 ? "," : "") + std::string("[") + std::to_string(i) + ",\"" + "a/" +
                std::to_string(i) + (i % 5 == 0 ? "\\\"x" : "") + "\"]";
        erwartet.emplace_back(i, key);
    }
    text += "]";
    auto z = aus_datei(text);
    ASSERT_TRUE(z) << z.error().text;
    ASSERT_EQ(alle(*z), erwartet);

    Paare bleiben;
    for (const auto& [id, key] : erwartet) {
        // Two in three go: compaction comes with the new keys below.
        if (id % 3 != 0) {
            ASSERT_EQ(z->entfernen(key), id);
        } else {
            bleiben.emplace_back(id, key);
        }
    }
    for (std::uint64_t i = 6'000; i < 9'000; ++i) {
        const std::string key = "neu/" + std::to_string(i);
        ASSERT_TRUE(z->einfuegen(key, i));
        bleiben.emplace_back(i, key);
    }
    EXPECT_FALSE(z->einfuegen("a/3", 9'000));  // still held
    z->seiten_abgeben();
    EXPECT_EQ(alle(*z), bleiben);
    for (const auto& [id, key] : bleiben) {
        ASSERT_EQ(z->id(key), id) << key;
        ASSERT_EQ(z->schluessel(id), key);
    }
    EXPECT_FALSE(z->id("a/1"));
    EXPECT_FALSE(z->id("a/5\"x"));
    EXPECT_EQ(z->id("a/15\"x"), 15u);
}

// A map filled one key at a time keeps the keys that stand in its mapping
// there (the layer's records) and copies the rest (a position past the
// mapping's end, keys set later): both answer alike through removals,
// compaction and the table's rebuilds, also once the file's name is gone.
TEST(Schluesselzuordnung, SchluesselAusDemEigenenAbbild) {
    platform::test::Testordner ordner;
    std::string inhalt;
    std::vector<std::pair<std::size_t, std::string>> stellen;
    for (int i = 0; i < 5'000; ++i) {
        const std::string key = "konto/" + std::to_string(i) + "@x.de";
        inhalt += "##";
        stellen.emplace_back(inhalt.size(), key);
        inhalt += key;
    }
    { std::ofstream(ordner / "schicht", std::ios::binary) << inhalt; }
    auto abbild = platform::Dateiabbild::oeffnen(ordner / "schicht");
    ASSERT_TRUE(abbild);
    fs::remove(ordner / "schicht");
    auto z = Schluesselzuordnung::mit_abbild(std::move(*abbild));
    Paare erwartet;
    for (std::uint64_t id = 0; id < stellen.size(); ++id) {
        const auto& [stelle, key] = stellen[id];
        // A copy of the key: what stays is what the file holds at the position.
        ASSERT_TRUE(z.einfuegen(std::string(key), id, stelle));
        if (id % 4 == 1)
            ASSERT_EQ(z.entfernen(key), id);
        else
            erwartet.emplace_back(id, key);
    }
    EXPECT_FALSE(z.einfuegen("konto/0@x.de", 9'000, stellen[0].first));  // still held
    // Past the mapping's end: copied.
    ASSERT_TRUE(z.einfuegen("neu/ende", 9'000, inhalt.size() - 2));
    erwartet.emplace_back(9'000, "neu/ende");
    for (std::uint64_t id = 9'001; id < 12'000; ++id) {
        const std::string key = "neu/" + std::to_string(id);
        ASSERT_TRUE(z.einfuegen(key, id));
        erwartet.emplace_back(id, key);
    }
    z.seiten_abgeben();
    EXPECT_EQ(alle(z), erwartet);
    for (const auto& [id, key] : erwartet) {
        ASSERT_EQ(z.id(key), id) << key;
        ASSERT_EQ(z.schluessel(id), key);
    }
    EXPECT_FALSE(z.id("konto/1@x.de"));
    EXPECT_FALSE(z.schluessel(1));
    EXPECT_EQ(z.size(), erwartet.size());
}

}  // namespace
}  // namespace kelvo::search
