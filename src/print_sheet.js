// The printed layout sheet: all nine layers on one page, each key's type in words and
// its whole label (in smaller type where it is long), with the program's name and the
// date. The sheet is built afresh whenever the engine prints (from "Print layout…",
// Ctrl+P or the engine's own menu), and only it prints (print_sheet.css).

import { KEY_COUNT, LAYER_COUNT } from "./layout.js";
import { entryAt } from "./layout_store.js";
import { lookOf, sheetLabel } from "./tile_looks.js";
import { byId, el, group } from "./dom.js";
import { layerName } from "./layer_select.js";

const LABEL_PT = 7.5;
const SMALLEST_PT = 1;
// Print draws text a little apart from the screen: a label's type is chosen to fit at
// this much more than its size.
const MARGIN = 1.05;

/**
 * A label as words that never break inside: lines break at its spaces and after each
 * "+" of a combo, never inside a key name.
 * @param {string} text
 * @returns {Node[]}
 */
function labelWords(text) {
  /** @type {Node[]} */
  const nodes = [];
  for (const part of text.split(/(\s+)/).filter(Boolean)) {
    if (/^\s/.test(part)) {
      nodes.push(document.createTextNode(part));
      continue;
    }
    part.split(/(?<=\+)/).forEach((word, index) => {
      if (index > 0) nodes.push(el("wbr"));
      nodes.push(el("span", "sheet-word", word));
    });
  }
  return nodes;
}

/**
 * Whether the whole label fits its box in type of this size (a word too long for a
 * line sticks out at the side, more lines than fit at the bottom).
 * @param {HTMLElement} label
 * @param {number} size in points
 */
function fitsAt(label, size) {
  label.style.fontSize = `${size * MARGIN}pt`;
  const range = document.createRange();
  range.selectNodeContents(label);
  const text = range.getBoundingClientRect();
  const box = label.getBoundingClientRect();
  return text.right <= box.right + 0.5 && text.bottom <= box.bottom + 0.5;
}

/**
 * The largest type, up to the sheet's own size, at which the whole label fits its box.
 * @param {HTMLElement} label
 */
function fitLabel(label) {
  let fitting = SMALLEST_PT;
  if (fitsAt(label, LABEL_PT)) fitting = LABEL_PT;
  else {
    let tooLarge = LABEL_PT;
    while (tooLarge - fitting > 0.1) {
      const size = (fitting + tooLarge) / 2;
      if (fitsAt(label, size)) fitting = size;
      else tooLarge = size;
    }
  }
  label.style.fontSize = fitting === LABEL_PT ? "" : `${fitting.toFixed(2)}pt`;
}

/** @param {number} layer */
function layerBlock(layer) {
  const keys = group("sheet-keys");
  for (let key = 0; key < KEY_COUNT; key++) {
    const entry = entryAt(layer, key);
    const look = lookOf(entry);
    const head = group("sheet-key-head", el("span", "sheet-index", String(key)), el("span", "sheet-type", look.badge));
    const label = el("span", "sheet-label");
    label.dir = "auto";
    label.append(...labelWords(sheetLabel(entry)));
    keys.append(group(`sheet-key${look.tileClass ? "" : " sheet-empty"}`, head, label));
  }
  return group("sheet-layer", el("h2", "sheet-layer-name", layerName(layer)), keys);
}

function buildSheet() {
  const sheet = byId("printSheet");
  const layers = group("sheet-layers");
  for (let layer = 0; layer < LAYER_COUNT; layer++) layers.append(layerBlock(layer));
  const date = new Date().toLocaleDateString(document.documentElement.lang || undefined, {
    year: "numeric",
    month: "long",
    day: "numeric",
  });
  sheet.replaceChildren(
    group("sheet-head", el("h1", "sheet-title", "Brenvik Zezo"), el("span", "sheet-date", date)),
    layers,
  );
  // Laid out unseen as on paper, so each label's type is chosen by its real size.
  sheet.classList.add("is-measuring");
  for (const label of sheet.querySelectorAll(".sheet-label")) fitLabel(/** @type {HTMLElement} */ (label));
  sheet.classList.remove("is-measuring");
}

/** @param {KeyboardEvent} event */
function onPrintKey(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey || event.key.toLowerCase() !== "p") return;
  event.preventDefault();
  window.print();
}

export function wirePrintSheet() {
  window.addEventListener("beforeprint", buildSheet);
  byId("printBtn").addEventListener("click", () => window.print());
  document.addEventListener("keydown", onPrintKey);
}
