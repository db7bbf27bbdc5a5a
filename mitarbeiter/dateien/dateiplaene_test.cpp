/*
 * Drives the files.* tools through their call interface and checks the answer, the rows in
 * agent_file_plans and agent_file_plan_changes, and the real files under wurzel. The usual path is
 * a preview that stores a plan with pending entries, a call to freigegeben that adds an approval
 * to the arguments, and an apply that works through one batch of entries. Status, history, undo
 * and cancel then read or change the same rows. The tests pin exact messages, so the order in
 * which arguments are checked is part of what they fix. The approval depends on the stored rows
 * and on a cancel counter, so anything that changes either between approval and call matters to
 * the result.
 */
#include "mitarbeiter/dateien/dateiplaene.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <limits>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include "dokument/testdata/zip_bauen.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dateien/dateiwerkzeuge.hpp"
#include "mitarbeiter/dateien/testdata/test_dateiplaene.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "platform/systemfehler.hpp"
#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/kindumgebung.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/test_synczaehler.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace test;

TEST_F(Dateiplaene, VorschauSpeichertDenPlanUndAendertNichts) {
    datei(wurzel / "a.txt", "Hallo");
    // Taken before the preview, so that the comparison further down shows that hashing and
    // recording the source did not touch its modification time.
    const auto vor = fs::last_write_time(wurzel / "a.txt");
    auto r =
        rufen("files.preview_changes", {{"changes", json::array({verschieben("a.txt", "b.txt")})}});
    ASSERT_TRUE(r) << r.error().text;
    const std::string id = (*r)["planId"];
    // The exact form matters beyond this check: the id is spliced unquoted into the SQL text of
    // the queries below.
    EXPECT_TRUE(std::regex_match(id, std::regex("files-[0-9a-f]{32}")));
    // The header's text without the entries, which stand one to a row.
    const auto payload = a.text("SELECT payload FROM agent_file_plans WHERE id='" + id + "'");
    // The pattern is matched against the whole payload, so an additional key, another key order or
    // an entry left inside "changes" fails it. The one capture group is the root path, which is
    // compared with wurzel separately because it differs from run to run.
    const std::regex form(
        R"~(\{"id":"files-[0-9a-f]{32}","scopeId":"scope-[0-9a-f]{32}","root":"([^"]+)","createdAt":[0-9]+,"changes":\[\]\})~");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(payload, m, form)) << payload;
    EXPECT_EQ(m[1], wurzel.native());
    // The columns are joined into one string to compare the whole row at once. In SQLite a NULL
    // operand makes the whole || result NULL, so the two nullable columns go through quote(),
    // which turns them into the text NULL. The 5 is the byte count of "Hallo".
    EXPECT_EQ(
        a.text("SELECT entry_index||'|'||action||'|'||source||'|'||destination||'|'||bytes||'|'||"
               "sha256||'|'||status||'|'||quote(error)||'|'||quote(completed_at) FROM "
               "agent_file_plan_changes WHERE plan_id='" +
               id + "'"),
        "0|move|a.txt|b.txt|5|753692ec36adb4c794c973945eb2a99c1649703ea6f76bf259abb4fb838e013e|"
        "pending|NULL|NULL");
    // Depends on when the file was written, so only its presence can be checked, not a fixed
    // value.
    EXPECT_GT(a.zahl("SELECT modified_at FROM agent_file_plan_changes WHERE plan_id='" + id + "'"),
              0);
    EXPECT_EQ(lesen(wurzel / "a.txt"), "Hallo");
    EXPECT_EQ(fs::last_write_time(wurzel / "a.txt"), vor);
    EXPECT_FALSE(fs::exists(wurzel / "b.txt"));
    EXPECT_EQ((*r)["status"], "pending");
    EXPECT_EQ((*r)["planComplete"], false);
    EXPECT_EQ((*r)["counts"]["pending"], 1);
    EXPECT_EQ((*r)["receipt"]["kind"], "files");
}

TEST_F(Dateiplaene, AnwendenNurMitDerFreigabeGenauDiesesAbschnitts) {
    datei(wurzel / "a.txt", "Hallo");
    const auto id = vorschau(json::array({verschieben("a.txt", "b.txt")}));
    // A plan id alone is not enough. Without the approval in the arguments the call gets the same
    // message as one with an outdated approval.
    EXPECT_EQ(fehler("files.apply_changes", {{"planId", id}}), kFreigabeVeraltet);
    // The returned arguments carry two additions: the approval that the tool checks, under
    // kFreigabeschluessel, and the card's content for the user, under kVorgangsschluessel.
    auto args = freigegeben("files.apply_changes", {{"planId", id}});
    const auto& f = args[std::string(kFreigabeschluessel)];
    EXPECT_EQ(f["tool"], "files.apply_changes");
    EXPECT_TRUE(std::regex_match(f["digest"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(f["indexes"], json::array({0}));
    EXPECT_EQ(f["cancelGeneration"], abbruchgeneration_lesen(1));
    EXPECT_EQ(args[std::string(kVorgangsschluessel)],
              (json{{"kind", "operation"},
                    {"resolved", true},
                    {"summary",
                     "Nur die angezeigten Dateien werden bearbeitet. Bestehende Zieldateien "
                     "werden nicht überschrieben."},
                    {"rows",
                     json::array({json{{"label", "Arbeitsordner"}, {"value", wurzel.native()}},
                                  json{{"label", "Verschieben"}, {"value", "a.txt → b.txt"}}})}}));
    // Any other tool, batch or digest is not this approval.
    for (const auto& [schluessel, wert] :
         std::vector<std::pair<std::string, json>>{{"tool", "files.undo"},
                                                   {"indexes", json::array({0, 1})},
                                                   {"indexes", json::array({0.0})},
                                                   {"indexes", json::array({"0"})},
                                                   {"indexes", 0},
                                                   {"tool", 5},
                                                   {"digest", std::string(64, '0')}}) {
        // Each case starts from a fresh copy of the valid arguments and changes one field, so the
        // refusal can only come from that field. The index 0.0 is there because nlohmann::json
        // compares 0 and 0.0 as equal: a plain comparison of the arrays would accept it, so the
        // number's type has to be checked as well.
        json anders = args;
        anders[std::string(kFreigabeschluessel)][schluessel] = wert;
        EXPECT_EQ(fehler("files.apply_changes", anders), kFreigabeVeraltet) << schluessel;
    }
    // The cancel counter must be a non-negative integer. A value of another kind has its own
    // message, which keeps a malformed approval apart from one that was overtaken by a change.
    for (const json& bezug : {json(-1), json("0"), json(0.0), json(nullptr)}) {
        json ohne_bezug = args;
        ohne_bezug[std::string(kFreigabeschluessel)]["cancelGeneration"] = bezug;
        EXPECT_EQ(fehler("files.apply_changes", ohne_bezug), "Abbruchbezug der Vorschau fehlt.")
            << bezug;
    }
    // Here the approval is a plain string instead of an object, so reading its fields must not be
    // attempted before its type is known.
    json ohne_stempel = args;
    ohne_stempel[std::string(kFreigabeschluessel)] = "files.apply_changes";
    EXPECT_EQ(fehler("files.apply_changes", ohne_stempel), kFreigabeVeraltet);
    // The refusals above neither moved the file nor used up the approval: the unchanged args still
    // succeed in the next call.
    EXPECT_TRUE(fs::exists(wurzel / "a.txt"));

    auto r = rufen("files.apply_changes", args);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_FALSE(fs::exists(wurzel / "a.txt"));
    EXPECT_EQ(lesen(wurzel / "b.txt"), "Hallo");
    EXPECT_EQ(stati(id), std::vector<std::string>{"completed"});
    // The batch reports the entry as it stood when its step began, hence "started", although the
    // stored row checked above already says "completed". The outcome has to be read from the
    // plan's status, not from this copy.
    EXPECT_EQ((*r)["processedBatch"][0]["change"]["status"], "started");
    EXPECT_EQ((*r)["interrupted"], false);
    EXPECT_EQ((*r)["status"], "completed");
    EXPECT_EQ((*r)["planComplete"], true);
    // An approval works once. Entry 0 is now completed, so the state that was approved no longer
    // exists and a repeated call cannot run the batch again.
    EXPECT_EQ(fehler("files.apply_changes", args), kFreigabeVeraltet);
    // Another conversation does not see the plan.
    a.db.gespraech = 2;
    EXPECT_EQ(fehler("files.status", {{"planId", id}}),
              "Dieser Dateiauftrag gehört nicht zum aktuellen Gespräch.");
}

// The approval holds for the rows of its batch as the card showed them: any change to one of
// them (its paths, its content's hash, the source identity its preview recorded, its state)
// refuses it, while a change to an entry outside the batch leaves it standing.
TEST_F(Dateiplaene, EineFreigabeGiltFuerDieZeilenIhresAbschnitts) {
    struct Fall {
        std::string aenderung;  // SET clause for one entry's row
        std::int64_t eintrag;
        bool gilt;
    };
    // Entries 0 and 1 form the approved batch, entry 2 lies outside it. Each clause alters one
    // column of one row, so a column that drops out of the approval's digest shows up as a single
    // failing case.
    const std::vector<Fall> faelle = {
        {"destination='anders'", 0, false},
        {"source='woanders'", 1, false},
        {"sha256='" + std::string(64, 'a') + "'", 1, false},
        {"bytes=bytes+1", 0, false},
        {"source_seen='1:2:3:4.5:6.7'", 1, false},
        {"status='failed'", 0, false},
        {"completed_at=5", 1, false},
        {"destination='ausserhalb'", 2, true},
        {"source_seen=NULL", 2, true},
    };
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.aenderung + " an " + std::to_string(f.eintrag));
        // Earlier cases leave their files and open plans behind, so each case works in a folder of
        // its own. The first one plans f0/0 to f0/z0, f0/1 to f0/z1 and f0/2 to f0/z2.
        const auto ordner = "f" + std::to_string(n++);
        json changes = json::array();
        for (int i = 0; i < 3; ++i) {
            datei(wurzel / ordner / std::to_string(i), std::to_string(i));
            changes.push_back(
                verschieben(ordner + "/" + std::to_string(i), ordner + "/z" + std::to_string(i)));
        }
        const auto id = vorschau(changes);
        const auto args = freigegeben("files.apply_changes", {{"planId", id}, {"batchSize", 2}});
        ASSERT_EQ(args[std::string(kFreigabeschluessel)]["indexes"], json::array({0, 1}));
        // The row is changed behind the tools' back, after the approval was given and before it is
        // used. The SET clause has to be spliced in because SQL cannot bind column names; the plan
        // id and the index are bound.
        ASSERT_TRUE(a.db.verbindung.ausfuehren("UPDATE agent_file_plan_changes SET " + f.aenderung +
                                                   " WHERE plan_id=? AND entry_index=?",
                                               id, f.eintrag));
        if (!f.gilt) {
            EXPECT_EQ(fehler("files.apply_changes", args), kFreigabeVeraltet);
            // The changed row may be entry 1 while entry 0 is untouched. Both sources must still
            // be there, so the whole batch is checked before the first file moves.
            EXPECT_TRUE(fs::exists(wurzel / ordner / "0"));
            EXPECT_TRUE(fs::exists(wurzel / ordner / "1"));
            continue;
        }
        auto r = rufen("files.apply_changes", args);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(lesen(wurzel / ordner / "z0"), "0");
        EXPECT_EQ(lesen(wurzel / ordner / "z1"), "1");
        // Entry 2 stays pending because the call handles only the two approved indexes, even
        // though its row was altered in the meantime.
        EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "completed", "pending"}));
    }
}

