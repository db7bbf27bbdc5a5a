import { describe, expect, it, vi } from 'vitest';
import { Relaisablauf, frageSchluessel, type Relaisbefehle, type Spamfrage } from './ablauf';
import { angeboteCache } from './angebote';
import {
  absageText, direktAusgang, erfolgsText, faehigkeitenStatus, idempotenzSchluessel, verfuegbarkeit, vorschauGleich,
  vorschauGueltig, vorschauZeilen, type Aktion, type Faehigkeiten, type Vorschau,
} from './relais';

const V2: Faehigkeiten = {
  ok: true, vertrag: 2,
  actions: {
    'report-spam': { enabled: true }, 'block-domain': { enabled: false, reason: 'own-domain' },
    'allow-domain': { enabled: false, reason: 'own-domain', message: 'Eigene Domain.' }, 'allow-sender': { enabled: false },
  },
};

describe('relay availability', () => {
  const geladen = (wert: Faehigkeiten | null, laedt = false, fehler = '') => ({ laedt, wert, fehler });
  it.each<[string, ReturnType<typeof geladen>, Aktion, boolean, string]>([
    ['loading offers nothing', geladen(null, true), 'report-spam', false, ''],
    ['a refusal offers nothing', geladen({ ok: false, state: 'unauthorized' }), 'report-spam', false, ''],
    ['contract 1 reports spam', geladen({ ok: true, vertrag: 1 }), 'report-spam', true, ''],
    ['contract 1 blocks a sender', geladen({ ok: true, vertrag: 1 }), 'block-sender', true, ''],
    ['contract 1 does not whitelist a domain', geladen({ ok: true, vertrag: 1 }), 'allow-domain', false, 'Der Relay kennt diese Aktion noch nicht.'],
    ['contract 2 enabled', geladen(V2), 'report-spam', true, ''],
    ['contract 2: the reason text', geladen(V2), 'block-domain', false, 'Die eigene Domain kann nicht blockiert oder erlaubt werden.'],
    ['contract 2: the message first', geladen(V2), 'allow-domain', false, 'Eigene Domain.'],
    ['contract 2 without either', geladen(V2), 'allow-sender', false, 'Für dieses Postfach nicht freigegeben.'],
    ['contract 2, action missing', geladen(V2), 'report-ham', false, 'Für dieses Postfach nicht freigegeben.'],
  ])('%s', (_, stand, aktion, verfuegbar, grund) => {
    expect(verfuegbarkeit(stand, aktion)).toEqual({ verfuegbar, grund });
  });

  it('states loading, a load error, a refusal, or nothing', () => {
    expect(faehigkeitenStatus(geladen(null, true))).toBe('Relmora wird gefragt …');
    expect(faehigkeitenStatus(geladen(null, false, 'Kein Postfach verbunden.'))).toBe('Kein Postfach verbunden.');
    expect(faehigkeitenStatus(geladen({ ok: false, state: 'mailbox-forbidden' }))).toBe('Für dieses Postfach fehlt die Freigabe in Relmora.');
    expect(faehigkeitenStatus(geladen(V2))).toBe('');
  });
});

describe('relay failure texts', () => {
  it.each<[string, Parameters<typeof absageText>[0], string]>([
    ['the reason', { state: 'no-sender' }, 'Der Absender lässt sich nicht eindeutig bestimmen.'],
    ['a waiting time', { state: 'rate-limited', retry_after: 30 }, 'Relmora bremst gerade. Bitte in 30 Sekunden erneut versuchen.'],
    ['slowing without a time', { state: 'rate-limited' }, 'Relmora bremst gerade. Bitte gleich noch einmal versuchen.'],
    ['another message appended', { state: 'validation-error', message: 'Nein.' }, 'Relmora konnte die Nachrichtendaten nicht verarbeiten. Nein.'],
    ['the same message once', { state: 'preview-stale', message: 'Die Vorschau ist nicht mehr gültig.' }, 'Die Vorschau ist nicht mehr gültig.'],
    ['an unknown state with its message', { state: 'unexpected-state', message: 'Relmora hat die Aktion nicht bestätigt.' }, 'Relmora hat die Aktion nicht bestätigt.'],
    ['neither, with HTTP', { state: 'unexpected-response', http: 418 }, 'Relmora hat die Aktion abgelehnt (unexpected-response, HTTP 418).'],
    ['neither, without HTTP', { state: 'seltsam' }, 'Relmora hat die Aktion abgelehnt (seltsam).'],
    ['a reason of an offer', { reason: 'personal-paused' }, 'Persönliche Spamfilter-Aktionen sind in Relmora derzeit pausiert.'],
  ])('%s', (_, absage, text) => {
    expect(absageText(absage)).toBe(text);
  });
});

