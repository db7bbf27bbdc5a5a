#include "shell/medienserver.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <asio.hpp>

#include "app/laufzeit/sperren.hpp"
#include "core/text.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"
#include "platform/zufall.hpp"

namespace kelvo::shell {

namespace {

constexpr std::size_t kKopfGrenze = 8'192;
// One deadline for the whole head: a client that sends a byte now and then
// must not keep a slot for ever.
constexpr auto kKopfFrist = std::chrono::seconds(10);
// Counts for one write, not for the whole file: schreiben() sets it anew for the head and for each
// block, so a long video may take as long as it needs while the client keeps reading.
constexpr auto kSchreibFrist = std::chrono::seconds(60);
// The most that one file read takes, and so the most body data a connection holds in memory at a
// time.
constexpr std::size_t kBlock = 64 * 1024;

constexpr std::string_view kNichtGestartet =
    "Die Medienausgabe liess sich nicht starten — das Video kann nur über das "
    "Standardprogramm laufen.";

// Compares fixed characters, so the result does not depend on the locale and a negative char is no
// problem, as it would be for std::isspace.
bool ist_leer(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmen(std::string_view s) {
    while (!s.empty() && ist_leer(s.front())) s.remove_prefix(1);
    while (!s.empty() && ist_leer(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal number of 64 bits; one leading "+" is allowed.
std::optional<std::uint64_t> zahl_lesen(std::string_view s) {
    // Needed because from_chars takes no plus sign itself. Only one is dropped, so "++5" fails,
    // and a lone "+" ends as the empty case below.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t wert = 0;
    const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert);
    // The check of the end refuses trailing text: "12a" stops at the "a". A value above 64 bits
    // comes back as an error, and so does "-5", since the target is unsigned.
    if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
    return wert;
}

// freigeben_als fills this by position, so the order of the fields must match its initialiser.
struct Medienfreigabe {
    std::string token;
    std::filesystem::path pfad;
    std::string inhaltstyp;
    std::string herunterladen_als;  // set: answered as a download under this name
};

using Register = core::Gesperrt<std::vector<Medienfreigabe>>;

class Verbindung;
using Verbindungsliste = std::list<std::shared_ptr<Verbindung>>;

// An open file of a request; opened and read on the file workers only.
struct Dateigriff {
    int fd = -1;
    Dateigriff() = default;
    explicit Dateigriff(int f) : fd(f) {}
    // The source is left with -1, so exactly one of the two closes the descriptor.
    Dateigriff(Dateigriff&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Dateigriff& operator=(Dateigriff&& o) noexcept {
        // The former descriptor moves to the source and is closed when that one is destroyed.
        std::swap(fd, o.fd);
        return *this;
    }
    ~Dateigriff() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens a regular file without waiting for a writer (a FIFO put in the
// file's place would block the open for ever) and answers its size.
std::optional<std::pair<Dateigriff, std::uint64_t>> datei_oeffnen(
    const std::filesystem::path& pfad) {
    Dateigriff d(::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (d.fd < 0) return std::nullopt;
    struct stat info {};
    // Asks the open descriptor and not the path, so type and size belong to the very file that is
    // read later, even if the path is replaced meanwhile. On refusal the handle closes itself.
    if (::fstat(d.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return std::pair{std::move(d), static_cast<std::uint64_t>(info.st_size)};
}

// Linux allows 15 characters for a thread name and refuses longer ones.
void faden_benennen(const char* name) { pthread_setname_np(pthread_self(), name); }

// One request on one connection; every answer ends the connection.
class Verbindung : public std::enable_shared_from_this<Verbindung> {
  public:
    // The timer takes its executor from socket_, so socket_ must stay declared before uhr_. The
    // pool and the list are held by reference and belong to Innen.
    Verbindung(asio::ip::tcp::socket socket, std::shared_ptr<Register> reg,
               std::shared_ptr<std::atomic<std::size_t>> aktiv, asio::thread_pool& dateien,
               Verbindungsliste& liste)
        : socket_(std::move(socket)),
          uhr_(socket_.get_executor()),
          register_(std::move(reg)),
          aktiv_(std::move(aktiv)),
          dateien_(dateien),
          liste_(liste) {}

    // Separate from the constructor because shared_from_this() needs an owning shared_ptr, and
    // because the connection must already be in the list: schliessen() erases it through platz_.
    void beginnen(Verbindungsliste::iterator platz) {
        platz_ = platz;
        frist_setzen(kKopfFrist);
        lesen();
    }

    // Whether the head is still being read: such a connection is the first
    // to give way to a new one.
    [[nodiscard]] bool liest_kopf() const { return !kopf_fertig_; }

  private:
    void frist_setzen(std::chrono::seconds frist) {
        // Setting a new expiry cancels the wait under way, whose handler then gets an error and
        // does nothing. One timer thus serves for the head and for the writes.
        uhr_.expires_after(frist);
        uhr_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec) self->schliessen();
        });
    }

    void lesen() {
        socket_.async_read_some(
            asio::buffer(block_),
            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                if (ec) return self->schliessen();
                self->puffer_.append(self->block_.data(), n);
                self->zeilen_verarbeiten();
            });
    }

    void zeilen_verarbeiten() {
        for (;;) {
            // gelesen_ is where the current line starts; bytes before it are finished lines and
            // are not searched again.
            const auto lf = puffer_.find('\n', gelesen_);
            if (lf == std::string::npos) {
                // The line under way would already break the limit.
                if (puffer_.size() > kKopfGrenze) return fehler_antworten(431, "Header zu gross");
                return lesen();
            }
            // Counts from the start of the head, line ends included: a line feed at index 8191
            // makes 8192 bytes and passes, one at index 8192 is refused.
            if (lf + 1 > kKopfGrenze) return fehler_antworten(431, "Header zu gross");
            const std::string_view zeile(puffer_.data() + gelesen_, lf + 1 - gelesen_);
            // Invalid UTF-8 ends the connection without an answer.
            if (!platform::utf8_gueltig(zeile)) return schliessen();
            gelesen_ = lf + 1;
            // A blank line ends the head, even as the very first one; the request line is then
            // empty and anfrage_bearbeiten() answers 400.
            if (trimmen(zeile).empty()) {
                kopf_fertig_ = true;
                uhr_.cancel();
                return anfrage_bearbeiten();
            }
        }
    }

    void anfrage_bearbeiten() {
        const std::string_view kopf(puffer_.data(), gelesen_);
        // Always found: this method runs only after zeilen_verarbeiten() has taken at least one
        // line with its line feed.
        const auto erste_ende = kopf.find('\n');
        std::string_view erste = kopf.substr(0, erste_ende);
        if (!erste.empty() && erste.back() == '\r') erste.remove_suffix(1);
        const std::string_view rest = kopf.substr(erste_ende + 1);

        std::vector<std::string_view> woerter;
        std::size_t i = 0;
        // Stops after two words, so "GET /abc HTTP/1.1" gives "GET" and "/abc", and the version is
        // not looked at.
        while (i < erste.size() && woerter.size() < 2) {
            while (i < erste.size() && ist_leer(erste[i])) ++i;
            const auto anfang = i;
            while (i < erste.size() && !ist_leer(erste[i])) ++i;
            if (i > anfang) woerter.push_back(erste.substr(anfang, i - anfang));
        }
        if (woerter.size() < 2) return fehler_antworten(400, "Kaputte Anfrage");
        const auto methode = woerter[0];
        if (methode != "GET" && methode != "HEAD") {
            const std::pair<std::string, std::string> erlaubt{"Allow", "GET, HEAD"};
            return antworten(http_kopf_schreiben(405, "Nur GET", {&erlaubt, 1}));
        }
        kopf_allein_ = methode == "HEAD";

        // What follows the slashes is compared as a whole, query included: "/abc?x=1" looks for
        // the token "abc?x=1".
        std::string_view token = woerter[1];
        while (!token.empty() && token.front() == '/') token.remove_prefix(1);

        // A copy, so that the lock is not held during file access. Removing the entry afterwards
        // does not stop an answer that has got this far.
        std::optional<Medienfreigabe> eintrag;
        if (auto z = register_->sperren()) {
            for (const auto& f : **z) {
                if (platform::gleich_konstant(f.token, token)) {
                    eintrag = f;
                    break;
                }
            }
        }
        if (!eintrag) return fehler_antworten(404, "Unbekannt");

        // A slow file system must not stall the other connections.
        rest_kopf_ = std::string(rest);
        herunterladen_als_ = eintrag->herunterladen_als;
        // Path and type travel in the handler, so the worker does not read the connection's
        // members. self keeps the connection alive until the result is back.
        asio::post(dateien_, [self = shared_from_this(), pfad = eintrag->pfad,
                              typ = eintrag->inhaltstyp]() mutable {
            auto offen = datei_oeffnen(pfad);
            asio::post(self->socket_.get_executor(),
                       [self, offen = std::move(offen), typ = std::move(typ)]() mutable {
                           // A file that has gone or is no longer a regular one closes the
                           // connection without a status line.
                           if (!offen) return self->schliessen();
                           self->datei_ = std::move(offen->first);
                           self->kopf_senden(offen->second, typ);
                       });
        });
    }

    void kopf_senden(std::uint64_t groesse, const std::string& inhaltstyp) {
        // For a file of 1000 bytes, "Range: bytes=200-499" gives start 200 and length 300, and the
        // answer is 206 with "Content-Range: bytes 200-499/1000".
        const auto bereich = bytebereich_lesen(rest_kopf_, groesse);
        std::uint64_t start = 0;
        std::uint64_t laenge = groesse;
        std::vector<std::pair<std::string, std::string>> kopfzeilen{{"Content-Type", inhaltstyp}};
        if (bereich) {
            start = bereich->start;
            laenge = bereich->ende - bereich->start + 1;
        }
        kopfzeilen.emplace_back("Content-Length", std::to_string(laenge));
        kopfzeilen.emplace_back("Accept-Ranges", "bytes");
        kopfzeilen.emplace_back("Cache-Control", "no-store");
        if (!herunterladen_als_.empty()) {
            kopfzeilen.emplace_back("Content-Disposition", download_kopfwert(herunterladen_als_));
            kopfzeilen.emplace_back("X-Content-Type-Options", "nosniff");
        }
        if (bereich) {
            kopfzeilen.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", bereich->start,
                                                                 bereich->ende, groesse));
        }
        // A HEAD answer carries the same headers, Content-Length included, but with nothing left
        // to send weiter_kopieren() closes right after the head.
        rest_ = kopf_allein_ ? 0 : laenge;
        position_ = start;
        antworten(http_kopf_schreiben(bereich ? 206 : 200, "OK", kopfzeilen));
    }

    void fehler_antworten(int status, std::string_view grund) {
        // Makes weiter_kopieren() close once the head is out.
        rest_ = 0;
        antworten(http_kopf_schreiben(status, grund, {}));
    }

    void antworten(std::string kopf) {
        // The text must live in a member, since async_write only refers to the buffer until its
        // handler runs.
        ausgang_ = std::move(kopf);
        schreiben();
    }

    void schreiben() {
        frist_setzen(kSchreibFrist);
        // Completes when all of ausgang_ is written or an error occurs, so partial writes need no
        // handling here.
        asio::async_write(socket_, asio::buffer(ausgang_),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                              self->uhr_.cancel();
                              if (ec) return self->schliessen();
                              self->weiter_kopieren();
                          });
    }

    // One turn of the body loop: read on a worker, return to the network thread, write, and come
    // back here from the write handler. With 100000 bytes left the blocks are 65536 and 34464
    // bytes.
    void weiter_kopieren() {
        if (rest_ == 0) return schliessen();
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(rest_, kBlock));
        // The descriptor stays valid even if the connection is closed meanwhile: schliessen()
        // leaves datei_ alone, and self keeps it from being destroyed. The sent buffer goes along
        // to be filled again.
        asio::post(dateien_, [self = shared_from_this(), n, fd = datei_.fd, an = position_,
                              block = std::move(ausgang_)]() mutable {
            block.resize(n);
            ssize_t gelesen;
            do {
                // Reads at an explicit offset, so the descriptor's own position plays no part. A
                // read interrupted by a signal is repeated.
                gelesen = ::pread(fd, block.data(), n, static_cast<off_t>(an));
            } while (gelesen < 0 && errno == EINTR);
            block.resize(gelesen > 0 ? static_cast<std::size_t>(gelesen) : 0);
            asio::post(self->socket_.get_executor(), [self, block = std::move(block)]() mutable {
                // Empty means a read error or a file that became shorter since it was opened. The
                // promised Content-Length can no longer be met, so closing early is how the client
                // learns of it.
                if (block.empty()) return self->schliessen();
                // Goes by what was really read, so a short read just leads to one more turn.
                self->rest_ -= block.size();
                self->position_ += block.size();
                self->ausgang_ = std::move(block);
                self->schreiben();
            });
        });
    }

  public:
    void schliessen() {
        // Several paths end here for one connection: when the deadline closes the socket, the
        // pending read or write fails and calls this again. A second run would lower the count
        // twice and erase a dead iterator.
        if (geschlossen_) return;
        geschlossen_ = true;
        asio::error_code ignoriert;
        uhr_.cancel();
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignoriert);
        socket_.close(ignoriert);
        aktiv_->fetch_sub(1);
        auto selbst = shared_from_this();  // the list may hold the last reference
        liste_.erase(platz_);
    }

  private:
    asio::ip::tcp::socket socket_;
    asio::steady_timer uhr_;
    std::shared_ptr<Register> register_;
    std::shared_ptr<std::atomic<std::size_t>> aktiv_;
    asio::thread_pool& dateien_;
    Verbindungsliste& liste_;
    // Own place in liste_; list iterators stay valid while other connections come and go.
    Verbindungsliste::iterator platz_;
    bool geschlossen_ = false;
    bool kopf_fertig_ = false;
    std::array<char, 4096> block_{};
    // All bytes received so far; block_ only takes in the latest piece.
    std::string puffer_;
    // Index just past the last finished line; once the head is complete, its length.
    std::size_t gelesen_ = 0;
    bool kopf_allein_ = false;
    std::string rest_kopf_;
    std::string herunterladen_als_;
    Dateigriff datei_;
    // File offset of the next block. It moves on when a block has been read, before that block is
    // written, and rest_ falls by the same amount.
    std::uint64_t position_ = 0;
    std::uint64_t rest_ = 0;
    // What is being written, first the head and then each block. It must not change while a write
    // is under way.
    std::string ausgang_;
};

}  // namespace

std::optional<Bytebereich> bytebereich_lesen(std::string_view kopf, std::uint64_t groesse) {
    std::optional<std::string_view> zeile;
    while (!kopf.empty()) {
        const auto lf = kopf.find('\n');
        const auto z = kopf.substr(0, lf == std::string_view::npos ? kopf.size() : lf + 1);
        kopf.remove_prefix(z.size());
        // The colon must follow the name directly. The first such line decides, and later ones are
        // ignored.
        if (platform::beginnt_ohne_ascii_gross(z, "range:")) {
            zeile = z;
            break;
        }
    }
    if (!zeile) return std::nullopt;

    const auto wert = trimmen(zeile->substr(zeile->find(':') + 1));
    constexpr std::string_view kEinheit = "bytes=";
    // A list such as "bytes=0-9,20-29" is answered with the whole file, as is any other unit. The
    // unit must be in lower case.
    if (!wert.starts_with(kEinheit) || wert.find(',') != std::string_view::npos)
        return std::nullopt;
    const auto spanne = wert.substr(kEinheit.size());
    const auto strich = spanne.find('-');
    if (strich == std::string_view::npos) return std::nullopt;

    const auto start = zahl_lesen(trimmen(spanne.substr(0, strich)));
    // The form "bytes=-500" has no start and so gives no range. An empty file is refused here too,
    // since every start is >= 0, which keeps groesse - 1 below from wrapping round.
    if (!start || *start >= groesse) return std::nullopt;
    const auto ende_text = trimmen(spanne.substr(strich + 1));
    std::uint64_t ende = groesse - 1;
    if (!ende_text.empty()) {
        const auto e = zahl_lesen(ende_text);
        if (!e) return std::nullopt;
        // An end past the file is cut back: 990-2000 of 1000 bytes becomes 990-999.
        ende = std::min(*e, groesse - 1);
    }
    if (ende < *start) return std::nullopt;
    return Bytebereich{*start, ende};
}

std::string http_kopf_schreiben(int status, std::string_view grund,
                                std::span<const std::pair<std::string, std::string>> kopfzeilen) {
    std::string kopf = fmt::format("HTTP/1.1 {} {}\r\n", status, grund);
    bool mit_laenge = false;
    for (const auto& [name, wert] : kopfzeilen) {
        // Values are written as they are, so they have to come without line breaks;
        // download_kopfwert() replaces those in a name.
        kopf += fmt::format("{}: {}\r\n", name, wert);
        if (platform::gleich_ohne_ascii_gross(name, "content-length")) mit_laenge = true;
    }
    if (!mit_laenge) kopf += "Content-Length: 0\r\n";
    kopf += "Connection: close\r\n\r\n";
    return kopf;
}

// Members are destroyed in reverse order, so the order here matters: io must outlive the acceptor
// and the sockets, and the pool and the list are referred to by the connections.
struct Medienausgabe::Innen {
    asio::io_context io;
    asio::ip::tcp::acceptor annehmer{io};
    std::uint16_t port = 0;
    std::shared_ptr<Register> freigaben = std::make_shared<Register>();
    // Atomic because aktive_verbindungen() reads it from other threads, while the network thread
    // changes it.
    std::shared_ptr<std::atomic<std::size_t>> aktiv = std::make_shared<std::atomic<std::size_t>>(0);
    // File opening and reading: one worker per connection, so that a file
    // that hangs holds up only its own request.
    asio::thread_pool dateien{kMedienHoechstVerbindungen};
    Verbindungsliste verbindungen;  // network thread only, oldest first
    std::thread faden;

