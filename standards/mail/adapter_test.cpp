/*
 * Runs the adapter against a real Dovecot and an SMTP sink, both supplied by the fixture. The
 * tests check what the caller gets back and, through the servers' logs, which commands were sent,
 * so a needless search, fetch or second connection fails a test even when the result is right.
 * Where a test calls adapter() matters: calls on one adapter can share its resting session and
 * kept sync state, while a fresh adapter starts without them.
 */
#include "standards/mail/adapter.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "core/sha256.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::Postfach;
using test::testnachricht;

using test::zaehlen;

// Adds nothing to the fixture but the name of the test group; the servers, the mailbox user, the
// folder for files and the adapter() and einstellungen() helpers come from Postfach.
class Hauptweg : public Postfach {};

// Lists the folders once per encryption, each time with a new adapter, so the log checked at the
// end covers exactly two listings.
TEST_F(Hauptweg, AnmeldenUndOrdnerListen) {
    for (Sicherheit s : {Sicherheit::tls, Sicherheit::starttls}) {
        auto ordner = adapter(einstellungen(s))->list_folders();
        ASSERT_TRUE(ordner.has_value()) << ordner.error().text();
        std::map<std::string, core::FolderRole> rollen;
        for (const auto& f : *ordner) rollen[f.id] = f.role;
        EXPECT_EQ(rollen["INBOX"], core::FolderRole::inbox);
        EXPECT_EQ(rollen["Sent"], core::FolderRole::sent);
        EXPECT_EQ(rollen["Drafts"], core::FolderRole::drafts);
        EXPECT_EQ(rollen["Trash"], core::FolderRole::trash);
        EXPECT_EQ(rollen["Junk"], core::FolderRole::junk);
    }
    const auto befehle = dovecot.befehle(benutzer);
    // Dovecot offers LIST-STATUS: the counts come with each listing.
    EXPECT_EQ(zaehlen(befehle, "STATUS"), 2u);
    // Two matches here and two for STATUS in general mean that no listing sent an extra STATUS
    // command for a single folder.
    EXPECT_EQ(zaehlen(befehle, "RETURN (STATUS (MESSAGES UNSEEN"), 2u);
    for (const auto& z : befehle)
        EXPECT_EQ(z.find("imap-"), std::string::npos) << "Kennwort im rawlog";
}

TEST_F(Hauptweg, AnmeldefehlerUndTls) {
    auto e = einstellungen();
    // The SMTP password is a mere filler: imap_adapter_neu refuses an empty one, and the test has
    // to get as far as the IMAP sign-in with its wrong password.
    auto falsch = imap_adapter_neu("absender@kelvo.test", e, Geheimnisse{"falsch", "x", {}, {}},
                                   ordner / "j");
    auto r = (*falsch)->list_folders();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error().text(),
        "Anmeldung erforderlich: IMAP-Anmeldung abgelehnt. Benutzername und Kennwort prüfen.");

    // The user and password are right this time and only the host name differs, so the failure has
    // to come from the TLS step. Just the start of the text is compared, which leaves the detail
    // after the prefix open.
    e.imap.host = "localhost";
    auto name = adapter(e)->list_folders();
    ASSERT_FALSE(name.has_value());
    EXPECT_TRUE(name.error().text().starts_with("Netzwerkfehler: IMAP TLS: "))
        << name.error().text();
}

// The wrong port or encryption is named in German: what answers there, and
// which encryption the port expects.
TEST_F(Hauptweg, FalscherPortOderVerschluesselungAufDeutsch) {
    // The leading space joins this hint to the sentence before it; all three expected texts end
    // with it.
    constexpr std::string_view kPorts = " Üblich sind 993 für SSL/TLS und 143 für STARTTLS.";
    struct Fall {
        const char* name;
        std::uint16_t port;
        Sicherheit sicherheit;
        std::string text;
    };
    // The first two cases swap the ports of the same Dovecot, so each port is met with the
    // encryption of the other. The third reaches a server that does answer, but speaks SMTP.
    const Fall faelle[] = {
        {"SSL/TLS on the STARTTLS port", dovecot.starttls_port(), Sicherheit::tls,
         "Netzwerkfehler: Dieser Port erwartet STARTTLS statt SSL/TLS." + std::string(kPorts)},
        {"STARTTLS on the SSL/TLS port", dovecot.tls_port(), Sicherheit::starttls,
         "Netzwerkfehler: Vom Server kam kein IMAP-Gruß: dieser Port erwartet wohl SSL/TLS statt "
         "STARTTLS." +
             std::string(kPorts)},
        {"an SMTP server on the IMAP port", senke.starttls_port(), Sicherheit::starttls,
         "Unerwartete Antwort des Anbieters: Auf diesem Port meldet sich kein IMAP-Server." +
             std::string(kPorts)},
    };
    for (const auto& f : faelle) {
        auto e = einstellungen();
        e.imap.port = f.port;
        e.imap.sicherheit = f.sicherheit;
        auto r = adapter(e)->list_folders();
        ASSERT_FALSE(r.has_value()) << f.name;
        EXPECT_EQ(r.error().text(), f.text) << f.name;
    }
}

