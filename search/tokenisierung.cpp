#include "search/tokenisierung.hpp"

#include <unicode/utf8.h>
#include <xapian.h>

#include <unordered_map>

#include "core/text.hpp"
#include "platform/text.hpp"

namespace kelvo::search {

namespace {

constexpr std::size_t grenze(Tokenisierer art) { return art == Tokenisierer::kp_raw ? 60 : 40; }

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

struct Tokenisierung::Innen {
    Tokenisierer art;
    Xapian::Stem stemmer;
    // Mail repeats its words; each term is made once while it stays here. The
    // key is the lower-cased word for ASCII and the word as written for the
    // rest, whose lower-casing through ICU costs far more than the look-up;
    // bytes above 0x7F keep the two kinds of key apart.
    std::unordered_map<std::string, std::string, platform::TextStreuwert, std::equal_to<>> terme;
    // The lower-cased word, kept between words so that its memory is reused.
    std::string wort;

    const std::string& term(std::string_view schluessel, bool ascii) {
        if (auto it = terme.find(schluessel); it != terme.end()) return it->second;
        if (terme.size() >= max_terme) terme.clear();
        std::string klein = ascii ? std::string(schluessel) : core::klein(schluessel);
        std::string t = art == Tokenisierer::kp_raw ? std::move(klein) : stemmer(klein);
        return terme.emplace(schluessel, std::move(t)).first->second;
    }

    static constexpr std::size_t max_terme = 50'000;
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
    std::string& wort = innen_->wort;
    std::uint32_t position = 0;
    laeufe_durchgehen(
        text, [](char32_t c) { return core::ist_wortzeichen(c); },
        [&](std::string_view roh, bool ascii) {
            ++position;
            if (roh.size() >= max_bytes) return true;
            if (!ascii) {
                const std::string& t = innen_->term(roh, false);
                if (!t.empty()) token(t, position);
                return true;
            }
            // ASCII lower-cases alike in every form, without ICU or a new string.
            wort.assign(roh);
            for (char& z : wort) z = platform::klein_ascii(z);
            if (!stemmen) {
                token(wort, position);
                return true;
            }
            const std::string& t = innen_->term(wort, true);
            if (!t.empty()) token(t, position);
            return true;
        });
}

}  // namespace kelvo::search
