#include "platform/bruecke_http.hpp"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/fenster_assets.hpp"
#include "platform/fenster_bruecke.hpp"
#include "platform/fenster_kanal.hpp"
#include "platform/fenster_schleife.hpp"

namespace kelvo::platform {
namespace {

constexpr std::string_view kJsonTyp = "application/json; charset=utf-8";
// Long-running task commands and one event stream per page each hold a
// worker while they wait.
constexpr std::size_t kArbeiter = 64;
// The largest request body accepted, 256 MiB.
constexpr std::size_t kHoechsteLast = 256u * 1024u * 1024u;
// The longest a stream stays silent, and so the time before it can notice a vanished page and free
// its worker.
constexpr auto kLebenszeichen = std::chrono::seconds(15);

// Builds one server-sent event. The kind "fenster" with the data "a\nb" gives the lines "event:
// fenster", "data: a", "data: b" and a blank one. Empty data still gets one data line, without
// which a reader drops the event. The kind is written as it is and must not contain a line break.
std::string sse_ereignis(std::string_view art, std::string_view daten) {
    std::string aus = "event: ";
    aus += art;
    aus += '\n';
    // Every line of the data gets its own field; the reader joins them with "\n".
    std::size_t anfang = 0;
    while (true) {
        auto ende = daten.find('\n', anfang);
        aus += "data: ";
        aus += daten.substr(anfang, ende == std::string_view::npos ? daten.npos : ende - anfang);
        aus += '\n';
        if (ende == std::string_view::npos) break;
        anfang = ende + 1;
    }
    // The blank line ends the event; until it arrives, the reader holds the event back.
    aus += '\n';
    return aus;
}

// Turns 32 random bytes into 64 hex digits, the byte 0xa7 into "a7", which need no escaping in an
// address or a header. None when OpenSSL cannot supply randomness; the host then does not start.
std::optional<std::string> zufallsschluessel() {
    std::array<unsigned char, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0f];
    }
    return text;
}

// The time taken does not depend on where the texts first differ, so it does not tell how much of
// a guessed key was right. Only a different length ends the comparison early.
bool gleich_konstant(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The single value of a header, none when it is missing or given twice.
std::optional<std::string> einzeln(const httplib::Request& req, const char* name) {
    if (req.get_header_value_count(name) != 1) return std::nullopt;
    return req.get_header_value(name);
}

// The text is sent as a JSON string, the same content type that a command's reply has.
void text_antwort(httplib::Response& res, int status, std::string_view text) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(json_text(text), std::string(kJsonTyp));
}

}  // namespace

// The queue between those who send events, on any thread, and the worker that serves the page's
// stream. It is shared: the map and the stream's callbacks own it, and senders hold it briefly
// while they queue something.
struct Seite {
    std::uint64_t id = 0;
    std::string label;
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> ereignisse;
    bool zu = false;  // no new events; the stream ends once the queue is sent

    // False once the page is closed, which is how the sender on a channel learns that nobody
    // listens any more.
    bool einreihen(std::string ereignis) {
        {
            std::lock_guard sperre(m);
            if (zu) return false;
            ereignisse.push_back(std::move(ereignis));
        }
        cv.notify_one();
        return true;
    }
    void schliessen() {
        {
            std::lock_guard sperre(m);
            zu = true;
        }
        cv.notify_one();
    }
};

// The server's handlers and its thread keep a bare pointer to this object. It therefore stays at
// one address on the heap and has to outlive the thread, which the host's destructor joins.
struct BrowserHost::Innen {
    HostKonfig konfig;
    Assetsatz assets;
    httplib::Server server;
    std::thread faden;
    std::uint16_t port = 0;
    std::string schluessel;
    std::string host_kopf;  // "127.0.0.1:<port>"
    std::string ursprung;   // "http://127.0.0.1:<port>"
    // Ends the streams when the host is destroyed, without sending what is still queued.
    std::atomic<bool> halt{false};

    struct Fensterinfo {
        FensterAngaben angaben;
        bool sichtbar = true;
    };
    // Guards the windows, the pages and the next page number. It is not held together with a
    // page's own mutex: methods copy the pages they need, unlock and only then queue events, so
    // the two need no fixed order.
    std::mutex m;
    std::map<std::string, Fensterinfo, std::less<>> fenster;
    std::map<std::uint64_t, std::shared_ptr<Seite>> seiten;
    // Starts at 1 because 0 stands for a call without a page.
    std::uint64_t naechste_seite = 1;

