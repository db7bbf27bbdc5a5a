#pragma once

// The window host: the windows of the web interface and the bridge through
// which their pages call named commands. Two transports carry the same
// contract: WebKitGTK windows on a desktop, or loopback HTTP for a browser
// when no display is there. Either way the pages get one bridge object,
// `window.__KELVO__`, and every call reaches one handler on the UI thread.

#include <any>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::platform {

class Kanal;

// How the page learns the outcome of a call.
enum class Antwortart {
    erfolg,     // the JSON result
    fehler,     // the JSON failure value (a German text as a JSON string, or a record)
    unbekannt,  // no command of that name
};

// The rest of a result given in pieces: each call gives the next piece, none once the result
// is whole, or the JSON failure value (a piece that fails ends the answer as broken off).
using Antwortquelle =
    std::move_only_function<std::expected<std::optional<std::string>, std::string>()>;

// A result in pieces: `anfang`, then what `rest` gives, one JSON text when joined.
struct Stueckantwort {
    std::string anfang;
    Antwortquelle rest;
};

// The reply channel of one call. It is answered once, from any thread; an
// answer given twice is dropped. A reply that is destroyed unanswered tells
// the page so, so that no call waits for ever.
class Antwort {
  public:
    using Senke = std::move_only_function<void(Antwortart, std::string)>;
    using Stromsenke = std::move_only_function<void(Stueckantwort)>;

    Antwort() = default;
    explicit Antwort(Senke senke) : senke_(std::move(senke)) {}
    Antwort(Antwort&&) noexcept = default;
    Antwort& operator=(Antwort&& andere) noexcept;
    Antwort(const Antwort&) = delete;
    Antwort& operator=(const Antwort&) = delete;
    ~Antwort();

    void erfolg(std::string json);
    // A result in pieces: a transport that can send them as they come takes the rest
    // (`stueckweise_annehmen`); any other gets them joined, pulled here.
    void erfolg_stueckweise(Stueckantwort stuecke);
    // Set by a transport that sends a result in pieces.
    void stueckweise_annehmen(Stromsenke strom) { strom_ = std::move(strom); }
    void fehler(std::string json);
    // The failure value of a German text.
    void fehler_text(std::string_view text);
    void unbekannt(std::string_view befehl);
    [[nodiscard]] bool offen() const { return static_cast<bool>(senke_); }
    // Calls `danach` on the answering thread once the answer has gone out (nothing when it
    // already has).
    void danach(std::move_only_function<void()> danach);

  private:
    void senden(Antwortart art, std::string json);
    // Ends the reply's life: what is to run once it has gone out.
    std::move_only_function<void()> abschliessen();
    Senke senke_;
    Stromsenke strom_;
    std::move_only_function<void()> danach_;
};

// The text with which an unknown command is refused.
[[nodiscard]] std::string unbekannt_text(std::string_view befehl);

// The window a call came from: its label, and the page it showed when it
// called (a page ends when the window navigates, reloads or closes).
struct Fenster {
    std::string label;
    std::uint64_t seite = 0;
};

// One call of a named command, as the transport hands it on.
struct Aufruf {
    std::string befehl;
    std::string argumente;  // the JSON text the page sent; "{}" when it sent none
    Fenster fenster;
    Antwort antwort;
    // What `HostKonfig::argumente_lesen` made of the arguments before the
    // call reached the UI thread; empty when nothing was read ahead.
    std::any vorgelesen;
};

// Takes a call on the UI thread (`HostKonfig::vorab`: on the bridge's thread). Returns false
// when it does not take it; the call is then left untouched.
using Aufrufhandler = std::function<bool(Aufruf&)>;

// One file of the embedded web interface, Brotli-compressed.
struct Asset {
    std::string_view pfad;  // begins with "/"
    const unsigned char* daten = nullptr;
    std::size_t groesse = 0;
    std::size_t roh_groesse = 0;  // size after decompression
};

// A request for a page of a custom URI scheme, served by the core.
struct SchemaAnfrage {
    std::string schema;
    std::string methode;
    std::string pfad;     // as sent, not decoded (a handler decides about "%"), beginning with "/"
    std::string abfrage;  // the query string without "?"
    std::string koerper{};
    std::vector<std::pair<std::string, std::string>> kopfzeilen{};  // names lower-cased, in order
};

struct SchemaAntwort {
    int status = 200;
    std::string inhaltstyp;
    std::string koerper;
    std::vector<std::pair<std::string, std::string>> kopfzeilen;
};

using Schemahandler = std::function<SchemaAntwort(const SchemaAnfrage&)>;

// A window of the interface. `seite` is a page of the embedded interface with
// its query, e.g. "index.html?fenster=kel". Sizes are logical pixels; 0 keeps
// the default.
struct FensterAngaben {
    std::string label;
    std::string seite = "index.html";
    std::string titel{};
    int breite = 0;
    int hoehe = 0;
    int min_breite = 0;
    int min_hoehe = 0;
};

enum class Modus { desktop, browser };

// The largest body of a scheme request, unless the host allows a scheme more.
inline constexpr std::size_t kSchemaKoerperGrenze = 64u * 1024u;

// The largest JSON arguments of one call, unless the host allows a command
// more; a larger call is refused with "Die Anfrage ist zu groß.".
inline constexpr std::size_t kArgumentGrenze = 4u * 1024u * 1024u;

