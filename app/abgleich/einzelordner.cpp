#include "app/abgleich/einzelordner.hpp"

#include <algorithm>
#include <cstdio>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/aufbewahrung.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "core/versuch.hpp"
#include "search/embed_queue.hpp"
#include "store/abgleich.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "sync/ordner_abgleich.hpp"

namespace kelvo::app {

namespace {

// The folder of a step with its account's access and retention bound.
struct Ordnerlage {
    Kontozugang* zugang = nullptr;
    core::Folder folder;
    std::optional<std::int64_t> grenze;
};

AppResult<std::optional<Ordnerlage>> ordnerlage_lesen(Kern& kern, std::string_view konto,
                                                      std::string_view ordner,
                                                      std::int64_t jetzt_ms) {
    const bool haupt = konto == kern.hauptkonto;
    if (haupt && kern.hauptkonto.empty()) return std::nullopt;
    Kontozugang* zugang = zugang_genau(kern, konto);
    if (!zugang) return std::nullopt;

    auto liste = store::store_list_folders(zugang->speicher, konto);
    if (!liste) return std::unexpected(AppError::store(std::move(liste.error())));
    auto folder = std::ranges::find(*liste, ordner, &core::Folder::id);
    if (folder == liste->end()) return std::nullopt;

    AppResult<std::uint32_t> tage = haupt ? aufbewahrung_tage_hauptkonto(kern)
                                          : aufbewahrung_tage_lesen(zugang->speicher, konto);
    if (!tage) return std::unexpected(std::move(tage.error()));
    return Ordnerlage{zugang, std::move(*folder), aufbewahrung_grenze(*tage, jetzt_ms)};
}

}  // namespace

AppResult<std::optional<Ordnervorlauf>> ordnervorlauf_lesen(Kern& kern, std::string_view konto,
                                                            std::string_view ordner,
                                                            std::int64_t jetzt_ms) {
    KELVO_VERSUCH(auto lage, ordnerlage_lesen(kern, konto, ordner, jetzt_ms));
    if (!lage) return std::nullopt;
    auto token = store::store_get_sync_state(lage->zugang->speicher, konto, lage->folder.id);
    if (!token) return std::unexpected(AppError::store(std::move(token.error())));
    return Ordnervorlauf{lage->folder.id, core::SyncAnfrage{lage->grenze, std::move(*token)}};
}

sync::Vorabseite ordnervorlauf_holen(core::Backend& anbieter, const Ordnervorlauf& vorlauf) {
    return {vorlauf.ordner, vorlauf.anfrage, anbieter.sync_folder(vorlauf.ordner, vorlauf.anfrage)};
}

AppResult<std::uint64_t> einzelordner_abgleichen(Kern& kern, std::string_view konto,
                                                 std::string_view ordner, std::int64_t jetzt_ms,
                                                 const Abgleichgrenzen& grenzen,
                                                 std::optional<sync::Vorabseite> vorab,
                                                 bool sichern, bool* offen) {
    KELVO_VERSUCH(auto lage, ordnerlage_lesen(kern, konto, ordner, jetzt_ms));
    if (!lage) return 0;
    Kontozugang* zugang = lage->zugang;
    const auto rolle = lage->folder.role;
    const bool suchbar = rolle != core::FolderRole::trash && rolle != core::FolderRole::junk;

    auto ctx =
        sync_kontext(konto, *zugang, sync::Laufgrenze::fuer(grenzen.je_postfach, grenzen.stop));
    ctx.vorab = std::move(vorab);
    ctx.seiten = grenzen.seiten_je_ordner;
    ctx.abgeben = grenzen.abgeben;
    auto schritt = sync::sync_folder_step(lage->grenze, ctx, lage->folder.id, jetzt_ms, suchbar);
    if (!schritt) return std::unexpected(AppError::sync(std::move(schritt.error())));
    if (offen) *offen = schritt->abgegeben || schritt->hinweis == sync::seitengrenze_text;
    if (schritt->hinweis && grenzen.hinweisen) grenzen.hinweisen(*schritt->hinweis);
    // Marked in the store from here on: no later pass counts them again.
    if (const auto& melden = grenzen.hinweisen ? grenzen.hinweisen : grenzen.unlesbar_melden;
        schritt->unlesbar > 0 && melden)
        melden(unlesbar_text(schritt->unlesbar, ordner_im_hinweis(lage->folder)));

    for (const auto& id : schritt->removed_ids)
        search::suchindex_entfernen(kern.index, core::join_with_slash(konto, id));
    if (grenzen.dem_nachlauf_lassen) {
        if (auto r = suchindex_nachrichten_vormerken(zugang->speicher, kern, konto,
                                                     schritt->stored_ids, suchbar);
            !r)
            return std::unexpected(std::move(r.error()));
        // The drain may find no key to build and so commit nothing.
        if (!schritt->removed_ids.empty())
            if (auto r = search::suchindex_commit(kern.index); !r)
                return std::unexpected(AppError::search(std::move(r.error())));
        return schritt->stored;
    }
    if (!schritt->stored_ids.empty())
        if (auto r = suchindex_nachrichten_aktualisieren(zugang->speicher, kern, konto,
                                                         schritt->stored_ids, suchbar);
            !r)
            return std::unexpected(std::move(r.error()));
    // Removed documents, too, leave the index's reader only with a commit.
    if (!schritt->stored_ids.empty() || !schritt->removed_ids.empty())
        if (auto r = search::suchindex_commit(kern.index); !r)
            return std::unexpected(AppError::search(std::move(r.error())));
    if (auto f = ohne_kern_gesicherte_freigeben(kern); !f)
        return std::unexpected(std::move(f.error()));
    // A piece of the saved rows goes here: a look embeds its mail in place, and no drain,
    // whose steps delete them, follows it.
    if (auto r = gesicherte_zeilen_loeschen(kern, geloescht_je_stueck, grenzen.abgeben); !r)
        return std::unexpected(std::move(r.error()));
    // Flags, read marks and removals change no text: a step that wrote no mail has nothing to
    // embed, and the rows waiting are the drain's of the pass that queued them. Embedded here,
    // a batch of a first sync's backlog and its index commit held the core for every flag
    // change the watcher heard.
    if (!schritt->stored_ids.empty()) {
        auto bericht =
            search::embed_queue_abarbeiten(zugang->speicher, kern.index, einbettadapter(kern),
                                           einbett_stapel, zugang->einbettrest);
        if (!bericht) return std::unexpected(AppError::queue(std::move(bericht.error())));
        if (bericht->eingebettet > 0 && !kern.vektoren_ungesichert_seit)
            kern.vektoren_ungesichert_seit = jetzt_ms;
        einbettungsverbrauch_buchen(kern, jetzt_ms);
    }
    if (!sichern) return schritt->stored;
    if (auto r = vektoren_sichern_wenn_faellig(kern, jetzt_ms); !r)
        std::fprintf(stderr, "Vektoren nicht sicherbar: %s\n", r.error().text().c_str());
    return schritt->stored;
}

}  // namespace kelvo::app
