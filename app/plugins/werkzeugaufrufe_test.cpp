#include "app/plugins/werkzeugaufrufe.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "app/laufzeit/sperren.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/plugins/pluginseiten.hpp"
#include "app/plugins/testdata/seitenpakete.hpp"
#include "app/relmora/quarantaene.hpp"
#include "app/relmora/testdata/relmora_fake.hpp"
#include "app/relmora/zugang.hpp"
#include "app/werkzeugruf/werkzeugruf.hpp"
#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/datenverzeichnis.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSeite = "<html><head></head><body></body></html>";

// Plugins installed through the signed road, the start registry taken from them, and a core
// whose provider records what reaches it.
struct Pluginaufrufe : ::testing::Test {
    test::Paketwerkstatt w;
    Betrieb b;
    core::Laufzeit laufzeit{2};
    std::shared_ptr<test::TestAnbieter> anbieter = std::make_shared<test::TestAnbieter>();
    PluginsBeimStart beim_start;
    core::Gesperrt<Werkzeugfreigaben> freigaben;

    void SetUp() override {
        // The relay's grant in memory: before the first relay call of this process.
        relmora_einrichten(std::make_shared<platform::SchluesselbundImSpeicher>());
        b.leser = std::make_shared<core::Gesperrt<store::Store>>(
            std::in_place, store::test::speicher_mit_konten());
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{test::kern_mit(anbieter), nullptr, std::nullopt, nullptr});
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        const test::Seitenpaket pakete[] = {
            {"quarantaenelesend",
             "plugq",
             {{"index.html", kSeite}},
             "",
             R"(["quarantaene-lesen"])"},
            {"relmora",
             "plugr",
             {{"index.html", kSeite}},
             "",
             R"(["quarantaene-lesen","quarantaene-schreiben"])"},
            {"kalender", "plugk", {{"index.html", kSeite}}, "", R"(["kalender-schreiben"])"},
            {"post", "plugp", {{"index.html", kSeite}}, "", R"(["mail-lesen","mail-schreiben"])"},
            {"dateien", "plugd", {{"index.html", kSeite}}, "", R"(["dateien-lesen"])"},
            {"seiten",
             "plugseiten",
             {{"index.html", kSeite}},
             test::ui_je_ort("index.html"),
             R"(["mail-lesen","kalender-lesen"])"},
        };
        for (const auto& p : pakete) ASSERT_EQ(test::seitenpaket_einspielen(w, p), "") << p.kennung;
        beim_start = plugins_beim_start_erfassen(plugins_auflisten());
        ASSERT_EQ(beim_start.nach_schema.size(), 1U);
    }
    Pluginwerkzeugumgebung u() { return {b, laufzeit, beim_start, freigaben}; }
    std::string rufen(std::string_view plugin, std::string_view werkzeug, const json& argumente) {
        auto r = werkzeug_rufen(u(), plugin, werkzeug, argumente);
        return r ? core::json::to_json(*r) : "Fehler: " + r.error().text();
    }
    std::string freigeben(std::string_view marke, bool ja) {
        auto r = werkzeug_freigeben(u(), marke, ja);
        return r ? core::json::to_json(*r) : "Fehler: " + r.error().text();
    }
    std::string marke_von(const std::string& antwort) {
        return json::parse(antwort).at("rueckfrage").at("marke").get<std::string>();
    }
    std::size_t offen() { return (*freigaben.sperren())->offen.size(); }
};

TEST_F(Pluginaufrufe, RechteUndWerkzeugnamenVorAllem) {
    EXPECT_EQ(rufen("quarantaenelesend", "quarantaene.spam", json::object()),
              "Fehler: „quarantaene.spam“ braucht das Recht „quarantaene-schreiben“, und dieses "
              "Plugin hat es nicht verlangt. Es steht im Manifest, und du müsstest ihm beim "
              "Einspielen zustimmen.");
    EXPECT_EQ(rufen("quarantaenelesend", "Quarantaene.liste", json::object()),
              "Fehler: Das Werkzeug „Quarantaene.liste“ gibt es in dieser Fassung von Fenra "
              "Kelvo nicht.");
    // A reading quarantine tool runs at once, through the dispatch's quarantine road.
    EXPECT_EQ(rufen("quarantaenelesend", "quarantaene.status", json::object()),
              R"({"ergebnis":{"zustand":"getrennt"},"rueckfrage":null})");
    // A consequential tool beyond the rights registers nothing.
    EXPECT_TRUE(
        rufen("seiten", "kalender.anlegen", {{"titel", "x"}})
            .starts_with("Fehler: „kalender.anlegen“ braucht das Recht „kalender-schreiben“"));
    EXPECT_EQ(offen(), 0U);
    EXPECT_TRUE(rufen("fehlt", "mail.ordner", json::object())
                    .starts_with("Fehler: Ablage: „fehlt“ ist nicht installiert"));

    auto liste = werkzeug_liste(beim_start, "seiten");
    ASSERT_TRUE(liste.has_value()) << liste.error().text();
    ASSERT_FALSE(liste->empty());
    for (const auto& z : *liste) {
        EXPECT_TRUE(z.recht == "mail-lesen" || z.recht == "kalender-lesen") << z.name;
        EXPECT_TRUE(json::parse(z.schema).is_object()) << z.name;
    }
    EXPECT_EQ(
        core::json::to_json(*werkzeug_rechte(beim_start, "kalender")),
        R"([["kalender-schreiben","Termine anlegen, ändern und absagen. Einladungen gehen an die Teilnehmenden."]])");
}

