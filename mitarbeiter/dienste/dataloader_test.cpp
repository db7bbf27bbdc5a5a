#include "mitarbeiter/dienste/dataloader.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/anbindungen/schluessel.hpp"
#include "mitarbeiter/dienste/testdata/dataloader_fake.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "platform/testdata/privates_netz.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::mitarbeiter {
namespace {

std::optional<std::string> gespeichert(const std::filesystem::path& ordner) {
    auto db = mitarbeiter_db_oeffnen(ordner);
    return *meta_lesen(*db, "dataloader");
}

TEST(Dataloader, EinstellungenUndSchluessel) {
    platform::test::Testordner ordner;
    platform::SchluesselbundImSpeicher bund;
    const auto e = *core::json::from_json<app::DataloaderEinstellungen>(
        R"([true,"http://intern.example/v1/dataloader/",true])");
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, "k1", false));
    EXPECT_EQ(
        gespeichert(ordner.pfad()),
        R"({"aktiv":true,"basisUrl":"http://intern.example/v1/dataloader/","httpErlaubt":true})");
    EXPECT_EQ(*app::anbindungsschluessel_lesen(bund, ordner.pfad(), app::kDataloaderKennung), "k1");
    // Neither a key nor deleting: the stored key stays.
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), {}, std::nullopt, false));
    EXPECT_EQ(*app::anbindungsschluessel_lesen(bund, ordner.pfad(), app::kDataloaderKennung), "k1");
    // Deleting wins over a given key.
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), {}, "k2", true));
    EXPECT_EQ(*app::anbindungsschluessel_lesen(bund, ordner.pfad(), app::kDataloaderKennung),
              std::nullopt);
    // A refused key leaves the settings as they were.
    const auto vorher = gespeichert(ordner.pfad());
    EXPECT_EQ(
        dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, std::string(32'001, 'x'), false)
            .error()
            .text,
        "Der Verbindungsschlüssel ist leer, zu lang oder enthält Zeilenumbrüche.");
    EXPECT_EQ(gespeichert(ordner.pfad()), vorher);
    EXPECT_FALSE(core::json::from_json<app::DataloaderEinstellungen>(R"({"aktiv":true,"x":1})"));
    EXPECT_FALSE(
        core::json::from_json<app::DataloaderEinstellungen>(R"({"aktiv":true,"aktiv":true})"));
    EXPECT_FALSE(core::json::from_json<app::DataloaderEinstellungen>(R"([true,"a",false,1])"));
}

// The address is checked first, whatever `aktiv` says; a refusal stores neither the settings
// nor the key.
TEST(Dataloader, AdressePruefenVorDemAblegen) {
    constexpr std::string_view ungueltig = "Ungültige OpenDataLoader-Adresse.";
    constexpr std::string_view https =
        "OpenDataLoader braucht HTTPS und eine Adresse ohne Zugangsdaten, Suchparameter oder "
        "Fragment.";
    const struct {
        const char* adresse;
        bool http;
        std::string_view fehler;  // empty: accepted
    } faelle[] = {
        {"https://dienst.example/v1/dataloader", false, ""},
        {"http://intern.example/v1/dataloader", true, ""},
        {"http://intern.example/v1/dataloader", false, https},
        {"https://nutzer:geheim@dienst.example/v1", false, https},
        {"https://nutzer@dienst.example/v1", false, https},
        {"https://dienst.example/v1?schluessel=1", false, https},
        {"https://dienst.example/v1?", false, https},
        {"https://dienst.example/v1#teil", false, https},
        {"ftp://dienst.example/v1", true, https},
        {"dienst.example/v1", false, ungueltig},
        {"", false, ungueltig},
        {"https://", false, ungueltig},
    };
    for (const auto& f : faelle) {
        platform::test::Testordner ordner;
        platform::SchluesselbundImSpeicher bund;
        const app::DataloaderEinstellungen e{
            .aktiv = false, .basisUrl = f.adresse, .httpErlaubt = f.http};
        auto r = dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, "k1", false);
        if (f.fehler.empty()) {
            EXPECT_TRUE(r) << f.adresse;
            continue;
        }
        ASSERT_FALSE(r) << f.adresse;
        EXPECT_EQ(r.error().text, f.fehler) << f.adresse;
        EXPECT_EQ(gespeichert(ordner.pfad()), std::nullopt) << f.adresse;
        EXPECT_EQ(*app::anbindungsschluessel_lesen(bund, ordner.pfad(), app::kDataloaderKennung),
                  std::nullopt)
            << f.adresse;
    }
}

