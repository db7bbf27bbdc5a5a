#pragma once

// What the co-worker reads of tarvex.db through a connection of its own
// (read-only, short busy timeout) or the reader's: account ids, one account
// setting, one `meta` value, whether an item exists, and the new items of
// the event intake. No migration runs on such a connection, so nothing here
// writes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/fehler.hpp"
#include "store/sqlite.hpp"

namespace kelvo::store {

[[nodiscard]] std::expected<std::vector<std::string>, StoreError> kontokennungen_lesen(
    Verbindung& v);
[[nodiscard]] std::expected<std::optional<std::string>, StoreError> kontoeinstellung_lesen(
    Verbindung& v, std::string_view konto, std::string_view schluessel);
[[nodiscard]] std::expected<std::optional<std::string>, StoreError> metawert_lesen(
    Verbindung& v, std::string_view schluessel);

// The kinds of items the intake reads, in its order.
enum class Eintragsart { Mail, Termin, Aufgabe, Notiz };
[[nodiscard]] std::string_view eintragsart_name(Eintragsart art);

// Whether the account holds the item of the kind with the id.
[[nodiscard]] std::expected<bool, StoreError> eintrag_vorhanden(Verbindung& v, Eintragsart art,
                                                                std::string_view konto,
                                                                std::string_view kennung);

// One item: account, id, title and the short content text.
struct NeuerEintrag {
    std::string konto;
    std::string kennung;
    std::string titel;
    std::string inhalt;
};

// The items of one kind of the accounts in `konten_json` (a JSON array of
// account ids); mail only from `seit` on and outside drafts, sent, trash,
// junk and outbox folders, in receipt order. Each row reaches `je_eintrag`
// as it is read; a failure of it ends the read with that text.
template <class F>
[[nodiscard]] std::expected<void, std::string> neue_eintraege_lesen(Verbindung& v, Eintragsart art,
                                                                    std::int64_t seit,
                                                                    std::string_view konten_json,
                                                                    F&& je_eintrag);

namespace detail {
[[nodiscard]] std::string_view eintragsabfrage(Eintragsart art);
}

template <class F>
std::expected<void, std::string> neue_eintraege_lesen(Verbindung& v, Eintragsart art,
                                                      std::int64_t seit,
                                                      std::string_view konten_json,
                                                      F&& je_eintrag) {
    auto a = v.vorbereiten(detail::eintragsabfrage(art));
    if (!a) return std::unexpected(a.error().text());
    a->binden(seit, konten_json);
    for (;;) {
        auto s = a->schritt();
        if (!s) return std::unexpected(s.error().text());
        if (!*s) return {};
        const auto z = a->zeile();
        NeuerEintrag e;
        for (int i = 0; i < 4; ++i) {
            auto t = z.text(i);
            if (!t) return std::unexpected(t.error().text());
            (i == 0 ? e.konto : i == 1 ? e.kennung : i == 2 ? e.titel : e.inhalt) = std::move(*t);
        }
        if (auto r = je_eintrag(std::move(e)); !r) return r;
    }
}

}  // namespace kelvo::store
