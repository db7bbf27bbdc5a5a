/*
 * Checks notifications from the call to the bus: a service thread offers the notification object
 * on the test session's bus, and the tests compare what arrives there with what they sent. The
 * texts cross from the service thread to the test through a list under a mutex. One test needs the
 * service's name to be free, so the service gives it back when it ends. The last test starts this
 * program again with a bus address that leads nowhere and counts the warnings.
 */
#include "platform/benachrichtigung.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testdata/schluesselbund_sitzung.hpp"

namespace kelvo::platform {
namespace {

// A desktop notification service on the private session bus, as a desktop
// offers it: it answers the calls libnotify makes and keeps what it was asked
// to show. No real one runs without a display.
class Benachrichtigungsdienst {
  public:
    // Waits until the service thread has reported success or failure, so the context and the loop
    // are set before another method can read them.
    Benachrichtigungsdienst() {
        std::promise<bool> bereit;
        auto fertig = bereit.get_future();
        faden_ = std::thread([this, &bereit] { laufen(bereit); });
        bereit_ = fertig.get();
    }

    ~Benachrichtigungsdienst() {
        if (kontext_) {
            // The quit is run by the service's own context and so takes effect only once the loop
            // is turning. Called directly before g_main_loop_run, it would be lost, because that
            // call marks the loop as running again.
            g_main_context_invoke(
                kontext_,
                [](gpointer schleife) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(schleife));
                    return G_SOURCE_REMOVE;
                },
                schleife_);
        }
        faden_.join();
    }

    [[nodiscard]] bool bereit() const { return bereit_; }
    void markup_setzen(bool markup) { markup_ = markup; }

    // Empties the list as it reads it, so each row of a test sees its own notifications alone.
    std::vector<std::pair<std::string, std::string>> gezeigt() {
        std::lock_guard sperre(mutex_);
        return std::exchange(gezeigt_, {});
    }

  private:
    // GDBus checks incoming calls and the replies against these signatures, so the types used in
    // aufruf have to match them.
    static constexpr const char* schnittstelle = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

