/*
 * Turns the settings rows of stored accounts into one variant that tells how each account is
 * reached, and changes those rows. Several readers come in pairs: the one taking the data folder
 * opens a store and hands on to the one working on an open store. Two settings steer the sorting:
 * `protokoll` picks the alternative, `eas_haupt` marks a shared mailbox and names its owner. Store
 * failures end a call, while missing or broken settings are reported as a different kind of error.
 * Entering and removing accounts also keeps the core's further accounts and the search index in
 * step with the store.
 */
#include "app/konten/kontoregister.hpp"

#include <algorithm>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "app/mail/versand/postausgang_sicht.hpp"
#include "core/json.hpp"
#include "platform/text.hpp"
#include "search/suchindex.hpp"
#include "store/konten.hpp"
#include "store/mail/outbox.hpp"

namespace kelvo::app {

namespace {

using Einstellung = std::optional<std::string>;

// Opening can fail in two ways, and each keeps its own error kind: trouble with the storage place
// becomes an `ablage` error, trouble inside the store a `store` error. Callers own the returned
// connection.
AppResult<store::Store> oeffnen(const std::filesystem::path& datenordner) {
    auto db = store::store_open_in_data_dir(datenordner);
    if (!db) {
        if (db.error().kind == store::OeffnenFehler::Kind::Ablage)
            return std::unexpected(AppError::ablage(db.error().ablage));
        return std::unexpected(AppError::store(db.error().store));
    }
    return std::move(*db);
}

// Three outcomes: an error when the store fails, an empty optional when the setting was never
// stored, otherwise the text, which may itself be empty. Callers therefore test twice, first the
// result and then the optional.
AppResult<Einstellung> lesen(store::Store& db, std::string_view konto,
                             std::string_view schluessel) {
    auto wert = store::store_get_account_setting(db, konto, schluessel);
    if (!wert) return std::unexpected(AppError::store(std::move(wert.error())));
    return std::move(*wert);
}

// True for empty text too, since the search then finds nothing: "" and "  " are both blank, " a"
// is not.
bool leer(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// Steps shared by the main account and the list: the two kinds with a JSON record.
AppResult<GemerktesPostfach> jmap_lesen(store::Store& db, const std::string& konto) {
    // A missing or unparsable record gives an `ablage` error, a failed read passes on the `store`
    // error. `konten_einzeln_laden` relies on that difference to decide whether the rest of the
    // list can still be read.
    auto text = lesen(db, konto, "jmap_einstellungen");
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text)
        return std::unexpected(AppError::ablage("JMAP-Serverdaten fehlen. Bitte neu verbinden."));
    auto e = core::json::from_json<jmap::JmapEinstellungen>(**text);
    if (!e)
        return std::unexpected(
            AppError::ablage("JMAP-Serverdaten sind unlesbar. Bitte neu verbinden."));
    return GemerktJmap{konto, std::move(*e)};
}

// Works like `jmap_lesen` on the IMAP record, with the same split between error kinds.
AppResult<GemerktesPostfach> imap_lesen(store::Store& db, const std::string& konto) {
    auto text = lesen(db, konto, "imap_einstellungen");
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text)
        return std::unexpected(AppError::ablage("IMAP-Serverdaten fehlen. Bitte neu verbinden."));
    auto e = core::json::from_json<mail::Einstellungen>(**text);
    if (!e)
        return std::unexpected(
            AppError::ablage("IMAP-Serverdaten sind unlesbar. Bitte neu verbinden."));
    return GemerktImap{konto, std::move(*e)};
}

// Reads the main account for both Exchange kinds from separate settings instead of one JSON
// record. The first missing required value is the one named in the error, in the order server,
// then device id.
AppResult<GemerktesPostfach> exchange_lesen(store::Store& db, const std::string& konto, bool eas) {
    const std::string_view art = eas ? "ActiveSync" : "EWS";
    auto fehlt = [&](std::string_view was) {
        return std::unexpected(AppError::ablage(fmt::format(
            "Zum gemerkten {}-Postfach {} fehlt {}. Bitte neu verbinden.", art, konto, was)));
    };
    auto server = lesen(db, konto, "eas_server");
    if (!server) return std::unexpected(std::move(server.error()));
    if (!*server) return fehlt("die Serveradresse");
    auto benutzer = lesen(db, konto, "eas_benutzer");
    if (!benutzer) return std::unexpected(std::move(benutzer.error()));
    std::string b = benutzer->value_or(konto);
    // EWS has no device id, so it returns before that setting is read or demanded.
    if (!eas) return GemerktEws{konto, std::move(**server), std::move(b)};
    auto geraet = lesen(db, konto, "eas_geraet");
    if (!geraet) return std::unexpected(std::move(geraet.error()));
    if (!*geraet) return fehlt("die Geraetekennung");
    return GemerktEas{konto, std::move(**server), std::move(b), std::move(**geraet)};
}

}  // namespace

