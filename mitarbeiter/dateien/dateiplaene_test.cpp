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

namespace fs = std::filesystem;
using nlohmann::json;

void datei(const fs::path& p, std::string_view inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

std::string lesen(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Another program puts a file of its own at `p`, the one there before now at `p` + ".alt".
void quelle_vertauschen(const fs::path& p) {
    fs::rename(p, p.string() + ".alt");
    datei(p, "fremd");
}

json verschieben(std::string von, std::string nach) {
    return {{"action", "move"}, {"source", std::move(von)}, {"destination", std::move(nach)}};
}
json kopieren(std::string von, std::string nach) {
    return {{"action", "copy"}, {"source", std::move(von)}, {"destination", std::move(nach)}};
}

// A data folder with mitarbeiter.db and a granted working folder beside it, both below the
// system's temporary folder, where the file protocol records them.
struct Dateiplaene : ::testing::Test {
    test::Ablage a;
    platform::test::Testordner arbeit;
    fs::path wurzel = fs::canonical(arbeit.pfad()) / "Ablage";
    fs::path draussen = fs::canonical(arbeit.pfad()) / "draussen";
    std::string scope;

    void SetUp() override {
        fs::create_directories(wurzel);
        fs::create_directories(draussen);
        auto g = arbeitsordner_freigeben(a.ordner.pfad(), 1, wurzel.native());
        ASSERT_TRUE(g) << g.error();
        scope = (*g)["scopeId"];
    }

    Ergebnis<json> rufen(std::string_view name, json argumente) {
        if (argumente.is_object() && !argumente.contains("scopeId") &&
            !argumente.contains("planId"))
            argumente["scopeId"] = scope;
        return dateiwerkzeug_ausfuehren(a.db, a.ordner.pfad(), name, argumente);
    }
    std::string fehler(std::string_view name, json argumente) {
        auto r = rufen(name, std::move(argumente));
        return r ? "kein Fehler: " + r->dump() : r.error().text;
    }
    // The plan id of a stored preview.
    std::string vorschau(json changes) {
        auto r = rufen("files.preview_changes", {{"changes", std::move(changes)}});
        EXPECT_TRUE(r) << (r ? "" : r.error().text);
        return r ? (*r)["planId"].get<std::string>() : "";
    }
    // The arguments as the user approves them.
    json freigegeben(std::string_view werkzeug, json argumente) {
        auto f = dateiplan_freigabe_vorbereiten(a.db, werkzeug, argumente);
        EXPECT_TRUE(f) << (f ? "" : f.error().text);
        return argumente;
    }
    Ergebnis<json> anwenden(const std::string& plan, json mehr = json::object()) {
        mehr["planId"] = plan;
        return rufen("files.apply_changes", freigegeben("files.apply_changes", std::move(mehr)));
    }
    Ergebnis<json> zuruecknehmen(const std::string& plan, json mehr = json::object()) {
        mehr["planId"] = plan;
        return rufen("files.undo", freigegeben("files.undo", std::move(mehr)));
    }
    // The plan as stored: its header's text with the rows of its entries.
    json plan(const std::string& id) {
        auto p = json::parse(a.text("SELECT payload FROM agent_file_plans WHERE id='" + id + "'"));
        p["changes"] = json::parse(a.text(
            "SELECT json_group_array(json_object('action',action,'source',source,'destination',"
            "destination,'fingerprint',json_object('bytes',bytes,'modifiedAt',modified_at,"
            "'sha256',sha256),'status',status,'error',error,'completedAt',completed_at)) FROM "
            "(SELECT * FROM agent_file_plan_changes WHERE plan_id='" +
            id + "' ORDER BY entry_index)"));
        return p;
    }
    // The preview of q0 and q1 moved to z0 and z1 and k copied to kk, `nach` before each
    // destination, in an otherwise empty folder.
    std::string zwei_verschiebungen_und_eine_kopie(const std::string& nach) {
        for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
        datei(wurzel / "q0", "null");
        datei(wurzel / "q1", "eins");
        datei(wurzel / "k", "Kopie");
        return vorschau(json::array({verschieben("q0", nach + "z0"), verschieben("q1", nach + "z1"),
                                     kopieren("k", nach + "kk")}));
    }
    // The preview of 120 copies, q/i to z/i: a status of two pages.
    std::string kopien_mit_zwei_seiten() {
        json changes = json::array();
        for (int i = 0; i < 120; ++i) {
            datei(wurzel / "q" / std::to_string(i), std::to_string(i));
            changes.push_back(kopieren("q/" + std::to_string(i), "z/" + std::to_string(i)));
        }
        return vorschau(changes);
    }
    std::vector<std::string> stati(const std::string& id) {
        std::vector<std::string> s;
        const auto p = plan(id);
        for (const auto& c : p["changes"]) s.push_back(c["status"]);
        return s;
    }
};

TEST_F(Dateiplaene, VorschauSpeichertDenPlanUndAendertNichts) {
    datei(wurzel / "a.txt", "Hallo");
    const auto vor = fs::last_write_time(wurzel / "a.txt");
    auto r =
        rufen("files.preview_changes", {{"changes", json::array({verschieben("a.txt", "b.txt")})}});
    ASSERT_TRUE(r) << r.error().text;
    const std::string id = (*r)["planId"];
    EXPECT_TRUE(std::regex_match(id, std::regex("files-[0-9a-f]{32}")));
    // The header's text without the entries, which stand one to a row.
    const auto payload = a.text("SELECT payload FROM agent_file_plans WHERE id='" + id + "'");
    const std::regex form(
        R"~(\{"id":"files-[0-9a-f]{32}","scopeId":"scope-[0-9a-f]{32}","root":"([^"]+)","createdAt":[0-9]+,"changes":\[\]\})~");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(payload, m, form)) << payload;
    EXPECT_EQ(m[1], wurzel.native());
    EXPECT_EQ(
        a.text("SELECT entry_index||'|'||action||'|'||source||'|'||destination||'|'||bytes||'|'||"
               "sha256||'|'||status||'|'||quote(error)||'|'||quote(completed_at) FROM "
               "agent_file_plan_changes WHERE plan_id='" +
               id + "'"),
        "0|move|a.txt|b.txt|5|753692ec36adb4c794c973945eb2a99c1649703ea6f76bf259abb4fb838e013e|"
        "pending|NULL|NULL");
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
    EXPECT_EQ(fehler("files.apply_changes", {{"planId", id}}), kFreigabeVeraltet);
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
        json anders = args;
        anders[std::string(kFreigabeschluessel)][schluessel] = wert;
        EXPECT_EQ(fehler("files.apply_changes", anders), kFreigabeVeraltet) << schluessel;
    }
    for (const json& bezug : {json(-1), json("0"), json(0.0), json(nullptr)}) {
        json ohne_bezug = args;
        ohne_bezug[std::string(kFreigabeschluessel)]["cancelGeneration"] = bezug;
        EXPECT_EQ(fehler("files.apply_changes", ohne_bezug), "Abbruchbezug der Vorschau fehlt.")
            << bezug;
    }
    json ohne_stempel = args;
    ohne_stempel[std::string(kFreigabeschluessel)] = "files.apply_changes";
    EXPECT_EQ(fehler("files.apply_changes", ohne_stempel), kFreigabeVeraltet);
    EXPECT_TRUE(fs::exists(wurzel / "a.txt"));

    auto r = rufen("files.apply_changes", args);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_FALSE(fs::exists(wurzel / "a.txt"));
    EXPECT_EQ(lesen(wurzel / "b.txt"), "Hallo");
    EXPECT_EQ(stati(id), std::vector<std::string>{"completed"});
    EXPECT_EQ((*r)["processedBatch"][0]["change"]["status"], "started");
    EXPECT_EQ((*r)["interrupted"], false);
    EXPECT_EQ((*r)["status"], "completed");
    EXPECT_EQ((*r)["planComplete"], true);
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
        ASSERT_TRUE(a.db.verbindung.ausfuehren("UPDATE agent_file_plan_changes SET " + f.aenderung +
                                                   " WHERE plan_id=? AND entry_index=?",
                                               id, f.eintrag));
        if (!f.gilt) {
            EXPECT_EQ(fehler("files.apply_changes", args), kFreigabeVeraltet);
            EXPECT_TRUE(fs::exists(wurzel / ordner / "0"));
            EXPECT_TRUE(fs::exists(wurzel / ordner / "1"));
            continue;
        }
        auto r = rufen("files.apply_changes", args);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(lesen(wurzel / ordner / "z0"), "0");
        EXPECT_EQ(lesen(wurzel / ordner / "z1"), "1");
        EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "completed", "pending"}));
    }
}

