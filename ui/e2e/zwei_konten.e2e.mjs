// Two own accounts side by side (started by shell/e2e/ersteinrichtung_e2e.cpp):
// the Dovecot account connected first, the Cyrus JMAP account after it. Both
// stand in the folder list and open their mails, both are senders in "Von";
// the tasks follow the mailbox chosen in the mail view; "Trennen" and
// "Entfernen" of one name its notes and tasks and leave the other with its
// mails, notes and tasks, the mail view on the main inbox; a new mail starts
// in "An" and suggests the addresses of an account connected meanwhile.
//   KELVO_VERBINDEN=… KELVO_JMAP=… node e2e/zwei_konten.e2e.mjs <kelvo> <screenshot folder>
import { abschnittOeffnen } from './abschnitt.mjs';
import { gleich, lauf, listenzeile, warteBis, wartezeit } from './harness.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const postfach = await livePostfach(programm, { kontext: { viewport: { width: 1400, height: 950 } } });
const { seite, rufen } = postfach;
const imap = postfach.konto;
const jmap = JSON.parse(process.env.KELVO_JMAP);
const IMAP_BETREFF = 'Aus dem IMAP-Konto';
const JMAP_BETREFF = 'Willkommen';
const JMAP_ABSENDER = 'absender@example.org';

const jmapVerbinden = async () => {
  const konto = await rufen('jmap_verbinden', {
    adresse: jmap.adresse,
    einstellungen: { url: jmap.url, benutzer: jmap.benutzer, anmeldung: 'kennwort' },
    geheimnisse: { zugang: jmap.kennwort },
    aufbewahrungTage: null,
  });
  gleich(konto, jmap.adresse, 'JMAP-Konto verbunden');
  // The pass that brings the new account's folders and mail.
  await rufen('sync_now').catch(() => null);
};
const lokal = async (konto, wort) => {
  await rufen('notiz_merken', { id: null, titel: `Notiz ${wort}`, text: 'nur hier', html: null, konto, nurLokal: true });
  await rufen('aufgabe_merken', { id: null, titel: `Aufgabe ${wort}`, faelligMs: null, erledigt: false, quelle: null, ordner: null, konto });
};
const bestand = async (konto) => JSON.stringify([await rufen('notizen', { suche: null, konto }), await rufen('aufgaben', { nurOffene: false, konto })]);
// The inbox page of the account as the program holds it; '' while it has none yet.
const mails = async (konto) => {
  try {
    const eingang = (await rufen('folders', { konto })).find((o) => o.role === 'inbox');
    return eingang ? JSON.stringify(await rufen('messages_page', { account: konto, folder: eingang.id, offset: 0, limit: 50 })) : '';
  } catch {
    return '';
  }
};
const konten = async () => (await rufen('konten')).map((k) => `${k.adresse} ${k.protokoll}${k.verbunden ? ' verbunden' : ''}`).join(', ');

const leiste = () => seite.getByRole('navigation', { name: 'Ordner' });
const abschnitt = (konto) => (konto === null ? leiste().getByRole('region', { name: 'Postfach' }) : leiste().getByRole('region', { name: konto }));
async function oeffnen(konto, betreff) {
  await warteBis(async () => (await abschnitt(konto).getByRole('treeitem').filter({ hasText: 'Posteingang' }).count()) > 0,
    `Posteingang von ${konto ?? 'Hauptkonto'} in der Ordnerleiste`);
  await abschnitt(konto).getByRole('treeitem').filter({ hasText: 'Posteingang' }).first().click();
  await warteBis(async () => (await listenzeile(seite, betreff)) !== null, `„${betreff}“ in der Liste`);
  await (await listenzeile(seite, betreff)).click();
  await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading', { name: betreff }).waitFor({ timeout: wartezeit(60_000) });
}
const zurPost = () => seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Posteingang' }).click();
const zuDenAufgaben = () => seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Aufgaben' }).click();

