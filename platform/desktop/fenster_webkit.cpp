/*
 * Runs the application's windows on GTK and WebKitGTK: each window holds one web view that shows
 * pages of the kelvo scheme and sends its calls to the program as script messages.
 * webkit_host_starten initialises GTK, sets up the web context with its schemes and opens the main
 * window; later window operations hop to the UI thread and look their window up by label there.
 * Requests for registered schemes are read and handled on a small thread pool, then finished on
 * the UI thread. The window map is shared under one mutex, and a page number per window tells
 * channels whether the page they serve is still shown. When the last window is destroyed, the UI
 * loop ends.
 */
#include "platform/desktop/fenster_webkit.hpp"

#include "platform/zufall.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "platform/fenster/fenster_assets.hpp"
#include "platform/fenster/fenster_bruecke.hpp"
#include "platform/fenster/fenster_kanal.hpp"
#include "platform/fenster/fenster_schleife.hpp"

namespace kelvo::platform {
namespace {

constexpr const char* kSchema = "kelvo";
constexpr std::string_view kSeitenBasis = "kelvo://app/";

// Reads a string property with its length, so text holding NUL characters isn't cut short. A
// missing property and one of another type both give an empty string; callers can't tell them
// apart.
std::string eigenschaft(JSCValue* objekt, const char* name) {
    std::string text;
    JSCValue* wert = jsc_value_object_get_property(objekt, name);
    if (wert != nullptr && jsc_value_is_string(wert)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(wert);
        gsize laenge = 0;
        // For empty bytes the data pointer may be null, which assign must not get; the fallback ""
        // with length 0 gives the empty string.
        const auto* daten = static_cast<const char*>(g_bytes_get_data(bytes, &laenge));
        text.assign(daten ? daten : "", laenge);
        g_bytes_unref(bytes);
    }
    if (wert != nullptr) g_object_unref(wert);
    return text;
}

// The origin's pages, and only them, may call; an iframe never knows the
// secret because the bridge is injected into the top frame alone.
bool eigene_seite(const char* uri) {
    // A view that has loaded nothing yet has no address and so doesn't count as showing an own
    // page.
    if (uri == nullptr) return false;
    return std::string_view(uri).starts_with(kSeitenBasis);
}

// Turns an answer into a WebKit response and finishes the request with it. Must run on the UI
// thread, as WebKit's objects aren't made for use from others. The body moves into a heap string
// that the GBytes owns and deletes with its last reference, because WebKit may still read the
// stream after this function has returned.
void antworten(WebKitURISchemeRequest* anfrage, SchemaAntwort antwort) {
    auto* inhalt = new std::string(std::move(antwort.koerper));
    GBytes* bytes = g_bytes_new_with_free_func(
        inhalt->data(), inhalt->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        inhalt);
    GInputStream* strom = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* r =
        webkit_uri_scheme_response_new(strom, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(r, static_cast<guint>(antwort.status), nullptr);
    // Keeps the part before the parameters: "text/plain; charset=utf-8" gives "text/plain".
    // Without a semicolon find returns npos and the whole text stays.
    std::string typ = antwort.inhaltstyp.substr(0, antwort.inhaltstyp.find(';'));
    webkit_uri_scheme_response_set_content_type(r, typ.c_str());
    SoupMessageHeaders* kopf = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The full type carries the charset, which the bare MIME type above cannot.
    if (!antwort.inhaltstyp.empty()) {
        soup_message_headers_replace(kopf, "Content-Type", antwort.inhaltstyp.c_str());
    }
    // Appended rather than replaced, so a name that occurs twice in the list is sent with both
    // values.
    for (const auto& [name, wert] : antwort.kopfzeilen) {
        soup_message_headers_append(kopf, name.c_str(), wert.c_str());
    }
    // The response takes ownership of the headers, which is why kopf isn't released below.
    webkit_uri_scheme_response_set_http_headers(r, kopf);
    webkit_uri_scheme_request_finish_with_response(anfrage, r);
    // The request holds its own references to what it still has to send; these only give back the
    // local ones.
    g_object_unref(r);
    g_object_unref(strom);
    g_bytes_unref(bytes);
}

// Copies all but the body into a plain value, so that a worker thread can use it without touching
// WebKit's request. The body is left to koerper_lesen, as reading it may block.
SchemaAnfrage anfrage_lesen(WebKitURISchemeRequest* anfrage) {
    SchemaAnfrage a;
    a.schema = webkit_uri_scheme_request_get_scheme(anfrage);
    const char* methode = webkit_uri_scheme_request_get_http_method(anfrage);
    a.methode = methode ? methode : "GET";
    const char* pfad = webkit_uri_scheme_request_get_path(anfrage);
    a.pfad = pfad ? pfad : "/";
    // Paths start with a slash from here on: "a.js" becomes "/a.js" and an empty path "/".
    if (a.pfad.empty() || a.pfad.front() != '/') a.pfad.insert(a.pfad.begin(), '/');
    std::string_view uri = webkit_uri_scheme_request_get_uri(anfrage);
    if (auto frage = uri.find('?'); frage != std::string_view::npos) {
        auto rest = uri.substr(frage + 1);
        a.abfrage = std::string(rest.substr(0, rest.find('#')));
    }
    if (SoupMessageHeaders* kopf = webkit_uri_scheme_request_get_http_headers(anfrage)) {
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, kopf);
        const char* name = nullptr;
        const char* wert = nullptr;
        while (soup_message_headers_iter_next(&it, &name, &wert)) {
            // Header names ignore case, so they are stored in lower case and handlers can compare
            // with one spelling. Only ASCII letters change, whatever the locale; values stay as
            // sent.
            std::string klein(name ? name : "");
            for (auto& c : klein) c = static_cast<char>(g_ascii_tolower(c));
            a.kopfzeilen.emplace_back(std::move(klein), wert ? wert : "");
        }
    }
    return a;
}

// The whole body, or none when it is longer than `grenze` or unreadable.
std::optional<std::string> koerper_lesen(GInputStream* strom, std::size_t grenze) {
    std::string koerper;
    // The body is taken in blocks of 64 KiB, so memory grows with what has really arrived and not
    // with a length the sender states.
    std::array<char, 65536> block{};
    for (;;) {
        gsize gelesen = 0;
        // read_all fills the block unless the stream ends first, so a count of 0 means the end and
        // nothing else.
        if (!g_input_stream_read_all(strom, block.data(), block.size(), &gelesen, nullptr, nullptr))
            return std::nullopt;
        if (gelesen == 0) return koerper;
        // Tested before appending, so the string never grows past the limit. With a limit of
        // 100000, a first block of 65536 is kept and a second of 40000 would make 105536, so the
        // body is refused; exactly 100000 would pass.
        if (koerper.size() + gelesen > grenze) return std::nullopt;
        koerper.append(block.data(), gelesen);
    }
}

}  // namespace

class WebkitHost;

// State of one window. Signal handlers get its raw address as user data, so the record has to live
// until they are disconnected: the window map holds it until then, and zerstoert keeps a copy
// while it cleans up.
struct Fensterdaten {
    WebkitHost* host = nullptr;
    std::string label;
    // Made afresh for each window and handed to the page through the injected bridge script; a
    // message without it is refused.
    std::string geheimnis;
    GtkWidget* fenster = nullptr;
    // Owned by the window as its child, unlike inhalte, on which this record holds a reference of
    // its own. All three pointers become null when the window is destroyed.
    WebKitWebView* ansicht = nullptr;
    WebKitUserContentManager* inhalte = nullptr;
    // The page now shown; 0 once the window is gone. Channels compare it with
    // the page they were opened for.
    std::shared_ptr<std::atomic<std::uint64_t>> seite =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

// Owns the web context, the windows' records and the worker pool. einrichten has to succeed once
// before the other operations are of use, and the host must be destroyed on the UI thread because
// its destructor destroys GTK widgets.
class WebkitHost final : public Fensterhost {
  public:
    // The assets are built from the member, as the parameter has been moved from by then. This
    // relies on konfig_ being declared before assets_.
    explicit WebkitHost(HostKonfig konfig)
        : konfig_(std::move(konfig)), assets_(konfig_.assets, konfig_.csp) {}
    ~WebkitHost() override;

