#pragma once

// What our loopback HTTP servers (the command bridge, the MCP server) share:
// whoever reaches loopback can connect, so nothing that costs a thread or a
// descriptor for long is given before the key is seen. A request head is
// collected against one deadline from its first byte and a size limit,
// connections are capped (the oldest that never showed the key give way
// first), and a connection without the key gets only a short keep-alive.
// Each server runs its connections on one Asio network thread, through one
// loop of reading, answering and keeping alive; a server adds only its
// protocol: what a head asks for, what a body does, how it refuses.

#include <array>
#include <asio.hpp>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/netz/http_kopf.hpp"

namespace kelvo::platform {

inline constexpr std::size_t kKopfGrenze = 16 * 1024;
// What a connection's read buffer keeps between requests: a head and the read ahead behind it.
inline constexpr std::size_t kGehaltenerPuffer = 2 * kKopfGrenze;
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
    bool nur_kopf = false;     // HEAD
    bool stueckweise = false;  // the body follows in chunks (no length; `koerper` unused)
};

// The status line and head of an answer, up to and including the empty line; the body
// follows it unchanged (none for HEAD).
[[nodiscard]] std::string antwortkopf_schreiben(const Antwortdaten& a, bool offen_halten);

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

// An error of accept after which a server goes on taking connections.
[[nodiscard]] bool annahmefehler_voruebergehend(const asio::error_code& ec);

// One connection on the network thread, the loop both servers share: reads,
// the head against its deadline, the body by its Content-Length, one answer
// at a time, then the keep-alive (short without the key) or the goodbye.
// `D` derives from it, befriends it and keeps only its protocol:
//   `bearbeiten()`              a complete head is in `anfrage_`: answer it
//                               with `senden`, or take its body with
//                               `koerper_holen(grenze)`;
//   `koerper_bearbeiten(text)`  the whole body; `auftrag_beginnen()` while
//                               its answer is made elsewhere;
//   `abweisung(status)`         the answer of a refusal (400, 411, 413, 431);
//   `ruht()`, `schliessen()`    for `Verbindungsliste`; `schliessen` calls
//                               `socket_schliessen()` and leaves the list.
template <class D>
class Lauscherverbindung : public std::enable_shared_from_this<D> {
  public:
    using Platz = typename Verbindungsliste<D>::Platz;

    [[nodiscard]] bool schluessel_gesehen() const { return schluessel_; }

    void beginnen(Platz platz) {
        platz_ = platz;
        zustand_ = Zustand::kopf;
        starten();
    }

