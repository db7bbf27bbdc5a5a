// The sync pass and the outbox against a real Dovecot whose state changes
// under Kelvo's feet: a renewed UIDVALIDITY, folders renamed or deleted at
// the server, and changes made while the server is away. Each time every
// server mail ends in Kelvo once, in its folder, and nothing else is there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/einzelordner.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/mail_aendern.hpp"
#include "app/mail/mail_aendern_intern.hpp"
#include "app/mail/mail_laden.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "app/mail/suche.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "core/zeit/zeit.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "standards/mail/vorrat.hpp"
#include "store/mail/ordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

class Serverstand : public mail::test::Postfach {
  protected:
    explicit Serverstand(mail::test::DovecotOptionen optionen = {})
        : Postfach(std::move(optionen)) {
        mail::Grenzen g;
        g.imap = std::chrono::seconds(10);
        // No session rests between calls: one resting across the server's
        // stop would reach a process of the old server.
        g.sitzung_ruhe = std::chrono::milliseconds(0);
        g.sitzung_ruhe_nachgefragt = std::chrono::milliseconds(0);
        anbieter = adapter(einstellungen(), g, "a");
    }

    // The pass as `sync_now` runs it; its failure text, empty on success. The
    // notices it gives go to `hinweise`.
    std::string abgleichen(Kern& kern, std::vector<std::string>* hinweise = nullptr) {
        Abgleichgrenzen grenzen;
        if (hinweise)
            grenzen.hinweisen = [hinweise](std::string t) { hinweise->push_back(std::move(t)); };
        auto r = postfaecher_abgleichen(kern, {}, core::jetzt_ms(), grenzen);
        return r ? std::string() : r.error().text();
    }

    // The follow-up flush a mail command starts.
    void nachlaufen(Kern& kern) {
        auto r = postausgang_konto_abarbeiten(kern, "a", core::jetzt_ms());
        ASSERT_TRUE(r) << r.error().text();
    }

    // "Nr 1" to "Nr 30" into INBOX.
    void dreissig_einlegen() {
        std::vector<std::string> post;
        for (int i = 1; i <= 30; ++i)
            post.push_back(mail::test::testnachricht("Nr " + std::to_string(i),
                                                     "nr" + std::to_string(i) + "@k"));
        dovecot.einlegen(benutzer, post);
    }

    // The server restarted with INBOX's index lost: every mail gets a new UIDVALIDITY.
    void neustart_ohne_index() {
        dovecot.anhalten();
        for (const auto& e : std::filesystem::directory_iterator(dovecot.maildir(benutzer))) {
            const std::string name = e.path().filename().string();
            if (name == "dovecot-uidlist" || name.starts_with("dovecot.index"))
                std::filesystem::remove(e.path());
        }
        dovecot.fortsetzen();
    }

    std::string server(const std::string& argumente) { return dovecot.doveadm(argumente); }
    // The subjects of a server folder, one "hdr.subject: …" line each.
    std::string betreffe(const std::string& ordner) {
        return server("fetch -u " + benutzer + " hdr.subject mailbox " + ordner + " all");
    }
    std::size_t anzahl(const std::string& ordner, const std::string& suche = "all") {
        const std::string aus =
            server("search -u " + benutzer + " mailbox " + ordner + " " + suche);
        return static_cast<std::size_t>(std::count(aus.begin(), aus.end(), '\n'));
    }

    static std::string id(store::Store& s, const std::string& betreff) {
        return store::test::text(s, "SELECT id FROM messages WHERE subject='" + betreff + "'");
    }
    static std::int64_t zahl(store::Store& s, const std::string& sql) {
        return store::test::zahl(s, sql);
    }

    std::shared_ptr<mail::ImapAdapter> anbieter;
};

