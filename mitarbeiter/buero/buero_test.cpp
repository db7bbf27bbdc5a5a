/*
 * Exercises the office request queue from both ends: as the co-worker that calls tools and as the
 * editor window that registers, fetches and reports. The first tests check record lookups, the
 * tool catalogue and the window check on plain values; the rest share the fixture `Buero`, whose
 * office state lives for one test. There a request runs through register, call, fetch and report
 * in that order, and skipping a step is itself a case under test. Time is passed into the calls as
 * a number, so deadlines are reached by moving `jetzt` and no test sleeps. Expected texts are
 * compared in full, so rewording a message in the code means changing it here too.
 */
#include "mitarbeiter/buero/buero.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr std::int64_t T0 = 1'741'600'000'000;  // a Monday in March 2025

// The lookups hand back the very pointer they were given or null, so the checks compare addresses,
// not contents.
TEST(Bueroeintraege, GespraechUndAufbewahrung) {
    const json sieben{{"conversation", 7}, {"createdAt", T0}};
    const json als_text{{"conversation", "7"}, {"createdAt", T0}};
    // This is 2^63, one more than a signed 64-bit integer holds. It has to match no conversation
    // instead of being converted into some other number.
    const json gross{{"conversation", 9'223'372'036'854'775'808ULL}};
    EXPECT_EQ(auftrag_des_gespraechs(&sieben, 7), &sieben);
    EXPECT_EQ(auftrag_des_gespraechs(&sieben, 8), nullptr);
    EXPECT_EQ(auftrag_des_gespraechs(&als_text, 7), nullptr);
    EXPECT_EQ(auftrag_des_gespraechs(&gross, 0), nullptr);
    EXPECT_EQ(auftrag_des_gespraechs(nullptr, 7), nullptr);
    // A copy is valid for an hour; without "createdAt" it counts as made at 0.
    EXPECT_EQ(diagrammkopie_des_gespraechs(&sieben, 7, T0 + 3'599'999), &sieben);
    // The hour excludes its end: an age of 3,599,999 ms is still valid, 3,600,000 ms is not.
    EXPECT_EQ(diagrammkopie_des_gespraechs(&sieben, 7, T0 + 3'600'000), nullptr);
    const json ohne_zeit{{"conversation", 7}};
    EXPECT_EQ(diagrammkopie_des_gespraechs(&ohne_zeit, 7, T0), nullptr);
    EXPECT_EQ(diagrammkopie_des_gespraechs(&ohne_zeit, 7, 0), &ohne_zeit);  // clock before 1970

    // Swept at T0, record 1 is exactly an hour old and goes, while record 2 is one millisecond
    // younger and stays. Records 3 to 5 stay at any age because of their status, even 5, which has
    // no creation time. Record 6 has no status, counts as finished and goes.
    Bueroauftraege auftraege{
        {1, {{"status", "completed"}, {"createdAt", T0 - 3'600'000}}},
        {2, {{"status", "failed"}, {"createdAt", T0 - 3'599'999}}},
        {3, {{"status", "unknown"}, {"createdAt", T0 - 86'400'000}, {"session", "s"}}},
        {4, {{"status", "queued"}, {"createdAt", 0}, {"session", "q"}}},
        {5, {{"status", "running"}, {"session", "r"}}},
        {6, {{"createdAt", 0}}},
    };
    office_auftraege_aufraeumen(auftraege, T0);
    std::vector<std::uint64_t> bleiben;
    for (const auto& [id, _] : auftraege) bleiben.push_back(id);
    EXPECT_EQ(bleiben, (std::vector<std::uint64_t>{2, 3, 4, 5}));
    // The two questions exclude each other: `unknown` is unclear but not open, `queued` and
    // `running` are open but not unclear. The first blocks changes, the second blocks every
    // further request of the session.
    EXPECT_TRUE(sitzung_hat_unklaren_auftrag(auftraege, "s"));
    EXPECT_FALSE(sitzung_hat_unklaren_auftrag(auftraege, "q"));
    EXPECT_TRUE(sitzung_hat_offenen_auftrag(auftraege, "q"));
    EXPECT_TRUE(sitzung_hat_offenen_auftrag(auftraege, "r"));
    EXPECT_FALSE(sitzung_hat_offenen_auftrag(auftraege, "s"));

    // Copies follow the same limit as requests but have no status that could keep them: the first
    // is exactly an hour old, and the third counts as made at 0, so both are dropped.
    Buerodiagramme kopien{{"office-chart-1", {{"createdAt", T0 - 3'600'000}}},
                          {"office-chart-2", {{"createdAt", T0 - 1}}},
                          {"office-chart-3", json::object()}};
    diagrammkopien_aufraeumen(kopien, T0);
    ASSERT_EQ(kopien.size(), 1U);
    EXPECT_TRUE(kopien.contains("office-chart-2"));
}

