#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "mitarbeiter/lauf/lauf.hpp"

// The checks before a tool call, walked in their order against the refusals each names: a new
// check, a moved one or a changed refusal shows here.
namespace kelvo::mitarbeiter {
namespace {

using W = Wachabweisung;

struct Zeile {
    std::string_view name;
    std::vector<W> abweisungen;
};

std::size_t stelle(const std::vector<Wachenzeile>& folge, std::string_view name) {
    const auto it = std::ranges::find(folge, name, &Wachenzeile::name);
    EXPECT_NE(it, folge.end()) << name;
    return static_cast<std::size_t>(it - folge.begin());
}

TEST(Werkzeugwachen, FolgeUndAbweisungen) {
    const std::vector<Zeile> erwartet = {
        {"argumente_lesen", {W::Fehler}},
        {"werkzeug_erlaubt", {W::Fehler}},
        {"schema", {W::Wache}},
        {"wiederholung", {W::Fehler, W::Frueher}},
        {"empfaenger", {W::Wache}},
        {"kalenderzeitraum", {W::Kalender}},
        {"vorpruefung", {W::Wache}},
        {"internetzugriff", {W::Fehler, W::OhneZaehler, W::Warten}},
        {"automatik", {W::Fehler, W::Abbruch, W::OhneZaehler}},
        {"kontofaehigkeit", {W::Fehler, W::Aufschub, W::Postfach, W::OhneZaehler}},
        {"mailbezug", {W::Vorbereitung}},
        {"computer", {W::Vorbereitung}},
        {"hauptkonto", {W::Fehler}},
        {"kalenderpostfach", {W::OhneZaehler}},
        {"lesewiederholung", {W::Fehler, W::Schleife}},
    };
    const auto folge = Lauf::wachenfolge();
    ASSERT_EQ(folge.size(), erwartet.size());
    for (std::size_t i = 0; i < folge.size(); ++i) {
        EXPECT_EQ(folge[i].name, erwartet[i].name) << i;
        EXPECT_EQ(std::vector<W>(folge[i].abweisungen.begin(), folge[i].abweisungen.end()),
                  erwartet[i].abweisungen)
            << erwartet[i].name;
    }
    // Every refusal is named by a check.
    for (auto w : {W::Fehler, W::Wache, W::Frueher, W::Kalender, W::OhneZaehler, W::Warten,
                   W::Abbruch, W::Aufschub, W::Postfach, W::Vorbereitung, W::Schleife})
        EXPECT_TRUE(std::ranges::any_of(folge, [w](const Wachenzeile& z) {
            return std::ranges::find(z.abweisungen, w) != z.abweisungen.end();
        })) << static_cast<int>(w);
    // A repeat answers with its earlier outcome before any preparation looks again; the main
    // account is filled in only after every check that sends the call back.
    for (auto spaeter : {"empfaenger", "kalenderzeitraum", "vorpruefung", "mailbezug", "computer"})
        EXPECT_LT(stelle(folge, "wiederholung"), stelle(folge, spaeter)) << spaeter;
    const auto zurueck = [](const Wachenzeile& z) {
        return std::ranges::any_of(z.abweisungen,
                                   [](W w) { return w == W::Wache || w == W::Vorbereitung; });
    };
    for (std::size_t i = 0; i < folge.size(); ++i) {
        if (zurueck(folge[i])) {
            EXPECT_LT(i, stelle(folge, "hauptkonto")) << folge[i].name;
        }
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
