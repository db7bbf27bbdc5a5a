// The folder sync against Dovecot: the token after each call, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <utility>

#include "standards/mail/adapter.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/ausgeschrieben.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;

class Abgleichtext : public test::Postfach {
  protected:
    using test::Postfach::Postfach;
    std::uint32_t validity() {
        const std::string s =
            dovecot.doveadm("mailbox status -u " + benutzer + " uidvalidity INBOX");
        return static_cast<std::uint32_t>(std::stoul(s.substr(s.find('=') + 1)));
    }
    std::uint64_t modseq(const std::string& ordner_name = "INBOX") {
        const std::string s = dovecot.doveadm("mailbox status -u " + benutzer + " highestmodseq '" +
                                              ordner_name + "'");
        return std::stoull(s.substr(s.find('=') + 1));
    }
    // `anzahl` messages in INBOX (Message-IDs `<vorsilbe><n>@kelvo.test`), each
    // with the keywords `<wort>0` to `<wort><k-1>`.
    void mit_schlagworten(int anzahl, int k, const std::string& wort, const std::string& vorsilbe) {
        std::vector<std::string> nachrichten;
        for (int i = 1; i <= anzahl; ++i)
            nachrichten.push_back(testnachricht("Nr " + std::to_string(i),
                                                vorsilbe + std::to_string(i) + "@kelvo.test"));
        dovecot.einlegen(benutzer, nachrichten);
        std::string alle;
        for (int j = 0; j < k; ++j) alle += (j > 0 ? " " : "") + wort + std::to_string(j);
        dovecot.doveadm("flags add -u " + benutzer + " '" + alle +
                        "' mailbox INBOX uid 1:" + std::to_string(anzahl));
    }
};