const std::string& gemerktes_konto(const GemerktesPostfach& p) {
    // The spelled-out reference return type matters: with a deduced type the lambda would return a
    // copy, and the function a reference to a dead temporary. The result lives only as long as
    // `p`.
    return std::visit([](const auto& x) -> const std::string& { return x.konto; }, p);
}

std::string_view gemerkte_art(const GemerktesPostfach& p) {
    // Indexed by the variant's position, so the names must stay in the order of the alternatives
    // in `GemerktesPostfach`: index 2 is `GemerktGraph` and gives "graph". A new or moved
    // alternative needs the same change here.
    static constexpr std::string_view namen[] = {"jmap", "imap", "graph", "eas", "ews"};
    return namen[p.index()];
}

AppResult<std::optional<GemerktesPostfach>> gemerktes_postfach_laden(
    const std::filesystem::path& datenordner) {
    auto db = oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    return gemerktes_postfach_laden(*db);
}

AppResult<std::optional<GemerktesPostfach>> gemerktes_postfach_laden(store::Store& db) {
    auto haupt = store::store_get_meta(db, "ms_konto");
    if (!haupt) return std::unexpected(AppError::store(std::move(haupt.error())));
    // A blank mark means no main account, which is how `hauptkonto_vergessen` clears it. This is a
    // normal answer, not an error.
    if (!*haupt || leer(**haupt)) return std::nullopt;
    const std::string konto = std::move(**haupt);
    auto protokoll = lesen(db, konto, "protokoll");
    if (!protokoll) return std::unexpected(std::move(protokoll.error()));
    const std::string p = protokoll->value_or("");
    // Graph is the starting value and stays for a missing `protokoll` as well as for any value not
    // matched below.
    AppResult<GemerktesPostfach> r = GemerktGraph{konto};
    if (p == "jmap")
        r = jmap_lesen(db, konto);
    else if (p == "imap")
        r = imap_lesen(db, konto);
    else if (p == "ews")
        r = exchange_lesen(db, konto, false);
    else if (p == "eas")
        r = exchange_lesen(db, konto, true);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(*r);
}

AppResult<std::vector<KontoLesung>> konten_einzeln_laden(const std::filesystem::path& datenordner,
                                                         std::string_view auslassen) {
    auto db = oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    return konten_einzeln_laden(*db, auslassen);
}

AppResult<std::vector<KontoLesung>> konten_einzeln_laden(store::Store& db,
                                                         std::string_view auslassen) {
    auto ids = store::store_list_account_ids(db);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())));
    std::vector<KontoLesung> aus;
    // A store failure in this loop gives up the whole list; unreadable JSON settings only fill
    // their own slot.
    for (const auto& id : *ids) {
        // An empty `auslassen` leaves nothing out.
        if (!auslassen.empty() && id == auslassen) continue;
        auto haupt = lesen(db, id, "eas_haupt");
        if (!haupt) return std::unexpected(std::move(haupt.error()));
        // The mere presence of `eas_haupt` makes it a shared mailbox, whoever it names;
        // `geteilte_postfaecher_lesen` lists those.
        if (*haupt) continue;
        auto protokoll = lesen(db, id, "protokoll");
        if (!protokoll) return std::unexpected(std::move(protokoll.error()));
        // No `protokoll` means Graph, as for the main account, but an unmatched value adds no
        // entry here instead of falling back to Graph.
        if (!*protokoll || **protokoll == "graph") {
            aus.emplace_back(GemerktGraph{id});
        } else if (**protokoll == "jmap" || **protokoll == "imap") {
            auto r = **protokoll == "jmap" ? jmap_lesen(db, id) : imap_lesen(db, id);
            // Only a store error ends the call. An `ablage` error, such as a lost IMAP record, is
            // pushed as this account's entry so the following accounts still appear.
            if (!r && r.error().kind == AppError::Kind::Store)
                return std::unexpected(std::move(r.error()));
            aus.push_back(std::move(r));
        } else if (**protokoll == "ews") {
            auto server = lesen(db, id, "eas_server");
            if (!server) return std::unexpected(std::move(server.error()));
            auto benutzer = lesen(db, id, "eas_benutzer");
            if (!benutzer) return std::unexpected(std::move(benutzer.error()));
            // Unlike `exchange_lesen`, the user name has no fallback here: an EWS account lacking
            // server or user is left out without an error entry.
            if (*server && *benutzer)
                aus.emplace_back(GemerktEws{id, std::move(**server), std::move(**benutzer)});
        }
    }
    return aus;
}

