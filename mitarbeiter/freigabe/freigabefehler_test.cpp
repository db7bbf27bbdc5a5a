/*
 * Checks how the failure of an approved action is written down: as a clear rejection when the
 * provider refused the input, otherwise as an outcome somebody has to check. Each case gets its
 * own `Fehlerlage`, a store with job 3 waiting for action 7, calls a recording function on it and
 * reads the rows back. One recording shows in three places: the action's status and result, the
 * waiting job's payload, and a chat message pointing to the job. The last test reaches the same
 * end through reconciliation instead of a direct call.
 */
#include "mitarbeiter/freigabe/freigabefehler.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "mitarbeiter/freigabe/belege.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The fixed ids, 3 for the job and 7 for the action, let the tests query by number. The job still
// waits in `freigabe` while the action is `laeuft`, the state in which a failed run finds them.
struct Fehlerlage : test::Ablage {
    Fehlerlage(const char* werkzeug, const json& argumente) {
        // The payload starts with one dialog entry and an `ausstehend` key, so the tests can see
        // that a recording appends to the dialog and removes the key.
        sql("INSERT INTO arbeit(id,art,inhalt,zeit,status) "
            "VALUES(3,'chat','{\"dialog\":[{\"x\":1}],\"ausstehend\":{}}',0,'freigabe')");
        // Tool and arguments are bound as parameters, so quotes in the JSON text need no escaping
        // here.
        auto r = db.verbindung.ausfuehren(
            "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit,gespraech) "
            "VALUES(7,3,?,?,'laeuft',0,1)",
            std::string(werkzeug), json_kompakt(argumente));
        // EXPECT and not ASSERT: a fatal gtest assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(r);
    }
    json inhalt() { return json::parse(text("SELECT inhalt FROM arbeit WHERE id=3")); }
};

TEST(Freigabefehler, AbsenderAbgelehntOderAusgangUnklar) {
    const std::string graph =
        "Graph (400): /me/mailFolders/inbox/messageRules: ErrorCode: 'InvalidAddress' Field: "
        "'Condition.FromAddresses'";
    const std::string pruef =
        "Anbieter: Für die Absenderbedingung ist eine vollständige E-Mail-Adresse erforderlich. "
        "Ein "
        "Servername oder Anzeigename reicht nicht. Lies die passende Mail und verwende deren "
        "fromEmail; keine Adresse erfinden.";
    const json gespeichert_abgelehnt = {{"fehler", "x"}, {"failureKind", "validation"}};
    // gespeichert: read back from the action's row; else a failure just seen, whose
    // text never decides.
    const struct {
        const char* werkzeug;
        json argumente;
        // Must be text where `gespeichert` is false: the call below reads it with
        // get<std::string>(), which throws for other JSON types.
        json fehler;
        bool gespeichert;
        // The action's status; the waiting job ends in `fehler` in either case.
        const char* status;
        const char* art;
    } faelle[] = {
        {"mail.create_rule",
         {{"sender", "Max Muster"}},
         pruef,
         false,
         "failed",
         "provider_validation"},
        {"mail.create_rule",
         {{"sender", "Max Muster"}},
         "Zeitüberschreitung",
         false,
         "failed",
         "provider_validation"},
        {"mail.create_rule",
         {{"sender", "max@x.de"}},
         pruef,
         false,
         "ausgang_pruefen",
         "approval_execution"},
        {"mail.create_rule",
         {{"sender", "max@x.de"}},
         graph,
         false,
         "ausgang_pruefen",
         "approval_execution"},
        {"mail.create_rule",
         {{"sender", "max@x.de"}},
         graph,
         true,
         "failed",
         "provider_validation"},
        {"mail.create_rule",
         {{"sender", "max@x.de"}},
         gespeichert_abgelehnt,
         true,
         "failed",
         "provider_validation"},
        {"mail.senden", json::object(), graph, true, "ausgang_pruefen", "approval_execution"},
        {"mail.senden", json::object(), {{"x", 1}}, true, "ausgang_pruefen", "approval_execution"},
    };
    for (const auto& f : faelle) {
        Fehlerlage l(f.werkzeug, f.argumente);
        ASSERT_TRUE(f.gespeichert
                        ? record_stored_approval_failure(l.db.verbindung, 7, f.fehler, 55)
                        : record_approval_failure(
                              l.db.verbindung, 7,
                              kontext::Mitarbeiterfehler(f.fehler.get<std::string>()), 55));
        EXPECT_EQ(l.text("SELECT status FROM aktionen"), f.status) << f.fehler.dump();
        const auto i = l.inhalt();
        EXPECT_EQ(l.text("SELECT status FROM arbeit"), "fehler");
        EXPECT_EQ(i["failure"]["kind"], f.art);
        EXPECT_EQ(i["failure"]["time"], 55);
        EXPECT_FALSE(i.contains("ausstehend"));
        // One entry from the setup plus the appended call and its result make three, so index 1 is
        // the call.
        EXPECT_EQ(i["dialog"].size(), 3u);
        EXPECT_EQ(i["dialog"][1],
                  json({{"werkzeug", f.werkzeug}, {"argumente", f.argumente}, {"aktion", 7}}));
        EXPECT_EQ(l.text("SELECT text FROM nachrichten WHERE rolle='job'"), "{\"jobId\":3}");
        // A rejection states that nothing was carried out and keeps the cause as it came: for the
        // row with a stored object, providerError is that whole object.
        if (std::string_view(f.status) == "failed") {
            const auto e = json::parse(l.text("SELECT ergebnis FROM aktionen"));
            EXPECT_EQ(e["failureKind"], "validation");
            EXPECT_EQ(e["ausgefuehrt"], false);
            EXPECT_EQ(e["providerError"], f.fehler);
        }
    }
    {
        Fehlerlage l("mail.senden", json::object());
        // The number 5 offers no words to quote, so the message falls back to a general sentence
        // after the tool's name.
        ASSERT_TRUE(record_stored_approval_failure(l.db.verbindung, 7, json(5), 55));
        EXPECT_EQ(
            l.inhalt()["failure"]["message"],
            "mail.senden: Das Ergebnis der Aktion ist unklar. Der Ausgang muss geprüft werden; die "
            "Aktion wird nicht automatisch wiederholt.");
        // A second call changes only the action.
        ASSERT_TRUE(
            record_approval_failure(l.db.verbindung, 7, kontext::Mitarbeiterfehler("neu"), 56));
        // Still the one message of the first call, as the job was closed by then. The action's
        // result is replaced by the newer text, stored as a JSON string with its quotes.
        EXPECT_EQ(l.zahl("SELECT count(*) FROM nachrichten"), 1);
        EXPECT_EQ(l.text("SELECT ergebnis FROM aktionen"), "\"neu\"");
        // There is no action 99, and the recording reports that instead of succeeding without
        // effect.
        EXPECT_FALSE(
            record_approval_failure(l.db.verbindung, 99, kontext::Mitarbeiterfehler("x"), 1));
    }
}

