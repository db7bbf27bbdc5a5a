// "Erweiterungen" live: a signed package built by the test is installed through the page with
// its local path; the consent step shows what the package is before anything is placed, a
// refusal leaves nothing installed, an agreement installs it; "Über" lists it with its licence
// text, and removing it reports what was freed.
//   node e2e/erweiterungen.e2e.mjs <kelvo> <screenshot folder>
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Kelvo, browserStarten, ersteinrichtungSchliessen, gleich, lauf, warteBis } from './harness.mjs';
import { abschnittOeffnen } from './abschnitt.mjs';

const [programm, bildordner] = process.argv.slice(2);
const hier = dirname(fileURLToPath(import.meta.url));
const wurzel = join(hier, '..', '..');
const kelvo = new Kelvo(programm);
const werkstatt = join(kelvo.ordner, 'werkstatt');
const quelle = join(werkstatt, 'testplugin');
mkdirSync(quelle, { recursive: true });

// The package: a licence text, a page and 1.5 MiB of data, so that removing it frees 2 MB.
const sha = (b) => createHash('sha256').update(b).digest('hex');
writeFileSync(join(quelle, 'LIZENZ.txt'), 'MIT License\n\nCopyright (c) Testplugin\n');
writeFileSync(join(quelle, 'index.html'), '<!doctype html><title>Testplugin</title><p>Test</p>');
writeFileSync(join(quelle, 'daten.bin'), Buffer.alloc(1_572_864, 7));
const liste = ['LIZENZ.txt', 'daten.bin', 'index.html'].map((n) => `${sha(readFileSync(join(quelle, n)))}  ${n}\n`).join('');
writeFileSync(join(quelle, 'dateien.sha256'), liste);
writeFileSync(join(quelle, 'plugin.json'), JSON.stringify({
  kennung: 'testplugin', name: 'Testplugin', fassung: '1.0.0', schema: 'testplugin', einstieg: 'index.html', vertrag: 2,
  rechte: ['mail-lesen'], lizenz: 'MIT', quelltext: 'https://example.org/testplugin', pruefsumme: `sha256:${sha(liste)}`,
}));
const archiv = join(werkstatt, 'testplugin.zip');
execFileSync(join(wurzel, 'app', 'plugins', 'testdata', 'paket_bauen.py'), [archiv, quelle]);
execFileSync('minisign', ['-G', '-W', '-p', join(werkstatt, 'k.pub'), '-s', join(werkstatt, 'k.key')], { stdio: 'ignore' });
execFileSync('minisign', ['-S', '-W', '-s', join(werkstatt, 'k.key'), '-m', archiv], { stdio: 'ignore' });
mkdirSync(join(kelvo.appdata, 'TARVEX'), { recursive: true });
copyFileSync(join(werkstatt, 'k.pub'), join(kelvo.appdata, 'TARVEX', 'plugin-schluessel.pub'));
// The key id as minisign's comment names it, padded to 16 digits (the comment drops leading zeros).
const schluesselId = /public key ([0-9A-Fa-f]+)\s*$/m.exec(readFileSync(join(werkstatt, 'k.pub'), 'utf8'))[1].toUpperCase().padStart(16, '0');
const archivSha = sha(readFileSync(archiv));

let adresse = await kelvo.starten();
const browser = await browserStarten();
let seite;
const oeffnen = async () => {
  seite = await (await browser.newContext()).newPage();
  await seite.goto(adresse.voll);
  await seite.getByTestId('statuszeile').waitFor();
  await ersteinrichtungSchliessen(seite);
};
const zustimmung = () => seite.getByRole('group', { name: 'Zustimmung zum Einspielen' });
const einspielen = async () => {
  await seite.getByRole('textbox', { name: 'Quelle' }).fill(archiv);
  await seite.getByRole('button', { name: 'Einspielen', exact: true }).click();
  await zustimmung().waitFor();
};
// The version in place (before the agreement the package only lies in a staging folder).
const installiert = () => existsSync(join(kelvo.appdata, 'TARVEX', 'plugins', 'testplugin', '1.0.0'));

