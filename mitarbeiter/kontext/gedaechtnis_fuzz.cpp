#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/anbindungen/katalog.hpp"
#include "core/json.hpp"
#include "mitarbeiter/kontext/abschnitte.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/kontext/lesen.hpp"
#include "mitarbeiter/kontext/pflege.hpp"
#include "mitarbeiter/kontext/themenakte.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"

// The memory's readers of outside input: the model's analysis and compaction,
// the page's care setting and maintenance command, a stored reference, a search question's
// words, the paging of a stored text, the model's arguments of a topic-file page and whether a
// statement's quote carries its text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace k = kelvo::kontext;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)kelvo::core::json::from_json<k::ThemenAnalyse>(text);
    (void)kelvo::core::json::from_json<k::Verdichtung>(text);
    if (auto e = kelvo::core::json::from_json<k::PflegeEinstellung>(text); e && e->referenz)
        (void)k::fachreferenz_pruefen(*e->referenz);
    if (auto wert = kelvo::core::json::parse(text)) {
        (void)k::befehl_lesen(*wert);
        static const auto akte = nlohmann::json::parse(
            R"({"erinnerungen":[{"faden":1,"id":1},{"faden":2,"id":5},{"faden":null,"id":9}],)"
            R"("prueffolgen":[{"id":1}],"zusagen":[{"id":1},{"id":2},{"id":3}]})");
        (void)k::themenakte_schneiden(akte, *wert).dump();
    }
    (void)k::volltextausdruck(k::suchbegriffe(text));
    (void)k::text_vom_zitat_getragen(text.substr(0, size / 2), text.substr(size / 2));
    (void)k::leseseite(text, size % 7, nullptr, nullptr).dump();
    if (auto r = kelvo::app::fachreferenz_aus_text(text))
        (void)kelvo::app::fachreferenz_als_json(*r).dump();
    return 0;
}
