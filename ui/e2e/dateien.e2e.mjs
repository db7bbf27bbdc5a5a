// The file browser and the document viewer in Chromium against the program in browser mode:
// a folder written by the test (texts in UTF-8 and Latin-1, a PNG, file9 and file10, a
// dangling link) is listed as the core reads it, its crumbs open every parent, a text opens in
// the viewer and Escape closes it, a picture tile shows its thumbnail, and a folder that
// vanished shows the core's text and no listing.
//   node e2e/dateien.e2e.mjs <kelvo> <screenshot folder>
import { mkdirSync, realpathSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, pngBauen, warteBis } from './harness.mjs';

const [programm, bildordner] = process.argv.slice(2);
const FUSS = 'Fenra Kelvo liest hier nur — es startet, verschiebt und löscht nichts.';

const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const ablage = join(realpathSync(kelvo.ordner), 'Ablage');
mkdirSync(join(ablage, 'Unterordner'), { recursive: true });
writeFileSync(join(ablage, 'file9.txt'), 'neun');
writeFileSync(join(ablage, 'file10.txt'), 'zehn');
writeFileSync(join(ablage, 'notiz.txt'), 'Grüße aus der Ablage');
writeFileSync(join(ablage, 'latin1.txt'), Buffer.from('Gr\xfc\xdfe', 'latin1'));
writeFileSync(join(ablage, 'bild.png'), pngBauen(4));
writeFileSync(join(ablage, 'roh.bin'), Buffer.from([1, 2, 3]));
symlinkSync(join(ablage, 'fehlt'), join(ablage, 'verweis'));

const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
await seite.addInitScript((pfad) => {
  if (!sessionStorage.getItem('gesetzt')) {
    localStorage.setItem('tarvex.dateien.ordner', pfad);
    sessionStorage.setItem('gesetzt', '1');
  }
}, ablage);
const reihen = () => seite.locator('.fv-row .fv-row-name').allInnerTexts();
const betrachter = () => seite.getByRole('dialog', { name: 'notiz.txt' });
async function dateienOeffnen() {
  await ersteinrichtungSchliessen(seite);
  await seite.locator('.leiste .kachel').filter({ hasText: 'Dateien' }).click();
  await seite.locator('.fv-foot').filter({ hasText: FUSS }).waitFor();
}

const ok = await lauf([
  ['der Ordner, wie der Kern ihn liest: Ordner oben, file9 vor file10, der Fuss', async () => {
    await seite.goto(adresse.voll);
    await dateienOeffnen();
    await seite.locator('.fv-row').filter({ hasText: 'file10.txt' }).waitFor();
    const namen = await reihen();
    gleich(namen[0], 'Unterordner', 'erste Zeile');
    gleich(namen.indexOf('file9.txt') < namen.indexOf('file10.txt'), true, `file9 vor file10 in ${namen}`);
    gleich(await seite.locator('.fv-foot span').first().innerText(), `${namen.length} Einträge`, 'Zahl');
  }],
  ['die Krumen teilen den Pfad am "/", die erste öffnet die Wurzel', async () => {
    const krumen = await seite.locator('.fv-crumb').allInnerTexts();
    gleich(JSON.stringify(krumen), JSON.stringify(['/', ...ablage.split('/').filter(Boolean)]), 'Krumen');
    await seite.locator('.fv-crumb').first().click();
    await seite.locator('.fv-row').filter({ hasText: 'etc' }).first().waitFor();
    gleich(await seite.getByRole('button', { name: 'Eine Ebene höher' }).isDisabled(), true, 'an der Wurzel');
  }],
  ['eine Textdatei öffnet den Betrachter, Escape schliesst ihn', async () => {
    await seite.evaluate((pfad) => localStorage.setItem('tarvex.dateien.ordner', pfad), ablage);
    await seite.reload();
    await dateienOeffnen();
    await seite.locator('.fv-row').filter({ hasText: 'roh.bin' }).click();
    gleich(await seite.getByRole('dialog').count(), 0, 'roh.bin öffnet nichts');
    await seite.locator('.fv-row').filter({ hasText: 'notiz.txt' }).click();
    await betrachter().getByText('Grüße aus der Ablage').waitFor();
    await betrachter().getByText('NUR ANSEHEN').waitFor();
    await seite.keyboard.press('Escape');
    await betrachter().waitFor({ state: 'detached' });
    await seite.locator('.fv-foot').waitFor();
  }],
  ['eine Latin-1-Datei nennt die angenommene Kodierung', async () => {
    await seite.locator('.fv-row').filter({ hasText: 'latin1.txt' }).click();
    const d = seite.getByRole('dialog', { name: 'latin1.txt' });
    await d.getByText('Grüße').waitFor();
    gleich(/WINDOWS-1252/.test(await d.locator('.kp-dok-kodierung').innerText()), true, 'Kodierung');
    await seite.keyboard.press('Escape');
    await d.waitFor({ state: 'detached' });
  }],
  ['Kacheln: das Bild bekommt sein Vorschaubild', async () => {
    await seite.getByRole('button', { name: 'Als Kacheln mit Vorschaubild zeigen' }).click();
    const bild = seite.locator('.fv-tile').filter({ hasText: 'bild.png' }).locator('.fv-thumb.bild img');
    await bild.waitFor();
    gleich((await bild.getAttribute('src'))?.startsWith('data:image/png;base64,'), true, 'Bildadresse');
    await warteBis(async () => (await bild.evaluate((b) => b.naturalWidth)) === 4, async () => 'das Bild wird gezeichnet');
    await seite.getByRole('button', { name: 'Als Liste zeigen' }).click();
  }],
  ['ein verschwundener Ordner zeigt den Text des Kerns und keine Liste', async () => {
    rmSync(join(ablage, 'Unterordner'), { recursive: true });
    await seite.evaluate((pfad) => localStorage.setItem('tarvex.dateien.ordner', pfad), join(ablage, 'Unterordner'));
    await seite.reload();
    await dateienOeffnen();
    await seite.locator('.fv-main [role=alert]').filter({ hasText: `„${join(ablage, 'Unterordner')}“ ist kein Ordner — oder nicht erreichbar.` }).waitFor();
    gleich(await seite.locator('.fv-row').count(), 0, 'keine Liste');
  }],
], { bildordner, seiteVon: () => seite });

await browser.close();
await kelvo.beenden();
process.exit(ok ? 0 : 1);
