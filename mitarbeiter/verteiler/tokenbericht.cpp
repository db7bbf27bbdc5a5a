/*
 * Turns a JSON filter into a half-open span of UTC milliseconds, has the store sum the recorded
 * calls in it and returns the figures with notes on their limits. The evaluation checks the
 * arguments against the schema, settles the zone, then the bounds, and only then takes the reader;
 * the first step that fails ends the call with its error. Bounds typed by the caller and those
 * derived from "today" or "month" pass through the same parser, so one rule on clock changes holds
 * for both.
 */
#include "mitarbeiter/verteiler/tokenbericht.hpp"

#include <date/date.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/werkzeuge/argumente.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "store/store.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

// Local time is counted here as if each day had 24 hours; clock changes come in only through the
// zone's offset or its resolution.
constexpr std::int64_t kTagMs = 86'400'000;
// 0000-01-01T00:00:00Z and 10000-01-01T00:00:00Z: what RFC 3339 can write.
constexpr std::int64_t kKalenderAnfangMs = -62'167'219'200'000;
constexpr std::int64_t kKalenderEndeMs = 253'402'300'800'000;

constexpr std::string_view kGrenzeUngueltig = "Bitte eine gültige lokale Datumsgrenze angeben.";

// Division rounding towards minus infinity, where C++ rounds towards zero. The millisecond -1
// belongs to day -1, 1969-12-31; plain division would give day 0. `b` must not be zero.
std::int64_t abrunden(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The local date of an instant, or none outside the calendar.
std::optional<date::year_month_day> lokales_datum(const core::Zeitzone& zone, std::int64_t ms) {
    // The margin of one day on either side keeps the date inside the calendar after the offset is
    // added. Since it is checked first, an extreme `ms` cannot overflow in that addition.
    if (ms < kKalenderAnfangMs + kTagMs || ms >= kKalenderEndeMs - kTagMs) return std::nullopt;
    const auto lokal = ms + zone.versatz_ms(ms);
    const date::sys_days tag{date::days{abrunden(lokal, kTagMs)}};
    date::year_month_day d{tag};
    if (!d.ok()) return std::nullopt;
    return d;
}

// Gives JSON null for an instant outside the calendar, so the report still goes out. In Berlin, 0
// becomes 1970-01-01T01:00:00 with the offset +01:00.
json lokal_text(const core::Zeitzone& zone, std::int64_t ms) {
    if (ms < kKalenderAnfangMs + kTagMs || ms >= kKalenderEndeMs - kTagMs) return nullptr;
    const auto versatz_s = static_cast<std::int32_t>(zone.versatz_ms(ms) / 1000);
    return core::rfc3339_ms(ms, versatz_s);
}

// Pads to the ten characters that `ortsgrenze_lesen` demands: 1 March 2024 becomes "2024-03-01".
std::string tagestext(const date::year_month_day& d) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()),
                       static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
}

// Reads exactly `n` digits and refuses signs and blanks. It does not check the length, so the
// caller must make sure that `von + n` lies within the text. After false, `wert` holds what was
// read up to then.
bool ziffern(std::string_view t, std::size_t von, std::size_t n, int& wert) {
    wert = 0;
    for (std::size_t i = von; i < von + n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        wert = wert * 10 + (t[i] - '0');
    }
    return true;
}

namespace j = core::json;

// The report's filter after the schema check; a value that is no text reads as missing.
struct Berichtsfilter {
    std::string scope = "profile";
    // These stay empty when the argument is missing. An empty zone falls back to the settings, an
    // empty period to a default that depends on the scope.
    std::optional<std::string> timeZone;
    std::optional<std::string> period;
    std::optional<std::string> fromLocal;
    std::optional<std::string> toLocal;
    std::optional<std::string> account;
    std::optional<std::string> model;
    static constexpr auto json_fields() {
        return j::record("Berichtsfilter", j::field("scope", &Berichtsfilter::scope),
                         j::field("timeZone", &Berichtsfilter::timeZone),
                         j::field("period", &Berichtsfilter::period),
                         j::field("fromLocal", &Berichtsfilter::fromLocal),
                         j::field("toLocal", &Berichtsfilter::toLocal),
                         j::field("account", &Berichtsfilter::account),
                         j::field("model", &Berichtsfilter::model))
            .lenient();
    }
};

}  // namespace

json tokenverbrauch_werkzeugdefinition() { return kartendefinition_json(Weg::Tokenverbrauch); }

