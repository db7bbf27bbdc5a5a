/*
 * Runs the synchronous tool executor directly on a store with two accounts, "a" as the main one
 * and "b" beside it. Tests fill folders, messages, events and tasks through the store, call a tool
 * by name and compare the JSON or the refusal text. Tools that change mail only add rows to the
 * outbox, so those tests read that table or ask for the state of the returned token. No flush
 * runs, which keeps queued work queued for the whole test.
 */
#include "app/werkzeugruf/werkzeugruf.hpp"

#include <gtest/gtest.h>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "core/json.hpp"
#include "store/mail/ordner.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/termine.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;
namespace st = store::test;

// Handed to each call as the current time, so a test does not read the clock.
constexpr std::int64_t jetzt = 1'700'000'000'000;

class Werkzeugruf : public ::testing::Test {
  protected:
    // googletest builds a new fixture for each test, so rows, queued mail and dropped settings do
    // not reach the next one.
    store::Store s = st::speicher_mit_konten();
    // The runtime without a core: a queued mail raises the stamp, no flush runs.
    Betrieb b = betrieb_ohne_kern();

    // Both accounts have an inbox; "a" is the main account with a trash folder.
    void SetUp() override {
        // "gemeinsam" exists in both accounts on purpose: naming that folder without an account
        // has to be refused as ambiguous. The drafts folder is what lets a message count as a
        // draft when it is revised.
        ordner("a", {{"in-a", core::FolderRole::inbox},
                     {"papierkorb", core::FolderRole::trash},
                     {"entwuerfe", core::FolderRole::drafts},
                     {"gemeinsam", core::FolderRole::other}});
        ordner("b", {{"in-b", core::FolderRole::inbox}, {"gemeinsam", core::FolderRole::other}});
        // Calls without `konto` fall back on this entry; deleting it is how a test gets to
        // "Postfach fehlt."
        ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    }
    // Takes all folders of one account in a single call. Names are built from the ids ("Name
    // in-a"), so an answer that mixes up the two is noticed.
    void ordner(std::string konto, std::vector<std::pair<std::string, core::FolderRole>> liste) {
        std::vector<core::Folder> f;
        for (auto& [id, rolle] : liste) {
            core::Folder o;
            o.id = id;
            o.account = konto;
            o.name = "Name " + id;
            o.role = rolle;
            f.push_back(o);
        }
        ASSERT_TRUE(store::store_replace_folders(s, konto, f));
    }
    // The defaults put a message in the inbox of "a". For "b", folder and account must both be
    // given, because the folder default belongs to "a".
    void nachricht(std::string id, std::int64_t wann, std::string folder = "in-a",
                   std::string konto = "a") {
        test::nachricht_speichern(
            s, st::nachricht(std::move(id), wann, std::move(folder), std::move(konto)));
    }
    // Allocates a new counter per fixture, so a stamp raised in one test is not seen by another.
    static Betrieb betrieb_ohne_kern() {
        Betrieb b;
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        return b;
    }
    // The caller is left empty and the store is passed in directly. Taking a plain C string is
    // fine for arguments assembled on the spot: the temporary std::string lives until the end of
    // the full expression, and it is parsed before that.
    Werkzeugergebnis<json> ruf(std::string_view name, const char* argumente) {
        return werkzeugruf_ausfuehren(b, {}, s, name, json::parse(argumente), jetzt);
    }
    // Sorted keys in nlohmann::json make the dumped text stable, so whole answers can be compared
    // as literals.
    std::string text(std::string_view name, const char* argumente) {
        auto r = ruf(name, argumente);
        return r ? core::json::dump(*r) : "Fehler: " + werkzeugfehler_text(r.error());
    }
    // Compared before and after a refused call, the row count shows whether anything was queued.
    std::int64_t outbox() { return st::zahl(s, "SELECT count(*) FROM outbox"); }
};

