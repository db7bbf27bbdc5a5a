#include "mitarbeiter/anhaenge/anhang_speichern.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

namespace fs = std::filesystem;

struct Speicherlage {
    Speicherlage() {
        ziel = ordner.pfad() / "Ablage";
        fs::create_directory(ziel);
        a.ordner_verlangt = ziel.string() + "/.";
        a.ordner_bestaetigt = ziel.string();
        a.dateiname = "Rechnung.pdf";
        a.inhalt = {'%', 'P', 'D', 'F'};
        a.zulassen = [this](std::string_view werkzeug, bool unveraendert) -> Ergebnis<void> {
            zulassung = std::string(werkzeug) + (unveraendert ? " unverändert" : "");
            if (freigabe_weg) return kontext::ohne_art(std::string(kMcpFreigabeFort));
            return {};
        };
        a.ordner_pruefen = [this](std::string_view) -> Ergebnis<std::string> { return geprueft; };
    }
    std::vector<std::string> dateien() const {
        std::vector<std::string> namen;
        for (const auto& e : fs::directory_iterator(ziel)) namen.push_back(e.path().filename());
        return namen;
    }
    platform::test::Testordner ordner;
    fs::path ziel;
    Anhangspeicherung a;
    std::string zulassung;
    bool freigabe_weg = false;
    Ergebnis<std::string> geprueft;  // set by each test
};

TEST(AnhangSpeichern, GespeichertOhneZweiteDatei) {
    Speicherlage l;
    l.geprueft = l.ziel.string();
    auto r = mcp_anhang_speichern_ausfuehren(l.a);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, l.ziel / "Rechnung.pdf");
    EXPECT_EQ(l.zulassung, "mail.anhang_speichern unverändert");
    std::ifstream f(*r, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "%PDF");
    // No origin mark beside it: the folder holds the saved file alone.
    EXPECT_EQ(l.dateien(), std::vector<std::string>{"Rechnung.pdf"});
}

TEST(AnhangSpeichern, NichtsGeschriebenWennSichEtwasAenderte) {
    const struct {
        const char* name;
        std::function<void(Speicherlage&)> aendern;
        std::string fehler;  // empty: the existing-file text
    } faelle[] = {
        {"freigabe zurückgezogen", [](Speicherlage& l) { l.freigabe_weg = true; },
         std::string(kMcpFreigabeFort)},
        {"ohne mcp-server", [](Speicherlage& l) { l.a.zulassen = nullptr; },
         std::string(kMcpFreigabeFort)},
        {"ohne ordnerprüfung", [](Speicherlage& l) { l.a.ordner_pruefen = nullptr; },
         std::string(kZielordnerUngeprueft)},
        {"ordner jetzt geschützt",
         [](Speicherlage& l) { l.geprueft = kontext::ohne_art("Zielordner fehlt."); },
         "Zielordner fehlt."},
        {"anderer ordner", [](Speicherlage& l) { l.geprueft = l.ziel.string() + "/"; },
         std::string(kZielordnerGeaendert)},
        {"datei vorhanden",
         [](Speicherlage& l) {
             l.geprueft = l.ziel.string();
             std::ofstream(l.ziel / "Rechnung.pdf") << "alt";
         },
         ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Speicherlage l;
        l.geprueft = l.ziel.string();
        f.aendern(l);
        const auto vorher = l.dateien();
        auto r = mcp_anhang_speichern_ausfuehren(l.a);
        ASSERT_FALSE(r);
        if (f.fehler.empty()) {
            EXPECT_EQ(r.error().text, "SCHON_DA:" + (l.ziel / "Rechnung.pdf").string());
            std::ifstream alt(l.ziel / "Rechnung.pdf");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(alt), {}), "alt");
        } else {
            EXPECT_EQ(r.error().text, f.fehler);
        }
        EXPECT_EQ(l.dateien(), vorher);
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