TEST_F(Dateiplaene, VorschauenWeisenAbUndSpeichernDannNichts) {
    // Two different files on a case-sensitive file system, yet the first case below must reject
    // them as one source. Paths are compared with backslashes read as slashes and without regard
    // to case, so "Ordner\A.txt" and "ordner/a.txt" both count as ordner/a.txt.
    datei(wurzel / "Ordner" / "A.txt", "1");
    datei(wurzel / "ordner" / "a.txt", "2");
    datei(wurzel / "a.txt", "3");
    datei(wurzel / "b.txt", "4");
    const std::string eindeutig =
        "Quellen und Ziele müssen eindeutig sein und dürfen sich nicht überschneiden.";
    const std::string kette =
        "Ein Ziel ist gleichzeitig Quelle dieses Auftrags. Bitte getrennte Schritte planen.";
    // One entry more than the limit of 1,000. The entries also share the source a.txt, which alone
    // would be rejected as a duplicate, so the expected message shows that the count is checked
    // first.
    json viele = json::array();
    for (int i = 0; i < 1001; ++i) viele.push_back(kopieren("a.txt", "k" + std::to_string(i)));
    // Each case pairs the raw "changes" value with the one message it must give; many would break
    // several rules, and the message tells which check comes first. In the chain a.txt to n.txt to
    // c.txt, for example, n.txt does not exist on disk, but the overlap is reported and not the
    // missing file. With the source "../a.txt" and no destination, the missing destination is
    // named before the bad path.
    const std::vector<std::pair<json, std::string>> faelle = {
        {json::array({verschieben("Ordner\\A.txt", "x.txt"), verschieben("ordner/a.txt", "y.txt")}),
         eindeutig},
        {json::array({verschieben("a.txt", "n.txt"), verschieben("n.txt", "c.txt")}), kette},
        // A destination that is already a source, and a source already a destination.
        {json::array({verschieben("a.txt", "n.txt"), kopieren("b.txt", "A.TXT")}), kette},
        {json::array({kopieren("a.txt", "n.txt"), kopieren("N.txt", "m.txt")}), kette},
        {json::array({kopieren("a.txt", "x.txt"), kopieren("a.txt", "y.txt")}), eindeutig},
        {json::array({kopieren("a.txt", "x.txt"), kopieren("b.txt", "X.TXT")}), eindeutig},
        {json::array({verschieben("a.txt", "b.txt")}),
         "Die Zieldatei existiert bereits: b.txt. Es wird nichts überschrieben."},
        {json::array({verschieben("a.txt", "a.txt/x")}), "Ein Zielpfad führt durch eine Datei."},
        // A folder an earlier destination found spares no later one its own check.
        {json::array({kopieren("b.txt", "Ordner/n.txt"), kopieren("a.txt", "Ordner/A.txt/x")}),
         "Ein Zielpfad führt durch eine Datei."},
        {json::array({json{{"action", "rename"}, {"source", "a.txt"}, {"destination", "c"}}}),
         "Unterstützt werden Verschieben und Kopieren."},
        {json::array({json{{"action", "Move"}, {"source", "a.txt"}, {"destination", "c"}}}),
         "Unterstützt werden Verschieben und Kopieren."},
        {json::array({json{{"action", "move"}, {"source", " "}, {"destination", "c"}}}),
         "Erforderliche Angabe fehlt: source"},
        {json::array({"a.txt"}), "Erforderliche Angabe fehlt: action"},
        {json::array({json{{"action", 5}, {"source", "a.txt"}, {"destination", "c"}}}),
         "Erforderliche Angabe fehlt: action"},
        // The action is checked before the paths are read, the source before the destination.
        {json::array({json{{"action", "rename"}}}), "Unterstützt werden Verschieben und Kopieren."},
        {json::array({json{{"action", "copy"}, {"source", 5}}}),
         "Erforderliche Angabe fehlt: source"},
        {json::array({json{{"action", "copy"}, {"source", "a.txt"}, {"destination", nullptr}}}),
         "Erforderliche Angabe fehlt: destination"},
        {json::array({json{{"action", "copy"}, {"source", "../a.txt"}}}),
         "Erforderliche Angabe fehlt: destination"},
        {json::array({kopieren("a.txt", "x.txt"), json{{"action", "copy"}}}),
         "Erforderliche Angabe fehlt: source"},
        {json::array({verschieben("../a.txt", "c")}),
         "Der Dateipfad enthält einen ungültigen oder übergeordneten Bestandteil."},
        {json::array({verschieben("fehlt.txt", "c")}), platform::systemfehler_text(ENOENT)},
        {json::array(), "Ein Dateiauftrag umfasst 1 bis 1.000 Dateien."},
        {viele, "Ein Dateiauftrag umfasst 1 bis 1.000 Dateien."},
        {"a.txt", "Die Dateiauswahl fehlt."},
        {nullptr, "Die Dateiauswahl fehlt."},
        {json{{"0", kopieren("a.txt", "x.txt")}}, "Die Dateiauswahl fehlt."},
    };
    for (const auto& [changes, text] : faelle)
        EXPECT_EQ(fehler("files.preview_changes", {{"changes", changes}}), text)
            << changes.dump().substr(0, 200);
    // Some of the lists above begin with a valid entry. A plan is stored only when its whole list
    // passes, so not even a header row may remain.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_plans"), 0);
    EXPECT_EQ(fehler("files.apply_changes", {{"planId", "  "}}),
              "Erforderliche Angabe fehlt: planId");
    // Of two bad arguments the one checked first is named.
    const std::string fehlt = "Erforderliche Angabe fehlt: ";
    const std::string nicht_gewaehlt(kNichtAusgewaehlt);
    // Most rows hold two bad arguments to fix the order of checks: the scope comes before the
    // changes, the archive folder or the version id, and the cut-off date before the folder to
    // search. The largest unsigned 64-bit number does not fit a signed one, so as a document id it
    // counts as missing instead of wrapping round to -1.
    const std::tuple<std::string_view, json, std::string> angaben[] = {
        {"files.status", {{"planId", 5}}, fehlt + "planId"},
        {"files.cancel", {{"planId", nullptr}}, fehlt + "planId"},
        {"files.undo", {{"planId", json::array({"files-1"})}}, fehlt + "planId"},
        {"files.preview_changes", {{"scopeId", 5}, {"changes", "a.txt"}}, fehlt + "scopeId"},
        {"files.preview_archive",
         {{"scopeId", "scope-fremd"}, {"archiveFolder", 5}},
         nicht_gewaehlt},
        {"files.preview_archive", {{"archiveFolder", 5}}, fehlt + "archiveFolder"},
        {"files.preview_archive",
         {{"archiveFolder", "../A"}},
         "Der Dateipfad enthält einen ungültigen oder übergeordneten Bestandteil."},
        {"files.preview_archive",
         {{"archiveFolder", "A"}, {"folder", "../B"}},
         "Der genaue Stichtag für das Änderungsdatum fehlt."},
        {"files.preview_restore", {{"versionId", 5}, {"destination", 5}}, fehlt + "versionId"},
        {"files.preview_restore", {{"scopeId", "scope-fremd"}, {"versionId", 5}}, nicht_gewaehlt},
        {"files.preview_export",
         {{"documentId", "1"}, {"destination", 5}},
         "Dokumentkennung fehlt."},
        {"files.preview_export", {{"documentId", nullptr}}, "Dokumentkennung fehlt."},
        {"files.preview_export",
         {{"documentId", std::numeric_limits<std::uint64_t>::max()}},
         "Dokumentkennung fehlt."},
    };
    for (const auto& [name, argumente, text] : angaben)
        EXPECT_EQ(fehler(name, argumente), text) << name << " " << argumente;
    // Tool names are matched exactly, including case: files.Status is as unknown as files.nix.
    EXPECT_EQ(fehler("files.nix", json::object()), "Unbekanntes Dateiwerkzeug.");
    EXPECT_EQ(fehler("files.Status", json::object()), "Unbekanntes Dateiwerkzeug.");
}

