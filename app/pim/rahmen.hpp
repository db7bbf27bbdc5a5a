#pragma once

// What every PIM operation shares: the account and provider of one call, the
// test that a provider no longer knows an item, the ids of items that live
// only on this computer, and the local writes that replace a row under a new
// id in one transaction.
//
// Every operation takes the core and no lock: the caller holds the core lock
// for the whole operation, the wait for the provider included. The provider
// is asked first; the local copy is written only after it confirmed, under the
// id it answered.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "core/versuch.hpp"
#include "store/pim/pim_eintraege.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The account an operation works on and its provider: the account that
// `backend_fuer_konto` chose, so that the local copy lands where the
// provider's change was made.
struct Zugang {
    std::string konto;
    core::Backend* anbieter = nullptr;
};
[[nodiscard]] AppResult<Zugang> zugang_fuer(Kern& kern, std::optional<std::string_view> konto);

// The account a write of the local route lands under: the given one, else the
// core's main account, else the main account the store remembers (the one the
// views read while its provider could not be opened); none is an error.
[[nodiscard]] AppResult<std::string> pim_konto(Kern& kern, std::optional<std::string_view> konto);

// The account's provider when it is connected here and has the capability;
// else none, and the operation takes its local route.
[[nodiscard]] core::Backend* anbieter_wenn_faehig(Kern& kern, std::optional<std::string_view> konto,
                                                  bool core::Faehigkeiten::*faehigkeit);

// True when the provider's refusal is of the kind NotFound: it does not hold
// the item (gone already, or an id it cannot read as its own), whatever the
// text says.
[[nodiscard]] bool beim_anbieter_unbekannt(const core::BackendError& fehler);

// A new id for an item that only this computer keeps: the prefix ("a" tasks,
// "n" notes), the time in lower-case hex, "-", and 64 random-looking bits in
// lower-case hex of at least 8 digits; ids made in one millisecond differ.
[[nodiscard]] std::string lokale_kennung_bilden(std::string_view praefix, std::uint64_t zeit);
// The prefix, hex digits, one "-", hex digits; nothing else.
[[nodiscard]] bool ist_lokale_kennung(std::string_view praefix, std::string_view id);

[[nodiscard]] inline AppError speicherfehler(store::StoreError e) {
    return AppError::store(std::move(e));
}

// Runs `erst` and then `dann` in one store transaction, so that re-keying a
// row never leaves none or two behind. Both answer std::expected<…, StoreError>.
template <class Erst, class Dann>
[[nodiscard]] AppResult<void> in_einem_zug(store::Store& store, Erst&& erst, Dann&& dann) {
    auto t = store::Transaktion::beginnen(store.db(), store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(speicherfehler(std::move(t.error())));
    if (auto r = erst(); !r) return std::unexpected(speicherfehler(std::move(r.error())));
    if (auto r = dann(); !r) return std::unexpected(speicherfehler(std::move(r.error())));
    if (auto r = t->commit(); !r) return std::unexpected(speicherfehler(std::move(r.error())));
    return {};
}

// Writes an item saved at the provider. When it was stored under another id
// (`alte_id`), that row goes in the same transaction: providers such as
// CalDAV answer a new id on every save.
template <class Schreiben, class Loeschen>
[[nodiscard]] AppResult<void> unter_antwort_schreiben(store::Store& store,
                                                      const std::optional<std::string>& alte_id,
                                                      std::string_view neue_id,
                                                      Schreiben&& schreiben, Loeschen&& loeschen) {
    if (alte_id && *alte_id != neue_id) {
        return in_einem_zug(
            store, [&] { return loeschen(*alte_id); }, schreiben);
    }
    if (auto r = schreiben(); !r) return std::unexpected(speicherfehler(std::move(r.error())));
    return {};
}

// What moving a task or a note needs of its kind.
template <class Eintrag>
struct Verschiebeart {
    std::string_view praefix;  // of the ids that only this computer keeps
    bool core::Faehigkeiten::*faehigkeit;
    store::PimEintraege tabelle;
    std::string Eintrag::*ordner;
    std::string_view fehlt;  // the text when the item is not stored here
    std::expected<std::optional<Eintrag>, store::StoreError> (*laden)(store::Store&,
                                                                      std::string_view account,
                                                                      std::string_view id);
    std::expected<void, store::StoreError> (*schreiben)(store::Store&, const Eintrag&);
    core::BackendResult<std::string> (core::Backend::*verschieben)(const Eintrag&,
                                                                   std::string_view ziel);
};

// Moves a stored task or note into the folder `ziel` and answers the id it
// has now. An item that only this computer keeps, or whose provider keeps no
// items of its kind, changes its folder here alone. Otherwise the provider
// moves it first and may answer a new id; the old row goes and the moved one
// is written in one transaction.
template <class Eintrag>
[[nodiscard]] AppResult<std::string> beim_anbieter_verschieben(
    Kern& kern, const Verschiebeart<Eintrag>& art, std::optional<std::string_view> konto,
    std::string_view id, std::string_view ziel) {
    auto& store = kern.haupt.speicher;
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    auto gespeichert = art.laden(store, account, id);
    if (!gespeichert) return std::unexpected(speicherfehler(std::move(gespeichert.error())));
    if (!*gespeichert) return std::unexpected(AppError::ungueltig(std::string(art.fehlt)));
    auto eintrag = std::move(**gespeichert);
    if (eintrag.*art.ordner == ziel) return std::string(id);

    auto* anbieter = ist_lokale_kennung(art.praefix, id)
                         ? nullptr
                         : anbieter_wenn_faehig(kern, konto, art.faehigkeit);
    if (!anbieter) {
        if (auto r = store::store_move_pim_eintrag(store, art.tabelle, account, id, ziel); !r)
            return std::unexpected(speicherfehler(std::move(r.error())));
        return std::string(id);
    }
    auto neu = (anbieter->*art.verschieben)(eintrag, ziel);
    if (!neu) return std::unexpected(AppError::anbieter(std::move(neu.error())));
    const std::string alt = eintrag.id;
    eintrag.id = std::move(*neu);
    eintrag.*art.ordner = std::string(ziel);
    auto r = in_einem_zug(
        store, [&] { return store::store_delete_pim_eintrag(store, art.tabelle, account, alt); },
        [&] { return art.schreiben(store, eintrag); });
    if (!r) return std::unexpected(std::move(r.error()));
    return eintrag.id;
}

}  // namespace kelvo::app
