// The application's sync pass and the outbox over the real standard-account
// provider and a real Dovecot.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>

#include <sys/mount.h>
#include <sys/time.h>

#include <fstream>
#include <sstream>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/mail_aendern.hpp"
#include "app/mail/mail_aendern_intern.hpp"
#include "app/mail/mail_seite.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/testdata/mountnamensraum.hpp"
#include "search/suchindex.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/test_speicher.hpp"
#include "sync/auftrag.hpp"
#include "sync/outbox.hpp"

namespace kelvo::app {
namespace {

class ImapPostfach : public mail::test::Postfach {
  protected:
    // `n` mails "Nr 1" … in INBOX, and the adapter of account "a" with a 10-second IMAP limit.
    std::shared_ptr<mail::ImapAdapter> posteingang_mit(int n, const std::string& praefix) {
        for (int i = 1; i <= n; ++i) {
            ablegen("INBOX", mail::test::testnachricht("Nr " + std::to_string(i),
                                                       praefix + std::to_string(i) + "@k"));
        }
        mail::Grenzen g;
        g.imap = std::chrono::seconds(10);
        return adapter(einstellungen(), g, "a");
    }
};

TEST_F(ImapPostfach, AbgleichUndPostausgang) {
    std::shared_ptr<mail::ImapAdapter> adapter = posteingang_mit(3, "p");
    auto kern = test::kern_mit(adapter);
    const std::int64_t jetzt = core::jetzt_ms();
    auto r = postfaecher_abgleichen(kern, {}, jetzt);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->upserted, 3u);
    EXPECT_EQ(store::test::text(kern.haupt.speicher,
                                "SELECT group_concat(subject, ',') FROM (SELECT subject FROM "
                                "messages ORDER BY subject)"),
              "Nr 1,Nr 2,Nr 3");

    const std::string id =
        store::test::text(kern.haupt.speicher, "SELECT id FROM messages WHERE subject='Nr 2'");
    ASSERT_TRUE(sync::outbox_mutation_einreihen(kern.haupt.speicher, "lesen", "a",
                                                core::mutation::MarkRead{id, true}, jetzt));
    sync::Kontext ctx{"a", kern.haupt.speicher, *adapter};
    auto lauf = sync::reconcile_outbox(ctx, jetzt + 1, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->done, 1u);
    EXPECT_EQ(dovecot.doveadm("search -u " + benutzer + " mailbox INBOX SEEN").size() > 0, true);
}

// While the SMTP server is away, sends wait and every outbox run tries them
// again; each try's look for the Sent folder goes over the account's session
// at rest, so the waiting sends sign in to IMAP no more than the passes do.
TEST_F(ImapPostfach, WartendeSendungenOhneSmtpMeldenSichNichtJedesMalAn) {
    ablegen("INBOX", mail::test::testnachricht("Nr 1", "s1@k"));
    auto e = einstellungen();
    e.smtp.port = platform::test::freier_port();  // nothing listens there
    mail::Grenzen g;
    g.imap = std::chrono::seconds(10);
    std::shared_ptr<mail::ImapAdapter> adapter = this->adapter(e, g);
    auto kern = test::kern_mit(adapter);
    auto& s = kern.haupt.speicher;
    const std::int64_t jetzt = core::jetzt_ms();
    auto r = postfaecher_abgleichen(kern, {}, jetzt);
    ASSERT_TRUE(r) << r.error().text();
    for (const char* token : {"kp-1", "kp-2"}) {
        const std::string roh = std::string("From: absender@kelvo.test\r\nTo: bea@kelvo.test\r\n") +
                                "Subject: Warten\r\nMessage-ID: <" + token + "@k>\r\n\r\nHallo\r\n";
        const core::Mutation senden = core::mutation::Send{token, {roh.begin(), roh.end()}};
        ASSERT_TRUE(
            store::store_enqueue_outbox(s, token, "a", sync::mutation_als_json(senden), jetzt));
    }
    const std::size_t vorher = anmeldungen();
    sync::Kontext ctx{"a", s, *adapter};
    for (int lauf = 1; lauf <= 5; ++lauf) {
        auto l = sync::reconcile_outbox(ctx, jetzt + lauf, 50);
        ASSERT_TRUE(l) << l.error().text();
        EXPECT_EQ(l->deferred, 2u) << lauf;
        EXPECT_EQ(l->failed, 0u) << lauf;
    }
    EXPECT_EQ(anmeldungen(), vorher);
    EXPECT_EQ(store::test::zahl(s,
                                "SELECT count(*) FROM outbox WHERE done_at IS NULL AND "
                                "attempts = 0 AND last_error LIKE '%SMTP%'"),
              2);
    EXPECT_TRUE(senke.eintraege("data").empty());
}

// Flags changed at the server come as flags alone: the rows keep their
// bodies and only a mail the store lacks is fetched again.
TEST_F(ImapPostfach, FlagsOhneNeuenAbruf) {
    std::shared_ptr<mail::ImapAdapter> adapter = posteingang_mit(4, "f");
    auto kern = test::kern_mit(adapter);
    const std::int64_t jetzt = core::jetzt_ms();
    auto r = postfaecher_abgleichen(kern, {}, jetzt);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->upserted, 4u);
    auto& db = kern.haupt.speicher;
    const auto rowid = [&](int nr) {
        return store::test::zahl(
            db, "SELECT rowid FROM messages WHERE subject='Nr " + std::to_string(nr) + "'");
    };
    const std::int64_t rowid_1 = rowid(1);
    store::test::sql(db, "DELETE FROM messages WHERE subject='Nr 4'");
    const auto abrufe = [&] {
        std::vector<std::string> aus;
        for (auto& b : dovecot.befehle(benutzer))
            if (b.find("BODY.PEEK") != std::string::npos) aus.push_back(std::move(b));
        std::ranges::sort(aus);
        return aus;
    };
    const auto vorher = abrufe();

