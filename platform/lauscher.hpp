#pragma once

// What our loopback HTTP servers (the command bridge, the MCP server) share:
// whoever reaches loopback can connect, so nothing that costs a thread or a
// descriptor for long is given before the key is seen. A request head is
// collected against one deadline from its first byte and a size limit,
// connections are capped (the oldest that never showed the key give way
// first), and a connection without the key gets only a short keep-alive.
// Each server runs its connections on one Asio network thread.

#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http_kopf.hpp"

namespace kelvo::platform {

inline constexpr std::size_t kKopfGrenze = 16 * 1024;
inline constexpr auto kKopfFrist = std::chrono::seconds(5);
inline constexpr auto kLeerlaufOhneSchluessel = std::chrono::seconds(2);
inline constexpr auto kLeerlaufMitSchluessel = std::chrono::seconds(30);
inline constexpr auto kKoerperFrist = std::chrono::seconds(60);
inline constexpr auto kSchreibFrist = std::chrono::seconds(60);
// Well below the usual 1,024 descriptors, so that the store and the log
// can always open their files.
inline constexpr std::size_t kHoechstVerbindungen = 256;

// Finds the end of a request head in the bytes read so far and reads it.
class Kopfsammler {
  public:
    enum class Stand { mehr, fertig, zu_gross, unlesbar };

    // Takes the head off the front of `puffer` when it is complete; what
    // follows it (a body, the next request) stays there.
    [[nodiscard]] Stand pruefen(std::string& puffer, Anfragekopf& aus);
    void zuruecksetzen() { suche_ = 0; }

  private:
    // Where the search goes on: the start of the first line not yet complete.
    std::size_t suche_ = 0;
};

// One deadline per connection; a new one replaces the old, and a replaced
// or cancelled one never fires.
class Frist {
  public:
    explicit Frist(const asio::any_io_executor& ex) : uhr_(ex) {}

    template <class F>
    void stellen(std::chrono::steady_clock::duration dauer, F&& abgelaufen) {
        ++generation_;
        uhr_.expires_after(dauer);
        uhr_.async_wait([this, g = generation_,
                         f = std::forward<F>(abgelaufen)](const asio::error_code& ec) mutable {
            if (!ec && g == generation_) f();
        });
    }
    void aus() {
        ++generation_;
        uhr_.cancel();
    }

  private:
    asio::steady_timer uhr_;
    std::uint64_t generation_ = 0;
};

// A complete response, written in one piece.
struct Antwortdaten {
    int status = 200;
    std::string inhaltstyp;  // none: no Content-Type
    std::string koerper;
    std::vector<std::pair<std::string, std::string>> kopfzeilen;
    bool nur_kopf = false;  // HEAD
};

[[nodiscard]] std::string antwort_schreiben(const Antwortdaten& a, bool offen_halten);

// Whether the client lets the connection stay open after this answer.
[[nodiscard]] bool darf_offen_bleiben(const Anfragekopf& anfrage);

// The open connections of one server, oldest first, on its network thread.
// `V` tells `schluessel_gesehen()`, `ruht()` (idle, may give way to a new
// connection) and `schliessen()`, which calls `entfernen`.
template <class V>
class Verbindungsliste {
  public:
    using Platz = typename std::list<std::shared_ptr<V>>::iterator;

    // Makes room at the cap; none when no connection could give way.
    [[nodiscard]] std::optional<Platz> aufnehmen(std::shared_ptr<V> v) {
        if (liste_.size() >= kHoechstVerbindungen) platz_schaffen();
        if (liste_.size() >= kHoechstVerbindungen) return std::nullopt;
        liste_.push_back(std::move(v));
        return std::prev(liste_.end());
    }
    void entfernen(Platz platz) { liste_.erase(platz); }
    // Room for one more: the oldest connection that never showed the key
    // goes first, then the oldest idle one with the key.
    void platz_schaffen() {
        if (liste_.size() < kHoechstVerbindungen) return;
        for (auto& v : liste_) {
            if (!v->schluessel_gesehen()) return v->schliessen();
        }
        for (auto& v : liste_) {
            if (v->ruht()) return v->schliessen();
        }
    }
    void alle_schliessen() {
        while (!liste_.empty()) {
            auto v = liste_.front();
            v->schliessen();
            if (!liste_.empty() && liste_.front() == v) liste_.pop_front();
        }
    }
    [[nodiscard]] const std::list<std::shared_ptr<V>>& alle() const { return liste_; }
    [[nodiscard]] std::size_t groesse() const { return liste_.size(); }

