/*
 * Stamps a tool call's arguments with a hash of its connection, and interprets two parts of a
 * tool's configuration: the request template and the mapping from an answer to sources. The
 * template is filled by a recursive walk over a copy. The mapping runs from quellen_auslesen
 * through quelle_abbilden, and both find their values with json_zeiger_finden. A missing template
 * argument is an error, whereas an answer that does not fit the mapping just yields fewer sources
 * or none.
 */
#include "app/anbindungen/vorbereitung.hpp"

#include <charconv>

#include "app/werkzeugruf/werkzeugfehler.hpp"
#include "core/sha256.hpp"

namespace kelvo::app {

namespace {

// Limits the list entries looked at, not the sources returned: entries without usable text count
// too.
constexpr std::size_t kMaxQuellen = 100;

// Fills in place; false at the first placeholder whose argument is missing.
bool fuellen(nlohmann::json& w, const nlohmann::json& argumente) {
    if (w.is_string()) {
        const auto& s = w.get_ref<const std::string&>();
        // Only a string that is a placeholder as a whole is replaced; "Nr. {{id}}" stays as it is.
        if (s.size() < 4 || !s.starts_with("{{") || !s.ends_with("}}")) return true;
        const auto it = argumente.find(s.substr(2, s.size() - 4));
        if (it == argumente.end()) return false;
        // The argument keeps its JSON type, so "{{n}}" with n = 5 becomes the number 5. It is not
        // searched again, so braces inside an argument remain text. The reference s must not be
        // used after this.
        w = *it;
        return true;
    }
    if (w.is_array() || w.is_object()) {
        // For objects this visits the values; member names are never filled.
        for (auto& e : w)
            if (!fuellen(e, argumente)) return false;
    }
    return true;
}

}  // namespace

std::expected<void, std::string> anbindung_argumente_vorbereiten(const Verbindung& verbindung,
                                                                 const Werkzeug& werkzeug,
                                                                 nlohmann::json& argumente) {
    if (!argumente.is_object())
        return std::unexpected(std::string("Werkzeugargumente müssen ein Objekt sein."));
    // Removed before the check, so that a stamp supplied by the caller is neither validated
    // against the schema nor kept. The new one is set only once the check has passed.
    argumente.erase(std::string(kStandschluessel));
    if (auto r = werkzeugruf::werkzeugargumente_pruefen(werkzeug.schema, argumente); !r) return r;
    argumente[std::string(kStandschluessel)] = anbindung_stand_berechnen(verbindung);
    return {};
}

std::string anbindung_stand_berechnen(const Verbindung& verbindung) {
    // Any change that shows in the compact form gives another fingerprint, so arguments stamped
    // earlier no longer match.
    return core::sha256_hex(kompakt(verbindung));
}

std::expected<nlohmann::json, std::string> anfragevorlage_fuellen(const nlohmann::json& vorlage,
                                                                  const nlohmann::json& argumente) {
    // Filling may stop halfway, so it works on a copy and the configured template stays intact.
    nlohmann::json aus = vorlage;
    static const auto leer = nlohmann::json::object();
    if (!fuellen(aus, argumente.is_object() ? argumente : leer))
        return std::unexpected(std::string("Ein in der Anfragevorlage benötigtes Argument fehlt."));
    return aus;
}

// The result points into wert and is valid only while that value lives unchanged.
const nlohmann::json* json_zeiger_finden(const nlohmann::json& wert, std::string_view zeiger) {
    if (zeiger.empty()) return &wert;
    if (zeiger.front() != '/') return nullptr;
    const nlohmann::json* hier = &wert;
    std::size_t pos = 1;
    while (true) {
        const auto ende = std::min(zeiger.find('/', pos), zeiger.size());
        std::string teil;
        for (std::size_t i = pos; i < ende; ++i) {
            if (zeiger[i] != '~') {
                teil += zeiger[i];
                continue;
            }
            if (i + 1 >= ende || (zeiger[i + 1] != '0' && zeiger[i + 1] != '1')) return nullptr;
            // Decoding in one pass keeps the escapes apart: "~1" gives "/", and "~01" gives "~1",
            // not "/".
            teil += zeiger[++i] == '0' ? '~' : '/';
        }
        if (hier->is_object()) {
            const auto it = hier->find(teil);
            if (it == hier->end()) return nullptr;
            hier = &*it;
        } else if (hier->is_array()) {
            // Array positions: decimal without leading zeros ("-" names nothing that exists).
            std::size_t index = 0;
            const auto [p, ec] = std::from_chars(teil.data(), teil.data() + teil.size(), index);
            // Refuses an empty part, overflow, trailing characters as in "12x", leading zeros as
            // in "07", and positions past the end.
            if (teil.empty() || ec != std::errc() || p != teil.data() + teil.size() ||
                (teil.size() > 1 && teil.front() == '0') || index >= hier->size())
                return nullptr;
            hier = &(*hier)[index];
        } else {
            return nullptr;
        }
        // Tested after the step, so a pointer ending in "/" still looks up a member with an empty
        // name.
        if (ende == zeiger.size()) return hier;
        pos = ende + 1;
    }
}

std::optional<nlohmann::json> quelle_abbilden(const nlohmann::json& element, const Quellen& q) {
    // An empty pointer takes the element itself as text, which suits a list of plain strings.
    const auto* text = json_zeiger_finden(element, q.text);
    if (!text || !text->is_string() || text->get_ref<const std::string&>().empty())
        return std::nullopt;
    const auto kopie = [&](const std::string& zeiger) -> nlohmann::json {
        // An unset pointer has to give null here; json_zeiger_finden would return the whole
        // element for it.
        if (zeiger.empty()) return nullptr;
        const auto* w = json_zeiger_finden(element, zeiger);
        return w ? *w : nlohmann::json(nullptr);
    };
    return nlohmann::json{{"aktualisiert", kopie(q.aktualisiert)},
                          {"kennung", kopie(q.kennung)},
                          {"stelle", kopie(q.stelle)},
                          {"text", *text},
                          {"titel", kopie(q.titel)},
                          {"url", kopie(q.url)}};
}

std::vector<nlohmann::json> quellen_auslesen(const nlohmann::json& inhalt,
                                             const std::optional<Quellen>& quellen) {
    std::vector<nlohmann::json> aus;
    if (!quellen) return aus;
    // An empty list pointer means that the answer itself has to be the array.
    const auto* liste = json_zeiger_finden(inhalt, quellen->liste);
    if (!liste || !liste->is_array()) return aus;
    const std::size_t n = std::min(liste->size(), kMaxQuellen);
    for (std::size_t i = 0; i < n; ++i)
        if (auto q = quelle_abbilden((*liste)[i], *quellen)) aus.push_back(std::move(*q));
    return aus;
}

}  // namespace kelvo::app
