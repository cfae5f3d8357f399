// Element helpers: every text goes in as text, never as markup; lists with one Tab
// stop; the focus kept across a redraw; what screen readers are told.

import { rovingTarget } from "./roving.js";
import { _ } from "./translation.js";

/**
 * @template {keyof HTMLElementTagNameMap} Tag
 * @param {Tag} tag
 * @param {string | null} [className]
 * @param {string} [text]
 * @returns {HTMLElementTagNameMap[Tag]}
 */
export function el(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

/**
 * @param {string} className
 * @param {string} text
 * @param {() => void} onClick
 */
export function button(className, text, onClick) {
  const element = el("button", className, text);
  element.type = "button";
  element.addEventListener("click", onClick);
  return element;
}

/**
 * @param {string} className
 * @param {...Node} children
 */
export function group(className, ...children) {
  const element = el("div", className);
  element.append(...children);
  return element;
}

/**
 * An element that must be in the page.
 * @param {string} id
 */
export function byId(id) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`the page has no #${id}`);
  return element;
}

/**
 * Drawing replaces elements: the keyboard focus moves to the new control that takes
 * the place (data-focus) of the one it was on, so a keyboard user keeps their place.
 * @param {() => void} draw
 */
export function keepingFocus(draw) {
  const place = focusedElement()?.dataset.focus;
  draw();
  if (place && document.activeElement === document.body) {
    /** @type {HTMLElement | null} */ (document.querySelector(`[data-focus="${place}"]`))?.focus();
  }
}

function focusedElement() {
  const element = document.activeElement;
  return element instanceof HTMLElement ? element : null;
}

/**
 * Shows the parts and gives screen readers the name instead: a tile shows only the
 * start of a long text, while its name says all of it.
 * @param {HTMLElement} element
 * @param {string} name
 * @param {...HTMLElement} shownParts
 */
export function appendNamed(element, name, ...shownParts) {
  for (const part of shownParts) part.setAttribute("aria-hidden", "true");
  element.append(...shownParts, el("span", "visually-hidden", name));
}

/**
 * Says a text to screen readers without showing it.
 * @param {string} text
 */
export function announce(text) {
  byId("announcer").textContent = text;
}

/**
 * Of a set of items with one Tab stop, makes the item at `index` the one Tab reaches.
 * @param {HTMLElement[]} items
 * @param {number} index
 */
export function setTabStop(items, index) {
  items.forEach((item, at) => {
    item.tabIndex = at === index ? 0 : -1;
  });
}

/**
 * An item of a list made by wireOptionList.
 * @param {string} className
 * @param {string} [text]
 */
export function option(className, text) {
  const item = el("div", className, text);
  item.setAttribute("role", "option");
  item.tabIndex = -1;
  return item;
}

/**
 * A list of options with one Tab stop: arrows move, Enter or Space (or a click) chooses.
 * @param {HTMLElement} list
 * @param {(chosen: HTMLElement) => void} onChoose
 */
export function wireOptionList(list, onChoose) {
  list.setAttribute("role", "listbox");
  list.addEventListener("click", (event) => {
    const chosen = event.target instanceof Element ? event.target.closest("[role=option]") : null;
    if (chosen instanceof HTMLElement) onChoose(chosen);
  });
  list.addEventListener("keydown", (event) => {
    /** @type {HTMLElement[]} */
    const options = [...list.querySelectorAll("[role=option]")].filter((item) => item instanceof HTMLElement);
    const index = options.indexOf(/** @type {HTMLElement} */ (event.target));
    if (index < 0 || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onChoose(options[index]);
      return;
    }
    const target = rovingTarget(event, index, options.length, 1);
    if (target === null) return;
    event.preventDefault();
    setTabStop(options, target);
    options[target].focus();
  });
}

/**
 * Clear and Confirm at the foot of each of the editor's areas.
 * @param {string} colour
 * @param {() => void} onConfirm
 * @param {() => void} onClear
 */
export function editorButtons(colour, onConfirm, onClear) {
  const clear = button("btn-clear", _("Clear"), onClear);
  clear.dataset.focus = "clear";
  const confirm = button(`btn-done ${colour}`, _("Confirm"), onConfirm);
  confirm.dataset.focus = "confirm";
  return group("btn-row", clear, confirm);
}
