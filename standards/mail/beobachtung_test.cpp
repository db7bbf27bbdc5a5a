// The change watch and the session limits on a real Dovecot.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/testdata/abwarten.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::DovecotOptionen;
using test::testnachricht;

Grenzen kurz() {
    Grenzen g;
    // Only a hang should reach it, also on a loaded machine.
    g.imap = std::chrono::seconds(20);
    g.idle_ruhe = std::chrono::seconds(30);
    g.idle_gesamt = std::chrono::seconds(40);
    g.pause_ohne_idle = std::chrono::milliseconds(200);
    return g;
}

// The commands of the user's last session.
std::vector<std::string> letzte_sitzung(const test::Dovecot& d, const std::string& benutzer) {
    std::vector<std::string> aus;
    for (const auto& z : d.befehle(benutzer)) {
        if (z.find(" LOGIN ") != std::string::npos) aus.clear();
        aus.push_back(z);
    }
    return aus;
}

bool enthaelt(const std::vector<std::string>& zeilen, std::string_view teil) {
    return test::zaehlen(zeilen, teil) > 0;
}

// Until the user's last session has sent IDLE: the watch then waits on the server.
void bis_idle(const test::Dovecot& d, const std::string& benutzer) {
    core::test::abwarten_bis([&] { return enthaelt(letzte_sitzung(d, benutzer), " IDLE"); },
                             "IDLE in der letzten Sitzung");
}

class Beobachtung : public test::Postfach {};

TEST_F(Beobachtung, FremdeNachrichtBeendetIdle) {
    auto a = adapter(einstellungen(), kurz());
    auto strom = a->watch_changes("INBOX");
    ASSERT_TRUE(strom.has_value()) << strom.error().text();
    auto signal = std::async(std::launch::async, [&] { return (*strom)->next({}); });
    bis_idle(dovecot, benutzer);
    ablegen("INBOX", testnachricht("neu", "idle@k"));
    auto r = signal.get();
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ((*r)->folder, "INBOX");
    auto ende = (*strom)->next({});
    ASSERT_TRUE(ende.has_value());
    EXPECT_FALSE(ende->has_value());
    const auto befehle = letzte_sitzung(dovecot, benutzer);
    EXPECT_TRUE(enthaelt(befehle, "DONE"));
    EXPECT_FALSE(enthaelt(befehle, "LOGOUT"));
}

// Announcements one after the other: each watch signals once, and the next
// watch of the folder goes on in the same session instead of signing in again.
TEST_F(Beobachtung, AnkuendigungenTeilenEineAnmeldung) {
    auto a = adapter(einstellungen(), kurz());
    for (int runde = 0; runde < 3; ++runde) {
        auto strom = a->watch_changes("INBOX");
        ASSERT_TRUE(strom.has_value()) << strom.error().text();
        auto signal = std::async(std::launch::async, [&] { return (*strom)->next({}); });
        for (int k = 0; k < 4; ++k) {
            const std::string n = std::to_string(runde) + "-" + std::to_string(k);
            ablegen("INBOX", testnachricht("neu " + n, "idle" + n + "@k"));
        }
        auto r = signal.get();
        ASSERT_TRUE(r.has_value()) << r.error().text();
        ASSERT_TRUE(r->has_value());
        EXPECT_EQ((*r)->folder, "INBOX");
        auto ende = (*strom)->next({});
        ASSERT_TRUE(ende.has_value());
        EXPECT_FALSE(ende->has_value());
    }
    // The log of commands begins after sign-in: one SELECT is one session.
    const auto befehle = dovecot.befehle(benutzer);
    EXPECT_EQ(test::zaehlen(befehle, " SELECT "), 1u);
    EXPECT_EQ(test::zaehlen(befehle, " IDLE"), 3u);
    EXPECT_FALSE(enthaelt(befehle, "LOGOUT"));
    // Another folder gets a session of its own.
    ablegen("Junk", testnachricht("anders", "anders@k"));
    auto anderer = a->watch_changes("Junk");
    ASSERT_TRUE(anderer.has_value()) << anderer.error().text();
    EXPECT_EQ(test::zaehlen(dovecot.befehle(benutzer), " SELECT "), 2u);
}