    std::expected<void, std::string> einrichten();

    [[nodiscard]] Modus modus() const override { return Modus::desktop; }
    std::expected<void, std::string> oeffnen(const FensterAngaben& angaben) override;
    [[nodiscard]] std::optional<std::string> fenster_adresse(std::string_view label) override;
    [[nodiscard]] bool gibt_es(std::string_view label) override;
    [[nodiscard]] std::vector<std::string> fenster() override;
    std::expected<bool, std::string> sichtbar(std::string_view label) override;
    std::expected<void, std::string> wiederherstellen(std::string_view label) override;
    std::expected<void, std::string> zeigen(std::string_view label) override;
    std::expected<void, std::string> verbergen(std::string_view label) override;
    std::expected<void, std::string> fokussieren(std::string_view label) override;
    std::expected<void, std::string> oben_halten(std::string_view label, bool an) override;
    std::expected<void, std::string> schliessen(std::string_view label) override;
    std::expected<void, std::string> zerstoeren(std::string_view label) override;
    std::expected<void, std::string> datei_hinausziehen(
        std::string_view label, const std::filesystem::path& datei) override;
    [[nodiscard]] std::shared_ptr<Kanal> kanal(const Fenster& aufrufer,
                                               std::uint64_t kennung) override;

    // Signal handlers.
    static gboolean nachricht(WebKitUserContentManager*, JSCValue* wert,
                              WebKitScriptMessageReply* antwort, gpointer daten);
    static gboolean entscheiden(WebKitWebView*, WebKitPolicyDecision* entscheidung,
                                WebKitPolicyDecisionType typ, gpointer daten);
    static void geladen(WebKitWebView*, WebKitLoadEvent ereignis, gpointer daten);
    static gboolean abgestuerzt(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer daten);
    static GtkWidget* neues_fenster(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean schliessen_gewuenscht(GtkWidget*, GdkEvent*, gpointer daten);
    static void zerstoert(GtkWidget*, gpointer daten);
    static void eigene_anfrage(WebKitURISchemeRequest* anfrage, gpointer daten);
    static void schema_anfrage(WebKitURISchemeRequest* anfrage, gpointer daten);

  private:
    // Runs a window operation on the UI thread.
    template <class F>
    std::expected<void, std::string> am_fenster(std::string_view label, F f);

    std::expected<void, std::string> oeffnen_ui(const FensterAngaben& angaben);
    void aufruf_annehmen(Fensterdaten& f, JSCValue* wert, WebKitScriptMessageReply* antwort);
    [[nodiscard]] bool erlaubtes_schema(std::string_view uri) const;

    HostKonfig konfig_;
    Assetsatz assets_;
    // One reference held by the host, released in the destructor after the windows that use it are
    // gone.
    WebKitWebContext* kontext_ = nullptr;
    // Starts at 1 because 0 stands for a closed window. All windows draw from this one counter, so
    // two pages never share a number, even across windows.
    std::atomic<std::uint64_t> naechste_seite_{1};
    // Changed on the UI thread only; the lock lets other threads look up.
    std::mutex m_;
    std::map<std::string, std::shared_ptr<Fensterdaten>, std::less<>> fenster_;
    // Scheme handlers need a stable address for WebKit's user data.
    std::vector<std::unique_ptr<std::pair<WebkitHost*, Schemahandler>>> schemata_;
    // Scheme requests are read and answered here, so that a large document
    // never holds the UI thread; they finish on it. Joined first when the
    // host goes.
    asio::thread_pool arbeiter_{2};
};

namespace {

// A display that is named may refuse a start for a moment: an X server resets once its last
// client has gone and drops a client that connects meanwhile, and a session's server may still
// be coming up. So the display is tried again a few times, about three seconds in all.
constexpr std::array<std::chrono::milliseconds, 6> kAnzeigePausen{
    std::chrono::milliseconds(50),  std::chrono::milliseconds(100),
    std::chrono::milliseconds(200), std::chrono::milliseconds(400),
    std::chrono::milliseconds(800), std::chrono::milliseconds(1600)};

// Makes seven attempts: one before each of the six pauses, which add up to 3150 ms, and a last one
// whose result stands.
bool gtk_oeffnen() {
    for (const auto pause : kAnzeigePausen) {
        if (gtk_init_check(nullptr, nullptr) != FALSE) return true;
        std::this_thread::sleep_for(pause);
    }
    return gtk_init_check(nullptr, nullptr) != FALSE;
}

bool gtk_bereit() {
    // Runs once, even with several callers at a time. A failure is remembered as well, so later
    // calls return false at once and don't wait again.
    static const bool bereit = gtk_oeffnen();
    return bereit;
}

}  // namespace

// Not a mere query: the first call initialises GTK and can block for the length of all pauses when
// no display answers.
bool webkit_verfuegbar() { return gtk_bereit(); }

std::expected<std::unique_ptr<Fensterhost>, std::string> webkit_host_starten(HostKonfig konfig) {
    if (!gtk_bereit()) return std::unexpected(std::string("Das Fenster liess sich nicht starten"));
    auto host = std::make_unique<WebkitHost>(std::move(konfig));
    // If the setup fails, the host is dropped here, and its destructor releases what had already
    // been created.
    if (auto ok = host->einrichten(); !ok) return std::unexpected(ok.error());
    return std::unique_ptr<Fensterhost>(std::move(host));
}

// The order counts: the context comes first, then its schemes, and the main window last, since its
// view is built on the context and loads a kelvo address straight away.
std::expected<void, std::string> WebkitHost::einrichten() {
    // The icon is raw RGBA, 32 by 32 pixels with 4 bytes each, so 4096 bytes with 128 to a row.
    // Data of another length is skipped, because the pixbuf would read it with the wrong shape.
    if (konfig_.fenstersymbol.size() == 32 * 32 * 4) {
        GBytes* bytes = g_bytes_new(konfig_.fenstersymbol.data(), konfig_.fenstersymbol.size());
        GdkPixbuf* symbol =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
        gtk_window_set_default_icon(symbol);
        g_object_unref(symbol);
        g_bytes_unref(bytes);
    }
    // An ephemeral context keeps nothing on disk, and this choice wins even when a data directory
    // is configured.
    if (konfig_.fluechtig) {
        kontext_ = webkit_web_context_new_ephemeral();
    } else if (!konfig_.webdaten.empty()) {
        auto daten = (konfig_.webdaten / "daten").string();
        auto cache = (konfig_.webdaten / "cache").string();
        WebKitWebsiteDataManager* verwalter = webkit_website_data_manager_new(
            "base-data-directory", daten.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        kontext_ = webkit_web_context_new_with_website_data_manager(verwalter);
        g_object_unref(verwalter);
    } else {
        kontext_ = webkit_web_context_new();
    }
    webkit_web_context_register_uri_scheme(kontext_, kSchema, &WebkitHost::eigene_anfrage, this,
                                           nullptr);
    WebKitSecurityManager* sicherheit = webkit_web_context_get_security_manager(kontext_);
    // A secure context that module scripts and fetch may load from.
    webkit_security_manager_register_uri_scheme_as_secure(sicherheit, kSchema);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sicherheit, kSchema);
    for (auto& [name, handler] : konfig_.schemata) {
        schemata_.push_back(std::make_unique<std::pair<WebkitHost*, Schemahandler>>(this, handler));
        webkit_web_context_register_uri_scheme(kontext_, name.c_str(), &WebkitHost::schema_anfrage,
                                               schemata_.back().get(), nullptr);
    }
    return oeffnen_ui(konfig_.hauptfenster);
}

WebkitHost::~WebkitHost() {
    // Waits for running and queued tasks before the windows go, so no worker reaches into the host
    // from here on.
    arbeiter_.join();
    std::vector<std::string> labels;
    {
        std::lock_guard sperre(m_);
        // The labels are copied first because destroying a window runs zerstoert, which erases
        // from the map and would invalidate this loop's iterator.
        for (auto& [label, f] : fenster_) labels.push_back(label);
    }
    for (auto& label : labels) {
        std::shared_ptr<Fensterdaten> f;
        {
            std::lock_guard sperre(m_);
            auto treffer = fenster_.find(label);
            if (treffer != fenster_.end()) f = treffer->second;
        }
        // Done without the lock: zerstoert runs inside this call and takes m_ itself, and a
        // std::mutex can't be locked twice by one thread.
        if (f && f->fenster) gtk_widget_destroy(f->fenster);
    }
    if (kontext_) g_object_unref(kontext_);
}

// Answers requests for the kelvo scheme directly on the UI thread: the bridge script under its own
// path, everything else from the assets.
void WebkitHost::eigene_anfrage(WebKitURISchemeRequest* anfrage, gpointer daten) {
    auto* host = static_cast<WebkitHost*>(daten);
    std::string_view uri = webkit_uri_scheme_request_get_uri(anfrage);
    SchemaAnfrage a = anfrage_lesen(anfrage);
    // The interface's own files are named plainly; only the scheme handlers see the raw path.
    if (char* klar = g_uri_unescape_string(a.pfad.c_str(), nullptr)) {
        // Reached only when the escapes are valid: "/a%20b.js" becomes "/a b.js". For malformed
        // ones the call returns null and the raw path stays.
        a.pfad = klar;
        g_free(klar);
    }
    if (!uri.starts_with(kSeitenBasis)) {
        antworten(anfrage,
                  SchemaAntwort{404, "text/plain; charset=utf-8", "Die Seite gibt es nicht.", {}});
        return;
    }
    if (a.pfad == kBrueckenPfad) {
        // This variant is made without a window's secret or label; those travel only in the script
        // that oeffnen_ui injects.
        antworten(
            anfrage,
            SchemaAntwort{200, "text/javascript; charset=utf-8", bruecke_skript_browser(), {}});
        return;
    }
    antworten(anfrage, host->assets_.ausliefern(a.pfad));
}

// Reads the request line and headers on the UI thread and leaves the body and the handler to a
// worker. The answer then goes back through ui_posten, as only the UI thread may finish the
// request.
void WebkitHost::schema_anfrage(WebKitURISchemeRequest* anfrage, gpointer daten) {
    auto* eintrag = static_cast<std::pair<WebkitHost*, Schemahandler>*>(daten);
    SchemaAnfrage a = anfrage_lesen(anfrage);
    const auto& konfig = eintrag->first->konfig_;
    // A limit per scheme if the configuration supplies one, otherwise the common default.
    const std::size_t grenze =
        konfig.schema_koerpergrenze ? konfig.schema_koerpergrenze(a.schema) : kSchemaKoerperGrenze;
    // Null for a request without a body. The reference belongs to this code, and the worker
    // releases it after reading.
    GInputStream* koerper = webkit_uri_scheme_request_get_http_body(anfrage);
    // WebKit's callback returns long before the answer exists, so this reference keeps the request
    // alive. It is given back once: after the answer, or at once when the loop no longer takes
    // work.
    g_object_ref(anfrage);
    asio::post(eintrag->first->arbeiter_,
               [handler = eintrag->second, a = std::move(a), koerper, anfrage, grenze]() mutable {
                   SchemaAntwort antwort;
                   // Starts as an empty string rather than as no value, so a request without a
                   // body counts as read and still reaches the handler.
                   std::optional<std::string> gelesen = std::string();
                   if (koerper) {
                       gelesen = koerper_lesen(koerper, grenze);
                       g_object_unref(koerper);
                   }
                   if (gelesen) {
                       a.koerper = std::move(*gelesen);
                       antwort = handler(a);
                   } else {
                       antwort = SchemaAntwort{
                           413, "text/plain; charset=utf-8", "Die Anfrage ist zu groß.", {}};
                   }
                   // A loop that has ended takes nothing; the request is dropped unanswered.
                   if (!ui_posten([anfrage, antwort = std::move(antwort)]() mutable {
                           antworten(anfrage, std::move(antwort));
                           g_object_unref(anfrage);
                       }))
                       g_object_unref(anfrage);
               });
}

// Compares only the text before the first colon: "about:blank" is allowed as "about", while an
// https address is refused unless a handler is registered under that name. An address without a
// colon is refused.
bool WebkitHost::erlaubtes_schema(std::string_view uri) const {
    auto doppelpunkt = uri.find(':');
    if (doppelpunkt == std::string_view::npos) return false;
    std::string_view schema = uri.substr(0, doppelpunkt);
    if (schema == kSchema || schema == "about" || schema == "data" || schema == "blob") return true;
    for (const auto& [name, handler] : konfig_.schemata) {
        if (schema == name) return true;
    }
    return false;
}

// TRUE tells WebKit that the decision has been made here; FALSE leaves it to WebKit's default
// handling.
gboolean WebkitHost::entscheiden(WebKitWebView*, WebKitPolicyDecision* entscheidung,
                                 WebKitPolicyDecisionType typ, gpointer daten) {
    auto* f = static_cast<Fensterdaten*>(daten);
    if (typ == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(entscheidung);
        return TRUE;
    }
    // What remains are decisions about responses, which are left to WebKit.
    if (typ != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    // Windows of the application show its own pages and schemes; links to the
    // web leave through the core's link check, never by navigating a frame.
    WebKitNavigationAction* aktion = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(entscheidung));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(aktion));
    if (uri == nullptr || !f->host->erlaubtes_schema(uri)) {
        webkit_policy_decision_ignore(entscheidung);
        return TRUE;
    }
    return FALSE;
}

void WebkitHost::geladen(WebKitWebView*, WebKitLoadEvent ereignis, gpointer daten) {
    auto* f = static_cast<Fensterdaten*>(daten);
    // Only the commit counts, because until then the old page is still the one shown. The new
    // number silences channels that the former page had opened, even after a reload of the same
    // address.
    if (ereignis == WEBKIT_LOAD_COMMITTED) f->seite->store(f->host->naechste_seite_++);
}

gboolean WebkitHost::abgestuerzt(WebKitWebView*, WebKitWebProcessTerminationReason,
                                 gpointer daten) {
    auto* f = static_cast<Fensterdaten*>(daten);
    // The page is gone although no load was committed, so it gets a new number here as well;
    // otherwise channels would go on sending to a page that no longer runs.
    f->seite->store(f->host->naechste_seite_++);
    return FALSE;
}

GtkWidget* WebkitHost::neues_fenster(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    // Null means that no view is created for the page's wish to open a window.
    return nullptr;
}

// TRUE keeps the window open. FALSE lets GTK go on and destroy it, which leads to zerstoert; that
// also happens when no callback is configured.
gboolean WebkitHost::schliessen_gewuenscht(GtkWidget*, GdkEvent*, gpointer daten) {
    auto* f = static_cast<Fensterdaten*>(daten);
    const auto& frage = f->host->konfig_.schliessen_erbeten;
    if (frage && !frage(f->label)) return TRUE;
    return FALSE;
}

// Every way of closing a window ends here, and only here does a record leave the map. It runs
// inside gtk_widget_destroy, so callers must not hold m_.
void WebkitHost::zerstoert(GtkWidget*, gpointer daten) {
    auto* f = static_cast<Fensterdaten*>(daten);
    WebkitHost* host = f->host;
    // Set before anything is taken apart, so channels used by other threads stop at once.
    f->seite->store(0);
    // Erasing the map entry may drop the last other reference, yet f is used down to the end of
    // the function; this copy keeps the record alive until then.
    std::shared_ptr<Fensterdaten> halten;
    bool keines_mehr = false;
    {
        std::lock_guard sperre(host->m_);
        auto treffer = host->fenster_.find(f->label);
        // Erases the entry only if it is this very record, not another one under the same label.
        if (treffer != host->fenster_.end() && treffer->second.get() == f) {
            halten = treffer->second;
            host->fenster_.erase(treffer);
        }
        keines_mehr = host->fenster_.empty();
    }
    // No handler may reach the record after this.
    g_signal_handlers_disconnect_by_data(f->inhalte, f);
    g_signal_handlers_disconnect_by_data(f->ansicht, f);
    g_signal_handlers_disconnect_by_data(f->fenster, f);
    g_object_unref(f->inhalte);
    // Others may still hold the record; the null pointers tell them that the window no longer
    // exists.
    f->fenster = nullptr;
    f->ansicht = nullptr;
    f->inhalte = nullptr;
    // The program ends with its last window.
    if (keines_mehr) ui_schleife_beenden();
}

gboolean WebkitHost::nachricht(WebKitUserContentManager*, JSCValue* wert,
                               WebKitScriptMessageReply* antwort, gpointer daten) {
    auto* f = static_cast<Fensterdaten*>(daten);
    f->host->aufruf_annehmen(*f, wert, antwort);
    // TRUE tells WebKit that the message is being answered, even if the reply comes later.
    return TRUE;
}

// Checks the sender first, then wraps the message in an Aufruf with a reply function, applies the
// size limit and hands it to the configured receiver. Each path in this function either answers or
// passes the answer on with the call.
void WebkitHost::aufruf_annehmen(Fensterdaten& f, JSCValue* wert,
                                 WebKitScriptMessageReply* antwort) {
    // A message that isn't an object yields an empty secret and is refused below.
    std::string geheimnis = jsc_value_is_object(wert) ? eigenschaft(wert, "g") : std::string();
    // A record without a secret matches nothing; without this test an empty text from the page
    // would be compared with an empty secret.
    bool echt = !f.geheimnis.empty() && gleich_konstant(geheimnis, f.geheimnis);
    if (!echt || !eigene_seite(webkit_web_view_get_uri(f.ansicht))) {
        webkit_script_message_reply_return_error_message(
            antwort, "Befehle nimmt Kelvo nur von seinen eigenen Seiten an.");
        return;
    }
    JSCContext* kontext = jsc_value_get_context(wert);
    // The answer may come after this handler has returned and from another thread, so context and
    // reply are kept by a reference each until it has been delivered.
    g_object_ref(kontext);
    webkit_script_message_reply_ref(antwort);
    Aufruf aufruf{
        .befehl = eigenschaft(wert, "b"),
        .argumente = eigenschaft(wert, "a"),
        .fenster = Fenster{f.label, f.seite->load()},
        .antwort = Antwort([kontext, antwort](Antwortart art, std::string json) {
            // The outcome becomes the key of a small JSON object: success with the json text 5
            // gives {"ok":5}. The text is inserted as it stands, so it has to be valid JSON
            // already.
            std::string text = art == Antwortart::erfolg      ? "{\"ok\":"
                               : art == Antwortart::unbekannt ? "{\"fehlt\":"
                                                              : "{\"fehler\":";
            text += json;
            text += '}';
            // Delivers the reply and gives back both references, so it may run only once for a
            // call.
            auto zurueck = [kontext, antwort, text = std::move(text)] {
                GBytes* bytes = g_bytes_new(text.data(), text.size());
                JSCValue* w = jsc_value_new_string_from_bytes(kontext, bytes);
                webkit_script_message_reply_return_value(antwort, w);
                g_object_unref(w);
                g_bytes_unref(bytes);
                webkit_script_message_reply_unref(antwort);
                g_object_unref(kontext);
            };
            // JSC and WebKit objects are used on the UI thread only: there the reply goes out
            // directly, from any other thread it is posted.
            if (ist_ui_thread()) {
                zurueck();
            } else {
                ui_posten(std::move(zurueck));
            }
        }),
        .vorgelesen = {},
    };
    // Missing arguments are treated like an empty object, so receivers get JSON text in this case
    // too.
    if (aufruf.argumente.empty()) aufruf.argumente = "{}";
    // Script messages arrive on the UI thread: the limit comes before parsing.
    const std::size_t grenze =
        konfig_.argumentgrenze ? konfig_.argumentgrenze(aufruf.befehl) : kArgumentGrenze;
    // Counted in bytes; arguments exactly as long as the limit pass.
    if (aufruf.argumente.size() > grenze) {
        aufruf.antwort.fehler_text("Die Anfrage ist zu groß.");
        return;
    }
    // False from the receiver means that it doesn't know the command, and the answer is then given
    // here. Without a receiver every command is unknown.
    if (!konfig_.aufrufe || !konfig_.aufrufe(aufruf)) aufruf.antwort.unbekannt(aufruf.befehl);
}

std::expected<void, std::string> WebkitHost::oeffnen(const FensterAngaben& angaben) {
    // Two results are nested: the outer one is missing when the UI loop takes no more work, the
    // inner one says whether the window could be opened.
    auto ergebnis = ui_ausfuehren([&] { return oeffnen_ui(angaben); });
    if (!ergebnis) return std::unexpected(std::string("Kelvo wird gerade beendet."));
    return *ergebnis;
}

// Builds the window on the UI thread, which einrichten and oeffnen see to. The lock is free
// between the label check and the insertion; no second window can slip in under the same label, as
// only this thread changes the map.
std::expected<void, std::string> WebkitHost::oeffnen_ui(const FensterAngaben& angaben) {
    {
        std::lock_guard sperre(m_);
        if (fenster_.contains(angaben.label)) {
            return std::unexpected("Ein Fenster „" + angaben.label + "“ ist schon offen.");
        }
    }
    auto f = std::make_shared<Fensterdaten>();
    f->host = this;
    f->label = angaben.label;
    // Made before any GTK object exists, so the failure path has nothing to release. Without a
    // secret every call from the page would be refused, so the window isn't opened at all.
    f->geheimnis = zufallsschluessel_erzeugen().value_or(std::string());
    if (f->geheimnis.empty()) {
        return std::unexpected(
            std::string("Das Fenster liess sich nicht öffnen: kein Zufall verfügbar."));
    }

    f->inhalte = webkit_user_content_manager_new();
    // The part after the colons must equal the name registered next, or the messages never reach
    // nachricht. Connecting first means none can arrive unheard.
    g_signal_connect(f->inhalte, "script-message-with-reply-received::kelvo",
                     G_CALLBACK(&WebkitHost::nachricht), f.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(
        f->inhalte, std::string(kBrueckenHandler).c_str(), nullptr);
    std::string skript = bruecke_skript_desktop(f->geheimnis, f->label);
    const std::string muster = std::string(kSeitenBasis) + "*";
    const gchar* erlaubt[] = {muster.c_str(), nullptr};
    WebKitUserScript* benutzerskript =
        webkit_user_script_new(skript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, erlaubt, nullptr);
    webkit_user_content_manager_add_script(f->inhalte, benutzerskript);
    webkit_user_script_unref(benutzerskript);

    // Both properties can be set only while the view is constructed, hence g_object_new with the
    // properties.
    f->ansicht = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontext_,
                                              "user-content-manager", f->inhalte, nullptr));
    WebKitSettings* einstellungen = webkit_web_view_get_settings(f->ansicht);
    webkit_settings_set_javascript_can_open_windows_automatically(einstellungen, FALSE);
    g_signal_connect(f->ansicht, "decide-policy", G_CALLBACK(&WebkitHost::entscheiden), f.get());
    g_signal_connect(f->ansicht, "load-changed", G_CALLBACK(&WebkitHost::geladen), f.get());
    g_signal_connect(f->ansicht, "web-process-terminated", G_CALLBACK(&WebkitHost::abgestuerzt),
                     f.get());
    g_signal_connect(f->ansicht, "create", G_CALLBACK(&WebkitHost::neues_fenster), f.get());

