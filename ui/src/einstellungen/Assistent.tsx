// "Assistent": its blocks in order.
import type { ComponentType } from 'react';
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

export function Assistent(p: SeitenProps) {
  return (
    <div className="es-inhalt">
      {KI_BLOECKE.map((Teil, i) => <Teil key={i} {...p} />)}
    </div>
  );
}
