import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api/client';
import {
  type Aktion,
  antworten,
  ausfuehrungsnotiz,
  bestaetigbar,
  dauerText,
  familie,
  groesseText,
  kartentitel,
  kuerzel,
  statusAnzeige,
  terminzeile,
  werkzeugName,
} from './freigabe';
import { Freigabekarte } from './Freigabekarte';
import { KEL_BILD_VERWEIS } from './kelbild';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const JETZT = Date.UTC(2026, 11, 19, 10, 0);
const aktion = (teil: Partial<Aktion>): Aktion => ({ id: 7, werkzeug: 'mail.senden', argumente: {}, status: 'freigabe', zeit: JETZT, ...teil });

describe('Regeln der Freigabekarte', () => {
  it.each([
    ['freigabe', 0, 'mail.senden', 'Deine Antwort fehlt', 'frage'],
    ['freigabe', 900_000, 'mail.senden', 'Deine Antwort fehlt', 'frage'],
    ['freigabe', 900_001, 'mail.senden', 'Abgelaufen', 'neutral'],
    ['queued', 0, 'mail.senden', 'Eingereiht · Bestätigung ausstehend', 'aktiv'],
    ['erledigt', 0, 'mail.senden', 'Bestätigt ausgeführt', 'gut'],
    ['erledigt', 0, 'computer.click', 'Eingabe übergeben · Ergebnisprüfung folgt', 'gut'],
    ['ausgang_unbekannt', 0, 'mail.senden', 'Ausgang unbekannt', 'warn'],
    ['historisch', 0, 'mail.senden', 'Siehe Gespräch', 'neutral'],
    ['toString', 0, 'mail.senden', 'Siehe Gespräch', 'neutral'],
  ])('%s nach %i ms (%s)', (status, alter, werkzeug, label, ton) => {
    expect(statusAnzeige({ status, zeit: JETZT - alter, werkzeug }, JETZT)).toEqual({ label, ton });
  });

  it.each([
    ['mail.senden', 'mail', 'paper-plane-tilt'],
    ['mail.empty_folder', 'einstellung', 'sliders'],
    ['mail.set_auto_reply', 'einstellung', 'sliders'],
    ['office.set_calendar_color', 'einstellung', 'sliders'],
    ['mail.delete_rule', 'einstellung', 'funnel'],
    ['mail.cancel_pending_change', 'einstellung', 'tray-arrow-up'],
    ['files.undo', 'datei', 'files'],
    ['documents.create_presentation', 'datei', 'file-text'],
    ['computer.click', 'rechner', 'desktop'],
    ['desktop.choose_folder', 'rechner', 'app-window'],
    ['crm.kunden.suchen', 'allgemein', 'lightning'],
  ])('Familie %s', (w, f, icon) => {
    expect(familie(w)).toEqual({ familie: f, icon });
  });

  it('Namen, Titel und Antworten', () => {
    expect(werkzeugName('kalender.absagen')).toBe('Termin absagen');
    // Kel's own orders and settings head their cards in German too.
    expect(werkzeugName('mitarbeiter.einstellen')).toBe('Kels Einstellungen ändern');
    expect(werkzeugName('desktop.set_preferences')).toBe('Darstellung ändern');
    expect(werkzeugName('office.undo')).toBe('office.undo');
    expect(werkzeugName('constructor')).toBe('constructor');
    expect(kartentitel('anbindung.crm.kunde_anlegen', 'CRM')).toBe('CRM · kunde_anlegen');
    expect(antworten({ id: 4, werkzeug: 'mail.senden' })).toEqual({
      ja: 'Freigabe 4: Ja, bitte senden.', jaKnopf: 'Ja, senden', aendern: 'Freigabe 4: Bitte ändern – ', nein: 'Freigabe 4: Nein, bitte nicht.',
    });
    expect(antworten({ id: 5, werkzeug: 'mail.verschieben' })).toMatchObject({ ja: 'Freigabe 5: Ja, bitte ausführen.', jaKnopf: 'Ja, verschieben' });
    expect(antworten({ id: 6, werkzeug: 'kalender.anlegen' }).jaKnopf).toBe('Ja, ausführen');
  });

  it.each([
    [{ werkzeug: 'mail.verschieben' }, false],
    [{ werkzeug: 'mail.verschieben', preview: { resolved: true } }, true],
    [{ werkzeug: 'mail.verschieben', preview: { resolved: true }, referenceErrors: ['weg'] }, false],
    [{ werkzeug: 'kalender.speichern', argumente: { kennung: 'e1' } }, false],
    [{ werkzeug: 'kalender.speichern', argumente: { kennung: ' ' } }, true],
    [{ werkzeug: 'kalender.anlegen' }, true],
    [{ werkzeug: 'mail.anhang_speichern' }, false],
    [{ werkzeug: 'mail.senden' }, true],
    [{ werkzeug: 'mail.senden', referenceErrors: ['Bezug fehlt'] }, false],
  ])('bestätigbar %j', (teil, ok) => {
    expect(bestaetigbar(aktion(teil as Partial<Aktion>))).toBe(ok);
  });

  it('Ausführungsnotiz', () => {
    expect(ausfuehrungsnotiz(aktion({ status: 'queued', ergebnis: { receipt: { kind: 'mail' } } }))).toEqual(['Im Postausgang eingereiht. Die Bestätigung des Anbieters steht noch aus.']);
    expect(ausfuehrungsnotiz(aktion({ status: 'erledigt', werkzeug: 'files.apply_changes', ergebnis: { receipt: { kind: 'files' }, counts: { completed: 2, total: 3, pending: -1 } } }))).toEqual(['2 von 3 Dateien bestätigt bearbeitet; 0 noch offen.']);
    expect(ausfuehrungsnotiz(aktion({ status: 'waiting_user', werkzeug: 'files.undo', ergebnis: { receipt: { kind: 'files' }, counts: { undone: 1.5, completed: 4 } } }))).toEqual([
      'Die Ausführung ist eingereiht. Der tatsächliche Abschluss steht noch aus.',
      '0 Dateiänderung(en) zurückgenommen; 4 noch nicht zurückgenommen.',
    ]);
    expect(ausfuehrungsnotiz(aktion({ status: 'erledigt', ergebnis: 'ok' }))).toEqual([]);
  });

  it.each([
    [1023, '1023 Bytes'],
    [1024, '1 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1 MB'],
    [1_600_000, '1,5 MB'],
  ])('Größe %i', (b, t) => expect(groesseText(b)).toBe(t));

  it.each([
    [29_000, '0 Min.'],
    [59 * 60_000, '59 Min.'],
    [90 * 60_000, '1,5 Std.'],
    [1440 * 60_000, '1 Tag'],
    [2160 * 60_000, '1,5 Tage'],
  ])('Dauer %i', (ms, t) => expect(dauerText(ms)).toBe(t));

  it.each([
    ['anna.berg@x.de', 'AB'],
    ['max_mustermann-meier', 'MM'],
    ['Erika Mustermann', 'EM'],
    ['bob@x.de', 'BO'],
  ])('Kürzel %s', (t, k) => expect(kuerzel(t)).toBe(k));

  it('Zeitzeile eines Termins', () => {
    const t = (tag: number, h: number, m = 0) => new Date(2026, 11, tag, h, m).getTime();
    expect(terminzeile({ beginnMs: t(21, 9), endeMs: t(21, 10, 30) }, false)).toBe('Montag, 21. Dezember 2026 · 09:00 – 10:30 Uhr · 1,5 Std.');
    expect(terminzeile({ beginnMs: t(21, 22), endeMs: t(22, 2) }, false)).toBe('21.12.2026, 22:00 – 22.12.2026, 02:00 Uhr · 4 Std.');
    expect(terminzeile({ beginnMs: t(21, 22) }, false)).toBe('21.12.2026, 22:00 – offen');
    expect(terminzeile({ beginnMs: t(21, 0), endeMs: t(23, 0), ganztaegig: true }, false)).toBe('Ganztägig · Montag, 21. Dezember 2026 bis 23.12.2026');
    expect(terminzeile({}, true)).toBe('Zeitpunkt bleibt unverändert');
    expect(terminzeile({}, false)).toBe('Zeitpunkt fehlt');
  });
});

