// A calendar resource as a server sends it: read, each event and to-do
// taken into the item model, and the tree written back as the writer would
// put it on the server.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/inhaltszeilen.hpp"

using namespace kelvo::formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto baum = ical_kalender_lesen(text);
    if (!baum) return 0;
    for (const auto& ereignis : baum->events) {
        (void)termin_aus_ical(ereignis.properties, "konto", "https://h/cal/", "id");
        (void)teilnehmer_aus_ical(ereignis.properties);
        const Property* beginn = nullptr;
        for (const auto& p : ereignis.properties) {
            if (p.name != "DTSTART" && p.name != "DTEND" && p.name != "RECURRENCE-ID") continue;
            if (beginn != nullptr) (void)ical_zeitwert_gleich(*beginn, p);
            beginn = &p;
        }
    }
    std::string aus;
    (void)komponente_schreiben(aus, kalender_als_komponente(*baum));
    return 0;
}
