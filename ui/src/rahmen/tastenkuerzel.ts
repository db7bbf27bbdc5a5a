// The main window's shortcuts as the settings list them; the first two are
// the main window's own, the others belong to the mail views.
import { modLabel } from './plattform';

export interface Tastenkuerzel {
  tasten: string;
  label: string;
}

export function tastenkuerzel(mod: string = modLabel()): Tastenkuerzel[] {
  return [
    { tasten: `${mod} K`, label: 'Befehlspalette öffnen' },
    { tasten: `${mod} N`, label: 'Neue Mail verfassen' },
    { tasten: `${mod} A`, label: 'Alle Nachrichten der Liste markieren' },
    { tasten: `${mod} Z`, label: 'Letzten Handgriff zurücknehmen' },
    { tasten: 'Entf', label: 'Ausgewählte Nachrichten löschen' },
    { tasten: 'Esc', label: 'Vorschläge, Überlagerung oder Entwurf schließen' },
  ];
}