describe('Freigabekarte', () => {
  it('mail.senden: Zeilen, Anhänge und die Antworten', () => {
    const weg = { send: vi.fn(), revise: vi.fn() };
    render(
      <Freigabekarte jetzt={JETZT} respond={weg} a={aktion({
        argumente: { an: ['a@x.de', ' ', 'b@x.de'], betreff: 'Angebot', text: 'Hallo', _kelvoAnhaenge: [{ name: 'a.pdf', bytes: 2048 }], _kelvoSignature: { name: 'Kurz' } },
      })} />,
    );
    const karte = screen.getByRole('article', { name: 'Freigabe 7' });
    expect(karte.className).toContain('familie-mail');
    expect(karte.className).toContain('ton-frage');
    expect(within(karte).getByText('E-Mail senden')).toBeTruthy();
    expect(within(karte).getByText('a@x.de, b@x.de')).toBeTruthy();
    expect(within(karte).getByText('Kurz')).toBeTruthy();
    expect(within(karte).getByText(/a\.pdf · 2 KB/)).toBeTruthy();
    expect(within(karte).queryByText(/_kelvo/)).toBeNull();
    fireEvent.click(within(karte).getByRole('button', { name: 'Ja, senden' }));
    expect(weg.send).toHaveBeenCalledWith('Freigabe 7: Ja, bitte senden.');
    fireEvent.click(within(karte).getByRole('button', { name: 'Ändern lassen' }));
    expect(weg.revise).toHaveBeenCalledWith('Freigabe 7: Bitte ändern – ');
    fireEvent.click(within(karte).getByRole('button', { name: 'Nein' }));
    expect(weg.send).toHaveBeenLastCalledWith('Freigabe 7: Nein, bitte nicht.');
  });

  it('ohne Antwortweg gehen die Antworten als Fensterereignisse', () => {
    const vorschlag = vi.fn();
    const eingabe = vi.fn();
    window.addEventListener('kelvo-vorschlag', vorschlag);
    window.addEventListener('kelvo-eingabe', eingabe);
    render(<Freigabekarte jetzt={JETZT} a={aktion({ werkzeug: 'kalender.anlegen', argumente: { titel: 'Jour fixe' } })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Ja, ausführen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Ändern lassen' }));
    expect((vorschlag.mock.calls[0][0] as CustomEvent).detail).toEqual({ text: 'Freigabe 7: Ja, bitte ausführen.' });
    expect((eingabe.mock.calls[0][0] as CustomEvent).detail).toEqual({ text: 'Freigabe 7: Bitte ändern – ' });
    window.removeEventListener('kelvo-vorschlag', vorschlag);
    window.removeEventListener('kelvo-eingabe', eingabe);
  });

  it('mail.verschieben ohne aufgelöste Vorschau: Ja gesperrt, mit Hinweis', () => {
    const weg = { send: vi.fn(), revise: vi.fn() };
    render(<Freigabekarte jetzt={JETZT} respond={weg} a={aktion({ werkzeug: 'mail.verschieben', argumente: { kennung: 'm1', ziel: 'Archiv' } })} />);
    const ja = screen.getByRole('button', { name: 'Ja, verschieben' }) as HTMLButtonElement;
    expect(ja.disabled).toBe(true);
    expect(screen.getByText(/Für eine eindeutige Vorschau fehlen lokale Angaben/)).toBeTruthy();
    expect(screen.getByText('Die betroffene E-Mail lässt sich gerade nicht aus dem angegebenen Postfach auflösen.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Nein' }) as HTMLButtonElement).disabled).toBe(false);
    cleanup();
    render(<Freigabekarte jetzt={JETZT} respond={weg} a={aktion({
      werkzeug: 'mail.verschieben', argumente: { kennung: 'm1' },
      preview: { resolved: true, subject: 'Rechnung', sender: 'r@x.de', senderName: 'Rita', sourceFolder: 'Posteingang', targetFolder: 'Archiv' },
    })} />);
    expect(screen.getByText('Nach deiner Zustimmung wird diese E-Mail aus „Posteingang“ nach „Archiv“ verschoben.')).toBeTruthy();
    expect(screen.getByText('Rita · r@x.de')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Ja, verschieben' }));
    expect(weg.send).toHaveBeenCalledWith('Freigabe 7: Ja, bitte ausführen.');
  });

  it('abgelaufen: keine Knöpfe, dafür der Hinweis', () => {
    render(<Freigabekarte jetzt={JETZT + 900_001} a={aktion({})} />);
    expect(screen.getByText('Abgelaufen')).toBeTruthy();
    expect(screen.getByText('Die Vorschau ist abgelaufen. Bitte neu vorbereiten lassen.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Ja, senden' })).toBeNull();
    cleanup();
    render(<Freigabekarte jetzt={JETZT + 900_000} a={aktion({})} />);
    expect(screen.getByRole('button', { name: 'Ja, senden' })).toBeTruthy();
  });

  it('Werkzeug einer Anbindung nimmt keinen Postenkörper', () => {
    render(<Freigabekarte jetzt={JETZT} verbindungName="CRM" a={aktion({ werkzeug: 'anbindung.crm.mail.verschieben', argumente: { kunde: 'Muster GmbH', kennung: 'k1' } })} />);
    expect(screen.getByText('CRM · verschieben')).toBeTruthy();
    expect(screen.getByText('Muster GmbH')).toBeTruthy();
    expect(screen.queryByText(/E-Mail lässt sich/)).toBeNull();
    expect(screen.getByText('Technische Details')).toBeTruthy();
  });

  it('Teilnehmende als ein Text mit Semikolon ergeben zwei Chips', () => {
    const { container } = render(<Freigabekarte jetzt={JETZT} a={aktion({ werkzeug: 'kalender.anlegen', argumente: { titel: 'Termin', teilnehmer: 'anna.berg@x.de; bob@x.de' } })} />);
    expect([...container.querySelectorAll('.ma-chip .ma-initialen')].map((e) => e.textContent)).toEqual(['AB', 'BO']);
  });

  it('Vorschau einer Operation, Merken und Status historisch', () => {
    render(<Freigabekarte jetzt={JETZT} a={aktion({ werkzeug: 'mail.create_rule', status: 'erledigt', preview: { kind: 'operation', summary: 'Neue Regel', rows: [{ label: 'Aktiv', value: true }, { label: 'Ziel', value: null }, { label: 'Wörter', value: ['a', 'b'] }] } })} />);
    expect(screen.getByText('Neue Regel')).toBeTruthy();
    expect(screen.getByText('Ja')).toBeTruthy();
    expect(screen.getByText('Nicht verfügbar')).toBeTruthy();
    expect(screen.getByText('a, b')).toBeTruthy();
    expect(screen.getByText('Ergebnis siehe Auftragskarte beziehungsweise Protokoll.')).toBeTruthy();
    cleanup();
    render(<Freigabekarte jetzt={JETZT} a={aktion({ werkzeug: 'gedaechtnis.merken', status: 'historisch', argumente: { art: 'regel', text: 'Rechnungen nach Buchhaltung' } })} />);
    expect(screen.getByText('Routine')).toBeTruthy();
    expect(screen.getByText('Siehe Gespräch')).toBeTruthy();
    expect(screen.getByText('Kel handelt danach von selbst, sobald es passt.')).toBeTruthy();
  });

  it('Kels Bild kommt einmal je Seite in die Vorschau der Mail, nicht mit jeder Karte', async () => {
    const bild = 'data:image/png;base64,iVBORw0KGgo=';
    const hinweis = vi.spyOn(api, 'kelMailDisclosure').mockResolvedValue({ enabled: true, senderName: 'Erika', html: `<div><img src="${bild}" alt="Kel"></div>` });
    const koerper = `<p>Hallo</p><div data-kel-mail-disclosure="1"><img src="${KEL_BILD_VERWEIS}" alt="Kel"></div>`;
    const rahmen = () => Array.from(document.querySelectorAll('iframe')).map((f) => f.getAttribute('srcdoc') ?? '');
    render(<>
      <Freigabekarte jetzt={JETZT} a={aktion({ argumente: { betreff: 'A', _kelvoBodyHtml: koerper } })} />
      <Freigabekarte jetzt={JETZT} a={aktion({ id: 8, argumente: { betreff: 'B', _kelvoBodyHtml: koerper } })} />
    </>);
    await vi.waitFor(() => expect(rahmen().every((d) => d.includes(bild))).toBe(true));
    expect(rahmen().some((d) => d.includes(KEL_BILD_VERWEIS))).toBe(false);
    expect(hinweis).toHaveBeenCalledTimes(1);
  });

  it('In Verfassen öffnen: Ergebnis als Ereignis, Fehler über dem Link', async () => {
    const start = { mailId: 'm1', konto: 'a@x.de', modus: 'antwort' };
    const editor = vi.spyOn(api, 'agentMailEditor').mockResolvedValueOnce(start).mockRejectedValueOnce('Dies ist kein vorbereiteter Mailentwurf.');
    const gehoert = vi.fn();
    window.addEventListener('kelvo-entwurf-oeffnen', gehoert);
    render(<Freigabekarte jetzt={JETZT} a={aktion({})} />);
    const link = screen.getByRole('button', { name: /In Verfassen öffnen/ });
    fireEvent.click(link);
    await vi.waitFor(() => expect(gehoert).toHaveBeenCalled());
    expect(editor).toHaveBeenCalledWith(7);
    expect((gehoert.mock.calls[0][0] as CustomEvent).detail).toEqual(start);
    // The link stays closed until the first call's render has come through.
    await vi.waitFor(() => expect((link as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(link);
    expect((await screen.findByRole('alert')).textContent).toBe('Dies ist kein vorbereiteter Mailentwurf.');
    window.removeEventListener('kelvo-entwurf-oeffnen', gehoert);
  });
});
