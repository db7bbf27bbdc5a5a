// A mail the co-worker works with: compact above the composer, in full in
// messages and approval cards. Opening goes through `kelvo-oeffnen`.

import { Icon } from '../komponenten/Icon';
import type { Mailbezug } from './freigabe';

const EMPFANGEN = new Intl.DateTimeFormat('de-DE', { dateStyle: 'medium', timeStyle: 'short' });

function oeffnen(b: Mailbezug) {
  window.dispatchEvent(new CustomEvent('kelvo-oeffnen', { detail: { art: 'mail', kennung: b.kennung, konto: b.konto } }));
}

export function absenderText(b: Pick<Mailbezug, 'senderName' | 'senderEmail'>): string {
  return b.senderName?.trim() || b.senderEmail?.trim() || 'Absender nicht verfügbar';
}

export function Mailbezugkarte({ bezug, kompakt = false, onEntfernen }: { bezug: Mailbezug; kompakt?: boolean; onEntfernen?: () => void }) {
  const betreff = bezug.titel?.trim() || 'Betreff nicht verfügbar';
  const entfernen = onEntfernen && (
    <button type="button" className="knopf" aria-label="Mailbezug entfernen" onClick={onEntfernen}><Icon name="x" /></button>
  );
  if (kompakt) {
    const tipp = [betreff, absenderText(bezug), `Postfach: ${bezug.konto}`].join('\n');
    return (
      <div className="ma-mailbezug kompakt" role="group" aria-label="Einbezogene E-Mail">
        <button type="button" className="knopf" aria-label={`Diese Mail öffnen: ${betreff}`} data-tip={tipp} onClick={() => oeffnen(bezug)}>
          <Icon name="envelope-simple" /> {betreff}
        </button>
        {entfernen}
      </div>
    );
  }
  const von = [bezug.senderName?.trim(), bezug.senderEmail?.trim()].filter(Boolean).join(' · ');
  const zeile = [bezug.folder, bezug.receivedAt ? EMPFANGEN.format(new Date(bezug.receivedAt)) : ''].filter(Boolean).join(' · ');
  return (
    <div className="ma-mailbezug" role="group" aria-label="Einbezogene E-Mail">
      <b>{betreff}</b>
      <span>{absenderText(bezug)}</span>
      <small>Postfach: {bezug.konto}</small>
      <details>
        <summary>Maildetails</summary>
        <div>{bezug.usage?.trim() || 'Einbezogene E-Mail'}</div>
        {von && <div>Von: {von}</div>}
        {zeile && <div>{zeile}</div>}
      </details>
      <div className="ma-knopfzeile">
        <button type="button" className="knopf" onClick={() => oeffnen(bezug)}>Diese Mail öffnen</button>
        {entfernen}
      </div>
    </div>
  );
}
