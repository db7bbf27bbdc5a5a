/*
 * Runs the file tools through `dateiwerkzeug_ausfuehren` against real files in temporary folders
 * and a real database, and compares the JSON answers and the exact German error texts. The fixture
 * grants one folder to conversation 1 and keeps its scopeId, which the call helper adds to
 * arguments that lack one. A typical test writes files, calls a tool by name and then checks the
 * answer, the database rows or both. The folder tree, the database and the conversation number in
 * `a.db` are shared by the steps of a test, and several tests change them midway, so the order of
 * statements within a test matters.
 */
#include "mitarbeiter/dateien/dateiwerkzeuge.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <thread>
#include <tuple>

#include "core/utf8.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "platform/testdata/dateiprotokoll.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Missing parent folders are made first, and an existing file is replaced. The stream is a
// temporary, so it is flushed and closed when the statement ends and the next tool call sees the
// whole content. Binary mode keeps the bytes as given, which the size and encoding cases need.
void datei(const fs::path& p, std::string_view inhalt) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
}

// A data folder with mitarbeiter.db and a granted working folder beside it.
struct Dateien : ::testing::Test {
    test::Ablage a;
    platform::test::Testordner arbeit;
    // Canonical, because a link in the path of the temporary folder would itself be refused by the
    // grant, and because expected texts compare `wurzel.native()` byte for byte. The initialiser
    // reads `arbeit`, so `arbeit` must stay declared above it. The extra level "Ablage" leaves
    // room beside the granted folder for files that count as outside.
    fs::path wurzel = fs::canonical(arbeit.pfad()) / "Ablage";
    std::string scope;

    // The folder has to exist before it can be granted. A fatal failure here keeps GoogleTest from
    // running the test body, so the tests can rely on `scope` being set.
    void SetUp() override {
        fs::create_directories(wurzel);
        auto g = arbeitsordner_freigeben(a.ordner.pfad(), 1, wurzel.native());
        ASSERT_TRUE(g) << g.error();
        scope = (*g)["scopeId"];
    }

    // The scopeId is added only when the key is absent. A test can therefore pass a foreign, empty
    // or null scopeId and have it reach the tool, since `contains` is also true for a null value.
    // Arguments that are no object go through unchanged.
    Ergebnis<json> rufen(std::string_view name, json argumente) {
        if (argumente.is_object() && !argumente.contains("scopeId")) argumente["scopeId"] = scope;
        return dateiwerkzeug_ausfuehren(a.db, a.ordner.pfad(), name, argumente);
    }
    // For tests that expect a refusal. An unexpected success becomes a text holding the result, so
    // the comparison fails and shows what came back instead of reading an error that is not there.
    std::string fehler(std::string_view name, json argumente) {
        auto r = rufen(name, std::move(argumente));
        return r ? "kein Fehler: " + r->dump() : r.error().text;
    }
};

TEST_F(Dateien, FreigabeNimmtNurKonkreteLokaleOrdnerOhneVerknuepfung) {
    fs::create_directories(wurzel / "echt");
    fs::create_directory_symlink(wurzel / "echt", wurzel / "l");
    datei(wurzel / "datei.txt", "x");
    const std::string l = (wurzel / "l").native();
    // The last two rows expect the same text: for a path below a link, the link is named and not
    // the full path. "unter" does not exist behind it, so the link is reported ahead of the
    // missing folder.
    const std::pair<std::string, std::string> faelle[] = {
        {"Ablage/2024", "Bitte einen absoluten lokalen Ordner auswählen."},
        {"", "Bitte einen absoluten lokalen Ordner auswählen."},
        {"//srv/x", "Für diese Dateiarbeit bitte einen lokalen Ordner auswählen."},
        {"/", "Bitte einen konkreten Arbeitsordner statt einer Laufwerkswurzel auswählen."},
        {(wurzel / "datei.txt").native(),
         "Bitte einen konkreten Arbeitsordner statt einer Laufwerkswurzel auswählen."},
        {l, std::string(kVerknuepfung) + l},
        {l + "/unter", std::string(kVerknuepfung) + l},
    };
    for (const auto& [pfad, text] : faelle) {
        auto r = arbeitsordner_freigeben(a.ordner.pfad(), 1, pfad);
        ASSERT_FALSE(r) << pfad;
        EXPECT_EQ(r.error().text, text) << pfad;
    }
    // The data folder, a folder around it and one inside it: a plan there could write the
    // trusted keys or the databases.
    const auto daten = fs::canonical(a.ordner.pfad());
    fs::create_directories(daten / "plugins");
    // The message names the folder that was asked for, so for the parent folder it shows the
    // parent and not the data folder inside it.
    for (const auto& ort : {daten, daten.parent_path(), daten / "plugins"}) {
        auto r = arbeitsordner_freigeben(a.ordner.pfad(), 1, ort.native());
        ASSERT_FALSE(r) << ort;
        EXPECT_EQ(r.error().text, "Der Ordner " + ort.string() +
                                      " enthält die Daten von Fenra Kelvo oder liegt in ihnen — "
                                      "er lässt sich nicht freigeben.");
    }
    // Depends on the environment: with HOME unset or naming no folder, this case is left out
    // instead of failing.
    if (const char* home = std::getenv("HOME"); home && fs::is_directory(home)) {
        auto r = arbeitsordner_freigeben(a.ordner.pfad(), 1, home);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text,
                  "Bitte einen konkreten Ordner statt des ganzen Benutzerordners auswählen.");
    }
    // The same folder that conversation 1 holds is refused for conversation 7. The count of 1 is
    // the grant from `SetUp`, so none of the refused calls above left a row behind.
    EXPECT_FALSE(arbeitsordner_freigeben(a.ordner.pfad(), 7, wurzel.native()));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_scopes"), 1);
}

