/*
 * Turns a configured tool and its arguments into an HTTP request, sends it and reduces the reply
 * to a JSON value or a German message for the user. zugangsschluessel_setzen judges the URL held
 * in the request, so the result of anfrage_url_bauen has to be stored there first.
 * anbindung_json_senden joins the two halves of an exchange: anbindung_senden settles reachability
 * and status while a Jsonrumpf collects the body, then anbindung_antwort_lesen parses it. The
 * functions share no state, so the key given for redaction has to be the one that was sent.
 */
#include "app/anbindungen/transport.hpp"

#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/pruefung.hpp"
#include "core/json.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"

namespace kelvo::app {

namespace {

std::unexpected<std::string> fehler(std::string_view text) {
    return std::unexpected(std::string(text));
}

std::string in_zeichen(const Verbindung& v) { return "„" + v.name + "“"; }

// 401 and 403 get their own advice because the user can act on them: the first points to the key
// settings in Kelvo, the second to the permissions in the target system. Other codes are only
// named, for example 500 as "HTTP 500".
std::string statustext(long status) {
    if (status == 401)
        return "Die Anmeldung wurde abgelehnt (HTTP 401). Bitte unter Einstellungen → Anbindungen "
               "den Zugangsschlüssel und das Anmeldeverfahren prüfen und die Verbindung speichern.";
    if (status == 403)
        return "Der Zugriff wurde verweigert (HTTP 403). Bitte die Berechtigungen des Zugangs im "
               "Zielsystem prüfen.";
    return "Das System antwortet mit HTTP " + std::to_string(status) + ".";
}

// Walks the value recursively and consumes it: strings are edited in place, and the result is
// moved out, so the caller may use only the returned value. Numbers, booleans and null pass
// through unchanged. The key must not be empty; zugangsschluessel_schwaerzen checks that.
nlohmann::json schwaerzen(nlohmann::json& wert, std::string_view schluessel) {
    if (wert.is_string()) {
        platform::alle_ersetzen(wert.get_ref<std::string&>(), schluessel,
                                "[Zugangsschlüssel entfernt]");
    } else if (wert.is_array()) {
        for (auto& e : wert) e = schwaerzen(e, schluessel);
    } else if (wert.is_object()) {
        // Members come in ascending order, so a name that collides with an earlier one after
        // the replacement replaces it: the one whose name sorted last remains.
        auto neu = nlohmann::json::object();
        for (auto it = wert.begin(); it != wert.end(); ++it) {
            // A member name cannot be changed inside its object, so the members move into a new
            // one under their cleaned names.
            std::string name = it.key();
            platform::alle_ersetzen(name, schluessel, "[entfernt]");
            neu[name] = schwaerzen(*it, schluessel);
        }
        return neu;
    }
    return std::move(wert);
}

bool ist_unreserviert(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Appends one byte as "%" and two upper-case hex digits. The byte has to be unsigned, because a
// negative char would index outside the table. "ü" is the UTF-8 bytes C3 BC and becomes "%C3%BC"
// in two calls.
void prozent(std::string& aus, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    aus += '%';
    aus += hex[c >> 4];
    aus += hex[c & 0xF];
}

}  // namespace

std::expected<platform::HttpKlient, std::string> anbindung_http_client_bauen(
    const Transportgrenzen& grenzen) {
    platform::HttpOptionen o;
    o.verbindungs_zeitlimit = grenzen.verbindung;
    o.gesamt_zeitlimit = grenzen.gesamt;
    // A redirect thus stays a 3xx status, which anbindung_senden reports as an error. Following it
    // would take the request to an address that the URL checks here have not seen.
    o.weiterleitungen_folgen = false;
    // Our readers stop at 2 MiB themselves; the client's own limit only bounds a runaway.
    o.max_antwort_bytes = 2 * kMaxAntwortbytes;
    o.komprimierung_anbieten = false;
    auto k = platform::HttpKlient::neu(std::move(o));
    if (!k) return fehler("Die Verbindung konnte nicht vorbereitet werden.");
    return std::move(*k);
}

std::expected<Uebertragung, std::string> anbindung_senden(const platform::HttpKlient& klient,
                                                          const platform::HttpAnfrage& anfrage,
                                                          const Verbindung& verbindung,
                                                          bool schreibend,
                                                          const Rumpfleser& leser) {
    // Empty for a reading request. For a writing one it is added to both failures below, since a
    // lost answer or an error status does not prove that the target system changed nothing.
    const std::string_view note = schreibend ? kSchreibausgangOffen : std::string_view();
    std::optional<platform::HttpKopf> kopf;
    platform::HttpStrom strom;
    strom.kopf = [&](const platform::HttpKopf& k) { kopf = k; };
    strom.teil = [&](std::string_view teil) {
        // Checked for each part, so the reader sees only bodies of 2xx answers. Returning false
        // ends the transfer of an error body, whose text could contain the key.
        if (!kopf || kopf->status < 200 || kopf->status > 299) return false;
        return leser(*kopf, teil);
    };
    auto r = klient.senden_strom(anfrage, strom);
    // The missing head, not a failed r, marks a system that did not answer. If the head came and
    // the body then broke off, the status is still judged below.
    if (!kopf)
        return std::unexpected(in_zeichen(verbindung) +
                               " ist nicht erreichbar oder hat nicht rechtzeitig geantwortet." +
                               std::string(note));
    if (kopf->status < 200 || kopf->status > 299)
        return std::unexpected(in_zeichen(verbindung) + ": " + statustext(kopf->status) +
                               std::string(note));
    // A failure after a 2xx head is passed on as abgebrochen instead of an error, so that the
    // caller can decide with what its reader has already collected.
    return Uebertragung{std::move(*kopf), !r};
}

bool Jsonrumpf::teil(std::string_view daten) {
    // The check comes before the append, so body never grows past the limit. Exactly 2,097,152
    // bytes are still accepted; one more sets zu_gross, and the part that crossed the limit is
    // dropped whole.
    if (body.size() + daten.size() > kMaxAntwortbytes) {
        zu_gross = true;
        return false;
    }
    body.append(daten);
    return true;
}

// The order of the checks matters. Size comes first, so that an answer stopped at the limit gets
// that message even if the transfer also counts as broken off. The break comes before the empty
// body, since a connection lost before the first byte must not be read as success.
std::expected<nlohmann::json, std::string> anbindung_antwort_lesen(
    const Jsonrumpf& rumpf, bool abgebrochen, const std::optional<std::string>& schluessel) {
    const std::string_view body = rumpf.body;
    if (rumpf.zu_gross)
        return fehler("Die Systemantwort überschreitet 2 MiB; bitte die Abfrage eingrenzen.");
    if (abgebrochen)
        return fehler("Die Antwort wurde unterbrochen; einen Schreibausgang bitte prüfen.");
    // Covers answers such as 204, where a 2xx status without content is the whole result.
    if (body.empty()) return nlohmann::json{{"erfolgreich", true}};
    constexpr std::string_view kKeinJson =
        "Das System hat keine gültige JSON-Antwort geliefert. Schreibausgang gegebenenfalls "
        "prüfen.";
    if (!platform::utf8_gueltig(body)) return fehler(kKeinJson);
    auto wert = core::json::parse(body);
    if (!wert) return fehler(kKeinJson);
    return zugangsschluessel_schwaerzen(std::move(*wert), schluessel);
}

std::expected<nlohmann::json, std::string> anbindung_json_senden(
    const platform::HttpKlient& klient, const platform::HttpAnfrage& anfrage,
    const Verbindung& verbindung, bool schreibend, const std::optional<std::string>& schluessel) {
    Jsonrumpf rumpf;
    auto u = anbindung_senden(
        klient, anfrage, verbindung, schreibend,
        [&](const platform::HttpKopf&, std::string_view teil) { return rumpf.teil(teil); });
    if (!u) return std::unexpected(std::move(u.error()));
    return anbindung_antwort_lesen(rumpf, u->abgebrochen, schluessel);
}

// Works byte by byte, so a slash within the segment becomes "%2F" and cannot open a new one: "a
// b/c" gives "a%20b%2Fc".
std::string pfadteil_kodieren(std::string_view teil) {
    std::string aus;
    for (const char ch : teil) {
        const auto c = static_cast<unsigned char>(ch);
        if (ist_unreserviert(c))
            aus += ch;
        else
            prozent(aus, c);
    }
    return aus;
}

// Differs from pfadteil_kodieren in three characters: a space becomes "+", "*" stays and "~"
// becomes "%7E". The two are therefore not interchangeable.
std::string formular_kodieren(std::string_view text) {
    std::string aus;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ')
            aus += '+';
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '*' || c == '-' || c == '.' || c == '_')
            aus += ch;
        else
            prozent(aus, c);
    }
    return aus;
}

