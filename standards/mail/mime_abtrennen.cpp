/*
 * Splits a multipart message by byte offsets rather than rebuilding it, so the kept parts stay
 * byte for byte as received. GMime says which top-level parts are attachments and decodes them,
 * while a separate line scan of the raw bytes finds where each part begins. The two views are
 * joined by part index alone, so the message comes back whole unless their part counts agree.
 */
#include "standards/mail/mime.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "standards/mail/mime_teile.hpp"

namespace kelvo::mail {

using namespace mimeteile;

core::BackendResult<AbgetrennteNachricht> anhaenge_abtrennen(std::string_view roh,
                                                             std::size_t grenze,
                                                             std::size_t immer_ab) {
    auto m = parsen(roh);
    if (!m) return std::unexpected(core::BackendError::protocol("MIME unlesbar."));
    AbgetrennteNachricht aus;
    GMimeObject* wurzel = g_mime_message_get_mime_part(m.get());
    const char* grenzwort = wurzel && GMIME_IS_MULTIPART(wurzel)
                                ? g_mime_multipart_get_boundary(GMIME_MULTIPART(wurzel))
                                : nullptr;
    if (grenzwort == nullptr || *grenzwort == '\0') {
        aus.rest = std::string(roh);
        return aus;
    }
    auto* mehrteilig = GMIME_MULTIPART(wurzel);
    // The delimiter lines of the top boundary, after the message's header block;
    // a part runs from its delimiter line to the next (RFC 2046: the line break
    // before a delimiter belongs to it, so cutting there leaves the rest whole).
    const std::string trenner = "--" + std::string(grenzwort);
    // Offsets into `roh`, one per opening delimiter line; entry i must belong to GMime's part i.
    std::vector<std::size_t> anfaenge;
    std::size_t schluss = std::string_view::npos;
    std::size_t pos = 0;
    bool im_kopf = true;
    while (pos < roh.size()) {
        std::size_t ende = roh.find('\n', pos);
        ende = ende == std::string_view::npos ? roh.size() : ende + 1;
        std::string_view z = roh.substr(pos, ende - pos);
        // Only the view is trimmed, for comparing; `pos` and `ende` still span the full line, so a
        // cut takes its padding and line break along.
        while (!z.empty() &&
               (z.back() == '\n' || z.back() == '\r' || z.back() == ' ' || z.back() == '\t'))
            z.remove_suffix(1);
        if (im_kopf) {
            im_kopf = !z.empty();
        } else if (z == trenner) {
            anfaenge.push_back(pos);
        } else if (z.size() == trenner.size() + 2 && z.starts_with(trenner) && z.ends_with("--")) {
            schluss = pos;
            // Lines after the closing delimiter are epilogue and must not count as parts.
            break;
        }
        pos = ende;
    }
    const auto anzahl = static_cast<std::size_t>(g_mime_multipart_get_count(mehrteilig));
    // A missing closing delimiter or a differing count would pair offsets with the wrong parts.
    if (schluss == std::string_view::npos || anfaenge.size() != anzahl) {
        aus.rest = std::string(roh);
        return aus;
    }
    // The sentinel gives the last part an end, and `front()` below a value even with no parts.
    anfaenge.push_back(schluss);

    struct Kandidat {
        std::size_t teil;
        std::size_t laenge;  // of its bytes in the message
        std::string inhalt;
    };
    std::vector<Kandidat> kandidaten;
    for (std::size_t i = 0; i < anzahl; ++i) {
        GMimeObject* t = g_mime_multipart_get_part(mehrteilig, static_cast<int>(i));
        GMimeContentDisposition* d = g_mime_object_get_content_disposition(t);
        // Nested multiparts and embedded messages are no GMimePart, so they stay in the rest with
        // whatever they hold.
        if (!GMIME_IS_PART(t) || d == nullptr || !g_mime_content_disposition_is_attachment(d))
            continue;
        kandidaten.push_back({i, anfaenge[i + 1] - anfaenge[i], inhalt(GMIME_PART(t))});
    }
    std::ranges::stable_sort(kandidaten, std::greater{}, &Kandidat::laenge);
    std::vector<bool> weg(anzahl, false);
    std::size_t groesse = roh.size();
    std::size_t uebrig = anzahl;
    // With `grenze` 500 and `immer_ab` 400, a 1000-byte message with attachments of 450, 200 and
    // 100 bytes (each under 400 decoded) loses the first two: 1000, 550, 350.
    for (const auto& k : kandidaten) {
        // A multipart needs one part left.
        if ((k.inhalt.size() < immer_ab && groesse <= grenze) || uebrig == 1) continue;
        weg[k.teil] = true;
        groesse -= k.laenge;
        --uebrig;
    }
    aus.rest.reserve(groesse);
    aus.rest.append(roh.substr(0, anfaenge.front()));
    for (std::size_t i = 0; i < anzahl; ++i)
        if (!weg[i]) aus.rest.append(roh.substr(anfaenge[i], anfaenge[i + 1] - anfaenge[i]));
    aus.rest.append(roh.substr(schluss));
    // Selection ran by size; this restores message order.
    std::ranges::sort(kandidaten, {}, &Kandidat::teil);
    for (auto& k : kandidaten) {
        if (!weg[k.teil]) continue;
        GMimeObject* t = g_mime_multipart_get_part(mehrteilig, static_cast<int>(k.teil));
        aus.anhaenge.push_back({anhangname(t), mime_typ(t), std::move(k.inhalt)});
    }
    return aus;
}

}  // namespace kelvo::mail