TEST_F(Dateien, ZweiteFreigabeGibtDieselbeKennungUndNachEntzugWiederAktiv) {
    EXPECT_TRUE(std::regex_match(scope, std::regex("scope-[0-9a-f]{32}")));
    // Another spelling of the same folder. It must be brought to the same path before the lookup;
    // otherwise a second grant with its own scopeId would arise for one folder.
    auto zweite = arbeitsordner_freigeben(a.ordner.pfad(), 1, (wurzel / ".").native());
    ASSERT_TRUE(zweite) << zweite.error();
    EXPECT_EQ(*zweite, (json{{"scopeId", scope},
                             {"path", wurzel.native()},
                             {"scope", "selected_folder"},
                             {"conversation", 1}}));
    auto wurzeln = rufen("files.roots", json::object());
    ASSERT_TRUE(wurzeln);
    ASSERT_EQ((*wurzeln)["roots"].size(), 1u);
    EXPECT_EQ((*wurzeln)["roots"][0]["path"], wurzel.native());

    // Read before the call and compared as a difference, so the check does not depend on the
    // counter's starting value. Revoking a folder must raise it by exactly one.
    const auto vorher = abbruchgeneration_lesen(1);
    auto weg = rufen("files.revoke_root", json::object());
    ASSERT_TRUE(weg) << weg.error();
    EXPECT_EQ((*weg)["hint"],
              "Dieser Ordner ist für weitere Dateiaktionen gesperrt. Bereits ausgeführte "
              "Änderungen bleiben bestehen.");
    EXPECT_EQ(abbruchgeneration_lesen(1), vorher + 1);
    // A revoked folder answers like one that was not selected, also when it is revoked a second
    // time. Listing the roots still succeeds and gives an empty array.
    for (std::string_view name : {"files.search", "files.read", "files.revoke_root"})
        EXPECT_EQ(fehler(name, {{"path", "a.txt"}}), kNichtAusgewaehlt) << name;
    EXPECT_EQ((*rufen("files.roots", json::object()))["roots"], json::array());
    // Another conversation never sees the folder.
    a.db.gespraech = 2;
    EXPECT_EQ(fehler("files.read", {{"path", "a.txt"}}), kNichtAusgewaehlt);
    // `rufen` takes the conversation from `a.db`, so it has to be 1 again before the search at the
    // end can find the folder granted anew. That grant brings back the old scopeId instead of
    // making a new one.
    a.db.gespraech = 1;
    auto wieder = arbeitsordner_freigeben(a.ordner.pfad(), 1, wurzel.native());
    ASSERT_TRUE(wieder);
    EXPECT_EQ((*wieder)["scopeId"], scope);
    EXPECT_TRUE(rufen("files.search", json::object()));
}

TEST_F(Dateien, EinGeaenderterOderVerschwundenerOrdnerWirdNichtGeladen) {
    // The grant is checked again on use, not only when it is given. First the path leads nowhere;
    // then a link stands in its place. The link leads to the very folder that was granted and is
    // refused all the same.
    fs::rename(wurzel, wurzel.parent_path() / "weg");
    EXPECT_EQ(fehler("files.search", json::object()),
              "Der ausgewählte Arbeitsordner ist nicht mehr vorhanden.");
    fs::create_directory_symlink(wurzel.parent_path() / "weg", wurzel);
    EXPECT_EQ(fehler("files.search", json::object()), std::string(kVerknuepfung) + wurzel.native());
}