    Innen(HostKonfig k, Assetsatz a) : konfig(std::move(k)), assets(std::move(a)) {}

    bool label_offen(std::string_view label) {
        std::lock_guard sperre(m);
        return fenster.contains(label);
    }

    // The page is in the map before its greeting is queued, so seite_von finds the number as soon
    // as the page learns it.
    std::shared_ptr<Seite> seite_anlegen(const std::string& label) {
        auto seite = std::make_shared<Seite>();
        seite->label = label;
        {
            std::lock_guard sperre(m);
            seite->id = naechste_seite++;
            seiten.emplace(seite->id, seite);
        }
        seite->einreihen(sse_ereignis("hallo", "{\"seite\":" + std::to_string(seite->id) + "}"));
        return seite;
    }

    // Closed before it leaves the map: a sender that still holds the page gets false instead of
    // filling a queue that nobody reads.
    void seite_entfernen(const std::shared_ptr<Seite>& seite) {
        seite->schliessen();
        std::lock_guard sperre(m);
        seiten.erase(seite->id);
    }

    // Null for an unknown number and also for a page of another window, so a caller cannot pass
    // off a foreign page as its own.
    std::shared_ptr<Seite> seite_von(std::uint64_t id, std::string_view label) {
        std::lock_guard sperre(m);
        auto treffer = seiten.find(id);
        if (treffer == seiten.end() || treffer->second->label != label) return nullptr;
        return treffer->second;
    }

    // Sends a window request to every page of the label.
    void an_fenster(std::string_view label, const std::string& ereignis) {
        std::vector<std::shared_ptr<Seite>> ziele;
        {
            std::lock_guard sperre(m);
            for (auto& [id, seite] : seiten) {
                if (seite->label == label) ziele.push_back(seite);
            }
        }
        for (auto& seite : ziele) seite->einreihen(ereignis);
    }

    // Pages of the main window open the others; without one, any page does.
    void zum_oeffnen(const std::string& ereignis) {
        std::shared_ptr<Seite> ziel;
        {
            std::lock_guard sperre(m);
            for (auto& [id, seite] : seiten) {
                // Goes by ascending number, and a later main page replaces the choice: of the
                // pages 1 main, 2 other and 3 main it takes 3. With no main page the first one
                // stays, and with no page at all nothing is sent.
                if (seite->label == "main" || !ziel) ziel = seite;
            }
        }
        if (ziel) ziel->einreihen(ereignis);
    }

    httplib::Server::HandlerResponse vorpruefen(const httplib::Request& req,
                                                httplib::Response& res);
    void befehl(const httplib::Request& req, httplib::Response& res);
    void strom(const httplib::Request& req, httplib::Response& res);
    void schema_ausliefern(const std::string& schema, const Schemahandler& handler,
                           const httplib::Request& req, httplib::Response& res);
};