TEST_F(Dateiplaene, ExportNurImEigenenFormat) {
    const auto docx = dokument::testdaten::docx_bauen("<w:p><w:r><w:t>Bericht</w:t></w:r></w:p>");
    const std::string bytes(docx.begin(), docx.end());
    // The stored name ends in upper case while the accepted destination below ends in .docx, so
    // the comparison of the endings must ignore case.
    auto dokument = arbeitsdokument_ablegen(a.db, "Bericht.DOCX", bytes, json{{"kind", "test"}});
    ASSERT_TRUE(dokument) << dokument.error().text;
    const std::string falsch =
        "Die Dateiendung muss zum vorhandenen Dokumentformat passen. Für ein anderes Format "
        "zuerst Euro-Office-Export verwenden.";
    EXPECT_EQ(fehler("files.preview_export", {{"documentId", *dokument}, {"destination", "x.pdf"}}),
              falsch);
    EXPECT_EQ(fehler("files.preview_export", {{"documentId", *dokument}, {"destination", "x"}}),
              falsch);
    EXPECT_EQ(fehler("files.preview_export", {{"documentId", 2.5}, {"destination", "x.docx"}}),
              "Dokumentkennung fehlt.");
    // An id that is well formed but not stored gets a different message from one of the wrong
    // type, such as the 2.5 above.
    EXPECT_EQ(
        fehler("files.preview_export", {{"documentId", *dokument + 99}, {"destination", "x.docx"}}),
        "Dokument gehört nicht zum aktuellen Themenarchiv.");
    auto r = rufen("files.preview_export",
                   {{"documentId", *dokument}, {"destination", "Ablage/x.docx"}});
    ASSERT_TRUE(r) << r.error().text;
    const std::string id = (*r)["planId"];
    auto args = freigegeben("files.apply_changes", {{"planId", id}});
    // Row 0 names the working folder, as on the card of a move. An export has no source path
    // inside that folder, so the card shows a fixed phrase in its place.
    EXPECT_EQ(args[std::string(kVorgangsschluessel)]["rows"][1],
              (json{{"label", "Neue Datei"}, {"value", "gespeicherte Unterlage → Ablage/x.docx"}}));
    ASSERT_TRUE(rufen("files.apply_changes", args));
    // The test creates no folder "Ablage" itself, so the apply has to provide it. The file must
    // equal the stored bytes exactly, since an export copies the document and does not convert it.
    EXPECT_EQ(lesen(wurzel / "Ablage" / "x.docx"), bytes);
}