TEST(Pluginwerkzeuge, BeschreibungenNachRechten) {
    using werkzeugruf::Werkzeugrecht;
    const Werkzeugrecht dateien[] = {Werkzeugrecht::DateienLesen};
    const auto d = plugin_werkzeug_beschreibungen(werkzeugruf::werkzeuge_mit_rechten(dateien));
    ASSERT_EQ(d.size(), 2U);
    EXPECT_EQ(d[0].name, "dateien.ordner");
    EXPECT_EQ(d[1].name, "dateien.lesen");
    for (const auto& w : d) {
        EXPECT_EQ(w.recht, "dateien-lesen");
        EXPECT_FALSE(w.folgenreich);
        const auto schema = json::parse(w.schema);
        EXPECT_EQ(schema.at("required"), json::array({"pfad"})) << w.schema;
        EXPECT_EQ(schema.at("properties").at("pfad").at("type"), "string");
    }
    EXPECT_EQ(core::json::to_json(d[0]).substr(0, 39),
              R"({"name":"dateien.ordner","beschreibung")");
    EXPECT_TRUE(plugin_werkzeug_beschreibungen(werkzeugruf::werkzeuge_mit_rechten({})).empty());
    // Rows of the MCP server's own tools are not core rows: no plugin right lists them.
    const Werkzeugrecht schreiben[] = {Werkzeugrecht::MailSchreiben};
    for (const auto& w :
         plugin_werkzeug_beschreibungen(werkzeugruf::werkzeuge_mit_rechten(schreiben)))
        EXPECT_NE(w.name, "mail.anhang_speichern");
}

