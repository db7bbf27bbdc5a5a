#include "app/mail/versand/versand_intern.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

#include "app/komposition/base64.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "app/mail/versand/testdata/versandtest.hpp"
#include "app/mail/versand/versandauftrag.hpp"
#include "core/sha256.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/beenden.hpp"
#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_speicher.hpp"
#include "store/test_synczaehler.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {
namespace {

using namespace versandtest;
using store::test::sql;
using store::test::text;

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's allocator tells of every block it serves and takes back (its header is not
// installed here): the peak of what is held over a call, exactly.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                  std::size_t),
                                                         void (*)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*);

struct Spitze {
    static inline std::atomic<std::int64_t> gehalten{0}, hoechstens{0};
    static inline std::atomic<bool> aktiv{false};

    Spitze() {
        static const bool eingerichtet = [] {
            return __sanitizer_install_malloc_and_free_hooks(
                       [](const volatile void*, std::size_t n) {
                           if (!aktiv) return;
                           const auto jetzt = gehalten += static_cast<std::int64_t>(n);
                           auto alt = hoechstens.load();
                           while (jetzt > alt && !hoechstens.compare_exchange_weak(alt, jetzt)) {
                           }
                       },
                       [](const volatile void* p) {
                           if (aktiv)
                               gehalten -=
                                   static_cast<std::int64_t>(__sanitizer_get_allocated_size(p));
                       }) != 0;
        }();
        EXPECT_TRUE(eingerichtet);
        gehalten = 0;
        hoechstens = 0;
        aktiv = true;
    }
    // The most held at once above what was held at the start.
    std::int64_t ende() {
        aktiv = false;
        return hoechstens;
    }
};
#endif

// Recipients are checked before anything is written: each refusal answers
// the sentence the compose window shows, and the outbox stays empty.
TEST(Einreihen, EmpfaengerPruefen) {
    auto s = store::test::speicher_mit_konten();
    struct Fall {
        const char* name;
        AusgehendeNachricht nachricht;
        bool senden;
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"nur Kopie", mail({}, {"c@x.de"}), true, "Ablage: Es fehlt ein Empfänger."},
        {"nur Kopie als Entwurf", mail({}, {"c@x.de"}), false, "ok"},
        {"leere Texte", mail({"   ", "<>"}), true, "Ablage: Es fehlt ein Empfänger."},
        {"Leerzeichen", mail({"a b@x.de"}), true, "Ablage: „a b@x.de“ ist keine E-Mail-Adresse."},
        {"Umlaut", mail({"ä@x.de"}), true, "Ablage: „ä@x.de“ ist keine E-Mail-Adresse."},
        {"Entwurf auch geprüft", mail({}, {"kaputt"}), false,
         "Ablage: „kaputt“ ist keine E-Mail-Adresse."},
        {"Name und Adresse", mail({"Anna Beispiel <anna@x.de>"}), true, "ok"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(fehler(nachricht_einreihen(s, "a", f.nachricht, 5, f.senden)), f.erwartet)
            << f.name;
    EXPECT_EQ(fehler(nachricht_im_konto_einreihen(s, std::nullopt, mail({"x@y.de"}), 5, true)),
              "Ablage: Ohne verbundenes Postfach gibt es keinen Absender.");
    EXPECT_EQ(
        text(s, "SELECT group_concat(account || ':' || substr(payload, 3, 4), ',') FROM outbox"),
        "a:Save,a:Send");
    EXPECT_EQ(text(s, "SELECT adresse || '/' || ifnull(name, '-') FROM gesendet_an"),
              "anna@x.de/Anna Beispiel");
}

// The command answers only once the queued mail is on the device: a power
// loss right after it leaves the send (or draft) in the outbox, although the
// connection runs with synchronous NORMAL for everything else.
TEST(Einreihen, UeberstehtStromausfallNachDerAntwort) {
    store::test::synczaehler_einschalten();
    for (const bool senden : {true, false}) {
        SCOPED_TRACE(senden ? "senden" : "entwurf");
        platform::test::Testordner t;
        const auto pfad = t.pfad() / "tarvex.db";
        {
            auto s = store::store_oeffnen(pfad);
            ASSERT_TRUE(s);
            sql(*s, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'imap')");
        }  // closed, so everything up to here is on the device
        store::test::stromausfall_verfolgen();
        auto s = store::store_oeffnen(pfad);
        ASSERT_TRUE(s);
        auto token = nachricht_einreihen(*s, "a", mail({"Anna <anna@x.de>"}), 5, senden);
        ASSERT_TRUE(token) << token.error().text();
        EXPECT_EQ(store::test::zahl(*s, "PRAGMA synchronous"), 1);

        store::test::stromausfall_abbild(t.pfad() / "nach");
        auto danach = store::store_oeffnen(t.pfad() / "nach" / "tarvex.db");
        ASSERT_TRUE(danach);
        EXPECT_EQ(text(*danach, "SELECT ifnull(group_concat(client_token), '') FROM outbox"),
                  *token);
        EXPECT_EQ(store::test::zahl(*danach, "SELECT COUNT(*) + 1 FROM gesendet_an"),
                  senden ? 2 : 1);
    }
}

// Larger than the account's server last said it takes: the send is refused
// with the sizes before anything is queued; a draft of it is still saved.
TEST(Einreihen, ZuGrossFuerDenServerWirdNichtEingereiht) {
    auto s = store::test::speicher_mit_konten();
    ASSERT_TRUE(
        store::store_set_account_setting(s, "a", store::POSTAUSGANG_GROESSTE_NACHRICHT, "1048576"));
    auto n = mail({"anna@x.de"});
    n.html = "<p>" + std::string(1'200'000, 'x') + "</p>";
    const auto r = nachricht_einreihen(s, "a", n, 5, true);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with("Die Nachricht ist mit Anhängen "))
        << r.error().text();
    EXPECT_TRUE(r.error().text().ends_with(" groß; der Server nimmt höchstens 1 MB an."))
        << r.error().text();
    EXPECT_EQ(text(s, "SELECT count(*) FROM outbox"), "0");
    EXPECT_TRUE(nachricht_einreihen(s, "a", n, 6, false));
    n.html = "<p>klein</p>";
    EXPECT_TRUE(nachricht_einreihen(s, "a", n, 7, true));
}