const VORSCHAU: Vorschau = {
  action: 'block-sender', scope: 'organization', aggregation: 'organization-and-relay', exceptions_present: true,
  auth_requirement: 'spf-mailfrom-pass', skip_checks: ['spam', 'ai'], target: { type: 'address', identity: 'smtp-envelope', value: 'x@boese.example' },
  action_token: 'tok-1', expires_at: null, message: 'Gilt ab sofort.',
};

describe('relay preview', () => {
  it('reads as lines', () => {
    expect(vorschauZeilen(VORSCHAU)).toEqual([
      'Adresse: x@boese.example (technischer Absender)', 'Reichweite: Ganze Organisation',
      'Kann zusammen mit anderen Postfächern organisationsweit und am Relay wirken.', 'Setzt aus: Spam-Bewertung, KI-Prüfung.',
      'Gilt nur für Nachrichten mit bestandener SPF-Prüfung.', 'Speziellere Regeln bleiben bestehen.',
    ]);
    expect(vorschauZeilen({ target: { type: 'message', identity: 'delivery' } })[0]).toBe('Diese Nachricht (Zustellung)');
    expect(vorschauZeilen({ target: { type: 'etwas' } })[0]).toBe('Ziel: ?');
  });

  it.each<[string, Partial<Vorschau>, boolean]>([
    ['another token, expiry and message', { action_token: 'tok-2', expires_at: '2030-01-01T00:00:00Z', message: 'Anders.' }, true],
    ['another scope', { scope: 'mailbox' }, false],
    ['no exceptions', { exceptions_present: false }, false],
    ['checks in another order', { skip_checks: ['ai', 'spam'] }, false],
    ['another target value', { target: { ...VORSCHAU.target, value: 'y@boese.example' } }, false],
    ['another identity', { target: { ...VORSCHAU.target, identity: 'mime-from' } }, false],
    ['another requirement', { auth_requirement: 'dkim-exact-from-pass' }, false],
  ])('equality: %s', (_, aenderung, gleich) => {
    expect(vorschauGleich(VORSCHAU, { ...VORSCHAU, ...aenderung })).toBe(gleich);
  });

  it.each<[string, string | null, boolean]>([
    ['no expiry', null, true],
    ['an expiry that does not parse', 'bald', true],
    ['6 s ahead', new Date(1_000_000 + 6000).toISOString(), true],
    ['exactly 5 s ahead', new Date(1_000_000 + 5000).toISOString(), false],
    ['4 s ahead', new Date(1_000_000 + 4000).toISOString(), false],
    ['past', new Date(1_000_000 - 1).toISOString(), false],
  ])('validity: %s', (_, expires_at, gueltig) => {
    expect(vorschauGueltig({ ...VORSCHAU, expires_at }, 1_000_000)).toBe(gueltig);
  });
});

describe('idempotency key', () => {
  it('is a random UUID, or a fixed prefix with the time in hex without a random source', () => {
    expect(idempotenzSchluessel(() => 'b3c1f0e2-1111-4222-8333-444455556666', 5)).toBe('b3c1f0e2-1111-4222-8333-444455556666');
    expect(idempotenzSchluessel(undefined, 0x18c2e5a7b3f)).toBe('00000000-0000-4000-8000-018c2e5a7b3f');
    expect(idempotenzSchluessel(() => { throw new Error('kein Zufall'); }, 255)).toBe('00000000-0000-4000-8000-0000000000ff');
  });
});