// Whether the tool's data was unusable is stored with the job's failure from the failure's kind,
// in its words unchanged; a failure read back as text has no kind to store.
TEST(Freigabefehler, UnbrauchbareDatenBehaltenIhreArt) {
    const std::string fremd = "Ablauf gehört nicht zu diesem Gespräch.";
    const struct {
        const char* name;
        // Each case brings its whole recording call, since the cases differ both in the function
        // used and in how the error is built.
        std::function<Ergebnis<void>(store::Verbindung&)> festhalten;
        // Null stands for a key that is missing altogether: value() below returns its null default
        // then, which keeps "not known" apart from a stored false.
        json gespeichert;
    } faelle[] = {
        {"unusable data",
         [&](store::Verbindung& v) {
             return record_approval_failure(v, 7, {Fehlerart::werkzeugdaten, fremd}, 55);
         },
         true},
        {"the same words without the kind",
         [&](store::Verbindung& v) {
             // Built from the text alone, the error does not carry the kind `werkzeugdaten`, so
             // false is stored although the words are the same.
             return record_approval_failure(v, 7, Mitarbeiterfehler(fremd), 55);
         },
         false},
        {"read back as text",
         [&](store::Verbindung& v) {
             return record_stored_approval_failure(v, 7, json(fremd), 55);
         },
         nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Fehlerlage l("ablauf.schritt", json::object());
        ASSERT_TRUE(f.festhalten(l.db.verbindung));
        const auto fehler = l.inhalt()["failure"];
        EXPECT_EQ(fehler.value("toolData", json()), f.gespeichert);
        EXPECT_EQ(fehler["message"],
                  "ablauf.schritt: Ablauf gehört nicht zu diesem Gespräch.. Der Ausgang muss "
                  "geprüft werden; die Aktion wird nicht automatisch wiederholt.");
    }
}

// The action already stands at `ausgang_pruefen` and its approval job at `fehler`, yet job 3 still
// waits. Reconciliation has to close job 3 with the text kept in the action's result, as no live
// error is at hand any more.
TEST(Freigabefehler, AbgleichSchliesstVergessenenAuftrag) {
    Fehlerlage l("mail.senden", json::object());
    l.sql(
        "UPDATE aktionen SET status='ausgang_pruefen',ergebnis='\"Zeitüberschreitung\"';"
        "INSERT INTO arbeit(art,inhalt,zeit,status) "
        "VALUES('freigabe','{\"aktion\":7}',0,'fehler')");
    auto b = test::leserbetrieb(l.ordner.pfad());
    ASSERT_TRUE(reconcile_action_receipts(l.db, b, 60));
    // Two jobs are in the store here, so the query has to name id 3; the approval job was `fehler`
    // from the start.
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=3"), "fehler");
    EXPECT_EQ(
        l.inhalt()["failure"]["message"],
        "mail.senden: Zeitüberschreitung. Der Ausgang muss geprüft werden; die Aktion wird nicht "
        "automatisch wiederholt.");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