TEST(Bueroeintraege, Katalog) {
    const auto liste = office_werkzeugdefinitionen();
    ASSERT_EQ(liste.size(), 23U);
    EXPECT_EQ(liste.front()["name"], "office.list_sessions");
    EXPECT_EQ(liste.back()["name"], "office.export_document");
    for (const char* n : {"office.undo", "office.list_sessions", "office.export_document"})
        EXPECT_TRUE(ist_office_werkzeug(n)) << n;
    // Near misses: another case, a trailing blank, the bare prefix, a tool of another family and
    // the empty name.
    for (const char* n : {"office.Undo", "office.undo ", "office.", "documents.read_styles", ""})
        EXPECT_FALSE(ist_office_werkzeug(n)) << n;
    const auto schema = [&](std::string_view name) {
        for (const auto& d : liste)
            if (d["name"] == name) return d["schema"];
        // A name the catalogue lacks yields null, whose members are null again, so a comparison
        // with an empty object or array fails instead of passing by accident.
        return json();
    };
    EXPECT_EQ(schema("office.list_sessions")["properties"], json::object());
    EXPECT_EQ(schema("office.list_sessions")["required"], json::array());
    EXPECT_FALSE(schema("office.action_status")["properties"].contains("session"));
    EXPECT_EQ(schema("office.undo")["properties"].size(), 2U);
    EXPECT_EQ(schema("office.undo")["required"], (json{"session", "expectedRevision"}));
    // The order matters: a tool's own keys come first, then the session, then the revision. A call
    // that lacks several of them is told the first one in this order.
    EXPECT_EQ(schema("office.create_pivot")["required"],
              (json{"range", "targetSheet", "rows", "dataField", "aggregation", "session",
                    "expectedRevision"}));
    EXPECT_EQ(schema("office.apply_template")["properties"]["styles"]["items"]["required"],
              (json{"name", "kind"}));
    // Session and revision on exactly the tools that need them, each a short text.
    for (const auto& d : liste) {
        const auto name = d["name"].get<std::string>();
        const auto& s = d["schema"];
        EXPECT_EQ(s["additionalProperties"], false) << name;
        const bool sitzungsfrei = name == "office.list_sessions" || name == "office.action_status";
        EXPECT_EQ(s["properties"].contains("session"), !sitzungsfrei) << name;
        EXPECT_EQ(s["properties"].contains("expectedRevision"), ist_aendernde_office_aktion(name))
            << name;
        if (!sitzungsfrei) {
            EXPECT_EQ(s["properties"]["session"],
                      (json{{"maxLength", 256}, {"minLength", 1}, {"type", "string"}}));
        }
    }
    // A name that is not among the reading ones is treated as a change, so a newly added tool
    // falls under the stricter rules until it is listed as reading.
    EXPECT_TRUE(ist_aendernde_office_aktion(""));
    // Copying a chart leaves its source document as it was, so it needs no revision.
    EXPECT_FALSE(ist_aendernde_office_aktion("office.copy_chart"));
}

// The check returns the refusal text, so an empty result means that the window is accepted.
TEST(Bueroeintraege, Fensterbindung) {
    using A = std::expected<std::string, std::string>;
    // The label needs just the prefix, as the second case with nothing behind the hyphen shows;
    // which session the window owns is read from the address. The key may follow other parameters
    // and end at a fragment, but a key inside the fragment does not count.
    const struct {
        const char* label;
        A adresse;
        bool passt;
    } faelle[] = {
        {"bearbeiten-k", A("http://editor.localhost/bearbeiten.html?schluessel=k"), true},
        {"bearbeiten-", A("http://editor.localhost/b.html?x=1&schluessel=k#oben"), true},
        {"bearbeiten-k", A("http://editor.localhost/b.html?schluessel=a%2Bb+c"), false},
        {"bearbeiten-k", A("http://editor.localhost/b.html?schluessel=andere"), false},
        {"bearbeiten-k", A("http://editor.localhost/b.html#schluessel=k"), false},
        {"main", A("http://editor.localhost/b.html?schluessel=k"), false},
        {"bearbeiten", A("http://editor.localhost/b.html?schluessel=k"), false},
        {"Bearbeiten-k", A("http://editor.localhost/b.html?schluessel=k"), false},
    };
    for (const auto& f : faelle) {
        auto r = editorfenster_pruefen({f.label, f.adresse}, "k");
        EXPECT_EQ(!r.has_value(), f.passt) << f.label << " " << *f.adresse;
        if (r) {
            EXPECT_EQ(*r, "Office-Zugriff ist an das zugehörige Editorfenster gebunden.");
        }
    }
    // The key is compared after URL decoding: `%2B` becomes a plus and `+` a blank, so `a%2Bb+c`
    // stands for `a+b c`.
    EXPECT_FALSE(
        editorfenster_pruefen({"bearbeiten-x", A("http://e/?schluessel=a%2Bb+c")}, "a+b c"));
    // When the address could not be read, the window layer's own error is passed on in place of
    // the binding text.
    EXPECT_EQ(*editorfenster_pruefen({"bearbeiten-x", std::unexpected("Fenster weg.")}, "k"),
              "Fenster weg.");
}

// The office state with editor windows "bearbeiten-<key>" whose address carries their key.
struct Buero : ::testing::Test {
    test::Ablage ablage;
    app::Bueroablage buero;
    // The fixture's clock. Moving it forward by 15 s or more makes the registered sessions
    // unreachable, so tests call `anmelden` again before they queue the next request.
    std::int64_t jetzt = T0;

