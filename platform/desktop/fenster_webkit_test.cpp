/*
 * Drives the WebKit window host end to end on a real X display. A fixture test hands pages and a
 * command handler to laufen, which starts the host, runs the UI loop until it is ended and then
 * destroys the host; what the handler collected is checked afterwards. The pages act by themselves
 * through window.__KELVO__, so the JavaScript strings hold half of each test's logic. The start-up
 * test stands apart: it runs the host in child processes, behind a display that drops connections.
 */
#include "platform/fenster/fenster.hpp"
#include "platform/meldung.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/testdata/abwarten.hpp"
#include "platform/fenster/fenster_kanal.hpp"
#include "platform/fenster/fenster_schleife.hpp"
#include "platform/testdata/xvfb.hpp"

// Xlib's macros would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef None
#undef Bool
#undef True
#undef False
#undef Status
#undef Success

namespace kelvo::platform {
namespace {

// A private X server for the process, started when no display is there.
class Bildschirm {
  public:
    // The local static starts the server at the first call and keeps it until the process exits;
    // later tests only read the stored result.
    static bool bereit() {
        static Bildschirm b;
        return b.ok_;
    }

  private:
    Bildschirm() {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as none. A display that is named is taken as it is, without
        // trying to connect.
        if (display && *display) {
            ok_ = true;
            return;
        }
        const std::string nummer = test::xvfb_starten(pid_, "1280x1024x24");
        if (nummer.empty()) return;
        // Has to be set before GTK or Xlib first opens a display, since both read the name from
        // here. A number "99" becomes ":99".
        setenv("DISPLAY", (":" + nummer).c_str(), 1);
        ok_ = anzeige_vorhanden();
    }
    ~Bildschirm() {
        // pid_ stays -1 when the display was there already, so a server this process did not start
        // is left alone; kill with -1 would also signal every process it may reach.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid_ = -1;
    bool ok_ = false;
};

// A stored Brotli stream (one uncompressed meta-block), enough for test pages.
struct Seite {
    std::string pfad;
    std::string daten;
    // Length of the text before encoding; daten is four bytes longer, three of header and one at
    // the end.
    std::size_t roh = 0;
};
Seite seite(std::string pfad, std::string_view text) {
    // The format stores the length minus one, here in 16 bits, so the text must have 1 to 65536
    // bytes; an empty one would wrap around. The bits are spread over three bytes: 300 bytes give
    // n = 299, and the header becomes 0x8b 0x95 0x80.
    const std::size_t n = text.size() - 1;
    std::string d;
    d += static_cast<char>(0x0b | ((n & 1) << 7));
    d += static_cast<char>((n >> 1) & 0xff);
    // The top seven bits of n, with the flag for uncompressed data above them. The text then
    // starts on a byte boundary and can be appended as it is.
    d += static_cast<char>(((n >> 9) & 0x7f) | 0x80);
    d += text;
    // An empty last meta-block; without it a decoder would take the stream for cut off.
    d += static_cast<char>(0x03);
    return Seite{std::move(pfad), std::move(d), text.size()};
}

// The size matters to the drag test, which presses the pointer at 150,150 and puts its drop target
// at x = 800, beyond a window of this width at the screen's left edge.
FensterAngaben angaben(std::string label, std::string seite = "index.html") {
    FensterAngaben a;
    a.label = std::move(label);
    a.seite = std::move(seite);
    a.breite = 400;
    a.hoehe = 300;
    return a;
}

class WebkitFenster : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test starts a host
        // without a display.
        ASSERT_TRUE(Bildschirm::bereit()) << "weder DISPLAY noch Xvfb für WebKit";
    }

