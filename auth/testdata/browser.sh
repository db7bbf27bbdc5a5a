#!/usr/bin/env bash
# The browser of the sign-in tests: follows every redirect of the address
# with curl, cookies kept, as a browser would until the loopback redirect.
set -u
jar=$(mktemp "${TMPDIR:-/tmp}/kelvo-browser.XXXXXX")
trap 'rm -f "$jar"' EXIT
curl -s -L --max-redirs 20 -m 30 -b "$jar" -c "$jar" -o /dev/null "$1"