    f->fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* fenster = GTK_WINDOW(f->fenster);
    gtk_window_set_title(fenster, angaben.titel.empty() ? "Fenra Kelvo" : angaben.titel.c_str());
    // Width and height count only as a pair; if one is missing, GTK chooses the size.
    if (angaben.breite > 0 && angaben.hoehe > 0) {
        gtk_window_set_default_size(fenster, angaben.breite, angaben.hoehe);
    }
    // One minimum is enough here: a width of 400 with a height of 0 restricts the width alone.
    if (angaben.min_breite > 0 || angaben.min_hoehe > 0) {
        GdkGeometry geometrie{};
        geometrie.min_width = angaben.min_breite;
        geometrie.min_height = angaben.min_hoehe;
        gtk_window_set_geometry_hints(fenster, nullptr, &geometrie, GDK_HINT_MIN_SIZE);
    }
    gtk_container_add(GTK_CONTAINER(f->fenster), GTK_WIDGET(f->ansicht));
    g_signal_connect(f->fenster, "delete-event", G_CALLBACK(&WebkitHost::schliessen_gewuenscht),
                     f.get());
    // "delete-event" above is the question whether to close and can be declined; "destroy" is the
    // end itself, whatever caused it.
    g_signal_connect(f->fenster, "destroy", G_CALLBACK(&WebkitHost::zerstoert), f.get());

