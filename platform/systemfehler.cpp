/*
 * Turns an errno value into a German phrase through one switch and falls back to the C library's
 * own text for a number the switch does not list. A listed number yields the phrase alone, while
 * the fallback puts the number in front so that an unlisted error can still be looked up. The
 * function keeps no state and takes the number as an argument, so a caller has to save errno
 * before another call overwrites it.
 */
#include "platform/systemfehler.hpp"

#include <cerrno>
#include <cstring>

namespace kelvo::platform {

std::string systemfehler_text(int fehlernummer) {
    switch (fehlernummer) {
        case ENOENT:
            return "Die Datei oder der Ordner existiert nicht";
        case EACCES:
            return "Zugriff verweigert";
        case EPERM:
            return "Der Vorgang ist nicht erlaubt";
        case EEXIST:
            return "Die Datei existiert bereits";
        case ENOTDIR:
            return "Ein Teil des Pfades ist kein Ordner";
        case EISDIR:
            return "Der Pfad ist ein Ordner";
        case ENOTEMPTY:
            return "Der Ordner ist nicht leer";
        case ENOSPC:
            return "Auf dem Datenträger ist kein Platz mehr";
        case EDQUOT:
            return "Das Speicherkontingent ist erschöpft";
        case EROFS:
            return "Das Dateisystem ist schreibgeschützt";
        case ELOOP:
            return "Zu viele Verknüpfungen im Pfad";
        case ENAMETOOLONG:
            return "Der Dateiname ist zu lang";
        case EIO:
            return "Ein-/Ausgabefehler des Datenträgers";
        case EBUSY:
            return "Die Datei wird gerade verwendet";
        case ETXTBSY:
            return "Die Datei wird gerade ausgeführt";
        case EXDEV:
            return "Der Vorgang geht nicht über Laufwerksgrenzen hinweg";
        // The limit of the process (EMFILE) and that of the whole system (ENFILE) share one
        // wording, so the text does not tell which was reached.
        case EMFILE:
        case ENFILE:
            return "Zu viele geöffnete Dateien";
        case ENOMEM:
            return "Nicht genügend Arbeitsspeicher";
        case EINVAL:
            return "Ungültiges Argument";
        // EWOULDBLOCK is the same number on Linux, so a case of its own would be a duplicate label
        // and not compile.
        case EAGAIN:
            return "Die Ressource ist vorübergehend nicht verfügbar";
        case EINTR:
            return "Der Vorgang wurde unterbrochen";
        case ENOEXEC:
            return "Die Datei ist kein ausführbares Programm";
        // Covers EOPNOTSUPP too, which has the same value on Linux.
        case ENOTSUP:
            return "Der Vorgang wird nicht unterstützt";
        case ENOTTY:
            return "Der Vorgang passt nicht zu diesem Gerät";
        case ENODEV:
        case ENXIO:
            return "Das Gerät ist nicht vorhanden";
        case EFBIG:
            return "Die Datei ist zu groß";
        case ENOKEY:
            return "Der Schlüssel des verschlüsselten Ordners ist nicht geladen";
        case ECONNREFUSED:
            return "Der Server nimmt keine Verbindung an";
        case ECONNRESET:
            return "Die Gegenstelle hat die Verbindung zurückgesetzt";
        case ECONNABORTED:
            return "Die Verbindung wurde abgebrochen";
        case EPIPE:
            return "Die Verbindung ist abgerissen";
        case ETIMEDOUT:
            return "Die Verbindung kam in der erlaubten Zeit nicht zustande";
        case ENETUNREACH:
        case ENETDOWN:
            return "Das Netz ist nicht erreichbar";
        case EHOSTUNREACH:
        case EHOSTDOWN:
            return "Der Server ist nicht erreichbar";
        case EADDRNOTAVAIL:
            return "Die Adresse ist auf diesem Rechner nicht verfügbar";
        default:
            break;
    }
    // May stay unwritten, so the text is read through the returned pointer and not from this
    // array.
    char puffer[256];
    // GNU strerror_r: returns a pointer that may or may not be the buffer.
    const char* text = strerror_r(fehlernummer, puffer, sizeof puffer);
    // Builds a new string, so nothing points into puffer after the return. EPROTO, 71 on most
    // Linux platforms, has no case above and gives "Systemfehler 71 (Protocol error)" in the C
    // locale.
    return "Systemfehler " + std::to_string(fehlernummer) + " (" + text + ")";
}

}  // namespace kelvo::platform