AppResult<std::vector<GemerktesPostfach>> konten_einstellungen_laden(
    const std::filesystem::path& datenordner, std::string_view auslassen) {
    auto einzeln = konten_einzeln_laden(datenordner, auslassen);
    if (!einzeln) return std::unexpected(std::move(einzeln.error()));
    std::vector<GemerktesPostfach> aus;
    aus.reserve(einzeln->size());
    for (auto& k : *einzeln) {
        // The first broken entry in id order decides the error, and the entries already collected
        // are dropped.
        if (!k) return std::unexpected(std::move(k.error()));
        aus.push_back(std::move(*k));
    }
    return aus;
}

AppResult<std::vector<GemerktesPostfach>> geteilte_postfaecher_lesen(
    const std::filesystem::path& datenordner, std::string_view hauptkonto) {
    auto db = oeffnen(datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    return geteilte_postfaecher_lesen(*db, hauptkonto);
}

AppResult<std::vector<GemerktesPostfach>> geteilte_postfaecher_lesen(store::Store& db,
                                                                     std::string_view hauptkonto) {
    auto ids = store::store_list_account_ids(db);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())));
    std::vector<GemerktesPostfach> aus;
    for (const auto& id : *ids) {
        auto haupt = lesen(db, id, "eas_haupt");
        if (!haupt) return std::unexpected(std::move(haupt.error()));
        // The owner's id must match exactly, including case.
        if (!*haupt || **haupt != hauptkonto) continue;
        auto protokoll = lesen(db, id, "protokoll");
        if (!protokoll) return std::unexpected(std::move(protokoll.error()));
        const std::string p = protokoll->value_or("");
        if (p == "graph-geteilt") {
            aus.emplace_back(GemerktGraph{id});
            continue;
        }
        // Kinds without the shared suffix are passed over even if they name this owner.
        if (p != "eas-geteilt" && p != "ews-geteilt") continue;
        auto server = lesen(db, id, "eas_server");
        auto benutzer = lesen(db, id, "eas_benutzer");
        auto geraet = lesen(db, id, "eas_geraet");
        // All three reads are checked for store failures before any optional inside them is
        // touched; dereferencing a failed result below would be undefined.
        for (auto* w : {&server, &benutzer, &geraet})
            if (!*w) return std::unexpected(std::move(w->error()));
        // Incomplete mailboxes are left out silently. Only the ActiveSync kind also needs the
        // device id, so an EWS mailbox without one is still listed.
        if (!*server || !*benutzer) continue;
        if (p == "ews-geteilt")
            aus.emplace_back(GemerktEws{id, std::move(**server), std::move(**benutzer)});
        else if (*geraet)
            aus.emplace_back(
                GemerktEas{id, std::move(**server), std::move(**benutzer), std::move(**geraet)});
    }
    return aus;
}

std::expected<void, std::string> protokollwechsel_pruefen(const std::filesystem::path& datenordner,
                                                          std::string_view adresse) {
    // Nothing is left out, and this list fails as a whole, so one account with unreadable settings
    // refuses the change even when its address is a different one.
    auto konten = konten_einstellungen_laden(datenordner, "");
    if (!konten) return std::unexpected(konten.error().text());
    for (const auto& k : *konten) {
        const bool standard =
            std::holds_alternative<GemerktImap>(k) || std::holds_alternative<GemerktJmap>(k);
        if (standard && platform::gleich_ohne_ascii_gross(gemerktes_konto(k), adresse))
            return std::unexpected(
                std::string("Diese Adresse ist bereits über IMAP oder JMAP verbunden. Bitte zuerst "
                            "deren lokale "
                            "Verbindung entfernen, bevor du das Protokoll wechselst."));
    }
    return {};
}

AppResult<void> hauptkonto_merken(store::Store& store, std::string_view konto) {
    if (auto r = store::store_set_meta(store, "ms_konto", konto); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    return {};
}

// Writes an empty mark instead of deleting it; `gemerktes_postfach_laden` reads blank as no main
// account.
AppResult<void> hauptkonto_vergessen(store::Store& store) { return hauptkonto_merken(store, ""); }

AppResult<void> aufbewahrung_setzen(store::Store& store, std::string_view konto,
                                    std::uint32_t tage) {
    // Stored as decimal text, so 90 becomes "90".
    const std::string text = std::to_string(tage);
    if (auto r = store::store_set_account_setting(store, konto, "aufbewahrung_tage", text); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    auto ids = store::store_list_account_ids(store);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())));
    for (const auto& id : *ids) {
        auto haupt = lesen(store, id, "eas_haupt");
        if (!haupt) return std::unexpected(std::move(haupt.error()));
        // Only mailboxes naming this account as owner take the value; other accounts keep their
        // own retention.
        if (!*haupt || **haupt != konto) continue;
        if (auto r = store::store_set_account_setting(store, id, "aufbewahrung_tage", text); !r)
            return std::unexpected(AppError::store(std::move(r.error())));
    }
    return {};
}

