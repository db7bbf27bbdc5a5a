#include "mitarbeiter/arbeitsbereich/umgebung.hpp"

#include <limits>
#include <utility>

#include "app/planung/kalender.hpp"
#include "app/planung/postfach.hpp"
#include "app/planung/termine.hpp"
#include "auth/speicher.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

const json* feld(const json& a, std::string_view name) {
    if (!a.is_object()) return nullptr;
    auto it = a.find(name);
    return it == a.end() ? nullptr : &*it;
}

// `n` ASCII digits at `pos`.
std::optional<std::int64_t> ziffern(std::string_view t, std::size_t pos, std::size_t n) {
    std::int64_t w = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        w = w * 10 + (t[i] - '0');
    }
    return w;
}

std::optional<std::int32_t> hh_mm(std::string_view t, std::size_t pos) {
    if (t.size() != pos + 5 || t[pos + 2] != ':') return std::nullopt;
    auto h = ziffern(t, pos, 2);
    auto m = ziffern(t, pos + 3, 2);
    if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
    return static_cast<std::int32_t>(*h * 60 + *m);
}

}  // namespace

void planungszugang_setzen(Werkzeugumgebung& u) {
    auto& b = u.betrieb;
    u.kalender_auflisten = [&b]() -> Ergebnis<json> {
        auto r = app::planning_kalender_fuer_arbeitsbereich(b.datenordner);
        if (!r) return std::unexpected(std::move(r.error()));
        return std::move(*r);
    };
    u.kalender_lesen = [&b](std::string_view kalender, std::int64_t start,
                            std::int64_t ende) -> Ergebnis<json> {
        const app::Planungsumgebung planung{
            b.datenordner,
            {std::string(auth::kAnmeldeDienst), b.microsoft ? b.microsoft->anmeldespeicher : nullptr}};
        if (!planung.anmeldungen.speicher)
            return std::unexpected(std::string(app::kEwsKontoFehlt));
        auto r = app::planning_termine_lesen(planung, kalender, start, ende);
        if (!r) return std::unexpected(std::move(r.error()));
        return std::move(*r);
    };
}

Ergebnis<std::string> pflichttext_argument(const json& argumente, std::string_view name) {
    const json* w = feld(argumente, name);
    if (w == nullptr || !w->is_string() || core::utf8::ist_leer(w->get_ref<const std::string&>()))
        return std::unexpected("Das Feld „" + std::string(name) + "“ fehlt.");
    return w->get<std::string>();
}

Ergebnis<std::int64_t> ganzzahl_argument(const json& argumente, std::string_view name,
                                         std::int64_t vorgabe, std::int64_t minimum,
                                         std::int64_t maximum) {
    std::int64_t wert = vorgabe;
    if (const json* w = feld(argumente, name)) {
        if (w->is_number_unsigned()) {
            const auto u = w->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::unexpected("„" + std::string(name) + "“ muss eine ganze Zahl sein.");
            wert = static_cast<std::int64_t>(u);
        } else if (w->is_number_integer()) {
            wert = w->get<std::int64_t>();
        } else {
            return std::unexpected("„" + std::string(name) + "“ muss eine ganze Zahl sein.");
        }
    }
    if (wert < minimum || wert > maximum)
        return std::unexpected("„" + std::string(name) + "“ muss zwischen " +
                               std::to_string(minimum) + " und " + std::to_string(maximum) +
                               " liegen.");
    return wert;
}

Ergebnis<std::int32_t> uhrzeit_argument(const json& argumente, std::string_view name,
                                        std::string_view vorgabe) {
    std::string_view text = vorgabe;
    if (const json* w = feld(argumente, name)) {
        if (!w->is_string()) return std::unexpected("Arbeitszeiten bitte als HH:MM angeben.");
        text = w->get_ref<const std::string&>();
    }
    auto minuten = hh_mm(text, 0);
    if (!minuten) return std::unexpected("Arbeitszeiten bitte als HH:MM angeben.");
    return *minuten;
}

std::optional<std::int64_t> lokale_zeit_lesen(std::string_view t) {
    if (t.size() != 10 && t.size() != 16) return std::nullopt;
    if (t[4] != '-' || t[7] != '-') return std::nullopt;
    auto jahr = ziffern(t, 0, 4);
    auto monat = ziffern(t, 5, 2);
    auto tag = ziffern(t, 8, 2);
    if (!jahr || !monat || !tag || *monat < 1 || *monat > 12 || *tag < 1 ||
        *tag > core::tage_im_monat(*jahr, static_cast<std::uint32_t>(*monat)))
        return std::nullopt;
    std::int32_t minuten = 0;
    if (t.size() == 16) {
        if (t[10] != 'T') return std::nullopt;
        auto m = hh_mm(t, 11);
        if (!m) return std::nullopt;
        minuten = *m;
    }
    return core::tage_seit_1970(*jahr, static_cast<std::uint32_t>(*monat),
                                static_cast<std::uint32_t>(*tag)) *
               kTagMs +
           minuten * kMinuteMs;
}

Ergebnis<std::int64_t> ortszeit_in_ms(const core::Zeitzone& zone, std::int64_t lokal_ms) {
    const auto a = zone.aufloesen(lokal_ms);
    if (a.art == core::Zeitzone::Aufloesung::Art::Eindeutig) return a.erster_ms;
    // "2025-03-30T02:30:00Z" written as "2025-03-30 02:30:00".
    auto text = core::ms_zu_iso_utc(lokal_ms);
    if (text.size() >= 20) {
        text[10] = ' ';
        text.pop_back();
    }
    if (a.art == core::Zeitzone::Aufloesung::Art::Doppelt)
        return std::unexpected("Die Ortszeit " + text + " ist in " + zone.name() +
                               " wegen der Zeitumstellung mehrdeutig. Bitte eine eindeutige Zeit "
                               "wählen.");
    return std::unexpected("Die Ortszeit " + text + " existiert in " + zone.name() +
                           " wegen der Zeitumstellung nicht.");
}

Ergebnis<Lokalzeitraum> lokaler_zeitraum_lesen(const json& argumente) {
    auto name = pflichttext_argument(argumente, "timeZone");
    if (!name) return std::unexpected(std::move(name.error()));
    auto zone = core::Zeitzone::nach_name(*name);
    // A link such as "US/Eastern" is a zone of the database too; only the exact spelling counts.
    if (!zone || zone->name() != *name) return std::unexpected("Unbekannte IANA-Zeitzone.");
    std::int64_t grenzen[2] = {0, 0};
    const std::string_view felder[2] = {"fromLocal", "toLocal"};
    for (int i = 0; i < 2; ++i) {
        auto text = pflichttext_argument(argumente, felder[i]);
        if (!text) return std::unexpected(std::move(text.error()));
        auto lokal = lokale_zeit_lesen(*text);
        if (!lokal)
            return std::unexpected("Datum bitte als JJJJ-MM-TT oder JJJJ-MM-TTTHH:MM angeben.");
        auto ms = ortszeit_in_ms(*zone, *lokal);
        if (!ms) return std::unexpected(std::move(ms.error()));
        grenzen[i] = *ms;
    }
    if (grenzen[1] <= grenzen[0] || grenzen[1] - grenzen[0] > 32 * kTagMs)
        return std::unexpected(
            "Bitte einen positiven Zeitraum von höchstens 32 Tagen wählen; das Ende ist exklusiv.");
    return Lokalzeitraum{grenzen[0], grenzen[1], std::move(*zone)};
}

}  // namespace kelvo::mitarbeiter
