/*
 * Maps case, classifies characters beyond ASCII and writes bytes as hexadecimal digits.
 * Lower-casing takes one of three ways: plain ASCII without ICU, a round trip through UTF-16 that
 * replaces ill-formed bytes, or ICU's direct UTF-8 mapping that keeps them. The functions share no
 * state.
 */
#include "core/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "platform/text.hpp"

namespace kelvo::core {

namespace {

bool ist_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string klein(std::string_view text, Ungueltige ungueltige) {
    // ASCII lower-cases the same in every form and locale, without ICU.
    if (ist_ascii(text)) return platform::klein_ascii(text);
    const icu::StringPiece stueck(text.data(), static_cast<int32_t>(text.size()));
    if (ungueltige == Ungueltige::ersetzen) {
        // The conversion to UTF-16 is what turns ill-formed parts into U+FFFD, before the case
        // mapping.
        auto u = icu::UnicodeString::fromUTF8(stueck);
        u.toLower(icu::Locale::getRoot());
        std::string aus;
        u.toUTF8String(aus);
        return aus;
    }
    std::string aus;
    // The text's length is only a first guess for the buffer; the result may grow beyond it.
    icu::StringByteSink<std::string> senke(&aus, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, stueck, senke, nullptr, status);
    // If ICU fails, the caller gets its text unchanged instead of a partial result.
    if (U_FAILURE(status)) return std::string(text);
    return aus;
}

std::string gross(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the machine's language settings.
    u.toUpper(icu::Locale::getRoot());
    std::string aus;
    u.toUTF8String(aus);
    return aus;
}

bool ist_wortzeichen_ausser_ascii(char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    // Decimal digits and signs such as "²" are not Alphabetic, so the number categories are asked
    // separately.
    const auto typ = u_charType(cp);
    return typ == U_DECIMAL_DIGIT_NUMBER || typ == U_LETTER_NUMBER || typ == U_OTHER_NUMBER;
}

std::string bytes_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kZiffern[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto b : bytes) {
        text.push_back(kZiffern[b >> 4]);
        text.push_back(kZiffern[b & 0x0F]);
    }
    return text;
}

}  // namespace kelvo::core
