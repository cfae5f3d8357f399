// Copy, paste and swap of keys, each one undoable step of replaced entries, and the
// keyboard's Ctrl+C and Ctrl+V on keys. The clipboard is the program's own: a binding
// is no text to paste elsewhere.

import { cloneEntry } from "./layout.js";
import { entryAt, replaceEntries } from "./layout_store.js";
import { openKey, selectedKey, redrawRight, activeLayer } from "./selection.js";
import { tileKey } from "./grid.js";
import { announce } from "./dom.js";
import { _, format } from "./translation.js";

/** @typedef {import("./layout.js").LayoutEntry} LayoutEntry */

/** @type {LayoutEntry | null} */
let clipboard = null;

export function hasClipboard() {
  return clipboard !== null;
}

/** @param {number} key */
export function copyKey(key) {
  clipboard = cloneEntry(entryAt(activeLayer(), key));
  const paste = document.getElementById("pasteBtn");
  if (paste instanceof HTMLButtonElement) paste.disabled = false;
  announce(format(_("Key {key} copied"), { key }));
}

/** @param {number} key */
export function pasteKey(key) {
  if (clipboard === null) return;
  replaceEntries([{ layer: activeLayer(), key, entry: cloneEntry(clipboard) }]);
  // An open area shows the pasted entry, not the one it replaced.
  if (key === selectedKey()) redrawRight();
  announce(format(_("Pasted onto key {key}"), { key }));
}

/**
 * The two keys trade entries; an open editor follows its entry to its new key.
 * @param {number} from
 * @param {number} to
 */
export function swapKeys(from, to) {
  const layer = activeLayer();
  const step = replaceEntries([
    { layer, key: from, entry: entryAt(layer, to) },
    { layer, key: to, entry: entryAt(layer, from) },
  ]);
  const keyInEditor = selectedKey();
  if (keyInEditor === from || keyInEditor === to) openKey(keyInEditor === from ? to : from);
  announce(format(step ? _("Keys {from} and {to} swapped") : _("Keys {from} and {to} are alike"), { from, to }));
}

/**
 * Ctrl+C and Ctrl+V on the tile the keyboard is on, else the open key. Text fields,
 * dialogs and a text selection keep their own.
 * @param {KeyboardEvent} event
 */
function onClipboardKey(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
  /** @type {Record<string, (key: number) => void>} */
  const actions = { c: copyKey, v: pasteKey };
  const action = actions[event.key.toLowerCase()];
  if (!action || (event.target instanceof Element && event.target.closest("input, textarea, select, dialog"))) return;
  if (!document.getSelection()?.isCollapsed) return;
  const key = tileKey(event.target) ?? selectedKey();
  if (key === null) return;
  event.preventDefault();
  action(key);
}

export function wireKeyTools() {
  document.addEventListener("keydown", onClipboardKey);
}
