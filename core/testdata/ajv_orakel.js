// Runs ajv 8 (the reference validator) over a list of [schema, value] cases and writes, per
// case, either "ungueltig" (the schema does not compile) or the errors as
// [instancePath, schemaPath, keyword], with schemaPath's "#" dropped and its percent escapes
// decoded, and a false schema named "falseSchema" at the schema's own location.
// Usage: node ajv_orakel.js <node_modules> <cases.json> <out.json>
const [modules, ein, aus] = process.argv.slice(2);
const Ajv = require(modules + "/ajv");
const fs = require("fs");
const faelle = JSON.parse(fs.readFileSync(ein, "utf8"));
const ergebnis = faelle.map(([schema, wert]) => {
  const ajv = new Ajv({ allErrors: true, strict: false });
  let v;
  try {
    v = ajv.compile(schema);
  } catch (e) {
    return "ungueltig";
  }
  v(wert);
  return (v.errors || []).map((e) => {
    let pfad = decodeURIComponent(e.schemaPath.replace(/^#/, ""));
    let wort = e.keyword;
    if (wort === "false schema") {
      wort = "falseSchema";
      pfad = pfad.replace(/\/false schema$/, "");
    }
    return [e.instancePath, pfad, wort];
  });
});
fs.writeFileSync(aus, JSON.stringify(ergebnis));
