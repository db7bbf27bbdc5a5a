#include "core/url.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace kelvo::core {
namespace {

// testdata/url_tabelle.json holds what Node's URL (the WHATWG reference in a browser engine)
// makes of each case; testdata/url_tabelle_erzeugen.mjs wrote it.
TEST(Url, WieDerWhatwgStandard) {
    std::ifstream datei("testdata/url_tabelle.json");
    ASSERT_TRUE(datei) << "testdata/url_tabelle.json fehlt";
    const auto tabelle = nlohmann::json::parse(datei);
    ASSERT_GT(tabelle.size(), 100u);
    for (const auto& fall : tabelle) {
        const auto eingabe = fall["eingabe"].get<std::string>();
        std::optional<Url> url;
        std::string name = eingabe;
        if (fall.contains("basis")) {
            const auto basis = Url::lesen(fall["basis"].get<std::string>());
            ASSERT_TRUE(basis);
            url = Url::lesen(eingabe, *basis);
            name += " gegen " + fall["basis"].get<std::string>();
        } else {
            url = Url::lesen(eingabe);
        }
        const auto& soll = fall["ergebnis"];
        if (soll.is_null()) {
            EXPECT_FALSE(url) << name << " -> " << url->text();
            if (!fall.contains("basis")) {
                const auto art = Url::pruefen(eingabe);
                ASSERT_FALSE(art) << name;
                EXPECT_EQ(art.error() == UrlFehler::AnderesSchema ? "anderes_schema" : "keine_url",
                          fall["fehler"].get<std::string>())
                    << name;
            }
            continue;
        }
        ASSERT_TRUE(url) << name;
        const auto href = soll["href"].get<std::string>();
        EXPECT_EQ(url->text(), href) << name;
        EXPECT_EQ(url->benutzer(), soll["username"]) << name;
        EXPECT_EQ(url->passwort(), soll["password"]) << name;
        EXPECT_EQ(url->host(), soll["hostname"]) << name;
        EXPECT_EQ(url->port() ? std::to_string(*url->port()) : "", soll["port"]) << name;
        EXPECT_EQ(url->pfad(), soll["pathname"]) << name;
        // Node's search and hash are empty both for "?" alone and for no "?": the href tells.
        const auto search = soll["search"].get<std::string>();
        const auto vor_raute = href.substr(0, href.find('#'));
        EXPECT_EQ(url->query().has_value(), vor_raute.find('?') != std::string::npos) << name;
        if (!search.empty()) {
            EXPECT_EQ("?" + url->query().value_or("-"), search) << name;
        }
        const auto hash = soll["hash"].get<std::string>();
        EXPECT_EQ(url->fragment().has_value(), href.find('#') != std::string::npos) << name;
        if (!hash.empty()) {
            EXPECT_EQ("#" + url->fragment().value_or("-"), hash) << name;
        }
        // The printed form reads back as itself: stored item ids hold it.
        const auto wieder = Url::lesen(url->text());
        ASSERT_TRUE(wieder) << name;
        EXPECT_EQ(*wieder, *url) << name;
    }
}

TEST(Url, Ursprung) {
    const auto a = *Url::lesen("https://dav.example/cal/");
    EXPECT_TRUE(a.gleicher_ursprung(*Url::lesen("https://DAV.example:443/x")));
    EXPECT_FALSE(a.gleicher_ursprung(*Url::lesen("http://dav.example/cal/")));
    EXPECT_FALSE(a.gleicher_ursprung(*Url::lesen("https://dav.example:8443/cal/")));
    EXPECT_FALSE(a.gleicher_ursprung(*Url::lesen("https://other.example/cal/")));
    EXPECT_EQ(a.port_oder_standard(), 443);
    EXPECT_EQ(Url::lesen("http://a/")->port_oder_standard(), 80);
}

// User data can be dropped and the host replaced through the host parser; a refused host
// leaves the URL as it was.
TEST(Url, ZugangUndHostAendern) {
    auto u = *Url::lesen("https://anna:geheim@Beispiel.DE.:8443/p?q#f");
    u.zugang_entfernen();
    EXPECT_EQ(u.text(), "https://beispiel.de.:8443/p?q#f");
    ASSERT_TRUE(u.host_setzen("BÜCHER.example"));
    EXPECT_EQ(u.text(), "https://xn--bcher-kva.example:8443/p?q#f");
    ASSERT_TRUE(u.host_setzen("0x7f.1"));
    EXPECT_EQ(u.host(), "127.0.0.1");
    for (const char* falsch : {"", "a<b", "[::1", "a b"})
        EXPECT_FALSE(u.host_setzen(falsch)) << falsch;
    EXPECT_EQ(u.host(), "127.0.0.1");
    EXPECT_EQ(Url::pruefen("https://beispiel.de")->text(), "https://beispiel.de/");
    EXPECT_EQ(Url::pruefen("\xff:x").error(), UrlFehler::KeineUrl);
}

TEST(Url, UngueltigesUtf8WirdAbgelehnt) {
    EXPECT_FALSE(Url::lesen("https://h/\xff"));
    EXPECT_FALSE(Url::lesen("https://h\xc3/"));
}

}  // namespace
}  // namespace kelvo::core
