import { describe, expect, it } from 'vitest';
import { clientBauen, kanalOeffnenMit, NEUSTART_TEXT, FEHLT_IN_DIESER_FASSUNG, bearbeitbar, editorEndungenSetzen, dokumentZeigbar, alsVerbindenFehler, type Bruecke } from './client';
import { BEFEHLE } from './befehle';
import { ausschnittTeile, groesseText, TREFFER_AUF, TREFFER_ZU, zerlegeOrdner, KONTO_TRENNER } from './hilfen';
import { KEIN_MODELL, NUR_IN_DER_HUELLE } from './attrappen';

// The bridge's rejection of a command this core lacks, as its script makes it.
function fehlt(befehl: string) {
  return Object.assign(new Error(`Command ${befehl} not found`), { status: 404 });
}

// A bridge that records calls and answers from a table.
function bruecke(antworten: Record<string, (a: any) => unknown> = {}) {
  const rufe: [string, unknown][] = [];
  const rueckrufe = new Map<number, (r: unknown) => void>();
  let naechste = 1;
  const b: Bruecke & { rufe: typeof rufe; rueckrufe: typeof rueckrufe } = {
    rufe,
    rueckrufe,
    aufrufen(befehl, a) {
      rufe.push([befehl, a]);
      const f = antworten[befehl];
      if (!f) return Promise.reject(fehlt(befehl));
      try {
        return Promise.resolve(f(a));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    rueckrufAnmelden(f) {
      rueckrufe.set(naechste, f);
      return naechste++;
    },
    rueckrufAbmelden(k) {
      rueckrufe.delete(k);
    },
  };
  return b;
}

describe('command table', () => {
  it('has 304 commands in 302 methods', () => {
    expect(BEFEHLE.length).toBe(304);
    expect(new Set(BEFEHLE.map((b) => b[1])).size).toBe(302);
  });
});

describe('argument forming', () => {
  const faelle: [string, (api: any) => Promise<unknown>, string, unknown][] = [
    ['account of spaces is null', (api) => api.bestand('   '), 'bestand', { konto: null }],
    ['absent account is null', (api) => api.folders(), 'folders', { konto: null }],
    ['address is trimmed', (api) => api.folders('  a@b.de '), 'folders', { konto: 'a@b.de' }],
    ['optional sent as null', (api) => api.messages(), 'messages', { folder: null, konto: null }],
    ['years of a scope without a folder', (api) => api.suchjahre('alles', ' '), 'suchjahre', { bereich: 'alles', konto: null, ordner: null }],
    ['no arguments, no object', (api) => api.status(), 'status', undefined],
    ['conversation defaults to 1', (api) => api.agentStand(), 'agent_stand', { gespraech: 1, lean: false, seit: null }],
    ['comment of spaces is null', (api) => api.einladungBeantworten('e1', 'zusage', true, '   ', null), 'einladung_beantworten',
      { id: 'e1', antwort: 'zusage', senden: true, kommentar: null, konto: null }],
    ['no textFiles for an empty list', (api) => api.agentSenden('Hallo', undefined, null, []), 'agent_senden', { text: 'Hallo', gespraech: 1, kontext: null }],
    ['textFiles when given', (api) => api.agentSenden('Hallo', 2, null, [{ name: 'a.txt' }]), 'agent_senden', { text: 'Hallo', gespraech: 2, kontext: null, textFiles: [{ name: 'a.txt' }] }],
    ['bytes as numbers', (api) => api.diktatHier(new Uint8Array([1, 2, 255])), 'diktat_hier', { aufnahme: [1, 2, 255] }],
    ['compose record keys beside the account', (api) => api.senden({ an: 'x@y.de', cc: '', bcc: '', betreff: 'B', html: '<p>', anhaenge: [], fremd: 1 }, ' ', undefined), 'senden',
      { an: 'x@y.de', cc: '', bcc: '', betreff: 'B', html: '<p>', anhaenge: [], konto: null, uebernahme: null, antwortAuf: null, antwortKonto: null }],
    ['a reply names the answered mail and its account', (api) => api.entwurfSpeichern({ an: 'x@y.de', cc: '', bcc: '', betreff: 'AW: B', html: '<p>', anhaenge: [], antwortAuf: { id: 'm7', konto: ' a@b.de ' } }, 'a@b.de', undefined), 'entwurf_speichern',
      { an: 'x@y.de', cc: '', bcc: '', betreff: 'AW: B', html: '<p>', anhaenge: [], konto: 'a@b.de', uebernahme: null, antwortAuf: 'm7', antwortKonto: 'a@b.de' }],
    ['flags default to false', (api) => api.kelServerDisconnect(), 'kel_server_disconnect', { forgetKey: false }],
  ];
  it.each(faelle)('%s', async (_name, ruf, befehl, argumente) => {
    const b = bruecke({ [befehl]: () => null });
    const { api } = clientBauen(b);
    await ruf(api);
    expect(b.rufe).toEqual([[befehl, argumente]]);
  });
});

describe('channel', () => {
  it('delivers indices 1, 2, 0 as 0, 1, 2 after the third arrival', () => {
    const b = bruecke();
    const erhalten: unknown[] = [];
    const kanal = kanalOeffnenMit(b, (n) => erhalten.push(n));
    const senden = b.rueckrufe.get(1)!;
    expect(kanal.token).toBe('__CHANNEL__:1');
    senden({ index: 1, message: 'b' });
    senden({ index: 2, message: 'c' });
    expect(erhalten).toEqual([]);
    senden({ index: 0, message: 'a' });
    expect(erhalten).toEqual(['a', 'b', 'c']);
    senden({ index: 1, message: 'spaet' });
    senden({ end: true });
    expect(erhalten).toEqual(['a', 'b', 'c']);
  });

  it('delivers nothing after close', () => {
    const b = bruecke();
    const erhalten: unknown[] = [];
    const kanal = kanalOeffnenMit(b, (n) => erhalten.push(n));
    const senden = b.rueckrufe.get(1)!;
    senden({ index: 1, message: 'b' });
    kanal.close();
    senden({ index: 0, message: 'a' });
    expect(erhalten).toEqual([]);
    expect(b.rueckrufe.size).toBe(0);
  });

  it('closes the channel when subscribing fails and when unsubscribing fails', async () => {
    const b = bruecke({ kel_server_subscribe: () => { throw 'Kein Server.'; } });
    const { api } = clientBauen(b);
    await expect(api.kelServerSubscribe('k1', () => {})).rejects.toBe('Kein Server.');
    expect(b.rueckrufe.size).toBe(0);

    const b2 = bruecke({ kel_server_subscribe: () => 7, kel_server_unsubscribe: () => { throw 'weg'; } });
    const abmelden = await clientBauen(b2).api.kelServerSubscribe('k1', () => {});
    expect(b2.rufe[0]).toEqual(['kel_server_subscribe', { conversation: 'k1', channel: '__CHANNEL__:1' }]);
    await abmelden();
    expect(b2.rufe[1]).toEqual(['kel_server_unsubscribe', { subscription: 7 }]);
    expect(b2.rueckrufe.size).toBe(0);
  });

  it('hears the conversations the co-worker changed until unsubscribed', async () => {
    const b = bruecke({ agent_stand_abonnieren: () => 3, agent_stand_abbestellen: () => null });
    const gehoert: number[] = [];
    const abmelden = await clientBauen(b).api.agentStandAbonnieren((g: number) => gehoert.push(g));
    expect(b.rufe[0]).toEqual(['agent_stand_abonnieren', { channel: '__CHANNEL__:1' }]);
    const senden = b.rueckrufe.get(1)!;
    senden({ index: 0, message: { gespraech: 4 } });
    senden({ index: 1, message: { anderes: true } });
    await abmelden();
    expect(gehoert).toEqual([4]);
    expect(b.rufe[1]).toEqual(['agent_stand_abbestellen', { abo: 3 }]);
    expect(b.rueckrufe.size).toBe(0);
  });
});

describe('a command the core lacks', () => {
  it('is one German sentence; other refusals pass unchanged', async () => {
    const { api } = clientBauen(bruecke({ bestand: () => { throw 'Die Ablage ist gesperrt.'; } }));
    await expect(api.agentDataloaderStand()).rejects.toBe(FEHLT_IN_DIESER_FASSUNG);
    await expect(api.bestand(null)).rejects.toBe('Die Ablage ist gesperrt.');
  });

  // Told by the bridge's status alone: a command's own failure in the same words is no gap.
  const faelle: [string, unknown, unknown][] = [
    ['the status 404', fehlt('bestand'), FEHLT_IN_DIESER_FASSUNG],
    ['the words as a text', 'Command bestand not found', 'Command bestand not found'],
    ['the words as an error', new Error('Command bestand not found'), new Error('Command bestand not found')],
    ['another status', Object.assign(new Error('x'), { status: 400 }), Object.assign(new Error('x'), { status: 400 })],
  ];
  it.each(faelle)('%s', async (_name, grund, erwartet) => {
    const { api } = clientBauen(bruecke({ bestand: () => { throw grund; } }));
    await expect(api.bestand(null)).rejects.toEqual(erwartet);
  });

  it('falls back from the message page by the status, not by the words', async () => {
    const worte = bruecke({ messages_page: () => { throw 'Command messages_page not found'; }, messages: () => [], folders: () => [] });
    await expect(clientBauen(worte).api.messagePage()).rejects.toBe('Command messages_page not found');
    const alt = bruecke({ messages: () => [{ id: 'm1' }], folders: () => [{ id: 'INBOX', total: 1 }] });
    expect((await clientBauen(alt).api.messagePage()).total).toBe(1);
  });
});

describe('messagePage fallback', () => {
  const viele = Array.from({ length: 10_200 }, (_, i) => ({ id: `m${i}` }));
  const alt = () => bruecke({ messages: () => viele, folders: () => [{ id: 'INBOX', total: 10_200 }, { id: 'Archiv', total: 5 }] });

  it('returns at most up to the 10,000th message', async () => {
    const { api } = clientBauen(alt());
    const seite = await api.messagePage('INBOX', null, 9500, 1000);
    expect(seite.messages).toHaveLength(500);
    expect(seite.total).toBe(10_200);
  });

  it('asks for a restart from offset 10,000', async () => {
    const { api } = clientBauen(alt());
    await expect(api.messagePage('INBOX', null, 10_000, 1000)).rejects.toBe(NEUSTART_TEXT);
  });

  it('sums all folders without a folder, and passes other failures on', async () => {
    const { api } = clientBauen(alt());
    expect((await api.messagePage()).total).toBe(10_205);
    const kaputt = bruecke({ messages_page: () => { throw 'Die Ablage ist gesperrt.'; } });
    await expect(clientBauen(kaputt).api.messagePage()).rejects.toBe('Die Ablage ist gesperrt.');
  });
});

describe('sample mode', () => {
  const { api } = clientBauen(null);
  const faelle: [string, () => Promise<unknown>, unknown][] = [
    ['nothing', () => api.gelesen('m1', null, true), undefined],
    ['empty list', () => api.signaturen(), []],
    ['null', () => api.hinweis(), null],
    ['false', () => api.hasModel(), false],
    ['true', () => api.klickLiest(), true],
    ['zero', () => api.syncStand(), 0],
    ['lead time', () => api.erinnerungVorlauf(), 15],
    ['empty version', () => api.fassung(), ''],
    ['length', () => api.kiLaenge(), 'mittel'],
  ];
  it.each(faelle)('answers %s', async (_n, ruf, wert) => {
    await expect(ruf()).resolves.toEqual(wert);
  });

  it('fails as the sample mode says', async () => {
    await expect(api.assist('m1')).rejects.toBe(KEIN_MODELL);
    await expect(api.kelServerDecide('a', true)).rejects.toBe('Freigaben am Kel-Server gibt es nur in der installierten App.');
    await expect(api.senden({}, null)).rejects.toBe(NUR_IN_DER_HUELLE);
    await expect(api.mcpStand()).rejects.toMatch(/Hülle/);
  });

  it('answers from the sample mailbox', async () => {
    const status = await api.status();
    expect(status.storage).not.toMatch(/^(Platte|Arbeitsspeicher)$/);
    const seite = await api.messagePage('INBOX');
    expect(seite.total).toBeGreaterThan(0);
    const treffer = await api.suche('angebot', 'alles');
    expect(treffer.treffer[0].subject).toContain('Angebot');
    expect(treffer.gesamt).toBe(treffer.treffer.length);
    expect((await api.werkzeugRufen('p', 'mail.lesen', {})).rueckfrage.marke).toBe('attrappe-mail.lesen');
  });
});

describe('local decisions and helpers', () => {
  it('bearbeitbar follows the editor list', () => {
    editorEndungenSetzen(['DOCX', 'xlsx']);
    expect(bearbeitbar('Bericht.DOCX ')).toBe(true);
    expect(bearbeitbar('Bericht')).toBe(false);
    expect(bearbeitbar('Bild.png')).toBe(false);
    expect(dokumentZeigbar(' Foto.JPEG')).toBe(true);
    expect(dokumentZeigbar('skript.sh')).toBe(false);
  });

  it('splits search excerpts at the markers', () => {
    expect(ausschnittTeile(`vor ${TREFFER_AUF}hit${TREFFER_ZU} nach`)).toEqual([
      { text: 'vor ', treffer: false }, { text: 'hit', treffer: true }, { text: ' nach', treffer: false },
    ]);
    expect(ausschnittTeile(`vor ${TREFFER_AUF}rest ohne ende`)).toEqual([
      { text: 'vor ', treffer: false }, { text: 'rest ohne ende', treffer: false },
    ]);
  });

  it('splits combined keys at the first separator', () => {
    expect(zerlegeOrdner(`a@b.de${KONTO_TRENNER}INBOX${KONTO_TRENNER}x`)).toEqual({ konto: 'a@b.de', id: `INBOX${KONTO_TRENNER}x` });
    expect(zerlegeOrdner('INBOX')).toEqual({ id: 'INBOX' });
  });

  it.each([[0, ''], [1023, '1023 B'], [1536, '2 KB'], [1048576, '1,0 MB'], [5_400_000, '5,1 MB']])('groesseText(%d)', (n, text) => {
    expect(groesseText(n)).toBe(text);
  });

  it('reads connect failures', () => {
    expect(alsVerbindenFehler({ text: 'Nein', freigabe: 'https://x' })).toEqual({ text: 'Nein', freigabe: 'https://x' });
    expect(alsVerbindenFehler('Nein')).toEqual({ text: 'Nein', freigabe: null });
    expect(alsVerbindenFehler(new Error('E'))).toEqual({ text: 'E', freigabe: null });
  });
});

