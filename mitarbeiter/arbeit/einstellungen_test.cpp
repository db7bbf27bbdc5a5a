/*
 * Exercises the settings record from its JSON form through the plan check to the save and its
 * effects on the job queue. The table tests look at the readers and validators, the later ones
 * save into a temporary database and inspect the `meta` and `arbeit` rows. Several write the
 * record with `meta_schreiben` or plain SQL, because the checked save would refuse or hide the
 * state they need. Two loaders are told apart: one adjusts what it reads, the other returns the
 * figures as stored.
 */
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/anfrage/mindestfenster.hpp"
#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/arbeit/gedaechtnisstand.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {
namespace {

// Both readers, from text and from a parsed value, must accept and refuse the same input. An
// object may leave out fields, an array fills them by position and may stop early, but a seventh
// entry fails. An unknown key is ignored at the top level and refused inside `kontext` and
// `briefing`. Numbers must be whole and fit 32 unsigned bits: 4294967296 is one too many.
TEST(Einstellungen, LesenAusTextUndWertGleich) {
    const struct {
        std::string json;
        std::optional<std::string> fehler_enthaelt;  // none: reads
    } faelle[] = {
        {"{}", std::nullopt},
        {"[]", std::nullopt},
        {R"({"unbekannt":{"x":[1,2]}})", std::nullopt},
        {R"([true])", std::nullopt},
        {R"([false,true,"p",120,[300000],{"aktiv":true}])", std::nullopt},
        {R"([false,true,"p",120,{},{},7])", ""},
        {R"({"kontext":{"fenster":1}})",
         "unknown field `fenster`, expected one of `fensterToken`, "
         "`antwortToken`, `verdichtenAbProzent`, `letzteRunden`, "
         "`erinnerungToken`, `automatisch`, `themenAutomatisch`, "
         "`semantischeSuche`"},
        {R"({"briefing":{"Aktiv":true}})", "unknown field `Aktiv`"},
        {R"({"tageslimit":120.0})", ""},
        {R"({"tageslimit":-1})", ""},
        {R"({"tageslimit":4294967296})", ""},
        {R"({"aktiv":null})", ""},
        {R"(7)", "struct Einstellungen"},
    };
    for (const auto& f : faelle) {
        auto aus_text = einstellungen_lesen(f.json);
        auto aus_wert = einstellungen_aus_wert(nlohmann::json::parse(f.json));
        EXPECT_EQ(aus_text.has_value(), !f.fehler_enthaelt.has_value()) << f.json;
        EXPECT_EQ(aus_wert.has_value(), !f.fehler_enthaelt.has_value()) << f.json;
        if (f.fehler_enthaelt) {
            // The wording is compared for the text reader alone; the value reader just has to fail
            // as well.
            if (!aus_text) {
                EXPECT_NE(aus_text.error().text.find(*f.fehler_enthaelt), std::string::npos)
                    << f.json << ": " << aus_text.error();
            }
            // A refused case has no values to compare, and reading them below would be undefined.
            continue;
        }
        EXPECT_EQ(*aus_text, *aus_wert) << f.json;
    }
    // Stands outside the table because a repeated key can be noticed in the text alone: once
    // parsed, an object holds one value per key.
    EXPECT_FALSE(einstellungen_lesen(R"({"aktiv":true,"aktiv":false})"));
    auto b = einstellungen_lesen(R"({"briefing":{"aktiv":true}})");
    // The fields missing from the JSON take the plan's defaults.
    EXPECT_EQ(b->briefing, (BriefingPlan{true, "08:30", "Europe/Berlin", true, 1}));
    // The fifth entry is the context, itself given by position: its first number sets the window,
    // while the answer reserve keeps its default of 6000.
    auto k = einstellungen_lesen(R"([false,true,"p",120,[300000]])");
    EXPECT_EQ(k->kontext.fensterToken, 300000u);
    EXPECT_EQ(k->kontext.antwortToken, 6000u);
    // Pins names, order and compact form of the written JSON, on which stored records depend.
    EXPECT_EQ(
        core::json::to_json(BriefingPlan{}),
        R"({"aktiv":false,"uhrzeit":"08:30","zeitzone":"Europe/Berlin","werktags":true,"gespraech":1})");
    EXPECT_EQ(*einstellungen_lesen(core::json::to_json(Einstellungen{})), Einstellungen{});
}

// The checks have an order: time format, then zone, then target conversation. The plan with "8:3"
// and zone "x" breaks two rules and reports the time. The plans are switched off and are refused
// all the same. Zone names are case-sensitive, and a trailing space already spoils the time.
TEST(Einstellungen, BriefingPruefung) {
    const struct {
        BriefingPlan plan;
        std::optional<std::string> fehler;
    } faelle[] = {
        {BriefingPlan{}, std::nullopt},
        {BriefingPlan{false, "8:30"}, "Bitte eine Uhrzeit im Format HH:MM angeben."},
        {BriefingPlan{false, "24:00"}, "Bitte eine Uhrzeit im Format HH:MM angeben."},
        {BriefingPlan{false, "08:60"}, "Bitte eine Uhrzeit im Format HH:MM angeben."},
        {BriefingPlan{false, "08:30 "}, "Bitte eine Uhrzeit im Format HH:MM angeben."},
        {BriefingPlan{false, "08:30", "europe/berlin"},
         "Unbekannte IANA-Zeitzone, zum Beispiel Europe/Berlin."},
        {BriefingPlan{false, "8:3", "x"}, "Bitte eine Uhrzeit im Format HH:MM angeben."},
        {BriefingPlan{false, "23:59", "Europe/Berlin", true, 0}, "Das Zielgespräch fehlt."},
        {BriefingPlan{false, "00:00", "UTC", true, -5}, "Das Zielgespräch fehlt."},
    };
    for (const auto& f : faelle) {
        auto r = uhrzeit_zeitzone_pruefen(f.plan);
        EXPECT_EQ(r.has_value(), !f.fehler.has_value()) << f.plan.uhrzeit;
        if (!r && f.fehler) {
            EXPECT_EQ(r.error().text, *f.fehler);
        }
    }
}

// Walks the limits of a save from both sides, such as 9 and 10 or 2000 and 2001 for the daily
// limit. Two different errors concern the window: the range text when a value leaves its range,
// the minimum text when the ranges hold but the persona and answer reserve need more room.
TEST(Einstellungen, BereicheBeimSpeichern) {
    const std::string allgemein = "Tageslimit: 10–2000; Persönlichkeit: höchstens 8000 Zeichen.";
    // Also the minimum for a reserve of 1024, as the cases below with that reserve expect exactly
    // this figure.
    const std::uint32_t n = kel_mindestfenster(kStandardPersoenlichkeit);
    // The default answer reserve needs a window of its own size more.
    const Einstellungen vorgabe;
    const std::uint32_t n6 =
        kel_mindestfenster(kStandardPersoenlichkeit, {}, vorgabe.kontext.antwortToken);
    // The ranges name the smallest window Kel accepts with the reserve given, not the bare floor.
    const auto bereich = [](std::uint32_t mindestens) {
        return "Kontext: " + mit_punkten(mindestens) +
               "–1.048.576 Token; Antwort: 1.024–16.384; Gedächtnis: 1.000–32.000, jeweils "
               "höchstens ein Drittel; Verdichtung: 40–85 %; letzte Runden: 2–20.";
    };
    // For the cases that keep the default reserve, hence built from `n6` and not from `n`.
    const std::string kontext = bereich(n6);
    std::string umlaute;
    // Two bytes per character, so a limit that counted bytes would already refuse this text.
    for (int i = 0; i < 8000; ++i) umlaute += "ü";
    // Starts from valid defaults, so a case fails for the field it changes and for nothing else.
    const auto mit = [](auto aenderung) {
        Einstellungen e;
        aenderung(e);
        return e;
    };
    const struct {
        Einstellungen e;
        std::optional<std::string> fehler;
    } faelle[] = {
        {mit([](auto& e) { e.tageslimit = 10; }), std::nullopt},
        {mit([](auto& e) { e.tageslimit = 2000; }), std::nullopt},
        {mit([](auto& e) { e.tageslimit = 9; }), allgemein},
        {mit([](auto& e) { e.tageslimit = 2001; }), allgemein},
        {mit([&](auto& e) { e.persoenlichkeit = umlaute; }), std::nullopt},
        {mit([&](auto& e) { e.persoenlichkeit = umlaute + "x"; }), allgemein},
        // The window Kel needs is the lower bound; the budgets stay at most a third of it.
        {mit([&](auto& e) {
             // The last number is the memory budget, at exactly a third of the window, rounded
             // down.
             e.kontext = {n, 1024, 70, 4, n / 3};
         }),
         std::nullopt},
        {mit([&](auto& e) {
             // One token above the third. The window itself is large enough, so the range text is
             // expected.
             e.kontext = {n, 1024, 70, 4, n / 3 + 1};
         }),
         bereich(n)},
        {mit([&](auto& e) {
             // The largest reserve allowed needs a larger window, which is computed for it here.
             e.kontext = {kel_mindestfenster(kStandardPersoenlichkeit, {}, 16384), 16384, 70, 4,
                          6000};
         }),
         std::nullopt},
        {mit([&](auto& e) {
             // One token short of the minimum, with the other values in range.
             e.kontext = {n - 1, 1024, 70, 4, 1000};
         }),
         mindestfenster_text(n)},
        {mit([](auto& e) {
             // Within the general range for a window, yet below what Kel needs.
             e.kontext = {16384, 1024, 70, 4, 1000};
         }),
         mindestfenster_text(n)},
        // A longer persona stands in every request and needs more.
        {mit([&](auto& e) {
             e.persoenlichkeit = umlaute;
             e.kontext.fensterToken = n;
         }),
         mindestfenster_text(kel_mindestfenster(umlaute, {}, vorgabe.kontext.antwortToken))},
        {mit([](auto& e) { e.kontext.verdichtenAbProzent = 39; }), kontext},
        {mit([](auto& e) { e.kontext.verdichtenAbProzent = 85; }), std::nullopt},
        {mit([](auto& e) { e.kontext.letzteRunden = 21; }), kontext},
        {mit([](auto& e) { e.kontext.letzteRunden = 2; }), std::nullopt},
        {mit([](auto& e) {
             // Two faults at once: the general limits are checked before the context, so theirs is
             // the message returned.
             e.tageslimit = 5;
             e.kontext.letzteRunden = 1;
         }),
         allgemein},
        {mit([](auto& e) { e.briefing.gespraech = 0; }), "Das Zielgespräch fehlt."},
    };
    for (const auto& f : faelle) {
        // A fresh database per case keeps an earlier save from acting as the old record.
        test::Ablage a;
        auto r = mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), f.e);
        EXPECT_EQ(r.has_value(), !f.fehler.has_value()) << (r ? "" : r.error().text);
        if (f.fehler && !r) {
            EXPECT_EQ(r.error().text, *f.fehler);
        }
        // A refused save must leave no record behind.
        EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='einstellungen'"), r ? 1 : 0);
    }
}

