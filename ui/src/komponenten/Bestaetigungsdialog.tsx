// The confirmation dialog: modal above everything, focus on cancel, Escape
// and the backdrop cancel unless work runs, Tab stays inside.
import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Icon } from './Icon';

export interface BestaetigungsdialogProps {
  titel: ReactNode;
  text?: ReactNode;
  hinweis?: ReactNode;
  bestaetigen?: string;
  abbrechen?: string;
  gefahr?: boolean;
  laeuft?: boolean;
  dismissWhileBusy?: boolean;
  confirmDisabled?: boolean;
  icon?: string;
  breite?: number;
  /** Only the cancel button (a notice to close). */
  einKnopf?: boolean;
  /** Cancelling is the advised answer: the cancel button is the primary one. */
  abbrechenEmpfohlen?: boolean;
  children?: ReactNode;
  onBestaetigen: () => void;
  onAbbruch: () => void;
}

const FOKUSSIERBAR = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

export function Bestaetigungsdialog({
  titel, text, hinweis, bestaetigen = 'Löschen', abbrechen = 'Abbrechen', gefahr = true, laeuft = false,
  dismissWhileBusy = false, confirmDisabled = false, icon = 'trash', breite = 480, einKnopf = false, abbrechenEmpfohlen = false, children, onBestaetigen, onAbbruch,
}: BestaetigungsdialogProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const abbrechenKnopf = useRef<HTMLButtonElement>(null);
  const schliessbar = !laeuft || dismissWhileBusy;
  const abbruch = useRef(onAbbruch);
  abbruch.current = onAbbruch;
  const darf = useRef(schliessbar);
  darf.current = schliessbar;

  useEffect(() => {
    abbrechenKnopf.current?.focus();
    // Escape is caught before any other handler of the page.
    const taste = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.stopImmediatePropagation();
        e.preventDefault();
        if (darf.current) abbruch.current();
      } else if (e.key === 'Tab' && dialog.current) {
        const ziele = [...dialog.current.querySelectorAll<HTMLElement>(FOKUSSIERBAR)].filter(
          (el) => !(el as HTMLButtonElement).disabled && el.offsetParent !== null,
        );
        if (!ziele.length) return;
        const i = ziele.indexOf(document.activeElement as HTMLElement);
        const naechstes = e.shiftKey ? (i <= 0 ? ziele.length - 1 : i - 1) : i === ziele.length - 1 ? 0 : i + 1;
        e.preventDefault();
        ziele[naechstes].focus();
      }
    };
    window.addEventListener('keydown', taste, true);
    return () => window.removeEventListener('keydown', taste, true);
  }, []);

  return createPortal(
    <div className="schicht" onMouseDown={(e) => e.target === e.currentTarget && schliessbar && onAbbruch()}>
      <div ref={dialog} className="dialog" role="alertdialog" aria-modal="true" aria-label={typeof titel === 'string' ? titel : undefined} style={{ width: `min(${breite}px, 94vw)` }}>
        <h2 style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
          <Icon name={icon} farbe={gefahr ? 'var(--bad)' : 'var(--ac)'} />
          {titel}
        </h2>
        {text && <div>{text}</div>}
        {children}
        {hinweis && <div className="klein">{hinweis}</div>}
        <div className="fuss">
          <button ref={abbrechenKnopf} className={abbrechenEmpfohlen ? 'knopf primaer' : 'knopf'} disabled={laeuft && !dismissWhileBusy} onClick={onAbbruch}>
            {abbrechen}
          </button>
          {!einKnopf && (
            <button className={gefahr ? 'knopf gefahr' : abbrechenEmpfohlen ? 'knopf' : 'knopf primaer'} disabled={laeuft || confirmDisabled} onClick={onBestaetigen}>
              {laeuft ? 'Läuft …' : bestaetigen}
            </button>
          )}
        </div>
      </div>
    </div>,
    document.body,
  );
}
