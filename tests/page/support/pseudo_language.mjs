// A pseudo-language made from the template: every letter of every message turned into
// a look-alike outside the Latin alphabet's plain letters, placeholders and the pad's
// words (LAUNCH_APP:, key names) kept as a translation keeps them. Whatever plain
// letters a program still shows were never translated. One generator for every suite:
// the page tests take its catalog as it is; the build compiles the same PO file for
// the host's texts and packs it into the tests' variant of the window's page:
//
//   node pseudo_language.mjs OUTPUT.po
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { catalogEntry, pageKeysOf, parsePo } from "../../../host/tools/page_catalogs.mjs";

const TEMPLATE = path.resolve(import.meta.dirname, "../../../po/brenvik-zezo.pot");
const PLAIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const LOOK_ALIKES = [..."áƀçđéƒĝĥíĵķĺɱñóƥʠŕšŧúʋŵẋýžÁƁÇĐÉƑĜĤÍĴĶĹṀÑÓƤǪŔŠŦÚṼŴẊÝŽ"];
export const PSEUDO = "qps";

// What stays as it is: a {name} placeholder, a word of the pad's (capitals with "_").
const KEPT = /(\{\w+\}|\b[A-Z][A-Z0-9]*_[A-Z0-9_]*\b)/;

/** @param {string} text */
function pseudo(text) {
  return text
    .split(KEPT)
    .map((part, index) =>
      index % 2 === 1 ? part : [...part].map((letter) => LOOK_ALIKES[PLAIN.indexOf(letter)] ?? letter).join(""),
    )
    .join("");
}

/** @param {string} text as a PO string, quotes included */
function quoted(text) {
  const escaped = text.replace(
    /[\\"\n\t]/g,
    (letter) => ({ "\\": "\\\\", '"': '\\"', "\n": "\\n", "\t": "\\t" })[letter],
  );
  return `"${escaped}"`;
}

/** The PO file of the pseudo-language: every message of the template, translated. */
export function pseudoCatalog(template = readFileSync(TEMPLATE, "utf8")) {
  const entries = [
    'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n"Plural-Forms: nplurals=2; plural=(n != 1);\\n"',
  ];
  for (const entry of parsePo(template)) {
    if (entry.msgid === "") continue;
    // The direction is a word the programs read, not one they show.
    const translate = entry.msgctxt === "text direction" ? (/** @type {string} */ text) => text : pseudo;
    const lines = [];
    const flags = entry.flags.filter((flag) => flag !== "fuzzy");
    if (flags.length > 0) lines.push(`#, ${flags.join(", ")}`);
    if (entry.msgctxt !== undefined) lines.push(`msgctxt ${quoted(entry.msgctxt)}`);
    lines.push(`msgid ${quoted(entry.msgid)}`);
    if (entry.msgid_plural === undefined) {
      lines.push(`msgstr ${quoted(translate(entry.msgid))}`);
    } else {
      lines.push(`msgid_plural ${quoted(entry.msgid_plural)}`);
      lines.push(`msgstr[0] ${quoted(translate(entry.msgid))}`, `msgstr[1] ${quoted(translate(entry.msgid_plural))}`);
    }
    entries.push(lines.join("\n"));
  }
  return `${entries.join("\n\n")}\n`;
}

/** The module text that adds the pseudo-language to the page's catalogs. */
export function pseudoCatalogModule() {
  const template = readFileSync(TEMPLATE, "utf8");
  return `\naddCatalogs({\n${catalogEntry(PSEUDO, pseudoCatalog(template), pageKeysOf(template))}\n});\n`;
}

/**
 * Runs in the page: every text, aria-label, title and placeholder that still holds a
 * word of plain Latin letters, but for the pad's key names and protocol words
 * (capitals and underscores), the product's name and what the test put there itself;
 * with `shownOnly`, only what is drawn (not in a closed dialog, nor hidden).
 * @param {string[]} allowed
 * @param {boolean} [shownOnly]
 */
export function englishLeftInPage(allowed, shownOnly = false) {
  const left = [];
  const check = (where, text) => {
    for (const word of text.match(/[A-Za-z]{2,}[A-Za-z0-9_]*/g) ?? []) {
      if (/^[A-Z][A-Z0-9_]*$/.test(word) || allowed.includes(word)) continue;
      left.push(`${where}: ${word} (in "${text.trim().slice(0, 80)}")`);
    }
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    // Each language is offered by its own name; the date is in the browser's own
    // locale data, which has none for the pseudo-language.
    if (node.parentElement?.closest("script, style, #languageSelect, .sheet-date")) continue;
    if (shownOnly && node.parentElement?.closest("dialog:not([open]), [hidden]")) continue;
    check(node.parentElement?.id || node.parentElement?.className || "text", node.textContent ?? "");
  }
  for (const element of document.querySelectorAll("[aria-label], [title], [placeholder]")) {
    if (shownOnly && element.closest("dialog:not([open]), [hidden]")) continue;
    for (const name of ["aria-label", "title", "placeholder"]) {
      const value = element.getAttribute(name);
      if (value) check(`${element.id || element.className}[${name}]`, value);
    }
  }
  check("title", document.title);
  return left;
}

if (import.meta.url === `file://${process.argv[1]}`) writeFileSync(process.argv[2], pseudoCatalog());
