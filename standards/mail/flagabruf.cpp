/*
 * Fetches the flags of many UIDs in several commands and stores each message's set as a number
 * from `Flagsaetze`. Each round builds a UID set, sends it, keeps the answers that belong to it
 * and lets their size decide how many UIDs the next round asks. `uids` must be sorted in ascending
 * order, for the runs as well as for the binary search.
 */
#include "standards/mail/flagabruf.hpp"

#include <utility>
#include <variant>

#include "standards/mail/imap/befehl.hpp"
#include "standards/mail/namen.hpp"
#include "standards/mail/sitzung.hpp"

namespace kelvo::mail {

std::size_t antwortbytes(const imap::FetchDaten& d) {
    std::size_t n = 40;
    if (d.flags)
        for (const auto& f : *d.flags) n += f.size() + 1;
    return n;
}

// For {3, 4, 5, 9} from `i` = 0 this writes "3:5,9" and answers 4. `hoechstens` must be at least
// 1, or the answer is `i` and the caller's loop stands still; `Fenster` never goes below 100.
std::size_t menge_bauen(const std::vector<std::uint32_t>& uids, std::size_t i,
                        std::size_t hoechstens, std::string& menge) {
    menge.clear();
    std::size_t bis = i;
    // The text length is tested between runs, so it never cuts a run in two.
    while (bis < uids.size() && bis - i < hoechstens && menge.size() < mengentext) {
        std::size_t j = bis;
        while (j + 1 < uids.size() && j + 1 - i < hoechstens && uids[j + 1] == uids[j] + 1) ++j;
        if (!menge.empty()) menge.push_back(',');
        menge += std::to_string(uids[bis]);
        if (j > bis) {
            menge.push_back(':');
            menge += std::to_string(uids[j]);
        }
        bis = j + 1;
    }
    return bis;
}

std::vector<std::string> flags_von(imap::FetchDaten& d) {
    auto flags = sync_flags_sammeln(d.flags ? std::move(*d.flags) : std::vector<std::string>{});
    std::sort(flags.begin(), flags.end());
    return flags;
}

core::BackendResult<void> flags_holen(imap::Verbindung& v, const std::vector<std::uint32_t>& uids,
                                      std::map<std::uint32_t, std::uint32_t>& aus,
                                      Flagsaetze& saetze) {
    std::string menge;
    Fenster fenster;
    for (std::size_t i = 0, bis = 0; i < uids.size(); i = bis) {
        bis = menge_bauen(uids, i, fenster.uids, menge);
        auto fetch = v.ausfuehren(imap::Befehl("UID FETCH").roh(menge).roh("(UID FLAGS)"));
        if (!fetch) return std::unexpected(imap_fehler_umsetzen(fetch.error()));
        std::size_t bytes = 0;
        for (auto& u : fetch->ungetaggt) {
            auto* d = std::get_if<imap::FetchDaten>(&u);
            // A server may also send FETCH lines nobody asked for; those outside this command's
            // UIDs are neither stored nor counted.
            if (d != nullptr && d->uid &&
                std::binary_search(uids.begin() + static_cast<std::ptrdiff_t>(i),
                                   uids.begin() + static_cast<std::ptrdiff_t>(bis), *d->uid)) {
                // Count first: `flags_von` moves the flags out of `d`.
                bytes += antwortbytes(*d);
                aus.insert_or_assign(*d->uid, saetze.satz(flags_von(*d)));
            }
        }
        // 500 UIDs answered with 50,000 bytes would allow 10,485 next, which is capped at 5,000.
        // On an error in a later round, `aus` keeps what the earlier ones stored.
        fenster.nach_antwort(bis - i, bytes);
    }
    return {};
}

}  // namespace kelvo::mail
