// The internet research's rules on a real mitarbeiter.db: the two tool
// definitions, the argument checks, the gate before every call and the
// user's answer to its question.

#include "mitarbeiter/internet/internet.hpp"

#include <gtest/gtest.h>

#include "app/anbindungen/katalog.hpp"
#include "app/internet/oeffentlich.hpp"
#include "core/sha256.hpp"
#include "mitarbeiter/internet/testdata/test_internet.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::Ablage;
using test::Antwort;
using test::kStand;
using test::T;
using test::Tor;

// A null pointer means the provider works but no connection is set up. A provider that itself
// fails is a different case and gets its own lambda further down.
Modellgeber fest(std::shared_ptr<const agent::KiVerbindung> v) {
    return [v]() -> Ergebnis<std::shared_ptr<const agent::KiVerbindung>> { return v; };
}

// The fingerprint a reader can compare with: size, first and last digits.
std::string abdruck(const json& j) {
    // The hash covers the compact JSON text, so a changed word, key or schema limit shows up. The
    // size in front is in bytes and gives a first hint of what changed: "432 …" is a text of 432
    // bytes.
    const auto text = json_kompakt(j);
    const auto h = core::sha256_hex(text);
    return std::to_string(text.size()) + " " + h.substr(0, 8) + "…" + h.substr(h.size() - 6);
}

// The definitions are what the model reads to choose a tool and fill its arguments. Whoever
// changes their wording on purpose has to renew the fingerprints here as well.
TEST(InternetDefinitionen, ByteFuerByte) {
    EXPECT_EQ(abdruck(internet_lesen_definition()), "432 7b01d547…5923c9");
    EXPECT_EQ(abdruck(internet_suchen_definition()), "521 58b4e2de…81c4c7");
    EXPECT_NE(internet_suchen_definition()["beschreibung"].get<std::string>().find(
                  "Kel fragt dann im Chat"),
              std::string::npos);
    EXPECT_NE(
        internet_lesen_definition()["beschreibung"].get<std::string>().find("fragt Kelvo im Chat"),
        std::string::npos);
}

// Two functions share the checks. internet_argumente_pruefen measures the size of a search and
// checks the schema and address of a page; the schema of the search belongs to
// internet_suche_vorbereiten, which is why the second half of the test calls that one.
TEST(InternetArgumente, SchemaUndGroesse) {
    const auto kein_modell = fest(nullptr);
    // In UTF-8 an "ä" takes two bytes. The 1500 characters are thus 3000 bytes, and with the 12
    // bytes around them 3012, over the limit of 3000. A limit counted in characters would let them
    // pass.
    const std::string ae1500 = [] {
        std::string s;
        for (int i = 0; i < 1500; ++i) s += "ä";
        return s;
    }();
    // The cases sit on both sides of each limit. 12 + 2988 is exactly 3000 bytes and passes, 12 +
    // 2989 fails. `{"q":""}` has 8 bytes, so 2993 characters give 3001. The page address has 33
    // characters before the filling, which makes 2048 in all. An empty `url` fits the schema and
    // fails only at the address check.
    struct Fall {
        const char* name;
        std::string werkzeug;
        json argumente;
        std::string erwartet;  // empty: passes
    };
    // `{"frage":""}` is 12 bytes around the text.
    const Fall faelle[] = {
        {"genau 3000 Bytes", "internet.suchen", {{"frage", std::string(2988, 'x')}}, ""},
        {"3001 Bytes",
         "internet.suchen",
         {{"frage", std::string(2989, 'x')}},
         std::string(kSucheZuUmfangreich)},
        {"1500 ä", "internet.suchen", {{"frage", ae1500}}, std::string(kSucheZuUmfangreich)},
        {"Anbindung",
         "anbindung.netz.suche",
         {{"q", std::string(2993, 'x')}},
         std::string(kSucheZuUmfangreich)},
        {"Seite ohne url", "internet.lesen", json::object(),
         "Werkzeugargumente passen nicht zum Schema."},
        {"Seite 2048 Zeichen",
         "internet.lesen",
         {{"url", "https://fakten.kelvo-pruefung.de/" + std::string(2048 - 33, 'a')}},
         ""},
        {"leere url", "internet.lesen", {{"url", ""}}, std::string(app::kUrlUnvollstaendig)},
        {"interne url",
         "internet.lesen",
         {{"url", "http://10.0.0.1/"}},
         std::string(app::kUrlInternesNetz)},
    };
    for (const auto& f : faelle) {
        const auto r = internet_argumente_pruefen(f.werkzeug, f.argumente);
        // Dereferencing `r` in the message is no problem when it is empty, because gtest evaluates
        // the streamed part only after a failed check.
        if (f.erwartet.empty())
            EXPECT_FALSE(r) << f.name << ": " << *r;
        else
            EXPECT_EQ(r.value_or("").substr(0, f.erwartet.size()), f.erwartet) << f.name;
    }
    // The schema of the search: 1 to 500 characters, nothing else.
    const std::pair<json, bool> suchfaelle[] = {
        {{{"frage", std::string(500, 'x')}}, true},  {{{"frage", ae1500.substr(0, 1000)}}, true},
        {{{"frage", std::string(501, 'x')}}, false}, {{{"frage", ""}}, false},
        {{{"frage", "a"}, {"mehr", 1}}, false},
    };
    // No connection is set up, so correct arguments also end in an error, but in the one about the
    // missing connection. That tells both outcomes apart and shows that the schema is checked
    // first. The first 1000 bytes of ae1500 are 500 characters and pass, so this limit counts
    // characters where the size limit counts bytes.
    for (const auto& [a, gut] : suchfaelle) {
        // Preparing changes its argument, and the table entry is constant, so each case works on a
        // copy.
        json kopie = a;
        const auto r = internet_suche_vorbereiten(kein_modell, kopie).value_or("");
        const std::string erwartet =
            gut ? std::string(kKiZuerstVerbinden) : "Werkzeugargumente passen nicht zum Schema.";
        EXPECT_EQ(r.substr(0, erwartet.size()), erwartet) << a.dump();
    }
}