// A failure reaches the command with the kind its source gave it and its text unchanged.
TEST_F(Pluginaufrufe, FehlerBehaltenIhreArt) {
    const struct {
        const char* name;
        std::function<AppResult<WerkzeugantwortDto>()> aufruf;
        AppError::Kind art;
        std::string text;
    } rows[] = {
        {"plugin not installed",
         [&] { return werkzeug_rufen(u(), "gibtsnicht", "mail.ordner", json::object()); },
         AppError::Kind::Ablage, ""},
        {"question gone", [&] { return werkzeug_freigeben(u(), "wz-0-0", true); },
         AppError::Kind::Ungueltig, std::string(kRueckfrageWeg)},
        {"right missing",
         [&] { return werkzeug_rufen(u(), "kalender", "mail.ordner", json::object()); },
         AppError::Kind::Ungueltig, ""},
        {"a tool error",
         [&] {
             anbieter->fehler["list_folders"] =
                 core::BackendError{core::BackendError::Kind::Network, "Verbindung verloren"};
             return werkzeug_rufen(u(), "seiten", "mail.refresh_folders", {{"konto", "a"}});
         },
         AppError::Kind::Anbieter, "Postfach: Netzwerkfehler: Verbindung verloren"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto a = r.aufruf();
        ASSERT_FALSE(a);
        EXPECT_EQ(a.error().kind, r.art) << a.error().text();
        if (!r.text.empty()) {
            EXPECT_EQ(a.error().text(), r.text);
        }
    }
    EXPECT_EQ(werkzeug_liste(beim_start, "gibtsnicht").error().kind, AppError::Kind::Ablage);
}

TEST_F(Pluginaufrufe, SeitenpluginNurWieBeimStart) {
    EXPECT_TRUE(werkzeug_liste(beim_start, "seiten").has_value());
    // Any change of a recorded manifest, also the loss of its pages, refuses every command.
    const auto p = plugin_laden("seiten");
    auto m = platform::test::dateiinhalt(p->ordner / "plugin.json");
    m.replace(m.find(R"(["mail-lesen","kalender-lesen"])"), 31,
              R"(["kalender-lesen","mail-lesen"])");
    platform::test::datei_schreiben(p->ordner / "plugin.json", m);
    const std::string geaendert = "Plugin wurde geändert. Bitte Fenra Kelvo neu starten.";
    EXPECT_EQ(werkzeug_liste(beim_start, "seiten").error().text(), geaendert);
    EXPECT_EQ(werkzeug_rechte(beim_start, "seiten").error().text(), geaendert);
    EXPECT_EQ(rufen("seiten", "mail.ordner", json::object()), "Fehler: " + geaendert);
    // A plugin with pages installed after start is refused; one without pages counts as it is.
    EXPECT_EQ(werkzeug_liste({}, "seiten").error().text(), geaendert);
    EXPECT_TRUE(werkzeug_liste({}, "kalender").has_value());
}

TEST_F(Pluginaufrufe, ManifestMitDenBytesVomStartPrueftDasPaketDennoch) {
    const auto p = plugin_laden("seiten");
    ASSERT_TRUE(p.has_value());
    const auto* eintrag = seitenplugin_von(beim_start, "seiten");
    ASSERT_NE(eintrag, nullptr);
    const auto text = platform::test::dateiinhalt(p->ordner / "plugin.json");
    EXPECT_EQ(eintrag->manifesttext, text);
    EXPECT_EQ(manifesttext_lesen(*p), text);
    // Other bytes with the same fields still count as unchanged.
    platform::test::datei_schreiben(p->ordner / "plugin.json", " " + text + "\n");
    EXPECT_EQ(rufen("seiten", "mail.ordner", json::object()).substr(0, 12), R"({"ergebnis":)");
    // Bytes that no longer give the loaded manifest are never recorded for it.
    auto anders = json::parse(text);
    anders["name"] = "Anders";
    platform::test::datei_schreiben(p->ordner / "plugin.json", anders.dump());
    EXPECT_EQ(manifesttext_lesen(*p), "");
    // The start's very bytes, but the entry page is gone: the load says so.
    platform::test::datei_schreiben(p->ordner / "plugin.json", text);
    EXPECT_EQ(rufen("seiten", "mail.ordner", json::object()).substr(0, 12), R"({"ergebnis":)");
    fs::remove(p->ordner / "index.html");
    EXPECT_EQ(rufen("seiten", "mail.ordner", json::object()),
              "Fehler: Ablage: „" + p->manifest.name +
                  "“ nennt index.html als Einstieg, aber die Datei fehlt im Paket.");
}

// A plugin with pages is taken as it was at start while its two files are the very ones the
// start read; any write to them, also one of the same size with its modification time put back,
// makes the call read them again and refuse what changed.
TEST_F(Pluginaufrufe, ManifestNachDateikennungNurWieBeimStart) {
    auto* eintrag = const_cast<Seitenplugin*>(seitenplugin_von(beim_start, "seiten"));
    ASSERT_NE(eintrag, nullptr);
    ASSERT_TRUE(eintrag->kennung.has_value());
    // As if the start had come long after the installation.
    eintrag->kennung->erfasst_ns += 3'600'000'000'000LL;
    EXPECT_TRUE(manifestkennung_gilt(*eintrag->kennung));
    EXPECT_EQ(rufen("seiten", "mail.ordner", json::object()).substr(0, 12), R"({"ergebnis":)");
    const auto pfad = eintrag->kennung->manifest_pfad;
    struct stat vorher {};
    ASSERT_EQ(::stat(pfad.c_str(), &vorher), 0);
    auto text = platform::test::dateiinhalt(pfad);
    const auto stelle = text.find("kalender-lesen");
    ASSERT_NE(stelle, std::string::npos);
    text.replace(stelle, 14, "kontakte-lesen");  // the same length
    {
        std::fstream f(pfad, std::ios::in | std::ios::out | std::ios::binary);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const timespec zeiten[2] = {vorher.st_atim, vorher.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, pfad.c_str(), zeiten, 0), 0);
    EXPECT_FALSE(manifestkennung_gilt(*eintrag->kennung));
    EXPECT_EQ(rufen("seiten", "mail.ordner", json::object()),
              "Fehler: Plugin wurde geändert. Bitte Fenra Kelvo neu starten.");
}

// Every way the two files can come to differ from those the start read, also through a folder
// on their path, is seen by the very next call; an identical copy in their place is read again
// and runs.
TEST_F(Pluginaufrufe, ManifestdateienJedeAenderungBeimNaechstenAufruf) {
    const fs::path wurzel = w.plugins;
    const auto sicherung = wurzel.parent_path() / "sicherung";
    fs::copy(wurzel, sicherung, fs::copy_options::recursive);
    const auto anders = [](const fs::path& pfad) {
        auto text = platform::test::dateiinhalt(pfad);
        text.replace(text.find("kalender-lesen"), 14, "kontakte-lesen");
        return text;
    };
    const auto ersetzen = [](const fs::path& pfad, const std::string& text) {
        platform::test::datei_schreiben(pfad.string() + ".neu", text);
        fs::rename(pfad.string() + ".neu", pfad);
    };
    // The plugin folder moved aside and a copy put in its place, before `aendern` runs on it.
    const auto getauscht = [](const fs::path& ordner) {
        fs::rename(ordner, ordner.string() + ".alt");
        fs::copy(ordner.string() + ".alt", ordner, fs::copy_options::recursive);
    };
    // A second version folder whose manifest asks for other rights.
    const auto zweite_fassung = [&](const fs::path& manifest) {
        const auto neu = manifest.parent_path().parent_path() / "2.0.0";
        fs::copy(manifest.parent_path(), neu, fs::copy_options::recursive);
        platform::test::datei_schreiben(neu / "plugin.json", anders(neu / "plugin.json"));
    };
    struct Fall {
        const char* was;
        std::function<void(const fs::path& aktuell, const fs::path& manifest)> aendern;
        bool laeuft = false;
    };
    const Fall faelle[] = {
        {"plugin.json durch Umbenennen ersetzt",
         [&](const fs::path&, const fs::path& m) { ersetzen(m, anders(m)); }},
        {"aktuell.txt an Ort und Stelle umgelenkt, Zeiten zurückgesetzt",
         [&](const fs::path& a, const fs::path& m) {
             zweite_fassung(m);
             struct stat vorher {};
             ASSERT_EQ(::stat(a.c_str(), &vorher), 0);
             {
                 std::fstream f(a, std::ios::in | std::ios::out | std::ios::binary);
                 f.write("2.0.0", 5);  // as long as "1.0.0"
             }
             const timespec zeiten[2] = {vorher.st_atim, vorher.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), zeiten, 0), 0);
         }},
        {"aktuell.txt durch Umbenennen umgelenkt",
         [&](const fs::path& a, const fs::path& m) {
             zweite_fassung(m);
             ersetzen(a, "2.0.0\n");
         }},
        {"Pluginordner umbenannt, ein anderer an seiner Stelle",
         [&](const fs::path& a, const fs::path& m) {
             getauscht(a.parent_path());
             platform::test::datei_schreiben(m, anders(m));
         }},
        {"Pluginwurzel umbenannt, eine andere an ihrer Stelle",
         [&](const fs::path& a, const fs::path& m) {
             getauscht(a.parent_path().parent_path());
             platform::test::datei_schreiben(m, anders(m));
         }},
        {"Pluginordner durch einen Verweis auf einen anderen ersetzt",
         [&](const fs::path& a, const fs::path&) {
             const auto ordner = a.parent_path();
             const fs::path anderer = ordner.string() + ".anders";
             fs::copy(ordner, anderer, fs::copy_options::recursive);
             const auto m = anderer / "1.0.0" / "plugin.json";
             platform::test::datei_schreiben(m, anders(m));
             fs::rename(ordner, ordner.string() + ".alt");
             fs::create_directory_symlink(anderer, ordner);
         }},
        {"Pluginordner gegen eine gleiche Kopie getauscht",
         [&](const fs::path& a, const fs::path&) { getauscht(a.parent_path()); }, true},
    };
    // Once as the first call after the change, once after calls that set the watch on the files:
    // then the recorded identity is spoilt in memory, so that only the watch can see the change.
    for (const bool gewacht : {false, true})
        for (const auto& fall : faelle) {
            SCOPED_TRACE(std::string(fall.was) + (gewacht ? ", nach Aufrufen" : ""));
            fs::remove_all(wurzel);
            fs::remove_all(wurzel.string() + ".alt");
            fs::copy(sicherung, wurzel, fs::copy_options::recursive);
            beim_start = plugins_beim_start_erfassen(plugins_auflisten());
            auto* eintrag = const_cast<Seitenplugin*>(seitenplugin_von(beim_start, "seiten"));
            ASSERT_TRUE(eintrag && eintrag->kennung);
            // As if the start had come long after the installation.
            eintrag->kennung->erfasst_ns += 3'600'000'000'000LL;
            auto& k = *eintrag->kennung;
            ASSERT_TRUE(manifestkennung_gilt(k));
            const auto pfade = std::pair(k.aktuell_pfad, k.manifest_pfad);
            if (gewacht) {
                for (int i = 0; i < 3; ++i)
                    ASSERT_EQ(rufen("seiten", "mail.ordner", json::object()).substr(0, 12),
                              R"({"ergebnis":)");
                ++k.manifest.groesse;
            }
            fall.aendern(pfade.first, pfade.second);
            EXPECT_FALSE(manifestkennung_gilt(k));
            const auto antwort = rufen("seiten", "mail.ordner", json::object());
            if (fall.laeuft)
                EXPECT_EQ(antwort.substr(0, 12), R"({"ergebnis":)") << antwort;
            else
                EXPECT_EQ(antwort, "Fehler: Plugin wurde geändert. Bitte Fenra Kelvo neu starten.");
        }
}

