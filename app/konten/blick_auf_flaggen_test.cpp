// Flag changes the new-mail watcher hears in IDLE while the first sync's
// embedding backlog still waits for its drain, over the real standard-account
// provider and a real Dovecot, on the watcher's own thread: its look stores
// the flags and nothing else. No text goes to the embedding endpoint, no
// document of the search index is written again, the backlog stays the
// drain's; the mail list shows the flags and the search finds the mail by
// its words as before. The drain afterwards embeds each text once. Mail
// removed on the server leaves the search and the index's reader with the look.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/einbett_testserver.hpp"
#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/konten/postwache.hpp"
#include "app/konten/testdata/grosser_ordner.hpp"
#include "app/mail/mail_seite.hpp"
#include "app/mail/suche.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "search/suchindex.hpp"
#include "store/mail/volltext.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

constexpr int kMails = 40;
constexpr std::size_t kBreite = 8;

// Forty mails in INBOX, each with the word the search looks for.
class FlaggenImBlick : public test::GrosserOrdner {
  protected:
    void SetUp() override {
        std::vector<std::string> mails;
        for (int i = 1; i <= kMails; ++i)
            mails.push_back(mail::test::testnachricht("Flaggenprobe Nr " + std::to_string(i),
                                                      "f" + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, mails);
    }

    // The first sync, its documents built by the drain's index steps; the embedding backlog
    // left waiting, as while the drain runs. Then the watcher, once it listens.
    void erster_abgleich_dann_lauschen(Betrieb& b, const std::filesystem::path& daten,
                                       const agent::EinbettTestserver& server,
                                       Aufgabengriff& wache) {
        ASSERT_NO_FATAL_FAILURE(erster_abgleich(b, server));
        NeuePostWege wege;
        wege.zeigen = [](std::string_view, std::string_view) {};
        wache = lauschend_starten(b, daten, wege);
    }

    void erster_abgleich(Betrieb& b, const agent::EinbettTestserver& server) {
        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        auto& api = (**z).api;
        api.index = test::index_im_speicher(kBreite);
        api.einbettung = std::make_shared<agent::EinbettPlatz>(
            agent::einbetter_neu(server.basis(), "einbett", std::nullopt, std::chrono::seconds(30)),
            kBreite);
        auto r = postfaecher_abgleichen(api, {}, core::jetzt_ms());
        ASSERT_TRUE(r) << r.error().text();
        for (bool weiter = true; weiter;) {
            auto s = suchindex_weiterfuehren(api, {});
            ASSERT_TRUE(s) << s.error().text();
            weiter = *s;
        }
        ASSERT_EQ(search::suchindex_dokumentanzahl(api.index), std::uint64_t{kMails});
        ASSERT_EQ(store::test::zahl(api.haupt.speicher, "SELECT count(*) FROM embed_queue"),
                  kMails);
    }

    // What `zaehlung` counts in the store once a look after `blicke` brought `erwartet`.
    static std::int64_t nach_dem_blick(Betrieb& b, std::uint64_t blicke,
                                       const std::string& zaehlung, std::int64_t erwartet) {
        std::int64_t gezaehlt = -1;
        core::test::abwarten_bis(
            [&] {
                // The watcher raises the stand once its look let go of the core.
                if (b.stand->load() > blicke)
                    if (auto z = b.kern->versuchen_bis(std::chrono::milliseconds(2),
                                                       std::chrono::minutes(1));
                        z && *z)
                        gezaehlt = store::test::zahl((***z).api.haupt.speicher, zaehlung);
                return gezaehlt == erwartet;
            },
            "der Blick des Wächters", std::chrono::milliseconds(10));
        return gezaehlt;
    }

    // The mails the search finds by the word each holds, its notes for the full text applied.
    static std::uint64_t gefunden(Kern& api) {
        while (*store::store_volltext_anwenden(api.haupt.speicher, 1000, true) > 0) {
        }
        auto treffer = mail_suchen(api.haupt.speicher, "Flaggenprobe", "postfach", "a",
                                   std::nullopt, {}, 100, false);
        EXPECT_TRUE(treffer) << treffer.error().text();
        return treffer ? treffer->gesamt : 0;
    }
};

TEST_F(FlaggenImBlick, DerBlickDesWaechtersSpeichertNurDieFlaggen) {
    agent::EinbettTestserver server(kBreite);
    const auto daten = ordner.pfad() / "daten";
    Betrieb b = betrieb_im_datenordner(daten);
    Aufgabengriff wache;
    ASSERT_NO_FATAL_FAILURE(erster_abgleich_dann_lauschen(b, daten, server, wache));
    ASSERT_GT(b.stand->load(), 0u);

    struct Fall {
        std::string name;
        std::string art;  // doveadm's "add" or "remove"
        std::string flagge;
        std::string uids;
        bool markierung;        // \Flagged, else \Seen
        std::int64_t erwartet;  // the rows that show it once it is stored
    };
    const std::vector<Fall> faelle{
        {"geflaggt", "add", "\\Flagged", "1:10", true, 10},
        {"gelesen", "add", "\\Seen", "5:30", false, 26},
        {"Flagge wieder weg", "remove", "\\Flagged", "1:4", true, 6},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const std::string zaehlung = f.markierung
                                         ? "SELECT count(*) FROM messages WHERE is_flagged = 1"
                                         : "SELECT count(*) FROM messages WHERE is_read = 1";
        std::uint64_t aenderungen = 0;
        {
            auto z = b.kern->sperren();
            ASSERT_TRUE(z);
            aenderungen = search::suchindex_aenderungen((**z).api.index);
        }
        const auto blicke = b.stand->load();
        dovecot.doveadm("flags " + f.art + " -u " + benutzer + " '" + f.flagge +
                        "' mailbox INBOX uid " + f.uids);
        ASSERT_EQ(nach_dem_blick(b, blicke, zaehlung, f.erwartet), f.erwartet)
            << "der Wächter brachte die Änderung nicht";

        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        auto& api = (**z).api;
        EXPECT_TRUE(server.anfragen().empty()) << "für eine Flagge eingebettet";
        EXPECT_EQ(search::suchindex_vektoranzahl(api.index), 0u) << "im Blick eingebettet";
        EXPECT_EQ(search::suchindex_aenderungen(api.index), aenderungen)
            << "Dokumente für eine Flagge neu geschrieben";
        EXPECT_EQ(store::test::zahl(api.haupt.speicher, "SELECT count(*) FROM embed_queue"), kMails)
            << "der Rückstand ist nicht mehr der des Nachlaufs";
        // As the list and the search show the mail.
        auto zeilen = neueste_nachrichten_auflisten(api.haupt.speicher, "a", "INBOX", 100);
        ASSERT_TRUE(zeilen) << zeilen.error().text();
        std::int64_t geflaggt = 0;
        std::int64_t gelesen = 0;
        for (const auto& zeile : *zeilen) {
            geflaggt += zeile.isFlagged ? 1 : 0;
            gelesen += zeile.isRead ? 1 : 0;
        }
        EXPECT_EQ(f.markierung ? geflaggt : gelesen, f.erwartet);
        EXPECT_EQ(gefunden(api), std::uint64_t{kMails});
    }
    wache.reset();

    // The drain embeds the backlog: each text once, the queue empty.
    auto z = b.kern->sperren();
    ASSERT_TRUE(z);
    auto& api = (**z).api;
    for (bool weiter = true; weiter;) {
        auto s = einbettung_weiterfuehren(api, core::jetzt_ms());
        ASSERT_TRUE(s) << s.error().text();
        weiter = *s;
    }
    EXPECT_EQ(search::suchindex_vektoranzahl(api.index), std::size_t{kMails});
    const auto texte = server.eingaben();
    EXPECT_EQ(texte.size(), std::size_t{kMails});
    for (const auto& [text, n] : texte) EXPECT_EQ(n, 1) << text;
}

// A look that only removed mail commits its removals: the index's reader (the documents the status
// counts) let the removed mail stand until some later look stored mail.
TEST_F(FlaggenImBlick, EntfernteMailVerlaesstDenIndexMitDemBlick) {
    agent::EinbettTestserver server(kBreite);
    const auto daten = ordner.pfad() / "daten";
    Betrieb b = betrieb_im_datenordner(daten);
    Aufgabengriff wache;
    ASSERT_NO_FATAL_FAILURE(erster_abgleich_dann_lauschen(b, daten, server, wache));

    struct Fall {
        const char* name;
        const char* uids;
        std::int64_t bleiben;
    };
    const Fall faelle[] = {{"eine", "1", kMails - 1}, {"mehrere", "2:10", kMails - 10}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto blicke = b.stand->load();
        dovecot.doveadm("expunge -u " + benutzer + " mailbox INBOX uid " + f.uids);
        ASSERT_EQ(nach_dem_blick(b, blicke, "SELECT count(*) FROM messages", f.bleiben), f.bleiben)
            << "der Wächter brachte die Löschung nicht";

        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        auto& api = (**z).api;
        EXPECT_EQ(search::suchindex_dokumentanzahl(api.index),
                  static_cast<std::uint64_t>(f.bleiben));
        EXPECT_EQ(gefunden(api), static_cast<std::uint64_t>(f.bleiben));
    }
}

}  // namespace
}  // namespace kelvo::app
