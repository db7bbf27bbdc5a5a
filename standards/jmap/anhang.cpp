/*
 * Fetches the raw bytes of mails, several with one Blob/get or each by its own download, and hands
 * them to a callback in the order asked. jmap_blobs_laden cuts the mails into rounds,
 * stapel_grenzen splits a round into requests, and helper threads take these one after another and
 * fill a slot per mail. The calling thread waits for the slots in turn, so the callback never runs
 * on a helper. What a Blob/get answer lacks goes to jmap_blob_laden, which fetch_attachment also
 * uses for its single message.
 */
#include "standards/jmap/anhang.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/base64url.hpp"

#include "standards/jmap/abgleich.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/mail/mime.hpp"

namespace kelvo::jmap {

core::BackendResult<std::string> jmap_blob_laden(const JmapZugang& zugang,
                                                 const JmapSitzung& sitzung,
                                                 const nlohmann::json& mail) {
    const auto it = mail.find("size");
    const auto groesse = it == mail.end() ? std::nullopt : nicht_negativ(*it);
    // The limit itself still passes: 52428800 bytes are fetched, 52428801 are refused. A `size`
    // that is missing or unusable is refused too, since nothing could then be judged before the
    // transfer.
    if (!groesse || *groesse > jmap_blobgrenze) {
        return std::unexpected(
            jmap_protokollfehler("Nachrichtengröße fehlt oder überschreitet 50 MiB"));
    }
    auto blob = jmap_text_holen(mail, "blobId");
    if (!blob) return std::unexpected(std::move(blob.error()));
    auto adresse = jmap_dienst_adresse(zugang, sitzung, "downloadUrl", *blob);
    if (!adresse) return std::unexpected(std::move(adresse.error()));
    // The limit goes with the request as well, since `size` is only what the Email says of itself;
    // the body's length is not compared with it here.
    auto antwort =
        jmap_anfrage_ausfuehren(zugang, "GET", adresse->text(), std::nullopt, {}, jmap_blobgrenze);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return std::move(antwort->body);
}

std::size_t jmap_gleichzeitige_abrufe(const JmapSitzung& sitzung) {
    constexpr std::size_t hoechstens = 8;
    const auto n = jmap_kernzahl(sitzung.dokument, "maxConcurrentRequests");
    // The result must not be 0: jmap_blobs_laden starts at most this many helpers, and without one
    // nothing would arrive.
    if (!n || *n == 0) return 4;
    // Taking the minimum in 64 bits keeps a huge number from being cut by the cast.
    return static_cast<std::size_t>(std::min<std::uint64_t>(*n, hoechstens));
}

namespace {

// What one Blob/get asks for at most by the Emails' sizes; in base64 a third more, well within
// what an answer may hold.
constexpr std::uint64_t stapel_bytes = 4ULL << 20;

std::optional<std::uint64_t> groesse(const nlohmann::json& mail) {
    const auto it = mail.find("size");
    return it == mail.end() ? std::nullopt : nicht_negativ(*it);
}

// The raw messages of `mails` with one Blob/get, by position; none for one that the answer
// leaves out or gives not whole (the caller downloads those alone).
core::BackendResult<std::vector<std::optional<std::string>>> stapel_laden(
    const JmapZugang& zugang, const JmapSitzung& sitzung,
    std::span<const nlohmann::json* const> mails) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto* m : mails) {
        auto blob = jmap_text_holen(*m, "blobId");
        // One missing blobId fails the whole request, but stapel_grenzen leaves a mail without a
        // text blobId alone, so it takes no others with it.
        if (!blob) return std::unexpected(std::move(blob.error()));
        ids.push_back(std::move(*blob));
    }
    auto antwort =
        jmap_methode_aufrufen(zugang, sitzung, "Blob/get",
                              {{"ids", std::move(ids)}, {"properties", {"data:asBase64", "size"}}});
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return jmap_blob_stapel_lesen(*antwort, mails);
}

