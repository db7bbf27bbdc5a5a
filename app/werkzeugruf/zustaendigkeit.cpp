#include "app/werkzeugruf/zustaendigkeit.hpp"

#include <algorithm>
#include <array>

namespace kelvo::app::werkzeugruf {

namespace {

// string_view's == compares lengths first, so a scan costs a few length tests per list.
template <std::size_t N>
bool in(const std::array<std::string_view, N>& liste, std::string_view name) {
    return std::find(liste.begin(), liste.end(), name) != liste.end();
}

constexpr std::array<std::string_view, 36> verwaltung = {
    "mail.list_outbox",
    "mail.flush_outbox",
    "mail.refresh_folders",
    "office.sync",
    "mail.get_sender_profile",
    "mail.set_sender_profile",
    "mail.discard_draft",
    "office.set_folder_order",
    "office.list_calendar_colors",
    "office.set_calendar_color",
    "mail.get_preferences",
    "mail.set_preferences",
    "mail.set_favorite_order",
    "mail.move_folder",
    "mail.rename_folder",
    "mail.delete_folder",
    "mail.list_page",
    "mail.list_rules",
    "mail.create_rule",
    "mail.delete_rule",
    "mail.get_auto_reply",
    "mail.set_auto_reply",
    "mail.empty_folder",
    "mail.sync_folder",
    "mail.refresh_message",
    "mail.retry_outbox",
    "mail.discard_outbox",
    "mail.cancel_pending_change",
    "mail.list_signatures",
    "mail.save_signatures",
    "mail.set_folder_favorite",
    "mail.set_folder_order",
    "mail.list_category_colors",
    "mail.set_category_color",
    "mail.delete_category_color",
    "mail.set_answer_status",
};

constexpr std::array<std::string_view, 14> verwaltung_asynchron = {
    "office.sync",          "mail.refresh_folders", "mail.flush_outbox", "mail.move_folder",
    "mail.rename_folder",   "mail.delete_folder",   "mail.empty_folder", "mail.sync_folder",
    "mail.refresh_message", "mail.list_rules",      "mail.create_rule",  "mail.delete_rule",
    "mail.get_auto_reply",  "mail.set_auto_reply",
};

constexpr std::array<std::string_view, 3> verwaltung_abruf = {"mail.list_page", "mail.sync_folder",
                                                              "mail.refresh_message"};

constexpr std::array<std::string_view, 20> sonst_asynchron = {
    "buero.funktionen",
    "mail.ordner_anlegen",
    "kalender.lesen",
    "kalender.speichern",
    "kalender.einladung_beantworten",
    "kalender.anlegen",
    "kalender.absagen",
    "kontakte.entfernen",
    "kontakte.verschieben",
    "kontakte.speichern",
    "aufgaben.entfernen",
    "aufgaben.ordner_anlegen",
    "aufgaben.verschieben",
    "aufgaben.ordner_entfernen",
    "aufgaben.speichern",
    "notizen.entfernen",
    "notizen.ordner_anlegen",
    "notizen.verschieben",
    "notizen.ordner_entfernen",
    "notizen.speichern",
};

constexpr std::array<std::string_view, 11> sonst_huelle = {
    "quarantaene.status",      "quarantaene.anmelden", "quarantaene.verbinden",
    "quarantaene.trennen",     "quarantaene.liste",    "quarantaene.freigeben",
    "quarantaene.whitelisten", "quarantaene.spam",     "quarantaene.blockieren",
    "dateien.lesen",           "dateien.ordner",
};

constexpr std::array<std::string_view, 25> aendert_konto = {
    "mail.revise_draft",      "mail.discard_draft",  "mail.move_folder",
    "mail.rename_folder",     "mail.delete_folder",  "mail.create_rule",
    "mail.delete_rule",       "mail.set_auto_reply", "mail.empty_folder",
    "mail.kategorien",        "mail.entfernen",      "mail.ordner_anlegen",
    "mail.entwurf",           "mail.senden",         "mail.verschieben",
    "mail.markieren",         "kalender.speichern",  "kalender.einladung_beantworten",
    "kalender.anlegen",       "kalender.absagen",    "kontakte.entfernen",
    "kontakte.verschieben",   "kontakte.speichern",  "aufgaben.ordner_anlegen",
    "notizen.ordner_anlegen",
};

}  // namespace

Zustaendigkeit werkzeug_zustaendigkeit(std::string_view name) {
    if (name.starts_with("planning.")) return Zustaendigkeit::Huelle;
    if (ist_verwaltungswerkzeug(name)) {
        return verwaltungswerkzeug_ist_asynchron(name) ? Zustaendigkeit::KernAsynchron
                                                       : Zustaendigkeit::KernSynchron;
    }
    if (in(sonst_asynchron, name)) return Zustaendigkeit::KernAsynchron;
    if (in(sonst_huelle, name)) return Zustaendigkeit::Huelle;
    return Zustaendigkeit::KernSynchron;
}

bool ist_verwaltungswerkzeug(std::string_view name) { return in(verwaltung, name); }

bool verwaltungswerkzeug_ist_asynchron(std::string_view name) {
    return in(verwaltung_asynchron, name);
}

bool verwaltungswerkzeug_ohne_abruf(std::string_view name) {
    return ist_verwaltungswerkzeug(name) && !in(verwaltung_abruf, name);
}

bool werkzeug_aendert_konto(std::string_view name) { return in(aendert_konto, name); }

}  // namespace kelvo::app::werkzeugruf