TEST(Dataloader, StandMitVorgabenUndSchluesselkennzeichen) {
    platform::test::Testordner ordner;
    platform::SchluesselbundImSpeicher bund;
    const auto als_json = [&] {
        return core::json::to_json(*dataloader_stand_lesen(bund, ordner.pfad()));
    };
    const std::string vorgabe = std::string(R"({"einstellungen":{"aktiv":false,"basisUrl":")") +
                                std::string(app::kDataloaderStandardadresse) +
                                R"(","httpErlaubt":false},"hatSchluessel":false})";
    EXPECT_EQ(als_json(), vorgabe);
    // Unreadable stored texts read as the defaults, silently.
    for (const char* kaputt :
         {"kein json", R"({"aktiv":true,"x":1})", R"([true,"a",false,1])", R"({"aktiv":"ja"})"}) {
        auto db = mitarbeiter_db_oeffnen(ordner.pfad());
        ASSERT_TRUE(meta_schreiben(*db, "dataloader", kaputt));
        EXPECT_EQ(als_json(), vorgabe) << kaputt;
    }
    const app::DataloaderEinstellungen e{
        .aktiv = true, .basisUrl = "http://intern.example/x", .httpErlaubt = true};
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, "geheim-1", false));
    const auto mit = als_json();
    EXPECT_EQ(
        mit,
        R"({"einstellungen":{"aktiv":true,"basisUrl":"http://intern.example/x","httpErlaubt":true},"hatSchluessel":true})");
    EXPECT_EQ(mit.find("geheim-1"), std::string::npos);
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), e, std::nullopt, true));
    EXPECT_FALSE(dataloader_stand_lesen(bund, ordner.pfad())->hatSchluessel);
}

// ---- The client against the fake service

constexpr std::string_view kPdf = "%PDF-1.7 inhalt";

std::string http_text(int status) {
    return "OpenDataLoader antwortet mit HTTP " + std::to_string(status) +
           ". Schlüssel, Rechte und Dienststatus prüfen.";
}

struct DataloaderDienst : ::testing::Test {
    platform::test::Testordner ordner;
    platform::test::Umgebung umgebung;
    platform::test::TlsZertifikat zertifikat{ordner.pfad()};
    std::optional<test::DataloaderFake> dienst;
    std::optional<DataloaderVerbindung> v;

    void SetUp() override {
        umgebung.setzen("SSL_CERT_FILE", zertifikat.zertifikat.string());
        dienst.emplace(zertifikat);
        auto b = dataloader_verbindung_bauen({.aktiv = true, .basisUrl = dienst->basis()}, "k");
        ASSERT_TRUE(b) << b.error();
        v = std::move(*b);
    }
};