// Checks host, origin, path, key and window in this order. Handled means that the response is
// complete; Unhandled lets httplib go on to the routes for commands and the event stream.
httplib::Server::HandlerResponse BrowserHost::Innen::vorpruefen(const httplib::Request& req,
                                                                httplib::Response& res) {
    using Antwort = httplib::Server::HandlerResponse;
    auto host = einzeln(req, "Host");
    if (!host) {
        text_antwort(res, 403, "Unbekannter Host.");
        return Antwort::Handled;
    }
    if (*host != host_kopf) {
        // Pages of custom schemes live on origins of their own, so they can
        // neither read the interface's storage nor pass its origin check.
        std::string endung = ".localhost:" + std::to_string(port);
        // For a scheme called bild and port 8123 the host must be bild.localhost:8123.
        for (const auto& [schema, handler] : konfig.schemata) {
            if (*host == schema + endung) {
                schema_ausliefern(schema, handler, req, res);
                return Antwort::Handled;
            }
        }
        text_antwort(res, 403, "Unbekannter Host.");
        return Antwort::Handled;
    }
    // Browsers leave Origin out of ordinary page loads, so a missing one passes. One that is
    // present must be this server's own, and a doubled header counts as foreign.
    if (req.has_header("Origin")) {
        auto herkunft = einzeln(req, "Origin");
        if (!herkunft || *herkunft != ursprung) {
            text_antwort(res, 403, "Anfrage von fremdem Ursprung abgewiesen.");
            return Antwort::Handled;
        }
    }
    const bool bruecke = req.path.starts_with("/ipc/") || req.path == "/kanal";
    // Files are served without the key: the browser has to load the page before a script in it can
    // send an Authorization header.
    if (!bruecke) {
        if (req.method != "GET" && req.method != "HEAD") {
            text_antwort(res, 405, "Diese Methode wird hier nicht angeboten.");
            return Antwort::Handled;
        }
        // The bridge script is generated rather than looked up among the assets, and no-store
        // makes the browser fetch it afresh.
        if (req.path == kBrueckenPfad) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(bruecke_skript_browser(), "text/javascript; charset=utf-8");
            return Antwort::Handled;
        }
        SchemaAntwort datei = assets.ausliefern(req.path);
        res.status = datei.status;
        for (auto& [name, wert] : datei.kopfzeilen) res.set_header(name, wert);
        res.set_content(std::move(datei.koerper), datei.inhaltstyp);
        return Antwort::Handled;
    }
    auto berechtigung = einzeln(req, "Authorization");
    constexpr std::string_view kTraeger = "Bearer ";
    // The prefix is checked before substr, which throws when the value is shorter than the prefix.
    if (!berechtigung || !berechtigung->starts_with(kTraeger) ||
        !gleich_konstant(std::string_view(*berechtigung).substr(kTraeger.size()), schluessel)) {
        res.set_header("WWW-Authenticate", "Bearer");
        text_antwort(res, 401, "Der Zugangsschlüssel fehlt oder stimmt nicht.");
        return Antwort::Handled;
    }
    // From here on the header is known to be there once and to name an open window, so the two
    // routes read it without checking again.
    auto label = einzeln(req, "X-Kelvo-Fenster");
    if (!label || !label_offen(*label)) {
        text_antwort(res, 403, "Dieses Fenster ist nicht geöffnet.");
        return Antwort::Handled;
    }
    return Antwort::Unhandled;
}

// Runs on a worker and blocks it until the command is answered. The promise moves into the reply,
// the reply into the call and the call into the UI task, so it has one owner at any time.
void BrowserHost::Innen::befehl(const httplib::Request& req, httplib::Response& res) {
    std::string label = req.get_header_value("X-Kelvo-Fenster");
    std::uint64_t seite = 0;
    if (auto text = einzeln(req, "X-Kelvo-Seite")) {
        std::uint64_t id = 0;
        auto [ende, fehler] = std::from_chars(text->data(), text->data() + text->size(), id);
        // The number has to fill the whole header: "12x" stops at the x and leaves the page at 0,
        // as does an unknown number or one of another window. The command still runs, but has no
        // page to open a channel to.
        if (fehler == std::errc{} && ende == text->data() + text->size() && seite_von(id, label)) {
            seite = id;
        }
    }
    std::promise<std::pair<Antwortart, std::string>> versprechen;
    auto zukunft = versprechen.get_future();
    // A POST to /ipc/laden gives the command laden, and an empty body counts as an object without
    // arguments.
    Aufruf aufruf{
        .befehl = req.matches[1],
        .argumente = req.body.empty() ? std::string("{}") : req.body,
        .fenster = Fenster{label, seite},
        .antwort = platform::Antwort(
            [v = std::move(versprechen)](Antwortart art, std::string json) mutable {
                v.set_value({art, std::move(json)});
            }),
    };
    bool gepostet = ui_posten([this, aufruf = std::move(aufruf)]() mutable {
        if (!konfig.aufrufe || !konfig.aufrufe(aufruf)) aufruf.antwort.unbekannt(aufruf.befehl);
    });
    // The task was not taken, so there is no result to wait for.
    if (!gepostet) {
        text_antwort(res, 503, "Kelvo wird gerade beendet.");
        return;
    }
    // A dropped call answers through the reply's destructor, so this returns.
    auto [art, json] = zukunft.get();
    // Success becomes 200, an error of the command 400 and whatever remains 404; the body is JSON
    // in each case.
    res.status = art == Antwortart::erfolg ? 200 : art == Antwortart::fehler ? 400 : 404;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(json), std::string(kJsonTyp));
}

