import { cleanup, fireEvent, render } from '@testing-library/react';
import type { ComponentProps } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toMail } from '../api/hilfen';
import { gruppenZu } from './liste';
import { Nachrichtenliste, type Aktionen } from './Nachrichtenliste';
import { ZEILENHOEHE } from '../komponenten/zeilenfenster';

const jetzt = new Date(2025, 2, 17, 12);
const mails = [
  toMail({ id: 'a', subject: 'A', receivedAt: new Date(2025, 2, 17, 9).getTime(), isRead: true, kategorien: ['Rot'] }),
  toMail({ id: 'b', subject: 'B', receivedAt: new Date(2025, 2, 17, 8).getTime(), isRead: false }),
  toMail({ id: 'c', subject: 'C', receivedAt: new Date(2025, 2, 16, 8).getTime(), isRead: true }),
  toMail({ id: 'd', subject: 'D', receivedAt: new Date(2025, 2, 16, 7).getTime(), isRead: false, kategorien: ['Rot'] }),
];

function aktionen(): Aktionen & { onKategorien: ReturnType<typeof vi.fn> } {
  return {
    pluginKonto: () => null, nachbar: () => null, ordner: () => [], hierOrdner: () => 'INBOX',
    kategorien: () => [{ name: 'Rot', farbe: '#c00' }, { name: 'Blau', farbe: null }],
    onGelesen: vi.fn(), onMarkiert: vi.fn(), onKategorien: vi.fn(), onVerschieben: vi.fn(), onLoeschen: vi.fn(),
    onRegel: vi.fn(), onAntworten: vi.fn(), onFenster: vi.fn(), onAntwortZeigen: vi.fn(),
  };
}

function liste(p: { offen?: string | null; akt?: Aktionen; oeffnen?: (id: string) => void } = {}) {
  return render(<Nachrichtenliste offenId={p.offen ?? null} onOeffnen={(m) => p.oeffnen?.(m.id)} mails={mails} titel="Posteingang" breite={378}
    laedt={false} notiz="" empfaenger={false} aktionen={p.akt} farben={{ Rot: '#c00' }} total={4} jetzt={() => jetzt} />);
}
const zeile = (id: string) => document.querySelector(`[data-mail-row="${id}"]`) as HTMLElement;
const gewaehlt = () => [...document.querySelectorAll('[data-mail-row].gewaehlt')].map((e) => e.getAttribute('data-mail-row'));

beforeEach(() => gruppenZu.setzen([]));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('Nachrichtenliste', () => {
  it('keeps "Heute" collapsed in storage, its mails hidden', () => {
    liste();
    fireEvent.click(document.querySelector('.kp-gruppenkopf')!);
    expect(JSON.parse(localStorage.getItem('kp.gruppenZu')!)).toEqual(['Heute']);
    expect(zeile('a')).toBeNull();
    cleanup();
    liste();
    expect(zeile('a')).toBeNull();
    expect(zeile('c')).toBeTruthy();
  });

  it('extends with Shift+arrow from the open mail when the anchor is hidden by the filter', () => {
    liste({ offen: 'b', akt: aktionen() });
    fireEvent.click(zeile('a'), { ctrlKey: true });
    fireEvent.click(document.querySelector('[role="tab"]:nth-child(2)')!);
    fireEvent.keyDown(document.body, { key: 'ArrowDown', shiftKey: true });
    expect(gewaehlt()).toEqual(['b', 'd']);
  });

  it('adds a category only to the chosen mails that lack it', () => {
    const akt = aktionen();
    liste({ akt });
    for (const id of ['a', 'b', 'd']) fireEvent.click(zeile(id), { ctrlKey: true });
    fireEvent.contextMenu(zeile('b'));
    fireEvent.click(document.querySelector('[role="menu"] button[aria-haspopup]:nth-of-type(2)') ?? [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent?.startsWith('Kategorien'))!);
    const rot = [...document.querySelectorAll('[role="menuitemcheckbox"]')].find((b) => b.textContent?.includes('Rot'))!;
    fireEvent.click(rot);
    expect(akt.onKategorien.mock.calls.map((c) => [c[0].id, c[1]])).toEqual([['b', ['Rot']]]);
  });
});

describe('Nachrichtenliste with many rows', () => {
  // 200 mails of today (a Monday), then a page of yesterday's and last week's.
  const viele = (von: number, bis: number, tag: number) =>
    Array.from({ length: bis - von }, (_, i) => toMail({ id: `n${von + i}`, subject: `N${von + i}`, receivedAt: new Date(2025, 2, tag, 11, 0, 0).getTime() - (von + i) * 1000, isRead: true }));
  const erste = viele(0, 200, 17);
  const zweite = [...erste, ...viele(200, 300, 16), ...viele(300, 400, 13)];
  const props = (mails: ReturnType<typeof toMail>[]): ComponentProps<typeof Nachrichtenliste> => ({
    offenId: null, onOeffnen: () => {}, mails, titel: 'Posteingang', breite: 378, laedt: false, notiz: '', empfaenger: false,
    aktionen: aktionen(), farben: {}, total: 1000, jetzt: () => jetzt,
  });
  const kopf = () => [...document.querySelectorAll('.kp-gruppenkopf')].map((k) => k.textContent!.trim());
  // Every shown mail is either a row in the page or stands in a spacer of the rows' height.
  const abgedeckt = () => document.querySelectorAll('[data-mail-row]').length
    + [...document.querySelectorAll<HTMLElement>('.kp-platz')].reduce((n, p) => n + parseFloat(p.style.height) / ZEILENHOEHE, 0);

  it('keeps groups, selection and keys right when a page is appended', () => {
    const { rerender } = render(<Nachrichtenliste {...props(erste)} />);
    expect(kopf()).toEqual(['Heute 200']);
    expect(document.querySelectorAll('[data-mail-row]').length).toBeLessThan(200);
    expect(abgedeckt()).toBe(200);
    fireEvent.click(zeile('n1'), { ctrlKey: true });
    rerender(<Nachrichtenliste {...props(zweite)} />);
    expect(kopf()).toEqual(['Heute 200', 'Gestern 100', 'Letzte Woche 100']);
    expect(abgedeckt()).toBe(400);
    expect(gewaehlt()).toEqual(['n1']);
    expect(document.querySelector('.kp-auswahlleiste')?.textContent).toContain('1 ausgewählt');
    fireEvent.keyDown(document.body, { key: 'a', ctrlKey: true });
    expect(document.querySelector('.kp-auswahlleiste')?.textContent).toContain('400 ausgewählt');
    // A collapsed group leaves the count and the spacers alike.
    fireEvent.click(document.querySelectorAll('.kp-gruppenkopf')[1]);
    expect(abgedeckt()).toBe(300);
  });

  it('renders and shows a row beyond the rendered ones when Shift+arrow reaches it', () => {
    const gezeigt = vi.fn();
    Element.prototype.scrollIntoView = function (this: Element) { gezeigt(this.getAttribute('data-mail-row')); };
    try {
      render(<Nachrichtenliste {...props(zweite)} offenId="n0" />);
      const letzte = [...document.querySelectorAll('[data-mail-row]')].at(-1)!.getAttribute('data-mail-row')!;
      const n = Number(letzte.slice(1));
      fireEvent.click(zeile(letzte));
      fireEvent.keyDown(document.body, { key: 'ArrowDown', shiftKey: true });
      expect(gewaehlt()).toEqual([letzte, `n${n + 1}`]);
      expect(gezeigt).toHaveBeenLastCalledWith(`n${n + 1}`);
      expect(abgedeckt()).toBe(400);
    } finally {
      delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
    }
  });
});