describe('outcome texts', () => {
  it.each<[string, Aktion, Parameters<typeof erfolgsText>[1], string]>([
    ['the message', 'block-sender', { message: 'Gesperrt.', state: 'blocked-sender' }, 'Gesperrt.'],
    ['already done', 'block-sender', { state: 'already-done' }, 'Der gewünschte Zustand besteht bereits.'],
    ['stored', 'block-sender', { state: 'blocked-sender' }, 'Relmora hat die Aktion gespeichert.'],
    ['replayed', 'block-sender', { state: 'blocked-sender', replayed: true }, 'Relmora hat die Aktion gespeichert. (Antwort einer bereits gespeicherten Ausführung.)'],
    ['propagating', 'allow-sender', { message: 'Erlaubt.', activation: 'propagating' }, 'Erlaubt. Die Übernahme in den Mailfilter kann etwas dauern.'],
    ['propagating, the message speaks of it', 'allow-sender', { message: 'Das kann einige Minuten DAUERN.', activation: 'propagating' }, 'Das kann einige Minuten DAUERN.'],
    ['propagating, delayed', 'allow-sender', { message: 'Wirkt verzögert.', activation: 'propagating' }, 'Wirkt verzögert.'],
    ['ham with a retracted report', 'report-ham', { state: 'reported-ham', spam_report_retracted: true }, 'Relmora hat die Aktion gespeichert. Die frühere Spam-Meldung wurde zurückgenommen.'],
  ])('%s', (_, aktion, e, text) => {
    expect(erfolgsText(aktion, e)).toBe(text);
  });

  it.each<[string, { state?: string; message?: string }, { ok: boolean; text: string }]>([
    ['demo', { state: 'demo' }, { ok: true, text: 'Demo: Aktion simuliert. Keine echte Nachricht wurde verändert.' }],
    ['already done', { state: 'already-done', message: 'x' }, { ok: true, text: 'Diese Aktion wurde bereits ausgeführt.' }],
    ['expected state', { state: 'reported-spam' }, { ok: true, text: 'Relmora hat die Aktion bestätigt.' }],
    ['another state', { state: 'queued' }, { ok: false, text: 'Relmora hat die Aktion nicht bestätigt. Bitte erneut prüfen.' }],
    ['another state with a message', { state: 'queued', message: 'Später.' }, { ok: false, text: 'Später.' }],
  ])('without preview: %s', (_, antwort, aus) => {
    expect(direktAusgang('report-spam', antwort)).toEqual(aus);
  });
});

describe('relay offers cache', () => {
  it('keeps an accepted answer per account for 60 s and asks again after a refusal', async () => {
    let jetzt = 0;
    const laden = vi.fn(async (konto: string | null): Promise<Faehigkeiten> => (konto === 'b@x' ? { ok: false, state: 'unauthorized' } : { ok: true, vertrag: 1 }));
    const holen = angeboteCache(laden, () => jetzt);
    await holen(' a@x ');
    jetzt = 59_999;
    await holen('a@x');
    expect(laden).toHaveBeenCalledTimes(1);
    jetzt = 60_000;
    await holen('a@x');
    expect(laden).toHaveBeenCalledTimes(2);
    await holen('b@x');
    await holen('b@x');
    expect(laden).toHaveBeenCalledTimes(4);
    expect(laden).toHaveBeenCalledWith('a@x');
  });
});

