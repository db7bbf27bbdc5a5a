/*
 * Turns the bytes a connection has read into a request head and an answer into a response head,
 * and opens the acceptor both servers take connections from. A connection calls `pruefen` again
 * after each read until it reports something other than `mehr`; only `suche_` carries over between
 * those calls, so in between the buffer may grow at its end but not lose its front. The other
 * functions keep no state.
 */
#include "platform/netz/lauscher.hpp"

#include "platform/text.hpp"

namespace kelvo::platform {
namespace {

// The phrase is for people, as clients go by the number: an unlisted 302 gets "OK", an unlisted
// 502 "Error".
const char* grund(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return status < 400 ? "OK" : "Error";
    }
}

}  // namespace

// `aus` is written only with `fertig`. The head leaves `puffer` with `fertig` and `unlesbar`; with
// `zu_gross` it stays.
Kopfsammler::Stand Kopfsammler::pruefen(std::string& puffer, Anfragekopf& aus) {
    // The head ends at its first empty line, CRLF or bare LF alike; only the
    // head's own bytes count against the limit, not what follows it.
    if (suche_ == 0) {
        // RFC 9112 2.2: empty lines before a request line are ignored.
        std::size_t leer = 0;
        while (leer < puffer.size()) {
            if (puffer[leer] == '\n') {
                ++leer;
            } else if (puffer[leer] == '\r' && leer + 1 < puffer.size() &&
                       puffer[leer + 1] == '\n') {
                leer += 2;
            } else {
                // A CR at the very end stays: its LF may come with the next read, and with
                // `suche_` still 0 the pair is then skipped.
                break;
            }
        }
        puffer.erase(0, leer);
    }
    std::size_t laenge = 0;
    // Complete lines are not searched twice. After "GET / HTTP/1.1" and CRLF `suche_` is 16; when
    // the closing CRLF arrives, its LF is at 17 and `laenge` becomes 18.
    while (laenge == 0 && suche_ <= kKopfGrenze) {
        const auto lf = puffer.find('\n', suche_);
        if (lf == std::string::npos) break;
        const bool leer = lf == suche_ || (lf == suche_ + 1 && puffer[suche_] == '\r');
        suche_ = lf + 1;
        if (leer) laenge = suche_;
    }
    if (laenge == 0) {
        if (puffer.size() > kKopfGrenze || suche_ > kKopfGrenze) {
            suche_ = 0;
            return Stand::zu_gross;
        }
        return Stand::mehr;
    }
    suche_ = 0;
    // The last line may begin within the limit and end past it: a head of 16384 bytes passes, one
    // of 16385 does not.
    if (laenge > kKopfGrenze) return Stand::zu_gross;
    // Read before the erase, since the view points into `puffer`.
    auto anfrage = anfragekopf_lesen(std::string_view(puffer).substr(0, laenge));
    puffer.erase(0, laenge);
    if (!anfrage) return Stand::unlesbar;
    aus = std::move(*anfrage);
    return Stand::fertig;
}

// Needs the body still in `a`, as its size becomes the length; `senden` moves it out only
// afterwards. For HEAD the length is still that of the body left out.
std::string antwortkopf_schreiben(const Antwortdaten& a, bool offen_halten) {
    std::string aus = "HTTP/1.1 " + std::to_string(a.status) + " " + grund(a.status) + "\r\n";
    // The type first, then the handler's own lines in its order.
    if (!a.inhaltstyp.empty()) aus += "Content-Type: " + a.inhaltstyp + "\r\n";
    for (const auto& [name, wert] : a.kopfzeilen) aus += name + ": " + wert + "\r\n";
    // 204 carries no body and no length (RFC 9110 8.6).
    if (a.stueckweise)
        aus += "Transfer-Encoding: chunked\r\n";
    else if (a.status != 204)
        aus += "Content-Length: " + std::to_string(a.koerper.size()) + "\r\n";
    aus += offen_halten ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return aus;
}

// HTTP/1.1 stays open unless told "close", in whatever case; HTTP/1.0 is always closed.
bool darf_offen_bleiben(const Anfragekopf& anfrage) {
    const auto verbindung = anfrage.einzeln("connection");
    return !anfrage.http10 && !(verbindung && gleich_ohne_ascii_gross(*verbindung, "close"));
}

bool annahmefehler_voruebergehend(const asio::error_code& ec) {
    return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
           ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
           ec == asio::error::try_again || ec == asio::error::interrupted ||
           ec == asio::error::connection_reset;
}

std::expected<void, asio::error_code> loopback_binden(asio::ip::tcp::acceptor& annehmer,
                                                      const asio::ip::tcp::endpoint& ort) {
    asio::error_code ec;
    annehmer.open(ort.protocol(), ec);
    // Set before `bind`, where it takes effect. Each step runs only if those before it succeeded,
    // so `ec` keeps the first error.
    if (!ec) annehmer.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) annehmer.bind(ort, ec);
    if (!ec) annehmer.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        // A separate code, so that closing does not overwrite the error returned. The acceptor is
        // left closed and can be opened again.
        asio::error_code ignoriert;
        annehmer.close(ignoriert);
        return std::unexpected(ec);
    }
    return {};
}

}  // namespace kelvo::platform