    // The key goes into the address without encoding, so session names in these tests must be
    // plain letters and digits.
    static Aufruferfenster fenster(const std::string& sitzung) {
        return {"bearbeiten-" + sitzung,
                "http://editor.localhost/bearbeiten.html?schluessel=" + sitzung};
    }
    void anmelden(const std::string& sitzung, const std::string& name = "Quartal.xlsx",
                  json faehig = json::array()) {
        // An empty list stands for an editor that supports the whole catalogue. An editor without
        // any abilities therefore cannot be registered through this helper.
        if (faehig.empty())
            for (const auto& d : office_werkzeugdefinitionen()) faehig.push_back(d["name"]);
        auto r = office_anmelden(buero, fenster(sitzung), sitzung, name, faehig, true, jetzt);
        // A failed assertion here leaves the helper but not the calling test, which then goes on
        // without the session.
        ASSERT_TRUE(r) << r.error().text;
    }
    json rufen(std::string_view werkzeug, json argumente, std::int64_t gespraech = 1) {
        return office_werkzeug_ausfuehren(buero, gespraech, werkzeug, argumente, jetzt);
    }
    // One set of arguments serves several changing tools: the range and values are for writing,
    // the format for exporting. Keys that a tool does not need do not get the call refused.
    json aendern(const std::string& sitzung, std::string_view werkzeug = "office.write_range") {
        return rufen(werkzeug, {{"session", sitzung},
                                {"expectedRevision", "r1"},
                                {"range", "A1"},
                                {"values", {{1}}},
                                {"format", "pdf"},
                                {"transferId", "office-chart-1"}});
    }
    // Fetching is what turns a queued request into a running one, so a test has to call this
    // before it reports an outcome with `melden`.
    json holen(const std::string& sitzung) {
        auto r = office_auftraege_holen(buero, fenster(sitzung), sitzung, jetzt);
        EXPECT_TRUE(r) << r.error().text;
        return r ? *r : json();
    }
    // The fixture's temporary folder is the data folder, so a reported export ends up in the same
    // database that `ablage.text` queries.
    Ergebnis<void> melden(const std::string& sitzung, std::uint64_t id, json ergebnis) {
        return office_auftrag_abschliessen(buero, fenster(sitzung), sitzung, id,
                                           std::move(ergebnis), ablage.ordner.pfad(), jetzt);
    }
    // Asks through the tool itself, so the tests see the record as the co-worker gets it. It needs
    // no session and works after the window has gone.
    json status(std::uint64_t id, std::int64_t gespraech = 1) {
        return rufen("office.action_status", {{"requestId", id}}, gespraech);
    }
};

TEST_F(Buero, AnmeldungSitzungenUndGrenzen) {
    json lang = json::array();
    // The list is cut before unknown names are filtered out: the valid name at index 119 is
    // missing from the result, although only two other entries are valid. The two equal entries
    // show that duplicates are kept.
    for (int i = 0; i < 150; ++i) lang.push_back(i == 119 ? "office.undo" : "unbekannt");
    lang[3] = "office.read_range";
    lang[4] = "office.read_range";
    anmelden("a", "Angebot.V2.DOCX", lang);
    anmelden("b", "Bericht", json{"office.read_document"});
    const auto liste = rufen("office.list_sessions", json::object());
    // The kind is the lower-cased text after the last dot, so `Angebot.V2.DOCX` gives `docx`.
    // Without a dot the whole name is used, as in `bericht`.
    EXPECT_EQ(
        liste["sessions"],
        json::parse(R"([{"capabilities":["office.read_range","office.read_range"],"focused":true,
                                "kind":"docx","name":"Angebot.V2.DOCX","session":"a"},
                               {"capabilities":["office.read_document"],"focused":true,
                                "kind":"bericht","name":"Bericht","session":"b"}])"));
    EXPECT_EQ(liste["hint"],
              "Nur aktuell geöffnete Euro-Office-Fenster. Bei mehreren passenden Sitzungen "
              "konkret zuordnen.");
    // The main window is refused even with the right key in its address.
    EXPECT_EQ(office_anmelden(buero, {"main", "http://x/?schluessel=c"}, "c", "X.docx",
                              json::array(), false, jetzt)
                  .error()
                  .text,
              "Office-Zugriff ist an das zugehörige Editorfenster gebunden.");

    // Seen 20 s ago: kept but not offered.
    jetzt += 20'000;
    anmelden("b", "Bericht");
    EXPECT_EQ(rufen("office.list_sessions", json::object())["sessions"].size(), 1U);

    // With "a" and "b" these make 32 sessions, the upper limit. "a" is no longer offered but still
    // takes up a place, because a session is forgotten only after 60 s.
    for (int i = 0; i < 30; ++i) anmelden("s" + std::to_string(i));
    EXPECT_EQ(office_anmelden(buero, fenster("neu"), "neu", "N.xlsx", json::array(), false, jetzt)
                  .error()
                  .text,
              "Zu viele gleichzeitig geöffnete Office-Sitzungen.");
    anmelden("s3");  // a held key may always come back
    // "a" was last seen 60 s before: the next registration drops it, and a new key fits.
    jetzt = T0 + 60'000;
    // "b" and the thirty others were seen 40 s ago and stay, so dropping "a" leaves 31 and the new
    // key is the 32nd.
    anmelden("neu");
}