const ok = await lauf([
  ['Ohne Pakete sagt die Seite, was fehlt', async () => {
    await oeffnen();
    await abschnittOeffnen(seite, 'Erweiterungen');
    await seite.getByText('Es ist keine Erweiterung installiert. Ohne den Editor lassen sich Anhänge nur ansehen, nicht bearbeiten — und die Knöpfe dafür erscheinen gar nicht.').waitFor();
  }],
  ['Die Zustimmung zeigt das Paket, bevor etwas liegt; Ablehnen spielt nichts ein', async () => {
    await einspielen();
    const text = await zustimmung().innerText();
    for (const t of ['Testplugin', '1.0.0', schluesselId, archivSha, 'mail-lesen']) {
      if (!text.includes(t)) throw new Error(`${t} fehlt in der Zustimmung:\n${text}`);
    }
    gleich(installiert(), false, 'vor der Zustimmung eingespielt');
    await zustimmung().getByRole('button', { name: 'Nicht einspielen' }).click();
    const klage = seite.getByRole('alert').filter({ hasText: 'Das Einspielen wurde abgebrochen.' });
    await klage.waitFor();
    if (!(await klage.innerText()).trim().endsWith('Das Einspielen wurde abgebrochen.')) throw new Error(await klage.innerText());
    gleich(await zustimmung().count(), 0, 'Zustimmung nach dem Ablehnen');
    gleich(installiert(), false, 'nach dem Ablehnen eingespielt');
    const liste = await kelvo.befehl('plugin_liste');
    gleich(JSON.parse(liste).length, 0, `Pakete nach dem Ablehnen ${liste}`);
  }],
  ['Während der Frage geöffnet, fragt die Seite wieder; Zustimmen spielt ein', async () => {
    await einspielen();
    await seite.reload();
    await seite.getByTestId('statuszeile').waitFor();
    await ersteinrichtungSchliessen(seite);
    await abschnittOeffnen(seite, 'Erweiterungen');
    await zustimmung().waitFor();
    await zustimmung().getByRole('button', { name: 'Einspielen erlauben' }).click();
    // A package without pages of its own needs no restart.
    await seite.getByRole('listitem', { name: 'Testplugin' }).waitFor();
    gleich(await seite.getByText('Bitte Fenra Kelvo neu starten.').count(), 0, 'Aufforderung zum Neustart');
    gleich(installiert(), true, 'eingespielt');
  }],
  ['"Über" nennt das Paket mit seinem Lizenztext', async () => {
    await abschnittOeffnen(seite, 'Über');
    const paket = seite.getByRole('region', { name: 'Mitgelieferte Software' }).getByRole('listitem', { name: 'Testplugin' });
    await paket.getByText('MIT', { exact: true }).waitFor();
    await paket.getByRole('button', { name: 'Lizenztext' }).click();
    await paket.getByText('Copyright (c) Testplugin').waitFor();
    await paket.getByRole('button', { name: 'zu' }).click();
  }],
  ['Entfernen fragt und meldet, was frei wurde', async () => {
    await abschnittOeffnen(seite, 'Erweiterungen');
    await seite.getByRole('listitem', { name: 'Testplugin' }).getByRole('button', { name: 'Entfernen' }).click();
    const frage = seite.getByRole('alertdialog', { name: '„testplugin“ entfernen?' });
    await frage.getByRole('button', { name: 'Entfernen' }).click();
    await seite.getByText('„testplugin" ist entfernt (1.0.0, 2 MB frei).').waitFor();
    await warteBis(() => !existsSync(join(kelvo.appdata, 'TARVEX', 'plugins', 'testplugin')), 'Paketordner weg');
    await seite.getByText(/^Es ist keine Erweiterung installiert\./).waitFor();
  }],
], { bildordner, seiteVon: () => seite });

await browser.close();
await kelvo.beenden();
process.exit(ok ? 0 : 1);