    // Serves `seiten` under kelvo://app/, opens `main` and runs the loop until
    // a handler ends it. The alarm only ends a hung test: under a loaded
    // machine WebKit may take more than 30 s for three windows.
    void laufen(std::vector<Seite> seiten, std::function<bool(Aufruf&)> handler,
                std::vector<std::pair<std::string, Schemahandler>> schemata = {}) {
        // assets_ points into the strings of seiten_, so the pages are moved into the member first
        // and must not change while the host lives.
        seiten_ = std::move(seiten);
        for (const auto& s : seiten_) {
            assets_.push_back(Asset{s.pfad, reinterpret_cast<const unsigned char*>(s.daten.data()),
                                    s.daten.size(), s.roh});
        }
        HostKonfig konfig;
        konfig.aufrufe = std::move(handler);
        konfig.assets = assets_;
        konfig.hauptfenster = angaben("main");
        konfig.schemata = std::move(schemata);
        konfig.fluechtig = true;
        // Refuses one label only. This lets a test tell schliessen, which asks here, from
        // zerstoeren, which removes the window all the same.
        konfig.schliessen_erbeten = [this](const std::string& label) {
            return label != "festgehalten";
        };
        auto host = fensterhost_starten(std::move(konfig), Modus::desktop);
        // A fatal assertion leaves only laufen, not the calling test, which goes on to its own
        // checks with host_ still empty.
        ASSERT_TRUE(host) << host.error();
        host_ = std::move(*host);
        ASSERT_EQ(host_->modus(), Modus::desktop);
        const guint wecker = g_timeout_add_seconds(
            300,
            [](gpointer daten) {
                *static_cast<bool*>(daten) = true;
                ui_schleife_beenden();
                return G_SOURCE_REMOVE;
            },
            &abgelaufen_);
        ui_schleife_laufen();
        // A timer that fired has already been removed by G_SOURCE_REMOVE, and removing it again
        // would make GLib complain. One that did not fire must go, because it holds a pointer into
        // this fixture and would end the loop of a later test.
        if (!abgelaufen_) g_source_remove(wecker);
        EXPECT_FALSE(abgelaufen_) << "Zeit abgelaufen";
        // Destroyed here, while the pages and the variables captured by the caller's handler still
        // exist.
        host_.reset();
    }

    std::vector<Seite> seiten_;
    std::vector<Asset> assets_;
    // Declared after the pages and assets, so it is destroyed before them even when an assertion
    // leaves laufen early.
    std::unique_ptr<Fensterhost> host_;
    bool abgelaufen_ = false;
};

// Four reports come in any order: the echo, the unknown command and one from each frame. Each
// answered report lowers offen; at 0 the page tries to open a window and to navigate away, and
// half a second later sends a fifth report saying where it still is. If one of the four is
// missing, the fifth is never sent and only the alarm ends the test.
constexpr std::string_view kHauptseite = R"(<!doctype html><meta charset="utf-8"><body>
<iframe src="fremd://gast/rahmen%20eins.html?x=1"></iframe>
<iframe src="/rahmen.html"></iframe>
<script>
var k = window.__KELVO__;
var offen = 4;
function melden(x) {
  return k.aufrufen('melden', x).then(function () {
    if (--offen === 0) {
      var neu = window.open('/anders.html');
      location.href = 'https://kelvo.invalid/';
      setTimeout(function () {
        k.aufrufen('melden', { noch: location.protocol, neu: neu === null });
      }, 500);
    }
  });
}
window.addEventListener('message', function (e) { melden({ rahmen: e.data }); });
k.aufrufen('echo', { a: 1, text: 'Grüße' }).then(
  function (r) { melden({ echo: r, fenster: k.fenster, modus: k.modus }); },
  function (f) { melden({ echoFehler: String(f) }); });
k.aufrufen('gibts_nicht').then(
  function () { melden({ unbekannt: 'angenommen' }); },
  function (f) { melden({ unbekannt: f.message, status: f.status }); });
</script>)";

// Loaded in both frames, from the foreign scheme and from the page's own origin. It skips the
// bridge and posts to the raw message handler with an invented value for g. The result goes to the
// parent by postMessage, as the frame has no bridge of its own to report with.
constexpr std::string_view kRahmen = R"(<!doctype html><script>
var bericht = { ursprung: location.protocol, bruecke: typeof window.__KELVO__ };
var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kelvo;
function fertig(x) { bericht.direkt = x; parent.postMessage(bericht, '*'); }
if (!h) fertig('kein handler');
else h.postMessage({ g: 'geraten', b: 'melden', a: '{"aus":"rahmen"}' }).then(
  function () { fertig('angenommen'); }, function () { fertig('abgewiesen'); });
</script>)";