// Index loss or a restore at the server gives every mail of the folder a new
// UIDVALIDITY. The old ids name nothing any more: they leave the store and
// each mail is there once under its new id, in the same pass that also
// brings the folder after it up to date.
TEST_F(Serverstand, ErneuerteUidvalidityErsetztDieKennungen) {
    server("mailbox create -u " + benutzer + " Zweit");
    dreissig_einlegen();
    ablegen("Zweit", mail::test::testnachricht("Zweit alt", "zweit1@k"));
    auto kern = test::kern_mit(anbieter);
    auto& s = kern.haupt.speicher;
    ASSERT_EQ(abgleichen(kern), "");
    ASSERT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), 30);
    const std::string alt = id(s, "Nr 7");

    neustart_ohne_index();
    ablegen("Zweit", mail::test::testnachricht("Zweit neu", "zweit2@k"));
    // An order naming an old id: its UID may name another mail now.
    auto fahne = mail_markieren(s, "a", core::mutation::Flag{alt, true}, core::jetzt_ms());
    ASSERT_TRUE(fahne) << fahne.error().text();

    ASSERT_EQ(abgleichen(kern), "");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), 30);
    EXPECT_EQ(zahl(s, "SELECT count(DISTINCT subject) FROM messages WHERE folder='INBOX'"), 30);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE id='" + alt + "'"), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE subject='Zweit neu'"), 1);
    // That order ends as for a vanished mail and touches nothing at the server.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM outbox WHERE done_at IS NULL AND attempts < 5"), 0);
    EXPECT_EQ(
        store::test::text(s, "SELECT last_error FROM outbox WHERE client_token='" + *fahne + "'"),
        "Nicht gefunden: Die Mailkennung wurde vom Server erneuert. Bitte synchronisieren.");
    EXPECT_EQ(anzahl("INBOX", "FLAGGED"), 0u);
    // A second pass finds nothing left to change.
    ASSERT_EQ(abgleichen(kern), "");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), 30);
}

// As the running program keeps them: a signed-in session rests between passes.
class RuhenderServerstand : public Serverstand {
  protected:
    explicit RuhenderServerstand(mail::test::DovecotOptionen optionen = {})
        : Serverstand(std::move(optionen)) {
        anbieter = ruhender_anbieter();
    }

    // A provider whose sessions rest between calls, as the program's.
    std::shared_ptr<mail::ImapAdapter> ruhender_anbieter() {
        mail::Grenzen g;
        g.imap = std::chrono::seconds(30);
        return adapter(einstellungen(), g, "a");
    }

    // What the server changes in INBOX between two passes.
    enum Aenderung { keine, fahnen, neu, weg, weg_und_neu, neustart, rauswurf };
    void aendern(Aenderung aenderung) {
        const auto uids = server_uids();
        ASSERT_GE(uids.size(), 10u);
        const auto uid = [&](std::size_t i) { return std::to_string(uids[i]); };
        const auto neue_mail = [&] {
            ++neue_;
            ablegen("INBOX", mail::test::testnachricht("Neu " + std::to_string(neue_),
                                                       "neu" + std::to_string(neue_) + "@k"));
        };
        switch (aenderung) {
            case keine:
                break;
            case fahnen:
                server("flags add -u " + benutzer + " '\\Flagged' mailbox INBOX uid " + uid(1) +
                       "," + uid(4));
                server("flags remove -u " + benutzer + " '\\Flagged' mailbox INBOX uid " + uid(8));
                break;
            case neu:
                neue_mail();
                break;
            case weg:
                server("expunge -u " + benutzer + " mailbox INBOX uid " + uid(9));
                break;
            case weg_und_neu:
                server("expunge -u " + benutzer + " mailbox INBOX uid " + uid(2));
                neue_mail();
                break;
            case neustart:
                neustart_ohne_index();
                break;
            case rauswurf:
                dovecot.rauswerfen(benutzer);
                break;
        }
    }

    // The lines our sessions sent that hold `befehl` (" SELECT \"INBOX\"", say).
    std::size_t gesendet(const std::string& befehl) {
        std::size_t n = 0;
        for (const auto& e :
             std::filesystem::directory_iterator(ordner.pfad() / "dovecot" / "rawlog" / benutzer)) {
            if (e.path().extension() != ".in") continue;
            std::ifstream ein(e.path());
            for (std::string z; std::getline(ein, z);)
                if (z.find(befehl) != std::string::npos) ++n;
        }
        return n;
    }
    // The subjects of INBOX at the server, all ("all") or by a search ("FLAGGED"), sorted.
    std::vector<std::string> beim_server(const std::string& suche) {
        std::istringstream ein(
            server("fetch -u " + benutzer + " hdr.subject mailbox INBOX " + suche));
        std::vector<std::string> aus;
        for (std::string z; std::getline(ein, z);)
            if (z.starts_with("hdr.subject: ")) aus.push_back(z.substr(13));
        std::ranges::sort(aus);
        return aus;
    }
    // The subjects of INBOX in the store, with an SQL condition (" AND is_flagged=1"), sorted.
    static std::vector<std::string> im_speicher(store::Store& s, const std::string& bedingung) {
        std::vector<std::string> aus;
        std::istringstream ein(store::test::text(
            s,
            "SELECT coalesce(group_concat(subject, char(10)), '') FROM (SELECT subject FROM "
            "messages WHERE "
            "folder='INBOX'" +
                bedingung + " ORDER BY subject)"));
        for (std::string z; std::getline(ein, z);) aus.push_back(z);
        std::ranges::sort(aus);
        return aus;
    }
    // The store's INBOX as the server's, all and flagged.
    void wie_beim_server(store::Store& s) {
        EXPECT_EQ(im_speicher(s, ""), beim_server("all"));
        EXPECT_EQ(im_speicher(s, " AND is_flagged=1"), beim_server("FLAGGED"));
    }

