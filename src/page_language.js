// Which language the page speaks, decided before its first drawing: the one chosen in
// the settings, else the system's (the host tells both; without a host, the
// browser's), else English. A change redraws every text at once.

import { bestLanguage, currentLanguage, pgettext, textDirection, useLanguage } from "./translation.js";
import { showStaticTexts } from "./static_texts.js";

/** What the host tells: the settings' choice ("" for the system's) and the system's languages in order. @typedef {{ chosen?: unknown, system?: unknown }} HostLanguage */

/** @type {(() => void)[]} */
const redrawers = [];
/** @type {string[]} */
let systemLanguages = [];

/** @returns {HostLanguage} */
function hostLanguage() {
  const shell = /** @type {{ __BRENVIK__?: { language?: HostLanguage } }} */ (/** @type {unknown} */ (window))
    .__BRENVIK__;
  return shell?.language ?? { system: [...navigator.languages] };
}

/** @param {string} chosen a language code, or "" for the system's */
function apply(chosen) {
  useLanguage(bestLanguage(chosen ? [chosen] : systemLanguages));
  const root = document.documentElement;
  root.lang = currentLanguage().replace("_", "-");
  root.dir = textDirection();
  showStaticTexts();
}

export function startLanguage() {
  const { chosen, system } = hostLanguage();
  systemLanguages = Array.isArray(system) ? system.map(String) : [];
  apply(typeof chosen === "string" ? chosen : "");
}

/**
 * The settings' choice, at once.
 * @param {string} chosen a language code, or "" for the system's
 */
export function switchLanguage(chosen) {
  const before = currentLanguage();
  apply(chosen);
  if (currentLanguage() !== before) for (const redraw of redrawers) redraw();
}

/** @param {() => void} redraw draws again what shows texts */
export function onLanguageChange(redraw) {
  redrawers.push(redraw);
}

/** The locale lists are joined in: the English texts join without a comma before "and". */
export function listLocale() {
  return currentLanguage() === "en" ? "en-GB" : currentLanguage().replace("_", "-");
}

/** In a right-to-left page the arrow keys of a row move the other way. */
export function isRightToLeft() {
  return textDirection() === "rtl";
}

// TRANSLATORS: the name of a language in a list of languages to choose from; "System
// default" follows what the computer is set to.
export const systemDefaultName = () => pgettext("language choice", "System default");