// The address a window shows now, as its web view has it.
TEST_F(WebkitFenster, NenntDieAdresseEinesFensters) {
    std::optional<std::string> haupt;
    // Starts with a value, so that nullopt at the end proves the call returned it and not merely
    // that the handler never ran.
    std::optional<std::string> fremd = "unberuehrt";
    laufen({seite("/index.html",
                  "<!doctype html><script>window.__KELVO__.aufrufen('melden', {});</script>")},
           [&](Aufruf& a) {
               // Asked inside the handler because laufen has destroyed the host by the time it
               // returns.
               haupt = host_->fenster_adresse("main");
               fremd = host_->fenster_adresse("gibt-es-nicht");
               a.antwort.erfolg("null");
               ui_schleife_beenden();
               return true;
           });
    ASSERT_TRUE(haupt);
    EXPECT_TRUE(haupt->starts_with("kelvo://app/index.html")) << *haupt;
    EXPECT_EQ(fremd, std::nullopt);
}

TEST_F(WebkitFenster, NurDieEigeneSeiteObenErreichtDieBruecke) {
    std::vector<nlohmann::json> berichte;
    std::vector<std::string> fremde_pfade;
    std::vector<std::string> labels;
    auto rahmen = seite("/rahmen.html", kRahmen);
    laufen({seite("/index.html", kHauptseite), rahmen},
           [&](Aufruf& a) {
               labels.push_back(a.fenster.label);
               if (a.befehl == "echo") {
                   // The arguments go back as the JSON text they came in, so the comparison below
                   // covers the way in both directions, umlauts included.
                   a.antwort.erfolg(a.argumente);
               } else if (a.befehl == "melden") {
                   berichte.push_back(nlohmann::json::parse(a.argumente));
                   a.antwort.erfolg("null");
                   // Only the last report carries this key; ending the loop on an earlier one
                   // would lose the attempts to leave the page.
                   if (berichte.back().contains("noch")) ui_schleife_beenden();
               } else {
                   // False means the command is not known here. The page's promise is then
                   // rejected with status 404 and the message checked below.
                   return false;
               }
               return true;
           },
           {{"fremd", [&](const SchemaAnfrage& a) {
                 fremde_pfade.push_back(a.pfad + "?" + a.abfrage);
                 return SchemaAntwort{200, "text/html; charset=utf-8", std::string(kRahmen), {}};
             }}});
    // The scheme's handler sees the path as the page wrote it.
    EXPECT_EQ(fremde_pfade, std::vector<std::string>{"/rahmen%20eins.html?x=1"});

    // Four counted reports and the final one. Their order is not fixed, so they are told apart by
    // their keys.
    ASSERT_EQ(berichte.size(), 5u);
    nlohmann::json echo, unbekannt, noch;
    std::vector<nlohmann::json> rahmenberichte;
    for (const auto& b : berichte) {
        // A failed echo is taken as well, so that its error text shows up in the comparison.
        if (b.contains("echo") || b.contains("echoFehler")) echo = b;
        if (b.contains("unbekannt")) unbekannt = b;
        if (b.contains("rahmen")) rahmenberichte.push_back(b["rahmen"]);
        if (b.contains("noch")) noch = b;
    }
    EXPECT_EQ(echo, nlohmann::json::parse(
                        R"({"echo":{"a":1,"text":"Grüße"},"fenster":"main","modus":"desktop"})"));
    EXPECT_EQ(unbekannt["unbekannt"], "Command gibts_nicht not found");
    EXPECT_EQ(unbekannt["status"], 404);
    ASSERT_EQ(rahmenberichte.size(), 2u);
    for (const auto& r : rahmenberichte) {
        // Neither a frame of another scheme nor one of our own origin gets a
        // bridge, and the handler refuses what a frame posts to it directly.
        EXPECT_EQ(r["bruecke"], "undefined") << r;
        EXPECT_EQ(r["direkt"], "abgewiesen") << r;
    }
    // The window neither navigated away nor opened another one.
    EXPECT_EQ(noch["noch"], "kelvo:");
    // window.open returned null, so no window was created.
    EXPECT_EQ(noch["neu"], true);
    for (const auto& label : labels) EXPECT_EQ(label, "main");
}

// The page lives twice. The first load registers a callback, opens the channel, collects frames
// until the end frame, reports them and reloads; the mark in sessionStorage survives the reload
// and sends the second load into the short branch. The mark is set only once the report was
// answered, so the reload cannot cut that command off.
constexpr std::string_view kKanalseite = R"(<!doctype html><script>
var k = window.__KELVO__;
if (sessionStorage.getItem('zweites')) {
  k.aufrufen('neu_geladen');
} else {
  var empfangen = [];
  var id = k.rueckrufAnmelden(function (r) {
    empfangen.push(r);
    if (r.end) k.aufrufen('empfangen', { rahmen: empfangen }).then(function () {
      sessionStorage.setItem('zweites', '1');
      location.reload();
    });
  });
  k.aufrufen('kanal_oeffnen', { kanal: '__CHANNEL__:' + id });
}
</script>)";

