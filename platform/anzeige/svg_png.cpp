/*
 * Parses SVG text with librsvg, draws it into a cairo surface in memory and collects the encoded
 * PNG in a string. A step that fails first releases what exists by then and returns the kind of
 * failure with the library's reason.
 */
#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/anzeige/anzeige.hpp"

namespace kelvo::platform {
namespace {

cairo_status_t png_anhaengen(void* ziel, const unsigned char* daten, unsigned int laenge) {
    static_cast<std::string*>(ziel)->append(reinterpret_cast<const char*>(daten), laenge);
    return CAIRO_STATUS_SUCCESS;
}

// Takes over the GError: its message is copied before it is freed, and null gives a fallback text.
SvgFehler zeichenfehler(GError* fehler) {
    SvgFehler f{SvgFehler::Art::Zeichnen,
                fehler && fehler->message ? fehler->message : "unbekannter Fehler"};
    if (fehler) g_error_free(fehler);
    return f;
}

}  // namespace

std::expected<std::string, SvgFehler> rsvg_als_png(std::string_view svg, int breite, int hoehe) {
    GError* fehler = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &fehler);
    if (!handle) return std::unexpected(zeichenfehler(fehler));
    cairo_surface_t* flaeche = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, breite, hoehe);
    // cairo answers a failed creation with an error surface instead of null, so the status decides
    // and even that surface is destroyed.
    if (const auto status = cairo_surface_status(flaeche); status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(flaeche);
        g_object_unref(handle);
        return std::unexpected(SvgFehler{SvgFehler::Art::Flaeche, cairo_status_to_string(status)});
    }
    cairo_t* cr = cairo_create(flaeche);
    const RsvgRectangle rahmen{0, 0, static_cast<double>(breite), static_cast<double>(hoehe)};
    const bool gezeichnet = rsvg_handle_render_document(handle, cr, &rahmen, &fehler);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!gezeichnet) {
        cairo_surface_destroy(flaeche);
        return std::unexpected(zeichenfehler(fehler));
    }
    std::string png;
    // cairo hands over the PNG in pieces, which png_anhaengen appends to the string.
    const auto status = cairo_surface_write_to_png_stream(flaeche, png_anhaengen, &png);
    cairo_surface_destroy(flaeche);
    if (status != CAIRO_STATUS_SUCCESS)
        return std::unexpected(SvgFehler{SvgFehler::Art::Png, cairo_status_to_string(status)});
    return png;
}

}  // namespace kelvo::platform
