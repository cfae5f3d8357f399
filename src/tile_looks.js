// How a key's entry looks on its tile: type class, badge, label, and the name a screen
// reader says. Pure.

import { comboNames } from "./layout.js";
import { _, format, pgettext } from "./translation.js";

/** @typedef {import("./layout.js").LayoutEntry} LayoutEntry */
/** @typedef {{ tileClass: string | null, badgeClass: string, badge: string }} TileLook */

/** @type {Record<string, Omit<TileLook, "badge">>} */
const TYPE_LOOKS = {
  app: { tileClass: "has-app", badgeClass: "badge-app" },
  print: { tileClass: "has-print", badgeClass: "badge-print" },
  combo: { tileClass: "has-combo", badgeClass: "badge-combo" },
};

/**
 * A type's name on badges and buttons, in the language in use.
 * @param {string} type
 */
export function typeName(type) {
  // TRANSLATORS: the kinds of action a key has. App starts a program; Print types a
  // text (it has nothing to do with a printer); Combo presses a key combination.
  if (type === "app") return pgettext("action type", "App");
  if (type === "print") return pgettext("action type", "Print");
  if (type === "combo") return pgettext("action type", "Combo");
  return pgettext("action type", "Empty");
}

/**
 * Whether an entry shows as empty: an empty key, or one of a type this page does not know.
 * @param {LayoutEntry} entry
 */
export function looksEmpty(entry) {
  return !Object.hasOwn(TYPE_LOOKS, entry.type);
}

/**
 * @param {LayoutEntry} entry
 * @returns {TileLook}
 */
export function lookOf(entry) {
  if (looksEmpty(entry)) return { tileClass: null, badgeClass: "badge-empty", badge: typeName("empty") };
  return { ...TYPE_LOOKS[entry.type], badge: typeName(entry.type) };
}

/**
 * The tile's label: the app's name, the start of a text, a combo's names.
 * @param {LayoutEntry} entry
 */
export function keyLabel(entry) {
  switch (entry.type) {
    case "app":
      return entry.appName || typeName("app");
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
  const name = format(_("Key {key}"), { key });
  // TRANSLATORS: said after a key's name and binding when it differs from the pad's.
  const unsaved = changed ? _("unsaved") : "";
  // TRANSLATORS: what separates the parts of a key's spoken name ("Key 4, App, Notes").
  return [name, lookOf(entry).badge, detail, unsaved].filter(Boolean).join(_(", "));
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