TEST_F(WebkitFenster, KanalLiefertInReihenfolgeUndEndetMitDerSeite) {
    std::shared_ptr<Kanal> kanal;
    nlohmann::json empfangen;
    // Starts as true, so only a send that was really refused can make the last check pass.
    bool alt_genommen = true;
    laufen({seite("/index.html", kKanalseite)}, [&](Aufruf& a) {
        if (a.befehl == "kanal_oeffnen") {
            auto args = nlohmann::json::parse(a.argumente);
            // The page sends a string such as "__CHANNEL__:7", from which kanal_kennung takes the
            // id. The test keeps its shared_ptr past the reload, so the later refusal comes from a
            // channel object that still exists.
            kanal = host_->kanal(a.fenster, *kanal_kennung(args["kanal"].get<std::string>()));
            // Everything is sent before the command is answered, so the channel has to take
            // messages while the page still waits for its promise. Each number is valid JSON by
            // itself and arrives as a number, not as a string.
            for (int i = 0; i < 50; ++i) EXPECT_TRUE(kanal->senden(std::to_string(i)));
            EXPECT_TRUE(kanal->beenden());
        } else if (a.befehl == "empfangen") {
            empfangen = nlohmann::json::parse(a.argumente)["rahmen"];
        } else if (a.befehl == "neu_geladen") {
            // The page that opened the channel is gone.
            alt_genommen = kanal->senden("99");
            ui_schleife_beenden();
        } else {
            return false;
        }
        a.antwort.erfolg("null");
        return true;
    });
    // Fifty messages and the end frame; the size is asserted first because the checks below index
    // into the array.
    ASSERT_EQ(empfangen.size(), 51u);
    for (int i = 0; i < 50; ++i) {
        // The index counts from 0 in sending order, so the message "3" has to arrive fourth, as
        // index 3.
        EXPECT_EQ(empfangen[i], nlohmann::json({{"index", i}, {"message", i}}));
    }
    EXPECT_EQ(empfangen[50], nlohmann::json({{"end", true}}));
    EXPECT_FALSE(alt_genommen);
}

constexpr std::string_view kFensterseite = R"(<!doctype html><script>
window.__KELVO__.aufrufen('bereit', { ort: location.search });
</script>)";

// No handler ends the loop here: it has to return by itself once the last window is gone,
// otherwise the alarm fails the test. The main window opens the two others, each loads the same
// page and reports, and each is then taken down by its own report, the held one taking main with
// it.
TEST_F(WebkitFenster, FensterNachLabelUndDasLetzteBeendetDieSchleife) {
    std::vector<std::pair<std::string, std::string>> bereit;
    laufen({seite("/index.html", kFensterseite)}, [&](Aufruf& a) {
        if (a.befehl != "bereit") return false;
        auto ort = nlohmann::json::parse(a.argumente)["ort"].get<std::string>();
        bereit.emplace_back(a.fenster.label, ort);
        // Answered before anything else, because the branches below may remove the very window
        // that asked.
        a.antwort.erfolg("null");
        if (a.fenster.label == "main") {
            // A label in use cannot be opened a second time.
            EXPECT_FALSE(host_->oeffnen(angaben("main")));
            EXPECT_TRUE(host_->oeffnen(angaben("kel-chat", "index.html?fenster=kel")));
            EXPECT_TRUE(host_->oeffnen(angaben("festgehalten")));
        } else if (a.fenster.label == "kel-chat") {
            EXPECT_TRUE(host_->verbergen("kel-chat"));
            EXPECT_EQ(host_->sichtbar("kel-chat"), false);
            EXPECT_TRUE(host_->zeigen("kel-chat"));
            EXPECT_EQ(host_->sichtbar("kel-chat"), true);
            EXPECT_TRUE(host_->oben_halten("kel-chat", true));
            EXPECT_TRUE(host_->schliessen("kel-chat"));
            // The label is free at once after closing, and later calls on it fail instead of
            // reaching a window.
            EXPECT_FALSE(host_->gibt_es("kel-chat"));
            EXPECT_FALSE(host_->fokussieren("kel-chat"));
        } else if (a.fenster.label == "festgehalten") {
            // Start-up's close handler keeps this one open.
            EXPECT_TRUE(host_->schliessen("festgehalten"));
            EXPECT_TRUE(host_->gibt_es("festgehalten"));
            EXPECT_TRUE(host_->zerstoeren("festgehalten"));
            EXPECT_TRUE(host_->zerstoeren("main"));
        }
        return true;
    });
    // The two later windows may finish loading in either order.
    std::sort(bereit.begin(), bereit.end());
    EXPECT_EQ(bereit, (std::vector<std::pair<std::string, std::string>>{
                          {"festgehalten", ""}, {"kel-chat", "?fenster=kel"}, {"main", ""}}));
}

