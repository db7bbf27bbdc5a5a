// A pass that leaves the store short of any mailbox it fills is tried again, not only a first
// sync of the main account: a further account (kept beside the main one, as a shared mailbox
// is) whose first sync breaks while the main account's pass gets through, and a later pass
// that breaks while it lists many new mails from its stored token. Against a real Dovecot
// whose sessions are ended midway and which then comes back.
#include <gtest/gtest.h>
#include <signal.h>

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

#include "app/konten/abgleich_wiederholung.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "app/konten/testdata/serverbruch.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/laufzeit.hpp"
#include "store/abgleich.hpp"
#include "store/konten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using test::abwarten;
using test::hinweis;
using test::wartet_auf_versuch;

enum class Wo {
    weiteres_erste_seite,  // the further account's first step, before its first page
    weiteres_mitten,       // after the second stapel of the further account's first listing
    spaeter_mitten,        // a later pass, after the second stapel of the new mail's listing
};

struct Fall {
    const char* name;
    Wo wo;
    int signal;  // SIGTERM: the server says BYE; SIGKILL: the connection drops
};

void PrintTo(const Fall& f, std::ostream* aus) { *aus << f.name; }

// The 3,000 mails lie with the fixture's user; in the further account's rows it is account "b"
// beside an empty main account "a" of a user of its own.
class AbgleichBleibtKurz : public test::Serverbruch, public ::testing::WithParamInterface<Fall> {
  protected:
    std::shared_ptr<mail::ImapAdapter> adapter_fuer(const std::string& nutzer, std::string konto) {
        auto e = einstellungen();
        e.imap.benutzer = nutzer;
        return adapter(std::move(e), mail::test::grosszuegige_grenzen(), std::move(konto));
    }

    // A runtime over the data folder's store with the fixture's user as the main account "a",
    // or as the further account "b" beside an empty main account.
    Betrieb betrieb(const std::filesystem::path& daten, bool weiteres) {
        {
            auto db = store::store_open_in_data_dir(daten);
            EXPECT_TRUE(db);
            if (db) {
                EXPECT_TRUE(store::store_add_account(*db, "a", "A", "a@x.de", "imap"));
                if (weiteres) {
                    EXPECT_TRUE(store::store_add_account(*db, "b", "B", "b@x.de", "imap"));
                }
            }
        }
        const auto oeffnen = [&] {
            auto s = store::store_oeffnen(daten / "tarvex.db");
            EXPECT_TRUE(s) << s.error().text();
            return std::move(*s);
        };
        if (!weiteres) return test::betrieb_mit(kern_auf(daten / "tarvex.db"));
        const std::string leer = "leer-" + benutzer;
        dovecot.benutzer_anlegen(leer, kennwort);
        Kern k{"a",     Kontozugang{oeffnen(), adapter_fuer(leer, "a")},
               {},      test::index_im_speicher(),
               nullptr, true};
        k.geteilte_postfaecher.emplace_back("b",
                                            Kontozugang{oeffnen(), adapter_fuer(benutzer, "b")});
        return test::betrieb_mit(std::move(k));
    }
};

TEST_P(AbgleichBleibtKurz, UndWirdNachgeholtWennDerServerWiederDaIst) {
    const auto fall = GetParam();
    const bool weiteres = fall.wo != Wo::spaeter_mitten;
    const std::string konto = weiteres ? "b" : "a";
    const auto daten = ordner.pfad() / "daten";
    Betrieb b = betrieb(daten, weiteres);
    b.hinweis = std::make_shared<Hinweisfach>();
    auto leser = store::store_open_in_data_dir(daten);
    ASSERT_TRUE(leser) << leser.error().text();
    const auto ganz = [&] { return store::store_postfach_ganz(*leser, konto).value_or(false); };

    // After what its tries use, so it ends them first.
    core::Laufzeit laufzeit(2);
    if (!weiteres) {
        // The first sync gets through; then many new mails wait behind its token.
        ASSERT_TRUE(sync_now(b, &laufzeit));
        ASSERT_TRUE(ganz());
        std::vector<std::string> neu;
        for (int i = 1; i <= test::kGrosseOrdnerMails; ++i)
            neu.push_back(mail::test::testnachricht("Neu " + std::to_string(i),
                                                    "n" + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, neu);
    }

    std::atomic<bool> gebrochen = false;
    const auto brechen = [&] {
        if (!gebrochen.exchange(true)) server_weg(fall.signal);
    };
    bool dort = false;
    int stapel = 0;
    Abgleichgrenzen grenzen;
    // The break is placed by step and stapel, not by time: under a loaded machine's disk the
    // folders before INBOX once took longer than the default budget, and the pass ended there
    // before the server went.
    grenzen.je_postfach = std::chrono::hours(24);
    grenzen.schritt_beginnt = [&](std::string_view k, std::string_view o) {
        dort = k == konto && o == "INBOX";
        if (dort && fall.wo == Wo::weiteres_erste_seite) brechen();
    };
    grenzen.abgeben = [&] {
        if (dort && ++stapel == 2 && fall.wo != Wo::weiteres_erste_seite) brechen();
        return false;
    };
    auto r = sync_now(b, &laufzeit, grenzen);
    // What `status` tells the page of that pass (read before a try can follow it).
    const auto gescheitert = abgleichausgang(b);
    EXPECT_EQ(weiteres, gescheitert.teilFehler.has_value());
    EXPECT_EQ(weiteres, !gescheitert.fehler.has_value());
    ASSERT_TRUE(gebrochen) << "der Server ging nicht weg";
    if (weiteres) {
        // The main account got through: the further account's failure is a partial one.
        ASSERT_TRUE(r) << r.error();
        ASSERT_TRUE(r->teilFehler);
        EXPECT_TRUE(r->teilFehler->starts_with("Freigegebenes Postfach b: ")) << *r->teilFehler;
    } else {
        EXPECT_FALSE(r) << "der Abgleich ohne Server gelang";
    }
    EXPECT_FALSE(ganz()) << "der Speicher gilt als ganz";
    ASSERT_TRUE(abwarten([&] { return wartet_auf_versuch(*b.hinweis); }))
        << hinweis(*b.hinweis).value_or("kein Hinweis");
    if (weiteres) {
        const auto text = hinweis(*b.hinweis).value_or("");
        EXPECT_NE(text.find("Freigegebenes Postfach b: "), std::string::npos) << text;
    }
    dovecot.fortsetzen();

    nachgeholt(ganz, *leser, *b.hinweis);
    // The try that got through is the status's last pass, so the page takes its warning back.
    const auto durch = abgleichausgang(b);
    EXPECT_GT(durch.nr, gescheitert.nr);
    EXPECT_EQ(durch.fehler, std::nullopt);
    EXPECT_EQ(durch.teilFehler, std::nullopt);
    laufzeit.anhalten();
}

INSTANTIATE_TEST_SUITE_P(
    Bruchstellen, AbgleichBleibtKurz,
    ::testing::Values(Fall{"WeiteresKontoErsteSeite", Wo::weiteres_erste_seite, SIGTERM},
                      Fall{"WeiteresKontoMittenInDerListe", Wo::weiteres_mitten, SIGKILL},
                      Fall{"SpaetererAbgleichMittenInDerListe", Wo::spaeter_mitten, SIGKILL}),
    [](const ::testing::TestParamInfo<Fall>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kelvo::app