// Where the round's Blob/get requests begin, and its end: consecutive mails, at most
// maxObjectsInGet and `stapel_bytes` a request and within maxSizeRequest; a mail too large for
// that, or without a usable size, alone. Every mail alone when the account has no Blob/get.
std::vector<std::size_t> stapel_grenzen(const JmapSitzung& sitzung,
                                        std::span<const nlohmann::json* const> mails,
                                        std::size_t von, std::size_t bis) {
    // With sizes of 3, 1, 1, 5 and 1 MiB from position 0, and the other limits out of reach, the
    // result is 0, 2, 3, 4, 5: the first two fill 4 MiB exactly, the third begins anew, the fourth
    // is too large to share, and nothing may join it, so the fifth begins anew as well.
    std::vector<std::size_t> grenzen;
    const bool mit_stapeln = jmap_blob_faehigkeit(sitzung).has_value();
    const auto anfrage_hoechstens = jmap_kernzahl(sitzung.dokument, "maxSizeRequest");
    // The request around the ids: the call, the account, the capabilities.
    constexpr std::uint64_t rahmen = 1024;
    std::size_t anzahl = 0;
    std::uint64_t bytes = 0, anfrage = rahmen;
    for (std::size_t i = von; i < bis; ++i) {
        const auto g = groesse(*mails[i]);
        const auto blob = mails[i]->find("blobId");
        // An id in JSON, every byte escaped at worst, with its quotes and comma.
        const std::uint64_t id_bytes = blob != mails[i]->end() && blob->is_string()
                                           ? blob->get_ref<const std::string&>().size() * 6 + 3
                                           : 0;
        const bool allein = !mit_stapeln || !g || *g > stapel_bytes || id_bytes == 0;
        // `allein` has to be tested first: it covers a mail without a usable size, for which `*g`
        // must not be read.
        if (allein || anzahl == 0 || anzahl >= sitzung.max_objects_in_get ||
            bytes + *g > stapel_bytes ||
            (anfrage_hoechstens && anfrage + id_bytes > *anfrage_hoechstens)) {
            grenzen.push_back(i);
            anzahl = 0;
            bytes = 0;
            anfrage = rahmen;
        }
        ++anzahl;
        bytes += g.value_or(0);
        anfrage += id_bytes;
        if (allein) anzahl = sitzung.max_objects_in_get;  // nothing joins it
    }
    // The end closes the list, so n requests take n + 1 entries and request k runs from grenzen[k]
    // up to, but not including, grenzen[k + 1].
    grenzen.push_back(bis);
    return grenzen;
}

}  // namespace

core::BackendResult<std::vector<std::optional<std::string>>> jmap_blob_stapel_lesen(
    const nlohmann::json& antwort, std::span<const nlohmann::json* const> mails) {
    auto liste = jmap_liste_holen(antwort, "list");
    if (!liste) return std::unexpected(std::move(liste.error()));
    // The keys view text inside `antwort`, so the map is good only while that lives. If an id
    // comes twice, emplace keeps the first entry; two mails with the same blobId each decode their
    // own copy.
    std::unordered_map<std::string_view, const nlohmann::json*> nach_blob;
    for (const auto& b : **liste) {
        const auto id = b.is_object() ? b.find("id") : b.end();
        if (id != b.end() && id->is_string())
            nach_blob.emplace(id->get_ref<const std::string&>(), &b);
    }
    std::vector<std::optional<std::string>> roh(mails.size());
    for (std::size_t i = 0; i < mails.size(); ++i) {
        const auto blob = mails[i]->find("blobId");
        if (blob == mails[i]->end() || !blob->is_string()) continue;
        const auto b = nach_blob.find(blob->get_ref<const std::string&>());
        if (b == nach_blob.end()) continue;
        const auto& e = *b->second;
        // A missing mark counts as not set, but any value other than false counts as set, even
        // null, so a doubtful entry is left to the download.
        const auto gesetzt = [&](const char* name) {
            const auto it = e.find(name);
            return it != e.end() && *it != false;
        };
        const auto daten = e.find("data:asBase64");
        if (gesetzt("isTruncated") || gesetzt("isEncodingProblem") || daten == e.end() ||
            !daten->is_string())
            continue;
        auto bytes = core::base64_streng_dekodieren(daten->get_ref<const std::string&>());
        // Only the message's own bytes, as its download gives them.
        if (bytes && bytes->size() == groesse(*mails[i])) roh[i] = std::move(*bytes);
    }
    return roh;
}

