import { describe, expect, it, vi } from 'vitest';

// The module keeps one list per page: each case loads it afresh.
async function frisch(antworten: unknown[][]) {
  vi.resetModules();
  const { api } = await import('../api/client');
  const holen = vi.spyOn(api, 'adressen');
  for (const a of antworten) holen.mockResolvedValueOnce(a);
  return { holen, ...(await import('./adressen')) };
}
const a = { email: 'jonas@kelvo.test', name: 'Jonas' };
const b = { email: 'absender@example.org', name: 'Absender' };

describe('address list', () => {
  it('loads once until marked stale, then once more at the next use', async () => {
    const { holen, adressenVorladen, adressenVeraltet, adressen } = await frisch([[a], [a, b]]);
    await adressenVorladen();
    await adressenVorladen();
    expect(holen).toHaveBeenCalledTimes(1);
    adressenVeraltet();
    expect(adressen()).toEqual([a]);
    await adressenVorladen();
    expect(holen).toHaveBeenCalledTimes(2);
    expect(adressen().map((x) => x.email)).toEqual([a.email, b.email]);
  });

  it('a stale mark during a load asks again after it', async () => {
    const { holen, adressenVorladen, adressenVeraltet, adressen } = await frisch([[a], [a, b]]);
    const erste = adressenVorladen();
    adressenVeraltet();
    await erste;
    await adressenVorladen();
    expect(holen).toHaveBeenCalledTimes(2);
    expect(adressen()).toHaveLength(2);
  });

  it('a nameless address from the core reads with an empty name, so a recipient beside it still goes', async () => {
    const { adressenVorladen, adressen } = await frisch([[{ email: 'still@kelvo.test', name: null }, a]]);
    await adressenVorladen();
    expect(adressen()).toEqual([{ email: 'still@kelvo.test', name: '' }, a]);
    const { empfaengerMitNamen } = await import('../mail/verfassen');
    expect(empfaengerMitNamen('still@kelvo.test, jonas@kelvo.test', adressen())).toEqual(['still@kelvo.test', 'Jonas <jonas@kelvo.test>']);
  });
});