    dovecot.doveadm("flags add -u " + benutzer + " '\\Seen' mailbox INBOX uid 1:3");
    dovecot.doveadm("flags add -u " + benutzer + " '\\Flagged $Forwarded' mailbox INBOX uid 2");
    dovecot.doveadm("flags add -u " + benutzer + " '\\Flagged' mailbox INBOX uid 4");
    r = postfaecher_abgleichen(kern, {}, jetzt + 1);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->upserted, 4u);

    std::vector<std::string> neu;
    std::ranges::set_difference(abrufe(), vorher, std::back_inserter(neu));
    ASSERT_EQ(neu.size(), 1u);
    EXPECT_NE(neu[0].find("UID FETCH 4 ("), std::string::npos) << neu[0];

    EXPECT_EQ(store::test::text(db,
                                "SELECT group_concat(subject || ':' || is_read || is_flagged "
                                "|| ':' || antwort || ':' || body_text, '|') FROM (SELECT * "
                                "FROM " KELVO_TEST_MIT_KOERPER " ORDER BY subject)"),
              "Nr 1:10::Hallo.\r\n|Nr 2:11:weitergeleitet:Hallo.\r\n|"
              "Nr 3:10::Hallo.\r\n|Nr 4:01::Hallo.\r\n");
    EXPECT_EQ(rowid(1), rowid_1);
    EXPECT_EQ(store::test::text(db,
                                "SELECT json_extract(extensions, '$.\"imap.flags\"') || '/' "
                                "|| json_extract(extensions, '$.\"mail.message_id\"') FROM "
                                "messages WHERE subject='Nr 2'"),
              "$Forwarded \\Flagged \\Seen/f2@k");
    EXPECT_EQ(store::test::zahl(db,
                                "SELECT ungelesen FROM ordner_bestand WHERE account='a' AND "
                                "folder='INBOX'"),
              1);
}