// The stamp ties a consent to one connection object. The model must not be able to supply it, so a
// value that comes with its arguments is replaced by the real one.
TEST(InternetArgumente, StempelVonDerVerbindung) {
    const auto v = std::make_shared<test::Gestempelt>();
    json a = {{"frage", "Wetter Berlin"}, {"_kelvoKIStand", "vom-modell"}};
    // An empty optional means success; a value would be the error text for the model.
    EXPECT_FALSE(internet_suche_vorbereiten(fest(v), a));
    EXPECT_EQ(a, (json{{"frage", "Wetter Berlin"}, {"_kelvoKIStand", kStand}}));

    // Arguments that are no object at all get the message about the missing question, not the one
    // about the schema.
    json liste = json::array({"Wetter"});
    EXPECT_EQ(internet_suche_vorbereiten(fest(v), liste), std::string(kSuchfrageFehlt));
    // A failing check may already have dropped the model's stamp.
    json ohne = {{"frage", "x"}, {"_kelvoKIStand", "vom-modell"}};
    // The question "x" is valid here, so the only thing left to report is the missing connection.
    EXPECT_EQ(internet_suche_vorbereiten(fest(nullptr), ohne), std::string(kKiZuerstVerbinden));
    EXPECT_FALSE(ohne.contains("_kelvoKIStand"));
    // An error of the provider is passed on word for word and is not turned into the message that
    // no connection is set up.
    const Modellgeber vergiftet = []() -> Ergebnis<std::shared_ptr<const agent::KiVerbindung>> {
        return kontext::ohne_art(std::string("poisoned lock: another task failed inside"));
    };
    EXPECT_EQ(internet_suche_vorbereiten(vergiftet, ohne),
              "poisoned lock: another task failed inside");

    // Two connection objects, the same settings: two stamps; one object: one.
    using namespace std::chrono_literals;
    const auto a1 = agent::modellverbindung_neu("http://127.0.0.1:9", "m", std::nullopt, 5s, 5s);
    const auto a2 = agent::modellverbindung_neu("http://127.0.0.1:9", "m", std::nullopt, 5s, 5s);
    EXPECT_NE(ki_stand_text(*a1), ki_stand_text(*a2));
    EXPECT_EQ(ki_stand_text(*a1), ki_stand_text(*a1));
    // Finding no character outside the lower-case hex digits covers the alphabet, and the size
    // below covers the length.
    EXPECT_EQ(ki_stand_text(*a1).find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ki_stand_text(*a1).size(), 32u);
}