TEST_F(Dateiplaene, AbschnitteStatusSeitenAbbruchUndVerlauf) {
    const auto id = kopien_mit_zwei_seiten();
    // Whole numbers are limited to the range 1 to 50: 0 becomes 1, 500 and the largest unsigned
    // value become 50. A value of another kind, negative numbers included, gives the default of
    // 20. So -3 means 20 entries and not 1.
    for (const auto& [groesse, erwartet] : std::vector<std::pair<json, std::size_t>>{
             {0, 1},
             {20, 20},
             {500, 50},
             {-3, 20},
             {7.5, 20},
             {"5", 20},
             {nullptr, 20},
             {std::numeric_limits<std::uint64_t>::max(), 50}}) {
        auto args = freigegeben("files.apply_changes", {{"planId", id}, {"batchSize", groesse}});
        EXPECT_EQ(args[std::string(kFreigabeschluessel)]["indexes"].size(), erwartet) << groesse;
        // Nothing is applied inside this loop. Preparing an approval leaves the entries pending,
        // so each card begins at entry 0 again.
        EXPECT_EQ(args[std::string(kFreigabeschluessel)]["indexes"][0], 0);
    }
    // The plan has 120 entries, so this page starts beyond the end. That is an empty page without
    // a next offset, not an error.
    auto seite = rufen("files.status", {{"planId", id}, {"offset", 250}});
    ASSERT_TRUE(seite);
    EXPECT_EQ((*seite)["changes"], json::array());
    EXPECT_EQ((*seite)["nextOffset"], nullptr);
    seite = rufen("files.status", {{"planId", id}, {"offset", 0}, {"limit", 100}});
    EXPECT_EQ((*seite)["nextOffset"], 100);
    EXPECT_EQ((*seite)["changes"].size(), 100u);
    // A limit of 0 is raised to 1, so a caller that pages through the plan always moves forward.
    seite = rufen("files.status", {{"planId", id}, {"offset", 100}, {"limit", 0}});
    EXPECT_EQ((*seite)["changes"].size(), 1u);
    // A page of another kind starts at 0 with 100 entries; a limit beyond 100 is 100.
    for (const auto& [offset, limit, erster, anzahl] :
         std::vector<std::tuple<json, json, std::uint64_t, std::size_t>>{
             {-1, -1, 0, 100},
             {"7", 2.5, 0, 100},
             {5, 1000, 5, 100},
             {std::numeric_limits<std::uint64_t>::max(), 1,
              std::numeric_limits<std::uint64_t>::max(), 0}}) {
        seite = rufen("files.status", {{"planId", id}, {"offset", offset}, {"limit", limit}});
        ASSERT_TRUE(seite) << seite.error().text;
        // The largest unsigned offset has to come back unchanged with an empty page. Adding the
        // limit to it without care would overflow and could land at the beginning of the plan.
        EXPECT_EQ((*seite)["offset"], erster) << offset << " " << limit;
        EXPECT_EQ((*seite)["changes"].size(), anzahl) << offset << " " << limit;
    }

    // Two approvals of one state: the first runs, the second is refused.
    auto erste = freigegeben("files.apply_changes", {{"planId", id}, {"batchSize", 3}});
    // Both approvals are made before either is used and cover entries 0 to 2. Once the first has
    // run, those rows are completed and the second describes a state that is gone.
    auto zweite = freigegeben("files.apply_changes", {{"planId", id}, {"batchSize", 3}});
    ASSERT_TRUE(rufen("files.apply_changes", erste));
    EXPECT_EQ(fehler("files.apply_changes", zweite), kFreigabeVeraltet);
    // A cancel between approval and call invalidates it too.
    auto dritte = freigegeben("files.apply_changes", {{"planId", id}, {"batchSize", 3}});
    auto weg = rufen("files.cancel", {{"planId", id}});
    ASSERT_TRUE(weg);
    // Three entries were completed before the cancel, so the plan is only partly cancelled. The
    // remaining 120 - 3 = 117 are cancelled, and with none left pending the plan counts as
    // complete.
    EXPECT_EQ((*weg)["status"], "partially_cancelled");
    EXPECT_EQ((*weg)["planComplete"], true);
    EXPECT_EQ((*weg)["counts"]["cancelled"], 117);
    EXPECT_EQ(fehler("files.apply_changes", dritte), kFreigabeVeraltet);

    datei(wurzel / "e.txt", "e");
    const auto zweiter = vorschau(json::array({kopieren("e.txt", "f.txt")}));
    auto verlauf = rufen("files.history", json::object());
    ASSERT_TRUE(verlauf) << verlauf.error().text;
    ASSERT_EQ((*verlauf)["plans"].size(), 2u);
    // The history gives the plans without their entries, newest first, so the older plan of 120
    // copies stands at position 1.
    EXPECT_FALSE((*verlauf)["plans"][0].contains("changes"));
    EXPECT_EQ((*verlauf)["plans"][1]["planId"], id);
    EXPECT_EQ((*verlauf)["hint"],
              "Protokoll der durch Kel vorgenommenen Dateiaktionen; kein vollständiger Verlauf "
              "fremder Programme. Einzeldateien über files.status lesen.");
    // The limit follows the same pattern as the batch size: 0 becomes 1, while a negative number
    // or a string falls back to a default that has room for both plans. A scopeId that is not a
    // string is ignored here, whereas an unknown one gives an empty list and no error.
    EXPECT_EQ((*rufen("files.history", {{"limit", 0}}))["plans"].size(), 1u);
    EXPECT_EQ((*rufen("files.history", {{"limit", -1}}))["plans"].size(), 2u);
    EXPECT_EQ((*rufen("files.history", {{"limit", "1"}, {"scopeId", 5}}))["plans"].size(), 2u);
    EXPECT_EQ((*rufen("files.history", {{"scopeId", "scope-anders"}}))["plans"], json::array());
    (void)zweiter;
}