  private:
    int neue_ = 0;
};

// The server restarted with its index lost while our session rests: the
// session that answers for a mailbox gone under it is dropped, the pass
// goes on with a fresh one, and each mail is there once under its new id.
TEST_F(RuhenderServerstand, NeustartOhneIndexBeiRuhenderSitzung) {
    dreissig_einlegen();
    auto kern = test::kern_mit(anbieter);
    auto& s = kern.haupt.speicher;
    ASSERT_EQ(abgleichen(kern), "");
    ASSERT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), 30);
    const std::string alt = id(s, "Nr 7");

    neustart_ohne_index();

    ASSERT_EQ(abgleichen(kern), "");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), 30);
    EXPECT_EQ(zahl(s, "SELECT count(DISTINCT subject) FROM messages WHERE folder='INBOX'"), 30);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE id='" + alt + "'"), 0);
    ASSERT_EQ(abgleichen(kern), "");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), 30);
}

// The session signed in ahead of the next pass stands for the listing's own sign-in, also past
// the rest time once it answered a NOOP, and it is as safe as one: signed in before a restart
// that lost the index, before the server dropped it, or held too long, the next pass still finds
// every mail once, under the ids the server gives now.
TEST_F(RuhenderServerstand, DieVorausAngemeldeteSitzungTraegtDenNaechstenDurchlauf) {
    dreissig_einlegen();
    const struct {
        const char* fall;
        bool neustart;    // the server restarted with INBOX's index lost
        bool rauswerfen;  // the server dropped every session of the user
        int ruhe_ms;      // how long a session may rest
        // Sign-ins by the second pass, the one ahead counted; none: every call signs in (no
        // session rests), the one ahead given up.
        std::optional<std::size_t> neue_anmeldungen;
        // Up to how long one that rested longer serves once it answered a NOOP.
        int nachgefragt_ms = 0;
    } faelle[] = {
        {"gleich danach", false, false, 30'000, 1},
        {"nach einem Neustart ohne Index", true, false, 30'000, 1},
        {"vom Server getrennt", false, true, 30'000, 2},
        {"zu lange geruht", false, false, 0, std::nullopt},
        // Past the rest time (a pass minutes after the last): no sign-in on the pass's path.
        {"nachgefragt", false, false, 0, 1, 600'000},
        {"nachgefragt, nach einem Neustart ohne Index", true, false, 0, 1, 600'000},
        {"nachgefragt, vom Server getrennt", false, true, 0, 2, 600'000},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.fall);
        mail::Grenzen g;
        g.imap = std::chrono::seconds(30);
        g.sitzung_ruhe = std::chrono::milliseconds(f.ruhe_ms);
        g.sitzung_ruhe_nachgefragt =
            std::chrono::milliseconds(std::max(f.ruhe_ms, f.nachgefragt_ms));
        auto a = adapter(einstellungen(), g, "a");
        auto kern = test::kern_mit(a);
        auto& s = kern.haupt.speicher;
        ASSERT_EQ(abgleichen(kern), "");
        ASSERT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), 30);
        const std::string alt = id(s, "Nr 7");
        a->naechsten_abgleich_vorbereiten();
        const auto vorher = anmeldungen();
        if (f.neustart) neustart_ohne_index();
        if (f.rauswerfen) dovecot.rauswerfen(benutzer);
        EXPECT_EQ(a->vorrat().hat_frische(), f.ruhe_ms > 0 || f.nachgefragt_ms > 0);

        ASSERT_EQ(abgleichen(kern), "");
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), 30);
        EXPECT_EQ(zahl(s, "SELECT count(DISTINCT subject) FROM messages WHERE folder='INBOX'"), 30);
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE id='" + alt + "'"),
                  f.neustart ? 0 : 1);
        if (f.neue_anmeldungen) {
            EXPECT_EQ(anmeldungen() - vorher + 1, *f.neue_anmeldungen);
        }
        EXPECT_FALSE(a->vorrat().hat_frische());
        ASSERT_EQ(abgleichen(kern), "");
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), 30);
    }
}