// A watched plugin whose manifest is written through a shared mapping (which makes no event):
// mapped before the first call, or after it.
TEST_F(Pluginaufrufe, ManifestUeberEinAbbildGeschrieben) {
    for (const bool vorher : {true, false}) {
        SCOPED_TRACE(vorher ? "vor dem ersten Aufruf abgebildet" : "danach abgebildet");
        beim_start = plugins_beim_start_erfassen(plugins_auflisten());
        auto* eintrag = const_cast<Seitenplugin*>(seitenplugin_von(beim_start, "seiten"));
        ASSERT_TRUE(eintrag && eintrag->kennung);
        eintrag->kennung->erfasst_ns += 3'600'000'000'000LL;
        const auto pfad = eintrag->kennung->manifest_pfad;
        const auto text = platform::test::dateiinhalt(pfad);
        const auto abbilden = [&] {
            const int fd = ::open(pfad.c_str(), O_RDWR);
            void* a = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            ::close(fd);
            return static_cast<char*>(a);
        };
        char* abbild = vorher ? abbilden() : nullptr;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(rufen("seiten", "mail.ordner", json::object()).substr(0, 12),
                      R"({"ergebnis":)");
        if (!abbild) abbild = abbilden();
        ASSERT_NE(abbild, MAP_FAILED);
        const auto stelle = text.find("kalender-lesen");
        std::memcpy(abbild + stelle, "kontakte-lesen", 14);
        // Only the watch decides now.
        ++eintrag->kennung->manifest.groesse;
        EXPECT_EQ(rufen("seiten", "mail.ordner", json::object()),
                  "Fehler: Plugin wurde geändert. Bitte Fenra Kelvo neu starten.");
        std::memcpy(abbild + stelle, "kalender-lesen", 14);
        ::munmap(abbild, text.size());
    }
}