// Every step answers the counts and the first page as stored, whoever changed a row since the
// last step: another connection, a statement of this one, an undo or a cancel; a row it writes
// beyond the page counts too.
TEST_F(Dateiplaene, JederSchrittZeigtDieGespeichertenZeilenWerSieAuchAenderte) {
    const auto id = kopien_mit_zwei_seiten();
    // The status as a connection of its own reads it, which has nothing kept.
    const auto wie_gespeichert = [&](const Ergebnis<json>& antwort) {
        // A fatal assertion leaves only this lambda, not the test, so the steps after a failed
        // comparison still run.
        ASSERT_TRUE(antwort) << antwort.error().text;
        auto frisch = mitarbeiter_db_oeffnen(a.ordner.pfad());
        ASSERT_TRUE(frisch) << frisch.error().text;
        auto s =
            dateiwerkzeug_ausfuehren(*frisch, a.ordner.pfad(), "files.status", {{"planId", id}});
        ASSERT_TRUE(s) << s.error().text;
        // Only the fields that a status answer shares with the other tools are compared; an apply,
        // for instance, also reports the batch it processed.
        for (const auto* k : {"status", "planComplete", "counts", "changes", "nextOffset"})
            EXPECT_EQ((*antwort)[k], (*s)[k]) << k;
    };
    auto zeile_setzen = [&](store::Verbindung& v, int index, std::string_view was) {
        auto r = v.stapel("UPDATE agent_file_plan_changes SET " + std::string(was) +
                          " WHERE plan_id='" + id + "' AND entry_index=" + std::to_string(index));
        ASSERT_TRUE(r) << r.error().text();
    };
    // Completes entries 0 to 49, so the rows changed next include finished ones as well as pending
    // ones.
    wie_gespeichert(anwenden(id, {{"batchSize", 50}}));
    auto andere = mitarbeiter_db_oeffnen(a.ordner.pfad());
    ASSERT_TRUE(andere) << andere.error().text;
    // The order matters, since each writer builds on the rows its predecessors left. Entry 1 is
    // already completed when it is set to failed, entry 60 lies on the first page of 100, and
    // entry 110 lies beyond it, where only the counts can reveal the change. The cancel comes last
    // because it leaves nothing to apply.
    const std::vector<std::pair<std::string, std::function<void()>>> schreiber = {
        {"andere Verbindung",
         [&] { zeile_setzen(andere->verbindung, 1, "status='failed',error='fremd'"); }},
        {"diese Verbindung", [&] { zeile_setzen(a.db.verbindung, 60, "error='eigen'"); }},
        {"Rücknahme",
         [&] {
             wie_gespeichert(zuruecknehmen(id, {{"batchSize", 1}}));
         }},
        {"andere Verbindung hinter der Seite",
         [&] { zeile_setzen(andere->verbindung, 110, "status='failed',error='fremd'"); }},
        {"Abbruch",
         [&] {
             wie_gespeichert(rufen("files.cancel", {{"planId", id}}));
         }},
    };
    for (const auto& [wer, schreiben] : schreiber) {
        SCOPED_TRACE(wer);
        // Reading the status before the write lets this connection keep whatever it keeps between
        // calls. The second reading then fails if it answers from that kept state and not from the
        // rows.
        wie_gespeichert(rufen("files.status", {{"planId", id}}));
        schreiben();
        wie_gespeichert(rufen("files.status", {{"planId", id}}));
        // 50 to 99, then three beyond the page; nothing is left after the cancel.
        if (wer != "Abbruch")
            wie_gespeichert(anwenden(id, {{"batchSize", wer == "andere Verbindung" ? 50 : 3}}));
    }
    // The status written by the other connection has survived the later applies, the undo and the
    // cancel; none of them put entry 1 back to completed.
    EXPECT_EQ(stati(id)[1], "failed");
}

