/*
 * Turns the state of a run into a phase word with a German sentence, and tool names into German
 * labels. A label is sought in three steps: the table of fixed names, then a composition of family
 * prefix, object and verb, and finally the name itself made readable. The notice uses these labels
 * for open tool calls that have no sentence of their own. Everything rests on constant tables and
 * the arguments, so there is no shared state and no required order of calls.
 */
#include "mitarbeiter/kel_server/hinweise.hpp"

#include <array>
#include <utility>

#include "core/text.hpp"
#include "core/utf8.hpp"

namespace kelvo::mitarbeiter {

namespace {

using Paar = std::pair<std::string_view, std::string_view>;

// Searched before the families, so an entry here replaces the composed label:
// "plugin_exchange_mail_create" would otherwise become "E-Mail anlegen" instead of "Mailentwurf
// anlegen". Names outside the families, such as "write_todos", get their label only here.
constexpr std::array kFeste = {
    Paar{"search_user_memory", "Erinnerungen durchsuchen"},
    Paar{"save_user_memory", "Etwas merken"},
    Paar{"forget_user_memory", "Erinnerung vergessen"},
    Paar{"search_user_knowledge", "Wissen durchsuchen"},
    Paar{"read_user_knowledge", "Wissen lesen"},
    Paar{"search_connector_knowledge", "Unternehmenswissen durchsuchen"},
    Paar{"write_todos", "Schritte planen"},
    Paar{"plugin_systemstatus", "Systemstatus"},
    Paar{"plugin_exchange_mail_reply", "Auf E-Mail antworten"},
    Paar{"plugin_exchange_mail_create", "Mailentwurf anlegen"},
    Paar{"plugin_exchange_mail_update", "Mailentwurf ändern"},
    Paar{"plugin_exchange_calendar_delete", "Termin absagen"},
    Paar{"plugin_dashboard_customers_search", "Kunden suchen"},
    Paar{"plugin_dashboard_customers_get", "Kunde lesen"},
    Paar{"plugin_dashboard_customers_contacts", "Kundenkontakte lesen"},
    Paar{"plugin_dashboard_customers_catalog", "Kundenkatalog abrufen"},
    Paar{"plugin_dashboard_sync", "Kunden abgleichen"},
    Paar{"plugin_telephony_list", "Anrufe auflisten"},
    Paar{"plugin_telephony_sync", "Anrufe abgleichen"},
    Paar{"plugin_telephony_transcribe", "Anruf transkribieren"},
    Paar{"plugin_voice_agent_status", "Status des Sprachassistenten"},
    Paar{"plugin_morv_capabilities", "Morv: Funktionen abfragen"},
    Paar{"plugin_morv_lookups", "Morv: Stammdaten nachschlagen"},
    Paar{"plugin_morv_open_items", "Morv: Offene Posten abrufen"},
    Paar{"plugin_morv_operation_status", "Morv: Vorgangsstatus abfragen"},
    Paar{"plugin_morv_transactions_suggest", "Morv: Zuordnung für Umsatz vorschlagen"},
    Paar{"plugin_morv_transactions_unallocate", "Morv: Zuordnung des Umsatzes aufheben"},
    Paar{"plugin_morv_transactions_book_ledger", "Morv: Umsatz verbuchen"},
};

// Prefix and the text put before the label; Exchange labels stand without one. No prefix is the
// start of another, so the order of the rows does not matter. The final underscore keeps a bare
// "plugin_morv" out.
constexpr std::array kFamilien = {
    Paar{"plugin_exchange_", ""},
    Paar{"plugin_morv_", "Morv: "},
    Paar{"plugin_dashboard_", "Dashboard: "},
    Paar{"plugin_telephony_", "Telefonie: "},
};

struct Objekt {
    std::string_view wort, einzahl, mehrzahl;
};
// The words are compared whole, so "calendar" and "calendar_events" need separate rows. The table
// serves every family, and a new object therefore works after each prefix.
constexpr std::array kObjekte = {
    Objekt{"mail", "E-Mail", "E-Mails"},
    Objekt{"calendar", "Termin", "Termine"},
    Objekt{"contacts", "Kontakt", "Kontakte"},
    Objekt{"tasks", "Aufgabe", "Aufgaben"},
    Objekt{"notes", "Notiz", "Notizen"},
    Objekt{"folders", "Ordner", "Ordner"},
    Objekt{"addresses", "Adresse", "Adressen"},
    Objekt{"calendar_events", "Termin", "Termine"},
    Objekt{"calendars", "Kalender", "Kalender"},
    Objekt{"documents", "Dokument", "Dokumente"},
    Objekt{"files", "Datei", "Dateien"},
    Objekt{"invoices", "Rechnung", "Rechnungen"},
    Objekt{"ledger_account_transactions", "Kontobuchung", "Kontobuchungen"},
    Objekt{"ledger_accounts", "Sachkonto", "Sachkonten"},
    Objekt{"order_positions", "Auftragsposition", "Auftragspositionen"},
    Objekt{"order_transactions", "Auftragsbuchung", "Auftragsbuchungen"},
    Objekt{"orders", "Auftrag", "Aufträge"},
    Objekt{"payment_runs", "Zahlungslauf", "Zahlungsläufe"},
    Objekt{"products", "Artikel", "Artikel"},
    Objekt{"projects", "Projekt", "Projekte"},
    Objekt{"purchase_invoice_positions", "Eingangsrechnungsposition",
           "Eingangsrechnungspositionen"},
    Objekt{"purchase_invoices", "Eingangsrechnung", "Eingangsrechnungen"},
    Objekt{"quotes", "Angebot", "Angebote"},
    Objekt{"tickets", "Ticket", "Tickets"},
    Objekt{"transactions", "Umsatz", "Umsätze"},
    Objekt{"customers", "Kunde", "Kunden"},
};

struct Verb {
    std::string_view wort, text;
    // Whether the verb takes the plural: "list" gives "E-Mails auflisten", "get" gives "Rechnung
    // lesen".
    bool mehrzahl;
};
// A verb here must not contain an underscore, because the name is split at its last one and a
// longer verb would never match.
constexpr std::array kVerben = {
    Verb{"search", "suchen", true},
    Verb{"list", "auflisten", true},
    Verb{"sync", "abgleichen", true},
    Verb{"read", "lesen", false},
    Verb{"get", "lesen", false},
    Verb{"preview", "ansehen", false},
    Verb{"create", "anlegen", false},
    Verb{"update", "ändern", false},
    Verb{"delete", "in den Papierkorb legen", false},
    Verb{"move", "verschieben", false},
    Verb{"send", "versenden", false},
    Verb{"finalize", "abschließen", false},
    Verb{"finish", "abschließen", false},
    Verb{"allocate", "zuordnen", false},
    Verb{"ignore", "ignorieren", false},
};

// Example: "plugin_exchange_calendar_events_create" leaves "calendar_events_create"; the last
// underscore separates "calendar_events" from "create", which gives "Termin anlegen".
std::optional<std::string> familie_einordnen(std::string_view name) {
    for (const auto& [praefix, familie] : kFamilien) {
        if (!name.starts_with(praefix)) continue;
        const auto rest = name.substr(praefix.size());
        // The last underscore is used because objects may contain underscores themselves.
        const auto strich = rest.rfind('_');
        if (strich == std::string_view::npos) return std::nullopt;
        const auto objektwort = rest.substr(0, strich);
        const auto verbwort = rest.substr(strich + 1);
        for (const auto& o : kObjekte) {
            if (o.wort != objektwort) continue;
            for (const auto& v : kVerben)
                if (v.wort == verbwort)
                    return std::string(familie) + std::string(v.mehrzahl ? o.mehrzahl : o.einzahl) +
                           " " + std::string(v.text);
        }
        // A known prefix with an unknown object or verb gets no partial label.
        // "plugin_exchange_mail_reply_all" splits into "mail_reply" and "all", matches nothing and
        // falls back to the readable name.
        return std::nullopt;
    }
    return std::nullopt;
}

// The phase is stored as a view, so it must outlive the notice; the callers here pass string
// literals.
KelWartehinweis hinweis(std::string_view phase, std::string text) {
    return {phase, std::move(text)};
}

}  // namespace

KelWartehinweis kel_wartehinweis_text(std::optional<std::string_view> warten,
                                      std::string_view status,
                                      const std::vector<KelLaufAktivitaet>& aktivitaet,
                                      bool schreibt, const std::optional<std::string>& modus) {
    // A waiting reason outranks the status: a "pending" run that waits for "model" reports the
    // missing model access, not the handover. Reasons not named here get the general sentence.
    if (warten) {
        if (*warten == "model")
            return hinweis("waiting", "wartet: Am Kel-Server fehlt der Modellzugang");
        if (*warten == "worker")
            return hinweis("waiting", "wartet, bis der Kel-Server wieder Aufträge annimmt …");
        if (*warten == "key") return hinweis("key", "Kel-Server lehnt den Zugang ab");
        return hinweis("waiting", "wartet auf den Kel-Server …");
    }
    // These statuses end the search before tool calls are considered. Others, such as "running",
    // go on to the activity below.
    if (status == "queued") return hinweis("queued", "wartet am Kel-Server auf Bearbeitung …");
    if (status == "pending") return hinweis("handover", "übergibt den Auftrag an den Kel-Server …");
    if (status == "cancelling") return hinweis("cancelling", "bricht am Kel-Server ab …");
    if (status == "waiting_approval")
        return hinweis("approval", "wartet auf eine Freigabe am Kel-Server");
    // Searched from the end, so of several open calls the one that began last is shown. Finished
    // calls are skipped, and if none is open the writing flag decides.
    for (auto it = aktivitaet.rbegin(); it != aktivitaet.rend(); ++it) {
        if (it->done) continue;
        const auto& t = it->tool;
        if (t == "write_todos") return hinweis("plan", "plant die Schritte …");
        if (t == "save_user_memory") return hinweis("remember", "merkt sich etwas …");
        if (t == "search_user_memory") return hinweis("memory", "ruft Erinnerungen ab …");
        if (t == "forget_user_memory") return hinweis("remember", "vergisst einen Eintrag …");
        if (t == "read_user_knowledge") return hinweis("knowledge", "liest im Wissen …");
        if (t == "search_user_knowledge") return hinweis("knowledge", "sucht im Wissen …");
        return hinweis("tool", "nutzt das Werkzeug „" + kel_server_werkzeug_einordnen(t) + "“ …");
    }
    if (schreibt) return hinweis("writing", "schreibt die Antwort …");
    // An empty mode compares unequal to the word and so ends in the plain sentence below.
    if (modus == "reasoning") return hinweis("thinking", "denkt gründlich nach …");
    return hinweis("thinking", "denkt nach …");
}

std::string kel_server_werkzeug_einordnen(std::string_view name) {
    for (const auto& [n, text] : kFeste)
        if (n == name) return std::string(text);
    if (auto f = familie_einordnen(name)) return std::move(*f);
    return kel_werkzeugname_lesbar(name);
}

std::string kel_werkzeugname_lesbar(std::string_view name) {
    // The prefix has 7 characters, so "plugin_" alone leaves an empty name. The comparison is
    // case-sensitive: "PLUGIN_x" keeps its prefix and becomes "PLUGIN x".
    if (name.size() > 6 && name.starts_with("plugin_")) name.remove_prefix(7);
    std::string text(name);
    for (auto& c : text)
        if (c == '_') c = ' ';
    // Trimming after the replacement also drops underscores at the edges: "plugin_exchange_"
    // becomes "exchange " and then "Exchange", while "_" leaves nothing and yields the fallback
    // word.
    const auto kern = core::utf8::trimmen(text);
    if (kern.empty()) return "Werkzeug";
    // Moves `pos` behind the first whole character, not the first byte. For "ärger melden" that is
    // 2 bytes, so "ä" reaches the upper-casing undivided.
    std::size_t pos = 0;
    (void)core::utf8::naechstes(kern, pos);
    return core::gross(kern.substr(0, pos)) + std::string(kern.substr(pos));
}

}  // namespace kelvo::mitarbeiter
