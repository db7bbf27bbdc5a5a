#include "platform/anzeige/anzeige.hpp"

#include <libnotify/notify.h>

#include <mutex>

namespace kelvo::platform {

namespace {

// libnotify keeps process-wide state and is not safe to call from two threads.
std::mutex notify_mutex;

struct GText {
    gchar* z = nullptr;
    ~GText() { g_free(z); }
};

bool kann_markup() {
    GList* faehigkeiten = notify_get_server_caps();
    bool gefunden = false;
    for (GList* l = faehigkeiten; l; l = l->next) {
        if (g_strcmp0(static_cast<const char*>(l->data), "body-markup") == 0) gefunden = true;
    }
    g_list_free_full(faehigkeiten, g_free);
    return gefunden;
}

}  // namespace

std::expected<void, BenachrichtigungFehler> notify_zeigen(std::string_view titel,
                                                          std::string_view text) {
    std::lock_guard sperre(notify_mutex);
    if (!notify_is_initted() && !notify_init("Fenra Kelvo")) {
        return std::unexpected(BenachrichtigungFehler{"libnotify ließ sich nicht einrichten"});
    }
    // D-Bus takes only valid UTF-8; a mail subject with other bytes must not
    // abort the call.
    GText titel_z{
        g_utf8_make_valid(titel.empty() ? "" : titel.data(), static_cast<gssize>(titel.size()))};
    GText text_z{
        g_utf8_make_valid(text.empty() ? "" : text.data(), static_cast<gssize>(text.size()))};
    // Servers with body markup would read "<" and "&" of a subject as tags.
    GText koerper{kann_markup() ? g_markup_escape_text(text_z.z, -1) : g_strdup(text_z.z)};

    NotifyNotification* meldung = notify_notification_new(titel_z.z, koerper.z, nullptr);
    GError* fehler = nullptr;
    const gboolean gezeigt = notify_notification_show(meldung, &fehler);
    g_object_unref(meldung);
    if (!gezeigt) {
        BenachrichtigungFehler f{fehler ? fehler->message : "unbekannter Fehler"};
        if (fehler) g_error_free(fehler);
        return std::unexpected(std::move(f));
    }
    return {};
}

}  // namespace kelvo::platform