// Follows two held-back jobs through four saves: unchanged defaults, a higher limit, switching on,
// and a repeat while already on. Just the change itself releases jobs, not the state reached.
TEST(Einstellungen, FreigabenBeimHochsetzenUndEinschalten) {
    test::Ablage a;
    // Switching on runs the intake, which opens the mail store read-only and fails when it is
    // missing.
    ASSERT_TRUE(store::store_oeffnen(a.ordner / "tarvex.db"));
    a.sql(
        "INSERT INTO arbeit(art,inhalt,zeit,status) VALUES('chat','{}',0,'budget'),"
        "('ereignis','{}',0,'pausiert')");
    // No record exists yet, so the defaults are compared with themselves and nothing is released.
    Einstellungen e;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), e));
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM arbeit ORDER BY id)"),
              "budget,pausiert");
    // Raising the limit frees the job waiting for budget and leaves the paused one alone.
    e.tageslimit = 121;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), e));
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM arbeit ORDER BY id)"),
              "wartet,pausiert");
    // `seit` belongs to switching on, so the two saves so far must not have set it.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM meta WHERE id='seit'"), 0);
    e.aktiv = true;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), e));
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM arbeit ORDER BY id)"),
              "wartet,wartet");
    const auto seit = a.text("SELECT wert FROM meta WHERE id='seit'");
    EXPECT_FALSE(seit.empty());
    // Paused again by hand, so that a repeated save with `aktiv` still true would show up if it
    // resumed jobs or moved `seit`.
    a.sql("UPDATE arbeit SET status='pausiert'");
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), e));
    EXPECT_EQ(a.text("SELECT group_concat(status) FROM (SELECT status FROM arbeit ORDER BY id)"),
              "pausiert,pausiert");
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='seit'"), seit);
}

