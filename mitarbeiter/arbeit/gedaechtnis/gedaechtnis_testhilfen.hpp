/*
 * Provides the path by which the memory tests fill and compare a database: nutzer stores a
 * message, thema and fakt build a model answer as JSON, and analysieren sends that answer through
 * the real reader into the real capture. konflikt_anlegen runs this path twice to reach an open
 * conflict. Most helpers dereference results directly, so they belong where the storage call has
 * to succeed. analysieren returns its result instead, because many tests expect a refusal.
 */
#pragma once

// What the memory tests over a real mitarbeiter.db share: a dump of a file, messages,
// analyses and circles.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/anbindungen/ablage.hpp"
#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "mitarbeiter/arbeit/befehle.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/entscheidung.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/lesen.hpp"
#include "mitarbeiter/kontext/pflege.hpp"
#include "mitarbeiter/kontext/verlauf.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"

namespace kelvo::mitarbeiter::gedaechtnis_test {

using nlohmann::json;
using test::Ablage;
namespace k = kontext;

// Every schema entry and every row of every table, to compare two states of a file; of the change
// markers' counters and deleted ids only their tables (a row written and deleted again moves them).
inline std::string abzug(store::Verbindung& v) {
    std::string s;
    // The fixed order makes the dump independent of the order in which the entries were created.
    auto a = v.vorbereiten_einmalig(
        "SELECT type,name,coalesce(sql,'') FROM sqlite_master ORDER BY type,name");
    std::vector<std::pair<std::string, std::string>> eintraege;
    while (*a->schritt()) {
        auto z = a->zeile();
        eintraege.emplace_back(std::string(z.roh(0)), std::string(z.roh(1)));
        s += std::string(z.roh(0)) + "|" + std::string(z.roh(1)) + "|" + std::string(z.roh(2)) +
             "\n";
    }
    // Only tables have rows of their own; indexes and triggers are already covered by their SQL
    // text above.
    for (const auto& [typ, name] : eintraege) {
        if (typ != "table" || name == "zeilenzaehler" || name == "zeilenweg") continue;
        auto q = v.vorbereiten_einmalig("SELECT * FROM \"" + name + "\"");
        while (*q->schritt()) {
            auto z = q->zeile();
            s += name + ":";
            for (int i = 0; i < z.spalten(); ++i) s += std::string(z.roh(i)) + ",";
            s += "\n";
        }
    }
    return s;
}

inline std::int64_t nutzer(Ablage& a, std::string_view text) {
    return *nachricht_einfuegen(a.db, "nutzer", text, 1);
}

inline std::int64_t revision(Ablage& a) { return *k::gedaechtnis_revision_lesen(a.db.verbindung); }

// Goes through text and the reader for model answers, so test data has to keep the same form as a
// real answer. Failed input is reported and yields an empty analysis, since a function with a
// return value cannot use ASSERT.
inline k::ThemenAnalyse analyse_aus(const json& j) {
    auto r = core::json::from_json<k::ThemenAnalyse>(j.dump());
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : k::ThemenAnalyse{};
}

// The default of 0.9 lies above the 0.8 from which a statement is used.
inline json thema(std::string_view titel, double sicherheit = 0.9) {
    return {{"titel", titel}, {"sicherheit", sicherheit}};
}

// The fact always names the thread "Budget", so the same analysis needs a topic of that title.
// bestehend holds the id of an existing entry, and 0 refers to none.
inline json fakt(std::string_view schluessel, std::string_view text, std::string_view zitat,
                 double sicherheit = 0.9, std::int64_t bestehend = 0) {
    return {{"thema", "Budget"},
            {"schluessel", schluessel},
            {"text", text},
            {"zitat", zitat},
            {"bestehend", bestehend},
            {"sicherheit", sicherheit},
            {"begruendung", "laut Nachricht"}};
}

// An analysis of `nachricht` under a job of its own, from the current revision.
inline k::Ergebnis<void> analysieren(Ablage& a, std::int64_t nachricht, json themen, json fakten,
                                     std::span<const std::int64_t> auswahl = {}) {
    const auto arbeit = *arbeit_einreihen(a.db, "analyse", json::object(), 1);
    // The revision is read directly before the capture, so the order is current. auswahl holds the
    // ids of the entries the model was offered.
    const k::Analyseauftrag auftrag{.nachricht = nachricht,
                                    .arbeit = arbeit,
                                    .revision = revision(a),
                                    .auswahl = auswahl,
                                    .modell = "mock"};
    return k::analyse_erfassen(
        a.db.verbindung, a.db.gespraech, auftrag,
        analyse_aus({{"themen", std::move(themen)}, {"fakten", std::move(fakten)}}));
}

// Changes every circle but leaves the owner in meta as it is, so the two no longer match and
// access is refused.
inline void fremder_kreis(Ablage& a) { a.sql("UPDATE gedaechtnis_kreise SET eigentuemer='fremd'"); }

// Entry 1 with version 1 (current, with a reason) and version 2 of an open conflict.
inline void konflikt_anlegen(Ablage& a) {
    // The ASSERT macros leave only this function, not the calling test. A caller therefore
    // continues even when the setup failed.
    const auto m1 = nutzer(a, "Das Budget liegt bei 5000 Euro.");
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget")},
                            {fakt("budget", "Budget 5000 Euro", "Budget liegt bei 5000 Euro")}));
    // The same key with a different text does not replace the statement: it becomes version 2 and
    // opens the conflict.
    const auto m2 = nutzer(a, "Neu: das Budget ist 7000 Euro.");
    ASSERT_TRUE(analysieren(a, m2, {thema("Budget")},
                            {fakt("budget", "Budget 7000 Euro", "das Budget ist 7000 Euro")}));
    ASSERT_EQ(a.text("SELECT status FROM gedaechtnis_konflikte"), "offen");
}

}  // namespace kelvo::mitarbeiter::gedaechtnis_test