TEST_F(Abgleichtext, TokenJeSchritt) {
    std::vector<std::string> nachrichten;
    for (int i = 1; i <= 205; ++i)
        nachrichten.push_back(
            testnachricht("Nr " + std::to_string(i), "t" + std::to_string(i) + "@kelvo.test"));
    dovecot.einlegen(benutzer, nachrichten);
    dovecot.doveadm("flags add -u " + benutzer + " '\\Seen' mailbox INBOX uid 1:3");
    dovecot.doveadm("flags add -u " + benutzer + " '$Forwarded \\Answered' mailbox INBOX uid 4");
    auto a = adapter();
    const std::uint32_t V = validity();
    std::map<std::uint32_t, std::string> flags;
    for (std::uint32_t uid = 1; uid <= 205; ++uid) flags[uid] = "[]";
    for (std::uint32_t uid = 1; uid <= 3; ++uid) flags[uid] = R"(["\\Seen"])";
    flags[4] = R"(["$Forwarded","\\Answered"])";
    const auto id = [&](std::uint32_t uid) { return kennung_fuer(*a, "INBOX", V, uid); };
    std::uint64_t m = modseq();
    // `vorgemerkt` as written now; `wartend` the changes spelled out, as
    // tokens were written before.
    const auto text = [&](const std::string& vorgemerkt, const std::string& wartend = "") {
        std::string t = "{\"validity\":" + std::to_string(V) + ",\"modseq\":" + std::to_string(m) +
                        ",\"flags\":{";
        for (const auto& [uid, f] : flags)
            t += (uid == flags.begin()->first ? "\"" : ",\"") + std::to_string(uid) + "\":" + f;
        t += "},\"server\":\"" + a->fingerabdruck() + "\",\"pending\":[" + wartend + "]}";
        if (!wartend.empty()) return t;
        // Spelled out per UID as tokens were written before; written now
        // with each set of flags once.
        auto gelesen = stand_lesen(t);
        if (!gelesen) return t;
        t = stand_als_text(*gelesen);
        if (!vorgemerkt.empty()) t.insert(t.size() - 1, ",\"vorgemerkt\":\"" + vorgemerkt + "\"");
        return t;
    };
    const auto upserts = [&](std::uint32_t von, std::uint32_t bis) {
        std::string t;
        for (std::uint32_t uid = von; uid <= bis; ++uid) {
            t += (t.empty() ? "" : ",") + std::string(R"({"Upsert":{"id":")") + id(uid) +
                 R"(","item":null}})";
        }
        return t;
    };

    auto b = a->sync_folder("INBOX", {});
    ASSERT_TRUE(b.has_value()) << b.error().text();
    EXPECT_EQ(b->new_state, text("n101:205"));
    const std::string erster = b->new_state;
    b = a->sync_folder("INBOX", {std::nullopt, b->new_state});
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->new_state, text("n201:205"));
    const std::string zweiter = b->new_state;
    b = a->sync_folder("INBOX", {std::nullopt, b->new_state});
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->new_state, text(""));
    EXPECT_FALSE(b->has_more);
    const std::string dritter = b->new_state;

    // A flag set, one message gone, one new.
    dovecot.doveadm("flags add -u " + benutzer + " '\\Flagged' mailbox INBOX uid 7");
    dovecot.doveadm("expunge -u " + benutzer + " mailbox INBOX uid 9");
    ablegen("INBOX", testnachricht("neu", "neu@kelvo.test"));
    const std::uint64_t m_vorher = std::exchange(m, modseq());
    b = a->sync_folder("INBOX", {std::nullopt, dritter});
    ASSERT_TRUE(b.has_value());
    flags[7] = R"(["\\Flagged"])";
    flags.erase(9);
    flags[206] = "[]";
    EXPECT_EQ(b->new_state, text(""));
    ASSERT_EQ(b->changes.size(), 3u);
    // The re-flagged message comes as its flags alone, the new one to be fetched.
    EXPECT_EQ(
        b->changes[0],
        core::Change(core::change::Flags{
            id(7), false, true, core::Antwortstatus::keine, {}, {{"imap.flags", "\\Flagged"}}}));
    EXPECT_EQ(b->changes[1], core::Change(core::change::Upsert{id(206), std::nullopt}));
    EXPECT_EQ(b->changes[2], core::Change(core::change::Delete{id(9)}));

    // Tokens of earlier calls are read afresh by another adapter and carry on,
    // the mail that came since their listing first; the modseq stays theirs.
    auto andere = adapter();
    m = m_vorher;
    // The new mail goes out alone, then the listing's rest.
    b = andere->sync_folder("INBOX", {std::nullopt, zweiter});
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(b->changes.size(), 1u);
    EXPECT_EQ(b->changes[0], core::Change(core::change::Upsert{id(206), std::nullopt}));
    flags = {};
    for (std::uint32_t uid = 1; uid <= 206; ++uid) flags[uid] = "[]";
    for (std::uint32_t uid = 1; uid <= 3; ++uid) flags[uid] = R"(["\\Seen"])";
    flags[4] = R"(["$Forwarded","\\Answered"])";
    EXPECT_EQ(b->new_state, text("n201:205"));
    b = andere->sync_folder("INBOX", {std::nullopt, b->new_state});
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(b->changes.size(), 5u);
    EXPECT_EQ(b->changes[0], core::Change(core::change::Upsert{id(201), std::nullopt}));
    EXPECT_EQ(b->new_state, text(""));
    b = andere->sync_folder("INBOX", {std::nullopt, erster});
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->changes,
              std::vector<core::Change>{core::Change(core::change::Upsert{id(206), std::nullopt})});
    EXPECT_EQ(b->new_state, text("n101:205"));

    // A token of an earlier build, its waiting changes spelled out with
    // their ids: the same changes in the same order, then the token of now.
    b = adapter()->sync_folder("INBOX", {std::nullopt, text("", upserts(101, 205))});
    ASSERT_TRUE(b.has_value());
    ASSERT_EQ(b->changes.size(), 100u);
    EXPECT_EQ(b->changes.front(), core::Change(core::change::Upsert{id(101), std::nullopt}));
    EXPECT_EQ(b->changes.back(), core::Change(core::change::Upsert{id(200), std::nullopt}));
    // Written as now, the rest still spelled out.
    EXPECT_EQ(b->new_state, stand_als_text(*stand_lesen(text("", upserts(201, 205)))));
    EXPECT_TRUE(b->has_more);
    b = adapter()->sync_folder("INBOX", {std::nullopt, b->new_state});
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->changes.size(), 5u);
    EXPECT_EQ(b->new_state, text(""));
    EXPECT_FALSE(b->has_more);
}

