// An EWS or Autodiscover answer as the reader, the answer checks and the
// item models see it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ews/backend.hpp"
#include "ews/backend/calendar_permissions.hpp"
#include "ews/backend/event_drag.hpp"
#include "ews/xml.hpp"

using namespace kelvo;

// Succeeds by not crashing: results are discarded, and the string readers run first because they
// take any text, well formed or not.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ews::ews_base64_lesen(text);
    (void)ews::alternative_postfaecher_lesen(text);
    (void)ews::ews_soap_fault("Probe (GetFolder)", 500, text);
    (void)ews::ews_strom_umschlag_lesen(text);
    auto baum = ews::ews_xml_reader(text);
    // Text that does not parse has no tree to walk, so the steps below are skipped.
    if (!baum) return 0;
    for (const auto* n : ews::ews_xml_elemente_sammeln(*baum, "GetFolderResponseMessage"))
        (void)ews::ews_antwort_pruefen(*n, "Probe", "max@example.test");
    // The item models never send anything: an adapter without a reachable server will do.
    static const auto adapter = ews::ews_adapter_neu(
        ews::ews_transport_bauen("https://127.0.0.1:1/EWS/Exchange.asmx", "u", "p"), "u@x");
    for (const auto* items : ews::ews_xml_elemente_sammeln(*baum, "Items")) {
        // Each child goes to every model whatever its element name, so a contact also reaches the
        // task and event readers. They must cope with missing and foreign fields.
        for (const auto& k : items->kinder) {
            (void)ews::ews_nachricht_lesen(*adapter, k);
            (void)ews::ews_termin_lesen(k, *adapter);
            (void)ews::ews_kontakt_lesen(*adapter, k, "");
            (void)ews::ews_aufgabe_lesen(k, "u@x", "o");
            (void)ews::ews_notiz_lesen(k, "u@x", "o");
            (void)ews::planung_marke_lesen(k);
            (void)ews::ews_termin_zeitraum_lesen(k);
        }
    }
    // Searched in the whole tree rather than below Items, so permissions are reached wherever the
    // input places them.
    for (const auto* p : ews::ews_xml_elemente_sammeln(*baum, "CalendarPermission"))
        (void)ews::ews_calendar_permissions(*p);
    return 0;
}
