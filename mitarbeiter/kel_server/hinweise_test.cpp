/*
 * Checks the waiting notices and the tool labels with two tables of inputs and expected German
 * texts. The functions depend on nothing but their arguments, so no fixture is needed and the rows
 * are independent of each other. Many rows are chosen so that two rules could apply, which pins
 * down their order.
 */
#include "mitarbeiter/kel_server/hinweise.hpp"

#include <gtest/gtest.h>

namespace kelvo::mitarbeiter {
namespace {

TEST(KelWartehinweis, ErsteZutreffendeRegelGewinnt) {
    using A = std::vector<KelLaufAktivitaet>;
    // The first five fields are the arguments in the order of the call; the last two are the
    // expected notice.
    struct Fall {
        std::optional<std::string_view> warten;
        std::string_view status;
        A aktivitaet;
        bool schreibt;
        std::optional<std::string> modus;
        std::string_view phase;
        std::string text;
    };
    // Rows with competing inputs guard the precedence: "key" wins over "waiting_approval",
    // "server" over the writing flag, and "pending" over an open "write_todos". Finished calls
    // must not count, so with both calls done the writing flag decides. The modes "fast" and none
    // give the same sentence.
    const std::vector<Fall> faelle = {
        {"key", "waiting_approval", {}, false, {}, "key", "Kel-Server lehnt den Zugang ab"},
        {"server", "running", {}, true, {}, "waiting", "wartet auf den Kel-Server …"},
        {"model",
         "pending",
         {},
         false,
         {},
         "waiting",
         "wartet: Am Kel-Server fehlt der Modellzugang"},
        {"worker",
         "pending",
         {},
         false,
         {},
         "waiting",
         "wartet, bis der Kel-Server wieder Aufträge annimmt …"},
        {{}, "queued", {}, false, {}, "queued", "wartet am Kel-Server auf Bearbeitung …"},
        {{},
         "pending",
         {{"1", "write_todos", false}},
         false,
         {},
         "handover",
         "übergibt den Auftrag an den Kel-Server …"},
        {{}, "cancelling", {}, false, {}, "cancelling", "bricht am Kel-Server ab …"},
        {{},
         "waiting_approval",
         {},
         true,
         {},
         "approval",
         "wartet auf eine Freigabe am Kel-Server"},
        {{},
         "running",
         {{"1", "write_todos", true}, {"2", "search_user_knowledge", false}},
         false,
         {},
         "knowledge",
         "sucht im Wissen …"},
        {{},
         "running",
         {{"1", "write_todos", true}, {"2", "search_user_knowledge", true}},
         true,
         {},
         "writing",
         "schreibt die Antwort …"},
        {{},
         "running",
         {{"1", "plugin_exchange_mail_list", false}, {"2", "save_user_memory", true}},
         false,
         {},
         "tool",
         "nutzt das Werkzeug „E-Mails auflisten“ …"},
        {{},
         "running",
         {{"1", "save_user_memory", false}},
         false,
         {},
         "remember",
         "merkt sich etwas …"},
        {{}, "running", {}, false, "reasoning", "thinking", "denkt gründlich nach …"},
        {{}, "running", {}, false, "fast", "thinking", "denkt nach …"},
        {{}, "running", {}, false, {}, "thinking", "denkt nach …"},
    };
    for (const auto& f : faelle) {
        const auto h = kel_wartehinweis_text(f.warten, f.status, f.aktivitaet, f.schreibt, f.modus);
        // The expected text is added to the message because a phase such as "waiting" occurs in
        // several rows and would not identify the case.
        EXPECT_EQ(h.phase, f.phase) << f.text;
        EXPECT_EQ(h.text, f.text);
    }
}

TEST(KelWerkzeugname, TabelleFamilienUndRueckfall) {
    // The rows cover all three steps of the lookup. "plugin_telephony_calls_list" has a known
    // prefix, but "calls" is no listed object, so the label comes from the name and lacks
    // "Telefonie: ". The short names "plugin_", "_" and "" must still give a label, and
    // "ärger_melden" has a first character of more than one byte.
    const std::vector<std::pair<std::string_view, std::string_view>> faelle = {
        {"plugin_morv_invoices_get", "Morv: Rechnung lesen"},
        {"plugin_dashboard_customers_list", "Dashboard: Kunden auflisten"},
        {"plugin_exchange_calendar_events_create", "Termin anlegen"},
        {"plugin_exchange_mail_delete", "E-Mail in den Papierkorb legen"},
        {"plugin_exchange_mail_create", "Mailentwurf anlegen"},
        {"plugin_telephony_calls_list", "Telephony calls list"},
        {"plugin_exchange_mail_reply_all", "Exchange mail reply all"},
        {"plugin_morv", "Morv"},
        {"plugin_exchange_", "Exchange"},
        {"get_weather", "Get weather"},
        {"plugin_", "Werkzeug"},
        {"_", "Werkzeug"},
        {"", "Werkzeug"},
        {"PLUGIN_x", "PLUGIN x"},
        {"ärger_melden", "Ärger melden"},
        {"search_user_memory", "Erinnerungen durchsuchen"},
    };
    // The name is printed on failure because several rows expect the same label.
    for (const auto& [name, label] : faelle)
        EXPECT_EQ(kel_server_werkzeug_einordnen(name), label) << name;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
