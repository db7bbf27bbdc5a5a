'use strict';
// Stand-in page until the interface is built: shows whether the bridge to
// the core answers.
(function () {
  var ziel = document.getElementById('stand');
  var bruecke = window.__KELVO__;
  if (!bruecke) {
    ziel.textContent = 'Ohne die Fenra Kelvo-Hülle geöffnet: keine Verbindung zum Kern.';
    return;
  }
  bruecke.aufrufen('sync_stand').then(
    function (stand) {
      ziel.textContent = 'Verbunden. Änderungsstand: ' + stand;
      ziel.dataset.stand = String(stand);
    },
    function (fehler) {
      ziel.textContent = 'Der Kern antwortet nicht: ' + String(fehler);
      ziel.dataset.fehler = String(fehler);
    }
  );
})();
