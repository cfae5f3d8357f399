// What an imported file's App keys run, without a page: which names are shown beside
// the path because they are not the program's own file name.
import { test } from "node:test";
import assert from "node:assert/strict";
import { appKeysOf, fileNameOf, isFileNameOf } from "../../../src/app_keys.js";
import { app, combo, layout, print } from "../support/layouts.mjs";

test("a name is the file name with or without its extension, in any case", () => {
  const cases = [
    ["poweroff", "poweroff", true],
    ["Firefox", "poweroff", false],
    ["Firefox", "/usr/bin/firefox", true],
    ["Visual Studio Code", "C:\\Users\\me\\shortcuts\\Visual Studio Code.lnk", true],
    ["Visual Studio Code.lnk", "C:\\Users\\me\\shortcuts\\Visual Studio Code.lnk", true],
    ["Notepad", "C:\\Windows\\notepad.exe", true],
    ["Notepad", "C:\\Windows\\Notepad\\rm.exe", false], // the folder's name is not the program's
    ["Firefox", "/tmp/Firefox/", false],
    [".bashrc", "/home/me/.bashrc", true],
    ["bashrc", "/home/me/.bashrc", false],
    ["archive.tar", "/x/archive.tar.gz", true],
    ["archive", "/x/archive.tar.gz", false],
  ];
  for (const [name, path, expected] of cases) assert.equal(isFileNameOf(name, path), expected, `${name} / ${path}`);
  assert.equal(fileNameOf("C:\\a/b\\c.exe"), "c.exe");
  assert.equal(fileNameOf("calc"), "calc");
});

test("App keys are listed layer by layer with the name only where it says something else", () => {
  const model = layout({
    0.4: app("poweroff", "Firefox"),
    0.1: app("C:\\Tools\\Alpha.lnk", "Alpha"),
    "3.0": app("/usr/bin/x", ""),
    0.2: print("poweroff"),
    2.2: combo("A"),
  });
  assert.deepEqual(appKeysOf(model), [
    { layer: 0, key: 1, path: "C:\\Tools\\Alpha.lnk", name: "" },
    { layer: 0, key: 4, path: "poweroff", name: "Firefox" },
    { layer: 3, key: 0, path: "/usr/bin/x", name: "" },
  ]);
  assert.deepEqual(appKeysOf(layout({ 1.1: print("x") })), []);
});