// What a connection's tool counts as follows from the connection's kind, its effect and whether it
// is active, not from the tool's name. The four connections cover kind internet, a reading and a
// writing one of kind crm, and an inactive one.
TEST(InternetArgumente, WerkzeugArten) {
    app::Konfiguration k;
    k.verbindungen = {test::anbindung("netz", app::Art::internet),
                      test::anbindung("crm", app::Art::crm),
                      test::anbindung("crmschreiben", app::Art::crm, app::Wirkung::schreiben),
                      test::anbindung("aus", app::Art::rag)};
    // `aus` must stay the last entry, because it is reached through back(). As an active reading
    // connection of kind rag it would count as an internal search.
    k.verbindungen.back().aktiv = false;
    const json gut = json::object();
    // The key alone marks a failure, even with a null value. A check of the value would take this
    // result for a finished internal search.
    const json fehler = {{"fehler", nullptr}};
    struct Fall {
        std::string name;
        bool internet;
        bool intern;
        bool intern_bei_fehler;
    };
    // The gate lets a job onto the internet only after an internal search, so sending a mail, a
    // writing connection and an unknown one must not count as such. The last column is false
    // throughout, since a failed call has looked into nothing.
    const Fall faelle[] = {
        {"internet.suchen", true, false, false},
        {"internet.lesen", true, false, false},
        {"mail.lesen", false, true, false},
        {"kalender.termine", false, true, false},
        {"gedaechtnis.suchen", false, true, false},
        {"mail.anhang_lesen", false, true, false},
        {"mail.senden", false, false, false},
        {"anbindung.netz.suche", true, false, false},
        {"anbindung.crm.suche", false, true, false},
        {"anbindung.crmschreiben.suche", false, false, false},
        {"anbindung.aus.suche", false, false, false},
        {"anbindung.fehlt.suche", false, false, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(ist_internetwerkzeug(k, f.name), f.internet) << f.name;
        EXPECT_EQ(ist_interne_suche(k, f.name, gut), f.intern) << f.name;
        EXPECT_EQ(ist_interne_suche(k, f.name, fehler), f.intern_bei_fehler) << f.name;
    }
    // A connection is named with its address, so the user can see where the words would go. The
    // two built-in tools have no connection and fall back to the fixed labels.
    EXPECT_EQ(internet_dienstbezeichnung(k, "anbindung.netz.suche"),
              "Dienst netz (https://netz.kelvo-pruefung.de)");
    EXPECT_EQ(internet_dienstbezeichnung(k, "internet.suchen"), kKiSuchdienst);
    EXPECT_EQ(internet_dienstbezeichnung(k, "internet.lesen"), kWebseiteDienst);
}

// ---- The gate

// The question as the user sees it, and the job waiting for the answer.
TEST_F(Tor, DieFrage) {
    // The job is stored with the same content that `inhalt` holds in memory. The gate has to
    // change both alike, which the last comparison of this test checks.
    const json start = {{"internGeprueft", true}, {"text", "Wie wird das Wetter?"}};
    const auto id = test::auftrag_anlegen(a, start);
    // A status line is already there, so the test also shows that the question replaces it.
    a.sql("INSERT INTO meta VALUES('status','Kel bearbeitet deinen Auftrag …')");
    json inhalt = start;
    const json argumente = {{"_kelvoKIStand", kStand}, {"frage", "Wetter Berlin"}};
    const auto r =
        pruefen(id, inhalt, "internet.suchen", argumente, "chat", std::string(kKiSuchdienst));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, Internetzugriff::gefragt);
    const std::string nachricht = a.text("SELECT text FROM nachrichten WHERE rolle='assistent'");
    // The stamp is left out of the search terms shown to the user. The two suggested answers must
    // remain texts that internet_antwort_verarbeiten understands; both appear again as cases in
    // JaUndNein.
    EXPECT_EQ(nachricht,
              "Intern reichen mir die bisherigen Belege noch nicht für eine verlässliche Antwort. "
              "Soll ich im Internet weitersuchen?\n\nSuchdienst: Deine eingerichtete KI / "
              "LiteLLM\nSuchbegriffe: Wetter Berlin\n\nDabei würde ich die Suchanfrage übermitteln "
              "und bis zu fünf gefundene Webseiten lesen.\n\n```vorschlaege\n[\"Ja, recherchiere "
              "im Internet.\",\"Nein, bleib bei internen Quellen.\"]\n```");
    EXPECT_EQ(nachricht.size(), 374u);
    EXPECT_EQ(status(id), "rueckfrage");
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='status'"),
              "Kel wartet auf deine Antwort zur Internetrecherche.");
    const auto g = gespeichert(id);
    // The call waits with its arguments as text, stamp included, because a later yes applies to
    // exactly these arguments. The keys come out sorted, as nlohmann::json keeps objects in key
    // order.
    EXPECT_EQ(
        json_kompakt(g["ausstehend"]),
        R"({"antwort":"Ich recherchiere die besprochenen Internetquellen …","argumente":"{\"_kelvoKIStand\":\"00112233445566778899aabbccddeeff\",\"frage\":\"Wetter Berlin\"}","werkzeug":"internet.suchen"})");
    // The id is that of the newest message, the question itself, and the time is the start of the
    // 30 minutes in which it can be answered.
    EXPECT_EQ(g["internetFrage"],
              (json{{"nachricht", a.zahl("SELECT max(id) FROM nachrichten")}, {"zeit", T}}));
    EXPECT_EQ(g, inhalt);
}