  private:
    std::list<std::shared_ptr<V>> liste_;
};

// The reading side of one connection on the network thread. `D` derives
// from it, befriends it and offers `gelesen(n)` (the bytes of one read are in
// `block_`, whatever state `D` is in), `kopf_pruefen()` and `schliessen()`.
template <class D>
class Lauscherverbindung : public std::enable_shared_from_this<D> {
  protected:
    explicit Lauscherverbindung(asio::ip::tcp::socket s)
        : socket_(std::move(s)), frist_(socket_.get_executor()) {}

    void starten() {
        offen_ = true;
        kopf_begonnen_ = true;
        frist(kKopfFrist);
        lesen();
    }

    void frist(std::chrono::steady_clock::duration dauer) {
        frist_.stellen(dauer, [self = this->shared_from_this()] { self->schliessen(); });
    }

    // The next head: `leerlauf` until its first byte, then one deadline for
    // the whole head.
    void kopf_erwarten(std::chrono::steady_clock::duration leerlauf) {
        kopf_begonnen_ = !puffer_.empty();
        frist(kopf_begonnen_ ? kKopfFrist : leerlauf);
        if (!puffer_.empty()) return static_cast<D*>(this)->kopf_pruefen();
        lesen();
    }
    // Bytes of a head that is awaited.
    void kopfbytes(std::size_t n) {
        puffer_.append(block_.data(), n);
        if (!kopf_begonnen_) {
            kopf_begonnen_ = true;
            frist(kKopfFrist);
        }
    }

    // The next request, kept while this one is answered. Reading on is what
    // notices a client that has gone; past one head's worth the client waits
    // for its answer first.
    void vorauslesen(std::size_t n) {
        puffer_.append(block_.data(), n);
        if (puffer_.size() <= kKopfGrenze) lesen();
    }

    // One read at a time, whatever the state: its answer is handled by the
    // state the connection is in when it arrives.
    void lesen() {
        if (liest_ || !offen_) return;
        liest_ = true;
        socket_.async_read_some(
            asio::buffer(block_),
            [self = this->shared_from_this()](const asio::error_code& ec, std::size_t n) {
                auto& v = static_cast<Lauscherverbindung&>(*self);
                v.liest_ = false;
                if (!v.offen_) return;
                // A client that goes while its call waits drops the call.
                if (ec) return self->schliessen();
                self->gelesen(n);
            });
    }

    // False when it was closed already.
    bool socket_schliessen() {
        if (!offen_) return false;
        offen_ = false;
        asio::error_code ignoriert;
        frist_.aus();
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignoriert);
        socket_.close(ignoriert);
        return true;
    }

    // A client may still be sending what was refused (a body too large, a
    // request without the key); closing at once would reset the connection
    // and lose the answer. So the sending side ends first and what still
    // comes is read and dropped, for a short while.
    void senden_beenden() {
        asio::error_code ignoriert;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignoriert);
        puffer_.clear();
        sammler_.zuruecksetzen();
        frist(std::chrono::seconds(2));
        lesen();
    }

    asio::ip::tcp::socket socket_;
    Frist frist_;
    Kopfsammler sammler_;
    std::array<char, 8192> block_{};
    std::string puffer_;
    bool offen_ = false;

  private:
    bool liest_ = false;
    bool kopf_begonnen_ = false;
};

// Takes connections until the acceptor is closed. `neu(socket)` makes a
// connection; `beginnen(v, platz)` starts it.
template <class V, class Neu>
void verbindungen_annehmen(asio::ip::tcp::acceptor& annehmer, Verbindungsliste<V>& liste, Neu neu) {
    annehmer.async_accept(
        [&annehmer, &liste, neu](const asio::error_code& ec, asio::ip::tcp::socket socket) mutable {
            if (ec == asio::error::operation_aborted || !annehmer.is_open()) return;
            if (!ec) {
                std::shared_ptr<V> v = neu(std::move(socket));
                // Without room the connection is dropped with its socket.
                if (auto platz = liste.aufnehmen(v)) v->beginnen(*platz);
            } else if (ec == asio::error::no_descriptors) {
                // Out of descriptors: give one back before trying again.
                liste.platz_schaffen();
            }
            verbindungen_annehmen(annehmer, liste, std::move(neu));
        });
}

// Binds and listens on a loopback address; port 0 takes a free one.
[[nodiscard]] std::expected<void, asio::error_code> loopback_binden(
    asio::ip::tcp::acceptor& annehmer, const asio::ip::tcp::endpoint& ort);

// Answers from other threads reach a network thread through this box; it
// is emptied when the server stops, so a late answer is dropped safely.
struct Briefkasten {
    std::mutex m;
    asio::io_context* io = nullptr;

    template <class F>
    void posten(F&& f) {
        std::lock_guard sperre(m);
        if (io) asio::post(*io, std::forward<F>(f));
    }
    void leeren() {
        std::lock_guard sperre(m);
        io = nullptr;
    }
};

}  // namespace kelvo::platform
