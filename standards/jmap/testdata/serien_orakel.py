#!/usr/bin/python3
# The occurrences of one calendar resource in a window as python3-icalendar with
# python3-recurring-ical-events compute them: the other program the series tests
# compare Kelvo with. Arguments: the .ics file, window start and end in Unix
# milliseconds (UTC). Prints one line per occurrence: start and end in
# milliseconds, and the summary, separated by tabs, in time order.
import datetime
import sys

import icalendar
import recurring_ical_events

UTC = datetime.timezone.utc


def ms(wert):
    if isinstance(wert, datetime.datetime):
        if wert.tzinfo is None:
            raise SystemExit("schwebende Zeit: Orakel nicht eindeutig")
        return int(wert.timestamp() * 1000)
    # A date counts from midnight UTC, as the item model keeps all-day events.
    return int(datetime.datetime(wert.year, wert.month, wert.day, tzinfo=UTC).timestamp() * 1000)


def main():
    with open(sys.argv[1], "rb") as f:
        kalender = icalendar.Calendar.from_ical(f.read())
    von = datetime.datetime.fromtimestamp(int(sys.argv[2]) / 1000, UTC)
    bis = datetime.datetime.fromtimestamp(int(sys.argv[3]) / 1000, UTC)
    zeilen = []
    for e in recurring_ical_events.of(kalender).between(von, bis):
        beginn = ms(e["DTSTART"].dt)
        if "DTEND" in e:
            ende = ms(e["DTEND"].dt)
        elif "DURATION" in e:
            ende = beginn + int(e["DURATION"].dt.total_seconds() * 1000)
        else:
            ende = beginn
        zeilen.append((beginn, ende, str(e.get("SUMMARY", ""))))
    for beginn, ende, titel in sorted(zeilen):
        print(f"{beginn}\t{ende}\t{titel}")


main()