Ergebnis<std::int64_t> ortsgrenze_lesen(const core::Zeitzone& zone, std::string_view t) {
    int jahr = 0, monat = 0, tag = 0, stunde = 0, minute = 0, sekunde = 0;
    // The length is tested first, and the short circuit keeps the fixed positions from being read
    // in a shorter text. Only lengths 10, 16 and 19 can end with `ok` true.
    const bool datum_ok = t.size() >= 10 && ziffern(t, 0, 4, jahr) && t[4] == '-' &&
                          ziffern(t, 5, 2, monat) && t[7] == '-' && ziffern(t, 8, 2, tag);
    bool ok = datum_ok && t.size() == 10;
    if (datum_ok && (t.size() == 16 || t.size() == 19)) {
        ok = t[10] == 'T' && ziffern(t, 11, 2, stunde) && t[13] == ':' && ziffern(t, 14, 2, minute);
        if (ok && t.size() == 19) ok = t[16] == ':' && ziffern(t, 17, 2, sekunde);
    }
    // Built even when reading failed, which does no harm because `ok` is asked first. 2024-02-30
    // has the right form and is stopped only by `d.ok()`.
    const date::year_month_day d{date::year{jahr}, date::month{static_cast<unsigned>(monat)},
                                 date::day{static_cast<unsigned>(tag)}};
    if (!ok || !d.ok() || stunde > 23 || minute > 59 || sekunde > 59)
        return kontext::ohne_art(std::string(kGrenzeUngueltig));
    // Counts the local time as if it were UTC; the zone turns it into an instant afterwards.
    // 2024-03-01 is day 19783, hence 1'709'251'200'000, and in Berlin at +01:00 it resolves to
    // 1'709'247'600'000.
    const std::int64_t tage = date::sys_days{d}.time_since_epoch().count();
    const std::int64_t lokal =
        tage * kTagMs + (static_cast<std::int64_t>(stunde) * 3600 + minute * 60 + sekunde) * 1000;
    // When clocks go forward a local time may name no instant, when they go back two. Both are
    // refused, because picking one would shift the report's bound unnoticed.
    const auto aufgeloest = zone.aufloesen(lokal);
    if (aufgeloest.art != core::Zeitzone::Aufloesung::Art::Eindeutig)
        return kontext::ohne_art(
            "Diese Ortszeit ist wegen der Zeitumstellung nicht eindeutig. Bitte eine eindeutige "
            "Datumsgrenze wählen.");
    return aufgeloest.erster_ms;
}

