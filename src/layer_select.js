// The header's layer selector and the layer number above the grid; layers with unsaved
// changes are marked in the list.

import { LAYER_COUNT } from "./layout.js";
import { showLayer } from "./selection.js";
import { byId, el } from "./dom.js";
import { _, format } from "./translation.js";

const layerSelect = /** @type {HTMLSelectElement} */ (byId("layerSelect"));

export function fillLayerSelect() {
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    const option = el("option", null, layerName(layer));
    option.value = String(layer);
    layerSelect.append(option);
  }
  layerSelect.value = "0";
  layerSelect.addEventListener("change", () => showLayer(Number(layerSelect.value)));
}

/** @param {number} layer */
export function layerName(layer) {
  return format(_("Layer {layer}"), { layer });
}

/** @param {number} layer */
export function showLayerChoice(layer) {
  layerSelect.value = String(layer);
  byId("layerNum").textContent = String(layer);
}

/** @param {Set<number>} changedLayers */
export function markChangedLayers(changedLayers) {
  for (const option of layerSelect.options) {
    const changedLayer = changedLayers.has(Number(option.value));
    option.textContent = `${layerName(Number(option.value))}${changedLayer ? " •" : ""}`;
    option.classList.toggle("changed", changedLayer);
  }
}
