// Which window kind the page becomes: the URL parameter `fenster`.

export type Fensterart =
  | { art: 'haupt' }
  | { art: 'kel' }
  | { art: 'computer-session' }
  | { art: 'mail'; id: string; konto: string | null }
  | { art: 'verfassen'; token: string }
  | { art: 'bearbeiten'; schluessel: string }
  | { art: 'notizen'; konto: string | null };

export function fensterLesen(suche: string): Fensterart {
  const p = new URLSearchParams(suche);
  switch (p.get('fenster')) {
    case 'kel':
      return { art: 'kel' };
    case 'computer-session':
      return { art: 'computer-session' };
    case 'mail':
      return { art: 'mail', id: p.get('id') ?? '', konto: p.get('konto') };
    case 'verfassen':
      return { art: 'verfassen', token: p.get('token') ?? '' };
    case 'bearbeiten':
      return { art: 'bearbeiten', schluessel: p.get('schluessel') ?? '' };
    case 'notizen':
      return { art: 'notizen', konto: p.get('konto') };
    default:
      return { art: 'haupt' };
  }
}

/** The path a view hands to `fenster_oeffnen`, each value URL-encoded. */
export function fensterPfad(art: string, werte: Record<string, string | null | undefined> = {}): string {
  let pfad = `index.html?fenster=${encodeURIComponent(art)}`;
  for (const [k, v] of Object.entries(werte)) if (v != null) pfad += `&${k}=${encodeURIComponent(v)}`;
  return pfad;
}
