// Work that may wait until the browser has painted what is there: the rest of a long list, the
// sheets below the first page.

/** Runs `f` after the next paint; answers the cancellation. */
export function nachDemMalen(f: () => void): () => void {
  let uhr: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame === 'undefined') {
    uhr = setTimeout(f, 0);
    return () => clearTimeout(uhr);
  }
  // A task queued from a frame's callback runs after that frame is painted.
  const bild = requestAnimationFrame(() => {
    uhr = setTimeout(f, 0);
  });
  return () => {
    cancelAnimationFrame(bild);
    clearTimeout(uhr);
  };
}
