// The log a pass leaves is copied into the file after the pass's answer, on the account's
// copier: the answer does not wait for it, and a program killed before the copy loses nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "core/testdata/abwarten.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using store::test::zahl;

constexpr std::int64_t jetzt = 1'700'000'000'000;
constexpr int mails = 300;
constexpr int markiert = 200;
const std::string markierte = "SELECT count(*) FROM messages WHERE is_flagged = 1";

// Holds the copier before its copy until let go.
struct Halter {
    std::mutex m;
    std::condition_variable cv;
    bool drin = false;
    bool frei = false;

    void halten() {
        std::unique_lock l(m);
        drin = true;
        cv.notify_all();
        core::test::abwarten(
            cv, l, [&] { return frei; }, "die Freigabe der Kopie");
    }
    void warten_bis_drin() {
        std::unique_lock l(m);
        core::test::abwarten(
            cv, l, [&] { return drin; }, "den Beginn der Kopie");
    }
    void loslassen() {
        {
            std::lock_guard l(m);
            frei = true;
        }
        cv.notify_all();
    }
};

// A store in `daten` whose first pass brought `mails` mails and whose log is copied since; the
// writer checkpoints at 50 pages, so that a pass of the flag changes below leaves more.
struct Lage {
    std::shared_ptr<sync::test::TestPostfach> postfach =
        std::make_shared<sync::test::TestPostfach>();
    std::optional<Kern> kern;

    explicit Lage(const fs::path& daten) {
        sync::test::standardordner_anlegen(*postfach);
        for (int i = 0; i < mails; ++i)
            postfach->ablegen(
                sync::test::post("m" + std::to_string(i), "INBOX", jetzt - 86'400'000));
        auto teile = speicher_und_index_oeffnen(daten);
        if (!teile) throw std::runtime_error(teile.error().text());
        kern.emplace(Kern{"a",
                          Kontozugang{std::move(teile->store), postfach},
                          {},
                          std::move(teile->index),
                          nullptr,
                          true});
        auto& s = kern->haupt.speicher;
        if (!store::store_add_account(s, "a", "a", "a", "imap") ||
            !s.db().stapel("PRAGMA wal_autocheckpoint = 50") ||
            !postfaecher_abgleichen(*kern, {}, jetzt))
            throw std::runtime_error("erster Lauf");
        if (!kern->haupt.logkopie) throw std::runtime_error("kein Kopierer");
        kern->haupt.logkopie->warten();
    }
    // The flag changes, and the pass that brings them while the copier is held.
    AppResult<SyncErgebnisDto> markieren_und_laufen(Halter& halter) {
        kern->haupt.logkopie->vor_jeder_kopie([&halter] { halter.halten(); });
        for (int i = 0; i < markiert; ++i)
            postfach->aendern("m" + std::to_string(i),
                              [](core::Message& m) { m.is_flagged = true; });
        return postfaecher_abgleichen(*kern, {}, jetzt + 1);
    }
};

// What the database file alone holds, without its log.
std::int64_t in_der_datei(const fs::path& daten, const fs::path& ablage, const std::string& sql) {
    fs::copy_file(daten / "tarvex.db", ablage, fs::copy_options::overwrite_existing);
    auto v = store::Verbindung::oeffnen(ablage.string());
    EXPECT_TRUE(v) << v.error().text();
    return v ? zahl(*v, sql) : -1;
}

TEST(AbgleichLog, DieAntwortWartetNichtAufDieKopieDesLogs) {
    platform::test::Testordner t;
    const auto daten = t.pfad() / "TARVEX";
    Halter halter;
    Lage lage(daten);
    // A check that fails lets the copier go before the copier's end waits for it.
    const std::unique_ptr<Halter, void (*)(Halter*)> los(&halter,
                                                         [](Halter* h) { h->loslassen(); });
    auto antwort =
        std::async(std::launch::async, [&] { return lage.markieren_und_laufen(halter); });
    core::test::abwarten(antwort, "die Antwort des Laufs");
    auto z = antwort.get();
    ASSERT_TRUE(z) << z.error().text();
    EXPECT_EQ(zahl(lage.kern->haupt.speicher, markierte), markiert);
    // Asked for and held: the changes are in the log alone.
    halter.warten_bis_drin();
    EXPECT_EQ(in_der_datei(daten, t.pfad() / "datei.db", markierte), 0);
    halter.loslassen();
    lage.kern->haupt.logkopie->warten();
    EXPECT_EQ(in_der_datei(daten, t.pfad() / "datei.db", markierte), markiert);
}

// The child answers, says so in a file and is killed while its copier is held.
TEST(AbgleichLog, NachDemAbsturzZwischenAntwortUndKopieIstNichtsVerloren) {
    platform::test::Testordner t;
    const auto daten = t.pfad() / "TARVEX";
    const auto geantwortet = t.pfad() / "geantwortet";
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        try {
            Halter halter;
            Lage lage(daten);
            if (!lage.markieren_und_laufen(halter)) ::_exit(2);
            halter.warten_bis_drin();
            std::ofstream(geantwortet) << "ja";
            for (;;) ::pause();
        } catch (...) {
            ::_exit(3);
        }
    }
    int stand = 0;
    core::test::abwarten_bis(
        [&] {
            if (fs::exists(geantwortet)) return true;
            // A child that ended before it answered ends the wait too.
            return ::waitpid(kind, &stand, WNOHANG) == kind;
        },
        "die Antwort des Kindes");
    ASSERT_TRUE(fs::exists(geantwortet)) << "Kind endete mit " << stand;
    ASSERT_EQ(::kill(kind, SIGKILL), 0);
    ASSERT_EQ(::waitpid(kind, &stand, 0), kind);
    EXPECT_LT(in_der_datei(daten, t.pfad() / "datei.db", markierte), markiert);

    auto teile = speicher_und_index_oeffnen(daten);
    ASSERT_TRUE(teile) << teile.error().text();
    EXPECT_EQ(zahl(teile->store, "SELECT count(*) FROM messages"), mails);
    EXPECT_EQ(zahl(teile->store, markierte), markiert);
}

}  // namespace
}  // namespace kelvo::app
