// The frame in a real browser: entry page and its policy, sample mode,
// live mode through the bridge, and the long-task report.
//   node e2e/rahmen.e2e.mjs <kelvo> <screenshot folder>
import http from 'node:http';
import { Kelvo, browserStarten, gleich, lauf, warteBis, ersteinrichtungSchliessen } from './harness.mjs';

const POLICY =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; media-src 'self' blob: http://127.0.0.1:*; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost; frame-src http://*.localhost http://editor.localhost editor: http://quarantaene.localhost quarantaene:";

const [programm, bildordner] = process.argv.slice(2);
const kelvo = new Kelvo(programm);
let browser;
let seite;

const adresse = await kelvo.starten();
browser = await browserStarten();
const kontext = await browser.newContext();

function mitPort(policy, port) {
  return policy.replace(/http:\/\/([a-z*]+)\.localhost/g, `http://$1.localhost:${port}`);
}

// fetch() may not set Host; a plain request may.
function fremderHost() {
  return new Promise((fertig, scheitern) => {
    const r = http.request(`${adresse.basis}/ipc/sync_stand`, {
      method: 'POST',
      headers: { Host: `localhost:${adresse.port}`, Authorization: `Bearer ${adresse.schluessel}`, 'X-Kelvo-Fenster': 'main' },
    }, (a) => { a.resume(); fertig(a.statusCode); });
    r.on('error', scheitern);
    r.end('{}');
  });
}

async function ipc(befehl, argumente = {}, kopf = {}) {
  const r = await fetch(`${adresse.basis}/ipc/${befehl}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${adresse.schluessel}`, 'X-Kelvo-Fenster': 'main', 'Content-Type': 'application/json', ...kopf },
    body: JSON.stringify(argumente),
  });
  return { status: r.status, wert: await r.json().catch(() => null) };
}

// Whether the element is what a click at its centre would reach.
async function obenAuf(ort) {
  return ort.evaluate((el) => {
    const r = el.getBoundingClientRect();
    const oben = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return oben !== null && (el === oben || el.contains(oben));
  });
}