    std::string_view seite = angaben.seite;
    if (seite.starts_with('/')) seite.remove_prefix(1);
    std::string adresse = std::string(kSeitenBasis) + std::string(seite);
    {
        std::lock_guard sperre(m_);
        // Entered before loading starts, so the window can be found by its label as soon as its
        // page calls. From here the map keeps the record alive.
        fenster_.emplace(f->label, f);
    }
    webkit_web_view_load_uri(f->ansicht, adresse.c_str());
    gtk_widget_show_all(f->fenster);
    return {};
}

// Finds the window by label on the UI thread and runs f on it there. f and the locals are captured
// by reference, so the call has to be over before this returns, and callers may write results into
// their own variables. The error says either that the loop is ending or that the window is
// missing.
template <class F>
std::expected<void, std::string> WebkitHost::am_fenster(std::string_view label, F f) {
    std::string name(label);
    auto ergebnis = ui_ausfuehren([&]() -> std::expected<void, std::string> {
        std::shared_ptr<Fensterdaten> daten;
        {
            // Held for the lookup only: f may destroy the window, and zerstoert then takes the
            // same lock.
            std::lock_guard sperre(m_);
            auto treffer = fenster_.find(name);
            if (treffer != fenster_.end()) daten = treffer->second;
        }
        if (!daten || daten->fenster == nullptr) return std::unexpected(fenster_fehlt_text(name));
        f(GTK_WINDOW(daten->fenster));
        return {};
    });
    if (!ergebnis) return std::unexpected(std::string("Kelvo wird gerade beendet."));
    return *ergebnis;
}

namespace {

// One drag out of a window: the address list it hands over and the answer once it has ended.
struct Ziehvorgang {
    std::string uri;
    // Fulfilled when the drag ends. If the record dies first, the waiting side gets a
    // std::future_error instead of a value.
    std::promise<void> ende;
    GtkWidget* quelle = nullptr;
    gulong geben = 0;
    gulong beendet = 0;
};
using Ziehgriff = std::shared_ptr<Ziehvorgang>;

// Each of the two connections owns a heap copy of the shared pointer; GLib calls this when the
// connection is dropped or the widget goes.
void ziehgriff_freigeben(gpointer daten, GClosure*) { delete static_cast<Ziehgriff*>(daten); }

// Called when the drop target asks for the data; hands over a null-terminated list with the one
// address.
void ziehdaten_geben(GtkWidget*, GdkDragContext*, GtkSelectionData* auswahl, guint, guint,
                     gpointer daten) {
    const auto& z = *static_cast<Ziehgriff*>(daten);
    gchar* uris[] = {z->uri.data(), nullptr};
    gtk_selection_data_set_uris(auswahl, uris);
}

void ziehen_beendet(GtkWidget*, GdkDragContext*, gpointer daten) {
    Ziehgriff z = *static_cast<Ziehgriff*>(daten);  // the handlers' copies go with them
    g_signal_handler_disconnect(z->quelle, z->geben);
    g_signal_handler_disconnect(z->quelle, z->beendet);
    // Comes last because it wakes the thread waiting in datei_hinausziehen.
    z->ende.set_value();
}

}  // namespace

// Starts a drag of one file and blocks until it has ended. It must not be called on the UI thread:
// that thread delivers "drag-end", which the wait at the end depends on.
std::expected<void, std::string> WebkitHost::datei_hinausziehen(
    std::string_view label, const std::filesystem::path& datei) {
    gchar* uri = g_filename_to_uri(datei.c_str(), nullptr, nullptr);
    if (uri == nullptr)
        return std::unexpected(std::string(kZiehenNichtGestartet) +
                               "Der Pfad lässt sich nicht als Adresse schreiben.");
    auto z = std::make_shared<Ziehvorgang>();
    z->uri = uri;
    g_free(uri);
    auto ende = z->ende.get_future();
    // Holds success unless the lambda sets an error. It is separate from ok, which only says
    // whether the window was found and the lambda ran.
    std::expected<void, std::string> gestartet;
    const auto symbol = konfig_.fenstersymbol;
    auto ok = am_fenster(label, [&](GtkWindow* w) {
        z->quelle = GTK_WIDGET(w);
        gtk_drag_source_set(z->quelle, GdkModifierType(0), nullptr, 0, GDK_ACTION_COPY);
        // Both handlers are connected before the drag begins, so neither a request for the data
        // nor an early end can be missed.
        z->geben = g_signal_connect_data(z->quelle, "drag-data-get", G_CALLBACK(ziehdaten_geben),
                                         new Ziehgriff(z), ziehgriff_freigeben, GConnectFlags(0));
        z->beendet = g_signal_connect_data(z->quelle, "drag-end", G_CALLBACK(ziehen_beendet),
                                           new Ziehgriff(z), ziehgriff_freigeben, GConnectFlags(0));
        GtkTargetList* ziele = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_uri_targets(ziele, 0);
        // Button 1 without an event; the coordinates -1, -1 let GTK take the pointer's position
        // itself.
        GdkDragContext* k =
            gtk_drag_begin_with_coordinates(z->quelle, ziele, GDK_ACTION_COPY, 1, nullptr, -1, -1);
        gtk_target_list_unref(ziele);
        gtk_drag_source_unset(z->quelle);
        if (k == nullptr) {
            // No drag has begun, so ziehen_beendet can't be relied on to remove the handlers; that
            // is done here, and their copies are freed with them.
            g_signal_handler_disconnect(z->quelle, z->geben);
            g_signal_handler_disconnect(z->quelle, z->beendet);
            gestartet = std::unexpected(std::string(kZiehenNichtGestartet) +
                                        "Das Fenster hat keinen Zeiger, der ziehen könnte.");
            return;
        }
        if (symbol.size() == 32 * 32 * 4) {
            GBytes* bytes = g_bytes_new(symbol.data(), symbol.size());
            GdkPixbuf* bild =
                gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
            g_bytes_unref(bytes);
            gtk_drag_set_icon_pixbuf(k, bild, 0, 0);
            g_object_unref(bild);
        } else {
            gtk_drag_set_icon_default(k);
        }
    });
    if (!ok) return ok;
    if (!gestartet) return gestartet;
    // Now only the handlers' copies hold the promise. If the window is destroyed during the drag
    // they go with it, the promise breaks and get throws; with this reference kept, it would wait
    // forever.
    z.reset();
    try {
        ende.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("Der Ziehvorgang ist abgerissen."));
    }
    return {};
}

