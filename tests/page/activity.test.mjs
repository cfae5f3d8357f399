// The activity: the view reached from the tools row, newest first, following new
// events, copied as text; a launch lights its key, is announced, and a failed one
// shows the window's notice.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageSuite } from "./support/harness.mjs";
import { app, layout } from "./support/layouts.mjs";

const withPage = pageSuite();

const TIME = new Date(2026, 11, 31, 23, 15, 2).getTime();
const notesKey = { layer: 0, key: 4, name: "Notes" };
const started = {
  id: 2,
  revision: 2,
  time: TIME,
  kind: "launch",
  outcome: "ok",
  path: "/usr/bin/notes",
  key: notesKey,
  result: "started",
  pid: 4242,
  detail: null,
};
const connected = {
  id: 1,
  revision: 1,
  time: TIME - 1000,
  kind: "connected",
  outcome: "ok",
  port: "/dev/ttyACM0",
  vendor: "239a",
  product: "8029",
};
const missing = {
  ...started,
  id: 3,
  revision: 3,
  outcome: "failed",
  path: "/gone",
  key: null,
  result: "notFound",
  pid: null,
  detail: "No such file or directory",
};

const stored = JSON.stringify(layout({ 0.4: app("/usr/bin/notes", "Notes"), "2.0": app("/opt/x", "X") }));

async function listed(h) {
  return h.page.evaluate(() =>
    [...document.querySelectorAll("#activityList .activity-item")].map((item) => [
      item.querySelector(".activity-mark").textContent,
      item.querySelector(".activity-words").textContent,
    ]),
  );
}

test("keyboard only: the tools row opens the activity, newest first, which follows new events", () =>
  withPage({ answers: { get_activity: { value: [connected, started] } } }, async (h) => {
    await h.tabTo("#activityBtn");
    assert.equal(await h.page.textContent("#activityBtn"), "Activity");
    await h.page.keyboard.press("Enter");
    await h.settle();
    assert.equal(await h.page.evaluate(() => activityDialog.open), true);
    assert.equal((await h.calls("get_activity")).length, 1);
    assert.deepEqual(await listed(h), [
      ["started", "Key 4, layer 0 (Notes): /usr/bin/notes started (process 4242)."],
      ["connected", "The pad connected on /dev/ttyACM0 (USB 239a:8029)."],
    ]);

    await h.emit("activity", missing);
    assert.deepEqual((await listed(h))[0], [
      "failed",
      "/gone not found (No such file or directory); not bound to any key on this computer.",
    ]);
    // An event that changed (a count of ignored lines) replaces what was shown.
    const ignored = { id: 4, revision: 4, time: TIME, kind: "ignoredLines", outcome: "ignored", count: 1, first: "hi" };
    await h.emit("activity", ignored);
    await h.emit("activity", { ...ignored, revision: 5, count: 7 });
    const shown = await listed(h);
    assert.equal(shown.length, 4);
    assert.deepEqual(shown[0], ["ignored", '7 lines from the pad ignored (not LAUNCH_APP:), the first: "hi"']);

    await h.page.keyboard.press("Escape");
    assert.equal(await h.page.evaluate(() => activityDialog.open), false);
    assert.equal(await h.focused(), "activityBtn", "the focus goes back to the button");
  }));

test("Copy puts the shown events on the clipboard as text, newest first, in local time", () =>
  withPage({ answers: { get_activity: { value: [connected, started] } } }, async (h) => {
    await h.page.evaluate(() => {
      window.copied = [];
      Object.defineProperty(navigator, "clipboard", {
        configurable: true,
        value: { writeText: async (text) => window.copied.push(text) },
      });
    });
    await h.page.click("#activityBtn");
    await h.settle();
    await h.page.click("#activityCopyBtn");
    await h.settle();
    assert.deepEqual(await h.page.evaluate(() => window.copied), [
      "2026-12-31 23:15:02  started  Key 4, layer 0 (Notes): /usr/bin/notes started (process 4242).\n" +
        "2026-12-31 23:15:01  connected  The pad connected on /dev/ttyACM0 (USB 239a:8029).",
    ]);
    assert.equal(await h.page.textContent("#activityCopyBtn"), "Copied");
  }));

test("a launch lights its key's tile and is announced; on another layer the selector marks it", () =>
  withPage({ stored }, async (h) => {
    await h.emit("activity", started);
    const lit = await h.page.evaluate(() =>
      [...document.querySelectorAll("#keyGrid .key-btn.key-pressed")].map((tile) => tile.dataset.key),
    );
    assert.deepEqual(lit, ["4"]);
    assert.equal(await h.page.textContent("#announcer"), "Key 4, layer 0: Notes started");
    assert.equal(await h.page.isVisible("#launchNotice"), false, "a start is no failure");

    await h.emit("activity", { ...started, id: 5, revision: 5, key: { layer: 2, key: 0, name: "X" }, path: "/opt/x" });
    assert.equal(await h.page.textContent(".layer-wrap .pressed-layer"), "2");
    assert.equal(await h.page.isVisible(".layer-wrap .pressed-layer"), true);
    assert.equal(await h.page.textContent("#announcer"), "Key 0, layer 2: X started");
  }));

test("reduced motion: the pressed key gets a steady mark instead of a flash", () =>
  withPage({ stored }, async (h) => {
    await h.page.emulateMedia({ reducedMotion: "reduce" });
    await h.emit("activity", started);
    const look = await h.page.evaluate(() => {
      const tile = document.querySelector('#keyGrid .key-btn[data-key="4"]');
      const style = getComputedStyle(tile);
      return {
        lit: tile.classList.contains("key-pressed"),
        animation: style.animationName,
        outline: style.outlineStyle,
      };
    });
    assert.deepEqual(look, { lit: true, animation: "none", outline: "solid" });
  }));

test("a failed launch shows the window's notice, whose button opens the activity", () =>
  withPage({ answers: { get_activity: { value: [missing] } } }, async (h) => {
    await h.emit("activity", missing);
    assert.equal(await h.page.isVisible("#launchNotice"), true);
    assert.equal(
      await h.page.textContent("#launchNoticeText"),
      "The pad started nothing: /gone not found (No such file or directory).",
    );
    assert.equal(await h.page.textContent("#announcer"), "/gone not found");
    await h.page.click("#launchNoticeShow");
    await h.settle();
    assert.equal(await h.page.evaluate(() => activityDialog.open), true);
    assert.equal(await h.page.isVisible("#launchNotice"), false);
    assert.equal((await listed(h)).length, 1, "the event heard and the one listed are the same");
  }));
