// The settings dialog: opened from the header, worked with the keyboard alone,
// showing what the host keeps and saying once when the settings file was bad.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";

const withPage = pageSuite();

const OFF = { runInBackground: false, startAtLogin: false };

async function dialogState(h) {
  return h.page.evaluate(() => ({
    open: settingsDialog.open,
    runInBackground: runInBackgroundSwitch.getAttribute("aria-checked"),
    startAtLogin: startAtLoginSwitch.getAttribute("aria-checked"),
    quitShown: !quitAppBtn.hidden,
    notice: settingsNotice.hidden ? null : settingsNotice.textContent,
    error: settingsError.hidden ? null : settingsError.textContent,
  }));
}

const focused = (h) => h.page.evaluate(() => document.activeElement?.id ?? null);

test("the header keeps what it shows and gains a settings button at its end", () =>
  withPage({}, async (h) => {
    const order = await h.page.evaluate(() =>
      [...document.querySelector(".header-right").children].filter((c) => !c.hidden).map((c) => c.id || c.className),
    );
    assert.deepEqual(order, ["saveLayoutBtn", "statusPill", "layer-wrap", "settingsBtn"]);
    assert.equal(await h.page.getAttribute("#settingsBtn", "aria-label"), "Settings");
    assert.equal((await dialogState(h)).open, false);
  }));

test("keyboard only: open, switch both settings, see Quit appear, close with Escape", () =>
  withPage({}, async (h) => {
    await h.tabTo("#settingsBtn");
    await h.page.keyboard.press("Enter");
    await h.settle();
    assert.deepEqual(await dialogState(h), {
      open: true,
      runInBackground: "false",
      startAtLogin: "false",
      quitShown: false,
      notice: null,
      error: null,
    });
    assert.equal(await focused(h), "runInBackgroundSwitch", "the dialog starts on its first switch");

    await h.answer("set_settings", { value: { runInBackground: true, startAtLogin: false } });
    await h.page.keyboard.press("Space");
    await h.settle();
    assert.deepEqual(
      (await h.calls("set_settings")).map((c) => c.args),
      [{ settings: { runInBackground: true } }],
    );
    assert.equal((await dialogState(h)).runInBackground, "true");
    assert.equal((await dialogState(h)).quitShown, true, "Quit is offered while background mode is on");
    assert.equal(await focused(h), "runInBackgroundSwitch", "the focus stays on the switch");

    await h.page.keyboard.press("Tab");
    assert.equal(await focused(h), "startAtLoginSwitch");
    await h.answer("set_settings", { value: { runInBackground: true, startAtLogin: true } });
    await h.page.keyboard.press("Enter");
    await h.settle();
    assert.deepEqual((await h.calls("set_settings")).at(-1).args, { settings: { startAtLogin: true } });
    assert.equal((await dialogState(h)).startAtLogin, "true");

    await h.page.keyboard.press("Tab");
    assert.equal(await focused(h), "notifyFailedLaunchesSwitch");
    assert.equal(
      await h.page.getAttribute("#notifyFailedLaunchesSwitch", "aria-checked"),
      "true",
      "a host that leaves the switch out has it on",
    );
    await h.answer("set_settings", {
      value: { runInBackground: true, startAtLogin: true, notifyFailedLaunches: false },
    });
    await h.page.keyboard.press("Space");
    await h.settle();
    assert.deepEqual((await h.calls("set_settings")).at(-1).args, { settings: { notifyFailedLaunches: false } });
    assert.equal(await h.page.getAttribute("#notifyFailedLaunchesSwitch", "aria-checked"), "false");

    await h.page.keyboard.press("Tab");
    assert.equal(await focused(h), "quitAppBtn");
    await h.page.keyboard.press("Escape");
    assert.equal((await dialogState(h)).open, false);
    assert.equal(await focused(h), "settingsBtn", "the keyboard goes back to the header");
  }));

test("the switches show what the host keeps each time the dialog opens", () =>
  withPage({ answers: { get_settings: { value: { runInBackground: true, startAtLogin: true } } } }, async (h) => {
    await h.page.click("#settingsBtn");
    await h.settle();
    const shown = await dialogState(h);
    assert.deepEqual([shown.runInBackground, shown.startAtLogin, shown.quitShown], ["true", "true", true]);

    await h.page.click("#settingsCloseBtn");
    await h.answer("get_settings", { value: OFF });
    await h.page.click("#settingsBtn");
    await h.settle();
    assert.deepEqual(await dialogState(h), {
      open: true,
      runInBackground: "false",
      startAtLogin: "false",
      quitShown: false,
      notice: null,
      error: null,
    });
    assert.equal((await h.calls("get_settings")).length, 2);
  }));

