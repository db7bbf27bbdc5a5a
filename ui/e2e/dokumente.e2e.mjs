// PDF pages in the document viewer in Chromium against the program in browser mode, under the
// page policy as it stands: a 3-page PDF written by the test is drawn page by page and printed
// as pictures; a PDF with a JavaScript action and a form runs nothing; a truncated one names
// the failure and the viewer stays; a 13 MiB file dropped onto the viewer sends nothing; a PDF
// tile shows its first page.
//   node e2e/dokumente.e2e.mjs <kelvo> <screenshot folder>
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, warteBis } from './harness.mjs';
import { pdfBauen } from './pdfbau.mjs';

const [programm, bildordner] = process.argv.slice(2);
const OHNE_AUSFUEHRUNG = 'Gezeichnet, nicht ausgeführt — Verweise und Formulare bleiben Bild.';

const kelvo = new Kelvo(programm);
const adresse = await kelvo.starten();
const ablage = join(realpathSync(kelvo.ordner), 'Ablage');
mkdirSync(ablage, { recursive: true });
writeFileSync(join(ablage, 'drei.pdf'), pdfBauen(3));
// The action would open a dialog and the field's script would too; neither may run.
writeFileSync(join(ablage, 'boese.pdf'), pdfBauen(1, { skript: 'app.alert("lief")', formular: true }));
writeFileSync(join(ablage, 'kaputt.pdf'), pdfBauen(3).subarray(0, 40));

const browser = await browserStarten();
const seite = await (await browser.newContext({ viewport: { width: 1440, height: 900 } })).newPage();
const dialoge = [];
seite.on('dialog', (d) => {
  dialoge.push(d.message());
  void d.dismiss();
});
const richtlinie = [];
seite.on('console', (m) => /Content Security Policy|Refused to/.test(m.text()) && richtlinie.push(m.text()));
const seitenfehler = [];
seite.on('pageerror', (e) => seitenfehler.push(e.message));
const anfragen = [];
seite.on('request', (r) => anfragen.push(`${r.url()} ${r.postData() ?? ''}`));
await seite.addInitScript((pfad) => localStorage.setItem('tarvex.dateien.ordner', pfad), ablage);

async function ansehen(name) {
  await seite.locator('.fv-row').filter({ hasText: name }).click();
  const d = seite.getByRole('dialog', { name });
  await d.waitFor();
  return d;
}
async function schliessen(d) {
  await seite.keyboard.press('Escape');
  await d.waitFor({ state: 'detached' });
}
/** Whether the canvas holds anything but white. */
const gezeichnet = (leinwand) => leinwand.evaluate((c) => {
  if (!c.width || !c.height) return false;
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  for (let i = 0; i < d.length; i += 4) if (d[i] < 200 || d[i + 1] < 200) return true;
  return false;
});

