// The new-mail notice of a fresh account over the real standard-account provider and a real
// Dovecot: it names only mail that arrived once the watcher was there, never the old unread mail
// of the inbox that the first sync stores meanwhile, whenever the watcher's signal comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {

void PrintTo(const Neupostmeldung& m, std::ostream* aus) { *aus << m.titel << ": " << m.text; }

namespace {

using test::abwarten;

std::string neue_mail() { return mail::test::testnachricht("Neu", "neu@k"); }

// What reaches the inbox: a new mail as delivery brings it, one already read, one that came an
// hour ago (while the program was closed), one that comes now from a server whose clock lags ours
// by an hour, or an old unread one moved there from another folder.
enum class Post { ungelesen, gelesen, vor_einer_stunde, nachgehende_uhr, verschoben };

// When it reaches the inbox: while the first sync's inbox step has stored nothing yet, after
// its first stapel, once the first sync is through, or then before the watcher starts.
enum class Ankunft { vor_der_ersten_gespeicherten, im_ersten_abgleich, danach, vor_dem_start };

void empfangen_um(const std::filesystem::path& datei, std::chrono::system_clock::time_point t) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    const timespec zeiten[2] = {{s, 0}, {s, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, datei.c_str(), zeiten, 0), 0) << datei;
}

// Each case has a user and a data folder of its own; the fixture's large inbox is not filled.
class NeuePostImErstenAbgleich : public test::NurEingang {
  protected:
    void SetUp() override {}

    // Old unread mail of the current user in the inbox (or `ordner`), received a day ago, one a
    // minute in the order the server numbers them (by file name).
    void alte_einlegen(const std::vector<std::string>& mails, const std::string& ordner = {}) {
        dovecot.einlegen(benutzer, mails, {}, ordner);
        std::vector<std::filesystem::path> dateien;
        for (const auto& e :
             std::filesystem::directory_iterator(dovecot.maildir(benutzer, ordner) / "cur"))
            dateien.push_back(e.path());
        std::ranges::sort(dateien);
        const auto gestern = std::chrono::system_clock::now() - std::chrono::hours(24);
        for (std::size_t i = 0; i < dateien.size(); ++i)
            empfangen_um(dateien[i], gestern + std::chrono::minutes(i));
    }

    void zustellen(Post post) {
        if (post == Post::ungelesen) return ablegen("INBOX", neue_mail());
        if (post == Post::verschoben) {
            (void)dovecot.doveadm("move -u " + benutzer + " INBOX mailbox Archiv all");
            return;
        }
        // Written whole beside the maildir, then moved into it, as delivery does.
        const auto md = dovecot.maildir(benutzer);
        dovecot.einlegen(benutzer, {neue_mail()}, post == Post::gelesen ? "S" : "", {}, "tmp");
        for (const auto& e : std::filesystem::directory_iterator(md / "tmp")) {
            if (post == Post::vor_einer_stunde || post == Post::nachgehende_uhr)
                empfangen_um(e.path(), std::chrono::system_clock::now() - std::chrono::hours(1));
            std::filesystem::rename(e.path(), md / "cur" / e.path().filename());
        }
    }

    std::size_t idles() const { return mail::test::zaehlen(dovecot.befehle(benutzer), " IDLE"); }
};

