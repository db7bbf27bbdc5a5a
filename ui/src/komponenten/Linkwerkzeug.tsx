// The link tool of an editable area: a button that opens an address field;
// Enter turns the selection into a link to the checked target.
import { useState, type RefObject } from 'react';
import { Icon } from './Icon';
import { linkZiel } from './linkregeln';

export const KEIN_LINK = 'Diese Adresse ist kein gültiger Web-Link und wird nicht geöffnet.';

export function Linkwerkzeug({ bereich, onFehler }: { bereich: RefObject<HTMLElement | null>; onFehler: (text: string) => void }) {
  const [offen, setOffen] = useState(false);
  const [text, setText] = useState('');
  const einfuegen = () => {
    const ziel = linkZiel(text);
    setOffen(false);
    setText('');
    if (!ziel) {
      onFehler(KEIN_LINK);
      return;
    }
    bereich.current?.focus();
    document.execCommand('createLink', false, ziel);
    bereich.current?.dispatchEvent(new Event('input', { bubbles: true }));
  };
  return (
    <>
      <button className="knopf" data-tip="Link einfügen" aria-label="Link einfügen" onClick={() => setOffen((o) => !o)}>
        <Icon name="link" />
      </button>
      {offen && (
        <input className="feld" autoFocus aria-label="Link-Adresse" placeholder="https://…" value={text} onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') einfuegen();
            else if (e.key === 'Escape') {
              e.preventDefault();
              setOffen(false);
            }
          }} />
      )}
    </>
  );
}
