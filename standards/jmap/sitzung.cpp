#include "standards/jmap/sitzung.hpp"

#include "core/json.hpp"
#include "core/json_felder.hpp"
#include "core/sha256.hpp"

namespace kelvo::jmap {

namespace {

constexpr std::string_view kern = "urn:ietf:params:jmap:core";
constexpr std::string_view post = "urn:ietf:params:jmap:mail";
constexpr std::string_view versand = "urn:ietf:params:jmap:submission";

void ersetzen(std::string& text, std::string_view was, std::string_view womit) {
    for (std::size_t p = text.find(was); p != std::string::npos;
         p = text.find(was, p + womit.size())) {
        text.replace(p, was.size(), womit);
    }
}

bool ist_objekt(const nlohmann::json* j) { return j != nullptr && j->is_object(); }

core::BackendResult<JmapSitzung> holen(const JmapZugang& zugang) {
    const auto& e = zugang.einstellungen;
    auto url = jmap_adresse_pruefen(e.url);
    if (!url) return std::unexpected(url.error());
    std::string adresse = url->text();
    if (url->pfad() == "/") {
        const auto bekannt = core::Url::lesen("/.well-known/jmap", *url);
        adresse = bekannt->text();
    }
    auto antwort =
        jmap_anfrage_ausfuehren(zugang, "GET", adresse, std::nullopt, {}, jmap_antwortgrenze);
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return jmap_sitzung_aus_dokument(zugang, antwort->body, std::move(antwort->adresse));
}

}  // namespace

core::BackendResult<JmapSitzung> jmap_sitzung_aus_dokument(const JmapZugang& zugang,
                                                           std::string_view body,
                                                           std::string adresse) {
    const auto& e = zugang.einstellungen;
    auto dokument = core::json::parse(body);
    if (!dokument || !dokument->is_object())
        return std::unexpected(jmap_protokollfehler("Session ist kein gültiges JSON"));

    const auto* faehig = core::json::feld(*dokument, "capabilities");
    for (const auto name : {kern, post, versand}) {
        if (!faehig || !ist_objekt(core::json::feld(*faehig, name))) {
            return std::unexpected(core::BackendError::unsupported(
                "Dieser Server stellt " + std::string(name) + " nicht bereit."));
        }
    }
    JmapSitzung s;
    if (!e.account_id.empty()) {
        s.account_id = e.account_id;
    } else if (const auto* primaer = core::json::feld(*dokument, "primaryAccounts");
               primaer && core::json::feld(*primaer, post) &&
               core::json::feld(*primaer, post)->is_string()) {
        s.account_id = core::json::feld(*primaer, post)->get<std::string>();
    } else {
        return std::unexpected(
            jmap_protokollfehler("Kein primäres E-Mail-Konto; Account-ID bitte eintragen"));
    }
    const auto* konten = core::json::feld(*dokument, "accounts");
    const auto* konto = konten ? core::json::feld(*konten, s.account_id) : nullptr;
    const auto* nur_lesen = konto ? core::json::feld(*konto, "isReadOnly") : nullptr;
    const auto* konto_faehig = konto ? core::json::feld(*konto, "accountCapabilities") : nullptr;
    if (nur_lesen == nullptr || *nur_lesen != false ||
        !ist_objekt(core::json::feld(konto_faehig ? *konto_faehig : nullptr, post)) ||
        !ist_objekt(core::json::feld(konto_faehig ? *konto_faehig : nullptr, versand))) {
        return std::unexpected(core::BackendError::unsupported(
            "Das ausgewählte JMAP-Konto muss E-Mail und Versand mit Schreibzugriff anbieten."));
    }
    s.dokument = std::move(*dokument);
    s.adresse = std::move(adresse);
    // Every service address must be usable before any call: a foreign upload or download
    // origin is refused now, before a blob moves.
    for (const auto name : {"apiUrl", "uploadUrl", "downloadUrl"}) {
        if (auto a = jmap_dienst_adresse(zugang, s, name, "probe"); !a)
            return std::unexpected(std::move(a.error()));
    }
    std::string identitaet = zugang.konto;
    for (const std::string* teil :
         {&e.url, &e.benutzer, static_cast<const std::string*>(&s.account_id)}) {
        identitaet += '\0';
        identitaet += *teil;
    }
    s.scope = core::sha256_hex(identitaet);
    s.max_objects_in_get = jmap_objektgrenze(s.dokument, "maxObjectsInGet");
    s.max_objects_in_set = jmap_objektgrenze(s.dokument, "maxObjectsInSet");
    return s;
}

core::BackendResult<JmapSitzung> jmap_sitzung_laden(const JmapZugang& zugang,
                                                    Sitzungscache& cache) {
    // Held while a session is fetched, so that callers at the same time wait for that one.
    const std::lock_guard sperre(cache.mutex);
    const auto jetzt = Sitzungscache::Uhr::now();
    if (cache.eintrag && jetzt - cache.eintrag->second < std::chrono::seconds(300))
        return cache.eintrag->first;
    auto neu = holen(zugang);
    if (!neu) return neu;
    cache.eintrag.emplace(*neu, jetzt);
    return neu;
}

std::optional<std::uint64_t> jmap_kernzahl(const nlohmann::json& dokument, std::string_view name) {
    const auto* faehig = core::json::feld(dokument, "capabilities");
    const auto* k = faehig ? core::json::feld(*faehig, kern) : nullptr;
    const auto* wert = k ? core::json::feld(*k, name) : nullptr;
    return wert ? nicht_negativ(*wert) : std::nullopt;
}

std::uint64_t jmap_objektgrenze(const nlohmann::json& dokument, std::string_view name) {
    const auto zahl = jmap_kernzahl(dokument, name);
    if (!zahl) return 50;
    return std::clamp<std::uint64_t>(*zahl, 1, 100);
}

std::string prozent_kodieren(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string aus;
    aus.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            aus += c;
        } else {
            aus += '%';
            aus += hex[b >> 4];
            aus += hex[b & 15];
        }
    }
    return aus;
}

