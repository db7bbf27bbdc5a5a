/*
 * Works through unassessed inbox mail in small cycles driven by a timer. A tick picks candidates
 * under the reader lock, releases it, and then has them assessed one after another until one
 * fails, the user asks something or a stop is requested. Mails that failed through their own fault
 * are remembered in memory only, so a new object tries them again. `ruhe_`, `stempel_` and
 * `gescheitert_` have no lock of their own, so two ticks must not run on one object at the same
 * time.
 */
#include "app/assistenz/hintergrund.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "app/assistenz/einschaetzung.hpp"
#include "app/assistenz/ergebnisse.hpp"
#include "app/ki_umfang.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "store/mail/assistenz.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {

namespace {

// The content stand of the main account's mail, none when it is gone.
std::optional<std::string> stand_lesen(store::Store& s, std::string_view konto,
                                       std::string_view id) {
    // A read error counts as a missing mail here: both callers then simply do without the stand.
    auto m = store::store_get_message(s, konto, id);
    if (!m || !*m) return std::nullopt;
    const auto& text = (*m)->body_text;
    return store::inhalt_stand_hash(text ? std::string_view(*text) : "");
}

// A missing flag or a lock that cannot be had counts as no model, so the tick does nothing.
bool modell_da(Betrieb& b) {
    if (!b.modell_bereit) return false;
    auto flag = b.modell_bereit->sperren();
    return flag && **flag;
}

// Without a counter nobody is taken to be asking.
bool nutzer_fragt(const Betrieb& b) { return b.ki_anfragen && b.ki_anfragen->load() != 0; }

}  // namespace

AppResult<std::vector<std::string>> einschaetzung_offene_laden(store::Store& s,
                                                               std::uint32_t limit) {
    auto konto = hauptkonto_oder_leer(s);
    if (!konto) return std::unexpected(std::move(konto.error()));
    auto umfang = ki_umfang_wirksam(s.db(), *konto);
    if (!umfang) return std::unexpected(std::move(umfang.error()));
    if (*umfang != KiUmfang::Voll) return std::vector<std::string>{};
    auto ordner = store::store_list_folders(s, *konto);
    if (!ordner) return std::unexpected(AppError::store(std::move(ordner.error())));
    const auto eingang = std::find_if(ordner->begin(), ordner->end(), [](const core::Folder& f) {
        return f.role == core::FolderRole::inbox;
    });
    if (eingang == ordner->end()) return std::vector<std::string>{};
    auto ids =
        store::store_list_messages_without_assist(s, *konto, eingang->id, kArtEinschaetzung, limit);
    if (!ids) return std::unexpected(AppError::store(std::move(ids.error())));
    return std::move(*ids);
}

AutomatischeEinschaetzung::AutomatischeEinschaetzung(Betrieb b, EinschaetzungsTakt takt)
    : b_(std::move(b)), takt_(takt) {}

std::vector<std::string> AutomatischeEinschaetzung::kandidaten_waehlen(store::Store& s) {
    // Asks for as many extra ids as there are remembered mails, since those may fill the front of
    // the list. With 3 candidates per cycle and 2 failures it loads 5, so 3 remain even if both
    // are passed over.
    const auto ueber = static_cast<std::uint32_t>(gescheitert_.size());
    auto ids = einschaetzung_offene_laden(s, takt_.kandidaten + ueber);
    if (!ids) return {};
    auto konto = hauptkonto_oder_leer(s);
    std::vector<std::string> gewaehlt;
    for (auto& id : *ids) {
        if (gewaehlt.size() == takt_.kandidaten) break;
        // The stand is compared last, so only a mail with a remembered account and id is read from
        // the store. If the body has changed or cannot be read, the stands differ and the mail is
        // tried again.
        const bool uebergehen =
            konto && std::any_of(gescheitert_.begin(), gescheitert_.end(), [&](const auto& g) {
                return g.konto == *konto && g.id == id && stand_lesen(s, *konto, id) == g.stand;
            });
        if (!uebergehen) gewaehlt.push_back(std::move(id));
    }
    return gewaehlt;
}

