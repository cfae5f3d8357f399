// The App area: the app bound, by name and the full path it runs; the shortcuts the
// host lists from its folder, narrowed by a filter; choosing one binds the key at once,
// as does adding a program to the folder.

import { callHost } from "./bridge.js";
import { closeEditor, currentEntry, selectedKey, setEntry } from "./selection.js";
import { announce, button, editorButtons, el, group, keepingFocus, option, setTabStop, wireOptionList } from "./dom.js";
import { filterByName, spokenList } from "./name_filter.js";
import { openAddProgramDialog } from "./add_program_dialog.js";
import { _, format } from "./translation.js";
import { typeName } from "./tile_looks.js";
import { listLocale } from "./page_language.js";

/** @typedef {import("./bridge.js").ShortcutEntry} ShortcutEntry */

/** @type {ShortcutEntry[]} The shortcuts as the host listed them. */
let shortcuts = [];
/** @type {ShortcutEntry[]} Those the filter lets through, in the host's order. */
let shownShortcuts = [];
let appListRequest = 0;
/** @type {Promise<string[] | null> | null} The kinds of file the folder offers on this system, asked once. */
let folderKinds = null;

/**
 * @param {HTMLElement} area
 * @param {() => void} clear empties the key and draws the area anew
 */
export function renderAppArea(area, clear) {
  const refreshBtn = button("btn-refresh", _("Refresh"), updateAppList);
  refreshBtn.id = "refreshBtn";
  refreshBtn.dataset.focus = "refresh";
  // TRANSLATORS: opens the shortcuts folder in the file manager.
  const folderBtn = button("btn-open-folder", _("📁 Folder"), openShortcutsFolder);
  folderBtn.dataset.focus = "folder";
  const addBtn = button("btn-refresh", _("Add program…"), () =>
    openAddProgramDialog((entry) => {
      updateAppList();
      chooseShortcut(entry);
      addBtn.focus();
    }),
  );
  addBtn.id = "addProgramBtn";
  addBtn.dataset.focus = "add-program";
  const hint = el("div", "hint-text", folderHintText(null));
  describeFolder().then((text) => {
    hint.textContent = text;
  });

  const appFilter = el("input", "dark-input app-filter");
  appFilter.type = "text";
  appFilter.id = "appFilter";
  appFilter.placeholder = _("Filter…");
  appFilter.autocomplete = "off";
  appFilter.spellcheck = false;
  appFilter.setAttribute("aria-label", _("Filter shortcuts"));
  appFilter.setAttribute("aria-controls", "appList");
  appFilter.addEventListener("input", showShortcuts);
  appFilter.addEventListener("keydown", onFilterKey);

  const appList = el("div", "app-list-items");
  appList.id = "appList";
  appList.setAttribute("aria-label", _("Shortcuts"));
  wireOptionList(appList, (item) => chooseShortcut(shownShortcuts[Number(item.dataset.index)]));
  const bound = el("div", "app-bound");
  bound.id = "appBound";
  const noMatch = el("div", "app-list-none");
  noMatch.id = "appNoMatch";
  noMatch.hidden = true;

  area.append(
    group(
      "sub-section",
      bound,
      hint,
      group("app-action-row", addBtn, folderBtn, refreshBtn),
      appFilter,
      group("app-list", appList, noMatch),
      editorButtons("green", closeEditor, clear),
    ),
  );
  shortcuts = [];
  showBound();
  updateAppList();
}

// A shared file may name an app anything: the path under the name is what runs.
function showBound() {
  const bound = document.getElementById("appBound");
  if (!bound) return;
  const entry = currentEntry();
  bound.hidden = entry.type !== "app";
  if (bound.hidden) {
    bound.replaceChildren();
    return;
  }
  const path = el("div", "program-path", String(entry.value));
  path.id = "appBoundPath";
  const name = el("div", "app-bound-name", entry.appName || typeName("app"));
  name.dir = "auto";
  path.dir = "auto";
  bound.replaceChildren(name, path);
}

/**
 * The host names the kinds in its own English words; these are all it has.
 * @param {string} kind
 */
