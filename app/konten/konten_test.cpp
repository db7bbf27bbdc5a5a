// A folder larger than one pass takes (its page cap) comes in whole through
// `sync_now` and the passes that follow it, against the scripted IMAP server
// with a large folder of many keywords: with the runtime's timer and without
// one (then the follow-ups run on the caller's thread).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "app/konten/konten.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/laufzeit.hpp"
#include "core/testdata/abwarten.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/testdata/imap_stoerer.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

// Looked at whenever the core is free: a holder waiting for it would have each
// pass give way to it before its page cap.
std::int64_t gespeichert(Betrieb& b) {
    for (;;) {
        if (auto k = b.kern->versuchen()) {
            if (!*k) return -1;
            return store::test::zahl((***k).api.haupt.speicher,
                                     "SELECT count(*) FROM messages WHERE folder='INBOX'");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(Folgeabgleich, EinAbgleichMitSeinenFolgenBringtDenGanzenOrdner) {
    constexpr std::int64_t uids = 3'000;
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    ::setenv("SSL_CERT_FILE", zertifikat.zertifikat.c_str(), 1);
    mail::test::ImapStoerer server(ordner.pfad(), zertifikat,
                                   "riesenordner_" + std::to_string(uids) + "_50");
    for (const bool mit_laufzeit : {true, false}) {
        SCOPED_TRACE(mit_laufzeit ? "auf dem Zeitgeber" : "ohne Laufzeit");
        mail::Einstellungen e;
        e.imap = mail::Mailserver{"127.0.0.1", server.port(), mail::Sicherheit::tls, "ich"};
        e.smtp = mail::Mailserver{"127.0.0.1", 1, mail::Sicherheit::tls, "ich"};
        mail::Grenzen g;
        g.imap = std::chrono::seconds(60);
        auto anbieter = mail::imap_adapter_neu("a", e, mail::Geheimnisse{"pw", "pw", {}, {}},
                                               ordner / (mit_laufzeit ? "j1" : "j2"), g);
        ASSERT_TRUE(anbieter) << anbieter.error().text();
        Betrieb b = test::betrieb_mit(test::kern_mit(std::move(*anbieter)));
        std::optional<core::Laufzeit> laufzeit;
        if (mit_laufzeit) laufzeit.emplace(2);
        // Five pages of 100 changes a folder step: the folder needs six passes.
        Abgleichgrenzen grenzen;
        grenzen.seiten_je_ordner = 5;
        std::atomic<int> hinweise = 0;
        grenzen.hinweisen = [&](std::string) { ++hinweise; };

        auto r = sync_now(b, laufzeit ? &*laufzeit : nullptr, grenzen);
        ASSERT_TRUE(r) << r.error();
        EXPECT_GT(r->upserted, 0u);
        EXPECT_LT(r->upserted, static_cast<std::uint64_t>(uids));
        core::test::abwarten_bis([&] { return gespeichert(b) >= uids; }, "die Folgeabgleiche");
        EXPECT_EQ(gespeichert(b), uids);
        // Each pass that stopped at its page cap said so.
        EXPECT_GE(hinweise.load(), 5);
        if (laufzeit) laufzeit->anhalten();
        // The pass after them finds the folder complete and brings nothing.
        r = sync_now(b, nullptr, grenzen);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->upserted, 0u);
        EXPECT_EQ(gespeichert(b), uids);
    }
}

}  // namespace
}  // namespace kelvo::app
