// Settings benchmark in Chromium:
//   1. the signature builder with every field filled and a 290 KB logo: a
//      keystroke in "Funktion" until the next paint (six live renderings)
//      beside the same keystroke in a signature's name field of the page;
//   2. the import cleaning of a 1 MB HTML file with 300 style rules and 40
//      images beside DOMPurify alone on the same text.
//   3. the conversation search of "Kel-Gespräche" over 2,000 conversations
//      and the tool filter of "Anbindungen" over 128 tools (the core's cap):
//      a keystroke until the next paint beside a plain list of the rows it
//      shows (`schlichteListe`), once Kel's figure is at rest.
//   4. "Kontext und Gedächtnis" over a memory state of 1,000 memories in 40
//      threads: opening the page until its lists count every memory and the
//      cards where the page is seen are painted, beside a plain list of all
//      1,000 cards; and choosing a thread in the topic file until the next
//      paint, beside a plain list of the rows it shows.
// Medians of the rounds and their ratios.
//   node bench/einstellungen.mjs <kelvo>
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, median, pngBauen as png, schlichteListe, schluesselbundStarten } from '../ui/e2e/harness.mjs';

const wurzel = join(dirname(fileURLToPath(import.meta.url)), '..');
const ausUi = createRequire(join(wurzel, 'ui', 'package.json'));
const RUNDEN = Number(process.env.KELVO_BENCH_RUNDEN || 40);

const ms = (x) => `${x.toFixed(2)} ms`;

// The keystroke: append a letter through the input's own setter, then wait
// for the frame after React's render.
async function tippen(seite, auswahl) {
  return seite.evaluate(async ({ auswahl, runden }) => {
    const feld = document.querySelector(auswahl);
    const setzen = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const zeiten = [];
    for (let i = 0; i < runden; i++) {
      await new Promise((r) => requestAnimationFrame(() => r()));
      const beginn = performance.now();
      setzen.call(feld, `${feld.value.slice(0, 40)}${i % 10}`);
      feld.dispatchEvent(new Event('input', { bubbles: true }));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      zeiten.push(performance.now() - beginn);
    }
    return zeiten;
  }, { auswahl, runden: RUNDEN });
}

async function baukasten(browser, adresse) {
  const seite = await (await browser.newContext({ viewport: { width: 1400, height: 1000 } })).newPage();
  await seite.goto(`${adresse.basis}/`);
  await seite.getByRole('button', { name: 'Einstellungen' }).click();
  await seite.getByRole('navigation', { name: 'Einstellungen' }).getByRole('button', { name: 'Signaturen', exact: true }).click();
  await seite.getByRole('button', { name: /Signatur bauen/ }).click();
  const karte = seite.getByRole('region', { name: 'Signatur bauen' });
  const werte = {
    Name: 'Anna Berger', Funktion: 'Leitung Vertrieb', Abteilung: 'Außendienst', Firma: 'Muster & Söhne GmbH', 'E-Mail': 'anna@muster.de',
    Telefon: '+49 40 123-45', Mobil: '0171 5551234', Webseite: 'www.muster.de', 'Meeting-Link': 'cal.muster.de/anna', Straße: 'Hafenweg 3',
    PLZ: '20457', Ort: 'Hamburg',
  };
  for (const [label, wert] of Object.entries(werte)) await karte.getByRole('textbox', { name: label, exact: true }).fill(wert);
  await karte.getByRole('switch', { name: 'Pflichtangaben nach § 35a GmbHG mitsetzen' }).check();
  for (const [label, wert] of [['Sitz der Gesellschaft *', 'Hamburg'], ['Registergericht *', 'Amtsgericht Hamburg'], ['Handelsregister-Nr. *', 'HRB 12345'],
    ['Geschäftsführer *', 'Erika Muster'], ['Aufsichtsratsvorsitz', 'Max Beispiel'], ['USt-IdNr.', 'DE123456789']]) {
    await karte.getByRole('textbox', { name: label, exact: true }).fill(wert);
  }
  await karte.getByRole('textbox', { name: 'Datenschutz-Information' }).fill('https://muster.de/datenschutz');
  const bild = png(269);
  await karte.locator('input[type=file]').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: bild });
  await karte.getByText(/^Logo übernommen/).waitFor();
  const logoKb = Math.round((Math.ceil(bild.length / 3) * 4 + 22) / 1024);

  await seite.getByRole('button', { name: /Neue Signatur/ }).click();
  const bau = median(await tippen(seite, '.es-raster > label:nth-child(2) > input'));
  const schlicht = median(await tippen(seite, 'input[aria-label="Name der Signatur"]'));
  console.log(`Signaturbaukasten, alle Felder, Logo ${logoKb} KB (${RUNDEN} Anschläge, Median bis zum nächsten Bild):`);
  console.log(`Anschlag in „Funktion" (sechs Vorlagen neu):   ${ms(bau)}`);
  console.log(`Anschlag im Namensfeld der Liste:              ${ms(schlicht)}`);
  console.log(`Verhältnis:                                    ${(bau / schlicht).toFixed(2)}`);
}

