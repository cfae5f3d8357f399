// The texts of the entry page's own elements, in the language in use. index.html holds
// them in English for the page before its script runs; the page tests hold the two
// alike.

import { _, pgettext } from "./translation.js";

/** @typedef {"text" | "title" | "aria-label" | "placeholder"} Place */

/** @returns {[string, Place, string][]} */
function staticTexts() {
  return [
    ["label[for=layerSelect]", "text", _("Layout")],
    ["#settingsBtn", "title", _("Settings")],
    ["#settingsBtn", "aria-label", _("Settings")],
    ["#undoBtn", "text", _("↶ Undo")],
    ["#undoBtn", "title", _("Undo (Ctrl+Z)")],
    ["#redoBtn", "text", _("↷ Redo")],
    ["#redoBtn", "title", _("Redo (Ctrl+Shift+Z)")],
    ["#discardBtn", "text", _("Discard changes")],
    ["#gridHelp", "text", _("Arrow keys move between keys; Enter opens one. Ctrl+C and Ctrl+V copy and paste a key.")],
    [".legend .badge-app", "text", pgettext("action type", "App")],
    [".legend .badge-print", "text", pgettext("action type", "Print")],
    [".legend .badge-combo", "text", pgettext("action type", "Combo")],
    [".legend .badge-empty", "text", pgettext("action type", "Empty")],
    ["#copyLayerBtn", "text", _("Copy layer to…")],
    ["#copyLayerBtn", "title", _("Put the keys of the layer shown on another layer")],
    ["#exportBtn", "text", _("Export…")],
    ["#exportBtn", "title", _("Save the layout shown to a file")],
    ["#importBtn", "text", _("Import…")],
    ["#importBtn", "title", _("Show a layout from a file, unsaved")],
    ["#backupsBtn", "text", _("Backups")],
    ["#backupsBtn", "title", _("Layouts kept after each confirmed save")],
    ["#printBtn", "text", _("Print layout…")],
    ["#printBtn", "title", _("Print all nine layers on one page (Ctrl+P)")],
    ["#rightPanel", "aria-label", _("Key editor")],
    [".empty-state .empty-title", "text", _("No key selected")],
    [".empty-state .empty-sub", "text", _("Click any key on the left to start configuring it")],
    ["#settingsTitle", "text", _("Settings")],
    ["#runInBackgroundName", "text", _("Run in the background")],
    [
      "#runInBackgroundHelp",
      "text",
      _("Closing the window keeps the pad's App keys working; the status icon opens the window again."),
    ],
    ["#startAtLoginName", "text", _("Start at login")],
    [
      "#startAtLoginHelp",
      "text",
      _("Starts Brenvik Zezo without a window when you log in, so the App keys work from the start."),
    ],
    ["#notifyFailedLaunchesName", "text", _("Tell me when a key starts nothing")],
    [
      "#notifyFailedLaunchesHelp",
      "text",
      _("In the background, a desktop notification says why a key of the pad started nothing."),
    ],
    ["#languageName", "text", _("Language")],
    ["#quitAppBtn", "text", _("Quit Brenvik Zezo")],
    ["#settingsCloseBtn", "text", _("Close")],
    ["#addProgramTitle", "text", _("Add program")],
    ["#addProgramHelp", "text", _("A shortcut to the program goes into the shortcuts folder and the key starts it.")],
    ["#programFilter", "placeholder", _("Filter…")],
    ["#programFilter", "aria-label", _("Filter programs")],
    ["#programList", "aria-label", _("Installed programs")],
    ["#otherProgramBtn", "text", _("Other program…")],
    ["#addProgramCancelBtn", "text", _("Cancel")],
    ["#moveHelp", "text", _("The two keys swap their bindings.")],
    ["#moveCancelBtn", "text", _("Cancel")],
    ["label[for=copyLayerTarget]", "text", _("Onto")],
    ["#copyLayerCancelBtn", "text", _("Cancel")],
    ["#importTitle", "text", _("Import programs to run?")],
    [
      "#importHelp",
      "text",
      _(
        "This file's App keys start these programs. Importing shows the file's layout, unsaved, in place of the one shown; Undo brings it back.",
      ),
    ],
    ["#importCancelBtn", "text", _("Cancel")],
    ["#importConfirmBtn", "text", _("Import")],
    ["#padLayoutTitle", "text", _("The Macropad has a new layout")],
    [
      "#padLayoutUndo",
      "text",
      _("Keep your edits to save them over it later, or take the Macropad's layout; Undo brings your edits back."),
    ],
    ["#padLayoutKeepBtn", "text", _("Keep my edits")],
    ["#padLayoutTakeBtn", "text", _("Take the pad's layout")],
  ];
}

/**
 * A message holding an element of the page, {layer} here, keeps that element: the
 * text around it is the translation's.
 * @param {HTMLElement} element
 * @param {string} message
 * @param {string} placeholder
 * @param {Node} part
 */
function fillAround(element, message, placeholder, part) {
  const [before, after = ""] = message.split(placeholder);
  element.replaceChildren(before, part, after);
}

export function showStaticTexts() {
  for (const [selector, place, text] of staticTexts()) {
    const element = document.querySelector(selector);
    if (!element) continue; // the static empty state is gone after the first redraw
    if (place === "text") element.textContent = text;
    else element.setAttribute(place, text);
  }
  const gridLabel = document.getElementById("gridLabel");
  const layerNum = document.getElementById("layerNum");
  // TRANSLATORS: above the key grid; {layer} is the layer's number.
  if (gridLabel && layerNum) fillAround(gridLabel, _("Keys — Layer {layer}"), "{layer}", layerNum);
}
