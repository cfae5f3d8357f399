// Dragging a tile onto another swaps the two keys. Pointer events rather than the
// engine's drag and drop: the same in every web view, and a short move stays a click.

import { byId } from "./dom.js";
import { tileKey, tiles } from "./grid.js";
import { swapKeys } from "./key_tools.js";

const DRAG_THRESHOLD_PX = 6;
/** @type {{ from: number | null, x: number, y: number, moving: boolean, justDropped: boolean }} */
const tileDrag = { from: null, x: 0, y: 0, moving: false, justDropped: false };

/**
 * @param {number} x
 * @param {number} y
 */
function tileAt(x, y) {
  return tileKey(document.elementFromPoint(x, y));
}

/**
 * @param {number | null} from
 * @param {number | null} over
 */
function markDrag(from, over) {
  tiles().forEach((tile, key) => {
    tile.classList.toggle("dragging", key === from);
    tile.classList.toggle("drop-target", key === over && over !== from);
  });
}

/** @param {PointerEvent} event */
function startTileDrag(event) {
  tileDrag.justDropped = false;
  const key = tileKey(event.target);
  if (key === null || event.button !== 0) return;
  Object.assign(tileDrag, { from: key, x: event.clientX, y: event.clientY, moving: false });
}

/** @param {PointerEvent} event */
function moveTileDrag(event) {
  if (tileDrag.from === null) return;
  if (!tileDrag.moving && Math.hypot(event.clientX - tileDrag.x, event.clientY - tileDrag.y) < DRAG_THRESHOLD_PX)
    return;
  tileDrag.moving = true;
  markDrag(tileDrag.from, tileAt(event.clientX, event.clientY));
}

/**
 * `event` is null when the engine took the pointer away: nothing is dropped.
 * @param {PointerEvent | null} event
 */
function endTileDrag(event) {
  const { from, moving } = tileDrag;
  tileDrag.from = null;
  tileDrag.moving = false;
  if (from === null || !moving) return;
  markDrag(null, null);
  tileDrag.justDropped = true;
  const to = event ? tileAt(event.clientX, event.clientY) : null;
  if (to !== null && to !== from) swapKeys(from, to);
}

export function wireTileDrag() {
  const keyGrid = byId("keyGrid");
  keyGrid.addEventListener("pointerdown", startTileDrag);
  // The click that ends a drag is no selection: it stops here, before the grid's own.
  keyGrid.addEventListener(
    "click",
    (event) => {
      if (tileDrag.justDropped) event.stopImmediatePropagation();
    },
    { capture: true },
  );
  document.addEventListener("pointermove", moveTileDrag);
  document.addEventListener("pointerup", endTileDrag);
  document.addEventListener("pointercancel", () => endTileDrag(null));
}
