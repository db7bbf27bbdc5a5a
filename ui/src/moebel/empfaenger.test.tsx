import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { adressenLernen } from './adressen';
import { Empfaengerfeld } from './Empfaengerfeld';

afterEach(cleanup);

function Feld({ start }: { start: string }) {
  const [wert, setWert] = useState(start);
  return (
    <>
      <Empfaengerfeld label="An" wert={wert} onWert={setWert} />
      <output data-testid="wert">{wert}</output>
    </>
  );
}

describe('Empfaengerfeld', () => {
  it('removes the last chip with Backspace in the empty input', () => {
    render(<Feld start="a@b.de, c@d.de, " />);
    expect(screen.getByRole('button', { name: 'c@d.de entfernen' })).toBeTruthy();
    fireEvent.keyDown(screen.getByLabelText('An'), { key: 'Backspace' });
    expect(screen.getByTestId('wert').textContent).toBe('a@b.de, ');
  });

  it('chooses the first suggestion with Tab and keeps the rest', () => {
    adressenLernen([{ email: 'bert@beispiel.de', name: 'Bert Brecht' }, { email: 'berta@beispiel.de', name: 'Berta' }]);
    render(<Feld start="a@b.de, " />);
    const eingabe = screen.getByLabelText('An');
    fireEvent.focus(eingabe);
    fireEvent.change(eingabe, { target: { value: 'ber' } });
    expect(screen.getAllByRole('option')).toHaveLength(2);
    fireEvent.keyDown(eingabe, { key: 'ArrowUp' });
    expect(screen.getAllByRole('option')[1].getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(eingabe, { key: 'Tab' });
    expect(screen.getByTestId('wert').textContent).toBe('a@b.de, berta@beispiel.de, ');
  });

  it.each([['Enter'], ['Tab']])('takes the one suggestion shown with %s', (taste) => {
    adressenLernen([{ email: 'stefanie.wolf@beispiel.de', name: 'Stefanie Wolf' }]);
    render(<Feld start="" />);
    const eingabe = screen.getByLabelText('An');
    fireEvent.focus(eingabe);
    fireEvent.change(eingabe, { target: { value: 'Stef' } });
    const [vorschlag] = screen.getAllByRole('option');
    expect(vorschlag.getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(eingabe, { key: taste });
    expect(screen.getByTestId('wert').textContent).toBe('stefanie.wolf@beispiel.de, ');
  });
});