// A drop target in a window of its own: what it was handed, and whether a drag reached it.
struct Ablage {
    // Written on the GTK side and polled by the thread that moves the pointer, hence atomic.
    // adressen needs no such care, as it is read only after the loop has ended.
    std::atomic<bool> erreicht{false};
    std::vector<std::string> adressen;
};

gboolean ablage_beruehrt(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer daten) {
    // Only notes the contact. The target is set up with GTK_DEST_DEFAULT_ALL, so GTK itself
    // accepts the drag and asks for the data.
    static_cast<Ablage*>(daten)->erreicht = true;
    return FALSE;
}

void ablage_empfangen(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* auswahl, guint,
                      guint, gpointer daten) {
    gchar** uris = gtk_selection_data_get_uris(auswahl);
    // The list ends with a null pointer and is itself null when the selection holds no addresses;
    // g_strfreev takes null as well.
    for (gchar** u = uris; u && *u; ++u) static_cast<Ablage*>(daten)->adressen.emplace_back(*u);
    g_strfreev(uris);
}

// The pointer pressed over the window, then moved with XTest to the target until the drag
// reaches it, and released there: what a user does when dragging an attachment out.
TEST_F(WebkitFenster, ZiehtEineDateiAlsAdresseInEinAnderesProgramm) {
    const auto ordner =
        std::filesystem::temp_directory_path() / ("kelvo-ziehen-" + std::to_string(getpid()));
    std::filesystem::create_directories(ordner);
    // The space makes the test cover escaping: the address has to contain "Angebot%202025.pdf".
    const auto datei = ordner / "Angebot 2025.pdf";
    std::ofstream(datei) << "%PDF-1.7";
    Ablage ablage;
    std::thread zieher;
    // Starts as an error, so a run that never reaches the drag fails with this text.
    std::expected<void, std::string> gezogen = std::unexpected(std::string("nicht gezogen"));
    bool gereicht = false;
    laufen({seite("/index.html", kFensterseite)}, [&](Aufruf& a) {
        if (a.befehl != "bereit") return false;
        a.antwort.erfolg("null");
        GtkWidget* ziel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_move(GTK_WINDOW(ziel), 800, 100);
        gtk_window_set_default_size(GTK_WINDOW(ziel), 240, 240);
        gtk_drag_dest_set(ziel, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
        gtk_drag_dest_add_uri_targets(ziel);
        g_signal_connect(ziel, "drag-motion", G_CALLBACK(ablage_beruehrt), &ablage);
        g_signal_connect(ziel, "drag-data-received", G_CALLBACK(ablage_empfangen), &ablage);
        gtk_widget_show_all(ziel);
        // The pointer has to move while the UI loop runs, so this happens on another thread, with
        // an X connection of its own instead of GTK's.
        zieher = std::thread([&, ziel] {
            Display* x = XOpenDisplay(nullptr);
            XTestFakeMotionEvent(x, -1, 150, 150, 0);
            XTestFakeButtonEvent(x, 1, 1, 0);
            // Waits until the server has handled the press, because the drag must begin with the
            // button already down.
            XSync(x, 0);
            std::atomic<bool> zug_vorbei{false};
            // The call returns only when the drag is over, so it gets a thread of its own while
            // this one keeps moving the pointer.
            std::thread ziehen([&] {
                gezogen = host_->datei_hinausziehen("main", datei);
                zug_vorbei = true;
            });
            // Moved on until the target is reached, or the drag ended without it.
            int schritt = 0;
            core::test::abwarten_bis(
                [&] {
                    if (ablage.erreicht || zug_vorbei) return true;
                    // Walks x from 860 to 899 and starts over, inside the target, so that each
                    // round is a real movement and yields a new motion event.
                    XTestFakeMotionEvent(x, -1, 860 + schritt++ % 40, 200, 0);
                    XSync(x, 0);
                    return false;
                },
                "den Zug über das Ziel", std::chrono::milliseconds(20));
            gereicht = ablage.erreicht;
            // The release is what drops the file and ends the drag, so it has to come before the
            // join below.
            XTestFakeButtonEvent(x, 1, 0, 0);
            XSync(x, 0);
            XCloseDisplay(x);
            ziehen.join();
            // Widgets may be touched only on the UI thread, so the cleanup is queued there. It
            // comes after the join, which means gezogen is written and the host no longer in use
            // when the loop ends.
            g_idle_add(
                [](gpointer w) {
                    gtk_widget_destroy(GTK_WIDGET(w));
                    ui_schleife_beenden();
                    return G_SOURCE_REMOVE;
                },
                ziel);
        });
        return true;
    });
    // The thread exists only if the page reported in. A joinable thread must be joined before it
    // is destroyed, or the process would terminate.
    if (zieher.joinable()) zieher.join();
    EXPECT_TRUE(gereicht) << "der Zug erreichte das Ziel nicht";
    EXPECT_TRUE(gezogen) << gezogen.error();
    gchar* uri = g_filename_to_uri(datei.c_str(), nullptr, nullptr);
    // Exactly one address is expected: a drop delivered twice would fail too.
    EXPECT_EQ(ablage.adressen, std::vector<std::string>{uri});
    g_free(uri);
    EXPECT_TRUE(std::filesystem::exists(datei)) << "nur kopiert, nie verschoben";
    std::filesystem::remove_all(ordner);
}

// A display whose socket drops its first `abbrueche` connections as soon as they come, as an X
// server does with a client that connects while it resets, and hands the later ones to the
// server behind `ziel` (none: every one is dropped).
class WackelndeAnzeige {
  public:
    WackelndeAnzeige(int abbrueche, std::string ziel)
        : abbrueche_(abbrueche), ziel_(std::move(ziel)) {
        std::error_code fehler;
        std::filesystem::create_directories("/tmp/.X11-unix", fehler);
        // The start depends on the process id so that tests running side by side seldom try the
        // same number: 12345 % 200 is 145, which gives display 845. If none is free up to 999,
        // name_ stays empty and the caller has to check it.
        for (int n = 700 + getpid() % 200; n < 1000 && lauscher_ < 0; ++n) {
            pfad_ = "/tmp/.X11-unix/X" + std::to_string(n);
            // xcb tries the abstract name first: a server there would answer in our place.
            if (verbinden(std::string(1, '\0') + pfad_) >= 0 || std::filesystem::exists(pfad_))
                continue;
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const auto a = adresse(pfad_);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
                listen(fd, 16) == 0) {
                lauscher_ = fd;
                name_ = ":" + std::to_string(n);
            } else {
                // Another process may have taken the path since the check above; the loop then
                // goes on to the next number.
                close(fd);
            }
        }
        // Started last, when the fields that the thread reads are all set.
        if (lauscher_ >= 0) faden_ = std::jthread([this] { annehmen(); });
    }
    ~WackelndeAnzeige() {
        if (lauscher_ < 0) return;
        // Wakes the thread out of accept4, which then fails and ends annehmen. Assigning an empty
        // jthread joins it, and only then is the descriptor closed, so its number cannot be reused
        // while the thread still accepts on it.
        shutdown(lauscher_, SHUT_RDWR);
        faden_ = {};
        close(lauscher_);
        unlink(pfad_.c_str());
    }
    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    static sockaddr_un adresse(const std::string& pfad) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // Copies by length because an abstract name begins with a NUL byte. The zeroed struct and
        // the byte held back keep a file path terminated.
        std::copy_n(pfad.data(), std::min(pfad.size(), sizeof a.sun_path - 1), a.sun_path);
        return a;
    }
    static int verbinden(const std::string& pfad) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto a = adresse(pfad);
        // The exact length matters for abstract names, where trailing zero bytes would count as
        // part of the name. The descriptor returned belongs to the caller.
        const auto laenge = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + pfad.size());
        if (connect(fd, reinterpret_cast<const sockaddr*>(&a), laenge) == 0) return fd;
        close(fd);
        return -1;
    }
    // Bytes both ways until one side closes.
    static void weiterreichen(int a, int b) {
        std::array<pollfd, 2> p{pollfd{a, POLLIN, 0}, pollfd{b, POLLIN, 0}};
        std::array<char, 65536> puffer{};
        while (poll(p.data(), p.size(), -1) > 0) {
            for (std::size_t i = 0; i < 2; ++i) {
                // Hang-ups and errors count too: the read then returns 0 or fails, which ends the
                // relay.
                if (p[i].revents == 0) continue;
                const ssize_t n = read(p[i].fd, puffer.data(), puffer.size());
                // Index 1 - i is the other side. A short write also ends the relay, as going on
                // would lose bytes in the middle of the X protocol.
                if (n <= 0 || write(p[1 - i].fd, puffer.data(), static_cast<std::size_t>(n)) != n)
                    return;
            }
        }
    }
    void annehmen() {
        for (int k = 0;; ++k) {
            const int fd = accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // k counts accepted connections from 0: with abbrueche_ = 1 the first is dropped and
            // the second passed on. A server that cannot be reached is treated like a drop.
            const int weiter = k < abbrueche_ || ziel_.empty() ? -1 : verbinden(ziel_);
            if (weiter < 0) {
                close(fd);
                continue;
            }
            // Ends with the process: the test leaves by _exit.
            std::thread([fd, weiter] { weiterreichen(fd, weiter); }).detach();
        }
    }

    int abbrueche_;
    std::string ziel_;
    std::string pfad_;
    std::string name_;
    // Stays -1 when no number was free; the destructor then has nothing to undo.
    int lauscher_ = -1;
    std::jthread faden_;
};

