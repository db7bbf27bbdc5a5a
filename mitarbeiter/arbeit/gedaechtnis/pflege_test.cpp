// Care settings and care state of memories over the connections, in a real mitarbeiter.db.

#include <gtest/gtest.h>

#include "mitarbeiter/arbeit/gedaechtnis/gedaechtnis_testhilfen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using namespace gedaechtnis_test;

// A connection of the data directory as `anbindungen_speichern` writes it.
app::Konfiguration anbindungen() {
    app::Konfiguration konf;
    // The two connections differ in nothing but their identifier. Their order matters: the
    // reference test reaches "crm" as verbindungen[0] and "alt" as verbindungen[1].
    for (const char* kennung : {"crm", "alt"}) {
        app::Verbindung vb{.kennung = kennung,
                           .name = "CRM",
                           .art = app::Art::crm,
                           .basisUrl = "https://crm.example/",
                           .aktiv = true};
        app::Werkzeug lesen;
        lesen.kennung = "kunde";
        lesen.aktiv = true;
        lesen.wirkung = app::Wirkung::lesen;
        lesen.beschreibung = "Liest einen Kunden";
        // The schema is closed and wants "id" as a string, so {"id":"42"} fits, while
        // {"id":"42","mehr":1} is refused for its second member.
        lesen.schema = json::parse(
            R"({"type":"object","properties":{"id":{"type":"string"}},"additionalProperties":false})");
        // Unlike for the tool above, wirkung stays at its default here; a reference to this tool
        // is expected to fail with kNurLesend.
        app::Werkzeug schreiben;
        schreiben.kennung = "anlegen";
        schreiben.aktiv = true;
        schreiben.beschreibung = "Legt einen Kunden an";
        vb.werkzeuge = {lesen, schreiben};
        konf.verbindungen.push_back(vb);
    }
    return konf;
}

// Passes the check as it stands, so a test can spoil a single field and know what caused the
// refusal. The fields hang together: kennung "42" must also be the value that kennungArgument
// "/id" finds in argumente, otherwise the check answers kReferenzKennungen.
app::Fachreferenz referenz(std::string anbindung, std::string werkzeug = "kunde") {
    return app::Fachreferenz{.anbindung = std::move(anbindung),
                             .werkzeug = std::move(werkzeug),
                             .objekttyp = "Kunde",
                             .kennung = "42",
                             .argumente = json{{"id", "42"}},
                             .kennungArgument = "/id",
                             .kennungPfad = "/id",
                             .wertPfad = "/stufe",
                             .erwarteterWert = "Gold"};
}

