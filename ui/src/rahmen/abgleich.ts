// The main window's synchronisation rhythm: a pass at start and every
// 300,000 ms (never two at once), the change stamp and notice every
// 1,000 ms, the progress every 400 ms during a pass, and the accessory sync
// of contacts, events and tasks 4,000 ms after start and every 900,000 ms,
// and at once after an account was connected or changed, or when asked for.
// A failed pass's notice stands until `status` reports a later pass through,
// the page's own or one the program ran.

import { useEffect, useRef, useState } from 'react';
import { api, fehlerText, isLive } from '../api/client';
import { gedaechtnis } from '../speicher/speicher';
import type { Fortschritt, Status } from './statustexte';

export type Hinweisart = 'Abgleich fehlgeschlagen' | 'Freigegebenes Postfach' | 'Kontakte, Termine, Aufgaben' | 'Hinweis' | 'Neues Dokument';
export const HINWEISREIHE: Hinweisart[] = ['Abgleich fehlgeschlagen', 'Freigegebenes Postfach', 'Kontakte, Termine, Aufgaben', 'Hinweis', 'Neues Dokument'];
export type Hinweise = Partial<Record<Hinweisart, string>>;

export const PASS_MS = 300_000;
export const POLL_MS = 1_000;
export const FORTSCHRITT_MS = 400;
export const ZUBEHOER_START_MS = 4_000;
export const ZUBEHOER_MS = 900_000;

/** Whether the accessory pass runs: the buttons that start one show it. */
export const zubehoerLauf = gedaechtnis(false);
let zubehoerAnstoss: () => void = () => {};
/** Starts the accessory pass now, or once more right after the one running. */
export function zubehoerAbgleichen(): void {
  zubehoerAnstoss();
}

export interface Abgleich {
  status: Status | null;
  fortschritt: Fortschritt | null;
  hinweise: Hinweise;
  aenderung: number;
  wiederhergestellt: number;
  hinweisSetzen: (art: Hinweisart, text: string | null) => void;
  passStarten: () => void;
  zubehoerStarten: () => void;
}

