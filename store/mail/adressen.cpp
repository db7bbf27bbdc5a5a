/*
 * Keeps four SQLite tables of addresses and category names up to date and ranks the known names.
 * Sightings from stored mail pass through adresse_normalisieren, whose result is their row key per
 * account; sent-to and own addresses are only trimmed and lower-cased with klein, so their keys
 * can differ from it outside A to Z. Writes are upserts that keep the first spelling and the first
 * name. The two back-fills rebuild totals from messages and then set a meta flag that turns later
 * calls into no-ops. store_namen_nach_adresse merges sent mail, contacts and received mail in
 * memory, in that order.
 */
#include "store/mail/adressen.hpp"

#include "core/docs.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "core/versuch.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/text.hpp"
#include "store/json_spalten.hpp"

namespace kelvo::store {

namespace {

using core::klein;
using core::utf8::trimmen;
using platform::klein_ascii;

// Whether the text holds a White_Space character anywhere.
bool hat_leerraum(std::string_view t) {
    // The loop has no step of its own: naechstes moves i past the character it decodes, so a
    // multi-byte space such as U+00A0 is seen whole and not byte by byte.
    for (std::size_t i = 0; i < t.size();)
        if (platform::ist_leerraum(core::utf8::naechstes(t, i))) return true;
    return false;
}

// A name trimmed; none when absent or empty.
std::optional<std::string> name_getrimmt(const std::optional<std::string>& name) {
    // A blank name must become none and not an empty string: the upserts fill names with COALESCE,
    // and an empty text is not NULL, so it would keep a later real name out for good.
    if (!name) return std::nullopt;
    auto t = trimmen(*name);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Callers test only whether an entry exists, so a flag of whatever value counts as set.
std::expected<std::optional<std::string>, StoreError> meta_flag(Store& store,
                                                                std::string_view key) {
    return store_get_meta(store, key);
}

}  // namespace

std::optional<std::string> adresse_normalisieren(std::string_view text) {
    auto t = trimmen(text);
    if (auto auf = t.rfind('<'); auf != std::string_view::npos) {
        auto zu = t.rfind('>');
        if (zu != std::string_view::npos && zu > auf + 1) t = t.substr(auf + 1, zu - auf - 1);
    }
    t = trimmen(t);
    if (platform::beginnt_ohne_ascii_gross(t, "smtp:"))
        t.remove_prefix(5);
    else if (platform::beginnt_ohne_ascii_gross(t, "mailto:"))
        t.remove_prefix(7);
    t = trimmen(t);
    auto at = t.find('@');
    // The size test refuses "max@", where nothing follows the sign; the second search refuses
    // "max@firma@de".
    if (at == std::string_view::npos || at == 0 || at + 1 >= t.size() ||
        t.find('@', at + 1) != std::string_view::npos)
        return std::nullopt;
    if (hat_leerraum(t)) return std::nullopt;
    // The address tables refuse angle brackets; such a text is no address.
    if (t.find_first_of("<>") != std::string_view::npos) return std::nullopt;
    return klein_ascii(t);
}

// The core:: qualifier matters: without it the call would find this function itself and recurse.
std::string adresse_aus_spitzklammern(std::string_view text) {
    return core::adresse_aus_spitzklammern(text);
}

// A batch of one, so single and bulk recording share the same rules. The sighting holds views of
// the caller's texts, which need to live only for this call.
std::expected<void, StoreError> store_record_adresse_bekannt(
    Store& store, std::string_view account, std::string_view adresse,
    const std::optional<std::string>& name) {
    const Adresssichtung sichtung{account, adresse,
                                  name ? std::optional<std::string_view>(*name) : std::nullopt};
    return store_record_adressen_bekannt(store, std::span(&sichtung, 1));
}

// Merges the sightings in memory first, then writes one row per account and key. account, adresse
// and name in Bekannt are views into the caller's texts, so those must stay alive until the last
// statement has run; only the normalised key is owned. A failing write ends the call with its
// error, and no transaction is opened here, so a caller that needs all or nothing has to provide
// one.
std::expected<void, StoreError> store_record_adressen_bekannt(
    Store& store, std::span<const Adresssichtung> sichtungen) {
    // Per address: what its first sighting inserts, its first name and how often it is seen.
    struct Bekannt {
        std::string_view account;
        std::string schluessel;
        std::string_view adresse;
        std::optional<std::string_view> name;
        std::int64_t anzahl = 0;
    };
    std::vector<Bekannt> bekannt;
    // Holds positions in bekannt and not pointers, since the vector moves its elements as it
    // grows. The NUL keeps account and key apart: without it "a" with "bc" and "ab" with "c" would
    // share one entry.
    std::unordered_map<std::string, std::size_t> stelle;  // account, NUL, key
    for (const auto& s : sichtungen) {
        auto schluessel = adresse_normalisieren(s.adresse);
        if (!schluessel) continue;
        std::string k = std::string(s.account) + '\0' + *schluessel;
        // The present size is the position the new entry gets, so the push_back must follow at
        // once and only for a new key. The key text is moved into the entry only after k was built
        // from it.
        auto [it, neu] = stelle.try_emplace(std::move(k), bekannt.size());
        if (neu) bekannt.push_back({s.account, std::move(*schluessel), trimmen(s.adresse), {}, 0});
        auto& b = bekannt[it->second];
        ++b.anzahl;
        // The first name that is not blank stays; a blank one leaves the place open for a later
        // sighting.
        if (!b.name && s.name)
            if (auto n = trimmen(*s.name); !n.empty()) b.name = n;
    }
    if (bekannt.empty()) return {};
    // On a conflict the stored address spelling is left alone, the count grows by the batch's
    // count, and a stored name wins. A row "Alt" with count 1 that meets one sighting named "Neu"
    // ends as "Alt" with count 2.
    KELVO_VERSUCH(auto a, store.db().vorbereiten(
                              "INSERT INTO adressen_bekannt (account, schluessel, adresse, name, "
                              "anzahl) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(account, "
                              "schluessel) DO UPDATE SET anzahl = anzahl + excluded.anzahl, "
                              "name = COALESCE(name, excluded.name)"));
    for (const auto& b : bekannt)
        KELVO_SCHRITT(a.binden(b.account, b.schluessel, b.adresse, b.name, b.anzahl).ausfuehren());
    return {};
}

// Unlike the sightings, recipients are not normalised: whatever is left after trimming counts,
// keyed by klein, which also folds letters such as "Ä". An address that stands twice in the list
// counts twice. zuletzt_ms takes the time of the latest call, even if that time is smaller.
std::expected<void, StoreError> store_record_gesendet_an(Store& store,
                                                         const std::vector<core::Address>& adressen,
                                                         std::int64_t zeit_ms) {
    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    for (const auto& a : adressen) {
        auto email = trimmen(a.email);
        if (email.empty()) continue;
        KELVO_SCHRITT(store.db().ausfuehren(
            "INSERT INTO gesendet_an (schluessel, adresse, name, anzahl, zuletzt_ms) VALUES "
            "(?1, ?2, ?3, 1, ?4) ON CONFLICT(schluessel) DO UPDATE SET anzahl = anzahl + "
            "1, zuletzt_ms = excluded.zuletzt_ms, name = COALESCE(name, excluded.name)",
            klein(email), email, name_getrimmt(a.name), zeit_ms));
    }
    return t.commit();
}

// Counts all messages in memory, then writes the totals and the flag in one transaction. Rows
// whose address occurs in no message keep their count, since nothing is deleted.
std::expected<bool, StoreError> store_backfill_adressen_bekannt(Store& store) {
    KELVO_VERSUCH(auto flag, meta_flag(store, "adressen_nachgetragen"));
    if (flag) return false;

    struct Eintrag {
        std::string adresse;
        std::optional<std::string> name;
        std::int64_t anzahl = 0;
    };
    // (account, key) → entry; ordered so that the write order is reproducible.
    std::map<std::pair<std::string, std::string>, Eintrag> eintraege;
    // Applies the rules of store_record_adressen_bekannt to one address: skip what does not
    // normalise, keep the first spelling and the first name that is not blank. The two have to
    // stay alike, or back-filled rows would differ from those recorded singly.
    auto zaehlen = [&](const std::string& account, std::string_view adresse,
                       const std::optional<std::string>& name) {
        auto schluessel = adresse_normalisieren(adresse);
        if (!schluessel) return;
        auto [it, neu] = eintraege.try_emplace({account, std::move(*schluessel)});
        if (neu) it->second.adresse = std::string(trimmen(adresse));
        ++it->second.anzahl;
        if (!it->second.name) it->second.name = name_getrimmt(name);
    };

    {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(
                                  "SELECT account, from_email, from_name, an_liste, cc_liste FROM "
                                  "messages"));
        for (;;) {
            KELVO_VERSUCH(auto zeile, a.schritt());
            if (!zeile) break;
            auto z = a.zeile();
            KELVO_VERSUCH(auto account, z.text(0));
            KELVO_VERSUCH(auto from_email, z.text(1));
            KELVO_VERSUCH(auto from_name, z.text_opt(2));
            KELVO_VERSUCH(auto an, z.text(3));
            KELVO_VERSUCH(auto cc, z.text(4));
            zaehlen(account, from_email, from_name);
            // A list column that does not parse yields no entries, so one broken row costs only
            // its own recipients and does not stop the run.
            for (const auto* liste : {&an, &cc})
                for (const auto& adr : json_spalte_lesen<std::vector<core::Address>>(*liste))
                    zaehlen(account, adr.email, adr.name);
        }
    }

