/*
 * Finds mail that arrived while a folder's listing is being handed out and puts it ahead of the
 * rest. `neue_anfrage` asks for everything above the highest UID in the state, `neue_lesen`
 * filters the answer by that same mark, and `voranstellen` enters the result. Request and reading
 * must see the same state, since the mark is worked out afresh from it each time.
 */
#include "standards/mail/neuankunft.hpp"

#include <algorithm>
#include <deque>
#include <limits>

#include <fmt/format.h>

#include "standards/mail/flagabruf.hpp"
#include "standards/mail/namen.hpp"

namespace kelvo::mail {

core::BackendResult<bool> vor_der_grenze(const imap::FetchDaten& d,
                                         const core::SyncAnfrage& anfrage) {
    if (!anfrage.seit_ms) return false;
    const auto eingang = d.internaldate ? imap::internaldate_ms(*d.internaldate) : std::nullopt;
    // An absent or unreadable date fails the whole reading: either guess could drop mail or let in
    // mail from before the bound.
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

std::uint32_t hoechste_uid(const Stand& stand) {
    // The flags are ordered by UID, so the last key is the highest. UIDs begin at 1, so 0 for an
    // empty state makes the request "1:*".
    return stand.flags.empty() ? 0 : std::prev(stand.flags.end())->first;
}

std::optional<imap::Befehl> neue_anfrage(const Stand& stand, const core::SyncAnfrage& anfrage) {
    const std::uint32_t hoechste = hoechste_uid(stand);
    // At 4294967295 the addition below would wrap round to 0.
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
    // `unique` drops only neighbours, so the sort must come first: UIDs 7, 5, 7 become 5, 7.
    std::ranges::sort(aus.uids, {}, &std::pair<std::uint32_t, std::vector<std::string>>::first);
    const auto doppelt = std::ranges::unique(
        aus.uids, {}, &std::pair<std::uint32_t, std::vector<std::string>>::first);
    aus.uids.erase(doppelt.begin(), doppelt.end());
    return aus;
}

core::BackendResult<void> voranstellen(Zwischenstand& z, Neuankunft neu) {
    if (neu.uids.empty()) return {};
    auto& stand = z.stand;
    // Checked before anything is changed, so a refusal leaves the state and its text as they were.
    // Exactly 500,000 still fits.
    if (stand.flags.size() + neu.uids.size() > uids_je_ordner)
        return std::unexpected(zu_gross(z.ordner));
    std::deque<Vorgemerkt> vorne;
    std::vector<Wartend> vorne_pending;
    for (auto& [uid, flags] : neu.uids) {
        z.vorangestellt.push_back(uid);
        stand.flags.insert_or_assign(uid, stand.saetze.satz(flags));
        // `pending` is not touched inside the loop, so all new mail takes the same form and one of
        // the two lists stays empty.
        if (stand.pending.empty())
            vorne.push_back({uid, Vorgemerkt::Art::neu});
        else
            vorne_pending.emplace_back(mailkennung_als_text(mailkennung_bauen(
                                           z.ordner, stand.validity, uid, stand.server)),
                                       false);
    }
    // Inserted as one block, which keeps the ascending UID order; pushing each to the front would
    // reverse it.
    stand.vorgemerkt.insert(stand.vorgemerkt.begin(), vorne.begin(), vorne.end());
    stand.pending.insert(stand.pending.begin(), std::make_move_iterator(vorne_pending.begin()),
                         std::make_move_iterator(vorne_pending.end()));
    // Written last, so that the text holds the new UIDs.
    z.text = stand_als_text(stand, &z.stellen);
    return {};
}

}  // namespace kelvo::mail
