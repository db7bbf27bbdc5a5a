// The busy overlay: a view announces a long blocking step and gets back a
// release; after 350 ms, and only while that announcement is still the
// current one, a modal overlay shows the text.
import { useEffect, useState } from 'react';
import { Icon } from './Icon';

let aktuell = 0;
let text = '';
const hoerer = new Set<() => void>();

export function beschaeftigt(beschreibung: string): () => void {
  const nummer = ++aktuell;
  window.setTimeout(() => {
    if (nummer !== aktuell) return;
    text = beschreibung;
    hoerer.forEach((h) => h());
  }, 350);
  return () => {
    if (nummer !== aktuell) return;
    aktuell += 1;
    text = '';
    hoerer.forEach((h) => h());
  };
}

export function Busy() {
  const [, neu] = useState(0);
  useEffect(() => {
    const h = () => neu((n) => n + 1);
    hoerer.add(h);
    return () => void hoerer.delete(h);
  }, []);
  if (!text) return null;
  return (
    <div className="schicht" role="alertdialog" aria-busy="true" onKeyDownCapture={(e) => e.preventDefault()} onClickCapture={(e) => e.stopPropagation()}>
      <div className="dialog">
        <Icon name="spinner" />
        <p>{text}</p>
        <p className="klein">Das kann bei einem grossen Postfach eine Weile dauern. Bitte nicht schliessen.</p>
      </div>
    </div>
  );
}
