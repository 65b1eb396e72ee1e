import { describe, expect, test } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { repositoryRoot } from "../vite.config";
import { inlinedWasmModules, mainBundleFiles, storedSize } from "../scripts/main-bundle-budget.mjs";

describe("main bundle budget", () => {
  test("counts the entry and what it imports statically, each once; not what loads lazily, nor style sheets", () => {
    const manifest = {
      "index.html": { file: "assets/index.js", isEntry: true, imports: ["_vendor.js", "_shared.js"], dynamicImports: ["src/Heavy.tsx"], css: ["assets/index.css"] },
      "_vendor.js": { file: "assets/vendor.js", imports: ["_shared.js"] },
      "_shared.js": { file: "assets/shared.js" },
      "src/Heavy.tsx": { file: "assets/Heavy.js", isDynamicEntry: true, imports: ["index.html", "_heavy-dep.js"] },
      "_heavy-dep.js": { file: "assets/heavy-dep.js" },
      "_style.css": { file: "assets/style.css" },
    };
    expect(mainBundleFiles(manifest)).toEqual(["assets/index.js", "assets/vendor.js", "assets/shared.js"]);
  });

  test("a manifest without an entry, or naming a chunk it lacks, is refused", () => {
    expect(() => mainBundleFiles({ "a.js": { file: "a.js" } })).toThrow("no entry chunk");
    expect(() => mainBundleFiles({ "index.html": { file: "i.js", isEntry: true, imports: ["_gone.js"] } })).toThrow("_gone.js");
  });

  test("sizes are of the compressed bytes", () => {
    const text = new TextEncoder().encode("const a = 1;\n".repeat(1000));
    expect(storedSize(text)).toBeLessThan(200);
  });

  test("finds a WebAssembly module inlined as base64 at any offset, and nothing in plain code", () => {
    const module = readFileSync(join(repositoryRoot, "web/node_modules/nostr-wasm/public/out/secp256k1.wasm"));
    for (const prefix of ["", "x", "xy"]) {
      const base64 = Buffer.concat([Buffer.from(prefix), module]).toString("base64");
      expect(inlinedWasmModules(`const data = "${base64}";`)).toBe(1);
    }
    expect(inlinedWasmModules(`const a = "${module.toString("base64")}", b = "${module.toString("base64")}";`)).toBe(2);
    expect(inlinedWasmModules(readFileSync(join(repositoryRoot, "web/src/platform/nostrWasm.ts"), "utf8"))).toBe(0);
  });
});