TEST(Pflege, VollstaendigkeitDerReferenz) {
    struct Wert {
        json wert;
        bool passt;
    };
    // Of these values, the integer 42 and the string "42" match. The floating-point 42.0 does not,
    // though it is numerically equal, and an array is not unwrapped to reach the matching string
    // inside it.
    const Wert werte[] = {{42, true},    {"42", true},
                          {42.0, false}, {json::array({"42"}), false},
                          {true, false}, {nullptr, false}};
    for (const auto& w : werte)
        EXPECT_EQ(k::wert_passt_zu_kennung(&w.wert, "42"), w.passt) << w.wert;
    // A null pointer means that there is no value at all, whereas the JSON null in the table is a
    // value that exists. Neither may match.
    EXPECT_FALSE(k::wert_passt_zu_kennung(nullptr, "42"));

    // "ü" takes two bytes in UTF-8, so this string has 200 characters but 400 bytes. It has to
    // pass as an identifier, which a limit of 200 counted in bytes would prevent.
    std::string ue200;
    for (int i = 0; i < 200; ++i) ue200 += "ü";
    auto lang = referenz("crm");
    lang.kennung = ue200;
    lang.argumente = json{{"id", ue200}};
    EXPECT_TRUE(k::fachreferenz_pruefen(lang));
    auto mandant = referenz("crm");
    // Cutting at an even byte offset keeps the last "ü" whole, so the refusal comes from the
    // length and not from broken UTF-8.
    mandant.mandant = ue200.substr(0, 202);  // 101 characters, 202 bytes
    EXPECT_EQ(k::fachreferenz_pruefen(mandant).error().text, k::kReferenzInhalt);
    // A mandant on its own is not enough: while no argument carries it, the check answers
    // kReferenzKennungen. It passes once argumente holds "m", mandantArgument "/m" points to it
    // and mandantPfad is set.
    mandant.mandant = "m";
    EXPECT_EQ(k::fachreferenz_pruefen(mandant).error().text, k::kReferenzKennungen);
    mandant.argumente["m"] = "m";
    mandant.mandantArgument = "/m";
    mandant.mandantPfad = "/mandant";
    EXPECT_TRUE(k::fachreferenz_pruefen(mandant));
    auto leer = referenz("crm");
    // An empty string is a value that can be expected of a field; null is no expectation and
    // counts as missing content.
    leer.erwarteterWert = "";
    EXPECT_TRUE(k::fachreferenz_pruefen(leer));
    leer.erwarteterWert = nullptr;
    EXPECT_EQ(k::fachreferenz_pruefen(leer).error().text, k::kReferenzInhalt);

    // The setting read from the page: missing and null expiry and reference are the same.
    for (const char* text :
         {R"({"wichtig":false,"intervallTage":30})",
          R"({"wichtig":false,"intervallTage":30,"gueltigBis":null,"referenz":null})"}) {
        auto e = core::json::from_json<k::PflegeEinstellung>(text);
        ASSERT_TRUE(e) << text;
        EXPECT_FALSE(e->gueltigBis || e->referenz);
    }
    // 4294967296 is 2^32, one more than a 32-bit unsigned integer holds, so it must be refused and
    // not wrap to 0. 1.7e12 is a whole number but written as a floating-point one, and the unknown
    // member "mehr" fails the whole text instead of being ignored.
    for (const char* text : {R"({"wichtig":false,"intervallTage":-1})",
                             R"({"wichtig":false,"intervallTage":4294967296})",
                             R"({"wichtig":false,"intervallTage":30,"gueltigBis":1.7e12})",
                             R"({"wichtig":false,"intervallTage":30,"mehr":1})"})
        EXPECT_FALSE(core::json::from_json<k::PflegeEinstellung>(text)) << text;
}

TEST(Pflege, EinstellungUndZustand) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m = nutzer(a, "Kunde 42 ist Gold.");
    ASSERT_TRUE(
        analysieren(a, m, {thema("Budget")}, {fakt("kunde/stufe", "Gold", "Kunde 42 ist Gold")}));
    // No care row exists yet, so the state consists of defaults: 30 days, unchecked, checked
    // version 0. The numbers after the connection are memory, version and current time.
    auto stand = *k::pflegestand_ermitteln(v, 1, 1, 1000, std::nullopt);
    EXPECT_EQ(stand, json::parse(R"({"wichtig":false,"gueltigBis":null,"intervallTage":30,)"
                                 R"("referenz":null,"geprueftAm":null,"gepruefteVersion":0,)"
                                 R"("pruefstatus":"ungeprueft","hinweis":"","zustand":"aus_chat",)"
                                 R"("erneutPruefen":false})"));

    struct Bereich {
        std::uint32_t tage;
        std::optional<std::int64_t> bis;
        bool gespeichert;
    };
    // Both ranges include their limits: 1 and 3650 days are stored, 0 and 3651 are not; an expiry
    // of 0 or kGueltigBisGrenze is stored, -1 or one above the limit is not.
    const Bereich bereiche[] = {{0, {}, false},  {3651, {}, false},
                                {1, {}, true},   {3650, {}, true},
                                {30, -1, false}, {30, k::kGueltigBisGrenze + 1, false},
                                {30, 0, true},   {30, k::kGueltigBisGrenze, true}};
    for (const auto& b : bereiche) {
        auto r = k::pflege_einstellen(v, 1, 1, {.gueltigBis = b.bis, .intervallTage = b.tage},
                                      a.ordner.pfad());
        EXPECT_EQ(r.has_value(), b.gespeichert) << b.tage;
        if (!r) {
            EXPECT_EQ(r.error().text, k::kPflegeBereichUngueltig);
        } else {
            EXPECT_EQ(a.zahl("SELECT intervall FROM gedaechtnis_pflege"), b.tage);
        }
    }
    ASSERT_TRUE(
        k::pflege_einstellen(v, 1, 1, {.gueltigBis = 5000, .intervallTage = 30}, a.ordner.pfad()));
    // The expiry is the first moment at which the statement no longer holds: with 5000, the time
    // 4999 still gives "aus_chat" and 5000 itself gives "abgelaufen".
    EXPECT_EQ((*k::pflegestand_ermitteln(v, 1, 1, 4999, std::nullopt))["zustand"], "aus_chat");
    stand = *k::pflegestand_ermitteln(v, 1, 1, 5000, std::nullopt);
    EXPECT_EQ(stand["zustand"], "abgelaufen");
    EXPECT_EQ(stand["erneutPruefen"], true);
    EXPECT_EQ(k::pflege_einstellen(v, 1, 9, {}, a.ordner.pfad()).error().text, k::kErinnerungFremd);
    // Memory 9 does not exist either way, but the entry in gedaechtnis_entfernt changes the
    // answer, so a removed memory can be told from one that was never there.
    a.sql("INSERT INTO gedaechtnis_entfernt VALUES('erinnerung',9)");
    EXPECT_EQ(k::pflege_einstellen(v, 1, 9, {}, a.ordner.pfad()).error().text,
              k::kErinnerungBereinigt);
    json ohne = json::parse(R"([{"aktuell":1}])");
    EXPECT_EQ(k::erinnerung_pflegestand(v, ohne).error().text, k::kErinnerungOhneKennung);
}

