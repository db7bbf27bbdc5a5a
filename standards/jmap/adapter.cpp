/*
 * Ids go out as text that carries the session's scope, and `kennung_pruefen` compares that scope
 * when they come back, so an id from another connection is refused. `neu` checks its input before
 * it builds the HTTP client and the DAV part, which the constructor then stores. `versandstand`
 * needs a session first, because the scope helps to name the journal file, and then judges that
 * file's content. `groesste_nachricht` reads the session cache under its lock and loads nothing.
 */
#include "standards/jmap/adapter.hpp"

#include "core/base64url.hpp"
#include "core/sha256.hpp"
#include "platform/journaldatei.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/jmap/versand.hpp"

namespace kelvo::jmap {

core::BackendResult<Kennung> jmap_kennung_lesen(std::string_view text) {
    const auto bytes = core::base64url_dekodieren(text);
    // A failed decoding becomes a failed parse here, so the single check below gives both the same
    // message.
    auto kennung =
        bytes ? core::json::from_json<Kennung>(*bytes) : std::unexpected(core::json::ReadError{});
    if (!kennung) return std::unexpected(core::BackendError::other("Ungültige Objektkennung."));
    return std::move(*kennung);
}

std::string kennung_bilden(const JmapSitzung& sitzung, std::string_view folder,
                           std::string_view email) {
    return dav::dav_kennung_als_text(
        Kennung{sitzung.scope, std::string(folder), std::string(email)});
}

core::BackendResult<Kennung> kennung_pruefen(const JmapSitzung& sitzung, std::string_view text) {
    auto k = jmap_kennung_lesen(text);
    if (!k) return k;
    // A well-formed text gets this far; with a different scope its folder and mail ids belong to
    // another connection and mean nothing to this one.
    if (k->scope != sitzung.scope) {
        return std::unexpected(core::BackendError::other(
            "Diese Kennung gehört zu einer früheren JMAP-Verbindung. Bitte neu synchronisieren."));
    }
    return k;
}

JmapAdapter::JmapAdapter(JmapZugang zugang, JmapGeheimnisse geheimnisse,
                         std::filesystem::path journal, dav::DavTeil dav)
    : zugang_(std::move(zugang)),
      geheimnisse_(std::move(geheimnisse)),
      journal_(std::move(journal)),
      dav_(std::move(dav)) {}

core::BackendResult<std::unique_ptr<JmapAdapter>> JmapAdapter::neu(
    std::string konto, JmapEinstellungen einstellungen, JmapGeheimnisse geheimnisse,
    std::filesystem::path journal_verzeichnis) {
    if (auto p = jmap_einstellungen_pruefen(einstellungen); !p)
        return std::unexpected(std::move(p.error()));
    if (geheimnisse.zugang.empty()) {
        return std::unexpected(core::BackendError::auth("JMAP-Kennwort oder Zugriffstoken fehlt."));
    }
    auto http = jmap_http_klient();
    if (!http) return std::unexpected(std::move(http.error()));
    auto dav = dav::dav_teil_bauen(konto, einstellungen.carddav, einstellungen.caldav,
                                   geheimnisse.carddav, geheimnisse.caldav);
    if (!dav) return std::unexpected(std::move(dav.error()));
    // `einstellungen` is moved away here, so the DAV part, which reads the settings, has to be
    // built before this line. `geheimnisse.zugang` is copied, which leaves `geheimnisse` whole for
    // the constructor.
    JmapZugang zugang{konto, std::move(einstellungen), geheimnisse.zugang, std::move(*http)};
    return std::unique_ptr<JmapAdapter>(new JmapAdapter(std::move(zugang), std::move(geheimnisse),
                                                        std::move(journal_verzeichnis),
                                                        std::move(*dav)));
}

core::BackendResult<JmapSitzung> JmapAdapter::sitzung() const {
    auto s = jmap_sitzung_laden(zugang_, cache_);
    if (!s) return std::unexpected(std::move(s.error()).vor_dem_senden());
    return s;
}

core::Faehigkeiten JmapAdapter::capabilities() const {
    core::Faehigkeiten f;
    f.mail = true;
    f.kalender = dav_.caldav.has_value();
    f.kontakte = dav_.carddav.has_value();
    f.ohne_push = true;
    f.aenderungen = true;
    f.mailordner_anlegen = true;
    return f;
}

std::optional<std::uint64_t> JmapAdapter::groesste_nachricht() const {
    std::lock_guard sperre(cache_.mutex);
    if (!cache_.eintrag) return std::nullopt;
    return jmap_groesste_nachricht(cache_.eintrag->first);
}

core::Versandstand JmapAdapter::versandstand(const core::mutation::Send& send) const {
    // "unbekannt" promises that no attempt began: without the session the
    // journal file cannot even be named, and an unreadable one says nothing.
    auto s = sitzung();
    if (!s) return core::Versandstand::begonnen;
    auto inhalt = platform::journaldatei_lesen(
        jmap_journaldatei(journal_, s->scope, send.client_token, true));
    if (!inhalt) return core::Versandstand::begonnen;
    if (!*inhalt) return core::Versandstand::unbekannt;
    const auto v = core::json::from_json<Versand>(**inhalt);
    const std::string_view roh(reinterpret_cast<const char*>(send.raw_mime.data()),
                               send.raw_mime.size());
    // The entry is found by client token, so the digest tells whether it describes these very
    // bytes. If it doesn't, or can't be parsed, the answer is `begonnen` and not `unbekannt`,
    // since an attempt under this token may have run.
    if (!v || v->digest != core::sha256_hex(roh)) return core::Versandstand::begonnen;
    // Tested ahead of the open steps, so a finished send stays `erledigt` even if one of their
    // flags is set.
    if (v->fertig) return core::Versandstand::erledigt;
    // Whether an import happened is looked up by the draft's Message-ID, whether a submission
    // did by the server's submissions and the draft's place.
    if (v->versand_offen || v->import_offen) return core::Versandstand::nachzusehen;
    return core::Versandstand::fortsetzbar;
}

}  // namespace kelvo::jmap
