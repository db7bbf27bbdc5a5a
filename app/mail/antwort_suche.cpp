/*
 * Finds the stored messages that answer a given one and words a note on how complete the local
 * sent folder is. antwort_im_bestand_suchen reads the message, the folders, the counts per folder
 * and the thread rows, and stops at the first store failure. antwortfunde_auswaehlen then filters
 * and sorts those rows without touching the store. The note depends on whether answers were found,
 * whether a sent folder is known, and how its local count compares with the total on its folder
 * record.
 */
#include "app/mail/antwort_suche.hpp"

#include <algorithm>
#include <cstdint>

#include "app/laufzeit/kontowahl.hpp"
#include "platform/text.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {

namespace {

// The result points into the caller's vector and is valid only while that stays unchanged; an
// unknown id gives null.
const core::Folder* ordner_mit_id(const std::vector<core::Folder>& ordner, std::string_view id) {
    for (const auto& f : ordner) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

}  // namespace

std::vector<AntwortFundDto> antwortfunde_auswaehlen(const store::MessageRow& frage,
                                                    const std::vector<store::MessageRow>& faden,
                                                    const std::vector<core::Folder>& ordner,
                                                    std::string_view konto) {
    std::vector<AntwortFundDto> funde;
    for (const auto& row : faden) {
        // The question is excluded by id because its own time would pass; another row with exactly
        // the same time stays in.
        if (row.id == frage.id || row.received_at < frage.received_at) continue;
        const auto* f = ordner_mit_id(ordner, row.folder);
        std::string woher;
        // The folder role is tested before the sender, so a draft from the own address is dropped,
        // and a row in the sent folder counts whoever its sender is. A row whose folder is unknown
        // can still count as "eigen", with an empty folder name.
        if (f && f->role == core::FolderRole::sent) {
            woher = "gesendet";
        } else if (f && f->role == core::FolderRole::drafts) {
            continue;
        } else if (platform::gleich_ohne_ascii_gross(row.from_email, konto)) {
            woher = "eigen";
        } else {
            continue;
        }
        funde.push_back(AntwortFundDto{row.id, row.folder, f ? f->name : std::string(), row.subject,
                                       row.empfaenger, row.received_at, std::move(woher)});
    }
    std::stable_sort(funde.begin(), funde.end(),
                     [](const auto& a, const auto& b) { return a.receivedAt > b.receivedAt; });
    return funde;
}

AppResult<AntwortSucheDto> antwort_im_bestand_suchen(store::Store& store,
                                                     std::optional<std::string_view> konto,
                                                     std::string_view id) {
    auto konto_text = konto_oder_hauptkonto(store, konto);
    if (!konto_text) return std::unexpected(std::move(konto_text.error()));
    const std::string account = std::move(*konto_text);
    auto frage = store::store_get_message(store, account, id);
    if (!frage) return std::unexpected(AppError::store(std::move(frage.error())));
    // The outer result tells whether the read worked, the inner one whether the message exists.
    if (!*frage) return std::unexpected(AppError::not_found(std::string(id)));
    auto ordner = store::store_list_folders(store, account);
    if (!ordner) return std::unexpected(AppError::store(std::move(ordner.error())));
    auto zahlen = store::store_count_messages_by_folder(store, account);
    if (!zahlen) return std::unexpected(AppError::store(std::move(zahlen.error())));
    auto faden =
        store::store_list_thread_messages(store, account, (*frage)->thread, antwort_faden_max);
    if (!faden) return std::unexpected(AppError::store(std::move(faden.error())));

    AntwortSucheDto aus;
    aus.treffer = antwortfunde_auswaehlen(**frage, *faden, *ordner, account);

    const core::Folder* gesendet = nullptr;
    for (const auto& f : *ordner) {
        if (f.role == core::FolderRole::sent) {
            gesendet = &f;
            break;
        }
    }
    const bool gefunden = !aus.treffer.empty();
    // Answers can be found without a sent folder, through the sender's address; no note is given
    // then.
    if (!gesendet) {
        if (!gefunden) {
            aus.hinweis =
                "Die Antwort liegt nicht im lokalen Bestand. Ein Ordner „Gesendet“ ist in diesem "
                "Postfach nicht bekannt — solange er fehlt, kann die Antwort hier gar nicht "
                "liegen.";
        }
        return aus;
    }
    std::uint64_t p = 0;
    // A folder without an entry in the counts keeps p at 0.
    if (auto z = zahlen->find(gesendet->id); z != zahlen->end()) p = z->second.total;
    // A total of 0 is treated as not reported: p = 120 and q = 480 give "120 von 480 Nachrichten",
    // p = 1 and q = 0 just "1 Nachrichten".
    const std::uint64_t q = gesendet->total;
    const std::string anzahl =
        q != 0 ? std::to_string(p) + " von " + std::to_string(q) + " Nachrichten"
               : std::to_string(p) + " Nachrichten";
    const std::string name = "„" + gesendet->name + "“";
    if (gefunden) {
        // With q = 0 this cannot hold, so an unreported total never calls the folder partial.
        if (p < q) {
            aus.hinweis = "Der Ordner " + name + " ist nur zum Teil abgeglichen (" + anzahl +
                          ") — weitere Antworten können hier fehlen.";
        }
        return aus;
    }
    if (p > 0) {
        aus.hinweis =
            "Im lokalen Bestand steht keine Antwort in diesem Gesprächsfaden. Der Ordner " + name +
            " hat " + anzahl + " hier — wurde von einem anderen Gerät geantwortet, fehlt sie noch.";
    } else {
        aus.hinweis = "Die Antwort liegt nicht im lokalen Bestand; der Ordner " + name +
                      " ist nicht abgeglichen (" + anzahl + ").";
    }
    // Reached only with a known sent folder and no answer found, so hinweis already holds a
    // sentence and this one is appended with a leading space.
    if ((*frage)->thread == (*frage)->id) {
        aus.hinweis +=
            " Zu dieser Nachricht hat der Anbieter keinen Gesprächsfaden geliefert — sie steht in "
            "der Ablage für sich allein.";
    }
    return aus;
}

}  // namespace kelvo::app
