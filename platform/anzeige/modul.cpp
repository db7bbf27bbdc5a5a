/*
 * Fills a constant table with the drawing and the notification function and hands out its address
 * only to a caller with the same interface number.
 */
#include "platform/anzeige/anzeige.hpp"

namespace kelvo::platform {
namespace {

const AnzeigeModul kModul{
    .svg_als_png = &rsvg_als_png,
    .benachrichtigung_zeigen = &notify_zeigen,
};

}  // namespace
}  // namespace kelvo::platform

extern "C" __attribute__((visibility("default"))) const kelvo::platform::AnzeigeModul*
kelvo_anzeige_modul(int schnittstelle) {
    if (schnittstelle != kelvo::platform::kAnzeigeSchnittstelle) return nullptr;
    return &kelvo::platform::kModul;
}