TEST_F(Werkzeugruf, NamenOhneFamilie) {
    // Names must match exactly: a capital letter or a trailing space makes "mail.liste" unknown.
    // `kalender.lesen` is a real tool, but the asynchronous executor answers it, so here it is
    // refused like an unknown name. `mail.list_page` is recognised and gets as far as its own
    // check for the account.
    const std::vector<std::pair<std::string_view, std::string>> faelle = {
        {"dateien.lesen", "Fehler: „dateien.lesen“ bedient die Hülle, nicht der Kern."},
        {"dateien.ordner", "Fehler: „dateien.ordner“ bedient die Hülle, nicht der Kern."},
        {"kalender.lesen", "Fehler: „kalender.lesen“ wird hier nicht bedient — siehe `weg()`."},
        {"Mail.liste", "Fehler: „Mail.liste“ wird hier nicht bedient — siehe `weg()`."},
        {"mail.liste ", "Fehler: „mail.liste “ wird hier nicht bedient — siehe `weg()`."},
        {"mail.list_page", "Fehler: Das Feld konto fehlt."},
        // A provider tool that reaches the store's entry is no administration tool there.
        {"mail.move_folder", "Fehler: Unbekanntes Mailwerkzeug."},
    };
    for (const auto& [name, erwartet] : faelle) EXPECT_EQ(text(name, "{}"), erwartet);
    // The recipient styles are answered by mail composition, its refusals as messages.
    EXPECT_EQ(text("mail.recipient_styles", R"({"konto":"a","recipients":[]})"),
              "Fehler: Eine bis 50 konkrete Empfängeradressen angeben.");
    // The address comes back in lower case. With nothing stored about this recipient the form is
    // null and the source "unknown", which is an answer and not an error.
    EXPECT_EQ(
        text("mail.recipient_styles", R"({"konto":"a","recipients":["Bo@X.de"]})"),
        R"({"konto":"a","recipientStyles":[{"form":null,"recipient":"bo@x.de","source":"unknown"}]})");
    // The name alone decides here, even with an array for arguments. The error kind lets a caller
    // tell a tool of the shell from an ordinary refusal without reading the text.
    auto f = ruf("dateien.ordner", "[]");
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().art, Werkzeugfehler::Art::Huellenwerkzeug);
}

TEST_F(Werkzeugruf, MailListeUndLesen) {
    nachricht("m1", 100);
    nachricht("m2", 200);
    nachricht("nur-b", 300, "in-b", "b");
    const auto liste = ruf("mail.liste", "{}").value();
    // Fatal because operator[] on a const JSON array does not check bounds. The message of "b" is
    // not counted, since the list without arguments covers the main account.
    ASSERT_EQ(liste["nachrichten"].size(), 2u);
    // Newest first: m2 at 200 comes before m1 at 100.
    EXPECT_EQ(
        core::json::dump(liste["nachrichten"][0]),
        R"({"betreff":"Betreff m2","gelesen":false,"kennung":"m2","konto":"a","von":"Absender","wannMs":200})");
    EXPECT_EQ(text("mail.liste", R"({"ordner":"gemeinsam"})"),
              "Fehler: Diese Ordnerkennung kommt in mehreren Postfächern vor. Bitte das Konto "
              "angeben.");
    // A folder id found in just one account selects that account, although "a" is the main one.
    EXPECT_EQ(ruf("mail.liste", R"({"ordner":"in-b"})").value()["nachrichten"][0]["konto"], "b");
    // An unknown folder gives an empty list, whereas an unknown account is refused.
    EXPECT_EQ(ruf("mail.liste", R"({"ordner":"fehlt"})").value()["nachrichten"].size(), 0u);

    // Found in the second account without naming it; the sender's form comes along.
    const auto b = ruf("mail.lesen", R"({"kennung":"nur-b"})").value();
    EXPECT_EQ(b["konto"], "b");
    EXPECT_EQ(b["id"], "nur-b");
    ASSERT_EQ(b["recipientStyles"].size(), 1u);
    EXPECT_EQ(b["recipientStyles"][0]["recipient"], "absender@x.de");
    EXPECT_TRUE(b["html"].is_null());
    // The account is trimmed before use: "  a  " is accepted as "a", so the refusal is about the
    // message and not about the mailbox.
    EXPECT_EQ(text("mail.lesen", R"({"kennung":"nix","konto":"  a  "})"),
              "Fehler: Diese Nachricht gibt es im gewählten Postfach nicht: nix");
    EXPECT_EQ(text("mail.lesen", "{}"), "Fehler: Das Feld „kennung“ fehlt oder ist leer.");
    EXPECT_EQ(text("mail.ordner", R"({"konto":"x"})"),
              "Fehler: Dieses Postfach ist nicht in Fenra Kelvo vorhanden: x");
    // Naming the account narrows both lists, leaving the one mailbox and the two folders SetUp
    // gave to "b".
    const auto ordner = ruf("mail.ordner", R"({"konto":"b"})").value();
    EXPECT_EQ(core::json::dump(ordner["postfaecher"]),
              R"([{"hauptpostfach":false,"konto":"b","name":"B"}])");
    EXPECT_EQ(ordner["ordner"].size(), 2u);
}