// Tokens of one millisecond differ only in the shared counter; the token is
// the Message-ID and the account the sender; a blank account means ms_konto.
TEST(Einreihen, MarkenUndNachricht) {
    auto s = store::test::speicher_mit_konten();
    sql(s, "INSERT INTO meta(key, value) VALUES ('ms_konto', 'b')");
    auto eins = nachricht_im_konto_einreihen(s, " ", mail({"x@y.de"}), 7, true);
    auto entwurf = nachricht_im_konto_einreihen(s, std::nullopt, mail({}), 7, false);
    auto zwei = nachricht_im_konto_einreihen(s, "a", mail({"x@y.de"}), 7, true);
    ASSERT_TRUE(eins && entwurf && zwei);
    const auto zaehler = [](const std::string& t) {
        return std::stoull(t.substr(t.rfind('-') + 1));
    };
    EXPECT_TRUE(eins->starts_with("kp-7-")) << *eins;
    EXPECT_TRUE(entwurf->starts_with("kp-entwurf-7-")) << *entwurf;
    EXPECT_EQ(zaehler(*entwurf), zaehler(*eins) + 1);
    EXPECT_EQ(zaehler(*zwei), zaehler(*eins) + 2);
    EXPECT_EQ(eins->substr(0, eins->rfind('-')), zwei->substr(0, zwei->rfind('-')));

    auto payload = text(s, "SELECT payload FROM outbox WHERE client_token = '" + *eins + "'");
    auto m = sync::mutation_aus_json(payload);
    ASSERT_TRUE(m) << m.error();
    const auto* send = std::get_if<core::mutation::Send>(&*m);
    ASSERT_TRUE(send);
    const std::string roh(send->raw_mime.begin(), send->raw_mime.end());
    EXPECT_NE(roh.find("Message-ID: <" + *eins), std::string::npos) << roh;
    EXPECT_NE(roh.find("From: b"), std::string::npos) << roh;
    EXPECT_NE(roh.find("Hallo"), std::string::npos);
    EXPECT_EQ(text(s, "SELECT account FROM outbox WHERE client_token = '" + *eins + "'"), "b");
}

