/*
 * Checks, stores and reads the domain exceptions. Saving first normalises the entries into a
 * sorted map, so a refused entry or a duplicate ends the call before a connection is opened. One
 * transaction then deletes the old rows, inserts the new ones and reads them back. The input
 * checks refuse with German texts of their own, while failed statements go through
 * `linkschutz_db_fehler`.
 */
#include "app/linkschutz/ausnahmen.hpp"

#include <map>

#include "core/url.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::app {

namespace {

constexpr std::string_view kNurDomain =
    "Bitte nur eine Domain wie beispiel.de eingeben, ohne Webadresse, Pfad oder Platzhalter.";
constexpr std::string_view kDomainUngueltig = "Die Domain ist ungültig.";
constexpr std::string_view kNichtVollstaendig =
    "Bitte eine vollständige Domain wie beispiel.de eingeben; IP-Adressen sind keine Domains.";
// The 200 in this text repeats `kAusnahmenHoechstzahl`; the two have to change together.
constexpr std::string_view kZuViele =
    "Es können höchstens 200 Domain-Ausnahmen gespeichert werden.";
constexpr std::string_view kDoppelt = "Diese Domain steht bereits in der Ausnahmeliste.";

std::unexpected<std::string> abgelehnt(std::string_view text) {
    return std::unexpected(std::string(text));
}

bool ist_ip_adresse(std::string_view host) {
    if (host.starts_with('[')) return true;
    // The parser writes every IPv4 form as four decimal parts.
    std::size_t punkte = 0;
    for (const char c : host) {
        if (c == '.')
            ++punkte;
        else if (c < '0' || c > '9')
            return false;
    }
    return punkte == 3;
}

// Stricter than the URL parser, which lets `a_b.de` through. 63 bytes is the DNS limit for one
// label.
bool label_gut(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (const char c : label) {
        const bool gut =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!gut) return false;
    }
    return true;
}

}  // namespace

std::expected<std::string, std::string> domain_normalisieren(std::string_view text) {
    std::string_view d = core::utf8::trimmen(text);
    while (d.ends_with('.')) d.remove_suffix(1);
    // Bounds the raw input in bytes before any parsing; the limit of 253 further down applies to
    // the ASCII form, which can be longer than what was typed.
    if (d.empty() || d.size() > 1000) return abgelehnt(kNurDomain);
    for (std::size_t pos = 0; pos < d.size();) {
        const char32_t c = core::utf8::naechstes(d, pos);
        // The search is limited to ASCII because the cast to `char` drops the upper bits: U+012F
        // would otherwise turn into 0x2F and be refused as a slash.
        if (platform::ist_leerraum(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F) ||
            (c < 0x80 &&
             std::string_view(":/\\@?#%*[]").find(static_cast<char>(c)) != std::string_view::npos))
            return abgelehnt(kNurDomain);
    }
    // The parser supplies the IDNA conversion. With the URL delimiters refused above, the text
    // cannot spill into a port, path or user part: `beispiel.de/pfad` would otherwise pass as
    // `beispiel.de`.
    const auto url = core::Url::lesen("https://" + std::string(d) + "/");
    if (!url || url->host().empty()) return abgelehnt(kDomainUngueltig);
    const std::string host = platform::klein_ascii(url->host());
    if (host.size() > 253 || host.find('.') == std::string::npos || ist_ip_adresse(host))
        return abgelehnt(kNichtVollstaendig);
    // Cuts the host at each dot and checks the last label before leaving. `a..de` gives `a`, then
    // an empty label, which is refused.
    for (std::size_t anfang = 0;;) {
        const auto punkt = host.find('.', anfang);
        const auto label = std::string_view(host).substr(
            anfang, punkt == std::string::npos ? std::string::npos : punkt - anfang);
        if (!label_gut(label)) return abgelehnt(kNichtVollstaendig);
        if (punkt == std::string::npos) break;
        anfang = punkt + 1;
    }
    return host;
}

// Takes an open connection so that a save can read its own rows before it commits.
std::expected<std::vector<DomainException>, std::string> domain_ausnahmen_lesen(
    store::Verbindung& db) {
    auto a =
        db.vorbereiten("SELECT domain, include_subdomains FROM domain_exceptions ORDER BY domain");
    if (!a) return std::unexpected(linkschutz_db_fehler(a.error()));
    auto liste =
        a->alle([](const store::Zeile& z) -> std::expected<DomainException, store::StoreError> {
            auto domain = z.text(0);
            if (!domain) return std::unexpected(domain.error());
            auto mit = z.flag(1);
            if (!mit) return std::unexpected(mit.error());
            return DomainException{std::move(*domain), *mit};
        });
    if (!liste) return std::unexpected(linkschutz_db_fehler(liste.error()));
    return std::move(*liste);
}

std::expected<std::vector<DomainException>, std::string> domain_ausnahmen_laden(
    const Linkschutz& linkschutz) {
    auto db = linkschutz_db_oeffnen(linkschutz);
    if (!db) return std::unexpected(std::move(db.error()));
    return domain_ausnahmen_lesen(*db);
}

std::expected<std::vector<DomainException>, std::string> domain_ausnahmen_speichern(
    const Linkschutz& linkschutz, const std::vector<DomainException>& liste) {
    // Counts the entries as handed in, before duplicates are looked for, so 201 entries fail here
    // even if some are equal.
    if (liste.size() > kAusnahmenHoechstzahl) return abgelehnt(kZuViele);
    std::map<std::string, bool> neu;
    for (const auto& eintrag : liste) {
        auto domain = domain_normalisieren(eintrag.domain);
        if (!domain) return std::unexpected(std::move(domain.error()));
        // Compares normalised names and ignores the flag: `beispiel.de` with subdomains and
        // `BEISPIEL.de.` without them are the same key.
        if (!neu.emplace(std::move(*domain), eintrag.include_subdomains).second)
            return abgelehnt(kDoppelt);
    }
    auto db = linkschutz_db_oeffnen(linkschutz);
    if (!db) return std::unexpected(std::move(db.error()));
    // Takes the write lock at the start, so waiting for another writer happens here and not
    // halfway through the replacement.
    auto t = store::Transaktion::beginnen(*db, store::Transaktion::Art::Immediate);
    if (!t) return std::unexpected(linkschutz_db_fehler(t.error()));
    if (auto r = db->ausfuehren("DELETE FROM domain_exceptions"); !r)
        return std::unexpected(linkschutz_db_fehler(r.error()));
    for (const auto& [domain, mit] : neu) {
        if (auto r = db->ausfuehren("INSERT INTO domain_exceptions VALUES(?1, ?2)", domain,
                                    std::int64_t{mit ? 1 : 0});
            !r)
            return std::unexpected(linkschutz_db_fehler(r.error()));
    }
    // Read on the same connection inside the transaction, so the answer holds the new rows and no
    // other writer's. A failed read returns before the commit, and the replacement does not take
    // effect.
    auto gespeichert = domain_ausnahmen_lesen(*db);
    if (!gespeichert) return gespeichert;
    if (auto r = t->commit(); !r) return std::unexpected(linkschutz_db_fehler(r.error()));
    return gespeichert;
}

}  // namespace kelvo::app
