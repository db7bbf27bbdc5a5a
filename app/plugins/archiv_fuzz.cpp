// A plugin archive as a download brings it: signed with a key the fuzzer trusts, so that the
// bytes reach the ZIP reader, the manifest and the unpacking beneath a staging folder.

#include <sodium.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/plugins/einspielen.hpp"
#include "app/plugins/signatur.hpp"

using namespace kelvo::app;
namespace fs = std::filesystem;

namespace {

// sodium_base64_encoded_len counts the terminating NUL that sodium_bin2base64 writes, so the
// buffer is one longer than the text and pop_back drops it. The 42 bytes of the key file need 57
// here and give 56 characters.
std::string b64(const unsigned char* p, std::size_t n) {
    std::string aus(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(aus.data(), aus.size(), p, n, sodium_base64_VARIANT_ORIGINAL);
    aus.pop_back();
    return aus;
}

// One key pair and one temporary plugin folder, shared by every input of the process; the
// destructor removes the folder at a normal exit.
struct Umgebung {
    fs::path ordner;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    unsigned char id[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    Umgebung() {
        // Without the library no signature below means anything.
        if (sodium_init() < 0) __builtin_trap();
        std::string muster = (fs::temp_directory_path() / "kelvo-archivfuzz.XXXXXX").string();
        ordner = ::mkdtemp(muster.data());
        fs::create_directories(ordner / "TARVEX" / "plugins");
        ::setenv("APPDATA", ordner.c_str(), 1);
        ::setenv("TARVEX_PLUGINS", (ordner / "TARVEX" / "plugins").c_str(), 1);
        crypto_sign_keypair(pk, sk);
        // The layout of a minisign public key: two letters for the algorithm, 8 bytes of key id
        // and 32 bytes of key, 42 in all.
        unsigned char roh[42] = {'E', 'd'};
        std::copy(id, id + 8, roh + 2);
        std::copy(pk, pk + 32, roh + 10);
        std::ofstream(ordner / "TARVEX" / "plugin-schluessel.pub") << b64(roh, sizeof roh) << "\n";
    }

    ~Umgebung() {
        std::error_code ec;
        fs::remove_all(ordner, ec);
    }

    // Builds a minisign signature over the BLAKE2b-512 hash of the data, which the capital ED
    // marks. The 74 bytes are 2 + 8 + 64, and the id is the one in the key file.
    std::string signieren(const std::string& daten) {
        unsigned char h[64];
        crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(daten.data()),
                           daten.size(), nullptr, 0);
        unsigned char roh[74] = {'E', 'D'};
        std::copy(id, id + 8, roh + 2);
        crypto_sign_detached(roh + 10, nullptr, h, sizeof h, sk);
        const std::string kommentar = "fuzz";
        // The second signature covers the 64 bytes of the first one followed by the trusted
        // comment, so the comment printed below has to be exactly these bytes.
        std::string global(reinterpret_cast<const char*>(roh + 10), 64);
        global += kommentar;
        unsigned char g[64];
        crypto_sign_detached(g, nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                             global.size(), sk);
        return "untrusted comment: x\n" + b64(roh, sizeof roh) + "\ntrusted comment: " + kommentar +
               "\n" + b64(g, sizeof g) + "\n";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Umgebung u;
    const std::string daten(reinterpret_cast<const char*>(data), size);
    const auto archiv = u.ordner / "archiv.zip";
    std::ofstream(archiv, std::ios::binary | std::ios::trunc) << daten;
    if (auto p = plugin_paket_vorbereiten(archiv, "archiv.zip", u.signieren(daten)))
        plugin_paket_verwerfen(*p);
    std::error_code ec;
    // Whatever an input left behind goes here, so that the next one starts without any plugin
    // folder.
    for (const auto& e : fs::directory_iterator(u.ordner / "TARVEX" / "plugins", ec))
        fs::remove_all(e.path(), ec);
    return 0;
}
