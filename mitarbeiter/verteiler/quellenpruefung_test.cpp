// The check of a memory against a real REST system on loopback.

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/einstellungen.hpp"
#include "app/anbindungen/testdata/rest_fake.hpp"
#include "app/anbindungen/testdata/server_everything.hpp"
#include "mitarbeiter/arbeit/gedaechtnisbefehle.hpp"
#include "mitarbeiter/kontext/quellenpruefung.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_gedaechtnis.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "mitarbeiter/verteiler/eigene_werkzeuge.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/privates_netz.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
namespace k = kontext;

// Memory 1 of conversation 1 with a reference to a reading tool of the fake, which answers
// with the body its template fills: `antwort` (placeholders {{id}} and {{wert}}); `kopf` is the
// header the connection sends its access key in; `konf` gets the stored connections.
void referenz_anlegen(test::Ablage& ablage, app::test::RestFake& fake, app::Konfiguration& konf,
                      const std::string& kopf, const json& antwort, std::string pfad = "objekt",
                      json erwartet = "Gold",
                      json argumente = json{{"id", "42"}, {"wert", "Gold"}}) {
    // The identifiers `crm` here and `kunde` below are what the reference further down names; all
    // three places must agree.
    app::Verbindung vb{.kennung = "crm",
                       .name = "CRM",
                       .art = app::Art::crm,
                       .basisUrl = fake.basis(),
                       .aktiv = true};
    // An empty header name gives a connection that sends no key and can therefore be asked without
    // a credential store.
    vb.schluesselHeader = kopf;
    app::Werkzeug w;
    w.kennung = "kunde";
    w.beschreibung = "Liest einen Kunden";
    w.aktiv = true;
    // The effect is declared and not derived from the method: the tool counts as reading although
    // it sends a POST, which it needs for its body template.
    w.wirkung = app::Wirkung::lesen;
    w.methode = "POST";
    w.pfad = std::move(pfad);
    w.rumpf = antwort;
    // `wert` carries no type, so a test can pass a value of another JSON kind, while further
    // arguments are excluded.
    w.schema = json::parse(
        R"({"type":"object","properties":{"id":{"type":"string"},"wert":{}},"additionalProperties":false})");
    vb.werkzeuge = {w};
    konf.verbindungen = {vb};
    // Stored before the reference is set, because the reference points to this connection and
    // `pflege_einstellen` gets the same folder.
    auto s = app::anbindungen_speichern(ablage.ordner.pfad(), konf);
    // A failing ASSERT leaves this helper only; the calling test runs on.
    ASSERT_TRUE(s) << s.error();
    // The paths are JSON pointers: `kennungArgument` into the arguments, `kennungPfad` and
    // `wertPfad` into the answer. With the defaults and a template of both placeholders the fake
    // answers id "42" and stufe "Gold"; the id equals `kennung`, the value equals
    // `erwarteterWert`, and the check confirms.
    const app::Fachreferenz r{.anbindung = "crm",
                              .werkzeug = "kunde",
                              .objekttyp = "Kunde",
                              .kennung = "42",
                              .argumente = std::move(argumente),
                              .kennungArgument = "/id",
                              .kennungPfad = "/id",
                              .wertPfad = "/stufe",
                              .erwarteterWert = std::move(erwartet)};
    auto e = k::pflege_einstellen(ablage.db.verbindung, 1, 1, {.intervallTage = 30, .referenz = r},
                                  ablage.ordner.pfad());
    ASSERT_TRUE(e) << e.error();
}

// Bundles the database with memory 1, the fake system and its configuration. The stored connection
// holds the fake's address, so both have to live equally long. `konf` stays a member so that a
// test can change the connection and store it again.
struct Quelle : test::Faeden {
    app::test::RestFake fake;
    app::Konfiguration konf;
    std::string schluesselkopf;  // the header a connection sends its access key in

