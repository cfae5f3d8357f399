// How a key's entry looks on its tile: type class, badge, label, and the name a screen
// reader says. Pure.

import { comboNames } from "./layout.js";

/** @typedef {import("./layout.js").LayoutEntry} LayoutEntry */
/** @typedef {{ tileClass: string | null, badgeClass: string, badge: string }} TileLook */

/** @type {Record<string, TileLook>} */
const TYPE_LOOKS = {
  app: { tileClass: "has-app", badgeClass: "badge-app", badge: "App" },
  print: { tileClass: "has-print", badgeClass: "badge-print", badge: "Print" },
  combo: { tileClass: "has-combo", badgeClass: "badge-combo", badge: "Combo" },
};
/** The look of an empty key, and of a key of a type this page does not know. */
export const EMPTY_LOOK = { tileClass: null, badgeClass: "badge-empty", badge: "Empty" };

/**
 * @param {LayoutEntry} entry
 * @returns {TileLook}
 */
export function lookOf(entry) {
  return Object.hasOwn(TYPE_LOOKS, entry.type) ? TYPE_LOOKS[entry.type] : EMPTY_LOOK;
}

/**
 * The tile's label: the app's name, the start of a text, a combo's names.
 * @param {LayoutEntry} entry
 */
export function keyLabel(entry) {
  switch (entry.type) {
    case "app":
      return entry.appName || "App";
    case "print":
      return String(entry.value ?? "").slice(0, 7);
    case "combo":
      return Array.isArray(entry.value) ? entry.value.join("+") : String(entry.value ?? "");
    default:
      return "";
  }
}

/**
 * What a screen reader says for a tile: "Key 4, App, Calculator, C:\Windows\calc.exe"
 * (the path, as a shared file may name an app anything), the whole text or combination
 * where the tile shows only its start.
 * @param {number} key
 * @param {LayoutEntry} entry
 * @param {boolean} changed
 */
export function tileName(key, entry, changed) {
  /** @type {Record<string, string>} */
  const details = {
    app: [entry.appName, entry.value].filter(Boolean).join(", "),
    print: String(entry.value ?? ""),
    combo: comboNames(entry.value).join(" + "),
  };
  const detail = Object.hasOwn(details, entry.type) ? details[entry.type] : "";
  return [`Key ${key}`, lookOf(entry).badge, detail, changed ? "unsaved" : ""].filter(Boolean).join(", ");
}

/**
 * A key's whole label on the printed sheet, where there is room for more than a tile
 * shows: the app's name (its path when it has none), the whole text, every combo name.
 * @param {LayoutEntry} entry
 */
export function sheetLabel(entry) {
  switch (entry.type) {
    case "app":
      return entry.appName || String(entry.value ?? "");
    case "print":
      return String(entry.value ?? "");
    case "combo":
      return comboNames(entry.value).join("+");
    default:
      return "";
  }
}
