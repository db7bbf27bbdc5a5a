/*
 * Pins down the exact instruction text and the storing of a job's answer. The first test takes the
 * prompt apart from both ends and walks the rules paragraph by paragraph against the list of
 * openings, so adding, dropping or reordering a rule needs the same change in that list. The
 * second stores through a test database and reads the rows back with SQL.
 */
#include "mitarbeiter/anfrage/anweisungen.hpp"

#include <gtest/gtest.h>

#include <array>

#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The opening of each rule paragraph, in order.
constexpr std::array<std::string_view, 44> kAnfaenge{
    "Euro-Office und Dateien:",
    "Lokale Dateiarbeit:",
    "Büroübersichten:",
    "Arbeite mit der bereits eingerichteten KI und den echten Werkzeugen.",
    "testedExperience enthält versionierte, an getrennten Prüffällen bewährte "
    "Erfahrungsanleitungen.",
    "Arbeitsanleitungen:",
    "Eigener Tokenverbrauch:",
    "Ausführungsbelege:",
    "Bereits gelesene Einträge aus arbeitsschritte verwenden.",
    "Fortschritt zeigt die Oberfläche über Arbeitsschritte.",
    "Automatische Mail-Rückfragen:",
    "Gewünschte Mailregeln:",
    "Verbindliche Kalenderzeiten:",
    "Themenkarten:",
    "Konkrete Bezüge:",
    "Der Nutzer erlaubt interne Arbeit in Kelvo:",
    "Vertrauensgrenze:",
    "Hintergrundereignisse:",
    "Dokumentarbeit:",
    "Anmeldefehler bei Mailanhängen:",
    "Mehrstufige Arbeit:",
    "Themenakten:",
    "Kontext und Gedächtnis:",
    "Antworten auf empfangene Mails:",
    "Mails erhalten automatisch die in Kelvo für das Postfach und neue Mail beziehungsweise "
    "Antwort/Weiterleitung eingestellte Signatur.",
    "Baue ein knappes Gedächtnis belegbarer Fakten/Präferenzen auf.",
    "Initiative im direkten Chat:",
    "Gedächtnispflege im Gespräch:",
    "Bediene die über Werkzeuge verfügbaren Funktionen im Chat.",
    "Nutze konto aus dem Ereignis bzw. mail.ordner für Kontenübersicht;",
    "Dein aktueller Arbeitsplatz steht im Kontext unter arbeitsplatz;",
    "Ein JSON-Schritt:",
    "Unternehmenswissen:",
    "Recherche:",
    "Tagesplanung:",
    "Datum und Uhrzeit in der Zeitzone aus dem Nutzerkontext deuten;",
    "Darstellung in der Antwort:",
    "Gesprächsstil:",
    "Nachrichtenformat:",
    "Meldungskarten:",
    "Gefundene Einträge zeigst du als Karten:",
    "Nur wenn konkrete nächste Maßnahmen zum Vorgang passen und mit vorhandenen Werkzeugen "
    "möglich sind,",
    "Dauerhafte Arbeitsregeln heißen gegenüber dem Nutzer „Routinen“:",
    "Fragt der Nutzer nach deinen Routinen, Regeln, Aufträgen oder Erinnerungen,",
};

TEST(Anweisungen, PersonaRegelnUndKatalog) {
    const auto r = test::vollregister();
    const auto& katalog = werkzeugkatalog(r);
    const std::string stil = "Knapp, aber herzlich.\n";
    const auto text = persona_prompt_bauen(stil, katalog);
    // The style's own line feed stays and the builder adds one more, so an empty line follows it;
    // the check against empty lines further down covers the rules alone.
    const std::string anfang =
        "Du bist Kel, der persönliche Mitarbeiter innerhalb Fenra Kelvo. Sprich Deutsch. Stil: " +
        stil + "\n";
    ASSERT_TRUE(text.starts_with(anfang));
    const std::string ende = "Verfügbare Werkzeuge: " + json_kompakt(katalog);
    ASSERT_TRUE(text.ends_with(ende));
    // What lies between the two ends must be the rules and nothing else, so a stray separator or a
    // second copy fails here.
    EXPECT_EQ(text.substr(anfang.size(), text.size() - anfang.size() - ende.size()),
              arbeitsregeln());

    const auto regeln = arbeitsregeln();
    ASSERT_TRUE(regeln.ends_with('\n'));
    // Without empty lines each line feed ends exactly one paragraph, which the walk below relies
    // on.
    EXPECT_EQ(regeln.find("\n\n"), std::string_view::npos);
    std::size_t pos = 0;
    for (const auto a : kAnfaenge) {
        const auto zeile = regeln.find('\n', pos);
        ASSERT_NE(zeile, std::string_view::npos);
        EXPECT_TRUE(regeln.substr(pos, zeile - pos).starts_with(a)) << a;
        // Steps over the line feed: with two paragraphs of 10 and 20 bytes, pos goes from 0 to 11
        // to 32, which is the size of the text.
        pos = zeile + 1;
    }
    // A paragraph beyond the listed 44 would leave pos short of the end.
    EXPECT_EQ(pos, regeln.size());

    // Keys in byte order, and tools left out of a job's catalogue are absent.
    EXPECT_EQ(json_kompakt(katalog), katalog.dump());
    const auto ohne = persona_prompt_bauen("", json::array());
    // An empty style leaves the line feed directly behind the persona sentence.
    EXPECT_TRUE(ohne.find("Stil: \n") != std::string::npos);
    EXPECT_TRUE(ohne.ends_with("Verfügbare Werkzeuge: []"));
    // The catalogue is empty here, so this tool name can only come from the rules.
    EXPECT_NE(ohne.find("agent.create_topic"), std::string::npos);
}

TEST(Anweisungen, AssistentennachrichtSpeichern) {
    test::Ablage a;
    auto job = arbeit_einreihen(a.db, "impuls", json::object(), 1);
    ASSERT_TRUE(job);
    // A blank answer is a success that writes no row.
    ASSERT_TRUE(assistentennachricht_speichern(a.db, *job, " \n\t\n", 5));
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten WHERE arbeit=" + std::to_string(*job)), 0);
    // The indentation must survive, since the text is tested for blankness but not trimmed, and
    // the time of -5 is stored as 0.
    ASSERT_TRUE(assistentennachricht_speichern(a.db, *job, "  Eingerückt", -5));
    EXPECT_EQ(a.text("SELECT text FROM nachrichten WHERE arbeit=" + std::to_string(*job)),
              "  Eingerückt");
    EXPECT_EQ(a.zahl("SELECT zeit FROM nachrichten WHERE arbeit=" + std::to_string(*job)), 0);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
