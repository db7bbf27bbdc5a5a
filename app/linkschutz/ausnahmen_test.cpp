/*
 * Tests the domain exceptions from the single name up to the stored table and the JSON form. The
 * storage tests each use a folder of their own and compare the function's answer with the raw
 * rows, so a wrong answer and a wrong write show up separately. The refusal tests store `alt.de`
 * first and expect that row unchanged afterwards.
 */
#include "app/linkschutz/ausnahmen.hpp"

#include <gtest/gtest.h>

#include "app/linkschutz/test_linkschutz.hpp"

namespace kelvo::app {
namespace {

// Spelled out again because the originals sit in an unnamed namespace; a change of wording there
// has to be repeated here.
constexpr std::string_view kForm =
    "Bitte nur eine Domain wie beispiel.de eingeben, ohne Webadresse, Pfad oder Platzhalter.";
constexpr std::string_view kUngueltig = "Die Domain ist ungültig.";
constexpr std::string_view kUnvollstaendig =
    "Bitte eine vollständige Domain wie beispiel.de eingeben; IP-Adressen sind keine Domains.";

TEST(Domainausnahmen, Normalisierung) {
    struct Fall {
        std::string eingabe;
        std::string ergebnis;
    };
    // The longest label allowed. Three of them with their dots make 192 bytes, and 62 more give
    // 254, one above the limit for a host.
    const std::string lang_label(63, 'a');
    // 254 bytes that pass the form checks.
    const std::string lang_254 =
        lang_label + "." + lang_label + "." + lang_label + "." + std::string(62, 'b');
    const std::string form(kForm), ungueltig(kUngueltig), unvollstaendig(kUnvollstaendig);
    // The expected text also tells which check refused: the form text comes from the scan of the
    // raw input, the second from the URL parser, the third from the checks on the parsed host. So
    // 1001 letters fail on raw length, while 1000 get as far as the host checks.
    const std::vector<Fall> faelle = {
        {"  Beispiel.DE. ", "beispiel.de"},
        {"\u00a0shop.beispiel.de...\u3000", "shop.beispiel.de"},
        {"bücher.example", "xn--bcher-kva.example"},
        {"XN--BCHER-KVA.example", "xn--bcher-kva.example"},
        {"a-b.c1.de", "a-b.c1.de"},
        {"", form},
        {"  ", form},
        {"...", form},
        {"beispiel.de/pfad", form},
        {"beispiel.de:8080", form},
        {"*.beispiel.de", form},
        {"bei spiel.de", form},
        {"anna@beispiel.de", form},
        {"https://beispiel.de", form},
        {"beispiel.de?x", form},
        {"[::1]", form},
        {"a%41.de", form},
        {"bei\u0085spiel.de", form},
        {"bei\x01spiel.de", form},
        {std::string(1001, 'a'), form},
        {"a<b.de", ungueltig},
        {"a^b.de", ungueltig},
        {lang_254, unvollstaendig},
        {std::string(1000, 'a'), unvollstaendig},
        {"localhost", unvollstaendig},
        {"192.168.0.1", unvollstaendig},
        {"0x7f.1", unvollstaendig},
        {"-a.de", unvollstaendig},
        {"a-.de", unvollstaendig},
        {lang_label + "a.de", unvollstaendig},
        {lang_label + ".de", lang_label + ".de"},
        {lang_254.substr(1), lang_254.substr(1)},
        {"a_b.de", unvollstaendig},
        {"a..de", unvollstaendig},
        {".a.de", unvollstaendig},
    };
    for (const auto& f : faelle) {
        const auto r = domain_normalisieren(f.eingabe);
        // Result and refusal are both strings, so one column of the table serves for either.
        EXPECT_EQ(r ? *r : r.error(), f.ergebnis) << f.eingabe;
    }
}

// Gives a braced list a type, since `EXPECT_EQ` cannot deduce one from bare braces.
std::vector<DomainException> liste(std::initializer_list<DomainException> l) { return l; }

TEST(Domainausnahmen, SpeichernUndLesen) {
    test::Linkschutzordner o;
    EXPECT_EQ(domain_ausnahmen_laden(*o.linkschutz).value(), liste({}));
    const auto gespeichert = domain_ausnahmen_speichern(
        *o.linkschutz, {{"Zeta.de", false}, {"  Beispiel.DE. ", true}, {"bücher.example", false}});
    // Sorted by the stored ASCII form: `bücher.example` comes after `beispiel.de` because its name
    // begins with `xn--`.
    const auto erwartet =
        liste({{"beispiel.de", true}, {"xn--bcher-kva.example", false}, {"zeta.de", false}});
    EXPECT_EQ(gespeichert.value(), erwartet);
    EXPECT_EQ(domain_ausnahmen_laden(*o.linkschutz).value(), erwartet);
    EXPECT_EQ(o.text("SELECT * FROM domain_exceptions"),
              "beispiel.de|1\nxn--bcher-kva.example|0\nzeta.de|0");
    // An empty list empties the table.
    EXPECT_EQ(domain_ausnahmen_speichern(*o.linkschutz, {}).value(), liste({}));
    EXPECT_EQ(o.text("SELECT COUNT(*) FROM domain_exceptions"), "0");
}

// A refused save changes nothing, whichever entry failed.
TEST(Domainausnahmen, AbgelehntBleibtAlt) {
    test::Linkschutzordner o;
    ASSERT_TRUE(domain_ausnahmen_speichern(*o.linkschutz, {{"alt.de", false}}));
    // The two entries differ in case, trailing dot and flag, and still collide after normalising.
    EXPECT_EQ(
        domain_ausnahmen_speichern(*o.linkschutz, {{"beispiel.de", true}, {"BEISPIEL.de.", false}})
            .error(),
        "Diese Domain steht bereits in der Ausnahmeliste.");
    // The first entry is good and the second has no dot; `neu.de` must not get in on its own.
    EXPECT_EQ(domain_ausnahmen_speichern(*o.linkschutz, {{"neu.de", true}, {"x", false}}).error(),
              kUnvollstaendig);
    std::vector<DomainException> viele;
    for (int i = 0; i < 200; ++i) viele.push_back({"d" + std::to_string(i) + ".de", false});
    viele.push_back({"", false});  // not even looked at
    // The 201st entry is empty and would earn the form text, so getting the count text shows that
    // the number is checked first.
    EXPECT_EQ(domain_ausnahmen_speichern(*o.linkschutz, viele).error(),
              "Es können höchstens 200 Domain-Ausnahmen gespeichert werden.");
    EXPECT_EQ(o.text("SELECT * FROM domain_exceptions"), "alt.de|0");
    // Without the extra entry the list has exactly 200, which is still allowed.
    viele.pop_back();
    EXPECT_EQ(domain_ausnahmen_speichern(*o.linkschutz, viele)->size(), 200u);
}

// While another connection holds the write lock, a save waits 2 s, then fails with the
// database text, and the old list stays.
TEST(Domainausnahmen, GesperrteDatenbank) {
    test::Linkschutzordner o;
    ASSERT_TRUE(domain_ausnahmen_speichern(*o.linkschutz, {{"alt.de", false}}));
    auto halter = o.db();
    // Tables and state row exist since the first save, so opening the second connection writes
    // nothing and the wait falls on the start of the save's transaction.
    ASSERT_TRUE(halter.stapel("BEGIN IMMEDIATE; DELETE FROM urls;"));
    const auto anfang = std::chrono::steady_clock::now();
    EXPECT_EQ(domain_ausnahmen_speichern(*o.linkschutz, {{"neu.de", false}}).error(),
              kLinkschutzDbFehler);
    // Leaves 100 ms of slack below the busy timeout of 2000 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - anfang, std::chrono::milliseconds(1900));
    ASSERT_TRUE(halter.stapel("ROLLBACK"));
    EXPECT_EQ(o.text("SELECT * FROM domain_exceptions"), "alt.de|0");
}

// The JSON form: exactly the two members, as object or as a two-element array.
TEST(Domainausnahmen, JsonForm) {
    EXPECT_EQ(core::json::to_json(DomainException{"beispiel.de", true}),
              R"({"domain":"beispiel.de","includeSubdomains":true})");
    // In the array form the position decides: domain first, then the flag.
    EXPECT_EQ(core::json::from_json<DomainException>(R"(["a.de",false])").value(),
              (DomainException{"a.de", false}));
    // In order: a missing member, a number for the flag, an unknown key, a repeated key, an array
    // too short, one too long, and a number for the domain.
    for (const char* falsch :
         {R"({"domain":"a.de"})", R"({"domain":"a.de","includeSubdomains":1})",
          R"({"domain":"a.de","includeSubdomains":true,"x":0})",
          R"({"domain":"a.de","includeSubdomains":true,"domain":"b.de"})", R"(["a.de"])",
          R"(["a.de",true,1])", R"({"domain":5,"includeSubdomains":true})"})
        EXPECT_FALSE(core::json::from_json<DomainException>(falsch)) << falsch;
}

}  // namespace
}  // namespace kelvo::app