// Registers a new page and returns. httplib then calls the provider again and again on this worker
// until it returns false or the sink is done. Both callbacks hold the page, so it lives as long as
// its stream.
void BrowserHost::Innen::strom(const httplib::Request& req, httplib::Response& res) {
    auto seite = seite_anlegen(req.get_header_value("X-Kelvo-Fenster"));
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seite](std::size_t, httplib::DataSink& sink) {
            std::deque<std::string> stapel;
            bool ende = false;
            {
                std::unique_lock sperre(seite->m);
                // Ends early for an event, a closed page or the end of the host. Otherwise the
                // time runs out with an empty queue, and the sign of life below is sent.
                seite->cv.wait_for(sperre, kLebenszeichen, [&] {
                    return !seite->ereignisse.empty() || seite->zu || halt.load();
                });
                if (halt.load()) return false;
                // Takes the whole queue at once, so that senders are not held up by the slow
                // writes, which happen without the lock.
                stapel.swap(seite->ereignisse);
                ende = seite->zu;
            }
            if (stapel.empty() && !ende) {
                // A comment line; a write that fails shows that the page is gone.
                constexpr std::string_view kZeichen = ":\n\n";
                return sink.write(kZeichen.data(), kZeichen.size());
            }
            for (const auto& e : stapel) {
                if (!sink.write(e.data(), e.size())) return false;
            }
            // Comes after the batch: the request to close that zerstoeren queues last still
            // reaches the page.
            if (ende) sink.done();
            return true;
        },
        [this, seite](bool) { seite_entfernen(seite); });
}

// Calls the scheme's handler directly on the server's worker, not on the UI loop, so several
// requests may be in it at the same time.
void BrowserHost::Innen::schema_ausliefern(const std::string& schema, const Schemahandler& handler,
                                           const httplib::Request& req, httplib::Response& res) {
    SchemaAnfrage anfrage{.schema = schema, .methode = req.method, .pfad = req.path, .abfrage = {}};
    // The query is cut from the target as sent, after the first question mark: /a?x=1 gives x=1,
    // and a target without one leaves it empty.
    if (auto frage = req.target.find('?'); frage != std::string::npos) {
        anfrage.abfrage = req.target.substr(frage + 1);
    }
    SchemaAntwort antwort = handler(anfrage);
    res.status = antwort.status;
    for (auto& [name, wert] : antwort.kopfzeilen) res.set_header(name, wert);
    res.set_content(std::move(antwort.koerper), antwort.inhaltstyp);
}

std::string csp_fuer_port(std::string_view csp, std::uint16_t port) {
    std::string aus;
    std::string endung = ".localhost";
    std::size_t pos = 0;
    while (pos < csp.size()) {
        auto ende = csp.find_first_of(" ;", pos);
        if (ende == std::string_view::npos) ende = csp.size();
        std::string_view quelle = csp.substr(pos, ende - pos);
        aus += quelle;
        if (quelle.starts_with("http://") && quelle.ends_with(endung)) {
            aus += ':';
            aus += std::to_string(port);
        }
        if (ende < csp.size()) aus += csp[ende];
        pos = ende + 1;
    }
    return aus;
}

// The port is known only after binding, so host, origin and content policy are made after that.
// Handlers and the main window must be in place before the thread accepts requests, and the
// address is printed last, when it can be used.
std::expected<std::unique_ptr<BrowserHost>, std::string> BrowserHost::starten(HostKonfig konfig) {
    auto schluessel = zufallsschluessel();
    if (!schluessel) return std::unexpected("Der Zugangsschlüssel liess sich nicht erzeugen.");
    // A first set made before the configuration is moved away; it is replaced below by one whose
    // policy carries the port.
    auto assets = Assetsatz(konfig.assets, konfig.csp);
    auto innen = std::make_unique<Innen>(std::move(konfig), std::move(assets));
    innen->schluessel = std::move(*schluessel);

    auto& server = innen->server;
    // httplib takes ownership of the pool and deletes it.
    server.new_task_queue = [] { return new httplib::ThreadPool(kArbeiter); };
    server.set_payload_max_length(kHoechsteLast);
    // Answers go out in several writes; with Nagle's algorithm each later one
    // on a kept-alive connection waits for the page's delayed ACK (~40 ms).
    server.set_tcp_nodelay(true);
    int port = 0;
    if (innen->konfig.port) {
        // A configured port is used or the start fails; there is no switch to another one, which
        // would give the pages a different origin.
        port = server.bind_to_port("127.0.0.1", *innen->konfig.port) ? *innen->konfig.port : -1;
        if (port <= 0) {
            return std::unexpected("Der Port " + std::to_string(*innen->konfig.port) +
                                   " auf 127.0.0.1 ist nicht frei.");
        }
    } else {
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) return std::unexpected("Kein freier Port auf 127.0.0.1.");
    }
    innen->port = static_cast<std::uint16_t>(port);
    innen->host_kopf = "127.0.0.1:" + std::to_string(port);
    innen->ursprung = "http://" + innen->host_kopf;
    innen->assets = Assetsatz(innen->konfig.assets, csp_fuer_port(innen->konfig.csp, innen->port));

    // Stays valid when the unique_ptr moves into the host, since only the pointer moves and not
    // the object.
    Innen* i = innen.get();
    server.set_pre_routing_handler([i](const httplib::Request& req, httplib::Response& res) {
        return i->vorpruefen(req, res);
    });
    server.Post(R"(/ipc/(.+))",
                [i](const httplib::Request& req, httplib::Response& res) { i->befehl(req, res); });
    server.Get("/kanal",
               [i](const httplib::Request& req, httplib::Response& res) { i->strom(req, res); });

    // Without this entry the first page would be refused with 403, as its window would not count
    // as open.
    innen->fenster.emplace(innen->konfig.hauptfenster.label,
                           Innen::Fensterinfo{innen->konfig.hauptfenster, true});
    innen->faden = std::thread([i] { i->server.listen_after_bind(); });
    // A stop before the accept loop runs would be lost and leave it waiting
    // for ever; the socket listens already, so this wait is short.
    for (int i = 0; i < 5000 && !innen->server.is_running(); ++i) {
        // At most 5000 rounds of a millisecond, about five seconds; after that the start goes on
        // in any case.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    auto host = std::unique_ptr<BrowserHost>(new BrowserHost(std::move(innen)));
    std::ostream& aus =
        host->innen_->konfig.adresse_ausgabe ? *host->innen_->konfig.adresse_ausgabe : std::cout;
    // std::endl flushes, so a program that reads the address through a pipe gets it at once.
    aus << host->adresse() << std::endl;
    return host;
}

