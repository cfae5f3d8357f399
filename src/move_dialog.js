// "Move to…": the keyboard's way to swap, a small grid of the layer's other keys.

import { KEY_COUNT } from "./layout.js";
import { entryAt } from "./layout_store.js";
import { activeLayer } from "./selection.js";
import { swapKeys } from "./key_tools.js";
import { keyLabel, lookOf, tileName } from "./tile_looks.js";
import { appendNamed, button, byId, el } from "./dom.js";
import { _, format } from "./translation.js";

const dialog = /** @type {HTMLDialogElement} */ (byId("moveDialog"));

/** @param {number} from */
export function openMoveDialog(from) {
  byId("moveTitle").textContent = format(_("Move key {key} to…"), { key: from });
  const targets = [];
  for (let key = 0; key < KEY_COUNT; key++) {
    const entry = entryAt(activeLayer(), key);
    const target = button("type-btn move-target", "", () => {
      dialog.close();
      swapKeys(from, key);
      /** @type {HTMLElement | null} */ (document.querySelector('[data-focus="move"]'))?.focus();
    });
    const label = el("span", "move-target-label", keyLabel(entry) || lookOf(entry).badge);
    label.dir = "auto";
    appendNamed(
      target,
      tileName(key, entry, false),
      el("span", "move-target-key", format(_("Key {key}"), { key })),
      label,
    );
    target.disabled = key === from;
    targets.push(target);
  }
  byId("moveTargets").replaceChildren(...targets);
  dialog.showModal();
  targets.find((target) => !target.disabled)?.focus();
}

export function wireMoveDialog() {
  byId("moveCancelBtn").addEventListener("click", () => dialog.close());
}
