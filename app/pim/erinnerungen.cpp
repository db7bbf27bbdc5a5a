/*
 * Works out which calendar reminders are due, for one account or all of them, and sends the
 * notifications from a loop of its own. Each pass loads an account's record (lead time plus
 * receipts), compares it with the appointments around now, and saves the record again, because
 * finding a due appointment creates its receipt. Access to the store goes through
 * erinnerungszugriff, and every change loads, alters and saves the record within one such access.
 * Setting the lead time and acknowledging follow the same pattern.
 */
#include "app/pim/erinnerungen.hpp"

#include <algorithm>

#include <date/tz.h>

#include "app/laufzeit/kontowahl.hpp"
#include "core/schlafen.hpp"
#include "core/zeit/zeit.hpp"
#include "core/zeit/zeitzone.hpp"
#include "store/konten.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::app {

namespace {

constexpr std::int64_t kTagMs = 86'400'000;
// Beyond this a time is not a calendar date and time of the converter.
constexpr std::int64_t kGrenzeMs = 8'000'000'000'000'000;

using Ms = std::chrono::milliseconds;

// A local date at 00:00 as an instant: the earlier of two, none when the
// local time does not exist.
std::optional<std::int64_t> lokale_mitternacht(date::local_days tag, const date::time_zone* zone) {
    const date::local_time<Ms> lokal{tag.time_since_epoch()};
    // Without a zone, local time is taken to be UTC.
    if (!zone) return lokal.time_since_epoch().count();
    // get_info takes whole seconds, hence the floor; at midnight it loses nothing.
    const auto info = zone->get_info(date::floor<std::chrono::seconds>(lokal));
    switch (info.result) {
        // Local time minus offset gives UTC: at one hour east, midnight of 2 January is 23:00 UTC
        // on 1 January. When midnight occurs twice, `first` is the offset before the change and
        // gives the earlier instant.
        case date::local_info::unique:
        case date::local_info::ambiguous:
            return (lokal - info.first.offset).time_since_epoch().count();
        case date::local_info::nonexistent:
        default:
            return std::nullopt;
    }
}

std::expected<std::vector<ErinnerungsTermin>, std::string> termine_lesen(store::Store& db,
                                                                         std::string_view konto,
                                                                         std::int64_t von,
                                                                         std::int64_t bis) {
    auto zeilen = store::store_list_termine_in_range(db, konto, von, bis);
    if (!zeilen) return std::unexpected(zeilen.error().text());
    std::vector<ErinnerungsTermin> termine;
    termine.reserve(zeilen->size());
    for (auto& z : *zeilen) {
        termine.push_back({std::move(z.id), std::move(z.title), z.starts_at, z.ends_at, z.all_day,
                           std::move(z.location)});
    }
    return termine;
}

}  // namespace

const date::time_zone* lokale_zone() {
    const auto zone = core::Zeitzone::des_rechners();
    return zone ? zone->roh() : nullptr;
}

// Brings the time of an all-day appointment to a local midnight, whichever way it was stored. At
// one hour east, 86'400'000 is UTC midnight of 2 January 1970 and becomes 82'800'000, local
// midnight of that date. Passing in 82'800'000 returns it unchanged, as it is no UTC midnight and
// lies exactly on a local one.
std::int64_t ganztags_zeit_lokal(std::int64_t ms, const date::time_zone* zone) {
    // Comes before any calendar conversion, so that extreme values pass through untouched.
    if (ms > kGrenzeMs || ms < -kGrenzeMs) return ms;
    const date::sys_time<Ms> t{Ms(ms)};
    if (((ms % kTagMs) + kTagMs) % kTagMs == 0) {
        // A plain date stored as UTC midnight: the same date at local midnight.
        const auto tag = date::floor<date::days>(t);
        return lokale_mitternacht(date::local_days{tag.time_since_epoch()}, zone).value_or(ms);
    }
    // Not a UTC midnight, so the nearer of the two local midnights around it is taken. At one hour
    // east, 79'200'000 is 23:00 local time on 1 January; the following midnight is one hour away
    // and wins with 82'800'000.
    date::local_time<Ms> lokal{t.time_since_epoch()};
    if (zone) lokal = zone->to_local(t);
    const auto tag = date::floor<date::days>(lokal);
    // Where a midnight does not exist, the input itself stands in as the candidate. Its distance
    // is zero, so the time comes back unchanged.
    const auto vorher = lokale_mitternacht(tag, zone).value_or(ms);
    const auto nachher = lokale_mitternacht(tag + date::days(1), zone).value_or(ms);
    const auto abstand_vorher = ms > vorher ? ms - vorher : vorher - ms;
    const auto abstand_nachher = ms > nachher ? ms - nachher : nachher - ms;
    // Exactly halfway, as at noon of a 24-hour day, the earlier midnight wins.
    if (abstand_vorher == abstand_nachher) return std::min(vorher, nachher);
    return abstand_vorher < abstand_nachher ? vorher : nachher;
}

