// A first sync whose pass fails midway, against a real Dovecot that goes away (its processes
// ended, so the session drops or the next connection is refused) and comes back: the program
// tries again on its own until the store holds the whole mailbox, and the notice says so
// while it waits.
#include "app/konten/abgleich_wiederholung.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/konten/geteiltes_postfach.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "app/konten/testdata/serverbruch.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/laufzeit.hpp"
#include "store/abgleich.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using test::abwarten;
using test::hinweis;
using test::wartet_auf_versuch;

// Where the server goes away.
enum class Bruch {
    vor_dem_abgleich,     // before the pass: refused for two tries, then back
    erste_seite,          // at the inbox's first step, before its first page
    mitten_in_der_liste,  // after the inbox step's second stapel, which goes on
    beim_nachgeben,       // the inbox step gives way to a holder, the round after it fails
    spaeterer_ordner,     // at the first step of the pass's second folder
};

struct Fall {
    const char* name;
    Bruch bruch;
    // How the open sessions end: SIGTERM has the server say BYE, SIGKILL drops the connection.
    int signal;
    // The new-mail watcher listens beside and has handed the pass its look for a mail delivered
    // during the inbox's step before the server goes (its session goes too).
    bool mit_waechter = false;
};

void PrintTo(const Fall& f, std::ostream* aus) { *aus << f.name; }

class ErsterAbgleichBricht : public test::Serverbruch,
                             public ::testing::WithParamInterface<Fall> {};

TEST_P(ErsterAbgleichBricht, UndHoltDenRestNachWennDerServerWiederDaIst) {
    const auto fall = GetParam();
    const auto daten = ordner.pfad() / "daten";
    Betrieb b = betrieb_im_datenordner(daten);
    b.hinweis = std::make_shared<Hinweisfach>();
    std::optional<Aufgabengriff> wache;
    if (fall.mit_waechter) {
        NeuePostWege wege;
        wege.zeigen = [](std::string_view, std::string_view) {};
        wache.emplace(postwache_starten(Postwache{"a", imap(), daten, b.kern, b.stand,
                                                  std::make_shared<Hinweisfach>(), wege,
                                                  kurze_pausen(), b.zwischenblicke}));
    }
    std::atomic<bool> gebrochen = false;
    const auto brechen = [&] {
        if (gebrochen.exchange(true)) return false;
        server_weg(fall.signal);
        return true;
    };
    bool im_eingang = false;
    std::optional<std::string> erster_ordner;
    int stapel = 0;
    // A holder waits from the give-way until the round after it begins its step.
    bool nachgeben = false;
    Abgleichgrenzen grenzen;
    grenzen.schritt_beginnt = [&](std::string_view, std::string_view ordner) {
        nachgeben = false;
        im_eingang = ordner == "INBOX";
        if (!erster_ordner) erster_ordner = std::string(ordner);
        if (gebrochen) return;
        if ((im_eingang && fall.bruch == Bruch::erste_seite) ||
            (ordner != *erster_ordner && fall.bruch == Bruch::spaeterer_ordner))
            brechen();
    };
    grenzen.abgeben = [&] {
        if (gebrochen || !im_eingang || ++stapel < 2) return false;
        if (fall.mit_waechter) {
            EXPECT_TRUE(abwarten([&] {
                return mail::test::zaehlen(dovecot.befehle(benutzer), " IDLE") > 0;
            })) << "der Wächter lauscht nicht";
            ablegen("INBOX", mail::test::testnachricht("Neu", "neu@k"));
            EXPECT_TRUE(abwarten([&] { return b.zwischenblicke->haelt(); }))
                << "der Wächter übergab keinen Blick";
        }
        if (fall.bruch == Bruch::mitten_in_der_liste) brechen();
        if (fall.bruch == Bruch::beim_nachgeben) nachgeben = brechen();
        return nachgeben;
    };
    grenzen.kern_wartet = [&] { return nachgeben; };
    if (fall.bruch == Bruch::vor_dem_abgleich) brechen();

    // After what its tries use, so it ends them first.
    core::Laufzeit laufzeit(2);
    auto r = sync_now(b, &laufzeit, grenzen);
    // What `status` tells the page of that pass (read before a try can follow it).
    const auto gescheitert = abgleichausgang(b);
    ASSERT_TRUE(gebrochen) << "der Server ging nicht weg";
    ASSERT_FALSE(r) << "der Abgleich ohne Server gelang";
    EXPECT_EQ(gescheitert.fehler, std::optional(r.error()));

    // Read beside the core: a reader waiting for it would make the passes give way.
    auto leser = store::store_open_in_data_dir(daten);
    ASSERT_TRUE(leser) << leser.error().text();
    const auto ganz = [&] { return store::store_postfach_ganz(*leser, "a").value_or(false); };
    EXPECT_FALSE(ganz()) << "der Abgleich war schon durch";
    // The user reads that it goes on; refused a second time, the wait grew.
    EXPECT_TRUE(abwarten([&] { return wartet_auf_versuch(*b.hinweis); }))
        << hinweis(*b.hinweis).value_or("kein Hinweis");
    if (fall.bruch == Bruch::vor_dem_abgleich) {
        EXPECT_TRUE(abwarten([&] { return wartet_auf_versuch(*b.hinweis, "4 Sekunden"); }))
            << hinweis(*b.hinweis).value_or("kein Hinweis");
    }
    dovecot.fortsetzen();

    nachgeholt(ganz, *leser, *b.hinweis);
    // The try that got through is the status's last pass, so the page takes its failure back.
    const auto durch = abgleichausgang(b);
    EXPECT_GT(durch.nr, gescheitert.nr);
    EXPECT_EQ(durch.fehler, std::nullopt);
    laufzeit.anhalten();
}

