// What the page shows: the layer in the grid, the key open in the editor and its action
// type, the backups in its place, and the tile the keyboard is on. Every change of
// these goes through here; the grid and the right panel are redrawn by the functions
// the entry module hands to drawWith.

import { entryAt, replaceEntries } from "./layout_store.js";

/** @typedef {import("./layout.js").LayoutEntry} LayoutEntry */
/** @typedef {import("./layout_store.js").Step} Step */
/** @typedef {"app" | "print" | "combo"} ActionType */
/**
 * @typedef {object} Drawers
 * @property {() => void} grid draws the key grid
 * @property {() => void} right draws the right panel
 * @property {(key: number) => void} focusTile puts the keyboard on a tile
 * @property {(layer: number) => void} layerShown shows the layer's number in the header and above the grid
 */

let layerInGrid = 0;
/** @type {number | null} */
let keyInEditor = null;
/** @type {ActionType | null} */
let typeInEditor = null;
let showingBackups = false;
// The tile that Tab reaches in the grid: the last one the keyboard was on.
let tabStopKey = 0;
/** @type {Drawers} */
let draw = { grid() {}, right() {}, focusTile() {}, layerShown() {} };

/** @param {Drawers} drawers */
export function drawWith(drawers) {
  draw = drawers;
}

export function activeLayer() {
  return layerInGrid;
}

export function selectedKey() {
  return keyInEditor;
}

export function selectedType() {
  return typeInEditor;
}

export function isShowingBackups() {
  return showingBackups;
}

export function tabStop() {
  return tabStopKey;
}

/** @param {number} key */
export function setTabStopKey(key) {
  tabStopKey = key;
}

/** The entry of the key open in the editor. */
export function currentEntry() {
  return entryAt(layerInGrid, openKeyOrThrow());
}

/**
 * Replaces the entry of the key open in the editor, as one undoable step.
 * @param {LayoutEntry} entry
 */
export function setEntry(entry) {
  replaceEntries([{ layer: layerInGrid, key: openKeyOrThrow(), entry }]);
}

function openKeyOrThrow() {
  if (keyInEditor === null) throw new Error("no key is open");
  return keyInEditor;
}

/**
 * Opens a key in the editor, with no action type chosen yet.
 * @param {number} key
 */
export function openKey(key) {
  showingBackups = false;
  keyInEditor = key;
  typeInEditor = null;
  tabStopKey = key;
  draw.grid();
  draw.right();
}

/**
 * Draws the editor area of a type, anew even for the same type.
 * @param {ActionType} type
 */
export function setType(type) {
  typeInEditor = type;
  draw.right();
}

export function closeEditor() {
  // A keyboard in the editor goes back to the key it was on.
  const inEditor = document.getElementById("rightPanel")?.contains(document.activeElement);
  const returnTo = inEditor ? (keyInEditor ?? tabStopKey) : null;
  showingBackups = false;
  keyInEditor = null;
  typeInEditor = null;
  draw.grid();
  draw.right();
  if (returnTo !== null) draw.focusTile(returnTo);
}

/** @param {number} layer */
export function showLayer(layer) {
  layerInGrid = layer;
  draw.layerShown(layer);
  closeEditor();
}

export function showBackups() {
  keyInEditor = null;
  typeInEditor = null;
  showingBackups = true;
  draw.grid();
  draw.right();
}

export function redrawRight() {
  draw.right();
}

/**
 * Undo, redo, discard and import change keys away from the editor: shows the layer
 * that changed when it is not on screen, and closes an editor whose key changed under it.
 * @param {Step} step
 */
export function revealStep(step) {
  const layers = new Set(step.map((change) => change.layer));
  if (layers.size === 1 && !layers.has(layerInGrid)) showLayer(step[0].layer);
  else if (step.some((change) => change.layer === layerInGrid && change.key === keyInEditor)) closeEditor();
}