// Follows one adapter through a first sync in pages, a sync after a flag change and a fetch. Each
// sync passes on the state the one before it returned; without that, the listing would start over.
TEST_F(Hauptweg, AbgleichInDreiSchrittenUndAbruf) {
    std::vector<std::string> nachrichten;
    for (int i = 1; i <= 250; ++i)
        nachrichten.push_back(
            testnachricht("Nr " + std::to_string(i), "m" + std::to_string(i) + "@kelvo.test"));
    dovecot.einlegen(benutzer, nachrichten);
    auto a = adapter();
    std::optional<std::string> stand;
    std::vector<std::size_t> groessen;
    std::vector<bool> mehr, reset;
    std::vector<std::string> ids;
    std::size_t befehle_vorher = 0;
    for (int lauf = 0; lauf < 3; ++lauf) {
        // Marks the end of the first run in the command log, so that the checks below see only
        // what the second and third runs sent.
        if (lauf == 1) befehle_vorher = dovecot.befehle(benutzer).size();
        auto b = a->sync_folder("INBOX", core::SyncAnfrage{std::nullopt, stand});
        ASSERT_TRUE(b.has_value()) << b.error().text();
        groessen.push_back(b->changes.size());
        mehr.push_back(b->has_more);
        reset.push_back(b->reset_baseline);
        // std::get throws for any other kind of change, so this also checks that the first listing
        // consists of upserts alone.
        for (const auto& c : b->changes) ids.push_back(std::get<core::change::Upsert>(c).id);
        stand = b->new_state;
    }
    // 250 messages in pages of up to 100 give 100, 100 and 50. Only the last page reports that
    // nothing more follows, and only the first one resets the baseline.
    EXPECT_EQ(groessen, (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(mehr, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(reset, (std::vector<bool>{true, false, false}));
    const auto befehle = dovecot.befehle(benutzer);
    const std::vector<std::string> spaeter(
        befehle.begin() + static_cast<std::ptrdiff_t>(befehle_vorher), befehle.end());
    // The first run has already searched and fetched for the whole listing. The later pages come
    // from the state this adapter kept for its token, which is why all runs must use the same
    // adapter.
    EXPECT_EQ(zaehlen(spaeter, "UID SEARCH"), 0u);
    EXPECT_EQ(zaehlen(spaeter, "UID FETCH"), 0u);

    // A foreign flag change gives the new flags under the same id; nothing else changed.
    dovecot.doveadm("flags add -u " + benutzer + " '\\Flagged' mailbox INBOX uid 7");
    auto b = a->sync_folder("INBOX", core::SyncAnfrage{std::nullopt, stand});
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(b->changes.size(), 1u);
    const auto& f = std::get<core::change::Flags>(b->changes[0]);
    // Index 6 is the seventh id reported, so this also expects the listing to be in ascending UID
    // order.
    EXPECT_EQ(f.id, ids[6]);
    EXPECT_TRUE(f.is_flagged);
    EXPECT_FALSE(f.is_read);

    // Fetch leaves \Seen unset.
    auto items = a->fetch_message({ids[0], ids[6]});
    ASSERT_TRUE(items.has_value()) << items.error().text();
    ASSERT_EQ(items->size(), 2u);
    // Results follow the order of the requested ids, so the second item belongs to ids[6], the
    // message flagged above.
    const auto& m = std::get<core::Message>((*items)[1]);
    EXPECT_EQ(m.subject, "Nr 7");
    EXPECT_TRUE(m.is_flagged);
    EXPECT_FALSE(m.is_read);
    EXPECT_EQ(m.body_text, "Hallo.\r\n");
    // Asks the server itself, over the whole folder: an empty result means that neither the syncs
    // nor the fetch marked a message as read.
    EXPECT_EQ(dovecot.doveadm("search -u " + benutzer + " mailbox INBOX SEEN"), "");
}

TEST_F(Hauptweg, AbgleichAbEinemZeitpunkt) {
    EXPECT_EQ(imap_suchkriterium_seit(std::nullopt), "ALL");
    constexpr std::int64_t maerz = 1709251200000;  // 2024-03-01T00:00:00Z
    EXPECT_EQ(imap_suchkriterium_seit(maerz), "SINCE 01-Mar-2024");
    dovecot.einlegen(benutzer, {testnachricht("alt", "a@k"), testnachricht("neu", "n@k")});
    // INTERNALDATE of a maildir message is its file's time.
    std::vector<std::filesystem::path> dateien;
    for (const auto& e :
         std::filesystem::directory_iterator(dovecot.heim(benutzer) / "Maildir" / "cur"))
        dateien.push_back(e.path());
    // The directory is read in no fixed order. Sorting by path lets the first file stand for the
    // message stored first, which the UID check at the end relies on.
    std::sort(dateien.begin(), dateien.end());
    ASSERT_EQ(dateien.size(), 2u);
    const auto setzen = [](const std::filesystem::path& p, std::int64_t ms) {
        const timespec t[2] = {{static_cast<time_t>(ms / 1000), 0},
                               {static_cast<time_t>(ms / 1000), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    };
    // 86,400,000 ms is one day, so the first message falls on 29 February 2024, just outside the
    // range. The second lies 1,800,000 ms, or 30 minutes, after midnight on 1 March and is inside
    // it.
    setzen(dateien[0], maerz - 86'400'000);
    setzen(dateien[1], maerz + 1'800'000);
    auto b = adapter()->sync_folder("INBOX", core::SyncAnfrage{maerz, std::nullopt});
    ASSERT_TRUE(b.has_value()) << b.error().text();
    ASSERT_EQ(b->changes.size(), 1u);
    // UID 2 is the message stored second, so it was the older one that was left out.
    EXPECT_EQ(mailkennung_lesen(std::get<core::change::Upsert>(b->changes[0]).id)->uid, 2u);
    EXPECT_EQ(zaehlen(dovecot.befehle(benutzer), "UID SEARCH SINCE 01-Mar-2024"), 1u);
}

// An id another session reported (a second provider of the account, such as
// a watcher's) is fetched by a session that still has its folder selected
// from before the message came: the server shows it that session only after
// a NOOP or the like.
TEST_F(Hauptweg, AbrufNeuerPostAufSitzungMitAlterAuswahl) {
    dovecot.einlegen(benutzer, {testnachricht("Alt", "alt@kelvo.test")});
    struct Fall {
        const char* name;
        bool vorher_abgerufen;  // the folder was selected by a fetch, not a sync
    };
    for (const Fall f : {Fall{"after a sync", false}, Fall{"after a fetch", true}}) {
        SCOPED_TRACE(f.name);
        // This adapter must live through the whole case: its resting session is the one with INBOX
        // selected before the new message arrives.
        auto a = adapter();
        auto erste = a->sync_folder("INBOX", {});
        ASSERT_TRUE(erste.has_value()) << erste.error().text();
        if (f.vorher_abgerufen) {
            auto alt = a->fetch_message({std::get<core::change::Upsert>(erste->changes.at(0)).id});
            ASSERT_TRUE(alt.has_value()) << alt.error().text();
            ASSERT_EQ(alt->size(), 1u);
        }
        dovecot.ablegen(benutzer, "INBOX",
                        testnachricht(std::string("Neu ") + f.name, "neu@kelvo.test"));
        // A second adapter continues from the first one's state and so reports just the new
        // message. Syncing with the first adapter instead would show its own session the message
        // and leave nothing to test.
        auto b = adapter()->sync_folder("INBOX", {std::nullopt, erste->new_state});
        ASSERT_TRUE(b.has_value()) << b.error().text();
        ASSERT_EQ(b->changes.size(), 1u);
        auto items = a->fetch_message({std::get<core::change::Upsert>(b->changes[0]).id});
        ASSERT_TRUE(items.has_value()) << items.error().text();
        // An id the server does not show is skipped without an error, so success alone proves
        // little; the count shows that the message was really found after asking again.
        ASSERT_EQ(items->size(), 1u);
        EXPECT_EQ(std::get<core::Message>((*items)[0]).subject, std::string("Neu ") + f.name);
    }
}

// Nothing above the fetch limit is transferred: the size request alone decides.
TEST_F(Hauptweg, UeberDerAbrufgrenzeNurDieGroesse) {
    std::string gross = testnachricht("gross", "g@kelvo.test");
    // One byte above the limit of 52,428,800, the smallest size that is refused, since a message
    // of exactly the limit still passes.
    gross.append(52'428'801 - gross.size(), 'x');
    dovecot.einlegen(benutzer, {gross});
    auto a = adapter();
    const std::string id =
        std::get<core::change::Upsert>(a->sync_folder("INBOX", {})->changes.at(0)).id;
    auto r = a->fetch_message({id});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "Diese Nachricht überschreitet die Abrufgrenze von 50 MiB.");
    EXPECT_EQ(zaehlen(dovecot.befehle(benutzer), "BODY.PEEK[]"), 0u);
    // The log covers the sync as well, so the single size request is the one made by the fetch.
    EXPECT_EQ(zaehlen(dovecot.befehle(benutzer), "RFC822.SIZE"), 1u);
}

// Sends one message and checks each trace it leaves: the delivery, the copy in Sent and the
// journal entry. It then sends the same mutation again to show that the journal prevents a second
// delivery.
TEST_F(Hauptweg, SendenMitKopieInGesendet) {
    auto a = adapter();
    const std::string roh =
        "From: Absender <absender@kelvo.test>\r\nTo: a@kelvo.test\r\nCc: b@kelvo.test\r\n"
        "Bcc: geheim@kelvo.test\r\nSubject: Versand\r\nMessage-ID: "
        "<versand-1@kelvo.test>\r\n\r\nText\r\n";
    const core::Mutation send =
        core::mutation::Send{"token-1", std::vector<std::uint8_t>(roh.begin(), roh.end())};
    auto r = a->apply_mutation({send});
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(std::holds_alternative<core::outcome::Done>((*r)[0]))
        << std::get<core::outcome::Failed>((*r)[0]).message;

    const auto data = senke.eintraege("data");
    ASSERT_EQ(data.size(), 1u);
    // The Bcc address has to be among the envelope recipients, or that person would get no mail.
    EXPECT_EQ(data[0]["an"], nlohmann::json({"a@kelvo.test", "b@kelvo.test", "geheim@kelvo.test"}));
    const std::string gesendet = data[0]["daten"].get<std::string>();
    for (const auto& e : senke.eintraege("ehlo")) EXPECT_EQ(e["name"], "[127.0.0.1]");
    for (const auto& e : senke.eintraege("auth")) EXPECT_EQ(e["mechanismus"], "PLAIN");

    const std::string kopie = dovecot.doveadm("fetch -u " + benutzer + " 'flags hdr' mailbox Sent");
    EXPECT_NE(kopie.find("\\Seen"), std::string::npos) << kopie;
    // The sender's own copy keeps the Bcc line, as the only place where the hidden recipient can
    // still be looked up.
    EXPECT_NE(kopie.find("Bcc: geheim@kelvo.test"), std::string::npos) << kopie;

    std::string schluessel = "absender@kelvo.test";
    // The journal file is named by the SHA-256 of account, NUL byte and token. The NUL is pushed
    // on its own because appending a string literal stops at the first one.
    schluessel.push_back('\0');
    schluessel += "token-1";
    std::ifstream journal(ordner / "versandjournal" / core::sha256_hex(schluessel));
    std::string inhalt((std::istreambuf_iterator<char>(journal)), {});
    // The entry holds the digest of the message as handed in, Bcc line included, so a repeat can
    // be matched by its bytes as well as its token.
    EXPECT_EQ(inhalt, "done:" + core::sha256_hex(roh));

    // Again: success, and no connection anywhere.
    const auto befehle = dovecot.befehle(benutzer).size();
    auto nochmal = a->apply_mutation({send});
    ASSERT_TRUE(std::holds_alternative<core::outcome::Done>((*nochmal)[0]));
    // Both EHLOs belong to the first send; the repeat is answered from the journal and adds
    // neither an EHLO nor an IMAP command.
    EXPECT_EQ(senke.eintraege("ehlo").size(), 2u);
    EXPECT_EQ(dovecot.befehle(benutzer).size(), befehle);
}

}  // namespace
}  // namespace kelvo::mail
