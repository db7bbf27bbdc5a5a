#pragma once

// For the tests of a first sync of one large folder over the real
// standard-account provider and a real Dovecot: 3,000 mails in INBOX of a
// fresh user, the server's and the store's UIDs, a core over a store file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <source_location>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/konten/postwache.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/testdata/abwarten.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::test {

inline constexpr int kGrosseOrdnerMails = 3'000;

// Waits until `bedingung` holds, with the suite's per-test timeout as the only bound (a pass
// of these folders took minutes under load); true then, so the callers' checks read as before.
template <class F>
bool abwarten(F bedingung, std::source_location wo = std::source_location::current()) {
    core::test::abwarten_bis(bedingung,
                             std::string(wo.file_name()) + ":" + std::to_string(wo.line()));
    return true;
}

class GrosserOrdner : public mail::test::Postfach {
  protected:
    explicit GrosserOrdner(mail::test::DovecotOptionen optionen = {})
        : Postfach(std::move(optionen)) {}

    void SetUp() override {
        std::vector<std::string> mails;
        mails.reserve(kGrosseOrdnerMails);
        for (int i = 1; i <= kGrosseOrdnerMails; ++i)
            mails.push_back(mail::test::testnachricht("Nr " + std::to_string(i),
                                                      "g" + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, mails);
    }

    std::shared_ptr<mail::ImapAdapter> imap() {
        return adapter(einstellungen(), mail::test::grosszuegige_grenzen(), "a");
    }

    // The UIDs of the stored INBOX mail, ascending, one per stored row.
    static std::vector<std::uint32_t> gespeicherte_uids(store::Store& s) {
        auto a = s.db().vorbereiten_einmalig("SELECT id FROM messages WHERE folder='INBOX'");
        EXPECT_TRUE(a);
        auto ids = a->alle([](const store::Zeile& z) { return z.text(0); });
        EXPECT_TRUE(ids);
        std::vector<std::uint32_t> aus;
        for (const auto& id : *ids) {
            auto m = mail::mailkennung_lesen(id);
            EXPECT_TRUE(m) << id;
            if (m) aus.push_back(m->uid);
        }
        std::ranges::sort(aus);
        return aus;
    }

    // A runtime over the store of the data folder `daten`, which knows account "a", as the
    // watcher of "a" opens it.
    Betrieb betrieb_im_datenordner(const std::filesystem::path& daten) {
        {
            auto db = store::store_open_in_data_dir(daten);
            EXPECT_TRUE(db);
            if (db) {
                EXPECT_TRUE(store::store_add_account(*db, "a", "A", "a@x.de", "imap"));
            }
        }
        return betrieb_mit(kern_auf(daten / "tarvex.db"));
    }

    // Starts the watcher of "a" over `daten` while the test holds the core as a running pass
    // (`b.zwischenblicke` begun), waits until it handed its look in and carries the look out
    // there: inside a folder's step, or as the pass's end does. The watcher goes on until
    // the handle goes.
    Aufgabengriff blick_uebergeben(Betrieb& b, const std::filesystem::path& daten, Kern& api,
                                   bool im_schritt) {
        NeuePostWege wege;
        wege.zeigen = [](std::string_view, std::string_view) {};
        auto wache = postwache_starten(Postwache{"a", imap(), daten, b.kern, b.stand,
                                                 std::make_shared<Hinweisfach>(), wege,
                                                 Postwachepausen{}, b.zwischenblicke});
        core::test::abwarten_bis([&] { return b.zwischenblicke->stehen_an(); },
                                 "der übergebene Blick");
        if (im_schritt)
            b.zwischenblicke->abarbeiten(api, true);
        else
            b.zwischenblicke->beenden(api);
        return wache;
    }

    // The watcher's pauses, short, so that the tests wait only for what they look at.
    static Postwachepausen kurze_pausen() {
        return {std::chrono::milliseconds(50), std::chrono::milliseconds(20),
                std::chrono::milliseconds(20), std::chrono::milliseconds(1'000),
                std::chrono::milliseconds(10)};
    }

    // Starts the watcher of "a" over `daten` and waits until it listens in IDLE: a watch
    // reports what happens after it began, so changes made afterwards reach it.
    Aufgabengriff lauschend_starten(Betrieb& b, const std::filesystem::path& daten,
                                    NeuePostWege wege = {}) {
        auto wache = postwache_starten(Postwache{"a", imap(), daten, b.kern, b.stand,
                                                 std::make_shared<Hinweisfach>(), std::move(wege),
                                                 kurze_pausen()});
        EXPECT_TRUE(abwarten([&] {
            return mail::test::zaehlen(dovecot.befehle(benutzer), " IDLE") > 0;
        })) << "der Wächter lauscht nicht";
        return wache;
    }

    Kern kern_auf(const std::filesystem::path& datei) {
        auto s = store::store_oeffnen(datei);
        EXPECT_TRUE(s) << s.error().text();
        return Kern{"a", Kontozugang{std::move(*s), imap()}, {}, index_im_speicher(), nullptr,
                    true};
    }
};

// The inbox the user's only folder: the pass's first step is the inbox's, and its last.
class NurEingang : public GrosserOrdner {
  protected:
    NurEingang() : GrosserOrdner(ohne_sonderordner()) {}

  private:
    static mail::test::DovecotOptionen ohne_sonderordner() {
        mail::test::DovecotOptionen o;
        o.sonderordner = false;
        return o;
    }
};

}  // namespace kelvo::app::test
