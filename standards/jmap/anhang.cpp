#include "standards/jmap/anhang.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/mail/mime.hpp"

namespace kelvo::jmap {

core::BackendResult<std::string> jmap_blob_laden(const JmapZugang& zugang, const JmapSitzung& sitzung,
                                                const nlohmann::json& mail) {
    const auto it = mail.find("size");
    const auto groesse = it == mail.end() ? std::nullopt : nicht_negativ(*it);
    if (!groesse || *groesse > jmap_blobgrenze) {
        return std::unexpected(jmap_protokollfehler("Nachrichtengröße fehlt oder überschreitet 50 MiB"));
    }
    auto blob = jmap_text_holen(mail, "blobId");
    if (!blob) return std::unexpected(std::move(blob.error()));
    auto adresse = jmap_dienst_adresse(zugang, sitzung, "downloadUrl", *blob);
    if (!adresse) return std::unexpected(std::move(adresse.error()));
    auto antwort = jmap_anfrage_ausfuehren(zugang, "GET", adresse->text(), std::nullopt, {}, jmap_blobgrenze);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return std::move(antwort->body);
}

std::size_t jmap_gleichzeitige_abrufe(const JmapSitzung& sitzung) {
    constexpr std::size_t hoechstens = 8;
    const auto faehigkeiten = sitzung.dokument.find("capabilities");
    if (faehigkeiten == sitzung.dokument.end() || !faehigkeiten->is_object()) return 4;
    const auto kern = faehigkeiten->find("urn:ietf:params:jmap:core");
    if (kern == faehigkeiten->end() || !kern->is_object()) return 4;
    const auto zahl = kern->find("maxConcurrentRequests");
    const auto n = zahl == kern->end() ? std::nullopt : nicht_negativ(*zahl);
    if (!n || *n == 0) return 4;
    return static_cast<std::size_t>(std::min<std::uint64_t>(*n, hoechstens));
}

core::BackendResult<void> jmap_blobs_laden(
    const JmapZugang& zugang, const JmapSitzung& sitzung, std::span<const nlohmann::json* const> mails,
    const std::function<core::BackendResult<void>(std::size_t, std::string)>& verarbeiten,
    const std::function<core::BackendResult<void>()>& nebenbei) {
    // What one round holds in memory before the caller parses it.
    constexpr std::uint64_t runde_bytes = 64ULL << 20;
    const std::size_t faeden = jmap_gleichzeitige_abrufe(sitzung);
    std::vector<core::BackendResult<std::string>> roh(mails.size(), std::string{});
    core::BackendResult<void> neben_ergebnis;
    if (nebenbei && mails.empty()) return nebenbei();
    for (std::size_t von = 0; von < mails.size();) {
        std::size_t bis = von;
        std::uint64_t bytes = 0;
        while (bis < mails.size() && (bis == von || bytes < runde_bytes)) {
            const auto it = mails[bis]->find("size");
            bytes += it == mails[bis]->end() ? 0 : nicht_negativ(*it).value_or(0);
            ++bis;
        }
        // The helpers download while this thread parses what has arrived, in order.
        std::mutex mutex;
        std::condition_variable gekommen;
        std::vector<char> da(bis - von, 0);
        const std::size_t anzahl = std::min(faeden, bis - von);
        std::size_t laufend = anzahl;
        std::atomic<bool> aufhoeren{false};
        std::size_t erster_fehler = bis;
        std::atomic<std::size_t> naechste{von};
        const auto arbeiten = [&](bool mit_nebenbei) {
            if (mit_nebenbei) neben_ergebnis = nebenbei();
            for (std::size_t i; !aufhoeren && (i = naechste.fetch_add(1)) < bis;) {
                auto r = jmap_blob_laden(zugang, sitzung, *mails[i]);
                if (!r) aufhoeren = true;
                std::lock_guard lock(mutex);
                if (!r) erster_fehler = std::min(erster_fehler, i);
                roh[i] = std::move(r);
                da[i - von] = 1;
                gekommen.notify_all();
            }
            std::lock_guard lock(mutex);
            --laufend;
            gekommen.notify_all();
        };
        std::vector<std::jthread> helfer;
        // Joined before anything they use goes out of scope, also on an early return.
        const auto anhalten = [&] {
            aufhoeren = true;
            helfer.clear();
        };
        // The side request takes the place of one download in the first round.
        for (std::size_t k = 0; k < anzahl; ++k) helfer.emplace_back(arbeiten, k == 0 && von == 0 && nebenbei);
        for (std::size_t i = von; i < bis; ++i) {
            {
                std::unique_lock lock(mutex);
                gekommen.wait(lock, [&] { return da[i - von] || laufend == 0; });
            }
            // Not there once the helpers stopped: a later download failed first.
            if (!da[i - von] || !roh[i]) {
                anhalten();
                return std::unexpected(std::move(roh[da[i - von] ? i : erster_fehler].error()));
            }
            auto r = verarbeiten(i, std::move(*roh[i]));
            roh[i] = std::string{};
            if (!r) {
                anhalten();
                return r;
            }
        }
        anhalten();
        von = bis;
    }
    return neben_ergebnis;
}

core::BackendResult<core::AttachmentContent> JmapAdapter::fetch_attachment(std::string_view message_id,
                                                                          std::string_view attachment_id) {
    auto s = sitzung();
    if (!s) return std::unexpected(std::move(s.error()));
    auto k = kennung_pruefen(*s, message_id);
    if (!k) return std::unexpected(std::move(k.error()));
    auto mails = jmap_mails_abrufen(zugang_, *s, {k->email});
    if (!mails) return std::unexpected(std::move(mails.error()));
    if (mails->empty()) return std::unexpected(core::BackendError::not_found("Nachricht"));
    auto roh = jmap_blob_laden(zugang_, *s, mails->front());
    if (!roh) return std::unexpected(std::move(roh.error()));
    auto anhang = mail::anhang_aus_mime(*roh, attachment_id);
    if (!anhang && anhang.error().kind == core::BackendError::Kind::Protocol) {
        return std::unexpected(jmap_protokollfehler("MIME unlesbar"));
    }
    return anhang;
}

}  // namespace kelvo::jmap
