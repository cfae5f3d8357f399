// Layout files: an exported file, a backup, or the pad's document, checked whole before
// any of it is used. A problem is thrown as a LayoutFileProblem naming where it is. Pure.

import { KEY_COUNT, LAYER_COUNT, emptyEntry, isRecord } from "./layout.js";
import { isKeyName } from "./key_names.js";

/** @typedef {import("./layout.js").Layout} Layout */
/** @typedef {import("./layout.js").LayoutEntry} LayoutEntry */

export const MAX_LAYOUT_FILE_BYTES = 1024 * 1024;

export class LayoutFileProblem extends Error {}

/**
 * @param {string} problem
 * @returns {never}
 */
function refuse(problem) {
  throw new LayoutFileProblem(problem);
}

/**
 * @param {Record<string, unknown>} object
 * @param {{ number: string, place: string }} where
 */
function checkNumbered(object, where) {
  for (const member of Object.keys(object)) {
    if (/^[0-8]$/.test(member)) continue;
    if (/^\d+$/.test(member)) refuse(`${where.number} ${member} is outside 0 to 8`);
    refuse(`${where.place}unexpected member ${JSON.stringify(member)}`);
  }
}

/**
 * @param {unknown} value
 * @param {string} where
 * @returns {string[]}
 */
function importedCombo(value, where) {
  if (!Array.isArray(value) || value.length === 0) refuse(`${where}: a combo needs a list of key names`);
  for (const [index, name] of value.entries()) {
    if (!isKeyName(name)) refuse(`${where}: unknown key name ${JSON.stringify(name)}`);
    if (value.indexOf(name) !== index) refuse(`${where}: key name ${JSON.stringify(name)} is repeated`);
  }
  return [...value];
}

/**
 * @param {unknown} entry
 * @param {string} where
 * @returns {LayoutEntry}
 */
function importedEntry(entry, where) {
  if (!isRecord(entry)) refuse(entry === undefined ? `${where} is missing` : `${where} must be an object`);
  for (const member of Object.keys(entry)) {
    if (!["type", "value", "appName"].includes(member)) refuse(`${where}: unexpected member ${JSON.stringify(member)}`);
  }
  const { type, value } = entry;
  const appName = entry.appName ?? "";
  if (typeof appName !== "string") refuse(`${where}: appName must be a text`);
  if (type !== "app" && appName !== "") refuse(`${where}: only an app key has an appName`);
  const isText = typeof value === "string" && value.trim() !== "";
  switch (type) {
    case "empty":
      if (value !== "") refuse(`${where}: an empty key has the value ""`);
      return emptyEntry();
    case "app":
      if (!isText) refuse(`${where}: an app key needs a path`);
      return { type, value, appName };
    case "print":
      if (!isText) refuse(`${where}: a print key needs a text`);
      return { type, value, appName: "" };
    case "combo":
      return { type, value: importedCombo(value, where), appName: "" };
    default:
      return refuse(`${where}: ${type === undefined ? "no type" : `unknown type ${JSON.stringify(type)}`}`);
  }
}

/**
 * The layout in a file's text: all nine layers of nine keys, each of the stored shape
 * (type, value, appName) or of the pad's (type and value).
 * @param {string} text
 * @returns {Layout}
 */
export function parseLayoutFile(text) {
  if (new Blob([text]).size > MAX_LAYOUT_FILE_BYTES) refuse("the file is larger than 1 MiB");
  let document;
  try {
    document = JSON.parse(text);
  } catch {
    refuse("the file is not JSON");
  }
  if (!isRecord(document)) refuse('the file must hold an object of layers "0" to "8"');
  checkNumbered(document, { number: "Layer", place: "" });
  /** @type {Layout} */
  const layout = {};
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    const keys = document[layer];
    if (!isRecord(keys)) refuse(keys === undefined ? `Layer ${layer} is missing` : `Layer ${layer} must be an object of keys`);
    checkNumbered(keys, { number: `Layer ${layer}, key`, place: `Layer ${layer}: ` });
    layout[layer] = {};
    for (let key = 0; key < KEY_COUNT; key++) layout[layer][key] = importedEntry(keys[key], `Layer ${layer}, key ${key}`);
  }
  return layout;
}