TEST_F(Dateiplaene, VorschauenWeisenAbUndSpeichernDannNichts) {
    datei(wurzel / "Ordner" / "A.txt", "1");
    datei(wurzel / "ordner" / "a.txt", "2");
    datei(wurzel / "a.txt", "3");
    datei(wurzel / "b.txt", "4");
    const std::string eindeutig =
        "Quellen und Ziele müssen eindeutig sein und dürfen sich nicht überschneiden.";
    const std::string kette =
        "Ein Ziel ist gleichzeitig Quelle dieses Auftrags. Bitte getrennte Schritte planen.";
    json viele = json::array();
    for (int i = 0; i < 1001; ++i) viele.push_back(kopieren("a.txt", "k" + std::to_string(i)));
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
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_plans"), 0);
    EXPECT_EQ(fehler("files.apply_changes", {{"planId", "  "}}),
              "Erforderliche Angabe fehlt: planId");
    // Of two bad arguments the one checked first is named.
    const std::string fehlt = "Erforderliche Angabe fehlt: ";
    const std::string nicht_gewaehlt(kNichtAusgewaehlt);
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
    EXPECT_EQ(fehler("files.nix", json::object()), "Unbekanntes Dateiwerkzeug.");
    EXPECT_EQ(fehler("files.Status", json::object()), "Unbekanntes Dateiwerkzeug.");
}

TEST_F(Dateiplaene, GeaenderteQuelleScheitertUndEinZielDazwischenMachtDenAusgangUnklar) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "b.txt", "zwei");
    datei(wurzel / "c.txt", "drei");
    datei(wurzel / "besetzt.txt", "alt");
    const auto id =
        vorschau(json::array({kopieren("a.txt", "a2.txt"), kopieren("b.txt", "neu/b2.txt"),
                              kopieren("c.txt", "c2.txt")}));
    datei(wurzel / "a.txt", "geändert");
    {
        // Another program creates b2.txt once the folder neu is made for it.
        platform::test::Dateiprotokoll protokoll(wurzel);
        protokoll.vor_schritt("fsync .", [&] { datei(wurzel / "neu" / "b2.txt", "fremd"); });
        auto r = anwenden(id);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ((*r)["processedBatch"].size(), 2u);
    }
    const auto p = plan(id);
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "uncertain", "pending"}));
    EXPECT_EQ(
        p["changes"][0]["error"],
        "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.");
    EXPECT_EQ(p["changes"][1]["error"],
              "Zieldatei konnte nicht ohne Überschreiben angelegt werden: " +
                  platform::systemfehler_text(EEXIST));
    EXPECT_FALSE(fs::exists(wurzel / "a2.txt"));
    EXPECT_EQ(lesen(wurzel / "neu" / "b2.txt"), "fremd");
    EXPECT_FALSE(fs::exists(wurzel / "c2.txt"));
    auto stand = rufen("files.status", {{"planId", id}});
    ASSERT_TRUE(stand);
    EXPECT_EQ((*stand)["status"], "uncertain");
    EXPECT_EQ((*stand)["receipt"]["state"], "uncertain");
    // Only the unclear entry stays where it is: the rest of the plan goes on and comes back.
    auto weiter = anwenden(id);
    ASSERT_TRUE(weiter) << weiter.error().text;
    EXPECT_EQ((*weiter)["processedBatch"].size(), 1u);
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "uncertain", "completed"}));
    EXPECT_EQ(lesen(wurzel / "c2.txt"), "drei");
    ASSERT_TRUE(zuruecknehmen(id));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "uncertain", "undone"}));
    EXPECT_EQ(lesen(wurzel / "neu" / "b2.txt"), "fremd");
}

// A source whose identity (inode, size, times) is the one its preview read is moved without
// being read again; one rewritten since is read and refused, even with its write time set back,
// since the kernel's change time cannot be set back.
TEST_F(Dateiplaene, EineUnveraenderteQuelleWirdNichtNochmalsGelesen) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "b.txt", "zwei");
    // Only a file last changed a clock tick before its preview has an identity that counts.
    const auto aenderung_ns = [&](const char* name) {
        struct stat s {};
        EXPECT_EQ(::stat((wurzel / name).c_str(), &s), 0);
        return std::chrono::seconds(s.st_ctim.tv_sec) + std::chrono::nanoseconds(s.st_ctim.tv_nsec);
    };
    const auto frist = std::chrono::system_clock::now() + std::chrono::minutes(1);
    while (std::chrono::system_clock::now().time_since_epoch() <
               aenderung_ns("b.txt") + std::chrono::milliseconds(60) &&
           std::chrono::system_clock::now() < frist)
        std::this_thread::yield();
    const auto id =
        vorschau(json::array({verschieben("a.txt", "a2.txt"), verschieben("b.txt", "b2.txt")}));
    EXPECT_EQ(a.zahl("SELECT count(source_seen) FROM agent_file_plan_changes"), 2);
    struct stat vorher {};
    ASSERT_EQ(::stat((wurzel / "a.txt").c_str(), &vorher), 0);
    datei(wurzel / "a.txt", "EINS");
    const timespec zeiten[2] = {vorher.st_atim, vorher.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (wurzel / "a.txt").c_str(), zeiten, 0), 0);
    std::vector<std::string> gelesen;
    {
        platform::test::Dateiprotokoll protokoll(wurzel);
        for (const auto* name : {"a.txt", "b.txt"})
            protokoll.vor_schritt(std::string("read ") + name,
                                  [&gelesen, name] { gelesen.emplace_back(name); });
        ASSERT_TRUE(anwenden(id));
    }
    EXPECT_EQ(gelesen, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "completed"}));
    EXPECT_EQ(
        plan(id)["changes"][0]["error"],
        "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.");
    EXPECT_EQ(lesen(wurzel / "a.txt"), "EINS");
    EXPECT_EQ(lesen(wurzel / "b2.txt"), "zwei");
}

TEST_F(Dateiplaene, EinZielBesetztBeiDerVorpruefungScheitertUndDerAbschnittGehtWeiter) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "b.txt", "zwei");
    const auto id = vorschau(json::array({kopieren("a.txt", "x.txt"), kopieren("b.txt", "y.txt")}));
    datei(wurzel / "x.txt", "fremd");
    ASSERT_TRUE(anwenden(id));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"failed", "completed"}));
    EXPECT_EQ(plan(id)["changes"][0]["error"],
              "Die Zieldatei existiert bereits: x.txt. Es wird nichts überschrieben.");
    EXPECT_EQ(lesen(wurzel / "x.txt"), "fremd");
    EXPECT_EQ(lesen(wurzel / "y.txt"), "zwei");
}

// The destination's folder is swapped for a link to a folder outside just before the new name
// is made: the name is made in the folder that was opened, never outside.
// A name that appears at a move's destination after the batch's check is never replaced: the
// rename fails, both files stay, the entry is unclear and the batch stops there.
TEST_F(Dateiplaene, EinZielNachDerVorpruefungWirdNichtUeberschrieben) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "b.txt", "zwei");
    const auto id =
        vorschau(json::array({verschieben("a.txt", "x.txt"), verschieben("b.txt", "y.txt")}));
    {
        platform::test::Dateiprotokoll protokoll(wurzel);
        protokoll.vor_schritt("rename a.txt x.txt", [&] { datei(wurzel / "x.txt", "fremd"); });
        auto r = anwenden(id);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ((*r)["processedBatch"].size(), 1u);
    }
    EXPECT_EQ(stati(id), (std::vector<std::string>{"uncertain", "pending"}));
    EXPECT_EQ(plan(id)["changes"][0]["error"],
              "Datei konnte nicht ohne Überschreiben verknüpft werden: " +
                  platform::systemfehler_text(EEXIST));
    EXPECT_EQ(lesen(wurzel / "x.txt"), "fremd");
    EXPECT_EQ(lesen(wurzel / "a.txt"), "eins");
    EXPECT_EQ(lesen(wurzel / "b.txt"), "zwei");
    EXPECT_FALSE(fs::exists(wurzel / "y.txt"));
}

