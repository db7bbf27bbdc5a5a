// Writes url_tabelle.json: what Node's URL makes of each case. Run once by hand with node;
// the C++ tests only read the table.
import { writeFileSync } from "node:fs";

const B = "https://dav.example:8443/cal/user/a.ics?x=1#f";
const faelle = [
  // absolute
  ["https://dav.example/"], ["HTTPS://DAV.Example/cal/"], ["http://dav.example:80/"],
  ["https://dav.example:443/a"], ["https://dav.example:8443/a"], ["http://a:/"],
  ["http://a:65535/"], ["http://a:65536/"], ["http://a:0/"], ["http://a:b/"], ["http://a:08/"],
  ["https://dav.example"], ["https://dav.example?"], ["https://dav.example/?"],
  ["https://dav.example/#"], ["https://dav.example/?#"], ["https://dav.example/p?q#f"],
  ["  https://dav.example/ \n"], ["ht\ttp://da\nv.exa\rmple/p\ta"], ["\u0001https://a/\u0007"],
  ["http:dav.example/x"], ["http:/dav.example/x"], ["http:\\\\dav.example\\x\\y"],
  ["https:///dav.example/"], ["https://user:pa ss@dav.example/"], ["https://user@dav.example/"],
  ["https://:pw@dav.example/"], ["https://u:@dav.example/"], ["https://a@b@c/"],
  ["https://u:p:q@h/"], ["https://@h/"], ["https://u@/"], ["https:///"], ["https://"],
  ["https://h/a b<c>\"d`{e}|f^g"], ["https://h/?a b\"<>'`{}|^#c d\"<>`{}"],
  ["https://h/ä/ö?ü#ß"], ["https://h/%41%zz%"], ["https://h/a/./b/../c"],
  ["https://h/a/%2e/b/%2E%2e/c"], ["https://h/a/b/.."], ["https://h/a/b/."], ["https://h/.."],
  ["https://h/a/..?q"], ["https://h//a//b/"], ["https://h\\a\\b"],
  ["https://BÜCHER.example/"], ["https://bücher.example/"], ["https://xn--bcher-kva.example/"],
  ["https://XN--BCHER-KVA.example/"], ["https://xn--a.example/"], ["https://faß.de/"],
  ["https://ＥＸＡＭＰＬＥ．com/"], ["https://a..b/"], ["https://a.b./"], ["https://-a-.b/"],
  ["https://a_b.example/"], ["https://a%2Eb/"], ["https://%41.com/"], ["https://a%00b/"],
  ["https://a b/"], ["https://a<b/"], ["https://a^b/"], ["https://a|b/"], ["https://a%25b/"],
  ["https://\u200d.example/"], ["https://ab\u200dc.example/"], ["https://%F0%9F%92%A9.la/"],
  ["https://%ff/"], ["https://👍.example/"],
  ["http://127.0.0.1/"], ["http://127.1/"], ["http://0x7f.1/"], ["http://0177.0.0.1/"],
  ["http://2130706433/"], ["http://4294967295/"], ["http://4294967296/"], ["http://1.2.3.4.5/"],
  ["http://1.2.3.256/"], ["http://256.1.1.1/"], ["http://1.2.3.4./"], ["http://0x/"],
  ["http://09.1/"], ["http://a.09/"], ["http://a.0x1/"], ["http://foo.1a/"], ["http://1.2.3/"],
  ["http://[::1]/"], ["http://[::1]:8080/"], ["http://[0:0:0:0:0:0:0:1]/"],
  ["http://[2001:DB8::0:1]/"], ["http://[2001:db8:0:0:1:0:0:1]/"], ["http://[1:0:0:2::3:0]/"],
  ["http://[::ffff:192.168.0.1]/"], ["http://[::127.0.0.1]/"], ["http://[1::2::3]/"],
  ["http://[1:2:3:4:5:6:7:8:9]/"], ["http://[::1.2.3]/"], ["http://[::1.2.3.4.5]/"],
  ["http://[1:2:3:4:5:6:7]/"], ["http://[:1]/"], ["http://[1:]/"], ["http://[::1/"],
  ["http://[::01.2.3.4]/"], ["http://[::1.2.3.256]/"], ["http://[fe80::1%25eth0]/"],
  ["http://[0:0:1:0:0:0:0:0]/"], ["http://[1:0:0:0:1:0:0:0]/"],
  ["mailto:a@b"], ["ftp://a/"], ["file:///etc/passwd"], ["ws://a/"], ["javascript:alert(1)"],
  ["dav.example/x"], [""], ["/x"], ["https:"], ["1http://a/"],
  // relative
  ["", B], ["b.ics", B], ["./b.ics", B], ["../b.ics", B], ["../../../../b", B],
  ["/other/", B], ["//other.example/x", B], ["///other.example/x", B], ["\\\\other/x", B],
  ["\\x", B], ["?y=2", B], ["?", B], ["#g", B], ["#", B], ["https:b.ics", B], ["https:/b", B],
  ["https://dav.example:8443/z", B], ["http:b.ics", B], ["http://dav.example/z", B],
  ["  b c.ics ", B], ["b\n.ics", B], ["%2e%2e/x", B], ["..", B], [".", B], ["x/..", B],
  ["x/.", B], ["https://u:p@dav.example:8443/a#frag", B], ["mailto:x@y", B],
  ["//[::1]:1/", B], ["//:80/", B], ["//h:99999/", B],
  ["b.ics", "https://h/"], ["b.ics", "https://h"], ["..", "https://h/a/"],
  ["c", "https://h/a/b/"], ["c?d", "https://h/a/b?x#y"], ["#z", "https://h/a?x#y"],
  ["/%7Euser/ö", "https://h/a"], ["", "https://h/a?q"],
  // the research gate and the page reader's redirects
  ["https://example.org:443/a#f"], ["http://example.org:443/"], ["https://example.org:80/"],
  ["http://drucker.local./"], ["http://intranet/x"], ["http://100.64.0.1/"],
  ["http://[::ffff:8.8.8.8]/"], ["http://[fe80::1]/"], ["http://[2001:200::1]/"],
  ["https://example.org:8443/"], ["ftp://example.org/"], ["mailto:a@example.org"],
  ["v2", "http://seite.beispiel.de/v1"], ["/f2", "http://seite.beispiel.de/f1#x"],
  ["http://10.0.0.1/", "https://seite.beispiel.de/privat"],
];

