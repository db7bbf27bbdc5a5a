#include "platform/netz/http_kopf.hpp"

#include <charconv>
#include <cstdint>

#include "platform/text.hpp"

namespace kelvo::platform {
namespace {

// Optional white space around a field value: spaces and tabs only.
std::string_view trimmen(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

int hexwert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string prozent_dekodieren(std::string_view s) {
    std::string aus;
    aus.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexwert(s[i + 1]);
            const int lo = hexwert(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                aus += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        aus += s[i];
    }
    return aus;
}

// RFC 9110 5.6.2: the characters of a method and of a field name.
bool ist_token(std::string_view text) {
    static constexpr std::string_view kZeichen = "!#$%&'*+-.^_`|~";
    if (text.empty()) return false;
    for (char c : text) {
        const bool ziffer = c >= '0' && c <= '9';
        const bool buchstabe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!ziffer && !buchstabe && kZeichen.find(c) == std::string_view::npos) return false;
    }
    return true;
}

// A field value holds visible characters, bytes above 0x7f, spaces and tabs;
// NUL, a lone CR or any other control byte makes the request unreadable.
bool wert_zulaessig(std::string_view wert) {
    for (char c : wert) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7f) return false;
    }
    return true;
}

// An origin-form target is visible ASCII only; anything else a browser
// sends percent-encoded.
bool ziel_zulaessig(std::string_view ziel) {
    if (ziel.empty() || ziel.front() != '/') return false;
    for (char c : ziel) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return false;
    }
    return true;
}

}  // namespace

std::optional<Anfragekopf> anfragekopf_lesen(std::string_view text) {
    Anfragekopf a;
    std::size_t pos = 0;
    bool erste = true;
    bool ende = false;
    while (pos < text.size()) {
        auto lf = text.find('\n', pos);
        if (lf == std::string_view::npos) lf = text.size();
        std::string_view zeile = text.substr(pos, lf - pos);
        pos = lf + 1;
        if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        ende = zeile.empty();
        if (ende) break;
        if (erste) {
            erste = false;
            const auto l1 = zeile.find(' ');
            if (l1 == std::string_view::npos) return std::nullopt;
            const auto l2 = zeile.find(' ', l1 + 1);
            if (l2 == std::string_view::npos) return std::nullopt;
            const auto methode = zeile.substr(0, l1);
            const auto ziel = zeile.substr(l1 + 1, l2 - l1 - 1);
            const auto version = zeile.substr(l2 + 1);
            if (!ist_token(methode) || !ziel_zulaessig(ziel)) return std::nullopt;
            if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
            a.methode = methode;
            a.ziel = ziel;
            a.http10 = version == "HTTP/1.0";
            const auto frage = a.ziel.find('?');
            a.pfad = prozent_dekodieren(std::string_view(a.ziel).substr(0, frage));
            if (frage != std::string::npos) a.abfrage = a.ziel.substr(frage + 1);
            continue;
        }
        // A line that begins with white space continues the one before
        // (obs-fold); the name must end right at the colon.
        const auto doppelpunkt = zeile.find(':');
        if (doppelpunkt == std::string_view::npos) return std::nullopt;
        const auto roh_name = zeile.substr(0, doppelpunkt);
        const auto wert = trimmen(zeile.substr(doppelpunkt + 1));
        if (!ist_token(roh_name) || !wert_zulaessig(wert)) return std::nullopt;
        std::string name(roh_name);
        for (auto& c : name) c = klein_ascii(c);
        a.kopf.emplace_back(std::move(name), std::string(wert));
    }
    if (erste || !ende) return std::nullopt;
    // One length, digits only: two of them (even equal ones, or a list) are
    // where a reader in front and this one could disagree about the body.
    if (a.anzahl("content-length") > 1) return std::nullopt;
    if (auto laenge = a.einzeln("content-length")) {
        std::uint64_t zahl = 0;
        const auto [stelle, fehler] =
            std::from_chars(laenge->data(), laenge->data() + laenge->size(), zahl);
        if (laenge->empty() || fehler != std::errc{} || stelle != laenge->data() + laenge->size())
            return std::nullopt;
    }
    return a;
}

std::size_t Anfragekopf::anzahl(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& [k, v] : kopf) n += k == name ? 1 : 0;
    return n;
}

std::optional<std::string> Anfragekopf::einzeln(std::string_view name) const {
    std::optional<std::string> wert;
    for (const auto& [k, v] : kopf) {
        if (k != name) continue;
        if (wert) return std::nullopt;
        wert = v;
    }
    return wert;
}

}  // namespace kelvo::platform
