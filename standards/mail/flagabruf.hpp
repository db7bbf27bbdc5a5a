#pragma once

// Asking a folder's flags for many UIDs: UID sets built from runs, commands sized by what the
// last answer cost, the flags as a folder's state keeps them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/backend.hpp"
#include "standards/mail/imap/verbindung.hpp"
#include "standards/mail/mailkennung.hpp"

namespace kelvo::mail {

// UIDs whose flags one command asks at most (an answer of a few hundred
// kilobytes with a few flags each), the bytes an answer should stay near
// (with dozens of keywords on every message, fewer UIDs a command), and the
// length its UID set stays below.
inline constexpr std::size_t je_abruf = 5000;
inline constexpr std::size_t abrufbytes = 1024 * 1024;
inline constexpr std::size_t mengentext = 2000;

// How many UIDs the next flags command asks: as many as kept the last
// answer near `abrufbytes`, at least 100; the first one asks few, the
// answer then tells how long a message's flags are.
struct Fenster {
    std::size_t uids = 500;
    void nach_antwort(std::size_t gefragt, std::size_t bytes) {
        if (bytes == 0) return;
        uids = std::clamp<std::size_t>(gefragt * abrufbytes / bytes, 100, je_abruf);
    }
};

// What a message's FETCH line of its flags costs about.
[[nodiscard]] std::size_t antwortbytes(const imap::FetchDaten& d);

// The UID set of the next command from `uids[i]` on (runs of consecutive
// UIDs as ranges: the same messages in a short command); answers where the
// command after it starts.
std::size_t menge_bauen(const std::vector<std::uint32_t>& uids, std::size_t i,
                        std::size_t hoechstens, std::string& menge);

// A message's flags as the token keeps them: sorted, without \Recent (seen
// by the first session only, it would make every other session report the
// message as changed).
[[nodiscard]] std::vector<std::string> flags_von(imap::FetchDaten& d);

// The sets of flags of `uids` into `aus`, interned in `saetze`.
core::BackendResult<void> flags_holen(imap::Verbindung& v, const std::vector<std::uint32_t>& uids,
                                      std::map<std::uint32_t, std::uint32_t>& aus,
                                      Flagsaetze& saetze);

}  // namespace kelvo::mail
