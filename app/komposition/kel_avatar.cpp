/*
 * Draws a built-in SVG as a PNG data URL and keeps the switch for the AI disclosure in the store's
 * meta values. The drawing is done once and its result shared by reference, whether it is a
 * picture or an error text. The switch is not cached: each read goes to the store, and store
 * failures come back wrapped as AppError.
 */
#include "app/komposition/kel_avatar.hpp"

#include <string_view>

#include "app/komposition/base64.hpp"
#include "platform/anzeige_modul.hpp"

namespace kelvo::app {

namespace {

// Existing stores hold the switch under this key; under another name a stored "0" would no longer
// be found and the mark would be on again.
constexpr std::string_view kSchluessel = "kel_mail_disclosure_enabled";
// Width and height in pixels. The drawing's viewBox spans 100 units, so one unit is 1.2 pixels.
constexpr int kGroesse = 120;

// A soft ring of eight coloured arcs around a dark face with two star eyes.
constexpr std::string_view kZeichnung =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 100 100">
<defs>
<radialGradient id="disc" cx="50%" cy="22%" r="80%"><stop offset="0" stop-color="#262056"/><stop offset="0.6" stop-color="#0f0f24"/><stop offset="1" stop-color="#07080f"/></radialGradient>
<radialGradient id="star"><stop offset="0" stop-color="#fff" stop-opacity="0.95"/><stop offset="0.2" stop-color="#e6ddff" stop-opacity="0.7"/><stop offset="0.55" stop-color="#9f86ff" stop-opacity="0.22"/><stop offset="1" stop-color="#8b6cff" stop-opacity="0"/></radialGradient>
<radialGradient id="halo"><stop offset="0" stop-color="#8b7dff" stop-opacity="0.55"/><stop offset="1" stop-color="#8b7dff" stop-opacity="0"/></radialGradient>
<filter id="blur" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="2.6"/></filter>
</defs>
<g transform="translate(50 50) scale(1.3) translate(-50 -50)">
<circle cx="50" cy="50" r="36" fill="url(#halo)" opacity="0.45"/>
<g fill="none" stroke-width="5" filter="url(#blur)" stroke-dasharray="23 138" stroke-linecap="round">
<circle cx="50" cy="50" r="25.5" stroke="#ef95ae"/>
<circle cx="50" cy="50" r="25.5" stroke="#eeb97d" stroke-dashoffset="-20"/>
<circle cx="50" cy="50" r="25.5" stroke="#d6d88b" stroke-dashoffset="-40"/>
<circle cx="50" cy="50" r="25.5" stroke="#8cd7af" stroke-dashoffset="-60"/>
<circle cx="50" cy="50" r="25.5" stroke="#82d4e8" stroke-dashoffset="-80"/>
<circle cx="50" cy="50" r="25.5" stroke="#8aabef" stroke-dashoffset="-100"/>
<circle cx="50" cy="50" r="25.5" stroke="#b394ee" stroke-dashoffset="-120"/>
<circle cx="50" cy="50" r="25.5" stroke="#df91cd" stroke-dashoffset="-140"/>
</g>
<circle cx="50" cy="50" r="23.6" fill="url(#disc)"/>
<g transform="translate(41 49)"><circle r="8.5" fill="url(#star)"/><path d="M0 -7.8 Q.7 -.7 5.4 0 Q.7 .7 0 7.8 Q-.7 .7 -5.4 0 Q-.7 -.7 0 -7.8Z" fill="#fff"/></g>
<g transform="translate(59 49)"><circle r="8.5" fill="url(#star)"/><path d="M0 -7.8 Q.7 -.7 5.4 0 Q.7 .7 0 7.8 Q-.7 .7 -5.4 0 Q-.7 -.7 0 -7.8Z" fill="#fff"/></g>
</g>
</svg>)svg";

std::expected<std::string, std::string> rendern() {
    auto png = platform::svg_als_png(kZeichnung, kGroesse, kGroesse);
    if (!png) {
        return std::unexpected("Kels Bild für den KI-Hinweis lässt sich nicht zeichnen: " +
                               png.error().detail);
    }
    return "data:image/png;base64," + base64_kodieren(*png);
}

}  // namespace

const std::expected<std::string, std::string>& kel_avatar_png() {
    // A failed rendering is kept as well, so later calls return the same error and do not try
    // again.
    static const std::expected<std::string, std::string> avatar = rendern();
    return avatar;
}

AppResult<bool> kel_mail_disclosure_lesen(store::Store& store) {
    auto wert = store::store_get_meta(store, kSchluessel);
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    // The outer layer of wert is the store's success, the inner one whether the key exists. A
    // missing key, "" and " 0" all give true; only the exact "0" gives false.
    return !(*wert && **wert == "0");
}

AppResult<void> kel_mail_disclosure_schreiben(store::Store& store, bool an) {
    // Off has to be written as "0", the one value the reader takes for off.
    if (auto r = store::store_set_meta(store, kSchluessel, an ? "1" : "0"); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

}  // namespace kelvo::app
