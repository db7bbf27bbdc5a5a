// The page SDK of plugin pages: requests to the main window and the design it sends.
(() => {
  "use strict";
  const FRIST_MS = 330000;
  const host = new URLSearchParams(location.search).get("host");
  const offen = new Map();
  const masse = new Set(["rowPy", "colPx", "secGap", "sideW", "fsList"]);

  function design(d) {
    if (!d || typeof d !== "object") return;
    const wurzel = document.documentElement;
    if (d.farben && typeof d.farben === "object") {
      for (const [name, wert] of Object.entries(d.farben)) {
        if (!/^[A-Za-z0-9]+$/.test(name) || typeof wert !== "string") continue;
        if (!CSS.supports("color", wert)) continue;
        wurzel.style.setProperty("--" + name, wert);
      }
    }
    if (d.masse && typeof d.masse === "object") {
      for (const [name, wert] of Object.entries(d.masse)) {
        if (!masse.has(name) || typeof wert !== "string") continue;
        if (!/^[0-9]+(\.[0-9]+)?px$/.test(wert) || parseFloat(wert) > 500) continue;
        wurzel.style.setProperty("--" + name, wert);
      }
    }
    wurzel.style.colorScheme = d.theme === "light" ? "light" : "dark";
  }

  function anfrage(art, felder) {
    if (!host || window.parent === window) {
      return Promise.reject(new Error("Bitte in Fenra Kelvo öffnen."));
    }
    return new Promise((erfuellen, ablehnen) => {
      const marke = crypto.randomUUID();
      const uhr = setTimeout(() => {
        offen.delete(marke);
        ablehnen(new Error("Fenra Kelvo antwortet nicht."));
      }, FRIST_MS);
      offen.set(marke, { erfuellen, ablehnen, uhr });
      window.parent.postMessage(Object.assign({ tarvex: 1, marke, art }, felder), host);
    });
  }

  window.addEventListener("message", (e) => {
    if (e.source !== window.parent || e.origin !== host) return;
    const d = e.data;
    if (!d || typeof d !== "object") return;
    if (d.art === "tarvex-design") return design(d);
    if (d.tarvex !== 1 || typeof d.marke !== "string" || !offen.has(d.marke)) return;
    const wartend = offen.get(d.marke);
    clearTimeout(wartend.uhr);
    offen.delete(d.marke);
    if (d.ok === true) wartend.erfuellen(d.wert);
    else wartend.ablehnen(new Error(String(d.fehler)));
  });

  const ansicht = () => anfrage("ansicht", {}).then(design, () => {});
  ansicht();
  window.addEventListener("load", ansicht);

  window.TARVEX = Object.freeze({
    version: 1,
    werkzeuge: () => anfrage("werkzeuge", {}),
    rufen: (name, argumente) => anfrage("rufen", { name, argumente: argumente === undefined ? {} : argumente }),
    kontext: () => anfrage("kontext", {}),
  });
})();
