// The shell's bridge script (host/src/shell/invoke_bridge.js) in the page, over a fake
// host that records what the bridge posts: calls, the key, the host's events, and the
// connection's commands answered from the host's last event.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { pageSuite } from "./support/harness.mjs";

const withPage = pageSuite();
const KEY = "k".repeat(64);
const BRIDGE = await readFile(path.resolve(import.meta.dirname, "../../host/src/shell/invoke_bridge.js"), "utf8");

// The host's side of the web view's message channel, as each engine offers it to the
// page: every message the page posts.
const ENGINES = {
  WebKit: () => {
    window.__host = { posted: [] };
    window.webkit = {
      messageHandlers: { brenvikBridge: { postMessage: (text) => window.__host.posted.push(JSON.parse(text)) } },
    };
  },
  WebView2: () => {
    window.__host = { posted: [] };
    const webview = new EventTarget();
    webview.postMessage = (text) => window.__host.posted.push(JSON.parse(text));
    window.chrome = { webview };
  },
};

const withBridge = (options, body, engine = "WebKit") =>
  withPage(
    {
      shell: false,
      initScripts: [ENGINES[engine], { content: `(${BRIDGE})(${JSON.stringify(KEY)}, "brenvikBridge");` }],
      ...options,
    },
    body,
  );

const posted = (h) => h.page.evaluate(() => window.__host.posted);
const postedCalls = async (h, cmd) => (await posted(h)).filter((message) => message.cmd === cmd);

// What the host does: runs these with its key (or another), as the shell's scripts do.
const hostEvent = (h, name, value, key = KEY) =>
  h.page.evaluate(([k, n, v]) => window.__brenvikEvent(k, n, v), [key, name, value]);
const hostComplete = (h, id, value, key = KEY) =>
  h.page.evaluate(([k, i, v]) => window.__brenvikComplete(k, i, true, v), [key, id, value]);

const CONNECTED = { port: "/dev/ttyACM0", problem: null };
const BUSY = {
  port: null,
  problem: {
    port: "/dev/ttyACM0",
    kind: "busy",
    detail: "/dev/ttyACM0 is in use by minicom (process 4242). Close it, and the pad connects.",
    holder: { pid: 4242, name: "minicom" },
  },
};
const statusText = (h) => h.text("#statusText");

for (const engine of Object.keys(ENGINES)) {
  test(`${engine}: the bridge asks for the host's state once, with its key, and calls carry the key`, () =>
    withBridge(
      {},
      async (h) => {
        const [ready] = await posted(h);
        assert.deepEqual(ready, { key: KEY, ready: true });
        const pending = h.page.evaluate(() => window.__BRENVIK__.invoke("scan_shortcuts_folder"));
        const [call] = await postedCalls(h, "scan_shortcuts_folder");
        assert.deepEqual(call, { key: KEY, id: call.id, cmd: "scan_shortcuts_folder", args: {} });
        await hostComplete(h, call.id, [{ name: "A", path: "/a" }]);
        assert.deepEqual(await pending, [{ name: "A", path: "/a" }]);
        assert.equal((await posted(h)).filter((message) => message.ready).length, 1);
      },
      engine,
    ));

  test(`${engine}: events and completions without the key are ignored`, () =>
    withBridge(
      {},
      async (h) => {
        await h.page.evaluate(() => {
          window.heard = [];
          window.__BRENVIK__.listen("uploadProgress", (value) => window.heard.push(value));
        });
        await hostEvent(h, "connection", CONNECTED);
        for (const key of ["k".repeat(63), `${KEY} `, "", null, 7]) {
          await hostEvent(h, "connection", BUSY, key);
          await hostEvent(h, "uploadProgress", { written: 1, total: 2, timeLeftMs: 10 }, key);
        }
        await h.page.evaluate(() => window.__brenvikEvent("connection", { port: null, problem: null }));
        assert.equal(await h.page.evaluate(() => window.__BRENVIK__.invoke("get_connection_status")), "/dev/ttyACM0");
        assert.deepEqual(await h.page.evaluate(() => window.heard), []);

        const pending = h.page.evaluate(() =>
          window.__BRENVIK__.invoke("scan_shortcuts_folder").then((value) => ({ value })),
        );
        const [call] = await postedCalls(h, "scan_shortcuts_folder");
        await hostComplete(h, call.id, ["forged"], "x");
        await hostComplete(h, call.id, []);
        assert.deepEqual(await pending, { value: [] });
      },
      engine,
    ));
}

test("before the first connection event the connection's commands make the round trip", () =>
  withBridge({}, async (h) => {
    const pending = h.page.evaluate(() => window.__BRENVIK__.invoke("get_connection_status"));
    const [call] = await postedCalls(h, "get_connection_status");
    await hostComplete(h, call.id, "/dev/ttyACM0");
    assert.equal(await pending, "/dev/ttyACM0");
  }));

test("after a connection event the connection's commands are answered at once; the others still go to the host", () =>
  withBridge({}, async (h) => {
    await hostEvent(h, "connection", BUSY);
    const answers = await h.page.evaluate(() =>
      Promise.all([
        window.__BRENVIK__.invoke("get_connection_status"),
        window.__BRENVIK__.invoke("get_device_problem"),
      ]),
    );
    assert.deepEqual(answers, [null, BUSY.problem]);
    await hostEvent(h, "connection", CONNECTED);
    assert.equal(await h.page.evaluate(() => window.__BRENVIK__.invoke("get_connection_status")), "/dev/ttyACM0");
    assert.deepEqual(await postedCalls(h, "get_connection_status"), []);
    assert.deepEqual(await postedCalls(h, "get_device_problem"), []);

    await h.page.evaluate(() => {
      window.__BRENVIK__.invoke("list_backups");
    });
    assert.equal((await postedCalls(h, "list_backups")).length, 1);
  }));

test("listeners hear their events in order, and one that throws does not silence the others", () =>
  withBridge({}, async (h) => {
    await h.page.evaluate(() => {
      window.heard = [];
      window.__BRENVIK__.listen("uploadProgress", () => {
        throw new Error("broken listener");
      });
      window.__BRENVIK__.listen("uploadProgress", (value) => window.heard.push(value.written));
    });
    for (const written of [1, 11, 21]) await hostEvent(h, "uploadProgress", { written, total: 30, timeLeftMs: 0 });
    assert.deepEqual(await h.page.evaluate(() => window.heard), [1, 11, 21]);
    assert.equal(h.consoleErrors.length, 3);
  }));

test("the page's polls read the host's last event: plugged and unplugged between polls, each poll is fresh", () =>
  withBridge({}, async (h) => {
    // The host answers the bridge's request at load.
    await hostEvent(h, "connection", { port: null, problem: null });
    const sequence = [
      [CONNECTED, "Connected", ""],
      [{ port: null, problem: null }, "Disconnected", ""],
      [BUSY, "Disconnected", BUSY.problem.detail],
      [CONNECTED, "Connected", ""],
    ];
    for (const [state, text, notice] of sequence) {
      await h.page.clock.runFor(700); // mid-interval: a change between two polls
      await hostEvent(h, "connection", state);
      await h.page.clock.runFor(800); // the next poll
      await h.settle();
      assert.equal(await statusText(h), text, JSON.stringify(state));
      assert.equal(await h.text("#deviceNotice"), notice, JSON.stringify(state));
    }
    assert.deepEqual(await postedCalls(h, "get_connection_status"), [], "no round trip for a poll");
    assert.deepEqual(await postedCalls(h, "get_device_problem"), []);
  }));