TEST_F(DataloaderDienst, EinreichungNurMitBestaetigterAuftragskennung) {
    auto j = dataloader_einreichen(*v, "a/b\\c\n.pdf", kPdf);
    ASSERT_TRUE(j) << j.error();
    EXPECT_EQ(*j, "j1");
    const auto a = dienst->anfragen().at(0);
    EXPECT_EQ(a.pfad, "/v1/dataloader/jobs");
    EXPECT_EQ(a.autorisierung, "Bearer k");
    EXPECT_TRUE(a.inhaltsart.starts_with("multipart/form-data; boundary=")) << a.inhaltsart;
    // The form's two fields, the file with every separator of its name replaced.
    EXPECT_EQ(a.body, "file|a_b_c_.pdf|application/pdf|" + std::string(kPdf) +
                          "\nformats|||markdown,json\n");

    constexpr std::string_view fehlt =
        "Einreichungsantwort fehlt. Der Auftrag könnte angenommen worden sein; nicht automatisch "
        "erneut einreichen.";
    const struct {
        test::OdlAntwort antwort;
        std::string fehler;
    } faelle[] = {
        {{200, R"({"job_id":"j1"})"}, http_text(200)},
        {{201, R"({"job_id":"j1"})"}, http_text(201)},
        {{401, R"({"job_id":"j1"})"}, http_text(401)},
        {{302, "", "https://127.0.0.1:1/jobs"}, http_text(302)},
        {{202, ""}, "Einreichungsantwort unlesbar; Ausgang prüfen."},
        {{202, "[1]"}, "Einreichungsantwort ohne Auftragskennung; Ausgang prüfen."},
        {{202, R"({"job_id":7})"}, "Einreichungsantwort ohne Auftragskennung; Ausgang prüfen."},
        {{202, "{\"job_id\":\"" + std::string(257, 'a') + "\"}"},
         "Ungültige OpenDataLoader-Auftragskennung."},
        {{202, R"({"job_id":"a/b"})"}, "Ungültige OpenDataLoader-Auftragskennung."},
        {{202, R"({"job_id":"a.b"})"}, "Ungültige OpenDataLoader-Auftragskennung."},
        {{202, "{\"job_id\":\"\xff\"}"}, "OpenDataLoader-Antwort ist kein UTF-8-Text."},
        {{202, std::string(65'537, ' ')},
         "OpenDataLoader-Ergebnis überschreitet die lokale Grenze; keine vollständige Auswertung "
         "verfügbar."},
    };
    for (const auto& f : faelle) {
        dienst->einreichung(f.antwort);
        auto r = dataloader_einreichen(*v, "x.pdf", kPdf);
        ASSERT_FALSE(r) << f.fehler;
        EXPECT_EQ(r.error().text, f.fehler);
    }
    // Refused before anything is sent.
    const auto gesendet = dienst->uploads();
    for (const std::string& pdf :
         {std::string("%PDF"), std::string("PK\3\4docx"), "%PDF-" + std::string(26'214'396, 'x')})
        EXPECT_EQ(dataloader_einreichen(*v, "x.pdf", pdf).error().text,
                  "OpenDataLoader erwartet eine PDF-Datei mit höchstens 25 MiB, auch für gescannte "
                  "Dokumente.");
    EXPECT_EQ(dienst->uploads(), gesendet);
    dienst->einreichung({202, R"({"job_id":"Ab_9-z"})"});
    EXPECT_EQ(dataloader_einreichen(*v, "x.pdf", "%PDF-" + std::string(26'214'395, 'x')), "Ab_9-z");

    // An answer that stalls: sent, no answer, never repeated on its own.
    platform::HttpOptionen kurz;
    kurz.gesamt_zeitlimit = std::chrono::milliseconds(300);
    DataloaderVerbindung ungeduldig{v->basis, "k", *platform::HttpKlient::neu(kurz)};
    dienst->einreichung({202, R"({"job_id":"j1"})", "", true});
    EXPECT_EQ(dataloader_einreichen(ungeduldig, "x.pdf", kPdf).error().text, fehlt);
    dienst->loslassen();
}

TEST_F(DataloaderDienst, StatusUndErgebnis) {
    const struct {
        test::OdlAntwort antwort;
        std::string erwartet;  // the value, or the failure text
    } status[] = {
        {{200, R"({"status":"queued"})"}, "queued"},
        {{203, R"({"status":"running"})"}, "running"},
        {{200, R"({"status":"done"})"}, "done"},
        {{200, R"({"status":"error"})"}, "error"},
        {{200, R"({"status":"Done"})"}, "Unbekannter OpenDataLoader-Status."},
        {{200, R"({"zustand":"done"})"}, "Unbekannter OpenDataLoader-Status."},
        {{200, "kein json"}, "Statusantwort unlesbar."},
        {{404, R"({"status":"done"})"}, http_text(404)},
    };
    for (const auto& f : status) {
        dienst->status(f.antwort);
        auto r = dataloader_status(*v, "j1");
        EXPECT_EQ(r ? *r : r.error().text, f.erwartet);
    }
    EXPECT_EQ(dataloader_status(*v, "../j1").error().text,
              "Ungültige OpenDataLoader-Auftragskennung.");

    const std::string grenze(20'971'520, 'm');
    const struct {
        const char* format;
        test::OdlAntwort antwort;
        std::optional<std::string> text;  // none: no result yet
        std::string fehler;
    } ergebnisse[] = {
        {"markdown", {200, "\n\n# T"}, "\n\n# T", ""},
        {"markdown", {409, ""}, std::nullopt, ""},
        {"markdown", {404, "x"}, "", http_text(404)},
        {"markdown",
         {200, " \n\t\r\n "},
         "",
         "OpenDataLoader liefert noch keinen verwertbaren Inhalt."},
        {"markdown", {200, grenze}, grenze, ""},
        {"markdown",
         {200, grenze + "m"},
         "",
         "OpenDataLoader-Ergebnis überschreitet die lokale Grenze; keine vollständige Auswertung "
         "verfügbar."},
        {"markdown", {200, "\xc3\x28"}, "", "OpenDataLoader-Antwort ist kein UTF-8-Text."},
        {"json", {200, R"({"a":1})"}, R"({"a":1})", ""},
        {"json", {200, "{kaputt"}, "", "Strukturiertes Ergebnis ist kein gültiges JSON."},
        {"html", {200, "x"}, "", "Unbekanntes Ergebnisformat."},
    };
    for (const auto& f : ergebnisse) {
        SCOPED_TRACE(f.format + std::string(" ") + std::to_string(f.antwort.status));
        if (std::string_view(f.format) == "json")
            dienst->json(f.antwort);
        else
            dienst->markdown(f.antwort);
        auto r = dataloader_ergebnis(*v, "j1", f.format);
        if (!f.fehler.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text, f.fehler);
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, f.text);
    }
    const auto letzte = dienst->anfragen().back();
    EXPECT_EQ(letzte.pfad, "/v1/dataloader/jobs/j1/result");
    EXPECT_EQ(letzte.format, "json");
}

TEST(Dataloader, VerbindungBauenPruefungenInIhrerFolge) {
    constexpr std::string_view aus =
        "OpenDataLoader unter Einstellungen → Anbindungen einrichten und einschalten.";
    constexpr std::string_view schluessel =
        "OpenDataLoader-Zugangsschlüssel fehlt oder ist ungültig.";
    const struct {
        app::DataloaderEinstellungen e;
        std::string schluessel;
        std::string_view fehler;  // empty: built
        const char* basis;
    } faelle[] = {
        {{.aktiv = false, .basisUrl = "kaputt"}, "\n", aus, ""},
        {{.aktiv = true, .basisUrl = "https://odl.example/api"}, "", schluessel, ""},
        {{.aktiv = true, .basisUrl = "https://odl.example/api"}, "a\rb", schluessel, ""},
        {{.aktiv = true, .basisUrl = "https://odl.example/api"},
         "  ",
         "",
         "https://odl.example/api/"},
        {{.aktiv = true, .basisUrl = "https://odl.example/api//"},
         "k",
         "",
         "https://odl.example/api/"},
        {{.aktiv = true, .basisUrl = "https://odl.example"}, "k", "", "https://odl.example/"},
        {{.aktiv = true, .basisUrl = "http://odl.example/v1"},
         "k",
         "OpenDataLoader braucht HTTPS und eine Adresse ohne Zugangsdaten, Suchparameter oder "
         "Fragment.",
         ""},
        // http stays allowed, but the key never goes over it to another machine.
        {{.aktiv = true, .basisUrl = "http://odl.example/v1", .httpErlaubt = true},
         "k",
         kDataloaderSchluesselUnsicher,
         ""},
        {{.aktiv = true, .basisUrl = "http://10.0.0.5:8080/v1", .httpErlaubt = true},
         "k",
         kDataloaderSchluesselUnsicher,
         ""},
        {{.aktiv = true, .basisUrl = "http://127.0.0.1:9/v1", .httpErlaubt = true},
         "k",
         "",
         "http://127.0.0.1:9/v1/"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.e.basisUrl);
        auto v = dataloader_verbindung_bauen(f.e, f.schluessel);
        if (!f.fehler.empty()) {
            ASSERT_FALSE(v);
            EXPECT_EQ(v.error().text, f.fehler);
            continue;
        }
        ASSERT_TRUE(v) << v.error();
        EXPECT_EQ(v->basis.text(), f.basis);
        EXPECT_EQ(dataloader_auftragsadresse(*v, "j1", true)->text(),
                  std::string(f.basis) + "jobs/j1/result");
    }
    // The binding changes with the address and with the key alone.
    const auto bindung = [](const char* url, const char* k) {
        return dataloader_bindung(
            *dataloader_verbindung_bauen({.aktiv = true, .basisUrl = url}, k));
    };
    EXPECT_EQ(bindung("https://a.example/x", "k"), bindung("https://a.example/x/", "k"));
    EXPECT_NE(bindung("https://a.example/x", "k"), bindung("https://a.example/x", "l"));
    EXPECT_NE(bindung("https://a.example/x", "k"), bindung("https://b.example/x", "k"));
    EXPECT_EQ(bindung("https://a.example/x", "k").size(), 64u);
}

// The stored settings and the key: no key, then the key rule for an http address off this
// machine, while the same address on this machine receives the upload.
TEST(Dataloader, VerbindungLadenAusEinstellungenUndSchluessel) {
    platform::test::Testordner ordner;
    platform::SchluesselbundImSpeicher bund;
    auto db = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(db);
    EXPECT_EQ(dataloader_verbindung_laden(*db, bund, ordner.pfad()).error().text,
              kDataloaderSchluesselFehlt);
    const app::DataloaderEinstellungen fern{
        .aktiv = true, .basisUrl = "http://odl.example/v1", .httpErlaubt = true};
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), fern, "k", false));
    EXPECT_EQ(dataloader_verbindung_laden(*db, bund, ordner.pfad()).error().text,
              kDataloaderSchluesselUnsicher);
    test::DataloaderFake dienst;
    const app::DataloaderEinstellungen hier{
        .aktiv = true, .basisUrl = dienst.basis(), .httpErlaubt = true};
    ASSERT_TRUE(dataloader_einstellungen_ablegen(bund, ordner.pfad(), hier, std::nullopt, false));
    auto v = dataloader_verbindung_laden(*db, bund, ordner.pfad());
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(dataloader_einreichen(*v, "a.pdf", kPdf), "j1");
    EXPECT_EQ(dienst.uploads(), 1);
}

