#include "platform/fenster/bruecke_http_text.hpp"

#include <charconv>
#include <cstdint>

#include "platform/fenster/bruecke_http.hpp"

namespace kelvo::platform {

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
    aus += '\n';
    return aus;
}

std::string http_stueck(std::string_view daten) {
    char laenge[32];
    auto [ende, fehler] = std::to_chars(laenge, laenge + sizeof laenge, daten.size(), 16);
    std::string aus(laenge, ende);
    aus += "\r\n";
    aus += daten;
    aus += "\r\n";
    return aus;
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