// Thirty mails that arrived in one second, their Date headers in another
// order than their delivery, the last ten with one Date: through the real
// sync the list shows the newest Date first, a shared Date by UID as a
// number, and pages smaller than the tie lose and repeat nothing.
TEST_F(ImapPostfach, DreissigMailsEinerSekundeNachDatum) {
    const std::int64_t eingang_s = core::jetzt_ms() / 1000 - 3600;
    const auto datum_von = [&](int nr) {
        return nr < 20 ? eingang_s - 600 + (nr * 7) % 20 * 10 : eingang_s - 900;
    };
    std::vector<std::string> mails;
    for (int nr = 0; nr < 30; ++nr)
        mails.push_back(
            "From: Absender <absender@kelvo.test>\r\nTo: empfaenger@kelvo.test\r\n"
            "Subject: Nr " +
            std::to_string(nr) + "\r\nMessage-ID: <s" + std::to_string(nr) +
            "@k>\r\nDate: " + core::rfc2822_datum(datum_von(nr) * 1000) + "\r\n\r\nHallo.\r\n");
    dovecot.einlegen(benutzer, mails);
    // A maildir's INTERNALDATE is its file's time: all thirty in one second.
    for (const auto& e : std::filesystem::directory_iterator(dovecot.maildir(benutzer) / "cur")) {
        const struct timeval zeiten[2] = {{eingang_s, 0}, {eingang_s, 0}};
        ASSERT_EQ(::utimes(e.path().c_str(), zeiten), 0) << e.path();
    }
    mail::Grenzen g;
    g.imap = std::chrono::seconds(10);
    auto kern = test::kern_mit(adapter(einstellungen(), g, "a"));
    auto r = postfaecher_abgleichen(kern, {}, core::jetzt_ms());
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->upserted, 30u);
    auto& db = kern.haupt.speicher;
    ASSERT_EQ(store::test::text(db,
                                "SELECT count(*) || ' ' || count(DISTINCT received_at) || ' ' "
                                "|| min(received_at) FROM messages"),
              "30 1 " + std::to_string(eingang_s * 1000));

    // What the list must show: newest Date first, then the server's UID, larger first.
    struct Soll {
        std::int64_t datum;
        std::uint32_t uid;
        std::string betreff;
    };
    std::vector<Soll> soll;
    for (int nr = 0; nr < 30; ++nr) {
        const std::string betreff = "Nr " + std::to_string(nr);
        auto id = mail::mailkennung_lesen(
            store::test::text(db, "SELECT id FROM messages WHERE subject = '" + betreff + "'"));
        ASSERT_TRUE(id) << betreff;
        soll.push_back({datum_von(nr), id->uid, betreff});
    }
    std::ranges::sort(soll, [](const Soll& x, const Soll& y) {
        return x.datum != y.datum ? x.datum > y.datum : x.uid > y.uid;
    });
    std::vector<std::string> erwartet;
    for (const auto& z : soll) erwartet.push_back(z.betreff);

    const std::string ordner = store::test::text(db, "SELECT DISTINCT folder FROM messages");
    for (const std::uint32_t seite : {7u, 30u}) {
        std::vector<std::string> gelistet;
        for (std::uint32_t ab = 0; ab < 30; ab += seite) {
            auto s =
                ordner_mails_seite(db, std::string_view("a"), std::string_view(ordner), ab, seite);
            ASSERT_TRUE(s) << s.error().text();
            EXPECT_EQ(s->total, 30u);
            for (const auto& z : s->messages) gelistet.push_back(z.subject);
        }
        EXPECT_EQ(gelistet, erwartet) << "Seiten zu " << seite;
    }
}

