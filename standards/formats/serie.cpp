/*
 * Turns the events of one parsed calendar resource into concrete occurrences. `aufloesen` first
 * collects the overrides by UID, then goes through the components: overrides and single events
 * pass as they are, while for a master `masterzeit` settles how time is counted, `beginne` lists
 * the original starts, and each start gets its end, shift and RECURRENCE-ID. Two kinds of int64
 * milliseconds run through the code: instants, and wall-clock times written as if they were UTC.
 * `Masterzeit` converts between them; rules are walked in wall-clock time, while starts are
 * compared, sorted and excluded as instants.
 */
#include "standards/formats/serie.hpp"

#include <libical/ical.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/zeit/zeit.hpp"
#include "core/zeit/zeitzone.hpp"
#include "standards/formats/eigenzonen.hpp"
#include "standards/formats/inhaltszeilen.hpp"
#include "standards/formats/kalenderzone.hpp"
#include "standards/formats/werte.hpp"

namespace kelvo::formats {
namespace {

constexpr std::int64_t kTagMs = 86'400'000;

core::BackendError regel_unlesbar() {
    return core::BackendError::protocol("Die Wiederholungsregel einer Reihe ist nicht lesbar.");
}

// Gives the first value of the parameter, or null when it is absent or has no value. The name is
// compared exactly as stored, and the pointer lives only as long as the property.
const std::string* param_wert(const Property& p, std::string_view name) {
    if (!p.params) return nullptr;
    for (const auto& [n, werte] : *p.params)
        if (n == name) return werte.empty() ? nullptr : &werte.front();
    return nullptr;
}

// The window is half-open. With von = 100, an event from 50 to 100 is outside because it ends
// where the window begins, but one from 100 to 100 is inside: the second half of the test lets an
// event without length count at `von`.
bool fenster_trifft(std::int64_t beginn, std::int64_t ende, std::int64_t von, std::int64_t bis) {
    return beginn < bis && (ende > von || beginn >= von);
}

// How the master's DTSTART counts time: its zone (none for UTC and all-day) and its form.
struct Masterzeit {
    // At most one of `zone` and `eigen` is set; with neither, wall clock and instant are the same
    // number.
    std::optional<core::Zeitzone> zone;
    const Eigenzonen* eigen =
        nullptr;  // the resource's own zone of `tzid`, when no database knows it
    bool datum = false;
    bool utc = false;
    // Kept even when `zone` is dropped for being UTC, because `rid_bauen` must write the TZID of
    // the master back and the DTEND check compares against it.
    std::optional<std::string> tzid;

    // Wall-clock milliseconds of a DTSTART-like value of the same form.
    static std::optional<std::int64_t> wand_lesen(const Property& p) {
        if (!p.value) return std::nullopt;
        std::string_view v = *p.value;
        if (v.size() == 8) return core::kompaktes_datum_lesen(v);
        if (v.ends_with('Z')) v.remove_suffix(1);
        return core::kompakte_zeit_lesen(v);
    }

