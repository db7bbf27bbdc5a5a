/*
 * Checks the glob matcher and the allow-list through their public functions, each with a table of
 * cases run in a loop. SCOPED_TRACE names the inputs of a failing row, and EXPECT_EQ lets the
 * remaining rows run. The list is tested with its real entries, so changing a permission can
 * require changing a row here.
 */
#include "shell/berechtigungen.hpp"

#include <gtest/gtest.h>

namespace kelvo::shell {
namespace {

TEST(Berechtigungen, GlobUeberDasGanzeLabel) {
    const struct {
        const char* muster;
        const char* text;
        bool passt;
    } faelle[] = {
        {"mail-*", "mail-", true},
        {"mail-*", "mail-42", true},
        {"mail-*", "mail", false},
        {"mail-*", "kel-chat", false},
        {"main", "main", true},
        {"main", "main2", false},
        {"*", "", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*-chat", "kel-chat", true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.muster) + " / " + f.text);
        EXPECT_EQ(muster_passt(f.muster, f.text), f.passt);
    }
}

// The size check catches a key added or dropped by accident. The rows tell apart a known key in a
// window outside its patterns ("fremd", or the updater in "computer-session") from keys that are
// not listed at all.
TEST(Berechtigungen, SechsundneunzigSchluesselNachFenster) {
    EXPECT_EQ(erlaubnisliste().size(), 96u);
    const struct {
        const char* schluessel;
        const char* fenster;
        bool erlaubt;
    } faelle[] = {
        {"plugin:window|inner_size", "mail-17", true},
        {"plugin:window|inner_size", "computer-session", true},
        {"plugin:updater|check", "main", true},
        {"plugin:updater|check", "computer-session", false},
        {"plugin:window|inner_size", "fremd", false},
        {"plugin:window|close", "main", false},
        {"plugin:notification|notify", "main", false},
        {"plugin:notification|notify", "computer-session", false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.schluessel) + " in " + f.fenster);
        EXPECT_EQ(plugin_befehl_erlaubt(f.schluessel, f.fenster), f.erlaubt);
    }
    EXPECT_EQ(nicht_erlaubt_text("plugin:notification|notify"),
              "Command plugin:notification|notify not allowed by ACL");
}

}  // namespace
}  // namespace kelvo::shell
