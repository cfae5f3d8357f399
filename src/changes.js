// Unsaved changes: the header's marker, the marked layers, the history buttons and
// keys, and discarding; all follow from the layout being edited and the saved layout.

import {
  changedKeys,
  editsStored,
  redo,
  redoCount,
  replaceEntries,
  savedEntryAt,
  undo,
  undoCount,
} from "./layout_store.js";
import { revealStep } from "./selection.js";
import { markChangedLayers } from "./layer_select.js";
import { byId } from "./dom.js";

/** @typedef {import("./layout_store.js").Step} Step */

const unsavedMarker = byId("unsavedMarker");
const unsavedText = byId("unsavedText");
const undoBtn = /** @type {HTMLButtonElement} */ (byId("undoBtn"));
const redoBtn = /** @type {HTMLButtonElement} */ (byId("redoBtn"));
const discardBtn = byId("discardBtn");

export function showChanges() {
  const changed = changedKeys();
  const keys = `${changed.length} ${changed.length === 1 ? "key" : "keys"}`;
  // Saved, but the pad did not confirm it: a save is still to be made.
  const notOnPad = changed.length > 0 && editsStored();
  unsavedMarker.hidden = changed.length === 0;
  unsavedText.textContent = notOnPad ? "Not on the pad" : "Unsaved changes";
  byId("unsavedCount").textContent = String(changed.length);
  unsavedMarker.title = notOnPad
    ? `${keys} saved here but not on the Macropad: it has not confirmed a save of them`
    : `${keys} ${changed.length === 1 ? "differs" : "differ"} from the layout on the Macropad`;
  discardBtn.hidden = changed.length === 0;
  markChangedLayers(new Set(changed.map(({ layer }) => layer)));
  undoBtn.disabled = undoCount() === 0;
  redoBtn.disabled = redoCount() === 0;
}

function discardChanges() {
  const changed = changedKeys();
  if (changed.length === 0) return;
  const count = changed.length === 1 ? "the change to 1 key" : `the changes to ${changed.length} keys`;
  if (!confirm(`Discard ${count} and return to the saved layout?`)) return;
  const step = replaceEntries(changed.map(({ layer, key }) => ({ layer, key, entry: savedEntryAt(layer, key) })));
  if (step) revealStep(step);
}

/** @param {Step | undefined} step */
function reveal(step) {
  if (step) revealStep(step);
}

const undoStep = () => reveal(undo());
const redoStep = () => reveal(redo());

/** @param {KeyboardEvent} event */
function historyAction(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? redoStep : undoStep;
  if (key === "y" && !event.shiftKey) return redoStep;
  return null;
}

/**
 * Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y. Text fields keep their own undo; the capture box
 * never lets a key press through, since it is recording a combo.
 * @param {KeyboardEvent} event
 */
function onHistoryKey(event) {
  const action = historyAction(event);
  if (!action || (event.target instanceof Element && event.target.closest("input, textarea"))) return;
  event.preventDefault();
  action();
}

export function wireChanges() {
  undoBtn.addEventListener("click", undoStep);
  redoBtn.addEventListener("click", redoStep);
  discardBtn.addEventListener("click", discardChanges);
  document.addEventListener("keydown", onHistoryKey);
}
