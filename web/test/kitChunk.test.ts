import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { checkKitChunk, kitChunkFile, kitModuleTest, kitPackagePaths } from "../scripts/kit-chunk.mjs";
import { mainBundleFiles } from "../scripts/main-bundle-budget.mjs";
import { repositoryRoot } from "../vite.config.ts";

describe("the kit's packages", () => {
  test("the kit and what only it needs; what the page also reaches by its own dependencies stays out", () => {
    const lock = {
      packages: {
        "": { dependencies: { tldraw: "1", react: "1", clsx: "1", "lz-string": "1" } },
        "node_modules/tldraw": { dependencies: { "@tldraw/editor": "1", clsx: "1", react: "1" } },
        "node_modules/@tldraw/editor": { dependencies: { idb: "1", "lz-string": "1" } },
        // A nested copy is the kit's own even where the page has another of the same name.
        "node_modules/@tldraw/editor/node_modules/lz-string": {},
        "node_modules/lz-string": {},
        "node_modules/idb": {},
        "node_modules/clsx": {},
        "node_modules/react": { dependencies: { scheduler: "1" } },
        "node_modules/scheduler": {},
      },
    };
    expect(kitPackagePaths(lock)).toEqual(["node_modules/@tldraw/editor", "node_modules/@tldraw/editor/node_modules/lz-string", "node_modules/idb", "node_modules/tldraw"]);
  });

  test("in the page's own lockfile: the kit's packages, never React or another package the page imports", () => {
    const paths = kitPackagePaths(JSON.parse(readFileSync(join(repositoryRoot, "web/package-lock.json"), "utf8")));
    expect(paths).toEqual(expect.arrayContaining(["node_modules/tldraw", "node_modules/@tldraw/sync", "node_modules/@tldraw/assets", "node_modules/@tldraw/editor"]));
    for (const own of ["react", "react-dom", "scheduler", "@tanstack/react-query", "nostr-tools", "lucide-react", "clsx", "tailwind-merge"]) {
      expect(paths).not.toContain(`node_modules/${own}`);
    }
    const isKit = kitModuleTest(paths);
    expect(isKit("/repo/web/node_modules/@tldraw/editor/dist-esm/index.mjs")).toBe(true);
    expect(isKit("C:\\repo\\web\\node_modules\\tldraw\\dist-esm\\index.mjs")).toBe(true);
    expect(isKit("/repo/web/node_modules/react/index.js")).toBe(false);
    expect(isKit("/repo/web/node_modules/tldraw-other/index.js")).toBe(false);
    expect(isKit("/repo/web/src/workspaces/boards/canvas/kit.tsx")).toBe(false);
  });

  test("the kit chunk in a manifest", () => {
    expect(kitChunkFile({ "index.html": { file: "assets/index.js", isEntry: true }, "_kit-a1.js": { file: "assets/kit-a1.js", name: "kit" } })).toBe("assets/kit-a1.js");
    expect(kitChunkFile({ "index.html": { file: "assets/index.js", isEntry: true } })).toBeNull();
  });

  test("the main bundle check: the kit chunk must exist and load only through a dynamic import", () => {
    const lazy = {
      "index.html": { file: "assets/index.js", isEntry: true, dynamicImports: ["src/Canvas.tsx"] },
      "src/Canvas.tsx": { file: "assets/Canvas.js", isDynamicEntry: true, imports: ["index.html", "_kit-a1.js"] },
      "_kit-a1.js": { file: "assets/kit-a1.js", name: "kit", imports: ["index.html"] },
    };
    expect(checkKitChunk(lazy, mainBundleFiles(lazy))).toBe("assets/kit-a1.js");
    const pulled = { ...lazy, "index.html": { ...lazy["index.html"], imports: ["_shared.js"] }, "_shared.js": { file: "assets/shared.js", imports: ["_kit-a1.js"] } };
    expect(() => checkKitChunk(pulled, mainBundleFiles(pulled))).toThrow("the whiteboard kit (assets/kit-a1.js) is in the entry's static graph");
    const none = { "index.html": { file: "assets/index.js", isEntry: true } };
    expect(() => checkKitChunk(none, mainBundleFiles(none))).toThrow('no "kit" chunk');
  });
});