// A pass soon after the last goes on with the session that kept INBOX selected once the listing
// on a new process shows INBOX under the UIDVALIDITY it selected: INBOX is not selected again,
// and the store holds what the server holds, whatever changed between. After a restart that
// lost INBOX's index the old session's view is not asked (every mail is there once, under its
// new id); one the server dropped gives way to a new one.
TEST_F(RuhenderServerstand, DieRuhendeAuswahlTraegtDenNaechstenDurchlauf) {
    dreissig_einlegen();
    const struct {
        const char* fall;
        Aenderung aenderung;
        bool vorausangemeldet;  // a session signed in ahead, as after `sync_now`
        bool gewaehlt;          // INBOX selected again by the pass after the change
    } faelle[] = {
        {"Fahnen", fahnen, true, false},
        {"Fahnen ohne Vorausanmeldung", fahnen, false, false},
        {"neue Mail", neu, true, false},
        {"gelöscht", weg, true, false},
        {"gelöscht und eine neue, gleich viele", weg_und_neu, true, false},
        {"Neustart ohne Index", neustart, true, true},
        // Nothing changed: the listing's new session tells it by STATUS.
        {"vom Server getrennt", rauswurf, true, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.fall);
        auto a = ruhender_anbieter();
        auto kern = test::kern_mit(a);
        auto& s = kern.haupt.speicher;
        // The first pass selects every folder in turn; the next one only those that changed,
        // and its session rests with INBOX selected.
        ASSERT_EQ(abgleichen(kern), "");
        ASSERT_EQ(abgleichen(kern), "");
        ASSERT_EQ(im_speicher(s, ""), beim_server("all"));
        const std::string alt = id(s, "Nr 7");
        if (f.vorausangemeldet) a->naechsten_abgleich_vorbereiten();
        aendern(f.aenderung);
        const auto vorher = gesendet(" SELECT \"INBOX\"");

        ASSERT_EQ(abgleichen(kern), "");
        EXPECT_EQ(gesendet(" SELECT \"INBOX\"") > vorher, f.gewaehlt);
        wie_beim_server(s);
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE id='" + alt + "'"),
                  f.aenderung == neustart ? 0 : 1);
        ASSERT_EQ(abgleichen(kern), "");
        EXPECT_EQ(im_speicher(s, ""), beim_server("all"));
    }
}

// A server with INBOX alone and "/" between levels, as Dovecot's defaults give.
class NurPosteingang : public RuhenderServerstand {
  protected:
    NurPosteingang() : RuhenderServerstand(nur_posteingang()) {}
    static mail::test::DovecotOptionen nur_posteingang() {
        mail::test::DovecotOptionen o;
        o.sonderordner = false;
        o.trenner = "/";
        return o;
    }
};

// A look that finds INBOX unchanged on the session at rest, which has it selected (the new-mail
// watcher's after a first sync, without a listing before it), asks there (NOOP and the flags
// changed since) instead of unselecting INBOX for a STATUS, so the session rests with INBOX
// still selected and the next pass goes on with it: INBOX is neither unselected nor selected
// again, and the store holds what the server holds, whatever changed between.
TEST_F(NurPosteingang, EinBlickOhneAenderungBehaeltDieAuswahl) {
    dreissig_einlegen();
    const struct {
        const char* fall;
        Aenderung aenderung;
    } faelle[] = {
        {"nichts", keine},
        {"Fahnen", fahnen},
        {"neue Mail", neu},
        {"gelöscht", weg},
        {"gelöscht und eine neue, gleich viele", weg_und_neu},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.fall);
        auto a = ruhender_anbieter();
        auto kern = test::kern_mit(a);
        auto& s = kern.haupt.speicher;
        // The first sync; its session rests with INBOX selected, no listing told to it.
        ASSERT_EQ(abgleichen(kern), "");
        ASSERT_EQ(im_speicher(s, ""), beim_server("all"));
        const auto auswahlen = gesendet(" SELECT \"INBOX\"");
        const auto abwahlen = gesendet(" UNSELECT") + gesendet(" STATUS \"INBOX\"");
        ASSERT_TRUE(einzelordner_abgleichen(kern, "a", "INBOX", core::jetzt_ms(), {}));
        ASSERT_EQ(im_speicher(s, ""), beim_server("all"));
        aendern(f.aenderung);

        ASSERT_EQ(abgleichen(kern), "");
        EXPECT_EQ(gesendet(" SELECT \"INBOX\""), auswahlen);
        EXPECT_EQ(gesendet(" UNSELECT") + gesendet(" STATUS \"INBOX\""), abwahlen);
        wie_beim_server(s);
        ASSERT_EQ(abgleichen(kern), "");
        wie_beim_server(s);
    }
}