// Without a click on a folder: the main inbox opens with its mails, and neither the empty
// list's text nor a vanished mail's text shows on the way. A newly connected account's inbox
// may truly be empty while its first pass runs (`ersterAbgleich`): there only the vanished
// mail's text counts.
async function hauptEingangZeigt(betreff, { ersterAbgleich = false } = {}) {
  const leer = seite.getByText('Noch keine Nachrichten im Postfach.');
  const weg = seite.getByText('Diese Nachricht gibt es nicht mehr.');
  let gesehen = '';
  await warteBis(async () => {
    if (!gesehen && !ersterAbgleich && (await leer.count()) > 0) gesehen = 'Noch keine Nachrichten im Postfach.';
    if (!gesehen && (await weg.count()) > 0) gesehen = 'Diese Nachricht gibt es nicht mehr.';
    return (await listenzeile(seite, betreff)) !== null;
  }, `„${betreff}“ im Posteingang ohne Klick`, 90_000);
  if (gesehen) throw new Error(`Auf dem Weg stand „${gesehen}“`);
  const titel = await seite.locator('.kp-liste h2').first().innerText();
  if (titel === 'Ordner' || titel === 'Postfach') throw new Error(`Listentitel „${titel}“: kein Ordner gewählt`);
}

// "Neue Nachricht": the caret stands in "An"; the first typed letters go there.
async function neueNachricht() {
  await leiste().getByRole('button', { name: 'Neue Nachricht' }).click();
  const an = seite.getByLabel('An', { exact: true });
  await an.waitFor();
  await warteBis(() => an.evaluate((e) => e === document.activeElement), 'Schreibmarke in „An“');
  return an;
}
const vorschlag = (adresse) => seite.getByRole('option').filter({ hasText: adresse }).first();
const schliessen = () => seite.getByRole('button', { name: 'Schließen', exact: true }).click();

// While background work holds the core, removing an account is refused ("Gerade läuft ein
// Abgleich …") and the dialog stays with that alert; as a user would, the test answers once more
// after each refusal (the button is enabled again once its answer is in) until the dialog goes.
async function entfernenBestaetigen(frage) {
  const knopf = frage.getByRole('button', { name: 'Entfernen' });
  const abgelehnt = frage.getByRole('alert').filter({ hasText: 'Gerade läuft ein Abgleich' });
  await knopf.click();
  await warteBis(async () => {
    if ((await frage.count()) === 0) return true;
    if ((await abgelehnt.count()) > 0 && (await knopf.isEnabled().catch(() => false))) await knopf.click({ timeout: 5_000 }).catch(() => undefined);
    return false;
  }, 'Entfernen bestätigt', 180_000);
}

// "Trennen" refused the same way closes its question and leaves that alert on the page; the test
// asks again after each refusal until the question's answer is not a refusal.
async function trennenBestaetigen(karte, frageLesen) {
  const abgelehnt = seite.getByRole('alert').filter({ hasText: 'Gerade läuft ein Abgleich' });
  const bis = Date.now() + 180_000;
  for (;;) {
    await karte.getByRole('button', { name: 'Trennen' }).click();
    const frage = seite.getByRole('alertdialog');
    await frage.waitFor();
    await frageLesen(frage);
    await frage.getByRole('button', { name: 'Trotzdem trennen' }).click();
    await frage.waitFor({ state: 'detached', timeout: wartezeit(60_000) });
    if ((await abgelehnt.count()) === 0) return;
    if (Date.now() > bis) throw new Error('„Trennen“ blieb abgelehnt: Gerade läuft ein Abgleich');
  }
}

