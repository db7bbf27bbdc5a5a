/*
 * Runs the mail commands by name, with JSON arguments as a page would send them, and compares the
 * kind of answer and its JSON text. Most tests seed accounts, folders and mails through the
 * reader, call one or more commands and then read the tables back to see what was written. They
 * share `state_`: the reader, the core behind its lock, the change stamp and the provider
 * registry. Several tests hold the core's lock themselves to show which commands answer without
 * it. Work that goes on after an answer is awaited by polling. A second fixture registers one body
 * under two command names to compare two ways of reading attachments.
 */
#include "shell/mail/mailbefehle.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/komposition/base64.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/mail_seite.hpp"
#include "app/relmora/zugang.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using platform::Antwortart;
using test::Ergebnis;

// The commands through the real dispatch, on a reader over tarvex.db in a
// temporary data directory, beside a core without a mailbox.
class Mailbefehle : public test::Befehlsumgebung {
  protected:
    // Registers the mail commands and fills in the parts of the state they use. The core is a real
    // one behind its lock, so a test can hold or poison it. The stamp starts at 0, so a later
    // value of 1 or 2 counts the changes announced since the test began.
    void SetUp() override {
        aufbauen(&mailbefehle_eintragen, [](AppState& s) {
            s.kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
                std::in_place, app::Kernzustand{app::test::kern_ohne_postfach(), {}, {}, {}});
            s.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        });
    }
    // Takes the reader's lock for this one call and lets it go again. A test that already holds
    // the reader runs `store::test::sql` on the held connection instead, as the page test does. A
    // failed ASSERT here ends only this helper; the test goes on and fails in its later checks.
    void sql(const std::string& text) {
        auto z = state_->leser->sperren();
        ASSERT_TRUE(z);
        store::test::sql(**z, text);
    }
    // Gives an empty text when the reader cannot be locked, since ASSERT cannot be used in a
    // function that returns a value. The comparison in the test then fails, because each caller
    // expects a text that is not empty.
    std::string text(const std::string& abfrage) {
        auto z = state_->leser->sperren();
        return z ? store::test::text(**z, abfrage) : std::string();
    }
    // Locks anew for each mail, which lets tests mix it freely with `sql`, but it must not be
    // called while the test itself holds the reader.
    void speichern(const core::Message& m) {
        auto z = state_->leser->sperren();
        ASSERT_TRUE(z);
        ASSERT_TRUE(store::store_upsert_message(**z, m));
    }
};

// With neither account nor mail, reading is still a success: an empty page with total 0, `null`
// for an id that is not stored, and empty lists. A page can thus tell "nothing there" from a
// refusal by the kind of answer alone.
TEST_F(Mailbefehle, LeererBestand) {
    EXPECT_EQ(rufen("messages_page", R"({"offset":0,"limit":0})"),
              (Ergebnis{Antwortart::erfolg, R"({"messages":[],"total":0})"}));
    EXPECT_EQ(rufen("message", R"({"id":"m1"})"), (Ergebnis{Antwortart::erfolg, "null"}));
    EXPECT_EQ(rufen("postausgang"), (Ergebnis{Antwortart::erfolg, "[]"}));
    EXPECT_EQ(rufen("folders"), (Ergebnis{Antwortart::erfolg, "[]"}));
}

