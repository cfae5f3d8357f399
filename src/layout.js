// The layout model: nine layers of nine keys, one entry each; the shapes it is written
// in (the pad's document, an exported file) and the comparisons the editor needs.
// Pure: no page, no storage.

/**
 * One key's action: "empty", "app", "print" or "combo". A stored layout of another
 * shape may hold other types, a combo whose value is one text, or no appName; the page
 * shows and uploads those as they are.
 * @typedef {{ type: string, value: string | string[], appName?: string }} LayoutEntry
 */
/** Layers "0" to "8", each of keys "0" to "8"; a stored layout may hold more members.
 * @typedef {Record<string, Record<string, LayoutEntry>>} Layout */
/** @typedef {{ layer: number, key: number }} KeyPlace */
/** @typedef {KeyPlace & { entry: LayoutEntry }} Replacement */

export const LAYER_COUNT = 9;
export const KEY_COUNT = 9;

/** @returns {LayoutEntry} */
export function emptyEntry() {
  return { type: "empty", value: "", appName: "" };
}

/**
 * @param {unknown} value
 * @returns {value is Record<string, any>}
 */
export function isRecord(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** @returns {Layout} */
export function blankSlate() {
  return completeLayout({});
}

/**
 * A stored layout of another shape may lack layers or keys; gives those empty entries
 * so every key can be shown and uploaded. Everything else it holds is kept as it is.
 * @param {unknown} stored
 * @returns {Layout}
 */
export function completeLayout(stored) {
  const layout = isRecord(stored) ? stored : {};
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    if (!isRecord(layout[layer])) layout[layer] = {};
    for (let key = 0; key < KEY_COUNT; key++) {
      if (!isRecord(layout[layer][key])) layout[layer][key] = emptyEntry();
    }
  }
  return layout;
}

/** Every key of every layer, layer by layer. @returns {KeyPlace[]} */
export function allKeys() {
  const keys = [];
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    for (let key = 0; key < KEY_COUNT; key++) keys.push({ layer, key });
  }
  return keys;
}

/** @param {LayoutEntry} entry */
function entryText(entry) {
  return JSON.stringify([entry.type, entry.value, entry.appName ?? ""]);
}

/**
 * @param {LayoutEntry} a
 * @param {LayoutEntry} b
 */
export function sameEntry(a, b) {
  return entryText(a) === entryText(b);
}

/**
 * Entries are replaced whole, never changed in place; a copy still gets a combo list
 * of its own.
 * @param {LayoutEntry} entry
 * @returns {LayoutEntry}
 */
export function cloneEntry(entry) {
  return structuredClone(entry);
}

/**
 * A combo's names; older layouts may hold a single name as a text instead of a list.
 * @param {unknown} value
 * @returns {string[]}
 */
export function comboNames(value) {
  if (Array.isArray(value)) return [...value];
  return typeof value === "string" && value !== "" ? [value] : [];
}

/**
 * Layers 0 to 8 of keys 0 to 8 of a layout, each entry in the given shape.
 * @template T
 * @param {Layout} layout
 * @param {(entry: LayoutEntry) => T} shape
 */
function mapLayout(layout, shape) {
  /** @type {Record<number, Record<number, T>>} */
  const layers = {};
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    /** @type {Record<number, T>} */
    const keys = {};
    for (let key = 0; key < KEY_COUNT; key++) keys[key] = shape(layout[layer][key]);
    layers[layer] = keys;
  }
  return layers;
}

/**
 * The pad's document: nine layers of nine keys, each key "type" and "value" only.
 * @param {Layout} layout
 */
export function payloadText(layout) {
  return JSON.stringify(
    mapLayout(layout, (entry) => ({ type: entry.type ?? "empty", value: entry.value ?? "" })),
    null,
    2,
  );
}

/**
 * An exported file: the same with app names, laid out for reading.
 * @param {Layout} layout
 */
export function exportText(layout) {
  /** @param {LayoutEntry} entry */
  const shape = (entry) => ({ type: entry.type ?? "empty", value: entry.value ?? "", appName: entry.appName ?? "" });
  return `${JSON.stringify(mapLayout(layout, shape), null, 2)}\n`;
}