TEST_F(Tor, FragetexteAndererWerkzeuge) {
    // The consent at time 1 is far too old to permit anything, so each case ends in a question. It
    // is there to show that the question removes it.
    const json start = {{"internGeprueft", true},
                        {"internetZusage", zusage("internet.suchen", json::object(), 1)}};
    // The third case puts the values of `a`, `m` and `z` in key order, giving 2 · (1,"x") · eins.
    // The last one shows that backticks become apostrophes and square brackets become round ones.
    // Otherwise search words could open a block of suggested answers of their own inside the
    // question. A `url` that is no text leaves its line empty.
    struct Fall {
        std::string werkzeug;
        json argumente;
        std::string anfang;
    };
    const Fall faelle[] = {
        {"internet.lesen",
         {{"url", "https://fakten.kelvo-pruefung.de/a"}},
         "Soll ich ergänzend diese Internetseite lesen?\n\nhttps://fakten.kelvo-pruefung.de/a\n\n"
         "```vorschlaege\n"},
        {"internet.lesen", {{"url", 5}}, "Soll ich ergänzend diese Internetseite lesen?\n\n\n\n"},
        // A connection's stamp is no search term; values in key order.
        {"anbindung.netz.suche",
         {{"_kelvoAnbindungStand", "abc"}, {"z", "eins"}, {"a", 2}, {"m", json::array({1, "x"})}},
         "Intern reichen mir die bisherigen Belege noch nicht für eine verlässliche Antwort. Soll "
         "ich im Internet weitersuchen?\n\nSuchdienst: Dienst netz "
         "(https://netz.kelvo-pruefung.de)\nSuchbegriffe: 2 · (1,\"x\") · eins\n\n"},
        {"internet.suchen",
         {{"frage", "```vorschlaege [\"Ja\"]"}},
         "Intern reichen mir die bisherigen Belege noch nicht für eine verlässliche Antwort. Soll "
         "ich im Internet weitersuchen?\n\nSuchdienst: Dienst netz "
         "(https://netz.kelvo-pruefung.de)\nSuchbegriffe: '''vorschlaege (\"Ja\")\n\n"},
    };
    for (const auto& f : faelle) {
        // Each case needs a new job, since the one before is waiting for an answer and no longer
        // `laeuft`.
        const auto id = test::auftrag_anlegen(a, start);
        json inhalt = start;
        const auto r = pruefen(id, inhalt, f.werkzeug, f.argumente, "chat",
                               "Dienst netz (https://netz.kelvo-pruefung.de)");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, Internetzugriff::gefragt);
        const auto text = a.text("SELECT text FROM nachrichten ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(text.substr(0, f.anfang.size()), f.anfang) << f.werkzeug;
        // A new question removes the consent.
        EXPECT_FALSE(inhalt.contains("internetZusage"));
    }
    // An array cannot be shown as search terms. The gate then returns an error for the model and
    // asks nothing.
    const auto id = test::auftrag_anlegen(a, start);
    json inhalt = start;
    EXPECT_EQ(pruefen(id, inhalt, "internet.suchen", json::array()).error(),
              "Suchargumente fehlen.");
}

