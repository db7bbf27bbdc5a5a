/*
 * Finds the core::Zeitzone for a zone identifier as calendar programs write it. kalenderzone tries
 * the identifier as it stands, then without a libical prefix, then as a Windows zone name, and the
 * first form that applies decides. iana_fuer_windowszone does the last step by binary search in a
 * constant table sorted by Windows name. The table yields only a name, so each path ends in
 * core::Zeitzone::nach_name, and an identifier without a result there gives an empty optional.
 */
#include "standards/formats/kalenderzone.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kelvo::formats {
namespace {

// Unicode CLDR's windowsZones table (common/supplemental/windowsZones.xml, CLDR 42), the
// zone of territory "001" for every Windows name, sorted by the Windows name byte for byte.
constexpr std::pair<std::string_view, std::string_view> kWindowsZonen[] = {
    {"AUS Central Standard Time", "Australia/Darwin"},
    {"AUS Eastern Standard Time", "Australia/Sydney"},
    {"Afghanistan Standard Time", "Asia/Kabul"},
    {"Alaskan Standard Time", "America/Anchorage"},
    {"Aleutian Standard Time", "America/Adak"},
    {"Altai Standard Time", "Asia/Barnaul"},
    {"Arab Standard Time", "Asia/Riyadh"},
    {"Arabian Standard Time", "Asia/Dubai"},
    {"Arabic Standard Time", "Asia/Baghdad"},
    {"Argentina Standard Time", "America/Buenos_Aires"},
    {"Astrakhan Standard Time", "Europe/Astrakhan"},
    {"Atlantic Standard Time", "America/Halifax"},
    {"Aus Central W. Standard Time", "Australia/Eucla"},
    {"Azerbaijan Standard Time", "Asia/Baku"},
    {"Azores Standard Time", "Atlantic/Azores"},
    {"Bahia Standard Time", "America/Bahia"},
    {"Bangladesh Standard Time", "Asia/Dhaka"},
    {"Belarus Standard Time", "Europe/Minsk"},
    {"Bougainville Standard Time", "Pacific/Bougainville"},
    {"Canada Central Standard Time", "America/Regina"},
    {"Cape Verde Standard Time", "Atlantic/Cape_Verde"},
    {"Caucasus Standard Time", "Asia/Yerevan"},
    {"Cen. Australia Standard Time", "Australia/Adelaide"},
    {"Central America Standard Time", "America/Guatemala"},
    {"Central Asia Standard Time", "Asia/Almaty"},
    {"Central Brazilian Standard Time", "America/Cuiaba"},
    {"Central Europe Standard Time", "Europe/Budapest"},
    {"Central European Standard Time", "Europe/Warsaw"},
    {"Central Pacific Standard Time", "Pacific/Guadalcanal"},
    {"Central Standard Time", "America/Chicago"},
    {"Central Standard Time (Mexico)", "America/Mexico_City"},
    {"Chatham Islands Standard Time", "Pacific/Chatham"},
    {"China Standard Time", "Asia/Shanghai"},
    {"Cuba Standard Time", "America/Havana"},
    {"Dateline Standard Time", "Etc/GMT+12"},
    {"E. Africa Standard Time", "Africa/Nairobi"},
    {"E. Australia Standard Time", "Australia/Brisbane"},
    {"E. Europe Standard Time", "Europe/Chisinau"},
    {"E. South America Standard Time", "America/Sao_Paulo"},
    {"Easter Island Standard Time", "Pacific/Easter"},
    {"Eastern Standard Time", "America/New_York"},
    {"Eastern Standard Time (Mexico)", "America/Cancun"},
    {"Egypt Standard Time", "Africa/Cairo"},
    {"Ekaterinburg Standard Time", "Asia/Yekaterinburg"},
    {"FLE Standard Time", "Europe/Kiev"},
    {"Fiji Standard Time", "Pacific/Fiji"},
    {"GMT Standard Time", "Europe/London"},
    {"GTB Standard Time", "Europe/Bucharest"},
    {"Georgian Standard Time", "Asia/Tbilisi"},
    {"Greenland Standard Time", "America/Godthab"},
    {"Greenwich Standard Time", "Atlantic/Reykjavik"},
    {"Haiti Standard Time", "America/Port-au-Prince"},
    {"Hawaiian Standard Time", "Pacific/Honolulu"},
    {"India Standard Time", "Asia/Calcutta"},
    {"Iran Standard Time", "Asia/Tehran"},
    {"Israel Standard Time", "Asia/Jerusalem"},
    {"Jordan Standard Time", "Asia/Amman"},
    {"Kaliningrad Standard Time", "Europe/Kaliningrad"},
    {"Korea Standard Time", "Asia/Seoul"},
    {"Libya Standard Time", "Africa/Tripoli"},
    {"Line Islands Standard Time", "Pacific/Kiritimati"},
    {"Lord Howe Standard Time", "Australia/Lord_Howe"},
    {"Magadan Standard Time", "Asia/Magadan"},
    {"Magallanes Standard Time", "America/Punta_Arenas"},
    {"Marquesas Standard Time", "Pacific/Marquesas"},
    {"Mauritius Standard Time", "Indian/Mauritius"},
    {"Middle East Standard Time", "Asia/Beirut"},
    {"Montevideo Standard Time", "America/Montevideo"},
    {"Morocco Standard Time", "Africa/Casablanca"},
    {"Mountain Standard Time", "America/Denver"},
    {"Mountain Standard Time (Mexico)", "America/Chihuahua"},
    {"Myanmar Standard Time", "Asia/Rangoon"},
    {"N. Central Asia Standard Time", "Asia/Novosibirsk"},
    {"Namibia Standard Time", "Africa/Windhoek"},
    {"Nepal Standard Time", "Asia/Katmandu"},
    {"New Zealand Standard Time", "Pacific/Auckland"},
    {"Newfoundland Standard Time", "America/St_Johns"},
    {"Norfolk Standard Time", "Pacific/Norfolk"},
    {"North Asia East Standard Time", "Asia/Irkutsk"},
    {"North Asia Standard Time", "Asia/Krasnoyarsk"},
    {"North Korea Standard Time", "Asia/Pyongyang"},
    {"Omsk Standard Time", "Asia/Omsk"},
    {"Pacific SA Standard Time", "America/Santiago"},
    {"Pacific Standard Time", "America/Los_Angeles"},
    {"Pacific Standard Time (Mexico)", "America/Tijuana"},
    {"Pakistan Standard Time", "Asia/Karachi"},
    {"Paraguay Standard Time", "America/Asuncion"},
    {"Qyzylorda Standard Time", "Asia/Qyzylorda"},
    {"Romance Standard Time", "Europe/Paris"},
    {"Russia Time Zone 10", "Asia/Srednekolymsk"},
    {"Russia Time Zone 11", "Asia/Kamchatka"},
    {"Russia Time Zone 3", "Europe/Samara"},
    {"Russian Standard Time", "Europe/Moscow"},
    {"SA Eastern Standard Time", "America/Cayenne"},
    {"SA Pacific Standard Time", "America/Bogota"},
    {"SA Western Standard Time", "America/La_Paz"},
    {"SE Asia Standard Time", "Asia/Bangkok"},
    {"Saint Pierre Standard Time", "America/Miquelon"},
    {"Sakhalin Standard Time", "Asia/Sakhalin"},
    {"Samoa Standard Time", "Pacific/Apia"},
    {"Sao Tome Standard Time", "Africa/Sao_Tome"},
    {"Saratov Standard Time", "Europe/Saratov"},
    {"Singapore Standard Time", "Asia/Singapore"},
    {"South Africa Standard Time", "Africa/Johannesburg"},
    {"South Sudan Standard Time", "Africa/Juba"},
    {"Sri Lanka Standard Time", "Asia/Colombo"},
    {"Sudan Standard Time", "Africa/Khartoum"},
    {"Syria Standard Time", "Asia/Damascus"},
    {"Taipei Standard Time", "Asia/Taipei"},
    {"Tasmania Standard Time", "Australia/Hobart"},
    {"Tocantins Standard Time", "America/Araguaina"},
    {"Tokyo Standard Time", "Asia/Tokyo"},
    {"Tomsk Standard Time", "Asia/Tomsk"},
    {"Tonga Standard Time", "Pacific/Tongatapu"},
    {"Transbaikal Standard Time", "Asia/Chita"},
    {"Turkey Standard Time", "Europe/Istanbul"},
    {"Turks And Caicos Standard Time", "America/Grand_Turk"},
    {"US Eastern Standard Time", "America/Indianapolis"},
    {"US Mountain Standard Time", "America/Phoenix"},
    {"UTC", "Etc/UTC"},
    {"UTC+12", "Etc/GMT-12"},
    {"UTC+13", "Etc/GMT-13"},
    {"UTC-02", "Etc/GMT+2"},
    {"UTC-08", "Etc/GMT+8"},
    {"UTC-09", "Etc/GMT+9"},
    {"UTC-11", "Etc/GMT+11"},
    {"Ulaanbaatar Standard Time", "Asia/Ulaanbaatar"},
    {"Venezuela Standard Time", "America/Caracas"},
    {"Vladivostok Standard Time", "Asia/Vladivostok"},
    {"Volgograd Standard Time", "Europe/Volgograd"},
    {"W. Australia Standard Time", "Australia/Perth"},
    {"W. Central Africa Standard Time", "Africa/Lagos"},
    {"W. Europe Standard Time", "Europe/Berlin"},
    {"W. Mongolia Standard Time", "Asia/Hovd"},
    {"West Asia Standard Time", "Asia/Tashkent"},
    {"West Bank Standard Time", "Asia/Hebron"},
    {"West Pacific Standard Time", "Pacific/Port_Moresby"},
    {"Yakutsk Standard Time", "Asia/Yakutsk"},
    {"Yukon Standard Time", "America/Whitehorse"},
};

// The binary search below relies on this order, so a row in the wrong place stops the build
// instead of making lookups miss. The order is by bytes, not alphabetical: "AUS Eastern" stands
// before "Afghanistan" because 'U' is smaller than 'f', and "UTC+13" before "UTC-02" because '+'
// is smaller than '-'. Only the first column is compared, so the IANA names may come in any order.
// Equal neighbours would pass this check, and the search would then return the first of them.
static_assert(std::ranges::is_sorted(kWindowsZonen, {},
                                     &std::pair<std::string_view, std::string_view>::first));

}  // namespace

