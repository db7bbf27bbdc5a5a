/*
 * Builds the script that gives a page its bridge object, in one variant for each transport. The
 * shared text is a function in parentheses, and the two builders append the argument list that
 * calls it: a string as first argument selects the WebKit message handler, null selects loopback
 * HTTP. Either branch returns without defining the object when the page's protocol or the
 * handler's presence does not fit. The JSON string writer makes the desktop arguments valid script
 * literals.
 */
#include "platform/fenster/fenster_bruecke.hpp"

#include "platform/utf8.hpp"

namespace kelvo::platform {
namespace {

// One script for both transports; the two arguments at its end decide which.
constexpr std::string_view kSkript = R"JS((function (geheimnis, eigenesFenster) {
  'use strict';
  if (window.__KELVO__) return;

  var rueckrufe = new Map();
  var naechsteKennung = 1;
  function zustellen(kennung, rahmen) {
    var f = rueckrufe.get(kennung);
    if (!f) return;
    try { f(rahmen); } catch (e) { console.error(e); }
  }
  function rueckrufAnmelden(f) {
    var kennung = naechsteKennung++;
    rueckrufe.set(kennung, f);
    return kennung;
  }
  function rueckrufAbmelden(kennung) { rueckrufe.delete(kennung); }
  function argumentText(argumente) {
    return JSON.stringify(argumente === undefined ? {} : argumente);
  }
  function neuGestartet() {
    var e = new Error('Fenra Kelvo wurde neu gestartet — bitte die neue Adresse öffnen, die es beim Start ausgegeben hat.');
    e.status = 401;
    return e;
  }
  // A command this core lacks: the bridge's text, with the status that tells it.
  function fehlt(text) {
    var e = new Error(String(text));
    e.status = 404;
    return e;
  }

  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.kelvo;
  var aufrufen, fenster, modus;

  if (geheimnis !== null) {
    if (!handler || location.protocol !== 'kelvo:') return;
    modus = 'desktop';
    fenster = eigenesFenster;
    aufrufen = function (befehl, argumente) {
      var nachricht = { g: geheimnis, b: String(befehl), a: argumentText(argumente) };
      return handler.postMessage(nachricht).then(function (text) {
        var antwort = JSON.parse(text);
        if ('ok' in antwort) return antwort.ok;
        if ('fehlt' in antwort) throw fehlt(antwort.fehlt);
        throw antwort.fehler;
      });
    };
  } else {
    if (handler || location.protocol !== 'http:') return;
    var zugang = zugangLesen();
    if (!zugang) return;
    modus = 'browser';
    fenster = zugang.fenster;
    var bereit;
    verbinden();
    // The new address pasted into this tab changes only what follows "#": the page starts again with its key.
    window.addEventListener('hashchange', function () {
      var neu = location.hash.slice(1);
      if (!/^[0-9a-f]{64}(:|$)/.test(neu)) return;
      if (neu.slice(0, 64) !== zugang.schluessel) {
        zugangLesen();
        location.reload();
      } else {
        history.replaceState(null, '', location.pathname + location.search);
      }
    });
    aufrufen = function (befehl, argumente) {
      var text = argumentText(argumente);
      return bereit.then(function (seite) {
        var kopf = kopfzeilen();
        kopf['Content-Type'] = 'application/json';
        if (seite) kopf['X-Kelvo-Seite'] = String(seite);
        return fetch('/ipc/' + encodeURIComponent(String(befehl)), {
          method: 'POST', headers: kopf, body: text, cache: 'no-store', credentials: 'omit'
        });
      }).then(function (r) {
        return r.text().then(function (t) {
          var wert;
          try { wert = JSON.parse(t); } catch (e) { wert = t; }
          if (r.status === 200) return wert;
          // The key is new with every start: a refused one means the program started again.
          if (r.status === 401) throw neuGestartet();
          throw r.status === 404 ? fehlt(wert) : wert;
        });
      });
    };
  }

  function zugangLesen() {
    var hash = location.hash.slice(1);
    var trenner = hash.indexOf(':');
    var schluessel = trenner < 0 ? hash : hash.slice(0, trenner);
    if (/^[0-9a-f]{64}$/.test(schluessel)) {
      var z = {
        schluessel: schluessel,
        fenster: trenner < 0 ? 'main' : decodeURIComponent(hash.slice(trenner + 1))
      };
      try { sessionStorage.setItem('kelvo.zugang', JSON.stringify(z)); } catch (e) {}
      // The key stays in this tab only, not in the address bar or history.
      history.replaceState(null, '', location.pathname + location.search);
      return z;
    }
    try { return JSON.parse(sessionStorage.getItem('kelvo.zugang')); } catch (e) { return null; }
  }

  function kopfzeilen() {
    return { 'Authorization': 'Bearer ' + zugang.schluessel, 'X-Kelvo-Fenster': zugang.fenster };
  }

