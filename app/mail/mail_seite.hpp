#pragma once

// Message pages and the newest messages of an account or folder, read from
// the local store only (the sync passes fill it).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/mail/seitenbau.hpp"
#include "app/mail/sichten_mail.hpp"
#include "store/mail/seiten.hpp"
#include "store/nebenleser.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// The largest page.
inline constexpr std::uint32_t seite_max = 10'000;

// A page of a folder (or, without a folder, of the whole account), newest
// first with ties by id descending, and the count of the same filter. No
// account: the main account of `ms_konto`. A limit of 0 counts as 1, one
// above 10,000 as 10,000.
[[nodiscard]] AppResult<MailSeiteDto> ordner_mails_seite(store::Store& store,
                                                         std::optional<std::string_view> konto,
                                                         std::optional<std::string_view> ordner,
                                                         std::uint32_t offset, std::uint32_t limit);

// A page of `ordner_mails_seite` read in pieces of at most `seitenstueck_max` rows, each piece
// under a hold of the store of its own: the first as `ordner_mails_seite` reads it, each next
// one from the last row's key (store_messages_page_nach), the total the first piece's.
// With `nebenleser`, the pieces after the first that naechstes_schreiben writes are read ahead
// there, several at once (Seitenbau), and each taken where it is what the reader would read.
inline constexpr std::uint32_t seitenstueck_max = 1'000;
class Seitenleser {
  public:
    Seitenleser(std::optional<std::string> konto, std::optional<std::string> ordner,
                std::uint32_t offset, std::uint32_t limit,
                std::shared_ptr<store::Nebenleser> nebenleser = nullptr);
    ~Seitenleser();
    Seitenleser(const Seitenleser&) = delete;
    Seitenleser& operator=(const Seitenleser&) = delete;
    // The next piece's rows; none once the page is whole.
    [[nodiscard]] AppResult<std::optional<std::vector<MailZeileDto>>> naechstes(
        store::Store& store);
    // The next piece's rows as JSON appended to `aus`, each written as it is read, each after a
    // comma unless it is the page's first (mailzeile_schreiben); nothing once the page is whole.
    [[nodiscard]] AppResult<void> naechstes_schreiben(store::Store& store, std::string& aus);
    // Waits, without the store, until the next piece read ahead is there or is not coming: call
    // it before taking the store for naechstes_schreiben.
    void vorbau_abwarten();
    // The pieces read ahead that come next, in a row, and the pieces written as read ahead.
    [[nodiscard]] std::size_t vorgebaut() const { return bau_ ? bau_->vorgebaut() : 0; }
    [[nodiscard]] std::size_t uebernommen() const { return uebernommen_; }
    // Whether pieces read ahead may still come.
    [[nodiscard]] bool vorbau_offen() const { return bau_ && bau_->offen(); }
    [[nodiscard]] bool fertig() const { return fertig_; }
    [[nodiscard]] std::uint64_t total() const { return total_; }

  private:
    [[nodiscard]] AppResult<store::MessagePage> lesen(store::Store& store,
                                                      const store::Seitenbesucher* besucher);
    void weiter(std::size_t anzahl, std::uint32_t grenze,
                std::optional<store::Seitenschluessel> letzter);
    // The piece read ahead, written to `aus`, where it is the one the reader would read now.
    [[nodiscard]] AppResult<bool> vorgebaut_schreiben(store::Store& store, std::string& aus);
    std::optional<std::string> konto_;
    std::optional<std::string> ordner_;
    std::string account_;
    std::uint32_t offset_;
    std::uint32_t offen_;  // rows still to read
    std::uint64_t total_ = 0;
    std::int64_t stand_ = 0;
    std::optional<store::Seitenschluessel> letzter_;
    bool begonnen_ = false;
    bool fertig_ = false;
    bool geschrieben_ = false;  // a row of the page is written
    // The rest of the page asked of the disk on the helper thread: how many of its rows so far,
    // from the row at `vorlauf_ab_`, of `vorlauf_bis_`.
    std::shared_ptr<const std::atomic<std::size_t>> vorlauf_;
    std::uint32_t vorlauf_ab_ = 0;
    std::size_t vorlauf_bis_ = 0;
    std::shared_ptr<store::Nebenleser> nebenleser_;
    std::shared_ptr<Seitenbau> bau_;
    std::optional<Seitenbau::Stueck> abgeholt_;  // the next piece, from vorbau_abwarten
    bool abgewartet_ = false;
    std::size_t uebernommen_ = 0;
};

// The newest `limit` rows of the folder, or of the whole account without one.
[[nodiscard]] AppResult<std::vector<MailZeileDto>> neueste_nachrichten_laden(
    store::Store& store, std::string konto, std::optional<std::string_view> ordner,
    std::uint32_t limit);
[[nodiscard]] AppResult<std::vector<MailZeileDto>> neueste_nachrichten_auflisten(
    store::Store& store, std::string_view konto, std::optional<std::string_view> ordner,
    std::uint32_t limit);

// The same for the stored main account (`ms_konto`); without one nothing matches.
[[nodiscard]] AppResult<std::vector<MailZeileDto>> neueste_nachrichten_hauptkonto(
    store::Store& store, std::optional<std::string_view> ordner, std::uint32_t limit);

}  // namespace kelvo::app
