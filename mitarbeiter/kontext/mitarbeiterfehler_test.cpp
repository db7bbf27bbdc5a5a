#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "mitarbeiter/kontext/tabellen/abfrage.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {
namespace {

// A text never turns into a failure unseen; a store's failure, which has a kind, does.
static_assert(!std::is_convertible_v<std::string, Mitarbeiterfehler>);
static_assert(!std::is_convertible_v<std::string_view, Mitarbeiterfehler>);
static_assert(!std::is_convertible_v<const char*, Mitarbeiterfehler>);
static_assert(!std::is_convertible_v<std::unexpected<std::string>, Ergebnis<int>>);
static_assert(std::is_convertible_v<store::StoreError, Mitarbeiterfehler>);
// A store's failure is passed on as the store's, never by its text alone.
static_assert(!std::is_invocable_v<decltype(&aus_speicher), std::string>);

// The wording alone decides no kind: the same words are a failure of no kind written as one,
// a store's failure, or a refusal, each as its writer named it.
TEST(Mitarbeiterfehler, DieArtSchreibtDerSchreiberNichtDerWortlaut) {
    const auto speicher = store::StoreError::db("database is locked");
    const std::string wortlaut = speicher.text();

    const Ergebnis<int> ohne = ohne_art(wortlaut);
    const Ergebnis<int> aus_dem_speicher = std::unexpected(speicher);
    const Ergebnis<int> abgewiesen =
        std::unexpected(Mitarbeiterfehler(Fehlerart::abgewiesen, wortlaut));
    ASSERT_FALSE(ohne);
    ASSERT_FALSE(aus_dem_speicher);
    ASSERT_FALSE(abgewiesen);
    EXPECT_EQ(ohne.error().art, Fehlerart::sonstig);
    EXPECT_EQ(aus_dem_speicher.error().art, Fehlerart::speicher);
    EXPECT_EQ(abgewiesen.error().art, Fehlerart::abgewiesen);
    for (const auto* r : {&ohne, &aus_dem_speicher, &abgewiesen})
        EXPECT_EQ(r->error().text, wortlaut);
    EXPECT_NE(ohne.error(), aus_dem_speicher.error());

    // Every spelling of a text is one failure of no kind.
    EXPECT_EQ(ohne_art("x").error(), ohne_art(std::string_view("x")).error());
    EXPECT_EQ(ohne_art(std::string("x")).error(), Mitarbeiterfehler(Fehlerart::sonstig, "x"));
}

// A failure of the store on its way up keeps the kind speicher and the store's own text: the
// statement shapes every memory file uses pass it on as the store's.
TEST(Mitarbeiterfehler, SpeicherfehlerBleibenDesSpeichers) {
    auto v = store::Verbindung::oeffnen(":memory:");
    ASSERT_TRUE(v) << v.error().text();
    const auto fehler = [](const auto& r) -> std::optional<Mitarbeiterfehler> {
        if (r) return std::nullopt;
        return r.error();
    };
    const auto zeile = [](const store::Zeile& z) { return z.text(0); };
    const std::vector<std::pair<std::string_view, std::optional<Mitarbeiterfehler>>> faelle = {
        {"abfrage_wahr", fehler(abfrage_wahr(*v, "SELECT 1 FROM fehlt"))},
        {"stapel", fehler(stapel(*v, "CREATE TABLE; x"))},
        {"aendern", fehler(aendern(*v, "DELETE FROM fehlt WHERE id=?1", 1))},
        {"erste_zeile", fehler(erste_zeile(*v, "SELECT x FROM fehlt", zeile))},
    };
    for (const auto& [name, f] : faelle) {
        ASSERT_TRUE(f) << name;
        EXPECT_EQ(f->art, Fehlerart::speicher) << name;
        EXPECT_FALSE(f->text.empty()) << name;
    }
    const auto e = store::StoreError::db("disk I/O error");
    EXPECT_EQ(aus_speicher(e).error(), Mitarbeiterfehler(Fehlerart::speicher, e.text()));
}

// A result failed with a text keeps its value or its words, of no kind.
TEST(Mitarbeiterfehler, AlsErgebnisBehaeltWertUndWortlaut) {
    EXPECT_EQ(als_ergebnis(std::expected<int, std::string>(7)).value(), 7);
    const auto r = als_ergebnis(std::expected<void, std::string>(std::unexpected("weg")));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), Mitarbeiterfehler(Fehlerart::sonstig, "weg"));
    EXPECT_EQ(als_text(r).error(), "weg");
}

}  // namespace
}  // namespace kelvo::kontext
