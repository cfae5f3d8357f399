// Settings: kept by the host, shown in a dialog opened from the header. Answers that
// arrive after a newer request, or after the dialog closed, are dropped.

import { callHost, errorText } from "./bridge.js";
import { isRecord } from "./layout.js";
import { byId, el } from "./dom.js";
import { _, languages } from "./translation.js";
import { onLanguageChange, switchLanguage, systemDefaultName } from "./page_language.js";

/** @typedef {import("./bridge.js").Settings} Settings */
/** @typedef {"runInBackground" | "startAtLogin" | "notifyFailedLaunches"} Switch */
/** The settings' language: a code, or "" for the system's. */
let chosenLanguage = "";

/** @type {Record<Switch, HTMLElement>} */
const SETTING_SWITCHES = {
  runInBackground: byId("runInBackgroundSwitch"),
  startAtLogin: byId("startAtLoginSwitch"),
  notifyFailedLaunches: byId("notifyFailedLaunchesSwitch"),
};
const settingsUi = {
  button: byId("settingsBtn"),
  dialog: /** @type {HTMLDialogElement} */ (byId("settingsDialog")),
  notice: byId("settingsNotice"),
  error: byId("settingsError"),
  quit: byId("quitAppBtn"),
  close: byId("settingsCloseBtn"),
  language: /** @type {HTMLSelectElement} */ (byId("languageSelect")),
};

/** @type {Settings | null} */
let settings = null;
let settingsBusy = false;
let settingsRequest = 0;

function settingKeys() {
  return /** @type {Switch[]} */ (Object.keys(SETTING_SWITCHES));
}

/**
 * @param {unknown} value
 * @returns {value is Settings}
 */
function isSettings(value) {
  // A host from before the notification switch leaves it out: on, as it defaults.
  return (
    isRecord(value) &&
    typeof value.runInBackground === "boolean" &&
    typeof value.startAtLogin === "boolean" &&
    ["boolean", "undefined"].includes(typeof value.notifyFailedLaunches)
  );
}

/** @param {string | null} text */
function showSettingsError(text) {
  settingsUi.error.textContent = text ?? "";
  settingsUi.error.hidden = !text;
}

function renderSettings() {
  for (const key of settingKeys()) {
    const toggle = SETTING_SWITCHES[key];
    toggle.setAttribute("aria-checked", String(settings?.[key] === true));
    // Not `disabled`: that would throw the keyboard focus out of the dialog.
    toggle.setAttribute("aria-disabled", String(settings === null || settingsBusy));
  }
  showLanguageChoices();
  // Without a status icon, this is the way out while closing the window keeps us running.
  settingsUi.quit.hidden = settings?.runInBackground !== true;
}

/**
 * @param {number} request
 * @param {(value: unknown) => void} onValue what to do with an answer that is no settings
 */
function settingsAnswer(request, onValue) {
  /** @param {unknown} value */
  return (value) => {
    if (request !== settingsRequest || !settingsUi.dialog.open) return;
    settingsBusy = false;
    if (isSettings(value)) {
      settings = {
        runInBackground: value.runInBackground,
        startAtLogin: value.startAtLogin,
        notifyFailedLaunches: value.notifyFailedLaunches ?? true,
      };
      if (typeof value.language === "string") chosenLanguage = value.language;
      showSettingsError(null);
    } else {
      onValue(value);
    }
    renderSettings();
  };
}

/** @param {number} request */
function settingsFailure(request) {
  /** @param {unknown} error */
  return (error) => {
    if (request !== settingsRequest || !settingsUi.dialog.open) return;
    settingsBusy = false;
    showSettingsError(errorText(error));
    renderSettings();
  };
}

/** @param {string | null} notice */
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
    settingsAnswer(request, () => showSettingsError(_("Settings are not available."))),
    settingsFailure(request),
  );
}

// Each language by its own name, after "System default".
function showLanguageChoices() {
  const choices = [{ code: "", name: systemDefaultName() }, ...languages()];
  const options = choices.map(({ code, name }) => {
    const choice = el("option", null, name);
    choice.value = code;
    if (code) choice.lang = code.replace("_", "-");
    return choice;
  });
  settingsUi.language.replaceChildren(...options);
  settingsUi.language.value = chosenLanguage;
}

// The page speaks the chosen language at once; the host's texts follow from then on.
function chooseLanguage() {
  chosenLanguage = settingsUi.language.value;
  switchLanguage(chosenLanguage);
  const request = ++settingsRequest;
  callHost("set_settings", { settings: { language: chosenLanguage } }).then(
    settingsAnswer(request, () => showSettingsError(_("Settings are not available."))),
    settingsFailure(request),
  );
}

/** @param {Switch} key */
function toggleSetting(key) {
  if (settings === null || settingsBusy) return;
  settingsBusy = true;
  renderSettings();
  const request = ++settingsRequest;
  callHost("set_settings", { settings: { [key]: !settings[key] } }).then(
    settingsAnswer(request, () => showSettingsError(_("Settings are not available."))),
    settingsFailure(request),
  );
}

function quitApp() {
  showSettingsError(null);
  callHost("quit_app").catch((error) => showSettingsError(errorText(error)));
}

export function wireSettings() {
  settingsUi.button.addEventListener("click", () => openSettings(null));
  for (const key of settingKeys()) {
    SETTING_SWITCHES[key].addEventListener("click", () => toggleSetting(key));
  }
  settingsUi.quit.addEventListener("click", quitApp);
  settingsUi.language.addEventListener("change", chooseLanguage);
  // "System default" is in the new language before the host answers the switch.
  onLanguageChange(showLanguageChoices);
  settingsUi.close.addEventListener("click", () => settingsUi.dialog.close());
  // Escape closes the dialog too; either way the keyboard goes back to the header.
  settingsUi.dialog.addEventListener("close", () => {
    settingsRequest++;
    settingsUi.button.focus();
  });
}

// The host tells once (this start or a later window) that the settings file was bad.
export function showSettingsNotice() {
  callHost("take_settings_notice").then((notice) => {
    if (typeof notice === "string" && notice !== "") openSettings(notice);
  });
}