// Changes `speicher` as well as answering the list: old receipts go, and an appointment that is
// due for the first time gets one. A caller that does not save the record loses both.
std::vector<Kalendererinnerung> faellige_erinnerungen(Speicher& speicher, std::string_view konto,
                                                      const std::vector<ErinnerungsTermin>& termine,
                                                      std::int64_t jetzt,
                                                      const date::time_zone* zone) {
    // Done before the check for switched-off reminders, so receipts expire in that case too.
    std::erase_if(speicher.quittungen, [&](const auto& eintrag) {
        return eintrag.second.zuletztMs < jetzt - kQuittungHaltbarkeit;
    });
    std::vector<Kalendererinnerung> liste;
    // A negative lead time means reminders are off.
    if (speicher.minuten < 0) return liste;

    // Widened before multiplying: as 32-bit numbers, 35'792 minutes would already overflow.
    const std::int64_t vorlauf = static_cast<std::int64_t>(speicher.minuten) * 60'000;
    for (const auto& t : termine) {
        auto b = t.beginn_ms;
        auto e = t.ende_ms;
        if (t.ganztaegig) {
            b = ganztags_zeit_lokal(b, zone);
            e = ganztags_zeit_lokal(e, zone);
        }
        // Leaves out what began too long ago, even if it is still going on.
        if (b < jetzt - kErinnerungVorbei) continue;
        // The minimum duration keeps an appointment whose end equals its start from being over the
        // moment it begins.
        if (jetzt >= std::max(e, b + kErinnerungMindestdauer)) continue;
        // With 15 minutes of lead, a 10:00 appointment is listed from 9:45 on, that instant
        // included.
        if (jetzt < b - vorlauf) continue;

        // The key uses the stored start, not the shifted `b`, so a change of the computer's zone
        // does not detach an all-day appointment from its receipt. The index operator creates the
        // receipt if there is none.
        auto& q = speicher.quittungen[erinnerung_schluessel(konto, t.id, t.beginn_ms)];
        // A fresh receipt needs a time: left at zero, the clean-up at the top would drop it on the
        // next pass, along with what was noted in it.
        if (q.zuletztMs == 0) q.zuletztMs = jetzt;
        // Acknowledged, or snoozed until `bisMs`; at that very instant it is listed again.
        if (q.erledigt || jetzt < q.bisMs) continue;
        // Entries already notified stay in the list and carry the flag, so that a view can show
        // them while the notifier skips them.
        liste.push_back({erinnerung_schluessel(konto, t.id, t.beginn_ms), std::string(konto),
                         t.titel, b, t.ganztaegig, t.ort, q.gemeldet});
    }
    std::stable_sort(liste.begin(), liste.end(),
                     [](const auto& a, const auto& b) { return a.beginnMs < b.beginnMs; });
    return liste;
}

// Does not save: the caller has to write `speicher` back, or the receipts created here are lost.
std::expected<KontoErinnerungen, ErinnerungsFehler> erinnerungen_fuer_konto(store::Store& db,
                                                                            std::string_view konto,
                                                                            bool ist_hauptkonto,
                                                                            std::int64_t jetzt) {
    auto speicher = erinnerungen_laden(db, konto, ist_hauptkonto);
    if (!speicher) return std::unexpected(std::move(speicher.error()));
    // The window reaches into the past as well, since an appointment that has begun can still be
    // due.
    auto termine = termine_lesen(db, konto, jetzt - kErinnerungFenster, jetzt + kErinnerungFenster);
    if (!termine)
        return std::unexpected(
            ErinnerungsFehler{ErinnerungsFehler::Art::Speicher, std::move(termine.error())});
    // The record moves into the result first, so that the receipts created next land in the copy
    // the caller gets.
    KontoErinnerungen k{std::move(*speicher), {}};
    k.liste = faellige_erinnerungen(k.speicher, konto, *termine, jetzt, lokale_zone());
    return k;
}

