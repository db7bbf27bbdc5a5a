/*
 * Checks the relay sign-in from the pure checks of an address or token answer up to whole
 * operations against a relay fake. The fixture tests drive a `Relmorabetrieb` through the same
 * tool call as the quarantine actions, then compare three things: the returned text, the entry
 * left in the credential store and the requests the fake counted. Store, browser and clock belong
 * to the fixture, so a second `Relmorabetrieb` over the same store stands for a restarted program.
 * Steps within a test build on each other, because clock, cache and stored grant carry over from
 * one to the next. The last test repeats sign-in and disconnect against the Secret Service.
 */
#include "app/relmora/zugang.hpp"

#include <gtest/gtest.h>
#include <algorithm>

#include "app/relmora/pflege.hpp"
#include "app/relmora/quarantaene.hpp"
#include "app/relmora/testdata/relmora_fake.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

const std::string kZugriff = "rma" + std::string(64, 'c');
// The upper-case digits matter: the accepted rows below show that hexadecimal digits of either
// case pass, and the stored text must keep them as sent.
const std::string kRefresh = "rmrt" + std::string(64, 'D');
// The pure checks take the time as an argument, so a fixed second makes their limits exact.
constexpr std::int64_t kJetzt = 1'700'000'000;

std::string rfc3339(std::int64_t sekunden) { return core::rfc3339_ms(sekunden * 1000, 0); }

// `expires_in` is JSON and not a number so that rows can pass a string, a fraction or null. `ende`
// is in Unix seconds and goes out as a date text.
json tokenantwort(json expires_in, std::int64_t ende) {
    return {{"access_token", kZugriff},
            {"refresh_token", kRefresh},
            {"expires_in", std::move(expires_in)},
            {"confirmation_expires_at", rfc3339(ende)}};
}

TEST(RelmoraServer, NurEinNackterHttpsUrsprung) {
    const std::string nur_ursprung =
        "Bitte die HTTPS-Serveradresse ohne Pfad, Zugangsdaten oder Parameter eingeben.";
    // The second text is either the normalised address or the error. An accepted origin gains its
    // closing slash and keeps its port; an address without a scheme fails with a different text
    // than one that has a path, user or query.
    const std::vector<std::pair<std::string, std::string>> faelle = {
        {"https://relay.example", "https://relay.example/"},
        {"https://relay.example/", "https://relay.example/"},
        {"https://relay.example:8443", "https://relay.example:8443/"},
        {"https://relay.example/pfad", nur_ursprung},
        {"https://relay.example/?a=1", nur_ursprung},
        {"https://relay.example/#x", nur_ursprung},
        {"https://nutzer@relay.example/", nur_ursprung},
        {"https://nutzer:pw@relay.example/", nur_ursprung},
        {"http://relay.example/", nur_ursprung},
        {"relay.example", "Ungültige Serveradresse."},
        {"", "Ungültige Serveradresse."},
    };
    for (const auto& [eingabe, erwartet] : faelle) {
        auto r = relmora_serveradresse_pruefen(eingabe);
        // Success and failure share one comparison, so a wrongly accepted address shows up as its
        // own text against the expected error.
        EXPECT_EQ(r ? r->text() : r.error(), erwartet) << eingabe;
    }
}

