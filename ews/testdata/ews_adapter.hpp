#pragma once

// For tests: an adapter for the fake Exchange, signed in as "max".

#include <memory>
#include <string>

#include "ews/backend.hpp"
#include "ews/testdata/ews_fake.hpp"

namespace kelvo::ews::test {

inline std::unique_ptr<EwsAdapter> adapter_fuer(const EwsFake& fake,
                                                std::string postfach = "max@example.test") {
    return ews_adapter_neu(ews_transport_bauen(fake.endpunkt(), "max", "geheim"),
                           std::move(postfach));
}

}  // namespace kelvo::ews::test
