// The new-mail watcher during the first sync of a large folder, over the real
// standard-account provider and a real Dovecot: it begins as soon as the pass
// has listed the folders, its looks leave the inbox to the pass's step, whose
// pages bring the mail that comes once its watch listens before the pass is
// through.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "core/laufzeit.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

// The inbox the user's only folder: the watcher's first look is always handed in before the
// inbox's step ends (with other folders first, the pass may carry it out between them, before
// the inbox's step).
using test::abwarten;
using test::NurEingang;

// What the store held after a look that stored inbox mail.
struct Blickbild {
    std::int64_t gespeichert = 0;
    bool mit_neuer = false;
    bool fertig = false;  // INBOX marked complete
};

Blickbild ansehen(store::Store& s) {
    return {store::test::zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"),
            store::test::zahl(s, "SELECT count(*) FROM messages WHERE subject='Neu'") > 0,
            store::test::zahl(s,
                              "SELECT count(*) FROM sync_state WHERE collection='INBOX' AND "
                              "completed_at IS NOT NULL") > 0};
}

TEST_F(NurEingang, NeuePostKommtNochWaehrendDesErstenAbgleichs) {
    const auto daten = ordner.pfad() / "daten";
    Betrieb b = betrieb_im_datenordner(daten);
    std::mutex m;
    std::vector<Blickbild> bilder;
    NeuePostWege wege;
    wege.zeigen = [](std::string_view, std::string_view) {};
    // Told after each look that may have brought inbox mail.
    wege.meldungen_an = [&](store::Store& s, std::string_view) {
        std::lock_guard l(m);
        bilder.push_back(ansehen(s));
        return std::optional<bool>(false);
    };
    // The program's pauses: the watcher must not wait them out for the inbox to be listed.
    auto wache = postwache_starten(Postwache{"a", imap(), daten, b.kern, b.stand,
                                             std::make_shared<Hinweisfach>(), wege,
                                             Postwachepausen{}, b.zwischenblicke});
    // Read beside the pass, as the page does.
    auto leser = store::store_open_in_data_dir(daten);
    ASSERT_TRUE(leser) << leser.error().text();
    // Inside the inbox's step the pass gives way once the watch listens, and at the next
    // stapel it is held until the mail delivered then was handed in as a look; from then on
    // it notes when the step stored the mail.
    int stapel = 0;
    std::optional<Blickbild> im_schritt;
    Abgleichgrenzen grenzen;
    grenzen.abgeben = [&] {
        ++stapel;
        if (stapel == 1) {
            EXPECT_TRUE(abwarten([&] {
                return mail::test::zaehlen(dovecot.befehle(benutzer), " IDLE") > 0;
            })) << "der Wächter lauscht nicht";
        }
        if (stapel == 2) {
            ablegen("INBOX", mail::test::testnachricht("Neu", "neu@k"));
            EXPECT_TRUE(abwarten([&] { return b.zwischenblicke->haelt(); }))
                << "kein Blick für die neue Mail übergeben";
        }
        if (stapel > 2 && !im_schritt) {
            if (const auto bild = ansehen(*leser); bild.mit_neuer) im_schritt = bild;
        }
        return stapel <= 2;
    };
    auto r = sync_now(b, nullptr, grenzen);
    ASSERT_TRUE(r) << r.error();
    ASSERT_GE(stapel, 2) << "der Schritt des Eingangs gab nicht zweimal nach";

    // The step's own pages brought the new mail before the folder was through.
    ASSERT_TRUE(im_schritt) << "die neue Mail kam nicht mit dem Schritt";
    EXPECT_FALSE(im_schritt->fertig) << "die neue Mail kam erst nach dem Ordner";
    EXPECT_LT(im_schritt->gespeichert, test::kGrosseOrdnerMails);
    std::vector<Blickbild> gesehen;
    {
        std::lock_guard l(m);
        gesehen = bilder;
    }
    // The look waited for the step's end instead of asking inside it (each look tells), and
    // told of the new mail though the step had stored it.
    ASSERT_FALSE(gesehen.empty()) << "kein Blick des Wächters meldete";
    for (const auto& bild : gesehen) EXPECT_TRUE(bild.fertig) << "ein Blick ging in den Schritt";
    EXPECT_TRUE(gesehen.back().mit_neuer);

    auto z = b.kern->sperren();
    ASSERT_TRUE(z);
    EXPECT_EQ(gespeicherte_uids((**z).api.haupt.speicher), server_uids());
}

