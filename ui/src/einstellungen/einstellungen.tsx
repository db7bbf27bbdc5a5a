// The settings, loaded as a chunk of their own when first opened: the
// navigation of sections and the chosen section's page.
import './einstellungen.css';
import { useEffect, useState, type ComponentType } from 'react';
import { api } from '../api/client';
import { Icon } from '../komponenten/Icon';
import { useUpdateVerfuegbar } from '../rahmen/update';
import { istSeitenadresse, navigationsgruppen, pluginSeite, seitenkopf, updateEintrag } from './abschnitte';
import { Leer } from './bausteine';
import type { EinstellungenProps, Konto, SeitenProps } from './typen';
import { Ansicht, Tasten } from './Ansicht';
import { Signaturen } from './Signaturen';
import { Abwesenheit, Kategorien, Regeln } from './Postfach';
import { Linkschutz } from './Linkschutz';
import { Synchronisierung } from './Synchronisierung';
import { Ueber } from './Ueber';
import { Aktualisierung } from './Aktualisierung';
import { Assistent } from './Assistent';
import { Konten } from './Konten';
import { Anbindungen } from './Anbindungen';
import { McpZugang } from '../mcp/McpZugang';
import { Quarantaeneseite } from '../spam/Quarantaeneseite';
import { Erweiterungen } from './Erweiterungen';
import { useBeitraege } from '../plugins/beitraege';
import { PluginSeite } from '../plugins/PluginSeite';

// One line per page; a section without a line shows its empty state.
const SEITEN: Record<string, ComponentType<SeitenProps>> = {
  konten: Konten,
  signaturen: Signaturen,
  kategorien: Kategorien,
  regeln: Regeln,
  abwesenheit: Abwesenheit,
  linkschutz: Linkschutz,
  synchronisierung: Synchronisierung,
  ki: Assistent,
  anbindungen: Anbindungen,
  mcp: McpZugang,
  ansicht: Ansicht,
  tasten: Tasten,
  ueber: Ueber,
  erweiterungen: Erweiterungen,
  update: Aktualisierung,
  spamfilter: () => <Quarantaeneseite einstellungen />,
};

function kontenAus(roh: unknown): Konto[] {
  return Array.isArray(roh) ? roh.filter((k) => k && typeof k.adresse === 'string') : [];
}

export function SettingsModule(props: EinstellungenProps) {
  const { sectionRequest, initialSection, stand } = props;
  const angeboten = useBeitraege('einstellungen');
  const beitraege = props.beitraege ?? angeboten;
  const [seite, setSeite] = useState('konten');
  const [konten, setKonten] = useState<Konto[]>([]);
  const update = useUpdateVerfuegbar();

  useEffect(() => {
    if (istSeitenadresse(initialSection)) setSeite(initialSection);
  }, [sectionRequest, initialSection]);

  useEffect(() => {
    let weg = false;
    api.konten().then((k: unknown) => !weg && setKonten(kontenAus(k)), () => {});
    return () => {
      weg = true;
    };
  }, [stand]);

  const gruppen = navigationsgruppen(beitraege);
  const kopf = seitenkopf(seite, beitraege);
  const fuss = updateEintrag(update, seite === 'update');
  const Seite = SEITEN[seite];
  const plugin = beitraege.find((b) => pluginSeite(b) === seite);
  return (
    <div className="einstellungen">
      <nav aria-label="Einstellungen">
        {gruppen.map((g) => (
          <div key={g.titel} role="group" aria-label={g.titel}>
            <div className="es-gruppe">{g.titel}</div>
            {g.eintraege.map((e) => (
              <button key={e.id} aria-current={e.id === seite ? 'page' : undefined} onClick={() => setSeite(e.id)}>
                <Icon name={e.icon} fill={e.id === seite} /> {e.label}
              </button>
            ))}
          </div>
        ))}
        {fuss && (
          <button className={`es-update${fuss.betont ? ' betont' : ''}`} aria-current={seite === 'update' ? 'page' : undefined} onClick={() => setSeite('update')}>
            <Icon name="download-simple" /> {fuss.text}
          </button>
        )}
      </nav>
      <section className="es-seite" aria-label={kopf.label}>
        <header className="es-kopf">
          <Icon name={kopf.icon} groesse={20} />
          <div>
            <h1>{kopf.label}</h1>
            {kopf.beschreibung && <p>{kopf.beschreibung}</p>}
          </div>
        </header>
        {plugin ? <PluginSeite key={seite} plugin={plugin.plugin} beitrag={plugin.id} /> : Seite ? <Seite key={seite} {...props} konten={konten} /> : <Leer />}
      </section>
    </div>
  );
}

export default SettingsModule;
