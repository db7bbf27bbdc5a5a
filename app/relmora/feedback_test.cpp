/*
 * Checks how relay answers are read, how requests are built and which German texts come back, in
 * two layers. The first tests call the pure readers with hand-made JSON and compare whole dumps,
 * which works because nlohmann::json sorts object keys. The fixture tests then send real requests
 * to a fake relay: they script an answer for a path, call the operation and look at the recorded
 * requests. A call can end in an error text or in a value with "ok" false, and the tests keep
 * these two apart. The last test covers the window and action checks that come before any work.
 */
#include "app/relmora/feedback.hpp"

#include <gtest/gtest.h>

#include "app/relmora/anfrage.hpp"
#include "app/relmora/melden.hpp"
#include "app/relmora/quarantaene.hpp"
#include "app/relmora/testdata/relmora_fake.hpp"

namespace kelvo::app {
namespace {

using nlohmann::json;

// Runs each value through the identifier reader and the free-text reader, since the same input may
// fail as an identifier and still be usable as text.
TEST(RelmoraFelder, NurSichereWerteKommenDurch) {
    struct Fall {
        json wert;
        std::optional<std::string> kennung;
        std::optional<std::string> text;
    };
    // Columns are input, expected identifier, expected text. Identifiers refuse upper case and
    // underscores and end at 64 characters, so 65 times "a" is text only. Text is trimmed and may
    // have 1000 characters; 1001 gives nothing instead of a cut text. A line break or the control
    // character U+0085 spoils the whole text, and a number is not converted.
    const std::vector<Fall> faelle = {
        {"rate-limited", "rate-limited", "rate-limited"},
        {"Rate-limited", std::nullopt, "Rate-limited"},
        {"a_b", std::nullopt, "a_b"},
        {std::string(64, 'a'), std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), std::nullopt, std::string(65, 'a')},
        {"  Ein Satz.  ", std::nullopt, "Ein Satz."},
        {"Zeile\nzwei", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {std::string(1000, 'x'), std::nullopt, std::string(1000, 'x')},
        {std::string(1001, 'x'), std::nullopt, std::nullopt},
        {"\xc2\x85", std::nullopt, std::nullopt},
        {7, std::nullopt, std::nullopt},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(relmora_kennung_lesen(f.wert), f.kennung) << f.wert.dump();
        EXPECT_EQ(relmora_antworttext(f.wert), f.text) << f.wert.dump();
    }
    // The short form ends at 254 characters, and an empty string counts as no value.
    EXPECT_EQ(relmora_kurztext(std::string(254, 'a')), std::string(254, 'a'));
    EXPECT_EQ(relmora_kurztext(std::string(255, 'a')), std::nullopt);
    EXPECT_EQ(relmora_kurztext(std::string()), std::nullopt);

    // Only whole seconds are read. Blanks around the number and a leading plus are accepted, a
    // lone plus is not. The date form of the header gives nothing, and so does
    // 99999999999999999999, which is larger than a 64-bit number can hold and must not wrap round
    // to a short wait.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::uint64_t>>>
        wartezeiten = {{"120", 120},
                       {"+120", 120},
                       {" 7200\t", 7200},
                       {"-5", std::nullopt},
                       {"1.5", std::nullopt},
                       {"+", std::nullopt},
                       {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
                       {"99999999999999999999", std::nullopt},
                       {std::nullopt, std::nullopt}};
    for (const auto& [wert, erwartet] : wartezeiten)
        EXPECT_EQ(relmora_retry_after(wert), erwartet) << wert.value_or("(keiner)");
}

TEST(RelmoraFeedback, VerweigerungenUndAntwortenWerdenGelesen) {
    // Fields are given in the order wait, body, status; a null body stands for an answer without
    // usable JSON.
    auto fehler = [](std::uint16_t status, json inhalt, std::optional<std::uint64_t> warten = {}) {
        return relmora_feedback_fehlerobjekt({warten, std::move(inhalt), status}).dump();
    };
    // A valid state in the body is taken over, and a wait below the cap stays as it is.
    EXPECT_EQ(fehler(429, {{"state", "rate-limited"}}, 30),
              R"({"http":429,"ok":false,"retry_after":30,"state":"rate-limited"})");
    // Without a body the state is derived from the status, and 7200 seconds are capped at 3600.
    EXPECT_EQ(fehler(429, nullptr, 7200),
              R"({"http":429,"ok":false,"retry_after":3600,"state":"rate-limited"})");
    EXPECT_EQ(fehler(503, nullptr), R"({"http":503,"ok":false,"state":"temporarily-unavailable"})");
    EXPECT_EQ(fehler(418, nullptr), R"({"http":418,"ok":false,"state":"unexpected-response"})");
    // "Own_Domain" is no valid identifier, so the state falls back to the one for 422. The message
    // is judged separately and survives, trimmed.
    EXPECT_EQ(fehler(422, {{"state", "Own_Domain"}, {"message", " Nein. "}}),
              R"({"http":422,"message":"Nein.","ok":false,"state":"validation-error"})");

    auto faehig = [](std::uint16_t status, json inhalt) {
        return relmora_faehigkeiten_lesen({std::nullopt, std::move(inhalt), status});
    };
    // A missing endpoint is not a failure: 404 means contract 1. An empty object and the list 1, 3
    // end there too, because only an offered version 2 raises the contract.
    EXPECT_EQ(faehig(404, nullptr).dump(), R"({"ok":true,"vertrag":1})");
    EXPECT_EQ(faehig(200, json::object()).dump(), R"({"ok":true,"vertrag":1})");
    EXPECT_EQ(faehig(200, {{"feedback_contract_versions", {1, 3}}}).dump(),
              R"({"ok":true,"vertrag":1})");
    // With 2 in the list the richer result appears. "Personal" fails the identifier rule because
    // of its capital letter and becomes null. The answer names no actions, yet all six entries are
    // there, and the one checked is switched off.
    auto v2 = faehig(200, {{"feedback_contract_versions", {1, 2}}, {"policy_mode", "Personal"}});
    EXPECT_EQ(v2["vertrag"], 2);
    EXPECT_EQ(v2["policy_mode"], nullptr);
    // The answer does not mention this field, so the default is the careful one: a preview is
    // needed.
    EXPECT_EQ(v2["preview_required"], true);
    EXPECT_EQ(v2["actions"].size(), 6U);
    EXPECT_EQ(v2["actions"]["allow-domain"].dump(), R"({"enabled":false})");

    auto vorschau = [](json inhalt) {
        return relmora_vorschau_lesen("report-spam", {std::nullopt, std::move(inhalt), 200});
    };
    // Base answer for the cases below; each copies it and changes only what it tests.
    const json gut{{"state", "preview"}, {"action", "report-spam"}, {"action_token", "t1"}};
    auto fremd = gut;
    // The action in the answer must be the one asked for, or a user could confirm something other
    // than what was chosen.
    fremd["action"] = "block-sender";
    EXPECT_EQ(vorschau(fremd)["message"], "Relmora hat keine passende Vorschau geliefert.");
    // Tokens that are strings but empty or longer than 4096 characters get their own message. A
    // token of another type, like the 5 further down, makes the whole answer count as no fitting
    // preview.
    for (json token : {json(""), json(std::string(4097, 't'))}) {
        auto t = gut;
        t["action_token"] = token;
        EXPECT_EQ(vorschau(t)["message"],
                  "Relmora hat ein unbrauchbares Bestätigungstoken geliefert.");
    }
    auto zahl = gut;
    zahl["action_token"] = 5;
    EXPECT_EQ(vorschau(zahl)["message"], "Relmora hat keine passende Vorschau geliefert.");
    auto voll = gut;
    // Bad entries are dropped one by one: "Dkim" has a capital and 3 is no string, so "spf" and
    // "dmarc" remain in their order.
    voll["skip_checks"] = {"spf", "Dkim", 3, "dmarc"};
    voll["target"] = {{"type", "sender"}, {"value", " chef@firma.de "}};
    // 41 characters are too long for this field; it becomes null and the preview stays valid.
    voll["expires_at"] = std::string(41, '1');
    auto v = vorschau(voll);
    EXPECT_EQ(v["ok"], true);
    EXPECT_EQ(v["vorschau"]["skip_checks"].dump(), R"(["spf","dmarc"])");
    // The target is rebuilt with fixed keys: the value is trimmed, and the identity that was not
    // sent appears as null.
    EXPECT_EQ(v["vorschau"]["target"].dump(),
              R"({"identity":null,"type":"sender","value":"chef@firma.de"})");
    EXPECT_EQ(v["vorschau"]["aggregation"], "none");
    EXPECT_EQ(v["vorschau"]["expires_at"], nullptr);
    // One character above the short-text limit of 254 empties only the value; the preview itself
    // is still delivered.
    voll["target"]["value"] = std::string(255, 'a');
    EXPECT_EQ(vorschau(voll)["vorschau"]["target"]["value"], nullptr);

    auto ergebnis = [](json inhalt) {
        return relmora_ergebnis_lesen("report-spam", {std::nullopt, std::move(inhalt), 200});
    };
    // An action that had been done before counts as success, so repeating it does not look like a
    // failure.
    EXPECT_EQ(ergebnis({{"state", "already-done"}, {"action", "report-spam"}})["ergebnis"]["state"],
              "already-done");
    // HTTP 200 alone proves nothing. The state must fit the requested action, and "reported-ham"
    // does not confirm "report-spam".
    EXPECT_EQ(
        ergebnis({{"state", "reported-ham"}, {"action", "report-spam"}}).dump(),
        R"({"http":200,"message":"Relmora hat die Aktion nicht bestätigt (Zustand „reported-ham“).","ok":false,"state":"unexpected-state"})");
    // Without a state the message shows a question mark in its place.
    EXPECT_EQ(ergebnis({{"action", "report-spam"}})["message"],
              "Relmora hat die Aktion nicht bestätigt (Zustand „?“).");
    // A good state does not help when the answer names another action.
    EXPECT_EQ(ergebnis({{"state", "already-done"}, {"action", "report-ham"}})["state"],
              "unexpected-state");
}

// Describes a mail for the relay. Optional headers are left out when they are missing or unusable,
// not sent as null.
TEST(RelmoraFeedback, NachrichtBeschreibung) {
    core::Message m;
    m.from.email = "chef@firma.de";
    m.subject = "Angebot";
    // Time is in milliseconds since 1970. Zero is a valid date, and a fraction is written only
    // when there is one, as the .089 further down shows.
    m.received_at = 0;
    EXPECT_EQ(
        relmora_feedback_nachricht("konto", m)->dump(),
        R"({"mailbox":"konto","received_at":"1970-01-01T00:00:00+00:00","sender":"chef@firma.de","subject":"Angebot"})");
    m.received_at = 1'741'064'767'089;
    m.extensions["mail.message_id"] = "  <<abc@firma.de>>  ";
    // An empty return path, as bounces carry it, leaves no address, so the key is missing from the
    // result.
    m.extensions["mail.return_path"] = "<>";
    auto d = relmora_feedback_nachricht("konto", m);
    EXPECT_EQ((*d)["received_at"], "2025-03-04T05:06:07.089+00:00");
    EXPECT_EQ((*d)["message_id"], "abc@firma.de");
    EXPECT_FALSE(d->contains("envelope_sender"));
    m.extensions["mail.message_id"] = std::string(999, 'a');
    EXPECT_FALSE(relmora_feedback_nachricht("konto", m)->contains("message_id"));
    // This is the first millisecond of the year 10000, which no longer fits a four-digit year.
    // Unlike a bad optional header, a bad date fails the whole description.
    m.received_at = 253'402'300'800'000;
    EXPECT_EQ(relmora_feedback_nachricht("konto", m).error(), "Ungültiges Empfangsdatum.");
}

// Order of choice: a usable message from the relay, then the fixed text for a known state, then
// the general sentence.
TEST(RelmoraAktionsfehler, TexteNachZustand) {
    // A message with a line break or with 1001 characters is skipped, and the state decides.
    // "Own-Domain" matches no state because case counts, and an array in place of an object ends
    // in the general text without an exception.
    const std::vector<std::pair<json, std::string>> faelle = {
        {{{"message", "  Geht nicht.  "}}, "Geht nicht."},
        {{{"message", "a\nb"}, {"state", "own-domain"}},
         "Die eigene Domain kann nicht blockiert werden. Bitte als Spam melden."},
        {{{"message", std::string(1001, 'x')}, {"state", "no-org"}},
         "Für diese Nachricht ist keine Organisations-Sperrliste verfügbar."},
        {{{"state", "personal-paused"}},
         "Persönliche Spamfilter-Aktionen sind in Relmora derzeit pausiert."},
        {{{"state", "Own-Domain"}}, "Relmora konnte diese Aktion nicht ausführen."},
        {json::array(), "Relmora konnte diese Aktion nicht ausführen."},
    };
    for (const auto& [antwort, text] : faelle) EXPECT_EQ(relmora_aktionsfehler_text(antwort), text);
}

// The fake relay with a mailbox key in the cache.
class RelmoraGegenFake : public ::testing::Test {
  protected:
    // Connects through the same entry point the tests use later. A failed ASSERT here keeps the
    // test body from running, so no test works with a missing connection.
    void SetUp() override {
        ASSERT_TRUE(fake.bereit());
        auto v = quarantaene_werkzeug_ausfuehren(
            r, Quarantaeneaktion::Verbinden,
            {{"server", fake.basis()}, {"token", test::kFakeSchluessel}});
        ASSERT_TRUE(v) << v.error();
        // Actions on quarantined mail must name this number.
        verbindung = (*v)["verbindung"].get<std::uint64_t>();
    }
    Relmoraergebnis werkzeug(Quarantaeneaktion name, json a = json::object()) {
        return quarantaene_werkzeug_ausfuehren(r, name, a);
    }

    // Declared before the relay state, so the fake is destroyed after it. Each test gets a new
    // fixture and with it an empty request record.
    test::RelmoraFake fake;
    Relmorabetrieb r{std::make_shared<platform::SchluesselbundImSpeicher>()};
    std::uint64_t verbindung = 0;
};

TEST_F(RelmoraGegenFake, FeedbackMitVorschauUndWiederholung) {
    // The blanks around the address are gone in the request, and "@" is sent as %40.
    auto f = relmora_feedback_faehigkeiten(r, " chef@firma.de ");
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ((*f)["vertrag"], 2);
    EXPECT_EQ(fake.anfragen("/api/mailbox/v1/capabilities").back()["pfad"],
              "/api/mailbox/v1/capabilities?mailbox=chef%40firma.de");
    // A scripted answer is found by its full path with query, so this also proves that a blank is
    // sent as a plus.
    fake.antwort({{"pfad", "/api/mailbox/v1/capabilities?mailbox=a+b"}, {"status", 404}});
    EXPECT_EQ(relmora_feedback_faehigkeiten(r, "a b")->dump(), R"({"ok":true,"vertrag":1})");

    core::Message m;
    m.from.email = "werbung@beispiel.de";
    auto v = relmora_feedback_vorschau(r, "report-spam", "chef@firma.de", m);
    ASSERT_TRUE(v) << v.error();
    // One token from the preview serves all the sends below; what differs is the idempotency key.
    const auto token = (*v)["vorschau"]["action_token"].get<std::string>();
    EXPECT_EQ((*v)["vorschau"]["target"]["value"], "werbung@beispiel.de");
    auto vorschau = fake.anfragen("/api/mailbox/v1/messages/preview").back();
    EXPECT_EQ(vorschau["version"], "2");
    EXPECT_EQ(vorschau["body"]["action"], "report-spam");

    // The first answer is lost; the same key again gets the relay's replay.
    const std::string schluessel = "0f8e2c1a-9b3d-4e5f-8a7b-6c5d4e3f2a1b";
    // The cut connection comes back as an error text. The caller cannot tell from it whether the
    // relay acted, which is why the next try must carry the same key.
    fake.antwort({{"pfad", "/api/mailbox/v1/messages/report-spam"}, {"abbrechen", true}});
    EXPECT_EQ(relmora_feedback_abschicken(r, "report-spam", token, schluessel).error(),
              "Relmora ist nicht erreichbar. Serveradresse und Verbindung prüfen.");
    auto zweite = relmora_feedback_abschicken(r, "report-spam", token, schluessel);
    ASSERT_TRUE(zweite) << zweite.error();
    EXPECT_EQ((*zweite)["ergebnis"]["replayed"], true);
    EXPECT_EQ((*zweite)["ergebnis"]["state"], "reported-spam");
    auto posts = fake.anfragen("/api/mailbox/v1/messages/report-spam");
    // Exactly two posts: the first call did not retry on its own, so repeating is left to the
    // caller.
    ASSERT_EQ(posts.size(), 2U);
    EXPECT_EQ(posts[0]["idempotency"], schluessel);
    EXPECT_EQ(posts[1]["idempotency"], schluessel);
    // The body holds nothing but the token. The action is in the path and the key travels apart
    // from the body.
    EXPECT_EQ(posts[1]["body"].dump(), R"({"action_token":")" + token + R"("})");

    // A new key makes this a separate send and not another replay of the one above.
    const std::string s2 = "1f8e2c1a-9b3d-4e5f-8a7b-6c5d4e3f2a1b";
    fake.antwort({{"pfad", "/api/mailbox/v1/messages/report-spam"},
                  {"body", {{"state", "reported-ham"}, {"action", "report-spam"}}}});
    auto ham = relmora_feedback_abschicken(r, "report-spam", token, s2);
    // An unconfirmed action is a value with "ok" false, not an error, because the relay did
    // answer.
    EXPECT_EQ((*ham)["ok"], false);
    EXPECT_EQ((*ham)["state"], "unexpected-state");
    EXPECT_EQ((*ham)["message"],
              "Relmora hat die Aktion nicht bestätigt (Zustand „reported-ham“).");

    // Checks before the request: nothing reaches the relay.
    const auto vorher = fake.anfragen().size();
    // Action names are compared with their case.
    EXPECT_EQ(relmora_feedback_abschicken(r, "Report-Spam", token, s2).error(),
              "Unbekannte Aktion.");
    // The key is a UUID in lower case; the same digits in capitals are refused.
    EXPECT_EQ(
        relmora_feedback_abschicken(r, "report-spam", token, "1F8E2C1A-9B3D-4E5F-8A7B-6C5D4E3F2A1B")
            .error(),
        "Ungültiger Wiederholungsschlüssel.");
    // Empty, one character over the limit, and with a control character inside.
    for (std::string schlecht : {std::string(), std::string(4097, 't'), std::string("a\tb")})
        EXPECT_EQ(relmora_feedback_abschicken(r, "report-spam", schlecht, s2).error(),
                  "Ohne gültige Vorschau kann die Aktion nicht ausgeführt werden.");
    EXPECT_EQ(fake.anfragen().size(), vorher);
    // 4096 characters are still accepted, so the limit is inclusive.
    EXPECT_TRUE(relmora_feedback_abschicken(r, "report-spam", std::string(4096, 't'), s2));
}

TEST_F(RelmoraGegenFake, TransportGrenzenUndStatus) {
    const std::string pfad = "/api/mailbox/v1/capabilities?mailbox=x";
    // 262,144 bytes are exactly 256 KiB and still pass, so the status 500 decides the result. One
    // byte more and the answer is refused as too large.
    fake.antwort({{"pfad", pfad}, {"status", 500}, {"groesse", 262'144}});
    EXPECT_EQ((*relmora_feedback_faehigkeiten(r, "x"))["state"], "temporarily-unavailable");
    fake.antwort({{"pfad", pfad}, {"groesse", 262'145}});
    EXPECT_EQ(relmora_feedback_faehigkeiten(r, "x").error(),
              "Die Antwort von Relmora ist zu groß.");
    // Redirects are not followed: the 302 itself is the answer, and the target sees no request.
    fake.antwort(
        {{"pfad", pfad}, {"status", 302}, {"kopf", {{"location", fake.basis() + "woanders"}}}});
    EXPECT_EQ((*relmora_feedback_faehigkeiten(r, "x"))["state"], "unexpected-response");
    EXPECT_TRUE(fake.anfragen("/woanders").empty());
    // The body is not JSON, yet the wait is read from the header and capped at 3600.
    fake.antwort(
        {{"pfad", pfad}, {"status", 429}, {"kopf", {{"retry-after", "7200"}}}, {"body", "x"}});
    EXPECT_EQ(relmora_feedback_faehigkeiten(r, "x")->dump(),
              R"({"http":429,"ok":false,"retry_after":3600,"state":"rate-limited"})");

    // The mailbox API's own texts, and its larger cap.
    const std::string liste = "/api/mailbox/v1/quarantine?page=1";
    // The rows also fix an order. A 404 with 2,000,001 bytes still gets the text for 404, so the
    // status is judged before the size. With a good status the same size is too large, while
    // 2,000,000 bytes pass the cap and fail only on their format.
    const std::vector<std::pair<json, std::string>> faelle = {
        {{{"status", 204}, {"body", ""}}, "Relmora hat keine gültige API-Antwort geliefert."},
        {{{"status", 422}, {"body", "<html>"}}, "Relmora hat keine gültige API-Antwort geliefert."},
        {{{"status", 302}}, "Relmora hat die Anfrage abgelehnt (HTTP 302)."},
        {{{"status", 401}},
         "Der Postfachschlüssel ist ungültig oder abgelaufen. Bitte neu verbinden."},
        {{{"status", 404}, {"groesse", 2'000'001}},
         "Die Nachricht ist nicht mehr verfügbar oder die Postfach-API fehlt auf dem Server."},
        {{{"groesse", 2'000'001}}, "Die Antwort von Relmora ist zu groß."},
        {{{"groesse", 2'000'000}}, "Die Postfach-API hat ein unerwartetes Format."},
    };
    // Taken by copy because the path is added to each script.
    for (auto [skript, text] : faelle) {
        skript["pfad"] = liste;
        fake.antwort(skript);
        EXPECT_EQ(werkzeug(Quarantaeneaktion::Liste).error(), text) << skript.dump();
    }
}

TEST_F(RelmoraGegenFake, QuarantaeneListeUndAktionen) {
    // The address is trimmed and put in lower case before it is sent, and the page defaults to 1.
    auto l = werkzeug(Quarantaeneaktion::Liste, {{"address", " Chef@Firma.de "}});
    ASSERT_TRUE(l) << l.error();
    EXPECT_EQ(fake.anfragen("/api/mailbox/v1/quarantine").back()["pfad"],
              "/api/mailbox/v1/quarantine?page=1&address=chef%40firma.de");
    EXPECT_EQ((*l)["verbindung"], verbindung);
    EXPECT_EQ((*l)["server"], fake.basis());
    EXPECT_EQ((*l)["confirmation_expires_at"], nullptr);
    // The relay answers for another mailbox than the one asked for. The whole list is refused, so
    // that foreign mail is not shown under the chosen address.
    fake.antwort({{"pfad", "/api/mailbox/v1/quarantine?page=2&address=chef%40firma.de"},
                  {"body",
                   {{"email", "chef@firma.de"},
                    {"data", json::array()},
                    {"selected_address", "vertrieb@firma.de"}}}});
    EXPECT_EQ(
        werkzeug(Quarantaeneaktion::Liste, {{"address", "chef@firma.de"}, {"seite", 2}}).error(),
        "Relmora hat die angeforderte Postfachauswahl nicht übernommen. Bitte den "
        "Relay-Server aktualisieren.");

    auto frei = werkzeug(Quarantaeneaktion::Freigeben, {{"id", 7}, {"verbindung", verbindung}});
    ASSERT_TRUE(frei) << frei.error();
    // The filter is only the start of the path; the full path is compared next.
    auto post = fake.anfragen("/api/mailbox/v1/quarantine/7/").back();
    EXPECT_EQ(post["pfad"], "/api/mailbox/v1/quarantine/7/release");
    EXPECT_EQ(post["methode"], "POST");
    // A refused action gets the text for its state, not a general HTTP message.
    fake.antwort({{"pfad", "/api/mailbox/v1/quarantine/7/block-sender"},
                  {"status", 422},
                  {"body", {{"state", "own-domain"}}}});
    EXPECT_EQ(
        werkzeug(Quarantaeneaktion::Blockieren, {{"id", 7}, {"verbindung", verbindung}}).error(),
        "Die eigene Domain kann nicht blockiert werden. Bitte als Spam melden.");

    const auto vorher = fake.anfragen().size();
    // An id counts only together with the number of the current connection, so a list loaded
    // before a reconnect cannot act on the new one. A missing number is treated like a wrong one.
    // The id must be a positive number; the string "7" is not converted.
    const std::vector<std::pair<json, std::string>> falsch = {
        {{{"id", 7}}, "Die Verbindung wurde gewechselt. Bitte die Liste aktualisieren."},
        {{{"id", 7}, {"verbindung", verbindung + 1}},
         "Die Verbindung wurde gewechselt. Bitte die Liste aktualisieren."},
        {{{"id", 0}, {"verbindung", verbindung}}, "Ungültige Nachrichtenkennung."},
        {{{"id", "7"}, {"verbindung", verbindung}}, "Ungültige Nachrichtenkennung."},
    };
    for (const auto& [a, text] : falsch)
        EXPECT_EQ(werkzeug(Quarantaeneaktion::Spam, a).error(), text);
    // Pages run from 1 to 100,000, and these are the first values outside.
    for (json seite : {json(0), json(100'001)})
        EXPECT_EQ(werkzeug(Quarantaeneaktion::Liste, {{"seite", seite}}).error(),
                  "Ungültige Seite.");
    // Not a string, two "@" signs, an empty part before or after it, a blank inside, and 251 + 4 =
    // 255 characters, one more than allowed.
    for (json adresse : {json(5), json("a@b@c"), json("@b"), json("a@"), json("a b@c"),
                         json(std::string(251, 'a') + "@b.c")})
        EXPECT_EQ(werkzeug(Quarantaeneaktion::Liste, {{"address", adresse}}).error(),
                  "Ungültige Postfachadresse.")
            << adresse.dump();
    // Each variant spoils the valid key in one way: a character short, a character long, a
    // different beginning, a wrong ending. The refused attempts leave the existing connection in
    // place, as the status below still shows its number.
    for (std::string schluessel :
         {test::kFakeSchluessel.substr(1), test::kFakeSchluessel + "a",
          "rmb" + test::kFakeSchluessel.substr(3), test::kFakeSchluessel.substr(0, 66) + "g"})
        EXPECT_EQ(werkzeug(Quarantaeneaktion::Verbinden,
                           {{"server", fake.basis()}, {"token", schluessel}})
                      .error(),
                  "Ein postfachgebundener Relmora-Schlüssel ist erforderlich.");
    EXPECT_EQ(werkzeug(Quarantaeneaktion::Keine).error(), "Unbekannte Quarantäneaktion.");
    EXPECT_EQ(fake.anfragen().size(), vorher);

    // The key stays in memory only; the state shows its connection number.
    EXPECT_EQ(werkzeug(Quarantaeneaktion::Status)->dump(),
              R"({"verbindung":)" + std::to_string(verbindung) + R"(,"zustand":"getrennt"})");
}

TEST(RelmoraQuarantaene, ListenpfadUndAuswahl) {
    // "*" stands unencoded for all addresses. Lower case also applies to the umlaut, whose two
    // UTF-8 bytes become %C3%A4. The last row has 250 + 4 = 254 characters, the longest address
    // accepted.
    const std::vector<std::tuple<std::uint64_t, std::optional<std::string>, std::string>> pfade = {
        {1, std::nullopt, "api/mailbox/v1/quarantine?page=1"},
        {100'000, "*", "api/mailbox/v1/quarantine?page=100000&address=*"},
        {3, "\tÄrger@Firma.DE ", "api/mailbox/v1/quarantine?page=3&address=%C3%A4rger%40firma.de"},
        {1, std::string(250, 'a') + "@b.c",
         "api/mailbox/v1/quarantine?page=1&address=" + std::string(250, 'a') + "%40b.c"},
    };
    for (const auto& [seite, adresse, pfad] : pfade)
        EXPECT_EQ(quarantaene_listenpfad(seite, adresse).value_or("Fehler"), pfad);

    // Without "selected_address" the list counts as that of its "email", compared after trimming
    // and lower-casing. "*" is therefore confirmed only when the relay names it.
    const json liste{{"email", "chef@firma.de"}, {"data", json::array()}};
    EXPECT_TRUE(postfachauswahl_pruefen(liste, " CHEF@firma.de "));
    EXPECT_FALSE(postfachauswahl_pruefen(liste, "*"));
    auto alle = liste;
    alle["selected_address"] = "*";
    EXPECT_TRUE(postfachauswahl_pruefen(alle, "*"));
    EXPECT_EQ(
        postfachauswahl_pruefen({{"email", "x"}, {"data", json::object()}}, std::nullopt).error(),
        "Die Postfach-API hat ein unerwartetes Format.");
}

// Fixes the order of the checks: window, then action, then everything that needs a lock or a
// connection.
TEST(RelmoraBefehle, FensterUndAktionZuerst) {
    Relmorabetrieb r{std::make_shared<platform::SchluesselbundImSpeicher>()};
    Betrieb b;  // nothing of it is reached
    core::Laufzeit laufzeit(1);
    const std::string nur_haupt = "Spam-Meldungen sind nur im Hauptfenster verfügbar.";
    EXPECT_EQ(relmora_faehigkeiten_fuer_fenster(b, r, "verfassen-1", std::nullopt).error(),
              nur_haupt);
    EXPECT_EQ(relmora_mail_melden(b, r, laufzeit, Meldeweg::Vorschau, "kel", "m1", "report-spam",
                                  std::nullopt)
                  .error(),
              nur_haupt);
    EXPECT_EQ(relmora_aktion_fuer_fenster(r, "kel", "report-spam", "t",
                                          "0f8e2c1a-9b3d-4e5f-8a7b-6c5d4e3f2a1b")
                  .error(),
              nur_haupt);
    EXPECT_EQ(relmora_aktion_fuer_fenster(r, "main", "Report-Spam", "t",
                                          "0f8e2c1a-9b3d-4e5f-8a7b-6c5d4e3f2a1b")
                  .error(),
              "Unbekannte Aktion.");
    // The one-step way checks the action just as early, before it looks for the mail "m1".
    EXPECT_EQ(relmora_mail_melden(b, r, laufzeit, Meldeweg::Direkt, "main", "m1", "Report-Spam",
                                  std::nullopt)
                  .error(),
              "Unbekannte Aktion.");
    // Window, action, token and key are all valid here, so the missing connection is finally what
    // is reported.
    EXPECT_EQ(relmora_aktion_fuer_fenster(r, "main", "report-spam", "t",
                                          "0f8e2c1a-9b3d-4e5f-8a7b-6c5d4e3f2a1b")
                  .error(),
              "Bitte unter Einstellungen → Spamfilter mit Relmora verbinden.");
}

}  // namespace
}  // namespace kelvo::app
