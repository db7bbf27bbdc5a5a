#pragma once

// For the send tests: a mail to send, and the text of a result.

#include <string>
#include <vector>

#include "app/mail/versand/versand_intern.hpp"

namespace kelvo::app::versandtest {

inline AusgehendeNachricht mail(std::vector<std::string> an, std::vector<std::string> cc = {}) {
    AusgehendeNachricht n;
    n.an = std::move(an);
    n.cc = std::move(cc);
    n.betreff = "Angebot";
    n.html = "<p>Hallo</p>";
    return n;
}

inline std::string fehler(const AppResult<std::string>& r) { return r ? "ok" : r.error().text(); }

}  // namespace kelvo::app::versandtest