// The account's display name goes into From, the chips' names into To and Cc; Bcc stays
// bare; a record without a name (or of a kind without one) sends the address alone.
TEST(Einreihen, AbsenderUndEmpfaengerMitNamen) {
    auto s = store::test::speicher_mit_konten();
    sql(s,
        R"(INSERT INTO account_settings VALUES ('b', 'imap_einstellungen', '{"name":" Julia Hartmann "}'))");
    auto n = mail({"Anna Berg <anna@x.de>", "x@y.de"}, {"Ben <ben@x.de>"});
    n.bcc = {"Geheim <g@x.de>"};
    const auto roh_von = [&](const std::string& konto) {
        auto token = nachricht_im_konto_einreihen(s, konto, n, 7, true);
        EXPECT_TRUE(token) << fehler(token);
        const auto m = sync::mutation_aus_json(text(
            s, "SELECT payload FROM outbox WHERE client_token = '" + token.value_or("") + "'"));
        const auto* send = m ? std::get_if<core::mutation::Send>(&*m) : nullptr;
        return send ? std::string(send->raw_mime.begin(), send->raw_mime.end()) : std::string();
    };
    const auto roh = roh_von("b");
    EXPECT_NE(roh.find("From: Julia Hartmann <b>\r\nTo: Anna Berg <anna@x.de>, x@y.de\r\n"
                       "Cc: Ben <ben@x.de>\r\nBcc: g@x.de\r\n"),
              std::string::npos)
        << roh;
    EXPECT_NE(roh_von("a").find("From: a\r\n"), std::string::npos);
    sql(s, "UPDATE account_settings SET value = '{\"name\":\"\"}'");
    EXPECT_NE(roh_von("b").find("From: b\r\n"), std::string::npos);
}

// A mail is queued and counted together or not at all: a failing count must
// not leave a queued mail behind that the user would send again.
TEST(Einreihen, EinreihenUndZaehlenGanzOderGarNicht) {
    auto s = store::test::speicher_mit_konten();
    sql(s,
        "CREATE TRIGGER kaputt BEFORE INSERT ON gesendet_an BEGIN SELECT RAISE(ABORT, 'voll'); "
        "END");
    auto r = nachricht_im_konto_einreihen(s, "a", mail({"x@y.de"}), 1, true);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text().starts_with("Speicher: ")) << r.error().text();
    EXPECT_EQ(text(s, "SELECT count(*) FROM outbox"), "0");

    sql(s,
        "DROP TRIGGER kaputt;"
        "CREATE TRIGGER kaputt BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'voll'); END");
    ASSERT_FALSE(nachricht_im_konto_einreihen(s, "a", mail({"x@y.de"}), 1, true));
    EXPECT_EQ(text(s, "SELECT count(*) FROM gesendet_an"), "0");
}

// A send that went out but whose result a power loss took back (the claim
// was on the device, the completion was not) is settled at the next run from
// the send journal, without a second delivery; a journal without a clear end
// keeps the order waiting for the user. Against Dovecot and an SMTP sink.
class VerloreneErledigung : public mail::test::Postfach {
  protected:
    static constexpr const char* konto = "absender@kelvo.test";

    void journal_setzen(const std::string& token, const std::string& inhalt) {
        std::string schluessel = konto;
        schluessel.push_back('\0');
        schluessel += token;
        std::ofstream(ordner / "versandjournal" / core::sha256_hex(schluessel),
                      std::ios::binary | std::ios::trunc)
            << inhalt;
    }
    static std::string digest(store::Store& s, const std::string& token) {
        auto m = sync::mutation_aus_json(
            text(s, "SELECT payload FROM outbox WHERE client_token = '" + token + "'"));
        const auto& roh = std::get<core::mutation::Send>(*m).raw_mime;
        return core::sha256_hex(std::string(roh.begin(), roh.end()));
    }
};