    // Accepts one connection and then calls itself for the next. The accept that is always pending
    // also keeps io.run() from returning for lack of work.
    void annehmen() {
        annehmer.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (!ec) {
                // At the cap, a connection that has not finished its head
                // gives way; those being served keep their slots.
                if (aktiv->load() >= kMedienHoechstVerbindungen) {
                    for (auto& v : verbindungen) {
                        if (v->liest_kopf()) {
                            // This erases the element the loop stands on, so the loop must end
                            // right here. The list is in order of arrival, so the oldest waiting
                            // connection goes.
                            v->schliessen();
                            break;
                        }
                    }
                }
                // Asked again, as perhaps no connection could give way; then the new one is
                // dropped.
                if (aktiv->load() >= kMedienHoechstVerbindungen) {
                    asio::error_code ignoriert;
                    socket.close(ignoriert);
                } else {
                    // Matched by the one decrement in schliessen().
                    aktiv->fetch_add(1);
                    auto v = std::make_shared<Verbindung>(std::move(socket), freigaben, aktiv,
                                                          dateien, verbindungen);
                    verbindungen.push_back(v);
                    v->beginnen(std::prev(verbindungen.end()));
                }
            }
            annehmen();
        });
    }
};

Medienausgabe::Medienausgabe(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}

Medienausgabe::~Medienausgabe() {
    // The order counts: once the network thread has ended, no new file jobs arrive, and the pool
    // can finish those it has. What they post to the stopped io is not run.
    innen_->io.stop();
    if (innen_->faden.joinable()) innen_->faden.join();
    innen_->dateien.join();
}

