// Foreign HTML prepared for the script-free message frame: no base, no
// refresh, no prefetching, links disarmed (their targets kept for the link
// check), a policy that loads nothing remote unless allowed, and a style that
// lets the document grow with its content.

const VORLADEN = /(^|\s)(dns-prefetch|preconnect|prefetch|preload|prerender|modulepreload)(\s|$)/i;

export function richtlinie(fernbilder: boolean): string {
  return `default-src 'none'; img-src data: cid: blob:${fernbilder ? ' https: http:' : ''}; media-src 'none'; style-src 'unsafe-inline'; font-src data:`;
}

const GRUNDSTIL =
  "body{margin:0;padding:14px;background:#fff;color:#1a1a1a;font:14px/1.55 'Instrument Sans','Segoe UI',sans-serif}" +
  'img,table{max-width:100%;height:auto}a{color:#0b57d0}';
const WACHSEN =
  'html,body{height:auto!important;min-height:0!important;max-height:none!important}html{overflow:hidden!important}' +
  'body{overflow:visible!important;display:flow-root}@media print{html,body{overflow:visible!important}}';

export function nachrichtVorbereiten(html: string, fernbilder: boolean, schluessel: string): string {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const basisRoh = doc.querySelector('base')?.getAttribute('href') ?? '';
  let basis: URL | null = null;
  try {
    const b = new URL(basisRoh);
    if (b.protocol === 'http:' || b.protocol === 'https:') basis = b;
  } catch {
    basis = null;
  }
  doc.querySelectorAll('base').forEach((e) => e.remove());
  doc.querySelectorAll('meta').forEach((e) => {
    if ((e.getAttribute('http-equiv') ?? '').toLowerCase() === 'refresh') e.remove();
  });
  doc.querySelectorAll('link').forEach((e) => {
    if (VORLADEN.test(e.getAttribute('rel') ?? '')) e.remove();
  });
  doc.querySelectorAll('a, area').forEach((a) => {
    a.removeAttribute('data-kelvo-external-href');
    a.removeAttribute('data-kelvo-link-href');
    a.removeAttribute('ping');
    let ziel = (a.getAttribute('href') ?? '').trim();
    if (ziel && !ziel.startsWith('#') && basis) {
      try {
        ziel = new URL(ziel, basis).href;
      } catch {
        // keep it as written
      }
    }
    if (!ziel) return;
    a.setAttribute('data-kelvo-link-href', ziel);
    a.setAttribute('href', '#');
    a.removeAttribute('target');
    a.removeAttribute('download');
    a.setAttribute('title', ziel);
  });
  const kopf = doc.head;
  const meta = doc.createElement('meta');
  meta.setAttribute('http-equiv', 'Content-Security-Policy');
  meta.setAttribute('content', richtlinie(fernbilder));
  const grund = doc.createElement('style');
  grund.textContent = GRUNDSTIL;
  kopf.prepend(meta, grund);
  const wachsen = doc.createElement('style');
  wachsen.textContent = WACHSEN;
  kopf.append(wachsen);
  for (const e of [doc.documentElement, doc.body]) {
    e.style.removeProperty('overflow');
    e.style.removeProperty('overflow-x');
    e.style.removeProperty('overflow-y');
    e.style.setProperty('height', 'auto');
    e.style.setProperty('min-height', '0');
    e.style.setProperty('max-height', 'none');
  }
  doc.documentElement.setAttribute('data-kelvo-dokument', schluessel);
  if (!doc.documentElement.getAttribute('lang')) doc.documentElement.setAttribute('lang', 'de');
  return `<!doctype html>${doc.documentElement.outerHTML}`;
}

/** The mail address of a mailto link, when it looks like one. */
export function mailtoAdresse(ziel: string): string | null {
  if (!/^mailto:/i.test(ziel)) return null;
  let adresse = ziel.slice(7).split('?')[0];
  try {
    adresse = decodeURIComponent(adresse);
  } catch {
    return null;
  }
  adresse = adresse.trim();
  return /^[^\s"'<>,;@]+@[^\s"'<>,;@]+$/.test(adresse) ? adresse : null;
}