// A kept session the server dropped meanwhile gives way to a fresh one at
// once: the watch still names its folder instead of failing into a pause.
TEST_F(Beobachtung, VerworfeneSitzungWirdErsetzt) {
    auto a = adapter(einstellungen(), kurz());
    for (int runde = 0; runde < 2; ++runde) {
        if (runde == 1) dovecot.rauswerfen(benutzer);
        auto strom = a->watch_changes("INBOX");
        ASSERT_TRUE(strom.has_value()) << strom.error().text();
        auto signal = std::async(std::launch::async, [&] { return (*strom)->next({}); });
        ablegen("INBOX", testnachricht("neu", "ersetzt" + std::to_string(runde) + "@k"));
        auto r = signal.get();
        ASSERT_TRUE(r.has_value()) << r.error().text();
        ASSERT_TRUE(r->has_value());
        EXPECT_EQ((*r)->folder, "INBOX") << runde;
    }
    EXPECT_EQ(test::zaehlen(dovecot.befehle(benutzer), " SELECT "), 2u);
}

// The quiet time ends the wait; the connection is still good for DONE.
TEST_F(Beobachtung, RuhezeitEndetMitDone) {
    Grenzen g = kurz();
    g.idle_ruhe = std::chrono::milliseconds(400);
    auto strom = adapter(einstellungen(), g)->watch_changes("INBOX");
    ASSERT_TRUE(strom.has_value());
    auto r = (*strom)->next({});
    ASSERT_TRUE(r.has_value() && r->has_value());
    EXPECT_EQ((*r)->folder, "INBOX");
    EXPECT_TRUE(enthaelt(letzte_sitzung(dovecot, benutzer), "DONE"));
    EXPECT_EQ(dovecot.log().find("Error"), std::string::npos) << dovecot.log();
}

TEST_F(Beobachtung, StopSchliesstSofort) {
    auto a = adapter(einstellungen(), kurz());
    auto strom = a->watch_changes("INBOX");
    ASSERT_TRUE(strom.has_value()) << strom.error().text();
    std::stop_source stop;
    auto signal = std::async(std::launch::async, [&] { return (*strom)->next(stop.get_token()); });
    bis_idle(dovecot, benutzer);
    stop.request_stop();
    auto r = signal.get();
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->has_value());
    EXPECT_FALSE(enthaelt(letzte_sitzung(dovecot, benutzer), "DONE"));
}

TEST_F(Beobachtung, UnbekannterOrdnerIstEinFehler) {
    auto r = adapter(einstellungen(), kurz())->watch_changes("Gibtsnicht");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(
        r.error().text().starts_with("Unerwartete Antwort des Anbieters: IMAP: no response: "))
        << r.error().text();
}

class OhneIdle : public test::Postfach {
  protected:
    OhneIdle()
        : Postfach(DovecotOptionen{"IMAP4rev1 LITERAL+ SPECIAL-USE UIDPLUS MOVE", 10, ".", true,
                                   true}) {}
};

TEST_F(OhneIdle, AbmeldenPauseSignal) {
    auto strom = adapter(einstellungen(), kurz())->watch_changes("INBOX");
    ASSERT_TRUE(strom.has_value());
    auto r = (*strom)->next({});
    ASSERT_TRUE(r.has_value() && r->has_value());
    EXPECT_EQ((*r)->folder, "INBOX");
    EXPECT_TRUE(enthaelt(letzte_sitzung(dovecot, benutzer), "LOGOUT"));
}

class EineVerbindung : public test::Postfach {
  protected:
    EineVerbindung() : Postfach(DovecotOptionen{"", 1, ".", true, true}) {}
};

// A refused 11th (here: 2nd) session is no wrong password.
TEST_F(EineVerbindung, LimitIstNetzwerkNichtAnmeldung) {
    auto a = adapter(einstellungen(), kurz());
    auto strom = a->watch_changes("INBOX");
    ASSERT_TRUE(strom.has_value());
    auto r = a->list_folders();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, core::BackendError::Kind::Network);
    EXPECT_TRUE(r.error().text().starts_with("Netzwerkfehler: IMAP: no response: [LIMIT]"))
        << r.error().text();
}

}  // namespace
}  // namespace kelvo::mail
