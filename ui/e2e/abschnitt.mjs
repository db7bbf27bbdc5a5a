// Opening a settings section from the main window, as both settings suites do.
import { warteBis } from './harness.mjs';

export const kopf = (seite) => seite.locator('.es-kopf h1').innerText();

export async function abschnittOeffnen(seite, abschnitt) {
  const nav = seite.getByRole('navigation', { name: 'Einstellungen' });
  if (!(await nav.isVisible().catch(() => false))) await seite.getByRole('button', { name: /^Einstellungen/ }).click();
  await nav.getByRole('button', { name: abschnitt, exact: true }).click();
  await warteBis(async () => (await kopf(seite)) === abschnitt, `Seite ${abschnitt}`);
}