// Changes are queued, never reported done; with no account at all nothing is queued.
TEST_F(Werkzeugruf, AenderungenWerdenEingereiht) {
    nachricht("m1", 100);
    // "ja" is no boolean and reads as not given, which leaves nothing to change.
    EXPECT_EQ(text("mail.markieren", R"({"kennung":"m1","gelesen":"ja"})"),
              "Fehler: Weder „gelesen“ noch „markiert“ genannt — es gäbe nichts zu tun.");
    // False is a real value here and means "mark as unread"; it must not be treated like a missing
    // field. One change gives one token.
    const auto mark = ruf("mail.markieren", R"({"kennung":"m1","gelesen":false})").value();
    EXPECT_EQ(mark["lokalGesetzt"], json::parse(R"(["ungelesen"])"));
    EXPECT_EQ(mark["tokens"].size(), 1u);

    // "A, B,," is split at the commas, trimmed and freed of empty parts, giving ["A","B"]. The
    // returned token has to find the queued row, so the payload is looked up by it.
    const auto kat = ruf("mail.kategorien", R"({"kennung":"m1","kategorien":"A, B,,"})").value();
    EXPECT_EQ(st::text(s, "SELECT payload FROM outbox WHERE client_token = '" +
                              kat["marke"].get<std::string>() + "'"),
              R"({"SetCategories":{"id":"m1","kategorien":["A","B"]}})");

    // The answer keeps "queued" and "moved" apart, because the provider has not acted yet.
    const auto zug = ruf("mail.verschieben", R"({"kennung":"m1","ordner":"gemeinsam"})").value();
    EXPECT_EQ(zug["eingereiht"], true);
    EXPECT_EQ(zug["verschoben"], false);
    const std::string marke = zug["marke"];
    EXPECT_FALSE(marke.empty());
    // The token from the move is the handle for asking later. With no flush running, the state has
    // to stay "queued" and unfinished.
    const auto stand =
        ruf("mail.aktionsstand", (R"({"marke":")" + marke + R"("})").c_str()).value();
    EXPECT_EQ(stand["bekannt"], true);
    EXPECT_EQ(stand["fertig"], false);
    EXPECT_EQ(stand["receipt"]["state"], "queued");
    EXPECT_EQ(stand["receipt"]["operation"], "Move");
    // The local copy is gone as soon as the move is queued, before any provider has confirmed it.
    EXPECT_EQ(st::zahl(s, "SELECT count(*) FROM messages WHERE id = 'm1'"), 0);

    // A second message is needed, since m1 has already left the store with the move.
    nachricht("m2", 100);
    const auto weg = ruf("mail.entfernen", R"({"kennung":"m2"})").value();
    EXPECT_EQ(weg["entfernenEingereiht"], true);
    EXPECT_TRUE(weg["marke"].get<std::string>().starts_with("weg-"));

    st::sql(s, "DELETE FROM meta WHERE key = 'ms_konto'");
    // Rows from the steps above are still queued, so the check needs this starting count and not
    // zero.
    const auto vorher = outbox();
    EXPECT_EQ(text("mail.verschieben", R"({"kennung":"m1","ordner":"x"})"),
              "Fehler: Postfach fehlt.");
    EXPECT_EQ(text("mail.entfernen", R"({"kennung":"m1"})"), "Fehler: Postfach fehlt.");
    EXPECT_EQ(text("mail.markieren", R"({"kennung":"m1","markiert":true})"),
              "Fehler: Postfach fehlt.");
    EXPECT_EQ(outbox(), vorher);
}

