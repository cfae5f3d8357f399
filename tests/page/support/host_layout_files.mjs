// The host's own check of layout files and the texts it writes for a layout, through
// a small test program built with the host (ctest names it in ZEZO_LAYOUT_FILE_TOOL).
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";

const TOOL =
  process.env.ZEZO_LAYOUT_FILE_TOOL ??
  path.resolve(import.meta.dirname, "../../../build/default/host/tests/layout-file-tool");

/**
 * For each file text: { layout, payload, export } or { problem }.
 * @param {string[]} texts
 */
export async function checkLayoutFiles(texts) {
  const run = promisify(execFile)(TOOL, [], { maxBuffer: 64 * 1024 * 1024 });
  run.child.stdin.end(JSON.stringify(texts));
  return JSON.parse((await run).stdout);
}
