// A reply condition against a tarvex.db that a real synchronisation with Dovecot wrote: the
// expected reply in INBOX settles the follow-up, one in Sent does not, and a mailbox not
// synchronised since the due time answers "unknown".

#include <gtest/gtest.h>

#include <thread>

#include "app/abgleich/abgleich.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/antwortbedingungen/bedingungen.hpp"
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"
#include "mitarbeiter/mail/test_mail.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr const char* kKonto = "absender@kelvo.test";

class BedingungenDovecot : public mail::test::Postfach {
  protected:
    platform::test::Testordner daten;
    std::optional<app::Betrieb> b;
    std::optional<MitarbeiterDb> db;

    void SetUp() override {
        ablegen("INBOX", "From: Bea <Bea@kelvo.test>\r\nTo: " + benutzer +
                             "\r\nSubject: Angebot\r\nMessage-ID: <angebot@k>\r\n\r\nBitte um "
                             "Antwort.\r\n");
        mail::Grenzen g;
        g.imap = std::chrono::seconds(20);
        b.emplace(betrieb(adapter(einstellungen(), g, kKonto)));
        abgleichen();
        auto d = mitarbeiter_db_oeffnen(daten.pfad());
        ASSERT_TRUE(d) << d.error();
        db = std::move(*d);
    }
    // The runtime with the account's core and the reader, as the running program has them.
    app::Betrieb betrieb(std::shared_ptr<core::Backend> anbieter) {
        return test::betrieb_fuer_konto(daten.pfad(), kKonto, std::move(anbieter));
    }
    void abgleichen() {
        auto kern = b->kern->sperren();
        ASSERT_TRUE(kern);
        auto r = app::postfaecher_abgleichen((*kern)->api, {}, core::jetzt_ms());
        ASSERT_TRUE(r) << r.error().text();
    }
    std::string mailwert(const std::string& sql) {
        auto s = test::datenspeicher(daten.pfad());
        return store::test::text(s, sql);
    }
    // A reply of Bea to the offer; its receive time is the server's, in whole seconds.
    void antwort(const std::string& ordner) {
        const auto quelle_s =
            std::stoll(mailwert("SELECT received_at FROM messages WHERE subject='Angebot'")) / 1000;
        while (core::jetzt_ms() / 1000 <= quelle_s) std::this_thread::yield();
        ablegen(ordner, "From: bea@kelvo.test\r\nTo: " + benutzer +
                            "\r\nSubject: Re: Angebot\r\nMessage-ID: <re-" + ordner +
                            "@k>\r\nReferences: <angebot@k>\r\n\r\nGern.\r\n");
        abgleichen();
    }
    json pruefen(std::int64_t jetzt) {
        auto r = check_due_conditions(*db, *b, jetzt);
        EXPECT_TRUE(r) << r.error();
        auto z = db->verbindung.vorbereiten("SELECT last_result FROM follow_up_conditions");
        auto t = z->erste([](const store::Zeile& z) { return z.text(0); });
        return t && *t ? json::parse(**t) : json();
    }
};

TEST_F(BedingungenDovecot, NurDieAntwortImPosteingangErledigt) {
    const auto quelle = mailwert("SELECT id FROM messages WHERE subject='Angebot'");
    ASSERT_FALSE(quelle.empty());
    auto job = arbeit_einreihen(*db, "chat", {{"text", "Erinnere mich"}}, 1);
    ASSERT_TRUE(job);
    ASSERT_TRUE(db->verbindung.stapel("UPDATE arbeit SET status='laeuft'"));
    const auto gespeichert =
        std::stoll(mailwert("SELECT received_at FROM messages WHERE subject='Angebot'"));
    auto r = wiedervorlage_speichern(
        *db, *b,
        {{"titel", "Antwort von Bea"},
         {"faelligMs", core::jetzt_ms()},
         {"quelle", {{"art", "mail"}, {"konto", kKonto}, {"kennung", quelle}}},
         {"condition", {{"kind", "no_reply"}}}},
        *job, gespeichert);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["eintrag"]["condition"]["expectedSender"], "bea@kelvo.test");
    // Not synchronised since it fell due.
    std::int64_t t = core::jetzt_ms() + 1;
    auto c = pruefen(t);
    EXPECT_EQ(c["state"], "unknown") << c.dump();
    EXPECT_EQ(c["folderCoverageComplete"], false);
    // A mail of Bea in Sent is no reply; the store is fresh now.
    antwort("Sent");
    t = std::max(core::jetzt_ms(), t + 30'001);
    c = pruefen(t);
    EXPECT_EQ(c["state"], "no_reply") << c.dump();
    antwort("INBOX");
    t = std::max(core::jetzt_ms(), t + 30'001);
    c = pruefen(t);
    EXPECT_EQ(c["state"], "reply_received") << c.dump();
    EXPECT_EQ(c["reply"]["messageId"],
              mailwert("SELECT id FROM messages WHERE subject='Re: Angebot' AND folder IN "
                       "(SELECT id FROM folders WHERE role='inbox')"));
    auto w = db->verbindung.vorbereiten("SELECT status FROM wiedervorlagen");
    EXPECT_EQ(**w->erste([](const store::Zeile& z) { return z.text(0); }), "erledigt");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
