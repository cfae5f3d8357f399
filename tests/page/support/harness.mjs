// Opens the page in Debian's Chromium with a scripted host, fake timers and a
// fresh local storage per page.
import { chromium } from "playwright-core";
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { checkLayoutFiles } from "./host_layout_files.mjs";

export const STORAGE_KEY = "brenvik_sync_layout";
export const DRAFT_KEY = "brenvik_sync_draft";
export const CONFIRMED_KEY = "brenvik_sync_confirmed";

const ORIGIN = "http://zezo.test";
const SOURCE_DIR = path.resolve(import.meta.dirname, "../../../src");
const AXE_SCRIPT = path.resolve(import.meta.dirname, "../../../node_modules/axe-core/axe.min.js");
const CONTENT_TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

export function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    chromiumSandbox: false,
    args: [
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Serves the page's files, its modules as they are in src/; any other path is an empty
// page of the same origin. The program's page loads one bundled classic script; here
// the entry page loads the entry module, which imports the rest.
async function serveSource(route) {
  const name = new URL(route.request().url()).pathname.slice(1);
  const type = CONTENT_TYPES[path.extname(name)];
  let body =
    type && /^[a-z_]+\.[a-z]+$/.test(name)
      ? await readFile(path.join(SOURCE_DIR, name), "utf8").catch(() => null)
      : null;
  if (body === null) return route.fulfill({ status: 200, contentType: "text/html", body: "" });
  if (name === "index.html") body = body.replace('<script src="main.js">', '<script type="module" src="main.js">');
  return route.fulfill({ status: 200, contentType: `${type}; charset=utf-8`, body });
}

// The layout store's module, the one instance the page uses, as `__store` for tests
// that look at the layout being edited or the edit history.
function exposeStore(page) {
  return page.evaluate(async () => {
    window.__store = await import("/layout_store.js");
  });
}

// Runs in the page before its script: the shell's invoke function, recording every
// call and answering like the host. `answers[cmd]` is { value }, { error }, { hold: true }
// or { byHost: true }: answered by the host's own check of layout files.
function installStandIn({ answers, hidden }) {
  const stand = {
    calls: [],
    held: [],
    hostChecks: new Set(), // answers still coming from the host's check
    listeners: {},
    answers: {
      get_connection_status: { value: null },
      get_device_problem: { value: null },
      scan_shortcuts_folder: { value: [] },
      open_shortcuts_folder: { value: null },
      get_shortcut_kinds: { value: ["shortcuts (.lnk, .url)", "programs (.exe)"] },
      list_installed_programs: { value: [] },
      choose_program: { value: null },
      save_layout_to_serial: { value: "Success" },
      get_settings: { value: { runInBackground: false, startAtLogin: false } },
      take_settings_notice: { value: null },
      export_layout: { value: null },
      import_layout: { value: null },
      list_backups: { value: [] },
      get_activity: { value: [] },
      check_layout_file: { byHost: true },
      ...answers,
    },
  };
  window.__standIn = stand;
  if (answers !== null) {
    window.__BRENVIK__ = {
      invoke(cmd, args) {
        stand.calls.push({
          cmd,
          args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)),
          storedAtCall: localStorage.getItem("brenvik_sync_layout"),
        });
        return new Promise((resolve, reject) => {
          const answer = stand.answers[cmd];
          if (!answer) reject(`command ${cmd} not found`);
          else if (answer.hold) stand.held.push({ cmd, resolve, reject });
          else if (answer.byHost) {
            const check = window
              .__hostCheckLayoutFile(args.text)
              .then((checked) => ("problem" in checked ? reject(checked.problem) : resolve(checked.layout)));
            stand.hostChecks.add(check);
            check.finally(() => stand.hostChecks.delete(check));
          } else if ("error" in answer) reject(answer.error);
          else resolve(answer.value);
        });
      },
      listen(name, handler) {
        (stand.listeners[name] ??= []).push(handler);
      },
    };
  }
  if (hidden) setVisibility(true);

  // The web view's visibility report, as the test wants it.
  function setVisibility(isHidden) {
    Object.defineProperty(document, "visibilityState", {
      configurable: true,
      get: () => (isHidden ? "hidden" : "visible"),
    });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => isHidden });
  }
  stand.setVisibility = (isHidden) => {
    setVisibility(isHidden);
    document.dispatchEvent(new Event("visibilitychange"));
  };
}

export class PageHarness {
  constructor(page) {
    this.page = page;
    this.dialogs = [];
    this.confirmAnswer = true; // what the user answers to a confirm dialog
    this.errors = [];
    this.consoleErrors = [];
    page.on("dialog", async (dialog) => {
      this.dialogs.push(dialog.message());
      if (dialog.type() === "confirm" && !this.confirmAnswer) await dialog.dismiss();
      else await dialog.accept();
    });
    page.on("console", (message) => {
      if (message.type() === "error") this.consoleErrors.push(message.text());
    });
    page.on("pageerror", (error) => this.errors.push(error.message));
  }

  // Options: stored (text put under the storage key first), draft and confirmed (the
  // same for the draft and the layout the pad last confirmed), shell (false: no invoke
  // function at all), answers, hidden (the page starts hidden), viewport, initScripts
  // (run after the stand-in, before the page: e.g. the real bridge over a fake host).
  static async open(
    browser,
    { stored, draft, confirmed, shell = true, answers = {}, hidden = false, viewport, initScripts = [] } = {},
  ) {
    const context = await browser.newContext({ viewport: viewport ?? { width: 1100, height: 700 } });
    await context.route(`${ORIGIN}/**`, serveSource);
    const page = await context.newPage();
    const harness = new PageHarness(page);
    // Paused before the page exists, so the page's timers run only when a test says so.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(60_000);
    await page.exposeFunction("__hostCheckLayoutFile", async (text) => (await checkLayoutFiles([text]))[0]);
    await page.addInitScript(installStandIn, { answers: shell ? answers : null, hidden });
    for (const script of initScripts) await page.addInitScript(script);
    const seeds = [
      [STORAGE_KEY, stored],
      [DRAFT_KEY, draft],
      [CONFIRMED_KEY, confirmed],
    ].filter(([, text]) => text !== undefined);
    if (seeds.length > 0) {
      await page.goto(`${ORIGIN}/seed`);
      await page.evaluate((pairs) => pairs.forEach(([key, text]) => localStorage.setItem(key, text)), seeds);
    }
    await page.goto(`${ORIGIN}/index.html`);
    await exposeStore(page);
    return harness;
  }