core::BackendResult<void> jmap_blobs_laden(
    const JmapZugang& zugang, const JmapSitzung& sitzung,
    std::span<const nlohmann::json* const> mails,
    const std::function<core::BackendResult<void>(std::size_t, std::string)>& verarbeiten,
    const std::function<core::BackendResult<void>()>& nebenbei) {
    // What one round holds in memory before the caller parses it.
    constexpr std::uint64_t runde_bytes = 64ULL << 20;
    const std::size_t faeden = jmap_gleichzeitige_abrufe(sitzung);
    // Each slot starts as a success with an empty text, so `!roh[i]` means that the download
    // failed, and only `da` tells whether anything has arrived.
    std::vector<core::BackendResult<std::string>> roh(mails.size(), std::string{});
    core::BackendResult<void> neben_ergebnis;
    // Without mails no round would run and no helper would make the side request, so it is made
    // here.
    if (nebenbei && mails.empty()) return nebenbei();
    // Lives outside the rounds, so that after one refused Blob/get the later rounds do not ask for
    // another.
    std::atomic<bool> ohne_stapel{false};
    for (std::size_t von = 0; von < mails.size();) {
        std::size_t bis = von;
        std::uint64_t bytes = 0;
        while (bis < mails.size() && (bis == von || bytes < runde_bytes)) {
            const auto it = mails[bis]->find("size");
            // A mail without a usable size adds nothing to the round; jmap_blob_laden will refuse
            // it without a transfer.
            bytes += it == mails[bis]->end() ? 0 : nicht_negativ(*it).value_or(0);
            ++bis;
        }
        // The helpers download while this thread parses what has arrived, in order.
        std::mutex mutex;
        std::condition_variable gekommen;
        // Not vector<bool>: its packed bits would make the reads outside the lock below race with
        // helpers that mark neighbouring positions.
        std::vector<char> da(bis - von, 0);
        const std::size_t anzahl = std::min(faeden, bis - von);
        std::size_t laufend = anzahl;
        std::atomic<bool> aufhoeren{false};
        std::size_t erster_fehler = bis;
        const auto grenzen = stapel_grenzen(sitzung, mails, von, bis);
        std::atomic<std::size_t> naechster{0};
        // The stop flag is set before waiting for the lock, so the other helpers see it sooner.
        // Downloads already running still finish and may fail too, hence the minimum over the
        // failed positions.
        const auto ablegen = [&](std::size_t i, core::BackendResult<std::string> r) {
            if (!r) aufhoeren = true;
            std::lock_guard lock(mutex);
            if (!r) erster_fehler = std::min(erster_fehler, i);
            roh[i] = std::move(r);
            da[i - von] = 1;
            gekommen.notify_all();
        };
        const auto arbeiten = [&](bool mit_nebenbei) {
            // Needs no lock: one helper of the first round writes it, and the calling thread reads
            // it only after joining that helper.
            if (mit_nebenbei) neben_ergebnis = nebenbei();
            // The counter runs over requests, not mails, and fetch_add gives each request to one
            // helper. The last entry of `grenzen` is only an end, hence the + 1.
            for (std::size_t k; !aufhoeren && (k = naechster.fetch_add(1)) + 1 < grenzen.size();) {
                const std::size_t a = grenzen[k], b = grenzen[k + 1];
                std::vector<std::optional<std::string>> gestapelt;
                if (b - a > 1 && !ohne_stapel) {
                    auto st = stapel_laden(zugang, sitzung, mails.subspan(a, b - a));
                    // A refused Blob/get costs nothing: the downloads carry on alone.
                    if (st)
                        gestapelt = std::move(*st);
                    else
                        ohne_stapel = true;
                }
                for (std::size_t i = a; i < b && !aufhoeren; ++i) {
                    if (i - a < gestapelt.size() && gestapelt[i - a])
                        ablegen(i, std::move(*gestapelt[i - a]));
                    else
                        ablegen(i, jmap_blob_laden(zugang, sitzung, *mails[i]));
                }
            }
            // The count has to fall under the lock, or the calling thread could miss the last
            // helper's end between its test and its sleep.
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
        for (std::size_t k = 0; k < anzahl; ++k)
            helfer.emplace_back(arbeiten, k == 0 && von == 0 && nebenbei);
        for (std::size_t i = von; i < bis; ++i) {
            {
                std::unique_lock lock(mutex);
                // The second condition ends the wait when a failure stopped the helpers before
                // this position was filled; without it the wait would last forever.
                gekommen.wait(lock, [&] { return da[i - von] || laufend == 0; });
            }
            // Not there once the helpers stopped: a later download failed first.
            if (!da[i - von] || !roh[i]) {
                // If this position is empty, the smallest failed one gives the error: with 3
                // missing and failures at 7 and 5, that of 5 is returned.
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
        // Also waits for a side request that is slower than the downloads, so its result is
        // complete before the next round or the return.
        anhalten();
        von = bis;
    }
    return neben_ergebnis;
}

core::BackendResult<core::AttachmentContent> JmapAdapter::fetch_attachment(
    std::string_view message_id, std::string_view attachment_id) {
    auto s = sitzung();
    if (!s) return std::unexpected(std::move(s.error()));
    auto k = kennung_pruefen(*s, message_id);
    if (!k) return std::unexpected(std::move(k.error()));
    auto mails = jmap_mails_abrufen(zugang_, *s, {k->email});
    if (!mails) return std::unexpected(std::move(mails.error()));
    if (mails->empty()) return std::unexpected(core::BackendError::not_found("Nachricht"));
    // The whole message is fetched even for one small attachment, because the attachment is cut
    // out of the MIME text here.
    auto roh = jmap_blob_laden(zugang_, *s, mails->front());
    if (!roh) return std::unexpected(std::move(roh.error()));
    auto anhang = mail::anhang_aus_mime(*roh, attachment_id);
    // Only a message that cannot be parsed gets the JMAP wording; other errors, and the attachment
    // itself, are passed on as they are.
    if (!anhang && anhang.error().kind == core::BackendError::Kind::Protocol) {
        return std::unexpected(jmap_protokollfehler("MIME unlesbar"));
    }
    return anhang;
}

}  // namespace kelvo::jmap
