// The question before an imported file's layout is shown: what each of its App keys
// runs, by full path, with a name that says something else beside it.

import { appendNamed, byId, el } from "./dom.js";

/** @typedef {import("./app_keys.js").AppKey} AppKey */

const dialog = /** @type {HTMLDialogElement} */ (byId("importDialog"));
const CONFIRMED = "import";

/** @param {AppKey} appKey */
function appItem({ layer, key, path, name }) {
  const place = `Layer ${layer}, key ${key}`;
  const named = name ? `, named "${name}"` : "";
  const item = el("li", "import-app");
  appendNamed(
    item,
    `${place}: ${path}${named}`,
    el("span", "import-app-place", place),
    el("span", "program-path", path),
    ...(name ? [el("span", "import-app-name", `named “${name}”`)] : []),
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
