/*
 * Tests the approval path from the chat text to the stored job: recognising an answer, wording the
 * reply, deciding within a conversation and handing a result back into the waiting dialog. The
 * first two groups work on plain values in tables. The others insert a job and an action that
 * belongs to it, call one function and compare the rows afterwards, so the statuses set in the SQL
 * are the real input. Job and action have separate statuses, and several cases depend on the two
 * differing.
 */
#include "mitarbeiter/freigabe/freigaben.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/freigabe/test_freigabe.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using test::Ablage;
using test::Freigabelage;

// Covers the normalisation as well as the phrases: case, outer blanks, the four ignored marks, and
// the number before or after the answer.
TEST(FreigabeAntwort, Phrasentabelle) {
    struct Fall {
        std::string text;
        std::optional<bool> erlauben;  // none: no approval answer
        // Compared only for texts that are an answer; in the other rows it has no effect.
        std::optional<std::int64_t> nummer;
    };
    // Near misses matter as much as hits, since an accepted yes starts an action. A number that is
    // zero, negative, spelled out or too large for 64 bits voids the whole answer, although "ja"
    // follows it.
    const std::vector<Fall> faelle{
        {"Ja, bitte!", true, std::nullopt},
        {"  JA.  ", true, std::nullopt},
        {"Freigabe 12: ja", true, 12},
        {"ja freigabe 12", true, 12},
        {"freigabe +7 nein", false, 7},
        {"Freigabe 7: Ja, bitte senden.", true, 7},
        {"Freigabe 7: Ja, bitte ausführen.", true, 7},
        {"Freigabe 7: Nein, bitte nicht.", false, 7},
        {"BESTÄTIGEN", true, std::nullopt},
        {"freigabe 0 ja", std::nullopt, std::nullopt},
        {"freigabe -3 ja", std::nullopt, std::nullopt},
        {"freigabe zwölf ja", std::nullopt, std::nullopt},
        {"freigabe 99999999999999999999 ja", std::nullopt, std::nullopt},
        {"ja freigabe", std::nullopt, std::nullopt},
        {"ja bitte ausführen?", std::nullopt, std::nullopt},
        {"ja; bitte", std::nullopt, std::nullopt},
        {"Ja gerne", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"freigabe 3 freigabe 4 ja", std::nullopt, std::nullopt},
    };
    for (const auto& f : faelle) {
        const auto a = freigabe_antwort_erkennen(f.text);
        // ASSERT, because the values below are read only if both sides agree that there is an
        // answer.
        ASSERT_EQ(a.has_value(), f.erlauben.has_value()) << f.text;
        if (!a) continue;
        EXPECT_EQ(a->erlauben, *f.erlauben) << f.text;
        EXPECT_EQ(a->nummer, f.nummer) << f.text;
    }
}