struct HostKonfig {
    Aufrufhandler aufrufe;
    // Browser: offered each call on the bridge's own thread first; true when it took the call
    // (a command that runs on the thread pool anyway), so that a busy UI thread holds back only
    // the calls that run on it. False leaves the call untouched for `aufrufe`.
    Aufrufhandler vorab;
    // Browser: the largest arguments a command takes (files as Base64 need
    // more); empty: kArgumentGrenze for every command.
    std::function<std::size_t(std::string_view befehl)> argumentgrenze;
    // Browser: reads a call's arguments on a worker before the call goes to
    // the UI thread (into `Aufruf::vorgelesen`), so that large arguments
    // cost the UI thread nothing.
    std::function<std::any(std::string_view befehl, std::string_view argumente)> argumente_lesen;
    std::span<const Asset> assets;
    // Content-security policy of every HTML page of the assets.
    std::string csp;
    // Opened when the host starts.
    FensterAngaben hauptfenster;
    // Desktop: the icon of windows without one of their own, 32 × 32 RGBA
    // pixels (4,096 bytes), rows from top to bottom; empty: the system's.
    std::span<const std::uint8_t> fenstersymbol;
    // Custom URI schemes. In browser mode `<scheme>.localhost` is served
    // before the key and origin checks, so that scheme pages get an origin
    // of their own; that also means every local process and every web page
    // that reaches loopback can ask a handler. The rule for every handler
    // registered here: without the key it serves only its own static assets,
    // or content behind an unguessable token of its own per item (32 random
    // bytes, compared with `gleich_konstant`); never user data under a
    // guessable name, and never a command.
    std::vector<std::pair<std::string, Schemahandler>> schemata;
    // The largest body a scheme's request may carry (documents need more);
    // empty: kSchemaKoerperGrenze for every scheme.
    std::function<std::size_t(std::string_view schema)> schema_koerpergrenze;
    // Asked on the UI thread when the user closes a window; false keeps it open.
    std::function<bool(const std::string& label)> schliessen_erbeten;
    // Desktop: where the shared web context keeps local storage and caches
    // (empty: WebKit's default; `fluechtig` keeps nothing on disk).
    std::filesystem::path webdaten;
    bool fluechtig = false;
    // Browser: the port (TARVEX_PORT; none: a free one) and where the line
    // with the address goes.
    std::optional<std::uint16_t> port;
    std::ostream* adresse_ausgabe = nullptr;
};

// Desktop mode when a display is there, unless TARVEX_OBERFLAECHE=browser.
[[nodiscard]] Modus modus_waehlen();
// TARVEX_PORT when it holds a port number.
[[nodiscard]] std::optional<std::uint16_t> port_aus_umgebung();

inline constexpr std::string_view kZiehenNichtGestartet =
    "Der Ziehvorgang liess sich nicht starten: ";

class Fensterhost {
  public:
    virtual ~Fensterhost() = default;

    [[nodiscard]] virtual Modus modus() const = 0;

    // Window operations. They may be called from any thread and run on the
    // UI thread; a failure carries the host's German text.
    virtual std::expected<void, std::string> oeffnen(const FensterAngaben& angaben) = 0;
    [[nodiscard]] virtual bool gibt_es(std::string_view label) = 0;
    [[nodiscard]] virtual std::vector<std::string> fenster() = 0;
    virtual std::expected<bool, std::string> sichtbar(std::string_view label) = 0;
    virtual std::expected<void, std::string> wiederherstellen(std::string_view label) = 0;
    virtual std::expected<void, std::string> zeigen(std::string_view label) = 0;
    virtual std::expected<void, std::string> verbergen(std::string_view label) = 0;
    virtual std::expected<void, std::string> fokussieren(std::string_view label) = 0;
    virtual std::expected<void, std::string> oben_halten(std::string_view label, bool an) = 0;
    // As if the user closed it: `schliessen_erbeten` is asked first.
    virtual std::expected<void, std::string> schliessen(std::string_view label) = 0;
    // At once, without asking.
    virtual std::expected<void, std::string> zerstoeren(std::string_view label) = 0;

    // The address the window shows now (desktop: its web view's URI); none
    // for an unknown window or a host that cannot tell.
    [[nodiscard]] virtual std::optional<std::string> fenster_adresse(std::string_view label) {
        (void)label;
        return std::nullopt;
    }

    // Drags one file out of the window: a `text/uri-list` of its `file://` address, copying
    // only, the program's icon as drag image. Answers once the drag has ended, whether or not
    // it was dropped; a host without windows of its own cannot start one.
    virtual std::expected<void, std::string> datei_hinausziehen(
        std::string_view label, const std::filesystem::path& datei) {
        (void)label;
        (void)datei;
        return std::unexpected(std::string(kZiehenNichtGestartet) +
                               "Dieses Fenster kann keine Dateien hinausziehen.");
    }

    // The streaming channel that a page named by the token "__CHANNEL__:<id>"
    // when it called; the messages reach that page in the order sent.
    [[nodiscard]] virtual std::shared_ptr<Kanal> kanal(const Fenster& aufrufer,
                                                       std::uint64_t kennung) = 0;

    // Browser mode: the address to open (with the key); empty on a desktop.
    [[nodiscard]] virtual std::string adresse() const { return {}; }

    // The origin a page of a custom scheme really has: "<schema>://<schema>" on a desktop
    // (WebKitGTK gives plugtest://p/… the origin "plugtest://p"), its `.localhost` address in
    // browser mode.
    [[nodiscard]] virtual std::string schema_ursprung(std::string_view schema) const {
        std::string aus(schema);
        aus += "://";
        aus += schema;
        return aus;
    }
};

// Builds the host and opens the main window. Call it on the thread that then
// runs the UI loop (ui_schleife_laufen). Desktop mode fails with a German text
// naming the display when it cannot be reached.
[[nodiscard]] std::expected<std::unique_ptr<Fensterhost>, std::string> fensterhost_starten(
    HostKonfig konfig, Modus modus);

// The common text of a window that does not exist.
[[nodiscard]] std::string fenster_fehlt_text(std::string_view label);

}  // namespace kelvo::platform
