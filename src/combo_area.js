// The Combo area: the capture box records the pad's key names of the keys pressed in
// it, in order, without repeats; Confirm binds them.

import { comboNames } from "./layout.js";
import { padKeyName } from "./key_names.js";
import { closeEditor, currentEntry, setEntry } from "./selection.js";
import { editorButtons, el, group } from "./dom.js";
import { _ } from "./translation.js";

/** @type {string[]} The names captured, not yet confirmed. */
let comboKeys = [];
// Whether the last press in the capture box added LEFT_SHIFT (it may be a Shift+Tab).
let comboShiftAdded = false;

/**
 * @param {HTMLElement} area
 * @param {() => void} clear empties the key and draws the area anew
 */
export function renderComboArea(area, clear) {
  const entry = currentEntry();
  comboKeys = entry.type === "combo" ? comboNames(entry.value) : [];

  const comboDisplay = el("div", "combo-capture");
  comboDisplay.id = "comboDisplay";
  comboDisplay.tabIndex = 0;
  comboDisplay.dataset.focus = "comboDisplay";
  comboDisplay.setAttribute("role", "textbox");
  comboDisplay.setAttribute("aria-label", _("Key combination"));
  comboDisplay.setAttribute("aria-describedby", "comboHelp");
  comboDisplay.setAttribute("aria-live", "polite");
  showComboKeys(comboDisplay);
  const comboHelp = el(
    "div",
    "hint-text",
    _("Press the keys one after another. Tab leaves the box; Escape is recorded as a key."),
  );
  comboHelp.id = "comboHelp";
  comboDisplay.addEventListener("click", () => {
    comboKeys = [];
    comboDisplay.textContent = _("Recording...");
    comboDisplay.classList.add("empty");
    comboDisplay.focus();
  });
  comboDisplay.addEventListener("keydown", (event) => captureKey(event, comboDisplay));

  const clearCombo = () => {
    comboKeys = [];
    clear();
  };
  const buttons = editorButtons("pink", confirmCombo, clearCombo);
  /** @type {HTMLElement} */ (buttons.lastChild).id = "comboDone";
  area.append(group("sub-section", comboDisplay, comboHelp, buttons));
}

/** @param {HTMLElement} comboDisplay */
function showComboKeys(comboDisplay) {
  if (comboKeys.length === 0) {
    comboDisplay.textContent = _("Click & Press Keys...");
    comboDisplay.classList.add("empty");
  } else {
    comboDisplay.textContent = comboKeys.join(" + ");
    comboDisplay.classList.remove("empty");
  }
}

/**
 * Tab and Shift+Tab leave the box, so that a keyboard alone gets out; with Control, Alt
 * or the Windows key held, Tab is recorded like any key.
 * @param {KeyboardEvent} event
 */
function isLeavingTab(event) {
  return event.key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey;
}

/**
 * @param {KeyboardEvent} event
 * @param {HTMLElement} comboDisplay
 */
function captureKey(event, comboDisplay) {
  if (isLeavingTab(event)) {
    // The Shift of Shift+Tab was pressed to leave, not for the combo.
    if (event.shiftKey && comboShiftAdded && comboKeys.at(-1) === "LEFT_SHIFT") {
      comboKeys.pop();
      showComboKeys(comboDisplay);
    }
    return;
  }
  // The press belongs to the combo, not to the page; a held key's repeats add nothing.
  event.preventDefault();
  event.stopPropagation();
  if (event.repeat) return;
  const name = padKeyName(event.key);
  comboShiftAdded = name === "LEFT_SHIFT" && !comboKeys.includes(name);
  if (!comboKeys.includes(name)) comboKeys.push(name);
  showComboKeys(comboDisplay);
}

function confirmCombo() {
  if (comboKeys.length > 0) setEntry({ type: "combo", value: [...comboKeys], appName: "" });
  closeEditor();
}
