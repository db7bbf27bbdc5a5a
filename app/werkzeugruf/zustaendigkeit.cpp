/*
 * Answers questions about a tool name by looking up its row on each call and reading one or two
 * fields of the card, so the table stays the only source and nothing is kept here.
 */
#include "app/werkzeugruf/zustaendigkeit.hpp"

#include "app/werkzeugruf/werkzeugtabelle.hpp"

namespace kelvo::app::werkzeugruf {

namespace {

Verwaltung verwaltung(std::string_view name) {
    const auto* k = kern_werkzeugdefinition_finden(name);
    return k ? k->verwaltung : Verwaltung::Keine;
}

}  // namespace

Zustaendigkeit werkzeug_zustaendigkeit(std::string_view name) {
    if (const auto* k = kern_werkzeugdefinition_finden(name)) return k->zustaendigkeit;
    // Reached only without a row; a tool that has a card keeps the card's value even under this
    // prefix.
    return name.starts_with("planning.") ? Zustaendigkeit::Huelle : Zustaendigkeit::KernSynchron;
}

bool ist_verwaltungswerkzeug(std::string_view name) {
    return verwaltung(name) != Verwaltung::Keine;
}

bool verwaltungswerkzeug_ist_asynchron(std::string_view name) {
    // Both halves are needed, since tools outside the administration group, such as
    // `aufgaben.speichern`, are asynchronous too.
    return ist_verwaltungswerkzeug(name) &&
           werkzeug_zustaendigkeit(name) == Zustaendigkeit::KernAsynchron;
}

bool verwaltungswerkzeug_ohne_abruf(std::string_view name) {
    return verwaltung(name) == Verwaltung::Pflege;
}

bool werkzeug_aendert_konto(std::string_view name) {
    const auto* k = kern_werkzeugdefinition_finden(name);
    // An unknown name counts as changing nothing.
    return k && k->aendert_konto;
}

}  // namespace kelvo::app::werkzeugruf