// The list reads care and order with the statements: every member of a stored care row and
// order arrives in both statements of an entry, the contested one as a counter-claim.
TEST(Pflege, ListeTraegtGespeichertePflegeUndEinordnung) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m1 = nutzer(a, "Budget 100.");
    ASSERT_TRUE(analysieren(a, m1, {thema("Budget")}, {fakt("budget", "100", "Budget 100")}));
    // The same key with another value becomes version 2 of memory 1 and contests the first
    // statement instead of replacing it, so aktuell stays 1.
    const auto m2 = nutzer(a, "Budget 200.");
    ASSERT_TRUE(analysieren(a, m2, {thema("Budget")}, {fakt("budget", "200", "Budget 200")}));
    // The list takes no time from its caller, so the expiry is set as far out as allowed; one
    // already reached would turn the expected "aus_chat" into "abgelaufen".
    ASSERT_TRUE(k::pflege_einstellen(
        v, 1, 1, {.wichtig = true, .gueltigBis = k::kGueltigBisGrenze, .intervallTage = 7},
        a.ordner.pfad()));
    // The result of a check is not among the settings that pflege_einstellen takes, so it is
    // written straight into the row. The values differ from the defaults, so a column that the
    // list leaves out shows up as a mismatch.
    a.sql(
        "UPDATE gedaechtnis_pflege SET hinweis='Quelle still', status='abweichend', version=1, "
        "geprueft=1234;"
        "UPDATE gedaechtnis_ordnung SET art='entscheidung', zustand='erledigt'");
    const auto liste = *k::erinnerungen_des_themas(v, 1);
    ASSERT_EQ(liste.size(), 2u);
    // Without a stored reference, the "abweichend" of the row appears in pruefstatus but leaves
    // zustand at "aus_chat".
    const json pflege = {{"wichtig", true},
                         {"gueltigBis", k::kGueltigBisGrenze},
                         {"intervallTage", 7},
                         {"referenz", nullptr},
                         {"geprueftAm", 1234},
                         {"gepruefteVersion", 1},
                         {"pruefstatus", "abweichend"},
                         {"hinweis", "Quelle still"},
                         {"zustand", "aus_chat"},
                         {"erneutPruefen", false}};
    // Care belongs to the memory, not to the single statement, so version 2 carries the same row,
    // even the check of version 1. Only the two derived members differ, because a contested
    // statement has to be checked again.
    auto gegen = pflege;
    gegen["zustand"] = "gegenbehauptung";
    gegen["erneutPruefen"] = true;
    const json einordnung = {
        {"art", "entscheidung"},
        {"zustand", "erledigt"},
        {"hinweis",
         "Belegte Entscheidung. Gültigkeit, Begründung und offene Gegenbehauptungen "
         "beachten."}};
    const auto erwartet = [&](std::int64_t version, std::int64_t nummer, std::string_view text,
                              std::int64_t beleg, std::string_view zitat, const json& stand,
                              std::string_view hinweis) {
        return json{{"erinnerung", 1},
                    {"schluessel", "budget"},
                    {"thema", "Budget"},
                    {"aktuell", 1},
                    {"version", version},
                    {"nummer", nummer},
                    {"text", text},
                    {"beleg", beleg},
                    {"zitat", zitat},
                    {"quelle", "KI-Ableitung: mock"},
                    {"widerspruch", true},
                    {"faden", 1},
                    {"hinweis", hinweis},
                    {"pflege", stand},
                    {"einordnung", einordnung}};
    };
    // The time stems from the test run, so it is checked for its type and then removed from a copy
    // before the comparison.
    auto ohne_zeit = liste;
    for (auto& e : ohne_zeit) {
        EXPECT_TRUE(e["zeit"].is_number_integer());
        e.erase("zeit");
    }
    EXPECT_EQ(ohne_zeit[0], erwartet(2, 2, "200", m2, "Budget 200", gegen, k::kErneutPruefen));
    EXPECT_EQ(ohne_zeit[1], erwartet(1, 1, "100", m1, "Budget 100", pflege, k::kAbgeleitet));
    EXPECT_EQ(liste[1]["pflege"], *k::pflegestand_ermitteln(v, 1, 1, 2000, std::nullopt));
}