test("a refused change shows the host's text and leaves the switch as it was", () =>
  withPage(
    { answers: { set_settings: { error: "The login entry could not be changed: read-only folder" } } },
    async (h) => {
      await h.page.click("#settingsBtn");
      await h.settle();
      await h.page.click("#startAtLoginSwitch");
      await h.settle();
      const shown = await dialogState(h);
      assert.equal(shown.startAtLogin, "false");
      assert.equal(shown.error, "The login entry could not be changed: read-only folder");

      await h.answer("set_settings", { value: { runInBackground: false, startAtLogin: true } });
      await h.page.click("#startAtLoginSwitch");
      await h.settle();
      assert.deepEqual([(await dialogState(h)).startAtLogin, (await dialogState(h)).error], ["true", null]);
    },
  ));

test("one change at a time: presses while the host works are ignored", () =>
  withPage({ answers: { set_settings: { hold: true } } }, async (h) => {
    await h.page.click("#settingsBtn");
    await h.settle();
    await h.page.click("#runInBackgroundSwitch");
    // Forced: the switches say they are disabled, and the point is that pressing them does nothing.
    await h.page.click("#runInBackgroundSwitch", { force: true });
    await h.page.click("#startAtLoginSwitch", { force: true });
    assert.equal((await h.calls("set_settings")).length, 1);
    assert.equal(await h.page.getAttribute("#startAtLoginSwitch", "aria-disabled"), "true");

    await h.release("set_settings", { value: { runInBackground: true, startAtLogin: false } });
    assert.equal(await h.page.getAttribute("#startAtLoginSwitch", "aria-disabled"), "false");
    assert.equal((await dialogState(h)).runInBackground, "true");
  }));

test("an answer that comes after the dialog closed changes nothing", () =>
  withPage({ answers: { get_settings: { hold: true } } }, async (h) => {
    await h.page.click("#settingsBtn");
    await h.page.keyboard.press("Escape");
    await h.release("get_settings", { value: { runInBackground: true, startAtLogin: true } });
    await h.answer("get_settings", { hold: true });
    await h.page.click("#settingsBtn");
    const shown = await dialogState(h);
    assert.deepEqual([shown.runInBackground, shown.quitShown], ["false", false]);
    assert.equal(await h.page.getAttribute("#runInBackgroundSwitch", "aria-disabled"), "true", "still loading");
  }));

test("Quit asks the host to end the program; a refusal is shown", () =>
  withPage(
    { answers: { get_settings: { value: { runInBackground: true, startAtLogin: false } }, quit_app: { error: "no" } } },
    async (h) => {
      await h.page.click("#settingsBtn");
      await h.settle();
      await h.page.click("#quitAppBtn");
      await h.settle();
      assert.equal((await h.calls("quit_app")).length, 1);
      assert.equal((await dialogState(h)).error, "no");
    },
  ));

test("a bad settings file: the dialog opens once at start and says so", () =>
  withPage(
    {
      answers: {
        take_settings_notice: {
          value:
            "The settings file could not be read. It was kept as /c/settings.json.bad and the default settings are in use.",
        },
      },
    },
    async (h) => {
      await h.settle();
      const shown = await dialogState(h);
      assert.equal(shown.open, true);
      assert.match(shown.notice, /settings\.json\.bad/);
      await h.page.keyboard.press("Escape");

      await h.page.click("#settingsBtn");
      await h.settle();
      assert.equal((await dialogState(h)).notice, null, "opened by hand, it says nothing of it");
      assert.equal((await h.calls("take_settings_notice")).length, 1);
    },
  ));

test("no notice: the dialog stays closed at start", () =>
  withPage({}, async (h) => {
    await h.settle();
    assert.equal((await dialogState(h)).open, false);
    assert.equal((await h.calls("take_settings_notice")).length, 1);
  }));

test("without the shell the dialog says settings are not available", () =>
  withPage({ shell: false }, async (h) => {
    await h.page.click("#settingsBtn");
    await h.settle();
    const shown = await dialogState(h);
    assert.equal(shown.error, "Settings are not available.");
    assert.equal(await h.page.getAttribute("#runInBackgroundSwitch", "aria-disabled"), "true");
  }));
