/*
 * Calls the frame's commands by name, with JSON arguments and a calling window's label, and checks
 * the answer's kind and usually its JSON text. A call runs from the fixture through the dispatcher
 * to the registered command, which works on the shared states and on a window host double that
 * records its steps. Tests prepare those states directly, call, then look at the answer, the
 * recorded steps, the log file or a later call. The performance log is reached through free
 * functions and outlives a fixture, so it is closed around its use.
 */
#include "shell/systembefehle.hpp"

#include <fstream>
#include <future>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/testdata/testordner.hpp"
#include "shell/kel_window.hpp"
#include "shell/leistung.hpp"
#include "shell/rahmenbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/fensterattrappe.hpp"
#include "store/kontakte.hpp"
#include "store/konten.hpp"
#include "store/store.hpp"
#include "store/termine.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::Ergebnis;

Ergebnis erfolg(std::string json) { return {platform::Antwortart::erfolg, std::move(json)}; }
Ergebnis fehler(std::string json) { return {platform::Antwortart::fehler, std::move(json)}; }

// Reads to the end and keeps the last row. A closing newline adds no empty row, since getline then
// fails without a new one. A missing or empty file gives an empty string.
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
    // The states are registered and the table is filled before the dispatcher takes them over,
    // which is why it is an optional built in the body. It gets the host as a bare pointer:
    // `host_` is declared before `dispatcher_` and so is destroyed after it.
    Systembefehle() : laufzeit_(2) {
        state_->hinweis = std::make_shared<Hinweisfach>();
        zustaende_->verwalten(state_);
        zustaende_->verwalten(fenster_);
        Befehlstabelle t;
        rahmenbefehle_eintragen(t);
        dispatcher_.emplace(std::move(t), zustaende_, laufzeit_,
                            [](std::string_view, std::uint64_t, std::string_view) {});
        dispatcher_->fensterhost_setzen(&host_);
        host_.fenster_sichtbar = {{"main", true}};
    }
    ~Systembefehle() override { detail::perf_log_schliessen(); }

    // Blocks until the answer is there, so consecutive calls in a test run strictly in order. The
    // label says which window asks; several commands answer differently by it.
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
    hinweis_setzen(*state_->hinweis, "Die Nachricht liegt im Postausgang.");
    EXPECT_EQ(rufen("hinweis"), erfolg("\"Die Nachricht liegt im Postausgang.\""));
    // The second read gives the same text: reading does not empty the slot.
    EXPECT_EQ(rufen("hinweis"), erfolg("\"Die Nachricht liegt im Postausgang.\""));
    // The temporary from `sperren()` ends with this statement, so the next call can take the lock
    // again and meets the poisoned state.
    state_->hinweis->sperren()->vergiften();
    EXPECT_EQ(rufen("hinweis"),
              fehler("\"Der Kern befindet sich in einem unklaren Zustand. Bitte neu starten.\""));
}

TEST(Marke, Bereinigen) {
    // "ä" takes two bytes in UTF-8: 201 of them are 402 bytes, and the expected 200 characters are
    // the first 400 bytes.
    const std::string lang_ae = [] {
        std::string s;
        for (int i = 0; i < 201; ++i) s += "ä";
        return s;
    }();
    // A control character becomes one space, so "\r\n" gives two. U+009F is replaced while U+00A0
    // just after it stays. The literal is split after \x7f because the following "b" would be read
    // as a further hex digit. In the emoji case 199 + 1 characters fit and only the "y" falls
    // away; counted in UTF-16 units the emoji would already be one too many.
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
    // An earlier test in the same process may have left a log open; without one the path must be
    // empty.
    detail::perf_log_schliessen();
    const auto ohne = rufen("protokoll_stand");
    EXPECT_EQ(ohne.art, platform::Antwortart::erfolg);
    EXPECT_TRUE(ohne.json.starts_with(R"({"pfad":"","zeilen":)")) << ohne.json;

    platform::test::Testordner ordner;
    perf_log_open(ordner.pfad());
    perf_log_blockade_melden(260);
    // Taken after the stall is reported, so that the mark alone accounts for the `zeilen + 1`
    // expected below.
    const auto zeilen = perf_log_eintraege();
    EXPECT_EQ(rufen("protokoll_marke", R"({"text":"vor\tdem\nAbgleich"})"), erfolg("null"));
    // Tab and newline in the text arrive as spaces; otherwise the mark would break the
    // tab-separated columns or spread over two rows.
    EXPECT_TRUE(letzte_zeile(ordner / "leistung.log").ends_with("\tmarke\t0\tvor dem Abgleich"))
        << letzte_zeile(ordner / "leistung.log");

    const auto stand = rufen("protokoll_stand");
    EXPECT_EQ(stand, erfolg(R"({"pfad":")" + (ordner / "leistung.log").string() + R"(","zeilen":)" +
                            std::to_string(zeilen + 1) + R"(,"laengsteBlockadeMs":)" +
                            std::to_string(perf_log_laengste_blockade()) + "}"));
    // A lower bound only: the process may have recorded a longer stall than the 260 reported here.
    EXPECT_GE(perf_log_laengste_blockade(), 260u);

    EXPECT_EQ(rufen("protokoll_marke", "{}").art, platform::Antwortart::fehler);
}