    // Repeats the defaults of `referenz_anlegen` and passes every argument on, so a default
    // changed there has no effect through this method.
    void einrichten(const json& antwort, std::string pfad = "objekt", json erwartet = "Gold",
                    json argumente = json{{"id", "42"}, {"wert", "Gold"}}) {
        referenz_anlegen(*this, fake, konf, schluesselkopf, antwort, std::move(pfad),
                         std::move(erwartet), std::move(argumente));
    }
    // Takes the source from outside, so a test can supply a credential store or a wrapper that
    // interferes.
    k::Ergebnis<json> pruefen(k::Fachquelle& q) {
        return k::gedaechtnis_pruefen(db.verbindung, 1, 1, q);
    }
    // The usual case without a credential store, which is enough as long as `schluesselkopf` is
    // empty.
    k::Ergebnis<json> pruefen() {
        k::AnbindungsFachquelle q(ordner.pfad(), nullptr);
        return pruefen(q);
    }
};

// An unreachable or unsuitable answer is an outcome too: the check itself succeeds, raises the
// revision by one and stores the status. Only a confirmation leads to the state `feld_bestaetigt`,
// the other outcomes to `pruefen`.
TEST(Quellenpruefung, AusgaengeGegenEinRestSystem) {
    struct Fall {
        const char* name;
        json antwort;
        std::string pfad;
        json erwartet;
        std::string_view status;
        std::string_view hinweis;
        std::string_view zustand;
    };
    // The object is compared before the value: id "43" with the right "Gold" is still
    // `falsches_objekt`. The identifier is compared leniently, so the number 42 matches "42", but
    // the value strictly, so the integer 42 deviates from 42.0. A missing field and a server error
    // share the status `nicht_verfuegbar` and differ in the hint.
    const Fall faelle[] = {
        {"gleich", R"({"id":"{{id}}","stufe":"{{wert}}"})"_json, "objekt", "Gold", "bestaetigt",
         k::kHinweisBestaetigt, "feld_bestaetigt"},
        {"anderer Wert", R"({"id":"{{id}}","stufe":"Silber"})"_json, "objekt", "Gold", "abweichung",
         k::kHinweisAbweichung, "pruefen"},
        {"anderes Objekt", R"({"id":"43","stufe":"Gold"})"_json, "objekt", "Gold",
         "falsches_objekt", k::kHinweisFalschesObjekt, "pruefen"},
        {"Kennung als Zahl", R"({"id":42,"stufe":"Gold"})"_json, "objekt", "Gold", "bestaetigt",
         k::kHinweisBestaetigt, "feld_bestaetigt"},
        {"Feld fehlt", R"({"id":"{{id}}"})"_json, "objekt", "Gold", "nicht_verfuegbar",
         k::kHinweisFeldFehlt, "pruefen"},
        {"42 gegen 42.0", R"({"id":"{{id}}","stufe":42})"_json, "objekt", 42.0, "abweichung",
         k::kHinweisAbweichung, "pruefen"},
        {"500", R"({"id":"{{id}}"})"_json, "kaputt", "Gold", "nicht_verfuegbar",
         k::kHinweisNichtVerfuegbar, "pruefen"},
    };
    for (const auto& f : faelle) {
        // A fresh database and fake for each case, so no status or revision carries over.
        Quelle a;
        a.einrichten(f.antwort, f.pfad, f.erwartet);
        // Read after the set-up, which may raise the revision itself; the difference of one then
        // belongs to the check alone.
        const auto r0 = a.revision();
        auto r = a.pruefen();
        ASSERT_TRUE(r) << f.name << ": " << r.error();
        EXPECT_EQ((*r)["hinweis"], f.hinweis) << f.name;
        EXPECT_EQ((*r)["pflege"]["pruefstatus"], f.status) << f.name;
        EXPECT_EQ((*r)["pflege"]["zustand"], f.zustand) << f.name;
        EXPECT_EQ((*r)["revision"], r0 + 1) << f.name;
        EXPECT_EQ((*r)["erinnerung"], 1) << f.name;
        EXPECT_EQ(a.text("SELECT status FROM gedaechtnis_pflege WHERE erinnerung=1"), f.status);
        // The memory itself stays as it was.
        EXPECT_EQ(a.text("SELECT text FROM gedaechtnis_versionen WHERE id=1"), "100");
    }
}