BrowserHost::BrowserHost(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}

BrowserHost::~BrowserHost() {
    // Set before the streams are woken, so that they see it and end. The join below waits for the
    // server's workers, and an open stream would keep one of them busy.
    innen_->halt = true;
    {
        std::lock_guard sperre(innen_->m);
        for (auto& [id, seite] : innen_->seiten) seite->cv.notify_all();
    }
    innen_->server.stop();
    if (innen_->faden.joinable()) innen_->faden.join();
}

std::uint16_t BrowserHost::port() const { return innen_->port; }
const std::string& BrowserHost::schluessel() const { return innen_->schluessel; }

// The key stands behind the #, a part of the address that browsers do not send to a server.
std::string BrowserHost::adresse() const {
    return "http://127.0.0.1:" + std::to_string(innen_->port) + "/#" + innen_->schluessel;
}

// Success means that the window is registered and a page was asked, if there is one; the tab
// appears only when that page acts on the event.
std::expected<void, std::string> BrowserHost::oeffnen(const FensterAngaben& angaben) {
    {
        std::lock_guard sperre(innen_->m);
        if (innen_->fenster.contains(angaben.label)) {
            return std::unexpected("Ein Fenster „" + angaben.label + "“ ist schon offen.");
        }
        // Entered before the request goes out, so that the new page's first calls find their label
        // open.
        innen_->fenster.emplace(angaben.label, Innen::Fensterinfo{angaben, true});
    }
    innen_->zum_oeffnen(
        sse_ereignis("fenster", "{\"art\":\"oeffnen\",\"label\":" + json_text(angaben.label) +
                                    ",\"seite\":" + json_text(angaben.seite) + "}"));
    return {};
}

bool BrowserHost::gibt_es(std::string_view label) { return innen_->label_offen(label); }

// The labels come in alphabetical order from the map, not in the order of opening.
std::vector<std::string> BrowserHost::fenster() {
    std::lock_guard sperre(innen_->m);
    std::vector<std::string> labels;
    for (const auto& [label, info] : innen_->fenster) labels.push_back(label);
    return labels;
}

std::expected<bool, std::string> BrowserHost::sichtbar(std::string_view label) {
    std::lock_guard sperre(innen_->m);
    auto treffer = innen_->fenster.find(label);
    if (treffer == innen_->fenster.end()) return std::unexpected(fenster_fehlt_text(label));
    return treffer->second.sichtbar;
}

// Only checks the label; the pages hear nothing of it.
std::expected<void, std::string> BrowserHost::wiederherstellen(std::string_view label) {
    if (!gibt_es(label)) return std::unexpected(fenster_fehlt_text(label));
    return {};
}

