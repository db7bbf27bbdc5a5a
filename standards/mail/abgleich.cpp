// The folder sync: UIDs and flags only, compared with the state token; at
// most 100 changes per pass, the rest waits in the token, and mail that
// arrives meanwhile goes out ahead of it.
#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "core/zeit/zeit.hpp"
#include "platform/system.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/flagabruf.hpp"
#include "standards/mail/namen.hpp"

namespace kelvo::mail {

// "SINCE 05-Mar-2024" for the UTC day of `seit_ms`; "ALL" without a bound or
// outside the years 1 to 9999.
std::string imap_suchkriterium_seit(std::optional<std::int64_t> seit_ms) {
    if (!seit_ms) return "ALL";
    // "Www, DD Mmm YYYY HH:MM:SS +0000"
    const std::string datum = core::rfc2822_datum(*seit_ms);
    if (datum.size() != 31 || datum[16] != ' ' || datum.substr(12, 4) == "0000" ||
        !std::all_of(datum.begin() + 12, datum.begin() + 16,
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return "ALL";
    }
    return "SINCE " + datum.substr(5, 2) + "-" + datum.substr(8, 3) + "-" + datum.substr(12, 4);
}

namespace {

// The UIDs one folder may have. Each costs some tens of bytes while its first
// pass is handed out (its UID and set number in the kept state, its waiting
// change as its UID, a few bytes in each copy of the token), so a pass at
// the cap stays some tens of megabytes.
constexpr std::size_t uids_je_ordner = 500'000;
constexpr const char* uids_text = "500.000";

// From this many changes a listing takes some seconds to store; below, the wait is short.
constexpr std::size_t neueste_zuerst_ab = 5'000;

// Finishes a pass and keeps its state for the next call with that token.
core::SyncBatch abschliessen(Vorrat& vorrat, std::unique_ptr<Zwischenstand> z,
                             std::deque<Vorgemerkt> changes, bool reset,
                             const imap::Verbindung& v) {
    auto batch = stand_abschliessen_in(z->stand, z->ordner, std::move(changes), reset, z->stellen);
    // A new listing: what went out before it is not gone back to.
    z->ausgaben.clear();
    z->gefragt.reset();
    z->vorangestellt.clear();
    z->text = batch.new_state;
    z->sitzung = &v;
    z->ankuendigungen = v.ankuendigungen();
    vorrat.stand_ablegen(std::move(z));
    return batch;
}

// The next waiting changes of a kept token: the new token is the old one
// with those changes cut out, written without going over the rest again.
core::SyncBatch wartende_ausgeben(Vorrat& vorrat, std::unique_ptr<Zwischenstand> z,
                                  const imap::Verbindung& v) {
    z->sitzung = &v;
    z->ankuendigungen = v.ankuendigungen();
    // New mail put ahead goes out alone: a look waits for it, and a page of the
    // listing's rest beside it would be fetched before it is stored.
    const bool neu_eingetroffen = !z->vorangestellt.empty();
    const std::size_t seite = !neu_eingetroffen
                                  ? aenderungen_je_abgleich
                                  : std::min(z->vorangestellt.size(), aenderungen_je_abgleich);
    ausgabe_merken(*z, seite);
    auto& stand = z->stand;
    std::string& text = z->text;
    std::vector<core::Change> changes;
    if (!stand.pending.empty()) {
        // Read from a token that spelled out their ids: cut in place.
        auto& wartend = stand.pending;
        const std::size_t n = std::min(wartend.size(), seite);
        changes = wartende_herausgeben(wartend, n);
        const std::size_t kopf = z->stellen.front();
        // Up to the next one, or to the list's closing bracket.
        const std::size_t weiter = !wartend.empty() ? z->stellen[n]
                                   : stand.vorgemerkt.empty()
                                       ? text.size() - 2
                                       : text.rfind(",\"vorgemerkt\":\"") - 1;
        text.erase(kopf, weiter - kopf);
        z->stellen.erase(z->stellen.begin(), z->stellen.begin() + static_cast<std::ptrdiff_t>(n));
        for (auto& p : z->stellen) p = p - weiter + kopf;
    } else {
        // The last member: written again from where it begins.
        changes = vorgemerkte_herausgeben(stand, z->ordner, seite);
        text.resize(text.rfind(",\"vorgemerkt\":\""));
        vorgemerkte_schreiben(text, stand.vorgemerkt);
        text.push_back('}');
    }
    core::SyncBatch batch{std::move(changes), text, stand.hat_wartende(), false, neu_eingetroffen};
    vorrat.stand_ablegen(std::move(z));
    return batch;
}

// Whether a message arrived before the request's lower bound on the arrival
// date (none: never); its INTERNALDATE is needed then.
core::BackendResult<bool> vor_der_grenze(const imap::FetchDaten& d,
                                         const core::SyncAnfrage& anfrage) {
    if (!anfrage.seit_ms) return false;
    const auto eingang = d.internaldate ? imap::internaldate_ms(*d.internaldate) : std::nullopt;
    if (!eingang)
        return std::unexpected(core::BackendError::protocol("IMAP meldet kein Eingangsdatum."));
    return *eingang < *anfrage.seit_ms;
}

core::BackendError zu_gross(std::string_view folder_id) {
    return core::BackendError::unsupported(
        fmt::format("Der Ordner „{}“ hat mehr als {} Nachrichten; so große Ordner gleicht "
                    "Kelvo nicht ab.",
                    imap_utf7_anzeigen(folder_id), uids_text));
}

// Mail that came while a folder's listing is still handed out, as UIDs above
// the highest one the state holds (the listing took every UID the folder
// had): their flags, and where a lower bound on the arrival date applies,
// only those at or after it.
struct Neuankunft {
    std::vector<std::pair<std::uint32_t, std::vector<std::string>>> uids;
    // The answer told only of new mail (its flags, EXISTS, RECENT): anything
    // else, such as an expunge, is for the full way to see.
    bool nur_neue = true;
};

std::uint32_t hoechste_uid(const Stand& stand) {
    return stand.flags.empty() ? 0 : std::prev(stand.flags.end())->first;
}

// None when no UID can be above the highest one.
std::optional<imap::Befehl> neue_anfrage(const Stand& stand, const core::SyncAnfrage& anfrage) {
    const std::uint32_t hoechste = hoechste_uid(stand);
    if (hoechste == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return imap::Befehl("UID FETCH")
        .roh(std::to_string(hoechste + 1) + ":*")
        .roh(anfrage.seit_ms ? "(UID FLAGS INTERNALDATE)" : "(UID FLAGS)");
}

core::BackendResult<Neuankunft> neue_lesen(imap::Ausfuehrung& antwort, const Stand& stand,
                                           const core::SyncAnfrage& anfrage) {
    const std::uint32_t hoechste = hoechste_uid(stand);
    Neuankunft aus;
    for (auto& u : antwort.ungetaggt) {
        if (auto* d = std::get_if<imap::FetchDaten>(&u)) {
            // "n:*" names the folder's last message even when it is older than n.
            if (!d->uid || *d->uid <= hoechste) continue;
            auto frueher = vor_der_grenze(*d, anfrage);
            if (!frueher) return std::unexpected(std::move(frueher.error()));
            if (*frueher) continue;
            aus.uids.emplace_back(*d->uid, flags_von(*d));
        } else if (const auto* m = std::get_if<imap::Zahlmeldung>(&u);
                   m == nullptr || (m->art != "EXISTS" && m->art != "RECENT")) {
            aus.nur_neue = false;
        }
    }
    std::ranges::sort(aus.uids, {}, &std::pair<std::uint32_t, std::vector<std::string>>::first);
    const auto doppelt = std::ranges::unique(
        aus.uids, {}, &std::pair<std::uint32_t, std::vector<std::string>>::first);
    aus.uids.erase(doppelt.begin(), doppelt.end());
    return aus;
}

// New mail goes out ahead of the listing's waiting changes: its UIDs join the
// state (so the next look asks above them, and the listing still completes
// without them twice), the token is written again.
core::BackendResult<void> voranstellen(Zwischenstand& z, Neuankunft neu) {
    if (neu.uids.empty()) return {};
    auto& stand = z.stand;
    if (stand.flags.size() + neu.uids.size() > uids_je_ordner)
        return std::unexpected(zu_gross(z.ordner));
    std::deque<Vorgemerkt> vorne;
    std::vector<Wartend> vorne_pending;
    for (auto& [uid, flags] : neu.uids) {
        z.vorangestellt.push_back(uid);
        stand.flags.insert_or_assign(uid, stand.saetze.satz(flags));
        if (stand.pending.empty())
            vorne.push_back({uid, Vorgemerkt::Art::neu});
        else
            vorne_pending.emplace_back(mailkennung_als_text(mailkennung_bauen(
                                           z.ordner, stand.validity, uid, stand.server)),
                                       false);
    }
    stand.vorgemerkt.insert(stand.vorgemerkt.begin(), vorne.begin(), vorne.end());
    stand.pending.insert(stand.pending.begin(), std::make_move_iterator(vorne_pending.begin()),
                         std::make_move_iterator(vorne_pending.end()));
    z.text = stand_als_text(stand, &z.stellen);
    return {};
}

// A tagged refusal (NO or BAD), as against a lost or broken connection.
bool abgewiesen(const imap::Fehler& f) {
    return f.kind == imap::Fehler::Kind::No || f.kind == imap::Fehler::Kind::Bad;
}

// Nothing changed since a token of the whole folder: its modseq is the
// folder's, and so is its number of messages (an expunge may leave the
// modseq as it was).
bool unveraendert(std::uint64_t modseq, std::size_t anzahl, const Gewaehlt& g,
                  const core::SyncAnfrage& anfrage) {
    return !anfrage.seit_ms && modseq != 0 && g.modseq == modseq && g.exists == anzahl;
}

// With the token's modseq and the folder's HIGHESTMODSEQ (CONDSTORE): an
// unchanged folder is its SELECT alone, a changed one the flags changed
// since, and a UID SEARCH only when the number of messages does not add up
// (expunges raise no flag change). None when the full comparison must run:
// no modseq on either side, a lower bound on the arrival date (the token
// then holds only part of the folder), a modseq gone back, or a server
// refusing CHANGEDSINCE.
// `g` may be a listing's (`aus_der_liste`), as of before the session's last look: the flags
// are then always asked, and `vorher_gemeldet` (the session heard of arrivals or expunges since
// the listing) makes the UIDs be read as well.
std::optional<core::BackendResult<core::SyncBatch>> seit_modseq_abgleichen(
    const ImapAdapter& a, imap::Verbindung& v, std::unique_ptr<Zwischenstand>& alt,
    const Gewaehlt& g, const core::SyncAnfrage& anfrage, bool aus_der_liste = false,
    bool vorher_gemeldet = false) {
    using Antwort = core::BackendResult<core::SyncBatch>;
    auto& stand = alt->stand;
    const std::uint64_t M = stand.modseq;
    if (anfrage.seit_ms || M == 0 || !g.modseq || *g.modseq < M || !g.exists || !anfrage.stand)
        return std::nullopt;
    if (!aus_der_liste && unveraendert(M, stand.flags.size(), g, anfrage)) {
        if (alt->text.empty()) {
            alt->text = *anfrage.stand;
            alt->stellen.clear();
        }
        core::SyncBatch batch{{}, alt->text, false, false};
        a.vorrat().stand_ablegen(std::move(alt));
        return Antwort(std::move(batch));
    }

    // Each changed UID's set in the token's table.
    std::map<std::uint32_t, std::uint32_t> geaendert;
    // The server told of arrivals or expunges while answering.
    bool gemeldet = vorher_gemeldet;
    // Every message changed after M came with its flags, so the token holds each change up to
    // the highest MODSEQ among them, whatever `g` knew.
    std::uint64_t hoechste = *g.modseq;
    if (*g.exists > 0 || aus_der_liste) {
        auto fetch = v.ausfuehren(imap::Befehl("UID FETCH 1:* (UID FLAGS)")
                                      .roh("(CHANGEDSINCE " + std::to_string(M) + ")"));
        if (!fetch && abgewiesen(fetch.error())) return std::nullopt;
        if (!fetch) return Antwort(std::unexpected(imap_fehler_umsetzen(fetch.error())));
        for (auto& u : fetch->ungetaggt) {
            if (auto* d = std::get_if<imap::FetchDaten>(&u); d != nullptr && d->uid) {
                geaendert.insert_or_assign(*d->uid, stand.saetze.satz(flags_von(*d)));
                hoechste = std::max(hoechste, d->modseq.value_or(0));
            } else if (const auto* m = std::get_if<imap::Zahlmeldung>(&u)) {
                gemeldet = gemeldet || m->art == "EXISTS" || m->art == "EXPUNGE";
            } else if (const auto* o = std::get_if<imap::Sonstiges>(&u)) {
                gemeldet = gemeldet || o->art == "VANISHED";
            }
        }
    }
    std::size_t neue = 0;
    for (const auto& [uid, flags] : geaendert) neue += stand.flags.contains(uid) ? 0 : 1;

    // Which of the known and changed messages are still there.
    std::vector<std::uint32_t> weg;
    if (gemeldet || stand.flags.size() + neue != *g.exists) {
        auto suche = v.ausfuehren(imap::Befehl("UID SEARCH ALL"));
        if (!suche) return Antwort(std::unexpected(imap_fehler_umsetzen(suche.error())));
        std::vector<std::uint32_t> da;
        for (const auto& u : suche->ungetaggt)
            if (const auto* t = std::get_if<imap::Suche>(&u))
                da.insert(da.end(), t->uids.begin(), t->uids.end());
        std::sort(da.begin(), da.end());
        da.erase(std::unique(da.begin(), da.end()), da.end());
        const auto ist_da = [&](std::uint32_t uid) {
            return std::binary_search(da.begin(), da.end(), uid);
        };
        for (const auto& [uid, flags] : stand.flags)
            if (!ist_da(uid)) weg.push_back(uid);
        std::erase_if(geaendert, [&](const auto& e) { return !ist_da(e.first); });
        // Arrived after the changes were asked: their flags now, not at the
        // next change, so none is left behind.
        std::vector<std::uint32_t> unbekannt;
        for (const auto uid : da)
            if (!stand.flags.contains(uid) && !geaendert.contains(uid)) unbekannt.push_back(uid);
        if (unbekannt.size() > uids_je_ordner)
            return Antwort(std::unexpected(zu_gross(alt->ordner)));
        if (auto r = flags_holen(v, unbekannt, geaendert, stand.saetze); !r)
            return Antwort(std::unexpected(std::move(r.error())));
    }
    if (stand.flags.size() - weg.size() + geaendert.size() > uids_je_ordner)
        return Antwort(std::unexpected(zu_gross(alt->ordner)));

    std::deque<Vorgemerkt> changes;
    for (const auto& [uid, satz] : geaendert) {
        auto bekannt = stand.flags.find(uid);
        if (bekannt == stand.flags.end()) {
            changes.push_back({uid, Vorgemerkt::Art::neu});
            stand.flags.insert_or_assign(uid, satz);
        } else if (bekannt->second != satz) {
            changes.push_back({uid, Vorgemerkt::Art::flags});
            bekannt->second = satz;
        }
    }
    for (const auto uid : weg) changes.push_back({uid, Vorgemerkt::Art::weg});
    stand.flags.entfernen(weg);
    stand.modseq = hoechste;
    return Antwort(abschliessen(a.vorrat(), std::move(alt), std::move(changes), false, v));
}

// The session closed and the call's failure a lost session's, so that it starts over on a fresh
// one.
core::BackendResult<core::SyncBatch> frisch_beginnen(imap::Verbindung& v, const imap::Fehler& f) {
    v.schliessen();
    return std::unexpected(core::BackendError::network(imap_fehler_umsetzen(f).text()));
}

// An unchanged folder told by STATUS alone: a read-write SELECT costs the
// server a scan of the folder (Dovecot: some 100 ms at 20,000 mails, more
// while another session of the user IDLEs), STATUS reads its index. The same
// test as after a SELECT (UIDVALIDITY, HIGHESTMODSEQ, number of messages)
// against the token's head; none where the full way must run: no modseq in
// the token, changes waiting in it, a lower bound on the arrival date, a
// server without CONDSTORE, or the folder selected on a server without
// UNSELECT (STATUS is not meant for the selected folder).
std::optional<core::BackendResult<core::SyncBatch>> unveraendert_laut_status(
    const ImapAdapter& a, imap::Verbindung& v, Auswahl& gewaehlt, std::string_view folder_id,
    const core::SyncAnfrage& anfrage) {
    if (!anfrage.stand || anfrage.seit_ms || !ordnername_sendbar(folder_id)) return std::nullopt;
    const auto& f = v.bekannte_faehigkeiten();
    if (!f || !f->hat("CONDSTORE")) return std::nullopt;
    const auto kopf = stand_kopf_lesen(*anfrage.stand);
    if (!kopf || kopf->wartend || kopf->modseq == 0 || kopf->server != a.fingerabdruck())
        return std::nullopt;
    if (gewaehlt && gewaehlt->first == folder_id) {
        if (!f->hat("UNSELECT")) return std::nullopt;
        auto weg = v.ausfuehren(imap::Befehl("UNSELECT"));
        if (!weg) {
            // Refused: the folder was deleted under the session; start over on a fresh one.
            if (abgewiesen(weg.error())) return frisch_beginnen(v, weg.error());
            return core::BackendResult<core::SyncBatch>(
                std::unexpected(imap_fehler_umsetzen(weg.error())));
        }
        gewaehlt.reset();
    }
    auto status = v.ausfuehren(
        imap::Befehl("STATUS").quoted(folder_id).roh("(UIDVALIDITY HIGHESTMODSEQ MESSAGES)"));
    // A refusal (the folder gone, no longer selectable) is for the full way to tell. On a kept
    // session with a folder selected it may mean that folder was deleted under the session
    // (Dovecot then refuses every command): the call starts over on a fresh session, as a
    // lost one does.
    if (!status) {
        if (abgewiesen(status.error()))
            return gewaehlt ? std::optional(frisch_beginnen(v, status.error())) : std::nullopt;
        return core::BackendResult<core::SyncBatch>(
            std::unexpected(imap_fehler_umsetzen(status.error())));
    }
    for (const auto& u : status->ungetaggt) {
        const auto* d = std::get_if<imap::StatusDaten>(&u);
        if (d == nullptr || d->name != folder_id) continue;
        if (d->uidvalidity == kopf->validity && d->highestmodseq == kopf->modseq &&
            d->messages == kopf->anzahl)
            return core::BackendResult<core::SyncBatch>(
                core::SyncBatch{{}, *anfrage.stand, false, false});
    }
    return std::nullopt;
}

// On a session that has the folder selected under `validity`: a NOOP and the flags changed
// since the token's modseq stand in for STATUS, LIST and SELECT, each of which makes Dovecot
// open the folder's index (some 30 ms at 100,000 mails). `nach_noop(stand)` tells, after the
// NOOP, the folder as the selection knows it and whether the session heard of arrivals or
// expunges that count may miss; none where the full way must run.
template <class NachNoop>
std::optional<core::BackendResult<core::SyncBatch>> auf_der_auswahl(
    const ImapAdapter& a, imap::Verbindung& v, std::string_view folder_id, std::uint32_t validity,
    const core::SyncAnfrage& anfrage, NachNoop nach_noop) {
    const auto& f = v.bekannte_faehigkeiten();
    if (!anfrage.stand || anfrage.seit_ms || !f || !f->hat("CONDSTORE")) return std::nullopt;
    auto alt = a.vorrat().stand_nehmen(folder_id, *anfrage.stand);
    const bool gehalten = alt != nullptr;
    if (!alt) {
        auto gelesen = stand_lesen(*anfrage.stand);
        if (!gelesen) return std::nullopt;
        alt = std::make_unique<Zwischenstand>();
        alt->ordner = std::string(folder_id);
        alt->stand = std::move(*gelesen);
    }
    const auto zurueck = [&]() -> std::optional<core::BackendResult<core::SyncBatch>> {
        if (gehalten) a.vorrat().stand_ablegen(std::move(alt));
        return std::nullopt;
    };
    if (alt->stand.hat_wartende() || alt->stand.validity != validity ||
        alt->stand.server != a.fingerabdruck())
        return zurueck();
    auto noop = v.ausfuehren(imap::Befehl("NOOP"));
    if (!noop) {
        if (gehalten) a.vorrat().stand_ablegen(std::move(alt));
        // Refused: the folder was deleted under the session; start over on a fresh one.
        if (abgewiesen(noop.error())) return frisch_beginnen(v, noop.error());
        return core::BackendResult<core::SyncBatch>(
            std::unexpected(imap_fehler_umsetzen(noop.error())));
    }
    const std::optional<std::pair<Gewaehlt, bool>> g = nach_noop(alt->stand);
    if (!g) return zurueck();
    if (auto r = seit_modseq_abgleichen(a, v, alt, g->first, anfrage, true, g->second)) return r;
    return zurueck();
}

// On a session kept at rest with the folder selected, which a listing on a new process since
// shows under the same UIDVALIDITY (`Vorrat::sitzung_ersetzen`). The listing's count and
// modseq are as of before the NOOP (the flags changed since are always asked), and the count
// holds only while the session has heard no arrival or expunge since: once it heard of one (at
// this NOOP, the fetch, or any command since the listing) the UIDs are read. A token written
// since the listing (a watcher's look) holds every change up to its own modseq.
std::optional<core::BackendResult<core::SyncBatch>> auf_der_auswahl_abgleichen(
    const ImapAdapter& a, imap::Verbindung& v, std::string_view folder_id, const Listenstand& liste,
    const core::SyncAnfrage& anfrage) {
    return auf_der_auswahl(a, v, folder_id, liste.validity, anfrage, [&](const Stand& stand) {
        return std::optional(std::pair(
            Gewaehlt{liste.validity, std::max(liste.modseq, stand.modseq), liste.messages},
            v.ankuendigungen() != liste.ankuendigungen));
    });
}

// Without a listing: the NOOP brings the arrivals and expunges since the session's last
// command, which keep its count of messages. This stands in for STATUS, which is not meant for
// the selected folder: unselecting for it left the session with nothing selected, and the next
// pass (or the watch's next wait) selected the folder again.
std::optional<core::BackendResult<core::SyncBatch>> auf_der_eigenen_auswahl_abgleichen(
    const ImapAdapter& a, imap::Verbindung& v, const Auswahl& gewaehlt, std::string_view folder_id,
    const core::SyncAnfrage& anfrage) {
    if (!gewaehlt || gewaehlt->first != folder_id || !v.vorhanden()) return std::nullopt;
    return auf_der_auswahl(
        a, v, folder_id, gewaehlt->second, anfrage,
        [&](const Stand& stand) -> std::optional<std::pair<Gewaehlt, bool>> {
            if (!v.vorhanden()) return std::nullopt;
            return std::pair(Gewaehlt{gewaehlt->second, stand.modseq, *v.vorhanden()}, false);
        });
}

// A page of a listing's rest that needs no NOOP: its session heard of new mail unasked a moment
// ago (a fetch's answer), so the server's view it fetches from is kept current by another
// process (the watch's, a delivery's). With a mail every half second during a first sync of
// 100,000, a NOOP on each page had Dovecot's process of the pass read the folder's file names
// again and again, most of its processor time. Only the UIDs of what it heard are asked; the
// listing's last page asks as before, so all that came is handed out by its end. None where the
// usual way runs.
std::optional<core::BackendResult<core::SyncBatch>> ohne_nachfrage(
    const ImapAdapter& a, imap::Verbindung& v, std::unique_ptr<Zwischenstand>& alt,
    const core::SyncAnfrage& anfrage) {
    if (alt->sitzung != &v) return std::nullopt;
    const auto jetzt = imap::Verbindung::Uhr::now();
    const bool gehoert = alt->ankuendigungen != v.ankuendigungen();
    if (gehoert) alt->ungefragt_gehoert = jetzt;
    const bool letzte =
        alt->stand.pending.size() + alt->stand.vorgemerkt.size() <= aenderungen_je_abgleich;
    if (letzte || alt->ungefragt_gehoert == imap::Verbindung::Uhr::time_point{} ||
        jetzt - alt->ungefragt_gehoert >= a.grenzen().ohne_nachfrage_nach_ankuendigung)
        return std::nullopt;
    const auto befehl = neue_anfrage(alt->stand, anfrage);
    if (!gehoert || !befehl) return wartende_ausgeben(a.vorrat(), std::move(alt), v);
    auto antwort = v.ausfuehren(*befehl);
    if (!antwort) {
        a.vorrat().stand_ablegen(std::move(alt));
        return core::BackendResult<core::SyncBatch>(
            std::unexpected(imap_fehler_umsetzen(antwort.error())));
    }
    auto neu = neue_lesen(*antwort, alt->stand, anfrage);
    if (!neu) return core::BackendResult<core::SyncBatch>(std::unexpected(std::move(neu.error())));
    // Anything beside new mail (an expunge): the usual way, from its NOOP on.
    if (!neu->nur_neue) return std::nullopt;
    if (auto r = voranstellen(*alt, std::move(*neu)); !r)
        return core::BackendResult<core::SyncBatch>(std::unexpected(std::move(r.error())));
    return wartende_ausgeben(a.vorrat(), std::move(alt), v);
}

core::BackendResult<core::SyncBatch> ordner_abgleichen(
    const ImapAdapter& a, imap::Verbindung& v, Auswahl& gewaehlt, std::string_view folder_id,
    const core::SyncAnfrage& anfrage, const std::optional<Listenstand>& liste = std::nullopt) {
    // A page that only hands out changes already waiting in the token asks
    // the folder only for mail newer than its listing, which goes out first,
    // and that it is still the folder of the token's UIDVALIDITY. On a session
    // that has it selected, a NOOP and that request stand in for LIST and
    // SELECT when the server reports nothing beside new mail (a deleted
    // mailbox ends the session, the call then starts over on a fresh one);
    // whatever else it reports takes the full way.
    if (gewaehlt && gewaehlt->first == folder_id && anfrage.stand) {
        auto alt = a.vorrat().stand_nehmen(folder_id, *anfrage.stand);
        // No state kept: the other provider of the account (the watcher's, the pass's) may
        // have handed out the page before; read, its waiting changes go out here as well.
        if (!alt)
            alt = wartend_gelesen(folder_id, gewaehlt->second, a.fingerabdruck(), *anfrage.stand);
        if (alt) {
            if (!alt->text.empty() && alt->stand.hat_wartende() &&
                alt->stand.validity == gewaehlt->second && alt->stand.server == a.fingerabdruck()) {
                if (auto r = ohne_nachfrage(a, v, alt, anfrage)) return std::move(*r);
                // The NOOP makes the server look at the folder (Dovecot's FETCH alone
                // may not see a mail delivered since); a FETCH response in this session
                // may have announced new mail already, so the UIDs are asked each time.
                auto noop = v.ausfuehren(imap::Befehl("NOOP"));
                if (!noop) {
                    a.vorrat().stand_ablegen(std::move(alt));
                    return std::unexpected(imap_fehler_umsetzen(noop.error()));
                }
                auto gemeldet = neue_lesen(*noop, alt->stand, anfrage);
                const auto befehl = neue_anfrage(alt->stand, anfrage);
                // Asked only when the server announced something to this session since
                // the last page (a fetch between the pages may have heard it).
                const bool angekuendigt =
                    alt->sitzung != &v || alt->ankuendigungen != v.ankuendigungen();
                if (gemeldet && gemeldet->nur_neue && (!angekuendigt || !befehl))
                    return wartende_ausgeben(a.vorrat(), std::move(alt), v);
                if (gemeldet && gemeldet->nur_neue) {
                    auto antwort = v.ausfuehren(*befehl);
                    if (!antwort) {
                        a.vorrat().stand_ablegen(std::move(alt));
                        return std::unexpected(imap_fehler_umsetzen(antwort.error()));
                    }
                    auto neu = neue_lesen(*antwort, alt->stand, anfrage);
                    if (!neu) return std::unexpected(std::move(neu.error()));
                    if (neu->nur_neue) {
                        if (auto r = voranstellen(*alt, std::move(*neu)); !r)
                            return std::unexpected(std::move(r.error()));
                        return wartende_ausgeben(a.vorrat(), std::move(alt), v);
                    }
                }
            }
            a.vorrat().stand_ablegen(std::move(alt));
        }
    }
    if (liste && gewaehlt && gewaehlt->first == folder_id && liste->ordner == folder_id &&
        liste->validity == gewaehlt->second) {
        if (auto r = auf_der_auswahl_abgleichen(a, v, folder_id, *liste, anfrage))
            return std::move(*r);
    }
    if (auto r = auf_der_eigenen_auswahl_abgleichen(a, v, gewaehlt, folder_id, anfrage))
        return std::move(*r);
    if (auto r = unveraendert_laut_status(a, v, gewaehlt, folder_id, anfrage)) return std::move(*r);
    gewaehlt.reset();
    // Listed as not selectable: nothing to hold, and no command could name it.
    if (!ordnername_sendbar(folder_id)) return core::SyncBatch{{}, "{}", false, true};
    auto list = v.ausfuehren(imap::Befehl("LIST").quoted("").quoted(folder_id));
    if (!list) return std::unexpected(imap_fehler_umsetzen(list.error()));
    for (const auto& u : list->ungetaggt) {
        const auto* e = std::get_if<imap::ListEintrag>(&u);
        if (e == nullptr || e->name != folder_id) continue;
        for (const auto& attr : attribute_klein(e->attribute)) {
            if (attr == "noselect") {
                v.schliessen();
                return core::SyncBatch{{}, "{}", false, true};
            }
        }
    }
    auto auswahl = ordner_waehlen_mit_stand(v, folder_id);
    if (!auswahl) return std::unexpected(auswahl.error());
    if (!auswahl->validity)
        return std::unexpected(core::BackendError::protocol("IMAP meldet keine UIDVALIDITY."));
    const std::uint32_t V = *auswahl->validity;
    gewaehlt.emplace(std::string(folder_id), V);

    // The state of a token this adapter returned is kept; any other is read.
    std::unique_ptr<Zwischenstand> alt;
    if (anfrage.stand) alt = a.vorrat().stand_nehmen(folder_id, *anfrage.stand);
    if (!alt && anfrage.stand) {
        // An unchanged folder needs only the token's head, not its flags.
        if (auto kopf = stand_kopf_lesen(*anfrage.stand);
            kopf && !kopf->wartend && kopf->validity == V && kopf->server == a.fingerabdruck() &&
            unveraendert(kopf->modseq, kopf->anzahl, *auswahl, anfrage))
            return core::SyncBatch{{}, *anfrage.stand, false, false};
    }
    if (!alt) {
        alt = std::make_unique<Zwischenstand>();
        alt->ordner = std::string(folder_id);
        if (anfrage.stand) {
            if (auto gelesen = stand_lesen(*anfrage.stand)) alt->stand = std::move(*gelesen);
        }
    }
    const bool reset = alt->stand.validity != V || alt->stand.server != a.fingerabdruck();
    if (!reset && alt->stand.hat_wartende()) {
        if (alt->text.empty()) zum_ausgeben_schreiben(*alt, *anfrage.stand);
        if (const auto befehl = neue_anfrage(alt->stand, anfrage);
            befehl && auswahl->exists.value_or(1) > 0) {
            auto antwort = v.ausfuehren(*befehl);
            if (!antwort) return std::unexpected(imap_fehler_umsetzen(antwort.error()));
            auto neu = neue_lesen(*antwort, alt->stand, anfrage);
            if (!neu) return std::unexpected(std::move(neu.error()));
            if (auto r = voranstellen(*alt, std::move(*neu)); !r)
                return std::unexpected(std::move(r.error()));
        }
        return wartende_ausgeben(a.vorrat(), std::move(alt), v);
    }
    if (!reset) {
        if (auto r = seit_modseq_abgleichen(a, v, alt, *auswahl, anfrage)) return std::move(*r);
    }

    std::vector<std::uint32_t> uids;
    {
        // The answer (a line of megabytes in a large folder) goes before the flags come.
        auto suche =
            v.ausfuehren(imap::Befehl("UID SEARCH").roh(imap_suchkriterium_seit(anfrage.seit_ms)));
        if (!suche) return std::unexpected(imap_fehler_umsetzen(suche.error()));
        for (auto& u : suche->ungetaggt) {
            if (auto* t = std::get_if<imap::Suche>(&u)) {
                if (uids.empty())
                    uids = std::move(t->uids);
                else
                    uids.insert(uids.end(), t->uids.begin(), t->uids.end());
            }
        }
    }
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    // Its token would hold every UID's flags and change: beyond this the
    // folder is left out before anything is built from it.
    if (uids.size() > uids_je_ordner) return std::unexpected(zu_gross(folder_id));

    auto neu = std::make_unique<Zwischenstand>();
    neu->ordner = std::string(folder_id);
    neu->stand.validity = V;
    neu->stand.server = a.fingerabdruck();
    // As of the SELECT: what changes while the flags are read comes again
    // with the next pass. Not for a token of part of the folder.
    if (!anfrage.seit_ms) neu->stand.modseq = auswahl->modseq.value_or(0);
    auto& flags_neu = neu->stand.flags;
    flags_neu.reserve(uids.size());
    // The old token's numbers for the same sets: one comparison of numbers.
    auto& saetze = neu->stand.saetze;
    saetze = alt->stand.saetze;
    // The arrival date only where a lower bound asks for it: the server may
    // have to look at every message's file for it.
    const char* abrufteile = anfrage.seit_ms ? "(UID FLAGS INTERNALDATE)" : "(UID FLAGS)";
    std::string menge;
    Fenster fenster;
    for (std::size_t i = 0, bis = 0; i < uids.size(); i = bis) {
        bis = menge_bauen(uids, i, fenster.uids, menge);
        auto fetch = v.ausfuehren(imap::Befehl("UID FETCH").roh(menge).roh(abrufteile));
        if (!fetch) return std::unexpected(imap_fehler_umsetzen(fetch.error()));
        std::size_t bytes = 0;
        for (auto& u : fetch->ungetaggt) {
            auto* d = std::get_if<imap::FetchDaten>(&u);
            if (d == nullptr || !d->uid ||
                !std::binary_search(uids.begin() + static_cast<std::ptrdiff_t>(i),
                                    uids.begin() + static_cast<std::ptrdiff_t>(bis), *d->uid)) {
                continue;
            }
            bytes += antwortbytes(*d);
            auto frueher = vor_der_grenze(*d, anfrage);
            if (!frueher) return std::unexpected(std::move(frueher.error()));
            if (*frueher) continue;
            flags_neu.insert_or_assign(*d->uid, saetze.satz(flags_von(*d)));
        }
        fenster.nach_antwort(bis - i, bytes);
    }

    const auto& flags_alt = alt->stand.flags;
    std::deque<Vorgemerkt> changes;
    auto alt_eintrag = flags_alt.begin();
    for (const auto& [uid, satz] : flags_neu) {
        // Both lists run in UID order: one walk, no lookups.
        while (alt_eintrag != flags_alt.end() && alt_eintrag->first < uid) ++alt_eintrag;
        const bool bekannt = alt_eintrag != flags_alt.end() && alt_eintrag->first == uid;
        if (reset || !bekannt) {
            changes.push_back({uid, Vorgemerkt::Art::neu});
        } else if (alt_eintrag->second != satz) {
            // Handed out before: only its flags are new, the caller keeps its body.
            changes.push_back({uid, Vorgemerkt::Art::flags});
        }
    }
    // A long listing hands out its newest page first: mail that came in the moment before it
    // (a first sync's look for what came before the watch listened waits for this step) is
    // stored at once, not after every older one. A short one goes in UID order.
    if (changes.size() >= neueste_zuerst_ab)
        std::rotate(changes.begin(),
                    changes.end() - static_cast<std::ptrdiff_t>(aenderungen_je_abgleich),
                    changes.end());
    if (!reset) {
        auto neu_eintrag = flags_neu.begin();
        for (const auto& [uid, flags] : flags_alt) {
            while (neu_eintrag != flags_neu.end() && neu_eintrag->first < uid) ++neu_eintrag;
            if (neu_eintrag == flags_neu.end() || neu_eintrag->first != uid) {
                changes.push_back({uid, Vorgemerkt::Art::weg});
            }
        }
    }
    return abschliessen(a.vorrat(), std::move(neu), std::move(changes), reset, v);
}

}  // namespace

namespace {

// The watcher's look at the folder it watches goes on the watch's session,
// signed in with that folder selected, instead of signing in anew; the watch
// then takes it back, told whether the server announced something meanwhile.
// None when there is no such session, or it was lost (the call then takes
// the usual way).
std::optional<core::BackendResult<core::SyncBatch>> auf_der_wache(
    const ImapAdapter& a, Vorrat& vorrat, const Auftragsfrist& frist, std::string_view folder_id,
    const core::SyncAnfrage& anfrage) {
    Wache w = vorrat.wache_nehmen(folder_id);
    if (!w.s) return std::nullopt;
    if (!w.validity) {
        vorrat.wache_ablegen(std::move(w));
        return std::nullopt;
    }
    Auswahl gewaehlt{{std::string(folder_id), *w.validity}};
    const auto vorher = w.s->ankuendigungen();
    auto r = [&] {
        imap::Verbindung::Frist f(*w.s, frist.ende, frist.ms);
        return ordner_abgleichen(a, *w.s, gewaehlt, folder_id, anfrage);
    }();
    if (!r && (r.error().kind == core::BackendError::Kind::Network || !w.s->offen()))
        return std::nullopt;
    if (r) {
        w.gemeldet = w.gemeldet || w.s->ankuendigungen() != vorher;
        w.validity = gewaehlt && gewaehlt->first == folder_id
                         ? std::optional<std::uint32_t>(gewaehlt->second)
                         : std::nullopt;
        vorrat.wache_ablegen(std::move(w));
    }
    return r;
}

}  // namespace

core::BackendResult<core::SyncBatch> ImapAdapter::sync_folder(std::string_view folder_id,
                                                              core::SyncAnfrage anfrage) {
    const auto frist = Auftragsfrist::ab_jetzt(grenzen_.imap);
    if (auto r = auf_der_wache(*this, *vorrat_, frist, folder_id, anfrage)) return std::move(*r);
    auto r = mit_sitzung(
        *this, frist,
        [&](imap::Verbindung& v, Auswahl& gewaehlt, const std::optional<Listenstand>& liste) {
            imap::Verbindung::Frist f(v, frist.ende, frist.ms);
            return ordner_abgleichen(*this, v, gewaehlt, folder_id, anfrage, liste);
        },
        folder_id);
    // What a failed pass built is gone; the allocator gives the pages back
    // instead of keeping them for a pass that may never come.
    if (!r) (void)platform::freigegebenen_speicher_abgeben(0);
    return r;
}

std::string kennung_fuer(const ImapAdapter& a, const std::string& ordner, std::uint32_t validity,
                         std::uint32_t uid) {
    return mailkennung_als_text(mailkennung_bauen(ordner, validity, uid, a.fingerabdruck()));
}

}  // namespace kelvo::mail
