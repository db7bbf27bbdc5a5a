// Mail that arrives while a folder's first listing is still handed out, page
// by page, against Dovecot: it goes out ahead of the listing's rest, and the
// listing still completes with every server UID once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "standards/mail/adapter.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/grenzen.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/postfach.hpp"

namespace kelvo::mail {
namespace {

using test::testnachricht;

constexpr int kMails = 1'500;

class Rueckstand : public test::Postfach {
  protected:
    void SetUp() override {
        std::vector<std::string> mails;
        for (int i = 1; i <= kMails; ++i)
            mails.push_back(
                testnachricht("Nr " + std::to_string(i), "r" + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, mails);
    }
};

std::uint32_t uid_von(const core::Change& c) {
    const std::string* id = nullptr;
    if (const auto* u = std::get_if<core::change::Upsert>(&c)) id = &u->id;
    if (const auto* f = std::get_if<core::change::Flags>(&c)) id = &f->id;
    if (const auto* d = std::get_if<core::change::Delete>(&c)) id = &d->id;
    auto m = mailkennung_lesen(*id);
    EXPECT_TRUE(m) << *id;
    return m ? m->uid : 0;
}

// The token's waiting changes spelled out with their ids, as earlier builds wrote them.
std::string wartend_ausgeschrieben(const ImapAdapter& a, const std::string& token) {
    auto s = stand_lesen(token);
    EXPECT_TRUE(s);
    if (!s) return token;
    for (const auto& v : s->vorgemerkt) {
        EXPECT_EQ(v.art, Vorgemerkt::Art::neu);
        s->pending.emplace_back(kennung_fuer(a, "INBOX", s->validity, v.uid), false);
    }
    s->vorgemerkt.clear();
    return stand_als_text(*s);
}

// Two mails delivered in the middle of the listing each come alone on the
// very next page, ahead of the listing's rest; a read mark set meanwhile on a mail already
// handed out comes after the listing (its modseq not passed over), and the
// listing ends with the server's UIDs, each handed out once. Whether the
// adapter keeps the state on the session that selects the folder, reads the
// token afresh each page, or reads it in the form that spelled out ids.
TEST_F(Rueckstand, NeuePostKommtVorDemRestDerListe) {
    struct Fall {
        const char* name;
        bool frisch;          // a new adapter per page
        bool ausgeschrieben;  // the token's waiting ids spelled out
    };
    const Fall faelle[] = {
        {"gehaltener Stand", false, false},
        {"frisch gelesen", true, false},
        {"ausgeschriebene Wartende", true, true},
    };
    int nummer = 0;
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Each case on the server's folder as it is, the earlier cases' arrivals included.
        const auto vorher = server_uids();
        auto a = adapter();
        core::SyncAnfrage anfrage;
        std::vector<std::uint32_t> ausgegeben;
        std::vector<std::uint32_t> neue;
        std::vector<std::size_t> neue_seiten;
        std::vector<std::vector<std::uint32_t>> seiteninhalt;  // each page's UIDs
        std::vector<std::size_t> eingetroffen;                 // the pages marked so
        std::size_t seiten = 0;
        for (bool weiter = true; weiter;) {
            auto& an = fall.frisch && seiten > 0 ? *(a = adapter()) : *a;
            auto b = an.sync_folder("INBOX", anfrage);
            ASSERT_TRUE(b) << b.error().text();
            ++seiten;
            seiteninhalt.emplace_back();
            if (b->neu_eingetroffen) eingetroffen.push_back(seiten);
            for (const auto& c : b->changes) {
                ASSERT_TRUE(std::holds_alternative<core::change::Upsert>(c));
                ausgegeben.push_back(uid_von(c));
                seiteninhalt.back().push_back(uid_von(c));
            }
            for (const auto uid : neue) {
                if (std::ranges::find(b->changes, uid, uid_von) != b->changes.end()) {
                    EXPECT_EQ(uid_von(b->changes.front()), uid) << "Seite " << seiten;
                }
            }
            anfrage.stand = fall.ausgeschrieben && b->has_more
                                ? wartend_ausgeschrieben(an, b->new_state)
                                : b->new_state;
            weiter = b->has_more;
            if (seiten == 1)
                dovecot.doveadm("flags add -u " + benutzer + " '\\Flagged' mailbox INBOX uid 5");
            if (seiten == 3 || seiten == 8) {
                ablegen("INBOX", testnachricht("neu", "neu" + std::to_string(++nummer) + "@k"));
                neue.push_back(server_uids().back());
                neue_seiten.push_back(seiten + 1);
            }
        }
        ASSERT_EQ(neue.size(), 2u);
        // Each arrival alone on the page after it, ahead of the rest, and only those pages
        // marked as mail that came meanwhile.
        for (std::size_t i = 0; i < neue.size(); ++i)
            EXPECT_EQ(seiteninhalt[neue_seiten[i] - 1], std::vector<std::uint32_t>{neue[i]})
                << neue[i];
        EXPECT_EQ(eingetroffen, neue_seiten);
        EXPECT_LT(neue_seiten.back(), seiten);
        auto sortiert = ausgegeben;
        std::ranges::sort(sortiert);
        EXPECT_EQ(std::ranges::adjacent_find(sortiert), sortiert.end()) << "doppelt ausgegeben";
        EXPECT_EQ(sortiert, server_uids());
        EXPECT_EQ(sortiert.size(), vorher.size() + 2);

        // After the listing: the read mark set meanwhile, and nothing of the new mail again.
        auto danach = a->sync_folder("INBOX", anfrage);
        ASSERT_TRUE(danach) << danach.error().text();
        ASSERT_EQ(danach->changes.size(), 1u);
        const auto* f = std::get_if<core::change::Flags>(&danach->changes[0]);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(uid_von(danach->changes[0]), 5u);
        EXPECT_FALSE(danach->has_more);
        dovecot.doveadm("flags remove -u " + benutzer + " '\\Flagged' mailbox INBOX uid 5");
    }
}

// Mail delivered during the listing, also just before its last page, is handed out by the
// listing's end, each server UID once. Whether only the pages ask the server (a NOOP on each),
// or the session also fetches each page's mail as a pass does, so that the fetch's answer tells
// it of mail delivered meanwhile: then a middle page asks only for the UIDs it heard of, and the
// NOOP is left to the listing's last page, while what it heard is recent. Mail comes after the
// third and sixth page and when the next page is the listing's last.
TEST_F(Rueckstand, ZustellungenBisZumEndeDerListe) {
    struct Fall {
        const char* name;
        bool abrufen;  // each page's mail fetched before the next page
        // How long what the session heard unasked stands for a NOOP.
        std::chrono::milliseconds frist;
        bool ohne_noop;  // the middle pages after the first arrival send none
    };
    const Fall faelle[] = {
        {"nur die Seiten", false, std::chrono::hours(1), false},
        {"die Seiten und ihr Abruf", true, std::chrono::hours(1), true},
        {"Abruf, das Gehörte zu alt", true, std::chrono::milliseconds(0), false},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        Grenzen g;
        g.imap = std::chrono::seconds(60);
        // Not a matter of the machine's pace here: a page under load may come seconds later.
        g.ohne_nachfrage_nach_ankuendigung = fall.frist;
        auto a = adapter(einstellungen(), g);
        const auto vorher = server_uids();
        core::SyncAnfrage anfrage;
        std::vector<std::uint32_t> ausgegeben;
        std::vector<std::uint32_t> neue;
        std::vector<std::size_t> neue_seiten;   // the page each arrival went out on
        std::vector<std::size_t> eingetroffen;  // the pages marked as mail that came meanwhile
        std::size_t seiten = 0;
        std::size_t noops_nach_der_ersten = 0;  // NOOPs sent up to the first arrival's page
        for (bool weiter = true; weiter;) {
            auto b = a->sync_folder("INBOX", anfrage);
            ASSERT_TRUE(b) << b.error().text();
            ++seiten;
            if (b->neu_eingetroffen) eingetroffen.push_back(seiten);
            std::vector<std::string> abzurufen;
            for (const auto& c : b->changes) {
                ausgegeben.push_back(uid_von(c));
                if (std::ranges::find(neue, uid_von(c)) != neue.end()) {
                    neue_seiten.push_back(seiten);
                    if (neue_seiten.size() == 1)
                        noops_nach_der_ersten = test::zaehlen(dovecot.befehle(benutzer), " NOOP");
                }
                if (const auto* u = std::get_if<core::change::Upsert>(&c))
                    abzurufen.push_back(u->id);
            }
            anfrage.stand = b->new_state;
            weiter = b->has_more;
            auto s = stand_lesen(b->new_state);
            ASSERT_TRUE(s);
            const bool zuletzt =
                weiter && s->pending.size() + s->vorgemerkt.size() <= aenderungen_je_abgleich;
            if ((seiten == 3 || seiten == 6 || zuletzt) && neue.size() < 3) {
                ablegen("INBOX", testnachricht("neu", "ende" + std::to_string(neue.size()) + "@k"));
                neue.push_back(server_uids().back());
            }
            if (fall.abrufen) {
                auto m = a->fetch_message(abzurufen);
                ASSERT_TRUE(m) << m.error().text();
                EXPECT_EQ(m->size(), abzurufen.size());
            }
        }
        ASSERT_EQ(neue.size(), 3u);
        auto sortiert = ausgegeben;
        std::ranges::sort(sortiert);
        EXPECT_EQ(std::ranges::adjacent_find(sortiert), sortiert.end()) << "doppelt ausgegeben";
        EXPECT_EQ(sortiert, server_uids());
        EXPECT_EQ(sortiert.size(), vorher.size() + 3);
        // The two from the middle before the listing's end, on the page after they were heard.
        ASSERT_EQ(neue_seiten.size(), 3u);
        EXPECT_EQ(neue_seiten[0], 4u);
        EXPECT_EQ(neue_seiten[1], 7u);
        EXPECT_LT(neue_seiten[2], seiten);
        EXPECT_EQ(eingetroffen, neue_seiten);
        const auto noops =
            test::zaehlen(dovecot.befehle(benutzer), " NOOP") - noops_nach_der_ersten;
        if (fall.ohne_noop)
            // Only the listing's last page asked, once more after the mail it found.
            EXPECT_LE(noops, 2u);
        else
            EXPECT_GE(noops, seiten - neue_seiten[0]);
    }
}

// A long listing hands out the folder's newest page first, so that mail delivered in the moment
// before it is stored at once, not after the whole folder; the rest follows, every server UID
// once.
TEST_F(Rueckstand, EineLangeListeBeginntMitDerNeuestenSeite) {
    std::vector<std::string> mails;
    for (int i = 1; i <= 4'000; ++i)
        mails.push_back(testnachricht("Mehr " + std::to_string(i), "m" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, mails);
    ablegen("INBOX", testnachricht("eben", "eben@k"));
    const auto uids = server_uids();
    auto a = adapter();
    core::SyncAnfrage anfrage;
    std::vector<std::vector<std::uint32_t>> seiten;
    for (bool weiter = true; weiter;) {
        auto b = a->sync_folder("INBOX", anfrage);
        ASSERT_TRUE(b) << b.error().text();
        auto& seite = seiten.emplace_back();
        for (const auto& c : b->changes) seite.push_back(uid_von(c));
        anfrage.stand = b->new_state;
        weiter = b->has_more;
    }
    ASSERT_GT(seiten.size(), 1u);
    const std::vector<std::uint32_t> neueste(uids.end() - aenderungen_je_abgleich, uids.end());
    EXPECT_EQ(seiten.front(), neueste) << "die neueste Post kam nicht zuerst";
    std::vector<std::uint32_t> alle;
    for (const auto& s : seiten) alle.insert(alle.end(), s.begin(), s.end());
    std::ranges::sort(alle);
    EXPECT_EQ(alle, uids);
}

}  // namespace
}  // namespace kelvo::mail
