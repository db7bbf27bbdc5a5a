#include "app/abgleich/einzelordner.hpp"

#include <cstdio>

#include "app/abgleich/aufbewahrung.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "search/embed_queue.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "sync/ordner_abgleich.hpp"

namespace kelvo::app {

AppResult<std::uint64_t> einzelordner_abgleichen(Kern& kern, std::string_view konto,
                                                 std::string_view ordner, std::int64_t jetzt_ms,
                                                 const Abgleichgrenzen& grenzen) {
    const bool haupt = konto == kern.hauptkonto;
    if (haupt && kern.hauptkonto.empty()) return 0;
    Kontozugang* zugang = zugang_genau(kern, konto);
    if (!zugang) return 0;

    auto liste = store::store_list_folders(zugang->speicher, konto);
    if (!liste) return std::unexpected(AppError::store(std::move(liste.error())));
    const core::Folder* folder = nullptr;
    for (const auto& f : *liste) {
        if (f.id == ordner) {
            folder = &f;
            break;
        }
    }
    if (!folder) return 0;
    const bool suchbar =
        folder->role != core::FolderRole::trash && folder->role != core::FolderRole::junk;

    AppResult<std::uint32_t> tage = haupt ? aufbewahrung_tage_hauptkonto(kern)
                                          : aufbewahrung_tage_lesen(zugang->speicher, konto);
    if (!tage) return std::unexpected(std::move(tage.error()));
    const auto grenze = aufbewahrung_grenze(*tage, jetzt_ms);

    auto ctx =
        sync_kontext(konto, *zugang, sync::Laufgrenze::fuer(grenzen.je_postfach, grenzen.stop));
    auto schritt = sync::sync_folder_step(grenze, ctx, folder->id, jetzt_ms, suchbar);
    if (!schritt) return std::unexpected(AppError::sync(std::move(schritt.error())));

    for (const auto& id : schritt->removed_ids)
        search::suchindex_entfernen(kern.index, core::join_with_slash(konto, id));
    if (!schritt->stored_ids.empty()) {
        if (auto r = suchindex_nachrichten_aktualisieren(zugang->speicher, kern, konto,
                                                         schritt->stored_ids, suchbar);
            !r)
            return std::unexpected(std::move(r.error()));
        if (auto r = search::suchindex_commit(kern.index); !r)
            return std::unexpected(AppError::search(std::move(r.error())));
    }
    auto bericht = search::embed_queue_abarbeiten(
        zugang->speicher, kern.index, einbettadapter(kern), einbett_stapel, zugang->einbettrest);
    if (!bericht) return std::unexpected(AppError::queue(std::move(bericht.error())));
    if (bericht->eingebettet > 0 && !kern.vektoren_ungesichert_seit)
        kern.vektoren_ungesichert_seit = jetzt_ms;
    einbettungsverbrauch_buchen(kern, jetzt_ms);
    if (auto r = vektoren_sichern_wenn_faellig(kern, jetzt_ms); !r)
        std::fprintf(stderr, "Vektoren nicht sicherbar: %s\n", r.error().text().c_str());
    return schritt->stored;
}

}  // namespace kelvo::app
