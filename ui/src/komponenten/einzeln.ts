/**
 * `f` one call at a time: a call while one runs makes it run once more
 * afterwards, so the last request is always answered and none piles up.
 */
export function einzeln(f: () => Promise<void>): () => Promise<void> {
  let laeuft = false;
  let nochmal = false;
  return async () => {
    if (laeuft) {
      nochmal = true;
      return;
    }
    laeuft = true;
    try {
      do {
        nochmal = false;
        await f();
      } while (nochmal);
    } finally {
      laeuft = false;
    }
  };
}