TEST_F(Dateiplaene, EinGepflanzterLinkLenktNichtsNachDraussen) {
    for (const bool bewegen : {false, true}) {
        SCOPED_TRACE(bewegen);
        fs::remove_all(wurzel / "sub");
        fs::remove_all(wurzel / "sub-alt");
        datei(wurzel / "a.txt", "Hallo");
        fs::create_directories(wurzel / "sub");
        const auto id = vorschau(json::array(
            {bewegen ? verschieben("a.txt", "sub/b.txt") : kopieren("a.txt", "sub/b.txt")}));
        platform::test::Dateiprotokoll protokoll(wurzel);
        const std::string von = bewegen ? "a.txt" : "sub/.kel-stage-" + id + "-0";
        std::latch bereit(1);
        std::latch gepflanzt(1);
        std::thread pflanzer([&] {
            bereit.wait();
            fs::rename(wurzel / "sub", wurzel / "sub-alt");
            fs::create_directory_symlink(draussen, wurzel / "sub");
            gepflanzt.count_down();
        });
        protokoll.vor_schritt((bewegen ? "rename " : "link ") + von + " sub/b.txt", [&] {
            bereit.count_down();
            gepflanzt.wait();
        });
        auto r = anwenden(id);
        pflanzer.join();
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_TRUE(fs::is_empty(draussen));
        const auto status = stati(id).at(0);
        EXPECT_TRUE(status == "failed" || status == "uncertain") << status;
        EXPECT_EQ(plan(id)["changes"][0]["error"],
                  std::string(kVerknuepfung) + wurzel.native() + "/sub");
        fs::remove(wurzel / "sub");
    }
}

// A batch opens a destination folder once for all its changes into it. Swapped between two of
// them, for a link to a folder outside or for another folder, the later ones still go into the
// folder that was opened, never outside; as the path no longer leads to the new names, none is
// reported done, and as their sources are gone, none is reported as not begun either.
TEST_F(Dateiplaene, EinImAbschnittGetauschterZielordnerFuehrtNieNachDraussen) {
    for (const bool zum_link : {true, false}) {
        SCOPED_TRACE(zum_link);
        for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
        datei(wurzel / "q0", "null");
        datei(wurzel / "q1", "eins");
        fs::create_directories(wurzel / "sub");
        const auto id =
            vorschau(json::array({verschieben("q0", "sub/z0"), verschieben("q1", "sub/z1")}));
        {
            platform::test::Dateiprotokoll protokoll(wurzel);
            protokoll.vor_schritt("rename q1 sub/z1", [&] {
                fs::rename(wurzel / "sub", wurzel / "sub-alt");
                if (zum_link)
                    fs::create_directory_symlink(draussen, wurzel / "sub");
                else
                    fs::create_directory(wurzel / "sub");
            });
            ASSERT_TRUE(anwenden(id));
        }
        EXPECT_TRUE(fs::is_empty(draussen));
        EXPECT_EQ(stati(id), (std::vector<std::string>{"uncertain", "uncertain"}));
        EXPECT_EQ(lesen(wurzel / "sub-alt" / "z0"), "null");
        EXPECT_EQ(lesen(wurzel / "sub-alt" / "z1"), "eins");
        EXPECT_FALSE(fs::exists(wurzel / "q0"));
        EXPECT_FALSE(fs::exists(wurzel / "q1"));
    }
}

// A move renames on its own file system and links across file systems (or where the file
// system cannot rename without replacing); a fault at any step of either road is reported once.
TEST_F(Dateiplaene, FehlerDesDateisystemsWerdenProtokolliertUndNieWiederholt) {
    struct Fall {
        bool bewegen;
        std::vector<std::pair<std::string, int>> scheitern;  // steps below the folder
        std::string status;
        std::string anfang;  // of the recorded error; empty: none
        bool quelle_bleibt;
        bool ziel_da;
    };
    const std::string stufe = ".kel-stage-";
    const std::string verknuepfen = "Datei konnte nicht ohne Überschreiben verknüpft werden: ";
    const std::vector<Fall> faelle = {
        {true,
         {{"rename a.txt b.txt", EXDEV}, {"link a.txt b.txt", EXDEV}},
         "failed",
         verknuepfen + platform::systemfehler_text(EXDEV),
         true,
         false},
        {true,
         {{"rename a.txt b.txt", EPERM}},
         "failed",
         verknuepfen + platform::systemfehler_text(EPERM),
         true,
         false},
        {true, {{"rename a.txt b.txt", EINVAL}}, "completed", "", false, true},
        {true,
         {{"rename a.txt b.txt", EXDEV}, {"link a.txt b.txt", EPERM}},
         "failed",
         verknuepfen + platform::systemfehler_text(EPERM),
         true,
         false},
        {true,
         {{"rename a.txt b.txt", EXDEV}, {"unlink a.txt", EIO}},
         "uncertain",
         "Unklarer Ausgang: Ziel wurde angelegt, Quelle blieb erhalten: " +
             platform::systemfehler_text(EIO),
         true,
         true},
        {true, {{"fsync .", EIO}}, "uncertain", platform::systemfehler_text(EIO), false, true},
        {false, {{"fsync .", EIO}}, "uncertain", platform::systemfehler_text(EIO), true, true},
        {false,
         {{"fsync " + stufe, ENOSPC}},
         "failed",
         platform::systemfehler_text(ENOSPC),
         true,
         false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.scheitern.back().first + " " + std::to_string(f.bewegen));
        fs::remove(wurzel / "a.txt");
        fs::remove(wurzel / "b.txt");
        datei(wurzel / "a.txt", "Inhalt");
        const auto id = vorschau(
            json::array({f.bewegen ? verschieben("a.txt", "b.txt") : kopieren("a.txt", "b.txt")}));
        {
            platform::test::Dateiprotokoll protokoll(wurzel);
            for (const auto& [schritt, fehlernummer] : f.scheitern)
                protokoll.scheitern_lassen(
                    schritt == "fsync " + stufe ? schritt + id + "-0" : schritt, fehlernummer);
            ASSERT_TRUE(anwenden(id));
        }
        EXPECT_EQ(stati(id), std::vector<std::string>{f.status});
        EXPECT_EQ(plan(id)["changes"][0]["error"],
                  f.anfang.empty() ? json(nullptr) : json(f.anfang));
        EXPECT_EQ(fs::exists(wurzel / "a.txt"), f.quelle_bleibt);
        EXPECT_EQ(fs::exists(wurzel / "b.txt"), f.ziel_da);
        if (f.ziel_da) {
            EXPECT_EQ(lesen(wurzel / "b.txt"), "Inhalt");
        }
        if (f.quelle_bleibt) {
            EXPECT_EQ(lesen(wurzel / "a.txt"), "Inhalt");
        }
        EXPECT_FALSE(fs::exists(wurzel / (stufe + id + "-0")));
        // An unclear outcome is never tried again.
        EXPECT_EQ(freigegeben("files.apply_changes",
                              {{"planId", id}})[std::string(kFreigabeschluessel)]["indexes"],
                  json::array());
    }
}