TEST_F(Dateien, PfadeMitUngueltigenBestandteilenWerdenAbgewiesen) {
    // The counterpart to the refused device names below: COM0 is not among the reserved ones, so a
    // rule that took COM with just any digit would wrongly refuse this file.
    datei(wurzel / "COM0.txt", "ok");
    // Apart from `/etc/passwd`, these paths name nothing that the test has created, so the
    // expected texts also show that the form of a path is judged before its existence. Device
    // names are refused in either case and with an ending, as in "con.txt" and "Lpt3". A colon
    // makes a path count as not relative, even in "a:b".
    const std::pair<std::string, std::string_view> faelle[] = {
        {"../x", kUngueltigerBestandteil},
        {"con.txt", kUngueltigerBestandteil},
        {"Lpt3", kUngueltigerBestandteil},
        {"a//b.txt", kUngueltigerBestandteil},
        {"a/", kUngueltigerBestandteil},
        {"a./b.txt", kUngueltigerBestandteil},
        {"a /b.txt", kUngueltigerBestandteil},
        {"a<b.txt", kUngueltigerBestandteil},
        {"./a.txt", kUngueltigerBestandteil},
        {"a:b", kNichtRelativ},
        {"C:a.txt", kNichtRelativ},
        {"/etc/passwd", kNichtRelativ},
        {"\\a.txt", kNichtRelativ},
    };
    for (const auto& [pfad, text] : faelle)
        EXPECT_EQ(fehler("files.read", {{"path", pfad}}), text) << pfad;
    // A text of blanks only counts as missing, not as a path with an invalid part.
    EXPECT_EQ(fehler("files.read", {{"path", "   "}}), "Erforderliche Angabe fehlt: path");
    EXPECT_EQ(fehler("files.read", {{"scopeId", " "}, {"path", "a"}}),
              "Erforderliche Angabe fehlt: scopeId");
    // A required text of another kind counts as missing; the folder is checked before the path,
    // so of two bad arguments the folder is named.
    const std::tuple<std::string_view, json, std::string_view> angaben[] = {
        {"files.read", {{"path", 5}}, "Erforderliche Angabe fehlt: path"},
        {"files.read", {{"path", nullptr}}, "Erforderliche Angabe fehlt: path"},
        {"files.read", {{"path", json::array({"a.txt"})}}, "Erforderliche Angabe fehlt: path"},
        {"files.read", {{"scopeId", 5}, {"path", 5}}, "Erforderliche Angabe fehlt: scopeId"},
        {"files.read", {{"scopeId", nullptr}}, "Erforderliche Angabe fehlt: scopeId"},
        {"files.read", {{"scopeId", "scope-fremd"}}, kNichtAusgewaehlt},
        {"files.read", json::array({"a.txt"}), "Erforderliche Angabe fehlt: scopeId"},
        {"files.save_version", {{"path", false}}, "Erforderliche Angabe fehlt: path"},
        {"files.import_document", {{"scopeId", "scope-fremd"}, {"path", 1}}, kNichtAusgewaehlt},
        {"files.search", {{"scopeId", json::object()}}, "Erforderliche Angabe fehlt: scopeId"},
        {"files.revoke_root", {{"scopeId", 7}}, "Erforderliche Angabe fehlt: scopeId"},
        {"files.list_versions", {{"scopeId", ""}}, "Erforderliche Angabe fehlt: scopeId"},
    };
    // The array row reaches the tool without a scopeId, since `rufen` fills in objects only, and
    // so the scopeId is what gets reported as missing.
    for (const auto& [name, argumente, text] : angaben)
        EXPECT_EQ(fehler(name, argumente), text) << name << " " << argumente.dump();
    auto com0 = rufen("files.read", {{"path", "COM0.txt"}});
    ASSERT_TRUE(com0) << com0.error();
    EXPECT_EQ((*com0)["text"], "ok");
}

TEST_F(Dateien, VerknuepfungenImOrdnerWerdenNichtVerfolgt) {
    datei(wurzel.parent_path() / "draussen" / "geheim.txt", "geheim");
    fs::create_directory_symlink(wurzel.parent_path() / "draussen", wurzel / "l");
    fs::create_symlink(wurzel.parent_path() / "draussen" / "geheim.txt", wurzel / "x.txt");
    const auto link = std::string(kVerknuepfung);
    // The refusal names the link itself, here "l", and not the file behind it.
    EXPECT_EQ(fehler("files.read", {{"path", "l/geheim.txt"}}), link + (wurzel / "l").native());
    EXPECT_EQ(fehler("files.read", {{"path", "x.txt"}}), link + (wurzel / "x.txt").native());
    EXPECT_EQ(fehler("files.search", {{"folder", "l"}}), link + (wurzel / "l").native());
    // A link met during a search is skipped with a warning, while a link given as the starting
    // folder, as in the call before, is an error. The skipped entries make `scanComplete` false
    // although the search itself succeeds.
    auto suche = rufen("files.search", {{"contentContains", "geheim"}});
    ASSERT_TRUE(suche) << suche.error();
    EXPECT_EQ((*suche)["matchedCount"], 0);
    EXPECT_EQ((*suche)["scanComplete"], false);
    auto warnungen = (*suche)["warnings"].get<std::vector<std::string>>();
    // Sorted first, so that the check does not depend on the order in which the folder's entries
    // were visited.
    std::sort(warnungen.begin(), warnungen.end());
    EXPECT_EQ(warnungen, (std::vector<std::string>{"Verknüpfung übersprungen: l",
                                                   "Verknüpfung übersprungen: x.txt"}));
}