// With the server gone (its process ended), Entf queues the move to the
// trash; the failed attempt never reached the server, so the next flush
// after the server is back carries it out. Withdrawing such an order
// brings the mail back locally with the server still unreachable. Every
// mail ends in exactly one folder, here and at the server.
TEST_F(ImapPostfach, LoeschenOhneServer) {
    for (const char* betreff : {"Wird geloescht", "Wird zurueckgeholt"})
        ablegen("INBOX",
                mail::test::testnachricht(betreff, std::string(betreff).substr(5, 4) + "@k"));
    mail::Grenzen g;
    g.imap = std::chrono::seconds(10);
    std::shared_ptr<mail::ImapAdapter> adapter = this->adapter(einstellungen(), g, "a");
    auto kern = test::kern_mit(adapter);
    auto& s = kern.haupt.speicher;
    const std::int64_t jetzt = core::jetzt_ms();
    auto r = postfaecher_abgleichen(kern, {}, jetzt);
    ASSERT_TRUE(r) << r.error().text();
    const auto id = [&](const char* betreff) {
        return store::test::text(
            s, std::string("SELECT id FROM messages WHERE subject='") + betreff + "'");
    };
    const auto betreffe = [&](const std::string& ordner) {
        return dovecot.doveadm("fetch -u " + benutzer + " hdr.subject mailbox " + ordner + " all");
    };
    const std::string weg = id("Wird geloescht");
    const std::string zurueck = id("Wird zurueckgeholt");
    ASSERT_FALSE(weg.empty());
    sync::Kontext ctx{"a", s, *adapter};

    dovecot.anhalten();
    auto t1 = mail_entfernen(s, "a", weg, jetzt);
    auto t2 = mail_entfernen(s, "a", zurueck, jetzt);
    ASSERT_TRUE(t1 && t2);
    ASSERT_FALSE(t1->empty());
    auto lauf = sync::reconcile_outbox(ctx, jetzt + 1, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->deferred, 2u);
    EXPECT_EQ(lauf->failed, 0u);
    EXPECT_EQ(
        store::test::text(s, "SELECT last_error FROM outbox WHERE client_token='" + *t1 + "'"),
        "Netzwerkfehler: Der Server nimmt keine Verbindung an (Connection refused)");
    EXPECT_EQ(outbox_auftrag_verwerfen(s, *t2), true);
    EXPECT_EQ(store::test::text(s, "SELECT folder FROM messages WHERE id='" + zurueck + "'"),
              "INBOX");

    dovecot.fortsetzen();
    lauf = sync::reconcile_outbox(ctx, jetzt + 2, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->done, 1u);
    EXPECT_EQ(store::test::zahl(s, "SELECT count(*) FROM outbox WHERE done_at IS NULL"), 0);
    EXPECT_NE(betreffe("Trash").find("Wird geloescht"), std::string::npos) << betreffe("Trash");
    EXPECT_EQ(betreffe("Trash").find("Wird zurueckgeholt"), std::string::npos) << betreffe("Trash");
    EXPECT_NE(betreffe("INBOX").find("Wird zurueckgeholt"), std::string::npos) << betreffe("INBOX");
    EXPECT_EQ(betreffe("INBOX").find("Wird geloescht"), std::string::npos) << betreffe("INBOX");
}

// Two deletes queued while the IMAP server takes the connection and never greets: one outbox run
// connects and waits once; the second order is not tried in that run. Neither is called unclear
// (nothing reached the server) nor spends an attempt, and both show why they wait.
TEST_F(ImapPostfach, OhneImapGrussWartetEinLaufNurEinmal) {
    ablegen("INBOX", mail::test::testnachricht("Stumm 1", "st1@k"));
    ablegen("INBOX", mail::test::testnachricht("Stumm 2", "st2@k"));
    mail::Grenzen g;
    g.imap = std::chrono::seconds(3);
    auto kern = test::kern_mit(this->adapter(einstellungen(), g, "a"));
    auto& s = kern.haupt.speicher;
    const std::int64_t jetzt = core::jetzt_ms();
    ASSERT_TRUE(postfaecher_abgleichen(kern, {}, jetzt));
    platform::test::StummerLauscher stumm;
    ASSERT_NE(stumm.port(), 0);
    auto e = einstellungen();
    e.imap.port = stumm.port();
    std::shared_ptr<mail::ImapAdapter> stummer = this->adapter(e, g, "a");
    for (const char* betreff : {"Stumm 1", "Stumm 2"})
        ASSERT_TRUE(mail_entfernen(s, "a",
                                   store::test::text(s, std::string("SELECT id FROM messages "
                                                                    "WHERE subject='") +
                                                            betreff + "'"),
                                   jetzt));
    sync::Kontext ctx{"a", s, *stummer};
    auto lauf = sync::reconcile_outbox(ctx, jetzt + 1, 50);
    ASSERT_TRUE(lauf) << lauf.error().text();
    EXPECT_EQ(lauf->deferred, 2u);
    EXPECT_EQ(lauf->failed, 0u);
    EXPECT_EQ(stumm.verbindungen_nehmen(), 1u);
    EXPECT_EQ(store::test::text(s,
                                "SELECT group_concat(attempts || ' ' || last_error, ' | ') "
                                "FROM outbox WHERE done_at IS NULL"),
              "0 IMAP antwortet nicht rechtzeitig: Vom Server kam kein IMAP-Gruß. | 0 IMAP "
              "antwortet nicht rechtzeitig: Vom Server kam kein IMAP-Gruß.");
}