// Takes the reader lock itself, so the caller must not hold it. When the lock, the account or the
// mail cannot be had, nothing is remembered and the mail stays a candidate.
void AutomatischeEinschaetzung::merken(std::string_view id) {
    auto leser = sperren_gemessen(*b_.leser, kWartenLeser);
    if (!leser) return;
    auto konto = hauptkonto_oder_leer(**leser);
    if (!konto) return;
    auto stand = stand_lesen(**leser, *konto, id);
    if (!stand) return;
    // Drops the entry for an earlier body first, which keeps at most one per account and mail.
    std::erase_if(gescheitert_, [&](const auto& g) { return g.konto == *konto && g.id == id; });
    gescheitert_.push_back({std::move(*konto), std::string(id), std::move(*stand)});
}

void AutomatischeEinschaetzung::takt(std::stop_token stopp) {
    // A count of 6 lets six ticks return here; the seventh works again.
    if (ruhe_ > 0) {
        --ruhe_;
        return;
    }
    if (!modell_da(b_) || nutzer_fragt(b_)) return;

    // A 400 may have been the endpoint's answer to its settings: another
    // connection gets another chance at every remembered mail.
    if (auto v = ki_verbindung_holen(b_); v && *v) {
        // The comparison has to come before the new stamp is kept. On the first connection
        // `stempel_` is still empty and the cleared list has no entries yet. Without a connection
        // both stay as they are.
        if (stempel_ != (*v)->stempel()) gescheitert_.clear();
        stempel_ = (*v)->stempel();
    }

    std::vector<std::string> kandidaten;
    bool leser_vergiftet = false;
    {
        // The lock ends with this block: the model calls below can take long, and `merken` needs
        // the same lock again.
        auto leser = sperren_gemessen(*b_.leser, kWartenLeser);
        if (leser)
            kandidaten = kandidaten_waehlen(**leser);
        else
            leser_vergiftet = true;
    }

    if (kandidaten.empty()) {
        // If the reader could not be locked, the empty list says nothing about the inbox: the
        // clean-up is left out, but the rest still begins.
        if (!leser_vergiftet) {
            auto n = im_leser_schreiben(b_, &assistenz_ergebnisse_aufraeumen);
            if (n && *n > 0)
                std::fprintf(
                    stderr, "%s\n",
                    fmt::format("{} verwaiste Assistenten-Ergebnisse ausgemistet", *n).c_str());
        }
        ruhe_ = takt_.ruhetakte;
        return;
    }

    for (const auto& id : kandidaten) {
        // Asked before each mail, not just once per tick, so a user's call waits for one
        // assessment at most.
        if (nutzer_fragt(b_) || stopp.stop_requested()) return;
        auto r = einschaetzung_versuchen(b_, id, std::nullopt, false, stopp);
        if (r) continue;
        std::fprintf(stderr, "%s\n",
                     fmt::format("Warteschlange ({}): {}", id, r.error().text).c_str());
        // Remembering comes before the return, so the next tick passes over this mail and reaches
        // those behind it. Other failures leave no trace, and the mail is tried again next time.
        if (r.error().an_der_mail) merken(id);
        return;
    }
}

core::Zeitgeber automatische_einschaetzung(Betrieb b, core::Laufzeit& laufzeit,
                                           EinschaetzungsTakt takt) {
    // The callback shares ownership of the task, so the rest count and the remembered failures
    // last from tick to tick after this function has returned.
    auto aufgabe = std::make_shared<AutomatischeEinschaetzung>(std::move(b), takt);
    return laufzeit.alle(takt.warten, takt.warten,
                         [aufgabe](std::stop_token stopp) { aufgabe->takt(std::move(stopp)); });
}

}  // namespace kelvo::app
