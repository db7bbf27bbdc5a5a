// One part's XML: the events come to an end or an error, the depth stays in
// its limit and every text is well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dokument/xml.hpp"
#include "platform/utf8.hpp"

using namespace kelvo::dokument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto leser = xml_leser(text, 10);
    std::int64_t tiefe = 0;
    for (std::size_t schritte = 0; schritte <= size + 1; ++schritte) {
        auto e = leser.naechstes();
        if (!e) return 0;
        const auto& ev = **e;
        if (ev.art == XmlEreignis::Art::Dateiende) {
            if (tiefe != 0) std::abort();
            return 0;
        }
        if (ev.art == XmlEreignis::Art::Anfang) ++tiefe;
        if (ev.art == XmlEreignis::Art::Ende) --tiefe;
        if (tiefe < 0 || tiefe > 11) std::abort();
        if (ev.art == XmlEreignis::Art::Text &&
            (ev.text.empty() || !kelvo::platform::utf8_gueltig(ev.text)))
            std::abort();
        for (const auto& [k, v] : ev.attribute)
            if (!kelvo::platform::utf8_gueltig(v)) std::abort();
    }
    std::abort();  // more events than bytes: the reader does not advance
}