std::expected<std::unique_ptr<Medienausgabe>, std::string> Medienausgabe::starten() {
    auto innen = std::make_unique<Innen>();
    asio::error_code ec;
    // Port 0 lets the system choose; the real number can be asked for only after binding.
    const asio::ip::tcp::endpoint ort(asio::ip::make_address_v4("127.0.0.1"), 0);
    innen->annehmer.open(ort.protocol(), ec);
    if (!ec) innen->annehmer.bind(ort, ec);
    if (!ec) innen->annehmer.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(ec.message());
    innen->port = innen->annehmer.local_endpoint(ec).port();
    if (ec) return std::unexpected(ec.message());

    // Must come before the thread starts, since io.run() returns at once when there is nothing to
    // do.
    innen->annehmen();
    // Stays valid when the unique_ptr is moved below: the owner changes, the object stays where it
    // is.
    auto* roh = innen.get();
    try {
        innen->faden = std::thread([roh] {
            faden_benennen("tarvex-medien");
            roh->io.run();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Medienausgabe>(new Medienausgabe(std::move(innen)));
}

std::uint16_t Medienausgabe::port() const { return innen_->port; }

std::size_t Medienausgabe::aktive_verbindungen() const { return innen_->aktiv->load(); }

std::string download_kopfwert(std::string_view name) {
    // The plain fallback keeps printable ASCII other than quote, backslash and
    // percent; filename* carries the name itself (RFC 6266, RFC 8187).
    std::string einfach;
    std::string kodiert;
    // Goes byte by byte: "Ä.pdf" in UTF-8 starts with C3 84, so the fallback is "__.pdf" and the
    // encoded name "%C3%84.pdf".
    for (const char c : name) {
        // std::isalnum is undefined for negative values, and the hex form needs 0 to 255.
        const auto b = static_cast<unsigned char>(c);
        einfach += (b >= 0x20 && b < 0x7F && c != '"' && c != '\\' && c != '%') ? c : '_';
        if (std::isalnum(b) || c == '.' || c == '-' || c == '_' || c == '~')
            kodiert += c;
        else
            kodiert += fmt::format("%{:02X}", b);
    }
    return fmt::format("attachment; filename=\"{}\"; filename*=UTF-8''{}", einfach, kodiert);
}

std::expected<std::string, std::string> Medienausgabe::freigeben(const std::filesystem::path& pfad,
                                                                 std::string_view inhaltstyp) {
    return freigeben_als(pfad, inhaltstyp, "");
}

std::expected<std::string, std::string> Medienausgabe::freigeben_als(
    const std::filesystem::path& pfad, std::string_view inhaltstyp,
    std::string_view herunterladen_als) {
    std::error_code ec;
    // Only an early answer for the caller; datei_oeffnen() checks anew at each request, since the
    // file may change in between.
    if (!std::filesystem::is_regular_file(pfad, ec) || ec)
        return std::unexpected(std::string("Die Datei ist nicht (mehr) da."));

    std::array<std::uint8_t, 16> zufall{};
    if (!platform::zufall_fuellen(zufall)) return std::unexpected(std::string(kNichtGestartet));
    auto token = core::bytes_hex(zufall);

    // Taken after the file check and the random bytes, so requests do not wait for those.
    auto z = innen_->freigaben->sperren();
    if (!z) return std::unexpected(std::string("Die Ausgabe klemmt."));
    // The oldest entry is at the front. With eight entries one is dropped before the new one is
    // added, and its link then gets 404.
    auto& liste = **z;
    while (liste.size() > kMedienHoechstFreigaben - 1) liste.erase(liste.begin());
    liste.push_back({token, pfad, std::string(inhaltstyp), std::string(herunterladen_als)});
    return fmt::format("http://127.0.0.1:{}/{}", innen_->port, token);
}

void Medienausgabe::entfernen(std::string_view token) {
    auto z = innen_->freigaben->sperren();
    if (!z) return;
    std::erase_if(**z, [&](const Medienfreigabe& f) { return f.token == token; });
}

namespace {

// The process-wide server: started once, also when starting fails.
Medienausgabe* medienausgabe_einmalig() {
    static std::once_flag einmal;
    static Medienausgabe* ausgabe = nullptr;
    std::call_once(einmal, [] {
        auto gestartet = Medienausgabe::starten();
        if (!gestartet) {
            std::fprintf(stderr, "Medienausgabe liess sich nicht starten: %s\n",
                         gestartet.error().c_str());
            // Returning normally marks the call_once as done, so there is no second attempt and
            // later callers get null.
            return;
        }
        // Runs until the process ends.
        ausgabe = gestartet->release();
    });
    return ausgabe;
}

}  // namespace

std::expected<std::string, std::string> medium_freigeben(const std::filesystem::path& pfad,
                                                         std::string_view inhaltstyp) {
    auto* ausgabe = medienausgabe_einmalig();
    if (!ausgabe) return std::unexpected(std::string(kNichtGestartet));
    return ausgabe->freigeben(pfad, inhaltstyp);
}

std::expected<std::string, std::string> download_freigeben(const std::filesystem::path& pfad,
                                                           std::string_view name) {
    auto* ausgabe = medienausgabe_einmalig();
    if (!ausgabe) return std::unexpected(std::string(kNichtGestartet));
    // The name must not be empty here, because freigeben_als() takes an empty one to mean shown in
    // place.
    return ausgabe->freigeben_als(pfad, "application/octet-stream", name.empty() ? "Anhang" : name);
}

void medienfreigabe_entfernen(std::string_view token) {
    if (auto* ausgabe = medienausgabe_einmalig()) ausgabe->entfernen(token);
}

void medien_sperren(std::string_view url) {
    // A link that ends in "/" gives an empty text, which equals no token, so nothing is removed.
    const auto strich = url.rfind('/');
    medienfreigabe_entfernen(strich == std::string_view::npos ? url : url.substr(strich + 1));
}

}  // namespace kelvo::shell