// A case without result says why: "anderes_schema" when Node read a URL of another scheme,
// "keine_url" when it read none.
const tabelle = faelle.map(([eingabe, basis]) => {
  let ergebnis = null;
  let fehler = "keine_url";
  try {
    const u = basis === undefined ? new URL(eingabe) : new URL(eingabe, basis);
    if (u.protocol === "http:" || u.protocol === "https:") {
      ergebnis = { href: u.href, username: u.username, password: u.password,
                   hostname: u.hostname, port: u.port, pathname: u.pathname,
                   search: u.search, hash: u.hash };
    } else {
      fehler = "anderes_schema";
    }
  } catch { ergebnis = null; }
  const zeile = basis === undefined ? { eingabe, ergebnis } : { eingabe, basis, ergebnis };
  return ergebnis === null ? { ...zeile, fehler } : zeile;
});
writeFileSync(new URL("./url_tabelle.json", import.meta.url),
  "[\n" + tabelle.map((zeile) => JSON.stringify(zeile)).join(",\n") + "\n]\n");

// link_tabelle.json: the canonical form of links for the phishing check, built on Node's URL
// the same way (controls refused, trimmed, parsed, user data dropped, trailing host dots
// removed, escapes of unreserved characters decoded and the rest in upper case). The SHA-256
// of each form is added by link_tabelle_hashes.py with Python's hashlib.
const links = [
  "HTTPS://Beispiel.DE.:443/a/%7euser/%e4?q=%41#Top", "http://beispiel.de", "https://beispiel.de/a/~user",
  "https://anna:geheim@beispiel.de/login", "https://anna@beispiel.de/login", "https://beispiel.de/login",
  "https://beispiel.de.../x", "https://.../x", "https://./x", "http://beispiel.de:80/x", "https://beispiel.de:8443/x",
  "https://h/%zz%", "https://h/a%2", "https://h/%2E%2f%20%25%7E%41%5f%2D",
  "https://h/?q=%2e%2F#%7e%e4", "  https://beispiel.de/  ", "\u00a0https://beispiel.de/\u3000",
  "https://beis\tpiel.de/", "https://beispiel.de/\n", "https://beispiel.de/\u202e", "https://beispiel.de/\u2066",
  "https://beispiel.de/\u0085", "https://beispiel.de/\u007f", "ftp://x", "mailto:a@beispiel.de", "javascript:alert(1)",
  "beispiel.de/login", "//beispiel.de/", "https://", "https://h:99999/", "http://[::1", "https://bücher.example/",
  "https://xn--bcher-kva.example/", "https://BÜCHER.example./pfad", "https://beispiel.de/a/../b/./c",
  "https://beispiel.de\\a\\b", "https://beispiel.de/ä ö", "http://127.1/", "http://[::FFFF:1.2.3.4]/",
  "https://beispiel.de/#", "https://beispiel.de/?", "https://beispiel.de/a#b#c", "https://a.b.beispiel.de/%7Euser/",
  "https://shop.beispiel.de/x", "HTTP://WWW.BEISPIEL.DE/Pfad?Q=1", "https://beispiel.de:/", "https://user:@h/",
];

function verboten(text) {
  for (const zeichen of text) {
    const c = zeichen.codePointAt(0);
    if (c <= 0x1f || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
      return true;
  }
  return false;
}

function escapes(text) {
  return text.replace(/%([0-9A-Fa-f]{2})/g, (_, hex) => {
    const c = String.fromCharCode(parseInt(hex, 16));
    return /[A-Za-z0-9\-._~]/.test(c) ? c : "%" + hex.toUpperCase();
  });
}

function normalform(link) {
  if (Buffer.byteLength(link) > 65536 || verboten(link)) return { fehler: "ungueltig" };
  let u;
  try { u = new URL(link.trim()); } catch { return { fehler: "keine_webadresse" }; }
  if (u.protocol !== "http:" && u.protocol !== "https:") return { fehler: "nur_http" };
  u.username = "";
  u.password = "";
  if (u.hostname.endsWith(".")) {
    const host = u.hostname.replace(/\.+$/, "");
    let gueltig = host !== "";
    try { if (gueltig) new URL("https://" + host + "/"); } catch { gueltig = false; }
    if (!gueltig) return { fehler: "zieldomain" };
    u.hostname = host;
  }
  return { form: escapes(u.href) };
}

writeFileSync(new URL("./link_tabelle.json", import.meta.url),
  "[\n" + links.map((link) => JSON.stringify({ link, ...normalform(link) })).join(",\n") + "\n]\n");