TEST_F(Dateien, EinOrdnerDerGegenEineVerknuepfungGetauschtWirdLiestNieDraussen) {
    // A writer swaps the folder for a link to a folder outside while reads run; a read
    // answers the file inside or a refusal, never what lies outside.
    constexpr std::string_view kDraussen = "DRAUSSEN-GEHEIM";
    const fs::path draussen = fs::canonical(arbeit.pfad()) / "draussen";
    datei(draussen / "notiz.txt", kDraussen);
    datei(wurzel / "sub" / "notiz.txt", "drinnen");
    std::atomic<bool> fertig{false};
    std::thread tauscher([&] {
        // One round takes `sub` through four states: missing, link to the outside, missing, real
        // folder again. The folder is renamed rather than deleted, so its content stays whole, and
        // `fs::remove` on a link takes away the link and not its target.
        for (int i = 0; i < 2000 && !fertig; ++i) {
            fs::rename(wurzel / "sub", wurzel / "sub.echt");
            fs::create_directory_symlink(draussen, wurzel / "sub");
            fs::remove(wurzel / "sub");
            fs::rename(wurzel / "sub.echt", wurzel / "sub");
        }
        fertig = true;
    });
    int gelesen = 0;
    int gesichert = 0;
    // A call may succeed or be refused, depending on the moment it hits. A refusal must speak of
    // the link or contain "nicht", which covers the moments when the folder is missing. Neither
    // answer may carry the outside text.
    const auto pruefen = [&](const Ergebnis<json>& r, std::string_view was) {
        if (r) {
            EXPECT_EQ(r->dump().find(kDraussen), std::string::npos) << was << ": " << r->dump();
        } else {
            const auto& t = r.error().text;
            EXPECT_EQ(t.find(kDraussen), std::string::npos) << was << ": " << t;
            EXPECT_TRUE(t.starts_with(kVerknuepfung) || t.find("nicht") != std::string::npos)
                << was << ": " << t;
        }
    };
    // The body runs at least once, so each tool is called even if the writer has already finished.
    do {
        auto r = rufen("files.read", {{"path", "sub/notiz.txt"}});
        pruefen(r, "files.read");
        if (r) {
            ++gelesen;
            EXPECT_NE(r->dump().find("drinnen"), std::string::npos) << r->dump();
        }
        auto s = rufen("files.find_duplicates", {{"folder", "sub"}});
        pruefen(s, "files.find_duplicates");
        // The folder holds a single file, so a group of equal files could only come from somewhere
        // else.
        if (s) {
            EXPECT_EQ((*s)["groups"], json::array());
        }
        auto v = rufen("files.save_version", {{"path", "sub/notiz.txt"}});
        pruefen(v, "files.save_version");
        if (v) {
            ++gesichert;
            // "drinnen" has 7 bytes and the outside text 15, so the size alone tells which file
            // was stored.
            EXPECT_EQ((*v)["bytes"], 7);
        }
    } while (!fertig);
    // The thread must end before the folder is examined and before the fixture is torn down. Up to
    // here the test body uses only EXPECT checks: an ASSERT would return early and destroy a
    // thread that is still joinable, which ends the process.
    tauscher.join();
    // Printed and not checked, because how many calls succeed during the swapping depends on
    // scheduling.
    std::printf("%d gelesen, %d gesichert während des Tauschens\n", gelesen, gesichert);
    // The folder is the real one again: the same calls read the inside file.
    auto r = rufen("files.read", {{"path", "sub/notiz.txt"}});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_NE(r->dump().find("drinnen"), std::string::npos) << r->dump();
    // No copy or version taken through the link holds the outside content.
    for (const fs::path& ort : {fs::path(a.ordner.pfad()), wurzel}) {
        for (const auto& e : fs::recursive_directory_iterator(ort)) {
            // `is_regular_file` follows links, so they are sorted out first.
            if (e.is_symlink() || !e.is_regular_file()) continue;
            std::ifstream f(e.path(), std::ios::binary);
            const std::string inhalt((std::istreambuf_iterator<char>(f)), {});
            EXPECT_EQ(inhalt.find(kDraussen), std::string::npos) << e.path();
        }
    }
    // The path leads back to the same file, yet ".." is refused as a part of its own and not
    // resolved.
    EXPECT_EQ(fehler("files.save_version", {{"path", "sub/../sub/notiz.txt"}}),
              kUngueltigerBestandteil);
}

