"use strict";

// ---------------------------------------------------------------------------
// Constants

const LAYER_COUNT = 9;
const KEY_COUNT = 9;
const GRID_COLUMNS = 3;
const STORAGE_KEY = "brenvik_sync_layout";
// Every edit is kept here at once, in the stored layout's shape, so that closing the
// window or a crash loses nothing that was not yet saved.
const DRAFT_KEY = "brenvik_sync_draft";
const HISTORY_LIMIT = 200;
const MAX_LAYOUT_FILE_BYTES = 1024 * 1024;
const POLL_INTERVAL_MS = 1500;
const SAVE_RESET_MS = 2000;

const SAVE_IDLE_TEXT = "Save to Macropad";
const NOT_CONNECTED = "Macropad not connected.";
const NOT_CONFIRMED = "Macropad did not confirm save.";

// Keyboard key values whose pad name is not simply the value in capitals.
const keyMap = {
  Control: "LEFT_CONTROL",
  Shift: "LEFT_SHIFT",
  Alt: "LEFT_ALT",
  Meta: "LEFT_GUI",
  " ": "SPACE",
  ArrowUp: "UP_ARROW",
  ArrowDown: "DOWN_ARROW",
  ArrowLeft: "LEFT_ARROW",
  ArrowRight: "RIGHT_ARROW",
  Escape: "ESCAPE",
};

// The standard key values (UI Events) that name a key rather than its character. The
// capture box records a key by keyMap, else by its value in capitals; so the pad's key
// names are keyMap's names, these in capitals, and single characters in capitals.
const NAMED_KEY_VALUES = `Alt AltGraph CapsLock Control Fn FnLock Hyper Meta NumLock ScrollLock Shift Super Symbol
  SymbolLock Enter Tab ArrowDown ArrowLeft ArrowRight ArrowUp End Home PageDown PageUp Backspace Clear Copy CrSel
  Cut Delete EraseEof ExSel Insert Paste Redo Undo Accept Again Attn Cancel ContextMenu Escape Execute Find Finish
  Help Pause Play Props Select ZoomIn ZoomOut BrightnessDown BrightnessUp Eject LogOff Power PowerOff PrintScreen
  Hibernate Standby WakeUp AllCandidates Alphanumeric CodeInput Compose Convert Dead FinalMode GroupFirst GroupLast
  GroupNext GroupPrevious ModeChange NextCandidate NonConvert PreviousCandidate Process SingleCandidate HangulMode
  HanjaMode JunjaMode Eisu Hankaku Hiragana HiraganaKatakana KanaMode KanjiMode Katakana Romaji Zenkaku
  ZenkakuHankaku Soft1 Soft2 Soft3 Soft4 ChannelDown ChannelUp Close MailForward MailReply MailSend MediaClose
  MediaFastForward MediaPause MediaPlay MediaPlayPause MediaRecord MediaRewind MediaStop MediaTrackNext
  MediaTrackPrevious New Open Print Save SpellCheck AudioVolumeDown AudioVolumeUp AudioVolumeMute MicrophoneToggle
  MicrophoneVolumeDown MicrophoneVolumeUp MicrophoneVolumeMute LaunchCalculator LaunchCalendar LaunchContacts
  LaunchMail LaunchMediaPlayer LaunchMusicPlayer LaunchMyComputer LaunchPhone LaunchScreenSaver LaunchSpreadsheet
  LaunchWebBrowser LaunchWebCam LaunchWordProcessor LaunchApplication1 LaunchApplication2 BrowserBack
  BrowserFavorites BrowserForward BrowserHome BrowserRefresh BrowserSearch BrowserStop Decimal Key11 Key12 Multiply
  Add Divide Subtract Separator Unidentified`
  .split(/\s+/)
  .concat(Array.from({ length: 35 }, (_, n) => `F${n + 1}`));

const TYPE_LOOKS = {
  app: { tileClass: "has-app", badgeClass: "badge-app", badge: "App" },
  print: { tileClass: "has-print", badgeClass: "badge-print", badge: "Print" },
  combo: { tileClass: "has-combo", badgeClass: "badge-combo", badge: "Combo" },
};
const EMPTY_LOOK = { tileClass: null, badgeClass: "badge-empty", badge: "Empty" };

const PILL_LOOKS = {
  connected: { pill: "status-pill connected", dot: "status-dot live", text: "Connected" },
  disconnected: { pill: "status-pill disconnected", dot: "status-dot disconnected", text: "Disconnected" },
  saving: { pill: "status-pill", dot: "status-dot searching", text: "Saving..." },
};

const ui = {
  saveBtn: document.getElementById("saveLayoutBtn"),
  statusPill: document.getElementById("statusPill"),
  statusDot: document.getElementById("statusDot"),
  statusText: document.getElementById("statusText"),
  deviceNotice: document.getElementById("deviceNotice"),
  layerSelect: document.getElementById("layerSelect"),
  layerNum: document.getElementById("layerNum"),
  keyGrid: document.getElementById("keyGrid"),
  rightPanel: document.getElementById("rightPanel"),
  unsavedMarker: document.getElementById("unsavedMarker"),
  unsavedCount: document.getElementById("unsavedCount"),
  undoBtn: document.getElementById("undoBtn"),
  redoBtn: document.getElementById("redoBtn"),
  discardBtn: document.getElementById("discardBtn"),
  exportBtn: document.getElementById("exportBtn"),
  importBtn: document.getElementById("importBtn"),
  backupsBtn: document.getElementById("backupsBtn"),
  copyLayerBtn: document.getElementById("copyLayerBtn"),
  announcer: document.getElementById("announcer"),
};

// ---------------------------------------------------------------------------
// Host bridge

const invoke = takeInvoke();

function takeInvoke() {
  const shell = window.__BRENVIK__;
  if (shell && typeof shell.invoke === "function") return shell.invoke.bind(shell);
  // Without the shell nothing can reach a pad, so a save must not pass for a success.
  return (cmd) => (cmd === "save_layout_to_serial" ? Promise.reject(NOT_CONNECTED) : Promise.resolve(null));
}

// The host's events of one kind, where the shell sends any.
function listenToHost(name, handler) {
  const shell = window.__BRENVIK__;
  if (shell && typeof shell.listen === "function") shell.listen(name, handler);
}