// Matches the full name exactly, including case, blanks and full stops. Near matches would be
// wrong, as similar names mean different zones: "Eastern Standard Time" is America/New_York, "US
// Eastern Standard Time" is America/Indianapolis. The sign in the Etc names is reversed by
// convention, so "UTC-11" correctly maps to "Etc/GMT+11", eleven hours behind UTC.
std::optional<std::string_view> iana_fuer_windowszone(std::string_view name) {
    // Gives the first row whose name is not smaller than the one sought, which need not be a
    // match: "Eastern" lands on "Eastern Standard Time".
    const auto it = std::ranges::lower_bound(kWindowsZonen, name, {},
                                             &std::pair<std::string_view, std::string_view>::first);
    // The end test has to come first. A name that sorts after the last row, such as "Zulu", yields
    // the end iterator, which must not be dereferenced.
    if (it == std::end(kWindowsZonen) || it->first != name) return std::nullopt;
    // The view refers to a string literal in the table, so it stays valid for the whole run of the
    // program, whatever happens to the argument.
    return it->second;
}

// "Europe/Berlin" is looked up directly, the same name behind a libical prefix is looked up after
// the prefix is cut off, and "W. Europe Standard Time" reaches "Europe/Berlin" through the table.
std::optional<core::Zeitzone> kalenderzone(std::string_view tzid) {
    // A name that is already known wins here, so the table cannot redirect it to another zone.
    if (auto zone = core::Zeitzone::nach_name(tzid)) return zone;
    // libical's globally unique form of an IANA name ("/freeassociation.sourceforge.net/"
    // and its older "Tzfile/" part), which programs built on it write without a VTIMEZONE.
    for (const std::string_view vorsatz :
         {"/freeassociation.sourceforge.net/Tzfile/", "/freeassociation.sourceforge.net/"}) {
        // The longer prefix has to be tried first, because the shorter one also matches its names
        // and would leave "Tzfile/Europe/Berlin" to look up. A matching prefix settles the result:
        // if the remainder is unknown, the empty optional is returned and the Windows table is not
        // consulted.
        if (tzid.starts_with(vorsatz))
            return core::Zeitzone::nach_name(tzid.substr(vorsatz.size()));
    }
    // A Windows zone covers many places, and the table names one of them: "Romance Standard Time"
    // becomes Europe/Paris even for an event in Madrid. Some rows use older IANA spellings such as
    // "Asia/Calcutta" or "Europe/Kiev", so nach_name has to know those too, or a name found in the
    // table still ends without a zone.
    if (const auto iana = iana_fuer_windowszone(tzid)) return core::Zeitzone::nach_name(*iana);
    return std::nullopt;
}

}  // namespace kelvo::formats
