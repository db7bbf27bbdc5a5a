/*
 * Checks the EWS adapter end to end and its parsing functions on their own. The fixture tests
 * build an adapter over a real transport to a fake server, then compare both the result and the
 * requests the fake logged, so a superfluous or absent request fails as well. The plain tests pass
 * XML, MIME or URL text straight to the free functions and compare whole error values, German
 * wording included. The back-off kept in core is shared by the whole process, so tests that
 * provoke one must forget it before they go on.
 */
#include "ews/backend.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "core/zurueckhaltung.hpp"
#include "ews/testdata/ews_fake.hpp"
#include "ews/windows_anmeldung.hpp"

namespace kelvo::ews {
namespace {

using core::BackendError;

// Gives the count as decimal text, so the caller compares it with "1" and not with the number 1.
std::string anzahl(const std::vector<std::string>& ops, const std::string& op) {
    return std::to_string(std::count(ops.begin(), ops.end(), op));
}

// Each call of adapter() builds a new transport and a new adapter. A test about something an
// adapter keeps between calls, such as its subscription, therefore has to hold one adapter in a
// variable.
class EwsAdapterTest : public ::testing::Test {
  protected:
    // A back-off another test's server asked for is no part of this one.
    EwsAdapterTest() { core::zurueckhaltung_vergessen(); }
    // Clearing here as well covers the plain tests in this program, which have no fixture
    // constructor to do it for them.
    ~EwsAdapterTest() override { core::zurueckhaltung_vergessen(); }
    // The default argument leaves the listening deadlines as they are; only the test for a silent
    // stream passes shorter ones.
    std::unique_ptr<EwsAdapter> adapter(Lauschfristen f = {}) {
        return ews_adapter_neu(ews_transport_bauen(fake_.endpunkt(), "max", "geheim"),
                               "max@example.test", f);
    }
    // Adapters are locals of the test bodies, so the server is still running while they are in
    // use.
    test::EwsFake fake_;
};

// Listing folders takes two requests, and the first asks for the well-known folders by their
// distinguished ids, which is where the roles come from. The mailbox address is sent with each id
// checked here.
TEST_F(EwsAdapterTest, OrdnerMitRollen) {
    auto a = adapter();
    EXPECT_EQ(a->capabilities().ohne_push, false);
    EXPECT_TRUE(fake_.protokoll().empty());  // capabilities ask nothing
    auto r = a->list_folders();
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->size(), 5u);  // the calendar folder is no mail folder
    EXPECT_EQ((*r)[0].id, "eingang");
    EXPECT_EQ((*r)[0].role, core::FolderRole::inbox);
    // A folder at the top level reports no parent, while the one at index 4 names the inbox as its
    // parent.
    EXPECT_EQ((*r)[0].parent, std::nullopt);
    EXPECT_EQ((*r)[0].total, 2u);
    EXPECT_EQ((*r)[0].unread, 1u);
    EXPECT_EQ((*r)[3].role, core::FolderRole::trash);
    EXPECT_EQ((*r)[4].name, "Projekte & Pläne");
    EXPECT_EQ((*r)[4].parent, "eingang");
    EXPECT_EQ((*r)[4].role, core::FolderRole::other);  // no junk folder: its role goes to none
    const auto log = fake_.protokoll();
    // ASSERT rather than EXPECT, because the lines below index into the log.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(
        log[0].body.find("<t:DistinguishedFolderId Id=\"junkemail\"><t:Mailbox><t:EmailAddress>"
                         "max@example.test</t:EmailAddress></t:Mailbox>"),
        std::string::npos);
    EXPECT_NE(log[0].body.find("<t:RequestServerVersion Version=\"Exchange2010_SP2\"/>"),
              std::string::npos);
}