const ok = await lauf([
  ['drei Seiten: Leiste, beschriftete Blätter, gezeichnet aus eigenem Ursprung', async () => {
    await seite.goto(adresse.voll);
    await ersteinrichtungSchliessen(seite);
    await seite.locator('.leiste .kachel').filter({ hasText: 'Dateien' }).click();
    const d = await ansehen('drei.pdf');
    await d.locator('.kp-pdf-leiste').filter({ hasText: '3 Seiten' }).waitFor();
    await d.getByText(OHNE_AUSFUEHRUNG).waitFor();
    // The sheets are added as the document's pages arrive, after the toolbar has its count.
    const blaetter = () => d.locator('canvas').count();
    await warteBis(async () => (await blaetter()) === 3, async () => `Blätter: ${await blaetter()} statt 3`);
    const erste = d.getByLabel('drei.pdf, Seite 1');
    await warteBis(() => gezeichnet(erste), 'Seite 1 wird gezeichnet');
    if (bildordner) await seite.screenshot({ path: join(bildordner, 'pdf-drei-seiten.png') });
    gleich(JSON.stringify(richtlinie), '[]', 'Verstösse gegen die Seitenrichtlinie');
    const fremd = anfragen.filter((a) => !a.startsWith(adresse.basis) && !a.startsWith('data:') && !a.startsWith('blob:'));
    gleich(JSON.stringify(fremd), '[]', 'Anfragen ausser Haus');
    gleich(anfragen.some((a) => /\/assets\/pdfjs-[\w-]{8}\/standard_fonts\//.test(a)), true, 'Schriftdaten vom eigenen Ursprung');
  }],
  ['Drucken legt jede Seite als Bild auf den Druckbogen', async () => {
    const d = seite.getByRole('dialog', { name: 'drei.pdf' });
    await seite.evaluate(() => {
      window.__druck = null;
      window.print = () => {
        const bogen = document.querySelector('[data-druckbogen]');
        window.__druck = {
          bilder: [...bogen.querySelectorAll('img.kp-pdf-druckseite')].map((b) => [b.src.slice(0, 22), b.naturalWidth]),
          zeile: bogen.querySelector('.kp-druckzeile')?.textContent,
          leinwaende: bogen.querySelectorAll('canvas').length,
        };
      };
    });
    await d.getByRole('button', { name: /Drucken/ }).click();
    const druck = await warteBis(() => seite.evaluate(() => window.__druck), 'gedruckt');
    gleich(druck.bilder.length, 3, 'Bilder');
    gleich(druck.bilder.every(([s, w]) => s === 'data:image/png;base64,' && w === 1239), true, `150 dpi als PNG: ${JSON.stringify(druck.bilder)}`);
    gleich(druck.zeile, '3 Seiten', 'Kopfzeile');
    gleich(druck.leinwaende, 0, 'keine Leinwand auf dem Bogen');
    await schliessen(d);
  }],
  ['ein PDF mit Skript und Formular: gezeichnet, nichts läuft', async () => {
    const d = await ansehen('boese.pdf');
    await d.locator('.kp-pdf-leiste').filter({ hasText: '1 Seite' }).waitFor();
    await d.getByText(OHNE_AUSFUEHRUNG).waitFor();
    await warteBis(() => gezeichnet(d.getByLabel('boese.pdf, Seite 1')), 'die Seite wird gezeichnet');
    gleich(JSON.stringify(dialoge), '[]', 'Dialoge aus dem PDF');
    gleich(await d.locator('input, textarea, a[href]').count(), 0, 'keine aktiven Felder oder Verweise');
    await schliessen(d);
  }],
  ['ein abgeschnittenes PDF nennt den Fehler, der Betrachter bleibt', async () => {
    const d = await ansehen('kaputt.pdf');
    const w = d.locator('[role=alert]').filter({ hasText: 'Das PDF liess sich nicht zeichnen: ' });
    await w.waitFor();
    gleich(await d.isVisible(), true, 'Betrachter offen');
    await schliessen(d);
  }],
  ['13 MiB auf den Betrachter gezogen: der Hinweis, nichts gesendet', async () => {
    const d = await ansehen('drei.pdf');
    const vorher = anfragen.length;
    await d.locator('.kp-betrachter').evaluate((ziel) => {
      const t = new DataTransfer();
      t.items.add(new File([new Uint8Array(13_631_488)], 'gross.bin'));
      ziel.dispatchEvent(new DragEvent('drop', { dataTransfer: t, bubbles: true, cancelable: true }));
    });
    const g = seite.getByRole('dialog', { name: 'gross.bin' });
    await g.locator('[role=alert]').filter({ hasText: '„gross.bin“ ist 13 MB gross. Der Betrachter nimmt bis 12 MB — darüber steht das Fenster zu lange still.' }).waitFor();
    gleich(anfragen.slice(vorher).some((a) => a.includes('datei_ansehen')), false, 'datei_ansehen gesendet');
    await schliessen(g);
  }],
  ['Kacheln: ein PDF bekommt seine erste Seite als Vorschaubild', async () => {
    await seite.getByRole('button', { name: 'Als Kacheln mit Vorschaubild zeigen' }).click();
    const bild = seite.locator('.fv-tile').filter({ hasText: 'drei.pdf' }).locator('.fv-thumb.bild img');
    await bild.waitFor();
    await warteBis(async () => (await bild.evaluate((b) => [b.naturalWidth, b.naturalHeight].join('x'))) === '135x192', 'auf 192 px eingepasst');
    gleich(JSON.stringify(seitenfehler), '[]', 'Fehler der Seite');
  }],
], { bildordner, seiteVon: () => seite });

await browser.close();
await kelvo.beenden();
process.exit(ok ? 0 : 1);