TEST_F(NeuePostImErstenAbgleich, DieMeldungNenntNurWasNachDemWaechterKam) {
    const std::optional<Neupostmeldung> neu = Neupostmeldung{"Absender", "Neu"};
    const struct {
        const char* name;
        int alte;
        Ankunft ankunft;
        Post post;
        std::optional<Neupostmeldung> erwartet;
    } faelle[] = {
        {"leerer_eingang_dann_die_erste", 0, Ankunft::danach, Post::ungelesen, neu},
        {"alte_ungelesene_signal_vor_der_ersten_gespeicherten", 400,
         Ankunft::vor_der_ersten_gespeicherten, Post::ungelesen, neu},
        {"alte_ungelesene_ankunft_im_ersten_abgleich", 400, Ankunft::im_ersten_abgleich,
         Post::ungelesen, neu},
        {"ankunft_nach_dem_ersten_abgleich", 400, Ankunft::danach, Post::ungelesen, neu},
        {"ankunft_vor_dem_start_des_waechters", 400, Ankunft::vor_dem_start, Post::vor_einer_stunde,
         neu},
        {"nachgehende_serveruhr_ankunft_nach_dem_ersten_abgleich", 400, Ankunft::danach,
         Post::nachgehende_uhr, neu},
        {"nachgehende_serveruhr_leerer_eingang", 0, Ankunft::danach, Post::nachgehende_uhr, neu},
        {"gelesene_ankunft", 400, Ankunft::danach, Post::gelesen, std::nullopt},
        {"alte_ungelesene_in_den_eingang_verschoben", 400, Ankunft::danach, Post::verschoben,
         std::nullopt},
    };
    const auto name = [](const auto& f) {
        return std::string("neupost-") + f.name + "@kelvo.test";
    };
    // Before the first sign-in: the server reads its user file again only when its time stamp
    // (in seconds) moved on.
    for (const auto& f : faelle) dovecot.benutzer_anlegen(name(f), kennwort);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        benutzer = name(f);
        std::vector<std::string> alte;
        for (int i = 1; i <= f.alte; ++i)
            alte.push_back(mail::test::testnachricht("Alt " + std::to_string(i),
                                                     "alt" + std::to_string(i) + "@k"));
        if (!alte.empty()) alte_einlegen(alte);
        if (f.post == Post::verschoben) alte_einlegen({neue_mail()}, "Archiv");
        const auto daten = ordner.pfad() / f.name;
        Betrieb b = betrieb_im_datenordner(daten);

        std::mutex m;
        std::vector<Neupostmeldung> gezeigt;
        bool mit_der_neuen = false;  // a notice was asked for with the new mail stored
        NeuePostWege wege = neue_post_wege_des_programms();
        wege.meldungen_an = [&](store::Store& s, std::string_view) {
            std::lock_guard l(m);
            if (store::test::zahl(
                    s, "SELECT count(*) FROM messages WHERE folder='INBOX' AND subject='Neu'") > 0)
                mit_der_neuen = true;
            return std::optional<bool>(true);
        };
        wege.zeigen = [&](std::string_view titel, std::string_view text) {
            std::lock_guard l(m);
            gezeigt.push_back({std::string(titel), std::string(text)});
        };
        const auto starten = [&] {
            return postwache_starten(Postwache{"a", imap(), daten, b.kern, b.stand,
                                               std::make_shared<Hinweisfach>(), wege,
                                               Postwachepausen{}, b.zwischenblicke});
        };
        Aufgabengriff wache;
        if (f.ankunft != Ankunft::vor_dem_start) wache = starten();
        // Delivered once the watcher listens, and held until it took its signal: handed its look
        // to the pass (it listens again) or waits for the core.
        const auto zustellen_und_abwarten = [&] {
            EXPECT_TRUE(abwarten([&] { return idles() > 0; })) << "der Wächter lauscht nicht";
            const auto vorher = idles();
            zustellen(f.post);
            EXPECT_TRUE(abwarten([&] { return idles() > vorher || b.kern->wartende() > 0; }))
                << "der Wächter nahm das Signal nicht an";
        };
        bool zugestellt = false;
        Abgleichgrenzen grenzen;
        grenzen.schritt_beginnt = [&](std::string_view, std::string_view o) {
            // Listening before the inbox step, the watcher took its threshold from its start.
            if (f.ankunft == Ankunft::danach && o == "INBOX") {
                EXPECT_TRUE(abwarten([&] { return idles() > 0; })) << "der Wächter lauscht nicht";
            }
            if (f.ankunft == Ankunft::vor_der_ersten_gespeicherten && o == "INBOX" && !zugestellt) {
                zugestellt = true;
                zustellen_und_abwarten();
            }
        };
        grenzen.abgeben = [&] {
            if (f.ankunft == Ankunft::im_ersten_abgleich && !zugestellt) {
                zugestellt = true;
                zustellen_und_abwarten();
            }
            return false;
        };
        auto r = sync_now(b, nullptr, grenzen);
        ASSERT_TRUE(r) << r.error();
        if (f.ankunft == Ankunft::danach) {
            zugestellt = true;
            zustellen_und_abwarten();
        }
        if (f.ankunft == Ankunft::vor_dem_start) {
            zugestellt = true;
            zustellen(f.post);
            wache = starten();
        }
        ASSERT_TRUE(zugestellt) << "der Abgleich erreichte den Punkt der Zustellung nicht";

        EXPECT_TRUE(abwarten([&] {
            std::lock_guard l(m);
            return mit_der_neuen;
        })) << "kein Blick meldete die neue Mail";
        wache.reset();
        const std::vector<Neupostmeldung> erwartet =
            f.erwartet ? std::vector{*f.erwartet} : std::vector<Neupostmeldung>{};
        EXPECT_EQ(gezeigt, erwartet);
    }
}

}  // namespace
}  // namespace kelvo::app