// Without a credential store a connection that sends a key cannot be asked: that is no finding
// about the source, so the care state and the revision stay as they were.
TEST(Quellenpruefung, OhneAnmeldespeicherWirdNichtsVermerkt) {
    // The header name has to be set before `einrichten`, which writes it into the stored
    // connection.
    Quelle a;
    a.schluesselkopf = "X-Api-Key";
    a.einrichten(R"({"id":"{{id}}","stufe":"{{wert}}"})"_json);
    const auto r0 = a.revision();
    const auto vorher =
        a.text("SELECT coalesce(status,'-') FROM gedaechtnis_pflege WHERE erinnerung=1");
    auto r = a.pruefen();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, k::kAnmeldespeicherFehlt);
    EXPECT_EQ(a.revision(), r0);
    EXPECT_EQ(a.text("SELECT coalesce(status,'-') FROM gedaechtnis_pflege WHERE erinnerung=1"),
              vorher);
    // The refusal comes before the request: the fake has seen nothing.
    EXPECT_TRUE(a.fake.anfragen().empty());
    // With a store the source is asked; a key missing there is the connection's own fault.
    platform::SchluesselbundImSpeicher bund;
    // The store is there but holds no key. That now counts as a result of the check, which
    // therefore succeeds and raises the revision by one.
    k::AnbindungsFachquelle mit(a.ordner.pfad(), &bund);
    auto geprueft = a.pruefen(mit);
    ASSERT_TRUE(geprueft) << geprueft.error().text;
    EXPECT_EQ(a.revision(), r0 + 1);
}