// A first sync that leaves the inbox at its page cap goes on in follow-up passes on the
// runtime. Mail that comes while one of them holds the core is handed to it as a look: the
// watcher neither waits for the core nor makes the pass give way, which with a mail every few
// seconds left a large first sync at about a hundred mails a look.
TEST_F(NurEingang, DerFolgeabgleichNimmtDenBlickDesWaechtersAn) {
    const auto daten = ordner.pfad() / "daten";
    Betrieb b = betrieb_im_datenordner(daten);
    NeuePostWege wege;
    wege.zeigen = [](std::string_view, std::string_view) {};
    auto wache = postwache_starten(Postwache{"a", imap(), daten, b.kern, b.stand,
                                             std::make_shared<Hinweisfach>(), wege,
                                             Postwachepausen{}, b.zwischenblicke});
    const auto erster = std::this_thread::get_id();
    std::atomic<int> folgestapel = 0;
    std::atomic<bool> zugestellt = false;
    std::atomic<bool> angenommen = false;
    Abgleichgrenzen grenzen;
    grenzen.seiten_je_ordner = 3;
    // The program's own giving way, and at the first stapel of a follow-up pass a mail
    // delivered while the watcher listens, held until its look was handed in or the watcher
    // waits for the core instead.
    grenzen.abgeben = [&] {
        if (std::this_thread::get_id() != erster && folgestapel++ == 0) {
            EXPECT_TRUE(abwarten([&] {
                return b.zwischenblicke->haelt() || b.kern->wartende() == 0;
            })) << "der Wächter wartet schon auf den Kern";
            EXPECT_TRUE(abwarten([&] {
                return mail::test::zaehlen(dovecot.befehle(benutzer), " IDLE") > 0;
            })) << "der Wächter lauscht nicht";
            ablegen("INBOX", mail::test::testnachricht("Neu", "neu@k"));
            zugestellt = true;
            EXPECT_TRUE(abwarten([&] {
                return b.zwischenblicke->haelt() || b.kern->wartende() > 0;
            })) << "kein Blick für die neue Mail";
            angenommen = b.zwischenblicke->haelt();
        }
        return b.kern->wartende() > 0;
    };
    // After what its follow-up passes use, so it ends them first.
    core::Laufzeit laufzeit(2);
    auto r = sync_now(b, &laufzeit, grenzen);
    ASSERT_TRUE(r) << r.error();

    // Read beside the core: a reader waiting for it would make the passes give way.
    auto leser = store::store_open_in_data_dir(daten);
    ASSERT_TRUE(leser) << leser.error().text();
    const auto alles_da = [&] {
        return zugestellt &&
               store::test::zahl(*leser, "SELECT count(*) FROM messages WHERE folder='INBOX'") >
                   test::kGrosseOrdnerMails &&
               gespeicherte_uids(*leser) == server_uids();
    };
    EXPECT_TRUE(abwarten(alles_da)) << "die Folgeläufe brachten nicht jede Mail";
    wache.reset();
    laufzeit.anhalten();
    ASSERT_GT(folgestapel.load(), 0) << "kein Folgelauf";
    EXPECT_TRUE(angenommen)
        << "der Folgelauf nahm den Blick nicht an, der Wächter wartete auf den Kern";
}

}  // namespace
}  // namespace kelvo::app