// The batch's folders synced once after its new names, a move's old name gone with its rename,
// before the new state is saved: after a power loss "completed" never stands without its file,
// and the old and the new name of a move change in one step.
TEST_F(Dateiplaene, OrdnerSindGesichertBevorDerAbschlussGespeichertWird) {
    datei(wurzel / "a.txt", "Inhalt");
    datei(wurzel / "c.txt", "Kopie");
    const auto id =
        vorschau(json::array({verschieben("a.txt", "neu/b.txt"), kopieren("c.txt", "d.txt")}));
    platform::test::Dateiprotokoll protokoll(wurzel);
    // At every sync of the batch its outcomes are not saved yet.
    std::vector<std::string> beim_sichern;
    for (const auto* ordner : {"fsync .", "fsync .", "fsync neu"})
        protokoll.vor_schritt(ordner, [&, ordner] {
            const auto s = stati(id);
            beim_sichern.push_back(std::string(ordner) + " " + s[0] + "," + s[1]);
        });
    ASSERT_TRUE(anwenden(id));
    EXPECT_EQ(beim_sichern,
              (std::vector<std::string>{"fsync . started,started", "fsync neu started,started",
                                        "fsync . started,started"}));
    const std::string stufe = ".kel-stage-" + id + "-1";
    EXPECT_EQ(protokoll.schritte(),
              (std::vector<std::string>{"fsync .", "rename a.txt neu/b.txt", "fsync " + stufe,
                                        "link " + stufe + " d.txt", "unlink " + stufe, "fsync neu",
                                        "fsync ."}));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "completed"}));
}

TEST_F(Dateiplaene, GespeicherteInhalteUndEineUebrigeStufendatei) {
    auto version = [&](std::string_view inhalt) {
        datei(wurzel / "v.txt", inhalt);
        auto v = rufen("files.save_version", {{"path", "v.txt"}});
        EXPECT_TRUE(v);
        return (*v)["versionId"].get<std::string>();
    };
    const auto leer = version("");
    const auto voll = version("Fassung");
    auto r = rufen("files.preview_restore", {{"versionId", leer}, {"destination", "leer.txt"}});
    ASSERT_TRUE(r) << r.error().text;
    const std::string p1 = (*r)["planId"];
    EXPECT_EQ(a.zahl("SELECT entry_index FROM agent_file_payloads WHERE plan_id='" + p1 + "'"), 0);
    EXPECT_EQ((*r)["changes"][0]["source"], nullptr);
    EXPECT_EQ((*r)["changes"][0]["fingerprint"]["modifiedAt"], nullptr);
    ASSERT_TRUE(anwenden(p1));
    EXPECT_EQ(stati(p1), std::vector<std::string>{"completed"});
    EXPECT_EQ(lesen(wurzel / "leer.txt"), "");

    auto fehlt = rufen("files.preview_restore", {{"versionId", voll}, {"destination", "f.txt"}});
    ASSERT_TRUE(fehlt);
    const std::string p2 = (*fehlt)["planId"];
    a.sql("DELETE FROM agent_file_payloads WHERE plan_id='" + p2 + "'");
    ASSERT_TRUE(anwenden(p2));
    EXPECT_EQ(plan(p2)["changes"][0]["error"], "Gespeicherter Dateiinhalt fehlt.");
    EXPECT_EQ(stati(p2), std::vector<std::string>{"failed"});
    EXPECT_FALSE(fs::exists(wurzel / "f.txt"));

    auto stufe = rufen("files.preview_restore", {{"versionId", voll}, {"destination", "g.txt"}});
    ASSERT_TRUE(stufe);
    const std::string p3 = (*stufe)["planId"];
    datei(wurzel / (".kel-stage-" + p3 + "-0"), "übrig");
    ASSERT_TRUE(anwenden(p3));
    EXPECT_EQ(plan(p3)["changes"][0]["error"], platform::systemfehler_text(EEXIST));
    EXPECT_EQ(stati(p3), std::vector<std::string>{"failed"});
    EXPECT_FALSE(fs::exists(wurzel / "g.txt"));
    EXPECT_EQ(lesen(wurzel / (".kel-stage-" + p3 + "-0")), "übrig");

    // A version of another folder or conversation is not there.
    fs::create_directories(wurzel.parent_path() / "Zweit");
    auto zweit =
        arbeitsordner_freigeben(a.ordner.pfad(), 1, (wurzel.parent_path() / "Zweit").native());
    ASSERT_TRUE(zweit);
    const std::string nein =
        "Diese Dateiversion gehört nicht zum ausgewählten Arbeitsordner dieses Gesprächs.";
    EXPECT_EQ(
        fehler("files.preview_restore",
               {{"scopeId", (*zweit)["scopeId"]}, {"versionId", voll}, {"destination", "h.txt"}}),
        nein);
    EXPECT_EQ(
        fehler("files.preview_restore", {{"versionId", "version-x"}, {"destination", "h.txt"}}),
        nein);
    EXPECT_EQ(fehler("files.preview_restore", {{"versionId", voll}, {"destination", "v.txt"}}),
              "Die Zieldatei existiert bereits: v.txt. Es wird nichts überschrieben.");
}

TEST_F(Dateiplaene, ExportNurImEigenenFormat) {
    const auto docx = dokument::testdaten::docx_bauen("<w:p><w:r><w:t>Bericht</w:t></w:r></w:p>");
    const std::string bytes(docx.begin(), docx.end());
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
    EXPECT_EQ(
        fehler("files.preview_export", {{"documentId", *dokument + 99}, {"destination", "x.docx"}}),
        "Dokument gehört nicht zum aktuellen Themenarchiv.");
    auto r = rufen("files.preview_export",
                   {{"documentId", *dokument}, {"destination", "Ablage/x.docx"}});
    ASSERT_TRUE(r) << r.error().text;
    const std::string id = (*r)["planId"];
    auto args = freigegeben("files.apply_changes", {{"planId", id}});
    EXPECT_EQ(args[std::string(kVorgangsschluessel)]["rows"][1],
              (json{{"label", "Neue Datei"}, {"value", "gespeicherte Unterlage → Ablage/x.docx"}}));
    ASSERT_TRUE(rufen("files.apply_changes", args));
    EXPECT_EQ(lesen(wurzel / "Ablage" / "x.docx"), bytes);
}

TEST_F(Dateiplaene, EinStoppMitteImAbschnittLaesstDieLaufendeDateiFertigWerden) {
    json changes = json::array();
    for (int i = 0; i < 4; ++i) {
        datei(wurzel / ("q" + std::to_string(i)), std::string(1000, static_cast<char>('a' + i)));
        changes.push_back(kopieren("q" + std::to_string(i), "z" + std::to_string(i)));
    }
    const auto id = vorschau(changes);
    // Stopped between the preview and the call: nothing runs.
    auto args = freigegeben("files.apply_changes", {{"planId", id}});
    abbruchgeneration_erhoehen(1);
    auto nichts = rufen("files.apply_changes", args);
    ASSERT_TRUE(nichts) << nichts.error().text;
    EXPECT_EQ((*nichts)["processedBatch"], json::array());
    EXPECT_EQ((*nichts)["interrupted"], true);
    EXPECT_EQ((*nichts)["receipt"]["state"], "cancelled");
    EXPECT_EQ((*nichts)["hint"], kAbschnittGestoppt);
    EXPECT_EQ(stati(id), std::vector<std::string>(4, "pending"));

    // Stopped while the second file is written.
    platform::test::Dateiprotokoll protokoll(wurzel);
    protokoll.vor_schritt("fsync .kel-stage-" + id + "-1", [] { abbruchgeneration_erhoehen(1); });
    auto r = anwenden(id);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(stati(id),
              (std::vector<std::string>{"completed", "completed", "pending", "pending"}));
    EXPECT_EQ((*r)["processedBatch"].size(), 2u);
    EXPECT_EQ((*r)["interrupted"], true);
    EXPECT_EQ((*r)["receipt"]["state"], "cancelled");
    EXPECT_EQ((*r)["hint"], kAbschnittGestoppt);
    EXPECT_EQ(lesen(wurzel / "z1"), std::string(1000, 'b'));
    EXPECT_FALSE(fs::exists(wurzel / "z2"));
}

