// Background changes of the outbox, grouped as the synchronisation page shows them.

export interface Hintergrundaenderung {
  marke: string;
  account: string;
  betreff: string;
  haengt: boolean;
  eingereihtMs: number;
  versuche: number;
  fehler: string | null;
}

export interface Aenderungsgruppe {
  account: string;
  betreff: string;
  haengt: boolean;
  eintraege: Hintergrundaenderung[];
}

/** Groups by account, subject and stuck flag, in the order of each group's first entry. */
export function gruppieren(liste: readonly Hintergrundaenderung[]): Aenderungsgruppe[] {
  const gruppen = new Map<string, Aenderungsgruppe>();
  for (const e of liste) {
    const schluessel = JSON.stringify([e.account, e.betreff, e.haengt]);
    let g = gruppen.get(schluessel);
    if (!g) gruppen.set(schluessel, (g = { account: e.account, betreff: e.betreff, haengt: e.haengt, eintraege: [] }));
    g.eintraege.push(e);
  }
  return [...gruppen.values()];
}

export function abgleichSumme(liste: readonly Pick<Hintergrundaenderung, 'haengt'>[]): string {
  if (!liste.length) return 'Keine offenen Hintergrundänderungen.';
  return `${liste.length} Hintergrundänderungen offen. ${liste.some((e) => e.haengt)
    ? 'Einige Änderungen konnten noch nicht übernommen werden. Details findest du unten.'
    : 'Kelvo gleicht sie beim nächsten Durchlauf ab.'}`;
}