// Many keywords in a few sets: a pass reports the same flag changes, new and
// gone messages from the token written now as from the one written before,
// with the modseq (changes since) and without it (the full comparison).
TEST_F(Abgleichtext, VieleSchlagwoerterAlterUndNeuerStand) {
    mit_schlagworten(120, 20, "$Stichwort", "s");
    dovecot.doveadm("flags remove -u " + benutzer +
                    " '$Stichwort0 $Stichwort1' mailbox INBOX uid 1:40");
    dovecot.doveadm("flags add -u " + benutzer + " '\\Seen' mailbox INBOX uid 30:90");
    auto a = adapter();
    const std::uint32_t V = validity();
    core::SyncAnfrage anfrage;
    for (;;) {
        auto b = a->sync_folder("INBOX", anfrage);
        ASSERT_TRUE(b.has_value()) << b.error().text();
        anfrage.stand = b->new_state;
        if (!b->has_more) break;
    }
    auto stand = stand_lesen(*anfrage.stand);
    ASSERT_TRUE(stand.has_value());
    EXPECT_EQ(stand->saetze.anzahl(), 4u);
    EXPECT_EQ(stand->flags_von(35).size(), 19u);

    dovecot.doveadm("flags remove -u " + benutzer + " '$Stichwort5' mailbox INBOX uid 10:12");
    dovecot.doveadm("flags add -u " + benutzer + " '\\Flagged' mailbox INBOX uid 100");
    dovecot.doveadm("expunge -u " + benutzer + " mailbox INBOX uid 30:31");
    ablegen("INBOX", testnachricht("neu", "neu@kelvo.test"));

    Stand ohne_modseq = *stand;
    ohne_modseq.modseq = 0;
    const std::pair<const char*, std::string> tokens[] = {
        {"jetzt", *anfrage.stand},
        {"vorher", test::ausgeschrieben(*stand)},
        {"jetzt ohne modseq", stand_als_text(ohne_modseq)},
        {"vorher ohne modseq", test::ausgeschrieben(ohne_modseq)},
    };
    const auto id = [&](std::uint32_t uid) { return kennung_fuer(*a, "INBOX", V, uid); };
    for (const auto& [name, token] : tokens) {
        SCOPED_TRACE(name);
        auto b = adapter()->sync_folder("INBOX", {std::nullopt, token});
        ASSERT_TRUE(b.has_value()) << b.error().text();
        EXPECT_FALSE(b->has_more);
        std::map<std::string, std::string> gesehen;
        for (const auto& c : b->changes) {
            if (const auto* f = std::get_if<core::change::Flags>(&c)) {
                gesehen[f->id] = "flags " + f->extensions.at("imap.flags");
            } else if (const auto* u = std::get_if<core::change::Upsert>(&c)) {
                gesehen[u->id] = "neu";
            } else if (const auto* d = std::get_if<core::change::Delete>(&c)) {
                gesehen[d->id] = "weg";
            }
        }
        // The flag text as the change carries it: sorted, joined by spaces.
        const auto flagtext = [](bool ohne5, const char* dazu) {
            std::vector<std::string> teile;
            if (*dazu != 0) teile.emplace_back(dazu);
            for (int k = ohne5 ? 2 : 0; k < 20; ++k)
                if (!ohne5 || k != 5) teile.push_back("$Stichwort" + std::to_string(k));
            std::sort(teile.begin(), teile.end());
            std::string t = "flags";
            for (const auto& x : teile) t += " " + x;
            return t;
        };
        const std::map<std::string, std::string> erwartet = {
            {id(10), flagtext(true, "")},
            {id(11), flagtext(true, "")},
            {id(12), flagtext(true, "")},
            {id(100), flagtext(false, "\\Flagged")},
            {id(30), "weg"},
            {id(31), "weg"},
            {id(121), "neu"},
        };
        EXPECT_EQ(gesehen, erwartet);
        auto danach = stand_lesen(b->new_state);
        ASSERT_TRUE(danach.has_value());
        EXPECT_EQ(danach->flags.size(), 119u);
        EXPECT_EQ(danach->saetze.anzahl(), 7u);
    }
}

// The commands the user's sessions sent that contain `teil` and none of `ohne`.
std::size_t gesendet(const std::vector<std::string>& befehle, std::string_view teil,
                     std::string_view ohne = {}) {
    return static_cast<std::size_t>(std::ranges::count_if(befehle, [&](const std::string& z) {
        return z.find(teil) != std::string::npos &&
               (ohne.empty() || z.find(ohne) == std::string::npos);
    }));
}

// A token as builds without the folder's modseq wrote it.
std::string ohne_modseq(const std::string& token) {
    return std::regex_replace(token, std::regex(R"(,"modseq":[0-9]+)"), "");
}

// The modseq a token holds.
std::uint64_t modseq_im(const std::string& token) {
    std::smatch m;
    if (!std::regex_search(token, m, std::regex(R"("modseq":([0-9]+))"))) return 0;
    return std::stoull(m[1].str());
}

// Fifty keywords on every message: the flags come in several commands, the
// first of few UIDs, the next as many as the answers' length allows. Every
// message goes out once and in order, and flag changes on either side of
// where one command ended are found, with and without the modseq.
TEST_F(Abgleichtext, VieleSchlagwoerterInMehrerenAbrufen) {
    mit_schlagworten(3000, 50, "$Schlagwort", "v");
    const auto flags = [&](const std::string& was, const std::string& uids) {
        dovecot.doveadm("flags " + was + " -u " + benutzer + " mailbox INBOX uid " + uids);
    };
    flags("add '\\Seen'", "1500:3000");
    auto a = adapter();
    const std::uint32_t V = validity();
    const auto id = [&](std::uint32_t uid) { return kennung_fuer(*a, "INBOX", V, uid); };
    const auto vorher = dovecot.befehle(benutzer);
    core::SyncAnfrage anfrage;
    std::uint32_t naechste = 1;
    for (;;) {
        auto b = a->sync_folder("INBOX", anfrage);
        ASSERT_TRUE(b.has_value()) << b.error().text();
        for (const auto& c : b->changes)
            ASSERT_EQ(c, core::Change(core::change::Upsert{id(naechste++), std::nullopt}));
        anfrage.stand = b->new_state;
        if (!b->has_more) break;
    }
    EXPECT_EQ(naechste, 3001u);
    EXPECT_GT(gesendet(dovecot.befehle(benutzer), "UID FETCH") - gesendet(vorher, "UID FETCH"), 2u);
    auto stand = stand_lesen(*anfrage.stand);
    ASSERT_TRUE(stand.has_value());
    EXPECT_EQ(stand->flags.size(), 3000u);
    EXPECT_EQ(stand->flags_von(1).size(), 50u);
    EXPECT_EQ(stand->flags_von(3000).size(), 51u);

    // Where the first command (500 UIDs) ended, and at the folder's end.
    flags("remove '$Schlagwort7'", "499:502");
    flags("add '\\Flagged'", "3000");
    const std::pair<const char*, std::string> tokens[] = {
        {"mit modseq", *anfrage.stand}, {"ohne modseq", ohne_modseq(*anfrage.stand)}};
    for (const auto& [name, token] : tokens) {
        SCOPED_TRACE(name);
        auto b = adapter()->sync_folder("INBOX", {std::nullopt, token});
        ASSERT_TRUE(b.has_value()) << b.error().text();
        std::vector<std::string> geaendert;
        for (const auto& c : b->changes) {
            const auto* f = std::get_if<core::change::Flags>(&c);
            ASSERT_NE(f, nullptr);
            geaendert.push_back(f->id);
        }
        EXPECT_EQ(geaendert,
                  (std::vector<std::string>{id(499), id(500), id(501), id(502), id(3000)}));
        EXPECT_FALSE(b->has_more);
    }
}

