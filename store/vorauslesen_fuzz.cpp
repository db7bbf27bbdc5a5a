// The pages of a database file as the read-ahead reads them, whatever the file holds (a damaged
// one, or pages the log has moved on from): the input as a file of 512-byte pages, each of its
// first pages tried as a table's root and as an index's.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "store/vorauslesen.hpp"

using namespace kelvo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::as_bytes(std::span(data, size));
    std::vector<store::Kindseite> kinder;
    for (const std::size_t kopf : {std::size_t{0}, std::size_t{100}})
        if (store::innere_tabellenseite_lesen(bytes, kopf, kinder))
            for (std::size_t i = 1; i + 1 < kinder.size(); ++i)
                if (kinder[i].hoechstens <= kinder[i - 1].hoechstens) std::abort();
    const int datei = ::memfd_create("seiten", MFD_CLOEXEC);
    if (datei < 0) return 0;
    if (::write(datei, data, size) != static_cast<ssize_t>(size)) {
        ::close(datei);
        return 0;
    }
    constexpr std::uint32_t seitengroesse = 512;
    const auto seiten = static_cast<std::uint32_t>(size / seitengroesse);
    const std::vector<std::int64_t> zeilen{-5, 1, 2, 700, 1'000'000};
    const std::vector<store::Indexwert> gleich{std::string_view("a"), std::string_view("INBOX")};
    const std::vector<store::Indexwert> nach{std::int64_t{5}, INT64_MIN, std::int64_t{3},
                                             std::string_view("x")};
    const store::Indexanfang anfaenge[] = {{gleich, {}}, {std::span(gleich).first(1), nach}};
    for (std::uint32_t wurzel = 1; wurzel <= std::min<std::uint32_t>(seiten, 4); ++wurzel) {
        const auto blaetter = store::tabellenblaetter(datei, seitengroesse, wurzel, zeilen);
        for (std::size_t i = 0; i < blaetter.size(); ++i)
            if (blaetter[i] == 0 || blaetter[i] > seiten ||
                (i > 0 && blaetter[i] <= blaetter[i - 1]))
                std::abort();
        if (blaetter.size() > zeilen.size()) std::abort();
        for (const auto& anfang : anfaenge) {
            std::vector<std::int64_t> gefunden;
            const auto index =
                store::indexblaetter(datei, seitengroesse, wurzel, anfang, 40, &gefunden);
            for (const auto b : index)
                if (b == 0 || b > seiten) std::abort();
            if (index.size() > 41 || gefunden.size() > 40 || (index.empty() && !gefunden.empty()))
                std::abort();
        }
    }
    ::close(datei);
    return 0;
}
