// The compose editor's writing help: reply suggestions in a chosen tone,
// rewriting the own text or a marked piece, and a subject suggestion. Every
// model call starts with a click and is paid; one runs at a time.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { api, fehlerText } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { Umschreibchips, verworfenerFehler, type Hilfe, type Hilfeantwort, type Laenge } from '../komponenten/Umschreibchips';
import { Chip } from '../komponenten/Widgets';
import { KEINE_SCHREIBMARKE, antwortFehler, auswahlErsetzen, auswahlGilt, eigenenTextErsetzen, eigenerText, hilfeFehler, hilfeText, knotenText, verworfenHinweis } from './schreibhilfe';
import { antworttextHtml } from './verfassen';

export interface SchreibhilfeProps {
  feld: RefObject<HTMLDivElement | null>;
  betreff: string;
  an: string;
  konto: string | null;
  /** The model's subject line. */
  onBetreff: (b: string) => void;
  /** After the body was written with the assistant: `kelAuthored` and the count. */
  onGeschrieben: () => void;
  onFehler: (text: string) => void;
}

/** The rewrite runner the bar and the subject button share. */
export function useSchreibhilfe(p: SchreibhilfeProps) {
  const [laeuft, setLaeuft] = useState<string | null>(null);
  const [markiert, setMarkiert] = useState(false);
  const gemerkt = useRef<Range | null>(null);
  const lebt = useRef(true);
  useEffect(() => () => void (lebt.current = false), []);

  // The selection is remembered while it is valid, so that a click on a chip keeps it.
  useEffect(() => {
    const pruefen = () => {
      const f = p.feld.current;
      const s = document.getSelection();
      if (!f || !s) return;
      const r = s.rangeCount > 0 ? s.getRangeAt(0) : null;
      const gilt = auswahlGilt(f, r);
      gemerkt.current = gilt ? r!.cloneRange() : null;
      setMarkiert(gilt);
    };
    document.addEventListener('selectionchange', pruefen);
    return () => document.removeEventListener('selectionchange', pruefen);
  }, [p.feld]);

  const ausfuehren = async (name: string, hilfe: Hilfe) => {
    const f = p.feld.current;
    if (laeuft || !f) return;
    const bereich = gemerkt.current && auswahlGilt(f, gemerkt.current) ? gemerkt.current : null;
    const text = hilfe.art === 'betreff' ? eigenerText(f) : bereich ? hilfeText(knotenText(bereich.cloneContents())) : eigenerText(f);
    setLaeuft(name);
    p.onFehler('');
    let a: Hilfeantwort;
    try {
      a = await api.schreibhilfe(hilfe, text, p.betreff, p.an, p.konto);
    } catch (g) {
      if (lebt.current) {
        setLaeuft(null);
        p.onFehler(hilfeFehler(name, fehlerText(g)));
      }
      return;
    }
    if (!lebt.current) return;
    setLaeuft(null);
    const verworfen = verworfenerFehler(a);
    if (verworfen !== null) return p.onFehler(verworfenHinweis(verworfen));
    const falsch = antwortFehler(name, hilfe, a?.kind);
    if (falsch) return p.onFehler(falsch);
    if (a.kind === 'betreff') {
      p.onBetreff(String(a.betreff ?? ''));
      return p.onGeschrieben();
    }
    const neu = String(a.text ?? '');
    const feld = p.feld.current;
    if (!feld || !feld.isConnected) return p.onFehler(KEINE_SCHREIBMARKE(name));
    if (bereich) {
      if (!feld.contains(bereich.commonAncestorContainer)) return p.onFehler(KEINE_SCHREIBMARKE(name));
      auswahlErsetzen(bereich, neu);
      gemerkt.current = null;
      setMarkiert(false);
    } else {
      eigenenTextErsetzen(feld, antworttextHtml(neu));
    }
    p.onGeschrieben();
  };
  return { laeuft, markiert, ausfuehren };
}