// Walks through the fallbacks of the reply. In the second row the empty text and the number 3 are
// dropped from the recipients, which leaves a, b, c and d: three are named and the fourth becomes
// the closing words. A blank subject counts as none, and the name of 170 characters is cut to 160.
TEST(FreigabeQuittung, TexteJeWerkzeug) {
    const struct {
        const char* werkzeug;
        nlohmann::json argumente;
        bool erlaubt;
        std::string text;
    } faelle[] = {
        {"mail.senden",
         {{"betreff", "Angebot"}, {"an", {"a", "b"}}},
         true,
         "Danke, ich schicke die Nachricht „Angebot“ jetzt an a, b."},
        {"mail.senden",
         {{"an", {"a", "", 3, "b", "c", "d"}}},
         true,
         "Danke, ich schicke die Nachricht jetzt an a, b, c und die weiteren angegebenen "
         "Empfänger."},
        {"mail.senden", {{"betreff", "  "}}, true, "Danke, ich schicke die Nachricht jetzt ab."},
        {"mail.senden", nlohmann::json::object(), false,
         "Alles klar, ich schicke die Nachricht nicht ab."},
        {"kalender.anlegen", nlohmann::json::object(), false,
         "Alles klar, ich lasse das unverändert."},
        {"mail.verschieben",
         {{"_kelvoMailPreview", {{"subject", "S"}, {"targetFolder", "Archiv"}}}},
         true,
         "Danke, ich verschiebe die Mail „S“ nach „Archiv“."},
        {"kalender.einladung_beantworten",
         {{"antwort", "zusagen"}},
         true,
         "Danke, ich sage den Termin jetzt zu."},
        {"aufgaben.speichern",
         {{"name", std::string(170, 'x')}},
         true,
         "Danke, ich kümmere mich jetzt um „" + std::string(160, 'x') + "“."},
        {"aufgaben.speichern", nlohmann::json::object(), true,
         "Danke, ich setze die besprochene Änderung jetzt um."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(freigabe_quittung_text(f.werkzeug, f.argumente, f.erlaubt), f.text) << f.werkzeug;
}

// Goes through one action in order: refused from another conversation, declined in its own, then
// refused as already decided. Each step builds on the rows the previous one left.
TEST(FreigabeBefehl, NurImGespraechDesHandles) {
    Freigabelage l;
    ASSERT_TRUE(gespraech_anlegen(l.db, "Zwei", 1));
    // Moves the action to the second conversation while the handle stays in the first, so even a
    // yes with the right fingerprint is refused.
    l.sql("UPDATE aktionen SET gespraech=2 WHERE id=7");
    EXPECT_EQ(freigabe_im_gespraech_entscheiden(l.db, 7, true, l.karte(7), 1001).error().text,
              "Diese Freigabe gehört zu einem anderen Gespräch.");
    // The refusal must leave the action open, or the decline further down would have nothing to
    // decide.
    EXPECT_EQ(l.text("SELECT status FROM aktionen WHERE id=7"), "freigabe");
    l.sql("UPDATE aktionen SET gespraech=1 WHERE id=7");
    // With the job cancelled, the hand-back has nobody to answer. The decline must still succeed
    // and must not wake the job.
    l.sql("UPDATE arbeit SET status='abgebrochen' WHERE id=3");
    // A day, 86 400 000 ms, is far beyond the window of 900 000 ms, and no fingerprint is given:
    // neither is asked of a no.
    ASSERT_TRUE(freigabe_im_gespraech_entscheiden(l.db, 7, false, std::nullopt, 1000 + 86'400'000));
    EXPECT_EQ(l.text("SELECT status FROM aktionen WHERE id=7"), "abgelehnt");
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=3"), "abgebrochen");
    // The action now stands at `abgelehnt`, so a second decision finds it closed; the early time 1
    // makes no difference.
    EXPECT_EQ(freigabe_im_gespraech_entscheiden(l.db, 7, false, std::nullopt, 1).error().text,
              kFreigabeNichtOffen);
}

// The host's annotations of an approved mail (the built body with its inline
// logo, the preview, the stamps) stay in the stored action; the dialog the
// model reads gets the call without them and a short marker instead.
TEST(FreigabeErgebnis, ModellLiestKeineHostvermerke) {
    // The marker text and the 4000 filler characters make the logo easy to find in the payload if
    // any of it got through.
    Ablage a;
    const std::string logo =
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA" + std::string(4000, 'Q');
    const nlohmann::json argumente{{"an", {"bea@example.org"}},
                                   {"kopie", {"carl@example.org"}},
                                   {"betreff", "Angebot 4711"},
                                   {"text", "Hallo Bea"},
                                   {"_kelvoBodyHtml", "<p>Hallo Bea</p><img src=\"" + logo + "\">"},
                                   {"_kelvoSignature", nullptr},
                                   {"_kelvoMailPreview", {{"subject", "Angebot 4711"}}}};
    // The action is already `erledigt` while its job still waits in `freigabe`; the hand-back goes
    // by the job. The arguments are put into the SQL as text here, so they must not contain a
    // single quote.
    a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES"
        "(1,'chat','{\"dialog\":[{\"text\":\"Schick das Angebot\"}]}',0,'freigabe');"
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit) VALUES"
        "(5,1,'mail.senden','" +
        json_kompakt(argumente) + "','erledigt','{\"ok\":true}',0)");
    ASSERT_TRUE(freigabe_ergebnis_zurueckgeben(a.db, 5, nlohmann::json{{"ok", true}}));
    const auto inhalt = nlohmann::json::parse(a.text("SELECT inhalt FROM arbeit WHERE id=1"));
    // Index 0 is the user's text from the setup, index 1 the appended call and index 2 its result.
    const auto& aufruf = inhalt["dialog"][1];
    EXPECT_EQ(aufruf["aktion"], 5);
    const auto gesehen = aufruf["argumente"];
    for (const auto& [schluessel, wert] : gesehen.items())
        EXPECT_FALSE(schluessel.starts_with("_kelvo")) << schluessel;
    // Searches the whole payload and not just the arguments, so the logo may not turn up in the
    // result either.
    EXPECT_EQ(inhalt.dump().find("base64"), std::string::npos);
    EXPECT_EQ(gesehen["an"], argumente["an"]);
    EXPECT_EQ(gesehen["text"], "Hallo Bea");
    // The recipient in copy is named right after the one in `an`, without a label of its own.
    EXPECT_EQ(gesehen["vorbereitet"],
              "Von Kelvo vorbereitet: Betreff „Angebot 4711“, an bea@example.org, "
              "carl@example.org.");
    // The stored action keeps what the executor compares.
    EXPECT_EQ(nlohmann::json::parse(a.text("SELECT argumente FROM aktionen WHERE id=5")),
              argumente);

    // Arguments without annotations, or no object, pass unchanged.
    for (const auto* roh : {R"({"name":"Rechnungen"})", "[1]", "\"x\""}) {
        const auto w = nlohmann::json::parse(roh);
        EXPECT_EQ(argumente_fuer_modell(w), w) << roh;
    }
    // With neither subject nor recipients to name, the marker ends after its first words instead
    // of with a colon.
    EXPECT_EQ(argumente_fuer_modell(nlohmann::json{{"_kelvoKIStand", 1}}),
              (nlohmann::json{{"vorbereitet", "Von Kelvo vorbereitet."}}));
}

