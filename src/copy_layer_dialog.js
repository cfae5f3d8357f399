// "Copy layer to…": the nine keys of the layer shown put on another layer, as one
// undoable step, after the dialog's one confirmation.

import { LAYER_COUNT, allKeys, cloneEntry } from "./layout.js";
import { entryAt, replaceEntries } from "./layout_store.js";
import { revealStep, activeLayer } from "./selection.js";
import { looksEmpty } from "./tile_looks.js";
import { announce, byId, el } from "./dom.js";
import { _, format, ngettext } from "./translation.js";
import { layerName } from "./layer_select.js";

const dialog = /** @type {HTMLDialogElement} */ (byId("copyLayerDialog"));
const target = /** @type {HTMLSelectElement} */ (byId("copyLayerTarget"));
const confirmButton = byId("copyLayerConfirmBtn");

/** @param {number} layer */
function boundKeyCount(layer) {
  return allKeys().filter((place) => place.layer === layer && !looksEmpty(entryAt(layer, place.key))).length;
}

// The dialog is the one confirmation: it says what the copy replaces.
function showCopyLayerWarning() {
  const to = Number(target.value);
  const bound = boundKeyCount(to);
  const from = activeLayer();
  byId("copyLayerWarning").textContent =
    bound === 0
      ? format(_("All nine keys of layer {from} are put on layer {to}; it has no bound keys. Undo brings them back."), {
          from,
          to,
        })
      : format(
          ngettext(
            "All nine keys of layer {from} are put on layer {to}; its {count} bound key is replaced. Undo brings them back.",
            "All nine keys of layer {from} are put on layer {to}; its {count} bound keys are replaced. Undo brings them back.",
            bound,
          ),
          { from, to, count: bound },
        );
  confirmButton.textContent = format(_("Copy to layer {layer}"), { layer: to });
}

function openCopyLayerDialog() {
  const from = activeLayer();
  byId("copyLayerTitle").textContent = format(_("Copy layer {layer} to…"), { layer: from });
  const options = [];
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    if (layer === from) continue;
    const layerOption = el("option", null, layerName(layer));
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
  announce(
    step
      ? format(_("Layer {from} copied to layer {to}"), { from, to })
      : format(_("Layer {layer} already holds the same keys"), { layer: to }),
  );
}

export function wireCopyLayerDialog() {
  byId("copyLayerBtn").addEventListener("click", openCopyLayerDialog);
  target.addEventListener("change", showCopyLayerWarning);
  byId("copyLayerCancelBtn").addEventListener("click", () => dialog.close());
  confirmButton.addEventListener("click", () => {
    const to = Number(target.value);
    dialog.close();
    copyLayer(activeLayer(), to);
  });
}
