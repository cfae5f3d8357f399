// The host writes a checked file's layout byte for byte as the page does: the payload
// the pad receives (as the Save button sends it) and the exported file. The page's own
// module writes the expected texts; the host's test program writes its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { exportText, payloadText } from "../../src/layout.js";
import { app, combo, layout, print } from "./support/layouts.mjs";
import { checkLayoutFiles } from "./support/host_layout_files.mjs";

const controls = Array.from({ length: 32 }, (_, code) => String.fromCharCode(code)).join("") + "\u007f";

const layouts = {
  "the blank slate": layout(),
  "every action type": layout({
    "0.0": app("C:\\Tools\\a.lnk", "Alpha"),
    4.4: print("hi"),
    8.8: combo("LEFT_CONTROL", "C"),
  }),
  "quotes and backslashes": layout({
    1.1: print('say "hi" \\ back\\slash \\"'),
    1.2: app('C:\\Program Files\\"x"\\y.exe', 'a "quoted" \\ name'),
    1.3: app("\\\\server\\share\\z.url", ""),
  }),
  "non-ASCII text": layout({
    "2.0": print("Grüße, ÅÄÖ, café, naïve"),
    2.1: print("日本語のテキスト, Ελληνικά, עברית, العربية"),
    2.2: app("/home/zoë/Programme/Übersicht.desktop", "Übersicht"),
    2.3: combo("SS", "É", "Å", "€"),
  }),
  "control characters": layout({
    "3.0": print(controls),
    3.1: print("line one\nline two\r\nline three\ttabbed\bback\fform"),
    3.2: app("/bin/echo\u0001", "bell\u0007"),
    3.3: print("\u2028 separators \u2029 and \u0085 next line"),
  }),
  emoji: layout({
    "5.0": print("😀 🎉 👍🏽 👨‍👩‍👧‍👦 🇳🇴"),
    5.1: app("/opt/🚀/launch", "Rocket 🚀"),
    5.2: combo("😀", "LEFT_GUI"),
  }),
  "long combos": layout({
    "6.0": combo(
      "LEFT_CONTROL",
      "LEFT_SHIFT",
      "LEFT_ALT",
      "LEFT_GUI",
      "F24",
      "MEDIAPLAYPAUSE",
      "SPACE",
      "ENTER",
      "ESCAPE",
      "A",
      "1",
      "!",
    ),
    7.8: combo("UP_ARROW", "DOWN_ARROW", "LEFT_ARROW", "RIGHT_ARROW"),
  }),
  "padded texts": layout({ "8.0": print("  leading and trailing  "), 8.1: print("{"), 8.2: print("LAYOUT_DATA_END") }),
};

test("the host's payload and exported file for a layout are the page's, byte for byte", async () => {
  const names = Object.keys(layouts);
  const files = names.map((name) => JSON.stringify(layouts[name]));
  const checked = await checkLayoutFiles(files);
  names.forEach((name, at) => {
    const host = checked[at];
    assert.equal(host.problem, undefined, name);
    assert.deepEqual(host.layout, layouts[name], name);
    assert.deepEqual(Buffer.from(host.payload), Buffer.from(payloadText(layouts[name])), `${name}: payload`);
    assert.deepEqual(Buffer.from(host.export), Buffer.from(exportText(layouts[name])), `${name}: exported file`);
  });
});
