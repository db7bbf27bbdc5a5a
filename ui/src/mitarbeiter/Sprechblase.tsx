// A new notice from Kel beside the launcher: a preview without links that
// opens the chat, and a way to dismiss it.

import { Icon } from '../komponenten/Icon';
import { Richtext } from './Richtext';

export function Sprechblase({ text, onOeffnen, onAusblenden }: { text: string; onOeffnen: () => void; onAusblenden: () => void }) {
  return (
    <div className="ma-sprechblase" role="status">
      <button type="button" className="ma-sprechblase-flaeche" aria-label="Meldung im Chat öffnen" onClick={onOeffnen}>
        <Richtext text={text} links={false} />
        <small>Im Chat öffnen</small>
      </button>
      <button type="button" className="knopf" aria-label="Meldung ausblenden" onClick={onAusblenden}><Icon name="x" /></button>
    </div>
  );
}