// A database whose file tables lack a part (an older version, or one cut short) gets it at the
// next call of a file tool, also after a call that found everything in place; an index an
// older version kept goes at that call.
TEST_F(Dateiplaene, FehlendeTeileDerDateitabellenEntstehenBeimNaechstenAufruf) {
    struct Fall {
        std::string aendern;
        std::string zaehlen;  // 1 when the part is there
        // The defaults suit a part that was dropped: absent before the call, present after it. The
        // two superseded indexes set 1 and 0, since they must disappear instead.
        int vorher = 0;
        int nachher = 1;
    };
    const std::vector<Fall> faelle = {
        {"DROP INDEX agent_file_plan_changes_pending",
         "SELECT count(*) FROM sqlite_master WHERE name='agent_file_plan_changes_pending'"},
        {"DROP INDEX agent_file_plan_changes_begun",
         "SELECT count(*) FROM sqlite_master WHERE name='agent_file_plan_changes_begun'"},
        {"ALTER TABLE agent_file_plan_changes DROP COLUMN source_seen",
         "SELECT count(*) FROM pragma_table_info('agent_file_plan_changes') WHERE "
         "name='source_seen'"},
        {"DROP TABLE agent_file_versions",
         "SELECT count(*) FROM sqlite_master WHERE name='agent_file_versions'"},
        {"CREATE INDEX agent_file_plan_changes_state ON "
         "agent_file_plan_changes(plan_id,status,entry_index)",
         "SELECT count(*) FROM sqlite_master WHERE name='agent_file_plan_changes_state'", 1, 0},
        {"CREATE INDEX agent_file_plan_changes_started ON agent_file_plan_changes(plan_id) "
         "WHERE status='started'",
         "SELECT count(*) FROM sqlite_master WHERE name='agent_file_plan_changes_started'", 1, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.aendern);
        // Puts the tables in order first, so that the alteration follows a call that found them
        // complete. A check that ran only once per connection would pass this call and miss the
        // next.
        ASSERT_TRUE(rufen("files.history", json::object()));
        a.sql(f.aendern);
        // Confirms that the alteration took effect. Without it a statement that changed nothing
        // would let the final count pass for the wrong reason.
        EXPECT_EQ(a.zahl(f.zaehlen), f.vorher);
        auto verlauf = rufen("files.history", json::object());
        ASSERT_TRUE(verlauf) << verlauf.error().text;
        EXPECT_EQ(a.zahl(f.zaehlen), f.nachher);
    }
}

