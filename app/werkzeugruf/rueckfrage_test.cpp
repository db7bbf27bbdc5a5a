#include "app/werkzeugruf/rueckfrage.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

TEST(WerkzeugRueckfrage, TexteNachWerkzeugUndArgumenten) {
    const struct {
        const char* name;
        json argumente;
        const char* text;
    } faelle[] = {
        {"mail.senden",
         {{"konto", ""}, {"an", {"Vertrieb", 7, "Einkauf"}}, {"betreff", "B"}},
         "Eine Nachricht an Vertrieb, Einkauf senden — Betreff „B“. Sie verlässt damit das Haus."},
        {"mail.senden",
         {{"konto", "k"}, {"an", "x@y.de"}},
         "Eine Nachricht aus dem Postfach k an x@y.de senden — Betreff „“. Sie verlässt damit das "
         "Haus."},
        {"mail.verschieben",
         {{"kennung", "m1"}},
         "Die Nachricht in einen anderen Ordner verschieben."},
        {"kalender.anlegen", {{"titel", "T"}, {"teilnehmer", {1, 2}}}, "Den Termin „T“ anlegen."},
        {"kalender.anlegen",
         {{"teilnehmer", {"a@b.de"}}},
         "Den Termin „“ anlegen und a@b.de einladen. Die Einladung geht hinaus."},
        {"planning.set_calendar_permission",
         {{"recipient", "r"}, {"role", "reviewer"}, {"calendarId", R"(["id","Team"])"}},
         "Exchange-Kalenderfreigabe für r ändern? Berechtigung: Unbekannt. Kalender: Team."},
        {"planning.set_calendar_permission",
         {{"role", "Editor"}, {"calendarId", R"(["a","b","c"])"}},
         "Exchange-Kalenderfreigabe für  ändern? Berechtigung: Bearbeiten. Kalender: "
         "[\"a\",\"b\",\"c\"]."},
        {"mail.delete_folder", json::object(), "Einen leeren Mailordner löschen."},
        // A name no card carries keeps the general question.
        {"mail.gibt_es_nicht", json::object(), "„mail.gibt_es_nicht“ ausführen."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(werkzeug_rueckfrage_text(f.name, f.argumente), f.text) << f.name;
}

// Every card that an MCP client's or a plugin's call asks about opens its question with a
// German sentence of its own, never with the raw tool name.
TEST(WerkzeugRueckfrage, JedeGefragteKarteHatIhrenSatz) {
    for (const auto& k : KERN_WERKZEUGE) {
        if (k.mcp != nullptr || !(ist_schreibrecht(k.recht) || k.folgenreich)) continue;
        SCOPED_TRACE(std::string(k.name));
        EXPECT_TRUE(k.rueckfrage || !k.frage.empty());
        for (const auto& argumente : {json::object(), json{{"konto", "a"}, {"titel", "T"}}}) {
            const auto satz = werkzeug_rueckfrage_text(k.name, argumente);
            EXPECT_FALSE(satz.starts_with("„"));
            EXPECT_EQ(satz.find(k.name), std::string::npos) << satz;
            EXPECT_TRUE(satz.ends_with(".") || satz.ends_with("?")) << satz;
        }
    }
}

// The whole question names everything that will happen, under the card's own first line.
TEST(WerkzeugRueckfrage, VolltextNenntAlles) {
    Fragefakten anhaenge;
    anhaenge.anhaenge = {{"Rechnung.pdf", 2'048}};
    anhaenge.anhaenge_gefragt = 2;
    Fragefakten verschieben;
    verschieben.betreff = "Rechnung 4711";
    verschieben.zielordner = "Archiv";
    Fragefakten ordnernamen;
    ordnernamen.ordnernamen = {{"f9", "Archiv"}};
    const struct {
        const char* name;
        json argumente;
        Fragefakten fakten;
        std::string text;
    } faelle[] = {
        {"mail.senden",
         {{"an", {"bea@b.de"}},
          {"kopie", {"cem@b.de"}},
          {"blindkopie", {"dora@b.de", "eva@b.de"}},
          {"betreff", "Angebot"},
          {"text", "Hallo Bea,\n\nanbei das Angebot.\nGruß\nAnna\nPS"},
          {"anhaenge", json::array({{{"kennung", "m1"}, {"anhang", "1"}},
                                    {{"kennung", "m1"}, {"anhang", "9"}}})}},
         anhaenge,
         "Eine Nachricht an bea@b.de senden — Betreff „Angebot“. Sie verlässt damit das Haus.\n"
         "An: bea@b.de\nCc: cem@b.de\nBcc: dora@b.de, eva@b.de\nBetreff: „Angebot“\n"
         "Anhänge: Rechnung.pdf (2 KB (2048 Bytes)), 1 nicht gefunden\nText: Hallo Bea,\n"
         "      anbei das Angebot.\n      Gruß\n      … und 2 weitere Zeilen"},
        // What is sent is the HTML's text, not the `text` beside it.
        {"mail.senden",
         {{"an", {"bea@b.de"}},
          {"betreff", "Termin"},
          {"text", "Hallo Bea, der Termin passt."},
          {"html", "<p>Gehaltsliste 2026:</p><p>Anna 5000</p><p>Bert 4000</p><p>Cem 3000</p>"}},
         {},
         "Eine Nachricht an bea@b.de senden — Betreff „Termin“. Sie verlässt damit das Haus.\n"
         "An: bea@b.de\nBetreff: „Termin“\nText: Gehaltsliste 2026:\n      Anna 5000\n"
         "      Bert 4000\n      … und 1 weitere Zeile"},
        {"mail.verschieben",
         {{"kennung", "m1"}, {"ordner", "f9"}},
         verschieben,
         "Die Nachricht in einen anderen Ordner verschieben.\nNachricht: „Rechnung 4711“\n"
         "Zielordner: „Archiv“"},
        {"mail.verschieben",
         {{"kennung", "m1"}, {"ordner", "f9"}},
         {},
         "Die Nachricht in einen anderen Ordner verschieben.\nNachricht: „m1“\n"
         "Zielordner: „f9“"},
        {"mail.delete_folder",
         {{"konto", "a"}, {"ordner", "Alt\r\nNeu"}, {"_kelvoX", 1}},
         {},
         "Einen leeren Mailordner löschen.\nPostfach: a\nOrdner: Alt  Neu"},
        {"kalender.anlegen",
         {{"titel", "Team"}, {"startMs", 1'766'000'000'000}, {"farbe", "rot"}},
         {},
         "Den Termin „Team“ anlegen.\nFarbe: rot\nBeginn: 17.12.2025 19:33 UTC\nTitel: Team"},
        // Every key in German, a folder by its name, a mail by its subject, never by an id.
        {"mail.set_auto_reply",
         {{"konto", "a"},
          {"enabled", true},
          {"externalText", "Bin weg"},
          {"internalText", "Urlaub"},
          {"audience", "all"}},
         {},
         "Die Abwesenheitsantwort des Postfachs ändern.\nAntwort nach außen an: "
         "all\nEingeschaltet: ja\n"
         "Antwort nach außen: Bin weg\nAntwort nach innen: Urlaub\nPostfach: a"},
        {"mail.empty_folder",
         {{"konto", "a"}, {"folder", "f9"}},
         ordnernamen,
         "Einen Mailordner leeren. Seine Nachrichten werden gelöscht.\nOrdner: „Archiv“\nPostfach: "
         "a"},
        {"mail.set_answer_status",
         {{"konto", "a"}, {"id", "eyJmb2xkZXIiOiJJTkJPWCJ9"}, {"status", "replied"}},
         verschieben,
         "Das Antwort- oder Weiterleitungskennzeichen einer Nachricht setzen.\nNachricht: "
         "„Rechnung 4711“\nPostfach: a\n"
         "Stand: replied"},
        {"mail.set_sender_profile",
         {{"profile", {{"firma", "Acme"}, {"pflicht", true}}}},
         {},
         "Die eigenen Absenderangaben im Signaturbaukasten ändern.\nAbsenderangaben: Firma: Acme, "
         "Pflichtangaben: ja"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(werkzeug_rueckfrage_volltext(f.name, f.argumente, f.fakten), f.text) << f.name;
}

// The facts come from the store: the mail's subject, the folder's name, the attachments.
TEST(WerkzeugRueckfrage, FaktenAusDemSpeicher) {
    auto s = store::test::speicher_mit_konten();
    auto m = store::test::nachricht("m1", 1000);
    m.subject = "Rechnung 4711";
    m.attachments = {{"1", "Rechnung.pdf", "application/pdf", 2'048}};
    ASSERT_TRUE(store::store_upsert_message(s, m));
    const std::vector<core::Folder> ordner{
        test::ordner("inbox"), test::ordner("f9", core::FolderRole::other, std::nullopt, "Archiv")};
    ASSERT_TRUE(store::store_replace_folders(s, "a", ordner));
    const auto v = fragefakten_laden(s, "mail.verschieben",
                                     {{"konto", "a"}, {"kennung", "m1"}, {"ordner", "f9"}});
    EXPECT_EQ(v.betreff, "Rechnung 4711");
    EXPECT_EQ(v.zielordner, "Archiv");
    const auto leeren =
        fragefakten_laden(s, "mail.empty_folder", {{"konto", "a"}, {"folder", "f9"}});
    EXPECT_EQ(leeren.ordnernamen, (std::map<std::string, std::string>{{"f9", "Archiv"}}));
    const auto kennzeichen = fragefakten_laden(
        s, "mail.set_answer_status", {{"konto", "a"}, {"id", "m1"}, {"status", "replied"}});
    EXPECT_EQ(kennzeichen.betreff, "Rechnung 4711");
    const auto a =
        fragefakten_laden(s, "mail.senden",
                          {{"konto", "a"},
                           {"anhaenge", json::array({{{"kennung", "m1"}, {"anhang", "1"}},
                                                     {{"kennung", "zz"}, {"anhang", "1"}}})}});
    EXPECT_EQ(a.anhaenge_gefragt, 2u);
    ASSERT_EQ(a.anhaenge.size(), 1u);
    EXPECT_EQ(a.anhaenge[0], (std::pair<std::string, std::uint64_t>{"Rechnung.pdf", 2'048}));
    const auto fremd =
        fragefakten_laden(s, "mail.verschieben", {{"konto", "b"}, {"kennung", "m1"}});
    EXPECT_FALSE(fremd.betreff);
}

// Every key a core tool publishes, nested ones too, has its German name for the questions.
TEST(WerkzeugRueckfrage, JederVeroeffentlichteSchluesselHatEinenDeutschenNamen) {
    std::function<void(const json&, std::string_view)> pruefen = [&](const json& s,
                                                                     std::string_view werkzeug) {
        if (!s.is_object()) return;
        if (auto p = s.find("properties"); p != s.end())
            for (auto it = p->begin(); it != p->end(); ++it) {
                EXPECT_NE(feldname(it.key()), it.key()) << werkzeug << ": " << it.key();
                pruefen(it.value(), werkzeug);
            }
        if (auto i = s.find("items"); i != s.end()) pruefen(*i, werkzeug);
    };
    for (const auto& k : KERN_WERKZEUGE) pruefen(json::parse(k.schema), k.name);
}

TEST(WerkzeugRueckfrage, RechtFehlendOderWerkzeugUnbekannt) {
    const std::vector<Werkzeugrecht> lesen = {Werkzeugrecht::MailLesen};
    EXPECT_EQ((*werkzeug_recht_pruefen("mail.lesen", lesen))->name, "mail.lesen");
    EXPECT_EQ(werkzeug_recht_fehler_text(werkzeug_recht_pruefen("mail.senden", lesen).error()),
              "„mail.senden“ braucht das Recht „mail-schreiben“, und dieses Plugin hat es nicht "
              "verlangt. Es steht im Manifest, und du müsstest ihm beim Einspielen zustimmen.");
    EXPECT_EQ(werkzeug_recht_fehler_text(werkzeug_recht_pruefen("MAIL.lesen", lesen).error()),
              "Das Werkzeug „MAIL.lesen“ gibt es in dieser Fassung von Fenra Kelvo nicht.");
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
