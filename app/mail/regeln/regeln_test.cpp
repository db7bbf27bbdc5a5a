/*
 * Tests the sender check on its own and the rule functions against a test provider that counts
 * calls and returns prepared errors. The creation test gives its inputs several faults at once to
 * pin down the order of the checks. The remaining tests cover how provider errors are worded, and
 * when a refusal counts as "keeps no rules" instead of a failure.
 */
#include "app/mail/regeln/regeln.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app {
namespace {

// The table holds bare addresses that pass and texts that each break a rule: blanks at the ends, a
// display name, two addresses, a missing or misplaced at sign. The escapes put a no-break space,
// an em space and two control characters inside the address, which a check for ASCII blanks alone
// would let through.
TEST(Regeln, Absenderpruefung) {
    struct Fall {
        const char* von;
        bool gut;
    };
    const Fall faelle[] = {
        {"anna@x.de", true},
        {"a@b", true},
        {" anna@x.de", false},
        {"anna@x.de ", false},
        {"Anna <anna@x.de>", false},
        {"anna@x.de; bernd@x.de", false},
        {"anna@x.de,b@x.de", false},
        {"a@@x.de", false},
        {"@x.de", false},
        {"anna@", false},
        {"", false},
        {"x.de", false},
        {"an\u00a0na@x.de", false},
        {"an\u2003na@x.de", false},
        {"an\x01na@x.de", false},
        {"an\u0085na@x.de", false},
    };
    for (const auto& f : faelle) {
        const auto r = absenderadresse_pruefen(f.von);
        EXPECT_EQ(bool(r), f.gut) << "'" << f.von << "'";
        if (!r) {
            EXPECT_EQ(r.error(), absender_ungueltig_text);
        }
    }
}

struct RegelFall : ::testing::Test {
    std::shared_ptr<test::TestAnbieter> anbieter = std::make_shared<test::TestAnbieter>();
    Kern kern = test::kern_mit(anbieter);
    // This one folder is the only valid target, and the cases below rely on its id being "Archiv"
    // in that spelling.
    void SetUp() override { anbieter->ordner = {test::ordner("Archiv")}; }
};

TEST_F(RegelFall, AnlegenPrueftInDieserReihenfolge) {
    // 1000 characters but 2000 bytes in UTF-8, so the case betreff_1000 would fail if the limit
    // were counted in bytes.
    const std::string tausend = [] {
        std::string s;
        for (int i = 0; i < 1000; ++i) s += "ü";
        return s;
    }();
    struct Fall {
        const char* name;
        Regelentwurf e;
        std::string fehler;  // empty: created
        int listen;          // folder lists asked
    };
    // The first case is wrong in sender, target and subject, and must report the sender without a
    // folder list being asked for. The second has a good sender and must report the target before
    // the blank subject.
    const Fall faelle[] = {
        {"absender_zuerst",
         {"R", "kaputt", "archiv", std::string("   ")},
         std::string(absender_ungueltig_text),
         0},
        {"ziel_gross_klein",
         {"R", "a@x.de", "archiv", std::string("   ")},
         "Der Regelzielordner gehört nicht zu diesem Postfach.",
         1},
        {"betreff_leer",
         {"R", "a@x.de", "Archiv", std::string(" \t")},
         "Die Betreffbedingung muss zwischen 1 und 1000 Zeichen enthalten.",
         1},
        {"betreff_1001",
         {"R", "a@x.de", "Archiv", tausend + "x"},
         "Die Betreffbedingung muss zwischen 1 und 1000 Zeichen enthalten.",
         1},
        {"betreff_1000", {"R", "a@x.de", "Archiv", tausend}, "", 1},
        {"ohne_betreff", {"R", "a@x.de", "Archiv", std::nullopt}, "", 1},
    };
    for (const auto& f : faelle) {
        // The call log is emptied per case, so the counts below belong to this case alone.
        anbieter->aufrufe.clear();
        auto r = regel_beim_anbieter_anlegen(kern, std::nullopt, f.e);
        EXPECT_EQ(anbieter->anzahl("list_folders"), f.listen) << f.name;
        if (f.fehler.empty()) {
            EXPECT_TRUE(r) << f.name;
            EXPECT_EQ(anbieter->anzahl("save_rule"), 1) << f.name;
        } else {
            ASSERT_FALSE(r) << f.name;
            EXPECT_EQ(r.error().text(), f.fehler) << f.name;
            EXPECT_EQ(anbieter->anzahl("save_rule"), 0) << f.name;
        }
    }
    // The provider's rules are not reset in the loop, so the two accepted cases remain in table
    // order: index 0 from betreff_1000 with a subject, index 1 from ohne_betreff with none.
    ASSERT_EQ(anbieter->regeln.size(), 2u);
    EXPECT_EQ(anbieter->regeln[0].von, std::vector<std::string>{"a@x.de"});
    EXPECT_EQ(anbieter->regeln[0].subjectContains.size(), 1u);
    EXPECT_TRUE(anbieter->regeln[1].subjectContains.empty());
}

// A failing rule list is worded as a synchronisation error, a failing folder list as a mailbox
// error, though both come from the same provider.
TEST_F(RegelFall, AnbieterfehlerAlsAdapterfall) {
    anbieter->fehler["list_rules"] =
        core::BackendError::unsupported("Regeln führt dieser Anbieter nicht.");
    auto r = regeln_abrufen(kern, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Synchronisierung: Adapter: Nicht unterstützt: Regeln führt dieser Anbieter nicht.");
    anbieter->fehler["list_folders"] = core::BackendError::network("weg");
    auto a = regel_beim_anbieter_anlegen(kern, std::nullopt, {"R", "a@x.de", "Archiv", {}});
    EXPECT_EQ(a.error().text(), "Postfach: Netzwerkfehler: weg");
    // Deleting succeeds while list_folders is still set to fail, so it does not depend on the
    // folder list. The blanks around the id must arrive unchanged.
    ASSERT_TRUE(regel_beim_anbieter_loeschen(kern, std::nullopt, " r9 "));
    EXPECT_EQ(anbieter->geloeschte_regeln, std::vector<std::string>{" r9 "});
}

// The rules page learns that a provider keeps no rules from the refusal's kind alone: the
// same words under another kind stay a failure, and other words under that kind do not.
TEST_F(RegelFall, RegelstandNachArtDerAblehnung) {
    struct Fall {
        const char* name;
        std::optional<core::BackendError> fehler;
        bool gefuehrt;
        bool gelingt;
    };
    const Fall faelle[] = {
        {"keine Regeln", core::BackendError::unsupported("Regeln führt dieser Anbieter nicht."),
         false, true},
        {"andere Worte", core::BackendError::unsupported("Kein Regelwerk hier."), false, true},
        {"gleiche Worte, andere Art",
         core::BackendError::protocol("Regeln führt dieser Anbieter nicht."), true, false},
        {"Netz", core::BackendError::network("Regeln führt dieser Anbieter nicht."), true, false},
        {"Regeln da", std::nullopt, true, true},
    };
    // The rule stays in place for all the cases, so the count of 0 expected after an unsupported
    // refusal shows that the answer is built empty.
    anbieter->regeln = {core::Posteingangsregel{"r1", "Chef", true, {"chef@x.de"}, "Archiv", {}}};
    for (const auto& f : faelle) {
        // Removes the error left by the case before, without which the last case could not
        // succeed.
        anbieter->fehler.erase("list_rules");
        if (f.fehler) anbieter->fehler["list_rules"] = *f.fehler;
        auto r = regelstand_abrufen(kern, std::nullopt);
        ASSERT_EQ(bool(r), f.gelingt) << f.name;
        if (!r) {
            // Searched for within the text, because the wrapping puts a prefix before the
            // provider's words that differs by kind.
            EXPECT_NE(r.error().text().find("Regeln führt dieser Anbieter nicht."),
                      std::string::npos)
                << f.name;
            continue;
        }
        EXPECT_EQ(r->regelnGefuehrt, f.gefuehrt) << f.name;
        EXPECT_EQ(r->regeln.size(), f.gefuehrt ? 1u : 0u) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::app
