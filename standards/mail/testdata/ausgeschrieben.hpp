#pragma once

// A sync token in the form earlier builds wrote: every UID's flags spelled
// out (the server and the waiting changes as now).

#include <string>

#include "core/json.hpp"
#include "standards/mail/mailkennung.hpp"

namespace kelvo::mail::test {

inline std::string ausgeschrieben(const Stand& s) {
    std::string t = "{\"validity\":" + std::to_string(s.validity);
    if (s.modseq != 0) t += ",\"modseq\":" + std::to_string(s.modseq);
    t += ",\"flags\":{";
    for (const auto& [uid, satz] : s.flags) {
        t += (uid == s.flags.begin()->first ? "\"" : ",\"") + std::to_string(uid) + "\":[";
        const auto flags = s.saetze.flags(satz);
        for (std::size_t k = 0; k < flags.size(); ++k) {
            if (k > 0) t += ',';
            core::json::write(t, flags[k]);
        }
        t += ']';
    }
    const std::string jetzt = stand_als_text(s);
    return t + "}" + jetzt.substr(jetzt.find(",\"server\":"));
}

}  // namespace kelvo::mail::test