TEST(RelmoraToken, AntwortWirdGeprueftBevorEtwasGespeichertWird) {
    const auto basis = *core::Url::lesen("https://relay.example/");
    const Relmoratokenform form{"rma", "rmrt"};
    const std::string dauer = "Ungültige Gültigkeitsdauer.";
    const std::string antwort = "Ungültige Anmeldeantwort.";
    struct Fall {
        json eingabe;
        std::string erwartet;  // empty: accepted
    };
    const std::int64_t tag = 86'400;
    // The lifetime must be a whole number from 1 to 3600, with both sides of the upper limit
    // tried. The consent must end after `kJetzt` and at most 31'622'460 s later, which is 366 days
    // (31'622'400 s) and 60 s; one second more is refused. An answer that is no object fails with
    // the lifetime text.
    std::vector<Fall> faelle = {
        {tokenantwort(3600, kJetzt + 30 * tag), ""},
        {tokenantwort(3601, kJetzt + 30 * tag), dauer},
        {tokenantwort(0, kJetzt + 30 * tag), dauer},
        {tokenantwort(-5, kJetzt + 30 * tag), dauer},
        {tokenantwort(1.5, kJetzt + 30 * tag), dauer},
        {tokenantwort("60", kJetzt + 30 * tag), dauer},
        {tokenantwort(nullptr, kJetzt + 30 * tag), dauer},
        {tokenantwort(60, kJetzt + 31'622'460), ""},
        {tokenantwort(60, kJetzt + 31'622'461), antwort},
        {tokenantwort(60, kJetzt), antwort},
        {json::array(), dauer},
    };
    auto ohne_datum = tokenantwort(60, kJetzt + tag);
    // A date that cannot be read gives the lifetime text, whereas a readable date out of range
    // gives the text for an invalid answer.
    ohne_datum["confirmation_expires_at"] = "morgen";
    faelle.push_back({ohne_datum, dauer});
    // The date decides before the lifetime, the lifetime before the token forms.
    auto beides = tokenantwort(0, kJetzt + tag);
    // Two faults in one answer show the order of the checks: the lifetime of 0 must be reported,
    // not the short token.
    beides["access_token"] = "kurz";
    faelle.push_back({beides, dauer});
    // The four faults are a foreign prefix, a 65th digit, a character that is not hexadecimal, and
    // an access token in place of the refresh token.
    for (auto [feld, wert] : {std::pair{"access_token", "rmb" + std::string(64, 'c')},
                              std::pair{"access_token", kZugriff + "0"},
                              std::pair{"refresh_token", "rmrt" + std::string(63, 'c') + "g"},
                              std::pair{"refresh_token", kZugriff}}) {
        // Each turn starts from a valid answer, so the one replaced field alone causes the
        // refusal.
        auto falsch = tokenantwort(60, kJetzt + tag);
        falsch[feld] = wert;
        faelle.push_back({falsch, antwort});
    }
    for (const auto& f : faelle) {
        auto r = relmora_tokenantwort_pruefen(form, basis, f.eingabe, 4, kJetzt);
        EXPECT_EQ(r ? "" : r.error(), f.erwartet) << f.eingabe.dump();
    }

    // The access never outlives the consent, and the stored text keeps the relay's date.
    auto kurz =
        relmora_tokenantwort_pruefen(form, basis, tokenantwort(3600, kJetzt + 10), 4, kJetzt);
    ASSERT_TRUE(kurz) << kurz.error();
    // The lifetime alone would give `kJetzt + 3600`; the consent ends after 10 s, and the earlier
    // time wins.
    EXPECT_EQ(kurz->zugriff.gueltig_bis, kJetzt + 10);
    EXPECT_EQ(kurz->zugriff.verbindung, 4U);
    // Compared as text, not as parsed JSON, so the order server, refresh, until and the lack of
    // spaces are fixed too. A plain `nlohmann::json` object would sort its keys and put refresh
    // first.
    EXPECT_EQ(kurz->zugang, R"({"server":"https://relay.example/","refresh":")" + kRefresh +
                                R"(","until":")" + rfc3339(kJetzt + 10) + R"("})");
}

// The relay fake with a credential store in memory and a clock of the test.
class RelmoraZugang : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(fake.bereit()); }

    // Every call gives an empty access cache and a connection counter that starts at 1 again, over
    // the store shared by the test. The clock reads the fixture's `jetzt` on each call, so moving
    // `jetzt` ages an access already in the cache.
    std::unique_ptr<Relmorabetrieb> neu() {
        auto r = std::make_unique<Relmorabetrieb>(speicher);
        r->uhr = [this] { return jetzt; };
        browser.einsetzen(*r);
        return r;
    }
    // A failed read and a missing entry both come back as `nullopt`.
    std::optional<std::string> gespeichert(std::string_view dienst = kRelmoraDienst) {
        auto s = speicher->lesen(dienst, kRelmoraBenutzer);
        return s ? *s : std::nullopt;
    }
    Relmoraergebnis werkzeug(Relmorabetrieb& r, Quarantaeneaktion name, json a = json::object()) {
        return quarantaene_werkzeug_ausfuehren(r, name, a);
    }
    // A running total for the whole test; compare it with a value taken just before the step in
    // question.
    std::size_t tokenanfragen() { return fake.anfragen("/api/mailbox/oauth/token").size(); }

    test::RelmoraFake fake;
    test::Testbrowser browser;
    // Held by shared ownership, so the stored grant outlives the `Relmorabetrieb` that wrote it.
    std::shared_ptr<platform::SchluesselbundImSpeicher> speicher =
        std::make_shared<platform::SchluesselbundImSpeicher>();
    // Starts at the real time because the relay fake dates the consent by the real clock; an
    // invented time would put the two out of step.
    std::int64_t jetzt = core::jetzt_ms() / 1000;
};

