#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// Error of the file-system work on the data directory: a kind and the German
// text the user sees.
struct IoFehler {
    enum class Art {
        nicht_gefunden,
        keine_berechtigung,
        ungueltige_eingabe,
        nicht_unterstuetzt,
        andere
    };
    Art art = Art::andere;
    std::string meldung;

    [[nodiscard]] const std::string& text() const { return meldung; }

    // The error of a failed system call (errno) with the German wording.
    [[nodiscard]] static IoFehler aus_errno(int fehlernummer);
};

// Where the kernel's view of block devices and mounts is read. Only tests
// point these elsewhere.
struct Laufwerksquellen {
    std::filesystem::path sys{"/sys"};
    std::filesystem::path mountinfo{"/proc/self/mountinfo"};
};

struct Geraetenummer {
    unsigned major = 0;
    unsigned minor = 0;
    friend bool operator==(const Geraetenummer&, const Geraetenummer&) = default;
};

// A path is refused before any system call when it holds a NUL character:
// the kernel would silently cut it there.
[[nodiscard]] std::expected<void, IoFehler> pfad_pruefen(const std::filesystem::path& pfad);

// Whether the file or directory really lies encrypted on disk: an fscrypt
// policy on the directory (a file's own directory; the file itself is never
// opened), an eCryptfs mount, or dm-crypt under its file system's block device (also
// beneath LVM or RAID, when every device underneath is encrypted). Linux has nothing that encrypts
// a single file in place, so this only reads the state.
[[nodiscard]] std::expected<bool, IoFehler> efs_status_lesen(const std::filesystem::path& pfad,
                                                             const Laufwerksquellen& quellen = {});

// Same answer under the name the store uses for its database file.
[[nodiscard]] inline std::expected<bool, IoFehler> efs_verschluesselt(
    const std::filesystem::path& pfad, const Laufwerksquellen& quellen = {}) {
    return efs_status_lesen(pfad, quellen);
}

// Whether the block device is a dm-crypt mapping, is built only on encrypted
// devices (every slave of an LVM volume or RAID set), or is a partition of an
// encrypted disk.
[[nodiscard]] bool blockgeraet_verschluesselt(Geraetenummer geraet,
                                              const Laufwerksquellen& quellen = {});

// The mount source ("/dev/mapper/luks-…") of the file system with this device
// number in a mountinfo text; none when no line has it. File systems such as
// btrfs report an anonymous device number, which only mountinfo ties to the
// real device.
[[nodiscard]] std::optional<std::string> einhaengequelle(std::string_view mountinfo,
                                                         Geraetenummer geraet);

}  // namespace kelvo::platform
