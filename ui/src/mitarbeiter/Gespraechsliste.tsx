// "Offene Aufgaben und Themen": the conversations Kel keeps per mail or job.

import { Icon } from '../komponenten/Icon';
import type { Themenkarte } from './stand';
import { themenstatus } from './tafeln';

export interface GespraechslisteProps {
  karten: Themenkarte[];
  aktuell: number;
  beschaeftigt?: boolean;
  onOeffnen: (gespraech: number) => void;
  onHome?: () => void;
  onArchivieren: (karte: Themenkarte) => void;
  onErledigt: (karte: Themenkarte) => void;
  onSchliessen?: () => void;
}

const WARTEN = ['fehler', 'freigabe', 'stage_wait'];

export function Gespraechsliste({ karten, aktuell, beschaeftigt = false, onOeffnen, onHome, onArchivieren, onErledigt, onSchliessen }: GespraechslisteProps) {
  if (!karten.length && !onSchliessen && !onHome) return null;
  const wartend = karten.filter((k) => WARTEN.includes(k.status)).length;
  // The heading counts the conversations listed, the general one included.
  const gezeigt = karten.length + (onHome ? 1 : 0);
  return (
    <aside className="ma-gespraechsliste" aria-label="Offene Aufgaben und Themen"
      onKeyDown={(e) => { if (e.key === 'Escape' && onSchliessen) { e.stopPropagation(); onSchliessen(); } }}>
      <header>
        <b>Gespräche</b> <span aria-label={gezeigt === 1 ? 'ein Gespräch' : `${gezeigt} Gespräche`}>{gezeigt}</span>
        {onSchliessen && (
          <button type="button" className="knopf" aria-label="Gesprächsliste schließen" data-tip="Schließen" onClick={onSchliessen}><Icon name="x" /></button>
        )}
      </header>
      {onHome && (
        <button type="button" className={`ma-themenkarte${aktuell === 1 ? ' aktuell' : ''}`} aria-current={aktuell === 1 || undefined}
          aria-label="Gespräch öffnen: Allgemein" disabled={beschaeftigt} onClick={onHome}>
          <Icon name="chat-circle" /> <b>Allgemeines Gespräch</b> <small>Fragen, Briefings und Hintergrundmeldungen</small>
        </button>
      )}
      {!karten.length && <p> Noch keine Themen. Sobald Kel an einer Mail oder einem Auftrag arbeitet, erscheint er hier als eigenes Gespräch.</p>}
      {karten.map((k) => {
        const betreff = k.source?.titel?.trim() ?? '';
        const absender = k.source ? k.source.senderName?.trim() || k.source.senderEmail?.trim() || 'Absender nicht verfügbar' : '';
        const icon = k.source ? 'envelope-simple' : k.kind === 'job' ? 'clipboard-text' : 'chat-circle';
        return (
          <div key={k.id} className={`ma-themenkarte${k.conversationId === aktuell ? ' aktuell' : ''}${k.status === 'fehler' ? ' achtung' : ''}`}>
            <button type="button" aria-label={`Gespräch öffnen: ${betreff || k.title}`} aria-current={k.conversationId === aktuell || undefined}
              disabled={beschaeftigt} onClick={() => onOeffnen(k.conversationId)}>
              <Icon name={icon} /> <b>{k.title}</b>
              {betreff && betreff !== k.title && <small>{betreff}</small>}
              {k.source && <small>{[absender, k.source.konto].filter(Boolean).join(' · ')}</small>}
              <span className="ma-statuslabel">{themenstatus(k.status)}</span>
            </button>
            <button type="button" className="knopf" disabled={beschaeftigt} onClick={() => onErledigt(k)}>Als erledigt markieren</button>
            {k.kind === 'topic' && (
              <button type="button" className="knopf" disabled={beschaeftigt} onClick={() => onArchivieren(k)}>Archivieren und offene Aufträge beenden</button>
            )}
          </div>
        );
      })}
      {wartend > 0 && <footer>{wartend === 1 ? 'Ein Gespräch wartet auf dich.' : `${wartend} Gespräche warten auf dich.`}</footer>}
    </aside>
  );
}
