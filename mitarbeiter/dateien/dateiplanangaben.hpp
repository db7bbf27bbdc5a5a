#pragma once

// The arguments of the plan tools as they are read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "mitarbeiter/dateien/dateihilfen.hpp"
#include "mitarbeiter/dateien/dateiplaene.hpp"

namespace kelvo::mitarbeiter::dateiplan {

namespace j = core::json;
using nlohmann::json;

inline constexpr std::int64_t kAenderungenHoechstens = 1'000;
inline constexpr std::int64_t kAbschnittHoechstens = 50;
inline constexpr std::uint64_t kAbschnittVorgabe = 20;

// ---- Arguments
//
// Read group by group in the order the tools check them, so that the first bad argument named
// stays the one named before: the working folder first (its reader loads it), then what the
// tool checks against it. A page or batch size outside its bounds takes the nearer bound, one
// that is no non-negative integer the default.

struct Planwahl {
    std::string planId;
    static constexpr auto json_fields() {
        return j::record("Planwahl",
                         j::field("planId", &Planwahl::planId, j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Abschnittswahl {
    std::uint64_t batchSize = kAbschnittVorgabe;
    static constexpr auto json_fields() {
        return j::record("Abschnittswahl", j::field("batchSize", &Abschnittswahl::batchSize,
                                                    j::clamped(1, kAbschnittHoechstens)))
            .lenient();
    }
};
// What the approval step wrote into the arguments; anything else there counts as stale.
struct Freigabestempel {
    std::optional<std::string> tool;
    std::optional<std::string> digest;
    std::optional<std::vector<std::int64_t>> indexes;
    std::optional<std::uint64_t> cancelGeneration;
    static constexpr auto json_fields() {
        return j::record("Freigabestempel", j::field("tool", &Freigabestempel::tool),
                         j::field("digest", &Freigabestempel::digest),
                         j::field("indexes", &Freigabestempel::indexes),
                         j::field("cancelGeneration", &Freigabestempel::cancelGeneration))
            .lenient();
    }
};
struct Freigabeangaben {
    Freigabestempel stempel;
    static constexpr auto json_fields() {
        return j::record("Freigabeangaben",
                         j::field(kFreigabeschluessel, &Freigabeangaben::stempel))
            .lenient();
    }
};
// What applying and undoing take from their arguments, read at once; arguments this fails on
// are read again group by group, so that the failure named stays the one named before.
struct Schrittangaben {
    std::string planId;
    std::uint64_t batchSize = kAbschnittVorgabe;
    Freigabestempel stempel;
    static constexpr auto json_fields() {
        return j::record("Schrittangaben",
                         j::field("planId", &Schrittangaben::planId, j::required(kAngabeFehlt)),
                         j::field("batchSize", &Schrittangaben::batchSize,
                                  j::clamped(1, kAbschnittHoechstens)),
                         j::field(kFreigabeschluessel, &Schrittangaben::stempel))
            .lenient();
    }
};
struct Standseite {
    std::uint64_t offset = 0;
    std::uint64_t limit = 100;
    static constexpr auto json_fields() {
        return j::record("Standseite", j::field("offset", &Standseite::offset),
                         j::field("limit", &Standseite::limit, j::clamped(1, 100)))
            .lenient();
    }
};
struct Verlaufswahl {
    std::optional<std::string> scopeId;  // none: every folder of the conversation
    std::uint64_t limit = 20;
    static constexpr auto json_fields() {
        return j::record("Verlaufswahl", j::field("scopeId", &Verlaufswahl::scopeId),
                         j::field("limit", &Verlaufswahl::limit, j::clamped(1, 100)))
            .lenient();
    }
};
struct Dateiauswahl {
    std::optional<std::vector<json>> changes;  // each entry read in turn
    static constexpr auto json_fields() {
        return j::record("Dateiauswahl",
                         j::field("changes", &Dateiauswahl::changes,
                                  j::required("Die Dateiauswahl fehlt."),
                                  j::within(1, kAenderungenHoechstens,
                                            "Ein Dateiauftrag umfasst 1 bis 1.000 Dateien.")))
            .lenient();
    }
};
// An entry's action, checked before its paths are read.
struct Aenderungsart {
    std::string action;
    static constexpr auto json_fields() {
        return j::record("Aenderungsart",
                         j::field("action", &Aenderungsart::action, j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Aenderungspfade {
    std::string source;
    std::string destination;
    static constexpr auto json_fields() {
        return j::record("Aenderungspfade",
                         j::field("source", &Aenderungspfade::source, j::required(kAngabeFehlt)),
                         j::field("destination", &Aenderungspfade::destination,
                                  j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Archivziel {
    std::string archiveFolder;
    static constexpr auto json_fields() {
        return j::record("Archivziel", j::field("archiveFolder", &Archivziel::archiveFolder,
                                                j::required(kAngabeFehlt)))
            .lenient();
    }
};
// The cut-off and the files it looks at, once the archive folder is checked.
struct Archivauswahl {
    std::optional<std::int64_t> modifiedBeforeMs;
    std::string folder;  // empty: the root
    bool recursive = false;
    static constexpr auto json_fields() {
        return j::record("Archivauswahl",
                         j::field("modifiedBeforeMs", &Archivauswahl::modifiedBeforeMs,
                                  j::required("Der genaue Stichtag für das Änderungsdatum fehlt.")),
                         j::field("folder", &Archivauswahl::folder),
                         j::field("recursive", &Archivauswahl::recursive))
            .lenient();
    }
};
struct Zielwahl {
    std::string destination;
    static constexpr auto json_fields() {
        return j::record("Zielwahl",
                         j::field("destination", &Zielwahl::destination, j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Versionswahl {
    std::string versionId;
    static constexpr auto json_fields() {
        return j::record("Versionswahl",
                         j::field("versionId", &Versionswahl::versionId, j::required(kAngabeFehlt)))
            .lenient();
    }
};
struct Exportwahl {
    std::int64_t documentId = 0;
    static constexpr auto json_fields() {
        return j::record("Exportwahl", j::field("documentId", &Exportwahl::documentId,
                                                j::required("Dokumentkennung fehlt.")))
            .lenient();
    }
};

}  // namespace kelvo::mitarbeiter::dateiplan
