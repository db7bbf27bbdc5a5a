#!/usr/bin/env bash
# Fetches what other mail, vCard and calendar libraries ship as test data in their Debian
# packages (not kept in this tree: their licences are their own) into third_party/korpus/:
#   mail/     the test mails of Python's email package (libpython3.11-testsuite)
#   vcard/    the vCards of Evolution Data Server's tests (evolution-data-server-tests)
#   ical/     EDS's test components and the calendars python3-icalendar ships
# Idempotent; quiet when everything is there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ziel="$root/third_party/korpus"
stempel="$ziel/.stand-1"
[[ -f $stempel ]] && exit 0
arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT
echo "Lade Testkorpus anderer Bibliotheken nach third_party/korpus/"
(cd "$arbeit" && apt-get download -qq libpython3.11-testsuite evolution-data-server-tests 2>/dev/null)
for d in "$arbeit"/*.deb; do dpkg-deb -x "$d" "$arbeit/x"; done
rm -rf "$ziel"
mkdir -p "$ziel/mail" "$ziel/vcard" "$ziel/ical"
cp "$arbeit"/x/usr/lib/python3*/test/test_email/data/msg_*.txt "$ziel/mail/"
eds="$arbeit/x/usr/libexec/evolution-data-server/installed-tests"
cp "$eds"/vcards/*.vcf "$ziel/vcard/"
for f in "$eds"/components/*.ics; do cp "$f" "$ziel/ical/eds-$(basename "$f")"; done
for f in /usr/lib/python3/dist-packages/icalendar/tests/*.ics; do
  cp "$f" "$ziel/ical/icalendar-$(basename "$f")"
done
touch "$stempel"
