// Pieces the settings pages share: the toggle row, a titled block, a select
// over a long list, an editable HTML box, the empty state of a page that
// comes later.
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from 'react';
import { htmlBereinigen } from '../komponenten/html';
import { useGeladen } from '../komponenten/ladestand';
import { Icon } from '../komponenten/Icon';
import { Schalter } from '../komponenten/Widgets';

/**
 * A switch backed by two commands: loads on showing (on when loading
 * fails), closed until that answer is in, flips at once and back when
 * saving fails.
 */
export function Schaltzeile({ icon, iconAus, titel, text, laden, speichern, onWechsel, children }: {
  icon: string;
  iconAus?: string;
  titel: string;
  text: ReactNode;
  laden: () => Promise<unknown>;
  speichern: (an: boolean) => Promise<unknown>;
  onWechsel?: (an: boolean) => void;
  children?: ReactNode;
}) {
  const [an, setAn] = useState(true);
  // Loaded once when the row is shown; a flip before the answer would be
  // saved over the stored value and then shown wrongly.
  const geladen = useGeladen(() => laden().then(
    (w) => {
      setAn(w !== false);
      onWechsel?.(w !== false);
    },
    () => onWechsel?.(true),
  ), []);
  const wechseln = (neu: boolean) => {
    setAn(neu);
    onWechsel?.(neu);
    speichern(neu).catch(() => {
      setAn(!neu);
      onWechsel?.(!neu);
    });
  };
  return (
    <div className="es-zeile">
      <Icon name={an || !iconAus ? icon : iconAus} groesse={18} />
      <div className="es-zeile-text">
        <Schalter label={<b>{titel}</b>} an={an} gesperrt={!geladen} onWechsel={wechseln} />
        <div className="klein farbe-quiet">{text}</div>
        {children}
      </div>
    </div>
  );
}

export function Block({ titel, children, label }: { titel: ReactNode; children: ReactNode; label?: string }) {
  return (
    <section className="es-block" aria-label={label ?? (typeof titel === 'string' ? titel : undefined)}>
      <h2>{titel}</h2>
      {children}
    </section>
  );
}

export interface Auswahlpunkt {
  wert: number;
  text: string;
}

/**
 * A select over a list that may hold thousands (every conversation, every
 * topic): the browser styles and measures each option of a select even
 * while it is closed, so until the select is first focused or pressed it
 * holds only the chosen option. Focus and press come before the list opens
 * or a key moves the choice.
 */
export function LangeAuswahl({ punkte, wert, onWahl, disabled }: {
  punkte: Auswahlpunkt[]; wert: number; onWahl: (wert: number) => void; disabled?: boolean;
}) {
  const [voll, setVoll] = useState(false);
  const gezeigt = voll ? punkte : punkte.filter((p) => p.wert === wert).slice(0, 1);
  const aufklappen = () => setVoll(true);
  return (
    <select className="feld" value={wert} disabled={disabled} onFocus={aufklappen} onPointerDown={aufklappen} onMouseDown={aufklappen}
      onChange={(e) => onWahl(Number(e.target.value))}>
      {gezeigt.map((p) => <option key={p.wert} value={p.wert}>{p.text}</option>)}
    </select>
  );
}

export function Leer() {
  return <div className="leerzustand">Hier ist noch nichts zu sehen.</div>;
}

/**
 * An editable box for HTML: typing reports the box's HTML as it is; a value
 * that changes from outside is shown sanitised (only the document's body).
 */
export function HtmlFeld({ feld, wert, setzen, label, gesperrt = false, stil, onLeer, onBlur }: {
  feld: RefObject<HTMLDivElement | null>;
  wert: string;
  setzen: (html: string) => void;
  label: string;
  gesperrt?: boolean;
  stil?: CSSProperties;
  onLeer?: (leer: boolean) => void;
  onBlur?: () => void;
}) {
  const eigen = useRef<string | null>(null);
  const leerMelden = () => {
    const f = feld.current;
    onLeer?.(!f || ((f.textContent ?? '').trim() === '' && !f.querySelector('img')));
  };
  useLayoutEffect(() => {
    if (!feld.current || wert === eigen.current) return;
    feld.current.innerHTML = htmlBereinigen(new DOMParser().parseFromString(wert, 'text/html').body.innerHTML);
    eigen.current = null;
    leerMelden();
  }, [wert]);
  const tippen = () => {
    const html = feld.current?.innerHTML ?? '';
    eigen.current = html;
    setzen(html);
    leerMelden();
  };
  return (
    <div ref={feld} role="textbox" aria-multiline="true" aria-label={label} contentEditable={!gesperrt} suppressContentEditableWarning
      style={stil} onInput={tippen} onBlur={() => {
        tippen();
        onBlur?.();
      }} />
  );
}