TEST_F(Pluginaufrufe, FolgenreicherAufrufWartetAufDieAntwort) {
    // Arguments the tool would refuse never become a question.
    EXPECT_TRUE(
        rufen("kalender", "kalender.anlegen", {{"titel", "Planung"}, {"teilnehmer", {"a@b.de"}}})
            .starts_with("Fehler: "));
    EXPECT_EQ(offen(), 0U);
    const json argumente = {{"titel", "Planung"},
                            {"teilnehmer", {"a@b.de"}},
                            {"beginnMs", 1'900'000'000'000},
                            {"endeMs", 1'900'003'600'000}};
    const auto a = rufen("kalender", "kalender.anlegen", argumente);
    const auto j = json::parse(a);
    EXPECT_TRUE(j.at("ergebnis").is_null()) << a;
    const auto& frage = j.at("rueckfrage");
    EXPECT_EQ(frage.size(), 3U);
    EXPECT_TRUE(frage.at("marke").get<std::string>().starts_with("wz-"));
    EXPECT_EQ(frage.at("werkzeug"), "kalender.anlegen");
    EXPECT_TRUE(frage.at("text").get<std::string>().starts_with(
        "Den Termin „Planung“ anlegen und a@b.de einladen. Die Einladung geht hinaus."))
        << frage.at("text");
    EXPECT_TRUE(anbieter->gespeicherte_termine.empty());
    EXPECT_EQ(a.find("\"marke\""), a.find("{", 1) + 1) << "marke, werkzeug, text in order";

    const auto marke = marke_von(a);
    EXPECT_EQ(freigeben(marke, false),
              R"({"ergebnis":{"abgelehnt":true,"werkzeug":"kalender.anlegen"},"rueckfrage":null})");
    const std::string weg = "Fehler: " + std::string(kRueckfrageWeg);
    EXPECT_EQ(freigeben(marke, true), weg);
    EXPECT_EQ(freigeben("wz-1", true), weg);
    EXPECT_TRUE(anbieter->gespeicherte_termine.empty());

    // A yes runs the call as the page sent it, and raises the change stamp once.
    const auto zweite = marke_von(rufen("kalender", "kalender.anlegen", argumente));
    const auto vorher = b.stand->load();
    const auto r = freigeben(zweite, true);
    EXPECT_TRUE(r.ends_with(R"(,"rueckfrage":null})")) << r;
    EXPECT_EQ(anbieter->gespeicherte_termine.size(), 1U) << r;
    EXPECT_EQ(b.stand->load(), vorher + 1);
}