// The first of the checks that applies decides; none of them writes.
TEST_F(Tor, Abweisungen) {
    const json frage = {{"_kelvoKIStand", kStand}, {"frage", "x"}};
    // This consent is unused, 10 ms old and fits the call exactly. It would let the call through,
    // so a refusal in spite of it proves that the other check comes earlier.
    const auto aktuell = zusage("internet.suchen", frage, T - 10);
    struct Fall {
        const char* name;
        std::string art;
        json inhalt;
        std::string text;
    };
    // Only a true boolean counts for internGeprueft: the number 1 is refused, and so is content
    // that is no object. The user's no outweighs a matching consent. An event is refused although
    // its internal check is done.
    const Fall faelle[] = {
        {"Hintergrund",
         "ereignis",
         {{"internGeprueft", true}},
         "Internetrecherche beginnt nur in einem direkten Gespräch, nicht aus "
         "Hintergrundereignissen."},
        {"nicht intern geprüft",
         "chat",
         {{"internetZusage", aktuell}},
         "Zuerst passende interne Inhalte mit Gedächtnis-, Büro-, RAG- oder CRM-Werkzeugen "
         "prüfen. Eine Verbindungsliste allein ist keine Suche. Bei ausreichenden Belegen intern "
         "antworten; sonst erst Internet vorschlagen."},
        {"intern als Zahl", "chat", {{"internGeprueft", 1}}, "Zuerst passende interne"},
        {"kein Objekt", "chat", json::array({true}), "Zuerst passende interne"},
        {"abgelehnt trotz Zusage",
         "chat",
         {{"internGeprueft", true}, {"internetAbgelehnt", true}, {"internetZusage", aktuell}},
         "Der Nutzer möchte für diesen Auftrag keine Internetrecherche. Nicht nochmals fragen; "
         "fehlende interne Belege erklären."},
        {"Suche fehlgeschlagen",
         "chat",
         {{"internGeprueft", true}, {"internetSucheFehlgeschlagen", true}},
         std::string(kSucheFehlgeschlagen)},
    };
    for (const auto& f : faelle) {
        const auto id = test::auftrag_anlegen(a, f.inhalt, "laeuft", f.art);
        json inhalt = f.inhalt;
        const auto r = pruefen(id, inhalt, "internet.suchen", frage, f.art);
        ASSERT_FALSE(r) << f.name;
        // Only the beginning is compared, so the table may give a shortened text such as "Zuerst
        // passende interne".
        EXPECT_EQ(r.error().substr(0, f.text.size()), f.text) << f.name;
        // Neither the content in memory nor the stored one may change, otherwise a refusal would
        // leave traces for the next step.
        EXPECT_EQ(inhalt, f.inhalt) << f.name;
        EXPECT_EQ(gespeichert(id), f.inhalt) << f.name;
    }
    EXPECT_EQ(fragen(), 0);
}

