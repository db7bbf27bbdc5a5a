/*
 * Creates, deletes and renames note folders at the provider and then updates the local mirror.
 * Deleting and renaming first fetch the folder from the provider's own list, which settles whether
 * it belongs to the account and whether it is the standard folder, which both refuse to touch. The
 * mirror is written only after the provider's step succeeded. Once a rename has gone through on
 * the server, later trouble is answered as success with a hint, not as an error.
 */
#include "app/pim/notizordner.hpp"
#include "app/pim/notizordner_intern.hpp"

#include "app/mail/ordner/ordner_aktionen.hpp"
#include "app/pim/rahmen.hpp"
#include "core/utf8.hpp"
#include "store/pim/pim_ordner.hpp"

namespace kelvo::app {

namespace {

// One text for both cases, an id the provider doesn't list and a folder of another account.
constexpr std::string_view fremder_ordner_text = "Der Notizordner gehört nicht zu diesem Postfach.";

// The provider's folder of that id and account, or the refusal.
AppResult<core::PimOrdner> gelisteter_ordner(core::Backend& anbieter, std::string_view konto,
                                             std::string_view id) {
    // Asks the provider and not the mirror, so the decision rests on the folder's present name and
    // standard flag.
    auto liste = anbieter.list_note_folders();
    if (!liste) return std::unexpected(AppError::anbieter(std::move(liste.error())));
    for (auto& f : *liste) {
        // The id alone isn't enough: the same id listed under another account is passed over. The
        // match is moved out, so the caller owns it after the list is gone.
        if (f.id == id && f.account == konto) return std::move(f);
    }
    return std::unexpected(AppError::ungueltig(std::string(fremder_ordner_text)));
}

}  // namespace

AppResult<core::PimOrdner> notizordner_beim_anbieter_anlegen(Kern& kern,
                                                             std::optional<std::string_view> konto,
                                                             std::string_view name) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto ordner = (*anbieter)->create_note_folder(name);
    if (!ordner) return std::unexpected(AppError::anbieter(std::move(ordner.error())));
    // Stores the folder as the provider answered it, with the id assigned there, rather than one
    // built from `name`.
    if (auto r = store::store_upsert_notizordner(kern.haupt.speicher, *ordner); !r)
        return std::unexpected(speicherfehler(std::move(r.error())));
    return std::move(*ordner);
}

AppResult<void> notizordner_beim_anbieter_loeschen(Kern& kern,
                                                   std::optional<std::string_view> konto,
                                                   std::string_view id) {
    // `konto` may be absent, but the ownership check and the local deletion need a definite
    // account id; `zugang` brings it along with the provider.
    auto zugang = zugang_fuer(kern, konto);
    if (!zugang) return std::unexpected(std::move(zugang.error()));
    auto ordner = gelisteter_ordner(*zugang->anbieter, zugang->konto, id);
    if (!ordner) return std::unexpected(std::move(ordner.error()));
    // Must stand before the deletion, so that the provider isn't asked to delete a standard
    // folder.
    if (ordner->standard) {
        return std::unexpected(
            AppError::ungueltig("Der Standardordner für Notizen kann nicht gelöscht werden."));
    }
    if (auto r = zugang->anbieter->delete_note_folder(id); !r)
        return std::unexpected(AppError::anbieter(std::move(r.error())));
    // Reached only when the provider has deleted the folder; until then the mirror keeps showing
    // it.
    if (auto r = store::store_delete_notizordner(kern.haupt.speicher, zugang->konto, id); !r)
        return std::unexpected(speicherfehler(std::move(r.error())));
    return {};
}

AppResult<NotizordnerUmbenennungDto> notizordner_beim_anbieter_umbenennen(Kern& kern,
                                                                          std::string_view konto,
                                                                          std::string_view id,
                                                                          std::string_view name) {
    // The trimmed name is used for the check, the comparison, the server and the mirror alike: "
    // Ideen " is handled as "Ideen". It is a view into `name`, which the caller keeps alive during
    // the call.
    const auto neu = core::utf8::trimmen(name);
    if (ordnername_ungueltig(neu)) {
        return std::unexpected(AppError::ungueltig(
            "Ein gültiger Ordnername mit höchstens 256 Zeichen ist erforderlich."));
    }
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    // Checked before the folder list is fetched, which saves a request that could lead nowhere.
    if (!(*anbieter)->can_rename_note_folders()) {
        return std::unexpected(AppError::ungueltig(
            "Diese Anbindung unterstützt das Umbenennen von Notizordnern nicht."));
    }
    auto ordner = gelisteter_ordner(**anbieter, konto, id);
    if (!ordner) return std::unexpected(std::move(ordner.error()));
    if (ordner->standard) {
        return std::unexpected(
            AppError::ungueltig("Der Standardordner für Notizen kann nicht umbenannt werden."));
    }
    // `ordner->name` is the server's name. If it is "Ideen" already and "Ideen" is asked for, the
    // server isn't called, but the mirror is still written below, which corrects an outdated local
    // name.
    if (ordner->name != neu) {
        // The answer has two layers: an error if the rename failed, otherwise an optional id. No
        // id, or the same one, means that the mirror's row can stay under `id`.
        auto nachher = (*anbieter)->change_folder(id, "rename", neu, std::nullopt);
        if (!nachher) return std::unexpected(AppError::anbieter(std::move(nachher.error())));
        // A new id would leave the mirror's row pointing nowhere: the next
        // sync brings the folder in under its new id.
        if (*nachher && **nachher != id) {
            return NotizordnerUmbenennungDto{
                true,
                "Der Server hat den Ordner umbenannt und eine neue Kennung vergeben. Bitte das "
                "Postfach abgleichen; nicht erneut umbenennen."};
        }
    }
    // The folder was listed before the rename and still carries the old name, so the new one has
    // to be set before storing.
    ordner->name = std::string(neu);
    // An error here would read as a failed rename, though the server is already done. The answer
    // is therefore success with a request to sync.
    if (!store::store_upsert_notizordner(kern.haupt.speicher, *ordner)) {
        return NotizordnerUmbenennungDto{
            true,
            "Der Server hat den Ordner umbenannt. Bitte das Postfach abgleichen, um die lokale "
            "Ansicht zu aktualisieren."};
    }
    return NotizordnerUmbenennungDto{true, std::nullopt};
}

}  // namespace kelvo::app
