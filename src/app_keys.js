// The App keys of a layout and what they run: a shared file can give a key any name,
// so where the name is not the program's own file name, both are shown. Pure.

import { allKeys } from "./layout.js";

/** @typedef {import("./layout.js").Layout} Layout */
/**
 * One App key: its place, the full path it runs, and its name where that name is not
 * the path's file name ("" otherwise).
 * @typedef {{ layer: number, key: number, path: string, name: string }} AppKey
 */

/**
 * The last part of a path, after a slash or a backslash.
 * @param {string} path
 */
export function fileNameOf(path) {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/**
 * Whether a name says no more than the path does: the file's name, with or without
 * its extension, in any case ("Notepad" for "C:\Windows\notepad.exe").
 * @param {string} name
 * @param {string} path
 */
export function isFileNameOf(name, path) {
  const fileName = fileNameOf(path).toLowerCase();
  const dot = fileName.lastIndexOf(".");
  const stem = dot > 0 ? fileName.slice(0, dot) : fileName;
  const wanted = name.toLowerCase();
  return wanted === fileName || wanted === stem;
}

/**
 * Every App key of a layout, layer by layer.
 * @param {Layout} layout
 * @returns {AppKey[]}
 */
export function appKeysOf(layout) {
  return allKeys().flatMap(({ layer, key }) => {
    const entry = layout[layer][key];
    if (entry.type !== "app") return [];
    const path = String(entry.value);
    const name = entry.appName ?? "";
    return [{ layer, key, path, name: name === "" || isFileNameOf(name, path) ? "" : name }];
  });
}