TEST_F(VerloreneErledigung, WirdAusDemVersandjournalAbgeschlossen) {
    auto s = store::test::speicher_mit_konten();
    sql(s,
        std::string("INSERT INTO accounts VALUES ('") + konto + "', 'A', '" + konto + "', 'imap')");
    auto a = adapter();
    sync::Kontext ctx{konto, s, *a};
    std::vector<std::string> marken;
    for (int i = 0; i < 3; ++i) {
        auto t = nachricht_einreihen(s, konto, mail({"anna@kelvo.test"}), 5 + i, true);
        ASSERT_TRUE(t) << t.error().text();
        marken.push_back(*t);
    }
    // A completion drops the order's message in its own transaction: a lost
    // completion leaves the message in place.
    const std::string nutzlasten = text(s, "SELECT json_group_array(payload) FROM outbox");
    const std::string digest_1 = digest(s, marken[1]), digest_2 = digest(s, marken[2]);
    auto erst = sync::reconcile_outbox(ctx, 10, 50);
    ASSERT_TRUE(erst);
    ASSERT_EQ(erst->done, 3u);
    ASSERT_EQ(senke.eintraege("data").size(), 3u);

    // What a power loss leaves when only the claims had reached the device.
    sql(s, "UPDATE outbox SET done_at = NULL, new_id = NULL, attempts = 5, last_error = '" +
               std::string(store::POSTAUSGANG_BEGONNEN) +
               "', payload = (SELECT j.value FROM "
               "json_each('" +
               nutzlasten +
               "') j WHERE j.value ->> '$.Send.client_token' = "
               "outbox.client_token)");
    journal_setzen(marken[1], "sent:" + digest_1);
    journal_setzen(marken[2], "pending:" + digest_2);

    auto danach = sync::reconcile_outbox(ctx, 20, 50);
    ASSERT_TRUE(danach);
    EXPECT_EQ(danach->done, 2u);
    EXPECT_EQ(danach->failed, 1u);
    EXPECT_EQ(senke.eintraege("data").size(), 3u) << "nothing was sent again";
    EXPECT_EQ(text(s,
                   "SELECT group_concat(ifnull(done_at, last_error), '|') FROM outbox ORDER BY "
                   "created_at"),
              "20|20|" + std::string(store::POSTAUSGANG_BEGONNEN));
    const std::string kopien = dovecot.doveadm("search -u " + benutzer + " mailbox Sent ALL");
    EXPECT_EQ(std::count(kopien.begin(), kopien.end(), '\n'), 3) << kopien;
}

// A large mail's order is built with its message in few forms at once: a 3 MB mail held five
// times its payload at once (the mail, its MIME text grown to twice its guess, its bytes, a
// copy of their Base64 and the payload's text doubled for its closing brackets); now under
// two.
TEST(Einreihen, EinGrosserVersandWirdMitWenigenKopienGebaut) {
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "needs the sanitizer's allocator hooks";
#else
    Versandvorlage v;
    v.konto = "a";
    v.token = "kp-gross";
    v.senden = true;
    v.mime.von = "a@x.de";
    v.mime.an = {"b@x.de"};
    v.mime.betreff = "Groß";
    std::string absatz;
    for (int i = 0; i < 70'000; ++i) absatz += "Ein Absatz mit etwas Text für den Versand. ";
    v.mime.html = "<p>" + absatz + "</p>";
    v.mime.text = absatz;
    Spitze spitze;
    auto order = versand_bauen(std::move(v));
    const auto gehalten = spitze.ende();
    ASSERT_TRUE(order) << order.error().text();
    const auto nutzlast = static_cast<std::int64_t>(order->payload.size());
    EXPECT_LT(gehalten, nutzlast * 5 / 2)
        << gehalten / (1 << 20) << " MiB held at once for a payload of " << nutzlast / (1 << 20)
        << " MiB";
#endif
}

}  // namespace
}  // namespace kelvo::app
