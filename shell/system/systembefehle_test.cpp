#include "shell/system/systembefehle.hpp"
#include "core/testdata/abwarten.hpp"

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/sperren.hpp"
#include "core/json.hpp"
#include "platform/testdata/standardprogramm.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/kel_window.hpp"
#include "shell/rahmenbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/fensterattrappe.hpp"
#include "store/konten.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/termine.hpp"
#include "store/store.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::Ergebnis;

Ergebnis erfolg(std::string json) { return {platform::Antwortart::erfolg, std::move(json)}; }
Ergebnis fehler(std::string json) { return {platform::Antwortart::fehler, std::move(json)}; }

std::string letzte_zeile(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    std::string zeile, letzte;
    while (std::getline(ein, zeile)) letzte = zeile;
    return letzte;
}

// The frame's commands as the page reaches them: through the command table
// and the dispatcher, with the window host and the managed states of a start.
class Systembefehle : public ::testing::Test {
  protected:
    Systembefehle() : laufzeit_(2) {
        state_->hinweis = std::make_shared<app::Hinweisfach>();
        zustaende_->verwalten(state_);
        zustaende_->verwalten(fenster_);
        Befehlstabelle t;
        rahmenbefehle_eintragen(t);
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
        dispatcher_->fensterhost_setzen(&host_);
        host_.fenster_sichtbar = {{"main", true}};
    }
    ~Systembefehle() override { app::detail::perf_log_schliessen(); }

    Ergebnis rufen(std::string befehl, std::string argumente = "{}", std::string label = "main") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente),
                                  std::move(label));
    }

    core::Laufzeit laufzeit_;
    test::Fensterattrappe host_;
    std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
    std::shared_ptr<WindowState> fenster_ = std::make_shared<WindowState>();
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    std::optional<Dispatcher> dispatcher_;
};

TEST_F(Systembefehle, HinweisBleibtImFach) {
    EXPECT_EQ(rufen("hinweis"), erfolg("null"));
    app::hinweis_setzen(*state_->hinweis, "Die Nachricht liegt im Postausgang.");
    EXPECT_EQ(rufen("hinweis"), erfolg("\"Die Nachricht liegt im Postausgang.\""));
    EXPECT_EQ(rufen("hinweis"), erfolg("\"Die Nachricht liegt im Postausgang.\""));
    state_->hinweis->sperren()->vergiften();
    EXPECT_EQ(rufen("hinweis"),
              fehler("\"Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.\""));
}