// The key in the real Secret Service (gnome-keyring in a private D-Bus session): stored by the
// settings command's body, read back for the connection, never in mitarbeiter.db.
TEST(Dataloader, SchluesselImEchtenSchluesselbund) {
    ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
    auto bund = platform::schluesselbund_secret_service();
    platform::test::Testordner ordner;
    test::DataloaderFake dienst;
    ASSERT_TRUE(dataloader_einstellungen_ablegen(
        *bund, ordner.pfad(), {.aktiv = true, .basisUrl = dienst.basis(), .httpErlaubt = true},
        "geheimer-schluessel", false));
    auto db = mitarbeiter_db_oeffnen(ordner.pfad());
    ASSERT_TRUE(db);
    auto v = dataloader_verbindung_laden(*db, *bund, ordner.pfad());
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(dataloader_einreichen(*v, "a.pdf", kPdf), "j1");
    EXPECT_EQ(dienst.anfragen().at(0).autorisierung, "Bearer geheimer-schluessel");
    EXPECT_EQ(
        platform::test::dateiinhalt(ordner.pfad() / "mitarbeiter.db").find("geheimer-schluessel"),
        std::string::npos);
    ASSERT_TRUE(dataloader_einstellungen_ablegen(*bund, ordner.pfad(), {}, std::nullopt, true));
    EXPECT_EQ(dataloader_verbindung_laden(*db, *bund, ordner.pfad()).error().text,
              kDataloaderSchluesselFehlt);
}

// Inside a private network whose loopback carries a public-looking address, an http service
// there is another machine to the key rule: it receives nothing.
TEST(Dataloader, PrivatesNetzBekommtDenSchluesselNichtUeberHttp) {
    if (!platform::test::im_privaten_netz())
        return platform::test::privat_ausfuehren({.adressen = {"100.128.0.1/32"}});
    test::DataloaderFake dienst("100.128.0.1");
    auto v = dataloader_verbindung_bauen(
        {.aktiv = true, .basisUrl = dienst.basis(), .httpErlaubt = true}, "k");
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text, kDataloaderSchluesselUnsicher);
    EXPECT_TRUE(dienst.anfragen().empty());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
