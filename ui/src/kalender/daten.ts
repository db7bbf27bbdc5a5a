// What the calendar view loads: the accounts as calendars (by their calendars' names), their colours,
// the events of the switched-on calendars in the loaded range (one call per
// calendar, in parallel; a late answer is dropped), the stored event count
// and the rules of the series masters for the tooltips.
import { useEffect, useMemo, useRef, useState } from 'react';
import { api, fehlerText } from '../api/client';
import { hashFarbe } from '../komponenten/hashfarbe';
import { useEigenes } from '../komponenten/ladestand';
import { speicher } from '../speicher/speicher';
import type { KontoDto, Quelle, TerminDto } from './typen';

function listeAus(text: string | null): string[] | null {
  if (text === null) return null;
  try {
    const liste = JSON.parse(text);
    return Array.isArray(liste) ? liste.filter((x): x is string => typeof x === 'string') : null;
  } catch {
    return null;
  }
}
/** The switched-on calendars; null while nothing was ever stored. */
export const sichtbarSpeicher = speicher<string[] | null>('tarvex.kalender.sichtbar', listeAus, (wert) => (wert === null ? null : JSON.stringify(wert)));
/** The calendars whose arrival the view has seen (a name from the provider); null before its first look. */
export const bekanntSpeicher = speicher<string[] | null>('tarvex.kalender.bekannt', listeAus, (wert) => (wert === null ? null : JSON.stringify(wert)));
export const nebeneinanderSpeicher = speicher('tarvex.kalender.nebeneinander', (t) => t === '1', (w) => (w ? '1' : '0'));

/** The one calendar shown while nothing is stored: the first connected account, else the given one, else the first. */
export function ersterKalender(konten: readonly KontoDto[], konto: string | null | undefined): string | null {
  return konten.find((k) => k.verbunden)?.adresse ?? konto ?? konten[0]?.adresse ?? null;
}

/**
 * A calendar that arrives (its provider names it for the first time) is switched on once, beside
 * what is shown: `sichtbar` is the set to store, or null when nothing changes. Before the first
 * look a stored choice stays as it is; without one only the calendars beside the one shown come on.
 */
export function ankunft(konten: readonly KontoDto[], bekannt: readonly string[] | null, gespeichert: readonly string[] | null, auto: string | null): { bekannt: string[]; sichtbar: string[] | null } {
  const benannt = konten.filter((k) => (k.kalender ?? '').trim() !== '').map((k) => k.adresse);
  const neu = benannt.filter((a) => !bekannt?.includes(a));
  const gezeigt = gespeichert ?? (auto ? [auto] : []);
  const dazu = bekannt === null && gespeichert !== null ? [] : neu.filter((a) => !gezeigt.includes(a));
  return { bekannt: [...(bekannt ?? []), ...neu], sichtbar: dazu.length > 0 ? [...gezeigt, ...dazu] : null };
}

/** The calendars: the provider's name with its account's, else the account's; a name that two calendars share carries the address. */
export function quellenAus(konten: readonly KontoDto[], farben: Record<string, string>): Quelle[] {
  const wer = (k: KontoDto) => (k.name ?? '').trim() || k.adresse;
  const namen = konten.map((k) => {
    const kalender = (k.kalender ?? '').trim();
    return kalender && kalender !== wer(k) ? `${kalender} (${wer(k)})` : wer(k);
  });
  return konten.map((k, i) => ({
    adresse: k.adresse,
    name: namen.indexOf(namen[i]) !== namen.lastIndexOf(namen[i]) ? `${(k.kalender ?? '').trim() || wer(k)} (${k.adresse})` : namen[i],
    geteilt: (k.protokoll ?? '').endsWith('-geteilt'),
    farbe: farben[k.adresse] ?? hashFarbe(k.adresse),
  }));
}

