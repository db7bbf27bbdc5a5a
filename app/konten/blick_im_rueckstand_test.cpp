// The new-mail watcher's own look at a large folder whose first sync a pass
// left unfinished, over the real standard-account provider and a real
// Dovecot: the mail that arrived comes first, the look asks a few pages and
// lets a holder waiting for the core go first, and the looks after it
// complete the folder with every server UID once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "store/konten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using test::GrosserOrdner;

// What the store held when the watcher's first look was done.
struct ErsterBlick {
    std::int64_t gespeichert = 0;
    bool mit_neuer = false;
};

TEST_F(GrosserOrdner, DerEigeneBlickBringtNeuePostVorDemRueckstand) {
    const auto daten = ordner.pfad() / "daten";
    Betrieb b = betrieb_im_datenordner(daten);
    constexpr std::uint32_t seiten = 3;
    constexpr std::int64_t vom_abgleich = seiten * 100;
    {
        // A pass that stops at its pages, as one that ran out of time leaves the folder.
        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        Abgleichgrenzen grenzen;
        grenzen.seiten_je_ordner = seiten;
        auto r = postfaecher_abgleichen((**z).api, {}, core::jetzt_ms(), grenzen);
        ASSERT_TRUE(r) << r.error().text();
        ASSERT_TRUE((**z).api.abgleich_offen);
        ASSERT_EQ(store::test::zahl((**z).api.haupt.speicher, "SELECT count(*) FROM messages"),
                  vom_abgleich);
    }
    ablegen("INBOX", mail::test::testnachricht("Neu", "neu@k"));
    const std::uint32_t neue = server_uids().back();

    std::mutex m;
    std::condition_variable cv;
    std::optional<ErsterBlick> erster;
    bool angestellt = false;
    NeuePostWege wege;
    wege.zeigen = [](std::string_view, std::string_view) {};
    // Told after each look that stored inbox mail, on the watcher's thread: the first one
    // waits there until the test queues for the core.
    wege.meldungen_an = [&](store::Store& s, std::string_view) {
        std::unique_lock l(m);
        if (!erster) {
            const auto uids = gespeicherte_uids(s);
            erster = ErsterBlick{static_cast<std::int64_t>(uids.size()),
                                 std::ranges::binary_search(uids, neue)};
            cv.notify_all();
            cv.wait(l, [&] { return angestellt; });
        }
        return std::optional<bool>(false);
    };
    const auto pausen = kurze_pausen();
    auto wache = postwache_starten(Postwache{"a", imap(), daten, b.kern, b.stand,
                                             std::make_shared<Hinweisfach>(), wege, pausen});
    // Before the handle joins the watcher's thread, whichever way the test ends.
    struct Freigabe {
        std::mutex& m;
        std::condition_variable& cv;
        bool& angestellt;
        void geben() {
            {
                std::lock_guard l(m);
                angestellt = true;
            }
            cv.notify_all();
        }
        ~Freigabe() { geben(); }
    } freigabe{m, cv, angestellt};
    {
        std::unique_lock l(m);
        core::test::abwarten(
            cv, l, [&] { return erster.has_value(); }, "der Blick des Wächters");
    }
    EXPECT_TRUE(erster->mit_neuer) << "die neue Mail kam nicht mit dem ersten Blick";
    EXPECT_GT(erster->gespeichert, vom_abgleich);
    EXPECT_LE(erster->gespeichert, vom_abgleich + std::int64_t{blickseiten_allein} * 100)
        << "der Blick brachte den Rückstand mit";

    {
        // Queued before the watcher's next look goes on with the folder: it gives way.
        const core::Gesperrt<Kernzustand>::Anstehen anstehen(*b.kern);
        freigabe.geben();
        auto z = b.kern->versuchen_bis(std::chrono::milliseconds(2), std::chrono::minutes(5));
        ASSERT_TRUE(z && *z) << "kein Zugriff auf den Kern";
        EXPECT_LT(store::test::zahl((***z).api.haupt.speicher, "SELECT count(*) FROM messages"),
                  test::kGrosseOrdnerMails + 1)
            << "der Wächter ließ den Kern erst nach dem Ordner los";
    }

    // The looks after it bring the rest, each mail once.
    const auto server = server_uids();
    std::vector<std::uint32_t> gespeichert;
    core::test::abwarten_bis(
        [&] {
            if (auto z =
                    b.kern->versuchen_bis(std::chrono::milliseconds(2), std::chrono::minutes(1));
                z && *z)
                gespeichert = gespeicherte_uids((***z).api.haupt.speicher);
            return gespeichert.size() >= server.size();
        },
        "die Blicke bringen den Rest", std::chrono::milliseconds(20));
    EXPECT_EQ(gespeichert, server);
}

// More flag changes at once than a look asks pages for: the watcher's looks
// one after the other bring them all, without a pass.
TEST_F(GrosserOrdner, VieleAenderungenKommenInMehrerenBlicken) {
    const auto daten = ordner.pfad() / "daten";
    Betrieb b = betrieb_im_datenordner(daten);
    {
        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        auto r = postfaecher_abgleichen((**z).api, {}, core::jetzt_ms());
        ASSERT_TRUE(r) << r.error().text();
        ASSERT_FALSE((**z).api.abgleich_offen);
    }
    auto wache = lauschend_starten(b, daten);
    ASSERT_GT(b.stand->load(), 0u);

    constexpr int geaendert = 1'000;
    dovecot.doveadm("flags add -u " + benutzer +
                    " '\\Flagged' mailbox INBOX uid 1:" + std::to_string(geaendert));
    std::int64_t markiert = 0;
    core::test::abwarten_bis(
        [&] {
            if (auto z =
                    b.kern->versuchen_bis(std::chrono::milliseconds(2), std::chrono::minutes(1));
                z && *z)
                markiert = store::test::zahl((***z).api.haupt.speicher,
                                             "SELECT count(*) FROM messages WHERE is_flagged = 1");
            return markiert >= geaendert;
        },
        "die Blicke bringen die Flaggen", std::chrono::milliseconds(20));
    EXPECT_EQ(markiert, geaendert);
}

}  // namespace
}  // namespace kelvo::app
