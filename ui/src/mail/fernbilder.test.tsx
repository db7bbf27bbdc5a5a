import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { KLARTEXT_BLEIBT, RemoteImagesBanner, useFernbildwahl } from './Fernbilder';

afterEach(cleanup);

function Banner({ html }: { html: string }) {
  const wahl = useFernbildwahl(html, 'k1', 'anna@beispiel.de');
  return <RemoteImagesBanner wahl={wahl} schluessel="k1" absender="anna@beispiel.de" />;
}

describe('RemoteImagesBanner', () => {
  it.each([
    ['a picture over http', '<img src="http://a.example/x.png">', true],
    ['pictures over https only', '<img src="https://a.example/x.png">', false],
  ])('after "Bilder laden", %s: the note on unencrypted pictures is %s', (_name, html, klartext) => {
    render(<Banner html={html} />);
    expect(screen.queryByText(KLARTEXT_BLEIBT)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Bilder laden' }));
    expect(screen.queryByRole('button', { name: 'Bilder laden' })).toBeNull();
    expect(screen.queryByText(KLARTEXT_BLEIBT) !== null).toBe(klartext);
  });
});