// Compared with the literal, JSON quotes included, so a new version number has to be entered here
// too.
TEST_F(Systembefehle, Fassung) { EXPECT_EQ(rufen("fassung"), erfolg("\"0.4.15\"")); }

TEST_F(Systembefehle, PersonafensterFokussieren) {
    const std::string hier_nicht = "\"Diese Fensteraktion ist hier nicht verfügbar.\"";
    EXPECT_EQ(rufen("kel_window_focus", R"({"conversation":7})", "kel-chat"), fehler(hier_nicht));
    // Without a persona window the main window shows the conversation itself.
    EXPECT_EQ(rufen("kel_window_focus", R"({"conversation":7})"), erfolg("false"));
    // The answer false comes without a single step on the host.
    EXPECT_TRUE(host_.schritte.empty());

    // The entry makes the window exist; false only means hidden. Focusing must therefore restore
    // and show it first.
    host_.fenster_sichtbar["kel-chat"] = false;
    // Only a conversation number other than zero leaves an event for the persona window; 0, null
    // and a missing field focus it without one.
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
        // The host keeps appending, so steps of the previous case would spoil the comparison.
        host_.schritte.clear();
        EXPECT_EQ(rufen("kel_window_focus", f.argumente), erfolg("true")) << f.name;
        EXPECT_EQ(host_.schritte,
                  (std::vector<std::string>{"wiederherstellen kel-chat", "zeigen kel-chat",
                                            "fokussieren kel-chat"}))
            << f.name;
        // Fetching also empties the window's queue, so the event of the first case does not turn
        // up in the next.
        EXPECT_EQ(rufen("kel_window_events", "{}", "kel-chat"), erfolg(f.ereignisse)) << f.name;
    }

    // Names one operation on one label: restoring still succeeds, showing fails, and the host's
    // text reaches the page as the error.
    host_.scheitert = {"zeigen kel-chat"};
    EXPECT_EQ(rufen("kel_window_focus", "{}"), fehler("\"Fensterfehler: zeigen kel-chat\""));
    EXPECT_EQ(rufen("kel_window_focus", R"({"conversation":"7"})").art,
              platform::Antwortart::fehler);
}