TEST_F(Werkzeugruf, MailSchreiben) {
    // Recipient and subject are missing too, yet the attachments are named: that check comes
    // first. An empty list, as in the successful send below, is no obstacle.
    EXPECT_EQ(text("mail.senden", R"({"anhaenge":["x"],"text":"t"})"),
              "Fehler: Anhangverweise werden im Desktop-Mitarbeiter vor der Vorschau aufgelöst. "
              "Über diesen Zugang bitte die Mail im Verfassen-Fenster vorbereiten.");
    EXPECT_EQ(text("mail.senden", R"({"an":"","betreff":"b","text":"t"})"),
              "Fehler: Ohne Empfänger geht das nicht.");
    EXPECT_EQ(text("mail.senden", R"({"an":"x@y.de"})"),
              "Fehler: Das Feld „betreff“ fehlt oder ist leer.");
    // A signature that cannot be found stops the mail; it is not sent without one.
    EXPECT_EQ(
        text("mail.senden", R"({"an":"x@y.de","betreff":"b","text":"t","signature":"Fehlt"})"),
        "Fehler: Diese Signatur ist für das gewählte Postfach nicht eingerichtet.");
    const auto gesendet =
        ruf("mail.senden", R"({"an":"x@y.de, z@y.de","betreff":"b","text":"t","anhaenge":[]})")
            .value();
    EXPECT_EQ(gesendet["hinweis"], "Zum Versand eingereiht; noch keine Zustellbestätigung.");
    // Exactly one row: the successful send queued it, and the refusals before it left nothing
    // behind.
    EXPECT_EQ(outbox(), 1);
    // A draft needs no recipient. The id is handed back as given, here even as the number 17, and
    // null stands for a draft without an original.
    const auto entwurf = ruf("mail.entwurf", R"({"betreff":"b","text":"t","id":17})").value();
    EXPECT_EQ(entwurf["originalDraft"], 17);
    EXPECT_EQ(entwurf["entwurf"], entwurf["marke"]);
    EXPECT_TRUE(
        ruf("mail.entwurf", R"({"betreff":"b","text":"t"})").value()["originalDraft"].is_null());
    EXPECT_EQ(text("mail.revise_draft", R"({"konto":"  ","id":"d"})"),
              "Fehler: Das Feld konto fehlt.");
    // The folder's role decides what a draft is. This message exists but lies in the inbox, so it
    // gets another refusal than an id that is not stored at all.
    nachricht("im-eingang", 1);
    EXPECT_EQ(
        text("mail.revise_draft", R"({"konto":"a","id":"im-eingang","betreff":"b","text":"t"})"),
        "Fehler: Die gewählte Nachricht ist kein Entwurf dieses Postfachs.");
    EXPECT_EQ(text("mail.revise_draft", R"({"konto":"a","id":"weg","betreff":"b","text":"t"})"),
              "Fehler: Der Entwurf ist nicht mehr vorhanden.");
    nachricht("d1", 1, "entwuerfe");
    EXPECT_EQ(ruf("mail.revise_draft", R"({"konto":"a","id":"d1","betreff":"b","text":"t"})")
                  .value()["hint"],
              "Neue Version zur Ablage eingereiht; Original bleibt bis zur bestätigten Ablage "
              "erhalten.");
}