function kindText(kind) {
  /** @type {Record<string, string>} */
  const kinds = {
    "shortcuts (.lnk, .url)": _("shortcuts (.lnk, .url)"),
    "programs (.exe)": _("programs (.exe)"),
    "desktop entries (.desktop)": _("desktop entries (.desktop)"),
    "executable files": _("executable files"),
  };
  return Object.hasOwn(kinds, kind) ? kinds[kind] : kind;
}

/** @param {string[] | null} kinds null when the host could not tell */
function folderHintText(kinds) {
  if (kinds === null) return _("Lists the programs and shortcuts in 📁 Folder; Refresh reads it again.");
  const list = spokenList(kinds.map(kindText), listLocale());
  // TRANSLATORS: {kinds} lists the kinds of file, as "shortcuts (.lnk, .url) and programs (.exe)".
  return format(_("Lists the {kinds} in 📁 Folder; Refresh reads it again."), { kinds: list });
}

// The kinds of file the host lists on this system.
function describeFolder() {
  folderKinds ??= callHost("get_shortcut_kinds").then(
    (kinds) => (Array.isArray(kinds) ? kinds.map(String) : []),
    () => null,
  );
  return folderKinds.then(folderHintText);
}

function openShortcutsFolder() {
  callHost("open_shortcuts_folder");
}

function updateAppList() {
  const appList = document.getElementById("appList");
  if (!appList) return;
  const request = ++appListRequest;
  callHost("scan_shortcuts_folder").then((entries) => {
    // An answer for a list that was redrawn or closed meanwhile is stale.
    if (request !== appListRequest || !appList.isConnected) return;
    shortcuts = Array.isArray(entries) ? entries : [];
    showShortcuts();
  });
}

// The shortcuts whose name holds the filter's text, in the host's order.
function showShortcuts() {
  const appList = document.getElementById("appList");
  const filter = document.getElementById("appFilter");
  const noMatch = document.getElementById("appNoMatch");
  if (!appList || !(filter instanceof HTMLInputElement) || !noMatch) return;
  shownShortcuts = filterByName(shortcuts, filter.value);
  const bound = currentEntry();
  const items = shownShortcuts.map((entry, index) => {
    const item = option("app-list-item", entry.name);
    item.dir = "auto";
    item.dataset.index = String(index);
    markBound(item, bound.type === "app" && bound.value === entry.path);
    return item;
  });
  keepingFocus(() => appList.replaceChildren(...items));
  setTabStop(items, 0);
  noMatch.hidden = items.length > 0;
  noMatch.textContent =
    shortcuts.length === 0
      ? _("No programs yet — Add program… or put launchers into the folder")
      : _("No shortcut matches");
}

/**
 * The bound item is selected and described by the path it runs.
 * @param {HTMLElement} item
 * @param {boolean} isBound
 */
function markBound(item, isBound) {
  item.setAttribute("aria-selected", String(isBound));
  if (isBound) item.setAttribute("aria-describedby", "appBoundPath");
  else item.removeAttribute("aria-describedby");
}

/** @returns {HTMLElement[]} */
function listedOptions() {
  return [...document.querySelectorAll("#appList [role=option]")].filter((item) => item instanceof HTMLElement);
}

/**
 * Enter binds the only or first match; the Down arrow goes into the list.
 * @param {KeyboardEvent} event
 */
function onFilterKey(event) {
  if (event.key === "Enter" && shownShortcuts.length > 0) {
    event.preventDefault();
    chooseShortcut(shownShortcuts[0]);
  } else if (event.key === "ArrowDown" && shownShortcuts.length > 0) {
    event.preventDefault();
    const options = listedOptions();
    setTabStop(options, 0);
    options[0].focus();
  }
}

/** @param {ShortcutEntry} entry */
function chooseShortcut(entry) {
  setApp(entry.path, entry.name);
  showBound();
  for (const item of listedOptions()) markBound(item, shownShortcuts[Number(item.dataset.index)] === entry);
  announce(format(_("Key {key}: App, {name}"), { key: selectedKey() ?? "", name: entry.name }));
}

/**
 * @param {string} path
 * @param {string} name
 */
function setApp(path, name) {
  setEntry({ type: "app", value: path, appName: name });
}
