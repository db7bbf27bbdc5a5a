// "Assistent": its blocks in order, under a table of contents that reaches each of them. The
// contents stand above the blocks' own scrolling area, so no block ever passes beneath them.
import { type ComponentType, type RefObject, useEffect, useRef, useState } from 'react';
import { DisclosureSetting } from '../mail/Kelhinweis';
import { Modellblock, Rechenblock, Verbrauchsblock } from './Assistenzeinstellungen';
import { Gedaechtnisblock } from './Gedaechtnis';
import { Gespraechsblock } from './Gespraeche';
import { KelServerKarte } from './KelServerKarte';
import { Pruefkreisblock } from './Pruefkreis';
import type { SeitenProps } from './typen';

function Schlussnotiz() {
  return (
    <p className="klein farbe-quiet">
      Der Assistent schickt Absender, Betreff und Text der Nachricht an den eingestellten Endpunkt. Steht der im eigenen Rechenzentrum, verlässt nichts das Firmennetz.
    </p>
  );
}

export const KI_BLOECKE: ComponentType<SeitenProps>[] = [
  KelServerKarte, Modellblock, DisclosureSetting, Rechenblock, Verbrauchsblock, Gespraechsblock, Gedaechtnisblock, Pruefkreisblock, Schlussnotiz,
];

const BLOECKE = ':scope > .es-block';

/** The headings of the page's blocks as buttons; blocks that load later join the list. */
function Inhaltsverzeichnis({ seite }: { seite: RefObject<HTMLDivElement | null> }) {
  const [titel, setTitel] = useState<string[]>([]);
  useEffect(() => {
    const el = seite.current;
    if (!el) return;
    const lesen = () => {
      const neu = [...el.querySelectorAll(BLOECKE)].map((b) => b.querySelector('h2')?.textContent ?? '');
      setTitel((alt) => (alt.length === neu.length && alt.every((t, i) => t === neu[i]) ? alt : neu));
    };
    lesen();
    const beobachter = new MutationObserver(lesen);
    beobachter.observe(el, { childList: true });
    return () => beobachter.disconnect();
  }, [seite]);
  if (titel.length < 2) return null;
  return (
    <nav aria-label="Inhalt dieser Seite" className="es-knoepfe es-verzeichnis">
      {titel.map((t, i) => (
        <button key={`${i}-${t}`} type="button" className="knopf klein"
          onClick={() => seite.current?.querySelectorAll(BLOECKE)[i]?.scrollIntoView({ block: 'start' })}>{t}</button>
      ))}
    </nav>
  );
}

export function Assistent(p: SeitenProps) {
  const seite = useRef<HTMLDivElement>(null);
  return (
    <div className="es-mitverzeichnis">
      <Inhaltsverzeichnis seite={seite} />
      <div className="es-inhalt es-rollbereich" ref={seite}>
        {KI_BLOECKE.map((Teil, i) => <Teil key={i} {...p} />)}
      </div>
    </div>
  );
}