TEST(Pflege, ReferenzAufEineAnbindung) {
    Ablage a;
    auto& v = a.db.verbindung;
    const auto m = nutzer(a, "Kunde 42 ist Gold.");
    ASSERT_TRUE(
        analysieren(a, m, {thema("Budget")}, {fakt("kunde/stufe", "Gold", "Kunde 42 ist Gold")}));
    auto konf = anbindungen();
    konf.verbindungen[1].aktiv = false;  // switched off: stored, but never confirmed
    {
        // Has to come before the first pflege_einstellen, which is given this directory to look
        // the connection up; otherwise "crm" would be answered like the unknown "neu".
        auto gespeichert = app::anbindungen_speichern(a.ordner.pfad(), konf);
        ASSERT_TRUE(gespeichert) << gespeichert.error();
    }

    const auto mit = [](app::Fachreferenz r) {
        return k::PflegeEinstellung{.intervallTage = 30, .referenz = std::move(r)};
    };
    // Each reference gets one defect, so that each error text belongs to one rule: "43" differs
    // from kennung "42", an objekttyp of one space counts as empty, and "stufe" lacks the leading
    // slash of a JSON pointer.
    auto ohne_kennung = referenz("crm");
    ohne_kennung.argumente = json{{"id", "43"}};
    auto ohne_system = referenz("crm");
    ohne_system.objekttyp = " ";
    auto pfad = referenz("crm");
    pfad.wertPfad = "stufe";
    auto argumente = referenz("crm");
    // The identifiers agree here; what fails is the closed schema of the tool, which has no member
    // "mehr". The test fixes the refusal, not its text.
    argumente.argumente = json{{"id", "42"}, {"mehr", 1}};
    argumente.kennungArgument = "/id";
    struct Fall {
        app::Fachreferenz r;
        std::string_view fehler;
    };
    const Fall faelle[] = {
        {referenz("neu"), k::kAnbindungFehlt},
        {referenz("crm", "fehlt"), k::kLesewerkzeugFehlt},
        {referenz("crm", "anlegen"), k::kNurLesend},
        {ohne_kennung, k::kReferenzKennungen},
        {ohne_system, k::kReferenzInhalt},
        {pfad, k::kReferenzPfade},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(k::pflege_einstellen(v, 1, 1, mit(f.r), a.ordner.pfad()).error().text, f.fehler);
    EXPECT_FALSE(k::pflege_einstellen(v, 1, 1, mit(argumente), a.ordner.pfad()));
    // Seven refusals have gone before, and none may leave a row behind.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM gedaechtnis_pflege"), 0);

    ASSERT_TRUE(k::pflege_einstellen(v, 1, 1, mit(referenz("crm")), a.ordner.pfad()));
    auto liste = *k::erinnerungen_des_themas(v, 1);
    // A newly stored reference is unchecked and therefore due. The care hint stays empty because
    // the connection is unchanged; the request to check stands in the hint of the entry itself.
    EXPECT_EQ(liste[0]["pflege"]["zustand"], "pruefen");
    EXPECT_EQ(liste[0]["pflege"]["hinweis"], "");
    EXPECT_EQ(liste[0]["pflege"]["referenz"], app::fachreferenz_als_json(referenz("crm")));
    EXPECT_EQ(liste[0]["hinweis"], k::kErneutPruefen);
    // A confirmation of the current version holds until the interval runs out.
    a.sql("UPDATE gedaechtnis_pflege SET status='bestaetigt',version=1,geprueft=1000");
    const auto zustand = [&](std::int64_t jetzt) {
        return (
            *k::pflegestand_ermitteln(v, 1, 1, jetzt, k::anbindungen_des_speichers(v)))["zustand"];
    };
    // Thirty days are 2,592,000,000 ms. Checked at 1000, the confirmation holds up to
    // 2,592,000,999 and ends at 2,592,001,000. The product does not fit a 32-bit int, hence the LL
    // suffix.
    EXPECT_EQ(zustand(1000 + 30 * 86'400'000LL - 1), "feld_bestaetigt");
    EXPECT_EQ(zustand(1000 + 30 * 86'400'000LL), "pruefen");
    // The time 2000 lies well within the interval, but the confirmation was given for version 1
    // and does not cover version 2.
    EXPECT_EQ(
        (*k::pflegestand_ermitteln(v, 1, 2, 2000, k::anbindungen_des_speichers(v)))["zustand"],
        "pruefen");
    // The connection changed after the reference was stored.
    konf.verbindungen[0].name = "CRM neu";
    // A new display name is enough: the row still says "bestaetigt" and the interval still runs,
    // yet the state falls back to "pruefen".
    ASSERT_TRUE(app::anbindungen_speichern(a.ordner.pfad(), konf));
    auto nachher = *k::pflegestand_ermitteln(v, 1, 1, 2000, k::anbindungen_des_speichers(v));
    EXPECT_EQ(nachher["zustand"], "pruefen");
    EXPECT_EQ(nachher["hinweis"], k::kAnbindungGeaendert);

    // Storing a reference to the switched-off connection succeeds, and it drops the earlier
    // confirmation: status goes from "bestaetigt" back to "ungeprueft".
    ASSERT_TRUE(k::pflege_einstellen(v, 1, 1, mit(referenz("alt")), a.ordner.pfad()));
    EXPECT_EQ(a.text("SELECT status FROM gedaechtnis_pflege"), "ungeprueft");
    // Confirmed by hand, so that the "pruefen" expected next comes from the connection and not
    // from a missing check.
    a.sql("UPDATE gedaechtnis_pflege SET status='bestaetigt',version=1,geprueft=1000");
    nachher = *k::pflegestand_ermitteln(v, 1, 1, 2000, k::anbindungen_des_speichers(v));
    EXPECT_EQ(nachher["zustand"], "pruefen");
    EXPECT_EQ(nachher["hinweis"], k::kAnbindungGeaendert);
    // A stored text that no longer reads counts as no reference.
    a.sql("UPDATE gedaechtnis_pflege SET referenz='{}'");
    // The row still says "bestaetigt", but without a readable reference that confirmation counts
    // for nothing.
    EXPECT_EQ((*k::pflegestand_ermitteln(v, 1, 1, 2000, std::nullopt))["zustand"], "aus_chat");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