export function useKalenderdaten({ konto, abgleichStand, auffrischen, vonMs, bisMs, gespeichert }: {
  konto: string | null | undefined;
  abgleichStand: number;
  auffrischen: number;
  vonMs: number;
  bisMs: number;
  gespeichert: string[] | null;
}) {
  const [konten, setKonten] = useState<KontoDto[] | null>(null);
  const [kontenFehler, setKontenFehler] = useState<string | null>(null);
  const [auto, setAuto] = useState<string | null>(null);
  const [farben, setFarben] = useState<Record<string, string>>({});
  const [termine, setTermine] = useState<TerminDto[] | null>(null);
  const [quellenFehler, setQuellenFehler] = useState<Record<string, string>>({});
  const [bestand, setBestand] = useState<number | null>(null);
  const [regeln, setRegeln] = useState<Record<string, string | null>>({});
  const regelnGefragt = useRef(new Set<string>());
  const lauf = useRef(0);

  useEffect(() => {
    let aktiv = true;
    api.konten().then(
      (k: KontoDto[]) => {
        if (!aktiv) return;
        const liste = Array.isArray(k) ? k.filter((x) => x && typeof x.adresse === 'string') : [];
        setKonten(liste);
        setKontenFehler(null);
        const erster = ersterKalender(liste, konto);
        setAuto(erster);
        const bekannt = bekanntSpeicher.lesen();
        const a = ankunft(liste, bekannt, sichtbarSpeicher.lesen(), erster);
        if (a.sichtbar) sichtbarSpeicher.setzen(a.sichtbar);
        if (a.bekannt.length !== (bekannt?.length ?? -1)) bekanntSpeicher.setzen(a.bekannt);
      },
      (grund: unknown) => {
        if (!aktiv) return;
        setKonten([]);
        setKontenFehler(fehlerText(grund));
      },
    );
    return () => {
      aktiv = false;
    };
  }, [abgleichStand, konto]);

  // Colours chosen before the stored ones arrived stay as chosen.
  const eigenes = useEigenes<string>();
  useEffect(() => {
    const marke = eigenes.marke();
    api.kalenderFarben().then(
      (f: unknown) => {
        if (!f || typeof f !== 'object') return;
        const gelesen = Object.fromEntries(Object.entries(f).filter(([, v]) => typeof v === 'string')) as Record<string, string>;
        setFarben((jetzt) => {
          const neu = { ...gelesen };
          for (const a of new Set([...Object.keys(gelesen), ...Object.keys(jetzt)])) {
            if (!eigenes.seit(marke, a)) continue;
            if (a in jetzt) neu[a] = jetzt[a];
            else delete neu[a];
          }
          return neu;
        });
      },
      () => {},
    );
  }, [eigenes]);

  useEffect(() => {
    let aktiv = true;
    api.bestand(null).then(
      (b: { termine?: unknown }) => aktiv && setBestand(typeof b?.termine === 'number' ? b.termine : null),
      () => aktiv && setBestand(null),
    );
    return () => {
      aktiv = false;
    };
  }, [auffrischen, abgleichStand]);

  const quellen = useMemo(() => quellenAus(konten ?? [], farben), [konten, farben]);
  const sichtbar = gespeichert ?? (auto ? [auto] : []);
  const aktive = quellen.filter((q) => sichtbar.includes(q.adresse)).map((q) => q.adresse);
  const aktivSchluessel = aktive.join('\n');

  const kontenDa = konten !== null;
  useEffect(() => {
    const nummer = ++lauf.current;
    setTermine(null);
    setQuellenFehler({});
    if (!kontenDa) return;
    const adressen = aktivSchluessel === '' ? [] : aktivSchluessel.split('\n');
    if (adressen.length === 0) {
      setTermine([]);
      return;
    }
    void Promise.allSettled(adressen.map((a) => api.termine(vonMs, bisMs, a))).then((antworten) => {
      if (nummer !== lauf.current) return;
      const liste: TerminDto[] = [];
      const fehler: Record<string, string> = {};
      antworten.forEach((r, i) => {
        if (r.status === 'fulfilled') liste.push(...(Array.isArray(r.value) ? r.value : []));
        else fehler[adressen[i]] = fehlerText(r.reason);
      });
      setTermine(liste);
      setQuellenFehler(fehler);
    });
  }, [vonMs, bisMs, aktivSchluessel, auffrischen, abgleichStand, kontenDa]);

  // Each master once: its rule, or null when it is gone or the call failed.
  useEffect(() => {
    for (const t of termine ?? []) {
      const master = t.serienMaster;
      if (!master || regelnGefragt.current.has(master)) continue;
      regelnGefragt.current.add(master);
      api.terminHolen(master, t.konto).then(
        (m: TerminDto | null) => setRegeln((r) => ({ ...r, [master]: m?.wiederholung ?? null })),
        () => setRegeln((r) => ({ ...r, [master]: null })),
      );
    }
  }, [termine]);

  /** Sets a calendar's colour at once; on failure the map returns and the calendar shows why. */
  const farbeSetzen = (adresse: string, farbe: string | null) => {
    const vorher = farben;
    const neu = { ...farben };
    if (farbe === null) delete neu[adresse];
    else neu[adresse] = farbe;
    eigenes.merken(adresse);
    setFarben(neu);
    api.kalenderFarbeSetzen(adresse, farbe).catch((grund: unknown) => {
      setFarben(vorher);
      setQuellenFehler((f) => ({ ...f, [adresse]: `Die Farbe liess sich nicht merken: ${fehlerText(grund)}` }));
    });
  };

  return { konten, kontenFehler, quellen, sichtbar, aktive, farben, farbeSetzen, termine, quellenFehler, bestand, regeln };
}
