/*
 * Runs an MCP endpoint on a loopback port with one network thread per server. A connection checks
 * path, method and guard on the request head, then reads the body and hands it to `mcp_http_post`;
 * the answer comes back through the mailbox `kasten`, which is also how other threads reach the
 * loop. Stopping refuses new requests, ends the sessions, closes the listener and the idle
 * connections, and the loop ends when the last connection has gone. The handle and the thread
 * share `Innen`, so the state outlives a released handle until the thread is done.
 */
#include "mcp/server.hpp"

#include <pthread.h>

#include <asio.hpp>
#include <condition_variable>
#include <iostream>
#include <thread>

#include "mcp/endpunkt.hpp"
#include "mcp/waechter.hpp"
#include "platform/netz/lauscher.hpp"

namespace kelvo::mcp {
namespace {

constexpr auto kStoppFrist = std::chrono::seconds(3);

class Verbindung;

}  // namespace

struct McpServerHandle::Innen {
    // Declared first, destroyed last: the handlers it still holds may own
    // connections and timers.
    asio::io_context io;
    asio::ip::tcp::acceptor annehmer{io};
    asio::ip::tcp::endpoint adresse;
    std::shared_ptr<McpServerState> zustand;
    std::shared_ptr<platform::Briefkasten> kasten = std::make_shared<platform::Briefkasten>();
    platform::Verbindungsliste<Verbindung> verbindungen;
    Transportbericht bericht;
    // Read by `gestoppt` from other threads; the `exchange` in `mcp_server_schliessen` makes sure
    // the shutdown is posted once, however often a server is closed.
    std::atomic<bool> stopp_gefeuert{false};
    bool endet = false;  // network thread: no new connections, none kept open
    std::thread faden;

    std::mutex ende_m;
    std::condition_variable ende_cv;
    // Guarded by `ende_m`; set by the network thread once its loop is over and awaited in
    // `mcp_server_stoppen`.
    bool beendet = false;

    Ablauf ablauf() {
        return Ablauf{
            .posten = [k = kasten](std::function<void()> f) { k->posten(std::move(f)); },
            .spaeter =
                [k = kasten, this](Uhr::duration d, std::function<void()> f) {
                    k->posten([this, d, f = std::move(f)]() mutable {
                        auto uhr = std::make_shared<asio::steady_timer>(io, d);
                        // The handler holds the timer it waits on; without that the timer would be
                        // destroyed at the end of this function, which cancels the wait and leaves
                        // `f` uncalled.
                        uhr->async_wait([uhr, f = std::move(f)](const asio::error_code& ec) {
                            if (!ec) f();
                        });
                    });
                },
        };
    }

    void annehmen();
    void herunterfahren();
    // While shutting down, the loop ends with the last connection; timers of
    // answered calls do not hold it.
    void ende_pruefen() {
        if (endet && verbindungen.groesse() == 0) io.stop();
    }
    void transportfehler(const std::string& text);
};

namespace {

HttpAntwort leer(int status) {
    HttpAntwort a;
    a.status = status;
    return a;
}

class Verbindung : public platform::Lauscherverbindung<Verbindung> {
  public:
    Verbindung(asio::ip::tcp::socket s, McpServerHandle::Innen& server)
        : Lauscherverbindung(std::move(s)), server_(server) {}

    // Between two requests, with no byte of the next one in the buffer. A connection with part of
    // a head there does not count as idle and survives the sweep in `herunterfahren`.
    bool ruht() const { return zustand_ == Zustand::kopf && puffer_.empty(); }

    void schliessen() {
        if (!socket_schliessen()) return;
        auto selbst = shared_from_this();  // the list may hold the last reference
        // Taken out before the loop, since a callback that registers another through
        // `verbindung_weg` would otherwise change the vector being walked.
        auto weg = std::move(bei_ende_);
        bei_ende_.clear();
        if (zustand_ == Zustand::auftrag)
            for (auto& f : weg) f();
        // Removal comes before the check, which would otherwise still count this connection and
        // keep the loop running.
        server_.verbindungen.entfernen(platz_);
        server_.ende_pruefen();
    }

