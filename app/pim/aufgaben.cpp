/*
 * Saves, deletes and moves tasks and creates or removes their folders, at the provider first and
 * in the local store second, so an error from the provider leaves the local rows as they were. For
 * saving and deleting, route() picks between provider and local-only from the id and the
 * provider's abilities. Saving also merges the input with the stored row, and the id that comes
 * out of it is the one callers must go on using.
 */
#include "app/pim/aufgaben.hpp"
#include "app/pim/aufgaben_intern.hpp"

#include "app/pim/rahmen.hpp"
#include "core/utf8.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/pim_ordner.hpp"

namespace kelvo::app {

namespace {

// Local ids are both built and recognised with this prefix. With another value, rows already
// stored under the old one would no longer count as local and would be sent to the provider.
constexpr std::string_view praefix = "a";

// The provider that keeps the task, or none for the local route.
core::Backend* route(Kern& kern, std::optional<std::string_view> konto, std::string_view id) {
    // The id is asked before the provider's abilities, so a local task stays local even after the
    // provider learns to keep tasks. A new task has an empty id, which is not a local one, and
    // goes to the provider if that can take it.
    if (ist_lokale_kennung(praefix, id)) return nullptr;
    return anbieter_wenn_faehig(kern, konto, &core::Faehigkeiten::aufgaben);
}

}  // namespace

AppResult<std::string> aufgabe_beim_anbieter_speichern(Kern& kern,
                                                       std::optional<std::string_view> konto,
                                                       std::uint64_t zeit,
                                                       const AufgabeEingabe& eingabe) {
    if (core::utf8::ist_leer(eingabe.titel))
        return std::unexpected(AppError::ungueltig("Eine Aufgabe braucht einen Titel."));
    auto& store = kern.haupt.speicher;
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    // A blank id becomes empty here and from then on means a new task.
    const std::string id(eingabe.id ? core::utf8::trimmen(*eingabe.id) : std::string_view());

    std::optional<core::Task> gespeichert;
    if (!id.empty()) {
        // An id without a stored row is no error: the save goes on under that id, only with
        // nothing to carry over.
        auto g = store::store_get_aufgabe(store, account, id);
        if (!g) return std::unexpected(speicherfehler(std::move(g.error())));
        gespeichert = std::move(*g);
    }

    core::Task aufgabe;
    aufgabe.id = id;
    aufgabe.account = account;
    aufgabe.title = std::string(core::utf8::trimmen(eingabe.titel));
    aufgabe.due_at = eingabe.faellig_ms;
    aufgabe.completed = eingabe.erledigt;
    // A blank folder counts as not given and keeps the stored one, so a save cannot take a task
    // out of its folder.
    if (eingabe.ordner && !core::utf8::ist_leer(*eingabe.ordner)) {
        aufgabe.collection = std::string(core::utf8::trimmen(*eingabe.ordner));
    } else if (gespeichert) {
        aufgabe.collection = gespeichert->collection;
    }
    aufgabe.source_message = eingabe.quelle;
    // Unlike the folder, only an absent source keeps the stored one; an empty string replaces it.
    if (!eingabe.quelle && gespeichert) aufgabe.source_message = gespeichert->source_message;
    // The input has no field for extensions. Without this copy each edit would send the task
    // without them and then overwrite them in the store.
    if (gespeichert) aufgabe.extensions = gespeichert->extensions;

    if (auto* anbieter = route(kern, konto, aufgabe.id)) {
        auto neu = anbieter->save_task(aufgabe);
        if (!neu) return std::unexpected(AppError::anbieter(std::move(neu.error())));
        // The provider may answer a different id even for a known task, so the row is written
        // under the answer.
        aufgabe.id = std::move(*neu);
    } else if (aufgabe.id.empty()) {
        aufgabe.id = lokale_kennung_bilden(praefix, zeit);
    }

    std::optional<std::string> alte_id;
    if (gespeichert) alte_id = gespeichert->id;
    // Writes the row under its final id and takes the old one away if the id changed: stored as t1
    // and answered as t2, only t2 remains.
    auto r = unter_antwort_schreiben(
        store, alte_id, aufgabe.id, [&] { return store::store_upsert_aufgabe(store, aufgabe); },
        [&](const std::string& alt) { return store::store_delete_aufgabe(store, account, alt); });
    if (!r) return std::unexpected(std::move(r.error()));
    return aufgabe.id;
}

AppResult<bool> aufgabe_beim_anbieter_loeschen(Kern& kern, std::string_view id,
                                               std::optional<std::string_view> konto) {
    auto& store = kern.haupt.speicher;
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    auto gespeichert = store::store_get_aufgabe(store, account, id);
    if (!gespeichert) return std::unexpected(speicherfehler(std::move(gespeichert.error())));
    // Not stored here means false, before any request goes out.
    if (!*gespeichert) return false;

    if (auto* anbieter = route(kern, konto, id)) {
        // A task the provider no longer knows counts as deleted there; otherwise its local row
        // could never be removed.
        if (auto r = anbieter->delete_task(**gespeichert);
            !r && !beim_anbieter_unbekannt(r.error())) {
            return std::unexpected(AppError::anbieter(std::move(r.error())));
        }
    }
    auto weg = store::store_delete_aufgabe(store, account, id);
    if (!weg) return std::unexpected(speicherfehler(std::move(weg.error())));
    return *weg;
}

AppResult<std::string> aufgabe_beim_anbieter_verschieben(Kern& kern,
                                                         std::optional<std::string_view> konto,
                                                         std::string_view id,
                                                         std::string_view ziel) {
    // All that the shared move needs to know about tasks. The entries are positional and must keep
    // the order of Verschiebeart's fields.
    static constexpr Verschiebeart<core::Task> art{
        praefix,
        &core::Faehigkeiten::aufgaben,
        store::PimEintraege::aufgaben,
        &core::Task::collection,
        "Diese Aufgabe gibt es hier nicht.",
        &store::store_get_aufgabe,
        &store::store_upsert_aufgabe,
        &core::Backend::move_task,
    };
    return beim_anbieter_verschieben(kern, art, konto, id, ziel);
}

AppResult<PimOrdnerDto> aufgabenordner_beim_anbieter_anlegen(
    Kern& kern, std::string_view name, std::optional<std::string_view> konto) {
    // Folders have no local route, so a missing provider is an error here and not a null pointer.
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto ordner = (*anbieter)->create_task_folder(name);
    if (!ordner) return std::unexpected(AppError::anbieter(std::move(ordner.error())));
    if (auto r = store::store_upsert_aufgabenordner(kern.haupt.speicher, *ordner); !r)
        return std::unexpected(speicherfehler(std::move(r.error())));
    // The strings are moved out only now, after the store has read them.
    return PimOrdnerDto{std::move(ordner->id), std::move(ordner->account), std::move(ordner->name),
                        ordner->standard, 0};
}

AppResult<void> aufgabenordner_beim_anbieter_loeschen(Kern& kern, std::string_view id,
                                                      std::optional<std::string_view> konto) {
    auto zugang = zugang_fuer(kern, konto);
    if (!zugang) return std::unexpected(std::move(zugang.error()));
    // Any provider error ends the call here and the local folder row stays.
    if (auto r = zugang->anbieter->delete_task_folder(id); !r)
        return std::unexpected(AppError::anbieter(std::move(r.error())));
    if (auto r = store::store_delete_aufgabenordner(kern.haupt.speicher, zugang->konto, id); !r)
        return std::unexpected(speicherfehler(std::move(r.error())));
    return {};
}

AufgabeDto aufgabe_dto_bauen(core::Task aufgabe) {
    AufgabeDto d;
    // Must be read before the next line moves the id away.
    d.nurHier = ist_lokale_kennung(praefix, aufgabe.id);
    d.id = std::move(aufgabe.id);
    d.titel = std::move(aufgabe.title);
    d.faelligMs = aufgabe.due_at;
    d.erledigt = aufgabe.completed;
    d.quelle = std::move(aufgabe.source_message);
    d.ordner = std::move(aufgabe.collection);
    return d;
}

}  // namespace kelvo::app
