// The request helpers of the Graph adapter: status judgement, gateway
// retries of reads, paging and the `$batch` reader.

#include "graph/backend/anfragen.hpp"

#include "core/json_felder.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::graph {

namespace anfragen {

namespace {

// Bounds the walk in graph_get_all_pages, which would otherwise keep asking and growing its list
// while each answer names a next page.
constexpr std::size_t kMaxSeiten = 500;
// Graph hands out at most 1,000 entries a page, whatever $top asks.
constexpr std::size_t kSeiteHoechstens = 1000;

}  // namespace

// Gives the sub-answers in the order they arrive, not the order asked, so callers must go by
// `position`. One unusable entry fails the whole batch. For `anzahl` 2, the ids "1" and "0" give
// positions 1 and 0; a lone "0" fails as incomplete, and "2" fails as unknown.
BackendResult<std::vector<Teilantwort>> stapel_lesen(const json& antwort, std::size_t anzahl) {
    const json* responses = core::json::feld(antwort, "responses");
    if (responses == nullptr || !responses->is_array())
        return protokoll("Graph-Stapel ohne Teilantworten");
    std::vector<bool> beantwortet(anzahl, false);
    std::vector<Teilantwort> aus;
    for (const auto& r : *responses) {
        const auto id = core::json::textkopie(r, "id");
        std::optional<std::size_t> position;
        if (id) {
            std::string_view z(*id);
            if (z.starts_with('+')) z.remove_prefix(1);
            // The digit test keeps std::stoul from throwing, and nine digits (at most 999999999)
            // fit even a 32-bit unsigned long. "+1" reads as 1, while "-1", "" and "1a" get no
            // position.
            if (!z.empty() && z.size() <= 9 &&
                z.find_first_not_of("0123456789") == std::string_view::npos) {
                const auto n = static_cast<std::size_t>(std::stoul(std::string(z)));
                if (n < anzahl) position = n;
            }
        }
        if (!position) return protokoll("Graph-Stapel mit unbekannter Teilantwort");
        if (beantwortet[*position]) return protokoll("Graph-Stapel mit doppelter Teilantwort");
        beantwortet[*position] = true;
        const json* status = core::json::feld(r, "status");
        std::optional<std::uint16_t> s;
        // The range is tested before the cast to 16 bits, since 65736 would otherwise wrap to 200
        // and pass for a success. The second branch takes numbers that the JSON value holds as
        // signed.
        if (status != nullptr && status->is_number_unsigned() &&
            status->get<std::uint64_t>() <= 65535)
            s = static_cast<std::uint16_t>(status->get<std::uint64_t>());
        else if (status != nullptr && status->is_number_integer() &&
                 status->get<std::int64_t>() >= 0 && status->get<std::int64_t>() <= 65535)
            s = static_cast<std::uint16_t>(status->get<std::int64_t>());
        if (!s) return protokoll("Graph-Teilantwort ohne HTTP-Status");
        const json* body = core::json::feld(r, "body");
        platform::Kopfzeilen kopf;
        // Only text values count; a sub-answer's Retry-After matters as much as a whole one's.
        if (const json* h = core::json::feld(r, "headers"); h != nullptr && h->is_object())
            for (const auto& [name, wert] : h->items())
                if (wert.is_string()) kopf.emplace_back(core::klein(name), wert.get<std::string>());
        // A sub-answer without a body gets JSON null, for which graph_check_status falls back to
        // "HTTP" and the status on an error.
        aus.push_back(
            Teilantwort{*position, *s, body != nullptr ? *body : json(), std::move(kopf)});
    }
    // Each collected entry has its own position below `anzahl`, so comparing the counts is enough
    // to find a gap.
    if (aus.size() < anzahl)
        return protokoll("Graph-Stapel hat nicht alle Teilanfragen beantwortet");
    return aus;
}

// An empty id in the answer counts as missing. When `eigene` is empty too there is no id at all,
// and the caller has to handle that case.
std::optional<std::string> bestaetigte_id(const json& antwort, std::string_view eigene) {
    if (auto id = core::json::textkopie(antwort, "id"); id && !id->empty()) return id;
    if (!eigene.empty()) return std::string(eigene);
    return std::nullopt;
}

// Drops the body and keeps the error, for calls where only success or failure matters.
BackendResult<void> ohne_antwort(const BackendResult<json>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

}  // namespace anfragen

using namespace anfragen;

// A 2xx body is handed on without a look at its shape, so callers must check for the members they
// need. Otherwise Graph's own error.message replaces the plain status text: 501 with the message
// "Nein" for /me/messages/N becomes "/me/messages/N: Nein". Rate limit and gateway errors carry
// neither that text nor `kontext`.
BackendResult<json> graph_check_status(const GraphResponse& antwort, std::string_view kontext) {
    if (antwort.status >= 200 && antwort.status <= 299) return antwort.body;
    std::string meldung = "HTTP " + std::to_string(antwort.status);
    if (antwort.body.is_object()) {
        const json* e = core::json::feld(antwort.body, "error");
        if (e != nullptr)
            if (auto m = core::json::textkopie(*e, "message")) meldung = std::move(*m);
    }
    const std::string text = std::string(kontext) + ": " + meldung;
    switch (antwort.status) {
        case 401:
            return fehler(BackendError::auth(text));
        case 404:
            return fehler(BackendError::not_found(text));
        // The current time goes in because Retry-After may be a date, which has to become a number
        // of seconds from now. A missing or unreadable value ends as 30.
        case 429: {
            const auto wert = platform::kopfzeile_als_text(antwort.kopfzeilen, "retry-after");
            return fehler(BackendError::rate_limited(
                (wert ? core::retry_after_sekunden(*wert, core::jetzt_ms()) : std::nullopt)
                    .value_or(30)));
        }
        // The same three statuses as in gateway(). A read gets here after its last attempt, a
        // write after its first, so a status added to one list belongs in the other too.
        case 502:
        case 503:
        case 504:
            return fehler(BackendError::unavailable("Microsoft 365", antwort.status));
        default:
            return fehler(BackendError::server(antwort.status, text));
    }
}

// Counts characters, not bytes, so the cut never splits a UTF-8 sequence. A shortened label has up
// to 82 characters: 80, a space and the ellipsis.
std::string graph_short_label(std::string_view text) {
    if (core::utf8::zeichen_zahl(text) <= 80) return std::string(text);
    return std::string(core::utf8::zeichen_anfang(text, 80)) + " \u2026";
}
BackendResult<json> GraphAdapter::graph_get_json(std::string_view pfad) const {
    auto antwort = mit_wiederholung(
        [&] { return transport_->send_json(GraphMethod::get, pfad, std::nullopt); });
    if (!antwort) return fehler(std::move(antwort.error()));
    return graph_check_status(*antwort, pfad);
}

// Sent once, without mit_wiederholung: a gateway error does not tell whether the change was
// carried out, and a repeated POST could create the same item twice.
BackendResult<json> GraphAdapter::graph_write(
    GraphMethod methode, std::string_view pfad,
    const std::optional<nlohmann::ordered_json>& body) const {
    auto antwort = transport_->send_json(methode, pfad, body);
    if (!antwort) return fehler(antwort.error().backend_error());
    return graph_check_status(*antwort, pfad);
}

// All or nothing: an error on a later page drops the entries already gathered, so a caller never
// takes a partial list for the full one. Each page has its own set of attempts.
BackendResult<std::vector<json>> GraphAdapter::graph_get_all_pages(std::string_view pfad,
                                                                   const Kopfpaare& kopf) const {
    std::string adresse(pfad);
    std::vector<json> aus;
    for (std::size_t seite = 1;; ++seite) {
        // The first address is normally a path below the service root, while the nextLink of a
        // page is a full URL that must be fetched as it stands. `kopf` goes along with each page,
        // as a link does not carry request headers.
        const bool absolut = adresse.size() > 3 && adresse.starts_with("http");
        auto antwort = mit_wiederholung([&] {
            return absolut ? transport_->get_url_with_headers(adresse, kopf)
                           : transport_->send_json_with_headers(GraphMethod::get, adresse,
                                                                std::nullopt, kopf);
        });
        if (!antwort) return fehler(std::move(antwort.error()));
        const std::string label = graph_short_label(adresse);
        auto body = graph_check_status(*antwort, label);
        if (!body) return fehler(std::move(body.error()));
        // A body that is not an object takes the same way as one without "value": end() stands for
        // both. An empty array is valid and adds nothing.
        const auto werte = body->is_object() ? body->find("value") : body->end();
        if (werte == body->end() || !werte->is_array())
            return protokoll(label + ": Antwort ohne value");
        // An oversized page is refused, not cut, so no entry goes missing unnoticed. Exactly 1,000
        // entries still pass.
        if (werte->size() > kSeiteHoechstens)
            return protokoll(label + ": mehr als " + std::to_string(kSeiteHoechstens) +
                             " Einträge auf einer Seite");
        // Moved, not copied: a page is held once.
        for (auto& w : *werte) aus.push_back(std::move(w));
        auto naechste = core::json::textkopie(*body, "@odata.nextLink");
        if (!naechste) return aus;
        // Tested only once a further link is there: a list that ends on page 500 is returned, and
        // one that names a page 501 fails.
        if (seite >= kMaxSeiten) {
            return protokoll(graph_short_label(*naechste) + ": mehr als " +
                             std::to_string(kMaxSeiten) +
                             " Seiten \u2014 der Anbieter verweist im Kreis");
        }
        adresse = std::move(*naechste);
    }
}

// Asks for the event's times in UTC through the Prefer header, which is why it does not go through
// graph_get_json. The expansion names the derived type eventMessage, as plain messages have no
// `event` to expand.
BackendResult<json> GraphAdapter::graph_get_message_with_event(std::string_view id) const {
    const std::string pfad = graph_mailbox_root() + "/messages/" + graph_escape_segment(id) +
                             "?$expand=microsoft.graph.eventMessage/event";
    const Kopfpaare kopf{{"Prefer", "outlook.timezone=\"UTC\""}};
    auto antwort = mit_wiederholung([&] {
        return transport_->send_json_with_headers(GraphMethod::get, pfad, std::nullopt, kopf);
    });
    if (!antwort) return fehler(std::move(antwort.error()));
    return graph_check_status(*antwort, pfad);
}

}  // namespace kelvo::graph