TEST(Marke, Bereinigen) {
    const std::string lang_ae = [] {
        std::string s;
        for (int i = 0; i < 201; ++i) s += "ä";
        return s;
    }();
    const struct {
        const char* name;
        std::string text;
        std::string erwartet;
    } faelle[] = {
        {"unveraendert", "Vor dem Abgleich", "Vor dem Abgleich"},
        {"tab_und_zeilenende", "a\tb\r\nc", "a b  c"},
        {"loeschzeichen_und_c1",
         "a\x7f"
         "b\u0085c\u009fd\u00a0e",
         "a b c d\u00a0e"},
        {"zweihundert_zeichen_nicht_bytes", lang_ae, lang_ae.substr(0, 400)},
        {"emoji_ist_ein_zeichen", std::string(199, 'x') + "😀y", std::string(199, 'x') + "😀"},
        {"leer", "", ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(marke_bereinigen(f.text), f.erwartet) << f.name;
}

TEST_F(Systembefehle, MarkeUndStandDesProtokolls) {
    app::detail::perf_log_schliessen();
    const auto ohne = rufen("protokoll_stand");
    EXPECT_EQ(ohne.art, platform::Antwortart::erfolg);
    EXPECT_TRUE(ohne.json.starts_with(R"({"pfad":"","zeilen":)")) << ohne.json;

    platform::test::Testordner ordner;
    app::perf_log_open(ordner.pfad());
    app::perf_log_blockade_melden(260);
    const auto zeilen = app::perf_log_eintraege();
    EXPECT_EQ(rufen("protokoll_marke", R"({"text":"vor\tdem\nAbgleich"})"), erfolg("null"));
    EXPECT_TRUE(letzte_zeile(ordner / "leistung.log").ends_with("\tmarke\t0\tvor dem Abgleich"))
        << letzte_zeile(ordner / "leistung.log");

    const auto stand = rufen("protokoll_stand");
    EXPECT_EQ(stand, erfolg(R"({"pfad":")" + (ordner / "leistung.log").string() + R"(","zeilen":)" +
                            std::to_string(zeilen + 1) + R"(,"laengsteBlockadeMs":)" +
                            std::to_string(app::perf_log_laengste_blockade()) + "}"));
    EXPECT_GE(app::perf_log_laengste_blockade(), 260u);

    EXPECT_EQ(rufen("protokoll_marke", "{}").art, platform::Antwortart::fehler);
}

TEST_F(Systembefehle, Fassung) { EXPECT_EQ(rufen("fassung"), erfolg("\"0.4.15\"")); }

TEST_F(Systembefehle, PersonafensterFokussieren) {
    const std::string hier_nicht = "\"Diese Fensteraktion ist hier nicht verfügbar.\"";
    EXPECT_EQ(rufen("kel_window_focus", R"({"conversation":7})", "kel-chat"), fehler(hier_nicht));
    // Without a persona window the main window shows the conversation itself.
    EXPECT_EQ(rufen("kel_window_focus", R"({"conversation":7})"), erfolg("false"));
    EXPECT_TRUE(host_.schritte.empty());

    host_.fenster_sichtbar["kel-chat"] = false;
    const struct {
        const char* name;
        std::string argumente;
        std::string ereignisse;
    } faelle[] = {
        {"mit_gespraech", R"({"conversation":7})",
         R"([{"name":"kelvo-chat-oeffnen","detail":{"gespraech":7}}])"},
        {"gespraech_null", R"({"conversation":0})", "[]"},
        {"ohne_gespraech", "{}", "[]"},
        {"gespraech_leer", R"({"conversation":null})", "[]"},
    };
    for (const auto& f : faelle) {
        host_.schritte.clear();
        EXPECT_EQ(rufen("kel_window_focus", f.argumente), erfolg("true")) << f.name;
        EXPECT_EQ(host_.schritte,
                  (std::vector<std::string>{"wiederherstellen kel-chat", "zeigen kel-chat",
                                            "fokussieren kel-chat"}))
            << f.name;
        EXPECT_EQ(rufen("kel_window_events", "{}", "kel-chat"), erfolg(f.ereignisse)) << f.name;
    }

    host_.scheitert = {"zeigen kel-chat"};
    EXPECT_EQ(rufen("kel_window_focus", "{}"), fehler("\"Fensterfehler: zeigen kel-chat\""));
    EXPECT_EQ(rufen("kel_window_focus", R"({"conversation":"7"})").art,
              platform::Antwortart::fehler);
}

TEST_F(Systembefehle, UebergabeUndEreignisseDerFenster) {
    host_.fenster_sichtbar["kel-chat"] = true;
    // The hand-over protocol of the pages: detach, poll, acknowledge.
    EXPECT_EQ(rufen("kel_window_transfer", "{}", "kel-chat"), erfolg("null"));
    host_.fenster_sichtbar.erase("kel-chat");
    // A page that sends no context hands over none.
    EXPECT_EQ(rufen("kel_window_open",
                    R"({"payload":{"conversationId":5,"draft":"d","drafts":{},"textFiles":{}}})"),
              erfolg("null"));
    const std::string uebergabe =
        R"({"id":1,"payload":{"conversationId":5,"draft":"d","drafts":{},"textFiles":{},)"
        R"("context":null}})";
    EXPECT_EQ(rufen("kel_window_transfer", "{}", "kel-chat"), erfolg(uebergabe));
    EXPECT_EQ(rufen("kel_window_transfer", R"({"acknowledge":2})", "kel-chat"), erfolg("null"));
    EXPECT_EQ(rufen("kel_window_transfer", R"({"acknowledge":null})", "kel-chat"),
              erfolg(uebergabe));
    EXPECT_EQ(rufen("kel_window_transfer", R"({"acknowledge":1})", "kel-chat"), erfolg("null"));
    EXPECT_EQ(rufen("kel_window_transfer", "{}", "kel-chat"), erfolg("null"));
    EXPECT_EQ(rufen("kel_window_transfer", "{}", "verfassen-1-1"),
              fehler("\"Gesprächsübergabe nicht erlaubt.\""));

    EXPECT_EQ(rufen("kel_window_relay", R"({"request":{"name":"kelvo-oeffnen","detail":null}})",
                    "kel-chat"),
              erfolg("null"));
    EXPECT_EQ(rufen("kel_window_relay", R"({"request":{"name":"kelvo-oeffnen"}})", "kel-chat").art,
              platform::Antwortart::fehler);
    EXPECT_EQ(rufen("kel_window_events"), erfolg(R"([{"name":"kelvo-oeffnen","detail":null}])"));
    EXPECT_EQ(rufen("kel_window_events"), erfolg("[]"));
    EXPECT_EQ(rufen("kel_window_events", "{}", "verfassen-1-1"),
              fehler("\"Fensterereignisse nicht verfügbar.\""));

    host_.schritte.clear();
    EXPECT_EQ(rufen("kel_window_pin", R"({"pinned":true})", "kel-chat"), erfolg("null"));
    EXPECT_EQ(host_.schritte, std::vector<std::string>{"oben_an kel-chat"});
    EXPECT_EQ(rufen("kel_window_pin", R"({"pinned":1})", "kel-chat").art,
              platform::Antwortart::fehler);
}

// The aufzeichnen.sh of platform/testdata as "xdg-open" in a folder of its
// own that leads the PATH, with the opener command the program starts with
// (an earlier test of the process may have set another); the recording
// lands in `aufzeichnung`.
class MitOeffner {
  public:
    explicit MitOeffner(const fs::path& ordner)
        : bin_(ordner / "bin"), aufzeichnung(ordner / "aufzeichnung") {
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        const fs::path skript =
            fs::absolute(quelle ? fs::path(quelle) / "platform/testdata/aufzeichnen.sh"
                                : fs::path("../platform/testdata/aufzeichnen.sh"));
        fs::create_directories(bin_);
        fs::create_symlink(skript, bin_ / "xdg-open");
        const char* pfad = std::getenv("PATH");
        umgebung_.setzen("PATH", bin_.string() + ":" + (pfad ? pfad : ""));
        umgebung_.setzen("KELVO_AUFZEICHNUNG", aufzeichnung.string());
    }
    // Only the folder without an opener on the PATH.
    void ohne() { umgebung_.setzen("PATH", (bin_ / "leer").string()); }
    std::string aufgezeichnet() const {
        core::test::abwarten_bis([&] { return fs::exists(aufzeichnung); }, "die Aufzeichnung",
                                 20ms);
        std::ifstream ein(aufzeichnung, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(ein)), {});
    }

  private:
    fs::path bin_;
    platform::test::Umgebung umgebung_;
    platform::test::Standardprogramm programm_{{"xdg-open"}};

  public:
    const fs::path aufzeichnung;
};

// "Ordner zeigen" hands the log's folder, and only it, to the opener; a
// missing log and an opener that cannot start give their texts.
TEST_F(Systembefehle, ProtokollOrdnerZeigen) {
    app::detail::perf_log_schliessen();
    EXPECT_EQ(rufen("protokoll_zeigen"), fehler(R"("Es wird gerade kein Protokoll geschrieben.")"));

    platform::test::Testordner ordner;
    app::perf_log_open(ordner.pfad());
    MitOeffner oeffner(ordner.pfad());
    EXPECT_EQ(rufen("protokoll_zeigen"), erfolg("null"));
    EXPECT_EQ(oeffner.aufgezeichnet(),
              fs::canonical(ordner.pfad()).string() + std::string(1, '\0'));

    oeffner.ohne();
    const auto r = rufen("protokoll_zeigen");
    EXPECT_EQ(r.art, platform::Antwortart::fehler);
    EXPECT_TRUE(r.json.starts_with(
        R"("Der Ordner liess sich nicht öffnen: Das Standardprogramm liess sich nicht starten: )"))
        << r.json;
}

TEST_F(Systembefehle, Ueber) {
    platform::test::Umgebung umgebung;
    umgebung.setzen("APPDATA", "/daten/nutzer");
    umgebung.setzen("TARVEX_PLUGINS", std::nullopt);
    EXPECT_EQ(
        rufen("ueber"),
        erfolg(
            R"({"fassung":"0.4.15","herausgeber":"Brenk Duravov","pluginordner":"/daten/nutzer/TARVEX/plugins"})"));
    // TARVEX_PLUGINS counts only when it names a folder, as for every plugin operation.
    umgebung.setzen("TARVEX_PLUGINS", "/opt/kelvo/gibt-es-nicht");
    EXPECT_EQ(
        rufen("ueber"),
        erfolg(
            R"({"fassung":"0.4.15","herausgeber":"Brenk Duravov","pluginordner":"/daten/nutzer/TARVEX/plugins"})"));
    platform::test::Testordner plugins;
    umgebung.setzen("TARVEX_PLUGINS", plugins.pfad().string());
    EXPECT_EQ(rufen("ueber"),
              erfolg(R"({"fassung":"0.4.15","herausgeber":"Brenk Duravov","pluginordner":")" +
                     plugins.pfad().string() + R"("})"));
}

// `bestand` counts under the reader: the main account when `konto` is null or
// missing, else the one named.
TEST_F(Systembefehle, BestandDesKontos) {
    platform::test::Testordner ordner;
    auto db = store::store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(db) << db.error().text();
    state_->leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*db));
    const std::string leer =
        R"({"kontakte":0,"termine":0,"aufgabenOffen":0,"aufgabenUeberfaellig":0,"notizen":0})";
    EXPECT_EQ(rufen("bestand"), erfolg(leer));
    EXPECT_EQ(rufen("bestand", R"({"konto":null})"), erfolg(leer));
    {
        auto s = state_->leser->sperren();
        ASSERT_TRUE(s);
        for (const char* k : {"a@test.de", "b@test.de"})
            ASSERT_TRUE(store::store_add_account(**s, k, k, k, "graph"));
        ASSERT_TRUE(store::store_set_meta(**s, "ms_konto", "a@test.de"));
        core::Contact k;
        k.id = "k1";
        k.account = "a@test.de";
        k.display_name = "Jonas";
        ASSERT_TRUE(store::store_upsert_kontakt(**s, k));
        core::CalendarEvent t;
        t.id = "t1";
        t.account = "b@test.de";
        t.title = "Messe";
        ASSERT_TRUE(store::store_upsert_termin(**s, t));
    }
    EXPECT_EQ(
        rufen("bestand"),
        erfolg(
            R"({"kontakte":1,"termine":0,"aufgabenOffen":0,"aufgabenUeberfaellig":0,"notizen":0})"));
    EXPECT_EQ(
        rufen("bestand", R"({"konto":"b@test.de"})"),
        erfolg(
            R"({"kontakte":0,"termine":1,"aufgabenOffen":0,"aufgabenUeberfaellig":0,"notizen":0})"));
    EXPECT_EQ(rufen("bestand", R"({"konto":7})").art, platform::Antwortart::fehler);

    // The reader's failures reach the bridge with their kind and are answered as their text:
    // the store's under "Speicher: ", a poisoned reader the core's sentence alone.
    {
        auto s = state_->leser->sperren();
        ASSERT_TRUE(s);
        ASSERT_TRUE((*s)->db().ausfuehren("DROP TABLE kontakte"));
    }
    const auto kaputt = rufen("bestand");
    EXPECT_EQ(kaputt.art, platform::Antwortart::fehler);
    EXPECT_TRUE(kaputt.json.starts_with(R"("Speicher: )")) << kaputt.json;
    state_->leser->sperren()->vergiften();
    EXPECT_EQ(rufen("bestand"), fehler(core::json::quote(app::kKernUnklar)));
}

}  // namespace
}  // namespace kelvo::shell