    KELVO_VERSUCH(auto t, Transaktion::beginnen(store.db()));
    for (const auto& [schluessel, e] : eintraege) {
        // Replaces the count instead of adding to it: a row may already hold sightings of these
        // same messages, and adding would count them twice. A stored 77 with two sightings in the
        // messages becomes 2, while a stored name stays.
        KELVO_SCHRITT(store.db().ausfuehren(
            "INSERT INTO adressen_bekannt (account, schluessel, adresse, name, "
            "anzahl) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(account, "
            "schluessel) DO UPDATE SET anzahl = excluded.anzahl, name = "
            "COALESCE(name, excluded.name)",
            schluessel.first, schluessel.second, e.adresse, e.name, e.anzahl));
    }
    // Belongs to the same transaction as the counts: the flag must not stand without them, as it
    // keeps every later call from filling them in.
    KELVO_SCHRITT(
        store.db().ausfuehren("INSERT INTO meta (key, value) VALUES (?1, '1') ON CONFLICT(key) DO "
                              "UPDATE SET value = excluded.value",
                              "adressen_nachgetragen"));
    if (auto r = t.commit(); !r) return std::unexpected(std::move(r.error()));
    return true;
}

std::expected<std::vector<BekannterName>, StoreError> store_namen_nach_adresse(Store& store,
                                                                               std::size_t limit) {
    // One address across all accounts and sources. adresse is the spelling first offered;
    // name_aus_kontakt records where the name came from, so that a contact's name can replace
    // another source's but not an earlier contact's.
    struct Kandidat {
        std::string adresse;
        std::optional<std::string> name;
        bool name_aus_kontakt = false;
        std::int64_t gewicht = 0;
    };
    std::unordered_map<std::string, Kandidat> kandidaten;
    auto anbieten = [&](std::string_view adresse, const std::optional<std::string>& name,
                        bool aus_kontakt, std::int64_t gewicht) {
        auto a = trimmen(adresse);
        if (a.empty()) return;
        auto [it, neu] = kandidaten.try_emplace(klein(a));
        auto& k = it->second;
        if (neu) k.adresse = std::string(a);
        // The weight is added before the name is looked at, so an offer without a name still lifts
        // its address in the ranking.
        k.gewicht += gewicht;
        auto n = name_getrimmt(name);
        if (!n) return;
        if (!k.name || (aus_kontakt && !k.name_aus_kontakt)) {
            k.name = std::move(n);
            k.name_aus_kontakt = aus_kontakt;
        }
    };

    // Sent mail, then contacts, then received mail: the first name offered
    // wins, a contact's name wins over all others.
    {
        KELVO_VERSUCH(auto a,
                      store.db().vorbereiten("SELECT adresse, name, anzahl FROM gesendet_an"));
        for (;;) {
            KELVO_VERSUCH(auto zeile, a.schritt());
            if (!zeile) break;
            auto z = a.zeile();
            KELVO_VERSUCH(auto adresse, z.text(0));
            KELVO_VERSUCH(auto name, z.text_opt(1));
            KELVO_VERSUCH(auto anzahl, z.i64(2));
            // Sent mail counts five times: two sends give 10 and rank above nine received
            // sightings.
            anbieten(adresse, name, false, 5 * anzahl);
        }
    }
    {
        KELVO_VERSUCH(auto a, store.db().vorbereiten(
                                  "SELECT a.adresse, k.display_name FROM kontakt_adressen a JOIN "
                                  "kontakte k ON k.account = a.account AND k.id = a.kontakt"));
        for (;;) {
            KELVO_VERSUCH(auto zeile, a.schritt());
            if (!zeile) break;
            auto z = a.zeile();
            KELVO_VERSUCH(auto adresse, z.text(0));
            KELVO_VERSUCH(auto name, z.text_opt(1));
            // Each contact row adds 3. A blank display name adds its weight too but leaves the
            // name to the other sources.
            anbieten(adresse, name, true, 3);
        }
    }
    {
        KELVO_VERSUCH(auto a,
                      store.db().vorbereiten("SELECT adresse, name, anzahl FROM adressen_bekannt"));
        for (;;) {
            KELVO_VERSUCH(auto zeile, a.schritt());
            if (!zeile) break;
            auto z = a.zeile();
            KELVO_VERSUCH(auto adresse, z.text(0));
            KELVO_VERSUCH(auto name, z.text_opt(1));
            KELVO_VERSUCH(auto anzahl, z.i64(2));
            anbieten(adresse, name, false, anzahl);
        }
    }

    // Sorts pointers into the map, not copies. They stay valid because the map is not changed from
    // here on.
    std::vector<std::pair<const std::string*, Kandidat*>> liste;
    liste.reserve(kandidaten.size());
    for (auto& [schluessel, k] : kandidaten) liste.emplace_back(&schluessel, &k);
    // Equal weights fall back to the key, which is unique. Without that the order, and what the
    // limit cuts off, would hang on the map's unspecified iteration order.
    std::sort(liste.begin(), liste.end(), [](const auto& a, const auto& b) {
        if (a.second->gewicht != b.second->gewicht) return a.second->gewicht > b.second->gewicht;
        return *a.first < *b.first;
    });
    if (liste.size() > limit) liste.resize(limit);
    std::vector<BekannterName> ergebnis;
    ergebnis.reserve(liste.size());
    // Moves the texts out of the candidates, which are not read again.
    for (auto& [schluessel, k] : liste)
        ergebnis.push_back({std::move(k->adresse), std::move(k->name)});
    return ergebnis;
}

std::expected<std::vector<std::string>, StoreError> store_list_eigene_adressen(Store& store) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT adresse FROM eigene_adressen ORDER BY adresse"));
    return a.alle([](const Zeile& z) { return z.text(0); });
}

