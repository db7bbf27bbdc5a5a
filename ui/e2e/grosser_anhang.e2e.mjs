// The page's part of the large-attachment test (shell/e2e/versand_e2e.cpp checks
// the sink): a 20 MB file dropped into the composer goes out from the connected
// account; beside it, 4.1 MiB of arguments to any other command are refused.
//   KELVO_VERBINDEN=<imap_verbinden arguments> KELVO_AN=… KELVO_GROESSE=<bytes> KELVO_SENKE=<sink log> node e2e/grosser_anhang.e2e.mjs <kelvo> <screenshot folder>
import { existsSync, statSync } from 'node:fs';
import { lauf, gleich, warteBis, wartezeit } from './harness.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const postfach = await livePostfach(programm);
const { seite, konto, kelvo, adresse } = postfach;
const editor = () => seite.getByRole('dialog', { name: 'Neue Nachricht' });
const groesse = Number(process.env.KELVO_GROESSE);

const schritte = [
  ['Postfach verbinden', postfach.verbinden],
  ['20 MB anhängen und senden', async () => {
    await seite.keyboard.press('Control+n');
    await editor().getByText(konto).waitFor();
    await editor().getByLabel('An', { exact: true }).fill(process.env.KELVO_AN);
    await editor().getByLabel('Betreff').fill('Grosser Anhang');
    // The same byte pattern the fixture compares with.
    await editor().evaluate((ziel, n) => {
      const bytes = new Uint8Array(n);
      for (let i = 0; i < n; i += 1) bytes[i] = (i * 7 + 13) & 0xff;
      const uebergabe = new DataTransfer();
      uebergabe.items.add(new File([bytes], 'gross.bin', { type: 'application/octet-stream' }));
      ziel.dispatchEvent(new DragEvent('dragenter', { bubbles: true, dataTransfer: uebergabe }));
      ziel.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: uebergabe }));
    }, groesse);
    await editor().getByRole('list', { name: 'Anhänge' }).getByText('gross.bin').waitFor();
    await editor().getByRole('button', { name: 'Senden' }).click();
    await editor().waitFor({ state: 'detached', timeout: wartezeit(120_000) });
    // Kelvo stays up until the sink has taken that much (the fixture compares the bytes).
    await warteBis(() => existsSync(process.env.KELVO_SENKE) && statSync(process.env.KELVO_SENKE).size > groesse, 'an der SMTP-Senke', 240_000);
  }],
  ['Andere Befehle bleiben bei 4 MiB', async () => {
    const r = await fetch(`${adresse.basis}/ipc/markiert`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${adresse.schluessel}`, 'X-Kelvo-Fenster': 'main', 'Content-Type': 'application/json' },
      body: JSON.stringify({ id: 'x'.repeat(4.1 * 1024 * 1024), konto: null, markiert: true }),
    });
    gleich(r.status, 413, 'Antwort auf 4,1 MiB');
    gleich(await kelvo.befehl('markiert', { id: 'x', konto: null, markiert: true }) !== '', true, 'kleiner Aufruf beantwortet');
  }],
];

const gut = await lauf(schritte, { bildordner, seiteVon: () => seite });
await postfach.beenden();
process.exit(gut ? 0 : 1);
