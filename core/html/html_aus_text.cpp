#include "core/html/html_aus_text.hpp"

namespace kelvo::core {

namespace {

constexpr std::string_view kAnfang = "<html><body>";
constexpr std::string_view kEnde = "</body></html>";

// The form of one text byte: none for '\r'.
std::string_view form(const char& c) {
    switch (c) {
        case '\r':
            return {};
        case '\n':
            return "<br/>";
        case '<':
            return "&lt;";
        default:
            return {&c, 1};
    }
}

}  // namespace

std::string html_aus_text(std::string_view text) {
    std::string aus;
    aus.reserve(kAnfang.size() + text.size() + text.size() / 16 + kEnde.size());
    aus += kAnfang;
    for (const char& c : text) aus += form(c);
    aus += kEnde;
    return aus;
}

bool ist_html_aus_text(std::string_view html, std::string_view text) {
    if (!html.starts_with(kAnfang) || !html.ends_with(kEnde) ||
        html.size() < kAnfang.size() + kEnde.size())
        return false;
    std::string_view rest = html.substr(kAnfang.size(), html.size() - kAnfang.size() - kEnde.size());
    for (const char& c : text) {
        const auto teil = form(c);
        if (!rest.starts_with(teil)) return false;
        rest.remove_prefix(teil.size());
    }
    return rest.empty();
}

}  // namespace kelvo::core
