// Reply drafting about the open mail: the assistant says what the mail asks
// for, the user picks a stance or says what to answer, and the assistant
// writes the reply. A reply taken over is noted in the core, so reopening the
// mail shows it without asking the model again.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { api, fehlerRoh, fehlerText } from '../api/client';
import { TechnischeDetails } from '../komponenten/TechnischeDetails';
import { Icon } from '../komponenten/Icon';

export interface Vermerk {
  wannMs: number;
  betreff: string;
  text: string;
}

export type Eintrag =
  | { wer: 'ich'; text: string }
  | { wer: 'ki'; text: string }
  | { wer: 'optionen'; optionen: typeof HALTUNGEN }
  | { wer: 'entwurf'; betreff: string; text: string };

export const HALTUNGEN = [
  { kind: 'erledigt', title: 'Bereits erledigt', effekt: 'Bestätigen, dass das Anliegen schon erledigt ist.', icon: 'check-circle' },
  { kind: 'zusage', title: 'Werde ich umsetzen', effekt: 'Zusagen, dass ich mich um die Umsetzung kümmern werde.', icon: 'check-circle' },
  { kind: 'weiterleiten', title: 'Werde ich weiter geben', effekt: 'Ankündigen, dass ich das Anliegen weitergeben werde.', icon: 'arrow-bend-up-right' },
  { kind: 'rueckfrage', title: 'Ich brauche mehr Informationen', effekt: 'Gezielt nach den noch fehlenden Angaben fragen.', icon: 'question' },
  { kind: 'absage', title: 'Kann ich leider nicht machen', effekt: 'Höflich mitteilen, dass ich die Anfrage nicht umsetzen kann.', icon: 'x-circle' },
] as const;

const zwei = (n: number) => String(n).padStart(2, '0');

/** "Daraus hast du am 07.05.2026 um 09:05 einen Entwurf gemacht." in local time. */
export function vermerkText(wannMs: number): string {
  const d = new Date(wannMs);
  return `Daraus hast du am ${zwei(d.getDate())}.${zwei(d.getMonth() + 1)}.${d.getFullYear()} um ${zwei(d.getHours())}:${zwei(d.getMinutes())} einen Entwurf gemacht.`;
}

function alsVermerk(v: unknown): Vermerk | null {
  if (!v || typeof v !== 'object') return null;
  const r = v as Record<string, unknown>;
  return { wannMs: Number(r.wannMs ?? 0), betreff: String(r.betreff ?? ''), text: String(r.text ?? '') };
}

export interface AntwortgespraechProps {
  mail: string;
  konto: string | null;
  /** Opens a reply to the mail with this text above the quote. */
  onEntwerfen?: (text: string) => void;
  /** After a note was stored: the mail view reloads its markers. */
  onVermerkt?: () => void;
}

