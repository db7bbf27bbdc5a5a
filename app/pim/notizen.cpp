/*
 * Saves, moves and deletes notes at the provider and brings the local row in line. The form of the
 * id picks the route: a note under a local id stays on this computer, any other goes to the
 * provider if the account has one that keeps notes. The provider's step comes first and the store
 * is written after it, so a failure at the provider leaves the row as it was. The id the provider
 * answers is the one the row is kept under.
 */
#include "app/pim/notizen.hpp"
#include "app/pim/notizen_intern.hpp"

#include <algorithm>

#include "app/pim/rahmen.hpp"
#include "core/utf8.hpp"
#include "store/pim/notizen.hpp"

namespace kelvo::app {

namespace {

// Used both for making local ids and for recognising them. With another value, notes already
// stored under the old prefix would be taken for provider notes.
constexpr std::string_view praefix = "n";

// Null means that no provider keeps notes for this account; the callers then work on the local row
// alone.
core::Backend* notizanbieter(Kern& kern, std::optional<std::string_view> konto) {
    return anbieter_wenn_faehig(kern, konto, &core::Faehigkeiten::notizen);
}

}  // namespace

AppResult<std::string> notiz_beim_anbieter_speichern(Kern& kern,
                                                     std::optional<std::string_view> konto,
                                                     std::optional<std::string_view> id,
                                                     std::string_view titel, std::string_view text,
                                                     std::string_view html, std::int64_t zeit,
                                                     bool nur_lokal) {
    auto& store = kern.haupt.speicher;
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    const std::string kennung(id ? core::utf8::trimmen(*id) : std::string_view());

    std::optional<core::Note> gespeichert;
    // The stored row supplies the folder and the creation time, which the caller can't pass. An id
    // without a row is no error: the note then gets an empty folder and `zeit` as its creation
    // time.
    if (!kennung.empty()) {
        auto g = store::store_get_notiz(store, account, kennung);
        if (!g) return std::unexpected(speicherfehler(std::move(g.error())));
        gespeichert = std::move(*g);
    }

    core::Note notiz;
    notiz.id = kennung;
    notiz.account = account;
    notiz.ordner = gespeichert ? gespeichert->ordner : std::string();
    // Only the title is trimmed: " Titel " becomes "Titel", while the text " text " keeps its
    // blanks.
    notiz.titel = std::string(core::utf8::trimmen(titel));
    notiz.text = std::string(text);
    notiz.html = std::string(html);
    notiz.erstellt_ms = gespeichert ? gespeichert->erstellt_ms : zeit;
    notiz.geaendert_ms = zeit;

    core::Backend* anbieter = nullptr;
    // `nur_lokal` counts for a new note only. A save of "p1" with the flag set still goes to the
    // provider, and a local id stays here with or without it.
    if (!ist_lokale_kennung(praefix, kennung) && !(nur_lokal && kennung.empty()))
        anbieter = notizanbieter(kern, konto);
    if (anbieter) {
        auto neu = anbieter->save_note(notiz);
        if (!neu) return std::unexpected(AppError::anbieter(std::move(neu.error())));
        notiz.id = std::move(*neu);
    } else if (notiz.id.empty()) {
        // A negative time is raised to 0 first, as the cast would turn -1 into the largest 64-bit
        // value. 0x300 gives an id starting with "n300-". A provider id is kept even when no
        // provider was found.
        notiz.id = lokale_kennung_bilden(
            praefix, static_cast<std::uint64_t>(std::max<std::int64_t>(zeit, 0)));
    }

    // Taken from the row found, not from the id asked for: without a row there is nothing to
    // replace. If the answered id differs, the old row goes once the new one is written.
    std::optional<std::string> alte_id;
    if (gespeichert) alte_id = gespeichert->id;
    auto r = unter_antwort_schreiben(
        store, alte_id, notiz.id, [&] { return store::store_upsert_notiz(store, notiz); },
        [&](const std::string& alt) { return store::store_delete_notiz(store, account, alt); });
    if (!r) return std::unexpected(std::move(r.error()));
    return notiz.id;
}

AppResult<std::string> notiz_beim_anbieter_verschieben(Kern& kern,
                                                       std::optional<std::string_view> konto,
                                                       std::string_view id, std::string_view ziel) {
    // What sets notes apart in a move: the capability, the folder field, the refusal text, the
    // store functions and the provider call. The sequence itself is in
    // `beim_anbieter_verschieben`.
    static constexpr Verschiebeart<core::Note> art{
        praefix,
        &core::Faehigkeiten::notizen,
        store::PimEintraege::notizen,
        &core::Note::ordner,
        "Diese Notiz gibt es hier nicht.",
        &store::store_get_notiz,
        &store::store_upsert_notiz,
        &core::Backend::move_note,
    };
    return beim_anbieter_verschieben(kern, art, konto, id, ziel);
}

AppResult<NotizLoeschenDto> notiz_beim_anbieter_loeschen(Kern& kern,
                                                         std::optional<std::string_view> konto,
                                                         std::string_view id) {
    auto& store = kern.haupt.speicher;
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    NotizLoeschenDto aus;
    auto* anbieter = ist_lokale_kennung(praefix, id) ? nullptr : notizanbieter(kern, konto);
    if (anbieter) {
        auto gespeichert = store::store_get_notiz(store, account, id);
        if (!gespeichert) return std::unexpected(speicherfehler(std::move(gespeichert.error())));
        // Without a local row the provider isn't asked; the call succeeds with `weg` false.
        if (*gespeichert) {
            if (auto r = anbieter->delete_note(id); !r) {
                // An unknown note counts as deleted and leaves a hint. Any other error returns
                // here, before the local row is removed.
                if (!beim_anbieter_unbekannt(r.error()))
                    return std::unexpected(AppError::anbieter(std::move(r.error())));
                const auto text = r.error().text();
                aus.hinweis = "Der Anbieter kennt diese Notiz nicht (" + text +
                              "). Sie lag nur auf diesem Rechner und ist jetzt weg.";
            }
        }
    }
    auto weg = store::store_delete_notiz(store, account, id);
    if (!weg) return std::unexpected(speicherfehler(std::move(weg.error())));
    aus.weg = *weg;
    return aus;
}

NotizDto notiz_dto_bauen(core::Note notiz) {
    NotizDto d;
    // Has to come before the next line, which moves the id out of `notiz`.
    d.nurHier = ist_lokale_kennung(praefix, notiz.id);
    d.id = std::move(notiz.id);
    d.titel = std::move(notiz.titel);
    d.text = std::move(notiz.text);
    d.html = std::move(notiz.html);
    d.erstelltMs = notiz.erstellt_ms;
    d.geaendertMs = notiz.geaendert_ms;
    d.ordner = std::move(notiz.ordner);
    return d;
}

}  // namespace kelvo::app