// Every host call as a promise, even if the invoke function throws instead of rejecting.
function callHost(cmd, args) {
  try {
    return Promise.resolve(args === undefined ? invoke(cmd) : invoke(cmd, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

function errorText(error) {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// ---------------------------------------------------------------------------
// Layout model

function emptyEntry() {
  return { type: "empty", value: "", appName: "" };
}

function isRecord(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function blankSlate() {
  return completeLayout({});
}

// The layout kept under a storage key, or null when there is none that can be read.
function readLayout(storageKey) {
  const text = localStorage.getItem(storageKey);
  if (!text) return null;
  try {
    return completeLayout(JSON.parse(text));
  } catch {
    return null;
  }
}

// A stored layout of another shape may lack layers or keys; give those empty entries
// so every key can be shown and uploaded. Everything else it holds is kept as it is.
function completeLayout(stored) {
  const layout = isRecord(stored) ? stored : {};
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    if (!isRecord(layout[layer])) layout[layer] = {};
    for (let key = 0; key < KEY_COUNT; key++) {
      if (!isRecord(layout[layer][key])) layout[layer][key] = emptyEntry();
    }
  }
  return layout;
}

// Layers 0 to 8 of keys 0 to 8 of the layout being edited, each entry in the given shape.
function mapLayout(shape) {
  const layers = {};
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    const keys = {};
    for (let key = 0; key < KEY_COUNT; key++) keys[key] = shape(keymaps[layer][key]);
    layers[layer] = keys;
  }
  return layers;
}

// The pad's document: nine layers of nine keys, each key "type" and "value" only.
function buildPayload() {
  return JSON.stringify(mapLayout((entry) => ({ type: entry.type ?? "empty", value: entry.value ?? "" })), null, 2);
}

// An exported file: the same with app names, laid out for reading.
function buildExport() {
  const shape = (entry) => ({ type: entry.type ?? "empty", value: entry.value ?? "", appName: entry.appName ?? "" });
  return `${JSON.stringify(mapLayout(shape), null, 2)}\n`;
}

// Writes the stored layout; it is the saved layout from now on. Returns its text.
function storeLayout() {
  const text = JSON.stringify(keymaps);
  localStorage.setItem(STORAGE_KEY, text);
  savedLayout = JSON.parse(text);
  renderGrid();
  showChanges();
  return text;
}

function storeDraft() {
  localStorage.setItem(DRAFT_KEY, JSON.stringify(keymaps));
}

function currentEntry() {
  return keymaps[activeLayer][selectedKey];
}

function setEntry(entry) {
  replaceEntries([{ layer: activeLayer, key: selectedKey, entry }]);
}

function entryText(entry) {
  return JSON.stringify([entry.type, entry.value, entry.appName ?? ""]);
}

function sameEntry(a, b) {
  return entryText(a) === entryText(b);
}

function allKeys() {
  const keys = [];
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    for (let key = 0; key < KEY_COUNT; key++) keys.push({ layer, key });
  }
  return keys;
}

// The keys whose entry differs from the saved layout.
function changedKeys() {
  return allKeys().filter(({ layer, key }) => !sameEntry(keymaps[layer][key], savedLayout[layer][key]));
}

// ---------------------------------------------------------------------------
// Edit history: every change to the layout is one step that replaces some entries,
// kept with the entries it replaced. Undo puts those back; redo puts the new ones again.

const history = { undo: [], redo: [] };

// Makes one undoable step of the replacements that change something; returns it, or
// null when nothing changed.
function replaceEntries(replacements) {
  const step = replacements
    .filter(({ layer, key, entry }) => !sameEntry(keymaps[layer][key], entry))
    .map(({ layer, key, entry }) => ({ layer, key, before: keymaps[layer][key], after: entry }));
  if (step.length === 0) return null;
  history.undo.push(step);
  if (history.undo.length > HISTORY_LIMIT) history.undo.shift();
  history.redo = [];
  applyStep(step, "after");
  return step;
}

function applyStep(step, side) {
  for (const change of step) keymaps[change.layer][change.key] = change[side];
  storeDraft();
  renderGrid();
  showChanges();
}

function undo() {
  replay(history.undo, history.redo, "before");
}

function redo() {
  replay(history.redo, history.undo, "after");
}

function replay(from, to, side) {
  const step = from.pop();
  if (!step) return;
  to.push(step);
  applyStep(step, side);
  revealStep(step);
}

// Undo, redo, discard and import change keys away from the editor: show the layer
// that changed when it is not on screen, and close an editor whose key changed under it.
function revealStep(step) {
  const layers = new Set(step.map((change) => change.layer));
  if (layers.size === 1 && !layers.has(activeLayer)) showLayer(step[0].layer);
  else if (step.some((change) => change.layer === activeLayer && change.key === selectedKey)) closeEditor();
}

function isHistoryKey(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? redo : undo;
  if (key === "y" && !event.shiftKey) return redo;
  return null;
}

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y. Text fields keep their own undo; the capture box
// never lets a key press through, since it is recording a combo.
function onHistoryKey(event) {
  const action = isHistoryKey(event);
  if (!action || event.target.closest?.("input, textarea")) return;
  event.preventDefault();
  action();
}

// ---------------------------------------------------------------------------
// Layout files: an exported file, or the pad's document, checked whole before any of
// it is used. A problem is thrown as a text naming where it is.

function refuse(problem) {
  throw new LayoutFileProblem(problem);
}

class LayoutFileProblem extends Error {}

let characterNames = null;

// Names of single characters: the character in capitals, which for a few characters
// (ß gives SS) is longer than one.
function isCharacterName(name) {
  if ([...name].length === 1) return !/[\p{C}\s]/u.test(name) && name.toUpperCase() === name;
  if (!characterNames) {
    characterNames = new Set();
    for (let code = 0; code < 0x10000; code++) {
      const upper = String.fromCharCode(code).toUpperCase();
      if (upper.length > 1) characterNames.add(upper);
    }
  }
  return characterNames.has(name);
}

function isKeyName(name) {
  if (typeof name !== "string" || Object.hasOwn(keyMap, name)) return false;
  if (Object.values(keyMap).includes(name)) return true;
  return NAMED_KEY_VALUES.some((value) => !Object.hasOwn(keyMap, value) && value.toUpperCase() === name) || isCharacterName(name);
}

function checkNumbered(object, where) {
  for (const member of Object.keys(object)) {
    if (/^[0-8]$/.test(member)) continue;
    if (/^\d+$/.test(member)) refuse(`${where.number} ${member} is outside 0 to 8`);
    refuse(`${where.place}unexpected member ${JSON.stringify(member)}`);
  }
}

function importedCombo(value, where) {
  if (!Array.isArray(value) || value.length === 0) refuse(`${where}: a combo needs a list of key names`);
  for (const [index, name] of value.entries()) {
    if (!isKeyName(name)) refuse(`${where}: unknown key name ${JSON.stringify(name)}`);
    if (value.indexOf(name) !== index) refuse(`${where}: key name ${JSON.stringify(name)} is repeated`);
  }
  return [...value];
}

function importedEntry(entry, where) {
  if (!isRecord(entry)) refuse(entry === undefined ? `${where} is missing` : `${where} must be an object`);
  for (const member of Object.keys(entry)) {
    if (!["type", "value", "appName"].includes(member)) refuse(`${where}: unexpected member ${JSON.stringify(member)}`);
  }
  const { type, value } = entry;
  const appName = entry.appName ?? "";
  if (typeof appName !== "string") refuse(`${where}: appName must be a text`);
  if (type !== "app" && appName !== "") refuse(`${where}: only an app key has an appName`);
  const isText = typeof value === "string" && value.trim() !== "";
  switch (type) {
    case "empty":
      if (value !== "") refuse(`${where}: an empty key has the value ""`);
      return emptyEntry();
    case "app":
      if (!isText) refuse(`${where}: an app key needs a path`);
      return { type, value, appName };
    case "print":
      if (!isText) refuse(`${where}: a print key needs a text`);
      return { type, value, appName: "" };
    case "combo":
      return { type, value: importedCombo(value, where), appName: "" };
    default:
      return refuse(`${where}: ${type === undefined ? "no type" : `unknown type ${JSON.stringify(type)}`}`);
  }
}

// The layout in a file's text: all nine layers of nine keys, each of the stored shape
// (type, value, appName) or of the pad's (type and value).
function parseLayoutFile(text) {
  if (new Blob([text]).size > MAX_LAYOUT_FILE_BYTES) refuse("the file is larger than 1 MiB");
  let document;
  try {
    document = JSON.parse(text);
  } catch {
    refuse("the file is not JSON");
  }
  if (!isRecord(document)) refuse('the file must hold an object of layers "0" to "8"');
  checkNumbered(document, { number: "Layer", place: "" });
  const layout = {};
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    const keys = document[layer];
    if (!isRecord(keys)) refuse(keys === undefined ? `Layer ${layer} is missing` : `Layer ${layer} must be an object of keys`);
    checkNumbered(keys, { number: `Layer ${layer}, key`, place: `Layer ${layer}: ` });
    layout[layer] = {};
    for (let key = 0; key < KEY_COUNT; key++) layout[layer][key] = importedEntry(keys[key], `Layer ${layer}, key ${key}`);
  }
  return layout;
}

// Puts a file's layout in place of the one shown, as one undoable step; it is then
// unsaved. A file with a problem changes nothing and is reported.
function adoptLayoutFile(text, failure) {
  let layout;
  try {
    layout = parseLayoutFile(text);
  } catch (problem) {
    if (!(problem instanceof LayoutFileProblem)) throw problem;
    alert(`${failure}: ${problem.message}`);
    return;
  }
  const step = replaceEntries(allKeys().map(({ layer, key }) => ({ layer, key, entry: layout[layer][key] })));
  if (step) revealStep(step);
}

// ---------------------------------------------------------------------------
// Page state

// The saved layout (what the stored layout holds) and the layout being edited: the
// draft when there is one, else the saved layout.
let savedLayout = readLayout(STORAGE_KEY) ?? blankSlate();
let keymaps = readLayout(DRAFT_KEY) ?? readLayout(STORAGE_KEY) ?? blankSlate();
let activeLayer = 0;
let selectedKey = null;
let selectedType = null;
let comboKeys = [];
// Whether the last press in the capture box added LEFT_SHIFT (it may be a Shift+Tab).
let comboShiftAdded = false;
let isSaving = false;
let pollTimer = null;
let pillLook = "searching";
let statusRequest = 0;
let appListRequest = 0;
// The App area's shortcuts as the host listed them, and those the filter lets through.
let shortcuts = [];
let shownShortcuts = [];
let showingBackups = false;
// The tile that Tab reaches in the grid: the last one the keyboard was on.
let tabStopKey = 0;
// The program's own clipboard: one key's entry (a binding is no text to paste elsewhere).
let clipboard = null;

// ---------------------------------------------------------------------------
// Element helpers: every text goes in as text, never as markup.

function el(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function button(className, text, onClick) {
  const element = el("button", className, text);
  element.type = "button";
  element.addEventListener("click", onClick);
  return element;
}

function group(className, ...children) {
  const element = el("div", className);
  element.append(...children);
  return element;
}

// Drawing replaces elements: the keyboard focus moves to the new control that takes
// the place (data-focus) of the one it was on, so a keyboard user keeps their place.
function keepingFocus(draw) {
  const place = document.activeElement?.dataset?.focus;
  draw();
  if (place && document.activeElement === document.body) document.querySelector(`[data-focus="${place}"]`)?.focus();
}

// Shows the parts and gives screen readers the name instead: a tile shows only the
// start of a long text, while its name says all of it.
function appendNamed(element, name, ...shownParts) {
  for (const part of shownParts) part.setAttribute("aria-hidden", "true");
  element.append(...shownParts, el("span", "visually-hidden", name));
}

// Says a text to screen readers without showing it.
function announce(text) {
  ui.announcer.textContent = text;
}

// Where an arrow, Home or End key moves within `count` items laid out in `columns`
// columns; null for any other key. Movement stops at the edges.
function rovingTarget(event, index, count, columns) {
  const column = index % columns;
  const rowStart = index - column;
  const last = count - 1;
  const moves = {
    ArrowLeft: columns > 1 ? Math.max(rowStart, index - 1) : null,
    ArrowRight: columns > 1 ? Math.min(last, rowStart + columns - 1, index + 1) : null,
    ArrowUp: index >= columns ? index - columns : index,
    ArrowDown: index + columns <= last ? index + columns : index,
    Home: columns === 1 || event.ctrlKey ? 0 : rowStart,
    End: columns === 1 || event.ctrlKey ? last : Math.min(last, rowStart + columns - 1),
  };
  return Object.hasOwn(moves, event.key) ? moves[event.key] : null;
}

// A list of options with one Tab stop: arrows move, Enter or Space (or a click) chooses.
function wireOptionList(list, onChoose) {
  list.setAttribute("role", "listbox");
  list.addEventListener("click", (event) => {
    const chosen = event.target.closest("[role=option]");
    if (chosen) onChoose(chosen);
  });
  list.addEventListener("keydown", (event) => {
    const options = [...list.querySelectorAll("[role=option]")];
    const index = options.indexOf(event.target);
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

// Of a set of items with one Tab stop, makes the item at `index` the one Tab reaches.
function setTabStop(items, index) {
  items.forEach((item, at) => {
    item.tabIndex = at === index ? 0 : -1;
  });
}

function option(className, text) {
  const item = el("div", className, text);
  item.setAttribute("role", "option");
  item.tabIndex = -1;
  return item;
}

// ---------------------------------------------------------------------------
// Key grid

function lookOf(entry) {
  return Object.hasOwn(TYPE_LOOKS, entry.type) ? TYPE_LOOKS[entry.type] : EMPTY_LOOK;
}

function keyLabel(entry) {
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

// What a screen reader says for a tile: "Key 4, App, Calculator", the whole text or
// combination where the tile shows only its start.
function tileName(key, entry, changed) {
  const details = {
    app: entry.appName ?? "",
    print: String(entry.value ?? ""),
    combo: comboNames(entry.value).join(" + "),
  };
  const detail = Object.hasOwn(details, entry.type) ? details[entry.type] : "";
  return [`Key ${key}`, lookOf(entry).badge, detail, changed ? "unsaved" : ""].filter(Boolean).join(", ");
}

// The tiles stand in three rows of a grid: one Tab stop, arrow keys between tiles.
function renderGrid() {
  const rows = Array.from({ length: KEY_COUNT / GRID_COLUMNS }, () => el("div", "key-row"));
  for (let key = 0; key < KEY_COUNT; key++) {
    const entry = keymaps[activeLayer][key];
    const look = lookOf(entry);
    const changed = !sameEntry(entry, savedLayout[activeLayer][key]);
    const tile = el("div", "key-btn");
    if (look.tileClass) tile.classList.add(look.tileClass);
    if (key === selectedKey) tile.classList.add("active");
    if (changed) tile.classList.add("changed");
    tile.setAttribute("role", "gridcell");
    tile.setAttribute("aria-selected", String(key === selectedKey));
    tile.tabIndex = key === tabStopKey ? 0 : -1;
    tile.dataset.key = String(key);
    tile.dataset.focus = `key-${key}`;
    appendNamed(
      tile,
      tileName(key, entry, changed),
      el("div", "key-index", String(key)),
      el("div", `key-badge ${look.badgeClass}`, look.badge),
      el("div", "key-label", keyLabel(entry) || "—"),
    );
    rows[Math.floor(key / GRID_COLUMNS)].append(tile);
  }
  for (const row of rows) row.setAttribute("role", "row");
  keepingFocus(() => ui.keyGrid.replaceChildren(...rows));
}

function tiles() {
  return [...ui.keyGrid.querySelectorAll(".key-btn")];
}

function tileKey(element) {
  const tile = element?.closest?.("#keyGrid .key-btn");
  return tile ? Number(tile.dataset.key) : null;
}

function focusTile(key) {
  tabStopKey = key;
  setTabStop(tiles(), key);
  tiles()[key].focus();
}

function selectKey(key) {
  showingBackups = false;
  selectedKey = key;
  selectedType = null;
  comboKeys = [];
  tabStopKey = key;
  renderGrid();
  renderRight();
}

function onGridKey(event) {
  const key = tileKey(event.target);
  if (key === null || event.altKey || event.metaKey) return;
  if ((event.key === "Enter" || event.key === " ") && !event.ctrlKey) {
    event.preventDefault();
    selectKey(key);
    // The keyboard goes on into the editor; Escape there comes back to the tile.
    ui.rightPanel.querySelector(".type-btn")?.focus();
    return;
  }
  const target = rovingTarget(event, key, KEY_COUNT, GRID_COLUMNS);
  if (target === null) return;
  event.preventDefault();
  focusTile(target);
}

function wireGrid() {
  ui.keyGrid.addEventListener("click", (event) => {
    const key = tileKey(event.target);
    if (key !== null && !tileDrag.justDropped) selectKey(key);
  });
  ui.keyGrid.addEventListener("keydown", onGridKey);
  // A tile focused by a click becomes the Tab stop too.
  ui.keyGrid.addEventListener("focusin", (event) => {
    const key = tileKey(event.target);
    if (key === null) return;
    tabStopKey = key;
    setTabStop(tiles(), key);
  });
  ui.keyGrid.addEventListener("pointerdown", startTileDrag);
  document.addEventListener("pointermove", moveTileDrag);
  document.addEventListener("pointerup", endTileDrag);
  document.addEventListener("pointercancel", () => endTileDrag(null));
}

// ---------------------------------------------------------------------------
// Dragging a tile onto another swaps the two keys. Pointer events rather than the
// engine's drag and drop: the same in every web view, and a short move stays a click.

const DRAG_THRESHOLD_PX = 6;
const tileDrag = { from: null, x: 0, y: 0, moving: false, justDropped: false };

function tileAt(x, y) {
  return tileKey(document.elementFromPoint(x, y));
}

function markDrag(from, over) {
  tiles().forEach((tile, key) => {
    tile.classList.toggle("dragging", key === from);
    tile.classList.toggle("drop-target", key === over && over !== from);
  });
}

function startTileDrag(event) {
  tileDrag.justDropped = false;
  const key = tileKey(event.target);
  if (key === null || event.button !== 0) return;
  Object.assign(tileDrag, { from: key, x: event.clientX, y: event.clientY, moving: false });
}

function moveTileDrag(event) {
  if (tileDrag.from === null) return;
  if (!tileDrag.moving && Math.hypot(event.clientX - tileDrag.x, event.clientY - tileDrag.y) < DRAG_THRESHOLD_PX) return;
  tileDrag.moving = true;
  markDrag(tileDrag.from, tileAt(event.clientX, event.clientY));
}

// `event` is null when the engine took the pointer away: nothing is dropped.
function endTileDrag(event) {
  const { from, moving } = tileDrag;
  tileDrag.from = null;
  tileDrag.moving = false;
  if (from === null || !moving) return;
  markDrag(null, null);
  // The click that ends a drag is no selection.
  tileDrag.justDropped = true;
  const to = event ? tileAt(event.clientX, event.clientY) : null;
  if (to !== null && to !== from) swapKeys(from, to);
}

// ---------------------------------------------------------------------------
// Right panel

function renderRight() {
  if (showingBackups) {
    renderBackups();
    return;
  }
  if (selectedKey === null) {
    const icon = el("div", "empty-icon", "▣");
    icon.setAttribute("aria-hidden", "true");
    ui.rightPanel.replaceChildren(group("empty-state", icon, el("div", "empty-title", "No key selected")));
    return;
  }

  const typeLabel = el("div", "sub-label", "Action type");
  typeLabel.id = "typeLabel";
  const typeGrid = el("div", "type-grid");
  typeGrid.setAttribute("role", "group");
  typeGrid.setAttribute("aria-labelledby", "typeLabel");
  for (const [type, label] of [["app", "App"], ["print", "Print"], ["combo", "Combo"]]) {
    const typeButton = button("type-btn", label, () => setType(type));
    if (type === selectedType) typeButton.classList.add(`sel-${type}`);
    typeButton.setAttribute("aria-pressed", String(type === selectedType));
    typeButton.dataset.focus = `type-${type}`;
    typeGrid.append(typeButton);
  }
  const subArea = el("div");
  subArea.id = "subArea";

  keepingFocus(() => ui.rightPanel.replaceChildren(
    el("div", "editor-heading", "Configuring"),
    group("editor-key-row", el("h2", "editor-key-name", `Key ${selectedKey}`), keyTools()),
    el("div", "divider"),
    typeLabel,
    typeGrid,
    subArea,
  ));
  if (selectedType) renderSub();
}

// Copy, paste and move for the key in the editor.
function keyTools() {
  const tool = (label, title, focusName, onClick) => {
    const tool = button("btn-tool", label, onClick);
    tool.title = title;
    tool.dataset.focus = focusName;
    return tool;
  };
  const paste = tool("Paste", "Paste onto this key (Ctrl+V)", "paste", () => pasteKey(selectedKey));
  paste.id = "pasteBtn";
  paste.disabled = clipboard === null;
  const move = tool("Move to…", "Swap this key with another key of the layer", "move", () => openMoveDialog(selectedKey));
  move.setAttribute("aria-haspopup", "dialog");
  return group("tool-row", tool("Copy", "Copy this key (Ctrl+C)", "copy", () => copyKey(selectedKey)), paste, move);
}

function setType(type) {
  selectedType = type;
  comboKeys = [];
  renderRight();
}

function renderSub() {
  const area = document.getElementById("subArea");
  keepingFocus(() => {
    area.replaceChildren();
    if (selectedType === "app") renderAppArea(area);
    else if (selectedType === "print") renderPrintArea(area);
    else if (selectedType === "combo") renderComboArea(area);
  });
}

function closeEditor() {
  // A keyboard in the editor goes back to the key it was on.
  const returnTo = ui.rightPanel.contains(document.activeElement) ? (selectedKey ?? tabStopKey) : null;
  showingBackups = false;
  selectedKey = null;
  selectedType = null;
  comboKeys = [];
  renderGrid();
  renderRight();
  if (returnTo !== null) focusTile(returnTo);
}

function clearKey() {
  setEntry(emptyEntry());
  renderSub();
}

// ---------------------------------------------------------------------------
// App area

function renderAppArea(area) {
  const refreshBtn = button("btn-refresh", "Refresh", updateAppList);
  refreshBtn.id = "refreshBtn";
  refreshBtn.dataset.focus = "refresh";
  const folderBtn = button("btn-open-folder", "📁 Folder", openShortcutsFolder);
  folderBtn.dataset.focus = "folder";

  const appFilter = el("input", "dark-input app-filter");
  appFilter.type = "text";
  appFilter.id = "appFilter";
  appFilter.placeholder = "Filter…";
  appFilter.autocomplete = "off";
  appFilter.spellcheck = false;
  appFilter.setAttribute("aria-label", "Filter shortcuts");
  appFilter.setAttribute("aria-controls", "appList");
  appFilter.addEventListener("input", showShortcuts);
  appFilter.addEventListener("keydown", onFilterKey);

  const appList = el("div", "app-list-items");
  appList.id = "appList";
  appList.setAttribute("aria-label", "Shortcuts");
  wireOptionList(appList, (item) => chooseShortcut(shownShortcuts[Number(item.dataset.index)]));
  const noMatch = el("div", "app-list-none");
  noMatch.id = "appNoMatch";
  noMatch.hidden = true;

  area.append(
    group(
      "sub-section",
      el("div", "hint-text", "Click 📁 Folder to add new .lnk shortcuts, then click Refresh to update the list below."),
      group("app-action-row", folderBtn, refreshBtn),
      appFilter,
      group("app-list", appList, noMatch),
      editorButtons("green", closeEditor, clearKey),
    ),
  );
  shortcuts = [];
  updateAppList();
}

// Clear and Confirm at the foot of each area.
function editorButtons(colour, onConfirm, onClear) {
  const clear = button("btn-clear", "Clear", onClear);
  clear.dataset.focus = "clear";
  const confirm = button(`btn-done ${colour}`, "Confirm", onConfirm);
  confirm.dataset.focus = "confirm";
  return group("btn-row", clear, confirm);
}

function openShortcutsFolder() {
  callHost("open_shortcuts_folder").catch(() => {});
}

function updateAppList() {
  const appList = document.getElementById("appList");
  if (!appList) return;
  const request = ++appListRequest;
  callHost("scan_shortcuts_folder").then(
    (entries) => {
      // An answer for a list that was redrawn or closed meanwhile is stale.
      if (request !== appListRequest || !appList.isConnected) return;
      shortcuts = Array.isArray(entries) ? entries : [];
      showShortcuts();
    },
    () => {},
  );
}

// Names compared without case: upper then lower case folds "ß" and "SS" together.
function foldCase(text) {
  return String(text).normalize("NFC").toUpperCase().toLowerCase();
}

// The shortcuts whose name holds the filter's text, in the host's order.
function showShortcuts() {
  const appList = document.getElementById("appList");
  const filter = document.getElementById("appFilter");
  if (!appList || !filter) return;
  const wanted = foldCase(filter.value.trim());
  shownShortcuts = shortcuts.filter((entry) => foldCase(entry.name).includes(wanted));
  const bound = currentEntry();
  const items = shownShortcuts.map((entry, index) => {
    const item = option("app-list-item", entry.name);
    item.dataset.index = String(index);
    item.setAttribute("aria-selected", String(bound.type === "app" && bound.value === entry.path));
    return item;
  });
  keepingFocus(() => appList.replaceChildren(...items));
  setTabStop(items, 0);
  const noMatch = document.getElementById("appNoMatch");
  noMatch.hidden = items.length > 0 || wanted === "";
  noMatch.textContent = noMatch.hidden ? "" : "No shortcut matches";
}

// Enter binds the only or first match; the Down arrow goes into the list.
function onFilterKey(event) {
  if (event.key === "Enter" && shownShortcuts.length > 0) {
    event.preventDefault();
    chooseShortcut(shownShortcuts[0]);
  } else if (event.key === "ArrowDown" && shownShortcuts.length > 0) {
    event.preventDefault();
    const options = [...document.querySelectorAll("#appList [role=option]")];
    setTabStop(options, 0);
    options[0].focus();
  }
}

function chooseShortcut(entry) {
  setApp(entry.path, entry.name);
  for (const item of document.querySelectorAll("#appList [role=option]")) {
    item.setAttribute("aria-selected", String(shownShortcuts[Number(item.dataset.index)] === entry));
  }
  announce(`Key ${selectedKey}: App, ${entry.name}`);
}

function setApp(path, name) {
  setEntry({ type: "app", value: path, appName: name });
}

// ---------------------------------------------------------------------------
// Print area

function renderPrintArea(area) {
  const entry = currentEntry();
  const printInput = el("input", "dark-input");
  printInput.type = "text";
  printInput.id = "printInput";
  printInput.placeholder = "Text...";
  printInput.value = entry.type === "print" ? String(entry.value ?? "") : "";
  printInput.dataset.focus = "printInput";
  printInput.setAttribute("aria-label", "Text to type");
  // Enter confirms, as the Confirm button does.
  printInput.addEventListener("keydown", (event) => {
    if (event.key === "Enter") confirmPrint(printInput.value);
  });

  const buttons = editorButtons("cyan", () => confirmPrint(printInput.value), clearKey);
  buttons.lastChild.id = "printDone";
  area.append(group("sub-section", printInput, buttons));
}

function confirmPrint(text) {
  const trimmed = text.trim();
  if (trimmed) setEntry({ type: "print", value: trimmed, appName: "" });
  closeEditor();
}

// ---------------------------------------------------------------------------
// Combo area

// Older layouts may hold a single name as a text instead of a list.
function comboNames(value) {
  if (Array.isArray(value)) return [...value];
  return typeof value === "string" && value !== "" ? [value] : [];
}

function renderComboArea(area) {
  const entry = currentEntry();
  comboKeys = entry.type === "combo" ? comboNames(entry.value) : [];

  const comboDisplay = el("div", "combo-capture");
  comboDisplay.id = "comboDisplay";
  comboDisplay.tabIndex = 0;
  comboDisplay.dataset.focus = "comboDisplay";
  comboDisplay.setAttribute("role", "textbox");
  comboDisplay.setAttribute("aria-label", "Key combination");
  comboDisplay.setAttribute("aria-describedby", "comboHelp");
  comboDisplay.setAttribute("aria-live", "polite");
  showComboKeys(comboDisplay);
  const comboHelp = el("div", "hint-text", "Press the keys one after another. Tab leaves the box; Escape is recorded as a key.");
  comboHelp.id = "comboHelp";
  comboDisplay.addEventListener("click", () => {
    comboKeys = [];
    comboDisplay.textContent = "Recording...";
    comboDisplay.classList.add("empty");
    comboDisplay.focus();
  });
  comboDisplay.addEventListener("keydown", (event) => captureKey(event, comboDisplay));

  const buttons = editorButtons("pink", confirmCombo, clearCombo);
  buttons.lastChild.id = "comboDone";
  area.append(group("sub-section", comboDisplay, comboHelp, buttons));
}

function showComboKeys(comboDisplay) {
  if (comboKeys.length === 0) {
    comboDisplay.textContent = "Click & Press Keys...";
    comboDisplay.classList.add("empty");
  } else {
    comboDisplay.textContent = comboKeys.join(" + ");
    comboDisplay.classList.remove("empty");
  }
}

// Tab and Shift+Tab leave the box, so that a keyboard alone gets out; with Control, Alt
// or the Windows key held, Tab is recorded like any key.
function isLeavingTab(event) {
  return event.key === "Tab" && !event.ctrlKey && !event.altKey && !event.metaKey;
}

function captureKey(event, comboDisplay) {
  if (isLeavingTab(event)) {
    // The Shift of Shift+Tab was pressed to leave, not for the combo.
    if (event.shiftKey && comboShiftAdded && comboKeys.at(-1) === "LEFT_SHIFT") {
      comboKeys.pop();
      showComboKeys(comboDisplay);
    }
    return;
  }
  // The press belongs to the combo, not to the page; a held key's repeats add nothing.
  event.preventDefault();
  event.stopPropagation();
  if (event.repeat) return;
  const name = Object.hasOwn(keyMap, event.key) ? keyMap[event.key] : event.key.toUpperCase();
  comboShiftAdded = name === "LEFT_SHIFT" && !comboKeys.includes(name);
  if (!comboKeys.includes(name)) comboKeys.push(name);
  showComboKeys(comboDisplay);
}

function confirmCombo() {
  if (comboKeys.length > 0) setEntry({ type: "combo", value: [...comboKeys], appName: "" });
  closeEditor();
}

function clearCombo() {
  comboKeys = [];
  setEntry(emptyEntry());
  renderSub();
}

// ---------------------------------------------------------------------------
// Copy, paste, swap and layer copy: each one undoable step of replaced entries.

// Entries are replaced whole, never changed in place; a copy still gets a combo list
// of its own.
function cloneEntry(entry) {
  return structuredClone(entry);
}

function copyKey(key) {
  clipboard = cloneEntry(keymaps[activeLayer][key]);
  const paste = document.getElementById("pasteBtn");
  if (paste) paste.disabled = false;
  announce(`Key ${key} copied`);
}

function pasteKey(key) {
  if (clipboard === null) return;
  replaceEntries([{ layer: activeLayer, key, entry: cloneEntry(clipboard) }]);
  // An open area shows the pasted entry, not the one it replaced.
  if (key === selectedKey) renderRight();
  announce(`Pasted onto key ${key}`);
}

// The two keys trade entries; an open editor follows its entry to its new key.
function swapKeys(from, to) {
  const layer = activeLayer;
  const step = replaceEntries([
    { layer, key: from, entry: keymaps[layer][to] },
    { layer, key: to, entry: keymaps[layer][from] },
  ]);
  if (selectedKey === from || selectedKey === to) selectKey(selectedKey === from ? to : from);
  announce(step ? `Keys ${from} and ${to} swapped` : `Keys ${from} and ${to} are alike`);
}

// The key Ctrl+C and Ctrl+V act on: the tile the keyboard is on, else the open key.
function clipboardKey(event) {
  return tileKey(event.target) ?? selectedKey;
}

// Ctrl+C and Ctrl+V on keys. Text fields, dialogs and a text selection keep their own.
function onClipboardKey(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
  const action = { c: copyKey, v: pasteKey }[event.key.toLowerCase()];
  if (!action || event.target.closest?.("input, textarea, select, dialog")) return;
  if (!document.getSelection()?.isCollapsed) return;
  const key = clipboardKey(event);
  if (key === null) return;
  event.preventDefault();
  action(key);
}

const moveUi = {
  dialog: document.getElementById("moveDialog"),
  title: document.getElementById("moveTitle"),
  targets: document.getElementById("moveTargets"),
  cancel: document.getElementById("moveCancelBtn"),
};

// "Move to…": the keyboard's way to swap, a small grid of the layer's other keys.
function openMoveDialog(from) {
  moveUi.title.textContent = `Move key ${from} to…`;
  const targets = [];
  for (let key = 0; key < KEY_COUNT; key++) {
    const entry = keymaps[activeLayer][key];
    const target = button("type-btn move-target", "", () => {
      moveUi.dialog.close();
      swapKeys(from, key);
      document.querySelector('[data-focus="move"]')?.focus();
    });
    appendNamed(
      target,
      tileName(key, entry, false),
      el("span", "move-target-key", `Key ${key}`),
      el("span", "move-target-label", keyLabel(entry) || lookOf(entry).badge),
    );
    target.disabled = key === from;
    targets.push(target);
  }
  moveUi.targets.replaceChildren(...targets);
  moveUi.dialog.showModal();
  targets.find((target) => !target.disabled).focus();
}

const copyLayerUi = {
  dialog: document.getElementById("copyLayerDialog"),
  title: document.getElementById("copyLayerTitle"),
  target: document.getElementById("copyLayerTarget"),
  warning: document.getElementById("copyLayerWarning"),
  cancel: document.getElementById("copyLayerCancelBtn"),
  confirm: document.getElementById("copyLayerConfirmBtn"),
};

function boundKeyCount(layer) {
  return allKeys().filter((place) => place.layer === layer && lookOf(keymaps[layer][place.key]) !== EMPTY_LOOK).length;
}

// The dialog is the one confirmation: it says what the copy replaces.
function showCopyLayerWarning() {
  const target = Number(copyLayerUi.target.value);
  const bound = boundKeyCount(target);
  const lost = bound === 0 ? "it has no bound keys" : `its ${bound} bound ${bound === 1 ? "key is" : "keys are"} replaced`;
  copyLayerUi.warning.textContent = `All nine keys of layer ${activeLayer} are put on layer ${target}; ${lost}. Undo brings them back.`;
  copyLayerUi.confirm.textContent = `Copy to layer ${target}`;
}

function openCopyLayerDialog() {
  copyLayerUi.title.textContent = `Copy layer ${activeLayer} to…`;
  const options = [];
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    if (layer === activeLayer) continue;
    const layerOption = el("option", null, `Layer ${layer}`);
    layerOption.value = String(layer);
    options.push(layerOption);
  }
  copyLayerUi.target.replaceChildren(...options);
  showCopyLayerWarning();
  copyLayerUi.dialog.showModal();
  copyLayerUi.target.focus();
}

function copyLayer(from, to) {
  const step = replaceEntries(
    allKeys()
      .filter(({ layer }) => layer === from)
      .map(({ key }) => ({ layer: to, key, entry: cloneEntry(keymaps[from][key]) })),
  );
  if (step) revealStep(step);
  announce(step ? `Layer ${from} copied to layer ${to}` : `Layer ${to} already holds the same keys`);
}

function wireKeyTools() {
  document.addEventListener("keydown", onClipboardKey);
  moveUi.cancel.addEventListener("click", () => moveUi.dialog.close());
  ui.copyLayerBtn.addEventListener("click", openCopyLayerDialog);
  copyLayerUi.target.addEventListener("change", showCopyLayerWarning);
  copyLayerUi.cancel.addEventListener("click", () => copyLayerUi.dialog.close());
  copyLayerUi.confirm.addEventListener("click", () => {
    const to = Number(copyLayerUi.target.value);
    copyLayerUi.dialog.close();
    copyLayer(activeLayer, to);
  });
}

// ---------------------------------------------------------------------------
// Connection pill and status poll

// Most polls bring the same answer: the pill is only touched when its look changes,
// since every change of it costs the engine a repaint.
function showPill(look) {
  if (look === pillLook) return;
  pillLook = look;
  const { pill, dot, text } = PILL_LOOKS[look];
  ui.statusPill.className = pill;
  ui.statusDot.className = dot;
  ui.statusText.textContent = text;
}

// Why a present pad would not open, in the host's words; nothing hides the notice.
function showDeviceProblem(problem) {
  const text = problem && typeof problem.detail === "string" ? problem.detail : "";
  if (ui.deviceNotice.textContent === text) return;
  ui.deviceNotice.textContent = text;
  ui.deviceNotice.hidden = text === "";
}

// A newer poll may have found the pad connected meanwhile: only the latest answer counts.
function askDeviceProblem(request) {
  callHost("get_device_problem").then(
    (problem) => request === statusRequest && showDeviceProblem(problem),
    () => {},
  );
}

function pollStatus() {
  if (isSaving) return;
  const request = ++statusRequest;
  callHost("get_connection_status").then(
    (port) => {
      const connected = typeof port === "string" && port !== "";
      showPill(connected ? "connected" : "disconnected");
      // Asked only while disconnected: a connected pad costs no more than before.
      if (connected) showDeviceProblem(null);
      else askDeviceProblem(request);
    },
    () => {},
  );
}

function startPolling() {
  stopPolling();
  pollTimer = setInterval(pollStatus, POLL_INTERVAL_MS);
}

function stopPolling() {
  clearInterval(pollTimer);
  pollTimer = null;
}

function applyVisibility() {
  if (document.visibilityState === "hidden") {
    stopPolling();
    document.body.classList.add("is-hidden");
  } else {
    document.body.classList.remove("is-hidden");
    pollStatus();
    startPolling();
  }
}

// ---------------------------------------------------------------------------
// Save flow

// The host tells how far a running upload has got (lines of the frame written, and
// its estimate of the time left); the save flow's own texts take over when it ends.
function showUploadProgress({ written, total, timeLeftMs }) {
  if (!isSaving || !(total > 0)) return;
  const percent = Math.min(100, Math.floor((written * 100) / total));
  const seconds = Math.ceil(timeLeftMs / 1000);
  ui.saveBtn.textContent = seconds > 0 ? `Uploading... ${percent}% · ${seconds} s left` : `Uploading... ${percent}%`;
}

async function saveLayout() {
  ui.saveBtn.textContent = "Uploading...";
  isSaving = true;
  showPill("saving");

  const payload = buildPayload();
  // The host keeps the stored layout, app names included, as a backup once the pad confirms.
  const storedLayout = storeLayout();

  let failure = null;
  try {
    const answer = await callHost("save_layout_to_serial", { jsonData: payload, storedLayout });
    if (answer !== "Success") failure = NOT_CONFIRMED;
  } catch (error) {
    failure = errorText(error);
  }

  if (failure === null) {
    ui.saveBtn.textContent = "Uploaded!";
    announce("Layout uploaded to the Macropad");
  } else {
    ui.saveBtn.textContent = "Uploading...";  // not the progress the upload got to
    console.error("[SAVE ERROR]", failure);
    alert(failure);
  }

  isSaving = false;
  pollStatus();
  setTimeout(() => {
    ui.saveBtn.textContent = SAVE_IDLE_TEXT;
  }, SAVE_RESET_MS);
}

// ---------------------------------------------------------------------------
// Settings: kept by the host, shown in a dialog opened from the header

const SETTING_SWITCHES = {
  runInBackground: document.getElementById("runInBackgroundSwitch"),
  startAtLogin: document.getElementById("startAtLoginSwitch"),
};
const settingsUi = {
  button: document.getElementById("settingsBtn"),
  dialog: document.getElementById("settingsDialog"),
  notice: document.getElementById("settingsNotice"),
  error: document.getElementById("settingsError"),
  quit: document.getElementById("quitAppBtn"),
  close: document.getElementById("settingsCloseBtn"),
};
const SETTINGS_UNAVAILABLE = "Settings are not available.";

let settings = null;
let settingsBusy = false;
let settingsRequest = 0;

function isSettings(value) {
  return isRecord(value) && Object.keys(SETTING_SWITCHES).every((key) => typeof value[key] === "boolean");
}

function showSettingsError(text) {
  settingsUi.error.textContent = text ?? "";
  settingsUi.error.hidden = !text;
}

function renderSettings() {
  for (const [key, toggle] of Object.entries(SETTING_SWITCHES)) {
    toggle.setAttribute("aria-checked", String(settings?.[key] === true));
    // Not `disabled`: that would throw the keyboard focus out of the dialog.
    toggle.setAttribute("aria-disabled", String(settings === null || settingsBusy));
  }
  // Without a status icon, this is the way out while closing the window keeps us running.
  settingsUi.quit.hidden = settings?.runInBackground !== true;
}

// Answers that arrive after a newer request, or after the dialog closed, are dropped.
function settingsAnswer(request, onValue) {
  return (value) => {
    if (request !== settingsRequest || !settingsUi.dialog.open) return;
    settingsBusy = false;
    if (isSettings(value)) {
      settings = { runInBackground: value.runInBackground, startAtLogin: value.startAtLogin };
      showSettingsError(null);
    } else {
      onValue(value);
    }
    renderSettings();
  };
}

function settingsFailure(request) {
  return (error) => {
    if (request !== settingsRequest || !settingsUi.dialog.open) return;
    settingsBusy = false;
    showSettingsError(errorText(error));
    renderSettings();
  };
}

function openSettings(notice) {
  settingsUi.notice.textContent = notice ?? "";
  settingsUi.notice.hidden = !notice;
  showSettingsError(null);
  settings = null;
  settingsBusy = false;
  renderSettings();
  if (!settingsUi.dialog.open) settingsUi.dialog.showModal();
  const request = ++settingsRequest;
  callHost("get_settings").then(
    settingsAnswer(request, () => showSettingsError(SETTINGS_UNAVAILABLE)),
    settingsFailure(request),
  );
}

function toggleSetting(key) {
  if (settings === null || settingsBusy) return;
  settingsBusy = true;
  renderSettings();
  const request = ++settingsRequest;
  callHost("set_settings", { settings: { [key]: !settings[key] } }).then(
    settingsAnswer(request, () => showSettingsError(SETTINGS_UNAVAILABLE)),
    settingsFailure(request),
  );
}

function quitApp() {
  showSettingsError(null);
  callHost("quit_app").catch((error) => showSettingsError(errorText(error)));
}

function wireSettings() {
  settingsUi.button.addEventListener("click", () => openSettings(null));
  for (const [key, toggle] of Object.entries(SETTING_SWITCHES)) {
    toggle.addEventListener("click", () => toggleSetting(key));
  }
  settingsUi.quit.addEventListener("click", quitApp);
  settingsUi.close.addEventListener("click", () => settingsUi.dialog.close());
  // Escape closes the dialog too; either way the keyboard goes back to the header.
  settingsUi.dialog.addEventListener("close", () => {
    settingsRequest++;
    settingsUi.button.focus();
  });
}

// The host tells once (this start or a later window) that the settings file was bad.
function showSettingsNotice() {
  callHost("take_settings_notice").then(
    (notice) => {
      if (typeof notice === "string" && notice !== "") openSettings(notice);
    },
    () => {},
  );
}

// ---------------------------------------------------------------------------
// Unsaved changes: the header's marker, the marks on tiles and layers, the history
// buttons; all follow from the layout being edited and the saved layout.

function showChanges() {
  const changed = changedKeys();
  const changedLayers = new Set(changed.map(({ layer }) => layer));
  ui.unsavedMarker.hidden = changed.length === 0;
  ui.unsavedCount.textContent = String(changed.length);
  ui.unsavedMarker.title = `${changed.length} ${changed.length === 1 ? "key differs" : "keys differ"} from the saved layout`;
  ui.discardBtn.hidden = changed.length === 0;
  for (const option of ui.layerSelect.options) {
    const changedLayer = changedLayers.has(Number(option.value));
    option.textContent = `Layer ${option.value}${changedLayer ? " •" : ""}`;
    option.classList.toggle("changed", changedLayer);
  }
  ui.undoBtn.disabled = history.undo.length === 0;
  ui.redoBtn.disabled = history.redo.length === 0;
}

function discardChanges() {
  const changed = changedKeys();
  if (changed.length === 0) return;
  const count = changed.length === 1 ? "the change to 1 key" : `the changes to ${changed.length} keys`;
  if (!confirm(`Discard ${count} and return to the saved layout?`)) return;
  const step = replaceEntries(changed.map(({ layer, key }) => ({ layer, key, entry: savedLayout[layer][key] })));
  if (step) revealStep(step);
}

// ---------------------------------------------------------------------------
// Export, import and backups

async function exportLayout() {
  try {
    await callHost("export_layout", { json: buildExport() });
  } catch (error) {
    alert(`Export failed: ${errorText(error)}`);
  }
}

async function importLayout() {
  let text;
  try {
    text = await callHost("import_layout");
  } catch (error) {
    alert(`Import failed: ${errorText(error)}`);
    return;
  }
  if (typeof text === "string") adoptLayoutFile(text, "Import failed");
}

function showBackups() {
  selectedKey = null;
  selectedType = null;
  comboKeys = [];
  showingBackups = true;
  renderGrid();
  renderRight();
}

function twoDigits(number) {
  return String(number).padStart(2, "0");
}

// "2026-12-16 05:30:39" in the computer's time zone.
function localTime(isoTime) {
  const time = new Date(isoTime);
  const date = `${time.getFullYear()}-${twoDigits(time.getMonth() + 1)}-${twoDigits(time.getDate())}`;
  return `${date} ${twoDigits(time.getHours())}:${twoDigits(time.getMinutes())}:${twoDigits(time.getSeconds())}`;
}

function renderBackups() {
  const list = el("div", "app-list-items");
  list.id = "backupList";
  list.setAttribute("aria-label", "Backups");
  let shown = [];
  wireOptionList(list, (item) => restoreBackup(shown[Number(item.dataset.index)]));
  const close = button("btn-clear", "Close", closeEditor);
  close.dataset.focus = "backupsClose";
  ui.rightPanel.replaceChildren(
    el("div", "editor-heading", "Backups"),
    el("div", "hint-text", "A copy of the layout is kept each time the pad confirms a save; the newest 20 stay."),
    group("app-list", list),
    group("btn-row", close),
  );
  callHost("list_backups").then(
    (backups) => {
      if (!list.isConnected) return;
      shown = Array.isArray(backups) ? backups : [];
      const items = shown.map((backup, index) => {
        const keys = `${backup.boundKeys} ${backup.boundKeys === 1 ? "key" : "keys"}`;
        const item = option("app-list-item backup-item");
        item.append(el("span", null, localTime(backup.savedAt)), el("span", "backup-keys", keys));
        item.dataset.index = String(index);
        item.setAttribute("aria-selected", "false");
        return item;
      });
      setTabStop(items, 0);
      list.replaceChildren(...items);
      if (items.length === 0) list.after(el("div", "backup-none", "No backups yet"));
    },
    () => {},
  );
}

async function restoreBackup(backup) {
  if (!confirm(`Show the backup of ${localTime(backup.savedAt)} as unsaved changes?`)) return;
  let text;
  try {
    text = await callHost("read_backup", { name: backup.name });
  } catch (error) {
    alert(`Restore failed: ${errorText(error)}`);
    return;
  }
  closeEditor();
  adoptLayoutFile(text, "Restore failed");
}

// ---------------------------------------------------------------------------
// Start-up

function fillLayerSelect() {
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    const option = el("option", null, `Layer ${layer}`);
    option.value = String(layer);
    ui.layerSelect.append(option);
  }
  ui.layerSelect.value = "0";
  ui.layerSelect.addEventListener("change", () => showLayer(Number(ui.layerSelect.value)));
}

function showLayer(layer) {
  activeLayer = layer;
  ui.layerSelect.value = String(layer);
  ui.layerNum.textContent = String(layer);
  closeEditor();
}

// Escape in the editor closes it (the capture box records Escape instead).
function onEditorEscape(event) {
  if (event.key !== "Escape" || !ui.rightPanel.contains(event.target) || (selectedKey === null && !showingBackups)) return;
  event.preventDefault();
  closeEditor();
}

function wireLayoutTools() {
  ui.undoBtn.addEventListener("click", undo);
  ui.redoBtn.addEventListener("click", redo);
  ui.discardBtn.addEventListener("click", discardChanges);
  ui.exportBtn.addEventListener("click", exportLayout);
  ui.importBtn.addEventListener("click", importLayout);
  ui.backupsBtn.addEventListener("click", showBackups);
  document.addEventListener("keydown", onHistoryKey);
  document.addEventListener("keydown", onEditorEscape);
}

fillLayerSelect();
// A page that starts hidden (a minimised window) polls only once it is shown.
if (document.visibilityState === "hidden") document.body.classList.add("is-hidden");
else startPolling();
document.addEventListener("visibilitychange", applyVisibility);
ui.saveBtn.addEventListener("click", saveLayout);
listenToHost("uploadProgress", showUploadProgress);
wireSettings();
wireLayoutTools();
wireKeyTools();
wireGrid();
renderGrid();
showChanges();
showSettingsNotice();