// A folder made at the server after the first pass, filled there by a copy
// and subscribed, is listed with all its mail by the next pass; the unread
// figure is the server's, in both folders.
TEST_F(NurPosteingang, NeuerServerordnerKommtMitDemNaechstenDurchlauf) {
    constexpr int n = 2'000;
    std::vector<std::string> gelesen, ungelesen;
    for (int i = 1; i <= n; ++i)
        (i % 5 == 0 ? ungelesen : gelesen)
            .push_back(mail::test::testnachricht("Nr " + std::to_string(i),
                                                 "nr" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, gelesen, "S");
    dovecot.einlegen(benutzer, ungelesen);
    auto kern = test::kern_mit(anbieter);
    auto& s = kern.haupt.speicher;
    ASSERT_EQ(abgleichen(kern), "");
    ASSERT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"), n);

    server("mailbox create -u " + benutzer + " Archiv");
    server("copy -u " + benutzer + " Archiv mailbox INBOX all");
    server("mailbox subscribe -u " + benutzer + " Archiv");
    ASSERT_EQ(anzahl("Archiv"), static_cast<std::size_t>(n));

    ASSERT_EQ(abgleichen(kern), "");
    auto ordner = konto_ordner_laden("a", s);
    ASSERT_TRUE(ordner) << ordner.error().text();
    std::map<std::string, OrdnerDto> nach_id;
    for (auto& o : *ordner) nach_id.emplace(o.id, o);
    ASSERT_TRUE(nach_id.contains("Archiv")) << nach_id.size();
    for (const std::string f : {"INBOX", "Archiv"}) {
        SCOPED_TRACE(f);
        const auto& o = nach_id.at(f);
        EXPECT_EQ(o.total, static_cast<std::uint32_t>(n));
        EXPECT_EQ(o.unread, static_cast<std::uint32_t>(anzahl(f, "unseen")));
        EXPECT_EQ(o.onlineUnread, static_cast<std::uint32_t>(anzahl(f, "unseen")));
    }
}

// A folder the server cannot open fails the pass, but only after every
// other folder had its step: new mail after it in the server's order arrives.
TEST_F(Serverstand, EinKaputterOrdnerHaeltDieAnderenNichtAuf) {
    server("mailbox create -u " + benutzer + " Zweit");
    ablegen("INBOX", mail::test::testnachricht("Eingang alt", "ein1@k"));
    auto kern = test::kern_mit(anbieter);
    auto& s = kern.haupt.speicher;
    ASSERT_EQ(abgleichen(kern), "");
    auto ordner = store::store_list_folders(s, "a");
    ASSERT_TRUE(ordner);
    // The first folder in the server's order that has a maildir of its own.
    const auto kaputt =
        std::ranges::find_if(*ordner, [](const auto& f) { return f.id != "INBOX"; });
    ASSERT_NE(kaputt, ordner->end());
    std::vector<std::string> danach;
    for (auto it = std::next(kaputt); it != ordner->end(); ++it) danach.push_back(it->id);
    ASSERT_FALSE(danach.empty());
    for (const auto& o : danach) ablegen(o, mail::test::testnachricht("Neu in " + o, o + "@k"));

    const auto md = dovecot.maildir(benutzer, kaputt->id);
    std::filesystem::permissions(md, std::filesystem::perms::none);
    const std::string fehler = abgleichen(kern);
    std::filesystem::permissions(md, std::filesystem::perms::owner_all);
    EXPECT_NE(fehler, "");
    for (const auto& o : danach)
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='" + o +
                              "' AND subject='Neu in " + o + "'"),
                  1)
            << o << " nach " << kaputt->id << ": " << fehler;
    ASSERT_EQ(abgleichen(kern), "");
}