// Marks the window as visible and asks its pages to come forward. With no page connected, only the
// mark changes.
std::expected<void, std::string> BrowserHost::zeigen(std::string_view label) {
    {
        std::lock_guard sperre(innen_->m);
        auto treffer = innen_->fenster.find(label);
        if (treffer == innen_->fenster.end()) return std::unexpected(fenster_fehlt_text(label));
        treffer->second.sichtbar = true;
    }
    innen_->an_fenster(label, sse_ereignis("fenster", "{\"art\":\"zeigen\"}"));
    return {};
}

std::expected<void, std::string> BrowserHost::verbergen(std::string_view label) {
    // A browser tab cannot be hidden; the window only counts as hidden.
    std::lock_guard sperre(innen_->m);
    auto treffer = innen_->fenster.find(label);
    if (treffer == innen_->fenster.end()) return std::unexpected(fenster_fehlt_text(label));
    treffer->second.sichtbar = false;
    return {};
}

// Sends the same event as zeigen but leaves the mark alone, so a window that counts as hidden
// still does afterwards.
std::expected<void, std::string> BrowserHost::fokussieren(std::string_view label) {
    if (!gibt_es(label)) return std::unexpected(fenster_fehlt_text(label));
    innen_->an_fenster(label, sse_ereignis("fenster", "{\"art\":\"zeigen\"}"));
    return {};
}

// Has no effect on a browser tab; the wish is accepted for an open window and ignored.
std::expected<void, std::string> BrowserHost::oben_halten(std::string_view label, bool) {
    if (!gibt_es(label)) return std::unexpected(fenster_fehlt_text(label));
    return {};
}

// Asks the program first and closes only if it agrees. A refusal is no error: the result is
// success and the window stays. zerstoeren closes without asking.
std::expected<void, std::string> BrowserHost::schliessen(std::string_view label) {
    if (!gibt_es(label)) return std::unexpected(fenster_fehlt_text(label));
    std::string name(label);
    bool weiter = true;
    if (innen_->konfig.schliessen_erbeten) {
        // The question runs on the UI loop while this thread waits; an empty result means that the
        // loop takes no more work.
        auto ergebnis = ui_ausfuehren([&] { return innen_->konfig.schliessen_erbeten(name); });
        if (!ergebnis) return std::unexpected(std::string("Kelvo wird gerade beendet."));
        weiter = *ergebnis;
    }
    if (!weiter) return {};
    // The window may have gone while the question was open, so zerstoeren looks it up again and
    // reports it as missing.
    return zerstoeren(label);
}

// The label goes first, so further bridge calls from its pages get 403, and of two callers closing
// the same window only one succeeds.
std::expected<void, std::string> BrowserHost::zerstoeren(std::string_view label) {
    std::vector<std::shared_ptr<Seite>> seiten;
    bool keines_mehr = false;
    {
        std::lock_guard sperre(innen_->m);
        auto treffer = innen_->fenster.find(label);
        if (treffer == innen_->fenster.end()) return std::unexpected(fenster_fehlt_text(label));
        innen_->fenster.erase(treffer);
        keines_mehr = innen_->fenster.empty();
        for (auto& [id, seite] : innen_->seiten) {
            if (seite->label == label) seiten.push_back(seite);
        }
    }
    for (auto& seite : seiten) {
        // Queued before the page is closed, because a closed page takes no more events.
        seite->einreihen(sse_ereignis("fenster", "{\"art\":\"schliessen\"}"));
        seite->schliessen();
    }
    // As on the desktop, the program ends with its last window.
    if (keines_mehr) ui_schleife_beenden();
    return {};
}

// The channel belongs to the page that made the call, not to its whole window. It holds the page
// weakly: a long task that keeps the channel does not keep a closed page alive, and its sends
// return false. The same happens from the start when the call named no page.
std::shared_ptr<Kanal> BrowserHost::kanal(const Fenster& aufrufer, std::uint64_t kennung) {
    std::weak_ptr<Seite> ziel = innen_->seite_von(aufrufer.seite, aufrufer.label);
    return std::make_shared<Kanal>([ziel, kennung](std::string rahmen) {
        auto seite = ziel.lock();
        if (!seite) return false;
        // The frame is inserted unquoted and has to be JSON already: number 7 with the frame [1,2]
        // gives {"id":7,"rahmen":[1,2]}.
        return seite->einreihen(sse_ereignis(
            "kanal", "{\"id\":" + std::to_string(kennung) + ",\"rahmen\":" + rahmen + "}"));
    });
}

}  // namespace kelvo::platform
