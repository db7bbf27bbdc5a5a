// The pages of a consented search read for real: inside a private network
// whose loopback also carries 100.128.0.1, mock-llm answers on 127.0.0.1 as
// the gateway and nginx serves the hits on 100.128.0.1, ports 80 and 443,
// under a public-looking name of the test's hosts file and CA.

#include <gtest/gtest.h>

#include "agent/mock_llm.hpp"
#include "app/internet/testdata/netzserver.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "mitarbeiter/internet/internet.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "platform/testdata/privates_netz.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using platform::test::datei_schreiben;

// The host has to be the one in the hosts file and in the server's `namen` below. The trailing
// slash lets a file name be appended directly, as in kSeite + "gut.html".
const std::string kSeite = "https://fakten.kelvo-pruefung.de/";
// In the order the model reads them: four bad pages, a good one, then one too many.
const std::vector<std::string> kTreffer = {"gross.txt",   "doku.pdf", "privat",
                                           "langsam.txt", "gut.html", "sechste.html"};

// The hits keep the order of kTreffer, because the assertions later rely on page i being read in
// step i + 1. The JSON body sits in a single-quoted YAML string, so a hit name must not contain a
// single quote. Both paths end in `$`, which keeps the rule for /v1/search from also answering
// /v1/search/tools.
std::string suchregeln() {
    std::string ergebnisse;
    for (const auto& t : kTreffer)
        ergebnisse += std::string(ergebnisse.empty() ? "" : ", ") + "{\"url\": \"" + kSeite + t +
                      "\", \"title\": \"" + t + "\"}";
    return "  - path: \"^/v1/search/tools$\"\n    method: \"GET\"\n    response:\n      status: "
           "200\n      content: '{\"data\": [{\"search_tool_name\": \"netz\"}]}'\n"
           "  - path: \"^/v1/search$\"\n    method: \"POST\"\n    response:\n      status: 200\n"
           "      content: '{\"results\": [" +
           ergebnisse + "], \"usage\": {\"prompt_tokens\": 5, \"completion_tokens\": 1}}'\n";
}