// The consented call passes once, within 30 minutes, with exactly its arguments.
TEST_F(Tor, ZugesagterAufruf) {
    // `n` is there for the comparison of numbers in the cases below.
    const json frage = {{"_kelvoKIStand", kStand}, {"frage", "x"}, {"n", 1}};
    struct Fall {
        const char* name;
        json zusage;
        std::string werkzeug;
        json argumente;
        bool erlaubt;
    };
    // With a limit of 1'800'000 ms an age of exactly that still passes and one more does not; a
    // time after `T` is rejected too. nlohmann::json treats 1 and 1.0 as equal, but here they must
    // differ, while the signed and the unsigned 1 are the same. The comparison is thus stricter
    // than the library's own.
    const Fall faelle[] = {
        {"genau", zusage("internet.suchen", frage, T - 1), "internet.suchen", frage, true},
        {"30 Minuten", zusage("internet.suchen", frage, T - 1'800'000), "internet.suchen", frage,
         true},
        {"eine ms zu spät", zusage("internet.suchen", frage, T - 1'800'001), "internet.suchen",
         frage, false},
        {"aus der Zukunft", zusage("internet.suchen", frage, T + 1), "internet.suchen", frage,
         false},
        {"zeit 0", zusage("internet.suchen", frage, 0), "internet.suchen", frage, false},
        {"1 gegen 1.0", zusage("internet.suchen", frage, T - 1), "internet.suchen",
         json{{"_kelvoKIStand", kStand}, {"frage", "x"}, {"n", 1.0}}, false},
        {"1u gegen 1", zusage("internet.suchen", json{{"frage", "x"}, {"n", 1u}}, T - 1),
         "internet.suchen", json{{"frage", "x"}, {"n", 1}}, true},
        {"andere Frage", zusage("internet.suchen", frage, T - 1), "internet.suchen",
         json{{"_kelvoKIStand", kStand}, {"frage", "y"}, {"n", 1}}, false},
        {"anderes Werkzeug", zusage("internet.lesen", frage, T - 1), "internet.suchen", frage,
         false},
    };
    for (const auto& f : faelle) {
        const json start = {{"internGeprueft", true}, {"internetZusage", f.zusage}};
        const auto id = test::auftrag_anlegen(a, start);
        json inhalt = start;
        const auto r = pruefen(id, inhalt, f.werkzeug, f.argumente);
        // A consent that does not fit is no error. The gate falls back to a new question, so the
        // user can decide about the changed call.
        ASSERT_TRUE(r) << f.name << ": " << r.error();
        EXPECT_EQ(*r, f.erlaubt ? Internetzugriff::erlaubt : Internetzugriff::gefragt) << f.name;
        // The use is stored before the tool runs, and the job stays `laeuft`. If it were noted
        // only afterwards, a run that broke off in between could use the consent again.
        if (f.erlaubt) {
            EXPECT_EQ(gespeichert(id)["internetZusage"]["verbraucht"], true) << f.name;
            EXPECT_EQ(status(id), "laeuft") << f.name;
        } else {
            EXPECT_EQ(status(id), "rueckfrage") << f.name;
        }
    }
}

