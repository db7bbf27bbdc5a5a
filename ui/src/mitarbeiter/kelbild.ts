// Kel's picture in a card's mail: the stored preview names it by a reference, so that the card's
// rows and the chat's polled state carry no picture; the picture comes once per page with the
// disclosure's look (`kel_mail_disclosure`) and is put in where the preview is shown.
import { useEffect, useState } from 'react';
import { api } from '../api/client';

export const KEL_BILD_VERWEIS = 'cid:kel-avatar@kelvo';

let bild: Promise<string> | undefined;

// The picture's data URL, asked for once; a failed request is asked again next time.
export function kelBildLaden(): Promise<string> {
  bild ??= api.kelMailDisclosure(null).then(
    (r: { html?: string }) => /src="(data:image\/png;base64,[^"]+)"/.exec(String(r?.html ?? ''))?.[1] ?? '',
    () => {
      bild = undefined;
      return '';
    },
  );
  return bild;
}

export function mitKelBild(html: string, quelle: string): string {
  return quelle ? html.split(KEL_BILD_VERWEIS).join(quelle) : html;
}

// The preview with the picture put in once it came (until then as it stands).
export function useKelBild(html: string): string {
  const braucht = html.includes(KEL_BILD_VERWEIS);
  const [quelle, setQuelle] = useState('');
  useEffect(() => {
    if (!braucht) return;
    let weg = false;
    void kelBildLaden().then((q) => {
      if (!weg) setQuelle(q);
    });
    return () => {
      weg = true;
    };
  }, [braucht]);
  return braucht ? mitKelBild(html, quelle) : html;
}