// A desktop start on a display that drops connections: the window opens once the display
// answers; one that never does ends the start with a German text, never in browser mode, whose
// address nobody started from the desktop would read.
TEST(DesktopStart, AnzeigeDieVerbindungenFallenLaesst) {
    struct Fall {
        const char* name;
        int abbrueche;
        bool server;
        // A regular expression matched against what the child writes to stderr.
        const char* erwartet;
    };
    const Fall faelle[] = {
        {"die erste Verbindung fällt wie beim Zurücksetzen", 1, true, "Fenster offen"},
        {"jede Verbindung fällt", 1, false, "Die Anzeige „:[0-9]+“ ist nicht erreichbar"},
    };
    // This style runs the test binary anew for the child, so it inherits no threads and no opened
    // display from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        // Exit codes 3 and 4 mean that the set-up failed: no X server, or no free display number.
        // Without a server, "-" only gets past the check for an empty number, and the display is
        // given no target at all.
        EXPECT_EXIT(
            {
                // A child process of its own: GTK opens its display once per process.
                pid_t xvfb = -1;
                const std::string nummer =
                    fall.server ? test::xvfb_starten(xvfb, "1280x1024x24") : std::string("-");
                if (nummer.empty()) _exit(3);
                {
                    WackelndeAnzeige anzeige(fall.abbrueche,
                                             fall.server ? "/tmp/.X11-unix/X" + nummer : "");
                    if (anzeige.name().empty()) _exit(4);
                    ::setenv("DISPLAY", anzeige.name().c_str(), 1);
                    HostKonfig konfig;
                    konfig.hauptfenster = angaben("main");
                    konfig.fluechtig = true;
                    auto host = fensterhost_starten(std::move(konfig), Modus::desktop);
                    if (!host) {
                        std::fprintf(stderr, "%s\n", host.error().c_str());
                    } else if ((*host)->modus() != Modus::desktop) {
                        std::fprintf(stderr, "für den Browser gestartet\n");
                    } else if (!(*host)->gibt_es("main")) {
                        std::fprintf(stderr, "kein Hauptfenster\n");
                    } else {
                        // Reached only in desktop mode with the main window present. Each other
                        // outcome prints a text of its own, so a failure names its cause.
                        std::fprintf(stderr, "Fenster offen\n");
                    }
                    std::fflush(stderr);
                    // Left as it is: the child ends below without tearing GTK down.
                    if (host) (void)host->release();
                }
                if (xvfb > 0) {
                    // Ended by hand, since _exit runs no destructors; the display in front of the
                    // server is already gone with its block.
                    kill(xvfb, SIGTERM);
                    waitpid(xvfb, nullptr, 0);
                }
                _exit(0);
            },
            testing::ExitedWithCode(0), fall.erwartet);
    }
}

}  // namespace
}  // namespace kelvo::platform
