// The co-worker's rich text: the tree of richtext.ts as elements. Text is
// always a text node; links go through the link check of the link area.

import { Fragment, memo, type ReactNode } from 'react';
import { ExternerLink, Linkbereich } from '../komponenten/Linkpruefung';
import { type Block, type Inline, richtextLesen } from './richtext';

export function InlineAnsicht({ teile }: { teile: Inline[] }) {
  return (
    <>
      {teile.map((t, i) => {
        switch (t.art) {
          case 'text':
            return <Fragment key={i}>{t.text}</Fragment>;
          case 'code':
            return <code key={i}>{t.text}</code>;
          case 'fett':
            return <strong key={i}><InlineAnsicht teile={t.inhalt} /></strong>;
          case 'kursiv':
            return <em key={i}><InlineAnsicht teile={t.inhalt} /></em>;
          case 'link':
            return (
              <span key={i} className="rt-link">
                <ExternerLink href={t.ziel}>{t.text}</ExternerLink>
                <small className="rt-host"> {t.host} ↗</small>
              </span>
            );
        }
      })}
    </>
  );
}

function BlockAnsicht({ block }: { block: Block }): ReactNode {
  switch (block.art) {
    case 'ueberschrift': {
      const Tag = `h${block.stufe}` as 'h3';
      return <Tag><InlineAnsicht teile={block.inhalt} /></Tag>;
    }
    case 'absatz':
      return <p style={{ whiteSpace: 'pre-wrap' }}><InlineAnsicht teile={block.inhalt} /></p>;
    case 'zitat':
      return <blockquote><Bloecke bloecke={block.bloecke} /></blockquote>;
    case 'liste': {
      const punkte = block.punkte.map((p, i) => <li key={i}><Bloecke bloecke={p} /></li>);
      return block.nummeriert ? <ol start={block.start}>{punkte}</ol> : <ul>{punkte}</ul>;
    }
  }
}

function Bloecke({ bloecke }: { bloecke: Block[] }) {
  return <>{bloecke.map((b, i) => <BlockAnsicht key={i} block={b} />)}</>;
}

export const Richtext = memo(function Richtext({ text, links = true }: { text: string; links?: boolean }) {
  const inhalt = (
    <div className="richtext">
      <Bloecke bloecke={richtextLesen(text, links)} />
    </div>
  );
  return links ? <Linkbereich schluessel={text}>{inhalt}</Linkbereich> : inhalt;
});
