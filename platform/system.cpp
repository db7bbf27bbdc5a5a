#include "platform/system.hpp"

#include <sys/utsname.h>

namespace kelvo::platform {

std::string systembeschreibung() {
    utsname name{};
    if (::uname(&name) != 0) return "Linux";
    std::string text = name.sysname[0] != '\0' ? name.sysname : "Linux";
    if (name.release[0] != '\0') text += std::string(" ") + name.release;
    if (name.machine[0] != '\0') text += std::string(" (") + name.machine + ")";
    return text;
}

}  // namespace kelvo::platform