  close() {
    return this.page.context().close();
  }

  async reload() {
    await this.page.reload();
    await exposeStore(this.page);
  }

  // Lets the page's pending promise callbacks run.
  // Lets the page run what is due, the host's checks of layout files included.
  settle() {
    return this.page.evaluate(async () => {
      while (window.__standIn?.hostChecks.size) await Promise.allSettled([...window.__standIn.hostChecks]);
      await new Promise((resolve) => queueMicrotask(resolve));
      // And one task, which the paused clock does not hold: a dialog's close event
      // is a task of its own, after the click that closed it.
      await new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      });
    });
  }

  calls(cmd) {
    return this.page.evaluate((name) => window.__standIn.calls.filter((call) => !name || call.cmd === name), cmd);
  }

  answer(cmd, answer) {
    return this.page.evaluate(
      ([name, value]) => {
        window.__standIn.answers[name] = value;
      },
      [cmd, answer],
    );
  }

  // Completes the oldest (or, with newest, the newest) held call of `cmd` with
  // { value } or { error }.
  async release(cmd, outcome, { newest = false } = {}) {
    await this.page.evaluate(
      ([name, result, last]) => {
        const held = window.__standIn.held;
        const index = last
          ? held.findLastIndex((call) => call.cmd === name)
          : held.findIndex((call) => call.cmd === name);
        if (index < 0) throw new Error(`no held call of ${name}`);
        const [call] = window.__standIn.held.splice(index, 1);
        if ("error" in result) call.reject(result.error);
        else call.resolve(result.value);
      },
      [cmd, outcome, newest],
    );
    await this.settle();
  }

  // Hands the page's listeners of `name` an event from the host.
  async emit(name, value) {
    await this.page.evaluate(
      ([event, payload]) => {
        for (const handler of window.__standIn.listeners[event] ?? []) handler(payload);
      },
      [name, value],
    );
    await this.settle();
  }

  setHidden(isHidden) {
    return this.page.evaluate((value) => window.__standIn.setVisibility(value), isHidden);
  }

  stored(key = STORAGE_KEY) {
    return this.page.evaluate((name) => localStorage.getItem(name), key);
  }

  draft() {
    return this.stored(DRAFT_KEY);
  }

  confirmed() {
    return this.stored(CONFIRMED_KEY);
  }

  text(selector) {
    return this.page.locator(selector).textContent();
  }

  tile(key) {
    return this.page.locator("#keyGrid .key-btn").nth(key);
  }

  async labels() {
    return this.page.locator("#keyGrid .key-label").allTextContents();
  }

  // Presses Tab (or Shift+Tab) until the focused element matches `selector`.
  async tabTo(selector, { back = false, limit = 30 } = {}) {
    for (let step = 0; step < limit; step++) {
      if (await this.page.evaluate((wanted) => document.activeElement?.matches(wanted) ?? false, selector)) return;
      await this.page.keyboard.press(back ? "Shift+Tab" : "Tab");
    }
    assert.fail(`Tab never reached ${selector}`);
  }

  // The id or, for a tile or editor control, the data-focus name of the focused element.
  focused() {
    return this.page.evaluate(() => {
      const element = document.activeElement;
      return element?.dataset?.focus ?? (element?.id || null);
    });
  }

  // Accessibility problems axe-core finds in the page as it is now. Runs axe beside the
  // page's paused clock, stepping it just enough for axe's own timers.
  async axeViolations() {
    await this.page.addScriptTag({ path: AXE_SCRIPT });
    await this.page.evaluate(() => {
      window.__axeResult = null;
      axe.run(document).then((result) => {
        window.__axeResult = result;
      });
    });
    while (!(await this.page.evaluate(() => window.__axeResult !== null))) await this.page.clock.runFor(1);
    return this.page.evaluate(() =>
      window.__axeResult.violations.map((violation) => ({
        rule: violation.id,
        elements: violation.nodes.map((node) => `${node.target.join(" ")}: ${node.failureSummary}`),
      })),
    );
  }

  async openKey(key, type) {
    await this.tile(key).click();
    if (type) await this.page.locator(".type-grid .type-btn", { hasText: type }).click();
  }

  selectLayer(layer) {
    return this.page.selectOption("#layerSelect", String(layer));
  }

  async save() {
    await this.page.click("#saveLayoutBtn");
    await this.settle();
  }

  // The last payload handed to the upload command.
  async lastPayload() {
    const uploads = await this.calls("save_layout_to_serial");
    return uploads.at(-1).args.jsonData;
  }
}

// One browser per test file; withPage(options, body) runs body on a fresh page and,
// unless errors are expected, checks that the page's script threw nothing.
export function pageSuite({ defaults = {}, checkErrors = true } = {}) {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser?.close());
  return async function withPage(options, body) {
    const harness = await PageHarness.open(browser, { ...defaults, ...options });
    try {
      await body(harness);
      if (checkErrors) assert.deepEqual(harness.errors, [], "page script errors");
    } finally {
      await harness.close();
    }
  };
}