// A folder renamed at the server reappears under its new name with its mail
// once; a deleted one takes its mail, its sync state and its search entries
// along.
TEST_F(Serverstand, UmbenannteUndGeloeschteOrdnerNehmenIhrePostMit) {
    for (const char* o : {"Alt", "Weg"}) server("mailbox create -u " + benutzer + " " + o);
    for (int i = 1; i <= 2; ++i) {
        ablegen("Alt", mail::test::testnachricht("Altpost " + std::to_string(i),
                                                 "alt" + std::to_string(i) + "@k"));
        ablegen("Weg", mail::test::testnachricht("Wegpost " + std::to_string(i),
                                                 "weg" + std::to_string(i) + "@k"));
    }
    ablegen("INBOX", mail::test::testnachricht("Eingang", "ein@k"));
    auto kern = test::kern_mit(anbieter);
    auto& s = kern.haupt.speicher;
    ASSERT_EQ(abgleichen(kern), "");
    ASSERT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='Weg'"), 2);
    // A flag set while the server is away waits for a mail whose folder goes.
    dovecot.anhalten();
    auto t =
        mail_markieren(s, "a", core::mutation::Flag{id(s, "Wegpost 1"), true}, core::jetzt_ms());
    ASSERT_TRUE(t) << t.error().text();
    nachlaufen(kern);
    dovecot.fortsetzen();

    server("mailbox rename -u " + benutzer + " Alt Neu");
    server("mailbox delete -r -u " + benutzer + " Weg");
    ASSERT_EQ(abgleichen(kern), "");
    // Its order is settled as for a vanished mail, not retried.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM outbox WHERE done_at IS NULL AND attempts < 5"), 0);
    EXPECT_EQ(store::test::text(s, "SELECT last_error FROM outbox WHERE client_token='" + *t + "'"),
              "Nicht gefunden: Diesen Ordner gibt es beim Server nicht mehr.");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM nachlesen"), 0);

    const auto suchen = [&](const std::string& text) {
        auto r = mail_suchen(s, text, "alles", std::nullopt, std::nullopt, {}, 60, false);
        EXPECT_TRUE(r) << r.error().text();
        return r ? r->gesamt : 99;
    };
    EXPECT_EQ(suchen("Wegpost"), 0u);
    EXPECT_EQ(suchen("Altpost"), 2u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE subject LIKE 'Altpost%'"), 2);
    EXPECT_EQ(
        zahl(s, "SELECT count(*) FROM messages WHERE subject LIKE 'Altpost%' AND folder='Neu'"), 2);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM sync_state WHERE collection IN ('Alt', 'Weg')"), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue WHERE text LIKE '%Wegpost%'"), 0);
    std::size_t beim_server = 0;
    for (const char* o : {"INBOX", "Neu", "Drafts", "Sent", "Trash", "Junk"})
        beim_server += anzahl(o);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), static_cast<std::int64_t>(beim_server));
}

// Moved or deleted while the server is away, with a flush after every
// command: the orders wait without spending their attempts, and once the
// server is back the mail is in the target folder, there and here, once.
TEST_F(Serverstand, VerschiebenUndLoeschenOhneServerKommenAn) {
    server("mailbox create -u " + benutzer + " Archive");
    ablegen("INBOX", mail::test::testnachricht("Ins Archiv", "archiv@k"));
    ablegen("INBOX", mail::test::testnachricht("In den Papierkorb", "korb@k"));
    auto kern = test::kern_mit(anbieter);
    auto& s = kern.haupt.speicher;
    ASSERT_EQ(abgleichen(kern), "");
    const std::string archiv = id(s, "Ins Archiv");
    const std::string korb = id(s, "In den Papierkorb");

    dovecot.anhalten();
    auto t1 = mail_verschieben(s, "a", archiv, "Archive", core::jetzt_ms());
    ASSERT_TRUE(t1) << t1.error().text();
    nachlaufen(kern);
    auto t2 = mail_entfernen(s, "a", korb, core::jetzt_ms());
    ASSERT_TRUE(t2) << t2.error().text();
    for (int klick = 0; klick < 6; ++klick) nachlaufen(kern);
    EXPECT_EQ(zahl(s, "SELECT max(attempts) FROM outbox WHERE done_at IS NULL"), 0);
    // The waiting orders name their mail.
    auto offen =
        outbox_offene_auflisten(s, "a", [](std::string_view) { return sync::Auftragstexte{}; });
    ASSERT_TRUE(offen);
    ASSERT_EQ(offen->size(), 2u);
    EXPECT_EQ((*offen)[0].text, "Ins Archiv");
    EXPECT_EQ((*offen)[1].text, "In den Papierkorb");

    dovecot.fortsetzen();
    ASSERT_EQ(abgleichen(kern), "");
    ASSERT_EQ(abgleichen(kern), "");
    EXPECT_NE(betreffe("Archive").find("Ins Archiv"), std::string::npos);
    EXPECT_NE(betreffe("Trash").find("In den Papierkorb"), std::string::npos);
    EXPECT_EQ(anzahl("INBOX"), 0u);
    EXPECT_EQ(
        zahl(s, "SELECT count(*) FROM messages WHERE subject='Ins Archiv' AND folder='Archive'"),
        1);
    EXPECT_EQ(
        zahl(s,
             "SELECT count(*) FROM messages WHERE subject='In den Papierkorb' AND folder='Trash'"),
        1);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 2);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM outbox WHERE done_at IS NULL"), 0);
}

