// The page's map of the host's commands and the host's own command table name the
// same commands: one added, renamed or dropped on one side only fails here, before
// a call of it fails in the window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";

const ROOT = path.resolve(import.meta.dirname, "../../..");
const bridge = readFileSync(path.join(ROOT, "src/bridge.js"), "utf8");
const commandTable = readFileSync(path.join(ROOT, "host/src/commands.cpp"), "utf8");

const section = (text, start, end) => text.slice(text.indexOf(start), text.indexOf(end, text.indexOf(start)));
const pageCommands = [...section(bridge, "@typedef {{", "}} HostCommands").matchAll(/^ \* {3}(\w+): \{ args:/gm)].map(
  (match) => match[1],
);
const hostCommands = [...commandTable.matchAll(/Command\{"(\w+)", &\w+\}/g)].map((match) => match[1]);
const silentCommands = [...section(bridge, "const SILENT_ON_FAILURE", "]);").matchAll(/"(\w+)"/g)].map(
  (match) => match[1],
);

test("the page's map holds every command of the host's table, and no other", () => {
  assert.ok(hostCommands.length > 0, "the host's table was found");
  assert.deepEqual([...pageCommands].sort(), [...hostCommands].sort());
});

test("the commands silent on failure are commands of the map", () => {
  assert.ok(silentCommands.length > 0);
  for (const name of silentCommands) assert.ok(pageCommands.includes(name), name);
});