TEST_F(Pluginaufrufe, AntwortPrueftPluginUndRechtErneut) {
    const json argumente = {{"titel", "T"}, {"beginnMs", 1}, {"endeMs", 2}};
    const auto marke = marke_von(rufen("kalender", "kalender.anlegen", argumente));
    // The plugin gives up the right while its question waits: the yes runs nothing.
    const auto p = plugin_laden("kalender");
    auto m = platform::test::dateiinhalt(p->ordner / "plugin.json");
    m.replace(m.find(R"(["kalender-schreiben"])"), 22, R"(["kalender-lesen"])");
    platform::test::datei_schreiben(p->ordner / "plugin.json", m);
    EXPECT_TRUE(
        freigeben(marke, true)
            .starts_with("Fehler: „kalender.anlegen“ braucht das Recht „kalender-schreiben“"));
    EXPECT_TRUE(anbieter->gespeicherte_termine.empty());
    EXPECT_EQ(freigeben(marke, true), "Fehler: " + std::string(kRueckfrageWeg));
}

// A page holding mail-schreiben may change a mailbox's notifications, never its AI scope: that
// would let the co-worker work in the mailbox in the background. Refused before any question.
TEST_F(Pluginaufrufe, KiZugriffNurInDenEinstellungen) {
    for (const auto* umfang : {"full", "on_request", "off", "inherit"}) {
        SCOPED_TRACE(umfang);
        EXPECT_EQ(rufen("post", "mail.set_preferences",
                        {{"konto", "a@b.de"}, {"aiScope", umfang}, {"notifications", true}}),
                  "Fehler: " + std::string(werkzeugruf::kKiZugriffNurEinstellungen));
    }
    EXPECT_TRUE((*freigaben.sperren())->offen.empty());
}

TEST_F(Pluginaufrufe, QuarantaeneUeberDasRelais) {
    app::test::RelmoraFake fake;
    ASSERT_TRUE(fake.bereit());
    const json zugang = {{"server", fake.basis()}, {"token", app::test::kFakeSchluessel}};
    // Signing in, a new key and disconnecting are the user's own steps in the settings: a page
    // holding the read right reaches none of them, and the relay hears nothing.
    const std::string nur = "Fehler: " + std::string(kRelmoraNurEinstellungen);
    EXPECT_EQ(rufen("relmora", "quarantaene.verbinden", zugang), nur);
    EXPECT_EQ(rufen("relmora", "quarantaene.anmelden", {{"server", fake.basis()}}), nur);
    EXPECT_EQ(rufen("relmora", "quarantaene.trennen", json::object()), nur);
    EXPECT_TRUE(fake.anfragen().empty());
    const auto liste_der_seite = werkzeug_liste(beim_start, "relmora");
    ASSERT_TRUE(liste_der_seite.has_value());
    for (const auto& w : *liste_der_seite)
        EXPECT_TRUE(w.name == "quarantaene.status" || w.name == "quarantaene.liste" ||
                    w.recht == "quarantaene-schreiben")
            << w.name;
    // The settings' command of the main window connects; no other window does.
    EXPECT_EQ(relmora_verbindung_einstellen(relmora_betrieb(), "kel-chat",
                                            Quarantaeneaktion::Verbinden, zugang)
                  .error(),
              kRelmoraNurEinstellungen);
    auto v = relmora_verbindung_einstellen(relmora_betrieb(), "main", Quarantaeneaktion::Verbinden,
                                           zugang);
    ASSERT_TRUE(v.has_value()) << v.error();
    const auto verbindung = (*v)["verbindung"];
    const auto l = json::parse(rufen("relmora", "quarantaene.liste", {{"address", "*"}}));
    EXPECT_EQ(l["ergebnis"]["selected_address"], "*");
    EXPECT_EQ(l["ergebnis"]["verbindung"], verbindung);
    // A consequential action asks first; the relay hears of it once, after the one yes.
    const auto frage =
        rufen("relmora", "quarantaene.spam", {{"id", 7}, {"verbindung", verbindung}});
    EXPECT_TRUE(fake.anfragen("/api/mailbox/v1/quarantine/7/").empty());
    const auto marke = marke_von(frage);
    EXPECT_EQ(freigeben(marke, true),
              R"({"ergebnis":{"action":"report-spam","id":7,"ok":true},"rueckfrage":null})");
    EXPECT_EQ(freigeben(marke, true), "Fehler: " + std::string(kRueckfrageWeg));
    EXPECT_EQ(fake.anfragen("/api/mailbox/v1/quarantine/7/").size(), 1U);
}