// The second argument holds the cut-off time and then the earlier sync state. Without a state the
// result is marked as a new baseline; with one it is a continuation, and the flag stays false.
TEST_F(EwsAdapterTest, AbgleichMeldetKennungen) {
    auto a = adapter();
    auto r = a->sync_folder("eingang", {std::nullopt, std::nullopt});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->new_state, "H4sIAAAA");
    EXPECT_FALSE(r->has_more);
    EXPECT_TRUE(r->reset_baseline);
    ASSERT_EQ(r->changes.size(), 3u);
    EXPECT_EQ(std::get<core::change::Upsert>(r->changes[0]).id, "m1");
    EXPECT_EQ(std::get<core::change::Upsert>(r->changes[1]).id, "m2");
    EXPECT_EQ(std::get<core::change::Delete>(r->changes[2]).id, "m3");
    // Without an earlier state the request leaves the element out altogether instead of sending an
    // empty one.
    EXPECT_EQ(fake_.protokoll()[0].body.find("SyncState"), std::string::npos);
    // A cut-off after the receipt leaves the new mail out, never the deletion.
    r = a->sync_folder("eingang", {*core::iso_zeit_zu_ms("2024-05-01T08:00:00Z") + 1, "s&<"});
    ASSERT_TRUE(r);
    // Of the three changes one upsert drops out, which leaves the other upsert and the deletion of
    // m3.
    EXPECT_EQ(r->changes.size(), 2u);
    EXPECT_FALSE(r->reset_baseline);
    // The state is opaque text from the server and may hold markup characters, so it has to be
    // escaped on the way back: the two characters after the s become entities.
    EXPECT_NE(fake_.protokoll()[1].body.find("<m:SyncState>s&amp;&lt;</m:SyncState>"),
              std::string::npos);
}

// A send first looks in the sent items for its token and creates the message only if the token is
// not there. That order is what keeps a repeated send from mailing twice.
TEST_F(EwsAdapterTest, SendenMitProbeUndMarke) {
    auto a = adapter();
    const core::Mutation senden = core::mutation::Send{"marke-1", {'H', 'i'}};
    auto r = a->apply_mutation({senden});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{}));
    const auto log = fake_.protokoll();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].operation, "FindItem");
    EXPECT_NE(log[0].body.find("Id=\"sentitems\""), std::string::npos);
    EXPECT_EQ(log[1].operation, "CreateItem");
    EXPECT_NE(log[1].body.find("MessageDisposition=\"SendAndSaveCopy\""), std::string::npos);
    // The two bytes H and i become SGk= in Base64.
    EXPECT_NE(log[1].body.find("<t:MimeContent CharacterSet=\"UTF-8\">SGk=</t:MimeContent>"),
              std::string::npos);
    // The token travels as a named property of the message, which gives a later probe something to
    // search for.
    EXPECT_NE(log[1].body.find("PropertyName=\"TARVEX-Sendemarke\""), std::string::npos);
    EXPECT_EQ(fake_.gesendet(), std::vector<std::string>{"marke-1"});
    // The same token again costs no request.
    ASSERT_TRUE(a->apply_mutation({senden}));
    EXPECT_EQ(fake_.protokoll().size(), 2u);
}

// The fake already holds a message with this token, as after a send whose answer was lost. The
// adapter reports Done after the probe alone, and no CreateItem follows.
TEST_F(EwsAdapterTest, ProbeFindetFruehereSendung) {
    fake_.gesendet_ablegen("marke-2");
    auto r = adapter()->apply_mutation({core::mutation::Send{"marke-2", {'x'}}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{}));
    EXPECT_EQ(fake_.operationen(), std::vector<std::string>{"FindItem"});
}

// Exchange throttles in two shapes: a response message with class "Error" (HTTP 200) and, from
// 2013 on, a SOAP fault with HTTP 500. Either way the probe stops and nothing is sent.
TEST_F(EwsAdapterTest, BeschaeftigteProbeSendetNicht) {
    // Each case pairs a throttling shape with the seconds expected from it; they differ, so a
    // mixed-up answer shows.
    const std::pair<test::EwsFake::Modus, std::uint64_t> faelle[] = {
        {test::EwsFake::Modus::beschaeftigt, 3},
        {test::EwsFake::Modus::beschaeftigt_500, 120},
    };
    for (const auto& [modus, sekunden] : faelle) {
        SCOPED_TRACE(sekunden);
        // Otherwise the 3 seconds from the first round would hold back the request of the second,
        // and the fake would log no FindItem.
        core::zurueckhaltung_vergessen();
        // The log has to start empty, since each round expects exactly one operation in it.
        fake_.leeren();
        fake_.modus(modus);
        auto r = adapter()->apply_mutation({core::mutation::Send{"marke-3", {'x'}}});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), BackendError::rate_limited(sekunden));
        EXPECT_EQ(fake_.operationen(), std::vector<std::string>{"FindItem"});
    }
}

// An undisturbed listing takes two requests. Here the first is refused, so the second must not go
// out.
TEST_F(EwsAdapterTest, DrosselnderFehlerHaeltDenAbgleichAn) {
    fake_.modus(test::EwsFake::Modus::beschaeftigt_500);
    auto ordner = adapter()->list_folders();
    ASSERT_FALSE(ordner);
    EXPECT_EQ(ordner.error(), BackendError::rate_limited(120));
    EXPECT_EQ(fake_.protokoll().size(), 1u);
}

