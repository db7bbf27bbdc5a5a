// The core decides approvals from chat messages: a short yes or no, possibly
// naming "Freigabe <n>". The same reading as the core's, so that no button
// the model offers can send such an answer in the user's name.

export interface FreigabeAntwort {
  erlauben: boolean;
  nummer: bigint | null;
}

const PHRASEN = new Map<string, boolean>([
  ['ja', true],
  ['senden', true],
  ['ja bitte', true],
  ['ja senden', true],
  ['freigeben', true],
  ['bestätigen', true],
  ['bitte senden', true],
  ['ja ausführen', true],
  ['ja bitte senden', true],
  ['bitte ausführen', true],
  ['ja bitte ausführen', true],
  ['nein', false],
  ['ablehnen', false],
  ['abbrechen', false],
  ['nein danke', false],
  ['nein bitte nicht', false],
  ['nicht senden', false],
  ['bitte nicht senden', false],
]);

const INT64_MAX = 9_223_372_036_854_775_807n;

function nummerLesen(wort: string): bigint | null {
  if (!/^[+-]?\d+$/.test(wort)) return null;
  const n = BigInt(wort);
  return n >= 1n && n <= INT64_MAX ? n : null;
}

/** The approval answer a chat text is, or null for any other text. */
export function freigabeAntwortErkennen(text: string): FreigabeAntwort | null {
  const woerter = text
    .trim()
    .toLowerCase()
    .replace(/[,:!.]/g, ' ')
    .split(/\s+/u)
    .filter((w) => w !== '');
  let nummer: bigint | null = null;
  const i = woerter.indexOf('freigabe');
  if (i >= 0) {
    nummer = i + 1 < woerter.length ? nummerLesen(woerter[i + 1]) : null;
    if (nummer === null) return null;
    woerter.splice(i, 2);
  }
  const erlauben = PHRASEN.get(woerter.join(' '));
  return erlauben === undefined ? null : { erlauben, nummer };
}

/**
 * Whether a text offered as a button would answer an approval: one that
 * names an approval, or, while an action of the conversation waits, a bare
 * refusal.
 */
export function istFreigabetext(text: string, aktionWartet: boolean): boolean {
  const a = freigabeAntwortErkennen(text);
  return a !== null && (a.nummer !== null || (aktionWartet && !a.erlauben));
}
