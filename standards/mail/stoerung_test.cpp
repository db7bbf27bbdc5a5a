// What Dovecot will not do: a scripted server with one fault per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <tuple>

#include "platform/testdata/testordner.hpp"
#include "platform/testdata/testprozess.hpp"
#include "platform/testdata/tls_zertifikat.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/imap/verbindung.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/imap_stoerer.hpp"

namespace kelvo::mail {
namespace {

// Runs the adapter or the bare client against a scripted server on the loopback address, where the
// mode picks the fault. The limits are cut to about a second so that a fault which shows only as a
// timeout does not hold up the run.
class Stoerung : public ::testing::Test {
  protected:
    // OpenSSL takes its trusted certificates from the file named by SSL_CERT_FILE, so the client
    // accepts the server's test certificate. The members are built before this body runs, so the
    // file name is known here.
    Stoerung() { umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string()); }

    // Each call gives a new adapter for the port of one scripted server. The SMTP entry only
    // completes the settings, as no test here sends a message.
    std::shared_ptr<ImapAdapter> adapter(std::uint16_t port, Sicherheit s = Sicherheit::tls) {
        Einstellungen e;
        e.imap = Mailserver{"127.0.0.1", port, s, "ich"};
        e.smtp = Mailserver{"127.0.0.1", 1, Sicherheit::tls, "ich"};
        Grenzen g;
        // These numbers come back in the tests: 1000 ms is named in the timeout text, and the 1500
        // ms are the least time a failed watch may take before it signals. Change them together
        // with those expectations.
        g.imap = std::chrono::milliseconds(1000);
        g.idle_ruhe = std::chrono::milliseconds(300);
        g.idle_gesamt = std::chrono::milliseconds(600);
        g.signal_fruehestens = std::chrono::milliseconds(1500);
        return *imap_adapter_neu("ich@kelvo.test", e, Geheimnisse{"pw", "pw", {}, {}}, ordner / "j",
                                 g);
    }
    // Lists the folders once and returns "ok" or the error as the user would see it. Each call
    // starts its own server and session. The second call in the streamed failure messages below
    // therefore runs the mode again, but only when the check has failed.
    std::string text_von(const std::string& modus, Sicherheit s = Sicherheit::tls) {
        // Declared before the adapter is made, so that the server outlives the session that talks
        // to it.
        test::ImapStoerer st(ordner.pfad(), zertifikat, modus);
        auto r = adapter(st.port(), s)->list_folders();
        return r ? "ok" : r.error().text();
    }
    // Fetches UID 1 of INBOX under validity 7 and returns "ok" or the error text. The adapter has
    // to exist first, because its fingerprint is part of the message id.
    std::string abruf(const std::string& modus) {
        test::ImapStoerer st(ordner.pfad(), zertifikat, modus);
        auto a = adapter(st.port());
        auto r =
            a->fetch_message({mailkennung_als_text(MailId{"INBOX", 7, 1, a->fingerabdruck()})});
        return r ? "ok" : r.error().text();
    }