TEST_F(Pluginaufrufe, MarkenUndFrist) {
    const json argumente = {{"titel", "T"}, {"beginnMs", 1}, {"endeMs", 2}};
    std::set<std::string> marken;
    for (int i = 0; i < 20; ++i)
        marken.insert(marke_von(rufen("kalender", "kalender.anlegen", argumente)));
    EXPECT_EQ(marken.size(), 20U);
    EXPECT_EQ(offen(), 20U);
    const auto alt = *marken.begin();
    const auto juenger = *std::next(marken.begin());
    {
        auto r = freigaben.sperren();
        const auto jetzt = core::jetzt_ms();
        (*r)->offen.at(alt).erstellt_ms = jetzt - kFreigabeFristMs - 1;
        (*r)->offen.at(juenger).erstellt_ms = jetzt - kFreigabeFristMs + 60'000;
    }
    // Nothing is removed until the next question.
    EXPECT_EQ(offen(), 20U);
    (void)rufen("kalender", "kalender.anlegen", argumente);
    EXPECT_EQ(offen(), 20U);
    EXPECT_EQ(freigeben(alt, false), "Fehler: " + std::string(kRueckfrageWeg));
    EXPECT_TRUE(freigeben(juenger, false).starts_with(R"({"ergebnis":{"abgelehnt":true)"));
    // A poisoned registry answers the core's text, for questions and answers alike.
    (*freigaben.sperren()).vergiften();
    EXPECT_EQ(rufen("kalender", "kalender.anlegen", argumente),
              "Fehler: " + std::string(kKernUnklar));
    EXPECT_EQ(freigeben(*marken.rbegin(), true), "Fehler: " + std::string(kKernUnklar));
}