// A page of more than one piece answers the JSON of the page read at once, byte for byte,
// and reads back as it: rows, order and total.
TEST_F(Mailbefehle, SeiteInStueckenIstDieGanzeSeite) {
    // The `ms_konto` entry makes 'a' the main account, which is what lets the calls below leave
    // the account out.
    sql("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
        "INSERT INTO meta (key, value) VALUES ('ms_konto', 'a')");
    {
        // One lock and one transaction cover all the inserts; otherwise each of the 2,100 mails
        // would be committed separately.
        auto z = state_->leser->sperren();
        ASSERT_TRUE(z);
        store::test::sql(**z, "BEGIN");
        // 2,100 rows make three pieces of 1,000, 1,000 and 100. The times rise with `i`, so no two
        // mails share one and the order of the page is fixed.
        for (int i = 0; i < 2'100; ++i) {
            auto m = store::test::nachricht("m" + std::to_string(i), 1'000 + i);
            // The quotation marks need escaping in JSON and the umlaut takes more than one byte,
            // so the comparison byte for byte covers both.
            m.subject = "Betreff \"" + std::to_string(i) + "\" ä";
            ASSERT_TRUE(store::store_upsert_message(**z, m));
        }
        store::test::sql(**z, "COMMIT");
    }
    // The pairs lie around the edges of a piece. 0/10,000 asks for more than there is and takes
    // three pieces; 0/1,000 fills exactly one; 1,000/1,001 needs a second piece for a single row;
    // 999/1,101 ends exactly at row 2,100; 2,099/10 finds one row left; 2,100/10 starts behind the
    // last row and gives an empty page.
    const std::pair<std::uint32_t, std::uint32_t> faelle[] = {
        {0, 10'000}, {0, 1'000}, {1'000, 1'001}, {999, 1'101}, {2'099, 10}, {2'100, 10}};
    for (const auto& [offset, limit] : faelle) {
        SCOPED_TRACE(std::to_string(offset) + "/" + std::to_string(limit));
        // Reads the same page in one go as the yardstick. The lambda ends the lock together with
        // its scope, so the reader is free again before the command below needs it.
        auto ganz = [&] {
            auto z = state_->leser->sperren();
            return app::ordner_mails_seite(**z, std::nullopt, std::string_view("inbox"), offset,
                                           limit);
        }();
        ASSERT_TRUE(ganz);
        const auto e =
            rufen("messages_page", R"({"folder":"inbox","offset":)" + std::to_string(offset) +
                                       R"(,"limit":)" + std::to_string(limit) + "}");
        ASSERT_EQ(e.art, Antwortart::erfolg) << e.json.substr(0, 200);
        // Compared inside EXPECT_TRUE on purpose: EXPECT_EQ would print both texts on a mismatch,
        // up to 2,100 rows each. Only the length is shown.
        EXPECT_TRUE(e.json == core::json::to_json(*ganz)) << e.json.size();
        auto gelesen = core::json::from_json<app::MailSeiteDto>(e.json);
        ASSERT_TRUE(gelesen) << gelesen.error().text();
        EXPECT_EQ(gelesen->messages.size(), ganz->messages.size());
        // The total counts the folder and not the page, so it stays 2,100 even for the empty page
        // at offset 2,100.
        EXPECT_EQ(gelesen->total, 2'100u);
        EXPECT_TRUE(*gelesen == *ganz);
    }
}

// The palette's years come from the mailbox the search would look in.
TEST_F(Mailbefehle, SuchjahreDesBereichs) {
    sql("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    sql("INSERT INTO meta (key, value) VALUES ('ms_konto', 'a')");
    // The older mail lies in the inbox and the newer one in the archive. The mailbox therefore
    // answers both years, newest first, while the inbox alone answers only 2019.
    speichern(store::test::nachricht("alt", *core::iso_zeit_zu_ms("2019-06-01T12:00:00Z")));
    speichern(
        store::test::nachricht("neu", *core::iso_zeit_zu_ms("2024-06-01T12:00:00Z"), "archiv"));
    EXPECT_EQ(rufen("suchjahre", R"({"bereich":"postfach","konto":null,"ordner":null})"),
              (Ergebnis{Antwortart::erfolg, "[2024,2019]"}));
    EXPECT_EQ(rufen("suchjahre", R"({"bereich":"ordner","konto":"a","ordner":"inbox"})"),
              (Ergebnis{Antwortart::erfolg, "[2019]"}));
    // The folder scope without a folder is refused; it does not widen to the whole mailbox.
    EXPECT_EQ(rufen("suchjahre", R"({"bereich":"ordner","konto":"a","ordner":null})").art,
              Antwortart::fehler);
}

// Without any account the list is empty, not an error; a full mailbox gives its 10,000 newest.
TEST_F(Mailbefehle, NachrichtenlisteOhneHauptkontoUndHoechstensZehntausend) {
    EXPECT_EQ(rufen("messages"), (Ergebnis{Antwortart::erfolg, "[]"}));
    EXPECT_EQ(rufen("messages", R"({"konto":null,"folder":null})"),
              (Ergebnis{Antwortart::erfolg, "[]"}));
    sql("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    // A transaction belongs to the connection and not to the lock, so BEGIN and COMMIT still
    // enclose the saves although each of them locks the reader for itself.
    sql("BEGIN");
    for (int i = 0; i < 12'000; ++i) speichern(store::test::nachricht("m" + std::to_string(i), i));
    sql("COMMIT");
    sql("INSERT INTO meta (key, value) VALUES ('ms_konto', 'a')");
    const auto liste = rufen("messages");
    ASSERT_EQ(liste.art, Antwortart::erfolg);
    const auto zeilen = nlohmann::json::parse(liste.json);
    ASSERT_EQ(zeilen.size(), 10'000u);
    // The time of each mail is its number, so the newest is m11999. With 12,000 stored and 10,000
    // answered, numbers 0 to 1,999 drop out and the last row is m2000.
    EXPECT_EQ(zeilen.front()["id"], "m11999");
    EXPECT_EQ(zeilen.back()["id"], "m2000");
    EXPECT_EQ(rufen("messages", R"({"konto":"a","folder":"fehlt"})"),
              (Ergebnis{Antwortart::erfolg, "[]"}));
}

// `konto` is used as sent: neither trimmed nor replaced by the main account
// when empty; null or absent means the main account.
TEST_F(Mailbefehle, OrdnerlisteNachKonto) {
    // One account really has the empty id and owns a folder of its own. Without it, an empty
    // `konto` that was looked up as sent and one that was ignored could not be told apart.
    sql("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'), ('', 'Leer', '', 'imap');"
        "INSERT INTO folders(id, account, name, role) VALUES ('inbox', 'a', 'Posteingang', "
        "'inbox'), ('sub', 'a', 'Unter', 'other'), ('x', '', 'Ohne Konto', 'other');"
        "UPDATE folders SET parent = 'inbox' WHERE id = 'sub'");
    const std::string a =
        R"([{"id":"inbox","name":"Posteingang","konto":"a","parent":null,"role":"inbox",)"
        R"("total":0,"unread":0,"onlineTotal":0,"onlineUnread":0,"favorit":false},)"
        R"({"id":"sub","name":"Unter","konto":"a","parent":"inbox","role":"other","total":0,)"
        R"("unread":0,"onlineTotal":0,"onlineUnread":0,"favorit":false}])";
    const std::string leer =
        R"([{"id":"x","name":"Ohne Konto","konto":"","parent":null,"role":"other","total":0,)"
        R"("unread":0,"onlineTotal":0,"onlineUnread":0,"favorit":false}])";
    // No main account is set yet, so an absent or null `konto` ends at the account with the empty
    // id. " a " with its spaces matches no account and gives an empty list, just like an unknown
    // id.
    const struct {
        const char* name;
        const char* argumente;
        std::string erwartet;
    } faelle[] = {
        {"no main account, absent", "{}", leer},
        {"no main account, null", R"({"konto":null})", leer},
        {"given", R"({"konto":"a"})", a},
        {"with spaces, untrimmed", R"({"konto":" a "})", "[]"},
        {"empty text, no fallback", R"({"konto":""})", leer},
        {"unknown", R"({"konto":"zz"})", "[]"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(rufen("folders", f.argumente), (Ergebnis{Antwortart::erfolg, f.erwartet}))
            << f.name;
    // Once a main account exists, the absent `konto` changes from the empty id to 'a', while the
    // empty text still names the account with the empty id.
    sql("INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')");
    EXPECT_EQ(rufen("folders", "{}"), (Ergebnis{Antwortart::erfolg, a}));
    EXPECT_EQ(rufen("folders", R"({"konto":""})"), (Ergebnis{Antwortart::erfolg, leer}));
    // A value of the wrong type is an error and is not treated like an absent one.
    EXPECT_EQ(rufen("folders", R"({"konto":3})").art, Antwortart::fehler);
}

// Follows one mail through reading, marking, deleting and the removal of its order. The steps
// build on each other: the delete yields the token that the outbox checks at the end use. Each
// change is checked twice, in the mail table and by the payload of its order, which is found by
// the prefix of its token.
TEST_F(Mailbefehle, LesenUndAendern) {
    sql("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
        "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a');"
        "INSERT INTO folders(id, account, name, role) VALUES ('inbox', 'a', 'Posteingang', "
        "'inbox'),"
        "('Trash', 'a', 'Papierkorb', 'trash')");
    auto m = store::test::nachricht("m1", 1000);
    m.from = core::Address{"Anna Beispiel", "anna@x.de"};
    m.body_text = "Hallo Max";
    speichern(m);

    auto gelesen = rufen("message", R"({"id":"m1"})");
    ASSERT_EQ(gelesen.art, Antwortart::erfolg) << gelesen.json;
    // The initials come from the sender's name, "Anna Beispiel" giving "AB". The plain text
    // arrives as a list of paragraphs, and without an HTML body the field is `null` and not an
    // empty text.
    for (const char* teil :
         {R"("initials":"AB")", R"("body":["Hallo Max"])", R"("html":null)", R"("anhaenge":[])"})
        EXPECT_NE(gelesen.json.find(teil), std::string::npos) << teil << " in " << gelesen.json;

    EXPECT_EQ(rufen("gelesen", R"({"id":"m1","gelesen":true})"),
              (Ergebnis{Antwortart::erfolg, "null"}));
    EXPECT_EQ(text("SELECT is_read FROM messages WHERE id = 'm1'"), "1");
    EXPECT_EQ(text("SELECT payload FROM outbox WHERE client_token LIKE 'lese-%'"),
              R"({"MarkRead":{"id":"m1","read":true}})");

    // An unknown kind of reply is refused with a text that names the value sent.
    EXPECT_EQ(rufen("beantwortet", R"({"id":"m1","art":"keine"})"),
              (Ergebnis{Antwortart::fehler, R"("Unbekannte Antwortart „keine“.")"}));

    // Here the spaces around the account do no harm, unlike in the folder list, where " a " finds
    // nothing. The answer is the token of the new order, which the page needs to address it in the
    // outbox.
    auto weg = rufen("loeschen", R"({"id":"m1","konto":" a "})");
    ASSERT_EQ(weg.art, Antwortart::erfolg) << weg.json;
    EXPECT_TRUE(weg.json.starts_with("\"weg-")) << weg.json;
    // Deleting takes the mail out of the local copy at once. For the provider it is a move into
    // the folder with the role 'trash', whose id here is "Trash".
    EXPECT_EQ(text("SELECT count(*) FROM messages"), "0");
    EXPECT_EQ(text("SELECT payload FROM outbox WHERE client_token LIKE 'weg-%'"),
              R"({"Move":{"id":"m1","to":"Trash"}})");

    // The answer is a JSON string, so dropping its first and last character leaves the bare token,
    // for example "weg-1" with quotes becomes weg-1. It is then put unescaped into SQL and JSON,
    // which works as long as tokens hold no quotation marks.
    auto marke = weg.json.substr(1, weg.json.size() - 2);
    // Puts the order into the state of one that was begun but never confirmed. From here on the
    // outbox lists it as unclear, and discarding it needs `trotzdem`, because the provider may
    // already have moved the mail.
    sql("UPDATE outbox SET last_error = 'Ausführung begonnen; Ergebnis noch nicht bestätigt.' "
        "WHERE client_token = '" +
        marke + "'");
    EXPECT_EQ(rufen("postausgang_verwerfen", R"({"marke":")" + marke + "\"}"),
              (Ergebnis{Antwortart::fehler,
                        R"("Der Ausgang dieses Auftrags ist noch unklar. Bitte zuerst beim )"
                        R"(Anbieter prüfen; er wird nicht erneut ausgeführt oder entfernt.")"}));
    auto liste = rufen("postausgang");
    EXPECT_NE(liste.json.find(R"("betreff":"Nachricht verschieben")"), std::string::npos)
        << liste.json;
    EXPECT_NE(liste.json.find(R"("unklar":true)"), std::string::npos) << liste.json;
    // Confirmed by the user: the order goes although it may have been carried out.
    EXPECT_EQ(rufen("postausgang_verwerfen", R"({"marke":")" + marke + R"(","trotzdem":true})"),
              (Ergebnis{Antwortart::erfolg, "null"}));
    EXPECT_EQ(text("SELECT count(*) FROM outbox WHERE client_token = '" + marke + "'"), "0");
}

}  // namespace
}  // namespace kelvo::shell

namespace kelvo::shell {
namespace {

// The provider commands' frames: the main-window rule, the rules' refusal to
// wait behind a sync, and the checks made before any provider is asked.
TEST_F(Mailbefehle, PostfachRahmen) {
    // The last argument is the label of the calling window. Neither the account nor the folder
    // exists, yet the refusal speaks of the window, so that check comes before any lookup.
    EXPECT_EQ(
        test::befehl_rufen(*dispatcher_, "manage_mail_folder",
                           R"({"account":"a","id":"x","action":"delete"})", "persona"),
        (Ergebnis{Antwortart::fehler, R"("Ordnerverwaltung ist nur im Hauptfenster verfügbar.")"}));
    {
        // Stands in for a running sync. The lock is released only after the call has returned, so
        // a command that waited for the core would hang here instead of failing.
        auto gehalten = state_->kern->sperren();
        ASSERT_TRUE(gehalten);
        EXPECT_EQ(rufen("regeln"),
                  (Ergebnis{Antwortart::fehler,
                            R"("Der Kern gleicht gerade ab — gleich noch einmal versuchen.")"}));
    }
    // For an account that is not known the answer is a plain "no", so a page can ask without
    // handling an error.
    EXPECT_EQ(rufen("kann_abwesenheit", R"({"konto":"niemand"})"),
              (Ergebnis{Antwortart::erfolg, "false"}));
    EXPECT_EQ(
        rufen("abwesenheit_setzen",
              R"({"neu":{"stand":"An","vonMs":null,"bisMs":null,"innen":"x","aussen":"",)"
              R"("aussenkreis":"alle"}})"),
        (Ergebnis{Antwortart::fehler, R"("„An“ ist kein Stand des Abwesenheits-Assistenten.")"}));
}

}  // namespace
}  // namespace kelvo::shell

namespace kelvo::shell {
namespace {

// The search answers its full-text hits whatever the meaning search can do:
// a blank query skips it, a held core is "besetzt", a free core without
// vectors "unverfuegbar"; a refusal carries the "Ablage: " prefix.
TEST_F(Mailbefehle, SucheVolltextUndBedeutungsstand) {
    sql("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
        "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')");
    auto m = store::test::nachricht("m1", 1000);
    m.subject = "Rechnung April";
    speichern(m);

    const auto feld = [](const Ergebnis& e, const std::string& teil) {
        return e.json.find(teil) != std::string::npos;
    };
    // "rech" is only the beginning of "Rechnung", so the full-text search must match the start of
    // a word.
    auto frei = rufen("suche", R"({"query":"rech","bereich":"postfach"})");
    ASSERT_EQ(frei.art, Antwortart::erfolg) << frei.json;
    EXPECT_TRUE(feld(frei, R"("id":"m1")")) << frei.json;
    EXPECT_TRUE(feld(frei, R"("gesamt":1,"bedeutung":"unverfuegbar","klage":"",)"
                           R"("aufbauOffen":0,"bereich":"postfach"})"))
        << frei.json;
    {
        // While the core is held, the hit still arrives and only the state of the meaning search
        // changes. The limit to the subject keeps the hit, since the word stands there.
        auto gehalten = state_->kern->sperren();
        ASSERT_TRUE(gehalten);
        auto besetzt = rufen("suche", R"({"query":"rech","bereich":"alles","nurBetreff":true})");
        EXPECT_TRUE(feld(besetzt, R"("gesamt":1,"bedeutung":"besetzt","klage":"")"))
            << besetzt.json;
    }
    {
        // Poisons the core and then releases it, so the next attempt to lock it reports the
        // unclear state. The search passes that on as "fehler" with its complaint, and the call
        // itself still succeeds. The poison stays for the rest of the test.
        auto gehalten = state_->kern->sperren();
        ASSERT_TRUE(gehalten);
        gehalten->vergiften();
    }
    auto vergiftet = rufen("suche", R"({"query":"rech","bereich":"alles"})");
    EXPECT_TRUE(feld(vergiftet, R"("bedeutung":"fehler","klage":"Der Kern befindet sich in )"
                                R"(einem unklaren Zustand. Bitte neu starten.")"))
        << vergiftet.json;
    // The core is still poisoned here, so "unverfuegbar" instead of "fehler" shows that a blank
    // query does not touch it at all.
    auto leer = rufen("suche", R"({"query":"  ","bereich":"alles","vonAdresse":" x@y.de "})");
    EXPECT_TRUE(feld(leer, R"({"treffer":[],"gesamt":0,"bedeutung":"unverfuegbar")")) << leer.json;
    // The scope is understood in spite of its capital letter: the refusal is about the folder that
    // was not chosen and not about the scope.
    EXPECT_EQ(rufen("suche", R"({"query":"rech","bereich":"Ordner","ordner":null})"),
              (Ergebnis{Antwortart::fehler,
                        R"("Ablage: Für die Suche im Ordner muss einer gewählt sein.")"}));
}

}  // namespace
}  // namespace kelvo::shell

namespace kelvo::shell {
namespace {

// The forwarding hand-over through its commands: the loader fetches each
// attachment through the download service, a failed one can be left out,
// a missing list is looked up (here without a mailbox, so it fails), and a
// released hand-over is gone.
TEST_F(Mailbefehle, WeiterleitungUebernahme) {
    sql("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
        "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')");
    auto m1 = store::test::nachricht("m1", 1000);
    m1.has_attachments = true;
    // The listed size and type of a1 differ from what the loader will deliver, so the test can see
    // which of the two the state reports.
    m1.attachments = {{"a1", "plan.pdf", "application/pdf", 3}, {"a2", "bild.png", "image/png", 5}};
    speichern(m1);
    auto m2 = store::test::nachricht("m2", 2000);
    m2.has_attachments = true;
    speichern(m2);
    // Replaces the download: a1 yields four bytes and another type, a2 fails with a text. It
    // captures nothing, so it can be called from another thread and outlive this scope.
    state_->anhang_holen =
        [](const std::optional<std::string>&, const std::string&,
           const std::string& anhang) -> std::expected<core::AttachmentContent, std::string> {
        if (anhang == "a2") return std::unexpected(std::string("Postfach: kaputt"));
        return core::AttachmentContent{{'P', 'D', 'F', '!'}, "application/x-pdf"};
    };
    // Asks for the state again and again until the loader has finished, and returns the last
    // answer. An error answer has no `laeuft` field, so it counts as "not finished yet" and shows
    // up as a wait that runs out.
    const auto warten = [&](const std::string& marke) {
        Ergebnis e;
        core::test::abwarten_bis(
            [&] {
                e = rufen("weiterleitung_stand", R"({"marke":")" + marke + "\"}");
                return e.json.find(R"("laeuft":false)") != std::string::npos;
            },
            "das Ende der Weiterleitung");
        return e;
    };
    // Cuts the token out of the answer. The 9 is the length of the key with its quotes, the colon
    // and the opening quote; in an object starting with this key the match is at 1 and the value
    // starts at 10.
    const auto marke_aus = [](const Ergebnis& e) {
        const auto a = e.json.find(R"("marke":")") + 9;
        return e.json.substr(a, e.json.find('"', a) - a);
    };

    auto vorbereitet = rufen("weiterleitung_vorbereiten", R"({"id":"m1"})");
    ASSERT_EQ(vorbereitet.art, Antwortart::erfolg) << vorbereitet.json;
    const auto marke = marke_aus(vorbereitet);
    auto stand = warten(marke);
    // The loaded attachment shows the size and type of its content, 4 and application/x-pdf, in
    // place of the listed 3 and application/pdf. The failed one keeps its listed values and
    // carries the error text. A single failure is enough to keep `sendbar` false.
    EXPECT_EQ(stand.json, R"({"marke":")" + marke +
                              R"(","anhaenge":[{"anhang":"a1","name":"plan.pdf","groesse":4,)"
                              R"("art":"application/x-pdf","zustand":"bereit","klage":""},)"
                              R"({"anhang":"a2","name":"bild.png","groesse":5,"art":"image/png",)"
                              R"("zustand":"fehler","klage":"Postfach: kaputt"}],"laeuft":false,)"
                              R"("sendbar":false,"klage":""})");
    // Leaving out the failed attachment makes the rest ready to send, without loading anything
    // again.
    auto ohne = rufen("weiterleitung_verwerfen", R"({"marke":")" + marke + R"(","anhang":"a2"})");
    EXPECT_NE(ohne.json.find(R"("sendbar":true)"), std::string::npos) << ohne.json;
    EXPECT_EQ(rufen("weiterleitung_freigeben", R"({"marke":")" + marke + "\"}"),
              (Ergebnis{Antwortart::erfolg, "null"}));
    EXPECT_EQ(rufen("weiterleitung_stand", R"({"marke":")" + marke + "\"}").art,
              Antwortart::fehler);
    // Releasing an unknown token succeeds too, so a page may release twice or too late without an
    // error.
    EXPECT_EQ(rufen("weiterleitung_freigeben", R"({"marke":"unbekannt"})"),
              (Ergebnis{Antwortart::erfolg, "null"}));

    // The mail is marked as having attachments but stores no list. Preparing still succeeds; the
    // failed lookup appears later as one entry with an empty id, which gives the page something to
    // show the complaint on.
    auto ohne_liste = rufen("weiterleitung_vorbereiten", R"({"id":"m2","konto":"a"})");
    ASSERT_EQ(ohne_liste.art, Antwortart::erfolg) << ohne_liste.json;
    // The lookup runs in the background; without a mailbox it may have failed already.
    auto fehlgeschlagen = warten(marke_aus(ohne_liste));
    EXPECT_NE(fehlgeschlagen.json.find(
                  R"({"anhang":"","name":"Anhangliste","groesse":0,"art":"","zustand":"fehler",)"
                  R"("klage":"Die Nachricht m2 liess sich beim Anbieter nicht nachschlagen — ist )"
                  R"(das Postfach verbunden?"})"),
              std::string::npos)
        << fehlgeschlagen.json;

    // A mail that is not in the local copy is refused at once, with no token to follow.
    EXPECT_EQ(rufen("weiterleitung_vorbereiten", R"({"id":"m9"})"),
              (Ergebnis{Antwortart::fehler,
                        R"("Die Nachricht m9 liegt hier nicht ab — ihre Anhänge lassen sich )"
                        R"(nicht übernehmen.")"}));
}

}  // namespace
}  // namespace kelvo::shell

namespace kelvo::shell {
namespace {

// A draft note is read back until a newer one replaces it; an empty account
// names the account with the empty id, not the main one.
TEST_F(Mailbefehle, EntwurfVermerk) {
    sql("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
        "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a')");
    speichern(store::test::nachricht("m1", 1000));
    EXPECT_EQ(rufen("entwurf_vermerk", R"({"id":"m1"})"), (Ergebnis{Antwortart::erfolg, "null"}));
    // Writes two notes for the same mail; the second must replace the first.
    for (const char* betreff : {"Erster", "Zweiter"})
        EXPECT_EQ(rufen("entwurf_vermerken", std::string(R"({"id":"m1","betreff":")") + betreff +
                                                 R"(","text":"Hallo"})"),
                  (Ergebnis{Antwortart::erfolg, "null"}));
    auto vermerk = rufen("entwurf_vermerk", R"({"id":"m1","konto":"a"})");
    EXPECT_TRUE(vermerk.json.starts_with(R"({"betreff":"Zweiter","text":"Hallo","wannMs":)"))
        << vermerk.json;
    // Joins the row count and the `modell` column into one text: "1" and "uebernommen" prove in a
    // single query that one row is left and how it is labelled.
    EXPECT_EQ(text("SELECT count(*) || modell FROM assist_ergebnis"), "1uebernommen");
    EXPECT_EQ(rufen("entwurf_vermerk", R"({"id":"m1","konto":""})"),
              (Ergebnis{Antwortart::erfolg, "null"}));
    // Writing under the empty account id fails, because m1 belongs to 'a' and the main account
    // does not step in.
    EXPECT_EQ(rufen("entwurf_vermerken", R"({"id":"m1","konto":"","betreff":"x","text":"y"})"),
              (Ergebnis{Antwortart::fehler, R"("Nachricht m1 nicht gefunden")"}));
}

}  // namespace
}  // namespace kelvo::shell

namespace kelvo::shell {
namespace {

// Opening a message that is marked as having attachments but lists none
// fetches the list through the provider registry (not the core) and raises
// the stamp; a second opening within five minutes asks nobody again.
TEST_F(Mailbefehle, MessageHoltFehlendeAnhangliste) {
    sql("INSERT INTO accounts VALUES ('nachhol', 'N', 'n@x.de', 'graph');"
        "INSERT INTO meta(key, value) VALUES ('ms_konto', 'nachhol')");
    auto m = store::test::nachricht("m1", 1000, "inbox", "nachhol");
    m.has_attachments = true;
    speichern(m);
    auto anbieter = std::make_shared<app::test::TestAnbieter>();
    // The provider answers with the same mail plus its attachment list, while the stored copy has
    // the mark but no list. That difference is what triggers the fetch.
    auto voll = m;
    voll.attachments = {{"a1", "plan.pdf", "application/pdf", 3}};
    anbieter->abruf_antwort = std::vector<core::Item>{voll};
    state_->anhaenge = app::anhangsregister_fuer_konto("nachhol", anbieter);
    // The background work writes through `speicher`. Using the reader's connection for both makes
    // its result visible to the next command.
    state_->speicher = state_->leser;

    EXPECT_EQ(rufen("message", R"({"id":"m1"})").art, Antwortart::erfolg);
    // The first answer does not wait for the list, so the test polls the stamp, which is raised
    // once the list is stored. Reading the mail again earlier could still find no attachments.
    core::test::abwarten_bis([&] { return state_->stand->load() != 0; }, "der Nachabruf");
    EXPECT_EQ(state_->stand->load(), 1u);
    EXPECT_NE(rufen("message", R"({"id":"m1"})").json.find(R"("anhaenge":[{"id":"a1")"),
              std::string::npos);
    EXPECT_EQ(anbieter->abrufe.size(), 1u);
}

// Fetching a message back after an undone move asks the provider through
// the registry and stores it on the background connection, so it answers
// while a pass holds the core.
TEST_F(Mailbefehle, ZurueckholenWartetNichtAufDenKern) {
    sql("INSERT INTO accounts VALUES ('zurueck', 'Z', 'z@x.de', 'graph');"
        "INSERT INTO meta(key, value) VALUES ('ms_konto', 'zurueck')");
    auto anbieter = std::make_shared<app::test::TestAnbieter>();
    // The provider's copy names another account on purpose. The row must end up under the account
    // that was asked for, which the check for "zurueck/inbox" shows.
    anbieter->abruf_antwort =
        std::vector<core::Item>{store::test::nachricht("m1", 1000, "inbox", "anders")};
    state_->anhaenge = app::anhangsregister_fuer_konto("zurueck", anbieter);
    state_->speicher = state_->leser;
    // Held until the end of the test, so every call below has to manage without the core; one that
    // waited for it would never return.
    auto gehalten = state_->kern->sperren();
    ASSERT_TRUE(gehalten);

    EXPECT_EQ(rufen("nachricht_zurueckholen", R"({"id":"m1","konto":" zurueck "})"),
              (Ergebnis{Antwortart::erfolg, "true"}));
    EXPECT_EQ(text("SELECT account || '/' || folder FROM messages WHERE id = 'm1'"),
              "zurueck/inbox");
    EXPECT_EQ(state_->stand->load(), 1u);
    EXPECT_EQ(anbieter->abrufe.back(), std::vector<std::string>{"m1"});

    // A mail the provider does not have is no error but `false`.
    EXPECT_EQ(rufen("nachricht_zurueckholen", R"({"id":"m2","konto":null})"),
              (Ergebnis{Antwortart::erfolg, "false"}));
    // Out of reach: a mail that the withdrawn order put back here counts as
    // found; one that is not here stays an error.
    anbieter->fehler["fetch_message"] = core::BackendError::network("weg");
    // m1 was stored by the first call, so it counts as found although the provider now fails. m3
    // is in neither place, so there the network error comes through and the stamp stays at 2.
    EXPECT_EQ(rufen("nachricht_zurueckholen", R"({"id":"m1","konto":null})"),
              (Ergebnis{Antwortart::erfolg, "true"}));
    EXPECT_EQ(state_->stand->load(), 2u);
    EXPECT_EQ(
        rufen("nachricht_zurueckholen", R"({"id":"m3","konto":null})"),
        (Ergebnis{Antwortart::fehler, R"("Synchronisierung: Adapter: Netzwerkfehler: weg")"}));
    EXPECT_EQ(state_->stand->load(), 2u);
}

// Flushes that wait behind a pass hold no thread of the pool: with the core
// held and two kinds of flush waiting (a read mark, a move) on a pool of two
// threads, a page of the list still answers; once the core is free both run.
TEST_F(Mailbefehle, WartendeNachlaeufeHaltenDenPoolNichtAuf) {
    sql("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
        "INSERT INTO meta(key, value) VALUES ('ms_konto', 'a');"
        "INSERT INTO folders(id, account, name, role) VALUES ('inbox', 'a', 'Posteingang', "
        "'inbox'),"
        "('x', 'a', 'Projekte', 'other')");
    speichern(store::test::nachricht("m1", 1000));
    speichern(store::test::nachricht("m2", 2000));
    // Counts the waiting flushes under their own mutex, because pool threads change the list at
    // the same time.
    auto wartend = [&] {
        std::lock_guard l(state_->nachlaeufe->m);
        return state_->nachlaeufe->wartend.size();
    };
    {
        // The core stays held for the whole block. Both changes are answered nevertheless, since
        // they only write locally and leave their flush waiting, one entry for each kind.
        auto gehalten = state_->kern->sperren();
        ASSERT_TRUE(gehalten);
        EXPECT_EQ(rufen("gelesen", R"({"id":"m1","gelesen":true})").art, Antwortart::erfolg);
        EXPECT_EQ(rufen("verschieben", R"({"id":"m2","ziel":"x"})").art, Antwortart::erfolg);
        EXPECT_EQ(wartend(), 2u);
        // Sent without waiting for the answer, and then awaited while the core is still held.
        // Moving the wait out of this block would let the test pass even if the page had been
        // stuck behind the flushes.
        auto seite = test::befehl_senden(*dispatcher_, "messages_page",
                                         R"({"offset":0,"limit":10})", "main");
        ASSERT_TRUE(seite);
        // Held behind the flushes, it would wait as long as the core is held here.
        core::test::abwarten(*seite, "die Seite, die nicht hinter den Nachläufen warten darf");
    }
    // With the core free again, the waiting flushes have to run and leave the list empty.
    core::test::abwarten_bis([&] { return wartend() == 0; }, "die Nachläufe");
}

// Listing the outbox reads every queued mail whole (twenty of 5 MB take
// half a minute), so it runs as a task and never holds the UI thread.
TEST(Mailbefehlsrouten, PostausgangLaeuftAlsAufgabe) {
    // Needs no state or dispatcher: the route is fixed when the command is entered in the table,
    // so the table alone is checked.
    Befehlstabelle t;
    mailbefehle_eintragen(t);
    const auto* eintrag = t.finden("postausgang");
    ASSERT_NE(eintrag, nullptr);
    EXPECT_EQ(eintrag->route, Route::aufgabe);
}

}  // namespace
}  // namespace kelvo::shell

namespace kelvo::shell {
namespace {

// The relay feedback commands: the calling window first, then the action, then the sign-in;
// nothing reaches a relay.
TEST_F(Mailbefehle, SpamMeldungenNurAusDemHauptfenster) {
    // Sets up the relay access with an empty key store in memory, so nobody is signed in and the
    // calls end before a relay is asked.
    app::relmora_einrichten(std::make_shared<platform::SchluesselbundImSpeicher>());
    const std::string schluessel = "0f8e2c1a-9b3d-4e5f-8a7b-6c5d4e3f2a1b";
    const Ergebnis nur_haupt{Antwortart::fehler,
                             R"("Spam-Meldungen sind nur im Hauptfenster verfügbar.")"};
    EXPECT_EQ(test::befehl_rufen(*dispatcher_, "smtp_feedback_capabilities", R"({"konto":null})",
                                 "verfassen-1"),
              nur_haupt);
    // The action is valid here, so the refusal can only come from the window.
    EXPECT_EQ(test::befehl_rufen(*dispatcher_, "smtp_feedback_execute",
                                 R"({"action":"report-spam","actionToken":"t","idempotencyKey":")" +
                                     schluessel + R"("})",
                                 "persona"),
              nur_haupt);
    // Actions are compared exactly, capitals included. The answer names the action and not the
    // missing sign-in, which fixes the order of the two checks.
    EXPECT_EQ(test::befehl_rufen(*dispatcher_, "smtp_feedback_execute",
                                 R"({"action":"Report-Spam","actionToken":"t","idempotencyKey":")" +
                                     schluessel + R"("})",
                                 "main"),
              (Ergebnis{Antwortart::fehler, R"("Unbekannte Aktion.")"}));
    // Window and action are right now, so the missing sign-in is the first thing left to refuse.
    EXPECT_EQ(test::befehl_rufen(*dispatcher_, "smtp_feedback_execute",
                                 R"({"action":"report-spam","actionToken":"t","idempotencyKey":")" +
                                     schluessel + R"("})",
                                 "main"),
              (Ergebnis{Antwortart::fehler,
                        R"("Bitte unter Einstellungen → Spamfilter mit Relmora verbinden.")"}));
    EXPECT_EQ(
        test::befehl_rufen(*dispatcher_, "smtp_feedback_capabilities", R"({"konto":null})", "main"),
        (Ergebnis{Antwortart::fehler, R"("Kein Postfach verbunden.")"}));
    // Nobody is signed in here either, but the answer is about the mail, so this command looks it
    // up before it asks for the sign-in.
    EXPECT_EQ(test::befehl_rufen(*dispatcher_, "smtp_mail_feedback",
                                 R"({"id":"m9","action":"report-spam","konto":"a"})", "main"),
              (Ergebnis{Antwortart::fehler, R"("Nachricht nicht gefunden.")"}));
}

