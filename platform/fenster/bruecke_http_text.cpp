/*
 * Builds the strings that go over the bridge's HTTP connections: server-sent events, chunk framing
 * and a CSP with the port filled in. The functions work only on their arguments and do no input or
 * output. Both chunk functions take their size line from one helper, so the two forms agree on it.
 */
#include "platform/fenster/bruecke_http_text.hpp"

#include <charconv>
#include <cstdint>
#include <utility>

#include "platform/fenster/bruecke_http.hpp"

namespace kelvo::platform {

std::string sse_ereignis(std::string_view art, std::string_view daten) {
    std::string aus = "event: ";
    aus += art;
    aus += '\n';
    // Every line of the data gets its own field; the reader joins them with "\n".
    std::size_t anfang = 0;
    // Runs once even for empty data, giving one empty field; "a\nb" gives "data: a" and "data: b",
    // and a trailing newline adds an empty last field.
    while (true) {
        auto ende = daten.find('\n', anfang);
        aus += "data: ";
        aus += daten.substr(anfang, ende == std::string_view::npos ? daten.npos : ende - anfang);
        aus += '\n';
        if (ende == std::string_view::npos) break;
        anfang = ende + 1;
    }
    // The blank line ends the event; without it the reader would keep waiting for more fields.
    aus += '\n';
    return aus;
}

namespace {

// Chunk sizes are hexadecimal: 255 becomes "ff". The buffer holds more digits than a 64-bit size
// needs (16), so `fehler` goes unchecked.
std::string stueckkopf(std::size_t laenge) {
    char zahl[32];
    auto [ende, fehler] = std::to_chars(zahl, zahl + sizeof zahl, laenge, 16);
    std::string aus(zahl, ende);
    aus += "\r\n";
    return aus;
}

}  // namespace

// Empty data yields "0\r\n\r\n", which closes the body.
std::string http_stueck(std::string_view daten) {
    std::string aus = stueckkopf(daten.size());
    aus += daten;
    aus += "\r\n";
    return aus;
}

void http_stueck_rahmen(HttpStueck& s, std::string daten) {
    if (daten.empty()) return;
    s.kopf += stueckkopf(daten.size());
    s.daten = std::move(daten);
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

}  // namespace kelvo::platform
