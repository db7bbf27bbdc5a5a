// The change watch of the Exchange adapter: streaming notifications with a
// password, pull notifications with the Kerberos sign-in or once streaming
// failed for good.

#include <algorithm>

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/schlafen.hpp"
#include "ews/backend.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

// Both kinds of subscription use this list, so streaming and pull report the same events.
constexpr std::string_view kEreignisse =
    "<t:EventTypes><t:EventType>NewMailEvent</t:EventType><t:EventType>CreatedEvent</t:EventType>"
    "<t:EventType>ModifiedEvent</t:EventType><t:EventType>MovedEvent</t:EventType>"
    "<t:EventType>DeletedEvent</t:EventType></t:EventTypes>";

// A missing ResponseClass does not count as an error.
bool ist_fehler(const XmlElement& n) { return ews_xml_attribut(n, "ResponseClass") == "Error"; }

// A move names the old and the new parent, and both folders need a refresh. Known ids are skipped:
// an event with parent A and old parent B gives A, B, and a further event in A adds nothing.
void ordner_sammeln(const XmlElement& ereignis, std::vector<std::string>& ids) {
    for (const auto name : {"ParentFolderId", "FolderId", "OldParentFolderId", "OldFolderId"}) {
        const auto* k = ews_xml_kind(ereignis, name);
        if (!k) continue;
        auto id = ews_xml_attribut(*k, "Id");
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.emplace_back(*id);
    }
}

// Subscribe: the subscription id and, for pull, the watermark.
BackendResult<std::pair<std::string, std::string>> abonnieren(const EwsAdapter& a,
                                                              std::string_view label,
                                                              std::string_view body, bool pull) {
    // Failure can show at three levels: the call itself, an answer without the expected message,
    // and a message marked as an error.
    auto antwort = ews_aufruf(a, label, body);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    const auto* n = ews_xml_element_suchen(*antwort, "SubscribeResponseMessage");
    if (!n)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}: keine Antwortmeldung", label)));
    if (ist_fehler(*n)) return std::unexpected(ews_antwort_pruefen(*n, label, a.postfach()));
    auto id = ews_xml_kindtext(*n, "SubscriptionId");
    if (!id)
        return std::unexpected(backendfehler_protokoll(fmt::format("{}: keine Abokennung", label)));
    // Streaming has no watermark, so the second value stays empty.
    if (!pull) return std::pair{std::move(*id), std::string()};
    auto wm = ews_xml_kindtext(*n, "Watermark");
    if (!wm)
        return std::unexpected(
            backendfehler_protokoll(fmt::format("{}: kein Wasserzeichen", label)));
    return std::pair{std::move(*id), std::move(*wm)};
}

// Each id becomes a filled optional. An empty optional is kept for a lost subscription, where no
// folder can be named.
std::vector<std::optional<std::string>> als_signale(std::vector<std::string> ids) {
    std::vector<std::optional<std::string>> aus;
    for (auto& id : ids) aus.emplace_back(std::move(id));
    return aus;
}

// The stream of one watch: the first `next` waits for the server, then the signals follow.
class Aenderungsstrom final : public core::ChangeSignal {
  public:
    // Only a reference to the adapter is held, so the adapter must outlive the stream.
    Aenderungsstrom(EwsAdapter& a, std::string ordner) : a_(a), ordner_(std::move(ordner)) {}

    // Blocks in lauschen on the first call and then hands out that one batch. With folders A and
    // B, two calls give hints and the third gives nullopt, which ends this stream; listening on
    // takes a new watch_changes. An error leaves signale_ unset, so another call would listen
    // again.
    BackendResult<std::optional<core::ChangeHint>> next(std::stop_token stop) override {
        if (!signale_) {
            auto r = a_.lauschen(ordner_, stop);
            if (!r) return std::unexpected(std::move(r.error()));
            signale_ = std::move(*r);
        }
        if (pos_ >= signale_->size()) return std::nullopt;
        return core::ChangeHint{(*signale_)[pos_++]};
    }

  private:
    EwsAdapter& a_;
    std::string ordner_;
    // Unset means that no listen has succeeded yet; an empty list means that one ended without
    // news.
    std::optional<std::vector<std::optional<std::string>>> signale_;
    std::size_t pos_ = 0;
};

}  // namespace