/** The rewrite bar; without a model its note instead of the chips. */
export function Umschreibleiste({ hilfe, modell }: { hilfe: ReturnType<typeof useSchreibhilfe>; modell: boolean | null }) {
  const [laenge, setLaenge] = useState<Laenge>('mittel');
  return (
    // A press on the bar must not take the selection from the body.
    <div className="verfassen-leiste kp-umschreiben" role="group" aria-label="Umschreiben"
      onMouseDown={(e) => (e.target as HTMLElement).tagName !== 'SELECT' && e.preventDefault()}>
      <span className="klein">{hilfe.markiert ? 'Am markierten Stück' : 'Am eigenen Text'}</span>
      {modell === false
        ? <span className="klein farbe-quiet">Kürzen, Ausformulieren, Rechtschreibung und Ton rechnen erst, wenn in den Einstellungen unter „Assistent“ ein Endpunkt und ein Modell stehen.</span>
        : modell && <Umschreibchips laeuft={hilfe.laeuft} laenge={laenge} onLaenge={setLaenge} onChip={(n, h) => void hilfe.ausfuehren(n, h)} />}
    </div>
  );
}

export function Betreffknopf({ hilfe }: { hilfe: ReturnType<typeof useSchreibhilfe> }) {
  const name = 'Betreff vorschlagen';
  return (
    <button className="knopf klein" aria-label={name} aria-busy={hilfe.laeuft === name || undefined}
      data-tip="Betreffzeile aus dem geschriebenen Text — fragt das Modell und kostet Token."
      title="Betreffzeile aus dem geschriebenen Text — fragt das Modell und kostet Token."
      disabled={!!hilfe.laeuft} onClick={() => void hilfe.ausfuehren(name, { art: 'betreff' })}>
      {hilfe.laeuft === name ? <span className="kp-kreis" aria-hidden="true" /> : <Icon name="sparkle" />}
    </button>
  );
}

const TOENE = ['Sachlich', 'Freundlich', 'Knapp', 'Förmlich'];

/** Reply suggestions for the reference mail; a click puts one at the caret. */
export function Antwortvorschlaege({ mailId, konto, onEinsetzen, onFehler }: {
  mailId: string; konto: string | null; onEinsetzen: (text: string) => void; onFehler: (text: string) => void;
}) {
  const [ton, setTon] = useState('Sachlich');
  const [laeuft, setLaeuft] = useState(false);
  const [vorschlaege, setVorschlaege] = useState<{ title: string; preview: string }[] | null>(null);
  const lebt = useRef(true);
  useEffect(() => () => void (lebt.current = false), []);
  const schreiben = async () => {
    if (laeuft) return;
    setLaeuft(true);
    onFehler('');
    try {
      const a = await api.assistTask(mailId, { art: 'drafts', tone: ton }, konto);
      if (!lebt.current) return;
      if (a?.kind !== 'drafts') onFehler(`„Entwurf schreiben“ hat „${String(a?.kind ?? '')}“ zurückgegeben statt Entwürfe. Der Auftrag kam nicht durch.`);
      else setVorschlaege(Array.isArray(a.drafts) ? a.drafts : []);
    } catch (g) {
      if (lebt.current) onFehler(`Entwurf schreiben: ${fehlerText(g)}`);
    } finally {
      if (lebt.current) setLaeuft(false);
    }
  };
  return (
    <div className="verfassen-leiste kp-vorschlaege" onMouseDown={(e) => (e.target as HTMLElement).closest('button') && e.preventDefault()}>
      <div className="kp-ziele" role="group" aria-label="Ton">
        {TOENE.map((t) => <Chip key={t} an={t === ton} onClick={() => setTon(t)}>{t}</Chip>)}
        <button className="knopf klein" disabled={laeuft} data-tip="Fragt das Modell — das kostet Token und geschieht nur auf Klick."
          title="Fragt das Modell — das kostet Token und geschieht nur auf Klick." onClick={() => void schreiben()}>
          {laeuft ? 'Der Assistent überlegt …' : 'Entwurf schreiben'}
        </button>
      </div>
      {vorschlaege && (
        <div className="kp-vorschlagkarten">
          <div className="klein farbe-quiet">
            Zwei bis drei Haltungen mit je ein bis zwei Sätzen — ein Klick setzt den Text an die Schreibmarke. Einen ausformulierten Brief schreibt der Assistent im Register „Antwort“ neben der Nachricht.
            <button className="knopf klein" aria-label="Vorschläge wegräumen" data-tip="Vorschläge wegräumen" onClick={() => setVorschlaege(null)}><Icon name="x" /></button>
          </div>
          {vorschlaege.map((v, i) => (
            <button key={i} className="knopf kp-vorschlag" onClick={() => onEinsetzen(v.preview)}>
              <b>{v.title}</b> <span className="klein">{v.preview}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
