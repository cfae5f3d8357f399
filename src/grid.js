// The key grid: nine tiles of the layer shown in three rows, one Tab stop, arrow keys
// between tiles; a click or Enter opens a key.

import { KEY_COUNT, sameEntry } from "./layout.js";
import { entryAt, savedEntryAt } from "./layout_store.js";
import { openKey, selectedKey, setTabStopKey, activeLayer, tabStop } from "./selection.js";
import { keyLabel, lookOf, tileName } from "./tile_looks.js";
import { appendNamed, byId, el, keepingFocus, setTabStop } from "./dom.js";
import { rovingTarget } from "./roving.js";
import { isRightToLeft } from "./page_language.js";

const GRID_COLUMNS = 3;
const keyGrid = byId("keyGrid");

export function renderGrid() {
  const layer = activeLayer();
  const keyInEditor = selectedKey();
  const rows = Array.from({ length: KEY_COUNT / GRID_COLUMNS }, () => el("div", "key-row"));
  for (let key = 0; key < KEY_COUNT; key++) {
    const entry = entryAt(layer, key);
    const look = lookOf(entry);
    const changed = !sameEntry(entry, savedEntryAt(layer, key));
    const tile = el("div", "key-btn");
    // A label is the user's text: it keeps its own direction in a right-to-left page.
    const label = el("div", "key-label", keyLabel(entry) || "—");
    label.dir = "auto";
    if (look.tileClass) tile.classList.add(look.tileClass);
    if (key === keyInEditor) tile.classList.add("active");
    if (changed) tile.classList.add("changed");
    tile.setAttribute("role", "gridcell");
    tile.setAttribute("aria-selected", String(key === keyInEditor));
    tile.tabIndex = key === tabStop() ? 0 : -1;
    tile.dataset.key = String(key);
    tile.dataset.focus = `key-${key}`;
    appendNamed(
      tile,
      tileName(key, entry, changed),
      el("div", "key-index", String(key)),
      el("div", `key-badge ${look.badgeClass}`, look.badge),
      label,
    );
    rows[Math.floor(key / GRID_COLUMNS)].append(tile);
  }
  for (const row of rows) row.setAttribute("role", "row");
  keepingFocus(() => keyGrid.replaceChildren(...rows));
}

/** @returns {HTMLElement[]} */
export function tiles() {
  return [...keyGrid.querySelectorAll(".key-btn")].filter((tile) => tile instanceof HTMLElement);
}

/**
 * The key of the tile an element is on, or null.
 * @param {EventTarget | Element | null} element
 */
export function tileKey(element) {
  const tile = element instanceof Element ? element.closest("#keyGrid .key-btn") : null;
  return tile instanceof HTMLElement ? Number(tile.dataset.key) : null;
}

/** @param {number} key */
export function focusTile(key) {
  setTabStopKey(key);
  setTabStop(tiles(), key);
  tiles()[key].focus();
}

/** @param {KeyboardEvent} event */
function onGridKey(event) {
  const key = tileKey(event.target);
  if (key === null || event.altKey || event.metaKey) return;
  if ((event.key === "Enter" || event.key === " ") && !event.ctrlKey) {
    event.preventDefault();
    openKey(key);
    // The keyboard goes on into the editor; Escape there comes back to the tile.
    /** @type {HTMLElement | null} */ (byId("rightPanel").querySelector(".type-btn"))?.focus();
    return;
  }
  const target = rovingTarget(event, key, KEY_COUNT, GRID_COLUMNS, isRightToLeft());
  if (target === null) return;
  event.preventDefault();
  focusTile(target);
}

export function wireGrid() {
  keyGrid.addEventListener("click", (event) => {
    const key = tileKey(event.target);
    if (key !== null) openKey(key);
  });
  keyGrid.addEventListener("keydown", onGridKey);
  // A tile focused by a click becomes the Tab stop too.
  keyGrid.addEventListener("focusin", (event) => {
    const key = tileKey(event.target);
    if (key === null) return;
    setTabStopKey(key);
    setTabStop(tiles(), key);
  });
}
