// The plugin buttons of the title bar (place "werkzeugleiste").
import { Icon } from '../komponenten/Icon';
import { beitragOeffnen, useBeitraege } from './beitraege';

export function Titelknoepfe() {
  const knoepfe = useBeitraege('werkzeugleiste');
  return (
    <>
      {knoepfe.map((b) => {
        const tip = `${b.titel} · ${b.pluginName}`;
        return (
          <button key={`${b.plugin}:${b.id}`} className="knopf" data-tip={tip} aria-label={tip} onClick={() => beitragOeffnen(b)}>
            <Icon name={b.icon} />
          </button>
        );
      })}
    </>
  );
}