// The root, the home folder and the data folder with everything around and inside it are never
// offered for a yes: one yes would open every file beneath, the trusted keys included.
TEST_F(Pluginaufrufe, WurzelHeimUndDatenordnerNieFreigebbar) {
    const auto daten = fs::weakly_canonical(platform::data_dir());
    fs::create_directories(daten / "plugins");
    platform::test::datei_schreiben(daten / "notiz.txt", "x");
    const struct {
        const char* werkzeug;
        fs::path pfad;
        std::string text;
    } faelle[] = {
        {"dateien.ordner", "/",
         "Bitte einen konkreten Arbeitsordner statt einer Laufwerkswurzel auswählen."},
        {"dateien.ordner", daten,
         "Der Ordner " + daten.string() +
             " enthält die Daten von Fenra Kelvo oder liegt in ihnen — er "
             "lässt sich nicht freigeben."},
        {"dateien.ordner", daten.parent_path(),
         "Der Ordner " + daten.parent_path().string() +
             " enthält die Daten von Fenra Kelvo oder liegt in ihnen — er lässt sich nicht "
             "freigeben."},
        {"dateien.lesen", daten / "notiz.txt",
         "Der Ordner " + daten.string() +
             " enthält die Daten von Fenra Kelvo oder liegt in ihnen — er lässt sich nicht "
             "freigeben."},
        {"dateien.ordner", daten / "plugins",
         "Der Ordner " + (daten / "plugins").string() +
             " enthält die Daten von Fenra Kelvo oder liegt in ihnen — er lässt sich nicht "
             "freigeben."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(rufen("dateien", f.werkzeug, {{"pfad", f.pfad.string()}}), "Fehler: " + f.text)
            << f.pfad;
    if (const char* home = std::getenv("HOME"); home && fs::is_directory(home)) {
        EXPECT_EQ(rufen("dateien", "dateien.ordner", {{"pfad", home}}),
                  "Fehler: Bitte einen konkreten Ordner statt des ganzen Benutzerordners "
                  "auswählen.");
    }
    EXPECT_EQ(offen(), 0U);
}

TEST_F(Pluginaufrufe, DateienNurInFreigegebenenOrdnern) {
    // Outside every grant the call becomes a question about the folder.
    const auto etc = rufen("dateien", "dateien.ordner", {{"pfad", "/etc"}});
    const auto j = json::parse(etc);
    ASSERT_TRUE(j.at("ergebnis").is_null()) << etc;
    EXPECT_EQ(j.at("rueckfrage").at("text"),
              "„dateien“ möchte den Ordner /etc mit seinen Unterordnern lesen — nur lesen, nichts "
              "ändern.");
    const auto liste = json::parse(freigeben(marke_von(etc), true));
    EXPECT_EQ(liste.at("ergebnis").at("pfad"), "/etc") << liste;
    EXPECT_FALSE(liste.at("ergebnis").at("eintraege").empty());
    // The grant holds for the folder and beneath it, until the program ends.
    EXPECT_TRUE(json::parse(rufen("dateien", "dateien.ordner", {{"pfad", " /etc/. "}}))
                    .at("rueckfrage")
                    .is_null());

    const auto frei = fs::canonical(w.ordner.pfad()) / "frei";
    const auto draussen = fs::canonical(w.ordner.pfad()) / "draussen";
    platform::test::datei_schreiben(frei / "notiz.txt", "hallo");
    platform::test::datei_schreiben(frei / "unter" / "b.txt", "b");
    platform::test::datei_schreiben(draussen / "geheim.txt", "geheim");
    fs::create_directory_symlink(draussen, frei / "raus");
    fs::create_symlink(draussen / "geheim.txt", frei / "geheim.txt");
    const auto erste = rufen("dateien", "dateien.lesen", {{"pfad", (frei / "notiz.txt").string()}});
    const auto text = json::parse(freigeben(marke_von(erste), true));
    EXPECT_EQ(text.at("ergebnis").at("art"), "klartext") << text;
    EXPECT_EQ(text.at("ergebnis").at("name"), "notiz.txt");
    // Inside the grant: at once, also a subfolder; a link out asks anew and reads nothing.
    EXPECT_TRUE(
        json::parse(rufen("dateien", "dateien.ordner", {{"pfad", (frei / "unter").string()}}))
            .at("rueckfrage")
            .is_null());
    for (const auto& pfad : {frei / "raus", frei / "raus" / "geheim.txt", frei / "geheim.txt"}) {
        const auto werkzeug = pfad.extension() == ".txt" ? "dateien.lesen" : "dateien.ordner";
        const auto r = json::parse(rufen("dateien", werkzeug, {{"pfad", pfad.string()}}));
        EXPECT_TRUE(r.at("ergebnis").is_null()) << pfad;
        EXPECT_NE(r.at("rueckfrage").at("text").get<std::string>().find(draussen.string()),
                  std::string::npos)
            << pfad;
    }
    // A listing shows the link as itself, not as a folder to walk into.
    const auto inhalt = json::parse(rufen("dateien", "dateien.ordner", {{"pfad", frei.string()}}));
    for (const auto& e : inhalt.at("ergebnis").at("eintraege"))
        if (e.at("name") == "raus") {
            EXPECT_FALSE(e.at("ordner").get<bool>());
        }
    const struct {
        json argumente;
        std::string text;
    } falsch[] = {
        {{{"pfad", " \t"}}, "Fehler: Das Feld „pfad“ fehlt oder ist leer."},
        {json::object(), "Fehler: Das Feld „pfad“ fehlt oder ist leer."},
        {{{"pfad", (frei / "a.pptx").string()}},
         "Fehler: „a.pptx“ kann Fenra Kelvo nicht selbst anzeigen."},
    };
    for (const auto& f : falsch) EXPECT_EQ(rufen("dateien", "dateien.lesen", f.argumente), f.text);
    EXPECT_EQ(
        rufen("dateien", "dateien.ordner", {{"pfad", (frei / "fehlt").string()}}),
        "Fehler: „" + (frei / "fehlt").string() + "“ ist kein Ordner — oder nicht erreichbar.");
    EXPECT_EQ(offen(), 3U);  // the three links' questions
}

}  // namespace
}  // namespace kelvo::app