const schritte = [
  ['Einstiegsseite mit Richtlinie', async () => {
    gleich(POLICY.length, 297, 'Länge der Richtlinie');
    const r = await fetch(`${adresse.basis}/einstellungen`);
    gleich(r.status, 200, 'Status');
    const html = await r.text();
    if (!html.includes('<div id="root"></div>') || !html.includes('src="/kelvo-bruecke.js"')) throw new Error('keine Einstiegsseite');
    gleich(r.headers.get('content-security-policy'), mitPort(POLICY, adresse.port), 'Content-Security-Policy');
    const schrift = /href="\.\/(assets\/[^"]+\.css)"/.exec(html);
    const css = await (await fetch(`${adresse.basis}/${schrift[1]}`)).text();
    const woff2 = /url\(\.?\/?([^)]*instrument-sans-latin-400-normal[^)]*\.woff2)\)/.exec(css);
    const f = await fetch(`${adresse.basis}/assets/${woff2[1].replace(/^.*\//, '')}`);
    gleich(f.status, 200, 'Schrift');
    gleich(f.headers.get('content-security-policy'), null, 'Richtlinie der Schrift');
  }],
  ['Schlüssel und Herkunft', async () => {
    gleich((await ipc('sync_stand', {}, { Authorization: '' })).status, 401, 'ohne Schlüssel');
    gleich(await fremderHost(), 403, 'fremder Host');
  }],
  ['Attrappen: Statuszeile', async () => {
    seite = await kontext.newPage();
    await seite.goto(`${adresse.basis}/`);
    await seite.getByText('Attrappen, nichts gespeichert').waitFor();
    gleich(await seite.getByTestId('fassung').innerText(), 'Attrappen', 'Fassungspille');
    await seite.getByTestId('statuszeile').click();
    await seite.getByRole('dialog', { name: 'Hinweise' }).getByText('Keine Hinweise.').waitFor();
    gleich(await seite.getByRole('dialog', { name: 'Hinweise' }).locator('h2').innerText(), 'Hinweise', 'Titel');
    const einstellungen = seite.getByRole('button', { name: /^Einstellungen/ });
    gleich(await obenAuf(einstellungen), true, 'Einstellungen frei neben den Hinweisen');
    gleich(await einstellungen.evaluate((k) => {
      const s = k.querySelector('span').getBoundingClientRect();
      const l = k.closest('.leiste').getBoundingClientRect();
      return s.left >= l.left && s.right <= l.right;
    }), true, 'Beschriftung ganz in der Leiste');
    await seite.keyboard.press('Escape');
    await seite.getByRole('dialog', { name: 'Hinweise' }).waitFor({ state: 'detached' });
  }],
  ['Attrappen: Suchpalette mit Strg+K und Escape', async () => {
    await seite.keyboard.press('Control+k');
    await seite.getByRole('dialog', { name: 'Suche' }).waitFor();
    await seite.keyboard.press('Escape');
    await seite.getByRole('dialog', { name: 'Suche' }).waitFor({ state: 'detached' });
  }],
  ['Attrappen: Suchpalette allein per Tastatur: Tab bleibt drin, Pfeil und Enter öffnen einen Treffer', async () => {
    await seite.keyboard.press('Control+k');
    const palette = seite.getByRole('dialog', { name: 'Suche' });
    await palette.waitFor();
    await seite.keyboard.type('Angebot');
    await palette.locator('.suchtreffer').filter({ hasText: 'Angebot für die Frühjahrsaktion' }).first().waitFor();
    const drin = () => palette.evaluate((p) => p.contains(document.activeElement));
    for (let i = 1; i <= 30; i++) {
      await seite.keyboard.press(i % 7 === 0 ? 'Shift+Tab' : 'Tab');
      if (!(await drin())) throw new Error(`Tab Nr. ${i} verlässt die offene Palette`);
    }
    await palette.getByLabel('Suchbegriff').focus();
    await seite.keyboard.press('ArrowDown');
    gleich(await seite.evaluate(() => document.activeElement?.classList.contains('suchtreffer') && document.activeElement.textContent.includes('Angebot')), true, 'Pfeil auf dem ersten Treffer');
    await seite.keyboard.press('Enter');
    await palette.waitFor({ state: 'detached' });
    await seite.getByRole('article', { name: 'Nachricht' }).getByRole('heading', { name: 'Angebot für die Frühjahrsaktion' }).first().waitFor();
  }],
  ['Attrappen: nach einem Klick in die Ordnerleiste bleiben die Tasten bei der Liste', async () => {
    await seite.getByRole('navigation', { name: 'Ordner' }).getByRole('treeitem').filter({ hasText: 'Posteingang' }).first().click();
    await warteBis(() => seite.evaluate(() => document.activeElement?.getAttribute('role') === 'listbox'),
      async () => `Fokus: ${await seite.evaluate(() => document.activeElement?.tagName)}`);
  }],
  ['Attrappen: Suchpalette über dem Editor', async () => {
    await seite.keyboard.press('Control+n');
    await seite.locator('.verfassen').waitFor();
    await seite.keyboard.press('Control+k');
    const feld = seite.getByRole('dialog', { name: 'Suche' }).getByLabel('Suchbegriff');
    await feld.waitFor();
    gleich(await obenAuf(feld), true, 'Suchfeld obenauf');
    await seite.keyboard.press('Escape');
    await seite.getByRole('dialog', { name: 'Suche' }).waitFor({ state: 'detached' });
  }],
  ['Unbekannte Fensterart wird Hauptfenster', async () => {
    await seite.goto(`${adresse.basis}/index.html?fenster=gibt-es-nicht`);
    await seite.getByRole('navigation', { name: 'Navigation' }).waitFor();
    await seite.getByTestId('statuszeile').waitFor();
  }],
  ['Einstellungen kommen erst beim Öffnen', async () => {
    const geladen = [];
    seite.on('request', (r) => geladen.push(r.url()));
    await seite.goto(`${adresse.basis}/`);
    await seite.getByTestId('statuszeile').waitFor();
    if (geladen.some((u) => u.includes('/assets/einstellungen-'))) throw new Error('Einstellungen vorab geladen');
    await seite.getByRole('button', { name: /^Einstellungen/ }).click();
    await seite.getByRole('navigation', { name: 'Einstellungen' }).waitFor();
    if (!geladen.some((u) => /\/assets\/einstellungen-.*\.js$/.test(u))) throw new Error('Einstellungsteil nicht nachgeladen');
  }],
  ['Live: Fassung aus dem Kern', async () => {
    seite = await kontext.newPage();
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await seite.getByTestId('fassung').getByText('Fenra Kelvo 0.4.15').waitFor();
    await seite.getByTestId('statuszeile').click();
    const zeile = await seite.getByTestId('fassungszeile').innerText();
    if (!zeile.startsWith('Fenra Kelvo 0.4.15')) throw new Error(`Fassung: ${zeile}`);
    const ablage = await seite.getByTestId('ablage').innerText();
    if (ablage.includes('Attrappen')) throw new Error(`Ablage im Live-Betrieb: ${ablage}`);
  }],
  ['Live: Plugin-Befehle nach Erlaubnisliste', async () => {
    const antwort = await seite.evaluate(() => window.__KELVO__.aufrufen('plugin:notification|notify', {}).then(
      (w) => ({ ok: w }), (f) => ({ fehler: f })));
    gleich(antwort.fehler, 'Command plugin:notification|notify not allowed by ACL', 'Antwort');
    const link = await seite.evaluate(() => window.__KELVO__.aufrufen('link_oeffnen', { url: 'tel:' }).catch((f) => f));
    gleich(link, '„tel:“ ist keine Adresse, die Fenra Kelvo öffnet.', 'link_oeffnen');
    // A command this core lacks reaches the page with the bridge's status, in its words.
    const fehlt = await seite.evaluate(() => window.__KELVO__.aufrufen('gibt_es_nicht', {}).catch(
      (f) => ({ text: f.message, status: f.status })));
    gleich(fehlt.text, 'Command gibt_es_nicht not found', 'fehlender Befehl');
    gleich(fehlt.status, 404, 'Status des fehlenden Befehls');
  }],
  ['Live: ein geöffnetes Fenster kommt als neue Seite', async () => {
    const [neu] = await Promise.all([
      kontext.waitForEvent('page'),
      seite.evaluate(() => window.__KELVO__.aufrufen('fenster_oeffnen', { pfad: 'index.html?fenster=mail&id=m1', titel: 'Nachricht', art: 'mail' })),
    ]);
    await neu.locator('[data-fenster="mail"]').waitFor();
    gleich(await neu.evaluate(() => window.__KELVO__?.fenster?.startsWith('mail-')), true, 'Fensterlabel');
    await neu.close();
  }],
  ['Live: lange Aufgabe im Leistungsprotokoll', async () => {
    // A task of the page itself, as a click handler or timer would be.
    await seite.evaluate(() => setTimeout(() => {
      const ende = performance.now() + 1200;
      while (performance.now() < ende);
    }, 0));
    await warteBis(() => /\tmarke\t.*Oberfläche stand \d+ ms/.test(kelvo.leistungslog()), () => `Marke im Leistungsprotokoll:\n${kelvo.leistungslog().slice(-600)}`);
  }],
  // Last: the program runs on with a new key.
  ['Live: nach einem Neustart sagt die Seite es, die neue Adresse im selben Tab gilt sofort', async () => {
    const konten = async () => {
      await seite.getByRole('button', { name: /^Einstellungen/ }).click();
      const bereich = seite.locator('.es-inhalt');
      await bereich.locator('.ks-karte').first().waitFor();
      return bereich;
    };
    await (await konten()).getByText('Noch kein Postfach verbunden.').waitFor();
    const neu = await kelvo.neuStarten({ port: adresse.port });
    gleich(neu.port, adresse.port, 'derselbe Port');
    const antwort = await seite.evaluate(() => window.__KELVO__.aufrufen('konten', {}).then(() => 'angenommen', (f) => String(f?.message ?? f)));
    gleich(antwort, 'Fenra Kelvo wurde neu gestartet — bitte die neue Adresse öffnen, die es beim Start ausgegeben hat.', 'alter Schlüssel');
    await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Posteingang' }).click();
    const karte = await konten();
    await karte.getByRole('alert').filter({ hasText: 'Fenra Kelvo wurde neu gestartet' }).waitFor();
    gleich(await karte.getByText('Noch kein Postfach verbunden.').count(), 0, 'kein „Noch kein Postfach“');
    // The new address pasted into the open tab: only the part after "#" changes.
    const geladen = seite.waitForEvent('load');
    await seite.evaluate((hash) => { location.hash = hash; }, neu.voll.split('#')[1]);
    await geladen;
    await ersteinrichtungSchliessen(seite);
    gleich(await seite.evaluate(() => location.hash), '', 'kein Schlüssel in der Adresszeile');
    gleich(await seite.evaluate(() => window.__KELVO__.aufrufen('konten', {}).then((k) => JSON.stringify(k), (f) => String(f?.message ?? f))), '[]', 'neuer Schlüssel');
    await (await konten()).getByText('Noch kein Postfach verbunden.').waitFor();
  }],
];

let ok = false;
try {
  ok = await lauf(schritte, { bildordner, seiteVon: () => seite });
} finally {
  await browser?.close();
  await kelvo.beenden();
}
process.exit(ok ? 0 : 1);
