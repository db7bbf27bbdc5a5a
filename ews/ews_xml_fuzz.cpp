// An EWS or Autodiscover answer as the reader and the answer checks see it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ews/backend.hpp"
#include "ews/xml.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ews::ews_base64_lesen(text);
    (void)ews::alternative_postfaecher_lesen(text);
    (void)ews::ews_soap_fault("Probe (GetFolder)", 500, text);
    (void)ews::ews_strom_umschlag_lesen(text);
    auto baum = ews::ews_xml_reader(text);
    if (!baum) return 0;
    for (const auto* n : ews::ews_xml_elemente_sammeln(*baum, "GetFolderResponseMessage"))
        (void)ews::ews_antwort_pruefen(*n, "Probe", "max@example.test");
    return 0;
}