// A body that shows what it was given: each attachment's name and bytes, or the
// text for one that is no Base64.
std::expected<std::string, std::string> anhaenge_zeigen(
    std::optional<std::vector<app::AnhangEingang>> anhaenge, std::string betreff) {
    std::string aus = betreff;
    for (const auto& a : anhaenge.value_or(std::vector<app::AnhangEingang>{})) {
        // Takes the bytes decoded ahead if there are any and decodes the text itself otherwise.
        // Both ways must lead to the same output, such as "b|a:t:ABC" for subject "b" and an
        // attachment "a" of type "t" with "QUJD".
        auto bytes = a.dekodiert ? a.dekodiert : app::base64_dekodieren(a.daten);
        if (!bytes) return std::unexpected("Der Anhang „" + a.name + "“ kam unlesbar an.");
        aus += "|" + a.name + ":" + a.art + ":" + *bytes;
    }
    return aus;
}

// Offers the same body under two command names, so that a difference between two answers can only
// come from how the arguments were read. It needs no state, so the second step of the setup is
// empty.
class Versandargumente : public test::Befehlsumgebung {
  protected:
    void SetUp() override {
        aufbauen(
            [](Befehlstabelle& t) {
                // The name matters: "senden" is read with its attachments decoded ahead, the other
                // name goes through the general reader.
                t.ui("senden", &anhaenge_zeigen, {"anhaenge", "betreff"});
                t.ui("allgemein_lesen", &anhaenge_zeigen, {"anhaenge", "betreff"});
            },
            [](AppState&) {});
    }
};

