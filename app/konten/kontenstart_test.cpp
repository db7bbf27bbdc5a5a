/*
 * Runs the start path against a real store in a temporary directory, with a table of account kinds
 * whose builders return test mailboxes instead of connecting anywhere. The store is filled first,
 * then hauptkonto_oeffnen runs, and the resulting core, the owners passed to the builder and the
 * captured standard error are compared.
 */
#include "app/konten/kontenstart.hpp"

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "sync/test_postfach.hpp"

namespace kelvo::app {
namespace {

// The main account's shared mailboxes come along at start; one that cannot be
// entered leaves a line on standard error and keeps neither the main account
// nor the other shared mailbox away.
TEST(Kontenstart, FreigegebenePostfaecherDesHauptkontosOhneAlles) {
    platform::test::Testordner ordner;
    const auto daten = ordner / "TARVEX";
    {
        auto db = store::store_open_in_data_dir(daten);
        ASSERT_TRUE(db);
        ASSERT_TRUE(store::store_add_account(*db, "haupt@x", "haupt@x", "haupt@x", "graph"));
        for (const char* id : {"gut@x", "kaputt@x"}) {
            ASSERT_TRUE(store::store_add_account(*db, id, id, id, "graph"));
            ASSERT_TRUE(store::store_set_account_setting(*db, id, "protokoll", "graph-geteilt"));
            ASSERT_TRUE(store::store_set_account_setting(*db, id, "eas_haupt", "haupt@x"));
        }
        ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "haupt@x"));
    }
    // The table has the single kind "graph", and both shared mailboxes are found under it although
    // their stored setting is "graph-geteilt".
    Kontoarten arten;
    std::vector<std::string> inhaber;
    arten["graph"] = Kontoart{
        [](const auth::MsAnmeldung&, const std::filesystem::path&,
           const GemerktesPostfach&) -> std::expected<std::unique_ptr<core::Backend>, std::string> {
            return std::make_unique<sync::test::TestPostfach>();
        },
        [&](const auth::MsAnmeldung&, const std::filesystem::path&, std::string_view von,
            const GemerktesPostfach& p)
            -> std::expected<std::unique_ptr<core::Backend>, std::string> {
            // Noted before the failure below, so the refused mailbox counts as well and two owners
            // are expected.
            inhaber.emplace_back(von);
            if (gemerktes_konto(p) == "kaputt@x") return std::unexpected(std::string("geht nicht"));
            return std::make_unique<sync::test::TestPostfach>();
        },
        false};
    auth::MsAnmeldung ms;
    ::testing::internal::CaptureStderr();
    // Called without a notice slot, which sends the problem text to standard error, where the
    // capture picks it up.
    auto kern = hauptkonto_oeffnen(arten, ms, daten);
    const std::string fehler = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(kern && *kern) << (kern && !*kern ? kern->error() : "");
    const auto& k = (**kern).api;
    EXPECT_EQ(k.hauptkonto, "haupt@x");
    ASSERT_EQ(k.geteilte_postfaecher.size(), 1u);
    EXPECT_EQ(k.geteilte_postfaecher[0].first, "gut@x");
    // Two calls, each with the main account as owner and not the address of the shared mailbox.
    EXPECT_EQ(inhaber, (std::vector<std::string>{"haupt@x", "haupt@x"}));
    EXPECT_NE(fehler.find("Freigegebenes Postfach kaputt@x nicht angebunden: geht nicht"),
              std::string::npos)
        << fehler;
}

}  // namespace
}  // namespace kelvo::app
