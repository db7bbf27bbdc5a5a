// The folder sync: UIDs and flags only, compared with the state token; at
// most 100 changes per pass, the rest waits in the token.
#include <algorithm>
#include <array>
#include <set>

#include "core/zeit.hpp"
#include "standards/mail/betrieb.hpp"
#include "standards/mail/namen.hpp"

namespace kelvo::mail {

// "SINCE 05-Mar-2024" for the UTC day of `seit_ms`; "ALL" without a bound or
// outside the years 1 to 9999.
std::string imap_suchkriterium_seit(std::optional<std::int64_t> seit_ms) {
    if (!seit_ms) return "ALL";
    // "Www, DD Mmm YYYY HH:MM:SS +0000"
    const std::string datum = core::rfc2822_datum(*seit_ms);
    if (datum.size() != 31 || datum[16] != ' ' || datum.substr(12, 4) == "0000" ||
        !std::all_of(datum.begin() + 12, datum.begin() + 16, [](char c) { return c >= '0' && c <= '9'; })) {
        return "ALL";
    }
    return "SINCE " + datum.substr(5, 2) + "-" + datum.substr(8, 3) + "-" + datum.substr(12, 4);
}

core::BackendResult<core::SyncBatch> ImapAdapter::sync_folder(std::string_view folder_id,
                                                              core::SyncAnfrage anfrage) {
    const auto frist = Auftragsfrist::ab_jetzt(grenzen_.imap);
    auto s = sitzung_fuer(*this, frist);
    if (!s) return std::unexpected(s.error());
    imap::Verbindung::Frist f(**s, frist.ende, frist.ms);
    imap::Verbindung& v = **s;

    auto list = v.ausfuehren(imap::Befehl("LIST").quoted("").quoted(folder_id));
    if (!list) return std::unexpected(imap_fehler_umsetzen(list.error()));
    for (const auto& u : list->ungetaggt) {
        const auto* e = std::get_if<imap::ListEintrag>(&u);
        if (e == nullptr || e->name != folder_id) continue;
        for (const auto& a : attribute_klein(e->attribute)) {
            if (a == "noselect") {
                v.schliessen();
                return core::SyncBatch{{}, "{}", false, true};
            }
        }
    }
    auto validity = ordner_waehlen(v, folder_id);
    if (!validity) return std::unexpected(validity.error());
    if (!*validity) return std::unexpected(core::BackendError::protocol("IMAP meldet keine UIDVALIDITY."));
    const std::uint32_t V = **validity;

    Stand alt;
    if (anfrage.stand) {
        if (auto gelesen = stand_lesen(*anfrage.stand)) alt = std::move(*gelesen);
    }
    const bool reset = alt.validity != V || alt.server != fingerabdruck_;
    if (!reset && !alt.pending.empty()) {
        auto wartend = std::move(alt.pending);
        alt.pending.clear();
        imap_abmelden(v);
        return stand_abschliessen(std::move(alt), std::move(wartend), false);
    }

    auto suche = v.ausfuehren(imap::Befehl("UID SEARCH").roh(imap_suchkriterium_seit(anfrage.seit_ms)));
    if (!suche) return std::unexpected(imap_fehler_umsetzen(suche.error()));
    std::set<std::uint32_t> gefunden;
    for (const auto& u : suche->ungetaggt) {
        if (const auto* t = std::get_if<imap::Suche>(&u)) gefunden.insert(t->uids.begin(), t->uids.end());
    }
    const std::vector<std::uint32_t> uids(gefunden.begin(), gefunden.end());

    Stand neu;
    neu.validity = V;
    neu.server = fingerabdruck_;
    for (std::size_t i = 0; i < uids.size(); i += 300) {
        const std::size_t bis = std::min(uids.size(), i + 300);
        std::string menge;
        for (std::size_t k = i; k < bis; ++k) {
            if (!menge.empty()) menge.push_back(',');
            menge += std::to_string(uids[k]);
        }
        auto fetch = v.ausfuehren(imap::Befehl("UID FETCH").roh(menge).roh("(UID FLAGS INTERNALDATE)"));
        if (!fetch) return std::unexpected(imap_fehler_umsetzen(fetch.error()));
        for (const auto& u : fetch->ungetaggt) {
            const auto* d = std::get_if<imap::FetchDaten>(&u);
            if (d == nullptr || !d->uid || !std::binary_search(uids.begin() + static_cast<std::ptrdiff_t>(i),
                                                               uids.begin() + static_cast<std::ptrdiff_t>(bis), *d->uid)) {
                continue;
            }
            if (anfrage.seit_ms) {
                const auto eingang = d->internaldate ? imap::internaldate_ms(*d->internaldate) : std::nullopt;
                if (!eingang) return std::unexpected(core::BackendError::protocol("IMAP meldet kein Eingangsdatum."));
                if (*eingang < *anfrage.seit_ms) continue;
            }
            // \Recent is seen by the first session only; it would make every
            // other session report the message as changed.
            auto flags = sync_flags_sammeln(d->flags.value_or(std::vector<std::string>{}));
            std::sort(flags.begin(), flags.end());
            neu.flags[*d->uid] = std::move(flags);
        }
    }

    std::vector<core::Change> changes;
    for (const auto& [uid, flags] : neu.flags) {
        const auto alt_eintrag = alt.flags.find(uid);
        if (reset || alt_eintrag == alt.flags.end() || alt_eintrag->second != flags) {
            changes.push_back(core::change::Upsert{kennung_fuer(*this, std::string(folder_id), V, uid), std::nullopt});
        }
    }
    if (!reset) {
        for (const auto& [uid, flags] : alt.flags) {
            if (!neu.flags.contains(uid)) {
                changes.push_back(core::change::Delete{kennung_fuer(*this, std::string(folder_id), V, uid)});
            }
        }
    }
    imap_abmelden(v);
    return stand_abschliessen(std::move(neu), std::move(changes), reset);
}

std::string kennung_fuer(const ImapAdapter& a, const std::string& ordner, std::uint32_t validity,
                         std::uint32_t uid) {
    return mailkennung_als_text(mailkennung_bauen(ordner, validity, uid, a.fingerabdruck()));
}

}  // namespace kelvo::mail