TEST_F(Dateien, LesenSeitenweiseUndNachFormat) {
    std::string text;
    // One-byte "b" and two-byte "ä" alternate: 20,000 characters make 10,000 + 20,000 = 30,000
    // bytes. A mix-up of characters and bytes would therefore show in the page length, the total
    // or the fingerprint.
    for (int i = 0; i < 20'000; ++i) text += (i % 2 ? "ä" : "b");
    datei(wurzel / "lang.txt", text);
    auto r = rufen("files.read", {{"path", "lang.txt"}, {"start", 16'000}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(core::utf8::zeichen_zahl((*r)["text"].get<std::string>()), 4000u);
    EXPECT_EQ((*r)["totalCharacters"], 20'000);
    EXPECT_EQ((*r)["nextStart"], nullptr);
    EXPECT_EQ((*r)["fingerprint"]["bytes"], 30'000);
    // A limit of 0 is raised to 1, so a page makes progress and `nextStart` moves on.
    auto erste = rufen("files.read", {{"path", "lang.txt"}, {"limit", 0}});
    ASSERT_TRUE(erste);
    EXPECT_EQ((*erste)["text"], "b");
    EXPECT_EQ((*erste)["nextStart"], 1);
    auto standard = rufen("files.read", {{"path", "lang.txt"}});
    EXPECT_EQ((*standard)["nextStart"], 8000);
    // A position that is no non-negative integer is the start, a limit of another kind the
    // default, one beyond the bound the bound; a start near 2^64 has no next page.
    constexpr auto kGross = std::numeric_limits<std::uint64_t>::max();
    const struct {
        json start, limit;
        std::uint64_t ab;
        std::size_t zeichen;
        json weiter;
    } seiten[] = {
        {-5, nullptr, 0, 8000, 8000},
        {"3", 2.5, 0, 8000, 8000},
        {nullptr, -1, 0, 8000, 8000},
        {19'990, 1'000'000, 19'990, 10, nullptr},
        {100, kGross, 100, 16'000, 16'100},
        {kGross, 100, kGross, 0, nullptr},
        {kGross - 50, 100, kGross - 50, 0, nullptr},
    };
    for (const auto& f : seiten) {
        const json argumente = {{"path", "lang.txt"}, {"start", f.start}, {"limit", f.limit}};
        auto s = rufen("files.read", argumente);
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(core::utf8::zeichen_zahl((*s)["text"].get<std::string>()), f.zeichen)
            << argumente;
        EXPECT_EQ((*s)["start"], f.ab) << argumente;
        EXPECT_EQ((*s)["nextStart"], f.weiter) << argumente;
    }

    // The literal is split because a hex escape takes in each hex digit that follows it: "\xdfe"
    // would be read as one escape. The bytes FC and DF are ü and ß in Latin-1 and do not form
    // valid UTF-8 here.
    datei(wurzel / "latin1.txt",
          "Gr\xfc\xdf"
          "e");
    datei(wurzel / "a.pdf", "%PDF-1.4");
    EXPECT_EQ(fehler("files.read", {{"path", "latin1.txt"}}),
              "Die Textdatei ist nicht UTF-8-kodiert.");
    EXPECT_EQ(fehler("files.read", {{"path", "a.pdf"}}),
              "Für dieses Dateiformat ist keine lokale Textauswertung eingerichtet. PDFs als "
              "Arbeitsdokument übernehmen und auswerten.");
    EXPECT_EQ(fehler("files.read", {{"path", "fehlt.txt"}}),
              "Die Datei oder der Ordner existiert nicht");
    // The ending is one that can be read, but the entry is a folder: the kind of entry decides,
    // not its name.
    fs::create_directories(wurzel / "ordner.txt");
    EXPECT_EQ(fehler("files.read", {{"path", "ordner.txt"}}), kNurEinzeldateien);
}

TEST_F(Dateien, OfficedokumenteWerdenAlsTextGelesen) {
    // The sample documents come from the source tree, so the test run has to set this variable;
    // without it the test fails at once instead of skipping.
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    ASSERT_NE(quelle, nullptr);
    const auto vorlagen = fs::path(quelle) / "dokument" / "testdata";
    for (const char* name : {"brief.docx", "folien.pptx", "mappe.xlsx"})
        fs::copy_file(vorlagen / name, wurzel / name);
    // The same content under an upper-case ending of a related format, so the choice of reader
    // must ignore case and accept this ending too.
    fs::copy_file(vorlagen / "brief.docx", wurzel / "Brief.DOCM");
    datei(wurzel / "kaputt.docx", "kein Paket");
    const std::pair<std::string, std::string> faelle[] = {
        {"brief.docx",
         "# Angebot\nGuten Tag, wie besprochen\n\n- Erster Punkt\n> Wer nichts wagt\n"
         "Menge\tPreis\n3\t\n"},
        {"Brief.DOCM", "# Angebot\n"},
        {"mappe.xlsx", "# Umsatz\n"},
        {"folien.pptx", "Textvorschau der Präsentation."},
    };
    for (const auto& [pfad, anfang] : faelle) {
        auto r = rufen("files.read", {{"path", pfad}, {"limit", 8000}});
        ASSERT_TRUE(r) << pfad << ": " << r.error();
        EXPECT_TRUE((*r)["text"].get<std::string>().starts_with(anfang))
            << pfad << ": " << (*r)["text"];
        // The viewer's structured record has keys such as "art"; finding one would mean that the
        // record was returned in place of the readable text.
        EXPECT_EQ((*r)["text"].get<std::string>().find("\"art\""), std::string::npos) << pfad;
    }
    EXPECT_NE(
        (*rufen("files.read", {{"path", "mappe.xlsx"}}))["text"].get<std::string>().find("Köln"),
        std::string::npos);
    EXPECT_NE(fehler("files.read", {{"path", "kaputt.docx"}}),
              fehler("files.read", {{"path", "a.pdf"}}));

    // The search looks into the words, and its excerpt is the text, not the viewer's record.
    auto suche = rufen("files.search", {{"contentContains", "erster punkt"}});
    ASSERT_TRUE(suche) << suche.error();
    // Two hits, because Brief.DOCM is a copy of brief.docx. The search ignores case, as "erster
    // punkt" finds "Erster Punkt", and the broken kaputt.docx does not make it fail.
    ASSERT_EQ((*suche)["matchedCount"], 2) << suche->dump();
    EXPECT_EQ((*suche)["entries"][1]["path"], "brief.docx");
    EXPECT_TRUE(
        (*suche)["entries"][1]["excerpt"].get<std::string>().starts_with("# Angebot\nGuten Tag"));
    EXPECT_EQ(rufen("files.search", {{"contentContains", "fett"}}).value()["matchedCount"], 0);
}

TEST_F(Dateien, EineDateiDieSichBeimAbdruckAendertWirdNichtGenommen) {
    // A second thread changes the file while the first block is being read; the file tools
    // refuse it and store nothing.
    const std::string inhalt(300'000, 'a');
    const auto pfad = wurzel / "wachsend.txt";
    const auto anhaengen = [&] { std::ofstream(pfad, std::ios::binary | std::ios::app) << "b"; };
    const auto kuerzen = [&] { fs::resize_file(pfad, 70'000); };
    // One byte is overwritten in place at offset 200,000, so the file keeps its 300,000 bytes and
    // a comparison of sizes alone would miss the change.
    const auto ueberschreiben = [&] {
        const int fd = ::open(pfad.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "c", 1, 200'000), 1);
        // Another second, so that the change does not hide in the clock's granularity.
        struct stat s {};
        ASSERT_EQ(::fstat(fd, &s), 0);
        // The access time is written back as it was; only the modification time moves on by one
        // second.
        const struct timespec zeiten[2] = {s.st_atim, {s.st_mtim.tv_sec + 1, s.st_mtim.tv_nsec}};
        ASSERT_EQ(::futimens(fd, zeiten), 0);
        ::close(fd);
    };
    // The control case: the same hook runs but changes nothing, and the version must be stored.
    // This shows that the refusals come from the change and not from the hook.
    const auto nichts = [] {};
    constexpr std::string_view kGeaendert =
        "Datei wurde während der Prüfung geändert. Bitte neu prüfen.";
    const struct {
        const char* werkzeug;
        const char* name;
        std::function<void()> schreiber;
        std::string_view fehler;
    } faelle[] = {
        {"files.save_version", "wächst", anhaengen, kGeaendert},
        {"files.save_version", "schrumpft", kuerzen, kGeaendert},
        {"files.save_version", "gleich gross überschrieben", ueberschreiben, kGeaendert},
        {"files.read", "wächst", anhaengen, kGeaendert},
        {"files.read", "schrumpft", kuerzen, kGeaendert},
        {"files.save_version", "unverändert", nichts, ""},
    };
    for (const auto& f : faelle) {
        // Written anew in each round, since the round before may have lengthened, shortened or
        // overwritten the file.
        datei(pfad, inhalt);
        platform::test::Dateiprotokoll protokoll(wurzel);
        // The thread is started and joined inside the hook, so the change is complete before the
        // hook returns and the outcome does not hang on timing.
        protokoll.vor_schritt("read wachsend.txt", [&] {
            std::thread schreiber(f.schreiber);
            schreiber.join();
        });
        // Counted per round, so that a refusal must leave the number as it was and a success must
        // raise it by exactly one.
        const auto vorher = a.zahl("SELECT count(*) FROM agent_file_versions");
        auto r = rufen(f.werkzeug, {{"path", "wachsend.txt"}});
        if (f.fehler.empty()) {
            EXPECT_TRUE(r) << f.name << ": " << r.error();
            EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_versions"), vorher + 1) << f.name;
            continue;
        }
        EXPECT_EQ(r ? r->dump() : r.error().text, f.fehler) << f.werkzeug << ", " << f.name;
        EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_versions"), vorher) << f.name;
    }
}

TEST_F(Dateien, GrosseDateienNachIhrenGrenzen) {
    // `truncate` extends the empty file to its size without writing data, so even the 128 MiB
    // cases cost little time and, on file systems with sparse files, little space.
    const auto duenn = [&](const std::string& name, off_t groesse) {
        datei(wurzel / name, "");
        ASSERT_EQ(::truncate((wurzel / name).c_str(), groesse), 0);
    };
    // 25 MiB is 25 * 1,048,576 = 26,214,400 bytes and 128 MiB is 134,217,728. Each limit is tried
    // with the exact size and with one byte more.
    duenn("genau.txt", 26'214'400);
    duenn("mehr.txt", 26'214'401);
    duenn("riesig.bin", 134'217'729);
    duenn("grenze.bin", 134'217'728);
    EXPECT_EQ(fehler("files.read", {{"path", "mehr.txt"}}),
              "Datei ist zum Lesen größer als 25 MiB.");
    EXPECT_EQ(fehler("files.save_version", {{"path", "mehr.txt"}}),
              "Eine Dateiversion ist auf 25 MiB begrenzt.");
    EXPECT_EQ(fehler("files.import_document", {{"path", "mehr.txt"}}),
              "Dokument ist größer als 25 MiB.");
    // One byte above 128 MiB meets the general limit. Exactly 128 MiB passes that one and is then
    // stopped by the tool's own 25 MiB limit, so both bounds are inclusive and the general one is
    // checked first.
    EXPECT_EQ(fehler("files.save_version", {{"path", "riesig.bin"}}),
              "Datei ist größer als die geprüfte Grenze von 128 MiB.");
    EXPECT_EQ(fehler("files.save_version", {{"path", "grenze.bin"}}),
              "Eine Dateiversion ist auf 25 MiB begrenzt.");
    auto genau = rufen("files.save_version", {{"path", "genau.txt"}, {"label", "voll"}});
    ASSERT_TRUE(genau) << genau.error();
    EXPECT_EQ((*genau)["bytes"], 26'214'400);
    EXPECT_EQ(a.zahl("SELECT length(bytes) FROM agent_file_versions"), 26'214'400);
}

TEST_F(Dateien, DieVersionsablageHatIhreGesamtgrenze) {
    // The limit scaled down to 5 MiB so the test writes little: 4 MiB stored in another
    // conversation count as well.
    a.db.versionsablage_hoechstens = 5 * 1024 * 1024;
    // Written straight into the table, with `zeroblob` supplying 4,194,304 bytes, so the store is
    // nearly full without a tool call.
    a.sql(
        "INSERT INTO agent_file_versions VALUES('version-alt',2,'scope-x','a','',0,'',"
        "zeroblob(4194304))");
    // 4 MiB + 2 MiB exceed the 5 MiB limit and are refused, while 4 MiB + 1 MiB below reach it
    // exactly and are stored. The message has a fixed wording and names 500 MiB even with the
    // lowered limit. Of the two rows counted at the end, one is the inserted one.
    datei(wurzel / "zwei.bin", std::string(2 * 1024 * 1024, 'x'));
    EXPECT_EQ(fehler("files.save_version", {{"path", "zwei.bin"}}),
              "Die lokale Versionsablage erreicht 500 MiB.");
    datei(wurzel / "eins.bin", std::string(1024 * 1024, 'x'));
    EXPECT_TRUE(rufen("files.save_version", {{"path", "eins.bin"}}));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM agent_file_versions"), 2);
}

TEST_F(Dateien, FifoUndEigeneDatenbankenHaltenNichtsAuf) {
    // Opening a FIFO for reading normally waits until someone opens it for writing. A tool that
    // opened this one in that way would hang here, so the kind of entry has to be settled without
    // such a wait.
    ASSERT_EQ(::mkfifo((wurzel / "x.txt").c_str(), 0600), 0);
    datei(wurzel / "y.txt", "Inhalt");
    auto suche = rufen("files.search", {{"contentContains", "inhalt"}});
    ASSERT_TRUE(suche) << suche.error();
    EXPECT_EQ((*suche)["matchedCount"], 1);
    // The FIFO is not counted as a scanned file; only y.txt is.
    EXPECT_EQ((*suche)["scannedFiles"], 1);
    EXPECT_EQ((*suche)["entries"][0]["excerpt"], "Inhalt");
    EXPECT_EQ(fehler("files.read", {{"path", "x.txt"}}), kNurEinzeldateien);
    EXPECT_EQ(fehler("files.save_version", {{"path", "x.txt"}}), kNurEinzeldateien);

    // The data folder is never granted, and a grant of it stored before that rule is refused
    // when used: no tool opens our databases or writes beside them.
    const auto daten = fs::canonical(a.ordner.pfad());
    const std::string verwehrt = "Der Ordner " + daten.string() +
                                 " enthält die Daten von Fenra Kelvo oder liegt in ihnen — er "
                                 "lässt sich nicht freigeben.";
    auto gewaehrt = arbeitsordner_freigeben(a.ordner.pfad(), 1, daten.native());
    ASSERT_FALSE(gewaehrt);
    EXPECT_EQ(gewaehrt.error().text, verwehrt);
    // Inserted directly, because `arbeitsordner_freigeben` has just refused this folder. It stands
    // for a stored grant that the check at the time of use must catch.
    a.sql("INSERT INTO agent_file_scopes(id,conversation,root,created_at) VALUES('scope-alt',1,'" +
          daten.string() + "',1)");
    for (std::string_view name : {"mitarbeiter.db", "mitarbeiter.db-wal"})
        EXPECT_EQ(fehler("files.save_version", {{"scopeId", "scope-alt"}, {"path", name}}),
                  verwehrt)
            << name;
    EXPECT_EQ(fehler("files.find_duplicates", {{"scopeId", "scope-alt"}}), verwehrt);

    // Our database under another name in a granted folder (a hard link) is still ours: every
    // file tool answers that it is not read here.
    ASSERT_EQ(::link((a.ordner.pfad() / "mitarbeiter.db").c_str(), (wurzel / "m.txt").c_str()), 0);
    const std::string nicht_gelesen =
        "„m.txt“ gehört zu den Daten von Fenra Kelvo und wird hier nicht gelesen.";
    EXPECT_EQ(fehler("files.read", {{"path", "m.txt"}}), nicht_gelesen);
    EXPECT_EQ(fehler("files.save_version", {{"path", "m.txt"}}), nicht_gelesen);
    // The preview wraps the reason in a longer message, so the text is searched for and not
    // compared as a whole.
    EXPECT_NE(
        fehler("files.preview_changes",
               {{"changes", {{{"action", "move"}, {"source", "m.txt"}, {"destination", "n.txt"}}}}})
            .find(nicht_gelesen),
        std::string::npos);
    // The database connection must still work after the refused calls. On POSIX, closing a
    // descriptor of a file drops the process's record locks on it, so merely opening and closing
    // the database file could disturb SQLite.
    EXPECT_TRUE(a.db.verbindung.stapel("SELECT 1"));
}

TEST_F(Dateien, SucheNachNameEndungUndZeit) {
    datei(wurzel / "Projekt" / "plan.txt", "a");
    datei(wurzel / "a.PDF", "b");
    datei(wurzel / "b.docx", "c");
    datei(wurzel / "ohne", "d");
    // This name appears in none of the expected results below: five files are written, but a
    // search without filters matches four.
    datei(wurzel / ".kel-stage-1", "e");
    // Returns the paths in the order the tool delivers them, so the comparisons below check the
    // sorting as well as the selection.
    const auto namen = [&](json argumente) {
        auto r = rufen("files.search", std::move(argumente));
        EXPECT_TRUE(r) << r.error();
        std::vector<std::string> n;
        for (const auto& e : (*r)["entries"]) n.push_back(e["path"]);
        return n;
    };
    // The name filter looks at the path relative to the granted folder and ignores case: "projekt"
    // occurs in the folder's name and not in "plan.txt".
    EXPECT_EQ(namen({{"nameContains", "projekt"}}), std::vector<std::string>{"Projekt/plan.txt"});
    // Endings count with or without the leading dot and in either case. A lone "." stands for
    // files without an ending, which brings in "ohne".
    EXPECT_EQ(namen({{"extensions", {".pdf", "DOCX", "."}}}),
              (std::vector<std::string>{"a.PDF", "b.docx", "ohne"}));
    EXPECT_EQ(namen({{"recursive", false}}), (std::vector<std::string>{"a.PDF", "b.docx", "ohne"}));
    struct stat s {};
    ASSERT_EQ(::stat((wurzel / "ohne").c_str(), &s), 0);
    // Cut down to whole milliseconds, the unit of the filter. With the file's own time as the
    // bound, "before" leaves the file out and "after" keeps it, so the lower bound is inclusive
    // and the upper one exclusive.
    const std::int64_t ms = s.st_mtim.tv_sec * 1000LL + s.st_mtim.tv_nsec / 1'000'000;
    EXPECT_EQ(namen({{"nameContains", "ohne"}, {"modifiedBeforeMs", ms}}),
              std::vector<std::string>{});
    EXPECT_EQ(namen({{"nameContains", "ohne"}, {"modifiedAfterMs", ms}}),
              std::vector<std::string>{"ohne"});
    // Offset 1 and limit 2 deliver the second and third of four matches, so the next page starts
    // at 3.
    auto seite = rufen("files.search", {{"limit", 2}, {"offset", 1}});
    EXPECT_EQ((*seite)["matchedCount"], 4);
    EXPECT_EQ((*seite)["nextOffset"], 3);
    // Arguments of another kind take their defaults; a list without texts keeps nothing; a page
    // starting past the matches, also near 2^64, has no next one.
    const std::vector<std::string> alle = {"a.PDF", "b.docx", "ohne", "Projekt/plan.txt"};
    constexpr auto kGross = std::numeric_limits<std::uint64_t>::max();
    // An empty list of endings means no filter, while a list holding only values of another kind
    // matches nothing. The largest 64-bit value as an upper time bound must not turn into -1,
    // which would shut out these files. Offset 2^64 - 99 plus limit 100 would wrap round to 1,
    // which is below the four matches and would wrongly promise another page.
    const std::tuple<json, std::vector<std::string>, json> filter[] = {
        {{{"recursive", "nein"}, {"folder", 5}, {"nameContains", 3}}, alle, nullptr},
        {{{"extensions", "pdf"}, {"modifiedBeforeMs", "0"}, {"modifiedAfterMs", 1.5}},
         alle,
         nullptr},
        {{{"extensions", json::array()}}, alle, nullptr},
        {{{"extensions", json::array({5, nullptr})}}, {}, nullptr},
        {{{"extensions", json::array({7, "pdf"})}}, {"a.PDF"}, nullptr},
        {{{"modifiedBeforeMs", kGross}}, alle, nullptr},
        {{{"limit", 0}, {"offset", -2}}, {"a.PDF"}, 1},
        {{{"limit", 1000}, {"offset", "1"}}, alle, nullptr},
        {{{"limit", 2}, {"offset", 4}}, {}, nullptr},
        {{{"offset", kGross}}, {}, nullptr},
        {{{"offset", kGross - 98}, {"limit", 100}}, {}, nullptr},
    };
    for (const auto& [argumente, erwartet, weiter] : filter) {
        EXPECT_EQ(namen(argumente), erwartet) << argumente;
        EXPECT_EQ(rufen("files.search", argumente).value()["nextOffset"], weiter) << argumente;
    }
    EXPECT_EQ(fehler("files.search", {{"folder", "fehlt"}}), "Der Suchordner ist nicht vorhanden.");
}

TEST_F(Dateien, DerDurchlaufEndetNach20000Eintraegen) {
    // 5,000 files more than the walk takes in. They all lie in one folder, so the entries visited
    // and the files scanned are the same number, and the answer must say that the rest was not
    // seen.
    for (int i = 0; i < 25'000; ++i) datei(wurzel / ("f" + std::to_string(i)), "");
    auto r = rufen("files.search", json::object());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["truncated"], true);
    EXPECT_EQ((*r)["scanComplete"], false);
    EXPECT_EQ((*r)["scannedFiles"], 20'000);
}

TEST_F(Dateien, DuplikateVersionenUndImport) {
    // Two empty files in different folders form a group like other equal content. a.txt and b.txt
    // both have six bytes but differ, so equal size alone must not group them.
    datei(wurzel / "leer1", "");
    datei(wurzel / "u" / "leer2", "");
    datei(wurzel / "a.txt", "gleich");
    datei(wurzel / "b.txt", "anders");
    auto d = rufen("files.find_duplicates", json::object());
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ((*d)["groups"],
              (json{{{"sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                     {"bytesPerFile", 0},
                     {"paths", {"leer1", "u/leer2"}}}}));
    EXPECT_EQ((*d)["scanComplete"], true);

    auto v = rufen("files.save_version", {{"path", "a.txt"}});
    ASSERT_TRUE(v) << v.error();
    EXPECT_TRUE(
        std::regex_match((*v)["versionId"].get<std::string>(), std::regex("version-[0-9a-f]{32}")));
    auto liste = rufen("files.list_versions", {{"path", "a.txt"}});
    ASSERT_TRUE(liste);
    ASSERT_EQ((*liste)["versions"].size(), 1u);
    EXPECT_EQ((*liste)["versions"][0]["bytes"], 6);
    // The path is compared as text with the stored one: "./a.txt" finds nothing and is not
    // refused, unlike in `files.read`. Without a path, the versions of the whole folder are
    // listed.
    EXPECT_EQ((*rufen("files.list_versions", {{"path", "./a.txt"}}))["versions"], json::array());
    EXPECT_EQ((*rufen("files.list_versions", json::object()))["versions"].size(), 1u);

    auto erst = rufen("files.import_document", {{"path", "a.txt"}});
    // Importing unchanged content again must lead to the document already there, so both calls
    // give the same documentId.
    auto nochmal = rufen("files.import_document", {{"path", "a.txt"}});
    ASSERT_TRUE(erst) << erst.error();
    ASSERT_TRUE(nochmal) << nochmal.error();
    EXPECT_EQ((*erst)["documentId"], (*nochmal)["documentId"]);
    EXPECT_EQ((*erst)["imported"], true);
    EXPECT_EQ(a.text("SELECT name FROM arbeitsdokumente"), "a.txt");
    EXPECT_EQ(fehler("files.preview_changes", json::object()), "Die Dateiauswahl fehlt.");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
