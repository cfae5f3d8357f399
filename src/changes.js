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
import { _, format, ngettext } from "./translation.js";

/** @typedef {import("./layout_store.js").Step} Step */

const unsavedMarker = byId("unsavedMarker");
const unsavedText = byId("unsavedText");
const undoBtn = /** @type {HTMLButtonElement} */ (byId("undoBtn"));
const redoBtn = /** @type {HTMLButtonElement} */ (byId("redoBtn"));
const discardBtn = byId("discardBtn");

export function showChanges() {
  const changed = changedKeys();
  const count = changed.length;
  // Saved, but the pad did not confirm it: a save is still to be made.
  const notOnPad = count > 0 && editsStored();
  unsavedMarker.hidden = count === 0;
  unsavedText.textContent = notOnPad ? _("Not on the pad") : _("Unsaved changes");
  byId("unsavedCount").textContent = String(count);
  unsavedMarker.title = notOnPad
    ? format(
        ngettext(
          "{count} key saved here but not on the Macropad: it has not confirmed a save of them",
          "{count} keys saved here but not on the Macropad: it has not confirmed a save of them",
          count,
        ),
        { count },
      )
    : format(
        ngettext(
          "{count} key differs from the layout on the Macropad",
          "{count} keys differ from the layout on the Macropad",
          count,
        ),
        { count },
      );
  discardBtn.hidden = changed.length === 0;
  markChangedLayers(new Set(changed.map(({ layer }) => layer)));
  undoBtn.disabled = undoCount() === 0;
  redoBtn.disabled = redoCount() === 0;
}

function discardChanges() {
  const changed = changedKeys();
  if (changed.length === 0) return;
  const count = changed.length;
  const question = ngettext(
    "Discard the change to {count} key and return to the saved layout?",
    "Discard the changes to {count} keys and return to the saved layout?",
    count,
  );
  if (!confirm(format(question, { count }))) return;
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
