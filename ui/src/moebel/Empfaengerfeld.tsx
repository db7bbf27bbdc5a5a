// The recipient field: finished entries as chips, the unfinished one as the
// input with suggestions from the shared address list.
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { Icon } from '../komponenten/Icon';
import { adressen, adressenAbonnieren, adressenVorladen } from './adressen';
import { empfaengerTeile, vorschlaege, vorschlagWaehlen } from './empfaenger';

export function Empfaengerfeld({ wert, onWert, placeholder, label, tasteVorher }: {
  wert: string;
  onWert: (text: string) => void;
  placeholder?: string;
  label: string;
  /** A caller may take keys first; true means taken. */
  tasteVorher?: (e: KeyboardEvent<HTMLInputElement>) => boolean;
}) {
  const liste = useSyncExternalStore(adressenAbonnieren, adressen, adressen);
  const [offen, setOffen] = useState(false);
  const [markiert, setMarkiert] = useState(-1);
  const uhr = useRef<number | undefined>(undefined);
  const { fertig, offen: roh } = empfaengerTeile(wert);
  // After ", " the unfinished entry starts with the blank of the separator.
  const eingabe = roh.trimStart();
  const treffer = offen ? vorschlaege(wert, liste) : [];
  const hervor = markiert >= 0 && markiert < treffer.length ? markiert : 0;
  useEffect(() => () => window.clearTimeout(uhr.current), []);
  useEffect(() => setMarkiert(-1), [eingabe]);

  const waehlen = (email: string) => {
    onWert(vorschlagWaehlen(wert, email));
    setMarkiert(-1);
  };
  const namen = (email: string) => liste.find((a) => a.email.toLowerCase() === email.toLowerCase())?.name || email;
  const entfernen = (i: number) => {
    const rest = fertig.filter((_, j) => j !== i);
    onWert(rest.length ? `${rest.join(', ')}, ${eingabe}` : eingabe);
  };
  const taste = (e: KeyboardEvent<HTMLInputElement>) => {
    if (tasteVorher?.(e)) return;
    if (e.key === 'Backspace' && eingabe === '' && fertig.length) {
      e.preventDefault();
      entfernen(fertig.length - 1);
    } else if (e.key === 'Escape' && offen && treffer.length) {
      e.preventDefault();
      e.stopPropagation();
      setOffen(false);
    } else if (e.key === 'ArrowDown' && treffer.length) {
      e.preventDefault();
      setMarkiert((m) => (m + 1) % treffer.length);
    } else if (e.key === 'ArrowUp' && treffer.length) {
      e.preventDefault();
      setMarkiert((m) => (m <= 0 ? treffer.length - 1 : m - 1));
    } else if ((e.key === 'Enter' || e.key === 'Tab') && !e.shiftKey && !e.nativeEvent.isComposing && treffer.length) {
      // The highlighted suggestion, the first while none is chosen.
      e.preventDefault();
      waehlen(treffer[hervor].email);
    }
  };
  return (
    <div style={{ position: 'relative', display: 'flex', flexWrap: 'wrap', gap: 4, alignItems: 'center' }}>
      {fertig.map((f, i) => (
        <span key={`${f}-${i}`} className="pille">
          {namen(f)}
          <button className="knopf" style={{ height: 18, minWidth: 18, padding: 0 }} aria-label={`${f} entfernen`} onClick={() => entfernen(i)}><Icon name="x" /></button>
        </span>
      ))}
      <input
        className="feld" style={{ flex: 1, minWidth: 140, border: 0 }} aria-label={label}
        placeholder={fertig.length ? undefined : placeholder} value={eingabe}
        onChange={(e) => { onWert([...fertig, ''].join(', ').replace(/^, $/, '') + e.target.value); setOffen(true); }}
        onFocus={() => { void adressenVorladen(); setOffen(true); }}
        onBlur={() => { uhr.current = window.setTimeout(() => setOffen(false), 150); }}
        onKeyDown={taste}
      />
      {treffer.length > 0 && (
        <ul role="listbox" className="popover" style={{ top: '100%', left: 0, listStyle: 'none', margin: 0, padding: 4 }}>
          {treffer.map((a, i) => (
            <li key={a.email} role="option" aria-selected={i === hervor} style={{ padding: '4px 8px', borderRadius: 6, background: i === hervor ? 'var(--sel)' : undefined, cursor: 'pointer' }}
              onMouseDown={(e) => { e.preventDefault(); waehlen(a.email); }}>
              {a.name ? `${a.name} <${a.email}>` : a.email}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