Ergebnis<json> tokenverbrauch_auswerten(MitarbeiterDb& db, app::Betrieb& b, const json& a,
                                        std::int64_t jetzt_ms) {
    const auto definition = tokenverbrauch_werkzeugdefinition();
    if (auto r = app::werkzeugruf::werkzeugargumente_pruefen(definition["schema"], a); !r)
        return kontext::ohne_art(std::move(r.error()));

    const auto wahl = angaben_lesen<Berichtsfilter>(a);
    const bool gespraechsbericht = wahl.scope == "conversation";

    // Loaded even when the call names a zone, so unreadable settings end the call in either case.
    auto einstellungen = mitarbeiter_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(std::move(einstellungen.error()));
    const std::string name = wahl.timeZone.value_or(einstellungen->briefing.zeitzone);
    const auto zone = core::Zeitzone::nach_name(name);
    if (!zone) return kontext::ohne_art("Die Zeitzone ist ungültig.");

    // Checked for each period, also for "custom", which does not use the date itself.
    const auto heute = lokales_datum(*zone, jetzt_ms);
    if (!heute) return kontext::ohne_art("Aktuelle Zeit ist ungültig.");

    // A conversation is reported from its beginning unless a period is given, the profile from the
    // first of the month.
    const std::string zeitraum = wahl.period.value_or(gespraechsbericht ? "all" : "month");
    std::int64_t beginn = 0;
    std::int64_t ende = 0;
    if (zeitraum == "custom") {
        if (!wahl.fromLocal) return kontext::ohne_art("Der Beginn fehlt.");
        // Inside this block `b` is the lower bound and hides the runtime. The start is looked up
        // and parsed before the end is missed, so a bad start is named first.
        auto b = ortsgrenze_lesen(*zone, *wahl.fromLocal);
        if (!b) return std::unexpected(std::move(b.error()));
        if (!wahl.toLocal) return kontext::ohne_art("Das Ende fehlt.");
        auto e = ortsgrenze_lesen(*zone, *wahl.toLocal);
        if (!e) return std::unexpected(std::move(e.error()));
        beginn = *b;
        ende = *e;
    } else {
        // Any value counts, also one of another kind.
        if (j::has_argument(a, "fromLocal") || j::has_argument(a, "toLocal"))
            return kontext::ohne_art("Für eigene Datumsgrenzen bitte period=custom verwenden.");
        // Calls booked in the current millisecond count.
        ende = jetzt_ms == std::numeric_limits<std::int64_t>::max() ? jetzt_ms : jetzt_ms + 1;
        if (zeitraum == "all") {
            beginn = 0;
        } else if (zeitraum == "today" || zeitraum == "month") {
            // With today at 2024-03-15, "month" starts on 2024-03-01. Should that midnight be
            // skipped or doubled by a clock change in the zone, the preset period fails with the
            // parser's error.
            auto tag = *heute;
            if (zeitraum == "month") tag = tag.year() / tag.month() / date::day{1};
            auto b = ortsgrenze_lesen(*zone, tagestext(tag));
            if (!b) return std::unexpected(std::move(b.error()));
            beginn = *b;
        } else {
            return kontext::ohne_art("Unbekannter Zeitraum für den Tokenverbrauch.");
        }
    }
    // Refuses an empty span, where both bounds are equal, and also a start before 1970: midnight
    // of 1970-01-01 in Berlin is -3'600'000.
    if (beginn < 0 || ende <= beginn)
        return kontext::ohne_art("Das Ende muss nach dem Beginn liegen.");

    store::VerbrauchsFilter filter;
    filter.von_ms = beginn;
    filter.bis_ms = ende;
    // Filter fields that are not set here keep their defaults and do not narrow the query.
    if (gespraechsbericht) filter.conversation_id = db.gespraech;
    if (wahl.account) filter.konto = *wahl.account;
    if (wahl.model) filter.modell = *wahl.model;

    // Taken after all arguments are settled, so a refused call never holds the reader. The
    // variable shares its name with the namespace; before `::` the compiler still finds the
    // namespace.
    auto store = leser_sperren(b);
    if (!store) return std::unexpected(std::move(store.error()));
    auto bericht = store::store_llm_verbrauch_auswerten(**store, filter);
    if (!bericht) return kontext::ohne_art("Speicher: " + bericht.error().text());

    // These four notes stand in each report. The conditional ones are appended in fixed order, and
    // the tests address notes by position.
    json notizen = json::array(
        {"Gezählt sind nur in diesem Kelvo-Profil gespeicherte KI-Aufrufe. Andere Geräte, "
         "Anwendungen und die vollständige Abrechnung beim KI-Anbieter sind nicht enthalten.",
         "Eingabe und Ausgabe sind Tokenrichtungen, keine getrennten Konten von Nutzer und Kel. "
         "Wiederholt übermittelter Kontext zählt bei jedem Aufruf erneut.",
         "Die Zahlen gelten zum Abfragezeitpunkt. Die danach erzeugte Antwort ist noch nicht "
         "enthalten. Nicht erneut abfragen, nur um diese Antwort mitzuzählen.",
         "Kosten und Restguthaben sind aus dieser Tokenzählung nicht bekannt."});
    if (gespraechsbericht)
        notizen.push_back(
            "Gesprächswerte enthalten nur seit Einführung der Zuordnung eindeutig diesem Gespräch "
            "zugeordnete Aufrufe. Ältere Buchungen werden nicht nachträglich geschätzt; die "
            "historische Gesprächssumme kann unvollständig sein.");
    if (bericht->totals.calls == 0)
        notizen.push_back(
            "Für diesen Filter sind keine Aufrufe erfasst. Das belegt keinen Nullverbrauch beim "
            "Anbieter.");
    if (bericht->totals.zeroTokenCalls > 0)
        notizen.push_back(
            "Aufrufe ohne positive Tokenzahlen können fehlende Verbrauchsmetadaten enthalten. Sie "
            "gelten nicht als nachweislich kostenlos.");
    // The 200 is only text here; the query applies the limit, so both must be changed together.
    if (bericht->rowsTruncated)
        notizen.push_back(
            "Die Aufschlüsselung ist auf 200 Gruppen begrenzt; die Gesamtsumme umfasst weiterhin "
            "alle passenden Buchungen. Bei Bedarf nach Modell oder Postfach eingrenzen.");

    // The filters are returned as the caller wrote them, with null for one not given. The upper
    // bound is exclusive and therefore lies one millisecond after now for the preset periods.
    return json{
        {"asOfMs", jetzt_ms},
        {"filters",
         {{"account", wahl.account ? json(*wahl.account) : json(nullptr)},
          {"model", wahl.model ? json(*wahl.model) : json(nullptr)}}},
        {"fromLocal", lokal_text(*zone, beginn)},
        {"notes", std::move(notizen)},
        {"readOnly", true},
        {"scope", gespraechsbericht ? "conversation" : "profile"},
        {"source", "local_kelvo_usage_ledger"},
        {"timeZone", zone->name()},
        {"toLocalExclusive", lokal_text(*zone, ende)},
        {"usage", core::json::to_value(*bericht)},
    };
}

}  // namespace kelvo::mitarbeiter
