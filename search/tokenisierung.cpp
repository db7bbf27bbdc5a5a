#include "search/tokenisierung.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <xapian.h>

#include <array>
#include <vector>

namespace kelvo::search {

namespace {

constexpr std::size_t grenze(Tokenisierer art) { return art == Tokenisierer::kp_raw ? 60 : 40; }

bool ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string_view tokenisierer_name(Tokenisierer t) {
    switch (t) {
        case Tokenisierer::kp_de:
            return "kp_de";
        case Tokenisierer::kp_en:
            return "kp_en";
        case Tokenisierer::kp_raw:
            break;
    }
    return "kp_raw";
}

bool ist_alphanumerisch(char32_t c) {
    if (c < 0x80) return ascii_alnum(static_cast<unsigned char>(c));
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    const auto typ = u_charType(cp);
    return typ == U_DECIMAL_DIGIT_NUMBER || typ == U_LETTER_NUMBER || typ == U_OTHER_NUMBER;
}

std::string klein_unicode(std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) {
        std::string aus(text);
        for (char& c : aus) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return aus;
    }
    // UTF-8 → UTF-16 → lower case (root locale) → UTF-8. Lower-casing may
    // lengthen a text (İ becomes i̇), so the buffer grows on demand.
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> utf16(text.size() + 1);
    int32_t laenge16 = 0;
    u_strFromUTF8Lenient(utf16.data(), static_cast<int32_t>(utf16.size()), &laenge16, text.data(),
                         static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return std::string(text);

    std::vector<UChar> klein(static_cast<std::size_t>(laenge16) * 2 + 4);
    status = U_ZERO_ERROR;
    int32_t laenge_klein = u_strToLower(klein.data(), static_cast<int32_t>(klein.size()),
                                        utf16.data(), laenge16, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        klein.resize(static_cast<std::size_t>(laenge_klein) + 1);
        status = U_ZERO_ERROR;
        laenge_klein = u_strToLower(klein.data(), static_cast<int32_t>(klein.size()), utf16.data(),
                                    laenge16, "", &status);
    }
    if (U_FAILURE(status)) return std::string(text);

    std::string aus(static_cast<std::size_t>(laenge_klein) * 3 + 1, '\0');
    int32_t laenge8 = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(aus.data(), static_cast<int32_t>(aus.size()), &laenge8, klein.data(), laenge_klein,
                &status);
    if (U_FAILURE(status)) return std::string(text);
    aus.resize(static_cast<std::size_t>(laenge8));
    return aus;
}

struct Tokenisierung::Innen {
    Tokenisierer art;
    Xapian::Stem stemmer;
};

Tokenisierung::Tokenisierung(Tokenisierer art) : innen_(std::make_unique<Innen>()) {
    innen_->art = art;
    if (art == Tokenisierer::kp_de) innen_->stemmer = Xapian::Stem("german");
    if (art == Tokenisierer::kp_en) innen_->stemmer = Xapian::Stem("english");
}

Tokenisierung::~Tokenisierung() = default;
Tokenisierung::Tokenisierung(Tokenisierung&&) noexcept = default;
Tokenisierung& Tokenisierung::operator=(Tokenisierung&&) noexcept = default;

void Tokenisierung::zerlegen(std::string_view text,
                             const std::function<void(std::string_view, std::uint32_t)>& token) {
    const std::size_t max_bytes = grenze(innen_->art);
    const bool stemmen = innen_->art != Tokenisierer::kp_raw;
    const auto* daten = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto laenge = static_cast<int32_t>(text.size());
    // Decodes the character at `i` and moves past it; ill-formed bytes separate.
    const auto alnum_bei = [&](int32_t& i) {
        UChar32 c = daten[i];
        if (c < 0x80) {
            ++i;
        } else {
            U8_NEXT(daten, i, laenge, c);
        }
        return c >= 0 && ist_alphanumerisch(static_cast<char32_t>(c));
    };

    std::uint32_t position = 0;
    int32_t i = 0;
    while (i < laenge) {
        const int32_t anfang = i;
        if (!alnum_bei(i)) continue;
        int32_t ende = i;
        while (ende < laenge) {
            int32_t j = ende;
            if (!alnum_bei(j)) break;
            ende = j;
        }
        i = ende;

        ++position;
        const auto bytes = static_cast<std::size_t>(ende - anfang);
        if (bytes >= max_bytes) continue;
        std::string wort = klein_unicode(text.substr(static_cast<std::size_t>(anfang), bytes));
        if (stemmen) wort = innen_->stemmer(wort);
        if (!wort.empty()) token(wort, position);
    }
}

}  // namespace kelvo::search
