#pragma once

// Test data: calendar resources as servers and other programs store their zones (a TZID with
// its commas escaped as TEXT, libical's "/freeassociation.sourceforge.net/" prefix without a
// VTIMEZONE, two events of different UIDs in one resource), each with the events a listing of
// January 2024 must show and whether the resource is named in a warning.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model.hpp"
#include "standards/dav/caldav.hpp"

namespace kelvo::dav::test {

inline constexpr std::int64_t kJanuar2024 = 1'704'067'200'000, kFebruar2024 = 1'706'745'600'000;

struct Zonenfall {
    std::string datei;
    std::string text;
    std::vector<std::pair<std::string, std::int64_t>> termine;  // title, start in UTC ms
    bool genannt = false;
};

inline std::vector<Zonenfall> zonenfaelle() {
    const std::string windows_name = "(UTC+01:00) Amsterdam, Berlin, Bern, Rom, Stockholm, Wien";
    std::string maskiert;
    for (const char c : windows_name) {
        if (c == ',') maskiert += '\\';
        maskiert += c;
    }
    return {
        {"maskiert.ics",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\nBEGIN:VTIMEZONE\r\nTZID:" +
             maskiert +
             "\r\nBEGIN:STANDARD\r\nDTSTART:16011028T030000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;"
             "BYMONTH=10\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
             "BEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;"
             "BYMONTH=3\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
             "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:maskiert-1\r\nDTSTAMP:20240101T000000Z\r\n"
             "DTSTART;TZID=\"" +
             windows_name + "\":20240115T100000\r\nDTEND;TZID=\"" + windows_name +
             "\":20240115T110000\r\nSUMMARY:Maskiert\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {{"Maskiert", 1'705'309'200'000}},
         false},
        {"libical.ics",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\nBEGIN:VEVENT\r\n"
         "UID:libical-1\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=/freeassociation."
         "sourceforge.net/America/New_York:20240115T100000\r\nDTEND;TZID=/freeassociation."
         "sourceforge.net/America/New_York:20240115T110000\r\nSUMMARY:New York\r\nEND:VEVENT\r\n"
         "END:VCALENDAR\r\n",
         {{"New York", 1'705'330'800'000}},
         false},
        {"zwei.ics",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\nBEGIN:VEVENT\r\nUID:zwei-a\r\n"
         "DTSTAMP:20240101T000000Z\r\nDTSTART:20240116T090000Z\r\nDTEND:20240116T100000Z\r\n"
         "SUMMARY:Erster\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:zwei-b\r\n"
         "DTSTAMP:20240101T000000Z\r\nDTSTART:20240117T090000Z\r\nDTEND:20240117T100000Z\r\n"
         "SUMMARY:Zweiter\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
         {{"Erster", 1'705'395'600'000}},
         true},
    };
}

// Title and start of the listed events of the resource `datei`, in listing order.
inline std::vector<std::pair<std::string, std::int64_t>> termine_der_datei(
    const std::vector<core::CalendarEvent>& termine, const std::string& datei) {
    std::vector<std::pair<std::string, std::int64_t>> aus;
    for (const auto& t : termine)
        if (caldav_ressource(t.id).ends_with("/" + datei)) aus.emplace_back(t.title, t.starts_at);
    return aus;
}

}  // namespace kelvo::dav::test