const schritte = [
  ['IMAP-Konto verbinden, danach das JMAP-Konto', async () => {
    await postfach.verbinden();
    await warteBis(async () => (await mails(imap)).includes(IMAP_BETREFF), 'erster Abgleich des IMAP-Kontos', 90_000);
    await lokal(imap, 'IMAP');
    await jmapVerbinden();
    await lokal(jmap.adresse, 'JMAP');
    await warteBis(async () => (await mails(jmap.adresse)).includes(JMAP_BETREFF),
      async () => `erster Abgleich des JMAP-Kontos: ${JSON.stringify(await rufen('folders', { konto: jmap.adresse }).catch((g) => g))} ${await mails(jmap.adresse)}`, 90_000);
    gleich(await konten(), `${jmap.adresse} jmap verbunden, ${imap} imap`, 'Konten, das Hauptkonto zuerst');
    await seite.reload();
    await seite.getByTestId('statuszeile').waitFor();
  }],

  ['Ordnerleiste: beide Konten, jedes öffnet seine Post', async () => {
    await abschnitt(null).getByText(jmap.adresse).first().waitFor();
    const kopf = abschnitt(imap).getByRole('button', { name: imap });
    await kopf.waitFor({ timeout: wartezeit(60_000) });
    // The unread IMAP mail counts at its inbox.
    const eingang = abschnitt(imap).getByRole('treeitem').filter({ hasText: 'Posteingang' }).first();
    await warteBis(async () => /^\d+$/.test(await eingang.locator('.kp-zahl').innerText().catch(() => '')), 'ungelesen im IMAP-Posteingang');
    await oeffnen(imap, IMAP_BETREFF);
    await oeffnen(null, JMAP_BETREFF);
    await seite.reload();
    await seite.getByTestId('statuszeile').waitFor();
    await oeffnen(imap, IMAP_BETREFF);
  }],

  ['Aufgaben: die Ansicht nennt das gewählte Postfach, eine neue Aufgabe landet dort', async () => {
    const postfach = seite.locator('.tasks-kopf').getByLabel('Postfach');
    await zuDenAufgaben();
    await warteBis(async () => (await postfach.innerText().catch(() => '')) === imap, async () => `Kopf nennt ${await postfach.innerText().catch(() => '—')}`);
    const eingabe = seite.getByLabel('Neue Aufgabe');
    await warteBis(() => eingabe.isEnabled(), 'Aufgaben geladen');
    await eingabe.fill('Angebot an Hagedorn prüfen');
    await eingabe.press('Enter');
    await warteBis(async () => (await bestand(imap)).includes('Angebot an Hagedorn'), 'Aufgabe im IMAP-Postfach');
    if ((await bestand(jmap.adresse)).includes('Angebot an Hagedorn')) throw new Error('Aufgabe auch im Hauptkonto');
    await seite.locator('.tasks-row').filter({ hasText: 'Angebot an Hagedorn' }).waitFor();
    // The main mailbox chosen in the mail view: its tasks, without the new one.
    await zurPost();
    await oeffnen(null, JMAP_BETREFF);
    await zuDenAufgaben();
    await warteBis(async () => (await postfach.innerText().catch(() => '')) === jmap.adresse, async () => `Kopf nennt ${await postfach.innerText().catch(() => '—')}`);
    await seite.locator('.tasks-row').filter({ hasText: 'Aufgabe JMAP' }).waitFor();
    gleich(await seite.locator('.tasks-row').filter({ hasText: 'Angebot an Hagedorn' }).count(), 0, 'IMAP-Aufgabe im Hauptkonto gezeigt');
    await zurPost();
  }],

  ['Suche: „Dieses Postfach“ je Konto, „Alle Postfächer“ über beide', async () => {
    // As the list search asks: with the open folder's account.
    const findet = async (bereich, konto) => JSON.stringify((await rufen('suche', { query: 'IMAP-Konto', bereich, konto }).catch(() => ({}))).treffer ?? []).includes(IMAP_BETREFF);
    await warteBis(() => findet('postfach', imap), 'Treffer im IMAP-Konto', 90_000);
    gleich(await findet('alles', jmap.adresse), true, 'Alle Postfächer vom JMAP-Konto aus');
    gleich(await findet('postfach', jmap.adresse), false, 'Dieses Postfach im JMAP-Konto');
    await oeffnen(imap, IMAP_BETREFF);
    await seite.getByRole('button', { name: 'In den Nachrichten suchen' }).click();
    await seite.getByLabel('Suche in der Liste').fill('IMAP-Konto');
    await seite.getByLabel('Suche in der Liste').press('Enter');
    await warteBis(async () => (await listenzeile(seite, IMAP_BETREFF)) !== null, 'Treffer in der Liste');
    await seite.getByLabel('Suche in der Liste').press('Escape');
  }],

  ['„Von“: beide eigenen Konten, keines als Freigabe', async () => {
    await leiste().getByRole('button', { name: 'Neue Nachricht' }).click();
    const von = seite.getByTitle('Als welches Postfach gesendet wird');
    await von.waitFor();
    gleich((await von.locator('option').allInnerTexts()).join(', '), `${jmap.adresse}, ${imap}`, 'Absender');
    await seite.getByRole('button', { name: 'Schließen', exact: true }).click();
  }],

  ['„Trennen“ des JMAP-Kontos fragt nur nach dessen Notizen und Aufgaben', async () => {
    await abschnittOeffnen(seite, 'Konten');
    const karte = seite.getByRole('region', { name: 'Verbundenes Postfach' });
    await karte.getByText(jmap.adresse, { exact: true }).waitFor();
    await trennenBestaetigen(karte, async (frage) => {
      const text = await frage.innerText();
      if (!text.includes(`${jmap.adresse}: 1 Notiz und 1 Aufgabe`)) throw new Error(`Frage nennt die JMAP-Notizen nicht:\n${text}`);
      if (text.includes(imap) || text.includes('Mit getrennt')) throw new Error(`Frage nennt das andere Konto:\n${text}`);
    });
    await karte.getByText(imap, { exact: true }).waitFor({ timeout: wartezeit(60_000) });
    gleich(await konten(), `${imap} imap verbunden`, 'Konten');
    const bleibt = await bestand(imap);
    for (const t of ['Notiz IMAP', 'Aufgabe IMAP']) if (!bleibt.includes(t)) throw new Error(`${t} fehlt: ${bleibt}`);
    if ((await bestand(jmap.adresse)).includes('JMAP')) throw new Error('Notizen des getrennten Kontos blieben');
    if (!(await mails(imap)).includes(IMAP_BETREFF)) throw new Error('Die IMAP-Post fehlt');
    await zurPost();
    await hauptEingangZeigt(IMAP_BETREFF);
    await oeffnen(null, IMAP_BETREFF);
  }],

  ['Neue Nachricht: Schreibmarke in „An“ und Vorschläge', async () => {
    await seite.reload();
    await seite.getByTestId('statuszeile').waitFor();
    const an = await neueNachricht();
    await an.pressSequentially('jonas');
    await vorschlag('jonas@kelvo.test').waitFor();
    await an.fill('');
    await schliessen();
  }],

  ['Das JMAP-Konto kommt hinzu: sein Posteingang ohne Klick, sein Absender als Vorschlag ohne Neuladen', async () => {
    await jmapVerbinden();
    await lokal(jmap.adresse, 'JMAP');
    await warteBis(async () => (await mails(jmap.adresse)).includes(JMAP_BETREFF),
      async () => `Abgleich des JMAP-Kontos: ${JSON.stringify(await rufen('folders', { konto: jmap.adresse }).catch((g) => g))} ${await mails(jmap.adresse)}`, 90_000);
    gleich(await konten(), `${jmap.adresse} jmap verbunden, ${imap} imap`, 'Konten, das neue Hauptkonto zuerst');
    await hauptEingangZeigt(JMAP_BETREFF, { ersterAbgleich: true });
    const an = await neueNachricht();
    await an.pressSequentially('absender');
    await vorschlag(JMAP_ABSENDER).waitFor({ timeout: wartezeit(60_000) });
    await an.fill('');
    await schliessen();
  }],

  ['Umgekehrt: das IMAP-Konto entfernt, das JMAP-Konto bleibt mit allem', async () => {
    await warteBis(async () => (await mails(imap)).includes(IMAP_BETREFF), 'IMAP-Post als weiteres Konto', 90_000);
    // The removed account's folder is open when it goes.
    await seite.reload();
    await seite.getByTestId('statuszeile').waitFor();
    await oeffnen(imap, IMAP_BETREFF);
    await abschnittOeffnen(seite, 'Konten');
    const weitere = seite.locator('.ks-zeile').filter({ hasText: imap });
    await weitere.getByRole('button', { name: 'Entfernen' }).click();
    const frage = seite.getByRole('alertdialog', { name: `„${imap}“ entfernen?` });
    await frage.waitFor();
    // The same named list as "Trennen": each mailbox with what goes.
    await warteBis(async () => (await frage.innerText()).includes(`${imap}: 1 Notiz und 2 Aufgaben`), async () => `Frage nennt die IMAP-Notizen nicht:\n${await frage.innerText()}`);
    if ((await frage.innerText()).includes(jmap.adresse)) throw new Error(`Frage nennt das andere Konto:\n${await frage.innerText()}`);
    await entfernenBestaetigen(frage);
    await warteBis(async () => (await konten()) === `${jmap.adresse} jmap verbunden`, async () => `Konten: ${await konten()}`);
    const bleibt = await bestand(jmap.adresse);
    for (const t of ['Notiz JMAP', 'Aufgabe JMAP']) if (!bleibt.includes(t)) throw new Error(`${t} fehlt: ${bleibt}`);
    await zurPost();
    await hauptEingangZeigt(JMAP_BETREFF);
    await oeffnen(null, JMAP_BETREFF);
    gleich(await leiste().getByRole('region', { name: imap }).count(), 0, 'IMAP-Konto aus der Ordnerleiste');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