INSTANTIATE_TEST_SUITE_P(
    Bruchstellen, ErsterAbgleichBricht,
    ::testing::Values(Fall{"VorDemAbgleich", Bruch::vor_dem_abgleich, SIGKILL},
                      Fall{"ErsteSeite", Bruch::erste_seite, SIGTERM},
                      Fall{"MittenInDerListe", Bruch::mitten_in_der_liste, SIGKILL},
                      Fall{"MittenInDerListeMitBye", Bruch::mitten_in_der_liste, SIGTERM},
                      Fall{"BeimNachgeben", Bruch::beim_nachgeben, SIGKILL},
                      Fall{"BeimNachgebenMitBlick", Bruch::beim_nachgeben, SIGKILL, true},
                      Fall{"SpaetererOrdner", Bruch::spaeterer_ordner, SIGTERM}),
    [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });

// The notice while it waits: why, and when the next try comes, the waits doubling up to five
// minutes.
TEST(Abgleichwiederholung, HinweisNenntGrundUndWartezeit) {
    struct Zeile {
        std::uint32_t versuch;
        std::optional<std::string> fehler;
        std::string text;
    };
    const std::string anfang(kAbgleichUnvollstaendig);
    const std::vector<Zeile> zeilen = {
        {1, "Netzwerkfehler: Der Server nimmt keine Verbindung an (Connection refused)",
         anfang + " Netzwerkfehler: Der Server nimmt keine Verbindung an (Connection refused). "
                  "Neuer Versuch in 2 Sekunden."},
        {2, "Die Verbindung brach ab.",
         anfang + " Die Verbindung brach ab. Neuer Versuch in 4 Sekunden."},
        {6, std::nullopt, anfang + " Neuer Versuch in 64 Sekunden."},
        {7, "", anfang + " Neuer Versuch in 2 Minuten."},
        {9, std::nullopt, anfang + " Neuer Versuch in 5 Minuten."},
        {40, std::nullopt, anfang + " Neuer Versuch in 5 Minuten."},
    };
    for (const auto& z : zeilen)
        EXPECT_EQ(wiederholung_text(z.fehler, wiederholung_abstand(z.versuch)), z.text)
            << z.versuch;
}