// Follows a change whose outcome stays unclear, and shows which calls its session still accepts
// compared with one that is merely busy.
TEST_F(Buero, UnklareAenderungSperrtNurAenderungen) {
    anmelden("k");
    const auto erster = aendern("k");
    EXPECT_EQ(
        erster,
        json::parse(
            R"({"hint":"Euro-Office bearbeitet den Auftrag. office.action_status liefert das belegte Ergebnis; queued ist noch kein Abschluss.",
        "receipt":{"kind":"office","requestId":1,"state":"queued"},"requestId":1,"status":"queued"})"));
    const std::string offen =
        "Für dieses Dokument läuft bereits ein Auftrag. Zuerst dessen bestätigten Ausgang "
        "abwarten.";
    EXPECT_EQ(aendern("k")["fehler"], offen);
    // While a request is open even reading is refused, so a session has at most one request under
    // way.
    EXPECT_EQ(rufen("office.read_range", {{"session", "k"}})["fehler"], offen);

    const auto geholt = holen("k");
    ASSERT_EQ(geholt.size(), 1U);
    EXPECT_EQ(geholt[0]["status"], "running");
    EXPECT_EQ(geholt[0]["startedAt"], jetzt);
    // The request is already running and is not handed out a second time; otherwise the window
    // could carry out a change twice.
    EXPECT_TRUE(holen("k").empty());
    // An error without `mutationStarted` leaves open whether the document was changed, so for a
    // changing tool the outcome is `unknown` and not `failed`.
    ASSERT_TRUE(melden("k", 1, {{"error", "Zelle gesperrt."}}));
    EXPECT_EQ(status(1)["status"], "unknown");

    const auto abgelehnt = aendern("k", "office.format_range");
    EXPECT_EQ(abgelehnt["failureKind"], "validation");
    EXPECT_EQ(abgelehnt["ausgefuehrt"], false);
    // The receipt has no request number because nothing was queued.
    EXPECT_EQ(abgelehnt["receipt"], (json{{"kind", "office"}, {"state", "failed"}}));
    EXPECT_TRUE(abgelehnt["fehler"].get<std::string>().starts_with(
        "Ein früherer Änderungsauftrag hat keinen bestätigten Ausgang."));
    // Reading is still possible after an unclear change, which is how its outcome can be checked.
    // The number is 2 because the refused calls did not use one up.
    EXPECT_EQ(rufen("office.read_range", {{"session", "k"}})["requestId"], 2);

    // A failure that surely changed nothing is `failed` and blocks nothing.
    anmelden("m");
    // The block belongs to session "k" alone, while the numbers run on across all sessions.
    ASSERT_EQ(aendern("m")["requestId"], 3);
    holen("m");
    ASSERT_TRUE(melden("m", 3, {{"error", "Nein."}, {"mutationStarted", false}}));
    EXPECT_EQ(status(3)["status"], "failed");
    EXPECT_EQ(aendern("m")["requestId"], 4);
}

