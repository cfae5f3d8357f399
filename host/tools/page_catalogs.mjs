// The page's catalogs, built from po/: every language of po/LINGUAS as a module that
// hands the page its messages and its Plural-Forms as a function. Fuzzy and empty
// translations are left out (the page shows those in English), and so are the host's
// own texts (the template's messages that no file under src/ uses). Each language's
// messages go in as JSON text, which the page reads when it first uses that language:
// for a language not shown the engine only scans a string, where an object literal of
// every language cost each start-up its parsing.
//
//   node page_catalogs.mjs PO_DIR I18N_MODULE OUTPUT [MORE.po...]
//
// I18N_MODULE is how the module imports src/translation.js (a path for the bundler, or
// "./translation.js" where the page's sources are served as they are). Each MORE.po is
// one language more, named by its file (the tests' pseudo-language).

import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

const ESCAPES = { n: "\n", t: "\t", r: "\r", '"': '"', "\\": "\\", a: "\x07", b: "\b", f: "\f", v: "\v" };

/** @param {string} quoted a PO string with its quotes */
function unquote(quoted) {
  return quoted.slice(1, -1).replace(/\\(.)/g, (whole, letter) => ESCAPES[letter] ?? whole);
}

/**
 * The entries of a PO file, each with its context, message, forms and flags.
 * @param {string} text
 */
export function parsePo(text) {
  const entries = [];
  let entry = null;
  let field = null;
  const finish = () => {
    if (entry && entry.msgid !== undefined) entries.push(entry);
    entry = null;
    field = null;
  };
  for (const rawLine of text.split("\n")) {
    const line = rawLine.trim();
    if (line === "" || line.startsWith("#~")) {
      if (line === "") finish();
      continue;
    }
    entry ??= { flags: [], references: [], msgstr: [] };
    if (line.startsWith("#,")) {
      entry.flags.push(
        ...line
          .slice(2)
          .split(",")
          .map((flag) => flag.trim()),
      );
      continue;
    }
    if (line.startsWith("#:")) {
      entry.references.push(...line.slice(2).trim().split(/\s+/));
      continue;
    }
    if (line.startsWith("#")) continue;
    const keyword = /^(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(".*")$/.exec(line);
    if (keyword) {
      if ((keyword[1] === "msgctxt" || keyword[1] === "msgid") && entry.msgid !== undefined) {
        finish();
        entry = { flags: [], references: [], msgstr: [] };
      }
      field = keyword[1].startsWith("msgstr") ? ["msgstr", Number(keyword[2] ?? 0)] : [keyword[1]];
      append(entry, field, unquote(keyword[3]));
    } else if (line.startsWith('"') && field) {
      append(entry, field, unquote(line));
    } else {
      throw new Error(`not a PO line: ${line}`);
    }
  }
  finish();
  return entries;
}

function append(entry, [name, index], text) {
  if (name === "msgstr") entry.msgstr[index] = (entry.msgstr[index] ?? "") + text;
  else entry[name] = (entry[name] ?? "") + text;
}

/**
 * The Plural-Forms expression as JavaScript: C's and JavaScript's operators agree on
 * the ones gettext allows, and a comparison's true is 1, as in C.
 * @param {string} header the PO header's text
 */
export function pluralFunction(header) {
  const forms = /^Plural-Forms:\s*nplurals\s*=\s*(\d+);\s*plural\s*=\s*([^;\n]+);?\s*$/m.exec(header);
  if (!forms) throw new Error("no Plural-Forms in the header");
  const expression = forms[2].trim();
  // Only what gettext's grammar has; "/" is left out, since C divides whole numbers.
  if (!/^[n\d\s()?:!=<>&|%+*-]+$/.test(expression)) throw new Error(`unexpected Plural-Forms: ${expression}`);
  const plural = new Function("n", `return Number(${expression});`);
  return { count: Number(forms[1]), expression, plural };
}

/** @param {{ msgctxt?: string, msgid: string }} entry the key the page looks the entry up by */
function keyOf(entry) {
  return entry.msgctxt === undefined ? entry.msgid : `${entry.msgctxt}\u0004${entry.msgid}`;
}

/**
 * The keys of the template's messages that the page uses: those with a reference to
 * a file under src/. A template without such references would leave the page in
 * English; that is an error.
 * @param {string} template the template's text (po/brenvik-zezo.pot)
 */
export function pageKeysOf(template) {
  const keys = new Set(
    parsePo(template)
      .filter((entry) => entry.msgid !== "" && entry.references.some((reference) => reference.startsWith("src/")))
      .map(keyOf),
  );
  if (keys.size === 0) throw new Error("the template names no message of the page's (src/)");
  return keys;
}

/**
 * The catalog of one PO file: its messages that the page uses (`pageKeys`), keyed as
 * the page looks them up.
 * @param {string} text
 * @param {Set<string>} pageKeys
 */
export function catalogOf(text, pageKeys) {
  const entries = parsePo(text);
  const header = entries.find((entry) => entry.msgid === "" && entry.msgctxt === undefined);
  if (!header) throw new Error("no header");
  const { expression } = pluralFunction(header.msgstr[0]);
  const messages = {};
  for (const entry of entries) {
    if (entry === header || entry.flags.includes("fuzzy") || entry.msgstr.some((form) => !form)) continue;
    const key = keyOf(entry);
    if (pageKeys.has(key)) messages[key] = entry.msgstr;
  }
  return { expression, messages };
}

/** @param {string} poDir */
export function languagesOf(poDir) {
  return readFileSync(path.join(poDir, "LINGUAS"), "utf8")
    .split("\n")
    .map((line) => line.replace(/#.*/, "").trim())
    .filter(Boolean);
}

/**
 * One language's entry in the catalogs handed to `addCatalogs`.
 * @param {string} code
 * @param {string} text its PO file's text
 * @param {Set<string>} pageKeys the template's messages that the page uses
 */
export function catalogEntry(code, text, pageKeys) {
  const { expression, messages } = catalogOf(text, pageKeys);
  // What the settings list the language as, known without reading its messages.
  const name = messages["language name\u0004English"]?.[0] ?? code;
  const json = JSON.stringify(JSON.stringify(messages));
  return `  ${JSON.stringify(code)}: { name: ${JSON.stringify(name)}, plural: (n) => Number(${expression}), messages: ${json} },`;
}

/**
 * The module's text.
 * @param {string} poDir
 * @param {string} i18nModule
 * @param {string[]} morePoFiles
 */
export function catalogsModule(poDir, i18nModule, morePoFiles = []) {
  const pageKeys = pageKeysOf(readFileSync(path.join(poDir, "brenvik-zezo.pot"), "utf8"));
  const files = [...languagesOf(poDir).map((code) => path.join(poDir, `${code}.po`)), ...morePoFiles];
  return [
    "// Built from po/ by host/tools/page_catalogs.mjs.",
    `import { addCatalogs } from ${JSON.stringify(i18nModule)};`,
    "addCatalogs({",
    ...files.map((file) => catalogEntry(path.basename(file, ".po"), readFileSync(file, "utf8"), pageKeys)),
    "});",
    "",
  ].join("\n");
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [poDir, i18nModule, output, ...morePoFiles] = process.argv.slice(2);
  writeFileSync(output, catalogsModule(poDir, i18nModule, morePoFiles));
}
