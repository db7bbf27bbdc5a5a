// The relay's spam actions and quarantine live: the mailbox of shell/e2e/relais_e2e.cpp with a
// mail in Dovecot, the relay stand-in on https loopback (KELVO_RELAIS, its key in
// KELVO_RELAIS_SCHLUESSEL, its certificate in KELVO_RELAIS_ZERTIFIKAT) and an installed relay
// plugin that brings the quarantine page. The fixture checks the relay's log afterwards.
//   node e2e/relay.e2e.mjs <kelvo> <screenshot folder>
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { request } from 'node:https';
import { join } from 'node:path';
import { gleich, lauf, listenzeile, warteBis } from './harness.mjs';
import { abschnittOeffnen } from './abschnitt.mjs';
import { livePostfach } from './konto.mjs';

const [programm, bildordner] = process.argv.slice(2);
const RELAIS = process.env.KELVO_RELAIS;
const ZERTIFIKAT = readFileSync(process.env.KELVO_RELAIS_ZERTIFIKAT);
const BETREFF = 'Gewinn';

// A control request to the relay stand-in.
function relais(pfad, body) {
  return new Promise((fertig, scheitern) => {
    const r = request(new URL(pfad, RELAIS), { method: body ? 'POST' : 'GET', ca: ZERTIFIKAT, headers: { 'content-type': 'application/json' } }, (a) => {
      let text = '';
      a.on('data', (t) => { text += t; });
      a.on('end', () => fertig(text ? JSON.parse(text) : null));
    });
    r.on('error', scheitern);
    r.end(body ? JSON.stringify(body) : undefined);
  });
}

// The relay plugin as its installation leaves it: no pages of its own in the main window, one
// page that the quarantine frame shows; it records the design it receives.
function pluginAblegen(kelvo) {
  const dateien = {
    'index.html': '<!doctype html><html><head><title>Quarantäne</title></head><body><p id=q>Quarantäne</p><script src=app.js></script></body></html>',
    'app.js': "addEventListener('message', (e) => { if (e.data && e.data.art === 'tarvex-design') { document.body.dataset.theme = e.data.theme; document.body.dataset.bg = e.data.farben.bg; } });",
  };
  const sha = (t) => createHash('sha256').update(t).digest('hex');
  const fassung = join(kelvo.appdata, 'TARVEX', 'plugins', 'relmora', '1.0.0');
  mkdirSync(fassung, { recursive: true });
  let liste = '';
  for (const [name, inhalt] of Object.entries(dateien)) {
    writeFileSync(join(fassung, name), inhalt);
    liste += `${sha(inhalt)}  ${name}\n`;
  }
  writeFileSync(join(fassung, 'dateien.sha256'), liste);
  writeFileSync(join(fassung, 'plugin.json'), JSON.stringify({
    kennung: 'relmora', name: 'Relmora', fassung: '1.0.0', schema: 'quarantaene', einstieg: 'index.html', vertrag: 2,
    rechte: ['quarantaene-lesen', 'quarantaene-schreiben'], pruefsumme: `sha256:${sha(liste)}`,
  }));
  writeFileSync(join(kelvo.appdata, 'TARVEX', 'plugins', 'relmora', 'aktuell.txt'), '1.0.0\n');
}

const live = await livePostfach(programm, { vorbereiten: pluginAblegen });
const { seite, rufen, adresse } = live;
const ursprung = `http://quarantaene.localhost:${adresse.port}`;
const rahmen = () => seite.locator('iframe[title="Quarantäne des eigenen Postfachs"]');
const dialog = (titel) => seite.getByRole('alertdialog', { name: titel });

// Opens the mail's "Spam-Filter" submenu.
async function spamfilter() {
  const zeile = await warteBis(() => listenzeile(seite, BETREFF), 'die Mail in der Liste');
  await zeile.click({ button: 'right' });
  await seite.getByRole('menuitem', { name: 'Spam-Filter' }).click();
  const menue = seite.getByRole('menu', { name: 'Spam-Filter' });
  await warteBis(async () => !(await menue.getByText('Relmora wird gefragt …').count()), 'die Angebote des Relays');
  return menue;
}