// Six flags set half a second apart with the server away, each followed by
// its flush: none is used up, and one flush after the server is back
// carries all six.
TEST_F(Serverstand, MarkierungenOhneServerGehenNichtVerloren) {
    std::vector<std::string> post;
    for (int i = 1; i <= 6; ++i)
        post.push_back(mail::test::testnachricht("Fahne " + std::to_string(i),
                                                 "f" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, post);
    auto kern = test::kern_mit(anbieter);
    auto& s = kern.haupt.speicher;
    ASSERT_EQ(abgleichen(kern), "");

    dovecot.anhalten();
    for (int i = 1; i <= 6; ++i) {
        if (i > 1) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const core::Mutation m = core::mutation::Flag{id(s, "Fahne " + std::to_string(i)), true};
        auto t = mail_markieren(s, "a", m, core::jetzt_ms());
        ASSERT_TRUE(t) << t.error().text();
        nachlaufen(kern);
    }
    dovecot.fortsetzen();
    nachlaufen(kern);
    EXPECT_EQ(anzahl("INBOX", "FLAGGED"), 6u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM outbox WHERE done_at IS NULL"), 0);
}

// An order that ends without its effect (discarded, or refused by the
// server) leaves the mail to be read again: the next pass shows what the
// server has, even though the server's copy never changed.
TEST_F(Serverstand, AuftragOhneWirkungBringtDenServerstandZurueck) {
    ablegen("INBOX", mail::test::testnachricht("Verworfen", "verworfen@k"));
    ablegen("INBOX", mail::test::testnachricht("Abgelehnt", "abgelehnt@k"));
    auto kern = test::kern_mit(anbieter);
    auto& s = kern.haupt.speicher;
    ASSERT_EQ(abgleichen(kern), "");
    const std::string verworfen = id(s, "Verworfen");
    const std::string abgelehnt = id(s, "Abgelehnt");

    dovecot.anhalten();
    auto t = mail_markieren(s, "a", core::mutation::Flag{verworfen, true}, core::jetzt_ms());
    ASSERT_TRUE(t) << t.error().text();
    nachlaufen(kern);
    auto weg = outbox_eintrag_aendern(s, *t, false);
    ASSERT_TRUE(weg) << weg.error().text();
    EXPECT_EQ(zahl(s, "SELECT is_flagged FROM messages WHERE id='" + verworfen + "'"), 1);
    dovecot.fortsetzen();

    // The server refuses a move into a folder it does not have.
    auto z = mail_verschieben(s, "a", abgelehnt, "Gibt es nicht", core::jetzt_ms());
    ASSERT_TRUE(z) << z.error().text();
    nachlaufen(kern);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM outbox WHERE done_at IS NULL AND attempts >= 5"), 1);

    ASSERT_EQ(abgleichen(kern), "");
    EXPECT_EQ(zahl(s, "SELECT is_flagged FROM messages WHERE id='" + verworfen + "'"), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE subject='Abgelehnt' AND folder='INBOX'"),
              1);
    EXPECT_EQ(anzahl("INBOX", "FLAGGED"), 0u);
    EXPECT_EQ(anzahl("INBOX"), 2u);
}

// Mail as digests and broken imports leave it beside good mail: every one is
// listed and opens, the pass succeeds, and a text with no header block shows
// as what it is, its raw text after a notice.
TEST_F(Serverstand, UnlesbareNachrichtenVerbergenDenOrdnerNicht) {
    struct Fall {
        const char* name;
        std::string roh;
        std::string betreff;       // as listed
        std::string im_text;       // somewhere in the body
        bool als_rohtext = false;  // shown behind the notice
    };
    const std::vector<Fall> faelle{
        {"ohne Kopf",
         "Send Ppp mailing list submissions to\r\n\tppp@example.org\r\n\r\nTo subscribe or "
         "unsubscribe via the World Wide Web, visit\r\n\thttp://lists.example.org/ppp\r\n",
         "", "Send Ppp mailing list submissions to", true},
        {"nur Text", "Ein Satz und sonst nichts.\r\n", "", "Ein Satz und sonst nichts.", true},
        {"Kopf ohne Leerzeile",
         "From: Kopf <kopf@k>\r\nSubject: Kopf ohne Leerzeile\r\nTo: x@k\r\n",
         "Kopf ohne Leerzeile", "", false},
        {"NUL", std::string("From: Nul <nul@k>\r\nSubject: Mit NUL\r\n\r\nvor\0nach\r\n", 49),
         "Mit NUL", "vor", false},
        {"offene Grenze",
         "From: Grenze <grenze@k>\r\nSubject: Offene Grenze\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"xx\"\r\n\r\n--xx\r\nContent-Type: "
         "text/plain\r\n\r\nErster Teil\r\n",
         "Offene Grenze", "Erster Teil", false},
    };
    std::vector<std::string> post;
    for (const auto& f : faelle) post.push_back(f.roh);
    for (int i = 1; i <= 4; ++i)
        post.push_back(mail::test::testnachricht("Gut " + std::to_string(i),
                                                 "gut" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, post);
    auto kern = test::kern_mit(anbieter);
    auto& s = kern.haupt.speicher;
    std::vector<std::string> hinweise;
    ASSERT_EQ(abgleichen(kern, &hinweise), "");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"),
              static_cast<std::int64_t>(post.size()));
    for (int i = 1; i <= 4; ++i) {
        auto m = mail_laden(s, "a", id(s, "Gut " + std::to_string(i)));
        ASSERT_TRUE(m && *m) << i;
        ASSERT_EQ((*m)->body.size(), 1u);
        EXPECT_TRUE((*m)->body.front().starts_with("Hallo.")) << (*m)->body.front();
    }
    std::int64_t ohne_betreff = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        if (f.betreff.empty()) {
            ++ohne_betreff;
            continue;
        }
        auto m = mail_laden(s, "a", id(s, f.betreff));
        ASSERT_TRUE(m && *m);
        std::string text;
        for (const auto& a : (*m)->body) text += a + "\n\n";
        EXPECT_NE(text.find(f.im_text), std::string::npos) << text;
        EXPECT_EQ(text.find(unlesbar_hinweis), std::string::npos);
    }
    // Those without a header block: listed without sender, each opens as its raw text.
    auto ids = store::test::text(
        s, "SELECT group_concat(id, ' ') FROM messages WHERE folder='INBOX' AND from_email=''");
    std::istringstream liste(ids);
    std::vector<std::string> roh_texte;
    for (std::string k; liste >> k;) {
        auto m = mail_laden(s, "a", k);
        ASSERT_TRUE(m && *m) << k;
        ASSERT_FALSE((*m)->body.empty());
        EXPECT_EQ((*m)->body.front(), unlesbar_hinweis);
        EXPECT_FALSE((*m)->html);
        std::string text;
        for (std::size_t i = 1; i < (*m)->body.size(); ++i) text += (*m)->body[i] + "\n\n";
        roh_texte.push_back(text);
    }
    EXPECT_EQ(static_cast<std::int64_t>(roh_texte.size()), ohne_betreff);
    for (const auto& f : faelle) {
        if (!f.als_rohtext) continue;
        EXPECT_EQ(std::ranges::count_if(
                      roh_texte,
                      [&](const std::string& t) { return t.find(f.im_text) != std::string::npos; }),
                  1)
            << f.name;
    }
    // The pass told of them once, with their folder as the list names it.
    const std::string ordnername = "Posteingang";
    EXPECT_EQ(hinweise, std::vector<std::string>{unlesbar_text(2, ordnername)});

    // The next pass changes nothing, fails no more than the first and tells nothing again.
    hinweise.clear();
    ASSERT_EQ(abgleichen(kern, &hinweise), "");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='INBOX'"),
              static_cast<std::int64_t>(post.size()));
    EXPECT_TRUE(hinweise.empty()) << hinweise.front();

    // One more arriving later is told by the pass that brings it, alone.
    dovecot.einlegen(benutzer, {"Noch ein Text ohne Kopf.\r\n"});
    ASSERT_EQ(abgleichen(kern, &hinweise), "");
    EXPECT_EQ(hinweise, std::vector<std::string>{unlesbar_text(1, ordnername)});

    // One the new-mail watcher's look stores first is told by the look, and the pass after
    // it, which finds it marked, tells nothing.
    hinweise.clear();
    dovecot.einlegen(benutzer, {"Ein dritter Text ohne Kopf.\r\n"});
    Abgleichgrenzen blick;
    blick.unlesbar_melden = [&](std::string t) { hinweise.push_back(std::move(t)); };
    ASSERT_TRUE(einzelordner_abgleichen(kern, "a", "INBOX", core::jetzt_ms(), blick));
    EXPECT_EQ(hinweise, std::vector<std::string>{unlesbar_text(1, ordnername)});
    hinweise.clear();
    ASSERT_EQ(abgleichen(kern, &hinweise), "");
    EXPECT_TRUE(hinweise.empty()) << hinweise.front();
}

}  // namespace
}  // namespace kelvo::app