AppResult<void> hauptkonto_aufbewahrung_setzen(Kern& kern, std::uint32_t tage) {
    return aufbewahrung_setzen(kern.haupt.speicher, kern.hauptkonto, tage);
}

AppResult<void> konto_im_kern_eintragen(Kern& kern,
                                        const std::optional<std::filesystem::path>& datenordner,
                                        const std::string& konto, core::BackendHandle anbieter) {
    if (!datenordner)
        return std::unexpected(AppError::ablage(std::string(geteilte_ohne_ablage_text)));
    // An id may stand in the core only once, either as the main account or among the further ones.
    // The comparison is exact.
    if (konto == kern.hauptkonto ||
        std::ranges::any_of(kern.geteilte_postfaecher,
                            [&](const auto& e) { return e.first == konto; }))
        return std::unexpected(AppError::ablage(konto + " ist bereits angebunden."));
    auto db = oeffnen(*datenordner);
    if (!db) return std::unexpected(std::move(db.error()));
    if (auto r = store::store_add_account(*db, konto, konto, konto, "eas"); !r)
        return std::unexpected(AppError::store(std::move(r.error())));
    // Comes last on purpose: each step that can report an error lies before it, so such a failure
    // leaves the core's list as it was. The entry takes over both the new connection and the
    // provider.
    kern.geteilte_postfaecher.emplace_back(konto, Kontozugang{std::move(*db), std::move(anbieter)});
    return {};
}

AppResult<std::size_t> konto_lokal_entfernen(Kern& kern, std::string_view konto) {
    // The core's entry goes first, and with it that account's own store connection and provider,
    // before its rows are deleted through the main connection. `konto` is read again afterwards,
    // so it must not view the id inside the erased entry.
    std::erase_if(kern.geteilte_postfaecher, [&](const auto& e) { return e.first == konto; });
    auto ids = store::store_delete_account(kern.haupt.speicher, konto);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())));
    for (const auto& id : *ids)
        search::suchindex_entfernen(kern.index, std::string(konto) + "/" + id);
    if (auto r = search::suchindex_commit(kern.index); !r)
        return std::unexpected(AppError::search(std::move(r.error())));
    return ids->size();
}

AppResult<std::vector<std::string>> freigaben_des_kontos(store::Store& store,
                                                         std::string_view hauptkonto) {
    auto ids = store::store_list_account_ids(store);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())));
    std::vector<std::string> aus;
    for (auto& id : *ids) {
        auto haupt = lesen(store, id, "eas_haupt");
        if (!haupt) return std::unexpected(std::move(haupt.error()));
        // Moving the id out is fine because the list is local and each element is visited once.
        if (*haupt && **haupt == hauptkonto) aus.push_back(std::move(id));
    }
    return aus;
}

AppResult<std::vector<std::string>> alle_konten_lokal_entfernen(Kern& kern) {
    // The ids are read once up front, so the loop does not depend on a list that shrinks while
    // accounts are deleted, and the same list is the answer.
    auto ids = store::store_list_account_ids(kern.haupt.speicher);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())));
    for (const auto& id : *ids)
        if (auto r = konto_lokal_entfernen(kern, id); !r)
            return std::unexpected(std::move(r.error()));
    // The mark is cleared only after the last account is gone; a failure before that leaves it
    // standing.
    if (auto r = hauptkonto_vergessen(kern.haupt.speicher); !r)
        return std::unexpected(std::move(r.error()));
    return std::move(*ids);
}

AppResult<std::optional<std::string>> wartende_post_pruefen(
    store::Store& store, std::string_view konto, const std::vector<std::string>& genannt) {
    // Begun ones too: the user may discard them, after a confirmation, but nothing else does.
    auto offen = unversandte_post_auflisten(store, konto,
                                            [](std::string_view) { return sync::Auftragstexte{}; });
    if (!offen) return std::unexpected(std::move(offen.error()));
    // Only the tokens are compared, which is why the listing above gets empty texts. Three waiting
    // entries with one of them in `genannt` count as 2 and give the plural wording; with an empty
    // `genannt` all three count.
    const auto zahl = std::count_if(offen->begin(), offen->end(), [&](const UnversandtDto& u) {
        return std::find(genannt.begin(), genannt.end(), u.marke) == genannt.end();
    });
    if (zahl == 0) return std::nullopt;
    if (zahl == 1)
        return fmt::format(
            "Im Postausgang von {} wartet noch eine Nachricht. Bitte sie zuerst senden "
            "oder verwerfen.",
            konto);
    return fmt::format(
        "Im Postausgang von {} warten noch {} Nachrichten. Bitte sie zuerst senden "
        "oder verwerfen.",
        konto, zahl);
}

}  // namespace kelvo::app