  private:
    friend class platform::Lauscherverbindung<Verbindung>;

    static HttpAntwort abweisung(int status) { return leer(status); }

    // Every answer that leaves a body unread ends the connection: its bytes
    // cannot be told from the next request.
    void ohne_koerper_antworten(HttpAntwort a) { antworten(std::move(a), koerperlos()); }

    void bearbeiten() {
        const auto& a = anfrage_;
        auto& zustand = *server_.zustand;
        if (a.pfad != "/mcp") return ohne_koerper_antworten(leer(404));
        if (a.methode == "GET") {
            auto antwort = mcp_http_get(zustand, a);
            // 405 is what a GET with the right key gets, 403 what a foreign Origin gets;
            // `schluessel_` is set for the first and left alone for the second.
            if (antwort.status == 405) schluessel_ = true;
            return ohne_koerper_antworten(std::move(antwort));
        }
        if (a.methode == "DELETE") {
            auto antwort = mcp_http_delete(zustand, a);
            if (antwort.status == 204 || antwort.status == 404) schluessel_ = true;
            return ohne_koerper_antworten(std::move(antwort));
        }
        if (a.methode != "POST") {
            auto antwort = leer(405);
            antwort.kopfzeilen.emplace_back("allow", "POST, GET, DELETE");
            return ohne_koerper_antworten(std::move(antwort));
        }
        // The guard sees the head before a byte of the body is read.
        if (auto w = mcp_http_guard(zustand, a)) return ohne_koerper_antworten(leer(w));
        schluessel_ = true;
        koerper_holen(kKoerperGrenze);
    }

    void koerper_bearbeiten(std::string koerper) {
        auftrag_beginnen();
        auto zurueck = rueckweg(server_.kasten, [](Verbindung& v, HttpAntwort antwort) {
            v.antworten(std::move(antwort), true);
        });
        auto ablauf = server_.ablauf();
        // A weak reference, so a call that keeps `ablauf` does not keep the closed connection
        // alive.
        ablauf.verbindung_weg = [w = weak_from_this()](std::function<void()> f) {
            if (auto v = w.lock()) v->bei_ende_.push_back(std::move(f));
        };
        mcp_http_post(server_.zustand, anfrage_, std::move(koerper), ablauf, std::move(zurueck));
    }

    // While the server shuts down, no connection stays open.
    void antworten(HttpAntwort d, bool offen_halten) {
        if (!offen_) return;
        // The request is answered, so a later close must not run the callbacks meant for it.
        bei_ende_.clear();
        senden(std::move(d), offen_halten && !server_.endet);
    }

