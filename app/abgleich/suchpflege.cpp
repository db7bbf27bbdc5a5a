#include "app/abgleich/suchpflege.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/indexwarte.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/seiten.hpp"
#include "store/pragma.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::app {

namespace {

// Texts read from the store at once by the drain.
constexpr std::size_t texte_je_lesen = 100;
// Documents per commit of the drain at the most: a commit writes and syncs
// what the writer holds, which takes longer the more it holds.
constexpr std::size_t dokumente_je_commit = 500;

search::Suchdokument suchdokument(std::string_view konto, store::MailText t);

AppResult<void> dokument_setzen(Kern& kern, std::string_view konto, store::MailText t) {
    if (auto r = search::suchindex_dokument_setzen(kern.index, suchdokument(konto, std::move(t)));
        !r)
        return std::unexpected(AppError::search(std::move(r.error())));
    return {};
}

search::Suchdokument suchdokument(std::string_view konto, store::MailText t) {
    search::Suchdokument d;
    d.key = core::join_with_slash(konto, t.id);
    d.account = std::string(konto);
    d.subject = std::move(t.subject);
    d.body = std::move(t.body_text);
    d.sender = std::move(t.from_label);
    d.received_at = t.received_at;
    return d;
}

AppResult<void> suchfehler(std::expected<void, search::SearchError> r) {
    if (!r) return std::unexpected(AppError::search(std::move(r.error())));
    return {};
}

// The keys a batch took, and the commit it leaves (empty when it gave way).
struct Drainstapel {
    std::size_t genommen = 0;
    search::Indexschreibung commit;
};

// A commit that the caller carries out, with or without the core.
Drainstapel mit_commit(Kern& kern, std::size_t genommen) {
    kern.index_ohne_commit = 0;
    return {genommen, search::suchindex_commit_vorbereiten(kern.index)};
}

AppResult<void> vormerken(Kern& kern, std::span<const std::string> keys) {
    if (keys.empty()) return {};
    if (auto r = store::store_indexwarte_eintragen(kern.haupt.speicher, keys); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    // A key queued again while its old document waits for its commit stays queued.
    search::suchindex_vormerkung_erneuert(kern.index, keys);
    return {};
}

// After a failed write: the writer lost what it held since its last commit
// (documents filed by the drain or a refresh, removals), so the index is
// matched to the store again before the drain goes on.
AppResult<void> verlust_nachholen(store::Store& store, Kern& kern) {
    const auto verluste = search::suchindex_verluste(kern.index);
    if (verluste == kern.index_verluste_gesehen) return {};
    kern.index_ohne_commit = 0;
    if (auto n = fehlende_indexeintraege_vormerken(store, kern); !n)
        return std::unexpected(std::move(n.error()));
    if (auto n = verwaiste_indexeintraege_entfernen(store, kern); !n)
        return std::unexpected(std::move(n.error()));
    kern.index_verluste_gesehen = verluste;
    return {};
}

AppResult<Drainstapel> warteschlange_stapel(store::Store& store, Kern& kern, std::size_t stapel,
                                            const std::function<bool()>& abgeben) {
    // Keys leave the store's queue only once a commit has made their documents durable.
    if (auto fertig = search::suchindex_bestaetigte_nehmen(kern.index); !fertig.empty())
        if (auto r = store::store_indexwarte_austragen(store, fertig); !r)
            return std::unexpected(AppError::store(std::move(r.error())));
    if (auto r = verlust_nachholen(store, kern); !r) return std::unexpected(std::move(r.error()));
    // The keys built since the last commit are still in the store's queue: skipped.
    auto wartend =
        store::store_indexwarte_lesen(store, stapel + search::suchindex_unbestaetigte(kern.index));
    if (!wartend) return std::unexpected(AppError::store(std::move(wartend.error())));
    auto keys = std::move(*wartend);
    std::erase_if(keys, [&](const std::string& key) {
        return search::suchindex_unbestaetigt(kern.index, key);
    });
    if (keys.size() > stapel) keys.resize(stapel);
    // What a batch that gave way built is still to be committed.
    if (keys.empty()) return kern.index_ohne_commit > 0 ? mit_commit(kern, 0) : Drainstapel{};
    // Per account, the ids of the batch and the folders the search leaves out.
    std::map<std::string, std::vector<std::string>, std::less<>> je_konto;
    for (const auto& key : keys) {
        const auto strich = key.find('/');
        if (strich == std::string::npos) continue;
        je_konto[key.substr(0, strich)].push_back(key.substr(strich + 1));
    }
    // At least one document per hold, so a drain asked to give way still moves on.
    std::size_t genommen = 0;
    bool abgegeben = false;
    bool voll = false;
    for (const auto& [konto, ids] : je_konto) {
        if (abgegeben || voll) break;
        // A shared mailbox keeps its mail in its own store.
        Kontozugang* zugang = zugang_genau(kern, konto);
        store::Store& ablage = zugang ? zugang->speicher : store;
        auto ordner = store::store_list_folders(ablage, konto);
        if (!ordner) return std::unexpected(AppError::store(std::move(ordner.error())));
        std::set<std::string, std::less<>> ausgenommen;
        for (const auto& f : *ordner)
            if (f.role == core::FolderRole::trash || f.role == core::FolderRole::junk)
                ausgenommen.insert(f.id);
        // Read in pieces, so a batch that gives way has not read the texts of the rest.
        for (std::size_t von = 0; von < ids.size() && !abgegeben && !voll; von += texte_je_lesen) {
            const auto bis = std::min(ids.size(), von + texte_je_lesen);
            const std::vector<std::string> stueck(ids.begin() + static_cast<std::ptrdiff_t>(von),
                                                  ids.begin() + static_cast<std::ptrdiff_t>(bis));
            // A mail gone since it was queued is simply not found.
            auto texte = store::store_get_message_texts_by_ids(ablage, konto, stueck);
            if (!texte) return std::unexpected(AppError::store(std::move(texte.error())));
            for (auto& t : *texte) {
                if (genommen > 0 && abgeben && abgeben()) {
                    abgegeben = true;
                    break;
                }
                const auto key = core::join_with_slash(konto, t.id);
                if (ausgenommen.contains(t.folder))
                    search::suchindex_entfernen(kern.index, key);
                else if (auto r = dokument_setzen(kern, konto, std::move(t)); !r)
                    return std::unexpected(std::move(r.error()));
                search::suchindex_vormerkung_erledigt(kern.index, key);
                ++genommen;
                // The batch ends with its commit.
                if (++kern.index_ohne_commit >= dokumente_je_commit) {
                    voll = true;
                    break;
                }
            }
        }
    }
    if (voll) return mit_commit(kern, genommen);
    // Giving way costs no commit (a commit syncs the files to disk): what was
    // built rides with the writer until the next commit.
    if (abgegeben) return Drainstapel{genommen, {}};
    // Keys whose mail is gone are done once the whole batch was gone through.
    for (const auto& key : keys) search::suchindex_vormerkung_erledigt(kern.index, key);
    // Their entries leave the store's queue once this commit has run.
    return mit_commit(kern, keys.size());
}

}  // namespace

AppResult<std::size_t> suchindex_warteschlange_abarbeiten(store::Store& store, Kern& kern,
                                                          std::size_t stapel,
                                                          const std::function<bool()>& abgeben) {
    auto s = warteschlange_stapel(store, kern, stapel, abgeben);
    if (!s) return std::unexpected(std::move(s.error()));
    if (auto r = suchfehler(s->commit.ausfuehren()); !r)
        return std::unexpected(std::move(r.error()));
    // The caller still holds the core: what the commit made durable leaves the queue now.
    if (auto r = store::store_indexwarte_austragen(
            store, search::suchindex_bestaetigte_nehmen(kern.index));
        !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return s->genommen;
}

AppResult<std::size_t> fehlende_indexeintraege_vormerken(store::Store& store, Kern& kern) {
    // The store's keys one at a time, each looked up in the index: only the missing ones are
    // held, never a list of every key (tens of megabytes at 100,000 mails).
    std::vector<std::string> fehlend;
    std::optional<search::SearchError> indexfehler;
    auto r = store::store_each_searchable_message_key(store, [&](std::string key) {
        if (indexfehler) return;
        auto da = search::suchindex_hat_dokument(kern.index, key);
        if (!da)
            indexfehler = std::move(da.error());
        else if (!*da)
            fehlend.push_back(std::move(key));
    });
    seitencache_abgeben(store);
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    if (indexfehler) return std::unexpected(AppError::search(std::move(*indexfehler)));
    if (auto r = vormerken(kern, fehlend); !r) return std::unexpected(std::move(r.error()));
    return fehlend.size();
}

AppResult<void> alte_vormerkungen_uebernehmen(Kern& kern) {
    auto alt = search::suchindex_alte_vormerkungen_nehmen(kern.index);
    if (!alt) return std::unexpected(AppError::search(std::move(alt.error())));
    if (alt->empty()) return {};
    // In the store first: a crash before the commit leaves them in the index for the next start.
    if (auto r = vormerken(kern, *alt); !r) return r;
    return suchfehler(search::suchindex_commit(kern.index));
}

void suchindex_aufbau_aufgabe(std::stop_token stop, core::Gesperrt<Kernzustand>& kern,
                              Hinweisfach& hinweis, std::size_t stapel) {
    {
        auto k = kern.sperren();
        if (!k) return;
        auto& api = (*k)->api;
        if (auto n = alte_vormerkungen_uebernehmen(api); !n)
            std::fprintf(stderr, "Suchindex: alte Warteschlange nicht übernommen: %s\n",
                         n.error().text().c_str());
        if (auto n = fehlende_indexeintraege_vormerken(api.haupt.speicher, api); !n)
            std::fprintf(stderr, "Suchindex: Nachtrag nicht vorgemerkt: %s\n",
                         n.error().text().c_str());
        // Said once: the note goes with the notice.
        auto vermerk = search::suchindex_vermerk(api.index, suchindex_neuaufbau_vermerk);
        if (vermerk && !vermerk->empty()) {
            const auto text = *vermerk == suchindex_fehlte_wert        ? suchindex_fehlte_text
                              : *vermerk == suchindex_fremdes_log_wert ? suchindex_fremdes_log_text
                              : *vermerk == suchindex_neueres_log_wert ? suchindex_neueres_log_text
                              : *vermerk == suchindex_fremd_wert       ? suchindex_fremd_text
                                                                       : suchindex_neuaufbau_text;
            hinweis_setzen(hinweis, std::string(text));
            if (!search::suchindex_vermerken(api.index, suchindex_neuaufbau_vermerk, "") ||
                !search::suchindex_commit(api.index))
                std::fprintf(stderr, "Suchindex: Vermerk blieb stehen\n");
        }
    }
    // The core's lock is let go between batches, and within one as soon as a
    // command waits for it, so commands and passes go first.
    const auto abgeben = [&kern] { return kern.wartende() > 0; };
    while (!stop.stop_requested()) {
        while (kern.wartende() > 0 && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        AppResult<Drainstapel> s;
        {
            auto k = kern.sperren();
            if (!k) return;
            auto& api = (*k)->api;
            s = warteschlange_stapel(api.haupt.speicher, api, stapel, abgeben);
        }
        // The commit writes after the core is let go.
        if (s) {
            if (auto c = suchfehler(s->commit.ausfuehren()); !c) s = std::unexpected(c.error());
        }
        if (!s) {
            std::fprintf(stderr, "Suchindex: Aufbau unterbrochen: %s\n", s.error().text().c_str());
            return;
        }
        if (s->genommen == 0) return;
    }
}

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
    // A batch whose every text had its vector already asks for nothing.
    if (texte.empty()) return std::vector<std::vector<float>>{};
    if (einbettung) return agent::embeddings_request(*einbettung, texte);
    std::vector<std::vector<float>> aus;
    aus.reserve(texte.size());
    for (const auto& t : texte) aus.push_back(text_hashvektor(t));
    return aus;
}

void Einbettauftrag::einbetten() {
    if (ergebnisse.size() == abrufe.size()) return;
    ergebnisse.clear();
    for (const auto& [konto, abruf] : abrufe)
        ergebnisse.push_back(texte_einbetten(platz.get(), abruf.texte));
}

bool Einbettauftrag::offen() const {
    return std::ranges::any_of(
        abrufe, [](const auto& a) { return a.second.abgelegt < a.second.eintraege.size(); });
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
        for (auto& t : *texte)
            if (auto r = dokument_setzen(kern, konto, std::move(t)); !r) return r;
    }
    return {};
}

AppResult<void> suchindex_nachrichten_vormerken(store::Store& store, Kern& kern,
                                                std::string_view konto,
                                                const std::vector<std::string>& ids,
                                                bool durchsuchbar) {
    if (!durchsuchbar) return suchindex_nachrichten_aktualisieren(store, kern, konto, ids, false);
    std::vector<std::string> keys;
    keys.reserve(ids.size());
    for (const auto& id : ids) keys.push_back(core::join_with_slash(konto, id));
    return vormerken(kern, keys);
}

AppResult<Nachlaufschritt> suchindex_schritt(Kern& kern, const std::function<bool()>& abgeben) {
    auto s = warteschlange_stapel(kern.haupt.speicher, kern, index_nachtrag_stapel, abgeben);
    if (!s) return std::unexpected(std::move(s.error()));
    // A batch that gave way early leaves keys; a full one may have.
    return Nachlaufschritt{s->genommen > 0, std::move(s->commit)};
}

AppResult<bool> suchindex_weiterfuehren(Kern& kern, const std::function<bool()>& abgeben) {
    auto s = suchindex_schritt(kern, abgeben);
    if (!s) return std::unexpected(std::move(s.error()));
    if (auto r = suchfehler(s->schreiben.ausfuehren()); !r)
        return std::unexpected(std::move(r.error()));
    return s->weiter;
}

AppResult<std::vector<std::uint64_t>> gespeicherte_schluessel_lesen(store::Store& store) {
    std::vector<std::uint64_t> abdruck;
    if (auto r = store::store_each_searchable_message_key(
            store, [&](std::string key) { abdruck.push_back(std::hash<std::string_view>{}(key)); });
        !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    std::ranges::sort(abdruck);
    return abdruck;
}

AppResult<std::size_t> verwaiste_indexeintraege_entfernen(
    store::Store& store, Kern& kern, std::span<const std::uint64_t> gespeichert) {
    // Each index key is looked up in the store as it comes: only the orphans are held.
    std::set<std::string, std::less<>> verwaist;
    std::optional<store::StoreError> speicherfehler;
    auto durch = search::suchindex_schluessel_durchgehen(kern.index, [&](std::string_view key) {
        if (speicherfehler || verwaist.contains(key)) return;
        // A key the print lacks (stored since, or in the trash) is looked up.
        if (std::ranges::binary_search(gespeichert, std::hash<std::string_view>{}(key))) return;
        auto da = store::store_message_key_exists(store, key);
        if (!da)
            speicherfehler = std::move(da.error());
        else if (!*da)
            verwaist.emplace(key);
    });
    seitencache_abgeben(store);
    if (!durch) return std::unexpected(AppError::search(std::move(durch.error())));
    if (speicherfehler) return std::unexpected(AppError::store(std::move(*speicherfehler)));
    // Removed only after the walk: the walk reads the documents being removed.
    for (const auto& key : verwaist) search::suchindex_entfernen(kern.index, key);
    if (verwaist.empty()) return std::size_t{0};
    if (auto r = search::suchindex_commit(kern.index); !r)
        return std::unexpected(AppError::search(std::move(r.error())));
    if (auto r = vektoren_sichern(kern); !r) return std::unexpected(std::move(r.error()));
    return verwaist.size();
}

void seitencache_abgeben(store::Store& store) { (void)store::seitencache_freigeben(store.db()); }

std::vector<std::pair<std::string_view, Kontozugang*>> kontozugaenge(Kern& kern) {
    std::vector<std::pair<std::string_view, Kontozugang*>> zugaenge{{kern.hauptkonto, &kern.haupt}};
    for (auto& [id, zugang] : kern.geteilte_postfaecher) zugaenge.emplace_back(id, &zugang);
    return zugaenge;
}

namespace {

AppResult<bool> vektoren_sichern_mit(Kern& kern, bool immer, std::size_t hoechstens) {
    auto r = search::suchindex_vektoren_sichern_bei_bedarf(kern.index, immer);
    if (!r) return std::unexpected(AppError::search(std::move(r.error())));
    if (auto f = gesicherte_freigeben(kern, hoechstens); !f) return std::unexpected(f.error());
    return *r;
}

bool lange_ungesichert(const Kern& kern, std::int64_t jetzt) {
    return kern.vektoren_ungesichert_seit &&
           jetzt - *kern.vektoren_ungesichert_seit >= vektoren_sichern_spaetestens_ms;
}

}  // namespace

AppResult<void> gesicherte_freigeben(Kern& kern, std::size_t hoechstens) {
    // The queue lets go of the rows whose vectors are on disk; those set after
    // the save wait for the next.
    if (search::suchindex_ausstehend(kern.index) == 0) kern.vektoren_ungesichert_seit.reset();
    for (auto [konto, zugang] : kontozugaenge(kern))
        if (auto weg = search::embed_queue_gesichert(zugang->speicher, kern.index,
                                                     zugang->einbettrest, hoechstens);
            !weg)
            return std::unexpected(AppError::queue(std::move(weg.error())));
    return {};
}

AppResult<void> ohne_kern_gesicherte_freigeben(Kern& kern) {
    if (std::ranges::none_of(kontozugaenge(kern), [](const auto& z) {
            return !z.second->einbettrest.ungesichert.empty();
        }))
        return {};
    return gesicherte_freigeben(kern, 0);
}

AppResult<void> vektoren_sichern(Kern& kern, std::size_t hoechstens) {
    auto r = vektoren_sichern_mit(kern, true, hoechstens);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

AppResult<bool> vektoren_sichern_wenn_faellig(Kern& kern, std::int64_t jetzt,
                                              std::size_t hoechstens) {
    return vektoren_sichern_mit(kern, lange_ungesichert(kern, jetzt), hoechstens);
}

search::Indexschreibung vektorsicherung_wenn_faellig(Kern& kern, std::int64_t jetzt) {
    return search::suchindex_vektorsicherung_vorbereiten(kern.index,
                                                         lange_ungesichert(kern, jetzt));
}

AppResult<bool> gesicherte_zeilen_loeschen(Kern& kern, std::size_t hoechstens,
                                           const std::function<bool()>& abgeben) {
    const auto zugaenge = kontozugaenge(kern);
    for (auto [konto, zugang] : zugaenge)
        if (auto& rest = zugang->einbettrest; !rest.zu_loeschen.empty()) {
            // A row goes with its text: 500 at once held the core some 40 ms.
            for (std::size_t weg = 0; weg < hoechstens && !rest.zu_loeschen.empty();) {
                if (weg > 0 && abgeben && abgeben()) break;
                const std::size_t stueck = std::min(hoechstens - weg, geloescht_je_stueck);
                auto r = search::embed_queue_weiter_loeschen(zugang->speicher, rest, stueck);
                if (!r) return std::unexpected(AppError::queue(std::move(r.error())));
                weg += stueck;
            }
            break;
        }
    return std::ranges::any_of(
        zugaenge, [](const auto& z) { return !z.second->einbettrest.zu_loeschen.empty(); });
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
