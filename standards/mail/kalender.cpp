// Events of a standard account over CalDAV: one REPORT per calendar for a window, GET for one
// event, and every write conditional on the id's ETag or on the resource not existing yet.

#include <fmt/format.h>

#include "core/zeit.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/adressen.hpp"
#include "standards/dav/multistatus.hpp"
#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/ical_schreiben.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/dav_schritte.hpp"

namespace kelvo::mail {

using core::BackendError;
using core::BackendResult;

namespace {

constexpr std::string_view kKalendertyp = "text/calendar; charset=utf-8";

BackendError nicht_eingerichtet() {
    return BackendError::unsupported("CalDAV ist nicht eingerichtet.");
}

const formats::Property* erste(const std::vector<formats::Property>& liste, std::string_view name) {
    for (const auto& p : liste)
        if (formats::basisname(p.name) == name) return &p;
    return nullptr;
}

// The events of one resource of a REPORT answer; an error becomes the resource's warning.
BackendResult<std::vector<core::CalendarEvent>> antwort_lesen(const dav::DavTeil& teil,
                                                               const dav::DavZugang& zugang,
                                                               const dav::DavSammlung& kalender,
                                                               const dav::MultistatusEintrag& e,
                                                               std::int64_t start, std::int64_t ende) {
    auto adresse = dav::dav_verweis_aufloesen(zugang, kalender.url, e.href);
    if (!adresse) return std::unexpected(adresse.error());
    if (auto r = dav::dav_gleicher_ursprung(zugang, *adresse, kalender.url); !r)
        return std::unexpected(r.error());
    if (!e.etag || !dav::ist_starke_etag(*e.etag)) return std::unexpected(dav::keine_starke_etag());
    if (!e.daten) return std::unexpected(BackendError::protocol("CalDAV lieferte keine Termindaten."));
    auto baum = formats::ical_kalender_lesen(*e.daten);
    if (!baum) return std::unexpected(baum.error());

    std::vector<core::CalendarEvent> termine;
    for (const auto& k : baum->events) {
        if (const auto* status = erste(k.properties, "STATUS"); status && status->value == "CANCELLED")
            continue;
        if (const auto* regel = erste(k.properties, "RRULE"); regel && regel->value)
            return std::unexpected(BackendError::unsupported(
                "Der Kalenderdienst hat die angeforderten Serienvorkommen nicht aufgelöst."));
        std::optional<formats::Property> rid;
        for (const auto& p : k.properties)
            if (p.name == "RECURRENCE-ID") {
                rid = p;
                break;
            }
        dav::Kennung kennung{adresse->text(), *e.etag, rid};
        auto termin = formats::termin_aus_ical(k.properties, teil.konto, kalender.url.text(),
                                               dav::dav_kennung_als_text(kennung));
        if (!termin) return std::unexpected(termin.error());
        if (rid) {
            kennung.rid.reset();
            termin->extensions["dav.serientermin"] = dav::dav_kennung_als_text(kennung);
        }
        const bool im_fenster = termin->starts_at < ende &&
                                (termin->ends_at > start || termin->starts_at >= start);
        if (im_fenster) termine.push_back(std::move(*termin));
    }
    return termine;
}

// The series master or single event (no rid), or the occurrence whose RECURRENCE-ID names the
// same time.
const formats::Kalenderkomponente* komponente_waehlen(const formats::Kalenderbaum& baum,
                                                      const std::optional<formats::Property>& rid) {
    for (const auto& k : baum.events) {
        if (rid) {
            for (const auto& p : k.properties)
                if (p.name == "RECURRENCE-ID" && formats::ical_zeitwert_gleich(p, *rid)) return &k;
        } else {
            const auto* eigenes = erste(k.properties, "RECURRENCE-ID");
            if (eigenes == nullptr || !eigenes->value) return &k;
        }
    }
    return nullptr;
}

}  // namespace

BackendResult<std::string> caldav_zeittext(std::int64_t ms) {
    auto text = core::kompakte_utc_zeit(ms);
    if (!text) return std::unexpected(BackendError::other("Ungültiges Kalenderdatum."));
    return std::move(*text);
}

std::string caldav_abfrage(std::string_view start, std::string_view ende) {
    return fmt::format(
        "<c:calendar-query {}><d:prop><d:getetag/><c:calendar-data><c:expand start=\"{}\" end=\"{}\"/>"
        "</c:calendar-data></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter "
        "name=\"VEVENT\"><c:time-range start=\"{}\" end=\"{}\"/></c:comp-filter></c:comp-filter>"
        "</c:filter></c:calendar-query>",
        dav::kDavNamensraeume, start, ende, start, ende);
}

BackendResult<core::KalenderAuszug> ImapAdapter::list_events(std::int64_t start_ms,
                                                             std::int64_t end_ms) {
    if (!dav_.caldav) return core::KalenderAuszug{};
    if (end_ms <= start_ms) return std::unexpected(BackendError::other("Ungültiges Kalenderzeitfenster."));
    auto von = caldav_zeittext(start_ms);
    if (!von) return std::unexpected(von.error());
    auto bis = caldav_zeittext(end_ms);
    if (!bis) return std::unexpected(bis.error());
    const std::string abfrage = caldav_abfrage(*von, *bis);
    const auto& zugang = *dav_.caldav;
    auto kalender = dav::dav_erkennung(zugang);
    if (!kalender) return std::unexpected(kalender.error());

    core::KalenderAuszug auszug;
    for (const auto& k : *kalender) {
        auto antwort = dav::dav_anfrage_ausfuehren(
            dav::DavAnfrage{k.url, zugang, "REPORT", abfrage, "application/xml", "1", std::nullopt, false});
        if (!antwort) return std::unexpected(antwort.error());
        auto eintraege = dav::dav_multistatus_lesen(antwort->text, dav::DavArt::kalender);
        if (!eintraege) return std::unexpected(eintraege.error());
        for (const auto& e : *eintraege) {
            auto termine = antwort_lesen(dav_, zugang, k, e, start_ms, end_ms);
            if (!termine) {
                auszug.fehler.push_back(fmt::format("Kalender {}: {}", k.name, termine.error().text()));
                continue;
            }
            for (auto& t : *termine) auszug.events.push_back(std::move(t));
        }
    }
    return auszug;
}

BackendResult<std::optional<core::CalendarEvent>> ImapAdapter::get_event(std::string_view event_id) {
    if (!dav_.caldav) return std::unexpected(nicht_eingerichtet());
    const auto& zugang = *dav_.caldav;
    auto e = dav_schritte::eintrag_pruefen(zugang, event_id);
    if (!e) return std::unexpected(e.error());
    auto antwort = dav::dav_ressource_holen(zugang, e->adresse);
    if (!antwort && antwort.error().kind == BackendError::Kind::NotFound) return std::nullopt;
    if (!antwort) return std::unexpected(antwort.error());
    auto baum = formats::ical_kalender_lesen(antwort->text);
    if (!baum) return std::unexpected(baum.error());
    const auto* komponente = komponente_waehlen(*baum, e->kennung.rid);
    if (komponente == nullptr) return std::nullopt;
    if (!antwort->etag || !dav::ist_starke_etag(*antwort->etag))
        return std::unexpected(dav::keine_starke_etag());
    auto sammlung = core::Url::lesen(".", e->adresse);
    if (!sammlung) return std::unexpected(BackendError::other("Ungültige DAV-Adresse."));
    const dav::Kennung neu{e->adresse.text(), *antwort->etag, e->kennung.rid};
    auto termin = formats::termin_aus_ical(komponente->properties, dav_.konto, sammlung->text(),
                                           dav::dav_kennung_als_text(neu));
    if (!termin) return std::unexpected(termin.error());
    termin->extensions["dav.raw"] = std::move(antwort->text);
    return std::optional<core::CalendarEvent>(std::move(*termin));
}

BackendResult<std::string> ImapAdapter::save_event(const core::CalendarEvent& event) {
    if (!dav_.caldav) return std::unexpected(nicht_eingerichtet());
    if (event.id.empty())
        return dav_schritte::anlegen(*dav_.caldav, event.collection, ".ics", kKalendertyp, [&] {
            return formats::termin_als_ical(event, std::nullopt, std::nullopt, false);
        });
    // The event's collection plays no part here: saving never moves an event.
    return dav_schritte::aendern(*dav_.caldav, event.id, kKalendertyp,
                                 [&](const std::string& gespeichert, const dav::Kennung& k) {
                                     return formats::termin_als_ical(event, gespeichert, k.rid, false);
                                 });
}

BackendResult<void> ImapAdapter::delete_event(std::string_view event_id) {
    if (!dav_.caldav) return std::unexpected(nicht_eingerichtet());
    const auto& zugang = *dav_.caldav;
    auto e = dav_schritte::eintrag_pruefen(zugang, event_id);
    if (!e) return std::unexpected(e.error());
    if (!e->kennung.rid) return dav::dav_eintrag_loeschen(zugang, e->adresse, e->kennung, "text/calendar");

    // One occurrence: the series stays, the occurrence goes by an EXDATE on the master.
    auto neu = dav_schritte::aendern(
        zugang, *e, kKalendertyp,
        [&](const std::string& gespeichert, const dav::Kennung& k) -> BackendResult<std::string> {
            auto baum = formats::ical_kalender_lesen(gespeichert);
            if (!baum) return std::unexpected(baum.error());
            auto erste_komponente =
                dav::termin_oder_nicht_gefunden(baum->events.empty() ? nullptr : &baum->events.front());
            if (!erste_komponente) return std::unexpected(erste_komponente.error());
            auto termin = formats::termin_aus_ical((*erste_komponente)->properties, dav_.konto, {},
                                                   std::string(event_id));
            if (!termin) return std::unexpected(termin.error());
            return formats::termin_als_ical(*termin, gespeichert, k.rid, true);
        });
    if (!neu) return std::unexpected(neu.error());
    return {};
}

}  // namespace kelvo::mail
