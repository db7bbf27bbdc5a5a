/*
 * Derives local tool names from remote ones and carries known tools over when a list is discovered
 * again. `entdeckte_werkzeuge_zusammenfuehren` first treats all discovered tools as new: it
 * collects the names in use and has `werkzeugnamen_vergeben` reduce each remote name to its basic
 * form, with a hash added where that form is unusable or contested. Tools already known then get
 * their present name back. Newly assigned names have at most 64 characters out of a-z, 0-9 and
 * underscore. The functions share no state and work on their arguments alone.
 */
#include "app/anbindungen/namen.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "core/json.hpp"
#include "core/sha256.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

std::string qualifizierter_werkzeugname(std::string_view verbindung, std::string_view werkzeug) {
    std::string n = "anbindung.";
    n += verbindung;
    n += '.';
    n += werkzeug;
    return n;
}

// "Get-Issue (v2)" becomes "get_issue_v2": runs of other characters shrink to one underscore, and
// those at the ends are cut off. The result is empty if the name has no ASCII letter or digit.
std::string werkzeugname_grundform(std::string_view remote_name) {
    std::string aus;
    std::size_t i = 0;
    while (i < remote_name.size()) {
        const auto c = static_cast<unsigned char>(remote_name[i]);
        if (c < 0x80) {
            ++i;
            if (c >= 'A' && c <= 'Z')
                aus += static_cast<char>(c - 'A' + 'a');
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                aus += static_cast<char>(c);
            else if (aus.empty() || aus.back() != '_')
                aus += '_';
            continue;
        }
        // Every character outside ASCII counts as one, an ill-formed byte as one of its own.
        (void)core::utf8::naechstes(remote_name, i);
        if (aus.empty() || aus.back() != '_') aus += '_';
    }
    const auto anfang = aus.find_first_not_of('_');
    if (anfang == std::string::npos) return {};
    const auto ende = aus.find_last_not_of('_');
    return aus.substr(anfang, ende - anfang + 1);
}

std::string werkzeugname_mit_hash(std::string_view grundform, std::string_view hash_eingabe) {
    // 51 characters, the underscore and 12 hash digits add up to exactly the 64 allowed.
    std::string n = grundform.empty() ? std::string("tool") : std::string(grundform.substr(0, 51));
    n += '_';
    n += core::sha256_hex(hash_eingabe).substr(0, 12);
    return n;
}

std::vector<std::string> werkzeugnamen_vergeben(const std::vector<std::string>& remote,
                                                const std::unordered_set<std::string>& vergeben) {
    const std::size_t n = remote.size();
    std::vector<std::string> grund(n);
    std::unordered_map<std::string, std::size_t> zahl;
    for (std::size_t i = 0; i < n; ++i) ++zahl[grund[i] = werkzeugname_grundform(remote[i])];
    std::unordered_set<std::string> benutzt = vergeben;
    std::vector<std::string> namen(n);
    std::vector<std::size_t> zurueck;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& b = grund[i];
        // A plain form is given only if no other remote name shares it, so "a-b" and "a_b" both
        // get a hash, whichever comes first.
        if (!b.empty() && b.size() <= 64 && zahl[b] == 1 && !vergeben.contains(b)) {
            namen[i] = b;
            benutzt.insert(b);
        } else {
            zurueck.push_back(i);
        }
    }
    // Sorting makes collisions resolve the same way whatever order the server lists its tools in.
    std::stable_sort(zurueck.begin(), zurueck.end(),
                     [&](std::size_t a, std::size_t b) { return remote[a] < remote[b]; });
    for (const auto i : zurueck) {
        auto kandidat = werkzeugname_mit_hash(grund[i], remote[i]);
        // Two identical remote names give the same candidate; the second is hashed again with a
        // zero byte and a counter appended until the name is free.
        for (std::uint64_t k = 1; benutzt.contains(kandidat); ++k) {
            std::string eingabe = remote[i];
            eingabe += '\0';
            eingabe += std::to_string(k);
            kandidat = werkzeugname_mit_hash(grund[i], eingabe);
        }
        benutzt.insert(kandidat);
        namen[i] = std::move(kandidat);
    }
    return namen;
}

std::expected<std::vector<std::string>, std::string> mcp_werkzeugnamen_sammeln(
    const std::vector<nlohmann::json>& eintraege) {
    std::vector<std::string> namen;
    namen.reserve(eintraege.size());
    for (const auto& e : eintraege) {
        const auto it = e.is_object() ? e.find("name") : e.end();
        if (!e.is_object() || it == e.end() || !it->is_string())
            return std::unexpected(std::string("MCP-Werkzeug ohne Namen."));
        namen.push_back(it->get<std::string>());
    }
    return namen;
}

std::unordered_set<std::string> vergebene_namen(const std::vector<Werkzeug>& werkzeuge) {
    std::unordered_set<std::string> namen;
    for (const auto& w : werkzeuge) {
        namen.insert(w.kennung);
        // Former names stay taken so that no new tool receives one.
        namen.insert(w.legacyNames.begin(), w.legacyNames.end());
    }
    return namen;
}

std::vector<Werkzeug> entdeckte_werkzeuge_zusammenfuehren(const Verbindung& verbindung,
                                                          std::vector<Werkzeug> entdeckt) {
    const auto& vorhanden = verbindung.werkzeuge;
    std::vector<std::string> remote;
    remote.reserve(entdeckt.size());
    for (const auto& d : entdeckt) remote.push_back(d.remoteName);
    const auto namen = werkzeugnamen_vergeben(remote, vergebene_namen(vorhanden));
    for (std::size_t i = 0; i < entdeckt.size(); ++i) {
        auto& d = entdeckt[i];
        d.kennung = namen[i];
        const auto p = std::find_if(vorhanden.begin(), vorhanden.end(), [&](const Werkzeug& w) {
            return w.remoteName == d.remoteName;
        });
        if (p == vorhanden.end()) continue;
        // The name assigned above is dropped for a known tool: its own present name counted as
        // taken there.
        d.kennung = p->kennung;
        d.legacyNames = p->legacyNames;
        // A tool saved as reading also counts as changed when discovery now says it is not.
        // Changed tools keep their name and former names, but activation, effect, result path and
        // sources stay as discovered.
        const bool unveraendert = p->remoteStand == d.remoteStand &&
                                  core::json::gleich(p->schema, d.schema) &&
                                  (!p->remoteReadOnly || p->remoteReadOnly == d.remoteReadOnly) &&
                                  !(p->wirkung == Wirkung::lesen && d.remoteReadOnly == false);
        if (!unveraendert) continue;
        d.aktiv = p->aktiv;
        d.wirkung = p->wirkung;
        d.ergebnisPfad = p->ergebnisPfad;
        d.quellen = p->quellen;
    }
    return entdeckt;
}

}  // namespace kelvo::app
