#pragma once

// The sharing permissions of a mailbox's calendar, read whole and exactly
// reproducible or not at all: a rewrite from a partial set would lose rights.

#include <string>
#include <vector>

#include "core/backend.hpp"
#include "ews/backend.hpp"
#include "ews/xml.hpp"

namespace kelvo::ews {

struct Freigabeeintrag {
    std::string smtp;
    std::string anzeigename;
    std::string stufe;
    std::string xml;  // the entry as "t:CalendarPermission", ready to be sent back
    bool geschuetzt = false;
    friend bool operator==(const Freigabeeintrag&, const Freigabeeintrag&) = default;
};

struct Kalenderfreigaben {
    std::string ordner_id;
    std::string change_key;
    std::vector<Freigabeeintrag> eintraege;
    bool bearbeitbar = false;
    bool unbekannte_eintraege = false;
    friend bool operator==(const Kalenderfreigaben&, const Kalenderfreigaben&) = default;
};

[[nodiscard]] core::BackendResult<Kalenderfreigaben> planung_kalenderfreigaben_lesen(
    const EwsAdapter& a);
[[nodiscard]] core::BackendResult<Freigabeeintrag> ews_calendar_permissions(
    const XmlElement& berechtigung);

}  // namespace kelvo::ews