TEST_F(Dateiplaene, RuecknahmeNeuesteZuerstUndNieUeberNeuereArbeit) {
    json changes = json::array();
    for (int i = 0; i < 5; ++i) {
        datei(wurzel / ("q" + std::to_string(i)), "Inhalt " + std::to_string(i));
        changes.push_back(kopieren("q" + std::to_string(i), "k" + std::to_string(i)));
    }
    const auto id = vorschau(changes);
    ASSERT_TRUE(anwenden(id));
    auto args = freigegeben("files.undo", {{"planId", id}, {"batchSize", 2}});
    EXPECT_EQ(args[std::string(kFreigabeschluessel)]["indexes"], json::array({4, 3}));
    EXPECT_EQ(args[std::string(kVorgangsschluessel)]["rows"][1],
              (json{{"label", "Rücknahme"}, {"value", "Kopie k4 entfernen"}}));
    auto r = rufen("files.undo", args);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "completed", "completed", "undone",
                                                   "undone"}));
    EXPECT_EQ((*r)["status"], "partially_undone");
    EXPECT_EQ((*r)["planComplete"], false);
    EXPECT_FALSE(fs::exists(wurzel / "k4"));
    EXPECT_TRUE(fs::exists(wurzel / "q4"));

    datei(wurzel / "k2", "nachträglich");
    EXPECT_EQ(fehler("files.undo", freigegeben("files.undo", {{"planId", id}})),
              "Die Datei k2 wurde nachträglich verändert. Rücknahme würde neuere Arbeit entfernen "
              "und wurde gestoppt.");
    EXPECT_EQ(lesen(wurzel / "k2"), "nachträglich");
    EXPECT_EQ(stati(id)[2], "completed");
}