    // The order of the three counts: the certificate is written into the folder and so needs it
    // first. On the way out they go in reverse, the environment before the files it points to.
    platform::test::Testordner ordner;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    platform::test::Umgebung umgebung;
};

// The text before the colon tells the kinds of error apart: "Netzwerkfehler" for I/O and a failed
// handshake, "Unerwartete Antwort des Anbieters" for what the server said wrong. A missing
// greeting and a passed limit have texts of their own.
TEST_F(Stoerung, OeffnenUndAntworten) {
    EXPECT_EQ(text_von("kein_gruss"),
              "IMAP antwortet nicht rechtzeitig: Vom Server kam kein IMAP-Gruß.");
    EXPECT_TRUE(text_von("muell").starts_with("Unerwartete Antwort des Anbieters: IMAP: parse: "))
        << text_von("muell");
    // Bytes that arrive behind the STARTTLS answer were sent before the encryption began. Taken as
    // answers from inside TLS they would pass clear text off as protected, so the opening ends.
    EXPECT_EQ(text_von("daten_nach_starttls", Sicherheit::starttls),
              "Netzwerkfehler: IMAP TLS: data after STARTTLS");
    // A refused STARTTLS ends the opening with the server's own words; the session does not go on
    // unencrypted.
    EXPECT_EQ(text_von("kein_starttls", Sicherheit::starttls),
              "Unerwartete Antwort des Anbieters: IMAP: no response: kein TLS hier");
    // It is the limit over the whole opening that ends this one; 1000 is the g.imap of the
    // fixture.
    EXPECT_EQ(text_von("endlos_ok"), "Zeitüberschreitung nach 1000 ms");
    // Implicit TLS against a plain listener: no fallback, and the port's encryption named.
    EXPECT_EQ(text_von("kein_starttls", Sicherheit::tls),
              "Netzwerkfehler: Dieser Port erwartet STARTTLS statt SSL/TLS. Üblich sind 993 für "
              "SSL/TLS und 143 für STARTTLS.");
}

// A failure before any command of the order went out says so: the outbox
// may then run a move again without doing it twice.
TEST_F(Stoerung, AuftragOhneSitzungKamNieAn) {
    // Moves one message and returns the failure. The call as a whole succeeds with one outcome per
    // mutation, and the failure sits in that outcome. An outcome of another kind makes std::get
    // throw, which fails the test as well.
    const auto verschieben = [&](std::uint16_t port) {
        auto a = adapter(port);
        const std::string id = mailkennung_als_text(MailId{"INBOX", 7, 1, a->fingerabdruck()});
        auto r = a->apply_mutation({core::mutation::Move{id, "Archiv"}});
        EXPECT_TRUE(r && r->size() == 1);
        return std::get<core::outcome::Failed>(r->at(0));
    };
    // Nothing listens on a free port, so the connection itself is refused.
    const auto zu = verschieben(platform::test::freier_port());
    EXPECT_EQ(zu.message,
              "Netzwerkfehler: Der Server nimmt keine Verbindung an (Connection refused)");
    EXPECT_TRUE(zu.nicht_angekommen);
    // Here the connection stands but the session never opens. No move was sent in this case
    // either, so the mark has to be set just the same.
    for (const char* modus : {"kein_gruss", "muell"}) {
        test::ImapStoerer st(ordner.pfad(), zertifikat, modus);
        EXPECT_TRUE(verschieben(st.port()).nicht_angekommen) << modus;
    }
}

// The limit applies to the literal that really arrives as well as to the size, and the user reads
// the same text for both. A connection that breaks off within the literal is a network error
// instead.
TEST_F(Stoerung, AbrufGrenzeUndAbbruch) {
    EXPECT_EQ(abruf("zu_gross"), "Diese Nachricht überschreitet die Abrufgrenze von 50 MiB.");
    EXPECT_EQ(abruf("luegt_groesse"), "Diese Nachricht überschreitet die Abrufgrenze von 50 MiB.");
    EXPECT_EQ(abruf("literal_abbruch"), "Netzwerkfehler: IMAP: connection lost");
}

// A row of ids answered out of order, with gaps and stray answers: each id
// gets its own message in the row's order, a gone one is skipped, and the
// first answer of an id is the one that counts.
TEST_F(Stoerung, ReiheInIhrerOrdnung) {
    // One request for several messages and what must come of it. A mode may appear in more than
    // one row with other UIDs.
    struct Fall {
        const char* modus;
        std::vector<std::uint32_t> uids;
        std::string erwartet;  // "uid:subject" per item, or the error
    };
    std::vector<std::uint32_t> rueckwaerts, ueber_grenze;
    std::string rueckwaerts_erwartet;
    // Counts down from 199 to 1 and builds the ids and the expected text side by side: "199:Nummer
    // 199 198:Nummer 198" and so on. The unsigned counter ends the loop on reaching 0.
    for (std::uint32_t u = 199; u >= 1; --u) {
        rueckwaerts.push_back(u);
        rueckwaerts_erwartet +=
            (u == 199 ? "" : " ") + std::to_string(u) + ":Nummer " + std::to_string(u);
    }
    for (std::uint32_t u = 1; u <= 300; ++u) ueber_grenze.push_back(u);
    // In {3, 1, 2, 3} the message 2 is gone, so three items come back, and 3 comes twice because
    // it was asked for twice. Asking for 2 alone gives an empty list, not an error.
    const std::vector<Fall> faelle{
        // Longer than one part of sizes: the later parts keep the row's order.
        {"reihe_lang", rueckwaerts, rueckwaerts_erwartet},
        // The refusal in a later part: the ids before it come, nothing of it is asked.
        {"reihe_lang", ueber_grenze, "Diese Nachricht überschreitet die Abrufgrenze von 50 MiB."},
        {"reihe_umgestellt", {3, 1, 2, 3}, "3:Nummer 3 1:Nummer 1 3:Nummer 3"},
        {"reihe_umgestellt", {2}, ""},
        {"reihe_erst_flags",
         {1, 2, 3},
         "Unerwartete Antwort des Anbieters: IMAP liefert keinen Nachrichteninhalt."},
    };
    for (const auto& fall : faelle) {
        test::ImapStoerer st(ordner.pfad(), zertifikat, fall.modus);
        auto a = adapter(st.port());
        std::vector<std::string> ids;
        for (const auto uid : fall.uids)
            ids.push_back(mailkennung_als_text(MailId{"INBOX", 7, uid, a->fingerabdruck()}));
        // The whole row goes out as one call, as its order and gaps only matter within one
        // request.
        auto r = a->fetch_message(ids);
        std::string ist;
        if (!r) {
            ist = r.error().text();
        } else {
            for (const auto& item : *r) {
                const auto& m = std::get<core::Message>(item);
                // The UID is taken from the id of the item and set beside its subject. If a
                // message were given the id of its neighbour, this would show as "3:Nummer 1".
                const auto id = mailkennung_lesen(m.id);
                ASSERT_TRUE(id.has_value());
                ist += (ist.empty() ? "" : " ") + std::to_string(id->uid) + ":" + m.subject;
            }
        }
        EXPECT_EQ(ist, fall.erwartet) << fall.modus;
    }
}

// A BODY[] literal above the limit stays unread: the connection closes, so
// its content is never taken for the answers to later commands.
TEST_F(Stoerung, ZuGrossesLiteralSchliesstDieVerbindung) {
    test::ImapStoerer st(ordner.pfad(), zertifikat, "luegt_groesse");
    // Uses the client without the adapter, since whether the connection is still open cannot be
    // seen from an adapter's error text. The limit is passed twice, as a point in time and as its
    // length of 5000 ms.
    auto v = imap::Verbindung::oeffnen(
        "127.0.0.1", st.port(), true, imap::Verbindung::Uhr::now() + std::chrono::seconds(5), 5000);
    ASSERT_TRUE(v.has_value());
    // Takes the greeting off the connection. Only then does the next answer belong to the command.
    ASSERT_TRUE((*v)->antwort().has_value());
    imap::Verbindung::Frist frist(**v, std::chrono::seconds(5));
    auto r = (*v)->ausfuehren(imap::Befehl("UID FETCH").roh("1").roh("(UID FLAGS BODY.PEEK[])"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, imap::Fehler::Kind::ZuGross);
    EXPECT_FALSE((*v)->offen());
    // A further command fails as lost instead of reading on in the unread literal.
    auto danach = (*v)->ausfuehren(imap::Befehl("CAPABILITY"));
    ASSERT_FALSE(danach.has_value());
    EXPECT_EQ(danach.error().kind, imap::Fehler::Kind::Verloren);
}

// A watch that fails while idle does not report an error: it yields one signal without a folder
// and then ends. The caller can then look for changes and watch again, and the wait before the
// signal keeps this from turning into a quick circle.
TEST_F(Stoerung, IdleFehlerSignalisierenNichtSofort) {
    for (const char* modus : {"idle_stumm", "idle_nein"}) {
        test::ImapStoerer st(ordner.pfad(), zertifikat, modus);
        // Taken before the login, so the measured time includes the opening of the session.
        const auto beginn = std::chrono::steady_clock::now();
        auto strom = adapter(st.port())->watch_changes("INBOX");
        ASSERT_TRUE(strom.has_value()) << strom.error().text();
        // Two layers: the outer value says that no error occurred, the inner one that there is a
        // signal and not the end of the stream.
        auto r = (*strom)->next({});
        ASSERT_TRUE(r.has_value() && r->has_value()) << modus;
        EXPECT_FALSE((*r)->folder) << modus;
        // No login loop: the empty signal comes no sooner than the set time.
        EXPECT_GE(std::chrono::steady_clock::now() - beginn, std::chrono::milliseconds(1500))
            << modus;
        // After that one signal the stream is over, which shows as a result without a value
        // inside.
        EXPECT_FALSE((*strom)->next({})->has_value());
    }
}

TEST_F(Stoerung, DoneOhneAntwort) {
    test::ImapStoerer st(ordner.pfad(), zertifikat, "done_stumm");
    auto strom = adapter(st.port())->watch_changes("INBOX");
    ASSERT_TRUE(strom.has_value());
    auto r = (*strom)->next({});
    ASSERT_TRUE(r.has_value() && r->has_value());
    // The signal names its folder, unlike the one after a failed idle: the change was seen, and a
    // missing answer to the end of the idle does not take it back.
    EXPECT_EQ((*r)->folder, "INBOX");
}

// The texts have no "IMAP: " in front because they come from the client itself; the prefix is
// added when its error becomes a BackendError.
TEST_F(Stoerung, ZeilenUndLiteraleHabenGrenzen) {
    for (auto [modus, grund] : {std::pair{"riesenzeile", "parse: response line too long"},
                                std::pair{"riesenliteral", "parse: literal too large"}}) {
        test::ImapStoerer st(ordner.pfad(), zertifikat, modus);
        imap::Lesegrenzen g;
        // Only the line limit is set, to 1 MiB. The literal is refused under the default limit.
        g.zeile = 1024 * 1024;
        auto v = imap::Verbindung::oeffnen("127.0.0.1", st.port(), true,
                                           imap::Verbindung::Uhr::now() + std::chrono::seconds(5),
                                           5000, g);
        ASSERT_TRUE(v.has_value());
        ASSERT_TRUE((*v)->antwort().has_value());
        auto r = (*v)->ausfuehren(imap::Befehl("CAPABILITY"));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().text(), grund);
    }
}

// The same two modes as above, but with limits under which the answers are accepted. What is
// checked is the time after: a session can stay open for long, so room taken for one big answer
// must not stay with it.
TEST_F(Stoerung, NachEinerLangenZeileBehaeltDieSitzungKeinenRaumDafuer) {
    for (const char* modus : {"riesenzeile", "riesenliteral"}) {
        test::ImapStoerer st(ordner.pfad(), zertifikat, modus);
        imap::Lesegrenzen g;
        // Raised to 4 MiB so that the literal refused above is read to its end.
        g.literal = 4 * 1024 * 1024;
        auto v = imap::Verbindung::oeffnen("127.0.0.1", st.port(), true,
                                           imap::Verbindung::Uhr::now() + std::chrono::seconds(30),
                                           30000, g);
        ASSERT_TRUE(v.has_value()) << modus;
        imap::Verbindung::Frist frist(**v, std::chrono::seconds(30));
        ASSERT_TRUE((*v)->antwort().has_value()) << modus;
        auto r = (*v)->ausfuehren(imap::Befehl("CAPABILITY"));
        ASSERT_TRUE(r.has_value()) << modus << ": " << r.error().text();
        // Compared after the command is finished; while the answer is being read the buffer may be
        // larger.
        EXPECT_LE((*v)->leseraum(), imap::kGehaltenerLeseraum) << modus;
    }
}

// The resident memory of this process in KiB, from Linux's /proc. substr(6) cuts off "VmRSS:", and
// stoul skips the blanks and stops at the unit behind the number. Without such a line the result
// is 0.
std::size_t rss_kib() {
    std::ifstream ein("/proc/self/status");
    std::string zeile;
    while (std::getline(ein, zeile)) {
        if (zeile.starts_with("VmRSS:")) return std::stoul(zeile.substr(6));
    }
    return 0;
}

TEST_F(Stoerung, EineAntwortUndEinBefehlHabenEinSpeicherbudget) {
    // Many literals in one response; many small responses to one command
    // (here with a small budget, the default holds more than a test should send).
    imap::Lesegrenzen klein;
    // 1 MiB for the answers to one command together, whereas the other mode runs into the budget
    // for a single response with the default limits.
    klein.befehl = 1024 * 1024;
    for (auto [modus, grenzen, grund] :
         {std::tuple{"viele_literale", imap::Lesegrenzen{}, "parse: response too large"},
          std::tuple{"flut", klein, "parse: responses too large"}}) {
        // Measured before the server and the connection exist, so the growth checked below covers
        // the whole exchange.
        const std::size_t vorher = rss_kib();
        test::ImapStoerer st(ordner.pfad(), zertifikat, modus);
        auto v = imap::Verbindung::oeffnen("127.0.0.1", st.port(), true,
                                           imap::Verbindung::Uhr::now() + std::chrono::seconds(30),
                                           30000, grenzen);
        ASSERT_TRUE(v.has_value());
        ASSERT_TRUE((*v)->antwort().has_value());
        auto r = (*v)->ausfuehren(imap::Befehl("CAPABILITY"));
        ASSERT_FALSE(r.has_value()) << modus;
        EXPECT_EQ(r.error().text(), grund);
        EXPECT_FALSE((*v)->offen()) << modus;
        // The reading is in KiB, so 200 * 1024 allows a growth of 200 MiB.
        EXPECT_LT(rss_kib(), vorher + 200 * 1024) << modus;
    }
}

// Nesting without a bound would cost the parser a level of depth for each bracket. Past its limit
// the answer is a parse error, first seen at the client and then through the adapter.
TEST_F(Stoerung, TiefeVerschachtelungSchliesstDieVerbindung) {
    test::ImapStoerer st(ordner.pfad(), zertifikat, "tief");
    auto v = imap::Verbindung::oeffnen(
        "127.0.0.1", st.port(), true, imap::Verbindung::Uhr::now() + std::chrono::seconds(5), 5000);
    ASSERT_TRUE(v.has_value());
    ASSERT_TRUE((*v)->antwort().has_value());
    auto r = (*v)->ausfuehren(imap::Befehl("LIST").quoted("").roh("*"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, imap::Fehler::Kind::Parse);
    // The rest of that answer cannot be trusted: the connection is gone.
    EXPECT_FALSE((*v)->offen());
    EXPECT_TRUE(text_von("tief").starts_with("Unerwartete Antwort des Anbieters: IMAP: parse: "))
        << text_von("tief");
}

// A folder name with a CR cannot be sent back in a command. The listing still succeeds and shows
// the folder as not selectable with zero counts, so one odd name does not cost the account its
// other folders.
TEST_F(Stoerung, OrdnerMitZeilenumbruchImNamenBremstDasKontoNicht) {
    test::ImapStoerer st(ordner.pfad(), zertifikat, "umbruch_ordner");
    auto a = adapter(st.port());
    ::testing::internal::CaptureStderr();
    auto liste = a->list_folders();
    const std::string fehlerausgabe = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(liste.has_value()) << liste.error().text();
    ASSERT_EQ(liste->size(), 2u);
    const core::Folder& inbox = (*liste)[0];
    const core::Folder& kaputt = (*liste)[1];
    // INBOX keeps its real count of 4, so the bad name did not disturb the folder beside it.
    EXPECT_EQ(inbox.id, "INBOX");
    EXPECT_EQ(inbox.total, 4u);
    EXPECT_EQ(inbox.extensions.at("imap.selectable"), "true");
    EXPECT_EQ(kaputt.id, "a\rb");
    EXPECT_EQ(kaputt.total, 0u);
    EXPECT_EQ(kaputt.unread, 0u);
    EXPECT_EQ(kaputt.extensions.at("imap.selectable"), "false");
    // One line, the name's control characters written out.
    EXPECT_EQ(std::count(fehlerausgabe.begin(), fehlerausgabe.end(), '\n'), 1) << fehlerausgabe;
    EXPECT_NE(fehlerausgabe.find("a\\rb"), std::string::npos) << fehlerausgabe;
    // The same adapter goes on working after the warning.
    auto sync = a->sync_folder("INBOX", {});
    EXPECT_TRUE(sync.has_value()) << sync.error().text();
    // The pass steps through every listed folder: this one holds nothing.
    auto leer = a->sync_folder("a\rb", {});
    ASSERT_TRUE(leer.has_value()) << leer.error().text();
    // No changes together with a new baseline: the folder counts as read in full and empty, not as
    // failed.
    EXPECT_TRUE(leer->changes.empty());
    EXPECT_TRUE(leer->reset_baseline);
}

// A line break in an argument would end the command early and turn the rest into a command of its
// own. The check refuses the name at its first such character, the CR. The mode is one in which
// watching INBOX succeeds, so the error comes from the name.
TEST_F(Stoerung, ZeilenumbruchImArgumentWirdNichtGesendet) {
    test::ImapStoerer st(ordner.pfad(), zertifikat, "done_stumm");
    auto r = adapter(st.port())->watch_changes("IN\r\nBOX");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "Unerwartete Antwort des Anbieters: IMAP: validate: CR");
}

TEST_F(Stoerung, DoppeltGelisteterOrdnerZaehltEinmal) {
    test::ImapStoerer st(ordner.pfad(), zertifikat, "seltsame_ordner");
    ::testing::internal::CaptureStderr();
    auto liste = adapter(st.port())->list_folders();
    const std::string fehlerausgabe = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(liste.has_value()) << liste.error().text();
    std::vector<std::string> ids;
    // Collects the ids in the order they were returned, as that order is part of what is checked.
    for (const auto& f : *liste) ids.push_back(f.id);
    // The first entry holds, in the server's order; one warning for all.
    EXPECT_EQ(ids, (std::vector<std::string>{"INBOX", "Doppelt", "Kaputt&Jjo", "Kaputt&AAB-",
                                             "Kaputt&2D3-"}));
    EXPECT_EQ(liste->at(0).role, core::FolderRole::inbox);
    const std::string warnung = "IMAP listet Ordner mehrfach; jeweils der erste Eintrag gilt.\n";
    EXPECT_NE(fehlerausgabe.find(warnung), std::string::npos) << fehlerausgabe;
    // The first and the last place where the warning is found are the same, so it is there exactly
    // once.
    EXPECT_EQ(fehlerausgabe.find(warnung), fehlerausgabe.rfind(warnung)) << fehlerausgabe;
}

// IMAP writes characters outside ASCII in folder names as modified UTF-7 between "&" and "-".
// "Kaputt&Jjo" already lacks the closing "-". Such a name is shown undecoded and stays usable
// instead of failing the whole list.
TEST_F(Stoerung, UngueltigerOrdnernameTrifftNurDiesenOrdner) {
    test::ImapStoerer st(ordner.pfad(), zertifikat, "seltsame_ordner");
    // Kept for the whole test, because the folders listed here are synced through the same adapter
    // below.
    auto a = adapter(st.port());
    ::testing::internal::CaptureStderr();
    auto liste = a->list_folders();
    const std::string fehlerausgabe = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(liste.has_value()) << liste.error().text();
    struct Fall {
        const char* id;
        const char* name;
    };
    // The raw name stays the id; what does not decode shows as written, so
    // that the three stay apart.
    for (const Fall& f : {Fall{"Kaputt&Jjo", "Kaputt&Jjo"}, Fall{"Kaputt&AAB-", "Kaputt&AAB-"},
                          Fall{"Kaputt&2D3-", "Kaputt&2D3-"}}) {
        // Looked up by id and not by place, so the test does not depend on the order of the list.
        const auto it =
            std::find_if(liste->begin(), liste->end(), [&](const auto& o) { return o.id == f.id; });
        ASSERT_NE(it, liste->end()) << f.id;
        EXPECT_EQ(it->name, f.name) << f.id;
        EXPECT_EQ(it->extensions.at("imap.selectable"), "true") << f.id;
        // The warning has to name each of the three folders in quotes, so that it can be told
        // which one is meant.
        EXPECT_NE(fehlerausgabe.find(std::string("\"") + f.id + "\""), std::string::npos)
            << fehlerausgabe;
        // Sent back as it came, the folder syncs like any other.
        auto sync = a->sync_folder(f.id, {});
        ASSERT_TRUE(sync.has_value()) << f.id << ": " << sync.error().text();
        EXPECT_TRUE(sync->changes.empty());
    }
}

// A search without a match is a normal result: the sync succeeds with no changes and sets a new
// baseline. A blank at the end of the answer must not be read as the start of a further number.
TEST_F(Stoerung, SucheOhneTrefferMitLeerzeichenAmEnde) {
    test::ImapStoerer st(ordner.pfad(), zertifikat, "seltsame_ordner");
    auto a = adapter(st.port());
    auto sync = a->sync_folder("INBOX", {});
    ASSERT_TRUE(sync.has_value()) << sync.error().text();
    EXPECT_TRUE(sync->changes.empty());
    EXPECT_TRUE(sync->reset_baseline);
}

TEST_F(Stoerung, RiesigesCopyuidErledigtDasVerschieben) {
    // 360 KB per set naming four billion UIDs: walked, not expanded; it does
    // not match the one UID moved, so the move is done without a new id.
    test::ImapStoerer st(ordner.pfad(), zertifikat, "copyuid_riesig");
    auto a = adapter(st.port());
    const std::string id = mailkennung_als_text(MailId{"INBOX", 7, 1, a->fingerabdruck()});
    auto r = a->apply_mutation({core::mutation::Move{id, "Archiv"}});
    ASSERT_TRUE(r.has_value()) << r.error().text();
    ASSERT_EQ(r->size(), 1u);
    // A null pointer means that the move was reported as failed, and only then is the message in
    // the next line read from the other kind of outcome.
    const auto* fertig = std::get_if<core::outcome::Done>(&r->at(0));
    ASSERT_NE(fertig, nullptr) << std::get<core::outcome::Failed>(r->at(0)).message;
    // Done without a new id is the right result here. The message has already been moved, so a
    // failure would invite a second move of it.
    EXPECT_FALSE(fertig->new_id);
}

}  // namespace
}  // namespace kelvo::mail