// A job's conversation whose one memory "Budget 100" has a reference to the fake.
void budget_mit_referenz(test::Werkstatt& w, app::test::RestFake& fake, app::Konfiguration& konf,
                         const std::string& kopf) {
    // The message is the evidence of the memory and contains its quotation 'Budget 100' literally.
    // The word "Budget" also occurs in the questions of the tests below, which lets a search find
    // the memory.
    const auto m1 = *nachricht_einfuegen(w.ablage.db, "nutzer", "Budget 100.", 1);
    w.ablage.sql(
        "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Budget');"
        "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
        "VALUES(1,1,1,'budget',1);"
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(1,1,1,'Budget 100'," +
        std::to_string(m1) +
        ",'Budget 100','Nutzer',1);"
        "INSERT INTO gedaechtnis_zuordnung VALUES(" +
        std::to_string(m1) + ",1,0.9);");
    referenz_anlegen(w.ablage, fake, konf, kopf, R"({"id":"{{id}}","stufe":"{{wert}}"})"_json);
}

// The first step of a chat job re-checks a memory its search found when the memory's care asks
// for it; without a credential store a connection that sends a key is left alone and the job
// goes on.
TEST(Quellenpruefung, ErsterChatschrittPrueftGefundeneErinnerungen) {
    for (const bool mit_schluessel : {false, true}) {
        test::Werkstatt w;
        app::test::RestFake fake;
        app::Konfiguration konf;
        budget_mit_referenz(w, fake, konf, mit_schluessel ? "X-Api-Key" : "");
        agent::EinbettTestserver modell;
        // The model answers with text and asks for no tool, so a changed status can only come from
        // the job's own first step.
        modell.antworten(agent::EinbettTestserver::chat(test::schritt("Das Budget ist 100.")));
        w.modell_an(modell.basis());
        const auto status = [&] {
            return w.ablage.text("SELECT status FROM gedaechtnis_pflege WHERE erinnerung=1");
        };
        // Taken before the job exists; in the case with a key it must still hold afterwards.
        const auto vorher = status();
        const auto job = w.chat("Wie hoch ist das Budget?");
        w.zyklus();
        EXPECT_EQ(w.status(job), "erledigt") << mit_schluessel;
        EXPECT_EQ(status(), mit_schluessel ? vorher : "bestaetigt") << mit_schluessel;
        // Exactly one request without a key, none with one: the job ends as 'erledigt' either way,
        // but the source is only asked when the connection can be used.
        EXPECT_EQ(fake.anfragen().size(), mit_schluessel ? 0U : 1U) << mit_schluessel;
    }
}

// The tool's check raises the revision the job works from by its own step only: a change by
// anyone else in between still leaves the job to refresh.
TEST(Quellenpruefung, WerkzeugFuehrtDieRevisionDesAuftragsNach) {
    for (const bool dazwischen : {false, true}) {
        test::Werkstatt w;
        app::test::RestFake fake;
        app::Konfiguration konf;
        budget_mit_referenz(w, fake, konf, "");
        const auto job = w.chat("Stimmt das Budget noch?");
        json inhalt = w.inhalt(job);
        const auto revision = *k::gedaechtnis_revision_lesen(w.ablage.db.verbindung);
        // One less than the stored revision imitates a job that missed a change. If 5 is stored, a
        // job at 5 moves to 6 with the check; a job at 4 stays at 4, because moving it to 6 would
        // hide the change from 4 to 5 that it has not seen.
        inhalt["gedaechtnisRevision"] = dazwischen ? revision - 1 : revision;
        auto kontext = w.kontext(job, inhalt);
        auto r = gedaechtnis_familie().koerper(kontext, "gedaechtnis.pruefen", {{"id", 1}});
        ASSERT_TRUE(r) << r.error().text;
        // The result reports the new stored revision in both cases; only the job's own copy
        // differs.
        EXPECT_EQ((*r)["revision"], revision + 1);
        // Read from `inhalt` and not from the result: the tool writes the job's revision through
        // the context.
        EXPECT_EQ(inhalt["gedaechtnisRevision"], dazwischen ? revision - 1 : revision + 1)
            << dazwischen;
    }
}

// Wraps the real source and does something between the answer and the second fingerprint.
struct Zwischenfall final : k::Fachquelle {
    k::AnbindungsFachquelle echt;
    // Runs once per request, after the real answer has arrived and before the check gets to see
    // it.
    std::function<void()> danach;
    Zwischenfall(Quelle& a, std::function<void()> f)
        : echt(a.ordner.pfad(), nullptr), danach(std::move(f)) {}
    // Passed through unchanged, so a fingerprint taken after `danach` reflects what it did to the
    // stored connection.
    std::expected<std::string, std::string> verbindungsstand(const app::Fachreferenz& r) override {
        return echt.verbindungsstand(r);
    }
    std::expected<json, std::string> abrufen(const app::Fachreferenz& r,
                                             std::string_view stand) override {
        // The order matters: with `danach` before the request the source would be asked in the
        // changed state, and the test would no longer cover a change during the request.
        auto antwort = echt.abrufen(r, stand);
        danach();
        return antwort;
    }
};

// The two kinds of change end differently. A changed connection is recorded as `nicht_verfuegbar`;
// a changed memory makes the whole check fail and nothing is written.
TEST(Quellenpruefung, AenderungenWaehrendDerAbfrage) {
    const json gleich = R"({"id":"{{id}}","stufe":"{{wert}}"})"_json;
    {
        // The connection changes while the system answers: never a confirmation.
        Quelle a;
        a.einrichten(gleich);
        Zwischenfall q(a, [&] {
            // A new display name is enough. Address, tool and answer stay the same and the value
            // would match, yet the answer no longer belongs to the state it was requested under.
            a.konf.verbindungen[0].name = "CRM neu";
            ASSERT_TRUE(app::anbindungen_speichern(a.ordner.pfad(), a.konf));
        });
        auto r = a.pruefen(q);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["pflege"]["pruefstatus"], "nicht_verfuegbar");
        EXPECT_EQ((*r)["hinweis"], k::kHinweisNichtVerfuegbar);
    }
    {
        // Any memory change meanwhile, through another connection, discards the outcome.
        Quelle a;
        a.einrichten(gleich);
        // `geprueft` is NULL before the first check and is read as 'leer', so an unwanted entry
        // would show up as a difference.
        const auto vorher = a.text("SELECT coalesce(geprueft,'leer') FROM gedaechtnis_pflege");
        Zwischenfall q(a, [&] {
            // A second database connection to the same folder stands for another writer, whose
            // change the running check can only notice by reading the database again.
            auto zweite = mitarbeiter_db_oeffnen(a.ordner.pfad());
            ASSERT_TRUE(zweite);
            ASSERT_TRUE(k::gedaechtnis_geaendert_melden(zweite->verbindung, 1));
        });
        EXPECT_EQ(a.pruefen(q).error().text, k::kPruefungVerworfen);
        EXPECT_EQ(a.text("SELECT coalesce(geprueft,'leer') FROM gedaechtnis_pflege"), vorher);
    }
}