// Attachment bytes decoded while reading give the body what the general
// reader gives it, and every other shape keeps its answer and texts.
TEST_F(Versandargumente, WieDerAllgemeineLeser) {
    // `vorgelesen` says whether `versandargumente_lesen` must return a tree. False means that it
    // declines and the general reader deals with the text alone.
    struct Fall {
        std::string argumente;
        bool vorgelesen;
    };
    // A tree is expected where an attachment's Base64 can be decoded in place, even if another
    // element is unreadable or a field is absent. It is declined for escapes inside the data,
    // repeated keys, broken or trailing text, data that is no string, and lists that are empty,
    // null, no array or nested deeper. The escape in the fourth case stands for "J", so its value
    // is again "QUJD".
    const Fall faelle[] = {
        {R"({"betreff":"b","anhaenge":[{"name":"a","art":"t","daten":"QUJD","groesse":3}]})", true},
        {R"( { "anhaenge" : [ 1 , { "daten" : "QQ" , "name":"a","art":"t"} ] , "betreff":"b" } )",
         true},
        {R"({"betreff":"b","anhaenge":[{"name":"a","art":"t","daten":"QUJD"},)"
         R"({"name":"x.txt","art":"t","daten":"%%%"}]})",
         true},
        {R"({"betreff":"b","anhaenge":[{"name":"a","art":"t","daten":"QU\u004aD"}]})", false},
        {R"({"betreff":"b","anhaenge":[{"name":"a","art":"t","daten":"QUJD","daten":"QQ"}]})",
         false},
        {R"({"betreff":"b","anhaenge":[{"name":"a","art":"t","daten":"QUJD"}],"anhaenge":[]})",
         false},
        {R"({"betreff":"b","anhaenge":[{"art":"t","daten":"QUJD"}]})", true},
        {R"({"betreff":"b","anhaenge":[{"name":"a","art":"t","daten":"QUJD"}],)", false},
        {R"({"anhaenge":[{"name":"a","art":"t","daten":"QUJD"}]})", true},
        {R"({"betreff":"b","anhaenge":[{"name":"a","art":"t","daten":7}]})", false},
        {R"({"betreff":"b","anhaenge":{"daten":"QUJD"}})", false},
        {R"({"betreff":"b","anhaenge":[]})", false},
        {R"({"betreff":"b","anhaenge":null})", false},
        {R"({"betreff":"b","x":{"anhaenge":[{"daten":"QUJD"}]}})", false},
        {R"({"betreff":"b","anhaenge":[{"name":"a","art":"t","daten":"QUJD"}]} x)", false},
    };
    for (const auto& f : faelle) {
        const auto baum = versandargumente_lesen(f.argumente);
        EXPECT_EQ(baum.has_value(), f.vorgelesen) << f.argumente;
        if (baum) {
            // Each accepted case holds exactly one attachment that can be decoded. In the third,
            // "QUJD" becomes bytes while "%%%" stays text, so the reader of the body can still
            // complain about it. The object check comes first because the second case has a bare
            // number in the list.
            std::size_t binaer = 0;
            for (const auto& a : (*baum)["anhaenge"])
                binaer += a.is_object() && a.contains("daten") && a["daten"].is_binary() ? 1 : 0;
            EXPECT_EQ(binaer, 1u) << f.argumente;
        }
        auto allgemein = rufen("allgemein_lesen", f.argumente);
        // Error texts may quote the name of the command. It is swapped here so that the two
        // answers can be compared whole; a text without the name stays as it is.
        if (const auto n = allgemein.json.find("„allgemein_lesen“"); n != std::string::npos)
            allgemein.json.replace(n, std::string_view("„allgemein_lesen“").size(), "„senden“");
        EXPECT_EQ(rufen("senden", f.argumente), allgemein) << f.argumente;
    }
    // Equal answers alone could both be wrong, so two results are also pinned down: "QUJD" decodes
    // to "ABC", and the unreadable second attachment is refused by its name although the first one
    // was fine.
    EXPECT_EQ(rufen("senden", faelle[0].argumente),
              (Ergebnis{Antwortart::erfolg, R"("b|a:t:ABC")"}));
    EXPECT_EQ(rufen("senden", faelle[2].argumente),
              (Ergebnis{Antwortart::fehler, R"("Der Anhang „x.txt“ kam unlesbar an.")"}));
}

}  // namespace
}  // namespace kelvo::shell