// A process killed during a step leaves its entry "started"; reading the plan decides it from
// the folder, and the stage file of a copy goes.
TEST_F(Dateiplaene, EinAbgebrochenerSchrittWirdAusDemOrdnerEntschieden) {
    struct Fall {
        std::string name;
        bool bewegen;
        std::function<void(const std::string& id)> ordner;  // after the preview
        std::string status;
        std::string fehler;
        bool quelle_da, ziel_da;
    };
    const std::string unklar = "Unklarer Ausgang nach einem Abbruch: ";
    const std::vector<Fall> faelle = {
        {"Kopie mit Stufendatei", false,
         [&](const std::string& id) { datei(wurzel / (".kel-stage-" + id + "-0"), "Inh"); },
         "pending", "", true, false},
        {"Kopie fertig", false, [&](const std::string&) { datei(wurzel / "b.txt", "Inhalt"); },
         "completed", "", true, true},
        {"Kopie mit fremdem Ziel", false,
         [&](const std::string&) { datei(wurzel / "b.txt", "fremd"); }, "uncertain",
         unklar + "Die Zieldatei hat einen abweichenden Inhalt.", true, true},
        {"Verschiebung nicht begonnen", true, [](const std::string&) {}, "pending", "", true,
         false},
        {"Verschiebung mit beiden Namen", true,
         [&](const std::string&) { fs::create_hard_link(wurzel / "a.txt", wurzel / "b.txt"); },
         "completed", "", false, true},
        {"Verschiebung fertig", true,
         [&](const std::string&) { fs::rename(wurzel / "a.txt", wurzel / "b.txt"); }, "completed",
         "", false, true},
        {"Verschiebung ohne beide", true, [&](const std::string&) { fs::remove(wurzel / "a.txt"); },
         "uncertain", unklar + "Weder die Quelle noch das Ziel ist vorhanden.", false, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
        datei(wurzel / "a.txt", "Inhalt");
        const auto id = vorschau(
            json::array({f.bewegen ? verschieben("a.txt", "b.txt") : kopieren("a.txt", "b.txt")}));
        a.sql("UPDATE agent_file_plan_changes SET status='started' WHERE plan_id='" + id + "'");
        f.ordner(id);
        auto stand = rufen("files.status", {{"planId", id}});
        ASSERT_TRUE(stand) << stand.error().text;
        EXPECT_EQ(stati(id), std::vector<std::string>{f.status});
        EXPECT_EQ(plan(id)["changes"][0]["error"],
                  f.fehler.empty() ? json(nullptr) : json(f.fehler));
        EXPECT_EQ(plan(id)["changes"][0]["completedAt"].is_number(), f.status == "completed");
        EXPECT_EQ(fs::exists(wurzel / "a.txt"), f.quelle_da);
        EXPECT_EQ(fs::exists(wurzel / "b.txt"), f.ziel_da);
        EXPECT_FALSE(fs::exists(wurzel / (".kel-stage-" + id + "-0")));
        if (f.status == "pending") {
            ASSERT_TRUE(anwenden(id));
            EXPECT_EQ(stati(id), std::vector<std::string>{"completed"});
            EXPECT_EQ(lesen(wurzel / "b.txt"), "Inhalt");
        }
    }
}

// The child's half of the tests below: one batch applied (or undone) in this process, killed by
// SIGKILL right after the given step (or right before it); only run when the parent starts this
// program again with the order.
TEST(DateiplanKind, SchrittBisZumAbbruch) {
    const char* auftrag = std::getenv("KELVO_DATEIPLAN_KIND");
    if (auftrag == nullptr) GTEST_SKIP() << "nur als Kindprozess";
    std::istringstream ein(auftrag);
    std::string daten, wurzel, schritt, argumente;
    std::getline(ein, daten, '\n');
    std::getline(ein, wurzel, '\n');
    std::getline(ein, schritt, '\n');
    std::getline(ein, argumente, '\n');
    // Optionally a name swapped for another file right before the step.
    std::string vertauscht;
    std::getline(ein, vertauscht, '\n');
    // Optionally the tool ("files.apply_changes" when none) and "vor" to die before the step.
    std::string werkzeug, wann;
    std::getline(ein, werkzeug, '\n');
    std::getline(ein, wann, '\n');
    if (werkzeug.empty()) werkzeug = "files.apply_changes";
    auto db = mitarbeiter_db_oeffnen(daten);
    ASSERT_TRUE(db) << db.error();
    db->gespraech = 1;
    // The stop counter is the process's own: this one counts to where the approving one was.
    const auto args = json::parse(argumente);
    const auto generation =
        args[std::string(kFreigabeschluessel)]["cancelGeneration"].get<std::uint64_t>();
    while (abbruchgeneration_lesen(1) < generation) abbruchgeneration_erhoehen(1);
    platform::test::Dateiprotokoll protokoll(wurzel);
    if (wann == "vor")
        protokoll.vor_schritt(schritt, [] { std::raise(SIGKILL); });
    else
        protokoll.abbrechen_nach(schritt, 1);
    if (!vertauscht.empty())
        protokoll.vor_schritt(schritt, [&] { quelle_vertauschen(fs::path(wurzel) / vertauscht); });
    auto r = dateiwerkzeug_ausfuehren(*db, daten, werkzeug, args);
    // The batch went past the step it should have died after.
    std::fprintf(stderr, "%s\n", r ? r->dump().c_str() : r.error().text.c_str());
    std::_Exit(3);
}

// A process killed inside a batch leaves all its entries "started"; reading the plan decides
// each from the folder (a new name made counts, a copy's stage file goes), and what was not
// begun runs on the next approval.
TEST_F(Dateiplaene, EinImAbschnittGetoeteterProzessWirdAusDemOrdnerFortgesetzt) {
    struct Fall {
        std::string schritt;  // the child dies right after it
        std::vector<std::string> entschieden;
    };
    const std::vector<Fall> faelle = {
        {"rename q0 z0", {"completed", "pending", "pending"}},
        {"rename q1 z1", {"completed", "completed", "pending"}},
        {"fsync .kel-stage-$-2", {"completed", "completed", "pending"}},
        {"link .kel-stage-$-2 kk", {"completed", "completed", "completed"}},
        {"fsync .", {"completed", "completed", "completed"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.schritt);
        const auto id = zwei_verschiebungen_und_eine_kopie("");
        auto schritt = f.schritt;
        if (const auto p = schritt.find('$'); p != std::string::npos) schritt.replace(p, 1, id);
        const auto args = freigegeben("files.apply_changes", {{"planId", id}});
        const platform::test::Kindumgebung umgebung(
            {{"KELVO_DATEIPLAN_KIND", a.ordner.pfad().string() + "\n" + wurzel.string() + "\n" +
                                          schritt + "\n" + args.dump()}});
        const int status =
            platform::test::test_als_kind("--gtest_filter=DateiplanKind.*", umgebung);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(stati(id), std::vector<std::string>(3, "started"));

        const auto stand = rufen("files.status", {{"planId", id}});
        ASSERT_TRUE(stand) << stand.error().text;
        EXPECT_EQ(stati(id), f.entschieden);
        for (const auto& e : fs::directory_iterator(wurzel))
            EXPECT_FALSE(e.path().filename().string().starts_with(".kel-stage-")) << e.path();
        ASSERT_TRUE(anwenden(id));
        EXPECT_EQ(stati(id), std::vector<std::string>(3, "completed"));
        EXPECT_FALSE(fs::exists(wurzel / "q0"));
        EXPECT_FALSE(fs::exists(wurzel / "q1"));
        EXPECT_EQ(lesen(wurzel / "z0"), "null");
        EXPECT_EQ(lesen(wurzel / "z1"), "eins");
        EXPECT_EQ(lesen(wurzel / "k"), "Kopie");
        EXPECT_EQ(lesen(wurzel / "kk"), "Kopie");
    }
}

// An undo killed inside its step leaves that entry "undo_started"; the next start, or the next
// undo card, decides it from the folder: a file already gone (a move's old name back) is undone, a
// move under both names loses the new one, an untouched one stays completed for the next undo.
// Nothing is lost or doubled, and the next undo finishes the plan.
TEST_F(Dateiplaene, EineImSchrittGetoeteteRuecknahmeWirdAusDemOrdnerEntschieden) {
    struct Fall {
        std::string schritt;
        bool vorher;      // the child dies right before the step instead of right after it
        bool beim_start;  // decided at the next start, else by the next undo card
        std::vector<std::string> abgebrochen, entschieden;
    };
    using V = std::vector<std::string>;
    const std::vector<Fall> faelle = {
        {"unlink kk", false, true, V{"completed", "completed", "undo_started"},
         V{"completed", "completed", "undone"}},
        {"link z1 q1", false, true, V{"completed", "undo_started", "undone"},
         V{"completed", "undone", "undone"}},
        {"unlink z1", false, false, V{"completed", "undo_started", "undone"},
         V{"completed", "undone", "undone"}},
        {"link z0 q0", true, false, V{"undo_started", "undone", "undone"},
         V{"completed", "undone", "undone"}},
        {"link z0 q0", true, true, V{"undo_started", "undone", "undone"},
         V{"completed", "undone", "undone"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.schritt + (f.vorher ? " (davor)" : "") +
                     (f.beim_start ? " / Start" : " / Karte"));
        const auto id = zwei_verschiebungen_und_eine_kopie("");
        ASSERT_TRUE(anwenden(id));
        const auto args = freigegeben("files.undo", {{"planId", id}});
        const platform::test::Kindumgebung umgebung(
            {{"KELVO_DATEIPLAN_KIND", a.ordner.pfad().string() + "\n" + wurzel.string() + "\n" +
                                          f.schritt + "\n" + args.dump() + "\n\nfiles.undo\n" +
                                          (f.vorher ? "vor" : "")}});
        const int status =
            platform::test::test_als_kind("--gtest_filter=DateiplanKind.*", umgebung);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(stati(id), f.abgebrochen);

        if (f.beim_start) {
            ASSERT_TRUE(dateiplaene_nach_neustart_entscheiden(a.db, a.ordner.pfad()));
            EXPECT_EQ(stati(id), f.entschieden);
        }
        // The next undo card shows what is left, and the undo finishes the plan.
        auto weiter = freigegeben("files.undo", {{"planId", id}});
        EXPECT_EQ(stati(id), f.entschieden);
        auto r = rufen("files.undo", weiter);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(stati(id), V(3, "undone"));
        EXPECT_EQ(lesen(wurzel / "q0"), "null");
        EXPECT_EQ(lesen(wurzel / "q1"), "eins");
        EXPECT_EQ(lesen(wurzel / "k"), "Kopie");
        for (const auto* weg : {"z0", "z1", "kk"}) EXPECT_FALSE(fs::exists(wurzel / weg)) << weg;
    }
}

// A source swapped or written between its last check and its rename is renamed back: the move
// fails as for a source changed since the preview, and only when its old name was taken meanwhile
// do both names stay, unclear. Killed in between, the next start finds a foreign file at the
// destination and leaves it unclear; no file is lost.
TEST_F(Dateiplaene, EineNachDerPruefungVertauschteQuelleWirdZurueckbenannt) {
    const std::string geaendert =
        "Die Quelldatei wurde seit der Vorschau verändert. Bitte eine neue Vorschau erstellen.";
    struct Fall {
        std::string name;
        std::function<void()> vor_dem_umbenennen;
        std::function<void()> vor_dem_zurueckbenennen;  // none: nothing
        std::string status;
        std::string fehler;
        std::string quelle;  // what a.txt then holds; empty: it is gone
        std::string ziel;    // the same for b.txt
    };
    const std::vector<Fall> faelle = {
        {"vertauscht", [&] { quelle_vertauschen(wurzel / "a.txt"); }, nullptr, "failed", geaendert,
         "fremd", ""},
        {"beschrieben", [&] { std::ofstream(wurzel / "a.txt", std::ios::app) << "!"; }, nullptr,
         "failed", geaendert, "Inhalt!", ""},
        {"alter Name besetzt", [&] { quelle_vertauschen(wurzel / "a.txt"); },
         [&] { datei(wurzel / "a.txt", "neu"); }, "uncertain",
         "Unklarer Ausgang: Beide Dateinamen bleiben erhalten. " + geaendert, "neu", "fremd"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
        datei(wurzel / "a.txt", "Inhalt");
        datei(wurzel / "c.txt", "zwei");
        const auto id =
            vorschau(json::array({verschieben("a.txt", "b.txt"), verschieben("c.txt", "d.txt")}));
        {
            platform::test::Dateiprotokoll protokoll(wurzel);
            protokoll.vor_schritt("rename a.txt b.txt", f.vor_dem_umbenennen);
            if (f.vor_dem_zurueckbenennen)
                protokoll.vor_schritt("rename b.txt a.txt", f.vor_dem_zurueckbenennen);
            ASSERT_TRUE(anwenden(id));
        }
        EXPECT_EQ(stati(id).at(0), f.status);
        EXPECT_EQ(plan(id)["changes"][0]["error"], f.fehler);
        // An unclear outcome ends the batch; a failed one does not.
        EXPECT_EQ(stati(id).at(1), f.status == "failed" ? "completed" : "pending");
        EXPECT_EQ(fs::exists(wurzel / "a.txt") ? lesen(wurzel / "a.txt") : "", f.quelle);
        EXPECT_EQ(fs::exists(wurzel / "b.txt") ? lesen(wurzel / "b.txt") : "", f.ziel);
        if (f.name != "beschrieben") {
            EXPECT_EQ(lesen(wurzel / "a.txt.alt"), "Inhalt");
        }
    }

    // Killed right after renaming the swapped file.
    for (const auto& e : fs::directory_iterator(wurzel)) fs::remove_all(e.path());
    datei(wurzel / "a.txt", "Inhalt");
    const auto id = vorschau(json::array({verschieben("a.txt", "b.txt")}));
    const auto args = freigegeben("files.apply_changes", {{"planId", id}});
    const platform::test::Kindumgebung umgebung(
        {{"KELVO_DATEIPLAN_KIND", a.ordner.pfad().string() + "\n" + wurzel.string() +
                                      "\nrename a.txt b.txt\n" + args.dump() + "\na.txt"}});
    const int status = platform::test::test_als_kind("--gtest_filter=DateiplanKind.*", umgebung);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(rufen("files.status", {{"planId", id}}));
    EXPECT_EQ(stati(id), std::vector<std::string>{"uncertain"});
    EXPECT_EQ(plan(id)["changes"][0]["error"],
              "Unklarer Ausgang nach einem Abbruch: Die Zieldatei hat einen abweichenden Inhalt.");
    EXPECT_EQ(lesen(wurzel / "b.txt"), "fremd");
    EXPECT_EQ(lesen(wurzel / "a.txt.alt"), "Inhalt");
}

// A power loss right after a batch: an outcome write left to the next synced one is gone with the
// log's unsynced end, and the next start decides each entry left "started" from the folders,
// which were synced before. Every entry then holds the outcome the batch reported; one that the
// folders would tell otherwise (a failed move looks as if it was never begun) was written durable.
TEST_F(Dateiplaene, NachEinemStromausfallGiltDerGemeldeteAusgang) {
    struct Fall {
        std::string name;
        std::vector<std::string> scheitern;  // the steps that fail with EXDEV
        bool vom_ordner_entschieden;
    };
    const std::vector<Fall> faelle = {
        {"alles erledigt", {}, true},
        {"eine Verschiebung scheitert", {"rename q1 neu/z1", "link q1 neu/z1"}, false},
    };
    const auto zustaende = [](store::Verbindung& v, const std::string& id) {
        auto a = v.vorbereiten_einmalig(
            "SELECT json_group_array(json_array(status,error)) FROM (SELECT status,error FROM "
            "agent_file_plan_changes WHERE plan_id='" +
            id + "' ORDER BY entry_index)");
        EXPECT_TRUE(a);
        auto t = a->erste([](const store::Zeile& z) { return z.text(0); });
        EXPECT_TRUE(t && *t);
        return json::parse(**t);
    };
    store::test::synczaehler_einschalten();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        const auto id = zwei_verschiebungen_und_eine_kopie("neu/");
        const auto args = freigegeben("files.apply_changes", {{"planId", id}});
        // From here on the database files keep what a power loss would leave of them.
        store::test::stromausfall_verfolgen();
        auto db = mitarbeiter_db_oeffnen(a.ordner.pfad());
        ASSERT_TRUE(db) << db.error();
        {
            platform::test::Dateiprotokoll protokoll(wurzel);
            for (const auto& schritt : f.scheitern) protokoll.scheitern_lassen(schritt, EXDEV);
            auto r = dateiwerkzeug_ausfuehren(*db, a.ordner.pfad(), "files.apply_changes", args);
            ASSERT_TRUE(r) << r.error().text;
        }
        const auto gemeldet = zustaende(a.db.verbindung, id);
        platform::test::Testordner danach;
        store::test::stromausfall_abbild(danach.pfad());
        auto neu = mitarbeiter_db_oeffnen(danach.pfad());
        ASSERT_TRUE(neu) << neu.error();
        EXPECT_EQ(zustaende(neu->verbindung, id) ==
                      json::parse(R"([["started",null],["started",null],["started",null]])"),
                  f.vom_ordner_entschieden);
        ASSERT_TRUE(dateiplaene_nach_neustart_entscheiden(*neu, danach.pfad()));
        EXPECT_EQ(zustaende(neu->verbindung, id), gemeldet);
    }
}

// What a killed process left is decided at the next start, also for a plan stored before its
// entries had rows of their own (its whole state in the header's text); such a plan opens and
// goes on as before.
TEST_F(Dateiplaene, EinPlanInDerFrueherenFormWirdGelesenUndBeimStartEntschieden) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "c.txt", "zwei");
    const auto id =
        vorschau(json::array({verschieben("a.txt", "b.txt"), kopieren("c.txt", "d.txt")}));
    // The form a plan had: everything in one text, here with a move cut off after its link.
    auto frueher = plan(id);
    frueher["changes"][0]["status"] = "started";
    fs::create_hard_link(wurzel / "a.txt", wurzel / "b.txt");
    a.sql("DELETE FROM agent_file_plan_changes");
    a.sql("UPDATE agent_file_plans SET payload='" + frueher.dump() + "'");
    ASSERT_TRUE(dateiplaene_nach_neustart_entscheiden(a.db, a.ordner.pfad()));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "pending"}));
    EXPECT_FALSE(fs::exists(wurzel / "a.txt"));
    EXPECT_EQ(lesen(wurzel / "b.txt"), "eins");
    EXPECT_EQ(json::parse(a.text("SELECT payload FROM agent_file_plans"))["changes"],
              json::array());

    // A plan in that form with nothing cut off opens on its first use.
    frueher = plan(id);
    a.sql("DELETE FROM agent_file_plan_changes");
    a.sql("UPDATE agent_file_plans SET payload='" + frueher.dump() + "'");
    auto verlauf = rufen("files.history", json::object());
    ASSERT_TRUE(verlauf) << verlauf.error().text;
    EXPECT_EQ((*verlauf)["plans"][0]["counts"]["pending"], 1);
    ASSERT_TRUE(anwenden(id));
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "completed"}));
    EXPECT_EQ(lesen(wurzel / "d.txt"), "zwei");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_plan_changes"), 2);
}