// Sorts one envelope of the open response. Folder ids and a vanished subscription get their own
// kinds, while an envelope without news gives the default value. Unreadable XML and other server
// errors come back as protocol errors.
BackendResult<StromLesung> ews_strom_umschlag_lesen(std::string_view umschlag) {
    auto baum = ews_xml_reader(umschlag);
    if (!baum)
        return std::unexpected(backendfehler_protokoll(
            fmt::format("Lauschen (Strom): unlesbarer Umschlag ({})", baum.error())));
    const auto* n = ews_xml_element_suchen(*baum, "GetStreamingEventsResponseMessage");
    if (!n) return StromLesung{};
    if (ist_fehler(*n)) {
        const auto code = ews_xml_kindtext(*n, "ResponseCode").value_or("");
        // The server no longer knows the subscription. Subscribing again cures that, so it is not
        // reported as an error.
        if (code == "ErrorInvalidSubscription" || code == "ErrorSubscriptionNotFound")
            return StromLesung{StromLesung::Art::AboWeg, {}};
        return std::unexpected(backendfehler_protokoll(
            fmt::format("Lauschen (Strom): {} — {}", code,
                        ews_xml_kindtext(*n, "MessageText").value_or("ohne Text"))));
    }
    if (ews_xml_kindtext(*n, "ConnectionStatus") == "Closed") return StromLesung{};
    std::vector<std::string> ids;
    // An envelope can carry several notifications; their folders end up in one list without
    // duplicates.
    for (const auto* notification : ews_xml_elemente_sammeln(*n, "Notification"))
        for (const auto& ereignis : notification->kinder) ordner_sammeln(ereignis, ids);
    if (ids.empty()) return StromLesung{};
    return StromLesung{StromLesung::Art::Ordner, std::move(ids)};
}

// Nothing is sent here. Subscribing and its errors wait until the first next, and the folder id is
// copied because the view may be gone by then.
BackendResult<std::unique_ptr<core::ChangeSignal>> EwsAdapter::watch_changes(
    std::string_view folder_id) {
    return std::make_unique<Aenderungsstrom>(*this, std::string(folder_id));
}

BackendResult<std::vector<std::optional<std::string>>> EwsAdapter::lauschen(
    std::string_view folder_id, std::stop_token stop) {
    // While the mailbox is being held back, the error is returned before a request goes out.
    if (auto warten = ews_zurueckgehalten(postfach_)) return std::unexpected(std::move(*warten));
    bool strom = transport_->ews_transport_mit_kennwort();
    if (strom) {
        // The lock covers just this read, not the long wait that follows.
        std::lock_guard l(strom_geht_m_);
        strom = strom_geht_ != StromGeht::nein;
    }
    // An empty result means that streaming does not work here. The same call then goes on with
    // pull, so the caller notices nothing of the switch.
    if (strom)
        if (auto r = strom_lauschen(folder_id, stop)) return std::move(*r);
    return abruf_lauschen(folder_id, stop);
}

std::optional<EwsAdapter::Signale> EwsAdapter::strom_lauschen(std::string_view folder_id,
                                                              std::stop_token stop) {
    // Passing failures reach the caller; the others mean streaming does not work here.
    const auto sortieren = [&](BackendError e, bool vom_strom) -> std::optional<Signale> {
        // These say nothing about streaming itself. strom_geht_ stays as it is, and the next call
        // tries the stream again.
        if (core::voruebergehend(e) || e.kind == BackendError::Kind::Auth)
            return Signale(std::unexpected(std::move(e)));
        // A failed Subscribe has stored no id; a failure on the stream has to drop the one in use.
        if (vom_strom) {
            std::lock_guard l(strom_abo_m_);
            strom_abo_.reset();
        }
        std::lock_guard l(strom_geht_m_);
        strom_geht_ = StromGeht::nein;
        return std::nullopt;
    };
    std::optional<std::string> id;
    {
        // Copied under the lock, so the network calls below run without it.
        std::lock_guard l(strom_abo_m_);
        id = strom_abo_;
    }
    if (!id) {
        auto r = abonnieren(
            *this, "Lauschen (Subscribe, Strom)",
            "<m:Subscribe><m:StreamingSubscriptionRequest><t:FolderIds><t:FolderId Id=\"" +
                core::xml_maskieren(folder_id) + "\"/></t:FolderIds>" + std::string(kEreignisse) +
                "</m:StreamingSubscriptionRequest></m:Subscribe>",
            false);
        if (!r) return sortieren(std::move(r.error()), false);
        id = r->first;
        {
            std::lock_guard l(strom_abo_m_);
            strom_abo_ = id;
        }
        // The two mutexes are taken one after the other and never nested here, which rules out a
        // deadlock between them.
        std::lock_guard l(strom_geht_m_);
        strom_geht_ = StromGeht::ja;
    }
    auto offen = transport_->ews_transport_lauschen(ews_umschlag(
        "<m:GetStreamingEvents><m:SubscriptionIds><t:SubscriptionId>" + core::xml_maskieren(*id) +
        "</t:SubscriptionId></m:SubscriptionIds><m:ConnectionTimeout>10</m:ConnectionTimeout>"
        "</m:GetStreamingEvents>"));
    if (!offen) {
        const auto text = "Lauschen (Strom): " + offen.error().text;
        // A missing sign-in has to become an Auth error, because sortieren passes that to the
        // caller instead of switching to pull.
        auto e = offen.error().art == EwsTransportFehler::Art::KeineAnmeldung
                     ? BackendError::auth(text)
                     : BackendError::network(text);
        e.nicht_angekommen = offen.error().nicht_gesendet;
        return sortieren(std::move(e), true);
    }
    while (true) {
        // The silence limit starts afresh with each envelope, so a stream that keeps sending signs
        // of life can stay open far longer than that limit.
        auto eintrag = (*offen)->naechster(fristen_.stille, stop);
        if (eintrag.abgelaufen)
            return Signale(std::unexpected(BackendError::network(
                "Lauschen (Strom): der Server hat sich zwei Minuten nicht gemeldet")));
        // The end of the stream without news is a normal result. The subscription stays stored for
        // the next listen.
        if (!eintrag.wert) return Signale(std::vector<std::optional<std::string>>{});
        // A connection that breaks while reading skips sortieren, so streaming stays enabled and
        // the subscription is kept.
        if (!*eintrag.wert)
            return Signale(std::unexpected(BackendError::network(
                "Lauschen (Strom): " +
                ews_transportfehler_text(
                    {EwsTransportFehler::Art::NichtErreichbar, eintrag.wert->error(), false}))));
        auto lesung = ews_strom_umschlag_lesen(**eintrag.wert);
        if (!lesung) return sortieren(std::move(lesung.error()), true);
        if (lesung->art == StromLesung::Art::Nichts) continue;
        // The outcome is known: the request closes with the stream.
        offen->reset();
        // Forgetting the id makes the next call subscribe afresh. Changes in the gap are unknown,
        // so a single signal without a folder is returned, after a pause that keeps repeated
        // losses from turning into a tight loop.
        if (lesung->art == StromLesung::Art::AboWeg) {
            {
                std::lock_guard l(strom_abo_m_);
                strom_abo_.reset();
            }
            (void)core::schlafen(stop, fristen_.nach_verlust);
            return Signale(std::vector<std::optional<std::string>>{std::nullopt});
        }
        return Signale(als_signale(std::move(lesung->ordner)));
    }
}

