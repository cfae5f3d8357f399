// A pseudo-language made at test time from the template: every letter of every message
// turned into a look-alike outside the Latin alphabet's plain letters, placeholders
// kept. Whatever plain letters the page still shows were never translated.
import { readFileSync } from "node:fs";
import path from "node:path";
import { parsePo } from "../../../host/tools/page_catalogs.mjs";

const TEMPLATE = path.resolve(import.meta.dirname, "../../../po/brenvik-zezo.pot");
const PLAIN = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const LOOK_ALIKES = "áƀçđéƒĝĥíĵķĺɱñóƥʠŕšŧúʋŵẋýžÁƁÇĐÉƑĜĤÍĴĶĹṀÑÓƤǪŔŠŦÚṼŴẊÝŽ";
export const PSEUDO = "qps";

/** @param {string} text */
function pseudo(text) {
  return text
    .split(/(\{\w+\})/)
    .map((part, index) =>
      index % 2 === 1 ? part : [...part].map((letter) => LOOK_ALIKES[PLAIN.indexOf(letter)] ?? letter).join(""),
    )
    .join("");
}

/** The module text that adds the pseudo-language to the page's catalogs. */
export function pseudoCatalogModule() {
  const messages = {};
  for (const entry of parsePo(readFileSync(TEMPLATE, "utf8"))) {
    if (entry.msgid === "") continue;
    const key = entry.msgctxt === undefined ? entry.msgid : `${entry.msgctxt}\u0004${entry.msgid}`;
    // The direction is a word the page reads, not one it shows.
    if (entry.msgctxt === "text direction") continue;
    messages[key] =
      entry.msgid_plural === undefined ? [pseudo(entry.msgid)] : [pseudo(entry.msgid), pseudo(entry.msgid_plural)];
  }
  return `\naddCatalogs({ ${PSEUDO}: { plural: (n) => Number(n != 1), messages: ${JSON.stringify(messages)} } });\n`;
}

/**
 * Runs in the page: every text, aria-label, title and placeholder that still holds a
 * word of plain Latin letters, but for the pad's key names and protocol words
 * (capitals and underscores), the product's name and what the test put there itself.
 * @param {string[]} allowed
 */
export function englishLeftInPage(allowed) {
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
    check(node.parentElement?.id || node.parentElement?.className || "text", node.textContent ?? "");
  }
  for (const element of document.querySelectorAll("[aria-label], [title], [placeholder]")) {
    for (const name of ["aria-label", "title", "placeholder"]) {
      const value = element.getAttribute(name);
      if (value) check(`${element.id || element.className}[${name}]`, value);
    }
  }
  check("title", document.title);
  return left;
}
