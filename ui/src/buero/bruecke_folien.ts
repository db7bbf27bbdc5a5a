// Slides: text, speaker notes, adding, duplicating, moving and deleting.

import { folienaktionPlanen } from './bruecke_rein';
import { type Objekt, TEXTOPTIONEN, type Umgebung, verlaufspunkt } from './bruecke_umgebung';

export function zeilenSetzen(api: Objekt, inhalt: Objekt, text: string, schrift?: { groesse: number }): void {
  inhalt.RemoveAllElements();
  for (const zeile of text.split(/\r?\n/)) {
    const p = api.CreateParagraph();
    const lauf = p.AddText(zeile);
    if (schrift) {
      lauf.SetFontFamily('Arial');
      lauf.SetFontSize(schrift.groesse * 2);
      lauf.SetColor(24, 32, 40);
    }
    inhalt.Push(p);
  }
}

export function folieHolen(praes: Objekt, index: unknown, text: string): Objekt {
  if (!Number.isInteger(index) || (index as number) < 0 || (index as number) >= praes.GetSlidesCount()) throw new Error(text);
  return praes.GetSlideByIndex(index);
}

export function notizenSetzen(api: Objekt, folie: Objekt, notes: string, fehlt: string): void {
  const inhalt = folie.GetNotesPage?.()?.GetBodyShape?.()?.GetDocContent?.();
  if (!inhalt) throw new Error(fehlt);
  zeilenSetzen(api, inhalt, notes);
}

export function folieAendern(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const praes = u.api.GetPresentation();
  if (!Number.isInteger(a.slideIndex) || (a.slideIndex as number) < 0 || (a.slideIndex as number) >= praes.GetSlidesCount()) {
    throw new Error('Die Folie existiert nicht.');
  }
  const folie = praes.GetSlideByIndex(a.slideIndex);
  const formen: Objekt[] = folie.GetAllShapes?.() ?? [];
  const form = typeof a.text === 'string' ? formen[a.shapeIndex as number] : null;
  if (typeof a.text === 'string' && !form?.GetDocContent?.()) throw new Error('Das Textfeld existiert nicht.');
  if (typeof a.text !== 'string' && typeof a.notes !== 'string') throw new Error('Text oder Sprechernotizen fehlen.');
  verlaufspunkt(u);
  begonnen();
  if (form) zeilenSetzen(u.api, form.GetDocContent(), a.text as string);
  if (typeof a.notes === 'string') notizenSetzen(u.api, folie, a.notes, 'Die Sprechernotizen konnten nicht angelegt werden.');
  const inhalt = (f: Objekt) => String(f?.GetDocContent?.()?.GetText?.(TEXTOPTIONEN) ?? '');
  return {
    slideIndex: a.slideIndex,
    shapeIndex: form ? a.shapeIndex : null,
    text: form ? inhalt(form) : null,
    notes: String(folie.GetNotesPage?.()?.GetBodyShape?.()?.GetDocContent?.()?.GetText?.(TEXTOPTIONEN) ?? ''),
  };
}

export function textfeld(api: Objekt, text: string, oben: number, hoehe: number, groesse: number): Objekt {
  const feld = api.CreateShape('rect', 9_000_000, hoehe, api.CreateNoFill(), api.CreateStroke(0, api.CreateNoFill()));
  feld.SetPosition(700_000, oben);
  zeilenSetzen(api, feld.GetDocContent(), text, { groesse });
  return feld;
}

export function folienVerwalten(u: Umgebung, a: Record<string, unknown>, begonnen: () => void) {
  const praes = u.api.GetPresentation();
  const plan = folienaktionPlanen(a, praes.GetSlidesCount());
  verlaufspunkt(u);
  begonnen();
  let index = plan.folie;
  if (plan.operation === 'delete') {
    praes.GetSlideByIndex(plan.folie).Delete();
  } else if (plan.operation === 'duplicate') {
    if (!praes.GetSlideByIndex(plan.folie).Duplicate(plan.position)) throw new Error('Die Folie konnte nicht dupliziert werden.');
    index = plan.position;
  } else if (plan.operation === 'move') {
    const ziel = plan.position! > plan.folie! ? plan.position! + 1 : plan.position!;
    if (praes.GetSlideByIndex(plan.folie).MoveTo(ziel) === false) throw new Error('Die Folie konnte nicht verschoben werden.');
    index = plan.position;
  } else {
    const folie = u.api.CreateSlide();
    if (typeof a.title === 'string' && a.title !== '') folie.AddObject(textfeld(u.api, a.title, 400_000, 900_000, 28));
    if (typeof a.text === 'string' && a.text !== '') folie.AddObject(textfeld(u.api, a.text, 1_500_000, 4_500_000, 18));
    praes.AddSlide(folie, plan.position);
    if (typeof a.notes === 'string') notizenSetzen(u.api, folie, a.notes, 'Die Sprechernotizen konnten nicht erstellt werden.');
    index = plan.position;
  }
  return { operation: plan.operation, slideIndex: index, position: plan.position, slidesCount: praes.GetSlidesCount() };
}