// No value covers three cases: the window doesn't exist, it has no address yet, or the UI loop
// takes no more work. The text is copied on the UI thread because WebKit owns the original.
std::optional<std::string> WebkitHost::fenster_adresse(std::string_view label) {
    std::string name(label);
    auto adresse = ui_ausfuehren([&]() -> std::optional<std::string> {
        std::shared_ptr<Fensterdaten> daten;
        {
            std::lock_guard sperre(m_);
            auto treffer = fenster_.find(name);
            if (treffer != fenster_.end()) daten = treffer->second;
        }
        if (!daten || daten->ansicht == nullptr) return std::nullopt;
        const char* uri = webkit_web_view_get_uri(daten->ansicht);
        if (uri == nullptr) return std::nullopt;
        return std::string(uri);
    });
    return adresse ? std::move(*adresse) : std::nullopt;
}

// Can be called from any thread, but the answer may be out of date once the lock is released.
bool WebkitHost::gibt_es(std::string_view label) {
    std::lock_guard sperre(m_);
    return fenster_.contains(label);
}

std::vector<std::string> WebkitHost::fenster() {
    std::lock_guard sperre(m_);
    std::vector<std::string> labels;
    // The map is ordered, so the labels come out sorted.
    for (const auto& [label, f] : fenster_) labels.push_back(label);
    return labels;
}