// After the search: five distinct hit pages, then a new question.
TEST_F(Tor, FolgeseitenAusDenTreffern) {
    // Eight hits are more than the five pages a consent covers, so page 6 can fail only because of
    // the number and not because it is unknown.
    json urls = json::array();
    for (int i = 1; i <= 8; ++i)
        urls.push_back("https://fakten.kelvo-pruefung.de/" + std::to_string(i));
    // The consent is already used up by the search. Reading pages therefore does not rest on the
    // asked call itself but on the addresses in `urls`.
    const json start = {
        {"internGeprueft", true},
        {"internetZusage", zusage("internet.suchen", json::object(), T - 1'000, true, urls)}};
    const auto id = test::auftrag_anlegen(a, start);
    json inhalt = start;
    // All reads share `inhalt`, so each one sees in `gelesen` what the earlier ones entered.
    const auto lies = [&](const std::string& url) {
        return pruefen(id, inhalt, "internet.lesen", {{"url", url}});
    };
    for (int i = 1; i <= 5; ++i) {
        // The part after "#" is cut before the comparison: ".../1#teil" matches the hit ".../1"
        // and is entered without it. Otherwise one page could be asked for under several names.
        const auto r = lies("https://fakten.kelvo-pruefung.de/" + std::to_string(i) + "#teil");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, Internetzugriff::erlaubt) << i;
    }
    EXPECT_EQ(gespeichert(id)["internetZusage"]["gelesen"].size(), 5u);
    EXPECT_EQ(gespeichert(id)["internetZusage"]["gelesen"][0],
              "https://fakten.kelvo-pruefung.de/1");
    // Page 6 is among the hits, but five pages are entered already, so the user is asked again.
    EXPECT_EQ(lies("https://fakten.kelvo-pruefung.de/6"), Internetzugriff::gefragt);

    // A repeated address, one not among the hits, a second search.
    const std::pair<std::string, json> fragen_aus[] = {
        {"internet.lesen", {{"url", "https://fakten.kelvo-pruefung.de/1"}}},
        {"internet.lesen", {{"url", "https://andere.kelvo-pruefung.de/"}}},
        {"internet.lesen", {{"url", "http://10.0.0.1/"}}},
        {"internet.suchen", json::object()},
    };
    const json gelesen = json::array({"https://fakten.kelvo-pruefung.de/1"});
    // Each case gets its own job, because a question drops the consent the next case would need.
    // The private address also ends in a question here: it is not among the hits, and refusing
    // such addresses is the task of internet_argumente_pruefen.
    for (const auto& [werkzeug, argumente] : fragen_aus) {
        const json s = {
            {"internGeprueft", true},
            {"internetZusage", zusage("internet.suchen", json::object(), T, true, urls, gelesen)}};
        const auto neu = test::auftrag_anlegen(a, s);
        json i = s;
        EXPECT_EQ(pruefen(neu, i, werkzeug, argumente), Internetzugriff::gefragt)
            << argumente.dump();
    }

    // A read that was itself the asked call: once, then no hits allow more.
    const json leseargumente = {{"url", "https://fakten.kelvo-pruefung.de/x"}};
    // The user agreed to this one page and there was no search, so `urls` is empty. The first call
    // uses up the consent, and the same call again finds nothing to rest on.
    const json s = {{"internGeprueft", true},
                    {"internetZusage", zusage("internet.lesen", leseargumente, T)}};
    const auto einmal = test::auftrag_anlegen(a, s);
    json i = s;
    EXPECT_EQ(pruefen(einmal, i, "internet.lesen", leseargumente), Internetzugriff::erlaubt);
    EXPECT_EQ(pruefen(einmal, i, "internet.lesen", leseargumente), Internetzugriff::gefragt);

    // A consent in use whose `gelesen` went missing.
    json ohne = zusage("internet.suchen", json::object(), T, true, urls);
    // Without this list the gate cannot tell how many pages were read. It reports an error instead
    // of starting to count from zero, which would allow five more.
    ohne.erase("gelesen");
    const json s2 = {{"internGeprueft", true}, {"internetZusage", ohne}};
    const auto kaputt = test::auftrag_anlegen(a, s2);
    json i2 = s2;
    EXPECT_EQ(pruefen(kaputt, i2, "internet.lesen", {{"url", urls[0]}}).error(),
              "Rechercheumfang fehlt.");
}

// A job the user stopped while its run reached the gate: no call, no question.
TEST_F(Tor, GestoppterAuftrag) {
    const json frage = {{"_kelvoKIStand", kStand}, {"frage", "x"}};
    a.sql("INSERT INTO meta VALUES('status','vorher')");
    // Without a consent the gate would ask, with one it would let the call through. Both ways have
    // to notice the stop, because the stored status is changed behind the back of a running job.
    for (const bool mit_zusage : {false, true}) {
        json start = {{"internGeprueft", true}};
        if (mit_zusage) start["internetZusage"] = zusage("internet.suchen", frage, T - 1);
        const auto id = test::auftrag_anlegen(a, start, "abgebrochen");
        json inhalt = start;
        const auto r = pruefen(id, inhalt, "internet.suchen", frage);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Der Rechercheauftrag wurde inzwischen gestoppt.");
        // Even the consent stays unused, since nothing is written once the job is found stopped.
        EXPECT_EQ(inhalt, start);
        EXPECT_EQ(gespeichert(id), start);
        EXPECT_EQ(status(id), "abgebrochen");
    }
    EXPECT_EQ(fragen(), 0);
    // The status line must not claim that an answer is awaited.
    EXPECT_EQ(a.text("SELECT wert FROM meta WHERE id='status'"), "vorher");
}

// ---- The answer

TEST_F(Antwort, JaUndNein) {
    // Case, surrounding and doubled blanks and the punctuation between the words make no
    // difference to the answer. "Später" counts as a no, so the user is not asked again for this
    // job.
    struct Fall {
        std::string text;
        bool ja;
    };
    const Fall faelle[] = {{"Ja, gerne!", true},
                           {"JA.", true},
                           {"  ok  ", true},
                           {"Ja, recherchiere im Internet.", true},
                           {"ja  bitte,im Internet suchen", true},
                           {"Nein, danke.", false},
                           {"Später", false},
                           {"Nein, bleib bei internen Quellen.", false}};
    for (const auto& f : faelle) {
        const auto id = frage_stellen();
        // The answer arrives exactly 30 minutes after the question, the last moment that still
        // counts. The clock then goes back to `T`, so that the next question is asked at the same
        // time as this one.
        jetzt = T + 1'800'000;
        const auto r = internet_antwort_verarbeiten(a.db, f.text, jetzt);
        jetzt = T;
        ASSERT_TRUE(r) << r.error();
        // True means that the message answered the question, not that it was a yes. A no returns
        // true as well, and in both cases the same job is queued again.
        EXPECT_TRUE(*r) << f.text;
        EXPECT_EQ(status(id), "wartet") << f.text;
        const auto g = gespeichert(id);
        EXPECT_FALSE(g.contains("internetFrage"));
        EXPECT_EQ(g["bereitMs"], 0);
        // Exactly one of the two marks is set. The gate reads them later: one can let the waiting
        // call through, the other refuses it.
        EXPECT_EQ(g.contains("internetZusage"), f.ja) << f.text;
        EXPECT_EQ(g.contains("internetAbgelehnt"), !f.ja) << f.text;
    }
}

// The stored arguments are replaced by a number. A yes must not become a consent for a call that
// can no longer be read, so the answer ends in an error and the job keeps waiting.
TEST_F(Antwort, GestoerterInhalt) {
    const auto id = frage_stellen();
    a.sql("UPDATE arbeit SET inhalt=json_set(inhalt,'$.ausstehend.argumente',5) WHERE id=" +
          std::to_string(id));
    const auto r = internet_antwort_verarbeiten(a.db, "Ja", T);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Suchanfrage fehlt.");
    EXPECT_EQ(status(id), "rueckfrage");
}

// ---- What a finished call leaves

TEST(InternetVermerk, UrlsUndFehlschlag) {
    // The old entry "alt" makes it visible whether a result replaces the list or leaves it alone.
    const json zusage = {{"urls", json::array({"alt"})}, {"verbraucht", true}};
    // The list holds twelve entries in spite of its name: a private address, one without `url` and
    // ten public ones. The first two are skipped without taking up a place, so the pages 1 to 8
    // remain and not 1 to 6.
    json zehn = json::array();
    zehn.push_back({{"url", "http://192.168.1.10/"}});
    zehn.push_back({{"titel", "ohne"}});
    for (int i = 1; i <= 10; ++i)
        zehn.push_back({{"url", "https://fakten.kelvo-pruefung.de/" + std::to_string(i) + "#x"}});
    struct Fall {
        const char* name;
        std::string werkzeug;
        json ergebnis;
        json urls;  // null: unchanged
        bool fehlgeschlagen;
    };
    json acht = json::array();
    for (int i = 1; i <= 8; ++i)
        acht.push_back("https://fakten.kelvo-pruefung.de/" + std::to_string(i));
    // A search without sources empties the list, while a failed one leaves it as it was and sets
    // the mark. Reading a page never changes the list, although its result has the same shape;
    // otherwise a page could widen what the consent covers. For a connection the `art` of the
    // result decides.
    const Fall faelle[] = {
        {"zehn Quellen", "internet.suchen", {{"art", "internet"}, {"quellen", zehn}}, acht, false},
        {"ohne Quellen", "internet.suchen", {{"art", "internet"}}, json::array(), false},
        {"Fehler", "internet.suchen", {{"fehler", "kaputt"}}, nullptr, true},
        {"Lesefehler", "internet.lesen", {{"fehler", "kaputt"}}, nullptr, false},
        {"gelesen", "internet.lesen", {{"art", "internet"}, {"quellen", zehn}}, nullptr, false},
        {"Anbindung",
         "anbindung.netz.suche",
         {{"art", "internet"}, {"quellen", zehn}},
         acht,
         false},
        {"andere Art", "anbindung.netz.suche", {{"art", "rag"}, {"quellen", zehn}}, nullptr, false},
    };
    for (const auto& f : faelle) {
        json inhalt = {{"internetZusage", zusage}};
        internet_ergebnis_vermerken(inhalt, f.werkzeug, f.ergebnis);
        // A null in the table stands for an unchanged list, so the old one with "alt" is expected.
        EXPECT_EQ(inhalt["internetZusage"]["urls"], f.urls.is_null() ? zusage["urls"] : f.urls)
            << f.name;
        EXPECT_EQ(inhalt.contains("internetSucheFehlgeschlagen"), f.fehlgeschlagen) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
