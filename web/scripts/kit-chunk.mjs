// The whiteboard kit's packages and the one chunk they are built into. The kit is large and loads
// only when a canvas opens; putting all of it in a chunk of its own ("kit") makes that visible in
// the build's manifest: the chunk must never be among what the entry imports statically.
import { readFileSync } from "node:fs";

/** The packages the page depends on for the kit; what they pull in counts as the kit too. */
export const KIT_ROOTS = ["tldraw", "@tldraw/sync", "@tldraw/assets"];

/** The chunk name of the kit's modules. */
export const KIT_CHUNK_NAME = "kit";

function resolveIn(packages, from, name) {
  // npm's layout: a package's own node_modules first, then each enclosing one up to the top.
  let base = from;
  for (;;) {
    const candidate = `${base ? `${base}/` : ""}node_modules/${name}`;
    if (packages[candidate]) return candidate;
    if (!base) return null;
    const cut = base.lastIndexOf("/node_modules/");
    base = cut < 0 ? "" : base.slice(0, cut);
  }
}

function reach(packages, starts) {
  const seen = new Set();
  const queue = [...starts];
  while (queue.length) {
    const path = queue.pop();
    if (!path || seen.has(path)) continue;
    seen.add(path);
    const entry = packages[path] ?? {};
    for (const name of Object.keys({ ...entry.dependencies, ...entry.optionalDependencies })) queue.push(resolveIn(packages, path, name));
  }
  return seen;
}

/**
 * The install paths ("node_modules/@tiptap/core", ...) of the kit and of what only the kit needs,
 * from an npm lockfile (version 2 or 3): what the page's other dependencies reach stays out.
 */
export function kitPackagePaths(lock) {
  const packages = lock.packages ?? {};
  const own = packages[""] ?? {};
  const direct = Object.keys({ ...own.dependencies });
  const kit = reach(packages, KIT_ROOTS.map((name) => resolveIn(packages, "", name)));
  const rest = reach(packages, direct.filter((name) => !KIT_ROOTS.includes(name)).map((name) => resolveIn(packages, "", name)));
  return [...kit].filter((path) => !rest.has(path)).sort();
}

/** A test of module ids (absolute file paths) for the kit's packages. */
export function kitModuleTest(paths) {
  const marks = paths.map((path) => `/${path}/`);
  return (id) => {
    const normal = id.replaceAll("\\", "/");
    return marks.some((mark) => normal.includes(mark));
  };
}

/** The kit's module test for the lockfile at `lockPath`. */
export function kitModuleTestFor(lockPath) {
  return kitModuleTest(kitPackagePaths(JSON.parse(readFileSync(lockPath, "utf8"))));
}

/** The kit chunk's file in a Vite manifest, or null when the build has none. */
export function kitChunkFile(manifest) {
  const entry = Object.values(manifest).find((chunk) => chunk.name === KIT_CHUNK_NAME && chunk.file.endsWith(".js"));
  return entry?.file ?? null;
}

/**
 * The kit chunk's file, checked against the files the entry loads statically: the build must have
 * one (else the kit's modules went elsewhere, unseen), and the entry must not pull it in.
 */
export function checkKitChunk(manifest, mainFiles) {
  const file = kitChunkFile(manifest);
  if (!file) throw new Error(`the manifest has no "${KIT_CHUNK_NAME}" chunk: the whiteboard kit's modules are not in their own chunk`);
  if (mainFiles.includes(file)) {
    throw new Error(`the whiteboard kit (${file}) is in the entry's static graph: import what uses it (workspaces/boards/canvas) only through the canvas's dynamic import`);
  }
  return file;
}