// Waits for the relay's preview in the dialog. While a sync holds the mailbox the program
// refuses at once ("… gleich noch einmal versuchen …"); then the user asks again.
async function vorschauAbwarten(d, titel) {
  await warteBis(async () => {
    if (await d.getByText('Ziel: angebot@werbung.test').count()) return true;
    if (await d.getByRole('alert').filter({ hasText: 'Das Postfach wird gerade abgeglichen.' }).count()) {
      await d.getByRole('button', { name: titel, exact: true }).click();
    }
    return false;
  }, 'die Vorschau des Relays im Dialog');
}

const ok = await lauf([
  ['Konto und Relay verbunden', async () => {
    await live.verbinden();
    // A plugin page cannot point the relay anywhere; the settings' own command can.
    const argumente = { server: RELAIS, token: process.env.KELVO_RELAIS_SCHLUESSEL };
    const seitenweg = await rufen('werkzeug_rufen', { plugin: 'relmora', werkzeug: 'quarantaene.verbinden', argumente }).then(
      (a) => JSON.stringify(a), (g) => String(g?.message ?? g));
    if (!seitenweg.includes('Die Verbindung zu Relmora richtet nur der Nutzer in den Einstellungen ein.')) throw new Error(`Seite verbindet: ${seitenweg}`);
    const a = await rufen('relmora_verbinden', argumente);
    if (typeof a?.verbindung !== 'number') throw new Error(`Verbinden: ${JSON.stringify(a)}`);
  }],
  ['Die Kachel "Spam" zeigt die Quarantäne des Plugins mit dem Design', async () => {
    await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Spam', exact: true }).click();
    await rahmen().waitFor();
    const src = await rahmen().getAttribute('src');
    gleich(src, `${ursprung}/index.html?host=${encodeURIComponent(adresse.basis)}`, 'Adresse der Quarantäne');
    gleich(await rahmen().getAttribute('sandbox'), 'allow-scripts allow-same-origin', 'Sandbox');
    const koerper = seite.frameLocator('iframe[title="Quarantäne des eigenen Postfachs"]').locator('body[data-theme]');
    await koerper.waitFor();
    if (!['light', 'dark'].includes(await koerper.getAttribute('data-theme'))) throw new Error('kein Thema');
    if (!(await koerper.getAttribute('data-bg'))) throw new Error('keine Hintergrundfarbe');
  }],
  ['Die Einstellungen zeigen sie als Spamfilter', async () => {
    await abschnittOeffnen(seite, 'Spamfilter');
    await rahmen().waitFor();
    if (!(await rahmen().getAttribute('src')).endsWith('&ansicht=einstellungen')) throw new Error(await rahmen().getAttribute('src'));
    await seite.getByRole('navigation', { name: 'Navigation' }).getByRole('button', { name: 'Posteingang' }).click();
  }],
  ['Eine verlorene Antwort: "Erneut versuchen" schickt dieselbe Anfrage', async () => {
    const menue = await spamfilter();
    await menue.getByRole('menuitem', { name: 'Absender blockieren' }).click();
    const d = dialog('Absender blockieren');
    await vorschauAbwarten(d, 'Absender blockieren');
    await d.getByText('Reichweite: Nur dieses Postfach').waitFor();
    await relais('/_test/antwort', { pfad: '/api/mailbox/v1/messages/block-sender', abbrechen: true });
    await d.getByRole('button', { name: 'Absender blockieren' }).click();
    await d.getByRole('alert').filter({ hasText: 'Ob die Aktion gespeichert wurde, ist offen; „Erneut versuchen“ wiederholt genau diese Anfrage.' }).waitFor();
    await d.getByRole('button', { name: 'Erneut versuchen' }).click();
    await d.getByText('Relmora hat die Aktion gespeichert. (Antwort einer bereits gespeicherten Ausführung.)').waitFor();
    await d.getByRole('button', { name: 'Fertig' }).click();
    await d.waitFor({ state: 'detached' });
  }],
  ['"preview-stale" mit gleicher neuer Vorschau: noch einmal, ohne zu fragen', async () => {
    const menue = await spamfilter();
    await menue.getByRole('menuitem', { name: 'Absender whitelisten' }).click();
    const d = dialog('Absender whitelisten');
    await vorschauAbwarten(d, 'Absender whitelisten');
    // The new preview after the 409 tries the mailbox at once; while a sync holds it, that is
    // refused and the user checks again ("Neu prüfen") and sends once more, into a new 409.
    for (;;) {
      await relais('/_test/antwort', { pfad: '/api/mailbox/v1/messages/allow-sender', status: 409, body: { state: 'preview-stale' } });
      await d.getByRole('button', { name: 'Absender whitelisten' }).click();
      const ausgang = await warteBis(async () => {
        if (await d.getByText('Relmora hat die Aktion gespeichert.', { exact: true }).count()) return 'gespeichert';
        if (await d.getByRole('button', { name: 'Neu prüfen' }).count()) return 'abgewiesen';
        return false;
      }, 'Ausgang nach "preview-stale"');
      if (ausgang === 'gespeichert') break;
      await d.getByRole('alert').filter({ hasText: 'Das Postfach wird gerade abgeglichen.' }).waitFor({ timeout: 1000 });
      await warteBis(async () => {
        const senden = d.getByRole('button', { name: 'Absender whitelisten' });
        if ((await senden.count()) && (await senden.isEnabled())) return true;
        if (await d.getByRole('button', { name: 'Neu prüfen' }).count()) await d.getByRole('button', { name: 'Neu prüfen' }).click();
        return false;
      }, 'eine neue Vorschau nach der Abweisung');
    }
  }],
  ['Escape schließt den Dialog, das Ergebnis bleibt', async () => {
    await seite.keyboard.press('Escape');
    await dialog('Absender whitelisten').waitFor({ state: 'detached' });
    const menue = await spamfilter();
    await menue.getByRole('menuitem', { name: 'Absender whitelisten' }).click();
    await dialog('Absender whitelisten').getByText('Relmora hat die Aktion gespeichert.', { exact: true }).waitFor();
    await seite.keyboard.press('Escape');
  }],
  ['Vertrag 1: "Domain whitelisten" fehlt, die Meldung geht den direkten Weg', async () => {
    const frage = (await relais('/_test/anfragen')).find((a) => a.pfad.startsWith('/api/mailbox/v1/capabilities'));
    await relais('/_test/antwort', { pfad: frage.pfad, status: 404, body: { state: 'route-not-found' }, mal: 5 });
    // A new page forgets the offers it kept.
    await seite.reload();
    await seite.getByTestId('statuszeile').waitFor();
    const menue = await spamfilter();
    gleich(await menue.getByRole('menuitem', { name: 'Domain whitelisten' }).isDisabled(), true, '"Domain whitelisten" gesperrt');
    await menue.getByText('Der Relay kennt diese Aktion noch nicht.').first().waitFor();
    await menue.getByRole('menuitem', { name: 'Als Spam markieren' }).click();
    const d = dialog('Als Spam melden');
    await d.getByText('Meldet diese Nachricht als Spam an Relmora und verschiebt sie danach in den Papierkorb.').waitFor();
    // The one-step road answers with the action's state.
    await relais('/_test/antwort', { pfad: '/api/mailbox/v1/messages/report-spam', body: { state: 'reported-spam', action: 'report-spam' } });
    await d.getByRole('button', { name: 'Als Spam melden' }).click();
    await warteBis(async () => (await d.getByRole('button', { name: 'Fertig' }).count()) > 0 || (await d.getByRole('alert').count()) > 0, 'Ausgang der Meldung');
    gleich(await d.getByRole('alert').count(), 0, `Fehler: ${await d.innerText()}`);
    await d.getByText('Relmora hat die Meldung bestätigt. Die Nachricht liegt jetzt im Papierkorb.').waitFor();
    await d.getByRole('button', { name: 'Fertig' }).click();
    await warteBis(async () => (await seite.locator('[data-mail-row]').filter({ hasText: BETREFF }).count()) === 0, 'die Mail aus dem Posteingang');
  }],
], { bildordner, seiteVon: () => seite });

await live.beenden();
process.exit(ok ? 0 : 1);