// The runner against a scripted relay: each call takes the next answer of its list.
function relais(antworten: { faehigkeiten?: unknown[]; vorschau?: unknown[]; ausfuehren?: unknown[] }) {
  const naechste = (liste: unknown[] | undefined) => async () => {
    const a = liste?.shift();
    if (a instanceof Error) throw a;
    return a as never;
  };
  const befehle: Relaisbefehle = {
    faehigkeiten: vi.fn(naechste(antworten.faehigkeiten)),
    vorschau: vi.fn(naechste(antworten.vorschau)),
    ausfuehren: vi.fn(naechste(antworten.ausfuehren)),
  };
  let n = 0;
  const ablauf = new Relaisablauf({
    befehle, fehlerText: (g) => (g instanceof Error ? g.message : String(g)), jetzt: () => 1_000_000,
    zufall: () => `schluessel-${++n}`, spaeter: (f, ms) => setTimeout(f, ms), abbrechen: (u) => clearTimeout(u as never),
  });
  return { ablauf, befehle };
}
const FRAGE: Spamfrage = { key: '["a@x","m1","block-sender"]', sender: 'x@boese.example', action: 'block-sender', id: 'm1', konto: 'a@x' };
const ok = (v: Vorschau = VORSCHAU) => ({ ok: true, vorschau: v });
const gespeichert = { ok: true, ergebnis: { state: 'blocked-sender', action: 'block-sender' } };

