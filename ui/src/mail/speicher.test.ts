import { describe, expect, it, vi } from 'vitest';
import {
  KEINE_KENNUNG, keineKennungNach, NICHT_NACHGESCHLAGEN, UNBESTAETIGT, Nachrichtenspeicher, OHNE_PAPIERKORB, Rueckgaengig, seitenLaden, zugZuruecknehmen, type ZugKlient,
} from './speicher';
import { kombinierterSchluessel, toMail } from '../api/hilfen';

function ordnerMit(total: number) {
  return vi.fn(async (_f: string | null, _k: string | null, offset: number, limit: number) => ({
    messages: Array.from({ length: Math.max(0, Math.min(limit, total - offset)) }, (_, i) => ({ id: `m${offset + i}`, receivedAt: 1 })),
    total,
  }));
}

describe('seitenLaden', () => {
  it('loads as many as the cache holds in one page', async () => {
    const holen = ordnerMit(1500);
    const r = await seitenLaden(holen, 'INBOX', null, 1200, () => true);
    expect(holen.mock.calls).toEqual([['INBOX', null, 0, 1200]]);
    expect(r?.mails).toHaveLength(1200);
    expect(r?.total).toBe(1500);
  });
  it('fetches pages of at most 10,000 and stops at the total', async () => {
    const holen = ordnerMit(12_000);
    const r = await seitenLaden(holen, 'INBOX', 'b@x.de', 15_000, () => true);
    expect(holen.mock.calls.map((c) => [c[2], c[3]])).toEqual([[0, 10_000], [10_000, 5_000]]);
    expect(r?.mails).toHaveLength(12_000);
  });
  it('drops a result that is no longer wanted', async () => {
    expect(await seitenLaden(ordnerMit(5), 'INBOX', null, 0, () => false)).toBeNull();
  });
});

describe('a removed mailbox', () => {
  const speicher = () => {
    const c = new Nachrichtenspeicher();
    c.ordnerSetzen('haupt@x.de', [{ id: 'INBOX', name: 'Posteingang', role: 'inbox' }] as never);
    c.geteilte = [{ konto: 'Weitere@x.de', protokoll: 'imap', ordner: [] }, { konto: 'dritte@x.de', protokoll: 'jmap', ordner: [] }];
    return c;
  };
  it.each([
    ['its own folder', kombinierterSchluessel('weitere@x.de', 'INBOX'), ['WEITERE@x.de'], true],
    ['another mailbox\'s folder', kombinierterSchluessel('dritte@x.de', 'INBOX'), ['weitere@x.de'], false],
    ['a bare key while the main account goes', 'INBOX', ['haupt@x.de'], true],
    ['a bare key while a further one goes', 'INBOX', ['weitere@x.de'], false],
    ['nothing removed', 'INBOX', [], false],
  ])('takes the open folder with it: %s', (_name, key, weg, erwartet) => {
    expect(speicher().ordnerGehtMit(key as string, weg as string[])).toBe(erwartet);
  });
  it('leaves the folder list at once, the other mailboxes stay', () => {
    const c = speicher();
    const gemeldet = vi.fn();
    c.abonnieren(gemeldet);
    c.weitereEntfernt(['weitere@X.de']);
    expect(c.geteilte.map((g) => g.konto)).toEqual(['dritte@x.de']);
    expect(c.ordnerVon('weitere@x.de')).toBeUndefined();
    expect(gemeldet).toHaveBeenCalledTimes(1);
    c.weitereEntfernt(['niemand@x.de']);
    expect(gemeldet).toHaveBeenCalledTimes(1);
  });
});

describe('Rueckgaengig', () => {
  it('merges actions of one turn with the same label and runs them in order', async () => {
    const r = new Rueckgaengig();
    const reihe: string[] = [];
    const runde = r.rundeNehmen();
    r.push('Löschen', runde, async () => void reihe.push('a'));
    r.push('Löschen', runde, async () => void reihe.push('b'));
    const texte: string[] = [];
    await r.zuruecknehmen((t) => texte.push(t));
    expect(texte).toEqual(['Löschen (2) wird zurückgenommen …', 'Zurückgenommen: Löschen (2).']);
    expect(reihe).toEqual(['a', 'b']);
  });
  it('keeps the 30 newest entries and reports failures', async () => {
    const r = new Rueckgaengig();
    for (let i = 0; i < 31; i++) {
      await new Promise((ok) => setTimeout(ok, 0));
      r.push(i === 30 ? 'Verschieben' : `A${i}`, r.rundeNehmen(), async () => {
        throw 'Kaputt.';
      });
    }
    expect(r.stapel).toHaveLength(30);
    expect(r.stapel[0].was).toBe('A1');
    const texte: string[] = [];
    await r.zuruecknehmen((t) => texte.push(t));
    expect(texte.at(-1)).toBe('Verschieben liess sich nicht zurücknehmen. Kaputt.');
  });
});

