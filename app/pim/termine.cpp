/*
 * Saves, deletes and fetches calendar events at the provider and keeps the local table in step
 * with it. A write goes to the provider first; afterwards the whole resource is read back and
 * replaces its stored rows, and only where that reading is not possible is the single row written
 * or deleted by hand. Ids carry the version of their resource, so an id from an older listing is
 * first translated into the one the store holds now. A write refused because of a change elsewhere
 * also triggers the reading, and the caller still gets the refusal. Replies to meeting requests
 * follow the same order, provider before store.
 */
#include "app/pim/termine.hpp"
#include "app/pim/termine_intern.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/abgleich/zubehoer.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/pim/rahmen.hpp"
#include "core/json.hpp"
#include "core/serienbezug.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "standards/dav/caldav.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::app {

namespace {

// Absent and blank text both come out as nothing, so callers need to test only one case.
std::optional<std::string> getrimmt_oder_nichts(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto t = core::utf8::trimmen(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Builds the event that goes to the provider. With a stored version the result is a merge: what
// the input cannot express is carried over from it. Without one, the input alone counts.
core::CalendarEvent termin_bauen(const TerminEingabe& e, std::string konto,
                                 std::optional<core::CalendarEvent> gespeichert) {
    core::CalendarEvent t;
    // An empty id stands for a new event.
    t.id = e.id.value_or(std::string());
    t.account = std::move(konto);
    t.title = std::string(core::utf8::trimmen(e.titel));
    t.starts_at = e.beginn_ms;
    t.ends_at = e.ende_ms;
    t.all_day = e.ganztaegig;
    // Saving without a place removes the stored one.
    t.location = getrimmt_oder_nichts(e.ort);
    if (gespeichert) {
        // Collection, organizer, attendees and extensions would be lost at the provider if they
        // were not copied here. `e.teilnehmer` is not read on this path, so a change keeps the
        // stored attendees.
        t.collection = std::move(gespeichert->collection);
        // An absent text keeps the stored one, while a given text replaces it even when it is
        // empty.
        t.body = e.nachricht ? e.nachricht : std::move(gespeichert->body);
        // Unlike the place, a blank rule does not clear anything: the stored rule stays.
        t.recurrence = getrimmt_oder_nichts(e.serie);
        if (!t.recurrence) t.recurrence = std::move(gespeichert->recurrence);
        t.organizer = std::move(gespeichert->organizer);
        t.attendees = std::move(gespeichert->attendees);
        t.extensions = std::move(gespeichert->extensions);
        return t;
    }
    t.body = e.nachricht;
    t.recurrence = getrimmt_oder_nichts(e.serie);
    for (const auto& a : e.teilnehmer) {
        // Blank entries are dropped and the rest become addresses without a name.
        const auto adresse = core::utf8::trimmen(a);
        if (!adresse.empty())
            t.attendees.push_back(core::Address{std::nullopt, std::string(adresse)});
    }
    return t;
}

core::Zusage zusage_fuer(core::Einladungsantwort antwort) {
    switch (antwort) {
        case core::Einladungsantwort::zusagen:
            return core::Zusage::zugesagt;
        case core::Einladungsantwort::vorlaeufig:
            return core::Zusage::mit_vorbehalt;
        case core::Einladungsantwort::absagen:
            // Leaves the switch for the return below it, so the function has a value on every
            // path.
            break;
    }
    return core::Zusage::abgesagt;
}

std::string anzeige(const core::Address& a) { return a.name ? *a.name : a.email; }

// A change refused because the event changed at the server is the calendar's sentence alone.
AppError terminfehler(core::BackendError e) {
    // The refusal has no kind of its own, so it is recognised by comparing kind and message with
    // the one the calendar code builds. Both sides must keep coming from that function.
    const auto geaendert = dav::caldav_termin_geaendert();
    if (e.kind == geaendert.kind && e.message == geaendert.message)
        return AppError::ungueltig(std::move(e.message));
    return AppError::anbieter(std::move(e));
}

// Whether stored occurrences name `id` as their series.
AppResult<bool> ist_gespeicherte_serie(store::Store& store, std::string_view account,
                                       std::string_view id) {
    // The full range of the integer is asked for, because an occurrence in any year may name the
    // series.
    auto alle =
        store::store_list_termine_in_range(store, account, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max());
    if (!alle) return std::unexpected(speicherfehler(std::move(alle.error())));
    return std::ranges::any_of(
        *alle, [&](const core::CalendarEvent& t) { return core::serie_des_vorkommens(t) == id; });
}

// After a write the provider's resource is read anew and replaces every stored event of it:
// each occurrence takes the new ETag, and a series saved as a whole shows its occurrences,
// never its master. False where the provider cannot read one resource (or the reading failed:
// the write has happened, the next sync brings the rest).
AppResult<bool> ressource_nachlesen(Kern& kern, core::Backend& anbieter, std::string_view account,
                                    std::string_view id, std::vector<std::string> ids,
                                    std::int64_t beginn, std::int64_t ende) {
    const auto jetzt = core::jetzt_ms();
    // The sync window, widened to the event itself so that a far one stays in the store.
    const auto von = std::min(jetzt - termine_zurueck_ms, beginn);
    // One millisecond past the end keeps the window non-empty for an event whose start and end
    // coincide: with both at 1000 and no wider sync window, it would run from 1000 to 1001.
    const auto bis = std::max(jetzt + termine_voraus_ms, ende + 1);
    auto neu = anbieter.list_events_of(id, von, bis);
    // False sends the callers to their own fallback, which writes or deletes the single row.
    if (!neu) return false;
    auto& store = kern.haupt.speicher;
    auto orte = store::store_list_termin_orte_in_range(store, account,
                                                       std::numeric_limits<std::int64_t>::min(),
                                                       std::numeric_limits<std::int64_t>::max());
    if (!orte) return std::unexpected(speicherfehler(std::move(orte.error())));
    // Stored ids of one resource can differ in their ETag, so they are matched by the resource
    // they belong to. Every match joins the caller's ids and is removed with them; otherwise rows
    // under the old version would stay beside the new ones.
    const auto ressource = anbieter.event_resource(id);
    for (auto& o : *orte)
        if (anbieter.event_resource(o.id) == ressource) ids.push_back(std::move(o.id));
    // The replacement below is done for `account`, so events the provider lists under another
    // account are left out.
    std::erase_if(*neu, [&](const core::CalendarEvent& t) { return t.account != account; });
    if (auto r = store::store_termine_ersetzen(store, account, ids, *neu); !r)
        return std::unexpected(speicherfehler(std::move(r.error())));
    return true;
}

// The id under which the store holds what `id` named when it was listed: the id itself, or, after
// a write of ours gave the resource a new ETag, the same occurrence (or its series) under the
// store's ETag; the id unchanged when the store has nothing of it.
AppResult<std::string> gespeicherte_id(store::Store& store, std::string_view account,
                                       std::string_view id) {
    auto g = store::store_get_termin(store, account, id);
    if (!g) return std::unexpected(speicherfehler(std::move(g.error())));
    // `caldav_vorkommen` yields the part of the id that stays the same when the ETag changes. If
    // it returns the id unchanged, there is no other spelling to search for.
    const auto vorkommen = dav::caldav_vorkommen(id);
    if (*g || vorkommen == id) return std::string(id);
    auto alle =
        store::store_list_termine_in_range(store, account, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max());
    if (!alle) return std::unexpected(speicherfehler(std::move(alle.error())));
    for (const auto& t : *alle) {
        if (dav::caldav_vorkommen(t.id) == vorkommen) return t.id;
        // The id of a series has no row of its own, so it can be found only through an occurrence
        // that names it.
        const auto serie = core::serie_des_vorkommens(t);
        if (serie && dav::caldav_vorkommen(*serie) == vorkommen) return *serie;
    }
    return std::string(id);
}

// A write refused because the resource changed at the server: the store takes the server's
// version at once, so the next try starts from it.
AppResult<void> nach_ablehnung_nachlesen(Kern& kern, core::Backend& anbieter,
                                         std::string_view account, const core::BackendError& e,
                                         std::string_view id, std::int64_t beginn,
                                         std::int64_t ende) {
    const auto geaendert = dav::caldav_termin_geaendert();
    // Any other failure says nothing about the stored version, so the store is left alone.
    if (e.kind != geaendert.kind || e.message != geaendert.message) return {};
    // Only a store error is passed on. When the provider cannot be read, the caller goes on to
    // report the original refusal.
    auto r = ressource_nachlesen(kern, anbieter, account, id, {std::string(id)}, beginn, ende);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

}  // namespace

AppResult<std::optional<TerminDto>> termin_vom_anbieter_holen(
    Kern& kern, std::string_view id, std::optional<std::string_view> konto) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto termin = (*anbieter)->get_event(id);
    if (!termin) return std::unexpected(AppError::anbieter(std::move(termin.error())));
    // An unknown id is an answer and not an error, so callers can tell it from a failed request.
    if (!*termin) return std::optional<TerminDto>();
    return termin_dto_bauen(std::move(**termin));
}

AppResult<std::string> termin_beim_anbieter_speichern(Kern& kern,
                                                      std::optional<std::string_view> konto,
                                                      const TerminEingabe& eingabe) {
    // Both checks run before account, store or provider is touched. Equal start and end pass, so
    // an event without length can be saved.
    if (core::utf8::ist_leer(eingabe.titel))
        return std::unexpected(AppError::ungueltig("Ein Termin braucht einen Titel."));
    if (eingabe.ende_ms < eingabe.beginn_ms)
        return std::unexpected(AppError::ungueltig("Der Termin endet vor seinem Beginn."));

    auto& store = kern.haupt.speicher;
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    std::optional<core::CalendarEvent> gespeichert;
    // A copy, because the id may have to be replaced by the one the store holds now.
    TerminEingabe aktuell = eingabe;
    std::optional<std::string> jetzige_id;
    if (eingabe.id && !core::utf8::ist_leer(*eingabe.id)) {
        const auto gegeben = core::utf8::trimmen(*eingabe.id);
        KELVO_VERSUCH(jetzige_id, gespeicherte_id(store, account, gegeben));
        // An id the store still holds goes out as given.
        if (*jetzige_id != gegeben) aktuell.id = jetzige_id;
        auto g = store::store_get_termin(store, account, *jetzige_id);
        if (!g) return std::unexpected(speicherfehler(std::move(g.error())));
        // Stays empty when the store has no such row, as for the id of a whole series. The event
        // is then built from the input alone.
        gespeichert = std::move(*g);
    }
    std::optional<std::string> alte_id;
    // Has to be read here, since the next statement moves the stored event away.
    if (gespeichert) alte_id = gespeichert->id;
    auto termin = termin_bauen(aktuell, account, std::move(gespeichert));

    auto id = (*anbieter)->save_event(termin);
    if (!id) {
        if (jetzige_id) {
            // The window is taken from the event as it was meant to be saved, so its new time is
            // covered by the reading.
            auto r = nach_ablehnung_nachlesen(kern, **anbieter, account, id.error(), *jetzige_id,
                                              termin.starts_at, termin.ends_at);
            if (!r) return std::unexpected(std::move(r.error()));
        }
        return std::unexpected(terminfehler(std::move(id.error())));
    }

    termin.id = *id;
    std::vector<std::string> alt;
    // The old row is named explicitly so that it goes even if the provider answered an id of
    // another resource.
    if (alte_id) alt.push_back(*alte_id);
    auto nachgelesen = ressource_nachlesen(kern, **anbieter, account, *id, std::move(alt),
                                           termin.starts_at, termin.ends_at);
    if (!nachgelesen) return std::unexpected(std::move(nachgelesen.error()));
    if (*nachgelesen) return std::move(*id);
    // A series saved as a whole under its master's id is never stored as an event of its own;
    // its occurrences take the change with the next sync.
    if (!alte_id && jetzige_id) {
        // Reached only when the given id has no row. If occurrences name it, it is a series, and
        // writing it would put the master beside them.
        auto serie = ist_gespeicherte_serie(store, account, *jetzige_id);
        if (!serie) return std::unexpected(std::move(serie.error()));
        if (*serie) return std::move(*id);
    }
    // Fallback for a provider that cannot read one resource. It gets both a write and a delete, so
    // that the row under the old id can go when the answer carries a new one.
    auto r = unter_antwort_schreiben(
        store, alte_id, termin.id, [&] { return store::store_upsert_termin(store, termin); },
        [&](const std::string& alt) { return store::store_delete_termin(store, account, alt); });
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(*id);
}

AppResult<void> termin_beim_anbieter_loeschen(Kern& kern, std::string_view id,
                                              std::optional<std::string_view> konto) {
    if (core::utf8::ist_leer(id))
        return std::unexpected(AppError::ungueltig("Kein Termin genannt."));
    auto zugang = zugang_fuer(kern, konto);
    if (!zugang) return std::unexpected(std::move(zugang.error()));
    KELVO_VERSUCH(const auto aktuell, gespeicherte_id(kern.haupt.speicher, zugang->konto, id));
    // `id` becomes a view of `aktuell`, which therefore has to live until the function ends.
    id = aktuell;
    auto gespeichert = store::store_get_termin(kern.haupt.speicher, zugang->konto, id);
    if (!gespeichert) return std::unexpected(speicherfehler(std::move(gespeichert.error())));
    // Without a stored row the present moment serves as start and end, which adds nothing of note
    // to the sync window.
    const auto beginn = *gespeichert ? (*gespeichert)->starts_at : core::jetzt_ms();
    const auto ende = *gespeichert ? (*gespeichert)->ends_at : beginn;
    // An event the provider no longer knows counts as deleted, so the local row is still cleared
    // up.
    if (auto r = zugang->anbieter->delete_event(id); !r && !beim_anbieter_unbekannt(r.error())) {
        auto n = nach_ablehnung_nachlesen(kern, *zugang->anbieter, zugang->konto, r.error(), id,
                                          beginn, ende);
        if (!n) return std::unexpected(std::move(n.error()));
        return std::unexpected(terminfehler(std::move(r.error())));
    }
    // An occurrence goes by a change of its series, which the other occurrences then carry.
    auto nachgelesen = ressource_nachlesen(kern, *zugang->anbieter, zugang->konto, id,
                                           {std::string(id)}, beginn, ende);
    if (!nachgelesen) return std::unexpected(std::move(nachgelesen.error()));
    // The reading has already removed the row, and for an occurrence it has also renewed the
    // others of its series.
    if (*nachgelesen) return {};
    if (auto r = store::store_delete_termin(kern.haupt.speicher, zugang->konto, id); !r)
        return std::unexpected(speicherfehler(std::move(r.error())));
    return {};
}

std::optional<core::Einladungsantwort> einladungsantwort_lesen(std::string_view wort) {
    if (wort == "vorbehalt") return core::Einladungsantwort::vorlaeufig;
    // The other words go through the JSON mapping of the enum, so they are the same as in stored
    // records. A word it does not know gives nothing.
    auto art = core::json::from_value<core::Einladungsantwort>(nlohmann::json(wort));
    if (!art) return std::nullopt;
    return *art;
}

AppResult<void> einladung_beim_anbieter_beantworten(
    Kern& kern, std::optional<std::string_view> konto, std::string_view id,
    core::Einladungsantwort antwort, std::optional<std::string_view> kommentar, bool senden) {
    if (core::utf8::ist_leer(id))
        return std::unexpected(AppError::ungueltig("Keine Nachricht genannt."));
    auto zugang = zugang_fuer(kern, konto);
    if (!zugang) return std::unexpected(std::move(zugang.error()));
    // Asked before the reply is tried, so the user gets a sentence that names the account instead
    // of a provider error.
    if (!zugang->anbieter->capabilities().einladungen_beantworten) {
        return std::unexpected(AppError::ungueltig(
            zugang->konto +
            " kann Besprechungsanfragen nicht beantworten — das Postfach ist über einen "
            "Anbieter angebunden, der dafür keinen Weg hat."));
    }
    if (auto r = zugang->anbieter->respond_invitation(id, antwort, kommentar, senden); !r)
        return std::unexpected(AppError::anbieter(std::move(r.error())));
    // Runs only after the provider accepted the reply, so a refused one leaves the stored state as
    // it was. If the store fails here, the reply is out all the same and the caller sees an error.
    if (auto r = store::store_set_einladung_zusage(kern.haupt.speicher, zugang->konto, id,
                                                   zusage_fuer(antwort));
        !r) {
        return std::unexpected(speicherfehler(std::move(r.error())));
    }
    return {};
}

TerminDto termin_dto_bauen(core::CalendarEvent termin) {
    TerminDto d;
    // Series id and flag are derived first, while the event is still whole: the lines below move
    // its id and its rule away. An occurrence counts as part of a series even without a rule of
    // its own.
    d.serienMaster = core::serie_des_vorkommens(termin);
    d.serie = termin.recurrence.has_value() || d.serienMaster.has_value();
    d.id = std::move(termin.id);
    d.konto = std::move(termin.account);
    d.titel = std::move(termin.title);
    d.beginnMs = termin.starts_at;
    d.endeMs = termin.ends_at;
    d.ganztaegig = termin.all_day;
    d.ort = std::move(termin.location);
    d.nachricht = std::move(termin.body);
    if (termin.organizer) d.organisator = anzeige(*termin.organizer);
    for (const auto& a : termin.attendees) d.teilnehmer.push_back(anzeige(a));
    d.wiederholung = std::move(termin.recurrence);
    return d;
}

AppResult<std::vector<TerminDto>> termine_zeitraum_laden(store::Store& store,
                                                         std::optional<std::string_view> konto,
                                                         std::int64_t von, std::int64_t bis) {
    auto account = konto_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    std::vector<TerminDto> liste;
    // With no account named and no main account stored, the list is empty and not an error.
    if (account->empty() && !konto) return liste;
    auto zeilen = store::store_list_termine_in_range(store, *account, von, bis);
    if (!zeilen) return std::unexpected(AppError::store(std::move(zeilen.error())));
    liste.reserve(zeilen->size());
    for (auto& t : *zeilen) liste.push_back(termin_dto_bauen(std::move(t)));
    return liste;
}

}  // namespace kelvo::app
