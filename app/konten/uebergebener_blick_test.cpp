// The look the new-mail watcher hands to a running pass, over the real
// standard-account provider and a real Dovecot, at a large folder whose first
// sync the pass left unfinished: carried out inside a folder's step it asks
// one page, between the folders or after the pass a few, and either way the
// mail that arrived comes with it; the rest stays for the pass after it, which
// follows even when the pass itself brought nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/abgleich/abgleich.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "core/zeit/zeit.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using test::GrosserOrdner;

TEST_F(GrosserOrdner, DerUebergebeneBlickFragtWenigeSeiten) {
    struct Fall {
        std::string name;
        bool im_schritt;
        std::uint32_t seiten;
    };
    for (const auto& f : {Fall{"im Schritt des Abgleichs", true, blickseiten_im_schritt},
                          Fall{"nach dem Abgleich", false, blickseiten_allein}}) {
        SCOPED_TRACE(f.name);
        const auto daten = ordner.pfad() / ("daten_" + std::to_string(f.im_schritt));
        Betrieb b = betrieb_im_datenordner(daten);
        constexpr std::uint32_t seiten = 3;
        constexpr std::int64_t vom_abgleich = seiten * 100;
        // The core stays with the test, as with a pass that runs.
        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        auto& api = (**z).api;
        b.zwischenblicke->beginnen();
        Abgleichgrenzen grenzen;
        grenzen.seiten_je_ordner = seiten;
        auto r = postfaecher_abgleichen(api, {}, core::jetzt_ms(), grenzen);
        ASSERT_TRUE(r) << r.error().text();
        ASSERT_EQ(store::test::zahl(api.haupt.speicher, "SELECT count(*) FROM messages"),
                  vom_abgleich);
        api.abgleich_offen = false;
        ablegen("INBOX", mail::test::testnachricht("Neu " + f.name, "neu@k"));
        const std::uint32_t neue = server_uids().back();

        // The watcher starts: its first look goes to the running pass.
        auto wache = blick_uebergeben(b, daten, api, f.im_schritt);

        const auto uids = gespeicherte_uids(api.haupt.speicher);
        EXPECT_TRUE(std::ranges::binary_search(uids, neue)) << "die neue Mail kam nicht mit";
        EXPECT_GT(static_cast<std::int64_t>(uids.size()), vom_abgleich);
        EXPECT_LE(static_cast<std::int64_t>(uids.size()),
                  vom_abgleich + std::int64_t{f.seiten} * 100)
            << "der Blick brachte den Rückstand mit";
        // Between the folders or after the pass: marked for the pass after it, which comes
        // even when the pass itself brought nothing (an unchanged resync).
        EXPECT_EQ(api.abgleich_offen, !f.im_schritt);
        EXPECT_EQ(weiter_abgleichen(api, SyncErgebnisDto{}), !f.im_schritt);
        EXPECT_EQ(b.stand->load(), 1u);
        b.zwischenblicke->beenden(api);
    }
}

}  // namespace
}  // namespace kelvo::app