  protected:
    // `strom`: an answer that stays open (an event stream); reads only
    // notice its end.
    enum class Zustand { kopf, koerper, auftrag, schreiben, strom, ausklingen };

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
        zustand_ = Zustand::kopf;
        kopf_begonnen_ = !puffer_.empty();
        frist(kopf_begonnen_ ? kKopfFrist : leerlauf);
        if (!puffer_.empty()) return kopf_pruefen();
        lesen();
    }

    // Whether the request announces no body.
    [[nodiscard]] bool koerperlos() const {
        auto laenge = anfrage_.einzeln("content-length");
        return anfrage_.anzahl("transfer-encoding") == 0 && (!laenge || *laenge == "0");
    }

    // The body of the request in `anfrage_`, by its Content-Length only.
    void koerper_holen(std::size_t grenze) {
        if (anfrage_.anzahl("transfer-encoding") > 0) return abweisen(411);
        std::uint64_t laenge = 0;
        if (anfrage_.anzahl("content-length") > 0) {
            auto text = anfrage_.einzeln("content-length");
            if (!text) return abweisen(400);
            auto [e, f] = std::from_chars(text->data(), text->data() + text->size(), laenge);
            if (f != std::errc{} || e != text->data() + text->size()) return abweisen(400);
        }
        if (laenge > grenze) return abweisen(413);
        koerperlaenge_ = static_cast<std::size_t>(laenge);
        zustand_ = Zustand::koerper;
        frist(kKoerperFrist);
        koerper_pruefen();
    }

    // The next request is read ahead while this one is answered.
    void auftrag_beginnen() {
        zustand_ = Zustand::auftrag;
        if (puffer_.size() <= kKopfGrenze) lesen();
    }

    // One answer; afterwards the next head, or the goodbye.
    void senden(Antwortdaten d, bool offen_halten) {
        if (!offen_) return;
        if (!darf_offen_bleiben(anfrage_)) offen_halten = false;
        zustand_ = Zustand::schreiben;
        ausgang_ = antwortkopf_schreiben(d, offen_halten);
        // The body goes out as it came, not copied behind the head (a page of mail is a MB).
        if (!d.nur_kopf) koerper_ = std::move(d.koerper);
        frist(kSchreibFrist);
        const std::array<asio::const_buffer, 2> teile{asio::buffer(ausgang_),
                                                      asio::buffer(koerper_)};
        asio::async_write(socket_, teile,
                          [self = this->shared_from_this(), offen_halten](
                              const asio::error_code& ec, std::size_t) {
                              auto& v = static_cast<Lauscherverbindung&>(*self);
                              if (!v.offen_) return;
                              if (ec) return self->schliessen();
                              v.antwort_fertig(offen_halten);
                          });
    }

    // The answer has gone out whole: the next head, or the goodbye.
    void antwort_fertig(bool offen_halten) {
        // Not kept for the next answer: a connection may stay open for long.
        std::string().swap(koerper_);
        if (!offen_halten) return ausklingen();
        ausgang_.clear();
        // Without the key only a short keep-alive.
        kopf_erwarten(schluessel_ ? kLeerlaufMitSchluessel : kLeerlaufOhneSchluessel);
    }

    // An answer made on another thread comes back through `kasten` to the
    // network thread, and only while the connection lives: `f(D&, werte...)`.
    template <class F>
    auto rueckweg(const std::shared_ptr<Briefkasten>& kasten, F&& f) {
        return [kasten, w = this->weak_from_this(), f = std::forward<F>(f)](auto&&... werte) {
            kasten->posten([w, f, ... werte = std::forward<decltype(werte)>(werte)]() mutable {
                if (auto v = w.lock()) f(*v, std::move(werte)...);
            });
        };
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
                v.gelesen(n);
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

    asio::ip::tcp::socket socket_;
    Frist frist_;
    Platz platz_;
    Anfragekopf anfrage_;
    std::string puffer_;
    std::string ausgang_;
    std::string koerper_;  // of the answer being written
    Zustand zustand_ = Zustand::kopf;
    bool schluessel_ = false;
    bool offen_ = false;

  private:
    void gelesen(std::size_t n) {
        switch (zustand_) {
            case Zustand::kopf:
                puffer_.append(block_.data(), n);
                if (!kopf_begonnen_) {
                    kopf_begonnen_ = true;
                    frist(kKopfFrist);
                }
                return kopf_pruefen();
            case Zustand::koerper:
                puffer_.append(block_.data(), n);
                return koerper_pruefen();
            case Zustand::auftrag:
            case Zustand::schreiben:
                // The next request, kept while this one is answered. Reading
                // on is what notices a client that has gone; past one head's
                // worth the client waits for its answer first.
                puffer_.append(block_.data(), n);
                if (puffer_.size() <= kKopfGrenze) lesen();
                return;
            case Zustand::strom:
            case Zustand::ausklingen:
                // Nothing more is taken; the read only notices the end.
                return lesen();
        }
    }

    void kopf_pruefen() {
        switch (sammler_.pruefen(puffer_, anfrage_)) {
            case Kopfsammler::Stand::mehr:
                return lesen();
            case Kopfsammler::Stand::zu_gross:
                return abweisen(431);
            case Kopfsammler::Stand::unlesbar:
                return abweisen(400);
            case Kopfsammler::Stand::fertig:
                frist_.aus();
                return static_cast<D*>(this)->bearbeiten();
        }
    }

    void koerper_pruefen() {
        if (puffer_.size() < koerperlaenge_) return lesen();
        std::string koerper;
        if (puffer_.size() == koerperlaenge_) {
            // The body is all that was read: it takes the buffer along, uncopied.
            koerper = std::exchange(puffer_, {});
        } else {
            koerper = puffer_.substr(0, koerperlaenge_);
            puffer_.erase(0, koerperlaenge_);
            // A connection stays open for long: it keeps no room of its largest body for the
            // next head (a 3 MB send held 8 MiB for the rest of the day).
            if (puffer_.capacity() > kGehaltenerPuffer) puffer_.shrink_to_fit();
        }
        frist_.aus();
        static_cast<D*>(this)->koerper_bearbeiten(std::move(koerper));
    }

    // A refused request ends its connection: what follows cannot be trusted
    // to be the next request.
    void abweisen(int status) { senden(static_cast<D*>(this)->abweisung(status), false); }

    // A client may still be sending what was refused (a body too large, a
    // request without the key); closing at once would reset the connection
    // and lose the answer. So the sending side ends first and what still
    // comes is read and dropped, for a short while.
    void ausklingen() {
        zustand_ = Zustand::ausklingen;
        asio::error_code ignoriert;
        socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignoriert);
        puffer_.clear();
        sammler_.zuruecksetzen();
        frist(std::chrono::seconds(2));
        lesen();
    }

    Kopfsammler sammler_;
    std::array<char, 8192> block_{};
    std::size_t koerperlaenge_ = 0;
    bool liest_ = false;
    bool kopf_begonnen_ = false;
};

// Takes connections until the acceptor is closed. `neu(socket)` makes a
// connection and the list admits it. An error that is not passing ends the
// taking through `bei_fehler`; without one, taking goes on.
template <class V, class Neu>
void verbindungen_annehmen(asio::ip::tcp::acceptor& annehmer, Verbindungsliste<V>& liste, Neu neu,
                           std::function<void(const asio::error_code&)> bei_fehler = {}) {
    annehmer.async_accept([&annehmer, &liste, neu, bei_fehler = std::move(bei_fehler)](
                              const asio::error_code& ec, asio::ip::tcp::socket socket) mutable {
        if (ec == asio::error::operation_aborted || !annehmer.is_open()) return;
        if (ec && bei_fehler && !annahmefehler_voruebergehend(ec)) return bei_fehler(ec);
        if (!ec) {
            std::shared_ptr<V> v = neu(std::move(socket));
            // Without room the connection is dropped with its socket.
            if (auto platz = liste.aufnehmen(v)) v->beginnen(*platz);
        } else if (ec == asio::error::no_descriptors) {
            // Out of descriptors: give one back before trying again.
            liste.platz_schaffen();
        }
        verbindungen_annehmen(annehmer, liste, std::move(neu), std::move(bei_fehler));
    });
}

// Binds and listens on a loopback address; port 0 takes a free one.
[[nodiscard]] std::expected<void, asio::error_code> loopback_binden(
    asio::ip::tcp::acceptor& annehmer, const asio::ip::tcp::endpoint& ort);

}  // namespace kelvo::platform