describe('relay runner', () => {
  it('keeps key and token after a lost answer and sends the same key again', async () => {
    const { ablauf, befehle } = relais({ faehigkeiten: [{ ...V2, actions: { 'block-sender': { enabled: true } } }], vorschau: [ok()], ausfuehren: [new Error('Zeitüberschreitung.'), gespeichert] });
    await ablauf.vorschauHolen(FRAGE);
    expect(ablauf.zustand(frageSchluessel(FRAGE)).phase).toBe('bereit');
    await ablauf.mitVorschau(FRAGE);
    const z = ablauf.zustand(frageSchluessel(FRAGE));
    expect(z).toMatchObject({ phase: 'error', wiederholbar: true, schluessel: 'schluessel-1', token: 'tok-1' });
    expect(z.message).toBe('Zeitüberschreitung. Ob die Aktion gespeichert wurde, ist offen; „Erneut versuchen“ wiederholt genau diese Anfrage.');
    await ablauf.mitVorschau(FRAGE);
    expect(vi.mocked(befehle.ausfuehren).mock.calls).toEqual([['block-sender', 'tok-1', 'schluessel-1'], ['block-sender', 'tok-1', 'schluessel-1']]);
    expect(ablauf.zustand(frageSchluessel(FRAGE))).toMatchObject({ phase: 'success', message: 'Relmora hat die Aktion gespeichert.' });
  });

  it('on "preview-stale" with an equal new preview runs once more without asking; a second one ends in its error', async () => {
    const frage = { ...FRAGE, vertrag: 2 };
    const stale = { ok: false, state: 'preview-stale', http: 409 };
    const { ablauf, befehle } = relais({ vorschau: [ok(), ok({ ...VORSCHAU, action_token: 'tok-2' })], ausfuehren: [stale, stale] });
    await ablauf.vorschauHolen(frage);
    await ablauf.mitVorschau(frage);
    expect(vi.mocked(befehle.ausfuehren).mock.calls.map((c) => c[1])).toEqual(['tok-1', 'tok-2']);
    expect(ablauf.zustand(frageSchluessel(frage))).toMatchObject({ phase: 'error', message: 'Die Vorschau ist nicht mehr gültig.', wiederholbar: false });
  });

  it('fetches a preview expiring in 4 s again and uses an identical one; a changed one asks again', async () => {
    const bald = { ...VORSCHAU, expires_at: new Date(1_000_000 + 4000).toISOString() };
    const frage = { ...FRAGE, vertrag: 2 };
    const { ablauf, befehle } = relais({ vorschau: [ok(bald), ok({ ...VORSCHAU, action_token: 'tok-neu' })], ausfuehren: [gespeichert] });
    await ablauf.vorschauHolen(frage);
    await ablauf.mitVorschau(frage);
    expect(vi.mocked(befehle.ausfuehren).mock.calls).toEqual([['block-sender', 'tok-neu', 'schluessel-1']]);
    expect(ablauf.zustand(frageSchluessel(frage)).phase).toBe('success');

    const anders = relais({ vorschau: [ok(bald), ok({ ...VORSCHAU, scope: 'mailbox' })] });
    await anders.ablauf.vorschauHolen(frage);
    await anders.ablauf.mitVorschau(frage);
    expect(anders.befehle.ausfuehren).not.toHaveBeenCalled();
    expect(anders.ablauf.zustand(frageSchluessel(frage))).toMatchObject({ phase: 'bereit', message: 'Die Vorschau hat sich geändert. Bitte erneut prüfen und bestätigen.' });
  });

  it('refuses an action contract 1 does not know and an action contract 2 does not offer', async () => {
    const eins = relais({ faehigkeiten: [{ ok: true, vertrag: 1 }] });
    const frage = { ...FRAGE, action: 'allow-domain', ausfuehren: async () => ({ state: 'allowed-domain' }) };
    await eins.ablauf.vorschauHolen(frage);
    expect(eins.ablauf.zustand(frageSchluessel(frage))).toMatchObject({ phase: 'error', message: 'Relmora kennt diese Aktion noch nicht. Bitte den Relay-Server aktualisieren.' });
    const zwei = relais({ faehigkeiten: [{ ok: true, vertrag: 2, actions: {} }] });
    await zwei.ablauf.vorschauHolen(FRAGE);
    expect(zwei.ablauf.zustand(frageSchluessel(FRAGE)).message).toBe('Relmora bietet diese Aktion für dieses Postfach nicht an.');
    expect(zwei.befehle.vorschau).not.toHaveBeenCalled();
  });

  it('leaves a pending action alone when the dialog is opened again, and tells when it takes long', async () => {
    vi.useFakeTimers();
    try {
      let fertig: (w: unknown) => void = () => {};
      const { ablauf, befehle } = relais({ vorschau: [ok()] });
      befehle.ausfuehren = vi.fn(() => new Promise((r) => { fertig = r; })) as never;
      const frage = { ...FRAGE, vertrag: 2 };
      await ablauf.vorschauHolen(frage);
      const lauf = ablauf.mitVorschau(frage);
      await vi.advanceTimersByTimeAsync(0);
      ablauf.oeffnen(frage);
      void ablauf.mitVorschau(frage);
      expect(befehle.vorschau).toHaveBeenCalledTimes(1);
      expect(befehle.ausfuehren).toHaveBeenCalledTimes(1);
      expect(ablauf.zustand(frageSchluessel(frage)).message).toBe('Die Aktion wird ausgeführt. Du kannst dieses Fenster schließen; sie läuft im Hintergrund weiter.');
      await vi.advanceTimersByTimeAsync(30_000);
      expect(ablauf.zustand(frageSchluessel(frage)).message).toBe('Die Antwort dauert länger als erwartet. Der Ausgang ist noch offen; die Aktion wird nicht von selbst erneut abgeschickt.');
      fertig(gespeichert);
      await lauf;
      expect(ablauf.zustand(frageSchluessel(frage)).phase).toBe('success');
    } finally {
      vi.useRealTimers();
    }
  });

  it('reports spam by the contract-1 road and cleans up, or says why the mail stayed', async () => {
    const { ablauf } = relais({});
    const frage: Spamfrage = { ...FRAGE, action: 'report-spam', vertrag: 1, ausfuehren: async () => ({ state: 'reported-spam' }), aufraeumen: async () => {} };
    await ablauf.ohneVorschau(frage);
    expect(ablauf.zustand(frageSchluessel(frage))).toMatchObject({ phase: 'success', message: 'Relmora hat die Meldung bestätigt. Die Nachricht liegt jetzt im Papierkorb.' });
    const zwei = relais({});
    const ohne = { ...frage, aufraeumen: async () => { throw new Error('Kein Papierkorb.'); } };
    await zwei.ablauf.ohneVorschau(ohne);
    expect(zwei.ablauf.zustand(frageSchluessel(ohne)).message).toBe('Relmora hat die Meldung bestätigt. Löschen ging nicht: Kein Papierkorb. Die Nachricht liegt noch im Postfach.');
  });
});