TEST(Quellenpruefung, VorDerAbfrageAbgewiesen) {
    Quelle a;
    // No reference stored.
    EXPECT_EQ(a.pruefen().error().text, k::kKeineFachquelle);
    a.einrichten(R"({"id":"{{id}}","stufe":"{{wert}}"})"_json);
    // The baseline for the comparison below: none of the refusals may reach the source.
    const auto anfragen = a.fake.anfragen().size();
    // A newer statement than the one the reference was saved for.
    a.sql(
        "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
        "VALUES(9,1,2,'200'," +
        std::to_string(a.m1) +
        ",'Budget','Nutzer',3);"
        "UPDATE gedaechtnis_erinnerungen SET aktuell=9 WHERE id=1");
    // The reference belongs to version 1, but version 9 is now current, so the stored expectation
    // says nothing about the new statement.
    EXPECT_EQ(a.pruefen().error().text, k::kAussageGeaendert);
    // Back to version 1, so that the lock is the sole remaining reason for the refusal.
    a.sql("UPDATE gedaechtnis_erinnerungen SET aktuell=1,gesperrt=1 WHERE id=1");
    EXPECT_EQ(a.pruefen().error().text, k::kQuelleAusgeschlossen);
    EXPECT_EQ(a.fake.anfragen().size(), anfragen);

    // The command's frame and the tool's argument.
    a.sql("UPDATE gedaechtnis_erinnerungen SET gesperrt=0 WHERE id=1");
    // Conversation 8 does not exist, and the command reports that instead of looking for the
    // memory.
    EXPECT_EQ(erinnerung_quelle_pruefen(a.ordner.pfad(), nullptr, 8, 1).error().text,
              kGespraechFehlt);
    // After unlocking, the same reference confirms again, so the refusals before it did not use it
    // up.
    auto r = erinnerung_quelle_pruefen(a.ordner.pfad(), nullptr, 1, 1);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["pflege"]["pruefstatus"], "bestaetigt");
    k::AnbindungsFachquelle q(a.ordner.pfad(), nullptr);
    // The tool takes the id as a JSON integer only: "1" counts as missing, while 1 runs the check.
    EXPECT_EQ(
        k::gedaechtnis_pruefen_werkzeug(a.db.verbindung, 1, json{{"id", "1"}}, q).error().text,
        k::kErinnerungsIdFehlt);
    EXPECT_TRUE(k::gedaechtnis_pruefen_werkzeug(a.db.verbindung, 1, json{{"id", 1}}, q));
}