// A round that goes on with its folder list after giving way, while the IMAP server now takes
// the connection and never greets: the first folder's step meets it, the further folders are
// not tried (one connection, not one per folder), and the account fails with the greeting's
// own sentence. The operation's limit is an hour: only the greeting's limit ends the wait.
TEST_F(ImapPostfach, OhneImapGrussScheitertDerAbgleichEinmal) {
    ablegen("INBOX", mail::test::testnachricht("Gruss 1", "gr1@k"));
    mail::Grenzen g;
    g.imap = std::chrono::hours(1);
    g.imap_gruss = std::chrono::seconds(1);
    auto kern = test::kern_mit(this->adapter(einstellungen(), g, "a"));
    const std::int64_t jetzt = core::jetzt_ms();
    ASSERT_TRUE(postfaecher_abgleichen(kern, {}, jetzt));
    auto liste = store::store_list_folders(kern.haupt.speicher, "a");
    ASSERT_TRUE(liste);
    ASSERT_GE(liste->size(), 3u);
    platform::test::StummerLauscher stumm;
    ASSERT_NE(stumm.port(), 0);
    auto e = einstellungen();
    e.imap.port = stumm.port();
    kern.haupt.anbieter = this->adapter(e, g, "a");
    kern.haupt.abgabeliste = std::move(*liste);
    auto r = postfaecher_abgleichen(kern, {}, jetzt + 1);
    EXPECT_EQ(stumm.verbindungen_nehmen(), 1u);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              "Synchronisierung: Adapter: IMAP antwortet nicht rechtzeitig: Vom Server kam kein "
              "IMAP-Gruß.");
}