// What the sync engine does per folder: pages of changes, the messages of
// each page fetched right after it.
struct Durchgang {
    std::vector<std::string> betreffe;
    std::vector<std::string> staende;
};

void ordner_durchgehen(ImapAdapter& a, const std::string& ordner, Durchgang& d,
                       const std::function<void()>& nach_erster_seite = {}) {
    std::optional<std::string> stand;
    for (int seite = 0;; ++seite) {
        auto b = a.sync_folder(ordner, {std::nullopt, stand});
        ASSERT_TRUE(b.has_value()) << b.error().text();
        std::vector<std::string> ids;
        for (const auto& c : b->changes) ids.push_back(std::get<core::change::Upsert>(c).id);
        auto items = a.fetch_message(ids);
        ASSERT_TRUE(items.has_value()) << items.error().text();
        for (const auto& i : *items) d.betreffe.push_back(std::get<core::Message>(i).subject);
        d.staende.push_back(b->new_state);
        stand = b->new_state;
        if (seite == 0 && nach_erster_seite) nach_erster_seite();
        if (!b->has_more) break;
    }
}

TEST_F(Abgleichtext, EineAnmeldungFuerFuenfOrdner) {
    for (int o = 1; o <= 5; ++o) {
        std::vector<std::string> nachrichten;
        for (int i = 1; i <= 200; ++i) {
            nachrichten.push_back(
                testnachricht("O" + std::to_string(o) + " Nr " + std::to_string(i),
                              "f" + std::to_string(o) + "-" + std::to_string(i) + "@k"));
        }
        dovecot.einlegen(benutzer, nachrichten, "", "Ordner" + std::to_string(o));
    }
    auto a = adapter();
    Durchgang d;
    for (int o = 1; o <= 5; ++o) ordner_durchgehen(*a, "Ordner" + std::to_string(o), d);
    EXPECT_EQ(d.betreffe.size(), 1000u);
    EXPECT_EQ(d.betreffe.front(), "O1 Nr 1");
    EXPECT_EQ(d.betreffe.back(), "O5 Nr 200");
    EXPECT_EQ(anmeldungen(), 1u);
    EXPECT_EQ(test::zaehlen(dovecot.befehle(benutzer), " LOGOUT"), 0u);
}

// A pass lists the folders and then syncs them on the same session. A
// session at rest with a folder selected is not used for a listing (no
// STATUS of the selected folder); the listing signs in on its own then.
TEST_F(Abgleichtext, OrdnerlisteUndAbgleichAufEinerSitzung) {
    dovecot.einlegen(benutzer, {testnachricht("Eins", "l1@k")});
    auto a = adapter();
    auto liste = a->list_folders();
    ASSERT_TRUE(liste) << liste.error().text();
    Durchgang d;
    ordner_durchgehen(*a, "INBOX", d);
    EXPECT_EQ(anmeldungen(), 1u);
    EXPECT_EQ(d.betreffe, std::vector<std::string>{"Eins"});

    auto wieder = a->list_folders();
    ASSERT_TRUE(wieder) << wieder.error().text();
    // The server lists in an order of its own.
    const auto namen = [](const std::vector<core::Folder>& l) {
        std::vector<std::string> n;
        for (const auto& f : l) n.push_back(f.id);
        std::ranges::sort(n);
        return n;
    };
    EXPECT_EQ(namen(*wieder), namen(*liste));
    EXPECT_EQ(anmeldungen(), 2u);
    ordner_durchgehen(*a, "INBOX", d);
    EXPECT_EQ(anmeldungen(), 2u);
    for (const auto& e :
         std::filesystem::directory_iterator(ordner.pfad() / "dovecot" / "rawlog" / benutzer)) {
        if (e.path().extension() != ".in") continue;
        std::ifstream ein(e.path());
        bool gewaehlt = false;
        for (std::string zeile; std::getline(ein, zeile);) {
            if (zeile.find(" SELECT ") != std::string::npos) gewaehlt = true;
            EXPECT_FALSE(gewaehlt && zeile.find(" STATUS ") != std::string::npos)
                << e.path() << ": " << zeile;
        }
    }
}

