// The rewrite chips of the writing help and the length choice beside
// "Ausformulieren"; the compose editor and the editor window share them.

export type Laenge = 'kurz' | 'mittel' | 'lang';

/** The request of `schreibhilfe`. */
export type Hilfe =
  | { art: 'kuerzen' }
  | { art: 'ausformulieren'; laenge: Laenge }
  | { art: 'rechtschreibung' }
  | { art: 'ton'; ton: 'freundlicher' | 'sachlicher' }
  | { art: 'betreff' };

/** The answer of `schreibhilfe`: the new text, a subject line, or an answer refused for a number. */
export type Hilfeantwort = { kind?: string; text?: string; betreff?: string; fehler?: string };

/** The error text of an answer the core refused for a number it invented or dropped, else null. */
export function verworfenerFehler(a: Hilfeantwort | null | undefined): string | null {
  return a?.kind === 'verworfen' ? String(a.fehler ?? '') : null;
}

export const UMSCHREIBCHIPS: { name: string; tip: string; hilfe: (laenge: Laenge) => Hilfe }[] = [
  { name: 'Kürzen', tip: 'Dieselbe Aussage mit weniger Worten. Keine Zahl darf dabei verschwinden.', hilfe: () => ({ art: 'kuerzen' }) },
  { name: 'Ausformulieren', tip: 'Aus Stichpunkten ganze Sätze — wie ausführlich, steht daneben.', hilfe: (laenge) => ({ art: 'ausformulieren', laenge }) },
  { name: 'Rechtschreibung', tip: 'Rechtschreibung, Zeichensetzung, Grammatik — sonst nichts.', hilfe: () => ({ art: 'rechtschreibung' }) },
  { name: 'Freundlicher', tip: 'Derselbe Inhalt, wärmerer Klang.', hilfe: () => ({ art: 'ton', ton: 'freundlicher' }) },
  { name: 'Sachlicher', tip: 'Derselbe Inhalt, nüchterner Klang.', hilfe: () => ({ art: 'ton', ton: 'sachlicher' }) },
];

const LAENGEN: [Laenge, string][] = [['kurz', 'ein Satz'], ['mittel', 'ein bis zwei Sätze'], ['lang', 'zwei bis drei Sätze']];

export function Laengenwahl({ wert, onWahl, gesperrt }: { wert: Laenge; onWahl: (l: Laenge) => void; gesperrt?: boolean }) {
  return (
    <select className="feld klein" title="Wie viel aus einem Stichpunkt werden soll" aria-label="Wie viel aus einem Stichpunkt werden soll"
      value={wert} disabled={gesperrt} onChange={(e) => onWahl(e.target.value as Laenge)}>
      {LAENGEN.map(([l, text]) => <option key={l} value={l}>{l} · {text}</option>)}
    </select>
  );
}

/** One chip per rewrite; `laeuft` names the chip whose request runs. */
export function Umschreibchips({ laeuft, onChip, laenge, onLaenge }: {
  laeuft: string | null;
  onChip: (name: string, hilfe: Hilfe) => void;
  laenge: Laenge;
  /** Without it the length stays as given and no choice is shown. */
  onLaenge?: (l: Laenge) => void;
}) {
  return (
    <>
      {UMSCHREIBCHIPS.map((c) => {
        const meiner = laeuft === c.name;
        return (
          <span key={c.name} className="kp-umschreibchip">
            <button className="knopf klein" data-tip={c.tip} title={c.tip} aria-busy={meiner || undefined}
              style={{ borderRadius: 99, opacity: laeuft && !meiner ? 0.5 : undefined }}
              onClick={() => !laeuft && onChip(c.name, c.hilfe(laenge))}>
              {meiner && <span className="kp-kreis" aria-hidden="true" />} {c.name}
            </button>
            {c.name === 'Ausformulieren' && onLaenge && <Laengenwahl wert={laenge} onWahl={onLaenge} gesperrt={!!laeuft} />}
          </span>
        );
      })}
    </>
  );
}