EwsAdapter::Signale EwsAdapter::abruf_lauschen(std::string_view folder_id, std::stop_token stop) {
    // The subscription id is first, the watermark second. Polling works on this copy and writes it
    // back after each answer.
    std::optional<std::pair<std::string, std::string>> aktuell;
    {
        std::lock_guard l(abo_m_);
        aktuell = abo_;
    }
    if (!aktuell) {
        auto r = abonnieren(
            *this, "Lauschen (Subscribe)",
            "<m:Subscribe><m:PullSubscriptionRequest><t:FolderIds><t:FolderId Id=\"" +
                core::xml_maskieren(folder_id) + "\"/></t:FolderIds>" + std::string(kEreignisse) +
                "<t:Timeout>30</t:Timeout></m:PullSubscriptionRequest></m:Subscribe>",
            true);
        if (!r) return std::unexpected(std::move(r.error()));
        aktuell = std::move(*r);
        std::lock_guard l(abo_m_);
        abo_ = aktuell;
    }
    constexpr std::string_view label = "Lauschen (GetEvents)";
    // The first poll runs at once and the pause comes before each later one: with abrufe at 3
    // there are three polls and two pauses. A stop during a pause ends the listen without news.
    for (int i = 0; i < fristen_.abrufe; ++i) {
        if (i > 0 && !core::schlafen(stop, fristen_.abruf_abstand))
            return std::vector<std::optional<std::string>>{};
        auto antwort =
            ews_aufruf(*this, label,
                       "<m:GetEvents><m:SubscriptionId>" + core::xml_maskieren(aktuell->first) +
                           "</m:SubscriptionId><m:Watermark>" +
                           core::xml_maskieren(aktuell->second) + "</m:Watermark></m:GetEvents>");
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        const auto* n = ews_xml_element_suchen(*antwort, "GetEventsResponseMessage");
        if (!n)
            return std::unexpected(
                backendfehler_protokoll("Lauschen (GetEvents): keine Antwortmeldung"));
        if (ist_fehler(*n)) {
            const auto code = ews_xml_kindtext(*n, "ResponseCode").value_or("");
            // With these codes the stored position is worthless, so it is dropped and handled like
            // a lost stream subscription. Other codes are reported as errors.
            if (code == "ErrorInvalidWatermark" || code == "ErrorInvalidSubscription" ||
                code == "ErrorExpiredSubscription" || code == "ErrorSubscriptionNotFound") {
                {
                    std::lock_guard l(abo_m_);
                    abo_.reset();
                }
                (void)core::schlafen(stop, fristen_.nach_verlust);
                return std::vector<std::optional<std::string>>{std::nullopt};
            }
            return std::unexpected(ews_antwort_pruefen(*n, label, postfach_));
        }
        std::vector<std::string> ids;
        if (const auto* notification = ews_xml_element_suchen(*n, "Notification")) {
            for (const auto& ereignis : notification->kinder) {
                // The last watermark wins: after events with W1, W2 and W3 the next GetEvents
                // continues from W3. Events that name no folder move it forward too.
                if (auto wm = ews_xml_kindtext(ereignis, "Watermark"))
                    aktuell->second = std::move(*wm);
                ordner_sammeln(ereignis, ids);
            }
        }
        {
            // Stored before the return below; otherwise the next listen would report the same
            // events again.
            std::lock_guard l(abo_m_);
            abo_ = aktuell;
        }
        if (!ids.empty()) return als_signale(std::move(ids));
    }
    // All polls passed without a folder being named. That is an ordinary end, and the subscription
    // stays in place.
    return std::vector<std::optional<std::string>>{};
}

}  // namespace kelvo::ews