TEST_F(Werkzeugruf, KalenderAufgabenKontakte) {
    // ASSERT macros need a function returning void, which this lambda is. A failure leaves only
    // the lambda, not the test.
    auto termin = [&](std::string id, std::int64_t von, std::int64_t bis) {
        core::CalendarEvent e;
        e.id = std::move(id);
        e.account = "a";
        e.title = "T " + e.id;
        e.starts_at = von;
        e.ends_at = bis;
        ASSERT_TRUE(store::store_upsert_termin(s, e));
    };
    // One hour in milliseconds.
    constexpr std::int64_t h = 3'600'000;
    // Against the window from 10 h to 11 h, this event ends exactly where the window starts and is
    // no conflict. The next one runs 60,000 ms, one minute, past 10 h and is. The third fills the
    // window exactly and would count too, but the call excludes it by its id.
    termin("davor", 9 * h, 10 * h);
    termin("ueberlappt", 9 * h, 10 * h + 60'000);
    termin("ausser", 10 * h, 11 * h);
    // The same empty window, 5 to 5, is refused by both tools, each with its own wording.
    EXPECT_EQ(text("kalender.termine", R"({"vonMs":5,"bisMs":5})"),
              "Fehler: „bisMs“ liegt vor „vonMs“.");
    EXPECT_EQ(text("kalender.konflikte", R"({"vonMs":5,"bisMs":5})"),
              "Fehler: Das Zeitfenster ist ungültig.");
    // 1.0 is a floating-point number in JSON and is not accepted as a millisecond value, even
    // though it is whole.
    EXPECT_EQ(text("kalender.termine", R"({"vonMs":1.0,"bisMs":5})"),
              "Fehler: Das Feld „vonMs“ fehlt oder ist keine Zahl.");
    const auto konflikte =
        ruf("kalender.konflikte", (R"({"vonMs":)" + std::to_string(10 * h) + R"(,"bisMs":)" +
                                   std::to_string(11 * h) + R"(,"ausser":"ausser"})")
                                      .c_str())
            .value();
    ASSERT_EQ(konflikte["konflikte"].size(), 1u);
    EXPECT_EQ(konflikte["konflikte"][0]["id"], "ueberlappt");

    core::Task offen;
    offen.id = "t1";
    offen.account = "a";
    offen.title = "Offen";
    // Copied after the shared fields are set, so the two tasks differ only in id and completion.
    core::Task fertig = offen;
    fertig.id = "t2";
    fertig.completed = true;
    ASSERT_TRUE(store::store_upsert_aufgabe(s, offen));
    ASSERT_TRUE(store::store_upsert_aufgabe(s, fertig));
    // The string "false" is no boolean, so the default applies and only the open task is listed.
    // The real false in the next call lifts the filter and returns both.
    EXPECT_EQ(ruf("aufgaben.liste", R"({"offen":"false"})").value()["aufgaben"].size(), 1u);
    EXPECT_EQ(ruf("aufgaben.liste", R"({"offen":false})").value()["aufgaben"].size(), 2u);
    EXPECT_EQ(text("aufgaben.lesen", R"({"kennung":"nix"})"), R"({"eintrag":null})");
    EXPECT_EQ(text("kontakte.lesen", R"({"kennung":"nix"})"), R"({"eintrag":null})");
    // A limit of 0 is accepted and not refused.
    EXPECT_EQ(text("kontakte.liste", R"({"grenze":0})"), R"({"kontakte":[]})");
}

// Bad arguments answered in each tool's own words, also where no schema check ran before:
// the first bad field in the tool's order, a value of another kind read as missing, and
// arguments that are no object read as an empty one. Nothing is queued.
TEST_F(Werkzeugruf, FalscheArgumenteMitEigenenTexten) {
    // The order of checks is the tool's, not the JSON's: with both times bad, `vonMs` is named
    // although `bisMs` comes first. Recipients consisting only of commas and spaces count as none,
    // while an array with an address passes and the subject is complained about next. A no-break
    // space is blank text. 9223372036854775808 is one more than a signed 64-bit integer holds, so
    // it is no valid number.
    const std::vector<std::tuple<std::string_view, const char*, std::string>> faelle = {
        {"mail.senden", R"({"betreff":"","text":""})", "Ohne Empfänger geht das nicht."},
        {"mail.senden", R"({"an":" , ,","betreff":"B","text":"T"})",
         "Ohne Empfänger geht das nicht."},
        {"mail.senden", R"({"text":"T","an":["a@x.de"],"betreff":5})",
         "Das Feld „betreff“ fehlt oder ist leer."},
        {"mail.senden", R"({"an":"a@x.de","betreff":"B","text":"\u00a0 "})",
         "Das Feld „text“ fehlt oder ist leer."},
        {"mail.entwurf", R"({"text":""})", "Das Feld „betreff“ fehlt oder ist leer."},
        {"mail.suchen", "[]", "Das Feld „frage“ fehlt oder ist leer."},
        {"mail.lesen", R"({"kennung":["m1"]})", "Das Feld „kennung“ fehlt oder ist leer."},
        {"mail.verschieben", R"({"ordner":"x","kennung":5})",
         "Das Feld „kennung“ fehlt oder ist leer."},
        {"mail.verschieben", R"({"kennung":"m1","ordner":" "})",
         "Das Feld „ordner“ fehlt oder ist leer."},
        {"mail.kategorien", R"({"kategorien":"rot"})", "Das Feld „kennung“ fehlt oder ist leer."},
        {"mail.aktionsstand", R"({"konto":"a"})", "Das Feld „marke“ fehlt oder ist leer."},
        {"mail.gespraech", R"({"grenze":5})", "Das Feld „kennung“ fehlt oder ist leer."},
        {"kontakte.suchen", R"({"frage":"  "})", "Das Feld „frage“ fehlt oder ist leer."},
        {"kontakte.lesen", "17", "Das Feld „kennung“ fehlt oder ist leer."},
        {"kalender.termine", R"({"bisMs":1.0,"vonMs":"0"})",
         "Das Feld „vonMs“ fehlt oder ist keine Zahl."},
        {"kalender.termine", R"({"vonMs":0,"bisMs":9223372036854775808})",
         "Das Feld „bisMs“ fehlt oder ist keine Zahl."},
        {"kalender.konflikte", R"({"vonMs":5,"bisMs":5})", "Das Zeitfenster ist ungültig."},
        {"kalender.termine", R"({"vonMs":6,"bisMs":5})", "„bisMs“ liegt vor „vonMs“."},
        {"zeit.umrechnen", R"({"zeitzone":5,"zeitMs":1})", ""},
        {"mail.list_page", R"({"konto":"a","folder":7})", "Das Feld folder fehlt."},
        {"mail.list_page", R"({"folder":"in-a","konto":" "})", "Das Feld konto fehlt."},
        {"mail.set_answer_status", R"({"status":"replied","id":""})", "Das Feld id fehlt."},
        {"mail.set_answer_status", R"({"status":"gelesen"})", "Unbekanntes Antwortkennzeichen."},
        {"mail.set_category_color", R"({"color":"rot"})", "Ungültige Farbe."},
        {"mail.set_category_color", R"({"color":"#ff0000"})", "Das Feld name fehlt."},
    };
    for (const auto& [name, argumente, erwartet] : faelle) {
        const auto antwort = text(name, argumente);
        // An empty expectation marks the row that succeeds: a `zeitzone` of 5 reads as missing.
        // Only the zone is looked for in the answer, as the rest is covered by the conversion
        // test.
        if (erwartet.empty())  // read as the default zone
            EXPECT_NE(antwort.find(R"("zeitzone":"Europe/Berlin")"), std::string::npos) << antwort;
        else
            EXPECT_EQ(antwort, "Fehler: " + erwartet) << name << " " << argumente;
    }
    // The fixture starts with an empty outbox, so zero covers all the rows above.
    EXPECT_EQ(outbox(), 0);
}

TEST_F(Werkzeugruf, ZeitUmrechnen) {
    // Berlin's clocks jump from 02:00 to 03:00 on 2024-03-31, so 02:30 does not exist, and fall
    // back on 2024-10-27, so 02:30 occurs twice; 03:30 is unique and already +01:00. Milliseconds
    // appear only when they are not zero, and -1 rounds down to 23:59:59.999 of the day before.
    // The zone is checked before anything else and is neither trimmed nor matched loosely. A
    // `zeitMs` of null beside `ortszeit` still counts as giving both.
    const std::vector<std::pair<const char*, std::string>> faelle = {
        {R"({"zeitMs":0})",
         R"({"ortszeit":"1970-01-01T01:00:00+01:00","utc":"1970-01-01T00:00:00+00:00","zeitMs":0,"zeitzone":"Europe/Berlin"})"},
        {R"({"zeitMs":1500})",
         R"({"ortszeit":"1970-01-01T01:00:01.500+01:00","utc":"1970-01-01T00:00:01.500+00:00","zeitMs":1500,"zeitzone":"Europe/Berlin"})"},
        {R"({"zeitMs":-1,"zeitzone":5})",
         R"({"ortszeit":"1970-01-01T00:59:59.999+01:00","utc":"1969-12-31T23:59:59.999+00:00","zeitMs":-1,"zeitzone":"Europe/Berlin"})"},
        {R"({"ortszeit":" 2024-10-27T03:30 "})",
         R"({"ortszeit":"2024-10-27T03:30:00+01:00","utc":"2024-10-27T02:30:00+00:00","zeitMs":1729996200000,"zeitzone":"Europe/Berlin"})"},
        {R"({"ortszeit":"2024-05-01","zeitzone":"UTC"})",
         R"({"ortszeit":"2024-05-01T00:00:00+00:00","utc":"2024-05-01T00:00:00+00:00","zeitMs":1714521600000,"zeitzone":"UTC"})"},
        {R"({"ortszeit":"2024-03-31T02:30"})",
         "Fehler: Diese Ortszeit existiert wegen der Zeitumstellung nicht."},
        {R"({"ortszeit":"2024-10-27T02:30"})",
         "Fehler: Diese Ortszeit tritt bei der Zeitumstellung zweimal auf. Bitte den "
         "gewünschten Zeitpunkt mit eindeutigem UTC-Bezug klären."},
        {R"({"ortszeit":"2024-05-01T10:00Z"})",
         "Fehler: Ortszeit bitte als JJJJ-MM-TTTHH:MM angeben."},
        {R"({"ortszeit":"2024-05-01 10:00"})",
         "Fehler: Ortszeit bitte als JJJJ-MM-TTTHH:MM angeben."},
        {R"({"ortszeit":"2024-02-30"})", "Fehler: Ortszeit bitte als JJJJ-MM-TTTHH:MM angeben."},
        {"{}", "Fehler: Das Feld „ortszeit“ fehlt oder ist leer."},
        {R"({"zeitMs":1.5})", "Fehler: Das Feld „ortszeit“ fehlt oder ist leer."},
        {R"({"zeitMs":null,"ortszeit":"2024-05-01"})",
         "Fehler: Bitte entweder Ortszeit oder zeitMs angeben."},
        {R"({"zeitMs":0,"ortszeit":"x","zeitzone":" Europe/Berlin"})",
         "Fehler: Unbekannte IANA-Zeitzone."},
        {R"({"zeitzone":"europe/berlin"})", "Fehler: Unbekannte IANA-Zeitzone."},
        {R"({"zeitMs":9223372036854775807})", "Fehler: Dieser Zeitpunkt ist ungültig."},
    };
    // The arguments are printed on failure, since they are all that tells the rows apart.
    for (const auto& [argumente, erwartet] : faelle)
        EXPECT_EQ(text("zeit.umrechnen", argumente), erwartet) << argumente;
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
