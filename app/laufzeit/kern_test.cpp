/*
 * Checks how an operation's account text leads to a provider or an account's access, with test
 * providers in place of real mailboxes. The lookups run against one fixture core whose main
 * account is `a`, and provider results are compared by address, so a wrong pick shows even where
 * two providers behave alike. One further case covers a core without a mailbox.
 */
#include "app/laufzeit/kern.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"

namespace kelvo::app {
namespace {

TEST(Konto, KontoOderStandard) {
    struct Fall {
        const char* name;
        std::optional<std::string_view> konto;
        std::string erwartet;
    };
    // The no-break space in `nur_leerraum` makes an ASCII-only trim fail: it would leave that
    // character and miss the fallback to `haupt`.
    const Fall faelle[] = {
        {"fehlt", std::nullopt, "haupt"},       {"leer", "", "haupt"},
        {"nur_leerraum", " \t\u00a0", "haupt"}, {"getrimmt", "  b@x.de\n", "b@x.de"},
        {"unveraendert", "B@x.de", "B@x.de"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(konto_oder_standard(f.konto, "haupt"), f.erwartet) << f.name;
}

// `haupt` must stay declared before `kern`, whose initializer reads it; members initialize in
// declaration order.
struct Aufbau {
    std::shared_ptr<test::TestAnbieter> haupt = std::make_shared<test::TestAnbieter>();
    std::shared_ptr<test::TestAnbieter> geteilt = std::make_shared<test::TestAnbieter>();
    std::shared_ptr<test::TestAnbieter> doppelt = std::make_shared<test::TestAnbieter>();
    Kern kern = test::kern_mit(haupt);

    Aufbau() {
        // The two flags are set so that main and shared account can give opposite answers to the
        // capability questions.
        haupt->faehigkeiten.abwesenheit = true;
        geteilt->ordneraenderungen = false;
        kern.geteilte_postfaecher.emplace_back(
            "team@x.de", Kontozugang{store::test::speicher_mit_konten(), geteilt});
        // Same id as the main account: never reached.
        kern.geteilte_postfaecher.emplace_back(
            "a", Kontozugang{store::test::speicher_mit_konten(), doppelt});
    }
};

TEST(Konto, AnbieterWirdNachKontoGewaehlt) {
    Aufbau a;
    struct Fall {
        const char* name;
        std::optional<std::string_view> konto;
        core::Backend* erwartet;
    };
    // `doppelt` is expected nowhere: searching the shared mailboxes before the main account would
    // return it for `a`.
    const Fall faelle[] = {
        {"ohne", std::nullopt, a.haupt.get()},
        {"leerraum", "   ", a.haupt.get()},
        {"haupt", "a", a.haupt.get()},
        {"geteilt_getrimmt", " team@x.de ", a.geteilt.get()},
    };
    for (const auto& f : faelle) {
        auto b = backend_fuer_konto(a.kern, f.konto);
        ASSERT_TRUE(b) << f.name;
        EXPECT_EQ(*b, f.erwartet) << f.name;
    }
    auto fremd = backend_fuer_konto(a.kern, "TEAM@x.de");
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().kind, AppError::Kind::Ablage);
    EXPECT_EQ(fremd.error().text(), "Ablage: TEAM@x.de ist hier nicht angebunden.");
}

TEST(Konto, FaehigkeitenFragen) {
    Aufbau a;
    EXPECT_TRUE(konto_kann_abwesenheit(a.kern, std::nullopt));
    EXPECT_FALSE(konto_kann_abwesenheit(a.kern, "team@x.de"));
    EXPECT_FALSE(konto_kann_abwesenheit(a.kern, "niemand@x.de"));
    // A result holding an error equals neither bool, so these comparisons also prove that the
    // lookup succeeded.
    EXPECT_EQ(konto_kann_ordner_aendern(a.kern, "a"), true);
    EXPECT_EQ(konto_kann_ordner_aendern(a.kern, "team@x.de"), false);
    auto fremd = konto_kann_ordner_aendern(a.kern, "niemand@x.de");
    ASSERT_FALSE(fremd);
    EXPECT_EQ(fremd.error().text(), "Ablage: niemand@x.de ist hier nicht angebunden.");
}

TEST(Konto, OhnePostfachAntwortetDerPlatzhalter) {
    auto kern = test::kern_ohne_postfach();
    // With no account given, the empty main id is chosen and matches itself, so the lookup yields
    // the placeholder, not an error.
    auto b = backend_fuer_konto(kern, std::nullopt);
    ASSERT_TRUE(b);
    EXPECT_TRUE((*b)->list_folders()->empty());
    auto s = (*b)->sync_folder("INBOX", {});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text(), "Nicht unterstützt: Es ist kein Postfach verbunden.");
    EXPECT_EQ(konto_kann_ordner_aendern(kern, std::nullopt), false);
}

TEST(Konto, ZugangGenauOhneTrimmenUndOhneGrossKlein) {
    Aufbau a;
    EXPECT_EQ(zugang_genau(a.kern, "a"), &a.kern.haupt);
    EXPECT_EQ(zugang_genau(a.kern, "team@x.de"), &a.kern.geteilte_postfaecher[0].second);
    // `backend_fuer_konto` would trim this space and find the mailbox; here the id must match byte
    // for byte.
    EXPECT_EQ(zugang_genau(a.kern, " team@x.de"), nullptr);
    EXPECT_EQ(zugang_genau(a.kern, "Team@x.de"), nullptr);
}

}  // namespace
}  // namespace kelvo::app
