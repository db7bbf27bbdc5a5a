#include "standards/jmap/anhang.hpp"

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