// Appends the tool's path to the checked base address. Base path "/api/", tool path "/kunden/{id}"
// and id "a b" give "/api/kunden/a%20b". Nothing is sent here; a missing path argument fails, a
// missing query argument is left out.
std::expected<std::string, std::string> anfrage_url_bauen(const Verbindung& verbindung,
                                                          const Werkzeug& werkzeug,
                                                          const nlohmann::json& argumente) {
    auto basis = basisadresse_pruefen(verbindung);
    if (!basis) return std::unexpected(std::move(basis.error()));
    std::string url = basis->schema() + "://" + basis->host();
    if (basis->port()) url += ":" + std::to_string(*basis->port());
    std::string_view pfad = basis->pfad();
    if (pfad.ends_with('/')) pfad.remove_suffix(1);
    url += pfad;
    std::string_view rest = werkzeug.pfad;
    while (!rest.empty()) {
        const auto ende = std::min(rest.find('/'), rest.size());
        std::string teil(rest.substr(0, ende));
        // The minimum keeps the last segment, which has no slash after it, from removing more than
        // is left.
        rest.remove_prefix(std::min(ende + 1, rest.size()));
        // Leading, doubled and trailing slashes in the tool's path vanish here.
        if (teil.empty()) continue;
        // A placeholder has to fill the whole segment; "k{id}" is literal text and its braces get
        // encoded.
        if (teil.size() >= 2 && teil.front() == '{' && teil.back() == '}') {
            const auto name = teil.substr(1, teil.size() - 2);
            const auto it = argumente.is_object() ? argumente.find(name) : argumente.end();
            if (!argumente.is_object() || it == argumente.end() || !it->is_string())
                return fehler("Ein benötigtes Pfadargument fehlt oder ist kein Text.");
            teil = it->get<std::string>();
        }
        // Tested after the substitution, so it covers fixed segments and arguments alike. Encoding
        // would not help, as it leaves dots unchanged.
        if (teil == "." || teil == "..")
            return fehler("Pfadargumente dürfen keine Verzeichniswechsel enthalten.");
        url += '/';
        url += pfadteil_kodieren(teil);
    }
    std::string query;
    for (const auto& [name, argument] : werkzeug.parameter) {
        const auto it = argumente.is_object() ? argumente.find(argument) : argumente.end();
        // Missing and null arguments drop the parameter, while false, 0 and an empty text are
        // sent.
        if (!argumente.is_object() || it == argumente.end() || it->is_null()) continue;
        std::string wert;
        if (it->is_string())
            wert = it->get<std::string>();
        else if (it->is_boolean() || it->is_number())
            wert = core::json::dump(*it);
        else
            return fehler("Abfrageparameter müssen Text, Zahlen oder Wahrheitswerte sein.");
        query += query.empty() ? "" : "&";
        query += formular_kodieren(name) + "=" + formular_kodieren(wert);
    }
    if (!query.empty()) url += "?" + query;
    return url;
}