    McpServerHandle::Innen& server_;
    // What runs when the connection closes while its request is in work.
    std::vector<std::function<void()>> bei_ende_;
};

bool ist_loopback(const asio::ip::address& a) {
    if (a.is_v4()) return (a.to_v4().to_uint() >> 24) == 127;
    return a.is_v6() && a.to_v6().is_loopback();
}

std::string adresstext(const asio::ip::tcp::endpoint& ort) {
    const auto a = ort.address();
    std::string text = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
    return text + ":" + std::to_string(ort.port());
}

}  // namespace

void McpServerHandle::Innen::annehmen() {
    platform::verbindungen_annehmen(
        annehmer, verbindungen,
        [this](asio::ip::tcp::socket socket) {
            return std::make_shared<Verbindung>(std::move(socket), *this);
        },
        [this](const asio::error_code& ec) { transportfehler(ec.message()); });
}

// Network thread: take no new connections, let those under way answer, and
// close the idle ones; the loop ends when none is left.
void McpServerHandle::Innen::herunterfahren() {
    // Set before anything is closed, because `ende_pruefen`, called from each `schliessen`, stops
    // the loop only when `endet` is true.
    endet = true;
    asio::error_code ignoriert;
    annehmer.close(ignoriert);
    // Collected first, since `schliessen` removes the connection from the list being walked.
    std::vector<std::shared_ptr<Verbindung>> ruhend;
    for (const auto& v : verbindungen.alle()) {
        if (v->ruht()) ruhend.push_back(v);
    }
    for (auto& v : ruhend) v->schliessen();
    // Needed when no idle connection was closed: with an empty list nothing else would stop the
    // loop.
    ende_pruefen();
}

void McpServerHandle::Innen::transportfehler(const std::string& text) {
    std::cerr << "MCP-Transport: " << text << std::endl;
    // Nobody stopped this server: the application must not go on showing it
    // as running.
    if (!stopp_gefeuert.load() && bericht) bericht(text);
    herunterfahren();
}

McpServerHandle::McpServerHandle(std::shared_ptr<Innen> innen) : innen_(std::move(innen)) {}
McpServerHandle::McpServerHandle(McpServerHandle&&) noexcept = default;
McpServerHandle& McpServerHandle::operator=(McpServerHandle&& o) noexcept {
    if (this != &o) {
        if (innen_) mcp_server_schliessen(*this);
        innen_ = std::move(o.innen_);
    }
    return *this;
}

McpServerHandle::~McpServerHandle() {
    if (!innen_) return;
    mcp_server_schliessen(*this);
    // The thread ends on its own once its connections have; it holds what it needs.
    if (innen_->faden.joinable()) innen_->faden.detach();
}

const asio::ip::tcp::endpoint& McpServerHandle::adresse() const { return innen_->adresse; }
const std::shared_ptr<McpServerState>& McpServerHandle::zustand() const { return innen_->zustand; }
bool McpServerHandle::gestoppt() const { return innen_->stopp_gefeuert.load(); }

std::expected<McpServerHandle, std::string> mcp_server_starten(
    const asio::ip::tcp::endpoint& adresse, std::string zugriffsschluessel,
    std::shared_ptr<Werkzeugquelle> quelle, Transportbericht bericht) {
    if (!ist_loopback(adresse.address()) || zugriffsschluessel.size() < 32)
        return std::unexpected("MCP benötigt Loopback und einen starken Zugriffsschlüssel.");
    auto innen = std::make_shared<McpServerHandle::Innen>();
    if (auto ok = platform::loopback_binden(innen->annehmer, adresse); !ok)
        return std::unexpected(ok.error().message());
    asio::error_code ec;
    // Read back after binding, because port 0 is replaced by the port the system chose, and
    // `adresstext` needs the real one.
    innen->adresse = innen->annehmer.local_endpoint(ec);
    if (ec) return std::unexpected(ec.message());
    innen->zustand = std::make_shared<McpServerState>(
        std::move(zugriffsschluessel), adresstext(innen->adresse), std::move(quelle));
    innen->bericht = std::move(bericht);
    innen->kasten->io = &innen->io;
    innen->annehmen();
    try {
        innen->faden = std::thread([innen] {
            pthread_setname_np(pthread_self(), "kelvo-mcp");
            try {
                innen->io.run();
            } catch (const std::exception& e) {
                innen->transportfehler(e.what());
            }
            innen->kasten->leeren();
            // Setting the flag under the lock keeps `mcp_server_stoppen` from missing the wake-up
            // between its test and its wait.
            std::lock_guard sperre(innen->ende_m);
            innen->beendet = true;
            innen->ende_cv.notify_all();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    return McpServerHandle(std::move(innen));
}

void mcp_server_schliessen(McpServerHandle& handle) {
    auto& innen = *handle.innen_;
    innen.zustand->offen.store(false);
    sitzungen_beenden(*innen.zustand);
    if (!innen.stopp_gefeuert.exchange(true)) {
        innen.kasten->posten([i = handle.innen_.get()] { i->herunterfahren(); });
    }
}

void mcp_server_stoppen(McpServerHandle handle) {
    auto innen = handle.innen_;
    mcp_server_schliessen(handle);
    {
        std::unique_lock sperre(innen->ende_m);
        if (!innen->ende_cv.wait_for(sperre, kStoppFrist, [&] { return innen->beendet; })) {
            // Connections still open after the grace time are cut off.
            innen->io.stop();
        }
    }
    // Joined before `handle` is destroyed, so its destructor finds nothing to detach. After a
    // forced stop this still waits for the handler that is running.
    if (innen->faden.joinable()) innen->faden.join();
}

}  // namespace kelvo::mcp
