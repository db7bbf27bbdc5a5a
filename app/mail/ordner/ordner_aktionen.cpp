/*
 * Creates, changes and empties folders at the provider and then brings the local store and search
 * index into line. Each action first runs its checks, so a refused request changes nothing at the
 * provider, then makes the provider call and updates the local copy last. Creating and emptying
 * check against the local folder list, while moving, renaming and deleting check against a list
 * fetched from the provider. Emptying also runs the account's outbox beforehand, because a message
 * still waiting to be moved out would be lost with the rest.
 */
#include "app/mail/ordner/ordner_aktionen.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "app/abgleich/suchpflege.hpp"
#include "app/mail/versand/postausgang.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/outbox.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::app {

namespace {

// The result points into `liste`, so it holds only while that vector is neither changed nor
// destroyed; an unknown id gives nullptr.
const core::Folder* finden(const std::vector<core::Folder>& liste, std::string_view id) {
    for (const auto& f : liste) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

// Two absent parents both mean the top level and count as the same place; one absent parent never
// equals a named one.
bool gleiche_stelle(const std::optional<std::string>& a, const std::optional<std::string_view>& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}

// A message the user moved out of the folder (a restore from the trash) is
// gone for good if the folder is emptied before the move reached the
// provider. So the account's outbox runs first; then a move whose message the
// provider still keeps in one of `ordner_ids` refuses the emptying. A lookup
// that fails refuses too: nothing may be emptied on a guess.
AppResult<void> verschieben_abgeschlossen(Kern& kern, const std::string& account,
                                          core::Backend& anbieter,
                                          const std::vector<std::string>& ordner_ids) {
    // If the lookup gives null the outbox run is skipped, but the check for open moves below still
    // takes place.
    if (zugang_genau(kern, account) != nullptr) {
        auto lauf = postausgang_konto_abarbeiten(kern, account, core::jetzt_ms());
        if (!lauf) return std::unexpected(std::move(lauf.error()));
    }
    // Read after the run, so moves that just went through no longer appear and only those still
    // open can block the emptying.
    auto offen = store::store_list_pending_outbox(kern.haupt.speicher, account);
    if (!offen) return std::unexpected(AppError::store(std::move(offen.error())));
    std::vector<std::string> ids;
    for (const auto& o : *offen) {
        auto m = sync::mutation_aus_json(o.payload);
        if (!m) continue;
        if (const auto* zug = std::get_if<core::mutation::Move>(&*m)) ids.push_back(zug->id);
    }
    // Without open moves the provider is not asked at all.
    if (ids.empty()) return {};
    const auto verweigern = [] { return abgewiesen(leeren_verschieben_offen_text); };
    auto items = anbieter.fetch_message(ids);
    if (!items) return verweigern();
    for (const auto& item : *items) {
        const auto* m = std::get_if<core::Message>(&item);
        // The folder the provider reports decides, not the local one. A message still waiting to
        // be moved into the trash lies elsewhere at the provider and does not block.
        if (m != nullptr && std::ranges::find(ordner_ids, m->folder) != ordner_ids.end())
            return verweigern();
    }
    return {};
}

}  // namespace

AppResult<OrdnerDto> ordner_beim_anbieter_anlegen(Kern& kern, std::optional<std::string_view> konto,
                                                  std::string_view name,
                                                  std::optional<std::string_view> eltern) {
    const std::string getrimmt(core::utf8::trimmen(name));
    if (getrimmt.empty())
        return std::unexpected(AppError::ungueltig("Ein Ordner braucht einen Namen."));
    const std::string account = konto_oder_haupt(kern, konto);
    auto liste = store::store_list_folders(kern.haupt.speicher, account);
    if (!liste) return std::unexpected(AppError::store(std::move(liste.error())));
    if (eltern && !finden(*liste, *eltern))
        return std::unexpected(AppError::ungueltig(
            "Diesen Ordner gibt es in diesem Postfach nicht: " + std::string(*eltern)));
    // Names clash only under the same parent, and only ASCII letters are folded: "rechnungen"
    // collides with "Rechnungen", but "übersicht" does not collide with "Übersicht".
    for (const auto& f : *liste) {
        if (gleiche_stelle(f.parent, eltern) && platform::gleich_ohne_ascii_gross(f.name, getrimmt))
            return std::unexpected(
                AppError::ungueltig("„" + getrimmt + "\" gibt es an dieser Stelle schon."));
    }
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto neu = (*anbieter)->create_folder(getrimmt, eltern);
    if (!neu) return std::unexpected(AppError::anbieter(std::move(neu.error())));

    // The store call takes the account's complete list, so the new folder is added to the list
    // read above; passing it alone would drop the others.
    liste->push_back(*neu);
    if (auto r = store::store_replace_folders(kern.haupt.speicher, account, *liste); !r) {
        // The folder exists at the provider: reporting a failure would invite
        // a second creation. The next sync pass brings it into the local list.
        std::fprintf(stderr, "Neuer Ordner nicht lokal gespeichert: %s\n",
                     r.error().text().c_str());
    }
    // The counts keep their defaults here, while the folder put into the stored list keeps the
    // provider's figures.
    OrdnerDto d;
    d.id = neu->id;
    d.name = neu->name;
    d.konto = account;
    d.parent = neu->parent;
    d.role = "other";
    return d;
}

bool ordnername_ungueltig(std::optional<std::string_view> name) {
    if (!name) return true;
    const auto t = core::utf8::trimmen(*name);
    // The limit counts characters, not bytes, so 256 umlauts are still allowed.
    if (t.empty() || core::utf8::zeichen_zahl(t) > 256) return true;
    std::size_t pos = 0;
    while (pos < t.size()) {
        // Decoding whole characters matters for the range 0x7F to 0x9F: the byte 0x85 is also the
        // second byte of "Å" (C3 85), so a test on single bytes would refuse ordinary letters.
        const char32_t c = core::utf8::naechstes(t, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    }
    return false;
}

// Checks run from general to specific, and the first that fails decides the message: support by
// the account, folder known, folder role, action name, then the rules of the action. `f` and
// `stelle` may point into `vorher`, so that list must stay unchanged until the provider call is
// done.
AppResult<OrdnerAenderung> ordner_beim_anbieter_aendern(Kern& kern, std::string_view konto,
                                                        std::string_view ordner,
                                                        std::string_view aktion,
                                                        std::optional<std::string_view> name,
                                                        std::optional<std::string_view> parent) {
    auto kann = konto_kann_ordner_aendern(kern, konto);
    if (!kann) return std::unexpected(std::move(kann.error()));
    if (!*kann) return abgewiesen("Diese Anbindung unterstützt keine Ordnerverwaltung.");
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto vorher = (*anbieter)->list_folders();
    if (!vorher) return std::unexpected(AppError::anbieter(std::move(vorher.error())));
    const core::Folder* f = finden(*vorher, ordner);
    if (!f) return abgewiesen("Der Ordner gehört nicht zu diesem Postfach.");
    if (f->role != core::FolderRole::other)
        return abgewiesen("Standardordner können nicht verändert werden.");
    if (aktion != "move" && aktion != "rename" && aktion != "delete")
        return abgewiesen("Unbekannte Ordneraktion.");
    std::optional<std::string_view> getrimmt;
    if (name) getrimmt = core::utf8::trimmen(*name);
    // An absent name counts as invalid too, so a rename from here on has a name.
    if (aktion == "rename" && ordnername_ungueltig(getrimmt))
        return abgewiesen("Ein gültiger Ordnername ist erforderlich.");
    // A rename ignores the `parent` passed in and sends the folder's present one, so the folder
    // stays where it is: renaming `A1` below `A` sends `A`.
    std::optional<std::string_view> stelle = parent;
    if (aktion == "rename") {
        stelle.reset();
        if (f->parent) stelle = *f->parent;
    }
    // Only a folder with no messages by the provider's count and no direct child may be deleted.
    if (aktion == "delete") {
        bool kinder = false;
        for (const auto& g : *vorher) kinder = kinder || (g.parent && *g.parent == f->id);
        if (f->total != 0 || kinder)
            return abgewiesen(
                "Der Ordner enthält Nachrichten oder Unterordner. Bitte zuerst deren Behandlung "
                "klären.");
    }
    // A move without `parent` goes to the top level, where no loop can arise.
    if (aktion == "move" && parent) {
        if (!finden(*vorher, *parent))
            return abgewiesen("Der Zielordner gehört nicht zu diesem Postfach.");
        // Walks from the target up to the top. Moving `A` into `A11` visits `A11`, `A1`, `A` and
        // is refused on reaching the folder itself. The set ends the walk when the provider's
        // parent links form a loop; such a target is refused as well.
        std::set<std::string> gesehen;
        std::string aktuell(*parent);
        for (;;) {
            if (aktuell == f->id || gesehen.contains(aktuell))
                return abgewiesen(
                    "Ein Ordner darf nicht in sich oder einen Unterordner verschoben werden.");
            gesehen.insert(aktuell);
            const core::Folder* g = finden(*vorher, aktuell);
            if (!g || !g->parent) break;
            aktuell = *g->parent;
        }
    }
    if (aktion != "delete") {
        // A move without a new name is compared under the folder's present name, since that name
        // arrives at the new place.
        const std::string_view vergleich = getrimmt ? *getrimmt : std::string_view(f->name);
        for (const auto& g : *vorher) {
            // The folder itself is left out, so changing only the case of its own name is allowed.
            if (g.id != ordner && gleiche_stelle(g.parent, stelle) &&
                platform::gleich_ohne_ascii_gross(g.name, vergleich))
                return abgewiesen("An dieser Stelle gibt es bereits einen gleichnamigen Ordner.");
        }
    }

    anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto geaendert = (*anbieter)->change_folder(ordner, aktion, getrimmt, stelle);
    if (!geaendert) return std::unexpected(AppError::anbieter(std::move(geaendert.error())));

    // The provider has applied the change: from here on nothing is an error.
    OrdnerAenderung aus;
    aus.folderId = std::move(*geaendert);
    anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto nachher = (*anbieter)->list_folders();
    if (!nachher) {
        aus.refreshPending = true;
        aus.warning = std::string(ordner_warnung_text);
        return aus;
    }
    // Ids that were there before and are gone now: a deleted folder, or one the provider gave a
    // new id when renaming.
    std::vector<std::string> verschwunden;
    for (const auto& g : *vorher) {
        if (!finden(*nachher, g.id)) verschwunden.push_back(g.id);
    }
    const std::string account(konto);
    bool lokal_ok = false;
    // The index is committed only after the list was replaced; if either step fails, `lokal_ok`
    // stays false.
    if (ordnerliste_ersetzen(kern, kern.haupt.speicher, account, *nachher))
        lokal_ok = bool(search::suchindex_commit(kern.index));
    // A vanished id asks for a refresh even when the local update worked, but the warning text
    // appears only when that update failed.
    aus.refreshPending = !lokal_ok || !verschwunden.empty();
    if (!lokal_ok) aus.warning = std::string(ordner_warnung_text);
    return aus;
}

AppResult<Leerung> ordner_beim_anbieter_leeren(Kern& kern, std::optional<std::string_view> konto,
                                               std::string_view ordner) {
    const std::string id(core::utf8::trimmen(ordner));
    if (id.empty()) return std::unexpected(AppError::ungueltig("Kein Ordner genannt."));
    const std::string account = konto_oder_haupt(kern, konto);
    auto liste = store::store_list_folders(kern.haupt.speicher, account);
    if (!liste) return std::unexpected(AppError::store(std::move(liste.error())));
    const core::Folder* f = finden(*liste, id);
    if (!f) return std::unexpected(AppError::ungueltig("Diesen Ordner gibt es nicht: " + id));
    // The check uses the role, not the name, so a user's folder that happens to be called like the
    // trash is refused.
    if (f->role != core::FolderRole::trash && f->role != core::FolderRole::junk)
        return std::unexpected(AppError::ungueltig(
            "„" + f->name +
            "\" lässt sich nicht leeren. Das geht nur beim Papierkorb und beim Spam-Ordner — "
            "endgültiges Löschen kennt keinen Rückweg."));

    // Everything below the folder, each once; the seen set also ends a walk
    // along parent links that form a loop.
    std::vector<std::string> darunter;
    // Starting with the folder's own id keeps it out of `darunter`, even if a parent link leads
    // back to it.
    std::set<std::string> gesehen{id};
    std::vector<std::string> stapel{id};
    while (!stapel.empty()) {
        // Taken out before the loop, because `push_back` may move the stack's memory while the id
        // is still being compared.
        const std::string oben = std::move(stapel.back());
        stapel.pop_back();
        for (const auto& g : *liste) {
            if (g.parent && *g.parent == oben && !gesehen.contains(g.id)) {
                gesehen.insert(g.id);
                stapel.push_back(g.id);
                darunter.push_back(g.id);
            }
        }
    }

    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    // Two lists are needed: messages go from the folder and everything below it, but only the
    // subfolders themselves are removed. For `Papierkorb` > `P1` > `P2` the first holds all three
    // and the second `P1` and `P2`.
    std::vector<std::string> nachrichten_ordner{id};
    nachrichten_ordner.insert(nachrichten_ordner.end(), darunter.begin(), darunter.end());
    // Must come before `empty_folder`, which cannot be undone.
    if (auto r = verschieben_abgeschlossen(kern, account, **anbieter, nachrichten_ordner); !r)
        return std::unexpected(std::move(r.error()));
    // Until this call succeeds nothing has been deleted locally, so a refusal leaves messages and
    // index as they were.
    if (auto r = (*anbieter)->empty_folder(id); !r)
        return std::unexpected(AppError::anbieter(std::move(r.error())));

    // The provider has emptied the folder for good. A failure of the local
    // clean-up must not read as a failed emptying: the user would empty again
    // or believe the messages still exist there.
    const std::string hinweis_anfang = "Der Ordner „" + f->name +
                                       "“ ist beim Anbieter geleert, die lokale Ansicht aber noch "
                                       "nicht: ";
    const std::string hinweis_ende = " Der nächste Abgleich bringt sie auf den Stand.";
    auto entfernt =
        store::store_delete_folders(kern.haupt.speicher, account, nachrichten_ordner, darunter);
    if (!entfernt)
        return Leerung{
            0, hinweis_anfang + AppError::store(entfernt.error()).text() + "." + hinweis_ende};
    // The count is that of the messages removed from the store; it stands even if the index commit
    // below fails and adds a notice.
    Leerung aus{entfernt->size(), std::nullopt};
    aus_index_nehmen(kern, account, *entfernt);
    if (auto r = search::suchindex_commit(kern.index); !r)
        aus.hinweis = hinweis_anfang + AppError::search(r.error()).text() + "." + hinweis_ende;
    return aus;
}

}  // namespace kelvo::app
