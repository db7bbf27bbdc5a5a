// The relay's own quarantine page in a frame: the main window's "Spam"
// module and the spam-filter settings. The relay plugin brings the page.
import './spam.css';
import { useRef } from 'react';
import { useRelaisPlugin } from '../plugins/beitraege';
import { useDesignFuerRahmen } from '../plugins/design';
import { Relmoraverbindung } from './Relmoraverbindung';

export function quarantaeneAdresse(ursprung: string, host: string, einstellungen: boolean): string {
  return `${ursprung}/index.html?host=${encodeURIComponent(host)}${einstellungen ? '&ansicht=einstellungen' : ''}`;
}

export function Quarantaeneseite({ einstellungen = false }: { einstellungen?: boolean }) {
  const ursprung = useRelaisPlugin();
  const rahmen = useRef<HTMLIFrameElement>(null);
  useDesignFuerRahmen(rahmen, ursprung ?? null);
  if (ursprung === undefined) return null;
  if (!ursprung) {
    return einstellungen ? <div className="es-inhalt"><Relmoraverbindung /><p className="farbe-quiet">Bitte zuerst das Relmora-Plugin unter Erweiterungen installieren.</p></div> : null;
  }
  const seite = (
    <section className={einstellungen ? 'quarantaene quarantaene-einstellungen' : 'quarantaene'} aria-label="Spam">
      <iframe ref={rahmen} title="Quarantäne des eigenen Postfachs" sandbox="allow-scripts allow-same-origin"
        src={quarantaeneAdresse(ursprung, window.location.origin, einstellungen)} />
    </section>
  );
  return einstellungen ? <><Relmoraverbindung />{seite}</> : seite;
}