export function Antwortgespraech(p: AntwortgespraechProps) {
  const [eintraege, setEintraege] = useState<Eintrag[]>([]);
  const [eingabe, setEingabe] = useState('');
  const [fehler, setFehler] = useState<string[]>([]);
  const [arbeitet, setArbeitet] = useState(false);
  const [vermerk, setVermerk] = useState<Vermerk | null>(null);
  const [nurVermerk, setNurVermerk] = useState(false);
  const [kopiert, setKopiert] = useState<number | null>(null);
  const laenge = useRef<Promise<string> | null>(null);
  // Each conversation has its number; answers of an earlier one are dropped.
  const runde = useRef(0);
  const lebt = useRef(true);
  const ende = useRef<HTMLDivElement>(null);
  useEffect(() => () => void (lebt.current = false), []);
  const aktuell = (n: number) => lebt.current && n === runde.current;
  const melden = (text: string) => setFehler((f) => [...f, text]);

  const beginnen = async (neu: boolean) => {
    const n = ++runde.current;
    setEintraege([]);
    setEingabe('');
    setFehler([]);
    setKopiert(null);
    setNurVermerk(false);
    setArbeitet(true);
    try {
      let v: Vermerk | null = null;
      try {
        v = alsVermerk(await api.entwurfVermerk(p.mail, p.konto));
      } catch (g) {
        if (!aktuell(n)) return;
        // Without knowing the note the model is not asked on its own.
        if (!neu) {
          melden(fehlerRoh(g));
          setNurVermerk(true);
          return;
        }
      }
      if (!aktuell(n)) return;
      setVermerk(v);
      if (v && !neu) {
        setNurVermerk(true);
        return;
      }
      const a = await api.assistTask(p.mail, { art: 'options' }, p.konto);
      if (!aktuell(n)) return;
      if (a?.kind === 'options') setEintraege([{ wer: 'ki', text: String(a.request ?? '') }, { wer: 'optionen', optionen: HALTUNGEN }]);
    } catch (g) {
      if (aktuell(n)) melden(fehlerRoh(g));
    } finally {
      if (aktuell(n)) setArbeitet(false);
    }
  };
  useEffect(() => {
    // The reply length is read once, when the conversation starts.
    laenge.current = api.kiLaenge().then((l: unknown) => (typeof l === 'string' && l ? l : 'mittel'), () => 'mittel');
    void beginnen(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const fragen = async (wahl: string) => {
    if (arbeitet || wahl.trim() === '') return;
    const n = runde.current;
    setNurVermerk(false);
    setEintraege((e) => [...e, { wer: 'ich', text: wahl }]);
    setArbeitet(true);
    try {
      const length = await laenge.current!;
      const a = await api.assistTask(p.mail, { art: 'reply', choice: wahl, details: '', length }, p.konto);
      if (aktuell(n) && a?.kind === 'reply') {
        setEintraege((e) => [...e, { wer: 'entwurf', betreff: String(a.subject ?? ''), text: String(a.text ?? '') }]);
      }
    } catch (g) {
      if (aktuell(n)) melden(fehlerRoh(g));
    } finally {
      if (aktuell(n)) setArbeitet(false);
    }
  };

  const senden = () => {
    const t = eingabe;
    if (arbeitet || t.trim() === '') return;
    setEingabe('');
    void fragen(t);
  };

  const oeffnen = async (betreff: string, text: string, vermerken: boolean) => {
    p.onEntwerfen?.(text);
    if (!vermerken) return;
    const n = runde.current;
    try {
      await api.entwurfVermerken(p.mail, p.konto, betreff, text);
      const v = alsVermerk(await api.entwurfVermerk(p.mail, p.konto));
      if (!aktuell(n)) return;
      setVermerk(v);
      p.onVermerkt?.();
    } catch (g) {
      if (aktuell(n)) melden(`Der Entwurf steht im Verfassen-Fenster. Der Vermerk dazu liess sich nicht ablegen oder nicht wieder lesen: ${fehlerText(g)}`);
    }
  };

  const kopieren = async (text: string, stelle: number) => {
    try {
      await navigator.clipboard.writeText(text);
      if (lebt.current) setKopiert(stelle);
    } catch (g) {
      if (lebt.current) melden(`Der Text liess sich nicht in die Zwischenablage legen: ${fehlerText(g)}`);
    }
  };

  useLayoutEffect(() => {
    ende.current?.scrollIntoView?.({ block: 'end' });
  }, [eintraege.length, arbeitet]);

  const uebernommen = (text: string) => !!vermerk && vermerk.text.trim() === text.trim();
  return (
    <div className="kp-gespraech">
      {vermerk && (
        <div className="kp-vermerk">
          <p>{vermerkText(vermerk.wannMs)}</p>
          <b>{vermerk.betreff}</b>
          {eintraege.length === 0 && nurVermerk && (
            <>
              <div className="kp-entwurftext">{vermerk.text}</div>
              <div className="knopfgruppe">
                <button className="knopf primaer" onClick={() => void oeffnen(vermerk.betreff, vermerk.text, false)}>Erneut im Verfassen öffnen</button>
                <button className="knopf" onClick={() => void kopieren(vermerk.text, -1)}>{kopiert === -1 ? 'kopiert' : 'Kopieren'}</button>
              </div>
              <p className="klein farbe-quiet">Der Text kommt aus der Ablage — dieses Öffnen kostet nichts. Ein neues Gespräch fragt das Modell erneut.</p>
            </>
          )}
        </div>
      )}
      {nurVermerk && eintraege.length === 0 && (
        <button className="knopf" onClick={() => void beginnen(true)}>Neues Gespräch beginnen</button>
      )}
      {eintraege.map((e, i) => {
        if (e.wer === 'ich') return <div key={i} className="kp-blase kp-blase-ich">{e.text}</div>;
        if (e.wer === 'ki') return <div key={i} className="kp-blase kp-blase-ki">{e.text}</div>;
        if (e.wer === 'optionen') {
          return (
            <div key={i} className="kp-haltungen" role="group" aria-label="Haltungen">
              {e.optionen.map((h) => (
                <button key={h.kind} className="knopf kp-haltung" disabled={arbeitet} onClick={() => void fragen(h.title)}>
                  <Icon name={h.icon} /> <b>{h.title}</b> <span className="klein farbe-quiet">{h.effekt}</span>
                </button>
              ))}
            </div>
          );
        }
        const schon = uebernommen(e.text);
        return (
          <div key={i} className="kp-entwurf">
            <b>{e.betreff}</b>
            <div className="kp-entwurftext">{e.text}</div>
            {schon && <span className="klein farbe-quiet">bereits übernommen</span>}
            <div className="knopfgruppe">
              <button className="knopf primaer" onClick={() => void oeffnen(e.betreff, e.text, !schon)}>
                {schon ? 'Erneut im Verfassen öffnen' : 'Im Verfassen öffnen'}
              </button>
              <button className="knopf" onClick={() => void kopieren(e.text, i)}>{kopiert === i ? 'kopiert' : 'Kopieren'}</button>
            </div>
          </div>
        );
      })}
      {arbeitet && <p role="status">Der Assistent überlegt …</p>}
      {fehler.map((f, i) => <div key={i} className="kp-hinweisbox" role="alert">{fehlerText(f)}<TechnischeDetails grund={f} /></div>)}
      {!(nurVermerk && eintraege.length === 0) && (
        <div className="kp-eingabe">
          <textarea className="feld" rows={2} aria-label="Oder sag selbst, was du antworten willst …" placeholder="Oder sag selbst, was du antworten willst …"
            value={eingabe} onChange={(e) => setEingabe(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey) {
                e.preventDefault();
                senden();
              }
            }} />
          <button className="knopf" aria-label="Senden" disabled={arbeitet || eingabe.trim() === ''} onClick={senden}>
            <Icon name="paper-plane-right" />
          </button>
        </div>
      )}
      <div ref={ende} />
    </div>
  );
}