TEST_F(Dateiplaene, ArchivBehaeltDieStrukturUndSchliesstSichAus) {
    const auto stichtag = 1'700'000'000'000;
    auto alt = [&](const fs::path& p, std::int64_t ms) {
        datei(p, "x");
        // Splits the milliseconds into seconds and nanoseconds, for access and modification time
        // alike. One millisecond before the cut-off, 1'699'999'999'999, gives 1'699'999'999 s and
        // 999'000'000 ns. Whole seconds would be too coarse to test the boundary.
        const struct timespec t[2] = {{ms / 1000, (ms % 1000) * 1'000'000},
                                      {ms / 1000, (ms % 1000) * 1'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    };
    // Three files around the cut-off: one a millisecond older, one exactly on it, and one older
    // still but already inside the archive folder. Only the first may be chosen, because the
    // comparison is strict and the archive must not be moved into itself.
    alt(wurzel / "Projekte" / "x" / "y.pdf", stichtag - 1);
    alt(wurzel / "Projekte" / "genau.pdf", stichtag);
    alt(wurzel / "Projekte" / "Archiv" / "2023" / "alt.pdf", stichtag - 5);
    auto r = rufen("files.preview_archive", {{"folder", "Projekte"},
                                             {"archiveFolder", "Projekte/Archiv/2023"},
                                             {"modifiedBeforeMs", stichtag},
                                             {"recursive", true}});
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ((*r)["changes"].size(), 1u);
    EXPECT_EQ((*r)["changes"][0]["source"], "Projekte/x/y.pdf");
    // The path below the searched folder is kept: Projekte/x/y.pdf loses "Projekte" and x/y.pdf is
    // appended to the archive folder. Files of the same name from different subfolders therefore
    // do not collide.
    EXPECT_EQ((*r)["changes"][0]["destination"], "Projekte/Archiv/2023/x/y.pdf");
    // A negative cut-off is valid and lies one millisecond before 1970. Finding nothing is a
    // successful answer with its own status and without a planId.
    auto keins =
        rufen("files.preview_archive",
              {{"archiveFolder", "Archiv"}, {"modifiedBeforeMs", -1}, {"recursive", true}});
    ASSERT_TRUE(keins) << keins.error().text;
    EXPECT_EQ(
        *keins,
        (json{{"status", "no_matches"},
              {"changes", json::array()},
              {"modifiedBeforeMs", -1},
              {"dateField", "modifiedAt"},
              {"hint", "Keine Dateien entsprechen dem Stichtag. Es wurde nichts geändert."}}));
    // The cut-off must be a whole number that fits a signed 64-bit integer. A number in a string
    // is not converted, and a fraction is not rounded.
    for (const json& tag : {json(1.5), json("1700000000000"), json(nullptr),
                            json(std::numeric_limits<std::uint64_t>::max())})
        EXPECT_EQ(fehler("files.preview_archive",
                         {{"archiveFolder", "Archiv"}, {"modifiedBeforeMs", tag}}),
                  "Der genaue Stichtag für das Änderungsdatum fehlt.");
    // A symbolic link in the searched folder makes the selection incomplete. The preview is then
    // refused as a whole, not offered without the part it could not read.
    fs::create_directory_symlink(draussen, wurzel / "Projekte" / "l");
    EXPECT_EQ(
        fehler("files.preview_archive",
               {{"folder", "Projekte"}, {"archiveFolder", "A"}, {"modifiedBeforeMs", stichtag}}),
        "Die Ordnerauswahl konnte nicht vollständig gelesen werden. Zuerst files.search "
        "prüfen und eine kleinere vollständige Auswahl verwenden.");
    // The one plan comes from the first preview; neither the search without matches nor the
    // refused calls stored another.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_plans"), 1);
}

// A folder of another file system mounted inside the working folder is never entered: not as
// a source, not as a destination, also when it appears after the preview.

}  // namespace
}  // namespace kelvo::mitarbeiter