export function useAbgleich(): Abgleich {
  const [status, setStatus] = useState<Status | null>(null);
  const [fortschritt, setFortschritt] = useState<Fortschritt | null>(null);
  const [hinweise, setHinweise] = useState<Hinweise>({});
  const [aenderung, setAenderung] = useState(0);
  const [wiederhergestellt, setWiederhergestellt] = useState(0);
  const passRef = useRef<() => void>(() => {});

  const hinweisSetzen = (art: Hinweisart, text: string | null) =>
    setHinweise((h) => {
      if ((h[art] ?? null) === text) return h;
      const neu = { ...h };
      if (text === null) delete neu[art];
      else neu[art] = text;
      return neu;
    });

  useEffect(() => {
    let weg = false;
    let laeuft = false;
    let zubehoerLaeuft = false;
    let nochmal = false;
    let stempel = 0;
    // The status answers asked so far, the highest pass number taken from them, and the last
    // answer asked before the page's failure notice was set: none of those can take it back.
    let anfragen = 0;
    let gesehen = 0;
    let fehlerBis = 0;
    const zaehlen = () => !weg && setAenderung((n) => n + 1);
    // The program runs passes of its own (follow-ups, a try after a pass left the store short):
    // one the page has not seen that went through takes back the failure and names the shared
    // mailboxes as it left them. Only the status says so; a moved stamp alone proves nothing.
    const statusAnnehmen = (s: Status | null, anfrage: number) => {
      if (weg) return;
      setStatus(s);
      const a = s?.abgleich;
      if (!a || a.nr <= gesehen) return;
      gesehen = a.nr;
      if (a.fehler != null) return;
      if (anfrage > fehlerBis) hinweisSetzen('Abgleich fehlgeschlagen', null);
      hinweisSetzen('Freigegebenes Postfach', a.teilFehler ?? null);
    };
    const statusHolen = () => {
      const anfrage = ++anfragen;
      return api.status().then(
        (s: Status) => statusAnnehmen(s, anfrage),
        () => {},
      );
    };

    const pass = async () => {
      if (laeuft) return;
      laeuft = true;
      const uhr = window.setInterval(() => {
        api.syncFortschritt().then(
          (f: Fortschritt) => !weg && setFortschritt(f?.laeuft ? f : null),
          () => {},
        );
      }, FORTSCHRITT_MS);
      try {
        const ergebnis = await api.sync();
        const anfrage = ++anfragen;
        const s = await api.status();
        if (weg) return;
        setWiederhergestellt(Number(ergebnis?.restored ?? 0));
        hinweisSetzen('Freigegebenes Postfach', ergebnis?.teilFehler ? String(ergebnis.teilFehler) : null);
        hinweisSetzen('Abgleich fehlgeschlagen', null);
        statusAnnehmen(s, anfrage);
        zaehlen();
      } catch (grund) {
        if (weg) return;
        hinweisSetzen('Abgleich fehlgeschlagen', fehlerText(grund));
        fehlerBis = anfragen;
        await statusHolen();
        zaehlen();
      } finally {
        window.clearInterval(uhr);
        laeuft = false;
        if (!weg) setFortschritt(null);
      }
    };
    passRef.current = () => void pass();

    const poll = () => {
      api.syncStand().then(
        (s: number) => {
          if (weg || s === stempel) return;
          stempel = s;
          statusHolen();
          zaehlen();
        },
        () => {},
      );
      api.hinweis().then(
        (h: string | null) => !weg && hinweisSetzen('Hinweis', h ? String(h) : null),
        () => {},
      );
    };

    // `angestossen`: asked for, not the timer's; the views then load again whatever came.
    const zubehoer = async (angestossen: boolean) => {
      if (zubehoerLaeuft) {
        nochmal ||= angestossen;
        return;
      }
      zubehoerLaeuft = true;
      zubehoerLauf.setzen(true);
      try {
        let konten: { adresse: string }[] = [];
        try {
          konten = await api.konten();
        } catch {
          konten = [];
        }
        const klagen: string[] = [];
        let summe = 0;
        for (const k of konten) {
          try {
            const r = await api.syncZubehoer(k.adresse);
            summe += Number(r?.kontakte ?? 0) + Number(r?.termine ?? 0) + Number(r?.aufgaben ?? 0);
            for (const klage of r?.klagen ?? []) klagen.push(`${k.adresse}: ${klage}`);
          } catch (grund) {
            klagen.push(`${k.adresse}: ${fehlerText(grund)}`);
          }
        }
        if (weg) return;
        hinweisSetzen('Kontakte, Termine, Aufgaben', klagen.length ? klagen.join(' · ') : null);
        if (summe > 0 || angestossen) zaehlen();
      } finally {
        zubehoerLaeuft = false;
        zubehoerLauf.setzen(false);
        if (nochmal && !weg) {
          nochmal = false;
          void zubehoer(true);
        }
      }
    };
    zubehoerAnstoss = () => {
      if (isLive) void zubehoer(true);
    };

    statusHolen();
    void pass();
    const uhren = [window.setInterval(() => void pass(), PASS_MS), window.setInterval(poll, POLL_MS)];
    let zubehoerUhr: number | undefined;
    const zubehoerStart = isLive
      ? window.setTimeout(() => {
          void zubehoer(false);
          zubehoerUhr = window.setInterval(() => void zubehoer(false), ZUBEHOER_MS);
        }, ZUBEHOER_START_MS)
      : undefined;
    return () => {
      weg = true;
      zubehoerAnstoss = () => {};
      uhren.forEach((u) => window.clearInterval(u));
      window.clearTimeout(zubehoerStart);
      window.clearInterval(zubehoerUhr);
    };
  }, []);

  return { status, fortschritt, hinweise, aenderung, wiederhergestellt, hinweisSetzen, passStarten: () => passRef.current(), zubehoerStarten: zubehoerAbgleichen };
}
