#!/usr/bin/env bash
# Runs every benchmark program that the bench build produced.
set -euo pipefail
build_dir=$1
shopt -s nullglob
for b in "$build_dir"/bench/kelvo_bench_*; do
  [[ -x $b ]] || continue
  echo "== $(basename "$b")"
  "$b"
done
# The interface's benchmark drives the bench build's kelvo in Chromium.
if [[ -x $build_dir/shell/kelvo ]]; then
  echo "== oberflaeche"
  node "$(dirname "$0")/../bench/oberflaeche.mjs" "$build_dir/shell/kelvo"
  echo "== suchpalette"
  node "$(dirname "$0")/../bench/suchpalette.mjs" "$build_dir/shell/kelvo" "$build_dir/store/kelvo_testpostfach"
  echo "== einstellungen"
  node "$(dirname "$0")/../bench/einstellungen.mjs" "$build_dir/shell/kelvo"
  echo "== hauptfenster_leerlauf"
  node "$(dirname "$0")/../bench/hauptfenster_leerlauf.mjs" "$build_dir/shell/kelvo"
fi
# The mail list against a seeded folder of 50,000 mails.
if [[ -x $build_dir/shell/kelvo && -x $build_dir/store/kelvo_testpostfach ]]; then
  echo "== mailliste"
  node "$(dirname "$0")/../bench/mailliste.mjs" "$build_dir/shell/kelvo" "$build_dir/store/kelvo_testpostfach" \
    "$build_dir/bench/kelvo_bench_mailliste"
fi
# The calendar against 5,000 seeded events in one month.
if [[ -x $build_dir/shell/kelvo && -x $build_dir/store/kelvo_testpostfach ]]; then
  echo "== kalender"
  node "$(dirname "$0")/../bench/kalender.mjs" "$build_dir/shell/kelvo" "$build_dir/store/kelvo_testpostfach" \
    "$build_dir/bench/kelvo_bench_kalender_termine"
fi
# The accounts settings with three accounts and 1,000,000 seeded mails.
if [[ -x $build_dir/shell/kelvo && -x $build_dir/store/kelvo_testpostfach ]]; then
  echo "== konten_seite"
  node "$(dirname "$0")/../bench/konten_seite.mjs" "$build_dir/shell/kelvo" "$build_dir/store/kelvo_testpostfach"
fi
# The contacts view against 20,000 seeded contacts in one mailbox.
if [[ -x $build_dir/shell/kelvo && -x $build_dir/store/kelvo_testpostfach ]]; then
  echo "== kontakte"
  node "$(dirname "$0")/../bench/kontakte.mjs" "$build_dir/shell/kelvo" "$build_dir/store/kelvo_testpostfach" \
    "$build_dir/bench/kelvo_bench_kontaktliste"
fi
# The mail assistant against the seeded store and npm mock-llm.
if [[ -x $build_dir/shell/kelvo && -x $build_dir/store/kelvo_testpostfach ]]; then
  echo "== assistent"
  node "$(dirname "$0")/../bench/assistent.mjs" "$build_dir/shell/kelvo" "$build_dir/store/kelvo_testpostfach"
fi
# The document viewer with a 300-page PDF and the file browser with 5,000 files.
if [[ -x $build_dir/shell/kelvo ]]; then
  echo "== dokumente"
  node "$(dirname "$0")/../bench/dokumente.mjs" "$build_dir/shell/kelvo"
fi
# The start in both modes: the first answer, the viewable window and the first painted interface.
if [[ -x $build_dir/shell/kelvo && -x $build_dir/bench/kelvo_fensterbild ]]; then
  echo "== start"
  node "$(dirname "$0")/../bench/start.mjs" "$build_dir/shell/kelvo"
fi
# Memory and start in browser and desktop mode, on 100,000 mails a first IMAP pass against
# Dovecot stored, beside notmuch on the same mails.
if [[ -x $build_dir/shell/kelvo && -x $build_dir/bench/kelvo_imapablage && -x $build_dir/bench/kelvo_notmuchzeit ]]; then
  echo "== speicher_start"
  node "$(dirname "$0")/../bench/speicher_start.mjs" "$build_dir/shell/kelvo" "$build_dir/bench/kelvo_imapablage" \
    "$build_dir/bench/kelvo_notmuchzeit"
fi
# Full-text search on the user's road, on 100,000 mails of a realistic vocabulary, beside libnotmuch.
if [[ -x $build_dir/shell/kelvo && -x $build_dir/bench/kelvo_imapablage && -x $build_dir/bench/kelvo_notmuchzeit ]]; then
  echo "== volltextsuche"
  node "$(dirname "$0")/../bench/volltextsuche.mjs" "$build_dir/shell/kelvo" "$build_dir/bench/kelvo_imapablage" \
    "$build_dir/bench/kelvo_notmuchzeit"
fi
# The co-worker's chat with 500 seeded messages and 50 approvals.
if [[ -x $build_dir/shell/kelvo ]]; then
  echo "== chat"
  node "$(dirname "$0")/../bench/chat.mjs" "$build_dir/shell/kelvo"
fi
# 5,000 moves of the co-worker's file plans through the chat, beside mv and a disk writer.
if [[ -x $build_dir/shell/kelvo ]]; then
  echo "== dateiplaene"
  node "$(dirname "$0")/../bench/dateiplaene.mjs" "$build_dir/shell/kelvo"
fi
