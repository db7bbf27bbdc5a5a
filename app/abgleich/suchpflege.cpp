#include "app/abgleich/suchpflege.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/seiten.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::app {

void aus_index_nehmen(Kern& kern, std::string_view konto, const std::vector<std::string>& ids) {
    for (const auto& id : ids)
        search::suchindex_entfernen(kern.index, core::join_with_slash(konto, id));
}

AppResult<std::vector<std::string>> ordnerliste_ersetzen(Kern& kern, store::Store& speicher,
                                                         std::string_view konto,
                                                         const std::vector<core::Folder>& ordner) {
    auto entfernt = store::store_replace_folders(speicher, konto, ordner);
    if (!entfernt) return std::unexpected(AppError::store(std::move(entfernt.error())));
    aus_index_nehmen(kern, konto, *entfernt);
    return std::move(*entfernt);
}


namespace {

// FNV-1a over 64 bits with the start value the stored vectors were made with
// (not the usual offset basis); changing it would orphan every stored vector.
constexpr std::uint64_t fnv_start = 0x14650FB0739D0383ULL;
constexpr std::uint64_t fnv_primzahl = 0x100000001B3ULL;

std::uint64_t fnv(std::string_view bytes) {
    std::uint64_t h = fnv_start;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= fnv_primzahl;
    }
    return h;
}

sync::RefreshError als_refreshfehler(const AppError& e) {
    if (const auto* s = std::get_if<store::StoreError>(&e.inhalt))
        return sync::RefreshError::aus_store(*s);
    if (const auto* s = std::get_if<search::SearchError>(&e.inhalt))
        return sync::RefreshError::aus_index(s->text());
    return sync::RefreshError::aus_index(e.text());
}

}  // namespace

std::vector<float> text_hashvektor(std::string_view text) {
    std::vector<float> v(hashvektor_breite, 0.0f);
    bool wort_da = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t anfang = pos;
        if (!core::ist_wortzeichen(core::utf8::naechstes(text, pos))) continue;
        std::size_t ende = pos;
        while (ende < text.size()) {
            std::size_t weiter = ende;
            if (!core::ist_wortzeichen(core::utf8::naechstes(text, weiter))) break;
            ende = weiter;
        }
        pos = ende;
        const auto wort = core::klein(text.substr(anfang, ende - anfang));
        v[fnv(wort) & 63] += 1.0f;
        wort_da = true;
    }
    if (!wort_da) {
        v[0] = 1.0f;
        return v;
    }
    double summe = 0;
    for (float x : v) summe += static_cast<double>(x) * x;
    const double laenge = std::sqrt(summe);
    for (float& x : v) x = static_cast<float>(x / laenge);
    return v;
}

std::expected<std::vector<std::vector<float>>, agent::EmbedderError> texte_einbetten(
    agent::EinbettPlatz* einbettung, std::span<const std::string> texte) {
    if (einbettung) return agent::embeddings_request(*einbettung, texte);
    std::vector<std::vector<float>> aus;
    aus.reserve(texte.size());
    for (const auto& t : texte) aus.push_back(text_hashvektor(t));
    return aus;
}

search::Einbettadapter einbettadapter(const Kern& kern) {
    return [platz = kern.einbettung](std::span<const std::string> texte) {
        return texte_einbetten(platz.get(), texte);
    };
}

