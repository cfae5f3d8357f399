// Layout fixtures and an independent serializer for the payload.
import { execFileSync } from "node:child_process";

export const empty = () => ({ type: "empty", value: "", appName: "" });
export const app = (path, name) => ({ type: "app", value: path, appName: name });
export const print = (text) => ({ type: "print", value: text, appName: "" });
export const combo = (...names) => ({ type: "combo", value: names, appName: "" });

// The blank slate with the given entries placed, keyed "layer.key".
export function layout(entries = {}) {
  const model = {};
  for (let layer = 0; layer < 9; layer++) {
    model[layer] = {};
    for (let key = 0; key < 9; key++) model[layer][key] = entries[`${layer}.${key}`] ?? empty();
  }
  return model;
}

// What the pad should receive for a model: "type" and "value" of keys 0 to 8 of layers 0 to 8.
export function payloadObject(model) {
  const layers = {};
  for (let layer = 0; layer < 9; layer++) {
    layers[layer] = {};
    for (let key = 0; key < 9; key++) {
      const { type, value } = model[layer][key];
      layers[layer][key] = { type, value };
    }
  }
  return layers;
}

// Python's json module, as a second opinion on the text form.
export function pythonIndented(object) {
  return execFileSync(
    "python3",
    ["-c", "import json,sys; sys.stdout.write(json.dumps(json.load(sys.stdin), indent=2, ensure_ascii=False))"],
    { input: JSON.stringify(object), encoding: "utf8", env: { ...process.env, PYTHONIOENCODING: "utf-8" } },
  );
}