TEST_F(Systembefehle, UebergabeUndEreignisseDerFenster) {
    host_.fenster_sichtbar["kel-chat"] = true;
    // The hand-over protocol of the pages: detach, poll, acknowledge.
    EXPECT_EQ(rufen("kel_window_transfer", "{}", "kel-chat"), erfolg("null"));
    // Removes the window from the host, so that the following open starts without one.
    host_.fenster_sichtbar.erase("kel-chat");
    // A page that sends no context hands over none.
    EXPECT_EQ(rufen("kel_window_open",
                    R"({"payload":{"conversationId":5,"draft":"d","drafts":{},"textFiles":{}}})"),
              erfolg("null"));
    // The first hand-over has id 1, and the missing context is filled in as null.
    const std::string uebergabe =
        R"({"id":1,"payload":{"conversationId":5,"draft":"d","drafts":{},"textFiles":{},)"
        R"("context":null}})";
    EXPECT_EQ(rufen("kel_window_transfer", "{}", "kel-chat"), erfolg(uebergabe));
    // Polling does not use up the hand-over, and neither does acknowledging a wrong id or null.
    // Only the matching id 1 clears it, after which a poll answers null.
    EXPECT_EQ(rufen("kel_window_transfer", R"({"acknowledge":2})", "kel-chat"), erfolg("null"));
    EXPECT_EQ(rufen("kel_window_transfer", R"({"acknowledge":null})", "kel-chat"),
              erfolg(uebergabe));
    EXPECT_EQ(rufen("kel_window_transfer", R"({"acknowledge":1})", "kel-chat"), erfolg("null"));
    EXPECT_EQ(rufen("kel_window_transfer", "{}", "kel-chat"), erfolg("null"));
    EXPECT_EQ(rufen("kel_window_transfer", "{}", "verfassen-1-1"),
              fehler("\"Gesprächsübergabe nicht erlaubt.\""));

    // Sent by the persona window, the event lands in the main window's queue. `detail` may be null
    // but must be present, as the next call shows.
    EXPECT_EQ(rufen("kel_window_relay", R"({"request":{"name":"kelvo-oeffnen","detail":null}})",
                    "kel-chat"),
              erfolg("null"));
    EXPECT_EQ(rufen("kel_window_relay", R"({"request":{"name":"kelvo-oeffnen"}})", "kel-chat").art,
              platform::Antwortart::fehler);
    EXPECT_EQ(rufen("kel_window_events"), erfolg(R"([{"name":"kelvo-oeffnen","detail":null}])"));
    // The read before has emptied the queue.
    EXPECT_EQ(rufen("kel_window_events"), erfolg("[]"));
    EXPECT_EQ(rufen("kel_window_events", "{}", "verfassen-1-1"),
              fehler("\"Fensterereignisse nicht verfügbar.\""));

    host_.schritte.clear();
    EXPECT_EQ(rufen("kel_window_pin", R"({"pinned":true})", "kel-chat"), erfolg("null"));
    EXPECT_EQ(host_.schritte, std::vector<std::string>{"oben_an kel-chat"});
    // `pinned` must be a JSON boolean; the number 1 is not taken for true.
    EXPECT_EQ(rufen("kel_window_pin", R"({"pinned":1})", "kel-chat").art,
              platform::Antwortart::fehler);
}

// `bestand` counts under the reader: the main account when `konto` is null or
// missing, else the one named.
TEST_F(Systembefehle, BestandDesKontos) {
    platform::test::Testordner ordner;
    auto db = store::store_open_in_data_dir(ordner.pfad());
    ASSERT_TRUE(db) << db.error().text();
    // Set after the fixture has registered `state_`; the commands share that same object and so
    // see the reader.
    state_->leser = std::make_shared<Gesperrt<store::Store>>(std::in_place, std::move(*db));
    const std::string leer = R"({"kontakte":0,"termine":0,"aufgabenOffen":0,"aufgabenUeberfaellig":0,"notizen":0})";
    EXPECT_EQ(rufen("bestand"), erfolg(leer));
    EXPECT_EQ(rufen("bestand", R"({"konto":null})"), erfolg(leer));
    {
        // The guard must end with this block: the command locks the same reader, and a call waits
        // for its answer without a bound.
        auto s = state_->leser->sperren();
        ASSERT_TRUE(s);
        for (const char* k : {"a@test.de", "b@test.de"}) ASSERT_TRUE(store::store_add_account(**s, k, k, k, "graph"));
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
    EXPECT_EQ(rufen("bestand"), erfolg(R"({"kontakte":1,"termine":0,"aufgabenOffen":0,"aufgabenUeberfaellig":0,"notizen":0})"));
    EXPECT_EQ(rufen("bestand", R"({"konto":"b@test.de"})"),
              erfolg(R"({"kontakte":0,"termine":1,"aufgabenOffen":0,"aufgabenUeberfaellig":0,"notizen":0})"));
    EXPECT_EQ(rufen("bestand", R"({"konto":7})").art, platform::Antwortart::fehler);
}

}  // namespace
}  // namespace kelvo::shell
