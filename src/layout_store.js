// The layout being edited, the stored layout (the last one saved) and the layout the
// pad last confirmed, all kept in the page's local storage, and the edits between
// them. Every edit is one undoable step that replaces some entries; the draft is
// written at once, so closing the window loses nothing. What is unsaved is what the
// pad does not hold: a save the pad never confirmed leaves it unsaved.

import { blankSlate, completeLayout, sameEntry, allKeys } from "./layout.js";
import { EditHistory } from "./history.js";

/** @typedef {import("./layout.js").Layout} Layout */
/** @typedef {import("./layout.js").LayoutEntry} LayoutEntry */
/** @typedef {import("./layout.js").KeyPlace} KeyPlace */
/** @typedef {import("./layout.js").Replacement} Replacement */
/** One key's change within a step: the entry it had and the one it got.
 * @typedef {KeyPlace & { before: LayoutEntry, after: LayoutEntry }} Change */
/** @typedef {Change[]} Step */

const STORAGE_KEY = "brenvik_sync_layout";
const DRAFT_KEY = "brenvik_sync_draft";
const CONFIRMED_KEY = "brenvik_sync_confirmed";
const HISTORY_LIMIT = 200;

/**
 * The layout kept under a storage key, or null when there is none that can be read.
 * @param {string} storageKey
 */
function readLayout(storageKey) {
  const text = localStorage.getItem(storageKey);
  if (!text) return null;
  try {
    return completeLayout(JSON.parse(text));
  } catch {
    return null;
  }
}

// The layout on the pad; a stored layout from before the pad's confirmations were kept
// counts as confirmed, as it did then. The layout being edited: the draft when there
// is one, else the stored layout.
let storedLayout = readLayout(STORAGE_KEY) ?? blankSlate();
let savedLayout = readLayout(CONFIRMED_KEY) ?? readLayout(STORAGE_KEY) ?? blankSlate();
const editedKeymaps = readLayout(DRAFT_KEY) ?? readLayout(STORAGE_KEY) ?? blankSlate();
/** @type {EditHistory<Step>} */
const history = new EditHistory(HISTORY_LIMIT);
/** @type {(() => void)[]} */
const changeListeners = [];

/** Called after every change of either layout. @param {() => void} listener */
export function onLayoutChange(listener) {
  changeListeners.push(listener);
}

/** The layout being edited; change it only through replaceEntries. */
export function keymaps() {
  return editedKeymaps;
}

/**
 * @param {number} layer
 * @param {number} key
 */
export function entryAt(layer, key) {
  return editedKeymaps[layer][key];
}

/**
 * @param {number} layer
 * @param {number} key
 */
export function savedEntryAt(layer, key) {
  return savedLayout[layer][key];
}

/** The keys whose entry differs from the layout on the pad. */
export function changedKeys() {
  return allKeys().filter(({ layer, key }) => !sameEntry(editedKeymaps[layer][key], savedLayout[layer][key]));
}

/** Whether the layout being edited is the stored one: saved, if not yet on the pad. */
export function editsStored() {
  return allKeys().every(({ layer, key }) => sameEntry(editedKeymaps[layer][key], storedLayout[layer][key]));
}

/**
 * Makes one undoable step of the replacements that change something; returns it, or
 * null when nothing changed.
 * @param {Replacement[]} replacements
 * @returns {Step | null}
 */
export function replaceEntries(replacements) {
  const step = replacements
    .filter(({ layer, key, entry }) => !sameEntry(editedKeymaps[layer][key], entry))
    .map(({ layer, key, entry }) => ({ layer, key, before: editedKeymaps[layer][key], after: entry }));
  if (step.length === 0) return null;
  history.record(step);
  applyStep(step, "after");
  return step;
}

/** The step taken back, or undefined when there was none. */
export function undo() {
  const step = history.undo();
  if (step) applyStep(step, "before");
  return step;
}

/** The step put back again, or undefined when there was none. */
export function redo() {
  const step = history.redo();
  if (step) applyStep(step, "after");
  return step;
}

export function undoCount() {
  return history.undoCount;
}

export function redoCount() {
  return history.redoCount;
}

/**
 * @param {Step} step
 * @param {"before" | "after"} side
 */
function applyStep(step, side) {
  for (const change of step) editedKeymaps[change.layer][change.key] = change[side];
  localStorage.setItem(DRAFT_KEY, JSON.stringify(editedKeymaps));
  notify();
}

/** Writes the stored layout, before its upload. Returns its text. */
export function storeLayout() {
  // Until now the stored layout stood for the pad's; it is about to stop doing so.
  if (readLayout(CONFIRMED_KEY) === null) localStorage.setItem(CONFIRMED_KEY, JSON.stringify(savedLayout));
  const text = JSON.stringify(editedKeymaps);
  localStorage.setItem(STORAGE_KEY, text);
  storedLayout = JSON.parse(text);
  notify();
  return text;
}

/**
 * The pad confirmed a stored layout's text: it is the saved layout from now on.
 * @param {string} text
 */
export function confirmLayout(text) {
  localStorage.setItem(CONFIRMED_KEY, text);
  savedLayout = completeLayout(JSON.parse(text));
  notify();
}

function notify() {
  for (const listener of changeListeners) listener();
}
