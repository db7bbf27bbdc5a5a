/*
 * Pins the text forms of the mail code against fixed strings: mailbox names, flags, category
 * keywords, trash names, message identifiers, the kept sync state and the server fingerprint. The
 * tests share no data; each builds its own input and also covers what must be refused. The state
 * test alone runs as a chain, feeding the text written by one step into the next until no change
 * waits.
 */
#include "standards/mail/namen.hpp"

#include <gtest/gtest.h>

#include "standards/mail/einstellungen.hpp"
#include "standards/mail/mailkennung.hpp"

namespace kelvo::mail {
namespace {

TEST(Ordnernamen, Utf7InBeideRichtungen) {
    // The ampersand opens a coded run, so a plain one is written "&-". A tab is ASCII but not
    // printable and is coded too. U+1F600 lies outside 16 bits and goes in as the surrogate pair
    // D83D DE00, which gives "2D3eAA". The slash between two umlauts ends the run and stays
    // readable.
    const std::pair<const char*, const char*> paare[] = {
        {"Entwürfe", "Entw&APw-rfe"},
        {"Gelöschte Elemente", "Gel&APY-schte Elemente"},
        {"A&B", "A&-B"},
        {"ä/ö", "&AOQ-/&APY-"},
        {"Müll", "M&APw-ll"},
        {"~", "~"},
        {"\t", "&AAk-"},
        {"Ordner \U0001F600", "Ordner &2D3eAA-"}};
    for (auto [text, name] : paare) {
        EXPECT_EQ(imap_utf7_kodieren(text), name);
        EXPECT_EQ(imap_utf7_dekodieren(name).value(), text);
    }
    // In order: two runs without the closing "-", a "=" that the alphabet lacks, 24 bits that make
    // one UTF-16 unit and eight bits too many, and the high surrogate D83D without its partner.
    for (const char* schlecht : {"A&B", "&APw", "&AP=-", "&AAAA-", "&2D0-"}) {
        auto r = imap_utf7_dekodieren(schlecht);
        ASSERT_FALSE(r.has_value()) << schlecht;
        EXPECT_EQ(r.error().text(),
                  "Unerwartete Antwort des Anbieters: Ungültiger IMAP-Ordnername.");
    }
}

// What does not decode shows as written, bytes that are no UTF-8 as "\xNN":
// broken names stay apart and readable.
TEST(Ordnernamen, AnzeigeUnlesbarerNamen) {
    // "&AAB-" and "&2D3-" end in leftover bits that are not zero. The name with raw bytes is split
    // into two literals because "\xDF" followed directly by "e" would be read as one longer hex
    // escape. A U+FFFD that is really in the name passes unchanged.
    const struct {
        const char* roh;
        const char* anzeige;
    } faelle[] = {
        {"Entw&APw-rfe", "Entwürfe"},
        {"Kaputt&Jjo", "Kaputt&Jjo"},
        {"Kaputt&AAB-", "Kaputt&AAB-"},
        {"Kaputt&2D3-x", "Kaputt&2D3-x"},
        {"Gr\xFC\xDF"
         "e",
         "Gr\\xFC\\xDFe"},
        {"Grüße", "Grüße"},
        {"Ersatz\uFFFD", "Ersatz\uFFFD"},
    };
    for (const auto& f : faelle) EXPECT_EQ(imap_utf7_anzeigen(f.roh), f.anzeige) << f.roh;
}

TEST(Ordnerrollen, TabelleUndEinstellungen) {
    Einstellungen e;
    struct Fall {
        const char* name;
        std::vector<std::string> attribute;
        core::FolderRole rolle;
    };
    // The row with "Papierkorb" and \Sent shows that an attribute beats the usual name. The rows
    // below INBOX show that a path gets no role from its last part.
    const Fall faelle[] = {
        {"Sent Items", {}, core::FolderRole::sent},
        {"SENT", {}, core::FolderRole::sent},
        {"Gesendete Elemente", {}, core::FolderRole::sent},
        {"Archiv", {}, core::FolderRole::archive},
        {"INBOX", {}, core::FolderRole::inbox},
        {"Spam", {"\\Junk"}, core::FolderRole::junk},
        {"Papierkorb", {"\\Sent"}, core::FolderRole::sent},
        {"Notizen", {"\\HasNoChildren"}, core::FolderRole::other},
        {"INBOX/Gesendet", {}, core::FolderRole::other},
        {"INBOX/Entwürfe", {}, core::FolderRole::other},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(ordnerrolle_bestimmen(f.name, attribute_klein(f.attribute), e), f.rolle)
            << f.name;
    }
    e.gesendet = "Outbox";
    // "Outbox" has its role from the setting alone, and the setting is compared with its case:
    // "outbox" stays `other`.
    EXPECT_EQ(ordnerrolle_bestimmen("Outbox", {}, e), core::FolderRole::sent);
    EXPECT_EQ(ordnerrolle_bestimmen("outbox", {}, e), core::FolderRole::other);
    EXPECT_EQ(attribute_klein({"\\Noselect", "\\HasChildren"}),
              (std::vector<std::string>{"noselect", "\\haschildren"}));
}

TEST(Flags, SyncUndKategorien) {
    EXPECT_EQ(sync_flags_sammeln({"\\Seen", "\\Recent", "Kelvo-Um90"}),
              (std::vector<std::string>{"\\Seen", "Kelvo-Um90"}));
    // The prefix is matched with its case, so "kelvo-Um90" is no category.
    EXPECT_EQ(kategorie_schluesselwoerter({{"\\Seen", "\\Recent", "Kelvo-Um90", "kelvo-Um90"}}),
              (std::vector<std::string>{"Kelvo-Um90"}));
    // The seven bytes of "Wichtig" would need padding in base64; the keyword leaves it off.
    EXPECT_EQ(kategorie_als_schluesselwort({"Wichtig", "Rot"}),
              (std::vector<std::string>{"Kelvo-V2ljaHRpZw", "Kelvo-Um90"}));
}

TEST(Papierkorbnamen, ErsterFreierKandidat) {
    std::vector<core::Folder> ordner(1);
    ordner[0].id = "Trash.Projekte (entfernt)";
    // The taken first candidate is followed by number 2; there is no "(entfernt 1)".
    EXPECT_EQ(papierkorb_name_finden("Trash.Projekte", ordner), "Trash.Projekte (entfernt 2)");
    EXPECT_EQ(papierkorb_name_finden("Trash.Alt", ordner), "Trash.Alt (entfernt)");
    // Numbers 2 to 1000 and the unnumbered name from above use up all 1000 candidates.
    for (int n = 2; n <= 1000; ++n)
        ordner.emplace_back().id = "Trash.Projekte (entfernt " + std::to_string(n) + ")";
    EXPECT_FALSE(papierkorb_name_finden("Trash.Projekte", ordner));
}

TEST(Mailkennung, TextformUndLesen) {
    const MailId id{"INBOX", 1, 42, "ab"};
    // The literal is needed beside the round trip below, which would still pass if writer and
    // reader changed together.
    EXPECT_EQ(mailkennung_als_text(id),
              "eyJmb2xkZXIiOiJJTkJPWCIsInZhbGlkaXR5IjoxLCJ1aWQiOjQyLCJzZXJ2ZXIiOiJhYiJ9");
    EXPECT_EQ(mailkennung_lesen(mailkennung_als_text(id)).value(), id);
    EXPECT_EQ(mailkennung_als_text(MailId{"INBOX", 5, 7, "ab"}),
              "eyJmb2xkZXIiOiJJTkJPWCIsInZhbGlkaXR5Ijo1LCJ1aWQiOjcsInNlcnZlciI6ImFiIn0");
    // Padding and the two characters that base64url replaces are refused, so one identifier has no
    // second spelling through them.
    for (const std::string& schlecht : {mailkennung_als_text(id) + "=", std::string("a+b"),
                                        std::string("a/b"), std::string("")}) {
        auto r = mailkennung_lesen(schlecht);
        ASSERT_FALSE(r.has_value()) << schlecht;
        EXPECT_EQ(r.error().text(), "Ungültige Objektkennung.");
    }
}

TEST(Stand, HundertJeSchrittRestWartet) {
    std::vector<core::Change> changes;
    for (int i = 0; i < 250; ++i)
        changes.push_back(core::change::Upsert{std::to_string(i), std::nullopt});
    Stand s;
    s.validity = 5;
    // Set out of order on purpose: the text below lists UID 3 before 10 and numbers the flag sets
    // in that order, so set 0 is the one with \Seen.
    s.flags_setzen(10, {});
    s.flags_setzen(3, {"\\Seen"});
    s.server = "ab";
    auto b = stand_abschliessen(s, changes, true);
    EXPECT_EQ(b.changes.size(), 100u);
    EXPECT_TRUE(b.has_more);
    auto gelesen = stand_lesen(b.new_state);
    ASSERT_TRUE(gelesen.has_value());
    EXPECT_EQ(gelesen->pending.size(), 150u);
    EXPECT_TRUE(b.new_state.starts_with(
        R"({"validity":5,"flagtexte":["\\Seen"],"flagsaetze":[[0],[]],"uidsaetze":"3:0;10:1","server":"ab","pending":[{"Upsert":{"id":"100","item":null}})"))
        << b.new_state;
    // The sync takes the waiting changes out and hands them out again.
    auto wartend = std::move(gelesen->pending);
    // A moved-from vector has no promised content; clearing it makes sure the state goes in with
    // nothing waiting.
    gelesen->pending.clear();
    auto zwei = stand_abschliessen(*gelesen, std::move(wartend), false);
    EXPECT_EQ(zwei.changes.size(), 100u);
    EXPECT_TRUE(zwei.has_more);
    auto dritter = stand_lesen(zwei.new_state).value();
    wartend = std::move(dritter.pending);
    dritter.pending.clear();
    auto drei = stand_abschliessen(dritter, std::move(wartend), false);
    EXPECT_EQ(drei.changes.size(), 50u);
    EXPECT_FALSE(drei.has_more);
    // Exactly 100 changes fill one step and leave nothing waiting.
    EXPECT_EQ(stand_abschliessen(
                  Stand{}, std::vector<core::Change>(changes.begin(), changes.begin() + 100), false)
                  .has_more,
              false);
    // A state with `flags` as an object is read even without a server; one without flags, or with
    // a key that is no UID, is not.
    EXPECT_TRUE(stand_lesen(R"({"validity":1,"flags":{}})").has_value());
    EXPECT_FALSE(stand_lesen(R"({"validity":1})").has_value());
    EXPECT_FALSE(stand_lesen(R"({"validity":1,"flags":{"x":[]}})").has_value());
}

TEST(Fingerabdruck, HostGrossKleinGleichPortNicht) {
    const Mailserver a{"IMAP.Example.ORG", 993, Sicherheit::tls, "ich"};
    Mailserver b = a;
    b.host = "imap.example.org";
    EXPECT_EQ(server_fingerabdruck("k", a), server_fingerabdruck("k", b));
    b.port = 143;
    EXPECT_NE(server_fingerabdruck("k", a), server_fingerabdruck("k", b));
    EXPECT_EQ(server_fingerabdruck("k", a).size(), 64u);
}

}  // namespace
}  // namespace kelvo::mail