std::expected<void, StoreError> store_add_eigene_adresse(Store& store, std::string_view adresse,
                                                         std::int64_t zeit_ms) {
    auto a = klein(trimmen(adresse));
    if (a.empty()) return {};
    KELVO_SCHRITT(
        store.db().ausfuehren("INSERT INTO eigene_adressen (adresse, wann_ms) VALUES "
                              "(?1, ?2) ON CONFLICT(adresse) DO NOTHING",
                              a, zeit_ms));
    return {};
}

std::expected<bool, StoreError> store_delete_eigene_adresse(Store& store,
                                                            std::string_view adresse) {
    KELVO_VERSUCH(auto n, store.db().ausfuehren("DELETE FROM eigene_adressen WHERE adresse = ?1",
                                                klein(trimmen(adresse))));
    return n > 0;
}

// An unknown message makes the UPDATE touch no row, which is no error, and the names are still
// recorded. The time is held at 0 or above in case the clock reads before 1970.
std::expected<void, StoreError> store_set_message_kategorien(
    Store& store, std::string_view account, std::string_view id,
    const std::vector<std::string>& kategorien) {
    KELVO_SCHRITT(
        store.db().ausfuehren("UPDATE messages SET kategorien = ?3 WHERE account = ?1 AND id = ?2",
                              account, id, json_spalte(kategorien)));
    return store_record_kategorien_bekannt(store, kategorien,
                                           std::max<std::int64_t>(0, core::jetzt_ms()));
}