TEST(Einstellungen, UnlesbarerDatensatzLaesstSichReparieren) {
    test::Ablage a;
    // Valid JSON with a word where the limit needs a number, so the read succeeds and the parsing
    // fails.
    a.sql("INSERT INTO meta VALUES('einstellungen','{\"tageslimit\":\"viele\"}')");
    EXPECT_FALSE(mitarbeiter_einstellungen_laden(a.db));  // the loader stays strict
    Einstellungen e;
    e.proaktiv = false;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), e));
    // Loading again proves that the record was replaced and not merely tolerated.
    auto gelesen = mitarbeiter_einstellungen_laden(a.db);
    ASSERT_TRUE(gelesen) << gelesen.error();
    EXPECT_FALSE(gelesen->proaktiv);
}

// A stored persona that equals the default except for the name in its first sentence is loaded as
// the current default. The match is exact: one added space makes it the user's own text, which
// stays as it is.
TEST(Einstellungen, EhemaligeStandardpersoenlichkeit) {
    test::Ablage a;
    std::string alt(kStandardPersoenlichkeit);
    // Position and length count bytes, so the "ß" takes two; using `size()` of the same literal
    // keeps them in step.
    alt.replace(0, std::string("Ich heiße Kel.").size(), "Ich heiße Kelvo.");
    Einstellungen e;
    e.persoenlichkeit = alt;
    ASSERT_TRUE(meta_schreiben(a.db, "einstellungen", core::json::to_json(e)));
    EXPECT_EQ(mitarbeiter_einstellungen_laden(a.db)->persoenlichkeit, kStandardPersoenlichkeit);
    e.persoenlichkeit = alt + " ";
    ASSERT_TRUE(meta_schreiben(a.db, "einstellungen", core::json::to_json(e)));
    EXPECT_EQ(mitarbeiter_einstellungen_laden(a.db)->persoenlichkeit, alt + " ");
}

