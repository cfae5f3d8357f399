// The question before an imported file's layout is shown: what each of its App keys
// runs, by full path, with a name that says something else beside it.

import { appendNamed, byId, el } from "./dom.js";
import { _, format } from "./translation.js";

/** @typedef {import("./app_keys.js").AppKey} AppKey */

const dialog = /** @type {HTMLDialogElement} */ (byId("importDialog"));
const CONFIRMED = "import";

/** @param {AppKey} appKey */
function appItem({ layer, key, path, name }) {
  const place = format(_("Layer {layer}, key {key}"), { layer, key });
  const spoken = name
    ? // TRANSLATORS: an imported App key, said to screen readers: where, what it runs, its name.
      format(_('{place}: {path}, named "{name}"'), { place, path, name })
    : format(_("{place}: {path}"), { place, path });
  const item = el("li", "import-app");
  const shownPath = el("span", "program-path", path);
  shownPath.dir = "auto";
  appendNamed(
    item,
    spoken,
    el("span", "import-app-place", place),
    shownPath,
    ...(name ? [el("span", "import-app-name", format(_("named “{name}”"), { name }))] : []),
  );
  return item;
}

/**
 * Lists the App keys and asks; resolves true once Import is chosen, false for Cancel
 * or Escape. The focus goes back where it was.
 * @param {AppKey[]} appKeys
 * @returns {Promise<boolean>}
 */
export function confirmAppKeys(appKeys) {
  const returnFocus = document.activeElement;
  byId("importApps").replaceChildren(...appKeys.map(appItem));
  dialog.returnValue = "";
  dialog.showModal();
  byId("importCancelBtn").focus();
  return new Promise((resolve) => {
    dialog.addEventListener(
      "close",
      () => {
        if (returnFocus instanceof HTMLElement) returnFocus.focus();
        resolve(dialog.returnValue === CONFIRMED);
      },
      { once: true },
    );
  });
}

export function wireImportDialog() {
  byId("importCancelBtn").addEventListener("click", () => dialog.close());
  byId("importConfirmBtn").addEventListener("click", () => dialog.close(CONFIRMED));
}