    // Runs on the service thread. The caller waits for a reply, so each branch gives one.
    static void aufruf(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* methode, GVariant* argumente, GDBusMethodInvocation* aufruf,
                       gpointer selbst_zeiger) {
        auto* selbst = static_cast<Benachrichtigungsdienst*>(selbst_zeiger);
        const std::string name = methode;
        if (name == "GetCapabilities") {
            // With body-markup a client must escape the body, without it the text is taken as it
            // is; the test's rows cover both.
            const gchar* mit[] = {"body", "body-markup", nullptr};
            const gchar* ohne[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(
                aufruf, g_variant_new("(^as)", selbst->markup_ ? mit : ohne));
        } else if (name == "Notify") {
            const gchar *titel = nullptr, *text = nullptr;
            // Counted from 0, the arguments of Notify hold the title at 3 and the body at 4. The
            // format "&s" only borrows the string from the arguments, and emplace_back makes the
            // copy that outlives this call.
            g_variant_get_child(argumente, 3, "&s", &titel);
            g_variant_get_child(argumente, 4, "&s", &text);
            {
                std::lock_guard sperre(selbst->mutex_);
                selbst->gezeigt_.emplace_back(titel, text);
            }
            // The protocol asks for an id above zero. The tests do not tell notifications apart by
            // it, so 1 serves for each.
            g_dbus_method_invocation_return_value(aufruf, g_variant_new("(u)", 1u));
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(
                aufruf, g_variant_new("(ssss)", "test", "kelvo", "1", "1.2"));
        } else {
            // CloseNotification has no return values, and null stands for such an empty reply.
            g_dbus_method_invocation_return_value(aufruf, nullptr);
        }
    }

    void laufen(std::promise<bool>& bereit) {
        kontext_ = g_main_context_new();
        // GDBus delivers calls to the context that was the thread's default at registration, so
        // this has to come before the object is registered.
        g_main_context_push_thread_default(kontext_);
        schleife_ = g_main_loop_new(kontext_, FALSE);
        bool ok = false;
        // A connection of its own instead of the process-wide shared one, so that closing it below
        // cannot cut off the client side in the same process.
        GDBusConnection* verbindung = g_dbus_connection_new_for_address_sync(
            test::gemeinsame_sitzung().adresse().c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* knoten = g_dbus_node_info_new_for_xml(schnittstelle, nullptr);
        if (verbindung && knoten) {
            static const GDBusInterfaceVTable tabelle{aufruf, nullptr, nullptr, {}};
            // The object is registered before the name is requested: whoever sees the name on the
            // bus finds the object already there.
            const guint nummer = g_dbus_connection_register_object(
                verbindung, "/org/freedesktop/Notifications", knoten->interfaces[0], &tabelle, this,
                nullptr, nullptr);
            GVariant* antwort = g_dbus_connection_call_sync(
                verbindung, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            // Stays 0 when the bus gives no answer, which then counts as a failure.
            guint32 ergebnis = 0;
            if (antwort) {
                g_variant_get(antwort, "(u)", &ergebnis);
                g_variant_unref(antwort);
            }
            ok = nummer != 0 && ergebnis == 1;  // primary owner
            // Reported before the loop runs, as the constructor is waiting. A call that arrives in
            // between stays queued in the context until the loop takes it.
            bereit.set_value(ok);
            if (ok) g_main_loop_run(schleife_);
            // Released with an answer, so that the next service can take the name at once.
            GVariant* frei = g_dbus_connection_call_sync(
                verbindung, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "ReleaseName", g_variant_new("(s)", "org.freedesktop.Notifications"), nullptr,
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (frei) g_variant_unref(frei);
            g_dbus_connection_unregister_object(verbindung, nummer);
            g_dbus_connection_close_sync(verbindung, nullptr, nullptr);
        } else {
            bereit.set_value(false);
        }
        if (knoten) g_dbus_node_info_unref(knoten);
        if (verbindung) g_object_unref(verbindung);
        g_main_loop_unref(schleife_);
        g_main_context_pop_thread_default(kontext_);
        g_main_context_unref(kontext_);
    }

    // Set by the test's thread and read by the service thread in aufruf.
    std::atomic<bool> markup_ = false;
    bool bereit_ = false;
    // The context and the loop are created and released by the service thread; the destructor only
    // uses them to ask for the end.
    GMainContext* kontext_ = nullptr;
    GMainLoop* schleife_ = nullptr;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> gezeigt_;
    std::thread faden_;
};

using Gezeigt = std::vector<std::pair<std::string, std::string>>;

// Each row sends one notification. D-Bus strings must be valid UTF-8, so the row with the bytes
// 0xff and 0xfe expects U+FFFD in their place.
TEST(Benachrichtigung, TexteKommenUnverfaelschtAn) {
    ASSERT_TRUE(test::gemeinsame_sitzung().bereit());
    const struct {
        const char* name;
        bool markup;
        std::string titel, text;
        std::pair<std::string, std::string> erwartet;
    } faelle[] = {
        {"markup_wird_maskiert",
         true,
         "Neue Mail",
         "<b>Rechnung</b> & Mahnung",
         {"Neue Mail", "&lt;b&gt;Rechnung&lt;/b&gt; &amp; Mahnung"}},
        {"ohne_markup_unveraendert",
         false,
         "Kalendererinnerung",
         "<Teamrunde> · anna@example.org",
         {"Kalendererinnerung", "<Teamrunde> · anna@example.org"}},
        {"ungueltiges_utf8_ersetzt",
         false,
         "Betreff \xff",
         "Text \xfe",
         {"Betreff \uFFFD", "Text \uFFFD"}},
    };
    // One service for all rows: libnotify follows a new owner of the name only
    // through the default main context, which no loop runs here.
    Benachrichtigungsdienst dienst;
    ASSERT_TRUE(dienst.bereit());
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        dienst.markup_setzen(fall.markup);
        auto gezeigt = benachrichtigung_zeigen(fall.titel, fall.text);
        ASSERT_TRUE(gezeigt.has_value()) << gezeigt.error().text();
        // Compares the whole list, so a notification that is shown twice fails as well as one with
        // a wrong text.
        EXPECT_EQ(dienst.gezeigt(), Gezeigt{fall.erwartet});
    }
}

// The bus answers here, but nobody owns the name of the notification service.
TEST(Benachrichtigung, OhneDienstEinFehler) {
    ASSERT_TRUE(test::gemeinsame_sitzung().bereit());
    auto gezeigt = benachrichtigung_zeigen("Neue Mail", "Text");
    ASSERT_FALSE(gezeigt.has_value());
    EXPECT_TRUE(gezeigt.error().text().starts_with(
        "Die Desktop-Benachrichtigung ließ sich nicht zeigen: "));
}

// Without a session bus libnotify warns on every call, once per new mail on
// such a machine: its warning reaches standard error once. Run in a child of
// this program, so that no bus this process holds answers.
TEST(Benachrichtigung, OhneBusEineWarnung) {
    // The child's half: each of the five calls has to fail, and the outcome reaches the parent as
    // the exit status.
    if (std::getenv("KELVO_TEST_OHNE_BUS")) {
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(benachrichtigung_zeigen("Neue Mail", "Text"));
        return;
    }
    const auto selbst = std::filesystem::read_symlink("/proc/self/exe");
    // The order of the redirections matters: standard error goes into the pipe first, and only
    // then is standard output thrown away. Turned round, both would be lost.
    const std::string befehl =
        "KELVO_TEST_OHNE_BUS=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nicht/da '" + selbst.string() +
        "' --gtest_filter=Benachrichtigung.OhneBusEineWarnung 2>&1 >/dev/null";
    std::FILE* kind = ::popen(befehl.c_str(), "r");
    ASSERT_NE(kind, nullptr);
    std::string fehlerausgabe;
    char puffer[4096];
    // Reads until the child closes its end; a child blocked on a full pipe would never finish, and
    // pclose would wait for it.
    for (std::size_t n; (n = std::fread(puffer, 1, sizeof puffer, kind)) > 0;)
        fehlerausgabe.append(puffer, n);
    EXPECT_EQ(::pclose(kind), 0) << fehlerausgabe;
    std::size_t warnungen = 0;
    // Each search starts one character after the last hit, so several warnings in one line are
    // counted too.
    for (auto pos = fehlerausgabe.find("libnotify-WARNING"); pos != std::string::npos;
         pos = fehlerausgabe.find("libnotify-WARNING", pos + 1))
        ++warnungen;
    EXPECT_EQ(warnungen, 1u) << fehlerausgabe;
}

}  // namespace
}  // namespace kelvo::platform