// A call that finds the session at rest taken by another thread (a pass's page reads while a
// watcher's look handed to the pass asks) signs in once: its session then rests beside the
// other, and the calls of the rounds after it find one at rest. Before, one of the two was
// logged out each time, and each such call signed in and selected the folder anew (a quarter
// of a second in a folder of 100,000 mails).
TEST_F(Abgleichtext, DieSitzungNebenDerGenommenenRuht) {
    dovecot.einlegen(benutzer, {testnachricht("Eins", "n1@k")});
    auto a = adapter();
    auto erste = a->sync_folder("INBOX", {});
    ASSERT_TRUE(erste) << erste.error().text();
    for (int runde = 0; runde < 3; ++runde) {
        std::promise<void> genommen;
        std::promise<void> fertig;
        std::thread halter([&] {
            auto r = a->vorrat().sitzung_nehmen();
            genommen.set_value();
            fertig.get_future().wait();
            a->vorrat().sitzung_ablegen(std::move(r));
        });
        genommen.get_future().wait();
        dovecot.ablegen(benutzer, "INBOX",
                        testnachricht("Neu", "n" + std::to_string(runde) + "x@k"));
        auto b = a->sync_folder("INBOX", {std::nullopt, erste->new_state});
        fertig.set_value();
        halter.join();
        ASSERT_TRUE(b) << b.error().text();
        EXPECT_FALSE(b->changes.empty()) << "Runde " << runde;
    }
    EXPECT_EQ(anmeldungen(), 2u);

    // A listing's new session takes the place of both (a server process from before it may
    // have outlived a restart of the server), but the one at rest with INBOX selected goes on
    // with it where the new process lists INBOX under the UIDVALIDITY it selected: the new one
    // rests beside it, the older one beside is gone.
    auto liste = a->list_folders();
    ASSERT_TRUE(liste) << liste.error().text();
    EXPECT_EQ(anmeldungen(), 3u);
    auto gehalten = a->vorrat().sitzung_nehmen();
    ASSERT_TRUE(gehalten.s);
    EXPECT_TRUE(gehalten.gewaehlt && gehalten.liste && gehalten.liste->ordner == "INBOX");
    auto daneben = a->vorrat().sitzung_nehmen();
    ASSERT_TRUE(daneben.s);
    EXPECT_FALSE(daneben.gewaehlt);
    EXPECT_FALSE(a->vorrat().sitzung_nehmen().s) << "eine Sitzung von vor der Liste ruht noch";
}

