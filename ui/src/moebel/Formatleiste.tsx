// The formatting toolbar of an editable area, with the format painter.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { Icon } from '../komponenten/Icon';

export const SCHRIFTEN = ['Arial', 'Calibri', 'Segoe UI', 'Verdana', 'Georgia', 'Times New Roman', 'Courier New'];
// The editing sizes 1 to 7.
export const GROESSEN = [10, 13, 16, 18, 24, 32, 48];

export function naechsteGroesse(px: number): number {
  let beste = 0;
  GROESSEN.forEach((g, i) => {
    if (Math.abs(g - px) < Math.abs(GROESSEN[beste] - px)) beste = i;
  });
  return beste + 1;
}

export function ersteSchrift(familie: string): string {
  return (familie.split(',')[0] ?? '').trim().replace(/^["']|["']$/g, '');
}

interface Format {
  schrift: string;
  groesse: number;
  fett: boolean;
  kursiv: boolean;
  farbe: string;
  unter: boolean;
  durch: boolean;
}

function formatLesen(bereich: HTMLElement, knoten: Node): Format {
  const el = (knoten.nodeType === Node.ELEMENT_NODE ? knoten : knoten.parentElement) as HTMLElement;
  const s = getComputedStyle(el);
  let unter = false;
  let durch = false;
  for (let e: HTMLElement | null = el; e && bereich.contains(e); e = e.parentElement) {
    const d = getComputedStyle(e).textDecorationLine;
    if (d.includes('underline')) unter = true;
    if (d.includes('line-through')) durch = true;
  }
  return {
    schrift: ersteSchrift(s.fontFamily), groesse: parseFloat(s.fontSize) || 16,
    fett: Number(s.fontWeight) >= 600 || s.fontWeight === 'bold', kursiv: s.fontStyle === 'italic', farbe: s.color, unter, durch,
  };
}

export function Formatleiste({ bereich, kompakt = false }: { bereich: RefObject<HTMLElement | null>; kompakt?: boolean }) {
  const auswahl = useRef<Range | null>(null);
  const [schrift, setSchrift] = useState('');
  const [groesse, setGroesse] = useState('');
  const [gehalten, setGehalten] = useState<Format | null>(null);
  const [meldung, setMeldung] = useState('');

  useEffect(() => {
    const merken = () => {
      const b = bereich.current;
      const sel = document.getSelection();
      if (!b || !sel || sel.rangeCount === 0 || !b.contains(sel.anchorNode)) return;
      auswahl.current = sel.getRangeAt(0).cloneRange();
      const f = formatLesen(b, sel.anchorNode!);
      setSchrift(f.schrift);
      setGroesse(String(naechsteGroesse(f.groesse)));
    };
    document.addEventListener('selectionchange', merken);
    // Before the caret first enters the text, the box shows the text's own size.
    if (bereich.current) setGroesse((g) => g || String(naechsteGroesse(formatLesen(bereich.current!, bereich.current!).groesse)));
    return () => document.removeEventListener('selectionchange', merken);
  }, [bereich]);

  const wiederherstellen = () => {
    const b = bereich.current;
    if (!b || !auswahl.current) return false;
    b.focus();
    const sel = document.getSelection();
    sel?.removeAllRanges();
    sel?.addRange(auswahl.current);
    return true;
  };
  const melden = () => {
    const sel = document.getSelection();
    if (sel && sel.rangeCount) auswahl.current = sel.getRangeAt(0).cloneRange();
    bereich.current?.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const befehl = (name: string, wert?: string) => {
    if (!wiederherstellen()) return;
    document.execCommand(name, false, wert);
    melden();
  };

  const pinsel = () => {
    const b = bereich.current;
    if (!b || !auswahl.current) return setMeldung('Bitte zuerst Text im Editor markieren.');
    if (!gehalten) {
      setGehalten(formatLesen(b, auswahl.current.startContainer));
      return setMeldung('Format aufgenommen. Zieltext markieren und „Format übertragen“ wählen.');
    }
    if (auswahl.current.collapsed) return setMeldung('Bitte den Zieltext markieren und dann „Format übertragen“ wählen.');
    wiederherstellen();
    document.execCommand('fontName', false, gehalten.schrift);
    document.execCommand('fontSize', false, String(naechsteGroesse(gehalten.groesse)));
    document.execCommand('foreColor', false, gehalten.farbe);
    const angleichen = (cmd: string, soll: boolean) => {
      // Mixed selections report false first; toggle until the state matches.
      for (let i = 0; i < 2 && document.queryCommandState(cmd) !== soll; i++) document.execCommand(cmd);
    };
    angleichen('bold', gehalten.fett);
    angleichen('italic', gehalten.kursiv);
    angleichen('underline', gehalten.unter);
    angleichen('strikeThrough', gehalten.durch);
    melden();
    setGehalten(null);
    setMeldung('Format übertragen.');
  };

  const knopf = (titel: string, icon: string, aktion: () => void) => (
    <button className="knopf" aria-label={titel} data-tip={titel} onMouseDown={(e) => e.preventDefault()} onClick={aktion}><Icon name={icon} /></button>
  );
  return (
    <div role="toolbar" aria-label="Formatierung" style={{ display: 'flex', gap: 2, alignItems: 'center', flexWrap: 'wrap' }}>
      {!kompakt && (
        <select aria-label="Schriftart" value={SCHRIFTEN.includes(schrift) ? schrift : ''} onChange={(e) => befehl('fontName', e.target.value)}>
          <option value="" disabled>Schriftart</option>
          {SCHRIFTEN.map((s) => <option key={s}>{s}</option>)}
        </select>
      )}
      <select aria-label="Schriftgröße" data-tip="Schriftgröße in Pixeln" value={groesse} onChange={(e) => befehl('fontSize', e.target.value)}>
        <option value="" disabled>px</option>
        {GROESSEN.map((g, i) => <option key={g} value={i + 1}>{g}</option>)}
      </select>
      {knopf('Fett (Strg B)', 'text-b', () => befehl('bold'))}
      {knopf('Kursiv (Strg I)', 'text-italic', () => befehl('italic'))}
      {knopf('Unterstrichen (Strg U)', 'text-underline', () => befehl('underline'))}
      {knopf('Durchgestrichen', 'text-strikethrough', () => befehl('strikeThrough'))}
      {knopf('Aufzählung', 'list-bullets', () => befehl('insertUnorderedList'))}
      {knopf('Nummerierte Liste', 'list-numbers', () => befehl('insertOrderedList'))}
      {knopf('Zitatblock', 'quotes', () => befehl('formatBlock', 'blockquote'))}
      {knopf('Formatierung entfernen', 'text-t-slash', () => befehl('removeFormat'))}
      <button className="knopf" aria-pressed={!!gehalten} aria-label={gehalten ? 'Format übertragen' : 'Format aufnehmen'} data-tip={gehalten ? 'Format übertragen' : 'Format aufnehmen'}
        onMouseDown={(e) => e.preventDefault()} onClick={pinsel}><Icon name="paint-brush" /></button>
      {meldung && <span className="klein" role="status">{meldung}</span>}
      {gehalten && <button className="knopf" onClick={() => { setGehalten(null); setMeldung(''); }}>Abbrechen</button>}
    </div>
  );
}