// A window stored before Kel's minimum was checked runs as that minimum; the memory page is told
// both figures.
TEST(Einstellungen, KleinesGespeichertesFensterGiltAlsMindestfenster) {
    test::Ablage a;
    Einstellungen e;
    // The save would refuse this window, so the record is written directly.
    e.kontext = {16384, 1024, 70, 4, 1000};
    ASSERT_TRUE(meta_schreiben(a.db, "einstellungen", core::json::to_json(e)));
    const auto n = kel_mindestfenster(e.persoenlichkeit);
    EXPECT_EQ(mitarbeiter_einstellungen_laden(a.db)->kontext.fensterToken, n);
    // This loader leaves the figure alone, which lets the memory page show what was stored.
    EXPECT_EQ(gespeicherte_einstellungen_laden(a.db)->kontext.fensterToken, 16384u);
    auto stand = gedaechtnis_stand(a.db, 1);
    ASSERT_TRUE(stand) << stand.error();
    EXPECT_EQ((*stand)["fenster"], nlohmann::json({{"gespeichert", 16384}, {"mindestens", n}}));
    EXPECT_EQ((*stand)["einstellungen"]["fensterToken"], n);
    e.kontext.fensterToken = n;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), e));
    // Once the stored window reaches the minimum there is no difference to report, and the field
    // is null.
    EXPECT_EQ((*gedaechtnis_stand(a.db, 1))["fenster"]["gespeichert"], nullptr);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
