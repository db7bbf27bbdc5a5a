#include "app/mail/ordner/ordner_sicht.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <tuple>

#include "app/komposition/mime.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/versand/postausgang_sicht.hpp"
#include "core/sonderordner.hpp"
#include "core/utf8.hpp"
#include "store/konten.hpp"
#include "store/mail/ordner.hpp"
#include "store/pim/notizen.hpp"

namespace kelvo::app {

namespace {

template <class T>
AppResult<T> aus_store(std::expected<T, store::StoreError> r) {
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    return std::move(*r);
}

}  // namespace

namespace {

// The special folders first, in the order and under the names of `core::kSonderordner`, as
// the sample mode shows them; the user's own folders follow in the server's order.
using core::kSonderordner;

std::size_t sonderrang(core::FolderRole rolle) {
    for (std::size_t i = 0; i < std::size(kSonderordner); ++i)
        if (kSonderordner[i].rolle == rolle) return i;
    return std::size(kSonderordner);
}

// Gives the first folder of each special role its German name; answers the folder's rank
// among the special ones (past the end for the others and for a second one of a role).
struct Sonderbenennung {
    std::array<bool, std::size(kSonderordner)> benannt{};
    std::size_t benennen(core::FolderRole rolle, std::string& name) {
        const std::size_t sonder = sonderrang(rolle);
        if (sonder >= benannt.size() || benannt[sonder]) return benannt.size();
        benannt[sonder] = true;
        name = std::string(kSonderordner[sonder].name);
        return sonder;
    }
};

}  // namespace

std::unordered_map<std::string, std::string> ordner_anzeigenamen(std::vector<core::Folder> ordner) {
    std::unordered_map<std::string, std::string> namen;
    Sonderbenennung benennung;
    for (auto& f : ordner) {
        benennung.benennen(f.role, f.name);
        namen.emplace(std::move(f.id), std::move(f.name));
    }
    return namen;
}

AppResult<std::vector<OrdnerDto>> konto_ordner_auflisten(std::string_view konto,
                                                         store::Store& store) {
    auto zahlen = aus_store(store::store_count_messages_by_folder(store, konto));
    if (!zahlen) return std::unexpected(std::move(zahlen.error()));
    auto marken = aus_store(store::store_list_folder_settings(store, konto));
    if (!marken) return std::unexpected(std::move(marken.error()));
    auto ordner = aus_store(store::store_list_folders(store, konto));
    if (!ordner) return std::unexpected(std::move(ordner.error()));

    struct Eintrag {
        std::int64_t rang;
        std::size_t sonder;
        OrdnerDto dto;
    };
    std::vector<Eintrag> liste;
    liste.reserve(ordner->size());
    Sonderbenennung benennung;
    for (auto& f : *ordner) {
        Eintrag e{std::numeric_limits<std::int64_t>::max(), 0, {}};
        auto& d = e.dto;
        d.id = std::move(f.id);
        d.name = std::move(f.name);
        e.sonder = benennung.benennen(f.role, d.name);
        d.konto = std::string(konto);
        d.parent = std::move(f.parent);
        d.role = std::string(core::folder_role_text(f.role));
        if (auto z = zahlen->find(d.id); z != zahlen->end()) {
            d.total = z->second.total;
            d.unread = z->second.unread;
        }
        d.onlineTotal = f.total;
        d.onlineUnread = f.unread;
        if (auto m = marken->find(d.id); m != marken->end()) {
            d.favorit = m->second.favorit;
            if (m->second.rang) e.rang = *m->second.rang;
        }
        liste.push_back(std::move(e));
    }
    // The user's order wins; then the special folders; then the server's order.
    std::stable_sort(liste.begin(), liste.end(), [](const Eintrag& a, const Eintrag& b) {
        return std::tie(a.rang, a.sonder) < std::tie(b.rang, b.sonder);
    });
    std::vector<OrdnerDto> aus;
    aus.reserve(liste.size());
    for (auto& e : liste) aus.push_back(std::move(e.dto));
    return aus;
}

AppResult<std::vector<OrdnerDto>> konto_ordner_laden(std::string_view konto, store::Store& store) {
    const std::string eigen(konto);
    return konto_ordner_auflisten(eigen, store);
}

AppResult<std::vector<OrdnerDto>> hauptkonto_ordner_laden(store::Store& store) {
    auto konto = hauptkonto_oder_leer(store);
    if (!konto) return std::unexpected(std::move(konto.error()));
    return konto_ordner_auflisten(*konto, store);
}

AppResult<std::vector<MeldungPostfachDto>> meldungen_postfaecher_lesen(store::Store& store) {
    if (auto haupt = hauptkonto_oder_leer(store); !haupt)
        return std::unexpected(std::move(haupt.error()));
    auto konten = konten_mit_hauptkonto_auflisten(store);
    if (!konten) return std::unexpected(std::move(konten.error()));
    std::vector<MeldungPostfachDto> aus;
    aus.reserve(konten->size());
    for (auto& k : *konten) {
        auto wert = aus_store(store::store_get_account_setting(store, k.adresse, "meldungen_an"));
        if (!wert) return std::unexpected(std::move(wert.error()));
        const bool an = !(*wert && **wert == "0");
        aus.push_back(MeldungPostfachDto{std::move(k.adresse), std::move(k.name), an});
    }
    return aus;
}

AppResult<std::vector<TrennVerlustDto>> trennverlust_auflisten(Kern& kern) {
    auto& store = kern.haupt.speicher;
    auto ids = aus_store(store::store_list_account_ids(store));
    if (!ids) return std::unexpected(std::move(ids.error()));
    std::vector<TrennVerlustDto> aus;
    for (auto& id : *ids) {
        auto zahl = aus_store(store::store_count_notizen_aufgaben(store, id));
        if (!zahl) return std::unexpected(std::move(zahl.error()));
        // Unsent mail goes with the account: it is named, never dropped silently.
        auto post = unversandte_post_auflisten(store, id, &outbox_auftrag_zusammenfassen);
        if (!post) return std::unexpected(std::move(post.error()));
        if (zahl->notizen == 0 && zahl->aufgaben == 0 && post->empty()) continue;
        TrennVerlustDto d;
        d.notizen = zahl->notizen;
        d.aufgaben = zahl->aufgaben;
        d.postausgang = std::move(*post);
        if (auto f = faehigkeiten_fuer_konto(kern, std::string_view(id))) {
            d.notizenBeimAnbieter = f->notizen;
            d.aufgabenBeimAnbieter = f->aufgaben;
        }
        d.konto = std::move(id);
        aus.push_back(std::move(d));
    }
    return aus;
}

}  // namespace kelvo::app
