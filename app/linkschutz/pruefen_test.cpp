/*
 * Seeds temporary databases through Linkschutzordner, runs link_pruefen at a fixed time and
 * compares status, age and error. ausnahme_finden and liste_veraltet are also tested alone,
 * without a database, at their borders. Seeding hashes the links with the same link_normalform and
 * link_hash as the check, so a hit here shows that both sides agree, not that the form itself is
 * right.
 */
#include "app/linkschutz/pruefen.hpp"

#include <gtest/gtest.h>

#include "app/linkschutz/test_linkschutz.hpp"

namespace kelvo::app {
namespace {

// A fixed present, so that the age of a seeded list does not depend on the machine's clock.
constexpr std::int64_t kJetzt = 1'800'000'000'000;

// A fresh folder, no feed run: the full record with its nulls, and the row of a new file.
TEST(Linkpruefung, FrischeDatenbank) {
    test::Linkschutzordner o;
    const auto s = link_pruefen(*o.linkschutz, "https://beispiel.de/", kJetzt);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(
        core::json::to_json(*s),
        R"({"status":"unavailable","excludedDomain":null,"stale":true,"feedUpdatedAt":null,)"
        R"("lastUpdatedAt":null,"nextUpdateAt":0,"entryCount":0,"updating":false,"error":null})");
    EXPECT_EQ(o.text("SELECT * FROM feed_state"), "1|||0|0|0|||");
}

TEST(Linkpruefung, Status) {
    test::Linkschutzordner o;
    o.liste({"https://beispiel.de/a/~user", "https://boese.example/login",
             "https://frag.example/x#teil"},
            kJetzt - 1000);
    // "boese.example" is both listed and exempted, to show that the exception wins. The nested
    // beispiel.de entries show that the more specific one is reported.
    ASSERT_TRUE(domain_ausnahmen_speichern(*o.linkschutz, {{"boese.example", false},
                                                           {"beispiel.de", true},
                                                           {"shop.beispiel.de", true},
                                                           {"nur.example", false}}));
    struct Fall {
        const char* link;
        const char* status;
        std::optional<std::string> ausnahme;
    };
    const Fall faelle[] = {
        {"HTTPS://Beispiel.DE.:443/a/%7euser#x", "excluded", "beispiel.de"},
        {"https://boese.example/login", "excluded", "boese.example"},
        {"https://a.shop.beispiel.de/", "excluded", "shop.beispiel.de"},
        {"https://sub.nur.example/", "not_listed", std::nullopt},
        {"https://nur.example/", "excluded", "nur.example"},
        {"https://anderesbeispiel.de/", "not_listed", std::nullopt},
        {"https://frag.example/x", "not_listed", std::nullopt},
        {"https://frag.example/x#teil", "listed", std::nullopt},
    };
    for (const auto& f : faelle) {
        const auto s = link_pruefen(*o.linkschutz, f.link, kJetzt);
        ASSERT_TRUE(s) << f.link << ": " << s.error();
        EXPECT_EQ(s->status, f.status) << f.link;
        EXPECT_EQ(s->excluded_domain, f.ausnahme) << f.link;
        EXPECT_FALSE(s->stale);
        EXPECT_EQ(s->entry_count, 3u);
    }
    // Without the exceptions the listed address is found, also through a fragment of the mail.
    ASSERT_TRUE(domain_ausnahmen_speichern(*o.linkschutz, {}));
    EXPECT_EQ(link_pruefen(*o.linkschutz, "HTTPS://Beispiel.DE.:443/a/%7euser#x", kJetzt)->status,
              "listed");
    // "anna@" is gone before hashing, so the form equals the listed address.
    EXPECT_EQ(link_pruefen(*o.linkschutz, "https://anna@boese.example/login", kJetzt)->status,
              "listed");
}

TEST(Linkpruefung, AusnahmeFinden) {
    const std::vector<DomainException> a{
        {"beispiel.de", true}, {"shop.beispiel.de", true}, {"x.de", false}};
    EXPECT_EQ(ausnahme_finden("a.shop.beispiel.de", a), "shop.beispiel.de");
    EXPECT_EQ(ausnahme_finden("shop.beispiel.de", a), "shop.beispiel.de");
    EXPECT_EQ(ausnahme_finden("b.beispiel.de", a), "beispiel.de");
    EXPECT_EQ(ausnahme_finden("beispiel.de", a), "beispiel.de");
    // The suffix fits, but the character before it is 'x' and not a dot. "a.x.de" fails because
    // its exception leaves out subdomains, and "de" is shorter than each entry.
    EXPECT_EQ(ausnahme_finden("xbeispiel.de", a), std::nullopt);
    EXPECT_EQ(ausnahme_finden("a.x.de", a), std::nullopt);
    EXPECT_EQ(ausnahme_finden("x.de", a), "x.de");
    EXPECT_EQ(ausnahme_finden("de", a), std::nullopt);
}

TEST(Linkpruefung, Veraltet) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Fall {
        std::optional<std::int64_t> stand;
        std::int64_t jetzt;
        bool veraltet;
    };
    // The last four rows reach the limits of 64 bits. max minus min would wrap to -1 and look
    // fresh, but stops at max and counts as old. For max against max, the present plus one hour
    // also stops at max, and max is not greater than itself.
    const Fall faelle[] = {
        {std::nullopt, kJetzt, true},
        {kJetzt - 86'400'000, kJetzt, false},
        {kJetzt - 86'400'001, kJetzt, true},
        {kJetzt + 3'600'000, kJetzt, false},
        {kJetzt + 3'600'001, kJetzt, true},
        {min, max, true},
        {max, 0, true},
        {max, max, false},
        {min, min, false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(liste_veraltet(f.stand, f.jetzt), f.veraltet)
            << f.stand.value_or(-1) << " " << f.jetzt;
}

// An empty list, even after a run, is "unavailable", not "not_listed".
TEST(Linkpruefung, LeereListeUnbekannt) {
    test::Linkschutzordner o;
    // A run is recorded while entry_count stays 0; the feed time of 1 ms makes the list stale as
    // well.
    o.ausfuehren("UPDATE feed_state SET last_updated_at=1, feed_updated_at=1, error='weg'");
    const auto s = link_pruefen(*o.linkschutz, "https://beispiel.de/", kJetzt);
    EXPECT_EQ(s->status, "unavailable");
    EXPECT_EQ(s->error, "weg");
    EXPECT_TRUE(s->stale);
}

TEST(Linkpruefung, Fehler) {
    test::Linkschutzordner o;
    // Refused links open no database.
    auto nirgends = linkschutz_neu(o.ordner / "nie");
    EXPECT_EQ(link_pruefen(*nirgends, "ftp://x", kJetzt).error(),
              "Nur HTTP- und HTTPS-Adressen können geprüft werden.");
    EXPECT_EQ(link_pruefen(*nirgends, "https://beispiel.de/\t", kJetzt).error(),
              "Der Link ist ungültig oder zu lang für die lokale Prüfung.");
    // Holds only as long as link_pruefen calls link_normalform before linkschutz_db_oeffnen.
    EXPECT_FALSE(std::filesystem::exists(o.ordner / "nie"));
    // A negative count cannot be shown as an unsigned entry_count, so the check ends with the
    // database error instead of a status.
    o.ausfuehren("UPDATE feed_state SET entry_count=-5");
    EXPECT_EQ(link_pruefen(*o.linkschutz, "https://beispiel.de/", kJetzt).error(),
              kLinkschutzDbFehler);
}

// While another connection holds an import open, the check answers from the old list with
// the old state, and shows the run in progress.
TEST(Linkpruefung, WaehrendEinesImports) {
    test::Linkschutzordner o;
    o.liste({"https://alt.example/"}, kJetzt);
    // A second connection: SQLite shows its uncommitted changes to no other connection, so the
    // check still finds one entry and no error.
    auto import = o.db();
    ASSERT_TRUE(
        import.stapel("BEGIN IMMEDIATE; DELETE FROM urls; "
                      "UPDATE feed_state SET entry_count=0, error='mitten'"));
    // Set by hand, since the import here is bare SQL and the flag lives outside the database.
    o.linkschutz->updating = true;
    const auto s = link_pruefen(*o.linkschutz, "https://alt.example/", kJetzt);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->status, "listed");
    EXPECT_EQ(s->entry_count, 1u);
    EXPECT_EQ(s->error, std::nullopt);
    EXPECT_TRUE(s->updating);
    ASSERT_TRUE(import.stapel("ROLLBACK"));
}

}  // namespace
}  // namespace kelvo::app
