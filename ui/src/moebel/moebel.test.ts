import { describe, expect, it } from 'vitest';
import { gezeigteNavigation, linieEinfuegen, MODULE, navigationLesen, verschieben } from './navigation';
import { umrechnen, wavSchreiben } from './wav';
import { empfaengerTeile, vorschlaege, vorschlagWaehlen } from './empfaenger';
import { kopiertext } from './Rueckmeldung';
import { zeilenstilLesen, postfachreiheLesen, ZEILENSTIL_VORGABE } from '../speicher/zeilenstil';

describe('navigation order', () => {
  it('keeps 40 of 45 entries and then appends missing modules', () => {
    const gespeichert = ['kalender', ...Array.from({ length: 44 }, (_, i) => `linie-${i}`)];
    const liste = navigationLesen(JSON.stringify(gespeichert));
    expect(liste.slice(0, 40)).toEqual(gespeichert.slice(0, 40));
    expect(liste.slice(40)).toEqual(MODULE.filter((m) => m !== 'kalender'));
  });

  it.each([
    ['unreadable', '{kaputt', [...MODULE]],
    ['not a list', '{"a":1}', [...MODULE]],
    ['invalid and duplicate entries dropped', '["spam","spam","fremd",3,"plugin:relay:meldung","linie-a b"]', ['spam', 'plugin:relay:meldung', ...MODULE.filter((m) => m !== 'spam')]],
  ])('%s', (_n, text, liste) => {
    expect(navigationLesen(text)).toEqual(liste);
  });

  it('shows the spam tile at its place while the relay offers nothing, and drops plugins not offered', () => {
    const liste = ['spam', 'plugin:x:y', 'mail'];
    expect(gezeigteNavigation(liste, [], false)).toEqual(['spam', 'mail']);
    expect(gezeigteNavigation(liste, ['plugin:x:y', 'plugin:z:w'], true)).toEqual(['plugin:x:y', 'mail', 'plugin:z:w']);
  });

  it('moves by swapping neighbours and inserts separators up to 40', () => {
    expect(verschieben(['a', 'b', 'c'], 2, -1)).toEqual(['a', 'c', 'b']);
    expect(verschieben(['a', 'b'], 0, -1)).toEqual(['a', 'b']);
    const mit = linieEinfuegen(['a', 'b'], 0);
    expect(mit[1]).toMatch(/^linie-[0-9a-f]{12}$/);
    expect(linieEinfuegen(Array(40).fill('x'), 0)).toHaveLength(40);
  });
});

describe('dictation WAV', () => {
  it('turns 2 s at 48,000 Hz into 32,000 samples and 64,044 bytes', () => {
    const proben = umrechnen(new Float32Array(96_000), 48_000);
    expect(proben.length).toBe(32_000);
    const wav = wavSchreiben(proben);
    expect(wav.length).toBe(64_044);
    const d = new DataView(wav.buffer);
    expect(String.fromCharCode(...wav.slice(0, 4))).toBe('RIFF');
    expect(d.getUint32(4, true)).toBe(64_036);
    expect(d.getUint32(24, true)).toBe(16_000);
    expect(d.getUint32(28, true)).toBe(32_000);
    expect(d.getUint32(40, true)).toBe(64_000);
  });

  it('clamps samples and scales negative and positive apart', () => {
    const wav = wavSchreiben(new Float32Array([-2, -1, 0, 1, 3]));
    const d = new DataView(wav.buffer);
    expect([0, 1, 2, 3, 4].map((i) => d.getInt16(44 + 2 * i, true))).toEqual([-32768, -32768, 0, 32767, 32767]);
    expect(umrechnen(new Float32Array([0.5]), 48_000).length).toBe(1);
  });
});

describe('recipient field', () => {
  const liste = Array.from({ length: 8 }, (_, i) => ({ email: `anna${i}@beispiel.de`, name: `Anna ${i}` }));

  it('suggests from the second character, at most six, none already in the field', () => {
    expect(vorschlaege('a', liste)).toEqual([]);
    expect(vorschlaege('an', liste)).toHaveLength(6);
    expect(vorschlaege('anna0@beispiel.de, anna', liste).map((a) => a.email)).not.toContain('anna0@beispiel.de');
  });

  it('rewrites the text when a suggestion is chosen', () => {
    expect(empfaengerTeile('a@b.de; ;c@d.de\nbe')).toEqual({ fertig: ['a@b.de', 'c@d.de'], offen: 'be' });
    expect(vorschlagWaehlen(' a@b.de ;be', 'bert@x.de')).toBe('a@b.de, bert@x.de, ');
  });
});

describe('stored view values', () => {
  it('reads the row style leniently', () => {
    expect(zeilenstilLesen('kaputt')).toEqual(ZEILENSTIL_VORGABE);
    expect(zeilenstilLesen('{"absenderPt":8.6,"betreffPt":0,"vorschauZeilen":9,"farben":{"dark":{"absender":5}}}')).toEqual({
      absenderPt: 10, betreffPt: 0, vorschauZeilen: 4,
      farben: { dark: { absender: '5', betreff: '', vorschau: '' }, light: { absender: '', betreff: '', vorschau: '' } },
    });
    expect(postfachreiheLesen('["a@b.de",3,null,"c@d.de"]')).toEqual(['a@b.de', 'c@d.de']);
    expect(postfachreiheLesen('nein')).toEqual([]);
  });

  it('copies the feedback text with dashes for missing values', () => {
    expect(kopiertext('wunsch', 'Titel', 'Text', null, false)).toBe('Fenra-Kelvo / Wunsch\n\nTitel\n\nText\n\nFassung: —\nSystem: —\nPostfächer: —');
  });
});