// The result handed back follows the job's dialog whatever form the stored payload has; the
// payload's other keys stay, the job waits again, ready at once. An unreadable payload is left
// as it is and refused.
TEST(FreigabeErgebnis, FolgtDemDialogJederNutzlast) {
    struct Fall {
        const char* name;
        // Stored as the job's payload exactly as written, broken JSON included.
        const char* inhalt;
        // Only the state without the two new steps; the loop appends them, so each row shows just
        // what happens to the old payload.
        const char* erwartet;  // the stored payload after the hand-back; null: refused
    };
    // The two entries a hand-back appends: the call with the action's number, then the result. The
    // quotes and umlauts in the result show that the text survives being stored as JSON.
    const std::string schritt =
        R"([{"aktion":5,"argumente":{"name":"Rechnungen"},"werkzeug":"aufgaben.speichern"},)"
        R"({"ergebnis":{"ok":true,"text":"Grüße \"x\""}}])";
    // `bereitMs` becomes 0 whether it was 99 or missing. A `dialog` that is no array is replaced
    // by a new one, and a payload that is no object gives way to a new object, as [1,2] shows.
    const Fall faelle[] = {
        {"Dialog mit Schritten", R"({"bereitMs":99,"dialog":[{"text":"Leg an"}],"text":"Leg an"})",
         R"({"bereitMs":0,"dialog":[{"text":"Leg an"}],"text":"Leg an"})"},
        {"ohne Dialog", R"({"text":"Leg an"})", R"({"bereitMs":0,"dialog":[],"text":"Leg an"})"},
        {"Dialog kein Feld", R"({"dialog":{"a":1}})", R"({"bereitMs":0,"dialog":[]})"},
        {"kein Objekt", "[1,2]", R"({"bereitMs":0,"dialog":[]})"},
        {"kein JSON", "{\"dialog\":[", nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Ablage a;
        a.sql(std::string("INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(1,'chat','") +
              f.inhalt +
              "',0,'freigabe');INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit) "
              "VALUES(5,1,'aufgaben.speichern','{\"name\":\"Rechnungen\"}','erledigt',0)");
        const auto r = freigabe_ergebnis_zurueckgeben(
            a.db, 5, nlohmann::json{{"ok", true}, {"text", "Grüße \"x\""}});
        // The refused case must leave payload and status untouched; otherwise the unreadable text
        // would be lost.
        if (!f.erwartet) {
            ASSERT_FALSE(r);
            EXPECT_EQ(a.text("SELECT inhalt FROM arbeit WHERE id=1"), f.inhalt);
            EXPECT_EQ(a.text("SELECT status FROM arbeit WHERE id=1"), "freigabe");
            continue;
        }
        ASSERT_TRUE(r) << r.error().text;
        auto erwartet = nlohmann::json::parse(f.erwartet);
        for (auto& e : nlohmann::json::parse(schritt)) erwartet["dialog"].push_back(e);
        // Both sides are parsed first, so key order and spacing in the stored text do not count.
        EXPECT_EQ(nlohmann::json::parse(a.text("SELECT inhalt FROM arbeit WHERE id=1")), erwartet);
        EXPECT_EQ(a.text("SELECT status FROM arbeit WHERE id=1"), "wartet");
    }
}

// Handing the result back keeps the store's kind: the approval step returns a store failure
// itself and answers every other refusal with its own text.
TEST(FreigabeErgebnis, SpeicherfehlerBehaeltSeineArt) {
    // Each row reaches a different exit of the hand-back: the check of the job's state, and the
    // write after that check has passed.
    struct Fall {
        const char* name;
        const char* status;
        // The trigger aborts each UPDATE on `arbeit`, so reading works and only the write fails.
        // It is created after the rows are inserted, and inserts are not affected by it.
        const char* danach;  // SQL run after the rows are in
        Fehlerart art;
        // Null where the message comes from the store; its wording is left open and only the kind
        // is compared.
        const char* text;
    };
    const Fall faelle[] = {
        {"Auftrag wartet nicht mehr", "laeuft", "", Fehlerart::sonstig,
         "Der ursprüngliche Auftrag wartet nicht mehr auf diese Freigabe."},
        {"Schreiben des Auftrags scheitert", "freigabe",
         "CREATE TRIGGER gesperrt BEFORE UPDATE ON arbeit BEGIN SELECT RAISE(ABORT,'gesperrt'); "
         "END;",
         Fehlerart::speicher, nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Ablage a;
        // The action is `erledigt` in both rows, so the outcome depends on the job's status and on
        // the SQL that follows.
        a.sql(
            std::string("INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(1,'chat','{}',0,'") +
            f.status +
            "');INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit) VALUES"
            "(5,1,'aufgaben.speichern','{}','erledigt',0);" +
            f.danach);
        const auto r = freigabe_ergebnis_zurueckgeben(a.db, 5, nlohmann::json{{"ok", true}});
        ASSERT_FALSE(r);
        // The kind is what callers branch on, so it must not be flattened to `sonstig` on the way
        // through the hand-back.
        EXPECT_EQ(r.error().art, f.art);
        if (f.text) {
            EXPECT_EQ(r.error().text, f.text);
        }
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