std::expected<void, std::string> zugangsschluessel_setzen(
    const Verbindung& verbindung, platform::HttpAnfrage& anfrage,
    const std::optional<std::string>& schluessel) {
    // Without a header name the connection uses no key, so a key that was passed in is ignored and
    // the call succeeds.
    if (verbindung.schluesselHeader.empty()) return {};
    if (!schluessel || schluessel->empty())
        return std::unexpected("Für „" + verbindung.name +
                               "“ fehlt der Zugangsschlüssel. Bitte unter Einstellungen → "
                               "Anbindungen hinterlegen und die Verbindung speichern.");
    if (auto r = schluessel_adresse_pruefen(verbindung, *schluessel); !r) return r;
    std::string wert = verbindung.bearer ? "Bearer " + *schluessel : *schluessel;
    // Control characters other than tab are refused; a line break in the value could otherwise end
    // the header and start another.
    for (const char ch : wert) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != 0x09) || c == 0x7F)
            return fehler("Der Verbindungsschlüssel ist kein gültiger Headerwert.");
    }
    // With httpErlaubt the address may be plain http to any host; the key must not travel
    // there in clear.
    if (!platform::url_schuetzt_zugangsdaten(anfrage.url))
        return std::unexpected(
            "Der Schlüssel wird nur über HTTPS oder an diesen Rechner gesendet "
            "(Verbindung „" +
            verbindung.name + "“).");
    // Reached only after every check has passed, so a failure leaves the request unchanged.
    anfrage.kopfzeilen.emplace_back(verbindung.schluesselHeader, std::move(wert));
    return {};
}

nlohmann::json zugangsschluessel_schwaerzen(nlohmann::json wert,
                                            const std::optional<std::string>& schluessel) {
    // An empty search text names nothing that could be removed, so the value goes back as it came.
    if (!schluessel || schluessel->empty()) return wert;
    return schwaerzen(wert, *schluessel);
}

}  // namespace kelvo::app
