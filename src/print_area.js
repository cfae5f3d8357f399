// The Print area: the text the key types, confirmed with Enter or Confirm.

import { closeEditor, currentEntry, setEntry } from "./selection.js";
import { editorButtons, el, group } from "./dom.js";
import { _ } from "./translation.js";

/**
 * @param {HTMLElement} area
 * @param {() => void} clear empties the key and draws the area anew
 */
export function renderPrintArea(area, clear) {
  const entry = currentEntry();
  const printInput = el("input", "dark-input");
  printInput.type = "text";
  printInput.id = "printInput";
  printInput.placeholder = _("Text...");
  printInput.value = entry.type === "print" ? String(entry.value ?? "") : "";
  printInput.dataset.focus = "printInput";
  printInput.dir = "auto";
  printInput.setAttribute("aria-label", _("Text to type"));
  // Enter confirms, as the Confirm button does.
  printInput.addEventListener("keydown", (event) => {
    if (event.key === "Enter") confirmPrint(printInput.value);
  });

  const buttons = editorButtons("cyan", () => confirmPrint(printInput.value), clear);
  /** @type {HTMLElement} */ (buttons.lastChild).id = "printDone";
  area.append(group("sub-section", printInput, buttons));
}

/**
 * A blank text leaves the key as it was; Clear empties it.
 * @param {string} text
 */
function confirmPrint(text) {
  const trimmed = text.trim();
  if (trimmed) setEntry({ type: "print", value: trimmed, appName: "" });
  closeEditor();
}