    // The instant of a wall-clock time; in the gap of a change forward the offset before it
    // counts, as RFC 5545 says.
    [[nodiscard]] std::int64_t zeitpunkt(std::int64_t wand) const {
        // `eigen` is set only after `tzid`, so the dereference holds. Where the resource's own
        // zone gives no answer, the wall-clock number itself stands in for the instant; `wand`
        // falls back in the same way.
        if (eigen != nullptr) return eigen->utc_aus_lokal(*tzid, wand).value_or(wand);
        return zone ? zone->utc_aus_kalenderzeit(wand) : wand;
    }
    [[nodiscard]] std::int64_t wand(std::int64_t zeitpunkt) const {
        if (eigen != nullptr) return eigen->lokal_aus_utc(*tzid, zeitpunkt).value_or(zeitpunkt);
        return zone ? zone->lokal_aus_utc(zeitpunkt) : zeitpunkt;
    }
};

// Decides by the form of the value first: eight characters are a date and a trailing Z is UTC, and
// for both TZID is ignored. Otherwise the known zones come before the resource's own definitions,
// and a time without TZID counts in this computer's zone. A TZID found in neither place is an
// error, since guessing a zone would move the whole series.
core::BackendResult<Masterzeit> masterzeit(const Property& dtstart, const Eigenzonen* zonen) {
    Masterzeit m;
    const std::string_view v = dtstart.value ? std::string_view(*dtstart.value) : "";
    m.datum = v.size() == 8;
    m.utc = !m.datum && v.ends_with('Z');
    if (m.datum || m.utc) return m;
    if (const auto* tzid = param_wert(dtstart, "TZID")) {
        m.tzid = *tzid;
        m.zone = kalenderzone(*tzid);
        if (!m.zone && zonen != nullptr && zonen->kennt(*tzid)) {
            m.eigen = zonen;
            return m;
        }
        if (!m.zone)
            return std::unexpected(
                core::BackendError::unsupported("Unbekannte Kalenderzeitzone: " + *tzid));
    } else {
        m.zone = core::Zeitzone::des_rechners();
    }
    // A zone that is UTC needs no conversion. `utc` stays false all the same, so RECURRENCE-IDs
    // are still written without Z and with the TZID.
    if (m.zone && m.zone->ist_utc()) m.zone.reset();
    return m;
}

// The values of a multi-valued date property (EXDATE, RDATE), each as a property of its own
// with the same parameters; a PERIOD keeps its end or duration beside it.
struct Einzelwert {
    Property wert;
    std::optional<std::string> periodenende;
};
// Cuts at the commas: "20270101,20270108" gives two properties. A trailing comma adds nothing,
// while two commas in a row give an entry with an empty value. For a PERIOD, the text before the
// slash becomes the value and the text after it `periodenende`.
std::vector<Einzelwert> werte_teilen(const Property& p) {
    std::vector<Einzelwert> aus;
    if (!p.value) return aus;
    std::string_view rest = *p.value;
    while (!rest.empty()) {
        const auto komma = rest.find(',');
        std::string_view teil = rest.substr(0, komma);
        rest = komma == std::string_view::npos ? std::string_view() : rest.substr(komma + 1);
        Einzelwert e{Property{p.name, p.params, std::nullopt}, std::nullopt};
        if (const auto schraeg = teil.find('/'); schraeg != std::string_view::npos) {
            e.periodenende = std::string(teil.substr(schraeg + 1));
            teil = teil.substr(0, schraeg);
        }
        e.wert.value = std::string(teil);
        aus.push_back(std::move(e));
    }
    return aus;
}

// A COUNT of 0 or less: what some calendars write beside an UNTIL once later events are gone.
bool anzahl_nicht_positiv(std::string_view teil) {
    const auto gleich = teil.find('=');
    if (gleich == std::string_view::npos || gross_ascii(teil.substr(0, gleich)) != "COUNT")
        return false;
    auto zahl = teil.substr(gleich + 1);
    const bool negativ = zahl.starts_with('-');
    if (negativ || zahl.starts_with('+')) zahl.remove_prefix(1);
    if (zahl.empty() || zahl.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // Leading zeros do not matter: "0", "+00" and "-3" count as not positive, "10" does not,
    // because its first character other than 0 is the 1. An empty or non-numeric count has already
    // returned false.
    return negativ || zahl.find_first_not_of('0') == std::string_view::npos;
}

// The rule as libical takes it: without its private parts ("X-NAME=..."), which RFC 5545
// allows, and without a COUNT of 0 or less beside an UNTIL, where the writer meant the series to
// run to its UNTIL. Such a COUNT alone stays, and libical refuses it.
std::string regel_fuer_libical(std::string_view regel) {
    // Two passes, because UNTIL may stand after COUNT: the first collects the parts and notes an
    // UNTIL, the second drops the COUNT. "FREQ=DAILY;COUNT=0;X-A=1;UNTIL=20270105" becomes
    // "FREQ=DAILY;UNTIL=20270105".
    std::vector<std::string_view> teile;
    bool bis = false;
    while (!regel.empty()) {
        const auto semikolon = regel.find(';');
        const auto teil = regel.substr(0, semikolon);
        regel =
            semikolon == std::string_view::npos ? std::string_view() : regel.substr(semikolon + 1);
        if (teil.size() >= 2 && (teil[0] == 'X' || teil[0] == 'x') && teil[1] == '-') continue;
        bis = bis || gross_ascii(teil.substr(0, teil.find('='))) == "UNTIL";
        teile.push_back(teil);
    }
    std::string aus;
    for (const auto teil : teile) {
        if (bis && anzahl_nicht_positiv(teil)) continue;
        if (!aus.empty()) aus += ';';
        aus += teil;
    }
    return aus;
}

// Frees the iterator through libical on every way out of the rule walk, early breaks included.
struct IterLoescher {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

icaltimetype wand_als_ical(std::int64_t wand, bool datum) {
    // Rounds down for times before 1970 too: -1 ms gives second -1, where plain division would
    // give 0 and move the time forward.
    const auto s = static_cast<time_t>(wand >= 0 ? wand / 1000 : (wand - 999) / 1000);
    return icaltime_from_timet_with_zone(s, datum ? 1 : 0, nullptr);
}

// Counterpart of `wand_als_ical`: the date and clock fields are read as if they were UTC, so the
// result is again a wall-clock number and needs `Masterzeit::zeitpunkt` to become an instant.
std::int64_t ical_als_wand(const icaltimetype& t) {
    icaltimetype f = t;
    f.zone = nullptr;
    return static_cast<std::int64_t>(icaltime_as_timet(f)) * 1000;
}

struct Beginn {
    std::int64_t ms;
    std::optional<std::int64_t> ende;  // a PERIOD's own end
};

// The starts of the master's rule with RDATE, less EXDATE and the overridden ones, in order;
// the rule is walked from DTSTART, at most `kRegelschritteJeSerie` steps (and no more than the
// resource has left) and no further than the window's end.
core::BackendResult<std::vector<Beginn>> beginne(const std::vector<Property>& props,
                                                 const Masterzeit& m, std::int64_t wand_start,
                                                 std::int64_t bis,
                                                 const std::vector<std::int64_t>& ueberschrieben,
                                                 std::size_t& schritte_frei,
                                                 const Eigenzonen& zonen) {
    // DTSTART is put in first whether or not a rule yields it. When the rule yields it as well,
    // the duplicate goes in the `unique` step below.
    std::vector<Beginn> aus{{m.zeitpunkt(wand_start), std::nullopt}};
    for (const auto& p : props) {
        if (basisname(p.name) != "RRULE" || !p.value) continue;
        // libical's error number keeps its value until cleared; an error left by an earlier call
        // would make a good rule look unreadable.
        icalerror_clear_errno();
        icalrecurrencetype regel =
            icalrecurrencetype_from_string(regel_fuer_libical(*p.value).c_str());
        if (regel.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR)
            return std::unexpected(regel_unlesbar());
        if (!icaltime_is_null_time(regel.until)) {
            // UNTIL in UTC is compared in the master's wall-clock time, as the rule is walked.
            const bool war_utc = icaltime_is_utc(regel.until) != 0;
            // For a master at 09:00 in Berlin in winter, UNTIL=20270105T080000Z becomes 09:00
            // wall-clock time, so the occurrence of 5 January stays. Compared unconverted, 09:00
            // would lie after 08:00 and the last occurrence would be lost.
            const auto w = ical_als_wand(regel.until);
            regel.until = wand_als_ical(war_utc ? m.wand(w) : w, m.datum);
        }
        std::unique_ptr<icalrecur_iterator, IterLoescher> it(
            icalrecur_iterator_new(regel, wand_als_ical(wand_start, m.datum)));
        if (!it) return std::unexpected(regel_unlesbar());
        // Fixed before the loop, because `schritte_frei` shrinks inside it. The caller's budget is
        // passed by reference, so steps spent here are missing for later rules and series.
        // Reaching the limit ends the walk without an error.
        const std::size_t grenze = std::min(kRegelschritteJeSerie, schritte_frei);
        for (std::size_t schritt = 0; schritt < grenze; ++schritt, --schritte_frei) {
            const icaltimetype t = icalrecur_iterator_next(it.get());
            if (icaltime_is_null_time(t)) break;
            const auto beginn = m.zeitpunkt(ical_als_wand(t));
            // Only the far end of the window is cut here. Starts before the window stay in the
            // list, since a long occurrence or a THISANDFUTURE shift can still reach into it;
            // `aufloesen` filters them.
            if (beginn >= bis) break;
            aus.push_back({beginn, std::nullopt});
        }
    }
    for (const auto& p : props) {
        if (basisname(p.name) != "RDATE") continue;
        for (const auto& e : werte_teilen(p)) {
            const auto z = ical_zeitwert_lesen(e.wert, &zonen);
            // An RDATE value that cannot be read is left out and the rest of the series still
            // counts; EXDATE values are handled the same way below.
            if (!z) continue;
            Beginn b{z->ms, std::nullopt};
            if (e.periodenende) {
                // A P opens a duration, as in "PT1H", which is added to the instant. Anything else
                // is an end time, read with the parameters of the RDATE so that it counts in the
                // same TZID.
                if (e.periodenende->starts_with('P')) {
                    if (const auto d = ical_dauer_lesen(*e.periodenende)) b.ende = z->ms + *d;
                } else if (const auto ende = ical_zeitwert_lesen(
                               Property{p.name, p.params, *e.periodenende}, &zonen)) {
                    b.ende = ende->ms;
                }
            }
            aus.push_back(b);
        }
    }
    // Overridden starts are removed just like EXDATEs, because the override appears as a component
    // of its own. Matching goes by instant, so an EXDATE in UTC also cancels an occurrence of a
    // master with a TZID.
    std::vector<std::int64_t> weg = ueberschrieben;
    for (const auto& p : props) {
        if (basisname(p.name) != "EXDATE") continue;
        for (const auto& e : werte_teilen(p))
            if (const auto z = ical_zeitwert_lesen(e.wert, &zonen)) weg.push_back(z->ms);
    }
    std::sort(weg.begin(), weg.end());
    // Stable, so that of equal instants the one added first survives `unique`: DTSTART and rule
    // starts win over an RDATE, and a PERIOD's own end is then dropped with its entry. `unique`
    // only sees neighbours and needs this order.
    std::stable_sort(aus.begin(), aus.end(),
                     [](const Beginn& a, const Beginn& b) { return a.ms < b.ms; });
    aus.erase(std::unique(aus.begin(), aus.end(),
                          [](const Beginn& a, const Beginn& b) { return a.ms == b.ms; }),
              aus.end());
    std::erase_if(
        aus, [&](const Beginn& b) { return std::binary_search(weg.begin(), weg.end(), b.ms); });
    return aus;
}

// An override that holds from its occurrence on.
struct Ab {
    // The original start the override names; `beginn_ms` and `ende_ms` are the times it was moved
    // to. Their differences give the shift and the length for later occurrences.
    std::int64_t rid_ms;
    std::size_t komponente;
    std::int64_t beginn_ms, ende_ms;
};

// Components without a UID all share the empty key, so they are grouped together.
std::string uid_von(const Kalenderkomponente& k) {
    const Property* p = eigenschaft_finden(k.properties, "UID");
    return p && p->value ? *p->value : std::string();
}

const Property* rid_von(const Kalenderkomponente& k) {
    const Property* p = eigenschaft_finden(k.properties, "RECURRENCE-ID");
    return p && p->value ? p : nullptr;
}

// EXDATE alone does not make a series; a rule or an extra date with a value does.
bool hat_regel(const std::vector<Property>& props) {
    for (const auto& p : props)
        if ((basisname(p.name) == "RRULE" || basisname(p.name) == "RDATE") && p.value) return true;
    return false;
}

// `beginn_ms` is the original start, never the moved one. The wall-clock time is formatted as if
// it were UTC and, unless the master is UTC, loses its Z: 09:00 in Berlin becomes
// "20270105T090000" with the TZID beside it. An all-day start needs no conversion and gets
// VALUE=DATE.
core::BackendResult<Property> rid_bauen(const Masterzeit& m, std::int64_t beginn_ms) {
    const auto wand = m.datum ? beginn_ms : m.wand(beginn_ms);
    auto text = m.datum ? core::kompaktes_utc_datum(wand) : core::kompakte_utc_zeit(wand);
    if (!text) return std::unexpected(core::BackendError::other("Ungültiger Zeitpunkt."));
    if (!m.datum && !m.utc) text->pop_back();
    Property rid{"RECURRENCE-ID", std::nullopt, std::move(*text)};
    if (m.datum)
        rid.params = std::vector<Parameter>{{"VALUE", {"DATE"}}};
    else if (m.tzid)
        rid.params = std::vector<Parameter>{{"TZID", {*m.tzid}}};
    return rid;
}

}  // namespace

// Works from DTSTART alone, without the resource's VTIMEZONEs, so a TZID that only the resource
// itself defines gives the error for an unknown zone.
core::BackendResult<Property> rid_im_masterformat(const Property& dtstart, std::int64_t beginn_ms) {
    auto m = masterzeit(dtstart, nullptr);
    if (!m) return std::unexpected(m.error());
    return rid_bauen(*m, beginn_ms);
}

namespace {

// The occurrences in [von, bis); with `nur`, instead, the computed occurrence of a series whose
// original start is that instant, wherever it was moved to.
core::BackendResult<std::vector<Terminvorkommen>> aufloesen(const Kalenderbaum& kalender,
                                                            std::int64_t von, std::int64_t bis,
                                                            std::optional<std::int64_t> nur) {
    // Ends the rule walk just past the wanted start: that start is still below `bis`, the next one
    // is not. `von` plays no part in this mode.
    if (nur) bis = *nur + 1;
    const Eigenzonen zonen(kalender.timezones);
    // The instants the overrides of each UID stand for, and the overrides that hold for every
    // later occurrence too (RANGE=THISANDFUTURE, RFC 5545 section 3.8.4.4), by instant.
    std::map<std::string, std::vector<std::int64_t>> ueberschrieben;
    std::map<std::string, std::vector<Ab>> ab_hier;
    // A pass of its own before any series is expanded, because an override may stand ahead of its
    // master in the resource.
    for (std::size_t i = 0; i < kalender.events.size(); ++i) {
        const auto& k = kalender.events[i];
        const Property* rid = rid_von(k);
        if (rid == nullptr) continue;
        const auto z = ical_zeitwert_lesen(*rid, &zonen);
        if (!z) continue;
        ueberschrieben[uid_von(k)].push_back(z->ms);
        const auto* bereich = param_wert(*rid, "RANGE");
        if (bereich == nullptr || gross_ascii(*bereich) != "THISANDFUTURE") continue;
        auto t = termin_aus_ical(k.properties, {}, {}, {}, &zonen);
        if (t) ab_hier[uid_von(k)].push_back({z->ms, i, t->starts_at, t->ends_at});
    }
    for (auto& [uid, liste] : ab_hier)
        std::sort(liste.begin(), liste.end(),
                  [](const Ab& a, const Ab& b) { return a.rid_ms < b.rid_ms; });

    std::vector<Terminvorkommen> aus;
    std::size_t schritte_frei = kRegelschritteJeRessource;
    for (std::size_t i = 0; i < kalender.events.size() && aus.size() < kVorkommenJeRessource; ++i) {
        const auto& k = kalender.events[i];
        auto termin = termin_aus_ical(k.properties, {}, {}, {}, &zonen);
        // One unreadable event fails the whole call, unlike an unreadable RECURRENCE-ID in the
        // pass above, which is skipped.
        if (!termin) return std::unexpected(termin.error());
        if (const Property* rid = rid_von(k)) {
            // Overrides appear with their own times and their RECURRENCE-ID as written, even when
            // the resource holds no master for them.
            if (!nur && fenster_trifft(termin->starts_at, termin->ends_at, von, bis))
                aus.push_back({i, *rid, termin->starts_at, termin->ends_at});
            continue;
        }
        const auto ueber = ueberschrieben.find(uid_von(k));
        // A master without a rule but with overrides still goes through the expansion, so that its
        // single start disappears when an override stands for it instead of being shown twice.
        if (!hat_regel(k.properties) && ueber == ueberschrieben.end()) {
            if (!nur && fenster_trifft(termin->starts_at, termin->ends_at, von, bis))
                aus.push_back({i, std::nullopt, termin->starts_at, termin->ends_at});
            continue;
        }

        const Property* dtstart = eigenschaft_genau(k.properties, "DTSTART");
        auto m = masterzeit(*dtstart, &zonen);
        if (!m) return std::unexpected(m.error());
        const auto wand_start = Masterzeit::wand_lesen(*dtstart);
        if (!wand_start)
            return std::unexpected(core::BackendError::protocol("Ungültiger Kalenderzeitpunkt."));
        // The length in the master's wall-clock time when its end counts time the same way (an
        // hour-long meeting stays an hour across a clock change), else the exact one.
        std::optional<std::int64_t> nominal;
        if (const Property* dtend = eigenschaft_genau(k.properties, "DTEND")) {
            const std::string_view v = dtend->value ? std::string_view(*dtend->value) : "";
            const auto* tzid = param_wert(*dtend, "TZID");
            // The wall-clock difference means something only if both ends share a form: both
            // dates, both UTC, or the same TZID or none on both. With the start in one zone and
            // the end in another, `nominal` stays empty and the exact length is used.
            const bool gleich = m->datum ? v.size() == 8
                                : m->utc
                                    ? v.ends_with('Z')
                                    : !v.ends_with('Z') && (tzid ? m->tzid == *tzid : !m->tzid);
            if (const auto w = Masterzeit::wand_lesen(*dtend); gleich && w)
                nominal = *w - *wand_start;
        } else if (const Property* d = eigenschaft_finden(k.properties, "DURATION");
                   d && d->value) {
            if (const auto ms = ical_dauer_lesen(*d->value)) nominal = *ms;
        } else {
            // With neither DTEND nor DURATION, an all-day event lasts one day and a timed one has
            // no length.
            nominal = m->datum ? kTagMs : 0;
        }
        const auto exakt = termin->ends_at - termin->starts_at;

        static const std::vector<Ab> keine_ab;
        const auto ab = ab_hier.find(uid_von(k));
        const auto& bereiche = ab == ab_hier.end() ? keine_ab : ab->second;
        static const std::vector<std::int64_t> keine;
        auto starts =
            beginne(k.properties, *m, *wand_start, bis,
                    ueber == ueberschrieben.end() ? keine : ueber->second, schritte_frei, zonen);
        if (!starts) return std::unexpected(starts.error());
        std::size_t gezeigt = 0;
        for (const auto& b : *starts) {
            if (nur && b.ms != *nur) continue;
            std::size_t komponente = i;
            auto beginn = b.ms;
            // A PERIOD's own end goes first, then the wall-clock length, then the exact one. With
            // 22:00 to 06:00 in Berlin, the occurrence of 27 March 2027 still ends at 06:00,
            // although only seven hours pass that night.
            auto ende = b.ende    ? *b.ende
                        : nominal ? m->zeitpunkt(m->wand(b.ms) + *nominal)
                                  : b.ms + exakt;
            // The latest THISANDFUTURE override before it moves it by its own shift in the
            // master's wall-clock time, gives it its length and its properties.
            const auto naechste =
                std::upper_bound(bereiche.begin(), bereiche.end(), b.ms,
                                 [](std::int64_t ms, const Ab& a) { return ms <= a.rid_ms; });
            if (naechste != bereiche.begin()) {
                const Ab& a = *std::prev(naechste);
                komponente = a.komponente;
                // An override that moved 09:00 to 11:00 gives a shift of two hours, so a later
                // 09:00 also becomes 11:00. The end is then counted from the moved start and
                // replaces the one computed above, a PERIOD's included.
                beginn = m->zeitpunkt(m->wand(b.ms) + (m->wand(a.beginn_ms) - m->wand(a.rid_ms)));
                ende = m->zeitpunkt(m->wand(beginn) + (m->wand(a.ende_ms) - m->wand(a.beginn_ms)));
            }
            // Tested after the shift, because an occurrence may have been moved into the window or
            // out of it.
            if (!nur && !fenster_trifft(beginn, ende, von, bis)) continue;
            auto rid = rid_bauen(*m, b.ms);
            if (!rid) return std::unexpected(rid.error());
            aus.push_back({komponente, std::move(*rid), beginn, ende});
            // Only occurrences that are kept count towards the series limit. The break leaves this
            // series; the condition of the outer loop stops the rest once the resource limit is
            // reached.
            if (++gezeigt == kVorkommenJeSerie || aus.size() == kVorkommenJeRessource) break;
        }
    }
    return aus;
}

}  // namespace

core::BackendResult<std::vector<Terminvorkommen>> vorkommen_aufloesen(const Kalenderbaum& kalender,
                                                                      std::int64_t von_ms,
                                                                      std::int64_t bis_ms) {
    return aufloesen(kalender, von_ms, bis_ms, std::nullopt);
}

core::BackendResult<std::optional<Terminvorkommen>> vorkommen_finden(const Kalenderbaum& kalender,
                                                                     const Property& rid) {
    const Eigenzonen zonen(kalender.timezones);
    const auto z = ical_zeitwert_lesen(rid, &zonen);
    // A RECURRENCE-ID that cannot be read names no occurrence: the result is empty, not an error.
    // Errors come only from the expansion.
    if (!z) return std::optional<Terminvorkommen>();
    // The two zeros are placeholders, as a search by original start does not use the window. If
    // several series share that start, the first in component order is returned.
    auto alle = aufloesen(kalender, 0, 0, z->ms);
    if (!alle) return std::unexpected(alle.error());
    if (alle->empty()) return std::optional<Terminvorkommen>();
    return std::optional<Terminvorkommen>(std::move(alle->front()));
}

}  // namespace kelvo::formats