TEST(InternetNetz, FuenfSeitenDannNeueFrage) {
    // Outside the private network this branch only writes the name files and hands over to
    // privat_ausfuehren. Everything below it runs only where im_privaten_netz() is true.
    if (!platform::test::im_privaten_netz()) {
        platform::test::Testordner ordner;
        datei_schreiben(ordner / "hosts",
                        "127.0.0.1 localhost\n100.128.0.1 fakten.kelvo-pruefung.de\n");
        datei_schreiben(ordner / "resolv.conf", "nameserver 127.0.0.1\n");
        return platform::test::privat_ausfuehren(
            {.adressen = {"100.128.0.1/32"},
             .einbinden = {{ordner / "hosts", "/etc/hosts"},
                           {ordner / "resolv.conf", "/etc/resolv.conf"}}},
            platform::test::OhneNamensraum::scheitern);
    }
    platform::test::Testordner seiten;
    // 1 MiB is 1'048'576 bytes, so this is the smallest file that breaks the reading limit.
    datei_schreiben(seiten / "www/gross.txt", std::string(1'048'577, 'g'));
    datei_schreiben(seiten / "www/doku.pdf", "%PDF-1.4\n");
    datei_schreiben(seiten / "www/langsam.txt", std::string(100, 'l'));
    datei_schreiben(seiten / "www/gut.html", "<main><p>Sonnig in Berlin</p></main>");
    datei_schreiben(seiten / "www/sechste.html", "<p>Nie gelesen</p>");
    // The `types` blocks fix the content type of each file, on which the PDF refusal depends. The
    // redirect from /privat starts at a public address and leads to a private one, so it fails
    // only if the target of a redirect is checked as well.
    app::test::Netzserver nginx(
        seiten.pfad(),
        {.adressen = {"100.128.0.1"},
         .namen = {"fakten.kelvo-pruefung.de"},
         .orte = "    location = /gross.txt { types { text/plain txt; } }\n"
                 "    location = /doku.pdf { types { application/pdf pdf; } }\n"
                 "    location = /langsam.txt { types { text/plain txt; } limit_rate 1; }\n"
                 "    location = /privat { return 302 http://10.0.0.1/; }\n"});

    test::Werkstatt w;
    std::string regeln = suchregeln();
    regeln += test::sequenzregel(
        0, agent::test::mock_llm_antwortregel(
               "@", test::im_text(test::schritt("", "internet.suchen", {{"frage", "Wetter"}}))));
    for (std::size_t i = 0; i < kTreffer.size(); ++i)
        regeln += test::sequenzregel(
            static_cast<int>(i) + 1,
            agent::test::mock_llm_antwortregel(
                "@", test::im_text(
                         test::schritt("", "internet.lesen", {{"url", kSeite + kTreffer[i]}}))));
    agent::test::MockLlm mock(w.ablage.ordner.pfad(), regeln);
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    app::Betrieb& betrieb = w.anwendung;
    // The same connection object must serve the job processing and the search. A second object
    // with equal settings would carry another stamp, and the consented search would be refused as
    // a changed connection.
    betrieb.modell = std::make_shared<core::Gesperrt<std::shared_ptr<const agent::KiVerbindung>>>(
        std::in_place, w.modell);
    Werkzeugdelegaten delegaten;
    Schalendienste schale;
    core::Laufzeit laufzeit(2);
    w.umgebung->delegaten = &delegaten;
    w.umgebung->schale = &schale;
    w.umgebung->laufzeit = &laufzeit;

    // Without internGeprueft the gate would refuse the search and demand an internal one first,
    // and no question would appear.
    const auto job = w.einreihen("chat", {{"text", "Wetter?"}, {"internGeprueft", true}});
    w.zyklus();
    ASSERT_EQ(w.status(job), "rueckfrage");
    w.chat("Ja");
    // One cycle for the search, five for the pages and one in which the sixth page asks make
    // seven. The bound ends a run that never asks again. The clock moves at most 14 s here, far
    // less than the 30 minutes a consent holds.
    for (int i = 0; i < 1 + 5 + 1 && w.status(job) != "rueckfrage"; ++i) {
        w.zyklus();
        w.uhr += 2'000;
    }
    ASSERT_EQ(w.status(job), "rueckfrage") << w.inhalt(job).dump();
    const auto inhalt = w.inhalt(job);
    // Each page's outcome is the tool's result; a bad page still counts as read.
    std::vector<std::string> ergebnisse;
    // An executed tool leaves its result as JSON text inside the job's JSON, hence the second
    // parse. Entries without such a text are skipped.
    for (const auto& schritt : inhalt["dialog"])
        if (schritt.contains("ergebnis") && schritt["ergebnis"].is_string()) {
            const auto e = json::parse(schritt["ergebnis"].get<std::string>());
            ergebnisse.push_back(e.contains("fehler") ? e["fehler"].get<std::string>()
                                                      : e["quellen"][0]["text"].get<std::string>());
        }
    // Index 0 is the search, and 1 to 5 are the pages in the order of kTreffer.
    ASSERT_EQ(ergebnisse.size(), 6u);
    EXPECT_EQ(ergebnisse[1], "Die Webseite überschreitet die Lesegrenze von 1 MiB.");
    EXPECT_EQ(ergebnisse[2],
              "Der Webseitenleser unterstützt HTML und Text; keine PDF-Dateien oder Downloads.");
    EXPECT_EQ(ergebnisse[3], "Interne und besondere Netzadressen sind keine Internetquellen.");
    // At one byte a second no response head arrives within the request's 15 s.
    EXPECT_EQ(ergebnisse[4], "Die Webseite konnte nicht sicher abgerufen werden.");
    EXPECT_EQ(ergebnisse[5], "Sonnig in Berlin");
    // A page that cannot be read leaves the research open; only a failed search sets this mark.
    EXPECT_FALSE(inhalt.contains("internetSucheFehlgeschlagen"));
    // The sixth page asks anew, which drops the consent.
    EXPECT_FALSE(inhalt.contains("internetZusage"));
    // The waiting call keeps its arguments as text, so they are parsed before the address is
    // compared.
    EXPECT_EQ(json::parse(inhalt["ausstehend"]["argumente"].get<std::string>())["url"],
              kSeite + "sechste.html");
    EXPECT_TRUE(w.ablage
                    .text("SELECT text FROM nachrichten WHERE rolle='assistent' ORDER BY id DESC "
                          "LIMIT 1")
                    .starts_with("Soll ich ergänzend diese Internetseite lesen?\n\n" + kSeite +
                                 "sechste.html\n\n```vorschlaege\n"));
}

}  // namespace
}  // namespace kelvo::mitarbeiter
