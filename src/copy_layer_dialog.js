// "Copy layer to…": the nine keys of the layer shown put on another layer, as one
// undoable step, after the dialog's one confirmation.

import { LAYER_COUNT, allKeys, cloneEntry } from "./layout.js";
import { entryAt, replaceEntries } from "./layout_store.js";
import { revealStep, shownLayer } from "./selection.js";
import { EMPTY_LOOK, lookOf } from "./tile_looks.js";
import { announce, byId, el } from "./dom.js";

const dialog = /** @type {HTMLDialogElement} */ (byId("copyLayerDialog"));
const target = /** @type {HTMLSelectElement} */ (byId("copyLayerTarget"));
const confirmButton = byId("copyLayerConfirmBtn");

/** @param {number} layer */
function boundKeyCount(layer) {
  return allKeys().filter((place) => place.layer === layer && lookOf(entryAt(layer, place.key)) !== EMPTY_LOOK).length;
}

// The dialog is the one confirmation: it says what the copy replaces.
function showCopyLayerWarning() {
  const to = Number(target.value);
  const bound = boundKeyCount(to);
  const lost =
    bound === 0 ? "it has no bound keys" : `its ${bound} bound ${bound === 1 ? "key is" : "keys are"} replaced`;
  byId("copyLayerWarning").textContent =
    `All nine keys of layer ${shownLayer()} are put on layer ${to}; ${lost}. Undo brings them back.`;
  confirmButton.textContent = `Copy to layer ${to}`;
}

function openCopyLayerDialog() {
  const from = shownLayer();
  byId("copyLayerTitle").textContent = `Copy layer ${from} to…`;
  const options = [];
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    if (layer === from) continue;
    const layerOption = el("option", null, `Layer ${layer}`);
    layerOption.value = String(layer);
    options.push(layerOption);
  }
  target.replaceChildren(...options);
  showCopyLayerWarning();
  dialog.showModal();
  target.focus();
}

/**
 * @param {number} from
 * @param {number} to
 */
function copyLayer(from, to) {
  const step = replaceEntries(
    allKeys()
      .filter(({ layer }) => layer === from)
      .map(({ key }) => ({ layer: to, key, entry: cloneEntry(entryAt(from, key)) })),
  );
  if (step) revealStep(step);
  announce(step ? `Layer ${from} copied to layer ${to}` : `Layer ${to} already holds the same keys`);
}

export function wireCopyLayerDialog() {
  byId("copyLayerBtn").addEventListener("click", openCopyLayerDialog);
  target.addEventListener("change", showCopyLayerWarning);
  byId("copyLayerCancelBtn").addEventListener("click", () => dialog.close());
  confirmButton.addEventListener("click", () => {
    const to = Number(target.value);
    dialog.close();
    copyLayer(shownLayer(), to);
  });
}