std::string jmap_url_vorlage_fuellen(std::string_view vorlage, std::string_view account_id,
                                     std::string_view blob_id) {
    std::string t(vorlage);
    ersetzen(t, "{accountId}", prozent_kodieren(account_id));
    ersetzen(t, "{blobId}", prozent_kodieren(blob_id));
    ersetzen(t, "{name}", "nachricht.eml");
    ersetzen(t, "{type}", "message%2Frfc822");
    return t;
}

core::BackendResult<core::Url> jmap_dienst_adresse(const JmapZugang& zugang,
                                                   const JmapSitzung& sitzung,
                                                   std::string_view name,
                                                   std::string_view blob_id) {
    auto vorlage = jmap_text_holen(sitzung.dokument, name);
    if (!vorlage) return std::unexpected(std::move(vorlage.error()));
    const std::string gefuellt =
        name == "apiUrl" ? *vorlage
                         : jmap_url_vorlage_fuellen(*vorlage, sitzung.account_id, blob_id);
    const auto basis = core::Url::lesen(sitzung.adresse);
    const auto aufgeloest = basis ? core::Url::lesen(gefuellt, *basis) : std::nullopt;
    if (!aufgeloest)
        return std::unexpected(
            core::BackendError::other("Bitte eine vollständige JMAP-HTTPS-Adresse eintragen."));
    return jmap_dienst_pruefen(zugang.einstellungen, aufgeloest->text());
}

core::BackendResult<std::string> jmap_text_holen(const nlohmann::json& objekt,
                                                 std::string_view key) {
    const auto* wert = core::json::feld(objekt, key);
    if (wert == nullptr || !wert->is_string())
        return std::unexpected(jmap_protokollfehler(std::string(key) + " fehlt"));
    return wert->get<std::string>();
}

core::BackendResult<const nlohmann::json*> jmap_liste_holen(const nlohmann::json& objekt,
                                                            std::string_view key) {
    const auto* wert = core::json::feld(objekt, key);
    if (wert == nullptr || !wert->is_array())
        return std::unexpected(jmap_protokollfehler(std::string(key) + " fehlt"));
    return wert;
}

std::optional<std::uint64_t> nicht_negativ(const nlohmann::json& wert) {
    if (wert.is_number_unsigned()) return wert.get<std::uint64_t>();
    if (wert.is_number_integer() && wert.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(wert.get<std::int64_t>());
    return std::nullopt;
}

std::string json_zeiger_maskieren(std::string_view text) {
    std::string t(text);
    ersetzen(t, "~", "~0");
    ersetzen(t, "/", "~1");
    return t;
}

}  // namespace kelvo::jmap