// The back-off Exchange names holds for every connection of the mailbox (the pass's folder
// sync, the outbox's send, the watcher's listening each build their own) until its end, also
// after a restart that reads it back; then requests go out again. The fake refuses and counts
// any request inside its back-off.
TEST_F(EwsAdapterTest, DieRueckhaltungHaeltJedeVerbindungBisZumGenanntenEnde) {
    platform::test::Testordner ablage;
    const auto fall = [&](test::EwsFake* fake, std::chrono::milliseconds dauer) {
        SCOPED_TRACE(dauer.count());
        // The duration names the file, so the two cases write 120000.json and 1500.json and do not
        // read each other's back-off.
        const auto datei = ablage.pfad() / (std::to_string(dauer.count()) + ".json");
        // Builds a fresh transport and adapter on each call, so a request can only be held back by
        // what the connections share, not by something one adapter remembers.
        const auto verbindung = [&] {
            return ews_adapter_neu(ews_transport_bauen(fake->endpunkt(), "max", "geheim"),
                                   "max@example.test");
        };
        // Tries a sync, a send and a listen, each on its own connection, and expects all three to
        // fail without adding a single entry to the fake's log.
        const auto keine_anfrage = [&](const char* wann) {
            SCOPED_TRACE(wann);
            const auto vorher = fake->protokoll().size();
            auto abgleich = verbindung()->sync_folder("eingang", {});
            ASSERT_FALSE(abgleich);
            EXPECT_EQ(abgleich.error().kind, BackendError::Kind::RateLimited);
            auto senden = verbindung()->apply_mutation({core::mutation::Send{"marke-9", {'x'}}});
            ASSERT_FALSE(senden);
            // The refusal happens before anything is sent, and the error says so. The caller can
            // tell this apart from a send whose outcome is unknown.
            EXPECT_TRUE(senden.error().nicht_angekommen);
            EXPECT_FALSE(verbindung()->lauschen("eingang", {}));
            EXPECT_EQ(fake->protokoll().size(), vorher);
        };
        core::zurueckhaltung_vergessen();
        core::zurueckhaltung_ablegen(datei);
        // The duration must be set before the request below, because that request's answer carries
        // it to the client.
        fake->rueckhaltung(dauer);
        fake->modus(test::EwsFake::Modus::beschaeftigt_500);
        const auto beschaeftigt = verbindung()->list_folders();
        ASSERT_FALSE(beschaeftigt);
        // Rounds up to whole seconds: 120000 ms gives 120 + 0 = 120, and 1500 ms gives 1 + 1 = 2.
        // Rounding down would name an end that comes too early.
        ASSERT_EQ(beschaeftigt.error(),
                  BackendError::rate_limited(dauer.count() / 1000 + (dauer.count() % 1000 != 0)))
            << beschaeftigt.error().debug();
        // The fake no longer answers busy by mode, so the failures that follow have to come from
        // the client's own record.
        fake->modus(test::EwsFake::Modus::normal);
        keine_anfrage("gleich danach");
        // A restart: what memory held is gone, the file brings it back.
        core::zurueckhaltung_vergessen();
        // Naming the file is also what reads it, so this has to come after the memory was cleared.
        core::zurueckhaltung_ablegen(datei);
        keine_anfrage("nach dem Neustart");
        EXPECT_EQ(fake->zu_frueh(), 0);
    };
    // One duration is a whole number of seconds and long enough not to run out during the test;
    // the other needs rounding and is short enough to wait for.
    fall(&fake_, std::chrono::milliseconds(120'000));
    // A second server (with its own certificate trusted now): the first keeps its 120 s.
    auto kurz_fake = std::make_unique<test::EwsFake>();
    auto& kurz = *kurz_fake;
    fall(&kurz, std::chrono::milliseconds(1'500));
    // The short one runs out: then the pass asks again and the server serves it.
    const auto abgleich = [&] {
        return ews_adapter_neu(ews_transport_bauen(kurz.endpunkt(), "max", "geheim"),
                               "max@example.test")
            ->sync_folder("eingang", {});
    };
    auto r = abgleich();
    // The condition does the work itself: each round that still finds a rate limit asks once more
    // and returns false, and the next round judges that new result.
    core::test::abwarten_bis(
        [&] {
            // Any other error ends the wait too, so it shows up in the assertion below with its
            // text instead of as a timeout.
            if (r || r.error().kind != BackendError::Kind::RateLimited) return true;
            r = abgleich();
            return false;
        },
        "das Ende der kurzen Wartezeit", std::chrono::milliseconds(100));
    ASSERT_TRUE(r) << r.error().text();
    // Zero here means the client waited by itself; a retry sent before the end would have been
    // counted by the server.
    EXPECT_EQ(kurz.zu_frueh(), 0);
}

// A draft needs no probe, so one request is enough. Done carries the id the server gave the draft,
// and empty content still produces a MimeContent element, only without text.
TEST_F(EwsAdapterTest, EntwurfOhneProbe) {
    auto r = adapter()->apply_mutation({core::mutation::SaveDraft{"d-1", {}}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0], core::MutationOutcome(core::outcome::Done{"entwurf-1"}));
    const auto log = fake_.protokoll();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].body.find("MessageDisposition=\"SaveOnly\""), std::string::npos);
    EXPECT_NE(log[0].body.find("Id=\"drafts\""), std::string::npos);
    EXPECT_NE(log[0].body.find("<t:MimeContent CharacterSet=\"UTF-8\"></t:MimeContent>"),
              std::string::npos);
}

TEST_F(EwsAdapterTest, StromMeldetOrdnerDesErstenUmschlags) {
    const auto umschlag = [](const std::string& inhalt) {
        return "<soap:Envelope><soap:Body><m:GetStreamingEventsResponse><m:ResponseMessages>"
               "<m:GetStreamingEventsResponseMessage ResponseClass=\"Success\">" +
               inhalt +
               "</m:GetStreamingEventsResponseMessage></m:ResponseMessages>"
               "</m:GetStreamingEventsResponse></soap:Body></soap:Envelope>";
    };
    // A status envelope without notifications yields no signal; the reader has to pass over it and
    // go on.
    const auto ruhig = umschlag(
        "<m:ResponseCode>NoError</m:ResponseCode><m:ConnectionStatus>OK</m:ConnectionStatus>");
    // Names four folders in the order eingang, eingang, archiv, eingang. The watch reports each
    // folder once, at its first appearance, and includes the old parent of a move.
    const auto ereignisse = umschlag(
        "<m:Notifications><m:Notification><t:SubscriptionId>abo-1</t:SubscriptionId>"
        "<t:NewMailEvent><t:ParentFolderId Id=\"eingang\"/></t:NewMailEvent>"
        "<t:CreatedEvent><t:ParentFolderId Id=\"eingang\"/></t:CreatedEvent>"
        "<t:MovedEvent><t:ParentFolderId Id=\"archiv\"/><t:OldParentFolderId Id=\"eingang\"/>"
        "</t:MovedEvent></m:Notification></m:Notifications>");
    const auto spaeter = umschlag(
        "<m:Notifications><m:Notification><t:NewMailEvent><t:ParentFolderId "
        "Id=\"anders\"/></t:NewMailEvent></m:Notification></m:Notifications>");
    // The first chunk ends 40 characters into the second envelope, so the reader must keep the
    // unfinished rest until the next chunk completes it.
    fake_.strom({ruhig + ereignisse.substr(0, 40), ereignisse.substr(40), spaeter});
    auto a = adapter();
    auto strom = a->watch_changes("eingang");
    ASSERT_TRUE(strom);
    std::vector<std::optional<std::string>> signale;
    while (true) {
        auto s = (*strom)->next({});
        ASSERT_TRUE(s) << s.error().text();
        // An empty value inside a successful result marks the end of the watch; a failure would be
        // the error checked above.
        if (!*s) break;
        signale.push_back((*s)->folder);
    }
    // The folder from the third envelope is absent: the watch ends after the first envelope that
    // carries events.
    EXPECT_EQ(signale, (std::vector<std::optional<std::string>>{"eingang", "archiv"}));
    EXPECT_EQ(a->strom_geht(), StromGeht::ja);
    EXPECT_EQ(a->strom_abo(), "abo-1");
    // The client closes the connection, and the server may notice a moment later, hence the wait
    // instead of a direct check.
    core::test::abwarten_bis([&] { return fake_.strom_geschlossen(); }, "das Ende des Stroms",
                             std::chrono::milliseconds(20));
    EXPECT_TRUE(fake_.strom_geschlossen());
    // The second watch reuses the subscription.
    fake_.strom({spaeter});
    auto zweite = a->watch_changes("eingang");
    ASSERT_TRUE(zweite);
    auto s = (*zweite)->next({});
    ASSERT_TRUE(s && *s);
    EXPECT_EQ((*s)->folder, "anders");
    // Both watches ran on the same adapter, which kept abo-1; a second Subscribe would mean it had
    // been dropped.
    EXPECT_EQ(anzahl(fake_.operationen(), "Subscribe"), "1");
}

TEST_F(EwsAdapterTest, StilleStromFaelltAus) {
    fake_.strom({});
    Lauschfristen f;
    // Cuts the silence deadline to 300 ms so that the test does not sit through the usual one. The
    // error text is the same either way.
    f.stille = std::chrono::milliseconds(300);
    auto a = adapter(f);
    auto r = a->lauschen("eingang", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), BackendError::network(
                             "Lauschen (Strom): der Server hat sich zwei Minuten nicht gemeldet"));
    // Silence counts as a failed connection, not as proof that streaming is unavailable, so the
    // verdict stays at yes.
    EXPECT_EQ(a->strom_geht(), StromGeht::ja);
}

// The EWS Managed API in JavaScript reads the fixtures the fake answers from.
TEST_F(EwsAdapterTest, ZweiterKlientLiestDieFixturen) {
    fake_.gesendet_ablegen("x");
    fake_.items("items_kalender.xml");
    fake_.items("items_kontakte.xml");
    fake_.items("items_aufgaben.xml");
    const std::string quelle = std::getenv("KELVO_SOURCE_DIR");
    // Node accepts the fake's certificate through the extra CA variable. Error output is merged
    // into standard output, so the assertions below can print it when the script fails.
    const std::string befehl = "NODE_EXTRA_CA_CERTS='" + fake_.zertifikat().string() +
                               "' NODE_PATH='" + quelle + "/third_party/node_modules' node '" +
                               quelle + "/ews/testdata/ews_pruefen.cjs' '" + fake_.endpunkt() +
                               "' 2>&1";
    std::string aus;
    if (FILE* p = ::popen(befehl.c_str(), "r")) {
        char puffer[512];
        while (std::fgets(puffer, sizeof puffer, p)) aus += puffer;
        // Zero means that the shell ran and the script exited without an error. If the pipe cannot
        // be opened, the text stays empty and the searches below fail.
        EXPECT_EQ(::pclose(p), 0) << aus;
    }
    EXPECT_NE(aus.find("ordner Posteingang 2 1 eingang"), std::string::npos) << aus;
    EXPECT_NE(aus.find("gefunden 0 0"), std::string::npos) << aus;
    EXPECT_NE(aus.find("angelegt entwurf-1"), std::string::npos) << aus;
    EXPECT_NE(aus.find("termine serie-1-am-06,serie-1-ausnahme,termin-1"), std::string::npos)
        << aus;
    EXPECT_NE(aus.find("serie Jour fixe 2 10"), std::string::npos) << aus;
    EXPECT_NE(aus.find("kontakt Anna Beispiel privat@example.test"), std::string::npos) << aus;
    EXPECT_NE(aus.find("aufgabe Angebot schreiben false"), std::string::npos) << aus;
}

// A lost subscription is a successful reading of its own kind, so the caller can subscribe anew;
// other error codes become protocol errors. Element names carry no prefix here but do in the
// stream test above, and both are read.
TEST(EwsStromUmschlag, Lesarten) {
    auto r = ews_strom_umschlag_lesen(
        "<a><GetStreamingEventsResponseMessage ResponseClass=\"Error\">"
        "<ResponseCode>ErrorSubscriptionNotFound</ResponseCode>"
        "</GetStreamingEventsResponseMessage></a>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->art, StromLesung::Art::AboWeg);
    r = ews_strom_umschlag_lesen(
        "<a><GetStreamingEventsResponseMessage ResponseClass=\"Error\">"
        "<ResponseCode>ErrorX</ResponseCode></GetStreamingEventsResponseMessage></a>");
    EXPECT_EQ(r.error(), BackendError::protocol("Lauschen (Strom): ErrorX — ohne Text"));
    r = ews_strom_umschlag_lesen(
        "<a><GetStreamingEventsResponseMessage><ConnectionStatus>Closed"
        "</ConnectionStatus></GetStreamingEventsResponseMessage></a>");
    // A closed connection status alone is neither an event nor an error.
    EXPECT_EQ(r->art, StromLesung::Art::Nichts);
    EXPECT_EQ(
        ews_strom_umschlag_lesen("").error(),
        BackendError::protocol("Lauschen (Strom): unlesbarer Umschlag (kein Element im Dokument)"));
}

TEST(EwsAntworten, SoapFehlerUndStatus) {
    const std::string l = "Ordnerrollen (GetFolder)";
    // The status is judged before the body: 401 gives an authentication error even though the body
    // is empty, while 200 with the same body fails as unreadable.
    EXPECT_EQ(
        ews_soap_fault(l, 401, "").error(),
        BackendError::auth("Ordnerrollen (GetFolder): 401 — Der Server lehnt die Anmeldung ab.")
            .vor_dem_senden());
    EXPECT_EQ(ews_soap_fault(l, 200, "").error(),
              BackendError::protocol(
                  "Ordnerrollen (GetFolder): unlesbare Antwort (kein Element im Dokument)"));
    EXPECT_EQ(
        ews_soap_fault(l, 503, "").error().text(),
        "Der Server meldet einen Fehler (503): Ordnerrollen (GetFolder): Der Dienst ist gerade "
        "nicht erreichbar. Ohne SOAP-Rumpf antwortet nicht Exchange selbst, sondern die "
        "Web-Ebene davor — der EWS-Anwendungspool am Server oder ein Verteiler, der den Server "
        "gerade aus dem Verkehr nimmt. An Postfach und Anmeldung liegt es dann nicht. Der Rumpf "
        "der Antwort war leer.");
    // The parts are joined in a fixed order: the fault's own text, the detailed message, then line
    // and column.
    EXPECT_EQ(ews_soap_fault(l, 500, test::fixture("soap_fehler.xml")).error(),
              BackendError::server(500,
                                   "Ordnerrollen (GetFolder): Die Anforderung hat die "
                                   "Schemaüberprüfung nicht bestanden. — Das Element 'FindItem' "
                                   "ist ungültig.; Zeile 1, Spalte 523"));
    const std::string seite = "<html><body>" + std::string(300, 'x') + "</body></html>";
    // Runs of blanks in a foreign answer shrink to one, so the three between the words become a
    // single one in the quoted excerpt.
    EXPECT_EQ(ews_soap_fault(l, 404, "<p>Nicht   da</p>").error().message,
              "Ordnerrollen (GetFolder): Der Server weist die Anfrage ab, schickt aber keinen "
              "SOAP-Fehler mit. Er antwortete: <p>Nicht da</p>");
    const auto lang = ews_soap_fault(l, 502, seite).error().message;
    // The opening html and body tags take 12 characters, so 188 of the 300 x bring the excerpt to
    // 200 before the ellipsis.
    EXPECT_TRUE(lang.ends_with(std::string(188, 'x') + " …")) << lang;
}

TEST(EwsAntworten, DrosselungAlsSoapFehler) {
    const auto fehler = [](const std::string& code, const std::string& innen) {
        return ews_soap_fault("L", 500,
                              "<s:Envelope><s:Body><s:Fault><faultcode>" + code +
                                  "</faultcode><faultstring>busy</faultstring><detail>" + innen +
                                  "</detail></s:Fault></s:Body></s:Envelope>")
            .error();
    };
    // The Value element is left open on purpose; each caller appends its number and the closing
    // tags.
    const std::string wert = "<t:MessageXml><t:Value Name=\"BackOffMilliseconds\">";
    // Milliseconds are rounded up: 297749 becomes 298 seconds. The prefix before the colon in the
    // fault code does not matter.
    EXPECT_EQ(fehler("a:ErrorServerBusy", wert + "297749</t:Value></t:MessageXml>"),
              BackendError::rate_limited(298));
    // Blanks around the code are ignored, and an exact 1000 ms stays at 1 second.
    EXPECT_EQ(fehler(" ErrorServerBusy ", wert + "1000</t:Value></t:MessageXml>"),
              BackendError::rate_limited(1));
    // Without a usable number, whether absent or a word as in the next case, the back-off falls
    // back to 60 seconds.
    EXPECT_EQ(fehler("a:ErrorServerBusy", ""), BackendError::rate_limited(60));
    EXPECT_EQ(fehler("a:ErrorServerBusy", wert + "bald</t:Value></t:MessageXml>"),
              BackendError::rate_limited(60));
    // Another fault keeps its text; a back-off value alone does not make it throttling.
    EXPECT_EQ(fehler("a:ErrorInternalServerError", wert + "5000</t:Value></t:MessageXml>"),
              BackendError::server(500, "L: busy"));
    EXPECT_EQ(ews_soap_fault("L", 500, test::fixture("soap_beschaeftigt.xml")).error(),
              BackendError::rate_limited(120));
}

TEST(EwsAntworten, Antwortcodes) {
    // The parsed tree is dereferenced unchecked, so what callers pass in must keep the snippet
    // well formed.
    const auto pruefen = [](const std::string& code, const std::string& innen = "") {
        auto e =
            ews_xml_reader("<M ResponseClass=\"Error\"><MessageText>T</MessageText><ResponseCode>" +
                           code + "</ResponseCode>" + innen + "</M>");
        return ews_antwort_pruefen(*e, "L", "p@x");
    };
    const auto busy = [&](const std::string& ms) {
        return pruefen("ErrorServerBusy", "<MessageXml><Value Name=\"BackOffMilliseconds\">" + ms +
                                              "</Value></MessageXml>");
    };
    EXPECT_EQ(busy("1"), BackendError::rate_limited(1));
    EXPECT_EQ(busy("1000"), BackendError::rate_limited(1));
    EXPECT_EQ(busy("1001"), BackendError::rate_limited(2));
    // An explicit zero is respected and stays 0; only an unreadable or absent value turns into 60.
    EXPECT_EQ(busy("0"), BackendError::rate_limited(0));
    EXPECT_EQ(busy("x"), BackendError::rate_limited(60));
    EXPECT_EQ(pruefen("ErrorServerBusy"), BackendError::rate_limited(60));
    // The refusal is carried by a flag beside the text, so an expected value without it would not
    // compare equal.
    const auto verweigert = [](std::string text) {
        auto e = BackendError::server(200, std::move(text));
        e.zugriff_verweigert = true;
        return e;
    };
    EXPECT_EQ(pruefen("ErrorAccessDenied"),
              verweigert("L: Der Server verweigert den Zugriff auf p@x. Fehlt der Vollzugriff?"));
    EXPECT_EQ(pruefen("ErrorNonExistentMailbox"),
              verweigert("L: Unter p@x kennt der Server kein Postfach."));
    // Only the code says the mailbox is refused; a server's own words that read alike do not.
    const auto fremd = ews_antwort_pruefen(
        *ews_xml_reader("<M ResponseClass=\"Error\"><MessageText>Fehlt der Vollzugriff? Unter p@x "
                        "kennt der Server kein Postfach.</MessageText><ResponseCode>ErrorIrgendwas"
                        "</ResponseCode></M>"),
        "L", "p@x");
    EXPECT_EQ(fremd.kind, BackendError::Kind::Server);
    EXPECT_FALSE(fremd.zugriff_verweigert);
    EXPECT_EQ(pruefen("ErrorItemNotFound"), BackendError::not_found("L: ErrorItemNotFound"));
    // The status in the error comes from the response code here: an unavailable store counts as
    // 503, whereas an unknown code keeps 200.
    EXPECT_EQ(pruefen("ErrorMailboxStoreUnavailable"),
              BackendError::server(503, "L: ErrorMailboxStoreUnavailable — T"));
    EXPECT_EQ(pruefen("ErrorIrgendwas"), BackendError::server(200, "L: ErrorIrgendwas — T"));
}

// Of five entries two remain. The type must read exactly Delegate, so Archive and the lower-case
// spelling drop out, and so does an address that is blank after trimming. Addresses are
// lower-cased beyond ASCII, and a missing display name becomes an empty one.
TEST(EwsDiscovery, NurVertretungen) {
    const auto r = alternative_postfaecher_lesen(
        "<Autodiscover><Response><User><AlternativeMailbox><Type>Delegate</Type><DisplayName>Team"
        "</DisplayName><SmtpAddress> Team@Example.TEST </SmtpAddress></AlternativeMailbox>"
        "<AlternativeMailbox><Type>Archive</Type><SmtpAddress>a@x</SmtpAddress></"
        "AlternativeMailbox>"
        "<AlternativeMailbox><Type>delegate</Type><SmtpAddress>b@x</SmtpAddress></"
        "AlternativeMailbox>"
        "<AlternativeMailbox><Type>Delegate</Type><SmtpAddress>  "
        "</SmtpAddress></AlternativeMailbox>"
        "<AlternativeMailbox><Type>Delegate</Type><SmtpAddress>ÄRGER@x</SmtpAddress></"
        "AlternativeMailbox>"
        "</User></Response></Autodiscover>");
    EXPECT_EQ(r,
              (std::vector<Vertretungspostfach>{{"team@example.test", "Team"}, {"ärger@x", ""}}));
    // Unreadable text gives an empty list, not an error, so callers cannot tell it from an answer
    // without delegates.
    EXPECT_TRUE(alternative_postfaecher_lesen("kein xml").empty());
}

TEST(EwsSigniert, KennungenUndHuelle) {
    // The media type is compared without regard to case, blanks or parameters. The file name
    // ignores case too, but a leading blank makes it a different name.
    EXPECT_TRUE(ews_ist_signiert(" Multipart/Signed ; protocol=x", ""));
    EXPECT_TRUE(ews_ist_signiert("application/octet-stream", "SMIME.P7M"));
    EXPECT_FALSE(ews_ist_signiert("application/octet-stream", " smime.p7m"));
    // The id packs a prefix, the index and the Base64 form of the envelope's own id, so the
    // attachment can be found again without a lookup table.
    const auto id = ews_signierte_anhang_id(2, "AAMk=");
    auto k = ews_signierte_anhang_id_lesen(id);
    ASSERT_TRUE(k && *k);
    EXPECT_EQ((*k)->huelle, "AAMk=");
    EXPECT_EQ((*k)->index, 2u);
    // An id without the prefix belongs to an ordinary attachment: that is an empty success,
    // whereas a damaged id with the prefix is an error.
    EXPECT_EQ(ews_signierte_anhang_id_lesen("AAMk="), std::nullopt);
    // Covers a missing part, a negative index, a non-numeric index, an empty envelope id, and a
    // signed id nested in another.
    for (const std::string& falsch : std::vector<std::string>{
             "ews-signed-v1:2", "ews-signed-v1:-1:QQ==", "ews-signed-v1:a:QQ==", "ews-signed-v1:1:",
             "ews-signed-v1:1:" + ews_base64_schreiben(id)})
        EXPECT_EQ(ews_signierte_anhang_id_lesen(falsch).error(),
                  BackendError::protocol("Ungültige Kennung für einen signierten Anhang."))
            << falsch;
    EXPECT_TRUE(ews_signierte_anhang_id_lesen("ews-signed-v1:+1:QQ==").has_value());

    const std::string huelle =
        "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; "
        "boundary=\"G\"\r\n\r\n"
        "--G\r\nContent-Type: multipart/mixed; boundary=\"I\"\r\n\r\n"
        "--I\r\nContent-Type: text/html\r\n\r\n<p><img src=\"cid:bild@x\"></p>\r\n"
        "--I\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\nJVBERg==\r\n"
        "--I\r\nContent-Type: image/png\r\nContent-ID: <bild@x>\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\niVBO\r\n"
        "--I--\r\n--G\r\nContent-Type: application/pkcs7-signature; "
        "name=\"smime.p7s\"\r\n\r\nSIG\r\n--G--\r\n";
    std::optional<std::string> html = "<img src=\"cid:bild@x\">";
    // The HTML is changed in place: the image reference becomes a data URI. The image is then no
    // longer listed, nor is the signature, which leaves the PDF.
    auto liste = ews_signierte_anhaenge_auflisten("H", huelle, html);
    ASSERT_TRUE(liste) << liste.error().text();
    ASSERT_EQ(liste->size(), 1u);
    EXPECT_EQ((*liste)[0].filename, "a.pdf");
    // The size counts decoded bytes: eight Base64 characters with two padding signs give the 4
    // bytes of %PDF.
    EXPECT_EQ((*liste)[0].size, 4u);
    EXPECT_EQ(*html, "<img src=\"data:image/png;base64,iVBO\">");
    auto teil = ews_signierten_anhang_lesen(
        huelle, ews_signierte_anhang_id_lesen((*liste)[0].id).value()->index);
    ASSERT_TRUE(teil);
    EXPECT_EQ(std::string(teil->bytes.begin(), teil->bytes.end()), "%PDF");
    EXPECT_EQ(ews_signierten_anhang_lesen(huelle, 2).error(),
              BackendError::not_found("Anhang der signierten Nachricht"));
    EXPECT_EQ(
        ews_signierte_anhaenge_auflisten("H", "Content-Type: text/plain\r\n\r\nx", html).error(),
        BackendError::protocol("Diese signierte Nachrichtenhülle wird nicht unterstützt."));
}

TEST(EwsKerberos, NurHttpsOhneZugangsdaten) {
    // Both addresses are refused for their form alone, the first for its scheme and the second for
    // the user and password in it, so no server has to listen.
    const auto http = ews_http_klient();
    for (const char* url :
         {"http://localhost/EWS/Exchange.asmx", "https://u:p@localhost/EWS/Exchange.asmx"}) {
        auto r = ews_windows_login_post(http, url, "<x/>");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().art, EwsTransportFehler::Art::KeineAnmeldung);
        EXPECT_EQ(r.error().text,
                  "Windows-Anmeldung erfordert HTTPS ohne Zugangsdaten in der Adresse.");
    }
}

}  // namespace
}  // namespace kelvo::ews