std::expected<Erinnerungssammlung, std::string> erinnerungen_sammeln(
    const std::filesystem::path& datenordner, std::int64_t jetzt) {
    Erinnerungssammlung sammlung;
    auto r =
        erinnerungszugriff(datenordner, [&](store::Store& db) -> std::expected<void, std::string> {
            // On this connection: a second store opened for one setting cost a whole open on
            // every poll of the page and every cycle of the reminder thread.
            auto haupt = hauptkonto_text(db);
            if (!haupt) return std::unexpected(haupt.error().text());
            auto konten = store::store_list_account_ids(db);
            if (!konten) return std::unexpected(konten.error().text());
            for (const auto& konto : *konten) {
                // `haupt` holds an optional inside the result; without a main account the flag is
                // false for every account.
                auto k = erinnerungen_fuer_konto(db, konto, *haupt && **haupt == konto, jetzt);
                if (!k) {
                    // One damaged record must not silence the accounts after it;
                    // it stays as it is until the user sets the lead time anew.
                    if (k.error().art == ErinnerungsFehler::Art::Unlesbar) {
                        sammlung.probleme.push_back(std::move(k.error().text));
                        continue;
                    }
                    return std::unexpected(std::move(k.error().text));
                }
                // Saved before its reminders join the list, so nothing is answered whose receipt
                // could not be stored.
                if (auto s = erinnerungen_speichern(db, konto, k->speicher); !s) return s;
                for (auto& e : k->liste) sammlung.liste.push_back(std::move(e));
            }
            return {};
        });
    if (!r) return std::unexpected(std::move(r.error()));
    // Each account's part is already sorted, but the parts were merely appended one after another.
    std::stable_sort(sammlung.liste.begin(), sammlung.liste.end(),
                     [](const auto& a, const auto& b) { return a.beginnMs < b.beginnMs; });
    return sammlung;
}

// Notifies first and marks afterwards, each reminder in an access of its own. Damaged records come
// back as texts in a successful result; the error case is for failures that ended the run.
std::expected<std::vector<std::string>, std::string> erinnerungen_melden(
    const std::filesystem::path& datenordner, const Benachrichtiger& melden) {
    auto sammlung = erinnerungen_sammeln(datenordner, core::jetzt_ms());
    if (!sammlung) return std::unexpected(std::move(sammlung.error()));

    for (const auto& e : sammlung->liste) {
        if (e.gemeldet) continue;
        // Not delivered, so not marked: the next call tries this one again.
        if (!melden("Kalendererinnerung", e.titel + " · " + e.konto)) continue;
        const auto jetzt = core::jetzt_ms();
        // Opened only after the notification went out, and the record is loaded anew. An
        // acknowledgement made in the meantime is thus kept and not overwritten with the state
        // collected earlier.
        auto r = erinnerungszugriff(
            datenordner, [&](store::Store& db) -> std::expected<void, std::string> {
                auto konto = konto_aufloesen(db, e.konto, std::nullopt);
                if (!konto) return std::unexpected(std::move(konto.error()));
                auto k = erinnerungen_fuer_konto(db, *konto, false, jetzt);
                if (!k) return std::unexpected(std::move(k.error().text));
                const bool noch_da =
                    std::any_of(k->liste.begin(), k->liste.end(),
                                [&](const auto& n) { return n.schluessel == e.schluessel; });
                // Acknowledged, deleted or over by now: there is nothing to mark, and that is no
                // error.
                if (!noch_da) return {};
                erinnerung_gemeldet_markieren(k->speicher, e.schluessel);
                return erinnerungen_speichern(db, *konto, k->speicher);
            });
        if (!r) return std::unexpected(std::move(r.error()));
    }
    return std::move(sammlung->probleme);
}

