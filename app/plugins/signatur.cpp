/*
 * Reads minisign keys and signature files, hashes an archive and decides whether a known key
 * signed it. An archive goes through `archiv_hashen` once; its BLAKE2b digest, the parsed
 * signature and the key list then meet in `signatur_pruefen`. Keys come from the build and from a
 * file in the data directory, both through the same line parser. Apart from the key sources,
 * nothing is kept between calls.
 */
#include "app/plugins/signatur.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "core/sha256.hpp"
#include "platform/datenverzeichnis.hpp"

#ifndef KELVO_PLUGIN_SCHLUESSEL
// Without a list from the build, only the keys in the data directory's file count.
#define KELVO_PLUGIN_SCHLUESSEL ""
#endif

namespace kelvo::app {

namespace {

// The next line without its CR LF or LF; false at the end.
bool zeile(std::string_view& text, std::string_view& aus) {
    // A last line without a line feed is still returned, so "a\r\nb" gives "a", then "b", then
    // false. An empty line in between returns true with an empty `aus`.
    if (text.empty()) return false;
    auto ende = text.find('\n');
    aus = text.substr(0, ende);
    text = ende == std::string_view::npos ? std::string_view() : text.substr(ende + 1);
    if (aus.ends_with('\r')) aus.remove_suffix(1);
    return true;
}

// Trims only spaces and tabs at both ends; the result still points into the caller's text.
std::string_view ohne_rand(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Base64 of exactly `n` bytes.
bool base64_genau(std::string_view text, std::uint8_t* aus, std::size_t n) {
    // Too much data fails in the decoder because `aus` holds only `n` bytes, too little fails in
    // the length comparison. With no end pointer passed, characters left over after the Base64
    // text are an error as well.
    std::size_t laenge = 0;
    if (sodium_base642bin(aus, n, text.data(), text.size(), nullptr, &laenge, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return laenge == n;
}

// Lines that are no key are skipped rather than reported, so one damaged line does not cost the
// others. The keys are appended, which lets several sources fill one list.
void schluessel_dazu(std::vector<Pluginschluessel>& aus, std::string_view text) {
    std::string_view z;
    while (zeile(text, z)) {
        z = ohne_rand(z);
        if (z.empty() || z.starts_with("untrusted comment:")) continue;
        // 2 bytes of algorithm, 8 of key id and 32 of Ed25519 public key make 42, which is 56
        // characters in Base64.
        std::uint8_t roh[42];
        if (z.size() > 64 || !base64_genau(z, roh, sizeof roh)) continue;
        if (roh[0] != 'E' || roh[1] != 'd') continue;
        Pluginschluessel k;
        std::memcpy(k.id.data(), roh + 2, 8);
        std::memcpy(k.schluessel.data(), roh + 10, 32);
        aus.push_back(k);
    }
}

}  // namespace

std::string schluessel_id_text(const std::array<std::uint8_t, 8>& id) {
    std::uint64_t zahl = 0;
    // The id is stored lowest byte first, so bytes 01 02 followed by six zeros print as
    // "0000000000000201".
    for (std::size_t i = 0; i < 8; ++i) zahl |= std::uint64_t{id[i]} << (8 * i);
    return fmt::format("{:016X}", zahl);
}

std::vector<Pluginschluessel> schluessel_lesen(std::string_view text) {
    std::vector<Pluginschluessel> aus;
    schluessel_dazu(aus, text);
    return aus;
}

// Expects four lines in fixed order: comment, signature, trusted comment, global signature.
// Whatever follows them is not looked at.
std::expected<Pluginsignatur, std::string> signatur_lesen(std::string_view text) {
    if (text.size() > kSignaturHoechstens) return std::unexpected("zu lang");
    std::string_view z;
    if (!zeile(text, z) || !z.starts_with("untrusted comment:"))
        return std::unexpected("die erste Zeile ist kein Kommentar");
    if (!zeile(text, z)) return std::unexpected("die Signaturzeile fehlt");
    // 2 bytes of algorithm, 8 of key id and 64 of signature make 74.
    std::uint8_t roh[74];
    if (!base64_genau(ohne_rand(z), roh, sizeof roh))
        return std::unexpected("die Signaturzeile ist unlesbar");
    // Only the prehashed form: the archive is never held whole to sign it as it stands.
    if (roh[0] != 'E' || roh[1] != 'D') return std::unexpected("unbekanntes Signaturverfahren");
    Pluginsignatur s;
    std::memcpy(s.id.data(), roh + 2, 8);
    std::memcpy(s.signatur.data(), roh + 10, 64);
    constexpr std::string_view vorsatz = "trusted comment: ";
    if (!zeile(text, z) || !z.starts_with(vorsatz))
        return std::unexpected("der vertrauenswürdige Kommentar fehlt");
    // Not trimmed, unlike the Base64 lines: the global signature covers these exact bytes, so a
    // lost space would make it fail.
    s.vertrauter_kommentar = std::string(z.substr(vorsatz.size()));
    if (!zeile(text, z) || !base64_genau(ohne_rand(z), s.gesamtsignatur.data(), 64))
        return std::unexpected("die Gesamtsignatur ist unlesbar");
    return s;
}

std::vector<Pluginschluessel> vertraute_schluessel() {
    std::vector<Pluginschluessel> aus;
    // The build's list: key lines separated by ";".
    std::string_view gebaut = KELVO_PLUGIN_SCHLUESSEL;
    // For "A;B" this takes "A" at 0 and "B" at 2, then sets `anfang` to 4, past the size of 3,
    // which ends the loop. Empty pieces add nothing.
    for (std::size_t anfang = 0; anfang < gebaut.size();) {
        auto ende = gebaut.find(';', anfang);
        if (ende == std::string_view::npos) ende = gebaut.size();
        schluessel_dazu(aus, gebaut.substr(anfang, ende - anfang));
        anfang = ende + 1;
    }
    // The file is optional. Its keys come after the build's, so for an id in both lists the
    // build's key is found first.
    const auto daten = platform::data_dir();
    if (!daten.empty()) {
        std::ifstream ein(daten / "plugin-schluessel.pub", std::ios::binary);
        if (ein) {
            std::ostringstream text;
            text << ein.rdbuf();
            schluessel_dazu(aus, text.str());
        }
    }
    return aus;
}

namespace {

// Feeds the file from its start to `f` part by part, by offset: two readers share one descriptor.
template <class F>
int stueckweise(int fd, F f) {
    std::string puffer(4 << 20, '\0');
    off_t pos = 0;
    for (;;) {
        // May return less than the buffer's 4 MiB, so the position advances by what was really
        // read and only 0 means the end.
        const auto n = ::pread(fd, puffer.data(), puffer.size(), pos);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        f(std::string_view(puffer.data(), static_cast<std::size_t>(n)));
        pos += n;
    }
}

}  // namespace

std::expected<Archivpruefung, int> archiv_hashen(int fd) {
    // Calling this repeatedly is fine: it returns 1 when already initialised, and only a negative
    // value is a failure.
    if (sodium_init() < 0) return std::unexpected(EIO);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Archivpruefung a;
    // Both digests at once, each on its own core: the check then takes as long as the
    // signature's own digest.
    core::Sha256Strom sha;
    // Written by the second thread and therefore read only after the join.
    int sha_fehler = 0;
    std::thread nebenher(
        [&] { sha_fehler = stueckweise(fd, [&](std::string_view t) { sha.dazu(t); }); });
    crypto_generichash_state blake;
    crypto_generichash_init(&blake, nullptr, 0, 64);
    const int fehler = stueckweise(fd, [&](std::string_view t) {
        crypto_generichash_update(&blake, reinterpret_cast<const unsigned char*>(t.data()),
                                  t.size());
    });
    // Must come before the error check and before `sha.fertig()`, since the thread uses `sha` and
    // `sha_fehler` by reference until it ends.
    if (nebenher.joinable()) nebenher.join();
    if (fehler || sha_fehler) return std::unexpected(fehler ? fehler : sha_fehler);
    crypto_generichash_final(&blake, a.blake2b.data(), a.blake2b.size());
    a.sha256 = sha.fertig();
    return a;
}

// The result points into `vertraut` and is valid only while that vector lives unchanged. Null
// means that no key has the signature's id.
const Pluginschluessel* signaturschluessel(const Pluginsignatur& s,
                                           const std::vector<Pluginschluessel>& vertraut) {
    const auto k = std::find_if(vertraut.begin(), vertraut.end(),
                                [&](const Pluginschluessel& v) { return v.id == s.id; });
    return k == vertraut.end() ? nullptr : &*k;
}

// The reverse of reading a key line: `schluessel_lesen` on the result gives the same key back.
std::string schluessel_zeile(const Pluginschluessel& k) {
    std::uint8_t roh[42] = {'E', 'd'};
    std::memcpy(roh + 2, k.id.data(), 8);
    std::memcpy(roh + 10, k.schluessel.data(), 32);
    // The computed length includes the closing NUL, here 57 for 56 characters, so the text is cut
    // to its real length afterwards.
    std::string text(sodium_base64_ENCODED_LEN(sizeof roh, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), roh, sizeof roh, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// An unknown key is reported apart from a mismatch. A library that cannot start counts as a
// mismatch, so `gut` needs both verifications to succeed.
Signaturbefund signatur_pruefen(const Pluginsignatur& s,
                                const std::array<std::uint8_t, 64>& blake2b,
                                const std::vector<Pluginschluessel>& vertraut) {
    const auto* k = signaturschluessel(s, vertraut);
    if (k == nullptr) return Signaturbefund::fremder_schluessel;
    if (sodium_init() < 0) return Signaturbefund::passt_nicht;
    // The signed message is the 64-byte digest, not the archive itself.
    if (crypto_sign_verify_detached(s.signatur.data(), blake2b.data(), blake2b.size(),
                                    k->schluessel.data()) != 0)
        return Signaturbefund::passt_nicht;
    // The trusted comment is bound to the signature: minisign signs both together.
    std::string global(reinterpret_cast<const char*>(s.signatur.data()), s.signatur.size());
    // The order is fixed: the 64 signature bytes first, then the comment without its prefix.
    global += s.vertrauter_kommentar;
    if (crypto_sign_verify_detached(s.gesamtsignatur.data(),
                                    reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), k->schluessel.data()) != 0)
        return Signaturbefund::passt_nicht;
    return Signaturbefund::gut;
}

}  // namespace kelvo::app
