#pragma once

// Publisher signatures of plugin archives in minisign's format: a public key
// line ("Ed", key id, Ed25519 key in Base64) and a signature file (untrusted
// comment, "ED" with key id and the Ed25519 signature of the archive's
// BLAKE2b-512 digest, trusted comment, global signature over the signature
// and the trusted comment). Only keys the build or the user trusts count.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/sha256.hpp"

namespace kelvo::app {

struct Pluginschluessel {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> schluessel{};

    friend bool operator==(const Pluginschluessel&, const Pluginschluessel&) = default;
};

struct Pluginsignatur {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 64> signatur{};
    std::string vertrauter_kommentar;
    std::array<std::uint8_t, 64> gesamtsignatur{};
};

// A signature file is at most this long.
inline constexpr std::size_t kSignaturHoechstens = 4096;

// The key id as minisign prints it: the 8 bytes as a little-endian number in upper-case hex.
[[nodiscard]] std::string schluessel_id_text(const std::array<std::uint8_t, 8>& id);

// Every key line of a minisign public key file ("untrusted comment:" lines and blank lines are
// skipped; lines that are no key are skipped too, a user's file may hold notes).
[[nodiscard]] std::vector<Pluginschluessel> schluessel_lesen(std::string_view text);
// The failure is a short German reason.
[[nodiscard]] std::expected<Pluginsignatur, std::string> signatur_lesen(std::string_view text);

// The keys this installation trusts: those built in (`KELVO_PLUGIN_SCHLUESSEL`) and those in
// `plugin-schluessel.pub` of the data directory.
[[nodiscard]] std::vector<Pluginschluessel> vertraute_schluessel();

// What reading the archive once gave: its SHA-256 and its BLAKE2b-512.
struct Archivpruefung {
    core::Sha256 sha256{};
    std::array<std::uint8_t, 64> blake2b{};
};

// Both digests of the open file, from its start to its end; its position is not used.
[[nodiscard]] std::expected<Archivpruefung, int> archiv_hashen(int fd);

// The trusted key a signature names (by its id); none when no trusted key has that id.
[[nodiscard]] const Pluginschluessel* signaturschluessel(
    const Pluginsignatur& signatur, const std::vector<Pluginschluessel>& vertraut);
// The key as the line of a minisign public key file, and that line back.
[[nodiscard]] std::string schluessel_zeile(const Pluginschluessel& k);

enum class Signaturbefund { gut, fremder_schluessel, passt_nicht };
// Checks the signature against the digest with the trusted key of its id.
[[nodiscard]] Signaturbefund signatur_pruefen(const Pluginsignatur& signatur,
                                              const std::array<std::uint8_t, 64>& blake2b,
                                              const std::vector<Pluginschluessel>& vertraut);

}  // namespace kelvo::app