// A server that refuses for a while says how long: the next try waits at least that long
// (asked sooner, it only refuses again), and the notice says so, whichever call of the pass the
// server refused; the waits of the tries in a row still grow past it.
TEST(Abgleichwiederholung, NichtVorDerWartezeitDesServers) {
    using core::BackendError;
    struct Fall {
        const char* aufruf;
        BackendError fehler;
        const char* wartet;
    };
    const std::vector<Fall> faelle = {
        {"list_folders", BackendError::rate_limited(30), " Neuer Versuch in 30 Sekunden."},
        {"sync_folder", BackendError::rate_limited(90), " Neuer Versuch in 90 Sekunden."},
        {"sync_folder", BackendError::rate_limited(600), " Neuer Versuch in 10 Minuten."},
        {"sync_folder", BackendError::rate_limited(1), " Neuer Versuch in 2 Sekunden."},
        {"list_folders", BackendError::network("Die Verbindung brach ab."),
         " Neuer Versuch in 2 Sekunden."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.aufruf) + ": " + f.fehler.text());
        auto anbieter = std::make_shared<test::TestAnbieter>();
        anbieter->ordner = {core::Folder{
            .id = "INBOX", .account = "a", .name = "Posteingang", .role = core::FolderRole::inbox}};
        anbieter->fehler.emplace(f.aufruf, f.fehler);
        Betrieb b = test::betrieb_mit(test::kern_mit(anbieter));
        b.hinweis = std::make_shared<Hinweisfach>();
        core::Laufzeit laufzeit(1);
        const auto r = sync_now(b, &laufzeit);
        EXPECT_FALSE(r) << "der Abgleich gelang trotz des Fehlers";
        const auto text = hinweis(*b.hinweis).value_or("kein Hinweis");
        EXPECT_TRUE(text.starts_with(kAbgleichUnvollstaendig)) << text;
        EXPECT_TRUE(text.ends_with(f.wartet)) << text;
        laufzeit.anhalten();
    }
    // Tries in a row: the longer of the doubled wait and the server's.
    const auto begrenzt = AppError::sync_adapter(BackendError::rate_limited(30));
    EXPECT_EQ(wiederholung_abstand(1, &begrenzt), std::chrono::seconds(30));
    EXPECT_EQ(wiederholung_abstand(6, &begrenzt), std::chrono::seconds(64));
    const auto lange = AppError::anbieter(BackendError::rate_limited(7'200));
    EXPECT_EQ(wiederholung_abstand(9, &lange), std::chrono::hours(2));
}

// A provider with an inbox only, for the main account and a shared mailbox alike.
std::shared_ptr<test::TestAnbieter> anbieter_mit_posteingang() {
    auto a = std::make_shared<test::TestAnbieter>();
    a->ordner = {core::Folder{
        .id = "INBOX", .account = "", .name = "Posteingang", .role = core::FolderRole::inbox}};
    return a;
}

// A shared mailbox whose part fails while the main account gets through is tried again like
// the main account, the notice naming it as the pass's answer does and waiting as its server
// asked; one refused for good is left to the user, and so is the row once nothing is short.
TEST(Abgleichwiederholung, FreigegebenesPostfachWieDasHauptkonto) {
    using core::BackendError;
    struct Fall {
        const char* name;
        BackendError fehler;
        const char* endet;  // how the notice ends; none: no try planned, no notice
    };
    const std::vector<Fall> faelle = {
        {"Verbindung", BackendError::network("Die Verbindung brach ab."),
         "Netzwerkfehler: Die Verbindung brach ab. Neuer Versuch in 2 Sekunden."},
        {"Wartezeit", BackendError::rate_limited(90), " Neuer Versuch in 90 Sekunden."},
        {"Anmeldung", BackendError::auth("Kennwort falsch"), nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto haupt = anbieter_mit_posteingang();
        auto geteilt = anbieter_mit_posteingang();
        geteilt->fehler.emplace("sync_folder", f.fehler);
        Kern k = test::kern_mit(haupt);
        k.geteilte_postfaecher.emplace_back(
            "b", Kontozugang{store::test::speicher_mit_konten(), geteilt});
        Betrieb b = test::betrieb_mit(std::move(k));
        b.hinweis = std::make_shared<Hinweisfach>();
        core::Laufzeit laufzeit(1);
        const auto r = sync_now(b, &laufzeit);
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->teilFehler) << "kein Teilfehler";
        const auto text = hinweis(*b.hinweis);
        EXPECT_EQ(text.has_value(), f.endet != nullptr) << text.value_or("kein Hinweis");
        if (text && f.endet) {
            EXPECT_TRUE(text->starts_with(std::string(kAbgleichUnvollstaendig) +
                                          " Freigegebenes Postfach b: "))
                << *text;
            EXPECT_TRUE(text->ends_with(f.endet)) << *text;
        }
        {
            std::lock_guard l(b.nachlaeufe->m);
            EXPECT_EQ(b.nachlaeufe->wiederholung.has_value(), f.endet != nullptr);
        }
        laufzeit.anhalten();
    }
}

// A shared mailbox's own first sync (right after it was added) that fails in its part is tried
// again the same way until its store is whole, and `status` then reports that pass through.
TEST(Abgleichwiederholung, ErstabgleichDesFreigegebenenPostfachs) {
    auto haupt = anbieter_mit_posteingang();
    auto geteilt = anbieter_mit_posteingang();
    geteilt->fehler.emplace("sync_folder", core::BackendError::network("Die Verbindung brach ab."));
    Kern k = test::kern_mit(haupt);
    k.geteilte_postfaecher.emplace_back("b",
                                        Kontozugang{store::test::speicher_mit_konten(), geteilt});
    Betrieb b = test::betrieb_mit(std::move(k));
    b.hinweis = std::make_shared<Hinweisfach>();
    core::Laufzeit laufzeit(1);
    freigabe_erstabgleich(b, &laufzeit, "b");
    abwarten([&] { return wartet_auf_versuch(*b.hinweis); });
    EXPECT_NE(hinweis(*b.hinweis).value_or("").find("Freigegebenes Postfach b: "),
              std::string::npos);
    {
        // The passes read the provider under the core.
        auto kern = b.kern->sperren();
        ASSERT_TRUE(kern);
        EXPECT_TRUE(abgleichausgang(b).teilFehler);
        geteilt->fehler.clear();
    }
    abwarten([&] { return !wartet_auf_versuch(*b.hinweis); });
    {
        auto kern = b.kern->sperren();
        ASSERT_TRUE(kern);
        auto& zugang = (*kern)->api.geteilte_postfaecher.front().second;
        EXPECT_EQ(store::store_postfach_ganz(zugang.speicher, "b"), true);
    }
    const auto durch = abgleichausgang(b);
    EXPECT_GE(durch.nr, 2u);
    EXPECT_EQ(durch.teilFehler, std::nullopt);
    laufzeit.anhalten();
}

// Tried again: what may pass on its own (the line, the server, the store); not what only the
// user can mend.
TEST(Abgleichwiederholung, NurWasVonSelbstVergehenKann) {
    using core::BackendError;
    const auto abgelehnt = [] {
        auto e = BackendError::server(0, "NO Mailbox gesperrt");
        e.abgelehnt = true;
        return e;
    };
    const std::vector<std::pair<AppError, bool>> faelle = {
        {AppError::sync_adapter(BackendError::network("Die Verbindung brach ab.")), true},
        {AppError::sync_adapter(BackendError::timeout(60'000)), true},
        {AppError::sync_adapter(BackendError::server(0, "BYE Server shutting down.")), true},
        {AppError::sync_adapter(BackendError::unavailable("IMAP", 0)), true},
        {AppError::sync_adapter(BackendError::protocol("Antwort ohne Abschluss")), true},
        {AppError::sync_adapter(BackendError::not_found("Ordner verschwunden")), true},
        {AppError::anbieter(BackendError::rate_limited(30)), true},
        {AppError::store(store::StoreError::db("database is locked")), true},
        {AppError::unzugaenglich("Der Kern ist belegt."), true},
        {AppError::sync_adapter(BackendError::auth("AUTHENTICATIONFAILED")), false},
        {AppError::anbieter(BackendError::auth("Kennwort falsch")), false},
        {AppError::sync_adapter(BackendError::unsupported("kein IMAP4rev1")), false},
        {AppError::sync_adapter(abgelehnt()), false},
        {AppError::ungueltig("Der IMAP-Zugang fehlt im Anmeldespeicher. Bitte neu verbinden."),
         false},
    };
    for (const auto& [fehler, erwartet] : faelle)
        EXPECT_EQ(von_selbst_behebbar(fehler), erwartet) << fehler.text();
}

}  // namespace
}  // namespace kelvo::app