// The reference MCP server's `echo`: the answer's content type stands for the object, its text
// is the compared field.
TEST(Quellenpruefung, GegenDenMcpReferenzserver) {
    // Outside the private network the body below is not executed; `privat_ausfuehren` takes over
    // and the test returns.
    if (!platform::test::im_privaten_netz()) return platform::test::privat_ausfuehren({});
    test::Faeden a;
    app::test::ServerEverything server(a.ordner.pfad());
    ASSERT_TRUE(server.bereit()) << server.protokoll();
    platform::SchluesselbundImSpeicher bund;
    const app::Anbindungsumgebung u{bund, a.ordner.pfad()};
    app::Verbindung v{.kennung = "alles",
                      .name = "Alles",
                      .protokoll = app::Protokoll::mcp,
                      .basisUrl = server.adresse()};
    // Saved without tools first, because the discovery finds the connection by its stored
    // identifier.
    ASSERT_TRUE(app::anbindung_speichern(u, v, std::nullopt, false, 1));
    const auto entdeckt = app::anbindung_entdecken(u, "alles");
    ASSERT_TRUE(entdeckt) << entdeckt.error();
    // Takes over the tools just as the discovery returned them, then adds `aktiv` for the
    // connection itself.
    auto gespeichert = *app::verbindung_lesen(json{{"kennung", "alles"},
                                                   {"name", "Alles"},
                                                   {"protokoll", "mcp"},
                                                   {"basisUrl", server.adresse()},
                                                   {"aktiv", true},
                                                   {"werkzeuge", (*entdeckt)["werkzeuge"]}});
    // The test switches the tool by its position, so index 0 has to be `echo`.
    ASSERT_EQ(gespeichert.werkzeuge[0].kennung, "echo");
    // The tool is switched on separately; an active connection alone does not do that here.
    gespeichert.werkzeuge[0].aktiv = true;
    ASSERT_TRUE(app::anbindung_speichern(u, gespeichert, std::nullopt, false, 1));
    // The message must be "text" because the identifier is found twice: in the argument `/message`
    // and in the answer's `/content/0/type`, which is "text" for a text block. The compared field
    // then reads "Echo: text". Calling this again replaces the expected value.
    const auto einrichten = [&](json erwartet) {
        const app::Fachreferenz r{.anbindung = "alles",
                                  .werkzeug = "echo",
                                  .objekttyp = "Echo",
                                  .kennung = "text",
                                  .argumente = json{{"message", "text"}},
                                  .kennungArgument = "/message",
                                  .kennungPfad = "/content/0/type",
                                  .wertPfad = "/content/0/text",
                                  .erwarteterWert = std::move(erwartet)};
        auto e = k::pflege_einstellen(a.db.verbindung, 1, 1, {.intervallTage = 30, .referenz = r},
                                      a.ordner.pfad());
        ASSERT_TRUE(e) << e.error();
    };
    // One source object for all three checks. It must look at the stored connection anew for each,
    // or the tool switched off later would go unnoticed.
    k::AnbindungsFachquelle quelle(a.ordner.pfad(), &bund);
    einrichten("Echo: text");
    auto r = k::gedaechtnis_pruefen(a.db.verbindung, 1, 1, quelle);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["pflege"]["pruefstatus"], "bestaetigt");
    EXPECT_EQ((*r)["hinweis"], k::kHinweisBestaetigt);
    // The server still answers "Echo: text", so the object matches and only the value deviates.
    einrichten("Echo: anders");
    r = k::gedaechtnis_pruefen(a.db.verbindung, 1, 1, quelle);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["pflege"]["pruefstatus"], "abweichung");
    // The tool switched off after the reference was stored.
    gespeichert.werkzeuge[0].aktiv = false;
    // The reference stays stored; the next check meets a tool that may no longer be called and
    // records that as `nicht_verfuegbar`.
    ASSERT_TRUE(app::anbindung_speichern(u, gespeichert, std::nullopt, false, 1));
    r = k::gedaechtnis_pruefen(a.db.verbindung, 1, 1, quelle);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["pflege"]["pruefstatus"], "nicht_verfuegbar");
    EXPECT_EQ((*r)["hinweis"], k::kHinweisNichtVerfuegbar);
}

// Stricter than the JSON library's `==`, which converts numbers before comparing and takes 42 and
// 42.0 as equal.
TEST(Quellenpruefung, JsonGleichheit) {
    struct Fall {
        json a, b;
        bool gleich;
    };
    // Signed and unsigned integers are equal when their value is, as with 42 and 42u. But
    // 18446744073709551615 is 2^64-1, which becomes -1 when converted to signed 64 bits, so that
    // pair must be told apart by value. The strictness also holds inside containers: [1] is not
    // [1.0], and an additional key makes two objects different.
    const Fall faelle[] = {
        {42, 42.0, false},
        {42, 42u, true},
        {-1, 18446744073709551615u, false},
        {1.5, 1.5, true},
        {"42", 42, false},
        {true, 1, false},
        {json::array({1, 2}), json::array({1, 2}), true},
        {json::array({1}), json::array({1.0}), false},
        {json{{"a", 1}}, json{{"a", 1}}, true},
        {json{{"a", 1}}, json{{"a", 1}, {"b", 2}}, false},
        {nullptr, nullptr, true},
    };
    for (const auto& f : faelle) EXPECT_EQ(k::json_gleich(f.a, f.b), f.gleich) << f.a << " " << f.b;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