std::expected<bool, std::string> WebkitHost::sichtbar(std::string_view label) {
    bool sichtbar = false;
    // am_fenster waits for the lambda, so the variable is set before it is read. It reflects show
    // and hide only: a minimised window still counts as visible.
    auto ok =
        am_fenster(label, [&](GtkWindow* w) { sichtbar = gtk_widget_get_visible(GTK_WIDGET(w)); });
    if (!ok) return std::unexpected(ok.error());
    return sichtbar;
}

std::expected<void, std::string> WebkitHost::wiederherstellen(std::string_view label) {
    return am_fenster(label, [](GtkWindow* w) { gtk_window_deiconify(w); });
}

std::expected<void, std::string> WebkitHost::zeigen(std::string_view label) {
    return am_fenster(label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}

std::expected<void, std::string> WebkitHost::verbergen(std::string_view label) {
    // A hidden window stays in the map with its page, so zeigen can bring it back and the program
    // doesn't end.
    return am_fenster(label, [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}

std::expected<void, std::string> WebkitHost::fokussieren(std::string_view label) {
    // Also shows a hidden window and restores a minimised one before asking for the focus.
    return am_fenster(label, [](GtkWindow* w) { gtk_window_present(w); });
}

std::expected<void, std::string> WebkitHost::oben_halten(std::string_view label, bool an) {
    // A request to the window manager, which may ignore it.
    return am_fenster(label,
                      [an](GtkWindow* w) { gtk_window_set_keep_above(w, an ? TRUE : FALSE); });
}

std::expected<void, std::string> WebkitHost::schliessen(std::string_view label) {
    // As the title bar's close button does, but at once: the close handler may
    // keep the window.
    std::string name(label);
    return am_fenster(label, [this, &name](GtkWindow* w) {
        const auto& frage = konfig_.schliessen_erbeten;
        // A refusal still returns success to the caller; gibt_es tells whether the window is
        // there. The callback runs without the lock, so it may use the host itself.
        if (frage && !frage(name)) return;
        // The handler may have destroyed the window itself meanwhile.
        bool noch_da = false;
        {
            std::lock_guard sperre(m_);
            auto treffer = fenster_.find(name);
            // The widget is compared too, since a new window may have been opened under the same
            // label in the meantime.
            noch_da = treffer != fenster_.end() && treffer->second->fenster == GTK_WIDGET(w);
        }
        if (noch_da) gtk_widget_destroy(GTK_WIDGET(w));
    });
}

std::expected<void, std::string> WebkitHost::zerstoeren(std::string_view label) {
    // Emits "destroy" without "delete-event", so schliessen_erbeten isn't asked and can't keep the
    // window.
    return am_fenster(label, [](GtkWindow* w) { gtk_widget_destroy(GTK_WIDGET(w)); });
}

// Creates a channel bound to the caller's page. It holds the record weakly, so it doesn't keep a
// closed window's record alive, but shares the page number, which can thus be read from any thread
// even after the record is gone.
std::shared_ptr<Kanal> WebkitHost::kanal(const Fenster& aufrufer, std::uint64_t kennung) {
    std::weak_ptr<Fensterdaten> ziel;
    std::shared_ptr<std::atomic<std::uint64_t>> seite;
    {
        std::lock_guard sperre(m_);
        auto treffer = fenster_.find(aufrufer.label);
        if (treffer != fenster_.end()) {
            ziel = treffer->second;
            seite = treffer->second->seite;
        }
    }
    // The page the call came from, not the one shown now: if the page has changed since, the
    // channel delivers nothing from the start.
    const std::uint64_t erwartet = aufrufer.seite;
    return std::make_shared<Kanal>([ziel, seite, erwartet, kennung](std::string rahmen) {
        // An unknown label leaves seite null. The test for 0 is needed because a closed window
        // also holds 0, and the comparison would then match.
        if (!seite || erwartet == 0 || seite->load() != erwartet) return false;
        // For channel 7 and the frame {"x":1} the script ends in zustellen(7,{"x":1}); the frame
        // goes in unchanged and must be a valid script expression. The leading test makes it do
        // nothing on a page without the bridge.
        std::string skript = "window.__KELVO__&&window.__KELVO__.zustellen(" +
                             std::to_string(kennung) + "," + rahmen + ");";
        // True means that the script was queued, not that it ran: the page may change before its
        // turn, so the same check is repeated on the UI thread.
        return ui_posten([ziel, seite, erwartet, skript = std::move(skript)] {
            auto f = ziel.lock();
            if (!f || f->ansicht == nullptr || seite->load() != erwartet) return;
            // No callback is passed, so neither the script's result nor an error in it is reported
            // back.
            webkit_web_view_evaluate_javascript(f->ansicht, skript.data(),
                                                static_cast<gssize>(skript.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        });
    });
}

}  // namespace kelvo::platform