// The server drops the resting session: the next call signs in again and the
// pass ends as it would have without the drop.
TEST_F(Abgleichtext, VerloreneSitzungWirdErsetzt) {
    std::vector<std::string> nachrichten;
    for (int i = 1; i <= 250; ++i)
        nachrichten.push_back(
            testnachricht("Nr " + std::to_string(i), "v" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, nachrichten);
    Durchgang gestoert;
    ordner_durchgehen(*adapter(), "INBOX", gestoert, [&] { dovecot.rauswerfen(benutzer); });
    EXPECT_EQ(anmeldungen(), 2u);
    Durchgang ruhig;
    ordner_durchgehen(*adapter(), "INBOX", ruhig);
    EXPECT_EQ(gestoert.betreffe, ruhig.betreffe);
    EXPECT_EQ(gestoert.staende, ruhig.staende);
    EXPECT_EQ(gestoert.betreffe.size(), 250u);
}

// The session a check's listing left at rest serves the sync of the adapter
// built after it; one the server dropped meanwhile is replaced, and an
// adapter of another user or password signs in on its own.
TEST_F(Abgleichtext, GepruefteSitzungDientDemNaechstenAdapter) {
    dovecot.einlegen(benutzer, {testnachricht("Eins", "u1@k")});
    const std::string zweiter = "zweit-" + benutzer;
    dovecot.benutzer_anlegen(zweiter, kennwort);
    const struct {
        const char* fall;
        bool rauswerfen;
        std::string imap_benutzer;
        std::string imap_kennwort;
        std::optional<std::size_t> betreffe;  // none: the sync fails
        std::size_t anmeldungen;              // of the checked user, the listing's included
    } faelle[] = {
        {"gleich", false, benutzer, kennwort, 1, 1},
        {"vom Server getrennt", true, benutzer, kennwort, 1, 2},
        // Its own INBOX is empty: the checked user's session was not used.
        {"anderer Benutzer", false, zweiter, kennwort, 0, 1},
        {"anderes Kennwort", false, benutzer, kennwort + "-alt", std::nullopt, 1},
    };
    for (const auto& f : faelle) {
        auto geprueft = adapter();
        ASSERT_TRUE(geprueft->list_folders()) << f.fall;
        // The listing's own.
        const std::size_t vorher = anmeldungen() - 1;
        if (f.rauswerfen) dovecot.rauswerfen(benutzer);
        auto e = einstellungen();
        e.imap.benutzer = f.imap_benutzer;
        ImapAdapter neu("absender@kelvo.test", e,
                        Geheimnisse{f.imap_kennwort, "smtp-geheim", {}, {}},
                        ordner / "versandjournal", Grenzen{}, geprueft->dav());
        neu.sitzung_uebernehmen(*geprueft);
        geprueft.reset();
        if (f.betreffe) {
            Durchgang d;
            ordner_durchgehen(neu, "INBOX", d);
            EXPECT_EQ(d.betreffe.size(), *f.betreffe) << f.fall;
        } else {
            EXPECT_FALSE(neu.sync_folder("INBOX", {})) << f.fall;
        }
        EXPECT_EQ(anmeldungen() - vorher, f.anmeldungen) << f.fall;
    }
}

// A page that only hands out waiting changes reuses the folder the resting
// session has selected. When the folder is deleted, or deleted and made anew
// (a new UIDVALIDITY), between two pages, that page answers what a call on a
// session of its own answers.
TEST_F(Abgleichtext, OrdnerZwischenZweiSeitenErneuert) {
    struct Fall {
        const char* name;
        bool neu_anlegen;
    };
    for (const Fall& fall : {Fall{"geloescht", false}, Fall{"neu angelegt", true}}) {
        SCOPED_TRACE(fall.name);
        const std::string ordner = std::string("Erneuert") + (fall.neu_anlegen ? "N" : "G");
        std::vector<std::string> nachrichten;
        for (int i = 1; i <= 150; ++i)
            nachrichten.push_back(
                testnachricht("E " + std::to_string(i), ordner + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, nachrichten, "", ordner);
        auto a = adapter();
        auto erste = a->sync_folder(ordner, {std::nullopt, std::nullopt});
        ASSERT_TRUE(erste.has_value()) << erste.error().text();
        ASSERT_TRUE(erste->has_more);
        dovecot.doveadm("mailbox delete -u " + benutzer + " " + ordner);
        if (fall.neu_anlegen)
            dovecot.einlegen(benutzer,
                             std::vector<std::string>(nachrichten.begin(), nachrichten.begin() + 3),
                             "", ordner);
        auto eigene = adapter()->sync_folder(ordner, {std::nullopt, erste->new_state});
        auto weiter = a->sync_folder(ordner, {std::nullopt, erste->new_state});
        ASSERT_EQ(eigene.has_value(), weiter.has_value())
            << (eigene ? eigene->new_state.substr(0, 40) : eigene.error().text()) << " | "
            << (weiter ? weiter->new_state.substr(0, 40) : weiter.error().text());
        if (!eigene) {
            // Dovecot ends a refusal with its own timing, "(0.001 + 0.000 secs).".
            const auto ohne_zeiten = [](const std::string& t) {
                return std::regex_replace(t, std::regex(R"( \([0-9.+ ]+ secs\)\.$)"), "");
            };
            EXPECT_EQ(ohne_zeiten(eigene.error().text()), ohne_zeiten(weiter.error().text()));
            continue;
        }
        EXPECT_EQ(eigene->new_state, weiter->new_state);
        EXPECT_EQ(eigene->changes, weiter->changes);
        EXPECT_TRUE(weiter->reset_baseline);
    }
}

// Between two passes the server changes the folder. The pass from a token
// with the folder's modseq finds what the full comparison from the same
// token without it finds (the form older builds stored), token and changes
// alike; it asks only for what changed since, never for every message's
// flags, and makes a UID SEARCH only when messages went.
TEST_F(Abgleichtext, SeitModseqWieVollerVergleich) {
    struct Fall {
        const char* name;
        std::function<void(const std::string&)> aendern;
        std::size_t aenderungen;
        bool suche;
        // What the token lacks of the folder (a message it never heard of).
        std::function<std::string(std::string)> token = [](std::string t) { return t; };
    };
    const auto doveadm = [&](const std::string& befehl, const std::string& o, const char* uid) {
        dovecot.doveadm(befehl + " -u " + benutzer + " mailbox '" + o + "' uid " + uid);
    };
    const Fall faelle[] = {
        {"nichts", [](const std::string&) {}, 0, false},
        {"Flags",
         [&](const std::string& o) {
             doveadm("flags add '\\Flagged'", o, "3");
             doveadm("flags remove '\\Seen'", o, "1");
         },
         2, false},
        {"Flag gesetzt und wieder entfernt",
         [&](const std::string& o) {
             doveadm("flags add '\\Flagged'", o, "4");
             doveadm("flags remove '\\Flagged'", o, "4");
         },
         0, false},
        {"neue Mail", [&](const std::string& o) { ablegen(o, testnachricht("Neu", o + "n@k")); }, 1,
         false},
        {"gelöscht", [&](const std::string& o) { doveadm("expunge", o, "5"); }, 1, true},
        {"gelöscht und neu, Flags",
         [&](const std::string& o) {
             doveadm("expunge", o, "6");
             ablegen(o, testnachricht("Neu", o + "n@k"));
             doveadm("flags add '$Wichtig'", o, "2");
         },
         3, true},
        {"alle gelöscht", [&](const std::string& o) { doveadm("expunge", o, "1:*"); }, 8, true},
        {"eine Nachricht dem Token unbekannt", [](const std::string&) {}, 1, true,
         // UID 3 cut out of the run of UIDs 1 to 8.
         [](std::string t) {
             return std::regex_replace(t, std::regex(R"(("uidsaetze":"1:[0-9]+,[0-9]+),[0-9]+,)"),
                                       "$1;4:");
         }},
    };
    int nummer = 0;
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const std::string o = "Modseq" + std::to_string(++nummer);
        std::vector<std::string> nachrichten;
        for (int i = 1; i <= 8; ++i)
            nachrichten.push_back(
                testnachricht("M " + std::to_string(i), o + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, nachrichten, "", o);
        doveadm("flags add '\\Seen'", o, "1:2");
        auto a = adapter();
        auto erste = a->sync_folder(o, {});
        ASSERT_TRUE(erste.has_value()) << erste.error().text();
        ASSERT_FALSE(erste->has_more);
        EXPECT_NE(erste->new_state.find(",\"modseq\":" + std::to_string(modseq(o)) + ","),
                  std::string::npos);

        fall.aendern(o);
        const std::string token = fall.token(erste->new_state);
        const auto vorher = dovecot.befehle(benutzer);
        auto neu = a->sync_folder(o, {std::nullopt, token});
        ASSERT_TRUE(neu.has_value()) << neu.error().text();
        const auto nachher = dovecot.befehle(benutzer);
        auto voll = adapter()->sync_folder(o, {std::nullopt, ohne_modseq(token)});
        ASSERT_TRUE(voll.has_value()) << voll.error().text();
        EXPECT_EQ(neu->changes, voll->changes);
        // Asked on the session that has the folder selected, the token knows the flags' MODSEQ,
        // not an expunge's: its modseq may stay behind the folder's after one, never ahead.
        EXPECT_EQ(ohne_modseq(neu->new_state), ohne_modseq(voll->new_state));
        if (!fall.suche) {
            EXPECT_EQ(neu->new_state, voll->new_state);
        }
        EXPECT_LE(modseq_im(neu->new_state), modseq_im(voll->new_state));
        const bool hinterher = modseq_im(neu->new_state) < modseq(o);
        EXPECT_EQ(neu->changes.size(), fall.aenderungen);
        EXPECT_FALSE(neu->has_more);
        EXPECT_FALSE(neu->reset_baseline);
        EXPECT_EQ(gesendet(nachher, "UID SEARCH") - gesendet(vorher, "UID SEARCH"),
                  fall.suche ? 1u : 0u);
        // Never every message's flags (a UID set from 1 on without CHANGEDSINCE).
        EXPECT_EQ(gesendet(nachher, "UID FETCH 1:", "CHANGEDSINCE"),
                  gesendet(vorher, "UID FETCH 1:", "CHANGEDSINCE"));
        if (std::string_view(fall.name) == "nichts") {
            EXPECT_EQ(neu->new_state, erste->new_state);
        }

        // Nothing changed since: a new session asks one STATUS, and selects the folder only for
        // a token behind the folder's modseq; the session that has the folder selected asks
        // there, the flags changed since (STATUS is not meant for the selected folder, and
        // unselecting for it cost the next call a SELECT).
        const std::shared_ptr<ImapAdapter> frisch = adapter();
        for (const auto& [wer, gewaehlt] : {std::pair{a.get(), true}, {frisch.get(), false}}) {
            const auto davor = dovecot.befehle(benutzer);
            auto ruhig = wer->sync_folder(o, {std::nullopt, neu->new_state});
            ASSERT_TRUE(ruhig.has_value()) << ruhig.error().text();
            EXPECT_TRUE(ruhig->changes.empty());
            EXPECT_EQ(ohne_modseq(ruhig->new_state), ohne_modseq(neu->new_state));
            const auto danach = dovecot.befehle(benutzer);
            const std::size_t gewaehlt_neu = !gewaehlt && hinterher ? 1 : 0;
            if (gewaehlt) {
                EXPECT_EQ(gesendet(danach, "CHANGEDSINCE"), gesendet(davor, "CHANGEDSINCE") + 1);
            }
            EXPECT_EQ(gesendet(danach, "SELECT"), gesendet(davor, "SELECT") + gewaehlt_neu);
            EXPECT_EQ(gesendet(danach, "(UIDVALIDITY HIGHESTMODSEQ MESSAGES)"),
                      gesendet(davor, "(UIDVALIDITY HIGHESTMODSEQ MESSAGES)") + (gewaehlt ? 0 : 1));
            // Never every message's flags.
            EXPECT_EQ(gesendet(danach, "UID FETCH 1:", "CHANGEDSINCE"),
                      gesendet(davor, "UID FETCH 1:", "CHANGEDSINCE"));
        }
    }
}

// Where the modseq cannot be trusted the full comparison runs: a token's
// modseq above the server's (a restored mailbox), a folder made anew (a new
// UIDVALIDITY).
TEST_F(Abgleichtext, ModseqFaelltZurueck) {
    std::vector<std::string> nachrichten;
    for (int i = 1; i <= 4; ++i)
        nachrichten.push_back(
            testnachricht("R " + std::to_string(i), "r" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, nachrichten, "", "Rueck");
    auto a = adapter();
    auto erste = a->sync_folder("Rueck", {});
    ASSERT_TRUE(erste.has_value()) << erste.error().text();

    // A modseq far above the server's: every message's flags are asked.
    dovecot.doveadm("flags add -u " + benutzer + " '\\Seen' mailbox Rueck uid 2");
    const std::string hoch = std::regex_replace(erste->new_state, std::regex(R"(,"modseq":[0-9]+)"),
                                                ",\"modseq\":999999999999");
    const auto vorher = dovecot.befehle(benutzer);
    auto b = adapter()->sync_folder("Rueck", {std::nullopt, hoch});
    ASSERT_TRUE(b.has_value()) << b.error().text();
    const auto nachher = dovecot.befehle(benutzer);
    EXPECT_EQ(gesendet(nachher, "(UID FLAGS)", "CHANGEDSINCE") -
                  gesendet(vorher, "(UID FLAGS)", "CHANGEDSINCE"),
              1u);
    ASSERT_EQ(b->changes.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<core::change::Flags>(b->changes[0]));
    EXPECT_NE(b->new_state.find(",\"modseq\":" + std::to_string(modseq("Rueck")) + ","),
              std::string::npos);

    // Made anew: every message comes again, the baseline starts over.
    dovecot.doveadm("mailbox delete -u " + benutzer + " Rueck");
    dovecot.einlegen(benutzer, {nachrichten[0], nachrichten[1]}, "", "Rueck");
    b = a->sync_folder("Rueck", {std::nullopt, b->new_state});
    ASSERT_TRUE(b.has_value()) << b.error().text();
    EXPECT_TRUE(b->reset_baseline);
    ASSERT_EQ(b->changes.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<core::change::Upsert>(b->changes[1]));
    EXPECT_NE(b->new_state.find(",\"modseq\":" + std::to_string(modseq("Rueck")) + ","),
              std::string::npos);
}

// A server without CONDSTORE: tokens carry no modseq, and every pass
// compares all flags as before.
class OhneCondstore : public Abgleichtext {
  protected:
    OhneCondstore()
        : Abgleichtext(test::DovecotOptionen{
              "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT LITERAL+ UIDPLUS MOVE "
              "SPECIAL-USE"}) {}
};

TEST_F(OhneCondstore, VollerVergleichWieBisher) {
    std::vector<std::string> nachrichten;
    for (int i = 1; i <= 5; ++i)
        nachrichten.push_back(
            testnachricht("C " + std::to_string(i), "c" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, nachrichten);
    auto a = adapter();
    auto erste = a->sync_folder("INBOX", {});
    ASSERT_TRUE(erste.has_value()) << erste.error().text();
    EXPECT_EQ(erste->new_state.find("modseq"), std::string::npos);
    dovecot.doveadm("flags add -u " + benutzer + " '\\Seen' mailbox INBOX uid 1");
    dovecot.doveadm("expunge -u " + benutzer + " mailbox INBOX uid 2");
    ablegen("INBOX", testnachricht("Neu", "cn@k"));
    auto b = a->sync_folder("INBOX", {std::nullopt, erste->new_state});
    ASSERT_TRUE(b.has_value()) << b.error().text();
    const std::uint32_t V = validity();
    const auto id = [&](std::uint32_t uid) { return kennung_fuer(*a, "INBOX", V, uid); };
    ASSERT_EQ(b->changes.size(), 3u);
    EXPECT_EQ(b->changes[0],
              core::Change(core::change::Flags{
                  id(1), true, false, core::Antwortstatus::keine, {}, {{"imap.flags", "\\Seen"}}}));
    EXPECT_EQ(b->changes[1], core::Change(core::change::Upsert{id(6), std::nullopt}));
    EXPECT_EQ(b->changes[2], core::Change(core::change::Delete{id(2)}));
    const auto befehle = dovecot.befehle(benutzer);
    EXPECT_EQ(gesendet(befehle, "CONDSTORE") + gesendet(befehle, "CHANGEDSINCE"), 0u);
    EXPECT_EQ(b->new_state.find("modseq"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::mail