TEST_F(Buero, PruefungenVorDemEinreihen) {
    // With just two abilities registered, a tool can be in the catalogue and still be unsupported
    // by this document.
    anmelden("k", "Quartal.xlsx", json{"office.read_range", "office.write_range"});
    // The cases fix the order of the checks: the name first, then missing keys, then whether the
    // session is a text, then whether it is open. Request numbers are not converted: 1.0, "1", -1
    // and the largest unsigned 64-bit value count as missing, while 99 is a proper number that
    // merely matches no request.
    const struct {
        std::string werkzeug;
        json argumente;
        std::string erwartet;
    } faelle[] = {
        {"office.nichts", {{"session", "k"}}, "Unbekanntes Office-Werkzeug."},
        {"office.write_range", {{"session", "k"}, {"range", "A1"}}, "Pflichtangabe fehlt: values"},
        {"office.read_range", {{"session", 5}}, "Editorsitzung fehlt."},
        {"office.read_range", json::object(), "Pflichtangabe fehlt: session"},
        {"office.read_range", json::array(), "Pflichtangabe fehlt: session"},
        // A null is given: the session check names it, not the required keys.
        {"office.read_range", {{"session", nullptr}}, "Editorsitzung fehlt."},
        // The schema's first missing key is named.
        {"office.write_range", {{"values", {{1}}}}, "Pflichtangabe fehlt: range"},
        {"office.write_range",
         {{"session", "k"}, {"range", "A1"}, {"values", {{1}}}},
         "Pflichtangabe fehlt: expectedRevision"},
        // An empty text is a session, only not an open one.
        {"office.read_range",
         {{"session", ""}},
         "Dieses Euro-Office-Dokument ist nicht mehr erreichbar. Geöffnete Dokumente neu lesen."},
        {"office.write_range",
         {{"session", "k"}, {"range", "A1"}, {"values", nullptr}, {"expectedRevision", nullptr}},
         "Vor der Änderung die aktuelle Arbeitsfassung lesen."},
        {"office.write_range",
         {{"session", "k"}, {"range", "A1"}, {"values", nullptr}, {"expectedRevision", 5}},
         "Vor der Änderung die aktuelle Arbeitsfassung lesen."},
        {"office.action_status", json::object(), "Auftragsnummer fehlt."},
        {"office.action_status", {{"requestId", nullptr}}, "Auftragsnummer fehlt."},
        {"office.action_status", {{"requestId", 1.0}}, "Auftragsnummer fehlt."},
        {"office.action_status", {{"requestId", 18446744073709551615u}}, "Auftragsnummer fehlt."},
        {"office.read_range",
         {{"session", "fremd"}},
         "Dieses Euro-Office-Dokument ist nicht mehr erreichbar. Geöffnete Dokumente neu lesen."},
        {"office.read_document",
         {{"session", "k"}},
         "Diese Aktion wird vom geöffneten Euro-Office-Dokument nicht unterstützt."},
        {"office.write_range",
         {{"session", "k"}, {"range", "A1"}, {"values", nullptr}, {"expectedRevision", ""}},
         "Vor der Änderung die aktuelle Arbeitsfassung lesen."},
        {"office.action_status", {{"requestId", "1"}}, "Auftragsnummer fehlt."},
        {"office.action_status", {{"requestId", -1}}, "Auftragsnummer fehlt."},
        {"office.action_status",
         {{"requestId", 99}},
         "Unbekannter Office-Auftrag in diesem Gespräch."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(rufen(f.werkzeug, f.argumente)["fehler"], f.erwartet)
            << f.werkzeug << f.argumente;
    // Another conversation's request is refused like one that never existed.
    ASSERT_EQ(rufen("office.read_range", {{"session", "k"}})["requestId"], 1);
    EXPECT_EQ(status(1, 2)["fehler"], "Unbekannter Office-Auftrag in diesem Gespräch.");
    EXPECT_EQ(status(1)["tool"], "office.read_range");
    // The session is not reachable 15 s after its last registration.
    jetzt += 15'000;
    // At exactly 15,000 ms the session is already out of reach.
    EXPECT_EQ(
        rufen("office.read_range", {{"session", "k"}})["fehler"],
        "Dieses Euro-Office-Dokument ist nicht mehr erreichbar. Geöffnete Dokumente neu lesen.");
}

TEST_F(Buero, FristenStoppUndAbmeldung) {
    anmelden("k");
    ASSERT_EQ(aendern("k")["requestId"], 1);
    // Not fetched within 60 s: expired, and the session takes the next request.
    jetzt += 60'001;
    // The session was last seen 60,001 ms ago and would not accept the next change without a new
    // registration.
    anmelden("k");
    EXPECT_EQ(status(1)["status"], "expired");
    // The window never took the request, so the document surely was not changed. That is why this
    // outcome does not block the change that follows.
    EXPECT_EQ(status(1)["result"],
              (json{{"error", "Das Editorfenster hat den Auftrag nicht rechtzeitig übernommen."},
                    {"mutationStarted", false}}));
    ASSERT_EQ(aendern("k")["requestId"], 2);
    holen("k");
    // No report within 120 s: unknown for a change; a late report still confirms it.
    jetzt += 130'000;
    anmelden("k");
    EXPECT_EQ(status(2)["status"], "unknown");
    EXPECT_EQ(status(2)["result"]["mutationStarted"], true);
    // `unknown` is the one settled state here that a later report may still replace. It also lifts
    // the block, so session "k" can queue a change again as request 5 further down.
    ASSERT_TRUE(melden("k", 2, {{"revision", "r2"}}));
    EXPECT_EQ(status(2)["status"], "completed");
    EXPECT_EQ(status(2)["completedAt"], jetzt);
    // A read settled as failed by the sweep cannot be confirmed any more.
    ASSERT_EQ(rufen("office.read_range", {{"session", "k"}})["requestId"], 3);
    holen("k");
    jetzt += 120'001;
    anmelden("k");
    // A read cannot have changed anything, so a missed deadline gives a final `failed` instead of
    // `unknown`.
    EXPECT_EQ(status(3)["status"], "failed");
    EXPECT_EQ(melden("k", 3, json::object()).error().text,
              "Office-Auftrag wurde bereits abgeschlossen oder gehört zu einem anderen Fenster.");
    // A report from another window, or of another session's request, is refused.
    ASSERT_EQ(rufen("office.read_range", {{"session", "k"}})["requestId"], 4);
    holen("k");
    anmelden("x");
    // Window "x" is accepted for its own session, but request 4 belongs to "k". In the next check
    // the same window speaks for "k" and already fails at the window binding.
    EXPECT_EQ(melden("x", 4, json::object()).error().text,
              "Office-Auftrag wurde bereits abgeschlossen oder gehört zu einem anderen Fenster.");
    EXPECT_EQ(office_auftrag_abschliessen(buero, fenster("x"), "k", 4, json::object(),
                                          ablage.ordner.pfad(), jetzt)
                  .error()
                  .text,
              "Office-Zugriff ist an das zugehörige Editorfenster gebunden.");
    // The text alone fills the 2,000,000 bytes, so the key, quotes and braces push the report over
    // the limit.
    EXPECT_EQ(melden("k", 4, {{"text", std::string(2'000'000, 'x')}}).error().text,
              "Office-Ergebnis ist zu groß; kleinere Bereiche lesen.");
    // The oversized report did not settle the request, so a smaller one can still complete it.
    ASSERT_TRUE(melden("k", 4, {{"werte", {1, 2}}}));

    // Stopping the conversation cancels what is queued and leaves what runs.
    anmelden("y");
    // Request 5 is fetched and running, request 6 stays queued in another session. Both belong to
    // conversation 1, which is then stopped.
    ASSERT_EQ(aendern("k")["requestId"], 5);
    holen("k");
    ASSERT_EQ(aendern("y")["requestId"], 6);
    office_gespraech_stoppen(buero, 1);
    EXPECT_EQ(status(5)["status"], "running");
    EXPECT_EQ(status(6)["status"], "cancelled");
    EXPECT_EQ(status(6)["result"]["reason"],
              "Der Nutzer hat die Arbeit dieses Gesprächs gestoppt.");
    // Closing the window settles its running change as unknown.
    ASSERT_TRUE(office_abmelden(buero, fenster("k"), "k"));
    // The window can no longer report, and a fetched change may have been applied in part or in
    // full, so its outcome has to stay open.
    EXPECT_EQ(status(5)["status"], "unknown");
    EXPECT_EQ(
        status(5)["result"]["error"],
        "Editorfenster während des Auftrags geschlossen. Ausgang vor erneutem Ändern prüfen.");
    ASSERT_TRUE(office_abmelden(buero, fenster("k"), "k"));  // not stored: no error
}

// A destroyed desktop window runs no page handler: the core takes its sessions away, settling
// what it had fetched, and leaves those of other windows.
TEST_F(Buero, ZerstoertesFensterMeldetSichAb) {
    anmelden("k");
    anmelden("y");
    ASSERT_EQ(aendern("k")["requestId"], 1);
    holen("k");
    ASSERT_EQ(rufen("office.read_range", {{"session", "y"}})["requestId"], 2);
    office_fenster_geschlossen(buero, "bearbeiten-k");
    // The label "main" belongs to no session, so nothing may be removed for it.
    office_fenster_geschlossen(buero, "main");
    const auto liste = rufen("office.list_sessions", json::object())["sessions"];
    ASSERT_EQ(liste.size(), 1U);
    EXPECT_EQ(liste[0]["session"], "y");
    EXPECT_EQ(status(1)["status"], "unknown");
    // The queued request of the other window is untouched and can still be fetched.
    EXPECT_EQ(status(2)["status"], "queued");
    EXPECT_EQ(
        rufen("office.read_range", {{"session", "k"}})["fehler"],
        "Dieses Euro-Office-Dokument ist nicht mehr erreichbar. Geöffnete Dokumente neu lesen.");
}

TEST_F(Buero, HoechstensHundertachtundzwanzigAuftraege) {
    for (int i = 0; i < 128; ++i) {
        // Four rounds over 32 sessions, the most that can be registered, at T0+1 to T0+4. Each
        // request is completed before its session gets the next one, because a busy session would
        // refuse it.
        const auto s = "s" + std::to_string(i % 32);
        if (i % 32 == 0) jetzt += 1;
        anmelden(s);
        ASSERT_EQ(rufen("office.read_range", {{"session", s}})["status"], "queued") << i;
        holen(s);
        ASSERT_TRUE(melden(s, static_cast<std::uint64_t>(i + 1), json::object()));
    }
    // Finished requests count towards the limit of 128 as long as their records are kept, so the
    // queue is full although nothing is open.
    EXPECT_EQ(rufen("office.read_range", {{"session", "s0"}})["fehler"],
              "Zu viele offene Euro-Office-Aufträge.");
    // An hour after the first ones they are pruned and the queue takes new requests.
    jetzt = T0 + 3'600'001;
    anmelden("s0");
    // The 32 requests of the first round are now exactly an hour old and make room; the later
    // rounds are still kept. The refused call used no number, so this one is 129.
    EXPECT_EQ(rufen("office.read_range", {{"session", "s0"}})["requestId"], 129);
}

TEST_F(Buero, ExportLandetImThemenarchiv) {
    anmelden("k", "Quartal.xlsx");
    ASSERT_EQ(aendern("k", "office.export_document")["requestId"], 1);
    holen("k");
    // Reported before its upload: refused, the request keeps running.
    EXPECT_EQ(melden("k", 1, {{"revision", "r2"}}).error().text,
              "Der Editor hat noch keine Exportdatei geliefert.");
    EXPECT_EQ(status(1)["status"], "running");
    // An empty result means that the upload was accepted. It has to arrive while the request is
    // running and before the report that files it.
    ASSERT_EQ(
        app::office_export_uebernehmen(buero, &bueroupload, "k", 1, "pdf", "%PDF-1.7 Quartal"),
        std::nullopt);
    ASSERT_TRUE(melden("k", 1, {{"revision", "r2"}, {"name", "vom Editor"}}));
    const auto r = status(1);
    EXPECT_EQ(r["status"], "completed");
    // The name is made from the session's file name and the requested format, so `Quartal.xlsx`
    // exported as pdf becomes `Quartal.pdf`. The name in the editor's report is overwritten.
    EXPECT_EQ(r["result"]["name"], "Quartal.pdf");
    EXPECT_EQ(r["result"]["savedToArchive"], true);
    const auto id = r["result"]["documentId"].get<std::int64_t>();
    EXPECT_EQ(ablage.text("SELECT name FROM arbeitsdokumente WHERE id=" + std::to_string(id)),
              "Quartal.pdf");
    // The stored source keeps the kind of request and the revision the editor reported, which ties
    // the archived file to a state of the document.
    EXPECT_EQ(
        ablage.text("SELECT json_extract(quelle,'$.kind')||'/'||json_extract(quelle,'$.revision') "
                    "FROM arbeitsdokumente WHERE id=" +
                    std::to_string(id)),
        "office_export/r2");
    // A save of a name without a dot.
    anmelden("b", "Bericht");
    ASSERT_EQ(
        rufen("office.save_document", {{"session", "b"}, {"expectedRevision", "r"}})["requestId"],
        2);
    holen("b");
    // A name without a dot gives the kind `bericht`, which is not a known file format, so the
    // upload is turned down.
    ASSERT_EQ(app::office_export_uebernehmen(buero, &bueroupload, "b", 2, "bericht", "x"),
              std::optional<std::string>("Unbekanntes Exportformat."));
    // A report with an error leaves the upload alone.
    ASSERT_TRUE(melden("b", 2, {{"error", "Speichern misslang."}, {"mutationStarted", false}}));
    EXPECT_EQ(status(2)["status"], "failed");
}

TEST_F(Buero, DiagrammkopieUndEinfuegen) {
    anmelden("q", "Quelle.xlsx");
    anmelden("z", "Ziel.docx");
    // Runs one copy from the call to the report and returns its number with the result of the
    // report, so that refused chart texts can be followed up.
    const auto kopieren = [&](std::string text) {
        const auto id =
            rufen("office.copy_chart", {{"session", "q"}, {"chartIndex", 0}})["requestId"];
        holen("q");
        return std::make_pair(
            id.get<std::uint64_t>(),
            melden("q", id.get<std::uint64_t>(), {{"_chartTransfer", std::move(text)}}));
    };
    const std::string kopf = R"({"type":"chartSpace","x":")";
    // Filled up to exactly 1,000,000 bytes, the largest text allowed: the subtracted 2 are the
    // closing quote and brace. One blank more is already too much.
    const auto genau = kopf + std::string(1'000'000 - kopf.size() - 2, 'a') + "\"}";
    ASSERT_EQ(genau.size(), 1'000'000U);
    // After the size come an array, an object of another type, broken JSON and 200,000 nested
    // arrays. The last is 400,000 bytes and within the size limit, so it is the depth that makes
    // it unreadable.
    for (const auto& [text, erwartet] : std::vector<std::pair<std::string, std::string>>{
             {genau + " ", "Diagrammkopie ist zu groß oder kein natives Diagramm."},
             {"[1]", "Diagrammkopie ist zu groß oder kein natives Diagramm."},
             {R"({"type":"bar"})", "Diagrammkopie ist zu groß oder kein natives Diagramm."},
             {"{kaputt", "Diagrammkopie ist nicht lesbar."},
             {std::string(200'000, '[') + std::string(200'000, ']'),
              "Diagrammkopie ist nicht lesbar."}}) {
        auto [id, r] = kopieren(text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, erwartet);
        EXPECT_EQ(status(id)["status"], "running");
        // A refused report leaves the copy running. It has to be ended with an error, or the
        // session would refuse the next copy as busy.
        ASSERT_TRUE(melden("q", id, {{"error", "abgebrochen"}}));
    }
    auto [id, r] = kopieren(genau);
    ASSERT_TRUE(r) << r.error().text;
    const auto ergebnis = status(id)["result"];
    // The transfer name is built from the request number. After five refused texts this is request
    // 6, hence `office-chart-6`.
    EXPECT_EQ(ergebnis["transferId"], "office-chart-" + std::to_string(id));
    EXPECT_FALSE(ergebnis.contains("_chartTransfer"));

    const json einfuegen{
        {"session", "z"}, {"expectedRevision", "r"}, {"transferId", ergebnis["transferId"]}};
    // Another conversation gets the same text as for an expired copy, so the answer does not
    // reveal that the copy exists.
    EXPECT_EQ(rufen("office.paste_chart", einfuegen, 2)["fehler"],
              "Diese Diagrammkopie ist abgelaufen oder gehört zu einem anderen Gespräch.");
    for (const json& falsch : {json(5), json(nullptr), json("office-chart-999")}) {
        auto anders = einfuegen;
        anders["transferId"] = falsch;
        EXPECT_EQ(rufen("office.paste_chart", anders)["fehler"],
                  "Diese Diagrammkopie ist abgelaufen oder gehört zu einem anderen Gespräch.")
            << falsch;
    }
    const auto eins = rufen("office.paste_chart", einfuegen)["requestId"].get<std::uint64_t>();
    // The model sees the request without the chart text; only the window gets it.
    EXPECT_FALSE(status(eins)["arguments"].contains("_chartTransfer"));
    const auto geholt = holen("z");
    // The chart text reaches the window byte for byte and is added only when the request is
    // fetched.
    EXPECT_EQ(geholt[0]["arguments"]["_chartTransfer"], genau);
    ASSERT_TRUE(melden("z", eins, {{"revision", "r2"}}));
    // Pasting does not use up the copy; it can be pasted again until its hour is over.
    const auto zwei = rufen("office.paste_chart", einfuegen)["requestId"].get<std::uint64_t>();
    EXPECT_EQ(holen("z")[0]["arguments"]["_chartTransfer"], genau);
    ASSERT_TRUE(melden("z", zwei, {{"revision", "r3"}}));
    jetzt += 3'600'000;
    // Registered again so that the refusal comes from the expired copy and not from an unreachable
    // session.
    anmelden("z", "Ziel.docx");
    EXPECT_EQ(rufen("office.paste_chart", einfuegen)["fehler"],
              "Diese Diagrammkopie ist abgelaufen oder gehört zu einem anderen Gespräch.");
}

// The job that waits for an office request: parked while it is open, resumed with its outcome.
TEST_F(Buero, AuftragWartetAufDenBestaetigtenAusgang) {
    anmelden("k");
    const auto quittung = aendern("k");
    ASSERT_EQ(office_auftrag_eingereiht(quittung), std::optional<std::uint64_t>(1));
    EXPECT_EQ(office_auftrag_eingereiht(aendern("k")), std::nullopt);  // a refusal: nothing waits
    const json dialog = json::array({{{"werkzeug", "office.write_range"}}, {{"ergebnis", "…"}}});
    auto arbeit = arbeit_einreihen(ablage.db, "chat", {{"dialog", dialog}}, jetzt);
    ASSERT_TRUE(arbeit);
    // None of these values is a request number, so there is nothing to wait for: the job goes on
    // at once and its content stays unchanged.
    for (const json& wert : {json(-1), json(2.5), json("1"), json(nullptr)}) {
        json inhalt{{"dialog", dialog}, {"pendingOfficeRequest", wert}};
        const auto vorher = inhalt;
        auto r = office_ergebnis_abwarten(ablage.db, *arbeit, inhalt, &buero, jetzt);
        ASSERT_TRUE(r);
        EXPECT_FALSE(*r) << wert;
        EXPECT_EQ(inhalt, vorher);
    }
    // Open: parked for another second, back to waiting, the dialog as it was.
    ASSERT_TRUE(arbeit_status_setzen(ablage.db, *arbeit, "laeuft"));
    json inhalt{{"dialog", dialog}, {"pendingOfficeRequest", 1}};
    auto r = office_ergebnis_abwarten(ablage.db, *arbeit, inhalt, &buero, jetzt);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_TRUE(*r);
    EXPECT_EQ(inhalt["bereitMs"], jetzt + 1'000);
    EXPECT_EQ(inhalt["dialog"], dialog);
    EXPECT_EQ(ablage.text("SELECT status FROM arbeit WHERE id=" + std::to_string(*arbeit)),
              "wartet");
    // Not fetched within a minute: the job goes on with the expired record.
    jetzt += 60'001;
    // The window is not registered again here: the call itself applies the deadlines and finds the
    // request expired.
    r = office_ergebnis_abwarten(ablage.db, *arbeit, inhalt, &buero, jetzt);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    // The two old entries are followed by a call of `office.action_status` and its result, so the
    // dialog reads as if the model had asked for the status itself.
    ASSERT_EQ(inhalt["dialog"].size(), 4U);
    EXPECT_EQ(inhalt["dialog"][2],
              (json{{"argumente", {{"requestId", 1}}}, {"werkzeug", "office.action_status"}}));
    // The result is stored in the dialog as text and has to be parsed before its fields can be
    // compared.
    const auto ausgang = json::parse(inhalt["dialog"][3]["ergebnis"].get<std::string>());
    EXPECT_EQ(ausgang["status"], "expired");
    EXPECT_EQ(ausgang["result"]["error"],
              "Das Editorfenster hat den Auftrag nicht rechtzeitig übernommen.");
    EXPECT_FALSE(inhalt.contains("pendingOfficeRequest"));
    EXPECT_EQ(inhalt["bereitMs"], 0);

    // Another conversation's request, or none at all, has vanished for this job.
    for (app::Bueroablage* ablage_oder_keine : {&buero, static_cast<app::Bueroablage*>(nullptr)}) {
        json fremd{{"dialog", json::array()}, {"pendingOfficeRequest", 1}};
        // The conversation is taken from the database handle. It is switched for this one call and
        // set back, so that the second round starts from the same state.
        ablage.db.gespraech = 2;
        r = office_ergebnis_abwarten(ablage.db, *arbeit, fremd, ablage_oder_keine, jetzt);
        ablage.db.gespraech = 1;
        ASSERT_TRUE(r);
        const auto weg = json::parse(fremd["dialog"][1]["ergebnis"].get<std::string>());
        // Request 1 has expired, but this job may not see that. It gets a made-up record with the
        // status `unknown`, the same as when there is no office state at all, and the action is
        // not triggered again.
        EXPECT_EQ(weg,
                  (json{{"requestId", 1},
                        {"result",
                         {{"error",
                           "Die Euro-Office-Sitzung ist nicht mehr verfügbar. Der Ausgang muss "
                           "geprüft werden; die Aktion wurde nicht erneut ausgelöst."}}},
                        {"status", "unknown"}}));
    }
    // Without a dialog there is no place for the outcome, so the call fails and leaves the content
    // as it was, including the pending number.
    json ohne_dialog{{"pendingOfficeRequest", 1}};
    EXPECT_EQ(office_ergebnis_abwarten(ablage.db, *arbeit, ohne_dialog, &buero, jetzt).error().text,
              "Der Office-Auftrag hat keinen Gesprächsbezug.");
    EXPECT_EQ(ohne_dialog, (json{{"pendingOfficeRequest", 1}}));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