// Undoing a copy whose source is gone or changed would delete the last copy of the content: the
// card leaves it off, and a source that changes after the card makes the approval stale.
TEST_F(Dateiplaene, RuecknahmeEinerKopieLoeschtNieDieLetzteKopie) {
    datei(wurzel / "a.txt", "eins");
    datei(wurzel / "c.txt", "zwei");
    datei(wurzel / "e.txt", "drei");
    const auto id = vorschau(json::array(
        {kopieren("a.txt", "b.txt"), kopieren("c.txt", "d.txt"), kopieren("e.txt", "f.txt")}));
    ASSERT_TRUE(anwenden(id));
    fs::remove(wurzel / "a.txt");
    datei(wurzel / "e.txt", "anders");
    auto args = freigegeben("files.undo", {{"planId", id}});
    EXPECT_EQ(args[std::string(kVorgangsschluessel)]["rows"],
              (json::array({{{"label", "Arbeitsordner"}, {"value", wurzel.native()}},
                            {{"label", "Rücknahme"}, {"value", "Kopie d.txt entfernen"}}})));
    auto r = rufen("files.undo", args);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)["processedBatch"].size(), 1u);
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "undone", "completed"}));
    EXPECT_EQ(lesen(wurzel / "b.txt"), "eins");
    EXPECT_FALSE(fs::exists(wurzel / "d.txt"));
    EXPECT_EQ(lesen(wurzel / "f.txt"), "drei");
    // Nothing else may go now.
    EXPECT_EQ(
        freigegeben("files.undo", {{"planId", id}})[std::string(kFreigabeschluessel)]["indexes"],
        json::array());
    // The source back as it was: the copy is offered again; changed after the card, the
    // approval no longer fits and the copy stays.
    datei(wurzel / "e.txt", "drei");
    args = freigegeben("files.undo", {{"planId", id}});
    EXPECT_EQ(args[std::string(kFreigabeschluessel)]["indexes"], json::array({2}));
    datei(wurzel / "e.txt", "wieder anders");
    r = rufen("files.undo", args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, kFreigabeVeraltet);
    EXPECT_EQ(lesen(wurzel / "f.txt"), "drei");
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "undone", "completed"}));
}

TEST_F(Dateiplaene, RuecknahmeEinerVerschiebungGibtDenAltenNamenZurueck) {
    datei(wurzel / "a.txt", "Hallo");
    datei(wurzel / "x" / "c.txt", "C");
    const auto id =
        vorschau(json::array({verschieben("a.txt", "neu/b.txt"), verschieben("x/c.txt", "d.txt")}));
    ASSERT_TRUE(anwenden(id));
    fs::remove_all(wurzel / "x");
    datei(wurzel / "a.txt", "besetzt");
    // The old name of the newest move is free (its folder comes back), the older one is taken.
    auto r = zuruecknehmen(id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text,
              "Die Zieldatei existiert bereits: a.txt. Es wird nichts überschrieben.");
    EXPECT_EQ(stati(id), (std::vector<std::string>{"completed", "undone"}));
    EXPECT_EQ(lesen(wurzel / "x" / "c.txt"), "C");
    EXPECT_FALSE(fs::exists(wurzel / "d.txt"));
    fs::remove(wurzel / "a.txt");
    ASSERT_TRUE(zuruecknehmen(id));
    EXPECT_EQ(lesen(wurzel / "a.txt"), "Hallo");
    EXPECT_FALSE(fs::exists(wurzel / "neu" / "b.txt"));
    auto stand = rufen("files.status", {{"planId", id}});
    EXPECT_EQ((*stand)["status"], "undone");
}

