// The printed layout sheet: all nine layers on one page, each key's type in words and
// its label, with the program's name and the date. The sheet is built afresh whenever
// the engine prints (from "Print layout…", Ctrl+P or the engine's own menu), and only it
// prints (print_sheet.css).

import { KEY_COUNT, LAYER_COUNT } from "./layout.js";
import { entryAt } from "./layout_store.js";
import { lookOf, sheetLabel } from "./tile_looks.js";
import { byId, el, group } from "./dom.js";

/** @param {number} layer */
function layerBlock(layer) {
  const keys = group("sheet-keys");
  for (let key = 0; key < KEY_COUNT; key++) {
    const entry = entryAt(layer, key);
    const look = lookOf(entry);
    const head = group("sheet-key-head", el("span", "sheet-index", String(key)), el("span", "sheet-type", look.badge));
    keys.append(group(`sheet-key${look.tileClass ? "" : " sheet-empty"}`, head, el("span", "sheet-label", sheetLabel(entry))));
  }
  return group("sheet-layer", el("h2", "sheet-layer-name", `Layer ${layer}`), keys);
}

function buildSheet() {
  const sheet = byId("printSheet");
  const layers = group("sheet-layers");
  for (let layer = 0; layer < LAYER_COUNT; layer++) layers.append(layerBlock(layer));
  const date = new Date().toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" });
  sheet.replaceChildren(group("sheet-head", el("h1", "sheet-title", "Brenvik Zezo"), el("span", "sheet-date", date)), layers);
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
