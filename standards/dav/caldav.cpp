/*
 * Reads, saves and deletes events on a CalDAV server. Loading a window sends two REPORT queries
 * per calendar, merges the answered resources by href, parses each one and expands its series
 * here, so one resource can yield many events. An event's id is a Kennung as text, made of the
 * resource's address, its ETag and, for an occurrence, its RECURRENCE-ID. Later calls take that id
 * apart again: the address says what to fetch, the ETag guards the write, and the RECURRENCE-ID
 * picks the occurrence. When loading, a failing calendar or resource becomes a warning as long as
 * the rest can be shown.
 */
#include "standards/dav/caldav.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/serienbezug.hpp"
#include "core/zeit/zeit.hpp"
#include "standards/dav/adressen.hpp"
#include "standards/dav/aenderung.hpp"
#include "standards/dav/anfrage.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/dav/multistatus.hpp"
#include "standards/formats/eigenzonen.hpp"
#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/ical_schreiben.hpp"
#include "standards/formats/serie.hpp"

namespace kelvo::dav {

using core::BackendError;
using core::BackendResult;

namespace {

constexpr std::string_view kKalendertyp = "text/calendar; charset=utf-8";

// Finds the first property by its basisname, or null. The pointer leads into `liste` and must not
// outlive it.
const formats::Property* erste(const std::vector<formats::Property>& liste, std::string_view name) {
    for (const auto& p : liste)
        if (formats::basisname(p.name) == name) return &p;
    return nullptr;
}

// The events of those occurrences of one resource, under the ids of its address and ETag.
BackendResult<std::vector<core::CalendarEvent>> termine_bauen(
    std::string_view konto, const core::Url& kalender, const Kennung& ressource,
    const formats::Kalenderbaum& baum, const std::vector<formats::Terminvorkommen>& vorkommen) {
    // Built once per resource, since all its events share the time zones defined in it.
    const formats::Eigenzonen zonen(baum.timezones);
    std::vector<core::CalendarEvent> termine;
    // The occurrences of one series share the event built from their master.
    std::optional<core::CalendarEvent> vorlage;
    std::size_t vorlage_von = 0;
    for (const auto& v : vorkommen) {
        const auto& props = baum.events[v.komponente].properties;
        // The status is that of the component the occurrence comes from. A cancelled master drops
        // the occurrences built from it, while one with a component of its own is judged by its
        // own status.
        if (const auto* status = erste(props, "STATUS"); status && status->value == "CANCELLED")
            continue;
        // Only the latest component's event is kept. Occurrences from components 0, 0, 1, 0 are
        // parsed three times, which costs time but gives the same events.
        if (!vorlage || vorlage_von != v.komponente) {
            auto t =
                formats::termin_aus_ical(props, std::string(konto), kalender.text(), {}, &zonen);
            if (!t) return std::unexpected(t.error());
            vorlage = std::move(*t);
            vorlage_von = v.komponente;
        }
        Kennung kennung{ressource.href, ressource.etag, v.rid};
        core::CalendarEvent termin = *vorlage;
        termin.id = dav_kennung_als_text(kennung);
        // The copied event still has the master's times and rule. The expansion's times replace
        // them, and the rule goes so that a single occurrence does not look like a series itself.
        if (v.rid) {
            termin.starts_at = v.beginn_ms;
            termin.ends_at = v.ende_ms;
            termin.recurrence.reset();
            termin.extensions["dav.rid"] = core::json::to_json(*v.rid);
            // The order matters: the occurrence's own id was made above with the RECURRENCE-ID.
            // Without it, the same Kennung names the whole series, and that id links the
            // occurrence to it.
            kennung.rid.reset();
            core::serie_setzen(termin, core::Serienquelle::dav, dav_kennung_als_text(kennung));
        }
        termine.push_back(std::move(termin));
    }
    return termine;
}

// The UID of the resource's first event; its events alone are the resource's (RFC 4791 4.1:
// one UID per resource). Whether another UID was left out goes to `weitere`.
void nur_erste_uid(const formats::Kalenderbaum& baum,
                   std::vector<formats::Terminvorkommen>& vorkommen, bool& weitere) {
    // An event without a UID gives an empty optional, so two events that both lack one count as
    // belonging together.
    const auto uid = [&](std::size_t i) -> std::optional<std::string> {
        const auto* p = erste(baum.events[i].properties, "UID");
        return p ? p->value : std::nullopt;
    };
    if (baum.events.empty()) return;
    const auto erste_uid = uid(0);
    const auto fremd = [&](const formats::Terminvorkommen& v) {
        return uid(v.komponente) != erste_uid;
    };
    // This looks at all events, not just the occurrences in the window, so the warning does not
    // depend on the time range. With UIDs a, a, b the flag is set and the occurrences of b are
    // removed. The flag is never cleared here; that is up to the caller.
    for (std::size_t i = 1; i < baum.events.size(); ++i) weitere = weitere || uid(i) != erste_uid;
    std::erase_if(vorkommen, fremd);
}

// The events of one resource of a REPORT answer; an error becomes the resource's warning.
BackendResult<std::vector<core::CalendarEvent>> antwort_lesen(
    std::string_view konto, const core::Url& kalender, const core::Url& adresse,
    const MultistatusEintrag& e, std::int64_t start, std::int64_t ende, bool& weitere_uid) {
    // Checked first because every id built below carries this ETag, and a later write sends it as
    // If-Match, which needs a strong one.
    if (!e.etag || !ist_starke_etag(*e.etag)) return std::unexpected(keine_starke_etag());
    if (!e.daten)
        return std::unexpected(BackendError::protocol("CalDAV lieferte keine Termindaten."));
    auto baum = formats::ical_kalender_lesen(*e.daten);
    if (!baum) return std::unexpected(baum.error());

    // Series are expanded here: the servers' own expansion is wrong on Radicale, Xandikos
    // and Cyrus alike.
    auto vorkommen = formats::vorkommen_aufloesen(*baum, start, ende);
    if (!vorkommen) return std::unexpected(vorkommen.error());
    nur_erste_uid(*baum, *vorkommen, weitere_uid);
    // The Kennung starts without a RECURRENCE-ID; termine_bauen fills it in for each occurrence.
    return termine_bauen(konto, kalender, Kennung{adresse.text(), *e.etag, std::nullopt}, *baum,
                         *vorkommen);
}

// The series master or single event (no rid), or the occurrence whose RECURRENCE-ID names the
// same time.
const formats::Kalenderkomponente* komponente_waehlen(const formats::Kalenderbaum& baum,
                                                      const std::optional<formats::Property>& rid) {
    // A null result with `rid` set does not mean the occurrence is gone: ordinary occurrences of a
    // series have no component of their own. The pointer leads into `baum`.
    for (const auto& k : baum.events) {
        if (rid) {
            for (const auto& p : k.properties)
                if (p.name == "RECURRENCE-ID" && formats::ical_zeitwert_gleich(p, *rid)) return &k;
        } else {
            const auto* eigenes = erste(k.properties, "RECURRENCE-ID");
            // A RECURRENCE-ID without a value is treated like a missing one.
            if (eigenes == nullptr || !eigenes->value) return &k;
        }
    }
    return nullptr;
}

// The resource's file name for a warning: the last part of its path.
std::string_view ressourcenname(std::string_view href) {
    while (href.ends_with('/')) href.remove_suffix(1);
    // "/kal/a.ics" gives "a.ics", and so does "/kal/a.ics/" after the loop above; a text without a
    // slash is returned whole.
    const auto schraeg = href.rfind('/');
    return schraeg == std::string_view::npos ? href : href.substr(schraeg + 1);
}

// A write refused for the ETag, worded for an event.
core::BackendError terminfehler(core::BackendError e) {
    // The conflict has no error kind of its own, so it is recognised by kind and message together.
    // Other errors pass through unchanged.
    const auto geaendert = dav_geaendert();
    if (e.kind == geaendert.kind && e.message == geaendert.message)
        return caldav_termin_geaendert();
    return e;
}

}  // namespace

core::BackendError caldav_termin_geaendert() {
    return BackendError::other(
        "Dieser Termin wurde inzwischen anderswo geändert. Bitte neu synchronisieren und die "
        "Änderung erneut prüfen.");
}

// Gives the form a CalDAV time range takes, UTC without separators, as in 20270111T080000Z. A time
// that cannot be written that way is an error.
BackendResult<std::string> caldav_zeittext(std::int64_t ms) {
    auto text = core::kompakte_utc_zeit(ms);
    if (!text) return std::unexpected(BackendError::other("Ungültiges Kalenderdatum."));
    return std::move(*text);
}

// The times go into the XML unescaped, so they must come from caldav_zeittext. The request for
// calendar-data asks for no expansion, so a match brings the whole resource, with the master and
// its changed occurrences.
std::string caldav_abfrage(std::string_view start, std::string_view ende) {
    return fmt::format(
        "<c:calendar-query {}><d:prop><d:getetag/><c:calendar-data/></d:prop><c:filter>"
        "<c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"><c:time-range "
        "start=\"{}\" end=\"{}\"/></c:comp-filter></c:comp-filter>"
        "</c:filter></c:calendar-query>",
        kDavNamensraeume, start, ende);
}

// A prop-filter without content matches wherever the property exists, so this finds every event
// with an RRULE, whatever its time.
std::string caldav_serienabfrage() {
    return fmt::format(
        "<c:calendar-query {}><d:prop><d:getetag/><c:calendar-data/></d:prop><c:filter>"
        "<c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"><c:prop-filter "
        "name=\"RRULE\"/>"
        "</c:comp-filter></c:comp-filter></c:filter></c:calendar-query>",
        kDavNamensraeume);
}

BackendResult<core::KalenderAuszug> caldav_termine_laden(const DavZugang& zugang,
                                                         std::string_view konto, std::int64_t start,
                                                         std::int64_t ende) {
    // An empty window, with end equal to start, is refused as well.
    if (ende <= start)
        return std::unexpected(BackendError::other("Ungültiges Kalenderzeitfenster."));
    auto von = caldav_zeittext(start);
    if (!von) return std::unexpected(von.error());
    auto bis = caldav_zeittext(ende);
    if (!bis) return std::unexpected(bis.error());
    // Xandikos's time range misses series begun before the window, so every series comes
    // too; each resource is read once.
    const std::string abfragen[] = {caldav_abfrage(*von, *bis), caldav_serienabfrage()};
    // Only now does the network come in: an invalid window has already failed above.
    auto kalender = dav_erkennung(zugang);
    if (!kalender) return std::unexpected(kalender.error());

    core::KalenderAuszug auszug;
    std::optional<BackendError> erster_abfragefehler;
    for (const auto& k : *kalender) {
        auszug.kalender.push_back(k.name);
        std::vector<MultistatusEintrag> eintraege;
        std::optional<BackendError> abfragefehler;
        for (const auto& abfrage : abfragen) {
            auto antwort = dav_anfrage_ausfuehren(DavAnfrage{
                k.url, zugang, "REPORT", abfrage, "application/xml", "1", std::nullopt, false});
            // A BackendResult must hold something, so it starts as a failure. The empty error is a
            // placeholder that the next line replaces once there is an answer.
            BackendResult<std::vector<MultistatusEintrag>> gelesen =
                std::unexpected(antwort ? BackendError{} : antwort.error());
            if (antwort) gelesen = dav_multistatus_lesen(antwort->text, DavArt::kalender);
            if (!gelesen) {
                abfragefehler = std::move(gelesen.error());
                // One failed query gives up the whole calendar. Half a result would look complete
                // and hide the events that only the other query finds.
                break;
            }
            for (auto& e : *gelesen) {
                // A series with an occurrence in the window matches both queries. The first copy
                // stays and the second is dropped, otherwise its events would appear twice. The
                // hrefs are compared as the server wrote them.
                const bool schon = std::ranges::any_of(
                    eintraege, [&](const MultistatusEintrag& x) { return x.href == e.href; });
                if (!schon) eintraege.push_back(std::move(e));
            }
        }
        // A calendar that cannot be queried keeps its stored events; the others go on.
        if (abfragefehler) {
            auszug.fehler.push_back(fmt::format("Kalender {}: {}", k.name, abfragefehler->text()));
            // Names the calendar by its address, so the caller can tell which stored events were
            // not refreshed.
            auszug.ungelesen.push_back(k.url.text());
            if (!erster_abfragefehler) erster_abfragefehler = std::move(*abfragefehler);
            continue;
        }
        bool weitere_uid = false;
        for (const auto& e : eintraege) {
            // Servers may answer with relative hrefs, so they are resolved against the calendar's
            // address.
            auto adresse = dav_verweis_aufloesen(zugang, k.url, e.href);
            BackendResult<std::vector<core::CalendarEvent>> termine =
                std::unexpected(adresse ? BackendError{} : adresse.error());
            if (adresse) {
                // An address that resolves still has to pass the check against the calendar's own
                // origin before an id is built from it.
                if (auto r = dav_gleicher_ursprung(zugang, *adresse, k.url); !r)
                    termine = std::unexpected(r.error());
                else
                    termine = antwort_lesen(konto, k.url, *adresse, e, start, ende, weitere_uid);
            }
            // Shown as far as it goes, and named once.
            if (weitere_uid) {
                auszug.fehler.push_back(fmt::format(
                    "Kalender {}, {}: Die Ressource enthält Termine mit verschiedenen UIDs; "
                    "gezeigt wird nur der erste.",
                    k.name, ressourcenname(e.href)));
                // Reset for each resource, otherwise one mixed resource would bring the same
                // warning on all that follow.
                weitere_uid = false;
            }
            if (!termine) {
                // What a resource holds is no answer of the provider's: its own text alone.
                const auto& f = termine.error();
                auszug.fehler.push_back(
                    fmt::format("Kalender {}, {}: {}", k.name, ressourcenname(e.href),
                                f.kind == BackendError::Kind::Protocol ? f.message : f.text()));
                // The raw href stands in when it could not be resolved to an address.
                auszug.ungelesen.push_back(adresse ? adresse->text() : e.href);
                continue;
            }
            for (auto& t : *termine) auszug.events.push_back(std::move(t));
        }
    }
    // Not one calendar answered: the server's failure, not a calendar's.
    if (erster_abfragefehler && auszug.ungelesen.size() == kalender->size() &&
        auszug.events.empty())
        return std::unexpected(std::move(*erster_abfragefehler));
    // This is also reached when the account has no calendars: no query failed, so the empty
    // excerpt is a success.
    return auszug;
}

// Drops ETag and RECURRENCE-ID, so all occurrences of one resource give the same text. An id that
// is no Kennung is returned as it is.
std::string caldav_ressource(std::string_view id) {
    auto kennung = dav_kennung_lesen(id);
    return kennung ? std::move(kennung->href) : std::string(id);
}

// Drops only the ETag, so the text stays the same when the resource changes, yet still tells the
// occurrences of a series apart.
std::string caldav_vorkommen(std::string_view id) {
    auto kennung = dav_kennung_lesen(id);
    if (!kennung) return std::string(id);
    kennung->etag.clear();
    return dav_kennung_als_text(*kennung);
}

BackendResult<std::vector<core::CalendarEvent>> caldav_ressource_laden(const DavZugang& zugang,
                                                                       std::string_view konto,
                                                                       std::string_view id,
                                                                       std::int64_t start,
                                                                       std::int64_t ende) {
    auto e = dav_eintrag_pruefen(zugang, id);
    if (!e) return std::unexpected(e.error());
    auto antwort = dav_ressource_holen(zugang, e->adresse);
    // A deleted resource is an ordinary outcome: it has no events any more, so the list is empty
    // and not an error.
    if (!antwort && antwort.error().kind == BackendError::Kind::NotFound)
        return std::vector<core::CalendarEvent>{};
    if (!antwort) return std::unexpected(antwort.error());
    // "." resolves to the folder of the resource: /kal/a.ics gives /kal/.
    auto kalender = core::Url::lesen(".", e->adresse);
    if (!kalender) return std::unexpected(BackendError::other("Ungültige DAV-Adresse."));
    // Put into the shape of a REPORT entry so that antwort_lesen applies the same checks and
    // expansion as the full listing.
    MultistatusEintrag eintrag;
    eintrag.href = e->adresse.text();
    eintrag.etag = std::move(antwort->etag);
    eintrag.daten = std::move(antwort->text);
    // antwort_lesen needs the flag, but this result is a plain list of events and has no place for
    // a warning.
    bool weitere_uid = false;
    return antwort_lesen(konto, *kalender, e->adresse, eintrag, start, ende, weitere_uid);
}

// Has three outcomes: an error, an empty optional when the event no longer exists, and the event
// with its id renewed.
BackendResult<std::optional<core::CalendarEvent>> caldav_termin_holen(const DavZugang& zugang,
                                                                      std::string_view konto,
                                                                      std::string_view id) {
    auto e = dav_eintrag_pruefen(zugang, id);
    if (!e) return std::unexpected(e.error());
    auto antwort = dav_ressource_holen(zugang, e->adresse);
    if (!antwort && antwort.error().kind == BackendError::Kind::NotFound) return std::nullopt;
    if (!antwort) return std::unexpected(antwort.error());
    auto baum = formats::ical_kalender_lesen(antwort->text);
    if (!baum) return std::unexpected(baum.error());
    if (!antwort->etag || !ist_starke_etag(*antwort->etag))
        return std::unexpected(keine_starke_etag());
    auto sammlung = core::Url::lesen(".", e->adresse);
    if (!sammlung) return std::unexpected(BackendError::other("Ungültige DAV-Adresse."));
    // Takes the ETag just received, not the one in the given id. After a change elsewhere, the
    // event returned here can therefore be edited and saved again.
    const Kennung neu{e->adresse.text(), *antwort->etag, e->kennung.rid};
    const auto* komponente = komponente_waehlen(*baum, e->kennung.rid);
    if (komponente == nullptr && e->kennung.rid) {
        // An ordinary occurrence of a series has no component of its own: it is the one the
        // expansion names by that RECURRENCE-ID, as the listing showed it.
        auto v = formats::vorkommen_finden(*baum, *e->kennung.rid);
        if (!v) return std::unexpected(v.error());
        // The series no longer has an occurrence at that time, for example after its rule was
        // changed.
        if (!*v) return std::nullopt;
        // The RECURRENCE-ID is left out of the Kennung because termine_bauen adds it from the
        // occurrence. It also sets the times and the link to the series, as in the listing.
        auto termine = termine_bauen(konto, *sammlung, Kennung{neu.href, neu.etag, std::nullopt},
                                     *baum, {**v});
        if (!termine) return std::unexpected(termine.error());
        // termine_bauen leaves out cancelled occurrences, so the list can be empty without an
        // error.
        if (termine->empty()) return std::nullopt;
        // Keeps the text of the whole resource, not just this occurrence. The text is moved away,
        // so nothing may read it from the answer afterwards.
        termine->front().extensions["dav.raw"] = std::move(antwort->text);
        return std::optional<core::CalendarEvent>(std::move(termine->front()));
    }
    if (komponente == nullptr) return std::nullopt;
    const formats::Eigenzonen zonen(baum->timezones);
    auto termin = formats::termin_aus_ical(komponente->properties, std::string(konto),
                                           sammlung->text(), dav_kennung_als_text(neu), &zonen);
    if (!termin) return std::unexpected(termin.error());
    termin->extensions["dav.raw"] = std::move(antwort->text);
    return std::optional<core::CalendarEvent>(std::move(*termin));
}

BackendResult<std::string> caldav_termin_speichern(const DavZugang& zugang,
                                                   const core::CalendarEvent& termin) {
    // An empty id marks an event the server does not know yet. It becomes a new resource in the
    // event's collection, with no stored text to start from.
    if (termin.id.empty())
        return dav_eintrag_anlegen(zugang, termin.collection, ".ics", kKalendertyp, [&] {
            return formats::termin_als_ical(termin, std::nullopt, std::nullopt, false);
        });
    // The event's collection plays no part here: saving never moves an event.
    auto id = dav_eintrag_aendern(
        zugang, termin.id, kKalendertyp, [&](const std::string& gespeichert, const Kennung& k) {
            return formats::termin_als_ical(termin, gespeichert, k.rid, false);
        });
    // Only the change of an existing event has its conflict reworded; errors of a creation are
    // returned as they come.
    if (!id) return std::unexpected(terminfehler(std::move(id.error())));
    return id;
}

BackendResult<void> caldav_termin_loeschen(const DavZugang& zugang, std::string_view konto,
                                           std::string_view id) {
    auto e = dav_eintrag_pruefen(zugang, id);
    if (!e) return std::unexpected(e.error());
    // An id without a RECURRENCE-ID stands for the whole resource, so a series goes together with
    // all its occurrences.
    if (!e->kennung.rid) {
        auto r = dav_eintrag_loeschen(zugang, e->adresse, e->kennung, "text/calendar");
        if (!r) return std::unexpected(terminfehler(std::move(r.error())));
        return {};
    }

    // One occurrence: the series stays, the occurrence goes by an EXDATE on the master.
    auto neu = dav_eintrag_aendern(
        zugang, *e, kKalendertyp,
        [&](const std::string& gespeichert, const Kennung& k) -> BackendResult<std::string> {
            auto baum = formats::ical_kalender_lesen(gespeichert);
            if (!baum) return std::unexpected(baum.error());
            // A stored resource without any event ends in an error instead of reading the front of
            // an empty list.
            auto erste_komponente =
                termin_oder_nicht_gefunden(baum->events.empty() ? nullptr : &baum->events.front());
            if (!erste_komponente) return std::unexpected(erste_komponente.error());
            // The resource's first event serves as the basis for writing; which occurrence goes is
            // decided by the RECURRENCE-ID alone.
            auto termin = formats::termin_aus_ical((*erste_komponente)->properties,
                                                   std::string(konto), {}, std::string(id));
            if (!termin) return std::unexpected(termin.error());
            // The same call as in saving, but the last argument is true, which turns it from
            // changing the occurrence into removing it.
            return formats::termin_als_ical(*termin, gespeichert, k.rid, true);
        });
    if (!neu) return std::unexpected(terminfehler(std::move(neu.error())));
    // The new id is dropped, since it would name the occurrence just removed.
    return {};
}

}  // namespace kelvo::dav
