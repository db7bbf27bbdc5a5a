// The navigation rail: the stored order of modules and separators, the
// editor's templates, and at the foot the settings tile.
import { Icon } from '../komponenten/Icon';
import { useSyncExternalStore } from 'react';
import { Chatknopf } from '../mitarbeiter/Chatknopf';
import { chatstand } from '../mitarbeiter/signale';
import { useUebersichtssignal } from '../mitarbeiter/uebersichtssignal';
import { leistennamenAn, useSpeicher } from '../speicher/speicher';
import { gezeigteNavigation, istLinie, navigation } from './navigation';
import { beitragOeffnen, useNavigationsangebot, useRelaisPlugin } from '../plugins/beitraege';

export type Vorlage = { endung: 'docx' | 'xlsx' | 'pptx' } & Record<string, unknown>;

export const MODULKACHELN: Record<string, { icon: string; titel: string; label: string }> = {
  mail: { icon: 'envelope-simple', titel: 'Posteingang', label: 'Mail' },
  kalender: { icon: 'calendar-blank', titel: 'Kalender', label: 'Kalender' },
  kontakte: { icon: 'address-book', titel: 'Kontakte', label: 'Kontakte' },
  aufgaben: { icon: 'list-checks', titel: 'Aufgaben', label: 'Aufgaben' },
  notizen: { icon: 'note', titel: 'Notizen', label: 'Notizen' },
  dateien: { icon: 'folder-open', titel: 'Dateien', label: 'Dateien' },
  spam: { icon: 'shield-check', titel: 'Spam', label: 'Spam' },
};
const VORLAGEN: Record<string, { titel: string; label: string; icon: string }> = {
  docx: { titel: 'Neues Dokument (Word, .docx)', label: 'Dokument', icon: 'file-doc' },
  xlsx: { titel: 'Neue Tabelle (Excel, .xlsx)', label: 'Tabelle', icon: 'file-xls' },
  pptx: { titel: 'Neue Präsentation (PowerPoint, .pptx)', label: 'Folien', icon: 'file-ppt' },
};

function Kachel({ icon, titel, label, aktiv, namen, onClick, kind }: { icon: string; titel: string; label: string; aktiv?: boolean; namen: boolean; onClick: () => void; kind?: React.ReactNode }) {
  return (
    <button className="kachel" data-tip={titel} data-tip-seite="rechts" aria-label={titel} aria-current={aktiv ? 'page' : undefined} onClick={onClick}>
      <Icon name={icon} fill={aktiv} />
      {namen && <span>{label}</span>}
      {kind}
    </button>
  );
}

export function Leiste({ bereich, waehlen, vorlagen, neuesDokument, update }: {
  bereich: string;
  waehlen: (b: string) => void;
  vorlagen: Vorlage[];
  neuesDokument: (v: Vorlage) => void;
  update: boolean;
}) {
  const liste = useSpeicher(navigation);
  const namen = useSpeicher(leistennamenAn);
  const { kacheln, relayBietet } = useNavigationsangebot();
  const relais = useRelaisPlugin();
  // The quarantine tile only while the relay plugin brings its page.
  const gezeigt = gezeigteNavigation(liste, [...kacheln.keys()], relayBietet).filter(
    (id) => id !== 'spam' || !!relais,
  );
  const angeboten = vorlagen.filter((v) => VORLAGEN[v.endung]);
  useUebersichtssignal();
  const signale = useSyncExternalStore(chatstand.abonnieren, chatstand.lesen, chatstand.lesen);
  const wartet = signale.waiting;
  return (
    <nav className="leiste" aria-label="Navigation">
      {signale.overview && (
        <Kachel icon="squares-four" label="Kel" namen={namen} aktiv={bereich === 'overview'} onClick={() => waehlen('overview')}
          titel={`Kel-Übersicht${wartet > 0 ? ` – ${wartet} ${wartet === 1 ? 'Sache wartet auf dich' : 'Sachen warten auf dich'}` : ''}`}
          kind={wartet > 0 ? <span className="ma-abzeichen">{wartet}</span> : undefined} />
      )}
      {gezeigt.map((id) => {
        if (istLinie(id)) return <div key={id} className="trennlinie" role="separator" />;
        const b = kacheln.get(id);
        if (b) return <Kachel key={id} icon={b.icon} titel={`${b.titel} · ${b.pluginName}`} label={b.titel} namen={namen} onClick={() => beitragOeffnen(b)} />;
        const k = MODULKACHELN[id];
        if (!k) return null;
        return <Kachel key={id} {...k} aktiv={bereich === id} namen={namen} onClick={() => waehlen(id)} />;
      })}
      {angeboten.length > 0 && <div className="trennlinie" role="separator" />}
      {angeboten.map((v) => (
        <Kachel key={v.endung} {...VORLAGEN[v.endung]} namen={namen} onClick={() => neuesDokument(v)} kind={<span className="plus">+</span>} />
      ))}
      <div className="fuss">
        <Chatknopf />
        <Kachel
          icon="gear-six"
          titel={update ? 'Einstellungen – Update verfügbar' : 'Einstellungen'}
          label="Einstellungen"
          aktiv={bereich === 'einstellungen'}
          namen={namen}
          onClick={() => waehlen('einstellungen')}
          kind={update ? <span className="punkt" /> : undefined}
        />
      </div>
    </nav>
  );
}
