import { describe, expect, it } from 'vitest';
import { akzentVordergrund } from '../speicher/darstellung';
import { fensterLesen, fensterPfad } from '../api/fensterart';
import { ablage, fassungspille, fortschrittProzent, restzeit, vektorsuche, type Status } from './statustexte';
import { meldeZaehler } from './langeaufgaben';
import { modLabel } from './plattform';

const STATUS: Status = { messageCount: 1234, embedBacklog: 0, volltextOffen: 0, indexedVectors: 0, semanticReady: false, storage: 'Platte', vectorStart: 'neu', encrypted: false };

describe('status line', () => {
  it.each([[59_400, 'noch ~59 s'], [59_600, 'noch ~1 min 0 s'], [3_599_000, 'noch ~59 min 59 s'], [3_600_000, 'noch ~1 h 0 min']])('restzeit(%d)', (ms, text) => {
    expect(restzeit(ms)).toBe(text);
  });

  it.each([
    [null, 0], [{ laeuft: true, ordner: '', geholt: 5, erwartet: 0, restMs: null }, 0],
    [{ laeuft: true, ordner: '', geholt: 15, erwartet: 10, restMs: null }, 100], [{ laeuft: true, ordner: '', geholt: 1, erwartet: 4, restMs: null }, 25],
  ] as const)('progress %#', (f, prozent) => {
    expect(fortschrittProzent(f)).toBe(prozent);
  });

  it.each([
    [null, 'Ablage wird geprüft …'], [{ ...STATUS, storage: 'Arbeitsspeicher' }, 'Nur im Arbeitsspeicher'],
    [STATUS, 'Lokal, unverschlüsselt'], [{ ...STATUS, storage: 'Attrappe' }, 'Attrappen, nichts gespeichert'],
  ] as const)('storage pill %#', (s, text) => {
    expect(ablage(s).text).toBe(text);
  });

  it('names the vector search state', () => {
    expect(vektorsuche({ ...STATUS, embedBacklog: 1200 }, 0).text).toBe('1.200 warten auf Einbettung');
    expect(vektorsuche({ ...STATUS, embedBacklog: 3 }, 2).text).toBe('3 werden nachgeholt · wird neu aufgebaut');
    expect(vektorsuche({ ...STATUS, semanticReady: true, indexedVectors: 4500 }, 0).text).toBe('bereit · 4.500 Vektoren');
    expect(vektorsuche({ ...STATUS, vectorStart: 'verworfen' }, 0).text).toBe('war unbrauchbar, wird neu aufgebaut');
    expect(vektorsuche(null, 0).text).toBe('…');
  });

  it('names the version', () => {
    expect(fassungspille('0.4.15', true)).toBe('Fenra Kelvo 0.4.15');
    expect(fassungspille('', true)).toBe('');
    expect(fassungspille('', false)).toBe('Attrappen');
  });
});

describe('appearance', () => {
  it.each([['#ffffff', 'oklch(0.18 0.02 268)'], ['#fff', 'oklch(0.99 0.01 276)'], ['#7c5cff', 'oklch(0.99 0.005 268)'], ['rot', 'oklch(0.99 0.01 276)']])('accent %s', (hex, fg) => {
    expect(akzentVordergrund(hex)).toBe(fg);
  });
  it('modifier label', () => {
    expect(modLabel('MacIntel')).toBe('⌘');
    expect(modLabel('Linux x86_64')).toBe('Strg');
  });
});

describe('window kinds', () => {
  it.each([
    ['', { art: 'haupt' }], ['?fenster=unbekannt', { art: 'haupt' }], ['?fenster=mail', { art: 'mail', id: '', konto: null }],
    ['?fenster=bearbeiten&schluessel=a%20b', { art: 'bearbeiten', schluessel: 'a b' }], ['?fenster=verfassen&token=mcp-1', { art: 'verfassen', token: 'mcp-1' }],
  ])('%s', (suche, art) => {
    expect(fensterLesen(suche)).toEqual(art);
  });
  it('encodes window paths', () => {
    expect(fensterPfad('bearbeiten', { schluessel: 'a&b' })).toBe('index.html?fenster=bearbeiten&schluessel=a%26b');
  });
});

describe('long-task report', () => {
  it('reports at most 20 within 60 s, then starts counting again', () => {
    let t = 0;
    const darf = meldeZaehler(() => t);
    const erste = Array.from({ length: 25 }, () => darf()).filter(Boolean).length;
    expect(erste).toBe(20);
    t = 60_001;
    expect(darf()).toBe(true);
  });
});
