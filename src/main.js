"use strict";

// ---------------------------------------------------------------------------
// Constants

const LAYER_COUNT = 9;
const KEY_COUNT = 9;
const STORAGE_KEY = "brenvik_sync_layout";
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

function loadLayout() {
  const text = localStorage.getItem(STORAGE_KEY);
  if (!text) return blankSlate();
  try {
    return completeLayout(JSON.parse(text));
  } catch {
    return blankSlate();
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

// The pad's document: nine layers of nine keys, each key "type" and "value" only.
function buildPayload() {
  const layers = {};
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    const keys = {};
    for (let key = 0; key < KEY_COUNT; key++) {
      const entry = keymaps[layer][key];
      keys[key] = { type: entry.type ?? "empty", value: entry.value ?? "" };
    }
    layers[layer] = keys;
  }
  return JSON.stringify(layers, null, 2);
}

function storeLayout() {
  localStorage.setItem(STORAGE_KEY, JSON.stringify(keymaps));
}

function currentEntry() {
  return keymaps[activeLayer][selectedKey];
}

function setEntry(entry) {
  keymaps[activeLayer][selectedKey] = entry;
}

// ---------------------------------------------------------------------------
// Page state

let keymaps = loadLayout();
let activeLayer = 0;
let selectedKey = null;
let selectedType = null;
let comboKeys = [];
let isSaving = false;
let pollTimer = null;
let pillLook = "searching";
let statusRequest = 0;
let appListRequest = 0;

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

function renderGrid() {
  const tiles = [];
  for (let key = 0; key < KEY_COUNT; key++) {
    const entry = keymaps[activeLayer][key];
    const look = lookOf(entry);
    const tile = el("div", "key-btn");
    if (look.tileClass) tile.classList.add(look.tileClass);
    if (key === selectedKey) tile.classList.add("active");
    tile.append(
      el("div", "key-index", String(key)),
      el("div", `key-badge ${look.badgeClass}`, look.badge),
      el("div", "key-label", keyLabel(entry) || "—"),
    );
    tile.addEventListener("click", () => selectKey(key));
    tiles.push(tile);
  }
  ui.keyGrid.replaceChildren(...tiles);
}

function selectKey(key) {
  selectedKey = key;
  selectedType = null;
  comboKeys = [];
  renderGrid();
  renderRight();
}

// ---------------------------------------------------------------------------
// Right panel

function renderRight() {
  if (selectedKey === null) {
    ui.rightPanel.replaceChildren(
      group("empty-state", el("div", "empty-icon", "▣"), el("div", "empty-title", "No key selected")),
    );
    return;
  }

  const typeGrid = el("div", "type-grid");
  for (const [type, label] of [["app", "App"], ["print", "Print"], ["combo", "Combo"]]) {
    const typeButton = el("div", "type-btn", label);
    if (type === selectedType) typeButton.classList.add(`sel-${type}`);
    typeButton.addEventListener("click", () => setType(type));
    typeGrid.append(typeButton);
  }
  const subArea = el("div");
  subArea.id = "subArea";

  ui.rightPanel.replaceChildren(
    el("div", "editor-heading", "Configuring"),
    el("div", "editor-key-name", `Key ${selectedKey}`),
    el("div", "divider"),
    el("div", "sub-label", "Action type"),
    typeGrid,
    subArea,
  );
  if (selectedType) renderSub();
}

function setType(type) {
  selectedType = type;
  comboKeys = [];
  renderRight();
}

function renderSub() {
  const area = document.getElementById("subArea");
  area.replaceChildren();
  if (selectedType === "app") renderAppArea(area);
  else if (selectedType === "print") renderPrintArea(area);
  else if (selectedType === "combo") renderComboArea(area);
}

function closeEditor() {
  selectedKey = null;
  selectedType = null;
  comboKeys = [];
  renderGrid();
  renderRight();
}

function clearKey() {
  setEntry(emptyEntry());
  renderGrid();
  renderSub();
}

// ---------------------------------------------------------------------------
// App area

function renderAppArea(area) {
  const refreshBtn = button("btn-refresh", "Refresh", updateAppList);
  refreshBtn.id = "refreshBtn";
  const appList = el("div", "app-list-items");
  appList.id = "appList";

  area.append(
    group(
      "sub-section",
      el("div", "hint-text", "Click 📁 Folder to add new .lnk shortcuts, then click Refresh to update the list below."),
      group("app-action-row", button("btn-open-folder", "📁 Folder", openShortcutsFolder), refreshBtn),
      group("app-list", appList),
      group("btn-row", button("btn-clear", "Clear", clearKey), button("btn-done green", "Confirm", closeEditor)),
    ),
  );
  updateAppList();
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
      const items = (Array.isArray(entries) ? entries : []).map((entry) => {
        const item = el("div", "app-list-item", entry.name);
        item.addEventListener("click", () => setApp(entry.path, entry.name));
        return item;
      });
      appList.replaceChildren(...items);
    },
    () => {},
  );
}

function setApp(path, name) {
  setEntry({ type: "app", value: path, appName: name });
  renderGrid();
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

  const printDone = button("btn-done cyan", "Confirm", () => confirmPrint(printInput.value));
  printDone.id = "printDone";

  area.append(group("sub-section", printInput, group("btn-row", button("btn-clear", "Clear", clearKey), printDone)));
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
  showComboKeys(comboDisplay);
  comboDisplay.addEventListener("click", () => {
    comboKeys = [];
    comboDisplay.textContent = "Recording...";
    comboDisplay.classList.add("empty");
    comboDisplay.focus();
  });
  comboDisplay.addEventListener("keydown", (event) => captureKey(event, comboDisplay));

  const comboDone = button("btn-done pink", "Confirm", confirmCombo);
  comboDone.id = "comboDone";

  area.append(group("sub-section", comboDisplay, group("btn-row", button("btn-clear", "Clear", clearCombo), comboDone)));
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

function captureKey(event, comboDisplay) {
  // The press belongs to the combo, not to the page (Tab must not move the focus).
  event.preventDefault();
  event.stopPropagation();
  const name = Object.hasOwn(keyMap, event.key) ? keyMap[event.key] : event.key.toUpperCase();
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
  renderGrid();
  renderSub();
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

async function saveLayout() {
  ui.saveBtn.textContent = "Uploading...";
  isSaving = true;
  showPill("saving");

  const payload = buildPayload();
  storeLayout();

  let failure = null;
  try {
    const answer = await callHost("save_layout_to_serial", { jsonData: payload });
    if (answer !== "Success") failure = NOT_CONFIRMED;
  } catch (error) {
    failure = errorText(error);
  }

  if (failure === null) {
    ui.saveBtn.textContent = "Uploaded!";
  } else {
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
// Start-up

function fillLayerSelect() {
  for (let layer = 0; layer < LAYER_COUNT; layer++) {
    const option = el("option", null, `Layer ${layer}`);
    option.value = String(layer);
    ui.layerSelect.append(option);
  }
  ui.layerSelect.value = "0";
  ui.layerSelect.addEventListener("change", () => {
    activeLayer = Number(ui.layerSelect.value);
    ui.layerNum.textContent = String(activeLayer);
    closeEditor();
  });
}

fillLayerSelect();
// A page that starts hidden (a minimised window) polls only once it is shown.
if (document.visibilityState === "hidden") document.body.classList.add("is-hidden");
else startPolling();
document.addEventListener("visibilitychange", applyVisibility);
ui.saveBtn.addEventListener("click", saveLayout);
wireSettings();
renderGrid();
showSettingsNotice();
