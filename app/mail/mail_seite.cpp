/*
 * Reads lists of messages from the store and turns the rows into view records or straight into
 * JSON. `ordner_mails_seite` takes a page in one query; `Seitenleser` walks it in pieces, the
 * first found by offset, each later one by the key of the last row taken. Whichever way a piece
 * comes, `weiter` moves the position on. `naechstes_schreiben` first tries the piece `Seitenbau`
 * has read ahead and otherwise reads it itself through `lesen`, so read-ahead may fail to deliver
 * without changing the page.
 */
#include "app/mail/mail_seite.hpp"

#include <algorithm>

#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/mailzeile.hpp"
#include "store/mail/seiten.hpp"

namespace kelvo::app {

AppResult<MailSeiteDto> ordner_mails_seite(store::Store& store,
                                           std::optional<std::string_view> konto,
                                           std::optional<std::string_view> ordner,
                                           std::uint32_t offset, std::uint32_t limit) {
    auto konto_text = konto_oder_hauptkonto(store, konto);
    if (!konto_text) return std::unexpected(std::move(konto_text.error()));
    const std::string account = std::move(*konto_text);
    const std::uint32_t grenze = std::clamp<std::uint32_t>(limit, 1, seite_max);
    std::optional<std::string> folder;
    if (ordner) folder = std::string(*ordner);
    auto seite = store::store_messages_page(store, account, folder, grenze, offset);
    if (!seite) return std::unexpected(AppError::store(std::move(seite.error())));
    MailSeiteDto aus;
    // A negative total becomes 0 first; cast directly, -1 would turn into the largest 64-bit
    // number.
    aus.total = static_cast<std::uint64_t>(std::max<std::int64_t>(seite->total, 0));
    aus.messages.reserve(seite->rows.size());
    for (auto& row : seite->rows) aus.messages.push_back(mailzeile_bauen(std::move(row)));
    return aus;
}

// Nothing is read yet: the account is resolved with the first piece. The clamp leaves at least one
// row open, so the first read has something to ask for.
Seitenleser::Seitenleser(std::optional<std::string> konto, std::optional<std::string> ordner,
                         std::uint32_t offset, std::uint32_t limit,
                         std::shared_ptr<store::Nebenleser> nebenleser)
    : konto_(std::move(konto)),
      ordner_(std::move(ordner)),
      offset_(offset),
      offen_(std::clamp<std::uint32_t>(limit, 1, seite_max)),
      nebenleser_(std::move(nebenleser)) {}

// `bau_` is shared, so dropping this pointer alone need not end the object; it is told so
// explicitly.
Seitenleser::~Seitenleser() {
    if (bau_) bau_->beenden();
}

// For a page of 2,500 rows from offset 0, full pieces leave `offset_`/`offen_` at 1,000/1,500,
// then 2,000/500, then 2,500/0, which ends it. The subtraction is capped so that the unsigned
// count cannot wrap.
void Seitenleser::weiter(std::size_t anzahl, std::uint32_t grenze,
                         std::optional<store::Seitenschluessel> letzter) {
    const auto n = static_cast<std::uint32_t>(anzahl);
    offset_ += n;
    offen_ -= std::min(offen_, n);
    // While the page is not finished this holds a key, since a missing one sets `fertig_`; `lesen`
    // relies on that when it dereferences it for later pieces.
    letzter_ = std::move(letzter);
    // A short piece is the list's end.
    fertig_ = offen_ == 0 || n < grenze || !letzter_;
}

AppResult<store::MessagePage> Seitenleser::lesen(store::Store& store,
                                                 const store::Seitenbesucher* besucher) {
    const std::uint32_t grenze = std::min(offen_, seitenstueck_max);
    std::expected<store::MessagePage, store::StoreError> seite;
    if (!begonnen_) {
        auto konto_text = konto_oder_hauptkonto(store, konto_);
        if (!konto_text) return std::unexpected(std::move(konto_text.error()));
        account_ = std::move(*konto_text);
        seite = store::store_messages_page(store, account_, ordner_, grenze, offset_, besucher);
    } else {
        // A piece whose rows the helper has asked for already does not walk them again.
        const bool vorausgelesen =
            vorlauf_ && offset_ - vorlauf_ab_ + grenze <= vorlauf_bis_ &&
            vorlauf_->load(std::memory_order_acquire) >= offset_ - vorlauf_ab_ + grenze;
        seite = store::store_messages_page_nach(store, account_, ordner_, grenze, *letzter_,
                                                offset_, stand_, besucher, vorausgelesen);
    }
    // A failed read returns before `weiter`, so the position stays and the next call asks for the
    // same piece.
    if (!seite) return std::unexpected(AppError::store(std::move(seite.error())));
    const bool erstes = !begonnen_;
    if (erstes) {
        begonnen_ = true;
        total_ = static_cast<std::uint64_t>(std::max<std::int64_t>(seite->total, 0));
        stand_ = seite->stand;
    }
    weiter(seite->anzahl, grenze, seite->letzter);
    if (erstes && !fertig_) {
        // Must follow `weiter`: the helper's rows count from the end of the first piece. With
        // limit 10,000 and total 2,500 this is 1,000 and `vorlauf_bis_` is min(9,000, 1,500) =
        // 1,500. The second piece ends at 1,000 of these and can count as read ahead; the third
        // would end at 2,000, past 1,500, and does not. The inner minimum keeps the difference
        // from wrapping when the offset lies beyond the total.
        vorlauf_ab_ = offset_;
        vorlauf_bis_ =
            std::min<std::uint64_t>(offen_, total_ - std::min<std::uint64_t>(total_, offset_));
        // The rest of the page is asked of the disk on another thread while the pieces before it
        // are read and written: each piece's own read-ahead then finds its pages there.
        vorlauf_ = store::store_messages_vorlauf(store, account_, ordner_, *letzter_, vorlauf_bis_);
        // Two pieces or more to come: they are read side by side, from what the reader sees now.
        if (besucher && nebenleser_ && store.on_disk() && vorlauf_bis_ > seitenstueck_max) {
            // Without a state to compare with later, no pieces are built ahead; that is no error
            // of the page, which `lesen` then reads alone.
            if (auto stand = store::store_hauptstand(store))
                bau_ = Seitenbau::starten(*nebenleser_, account_, ordner_, *letzter_, offset_,
                                          offen_, static_cast<std::uint32_t>(vorlauf_bis_),
                                          seitenstueck_max, *stand, vorlauf_);
        }
    }
    return std::move(*seite);
}

AppResult<std::optional<std::vector<MailZeileDto>>> Seitenleser::naechstes(store::Store& store) {
    if (fertig_) return std::nullopt;
    // Without a visitor the rows come back in the result, and a page begun this way starts no
    // `Seitenbau`.
    auto seite = lesen(store, nullptr);
    if (!seite) return std::unexpected(std::move(seite.error()));
    std::vector<MailZeileDto> zeilen;
    zeilen.reserve(seite->rows.size());
    for (auto& row : seite->rows) zeilen.push_back(mailzeile_bauen(std::move(row)));
    return zeilen;
}

// The flag is kept apart from the piece because an empty `abgeholt_` is an answer too. A second
// call before the next write returns at once and takes no further piece.
void Seitenleser::vorbau_abwarten() {
    if (!bau_ || fertig_ || abgewartet_) return;
    abgeholt_ = bau_->naechstes();
    abgewartet_ = true;
}

AppResult<bool> Seitenleser::vorgebaut_schreiben(store::Store& store, std::string& aus) {
    vorbau_abwarten();
    abgewartet_ = false;
    // Exchanged, not just moved: a moved-from optional still counts as holding a value.
    auto stueck = std::exchange(abgeholt_, std::nullopt);
    if (!stueck) return false;
    auto stand = store::store_hauptstand(store);
    if (!stand) return std::unexpected(AppError::store(std::move(stand.error())));
    // Written to since the pieces were begun: none of them may be what the reader reads now.
    if (*stand != bau_->hauptstand()) {
        // Nothing has been written or moved on yet, so the reader goes on from the last key and
        // reads all remaining pieces itself.
        bau_->beenden();
        bau_.reset();
        return false;
    }
    const std::uint32_t grenze = std::min(offen_, seitenstueck_max);
    // The piece must start right after the last row taken and have been cut with the same row
    // limit, because `weiter` takes fewer rows than `grenze` as the end of the list. Its text is
    // appended without adding a comma, hence a row must have been written before. Otherwise the
    // piece is dropped and read anew.
    if (!geschrieben_ || !letzter_ || stueck->nach != *letzter_ || stueck->grenze != grenze)
        return false;
    if (aus.empty())
        aus = std::move(stueck->json);
    else
        aus += stueck->json;
    // Has to come before `weiter`, which advances `offset_` and receives the key by move. A piece
    // of 1,000 rows at offset 1,000 pairs its last key with offset 2,000.
    if (stueck->letzter && stueck->stand == stand_)
        store::store_messages_anker_merken(store, account_, ordner_,
                                           offset_ + static_cast<std::uint32_t>(stueck->anzahl),
                                           stand_, *stueck->letzter);
    weiter(stueck->anzahl, grenze, std::move(stueck->letzter));
    ++uebernommen_;
    return true;
}

AppResult<void> Seitenleser::naechstes_schreiben(store::Store& store, std::string& aus) {
    if (fertig_) return {};
    if (bau_ && begonnen_) {
        auto genommen = vorgebaut_schreiben(store, aus);
        if (!genommen) return std::unexpected(std::move(genommen.error()));
        if (*genommen) return {};
    }
    aus.reserve(aus.size() + std::min(offen_, seitenstueck_max) * mailzeile_bytes_etwa);
    const store::Seitenbesucher besucher =
        [&](const store::Listenansicht& zeile,
            std::string_view text) -> std::expected<void, store::StoreError> {
        // The flag lives in the reader, not in `aus`: the comma between two pieces is written even
        // when the caller passes a fresh string for each.
        if (geschrieben_) aus += ',';
        geschrieben_ = true;
        mailzeile_schreiben(aus, zeile, text);
        return {};
    };
    auto seite = lesen(store, &besucher);
    if (!seite) return std::unexpected(std::move(seite.error()));
    return {};
}

AppResult<std::vector<MailZeileDto>> neueste_nachrichten_laden(
    store::Store& store, std::string konto, std::optional<std::string_view> ordner,
    std::uint32_t limit) {
    // The limit goes to the store as given, without the clamp of the pages.
    auto rows = ordner ? store::store_list_folder_messages(store, konto, *ordner, limit)
                       : store::store_list_recent_messages(store, konto, limit);
    if (!rows) return std::unexpected(AppError::store(std::move(rows.error())));
    std::vector<MailZeileDto> aus;
    aus.reserve(rows->size());
    for (auto& row : *rows) aus.push_back(mailzeile_bauen(std::move(row)));
    return aus;
}

AppResult<std::vector<MailZeileDto>> neueste_nachrichten_auflisten(
    store::Store& store, std::string_view konto, std::optional<std::string_view> ordner,
    std::uint32_t limit) {
    return neueste_nachrichten_laden(store, std::string(konto), ordner, limit);
}

AppResult<std::vector<MailZeileDto>> neueste_nachrichten_hauptkonto(
    store::Store& store, std::optional<std::string_view> ordner, std::uint32_t limit) {
    // A missing main account leads to an empty list here; only a failed read is an error.
    auto konto = hauptkonto_oder_leer(store);
    if (!konto) return std::unexpected(std::move(konto.error()));
    return neueste_nachrichten_laden(store, std::move(*konto), ordner, limit);
}

}  // namespace kelvo::app