TEST_F(Dateiplaene, AbschnitteStatusSeitenAbbruchUndVerlauf) {
    const auto id = kopien_mit_zwei_seiten();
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
        EXPECT_EQ(args[std::string(kFreigabeschluessel)]["indexes"][0], 0);
    }
    auto seite = rufen("files.status", {{"planId", id}, {"offset", 250}});
    ASSERT_TRUE(seite);
    EXPECT_EQ((*seite)["changes"], json::array());
    EXPECT_EQ((*seite)["nextOffset"], nullptr);
    seite = rufen("files.status", {{"planId", id}, {"offset", 0}, {"limit", 100}});
    EXPECT_EQ((*seite)["nextOffset"], 100);
    EXPECT_EQ((*seite)["changes"].size(), 100u);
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
        EXPECT_EQ((*seite)["offset"], erster) << offset << " " << limit;
        EXPECT_EQ((*seite)["changes"].size(), anzahl) << offset << " " << limit;
    }

    // Two approvals of one state: the first runs, the second is refused.
    auto erste = freigegeben("files.apply_changes", {{"planId", id}, {"batchSize", 3}});
    auto zweite = freigegeben("files.apply_changes", {{"planId", id}, {"batchSize", 3}});
    ASSERT_TRUE(rufen("files.apply_changes", erste));
    EXPECT_EQ(fehler("files.apply_changes", zweite), kFreigabeVeraltet);
    // A cancel between approval and call invalidates it too.
    auto dritte = freigegeben("files.apply_changes", {{"planId", id}, {"batchSize", 3}});
    auto weg = rufen("files.cancel", {{"planId", id}});
    ASSERT_TRUE(weg);
    EXPECT_EQ((*weg)["status"], "partially_cancelled");
    EXPECT_EQ((*weg)["planComplete"], true);
    EXPECT_EQ((*weg)["counts"]["cancelled"], 117);
    EXPECT_EQ(fehler("files.apply_changes", dritte), kFreigabeVeraltet);

    datei(wurzel / "e.txt", "e");
    const auto zweiter = vorschau(json::array({kopieren("e.txt", "f.txt")}));
    auto verlauf = rufen("files.history", json::object());
    ASSERT_TRUE(verlauf) << verlauf.error().text;
    ASSERT_EQ((*verlauf)["plans"].size(), 2u);
    EXPECT_FALSE((*verlauf)["plans"][0].contains("changes"));
    EXPECT_EQ((*verlauf)["plans"][1]["planId"], id);
    EXPECT_EQ((*verlauf)["hint"],
              "Protokoll der durch Kel vorgenommenen Dateiaktionen; kein vollständiger Verlauf "
              "fremder Programme. Einzeldateien über files.status lesen.");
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
        ASSERT_TRUE(antwort) << antwort.error().text;
        auto frisch = mitarbeiter_db_oeffnen(a.ordner.pfad());
        ASSERT_TRUE(frisch) << frisch.error().text;
        auto s =
            dateiwerkzeug_ausfuehren(*frisch, a.ordner.pfad(), "files.status", {{"planId", id}});
        ASSERT_TRUE(s) << s.error().text;
        for (const auto* k : {"status", "planComplete", "counts", "changes", "nextOffset"})
            EXPECT_EQ((*antwort)[k], (*s)[k]) << k;
    };
    auto zeile_setzen = [&](store::Verbindung& v, int index, std::string_view was) {
        auto r = v.stapel("UPDATE agent_file_plan_changes SET " + std::string(was) +
                          " WHERE plan_id='" + id + "' AND entry_index=" + std::to_string(index));
        ASSERT_TRUE(r) << r.error().text();
    };
    wie_gespeichert(anwenden(id, {{"batchSize", 50}}));
    auto andere = mitarbeiter_db_oeffnen(a.ordner.pfad());
    ASSERT_TRUE(andere) << andere.error().text;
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
        wie_gespeichert(rufen("files.status", {{"planId", id}}));
        schreiben();
        wie_gespeichert(rufen("files.status", {{"planId", id}}));
        // 50 to 99, then three beyond the page; nothing is left after the cancel.
        if (wer != "Abbruch")
            wie_gespeichert(anwenden(id, {{"batchSize", wer == "andere Verbindung" ? 50 : 3}}));
    }
    EXPECT_EQ(stati(id)[1], "failed");
}

// A database whose file tables lack a part (an older version, or one cut short) gets it at the
// next call of a file tool, also after a call that found everything in place.
TEST_F(Dateiplaene, FehlendeTeileDerDateitabellenEntstehenBeimNaechstenAufruf) {
    struct Fall {
        std::string entfernen;
        std::string zaehlen;  // 1 when the part is there
    };
    const std::vector<Fall> faelle = {
        {"DROP INDEX agent_file_plan_changes_state",
         "SELECT count(*) FROM sqlite_master WHERE name='agent_file_plan_changes_state'"},
        {"DROP INDEX agent_file_plan_changes_started",
         "SELECT count(*) FROM sqlite_master WHERE name='agent_file_plan_changes_started'"},
        {"ALTER TABLE agent_file_plan_changes DROP COLUMN source_seen",
         "SELECT count(*) FROM pragma_table_info('agent_file_plan_changes') WHERE "
         "name='source_seen'"},
        {"DROP TABLE agent_file_versions",
         "SELECT count(*) FROM sqlite_master WHERE name='agent_file_versions'"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.entfernen);
        ASSERT_TRUE(rufen("files.history", json::object()));
        a.sql(f.entfernen);
        EXPECT_EQ(a.zahl(f.zaehlen), 0);
        auto verlauf = rufen("files.history", json::object());
        ASSERT_TRUE(verlauf) << verlauf.error().text;
        EXPECT_EQ(a.zahl(f.zaehlen), 1);
    }
}

TEST_F(Dateiplaene, ArchivBehaeltDieStrukturUndSchliesstSichAus) {
    const auto stichtag = 1'700'000'000'000;
    auto alt = [&](const fs::path& p, std::int64_t ms) {
        datei(p, "x");
        const struct timespec t[2] = {{ms / 1000, (ms % 1000) * 1'000'000},
                                      {ms / 1000, (ms % 1000) * 1'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
    };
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
    EXPECT_EQ((*r)["changes"][0]["destination"], "Projekte/Archiv/2023/x/y.pdf");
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
    for (const json& tag : {json(1.5), json("1700000000000"), json(nullptr),
                            json(std::numeric_limits<std::uint64_t>::max())})
        EXPECT_EQ(fehler("files.preview_archive",
                         {{"archiveFolder", "Archiv"}, {"modifiedBeforeMs", tag}}),
                  "Der genaue Stichtag für das Änderungsdatum fehlt.");
    fs::create_directory_symlink(draussen, wurzel / "Projekte" / "l");
    EXPECT_EQ(
        fehler("files.preview_archive",
               {{"folder", "Projekte"}, {"archiveFolder", "A"}, {"modifiedBeforeMs", stichtag}}),
        "Die Ordnerauswahl konnte nicht vollständig gelesen werden. Zuerst files.search "
        "prüfen und eine kleinere vollständige Auswahl verwenden.");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_plans"), 1);
}

// A folder of another file system mounted inside the working folder is never entered: not as
// a source, not as a destination, also when it appears after the preview.
TEST_F(Dateiplaene, EineEingebundeneFremdablageBleibtDraussen) {
    datei(wurzel / "a.txt", "Hallo");
    fs::create_directories(wurzel / "m");
    datei(draussen / "x.txt", "fremd");
    const auto id = vorschau(json::array({kopieren("a.txt", "m/b.txt")}));
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        const auto uid = ::getuid();
        const auto gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        if (::mount(draussen.c_str(), (wurzel / "m").c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        const std::string link = std::string(kVerknuepfung) + wurzel.native() + "/m";
        int fehler_zahl = 0;
        if (fehler("files.preview_changes",
                   {{"changes", json::array({kopieren("m/x.txt", "y.txt")})}}) != link)
            ++fehler_zahl;
        if (fehler("files.preview_changes",
                   {{"changes", json::array({kopieren("a.txt", "m/y.txt")})}}) != link)
            ++fehler_zahl;
        auto r = anwenden(id);
        if (!r || stati(id) != std::vector<std::string>{"failed"} ||
            plan(id)["changes"][0]["error"] != link)
            ++fehler_zahl;
        ::_exit(fehler_zahl == 0 && !fs::exists(draussen / "b.txt") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(draussen / "b.txt"));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