  // One event stream per page carries channel messages and window requests;
  // calls wait for its first event, which names the page.
  function verbinden() {
    var fertig;
    var begruesst = false;
    bereit = new Promise(function (r) { fertig = r; });
    fetch('/kanal', { headers: kopfzeilen(), cache: 'no-store', credentials: 'omit' })
      .then(function (r) {
        if (!r.ok || !r.body) return;
        var leser = r.body.getReader();
        var dekoder = new TextDecoder();
        var puffer = '';
        function weiter() {
          return leser.read().then(function (stueck) {
            if (stueck.done) return;
            puffer += dekoder.decode(stueck.value, { stream: true });
            var ende;
            while ((ende = puffer.indexOf('\n\n')) >= 0) {
              var block = puffer.slice(0, ende);
              puffer = puffer.slice(ende + 2);
              var e = ereignisLesen(block);
              if (!e) continue;
              if (e.art === 'hallo') { begruesst = true; fertig(e.wert.seite); }
              else if (e.art === 'kanal') zustellen(e.wert.id, e.wert.rahmen);
              else if (e.art === 'fenster') fensterWunsch(e.wert);
            }
            return weiter();
          });
        }
        return weiter();
      })
      .catch(function () {})
      .then(function () {
        fertig(0);
        if (begruesst) setTimeout(verbinden, 1000);
      });
  }

  function ereignisLesen(block) {
    var art = 'message';
    var daten = [];
    block.split('\n').forEach(function (zeile) {
      if (zeile.indexOf('event:') === 0) art = zeile.slice(6).trim();
      else if (zeile.indexOf('data:') === 0) daten.push(zeile.slice(5).replace(/^ /, ''));
    });
    if (!daten.length) return null;
    try { return { art: art, wert: JSON.parse(daten.join('\n')) }; } catch (e) { return null; }
  }

  function fensterWunsch(w) {
    if (w.art === 'oeffnen') {
      window.open('/' + w.seite + '#' + zugang.schluessel + ':' + encodeURIComponent(w.label), w.label);
    } else if (w.art === 'schliessen') {
      window.close();
    } else if (w.art === 'zeigen') {
      window.focus();
    }
  }

  Object.defineProperty(window, '__KELVO__', {
    value: Object.freeze({
      aufrufen: aufrufen,
      rueckrufAnmelden: rueckrufAnmelden,
      rueckrufAbmelden: rueckrufAbmelden,
      zustellen: zustellen,
      fenster: fenster,
      modus: modus
    }),
    enumerable: false, configurable: false, writable: false
  });
}))JS";

}  // namespace

std::string json_zeichenkette(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string aus;
    // Room for the text and its two quotes; escapes and replacement characters can make the result
    // longer, and the string then grows.
    aus.reserve(text.size() + 2);
    aus += '"';
    while (!text.empty()) {
        // Plain char may be signed, and then bytes from 0x80 up would be negative: the test below
        // would miss them and they would be escaped as control characters.
        const auto u = static_cast<unsigned char>(text.front());
        if (u >= 0x80) {
            // Bytes from outside (a command name in a path) need not be
            // UTF-8; the answer always is.
            const auto zeichen = utf8_zeichen(text);
            // An invalid byte is consumed alone, so the loop still moves forward and a valid
            // character right behind it is kept.
            const std::size_t laenge = zeichen ? zeichen->laenge : 1;
            // The replacement is the three-byte UTF-8 form of U+FFFD. The character has to be
            // copied before remove_prefix moves the view past it.
            aus += zeichen ? text.substr(0, laenge) : std::string_view("\xEF\xBF\xBD");
            text.remove_prefix(laenge);
            // The whole character is already consumed; going on to the removal below would swallow
            // the next byte.
            continue;
        }
        text.remove_prefix(1);
        switch (u) {
            case '"':
                aus += "\\\"";
                break;
            case '\\':
                aus += "\\\\";
                break;
            case '\b':
                aus += "\\b";
                break;
            case '\f':
                aus += "\\f";
                break;
            case '\n':
                aus += "\\n";
                break;
            case '\r':
                aus += "\\r";
                break;
            case '\t':
                aus += "\\t";
                break;
            default:
                if (u < 0x20) {
                    aus += "\\u00";
                    aus += kHex[u >> 4];
                    aus += kHex[u & 15];
                } else {
                    aus += static_cast<char>(u);
                }
        }
    }
    aus += '"';
    return aus;
}

// The page side posts each call to the WebKit handler as an object with geheimnis, the command
// name and the arguments as JSON text. The reply is JSON text too: "ok" resolves the promise,
// "fehlt" rejects it with an error of status 404, and anything else rejects it with the failure
// value. The returned script contains geheimnis as plain text, but the bridge object does not
// expose it.
std::string bruecke_skript_desktop(std::string_view geheimnis, std::string_view label) {
    std::string skript(kSkript);
    // Calls the function expression that ends the shared text. That text must therefore not end in
    // a semicolon, or the function would be left uncalled.
    skript += '(';
    // Always a string literal, even for an empty value, so the script's test against null picks
    // the desktop branch. JSON escaping keeps a quote or line break in the value from ending the
    // literal early.
    skript += json_zeichenkette(geheimnis);
    skript += ", ";
    // Becomes the bridge object's window label; with the label "kel" the call ends in , "kel"); on
    // this line and the next.
    skript += json_zeichenkette(label);
    skript += ");\n";
    return skript;
}

// Carries no key and no label, so the text is the same for every page. The script takes both from
// the address after "#", in the form key:label with "main" when the label is missing, stores them
// in the tab's session storage and removes them from the address bar; a reload reads them back
// from there.
std::string bruecke_skript_browser() {
    std::string skript(kSkript);
    // Null as first argument selects the HTTP branch. There, calls wait for the first event of the
    // /kanal stream, which names the page. If the stream ends or fails before that, they go out
    // without a page number; a stream that had greeted is opened again after one second.
    skript += "(null, null);\n";
    return skript;
}

}  // namespace kelvo::platform