TEST_F(RelmoraZugang, AnmeldungErneuerungUndWiderruf) {
    auto r = neu();
    // Without a grant the status is a normal answer, while an operation that needs the relay
    // returns an error.
    EXPECT_EQ(werkzeug(*r, Quarantaeneaktion::Status)->dump(), R"({"zustand":"getrennt"})");
    EXPECT_EQ(werkzeug(*r, Quarantaeneaktion::Liste).error(),
              "Bitte unter Einstellungen → Spamfilter mit Relmora verbinden.");

    auto an = werkzeug(*r, Quarantaeneaktion::Anmelden, {{"server", fake.basis()}});
    ASSERT_TRUE(an) << an.error();
    EXPECT_EQ((*an)["verbindung"], 1);
    EXPECT_EQ((*an)["server"], fake.basis());
    EXPECT_EQ((*an)["email"], "chef@firma.de");
    ASSERT_EQ(browser.adressen.size(), 1U);
    // The comparison ends at the encoded colon after the loopback host, since the port that
    // follows is not fixed here.
    EXPECT_TRUE(browser.adressen[0].starts_with(
        fake.basis() +
        "portal/oauth/authorize?client_id=tarvex&response_type=code&scope=mailbox"
        "&redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
        << browser.adressen[0];
    EXPECT_NE(browser.adressen[0].find("&code_challenge_method=S256"), std::string::npos);

    // A missing entry becomes JSON null, so the next line fails cleanly instead of the parser
    // throwing on empty text.
    auto zugang = json::parse(gespeichert().value_or("null"));
    ASSERT_TRUE(zugang.is_object());
    EXPECT_EQ(zugang["server"], fake.basis());
    EXPECT_EQ(zugang["until"], (*an)["confirmation_expires_at"]);
    // The relay dated the expiry by its own running clock, which may have passed a second
    // since this clock was set: read the days left no earlier than the relay's time.
    jetzt = std::max(jetzt, core::jetzt_ms() / 1000);
    auto status = werkzeug(*r, Quarantaeneaktion::Status);
    EXPECT_EQ((*status)["zustand"], "verbunden");
    EXPECT_EQ((*status)["verbindung"], 1);
    // With the clock one second behind the relay, 30 days and 1 s would be left, which a count
    // rounded up turns into 31.
    EXPECT_EQ((*status)["verbleibende_tage"], 30);

    // Inside the margin nothing is sent; past it the grant is refreshed and rotated.
    const auto vorher = tokenanfragen();
    ASSERT_TRUE(relmora_zugriffstoken(*r));
    EXPECT_EQ(tokenanfragen(), vorher);
    // An access of 3600 s now has at most 59 s left. It has not expired, yet it already counts as
    // due.
    jetzt += 3600 - 59;
    auto erneuert = relmora_zugriffstoken(*r);
    ASSERT_TRUE(erneuert) << erneuert.error();
    EXPECT_EQ(tokenanfragen(), vorher + 1);
    // A refresh continues the same connection: it draws no new number, so lists fetched earlier
    // stay usable.
    EXPECT_EQ(erneuert->verbindung, 1U);
    EXPECT_NE(json::parse(*gespeichert())["refresh"], zugang["refresh"]);

    // The relay withdraws the consent: the entry stays as it was.
    const auto stand = gespeichert();
    // The refreshed access is now too old to be handed out. A failed refresh leaves nothing usable
    // in the cache, so the calls below each reach the token endpoint again without moving the
    // clock.
    jetzt += 3600;
    fake.antwort({{"pfad", "/api/mailbox/oauth/token"},
                  {"status", 400},
                  {"body", {{"error", "invalid_grant"}}}});
    EXPECT_EQ(relmora_zugriffstoken(*r).error(),
              "Die Bestätigung ist abgelaufen oder wurde widerrufen. Bitte unter Einstellungen → "
              "Spamfilter erneut anmelden.");
    EXPECT_EQ(gespeichert(), stand);
    // The answer itself arrives with success, but its lifetime is one second over the limit. It is
    // refused before storing, so the entry is still the old one.
    fake.token({{"expires_in", 3601}});
    EXPECT_EQ(relmora_zugriffstoken(*r).error(), "Ungültige Gültigkeitsdauer.");
    EXPECT_EQ(gespeichert(), stand);
    // A 502 with an HTML body and a 503 with a JSON object must lead to different texts; only the
    // second names the status.
    fake.antwort({{"pfad", "/api/mailbox/oauth/token"}, {"status", 502}, {"body", "<html>"}});
    EXPECT_EQ(relmora_zugriffstoken(*r).error(),
              "OAuth ist auf diesem Relmora noch nicht verfügbar.");
    fake.antwort({{"pfad", "/api/mailbox/oauth/token"}, {"status", 503}, {"body", "{}"}});
    EXPECT_EQ(relmora_zugriffstoken(*r).error(), "Anmeldung abgelehnt (HTTP 503).");
    fake.antwort({{"pfad", "/api/mailbox/oauth/token"}, {"groesse", 32'001}});
    EXPECT_EQ(relmora_zugriffstoken(*r).error(), "Ungültige Anmeldeantwort.");

    // Disconnecting revokes the stored refresh token and forgets the access.
    fake.token({{"expires_in", 3600}});
    // Read before disconnecting, because the entry is gone afterwards and the revocation could no
    // longer be compared with it.
    const auto refresh = json::parse(*gespeichert())["refresh"];
    auto weg = werkzeug(*r, Quarantaeneaktion::Trennen);
    ASSERT_TRUE(weg) << weg.error();
    EXPECT_EQ(weg->dump(), R"({"getrennt":true})");
    EXPECT_FALSE(gespeichert());
    auto widerrufe = fake.anfragen("/api/mailbox/oauth/revoke");
    ASSERT_FALSE(widerrufe.empty());
    EXPECT_EQ(widerrufe.back()["body"]["token"], refresh);
    EXPECT_EQ(werkzeug(*r, Quarantaeneaktion::Status)->dump(), R"({"zustand":"getrennt"})");
    // With nothing stored a revocation sends nothing.
    const auto alle = fake.anfragen().size();
    // Disconnecting twice is no error.
    EXPECT_TRUE(werkzeug(*r, Quarantaeneaktion::Trennen));
    EXPECT_EQ(fake.anfragen().size(), alle);
}

TEST_F(RelmoraZugang, ZweiteAnmeldungWiderruftDieErsteUndZaehltWeiter) {
    auto r = neu();
    ASSERT_TRUE(werkzeug(*r, Quarantaeneaktion::Anmelden, {{"server", fake.basis()}}));
    const auto erste = json::parse(*gespeichert())["refresh"];
    auto liste = werkzeug(*r, Quarantaeneaktion::Liste);
    ASSERT_TRUE(liste) << liste.error();
    auto zweite = werkzeug(*r, Quarantaeneaktion::Anmelden, {{"server", fake.basis()}});
    ASSERT_TRUE(zweite) << zweite.error();
    EXPECT_EQ((*zweite)["verbindung"], 2);
    // The revocation must carry the first grant's token; revoking the new one would end the
    // connection just made.
    EXPECT_EQ(fake.anfragen("/api/mailbox/oauth/revoke").back()["body"]["token"], erste);
    // An action against the list of the first connection is refused before any request.
    const auto vorher = fake.anfragen().size();
    // The list still carries connection 1 while the program is at 2, so the mail number 7 may
    // belong to another mailbox view.
    EXPECT_EQ(
        werkzeug(*r, Quarantaeneaktion::Spam, {{"id", 7}, {"verbindung", (*liste)["verbindung"]}})
            .error(),
        "Die Verbindung wurde gewechselt. Bitte die Liste aktualisieren.");
    EXPECT_EQ(fake.anfragen().size(), vorher);

    // A portal that reports an error ends the sign-in with it; the stored grant stays.
    const auto stand = gespeichert();
    // The portal gives a code but no description, so the text ends in the fixed words for a
    // missing one.
    fake.portal({{"error", "access_denied"}});
    EXPECT_EQ(werkzeug(*r, Quarantaeneaktion::Anmelden, {{"server", fake.basis()}}).error(),
              "Anmeldung abgelehnt (access_denied): ohne nähere Angabe");
    EXPECT_EQ(gespeichert(), stand);
    // A stored text that is no grant cannot be revoked; the new grant is revoked again.
    ASSERT_TRUE(speicher->schreiben(kRelmoraDienst, kRelmoraBenutzer, "{\"server\":1}"));
    const auto widerrufe = fake.anfragen("/api/mailbox/oauth/revoke").size();
    // The old entry is found unusable only once the new grant exists. The sign-in then fails, and
    // the one additional revocation keeps the new grant from staying open at the relay.
    EXPECT_EQ(werkzeug(*r, Quarantaeneaktion::Anmelden, {{"server", fake.basis()}}).error(),
              "Gespeicherte Anmeldung ungültig.");
    EXPECT_EQ(fake.anfragen("/api/mailbox/oauth/revoke").size(), widerrufe + 1);
}

TEST_F(RelmoraZugang, GleichzeitigeAufruferTeilenSichEineErneuerung) {
    auto r = neu();
    ASSERT_TRUE(werkzeug(*r, Quarantaeneaktion::Anmelden, {{"server", fake.basis()}}));
    jetzt += 3600;
    const auto vorher = tokenanfragen();
    // A second refresh of the rotated grant would be refused: both get the one new access.
    std::vector<std::expected<RelmoraZugriff, std::string>> ergebnisse(
        4, std::unexpected(std::string("nicht gerufen")));
    {
        // The threads join when this block ends, so the results are read only after the last
        // write. The preset error text in each slot would expose a call that never ran, and
        // `jetzt` is not changed while they read it.
        std::vector<std::jthread> faeden;
        for (auto& e : ergebnisse) faeden.emplace_back([&] { e = relmora_zugriffstoken(*r); });
    }
    for (const auto& e : ergebnisse) {
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(e->access_token, ergebnisse[0]->access_token);
    }
    // Whichever thread gets the cache first refreshes while holding it; the others wait and then
    // find the new access there.
    EXPECT_EQ(tokenanfragen(), vorher + 1);
}

TEST_F(RelmoraZugang, SchluesselErsetztDieAnmeldungNurNachDemWiderruf) {
    auto r = neu();
    ASSERT_TRUE(werkzeug(*r, Quarantaeneaktion::Anmelden, {{"server", fake.basis()}}));
    const auto stand = gespeichert();
    // The failure applies to one request, so the second attempt below gets through.
    fake.antwort({{"pfad", "/api/mailbox/oauth/revoke"}, {"status", 500}, {"body", "{}"}});
    EXPECT_EQ(werkzeug(*r, Quarantaeneaktion::Verbinden,
                       {{"server", fake.basis()}, {"token", test::kFakeSchluessel}})
                  .error(),
              "Anmeldung abgelehnt (HTTP 500).");
    EXPECT_EQ(gespeichert(), stand);
    // The failed switch leaves the signed-in access in use under its old number, not just the
    // stored entry.
    EXPECT_EQ((*werkzeug(*r, Quarantaeneaktion::Status))["verbindung"], 1);
    auto schluessel = werkzeug(*r, Quarantaeneaktion::Verbinden,
                               {{"server", fake.basis()}, {"token", test::kFakeSchluessel}});
    ASSERT_TRUE(schluessel) << schluessel.error();
    EXPECT_EQ((*schluessel)["verbindung"], 3);  // the failed attempt used up 2
    EXPECT_FALSE(gespeichert());
    // A key access is handed out unchanged, whatever the clock says.
    jetzt += 400 * 86'400;
    // The clock is far past the 30 days of the earlier consent; without `gueltig_bis` there is no
    // expiry to compare it with.
    auto z = relmora_zugriffstoken(*r);
    ASSERT_TRUE(z) << z.error();
    EXPECT_EQ(z->access_token, test::kFakeSchluessel);
    EXPECT_FALSE(z->gueltig_bis);
}

TEST_F(RelmoraZugang, NachDemNeustartErneuertDieErstePflegerunde) {
    {
        auto r = neu();
        ASSERT_TRUE(werkzeug(*r, Quarantaeneaktion::Anmelden, {{"server", fake.basis()}}));
    }
    const auto vorher = json::parse(*gespeichert())["refresh"];
    // A new program: empty cache, the grant under the former name only.
    ASSERT_TRUE(speicher->schreiben(kRelmoraAlterDienst, kRelmoraBenutzer, *gespeichert()));
    // Removes the current name, so the grant can be found only by the move from the former one.
    ASSERT_TRUE(speicher->entfernen(kRelmoraDienst, kRelmoraBenutzer));
    auto r = neu();
    std::vector<std::chrono::seconds> rasten;
    // Returning false ends the upkeep. The first rest passes and the second stops it, which leaves
    // exactly one round in between.
    r->rast = [&](std::stop_token, std::chrono::seconds d) {
        rasten.push_back(d);
        return rasten.size() < 2;
    };
    relmora_anmeldung_pflegen(*r, {});
    // First the 45 s after the start, then the six hours (21'600 s) that follow a successful
    // round.
    EXPECT_EQ(rasten, (std::vector<std::chrono::seconds>{std::chrono::seconds(45),
                                                         std::chrono::seconds(21'600)}));
    ASSERT_TRUE(gespeichert());
    EXPECT_FALSE(gespeichert(kRelmoraAlterDienst));
    EXPECT_NE(json::parse(*gespeichert())["refresh"], vorher);
    auto status = werkzeug(*r, Quarantaeneaktion::Status);
    EXPECT_EQ((*status)["verbindung"], 1);  // the first number of this run

    // While a relay operation holds the link lock, the pass comes back after 300 s.
    rasten.clear();
    const auto anfragen = fake.anfragen().size();
    {
        // Held by this same thread during the call below. That works only because the upkeep tries
        // the lock and never waits for it; a blocking attempt would hang here.
        auto belegt = r->verbindungssperre.sperren();
        r->rast = [&](std::stop_token, std::chrono::seconds d) {
            rasten.push_back(d);
            return rasten.size() < 3;
        };
        relmora_anmeldung_pflegen(*r, {});
    }
    // Two passes find the lock taken and each asks for 300 s; the third rest returns false and
    // ends the upkeep.
    EXPECT_EQ(rasten,
              (std::vector<std::chrono::seconds>{
                  std::chrono::seconds(45), std::chrono::seconds(300), std::chrono::seconds(300)}));
    EXPECT_EQ(fake.anfragen().size(), anfragen);
}

TEST(RelmoraPflege, EndetSofortWennDasProgrammEndet) {
    auto speicher = std::make_shared<platform::SchluesselbundImSpeicher>();
    Relmorabetrieb r(speicher);
    std::atomic<int> rasten{0};
    r.rast = [&](std::stop_token stopp, std::chrono::seconds d) {
        ++rasten;
        // The start rest is skipped, so the test does not spend 45 s on it.
        if (d == std::chrono::seconds(45)) return true;
        rasten.notify_all();
        return relmora_rasten(stopp, d);  // the real six-hour rest
    };
    std::jthread pflege([&](std::stop_token stopp) { relmora_anmeldung_pflegen(r, stopp); });
    // The two waits return once the count has left 0 and then 1, so the stop is requested only
    // after the upkeep has reached its second rest.
    rasten.wait(0);
    rasten.wait(1);
    pflege.request_stop();
    pflege.join();  // returns at once, not after six hours
    // A third rest would mean that the upkeep had gone on after the stop.
    EXPECT_EQ(rasten.load(), 2);
}

TEST(RelmoraSecretService, DerZugangLiegtImSchluesselbund) {
    ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
    test::RelmoraFake fake;
    ASSERT_TRUE(fake.bereit());
    auto speicher = platform::schluesselbund_secret_service();
    (void)speicher->entfernen(kRelmoraDienst, kRelmoraBenutzer);
    Relmorabetrieb r(speicher);
    test::Testbrowser browser;
    browser.einsetzen(r);
    auto an =
        quarantaene_werkzeug_ausfuehren(r, Quarantaeneaktion::Anmelden, {{"server", fake.basis()}});
    ASSERT_TRUE(an) << an.error();
    auto geheimnis = speicher->lesen(kRelmoraDienst, kRelmoraBenutzer);
    // The outer value says that the read succeeded, the inner one that an entry exists; both are
    // needed before the text is used.
    ASSERT_TRUE(geheimnis && *geheimnis);
    const auto zugang = json::parse(**geheimnis);
    // The expected text is rebuilt from the parsed values, which fixes key order and spacing
    // although token and date differ in each run.
    EXPECT_EQ(**geheimnis, R"({"server":")" + fake.basis() + R"(","refresh":")" +
                               zugang["refresh"].get<std::string>() + R"(","until":")" +
                               zugang["until"].get<std::string>() + R"("})");
    EXPECT_TRUE(relmora_refresh_token_pruefen(r.tokenform, zugang["refresh"].get<std::string>()));
    ASSERT_TRUE(quarantaene_werkzeug_ausfuehren(r, Quarantaeneaktion::Trennen, json::object()));
    EXPECT_FALSE(*speicher->lesen(kRelmoraDienst, kRelmoraBenutzer));
}

}  // namespace
}  // namespace kelvo::app