// A small file system that fills during the first sync of 2,000 mails (the
// index's folder alone, with room for the store, or the whole data folder,
// before the pass or between the pass and the drain): every stored mail ends
// in the full-text index once there is room again, after the next pass or
// after a restart, and the user reads the disk-full sentence in German, never
// the index engine's English. In a child of its own mount namespace.
TEST_F(ImapPostfach, VolleDatenplatteVerliertKeinenIndexeintrag) {
    constexpr int anzahl = 2'000;
    std::vector<std::string> nachrichten;
    for (int i = 1; i <= anzahl; ++i)
        nachrichten.push_back(mail::test::testnachricht("Angebot " + std::to_string(i),
                                                        "v" + std::to_string(i) + "@k"));
    dovecot.einlegen(benutzer, nachrichten);
    const struct {
        const char* name;
        bool nur_index;         // the index's folder is the small file system
        bool vor_dem_abgleich;  // full before the pass, else between the pass and the drain
        bool neustart;          // room again, then a restart instead of a pass
    } faelle[] = {
        {"index_voll_im_abgleich", true, true, false},
        {"voll_vor_dem_nachtrag", false, false, false},
        {"voll_im_abgleich_dann_neustart", false, true, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto daten = ordner.pfad() / (std::string("daten_") + f.name);
        const auto klein = f.nur_index ? daten / "TARVEX" / "index" : daten;
        std::filesystem::create_directories(klein);
        const auto antwort = platform::test::im_mountnamensraum(
            [&] { return ::mount("tmpfs", klein.c_str(), "tmpfs", 0, "size=64m") == 0; },
            [&]() -> std::string {
                // Made here: the parent's threads do not come along into the child.
                const auto adapter =
                    this->adapter(einstellungen(), mail::test::grosszuegige_grenzen(), "a");
                std::ostringstream bericht;
                // Every text the user could read meanwhile.
                std::vector<std::string> texte;
                const auto oeffnen = [&] {
                    auto teile = speicher_und_index_oeffnen(daten / "TARVEX");
                    if (!teile) throw std::runtime_error(teile.error().text());
                    return Kern{"a",     Kontozugang{std::move(teile->store), adapter},
                                {},      std::move(teile->index),
                                nullptr, true};
                };
                const auto abgleichen = [&](Kern& kern) {
                    auto r = postfaecher_abgleichen(kern, {}, core::jetzt_ms());
                    if (!r)
                        texte.push_back(r.error().text());
                    else if (r->teilFehler)
                        texte.push_back(*r->teilFehler);
                };
                const auto nachtragen = [&](Kern& kern) {
                    for (;;) {
                        auto n = suchindex_warteschlange_abarbeiten(kern.haupt.speicher, kern,
                                                                    index_nachtrag_stapel);
                        if (!n) texte.push_back(n.error().text());
                        if (!n || *n == 0) return;
                    }
                };
                const auto fuellung = klein / "fuellung";
                const auto fuellen = [&] {
                    std::ofstream aus(fuellung, std::ios::binary);
                    const std::string block(4096, 'x');
                    while (aus.write(block.data(), block.size())) {
                    }
                };
                // Stored searchable mail without a document.
                const auto ohne_dokument = [](Kern& kern) {
                    std::size_t fehlend = 0;
                    (void)store::store_each_searchable_message_key(
                        kern.haupt.speicher, [&](std::string key) {
                            if (!search::suchindex_hat_dokument(kern.index, key).value_or(false))
                                ++fehlend;
                        });
                    return fehlend;
                };
                try {
                    {
                        Kern kern = oeffnen();
                        if (!store::store_add_account(kern.haupt.speicher, "a", "a", "a", "imap"))
                            return "Konto nicht angelegt";
                        if (f.vor_dem_abgleich) fuellen();
                        abgleichen(kern);
                        if (!f.vor_dem_abgleich) fuellen();
                        nachtragen(kern);
                        std::filesystem::remove(fuellung);
                        if (!f.neustart) {
                            abgleichen(kern);
                            nachtragen(kern);
                            bericht << "ohne Dokument " << ohne_dokument(kern) << '\n';
                        }
                    }
                    if (f.neustart) {
                        auto offen = kern_oeffnen(daten / "TARVEX");
                        if (!offen) return "Neustart: " + offen.error().text();
                        core::Gesperrt<Kernzustand> gesperrt(std::in_place, std::move(*offen));
                        Hinweisfach hinweis;
                        suchindex_aufbau_aufgabe(std::stop_token{}, gesperrt, hinweis);
                        auto z = gesperrt.sperren();
                        if (!z) return "Kern vergiftet";
                        bericht << "nach dem Neustart ohne Dokument " << ohne_dokument((*z)->api)
                                << '\n';
                    }
                    Kern kern = oeffnen();
                    abgleichen(kern);
                    nachtragen(kern);
                    bericht << "gespeichert "
                            << store::test::zahl(kern.haupt.speicher,
                                                 "SELECT count(*) FROM messages")
                            << ", Dokumente " << search::suchindex_dokumentanzahl(kern.index)
                            << ", wartend "
                            << store::test::zahl(kern.haupt.speicher,
                                                 "SELECT count(*) FROM indexwarte")
                            << '\n';
                } catch (const std::exception& e) {
                    return std::string("Ausnahme: ") + e.what();
                }
                bool platz_gemeldet = false;
                for (const auto& t : texte) {
                    if (t.find("Database") != std::string::npos ||
                        t.find("No space") != std::string::npos)
                        bericht << "englisch: " << t << '\n';
                    platz_gemeldet = platz_gemeldet || t.find("Platz mehr") != std::string::npos;
                }
                bericht << (platz_gemeldet ? "Platzmangel gemeldet" : "Platzmangel nicht gemeldet");

                return bericht.str();
            });
        if (!antwort) GTEST_SKIP() << "kein Mount-Namensraum";
        const std::string gesamt =
            "gespeichert 2000, Dokumente 2000, wartend 0\nPlatzmangel gemeldet";
        EXPECT_EQ(*antwort, f.neustart ? "nach dem Neustart ohne Dokument 0\n" + gesamt
                                       : "ohne Dokument 0\n" + gesamt);
    }
}

}  // namespace
}  // namespace kelvo::app