// 1 MB of HTML: 300 style rules in one block, 40 images by file name, and
// paragraphs to fill the rest.
function grosseSignatur() {
  const regeln = Array.from({ length: 300 }, (_, i) => `.k${i} p.a${i % 7}, td.z${i} { color: #${(i * 4099).toString(16).padStart(6, '0').slice(0, 6)}; padding-left: ${i % 9}px; font-weight: ${i % 2 ? 600 : 400} }`);
  const bilder = Array.from({ length: 40 }, (_, i) => `<img src="bilder/Bild${i}.PNG?x=${i}" style="width: ${40 + i}px">`);
  let text = `<html><head><style>${regeln.join('\n')}</style></head><body><table><tr>${bilder.map((b, i) => `<td class="z${i}">${b}</td>`).join('')}</tr></table>`;
  for (let i = 0; text.length < 1_000_000; i++) {
    text += `<div class="k${i % 300}"><p class="a${i % 7}" style="margin: 0">Absatz ${i}: Mit freundlichen Grüßen aus der Vertriebsabteilung, Tel. +49 40 123-45 <b>fett</b></p></div>`;
  }
  return `${text}</body></html>`;
}

async function einlesen(browser) {
  const esbuild = ausUi('esbuild');
  const paket = await esbuild.build({
    stdin: {
      contents: "import { importBereinigen } from './src/einstellungen/signaturliste'; import DOMPurify from 'dompurify';" +
        'window.bank = { importBereinigen, DOMPurify };',
      resolveDir: join(wurzel, 'ui'), loader: 'ts',
    },
    bundle: true, minify: true, format: 'iife', write: false, define: { 'process.env.NODE_ENV': '"production"' },
  });
  const seite = await (await browser.newContext()).newPage();
  await seite.setContent('<!doctype html><html><body></body></html>');
  await seite.addScriptTag({ content: paket.outputFiles[0].text });
  const text = grosseSignatur();
  const r = await seite.evaluate(({ text, runden }) => {
    const bilder = new Map(Array.from({ length: 40 }, (_, i) => [`bild${i}.png`, 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==']));
    const messen = (f) => {
      const zeiten = [];
      for (let i = 0; i < runden; i++) {
        const beginn = performance.now();
        f();
        zeiten.push(performance.now() - beginn);
      }
      return zeiten.sort((a, b) => a - b)[Math.floor(runden / 2)];
    };
    const probe = window.bank.importBereinigen(text, bilder);
    return {
      ich: messen(() => window.bank.importBereinigen(text, bilder)),
      rein: messen(() => window.bank.DOMPurify.sanitize(text)),
      meldungen: probe.meldungen.length,
      groesse: probe.groesse,
    };
  }, { text, runden: Math.max(5, Math.round(RUNDEN / 4)) });
  console.log(`Einlesen einer Signatur von ${(text.length / 1_048_576).toFixed(2)} MB, 300 Stilregeln, 40 Bilder (Median):`);
  console.log(`importBereinigen:                              ${ms(r.ich)} (${r.meldungen} Meldungen, ${r.groesse} Bytes danach)`);
  console.log(`DOMPurify allein:                              ${ms(r.rein)}`);
  console.log(`Verhältnis:                                    ${(r.ich / r.rein).toFixed(2)}`);
}

// Keystrokes that each change what the list shows: the values in turn,
// each timed as `schlichteListe` times its list, in a call of its own from
// the change until the frame that shows it (React renders an input event at
// once).
async function suchen(seite, auswahl, werte) {
  const zeiten = [];
  for (let i = 0; i < RUNDEN; i++) {
    zeiten.push(await seite.evaluate(async ({ auswahl, wert }) => {
      const feld = document.querySelector(auswahl);
      const setzen = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const beginn = performance.now();
      setzen.call(feld, wert);
      feld.dispatchEvent(new Event('input', { bubbles: true }));
      document.body.getBoundingClientRect();
      await new Promise((r) => requestAnimationFrame(r));
      return performance.now() - beginn;
    }, { auswahl, wert: werte[i % werte.length] }));
  }
  return zeiten;
}

// The texts of the rows shown now: hidden rows left out, and every part that
// skips its rendering off screen drawn for the reading (it answers no text
// else).
function gezeigteTexte(seite, zeilen) {
  return seite.locator(zeilen).evaluateAll((alle) => {
    const gezeigt = alle.filter((z) => z.checkVisibility());
    const stil = document.head.appendChild(document.createElement('style'));
    stil.textContent = '* { content-visibility: visible !important }';
    const texte = gezeigt.map((z) => z.innerText);
    stil.remove();
    return texte;
  });
}

// Until Kel's figure in the chat has come to rest: after a click it eases
// towards the pointer for about a second, a render in every frame that would
// fall into the first keystrokes and none of the yardstick's paintings.
function figurRuhig(seite) {
  return seite.evaluate(async () => {
    const lage = () => [...document.querySelectorAll('svg.figur > g')].map((g) => g.getAttribute('transform')).join();
    let vorher = lage();
    for (let gleich = 0; gleich < 10;) {
      await new Promise((r) => requestAnimationFrame(r));
      const jetzt = lage();
      gleich = jetzt === vorher ? gleich + 1 : 0;
      vorher = jetzt;
    }
  });
}

// The plain list of these texts, painted `RUNDEN` times.
async function schlichtGemalt(seite, texte, hoehe) {
  const zeiten = [];
  for (let i = 0; i < RUNDEN; i++) {
    zeiten.push(await schlichteListe(seite, texte, hoehe));
    await seite.evaluate(() => document.getElementById('schlicht')?.remove());
  }
  return { ms: median(zeiten), zeilen: texte.length };
}

// The plain list of the rows shown now.
async function schlichtDaneben(seite, zeilen, hoehe) {
  return schlichtGemalt(seite, await gezeigteTexte(seite, zeilen), hoehe);
}

async function listen(browser, adresse, kelvo) {
  const befehl = async (name, argumente) => JSON.parse(await kelvo.befehl(name, argumente));
  for (let i = 0; i < 2000; i++) await befehl('agent_gespraech_neu', { titel: `Gespräch ${String(i).padStart(4, '0')} zum Angebot`, fortsetzen: null });
  const werkzeuge = Array.from({ length: 128 }, (_, i) => ({
    kennung: `w${String(i).padStart(3, '0')}`, beschreibung: `Sucht Datensatz ${i} im Kundenarchiv`, aktiv: i % 3 === 0,
    wirkung: i % 4 === 0 ? 'schreiben' : 'lesen', schema: { type: 'object', properties: {}, additionalProperties: false },
    methode: 'GET', pfad: `daten/${i}`,
  }));
  const gespeichert = await kelvo.befehl('anbindung_speichern', {
    verbindung: { kennung: 'archiv', name: 'Archiv', art: 'sonstige', protokoll: 'rest', werkzeuge }, schluessel: null, schluesselLoeschen: false,
  });
  if (gespeichert !== 'null') throw new Error(`anbindung_speichern: ${gespeichert}`);

  const seite = await (await browser.newContext({ viewport: { width: 1400, height: 1000 } })).newPage();
  await seite.goto(adresse.voll);
  await ersteinrichtungSchliessen(seite);
  await seite.getByRole('button', { name: 'Einstellungen' }).click();
  const nav = seite.getByRole('navigation', { name: 'Einstellungen' });
  await nav.getByRole('button', { name: 'Assistent', exact: true }).click();
  const block = seite.getByRole('region', { name: 'Kel-Gespräche' });
  await block.getByText('2000 offen').waitFor();
  await figurRuhig(seite);
  const gespraeche = median(await suchen(seite, 'input[placeholder="Im Titel suchen, auch in archivierten …"]',
    ['gespräch 0', 'gespräch 1', 'gespräch 00', 'zum angebot', 'gespräch 01', 'gespräch 10']));
  const g = await schlichtDaneben(seite, '.gs-zeile', 34);

  await nav.getByRole('button', { name: 'Anbindungen', exact: true }).click();
  await seite.getByRole('button', { name: 'Archiv · Vorbereitet' }).click();
  await figurRuhig(seite);
  const filter = median(await suchen(seite, 'input[placeholder="Name oder Beschreibung"]', ['archiv.w0', 'kundenarchiv', 'archiv.w1', 'datensatz 1']));
  // The yardstick paints the most rows any of the keystrokes showed.
  await seite.getByPlaceholder('Name oder Beschreibung').fill('kundenarchiv');
  const f = await schlichtDaneben(seite, '.an-zeile', 38);

  console.log(`Kel-Gespräche, Suche über 2.000 Gespräche (${RUNDEN} Anschläge, Median bis zum nächsten Bild):`);
  console.log(`Anschlag im Suchfeld:                          ${ms(gespraeche)}`);
  console.log(`schlichteListe der ${g.zeilen} gezeigten Zeilen:        ${ms(g.ms)}`);
  console.log(`Verhältnis:                                    ${(gespraeche / g.ms).toFixed(2)}`);
  console.log(`Anbindungen, Werkzeugfilter über 128 Werkzeuge (${RUNDEN} Anschläge, Median bis zum nächsten Bild):`);
  console.log(`Anschlag im Filterfeld:                        ${ms(filter)}`);
  console.log(`schlichteListe der ${f.zeilen} Zeilen aller Treffer:     ${ms(f.ms)}`);
  console.log(`Verhältnis:                                    ${(filter / f.ms).toFixed(2)}`);
}

// 1,000 memories of conversation 1, one version each, in 40 threads, as the
// co-worker's store holds them.
const GEDAECHTNIS = `BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000)
  INSERT INTO nachrichten(id,rolle,text,zeit,gespraech) SELECT i,'nutzer','Nachricht '||i||' über das Budget',i,1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40)
  INSERT INTO gedaechtnis_faeden(id,gespraech,titel) SELECT i,1,'Faden '||i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000)
  INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) SELECT i,1,1+i%40,'k'||i,i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000)
  INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) SELECT i,i,1,'Aussage '||i||' zum Budget',i,'Zitat','KI',i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000)
  INSERT INTO gedaechtnis_zuordnung SELECT i,1+i%40,0.5 FROM n;
COMMIT;`;

async function gedaechtnis(browser, adresse, kelvo) {
  // The store exists once the core has answered for the conversation.
  await kelvo.befehl('agent_gedaechtnis_stand', { gespraech: 1 });
  execFileSync('sqlite3', [join(kelvo.appdata, 'TARVEX', 'mitarbeiter.db'), GEDAECHTNIS]);
  const seite = await (await browser.newContext({ viewport: { width: 1400, height: 1000 } })).newPage();
  await seite.goto(adresse.voll);
  await ersteinrichtungSchliessen(seite);
  // Whether no spacer of the memory lists stands where the settings page is seen.
  await seite.evaluate(() => {
    window.__sichtGebaut = (wo) => {
      const seite = wo.closest('.es-seite').getBoundingClientRect();
      return [...wo.querySelectorAll('[data-stapel]:not([data-gebaut])')].every((s) => {
        const r = s.getBoundingClientRect();
        return r.bottom <= seite.top || r.top >= seite.bottom;
      });
    };
  });
  await seite.getByRole('button', { name: 'Einstellungen' }).click();
  const nav = seite.getByRole('navigation', { name: 'Einstellungen' });
  const block = '.es-block[aria-label="Kontext und Gedächtnis"]';
  const karten = `${block} [aria-label^="Erinnerung "]`;
  const oeffnen = [];
  for (let i = 0; i < RUNDEN; i++) {
    await nav.getByRole('button', { name: 'Ansicht', exact: true }).click();
    const beginn = await seite.evaluate(() => performance.now());
    await nav.getByRole('button', { name: 'Assistent', exact: true }).click();
    oeffnen.push(await seite.evaluate(async ({ block, beginn }) => {
      while (!geoeffnet()) await new Promise((r) => requestAnimationFrame(r));
      await new Promise((r) => requestAnimationFrame(r));
      return performance.now() - beginn;
      // Open for the user: both lists of the block count all 1,000 memories (built rows and
      // the spacers that stand for the rest and give the scroll bar its length), and no spacer
      // stands where the page is seen, so its first screen of cards is there.
      function geoeffnet() {
        const b = document.querySelector(block);
        const listen = ['section[aria-label="Themenakte"]', 'section[aria-label="Erinnerungen und Versionen"]'].map((l) => b?.querySelector(l));
        if (listen.some((l) => !l)) return false;
        const zeilen = (l) => [...l.querySelectorAll('[data-stapel]')].reduce((n, s) => n + Number(s.dataset.zeilen), 0);
        return listen.every((l) => zeilen(l) >= 1000) && window.__sichtGebaut(b);
      }
    }, { block, beginn }));
  }
  // The yardstick paints all 1,000 cards at once; the page builds those near what is seen, so
  // their texts are read while it scrolls through them.
  const texte = await seite.evaluate(async (auswahl) => {
    const feld = document.querySelector('.es-seite');
    const gelesen = new Map();
    for (feld.scrollTop = 0; ; feld.scrollTop += feld.clientHeight / 2) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      for (const k of document.querySelectorAll(auswahl)) gelesen.set(k.getAttribute('aria-label'), k.innerText);
      if (feld.scrollTop + feld.clientHeight >= feld.scrollHeight - 1) break;
    }
    feld.scrollTop = 0;
    return [...gelesen.values()];
  }, karten);
  const alle = await schlichtGemalt(seite, texte, 64);

  // A thread of 25 memories out of the whole topic file, then back, with the topic file where
  // the page is seen, as for the user who chooses there.
  const faden = 'section[aria-label="Themenakte"] select';
  await seite.evaluate(async (auswahl) => {
    const feld = document.querySelector(auswahl);
    feld.scrollIntoView({ block: 'start' });
    do await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    while (!window.__sichtGebaut(feld.closest('section')));
  }, faden);
  const waehlen = (wert) => seite.evaluate(async ({ auswahl, wert }) => {
    const feld = document.querySelector(auswahl);
    const setzen = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
    const beginn = performance.now();
    setzen.call(feld, wert);
    feld.dispatchEvent(new Event('change', { bubbles: true }));
    document.body.getBoundingClientRect();
    await new Promise((r) => requestAnimationFrame(r));
    return performance.now() - beginn;
  }, { auswahl: faden, wert });
  const filtern = [];
  for (let i = 0; i < RUNDEN; i++) {
    filtern.push(await waehlen(String(1 + (i % 40))));
    await waehlen('');
  }
  await waehlen('7');
  const gefiltert = await schlichtDaneben(seite, 'section[aria-label="Themenakte"] .es-liste', 40);

  console.log(`Kontext und Gedächtnis, 1.000 Erinnerungen in 40 Themenfäden (${RUNDEN} Runden, Median bis zum nächsten Bild):`);
  console.log(`Seite öffnen, erste Ansicht und alle gezählt:   ${ms(median(oeffnen))}`);
  console.log(`schlichteListe der ${alle.zeilen} Erinnerungen:          ${ms(alle.ms)}`);
  console.log(`Verhältnis:                                    ${(median(oeffnen) / alle.ms).toFixed(2)}`);
  console.log(`Themenfaden wählen:                            ${ms(median(filtern))}`);
  console.log(`schlichteListe der ${gefiltert.zeilen} Zeilen des Fadens:       ${ms(gefiltert.ms)}`);
  console.log(`Verhältnis:                                    ${(median(filtern) / gefiltert.ms).toFixed(2)}`);
}

const [programm] = process.argv.slice(2);
// Connections keep their keys in the credential store.
const schluesselbund = await schluesselbundStarten();
const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const browser = await browserStarten({ ohneBildtakt: true });
try {
  await baukasten(browser, adresse);
  await einlesen(browser);
  await listen(browser, adresse, kelvo);
  await gedaechtnis(browser, adresse, kelvo);
} finally {
  await browser.close();
  await kelvo.beenden();
  await schluesselbund.beenden();
}