std::expected<void, StoreError> store_record_kategorien_bekannt(
    Store& store, const std::vector<std::string>& namen, std::int64_t zeit_ms) {
    for (const auto& name : namen) {
        auto n = trimmen(name);
        if (n.empty()) continue;
        // MAX makes the order of calls irrelevant: times 100 and then 50 leave 100.
        KELVO_SCHRITT(store.db().ausfuehren(
            "INSERT INTO kategorien_bekannt (name, zuletzt) VALUES (?1, ?2) ON "
            "CONFLICT(name) DO UPDATE SET zuletzt = MAX(zuletzt, "
            "excluded.zuletzt)",
            n, zeit_ms));
    }
    return {};
}

// Finds the newest received_at per trimmed name and hands each to store_record_kategorien_bekannt,
// so a later time already stored survives. Messages whose list is "[]" are left out by the query.
std::expected<bool, StoreError> store_backfill_kategorien_bekannt(Store& store) {
    KELVO_VERSUCH(auto flag, meta_flag(store, "kategorien_nachgetragen"));
    if (flag) return false;
    std::map<std::string, std::int64_t> zuletzt;
    {
        KELVO_VERSUCH(auto a,
                      store.db().vorbereiten(
                          "SELECT kategorien, received_at FROM messages WHERE kategorien != "
                          "'[]'"));
        for (;;) {
            KELVO_VERSUCH(auto zeile, a.schritt());
            if (!zeile) break;
            auto z = a.zeile();
            KELVO_VERSUCH(auto text, z.text(0));
            KELVO_VERSUCH(auto wann, z.i64(1));
            for (const auto& name : json_spalte_lesen<std::vector<std::string>>(text)) {
                auto n = trimmen(name);
                if (n.empty()) continue;
                auto [it, neu] = zuletzt.try_emplace(std::string(n), wann);
                if (!neu) it->second = std::max(it->second, wann);
            }
        }
    }
    for (const auto& [name, wann] : zuletzt) {
        KELVO_SCHRITT(store_record_kategorien_bekannt(store, {name}, wann));
    }
    // Set last, and no transaction is opened here: if a write fails before it, the next call goes
    // over all messages again, which does no harm because times only move forward.
    KELVO_SCHRITT(store_set_meta(store, "kategorien_nachgetragen", "1"));
    return true;
}

std::expected<std::vector<std::string>, StoreError> store_list_kategorien_bekannt(Store& store) {
    KELVO_VERSUCH(auto a,
                  store.db().vorbereiten("SELECT name FROM kategorien_bekannt ORDER BY name"));
    return a.alle([](const Zeile& z) { return z.text(0); });
}

}  // namespace kelvo::store
