#include "platform/desktop/modul.hpp"

#include <gtk/gtk.h>

#include "platform/desktop/fenster_webkit.hpp"

namespace kelvo::platform {

namespace {

GtkMessageType gtk_art(MeldungsArt art) {
    switch (art) {
        case MeldungsArt::info:
            return GTK_MESSAGE_INFO;
        case MeldungsArt::warnung:
            return GTK_MESSAGE_WARNING;
        case MeldungsArt::fehler:
            break;
    }
    return GTK_MESSAGE_ERROR;
}

}  // namespace

bool gtk_meldungsfenster(std::string_view titel, std::string_view text, MeldungsArt art) {
    if (!webkit_verfuegbar()) return false;
    // GTK takes only valid UTF-8; a path with other bytes must not hide the box.
    gchar* titel_z =
        g_utf8_make_valid(titel.empty() ? "" : titel.data(), static_cast<gssize>(titel.size()));
    gchar* text_z =
        g_utf8_make_valid(text.empty() ? "" : text.data(), static_cast<gssize>(text.size()));
    // "%s" keeps a percent sign in the text from being read as a format.
    GtkWidget* fenster = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, gtk_art(art),
                                                GTK_BUTTONS_OK, "%s", text_z);
    gtk_window_set_title(GTK_WINDOW(fenster), titel_z);
    g_free(titel_z);
    g_free(text_z);
    gtk_window_set_keep_above(GTK_WINDOW(fenster), TRUE);
    gtk_dialog_run(GTK_DIALOG(fenster));
    gtk_widget_destroy(fenster);
    // Let the window system take the closed box off the screen now, even when
    // no main loop runs afterwards.
    while (gtk_events_pending()) gtk_main_iteration();
    return true;
}

}  // namespace kelvo::platform
