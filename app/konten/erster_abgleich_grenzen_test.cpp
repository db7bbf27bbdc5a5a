// The bounds of a first sync of one large folder, over the real standard-account provider and
// a real Dovecot: a step that ends at its page cap is followed by the folder's next one in the
// same pass, and a pass whose budget ends inside the folder says so and leaves it open.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "core/zeit/zeit.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using test::GrosserOrdner;
// The budget ends in the mailbox's last folder.
using test::NurEingang;

bool eingang_fertig(store::Store& s) {
    return store::test::zahl(s,
                             "SELECT count(*) FROM sync_state WHERE collection='INBOX' AND "
                             "completed_at IS NOT NULL") > 0;
}

// A folder of more changes than a step brings (100,000 mails with mail arriving meanwhile is
// more than the engine's cap) comes whole in one pass, without telling the user the rest
// follows: before, each step's cap ended the folder for a follow-up pass, which the watcher's
// own looks held up meanwhile.
TEST_F(GrosserOrdner, DerSchrittAnDerSeitengrenzeGehtImSelbenAbgleichWeiter) {
    Betrieb b = betrieb_im_datenordner(ordner.pfad() / "daten");
    std::vector<std::string> hinweise;
    Abgleichgrenzen grenzen;
    grenzen.seiten_je_schritt = 4;
    grenzen.hinweisen = [&](std::string t) { hinweise.push_back(std::move(t)); };
    auto r = sync_now(b, nullptr, grenzen);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(hinweise.empty()) << hinweise.front();
    EXPECT_FALSE(r->teilFehler);

    auto z = b.kern->sperren();
    ASSERT_TRUE(z);
    auto& kern = (**z).api;
    EXPECT_EQ(gespeicherte_uids(kern.haupt.speicher), server_uids());
    EXPECT_TRUE(eingang_fertig(kern.haupt.speicher));
    EXPECT_FALSE(kern.abgleich_offen) << "ein Folgeabgleich wäre nötig";
}

// The budget that ends inside the mailbox's last folder leaves that folder's rest for the pass
// after it, and the user reads so: before, the pass ended as though the folder were through.
TEST_F(NurEingang, DasBudgetImLetztenOrdnerLaesstDenAbgleichOffen) {
    // A loaded machine may spend the whole budget on the login and the folder list, before the
    // folder's first stapel: then again on a fresh data folder with twice the budget, until the
    // budget ends inside the folder (a pass that never gets there ends by the suite's timeout).
    for (std::chrono::milliseconds budget{1'000};; budget *= 2) {
        Betrieb b =
            betrieb_im_datenordner(ordner.pfad() / ("daten-" + std::to_string(budget.count())));
        std::vector<std::string> hinweise;
        Abgleichgrenzen grenzen;
        grenzen.je_postfach = budget;
        grenzen.hinweisen = [&](std::string t) { hinweise.push_back(std::move(t)); };
        // The first stapel holds the step until the budget is over, whatever the machine's load.
        bool gehalten = false;
        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        auto& kern = (**z).api;
        const auto anfang = std::chrono::steady_clock::now();
        grenzen.abgeben = [&] {
            if (!gehalten)
                while (std::chrono::steady_clock::now() - anfang <= grenzen.je_postfach)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            gehalten = true;
            return false;
        };
        // The pass alone: `sync_now` without a runtime would run its follow-up passes in place.
        auto r = postfaecher_abgleichen(kern, {}, core::jetzt_ms(), grenzen);
        ASSERT_TRUE(r) << r.error().text();
        if (!gehalten) {
            std::cerr << "Budget " << budget.count() << " ms vor dem ersten Stapel verbraucht\n";
            continue;
        }
        ASSERT_FALSE(eingang_fertig(kern.haupt.speicher)) << "der Eingang kam vor dem Budget";
        EXPECT_EQ(hinweise, std::vector<std::string>{std::string(abgleich_unvollstaendig_text)});
        EXPECT_TRUE(kern.abgleich_offen);

        // The pass after it brings the rest.
        auto weiter = postfaecher_abgleichen(kern, {}, core::jetzt_ms(), {});
        ASSERT_TRUE(weiter) << weiter.error().text();
        EXPECT_EQ(gespeicherte_uids(kern.haupt.speicher), server_uids());
        EXPECT_TRUE(eingang_fertig(kern.haupt.speicher));
        return;
    }
}

}  // namespace
}  // namespace kelvo::app