void reminder_loop(std::stop_token stop, std::filesystem::path datenordner, Hinweisfach& hinweis,
                   Benachrichtiger melden) {
    // A failure is told once, and never over another notice: a data folder that cannot be
    // written fails every cycle the same way, and the start's notice of why must stay.
    std::string gemeldet;
    // The first round runs at once; the wait comes after it.
    do {
        auto r = erinnerungen_melden(datenordner, melden);
        std::string text;
        if (!r)
            text = "Kalendererinnerungen: " + r.error();
        else if (!r->empty())
            text = "Kalendererinnerungen: " + r->front();
        if (!text.empty() && text != gemeldet) (void)hinweis_setzen_wenn_leer(hinweis, text);
        // Remembers an empty text too, so a failure that returns after a good cycle is told again.
        gemeldet = std::move(text);
    } while (core::schlafen(stop, kErinnerungTakt));
}

std::expected<std::int32_t, std::string> erinnerungsvorlauf_lesen(
    const std::filesystem::path& datenordner, const std::optional<std::string>& konto,
    const std::optional<std::string>& hauptkonto) {
    std::int32_t minuten = -1;
    auto r =
        erinnerungszugriff(datenordner, [&](store::Store& db) -> std::expected<void, std::string> {
            // The store as first argument selects the overload below, not this function again.
            auto m = erinnerungsvorlauf_lesen(db, konto, hauptkonto);
            if (!m) return std::unexpected(std::move(m.error()));
            minuten = *m;
            return {};
        });
    if (!r) return std::unexpected(std::move(r.error()));
    return minuten;
}

// For callers that already hold a store; the overload taking a folder opens the access and ends up
// here.
std::expected<std::int32_t, std::string> erinnerungsvorlauf_lesen(
    store::Store& db, const std::optional<std::string>& konto,
    const std::optional<std::string>& hauptkonto) {
    auto gewaehlt = konto_aufloesen(db, konto, hauptkonto);
    if (!gewaehlt) return std::unexpected(std::move(gewaehlt.error()));
    auto s = erinnerungen_laden(db, *gewaehlt, hauptkonto && *gewaehlt == *hauptkonto);
    if (!s) return std::unexpected(std::move(s.error().text));
    return s->minuten;
}

std::expected<void, std::string> erinnerungsvorlauf_setzen(
    const std::filesystem::path& datenordner, const std::optional<std::string>& konto,
    const std::optional<std::string>& hauptkonto, std::int32_t minuten) {
    return erinnerungszugriff(datenordner,
                              [&](store::Store& db) -> std::expected<void, std::string> {
                                  auto gewaehlt = konto_aufloesen(db, konto, hauptkonto);
                                  if (!gewaehlt)
                                      return std::unexpected(std::move(gewaehlt.error()));
                                  auto s = erinnerungen_laden(db, *gewaehlt, false);
                                  if (!s) {
                                      // Only an unreadable record may be replaced. Any other error
                                      // ends the call, since the record behind it may be intact.
                                      if (s.error().art != ErinnerungsFehler::Art::Unlesbar)
                                          return std::unexpected(std::move(s.error().text));
                                      // Setting the lead time is the way out of a damaged record:
                                      // it starts afresh (the acknowledgements in it were
                                      // unreadable anyway).
                                      s = erinnerungen_vorgabe(false);
                                  }
                                  // A refused value returns before the save, so even a damaged
                                  // record then stays as it was.
                                  if (auto v = erinnerung_vorlauf_setzen(*s, minuten); !v) return v;
                                  return erinnerungen_speichern(db, *gewaehlt, *s);
                              });
}

std::expected<void, std::string> erinnerung_quittieren_ausfuehren(
    const std::filesystem::path& datenordner, const std::string& konto,
    const std::string& schluessel, std::optional<std::uint32_t> schlummer_minuten,
    std::int64_t jetzt) {
    return erinnerungszugriff(
        datenordner, [&](store::Store& db) -> std::expected<void, std::string> {
            auto gewaehlt = konto_aufloesen(db, konto, std::nullopt);
            if (!gewaehlt) return std::unexpected(std::move(gewaehlt.error()));
            auto s = erinnerungen_laden(db, *gewaehlt, false);
            // Unlike setting the lead time, acknowledging does not replace a damaged record; it
            // answers the error and leaves the record alone.
            if (!s) return std::unexpected(std::move(s.error().text));
            // On refusal nothing is saved, and the changes to the loaded copy are dropped with it.
            if (auto q = erinnerung_schlummern(*s, schluessel, schlummer_minuten, jetzt); !q)
                return q;
            return erinnerungen_speichern(db, *gewaehlt, *s);
        });
}

}  // namespace kelvo::app