function klient(staende: { vorhanden: boolean; erledigt: boolean; kennung: string }[], verworfen: boolean, zurueck = true) {
  let i = 0;
  return {
    auftragStand: vi.fn(async () => staende[Math.min(i++, staende.length - 1)]),
    auftragVerwerfen: vi.fn(async () => verworfen),
    nachrichtZurueckholen: vi.fn(async () => zurueck),
    verschieben: vi.fn(async () => null),
  } satisfies ZugKlient;
}
const zug = { marke: 'j1', konto: null, quelle: 'INBOX', id: 'm1' };

describe('zugZuruecknehmen', () => {
  it('withdraws a queued job and fetches the mail back', async () => {
    const k = klient([{ vorhanden: true, erledigt: false, kennung: '' }], true);
    const neu = vi.fn();
    await zugZuruecknehmen(k, zug, vi.fn(), neu);
    expect(k.nachrichtZurueckholen).toHaveBeenCalledWith('m1', null);
    expect(k.verschieben).not.toHaveBeenCalled();
    expect(neu).toHaveBeenCalled();
  });
  it('moves back by the new id once a running job names one', async () => {
    const k = klient([{ vorhanden: true, erledigt: false, kennung: '' }, { vorhanden: true, erledigt: false, kennung: '' }, { vorhanden: true, erledigt: true, kennung: 'neu7' }], false);
    const nachziehen = vi.fn();
    await zugZuruecknehmen(k, zug, nachziehen, vi.fn(), async () => {});
    expect(k.verschieben).toHaveBeenCalledWith('neu7', null, 'INBOX');
    expect(nachziehen).toHaveBeenCalledWith('INBOX', null);
  });
  it.each([
    ['no mark (deleted for good)', { ...zug, marke: null }, [], false, true, OHNE_PAPIERKORB],
    ['the provider lost it', zug, [{ vorhanden: true, erledigt: false, kennung: '' }], true, false, NICHT_NACHGESCHLAGEN],
    ['no new id after the job', zug, [{ vorhanden: true, erledigt: true, kennung: '' }], false, true, KEINE_KENNUNG],
    ['no new id after a move', { ...zug, ziel: 'Archiv' }, [{ vorhanden: true, erledigt: true, kennung: '' }], false, true, keineKennungNach('Archiv')],
  ])('fails when %s', async (_n, z, staende, verworfen, zurueck, text) => {
    await expect(zugZuruecknehmen(klient(staende, verworfen, zurueck), z, vi.fn(), vi.fn(), async () => {})).rejects.toBe(text);
  });
  it('gives up polling after 20 seconds and works with the last state', async () => {
    let uhr = 0;
    const k = klient([{ vorhanden: true, erledigt: false, kennung: '' }], false);
    // Still not carried out: nothing says the mail is in the trash.
    await expect(zugZuruecknehmen(k, zug, vi.fn(), vi.fn(), async (ms) => void (uhr += ms), () => uhr)).rejects.toBe(UNBESTAETIGT);
    expect(k.auftragStand.mock.calls.length).toBe(81);
  });
});

describe('Nachrichtenspeicher', () => {
  it('keeps 50 full mails and forgets the oldest', () => {
    const s = new Nachrichtenspeicher();
    for (let i = 0; i < 51; i++) s.detailSetzen(`m${i}`, toMail({ id: `m${i}` }));
    expect(s.details.size).toBe(50);
    expect(s.details.has('m0')).toBe(false);
  });
  it('clears lists when the main account changes and knows trash folders per account', () => {
    const s = new Nachrichtenspeicher();
    s.ordnerSetzen('a@x.de', [{ id: 'T', name: 'Papierkorb', role: 'trash' }]);
    s.nachrichten.set('INBOX', []);
    s.geteilte = [{ konto: 'team@x.de', ordner: [{ id: 'INBOX', name: 'Posteingang', role: 'inbox' }], protokoll: 'ews-geteilt' }];
    expect(s.kenntPapierkorb(null)).toBe(true);
    expect(s.kenntPapierkorb('TEAM@x.de')).toBe(false);
    s.ordnerSetzen('b@x.de', []);
    expect(s.nachrichten.size).toBe(0);
  });
});