AppResult<void> suchindex_nachrichten_aktualisieren(store::Store& store, Kern& kern,
                                                    std::string_view konto,
                                                    const std::vector<std::string>& ids,
                                                    bool durchsuchbar) {
    if (ids.empty()) return {};
    if (!durchsuchbar) {
        for (const auto& id : ids) {
            const auto key = core::join_with_slash(konto, id);
            search::suchindex_entfernen(kern.index, key);
            if (auto r = store::store_delete_embed_queue_entry(store, key); !r)
                return std::unexpected(AppError::store(std::move(r.error())));
        }
        return {};
    }
    for (std::size_t von = 0; von < ids.size(); von += index_stueck) {
        const auto bis = std::min(ids.size(), von + index_stueck);
        const std::vector<std::string> stueck(ids.begin() + static_cast<std::ptrdiff_t>(von),
                                              ids.begin() + static_cast<std::ptrdiff_t>(bis));
        auto texte = store::store_get_message_texts_by_ids(store, konto, stueck);
        if (!texte) return std::unexpected(AppError::store(std::move(texte.error())));
        for (auto& t : *texte) {
            search::Suchdokument d;
            d.key = core::join_with_slash(konto, t.id);
            d.account = std::string(konto);
            d.subject = std::move(t.subject);
            d.body = std::move(t.body_text);
            d.sender = std::move(t.from_label);
            d.received_at = t.received_at;
            if (auto r = search::suchindex_dokument_setzen(kern.index, d); !r)
                return std::unexpected(AppError::search(std::move(r.error())));
        }
    }
    return {};
}

AppResult<std::size_t> verwaiste_indexeintraege_entfernen(store::Store& store, Kern& kern) {
    auto gespeichert = store::store_list_message_keys(store);
    if (!gespeichert) return std::unexpected(AppError::store(std::move(gespeichert.error())));
    std::ranges::sort(*gespeichert);
    auto im_index = search::suchindex_schluessel(kern.index);
    if (!im_index) return std::unexpected(AppError::search(std::move(im_index.error())));
    std::size_t weg = 0;
    for (const auto& key : *im_index) {
        if (std::ranges::binary_search(*gespeichert, key)) continue;
        search::suchindex_entfernen(kern.index, key);
        ++weg;
    }
    if (weg == 0) return weg;
    if (auto r = search::suchindex_commit(kern.index); !r)
        return std::unexpected(AppError::search(std::move(r.error())));
    if (auto r = vektoren_sichern(kern); !r) return std::unexpected(std::move(r.error()));
    return weg;
}

AppResult<void> vektoren_sichern(Kern& kern) {
    if (auto r = search::suchindex_vektoren_sichern_bei_bedarf(kern.index, true); !r)
        return std::unexpected(AppError::search(std::move(r.error())));
    return {};
}

void einbettungsverbrauch_buchen(Kern& kern, std::int64_t jetzt) {
    if (!kern.einbettung) return;
    const std::uint64_t token = kern.einbettung->token.exchange(0);
    const std::uint64_t aufrufe = kern.einbettung->aufrufe.exchange(0);
    if (token == 0 && aufrufe == 0) return;
    const auto eingabe = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(token, std::numeric_limits<std::uint32_t>::max()));
    auto r =
        store::store_record_llm_verbrauch(kern.haupt.speicher, kern.hauptkonto, "einbettung",
                                          kern.einbettung->einbetter.modell, eingabe, 0, jetzt);
    if (!r) {
        std::fprintf(stderr, "Einbettungsverbrauch nicht buchbar: %s\n",
                     AppError::store(std::move(r.error())).text().c_str());
    }
}

std::expected<void, sync::RefreshError> KernSuchpflege::nachrichten_aktualisieren(
    store::Store& store, std::string_view account, const std::vector<std::string>& ids,
    bool searchable) {
    if (auto r = suchindex_nachrichten_aktualisieren(store, kern_, account, ids, searchable); !r)
        return std::unexpected(als_refreshfehler(r.error()));
    return {};
}

std::expected<void, sync::RefreshError> KernSuchpflege::entfernen(std::string_view doc_key) {
    search::suchindex_entfernen(kern_.index, doc_key);
    return {};
}

std::expected<void, sync::RefreshError> KernSuchpflege::commit() {
    if (auto r = search::suchindex_commit(kern_.index); !r)
        return std::unexpected(sync::RefreshError::aus_index(r.error().text()));
    return {};
}

}  // namespace kelvo::app
