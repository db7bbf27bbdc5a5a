/*
 * Converts Graph's JSON recipients and times into model values, writes times back, and
 * percent-encodes text for one URL path segment. graph_datetime_text does the parsing and keeps
 * the offset apart from the clock time. graph_datetime_read folds the two into UTC, while the
 * date-only reader in felder.hpp takes the pair and rounds it itself. An unreadable time comes
 * back as error text, an unusable recipient as an empty optional.
 */
#include "graph/modell.hpp"

#include "core/json_felder.hpp"
#include "core/zeit/zeit.hpp"
#include "graph/modell/felder.hpp"

namespace kelvo::graph {

using namespace felder;

std::string graph_escape_segment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string aus;
    aus.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because a negative char would give a negative index into hex below; '@' (0x40)
        // becomes "%40".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            aus.push_back(c);
        } else {
            aus.push_back('%');
            aus.push_back(hex[b >> 4]);
            aus.push_back(hex[b & 15]);
        }
    }
    return aus;
}

// An entry without a string address yields none; an empty name is left unset, not stored as an
// empty string.
std::optional<core::Address> graph_recipient_model(const json& r) {
    const json* e = core::json::feld(r, "emailAddress");
    if (e == nullptr) return std::nullopt;
    auto adresse = core::json::textkopie(*e, "address");
    if (!adresse) return std::nullopt;
    core::Address a;
    a.email = std::move(*adresse);
    if (auto name = core::json::textkopie(*e, "name"); name && !name->empty())
        a.name = std::move(name);
    return a;
}

std::expected<std::pair<std::int64_t, std::optional<std::int64_t>>, std::string>
graph_datetime_text(const json& zeit) {
    const auto text = core::json::textkopie(zeit, "dateTime");
    if (!text) return std::unexpected(std::string("Zeitangabe ohne dateTime"));
    const auto unlesbar = "unlesbare Zeitangabe \u201E" + *text + "\u201C";
    if (text->size() < 19) return std::unexpected(unlesbar);
    // The first 19 characters are the clock time, read as if it were UTC; the offset is returned
    // beside it, not applied.
    const auto ms = core::iso_datum_zeit_zu_ms(std::string_view(*text).substr(0, 19));
    if (!ms) return std::unexpected(unlesbar);
    std::string_view rest = std::string_view(*text).substr(19);
    // Fractional digits are dropped, not rounded, however many there are.
    if (rest.starts_with('.')) {
        std::size_t i = 1;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
        rest.remove_prefix(i);
    }
    if (rest.empty()) return std::pair{*ms, std::optional<std::int64_t>{}};
    if (rest == "Z" || rest == "z") return std::pair{*ms, std::optional<std::int64_t>{0}};
    const auto versatzfehler = "unlesbarer Zeitversatz \u201E" + std::string(rest) + "\u201C";
    if (rest[0] != '+' && rest[0] != '-') return std::unexpected(versatzfehler);
    std::string ziffern;
    for (const char c : rest.substr(1)) {
        // Skipping colons lets "+05:30" and "+0530" both give 330 minutes.
        if (c == ':') continue;
        if (c < '0' || c > '9') return std::unexpected(versatzfehler);
        ziffern.push_back(c);
    }
    if (ziffern.size() != 4) return std::unexpected(versatzfehler);
    const std::int64_t minuten = ((ziffern[0] - '0') * 10 + (ziffern[1] - '0')) * 60 +
                                 (ziffern[2] - '0') * 10 + (ziffern[3] - '0');
    return std::pair{*ms, std::optional<std::int64_t>{rest[0] == '-' ? -minuten : minuten}};
}

std::expected<std::int64_t, std::string> graph_datetime_read(const json& zeit) {
    auto t = graph_datetime_text(zeit);
    if (!t) return std::unexpected(std::move(t.error()));
    // An offset in the text wins and timeZone is then not looked at: 23:30 with -120 minutes
    // becomes 01:30 the next day.
    if (t->second) return t->first - *t->second * 60'000;
    const json* zone = core::json::feld(zeit, "timeZone");
    // A missing or non-string zone counts as UTC; any other name is an error, since no zone table
    // is consulted here.
    if (zone == nullptr || !zone->is_string() || zone->get<std::string>() == "UTC") return t->first;
    return std::unexpected("Zeitzone \u201E" + zone->get<std::string>() +
                           "\u201C l\u00E4sst sich nicht umrechnen \u2014 angefordert war UTC");
}

ojson graph_datetime_write(std::int64_t ms) {
    std::string text = core::ms_zu_iso_utc(ms);
    while (text.ends_with('Z')) text.pop_back();
    ojson aus = ojson::object();
    aus["dateTime"] = std::move(text);
    aus["timeZone"] = "UTC";
    return aus;
}

}  // namespace kelvo::graph
