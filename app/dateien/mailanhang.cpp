/*
 * Leads from a tool call's JSON arguments to a stored mail's attachment and its bytes.
 * `mailanhang_laden` checks the arguments and finds the listed attachment in the store; its result
 * is what `anhang_bytes_laden` needs for the shared download. Failures come back as texts for the
 * caller. The remaining functions judge names by their ending and word sizes.
 */
#include "app/dateien/mailanhang.hpp"

#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "core/utf8.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::app {

namespace {

// Folds only `name`, so `endung` must be given in lower case: "BERICHT.TXT" matches ".txt", but
// nothing would match ".TXT". Bytes outside A to Z are compared as they are.
bool endet_auf(std::string_view name, std::string_view endung) {
    if (name.size() < endung.size()) return false;
    const auto schluss = name.substr(name.size() - endung.size());
    for (std::size_t i = 0; i < endung.size(); ++i) {
        char c = schluss[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != endung[i]) return false;
    }
    return true;
}

template <std::size_t N>
bool endet_auf_einem(std::string_view name, const std::array<std::string_view, N>& endungen) {
    for (auto e : endungen) {
        if (endet_auf(name, e)) return true;
    }
    return false;
}

// The attachment a call names.
struct Anhangwahl {
    std::string kennung;
    std::string anhang;
    // A blank account counts as none, which selects the main account.
    std::optional<std::string> konto;
    static constexpr auto json_fields() {
        namespace j = core::json;
        using A = Anhangwahl;
        return j::record(
                   "Anhangwahl",
                   j::field("kennung", &A::kennung, j::trimmed, textgrenze, begrenzter_pflichttext),
                   j::field("anhang", &A::anhang, j::trimmed, textgrenze, begrenzter_pflichttext),
                   j::field("konto", &A::konto, j::trimmed, j::empty_is_none))
            .lenient();
    }
};

}  // namespace

std::expected<Anhangbezug, std::string> mailanhang_laden(Betrieb& b,
                                                         const nlohmann::json& argumente) {
    auto wahl = core::json::from_value<Anhangwahl>(argumente);
    if (!wahl) return std::unexpected(wahl.error().text());
    // References into `wahl`: the lookup reads them, and they are moved out only in the final
    // return.
    auto& kennung = wahl->kennung;
    auto& anhang = wahl->anhang;
    auto& konto = wahl->konto;
    // The mail is returned by value, so everything after this works without the reader.
    auto gefunden = im_leser(b, [&](store::Store& s) -> AppResult<store::GespeicherteMail> {
        std::string account;
        if (konto) {
            account = *konto;
        } else {
            auto haupt = hauptkonto_oder_leer(s);
            if (!haupt) return std::unexpected(std::move(haupt.error()));
            account = std::move(*haupt);
        }
        // Two layers: the outer result is a failure of the store, the inner empty value a message
        // that is not there.
        auto mail = store::store_get_message(s, account, kennung);
        if (!mail) return std::unexpected(AppError::store(std::move(mail.error())));
        if (!*mail)
            return std::unexpected(AppError::ungueltig("Die Nachricht liegt hier nicht vor."));
        return std::move(**mail);
    });
    if (!gefunden) return std::unexpected(gefunden.error().text());
    // A mail stored before its attachments were listed.
    if (gefunden->has_attachments && gefunden->anhaenge.empty())
        return std::unexpected(
            "Die Anhangliste dieser älteren Nachricht fehlt noch. Bitte die Nachricht zuerst in "
            "Fenra Kelvo öffnen.");
    // Points into `gefunden`, so the entry is copied into the result before the mail goes away.
    const auto* eintrag = anhang_nach_kennung_suchen(gefunden->anhaenge, anhang);
    if (eintrag == nullptr)
        return std::unexpected("Dieser Anhang gehört nicht zur angegebenen Nachricht.");
    return Anhangbezug{std::move(konto), std::move(kennung), std::move(anhang), *eintrag};
}

// The result points into `anhaenge` and is valid only while that vector lives unchanged; null when
// no id matches.
const core::Attachment* anhang_nach_kennung_suchen(const std::vector<core::Attachment>& anhaenge,
                                                   std::string_view id) {
    for (const auto& a : anhaenge) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

std::expected<Anhangsdaten, std::string> anhang_bytes_laden(Betrieb& b, const Anhangbezug& bezug) {
    // An absent account is passed as empty text, which the download resolves to the register's
    // main account.
    auto daten =
        anhang_herunterladen(*b.anhaenge, bezug.konto.value_or(""), bezug.kennung, bezug.anhang);
    if (!daten) return std::unexpected(appfehler_text(daten.error()));
    // Moves the shared pointer; the bytes themselves are not copied.
    return std::move(*daten);
}

bool ist_textanhang(std::string_view name) {
    static constexpr std::array<std::string_view, 6> endungen{".txt", ".csv", ".json",
                                                              ".xml", ".md",  ".log"};
    return endet_auf_einem(name, endungen);
}

bool ist_officeanhang(std::string_view name) {
    static constexpr std::array<std::string_view, 2> endungen{".docx", ".xlsx"};
    return endet_auf_einem(name, endungen);
}

// The unit is chosen before rounding, so 1,048,575 still reads "1024 KB". A tie goes to the even
// number: 1,536 bytes are 1.5 and give "2 KB", 2,560 bytes are 2.5 and give "2 KB" as well.
std::string dateigroesse_text(std::uint64_t n) {
    if (n < 1024) return fmt::format("{} Bytes", n);
    // fmt rounds a double's exact binary value to nearest, ties to even.
    if (n < 1'048'576)
        return fmt::format("{:.0f} KB ({} Bytes)", static_cast<double>(n) / 1024.0, n);
    auto t = fmt::format("{:.1f} MB ({} Bytes)", static_cast<double>(n) / 1'048'576.0, n);
    // The decimal point is the only dot in the text, because the byte count is written without
    // grouping; it becomes the German comma.
    for (auto& c : t) {
        if (c == '.') c = ',';
    }
    return t;
}

void herkunftsmarke_setzen(const std::filesystem::path& /*pfad*/) {}

}  // namespace kelvo::app
