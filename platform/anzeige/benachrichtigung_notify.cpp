#include "platform/anzeige/anzeige.hpp"

#include <libnotify/notify.h>

#include <mutex>
#include <set>
#include <string>

namespace kelvo::platform {

namespace {

// libnotify keeps process-wide state and is not safe to call from two threads.
std::mutex notify_mutex;

struct GText {
    gchar* z = nullptr;
    ~GText() { g_free(z); }
};

// Without a notification service libnotify warns on every call ("Failed to
// connect to proxy"), once per new mail: each of its messages reaches standard
// error once.
void einmal_melden(const gchar* bereich, GLogLevelFlags stufe, const gchar* text, gpointer) {
    static std::mutex m;
    static std::set<std::string, std::less<>> gesagt;
    {
        std::lock_guard sperre(m);
        if (!gesagt.emplace(text ? text : "").second) return;
    }
    g_log_default_handler(bereich, stufe, text, nullptr);
}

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
    static std::once_flag handler;
    std::call_once(handler, [] {
        g_log_set_handler("libnotify",
                          static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL |
                                                      G_LOG_LEVEL_MESSAGE),
                          einmal_melden, nullptr);
    });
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
